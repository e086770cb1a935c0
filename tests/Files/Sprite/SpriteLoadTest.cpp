// Sprites loaded while the game runs, on the recording device: image files beside the program or
// in the save area cut into frames, the three decoders and the fall-through to PNG, the same
// from data in memory, and duplicates of game-data sprites read back from their texture pages.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/GameDataTestSupport.h"
#include "Support/ImageFiles.h"
#include "Support/RecordingGraphics.h"
#include "Support/SaveAreaFixture.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace {

using PixelAt = std::function<uint32_t(int32_t, int32_t)>;

// An RGBA PNG whose pixel (x, y) is pixel(x, y) as 0xAARRGGBB.
Bytes PngOf(int32_t width, int32_t height, const PixelAt& pixel) {
  PngLayout layout;
  layout.width = width;
  layout.height = height;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t argb = pixel(x, y);
      for (int shift : {16, 8, 0, 24}) layout.samples.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  return ImageFiles_Png(layout);
}

// Every pixel distinct, some of them translucent.
uint32_t Gradient(int32_t x, int32_t y) {
  return (y % 3 == 0 ? 0x80000000u : 0xFF000000u) | static_cast<uint32_t>(x * 3) << 16 |
         static_cast<uint32_t>(y * 7) << 8 | 0x40u;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class SpriteLoadTest : public SaveAreaTest {
 protected:
  void SetUp() override {
    SaveAreaTest::SetUp();
    Sprite_FreeAll();
    GameHeader_Reset();
    LoadGame_ClearError();
    ASSERT_NE(m_graphics.Device(), nullptr);
  }
  void TearDown() override {
    Sprite_FreeAll();
    GameHeader_Reset();
    TexturePage_Reset();
    SaveAreaTest::TearDown();
  }

  // Each frame bitmap of the sprite equals pixel at the frame's place in the strip.
  static void ExpectFrames(const CSprite& sprite, int32_t frames, int32_t width, int32_t height, const PixelAt& pixel) {
    ASSERT_EQ(sprite.frameCount, frames);
    ASSERT_EQ(sprite.frameBitmaps.size(), static_cast<size_t>(frames));
    EXPECT_EQ(sprite.width, width);
    EXPECT_EQ(sprite.height, height);
    for (int32_t f = 0; f < frames; ++f) {
      const CBitmap32& bitmap = *sprite.frameBitmaps[f];
      ASSERT_EQ(bitmap.GetWidth(), width);
      ASSERT_EQ(bitmap.GetHeight(), height);
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
          ASSERT_EQ(bitmap.Pixel(x, y), pixel(f * width + x, y)) << "frame " << f << " at " << x << ", " << y;
      EXPECT_GE(sprite.GetTexture(f), 0) << "a texture of its own";
    }
  }

  CRecordingGraphics m_graphics{64, 64};
};

TEST_F(SpriteLoadTest, AStripBesideTheProgramIsCutIntoFramesAndASavedCopyWins) {
  Ship("strip.png", Text(PngOf(64, 32, Gradient)));
  const int32_t index = Sprite_Add("strip.png", 2, false, false, false, true, 5, 6);
  ASSERT_GE(index, 0);
  const CSprite& sprite = *Sprite_Data(index);
  ExpectFrames(sprite, 2, 32, 32, Gradient);
  EXPECT_EQ(sprite.xOrigin, 5);
  EXPECT_EQ(sprite.yOrigin, 6);
  EXPECT_EQ(sprite.pageEntries.size(), 2u);
  EXPECT_EQ(sprite.pageEntriesOwned, 1);
  EXPECT_STREQ(sprite.name, Sprite_Name(index)) << "the table's name is kept through the load";

  const PixelAt red = [](int32_t, int32_t) { return 0xFFFF0000u; };
  Saved("strip.png", Text(PngOf(8, 4, red)));
  ASSERT_TRUE(Sprite_Replace(index, "strip.png", 1, false, false, false, true, 0, 0));
  ExpectFrames(*Sprite_Data(index), 1, 8, 4, red);
}

// Frame counts against the strip's width: whole-number division drops the columns after the last
// whole frame; a count below 1 is one frame, one above the width one frame per column.
TEST_F(SpriteLoadTest, FrameCountsCutTheStripByWholeColumns) {
  struct Case {
    int32_t stripWidth, frames, expectFrames, expectWidth;
  };
  for (const Case c : {Case{100, 3, 3, 33}, Case{100, 0, 1, 100}, Case{100, -4, 1, 100}, Case{4, 500, 4, 1}}) {
    SCOPED_TRACE(testing::Message() << c.stripWidth << " wide as " << c.frames << " frames");
    CSprite sprite;
    const Bytes png = PngOf(c.stripWidth, 2, Gradient);
    ASSERT_TRUE(sprite.LoadFromPNGData(png.data(), static_cast<int64_t>(png.size()), c.frames, false, false, false,
                                       true, 0, 0, true));
    ExpectFrames(sprite, c.expectFrames, c.expectWidth, 2, Gradient);
  }
}

// Each decoder by its first bytes, in a file and in memory; data that only begins like a JPEG
// reaches the PNG decoder, which refuses it, and the add gives its slot back.
TEST_F(SpriteLoadTest, EachDecoderLoadsAndDataNoDecoderTakesIsRefused) {
  const Bytes jpeg = ImageFiles_JpegFlat(6, 4, 0x20, 0x80, 0xC0);
  GifLayout gif;
  gif.screenWidth = gif.width = 4;
  gif.screenHeight = gif.height = 2;
  gif.paletteRgb = {0xFF, 0, 0, 0, 0, 0xFF};
  gif.indexes = {0, 1, 0, 1, 1, 0, 1, 0};
  Ship("flat.jpg", Text(jpeg));
  Ship("two.gif", Text(ImageFiles_Gif(gif)));
  Bytes notJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0};
  Ship("fake.jpg", Text(notJpeg));

  const int32_t j = Sprite_Add("flat.jpg", 1, false, false, false, true, 0, 0);
  ASSERT_GE(j, 0);
  ExpectFrames(*Sprite_Data(j), 1, 6, 4, [](int32_t, int32_t) { return 0xFF2080C0u; });
  const int32_t g = Sprite_Add("two.gif", 2, false, false, false, true, 0, 0);
  ASSERT_GE(g, 0);
  ExpectFrames(*Sprite_Data(g), 2, 2, 2, [&](int32_t x, int32_t y) {
    return gif.indexes[static_cast<size_t>(y * 4 + x)] == 0 ? 0xFFFF0000u : 0xFF0000FFu;
  });

  const int32_t count = Sprite_Count();
  m_log.Clear();
  EXPECT_EQ(Sprite_Add("fake.jpg", 1, false, false, false, true, 0, 0), -1);
  EXPECT_TRUE(m_log.Contains("Not a PNG")) << m_log.Text();
  EXPECT_EQ(Sprite_Count(), count) << "the slot is taken back";
  EXPECT_EQ(Sprite_AddAlpha("fake.jpg", 1, false, true, 0, 0), -1);

  // Each decoder in memory refuses the others' data and leaves the sprite as it was.
  CSprite sprite;
  EXPECT_FALSE(sprite.LoadFromJPEGData(notJpeg.data(), static_cast<int64_t>(notJpeg.size()), 1, false, false, false,
                                       true, 0, 0, true));
  EXPECT_FALSE(
      sprite.LoadFromGIFData(jpeg.data(), static_cast<int64_t>(jpeg.size()), 1, false, false, false, true, 0, 0, true));
  EXPECT_FALSE(sprite.LoadFromPNGData(nullptr, 0, 1, false, false, false, true, 0, 0, true));
  EXPECT_EQ(sprite.frameCount, 0);
  ASSERT_TRUE(sprite.LoadFromJPEGData(jpeg.data(), static_cast<int64_t>(jpeg.size()), 1, false, false, false, true, 0,
                                      0, true));
  ExpectFrames(sprite, 1, 6, 4, [](int32_t, int32_t) { return 0xFF2080C0u; });
}

