// Sprites changed at run time, on the recording device: one frame made from an image with its
// background removed and its masks built, frames added to a sprite of the game data, and merges
// into an empty sprite or from one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "Files/Graphics/TexturePage.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/GameDataTestSupport.h"
#include "Support/RecordingGraphics.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace {

// An image as the screen and surface grabs give it: 32-bit pixels 0xAARRGGBB, rows top first.
std::unique_ptr<TBitmap> Image(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& pixel) {
  auto image = std::make_unique<TBitmap>();
  image->SetFormat(kBitmapFormat32);
  image->SetSize(width, height);
  uint8_t* const rows = image->Lock(0, nullptr, nullptr);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t value = pixel(x, y);
      std::memcpy(rows + static_cast<int64_t>(y) * image->Pitch() + x * 4, &value, 4);
    }
  }
  return image;
}

class SpriteEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sprite_FreeAll();
    GameHeader_Reset();
    LoadGame_ClearError();
  }
  void TearDown() override {
    Sprite_FreeAll();
    GameHeader_Reset();
    TexturePage_Reset();
  }

  CRecordingGraphics m_graphics{64, 64};
  std::vector<uint8_t> m_data;
};

TEST_F(SpriteEditTest, AFrameFromAnImageLosesItsBackgroundAndGetsItsMask) {
  const int32_t index = Sprite_AddEmpty();
  CSprite& sprite = *Sprite_Data(index);
  const char* const name = sprite.name;
  const auto image = Image(
      4, 4, [](int32_t x, int32_t y) { return x >= 1 && x <= 2 && y >= 1 && y <= 2 ? 0xFFFF0000u : 0xFFFF00FFu; });
  sprite.CreateFromBitmap(*image, true, true, false, false, 1, 2, false);
  EXPECT_EQ(sprite.frameCount, 1);
  EXPECT_EQ(sprite.name, name);
  EXPECT_EQ(sprite.index, index);
  EXPECT_EQ(sprite.xOrigin, 1);
  EXPECT_EQ(sprite.yOrigin, 2);
  EXPECT_EQ(sprite.bbox.left, 1);
  EXPECT_EQ(sprite.bbox.right, 2);
  EXPECT_EQ(sprite.bbox.bottom, 2);
  ASSERT_EQ(sprite.masks.size(), 1u);
  EXPECT_EQ(sprite.masks[0].bytes[0], 0);
  EXPECT_EQ(sprite.masks[0].bytes[1 * 4 + 2], 1);
  EXPECT_GE(sprite.GetTexture(0), 0) << "a texture of its own";
}

// The page frames go; the sprite's frames are then exactly its bitmaps, at its old size.
TEST_F(SpriteEditTest, AFrameAddedToASpriteOfTheGameDataReplacesItsPageFrames) {
  DataWriter::SpriteRecord paged;
  paged.name = "spr_paged";
  paged.width = paged.height = 8;
  paged.frames = {0, 1};
  DataWriter::CPageEntryLinks links;
  DataWriter::CDataWriter w;
  w.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, DataWriter::GameHeader{}); });
  w.Chunk("SPRT", [&](DataWriter::CDataWriter& c) { DataWriter::WriteSPRT(c, {paged}, links, false); });
  w.Chunk("TPAG", [&](DataWriter::CDataWriter& c) {
    DataWriter::WriteTPAG(c, std::vector<DataWriter::TexturePageEntry>(2), &links);
  });
  m_data = w.Finish();
  ASSERT_TRUE(GEN8_Load(ChunkOf(m_data, "GEN8")) && Sprite_Load(ChunkOf(m_data, "SPRT")));
  CSprite& sprite = *Sprite_Data(0);
  sprite.AddFromBitmap(*Image(16, 16, [](int32_t, int32_t) { return 0xFF00FF00u; }), false, false, false);
  EXPECT_EQ(sprite.frameCount, 1);
  ASSERT_EQ(sprite.frameBitmaps.size(), 1u);
  EXPECT_EQ(sprite.frameBitmaps[0]->GetWidth(), 8);
  EXPECT_EQ(sprite.pageEntries.size(), 1u);
  EXPECT_EQ(sprite.pageEntriesOwned, 1);
}

TEST_F(SpriteEditTest, AnEmptySpriteTakesTheMergedSizeAndAnEmptySourceChangesNothing) {
  CSprite empty;
  CSprite source;
  source.CreateFromBitmap(*Image(5, 3, [](int32_t, int32_t) { return 0xFF0000FFu; }), false, false, false, false, 0, 0,
                          true);
  empty.Merge(source);
  EXPECT_EQ(empty.frameCount, 1);
  EXPECT_EQ(empty.width, 5);
  EXPECT_EQ(empty.height, 3);
  CSprite nothing;
  source.Merge(nothing);
  EXPECT_EQ(source.frameCount, 1);
  // Alpha from a sprite without frames does nothing either.
  source.SetAlphaFromSprite(nothing);
  EXPECT_EQ(source.frameBitmaps[0]->Pixel(0, 0), 0xFF0000FFu);
}

}  // namespace
