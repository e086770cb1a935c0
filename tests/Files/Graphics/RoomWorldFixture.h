#pragma once
// The small game of the step tests with pictures: a texture page made of solid blocks, sprites and
// backgrounds on it, objects and rooms, and data fonts on pages of their own, written by the data
// writer and read by the engine's chunk readers once a device exists (each page becomes a texture
// as it is read). The page textures are freed with the fixture.
#include <cstdint>
#include <vector>

#include "Files/Background/BackgroundTable.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Run/RunWorldFixture.h"
#include "Files/Sprite/SpriteTable.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace room_world {

// One block of the page: its size and its pixels (0xAARRGGBB, rows top first).
struct Block {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

inline Block Solid(int32_t width, int32_t height, uint32_t argb) {
  return Block{width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), argb)};
}

class RoomWorld : public run_world::RunWorld {
 protected:
  void TearDown() override {
    for (int32_t page = 0; page < TexturePage_PageCount(); ++page) GR_Texture_Free(TexturePage_PageTexture(page));
    TexturePage_Reset();
    Font_FreeAll();
    RunWorld::TearDown();
  }

  // Blocks side by side on page 0; block i is page entry i. Sprite i and background i name the
  // entries given. Font i (rendered onto page 1 + i) is font i of the table, on the entry after
  // the blocks' and the earlier fonts'.
  void LoadWithImages(const std::vector<DataWriter::ObjectRecord>& objects,
                      const std::vector<DataWriter::RoomRecord>& rooms, const std::vector<Block>& blocks,
                      const std::vector<DataWriter::SpriteRecord>& sprites,
                      const std::vector<DataWriter::BackgroundRecord>& backgrounds,
                      std::vector<DataWriter::RenderedFont> fonts = {}) {
    using namespace DataWriter;
    int32_t pageWidth = 0, pageHeight = 1;
    for (const Block& b : blocks) {
      pageWidth += b.width;
      pageHeight = std::max(pageHeight, b.height);
    }
    std::vector<uint32_t> page(static_cast<size_t>(pageWidth * pageHeight), 0);
    std::vector<TexturePageEntry> entries;
    int32_t x = 0;
    for (const Block& b : blocks) {
      for (int32_t row = 0; row < b.height; ++row) {
        for (int32_t column = 0; column < b.width; ++column)
          page[static_cast<size_t>(row * pageWidth + x + column)] =
              b.pixels[static_cast<size_t>(row * b.width + column)];
      }
      const auto w = static_cast<int16_t>(b.width), h = static_cast<int16_t>(b.height);
      entries.push_back(TexturePageEntry{static_cast<int16_t>(x), 0, w, h, 0, 0, w, h, w, h, 0});
      x += b.width;
    }
    std::vector<TexturePageImage> pages{{0, MakeRawBlock(pageWidth, pageHeight, 0, page)}};
    std::vector<FontRecord> fontRecords;
    for (RenderedFont& font : fonts) {
      font.record.pageEntry = static_cast<int32_t>(entries.size());
      font.entry.page = static_cast<int16_t>(pages.size());
      fontRecords.push_back(font.record);
      entries.push_back(font.entry);
      pages.push_back(font.image);
    }
    CPageEntryLinks links;
    CDataWriter w;
    GameHeader header;
    header.bytecodeVersion = 15;
    header.lastInstanceId = 100100;
    header.lastTileId = 10000100;
    for (size_t i = 0; i < rooms.size(); ++i) header.roomOrder.push_back(static_cast<uint32_t>(i));
    w.Chunk("GEN8", [&](CDataWriter& c) { WriteGEN8(c, header); });
    w.Chunk("SPRT", [&](CDataWriter& c) { WriteSPRT(c, sprites, links, false); });
    w.Chunk("BGND", [&](CDataWriter& c) { WriteBGND(c, backgrounds, links, false); });
    if (!fonts.empty())
      w.Chunk("FONT", [&](CDataWriter& c) { WriteFONT(c, fontRecords, links, DefaultFontCharacterTable()); });
    w.Chunk("OBJT", [&](CDataWriter& c) { WriteOBJT(c, objects, 15); });
    w.Chunk("ROOM", [&](CDataWriter& c) { WriteROOM(c, rooms, 15); });
    w.Chunk("TPAG", [&](CDataWriter& c) { WriteTPAG(c, entries, &links); });
    w.Chunk("TXTR", [&](CDataWriter& c) { WriteTXTR(c, pages); });
    m_images = w.Finish();
    ASSERT_TRUE(GEN8_Load(ChunkOf(m_images, "GEN8")));
    ASSERT_TRUE(TPAG_Load(ChunkOf(m_images, "TPAG")));
    ASSERT_TRUE(TXTR_Load(ChunkOf(m_images, "TXTR"))) << LoadGame_LastError();
    ASSERT_TRUE(Sprite_Load(ChunkOf(m_images, "SPRT"))) << LoadGame_LastError();
    ASSERT_TRUE(Background_Load(ChunkOf(m_images, "BGND"))) << LoadGame_LastError();
    if (!fonts.empty()) {
      Font_Init();
      ASSERT_TRUE(Font_Load(ChunkOf(m_images, "FONT"))) << LoadGame_LastError();
    }
    ASSERT_TRUE(Object_Load(ChunkOf(m_images, "OBJT")));
    ASSERT_TRUE(Room_Load(ChunkOf(m_images, "ROOM")));
    Object_LinkParents();
  }

  // A sprite of one frame on page entry `entry`, origin at its top-left corner.
  static DataWriter::SpriteRecord SpriteOn(const char* name, int32_t entry, int32_t width, int32_t height) {
    DataWriter::SpriteRecord s;
    s.name = name;
    s.width = width;
    s.height = height;
    s.bboxRight = width - 1;
    s.bboxBottom = height - 1;
    s.precise = false;
    s.frames = {entry};
    s.masks = {std::vector<uint8_t>(static_cast<size_t>((width + 7) / 8 * height), 0xFF)};
    return s;
  }
  static DataWriter::BackgroundRecord BackgroundOn(const char* name, int32_t entry) {
    DataWriter::BackgroundRecord b;
    b.name = name;
    b.pageEntry = entry;
    return b;
  }

 private:
  std::vector<uint8_t> m_images;
};

}  // namespace room_world