TEST_F(SpriteLoadTest, PngDataInMemoryGivesTheFramesOfTheFile) {
  const Bytes png = PngOf(64, 32, Gradient);
  Ship("strip.png", Text(png));
  const int32_t index = Sprite_Add("strip.png", 2, false, false, false, true, 0, 0);
  ASSERT_GE(index, 0);
  CSprite fromData;
  ASSERT_TRUE(
      fromData.LoadFromPNGData(png.data(), static_cast<int64_t>(png.size()), 2, false, false, false, true, 0, 0, true));
  ExpectFrames(fromData, 2, 32, 32, Gradient);
  for (int32_t f = 0; f < 2; ++f)
    EXPECT_EQ(fromData.frameBitmaps[f]->Pixel(31, 31), Sprite_Data(index)->frameBitmaps[f]->Pixel(31, 31));
}

// Without keeping the file's alpha, the transparent flag removes the strip's background colour
// (its bottom-left pixel), and the box and precise masks follow the opaque pixels.
TEST_F(SpriteLoadTest, TransparentLoadsRemoveTheBackgroundAndBuildMasks) {
  const PixelAt dot = [](int32_t x, int32_t y) { return x % 4 == 1 && y == 1 ? 0xFFFFFFFFu : 0xFF00FF00u; };
  Ship("dots.png", Text(PngOf(8, 4, dot)));
  const int32_t index = Sprite_Add("dots.png", 2, true, true, false, true, 0, 0);
  ASSERT_GE(index, 0);
  const CSprite& sprite = *Sprite_Data(index);
  ASSERT_EQ(sprite.frameCount, 2);
  EXPECT_EQ(sprite.frameBitmaps[1]->Pixel(0, 0) >> 24, 0u);
  EXPECT_EQ(sprite.frameBitmaps[1]->Pixel(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(sprite.bbox.left, 1);
  EXPECT_EQ(sprite.bbox.right, 1);
  EXPECT_EQ(sprite.bbox.top, 1);
  ASSERT_EQ(sprite.masks.size(), 2u);
  EXPECT_EQ(sprite.masks[1].bytes[1 * 4 + 1], 1);
  EXPECT_EQ(sprite.masks[1].bytes[0], 0);
}

// A skeleton file that cannot be loaded as one is read as an image.
TEST_F(SpriteLoadTest, AJsonNameThatIsNoSkeletonIsReadAsAnImage) {
  Ship("pose.JSON", Text(PngOf(4, 4, Gradient)));
  testing::internal::CaptureStderr();
  const int32_t index = Sprite_Add("pose.JSON", 1, false, false, false, true, 0, 0);
  testing::internal::GetCapturedStderr();
  ASSERT_GE(index, 0);
  EXPECT_EQ(Sprite_Data(index)->kind, SPRITE_BITMAP);
  ExpectFrames(*Sprite_Data(index), 1, 4, 4, Gradient);
}

// A sprite of the game data whose two frames lie on trimmed entries of one page texture.
class SpriteReadBackTest : public SpriteLoadTest {
 protected:
  // The page: 16 x 8, pixel (x, y) = Gradient(x, y); the second frame's entry may name a texture
  // that does not exist.
  bool LoadPagedSprite(bool realTexture, bool secondFrameReadable = true) {
    CBitmap32 page = CBitmap32::FromPixels(PagePixels().data(), 16, 8);
    m_texture = realTexture ? GR_Texture_CreateFromBitmap(&page) : 999;
    DataWriter::SpriteRecord paged;
    paged.name = "spr_paged";
    paged.width = 10;
    paged.height = 6;
    paged.frames = {0, 1};
    std::vector<DataWriter::TexturePageEntry> entries(2);
    // Frame 0: the page's 3 x 2 at (1, 1) stands at (4, 2) of a 10 x 6 image; frame 1: 4 x 4 at
    // (8, 0), at (0, 0) untrimmed-left.
    entries[0] = {1, 1, 3, 2, 4, 2, 3, 2, 10, 6, static_cast<int16_t>(m_texture)};
    entries[1] = {8, 0, 4, 4, 0, 0, 4, 4, 10, 6, static_cast<int16_t>(secondFrameReadable ? m_texture : 999)};
    DataWriter::CPageEntryLinks links;
    DataWriter::CDataWriter w;
    w.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, DataWriter::GameHeader{}); });
    w.Chunk("SPRT", [&](DataWriter::CDataWriter& c) { DataWriter::WriteSPRT(c, {paged}, links, false); });
    w.Chunk("TPAG", [&](DataWriter::CDataWriter& c) { DataWriter::WriteTPAG(c, entries, &links); });
    m_data = w.Finish();
    return GEN8_Load(ChunkOf(m_data, "GEN8")) && Sprite_Load(ChunkOf(m_data, "SPRT"));
  }
  static std::vector<uint32_t> PagePixels() {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 16; ++x) pixels.push_back(Gradient(x, y) | 0xFF000000u);
    return pixels;
  }

  int32_t m_texture = -1;
  std::vector<uint8_t> m_data;
};

TEST_F(SpriteReadBackTest, ADuplicateReadsItsFramesBackAndOwnsThem) {
  ASSERT_TRUE(LoadPagedSprite(true));
  const int32_t copy = Sprite_Duplicate(0);
  ASSERT_GE(copy, 0);
  const CSprite& c = *Sprite_Data(copy);
  ASSERT_EQ(c.frameBitmaps.size(), 2u);
  EXPECT_EQ(c.pageEntriesOwned, 1);
  ASSERT_EQ(c.pageEntries.size(), 2u);
  EXPECT_NE(c.pageEntries[0], Sprite_Data(0)->pageEntries[0]);
  EXPECT_NE(c.GetTexture(0), m_texture);
  const std::vector<uint32_t> page = PagePixels();
  const auto pageAt = [&](int32_t x, int32_t y) { return page[static_cast<size_t>(y * 16 + x)]; };
  const CBitmap32& f0 = *c.frameBitmaps[0];
  ASSERT_EQ(f0.GetWidth(), 10);
  ASSERT_EQ(f0.GetHeight(), 6);
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      const bool inside = x >= 4 && x < 7 && y >= 2 && y < 4;
      ASSERT_EQ(f0.Pixel(x, y), inside ? pageAt(x - 4 + 1, y - 2 + 1) : 0u) << x << ", " << y;
    }
  }
  EXPECT_EQ(c.frameBitmaps[1]->Pixel(3, 3), pageAt(11, 3));
  EXPECT_EQ(c.frameBitmaps[1]->Pixel(4, 3), 0u);

  // The copy is a sprite of its own now: it can take another's frames.
  Sprite_Data(copy)->Merge(*Sprite_Data(copy));
  EXPECT_EQ(Sprite_Data(copy)->frameCount, 4);
}

// A page whose texture does not exist cannot be read back: the copy draws from the shared entries.
TEST_F(SpriteReadBackTest, ACopyWhosePagesCannotBeReadKeepsSharingThem) {
  ASSERT_TRUE(LoadPagedSprite(false));
  const int32_t copy = Sprite_Duplicate(0);
  ASSERT_GE(copy, 0);
  const CSprite& c = *Sprite_Data(copy);
  EXPECT_TRUE(c.frameBitmaps.empty());
  EXPECT_EQ(c.pageEntries, Sprite_Data(0)->pageEntries);
  EXPECT_EQ(c.pageEntriesOwned, 0);
  EXPECT_EQ(c.GetTexture(1), Sprite_Data(0)->GetTexture(1));
}

// A read-back that fails at the second frame keeps the first frame's bitmap; the copy still draws
// from the shared entries.
TEST_F(SpriteReadBackTest, AReadBackThatFailsMidwayKeepsTheFramesAlreadyRead) {
  ASSERT_TRUE(LoadPagedSprite(true, false));
  const int32_t copy = Sprite_Duplicate(0);
  ASSERT_GE(copy, 0);
  const CSprite& c = *Sprite_Data(copy);
  ASSERT_EQ(c.frameBitmaps.size(), 1u);
  const std::vector<uint32_t> page = PagePixels();
  EXPECT_EQ(c.frameBitmaps[0]->GetWidth(), 10);
  EXPECT_EQ(c.frameBitmaps[0]->Pixel(4, 2), page[1 * 16 + 1]);
  EXPECT_EQ(c.frameBitmaps[0]->Pixel(0, 0), 0u);
  EXPECT_EQ(c.pageEntries, Sprite_Data(0)->pageEntries);
  EXPECT_EQ(c.pageEntriesOwned, 0);
  EXPECT_EQ(c.GetTexture(0), Sprite_Data(0)->GetTexture(0));
}

}  // namespace
