// Texture pages: the "TPAG" entry's layout (one entry written out by hand), the "TXTR" page
// images decoded into textures and the entries' page numbers patched to texture ids, the checks
// on malformed chunks, the handles scripts hold, and the quad emitters' exact vertices on the
// recording device.
#include "Files/Graphics/TexturePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Background/BackgroundTable.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/PageImage.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Script/Script.h"
#include "Files/Shader/Shader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Platform/MemoryManager.h"
#include "Support/GameDataTestSupport.h"
#include "Support/RecordingGraphics.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace {

using DataWriter::CDataWriter;
using DataWriter::TexturePageEntry;
using DataWriter::TexturePageImage;

// The recording device keeps vertices as raw bytes, so they are copied out with memcpy, which
// needs no alignment of the source. The vertex count is the byte count divided by the vertex size,
// and a draw in any other vertex format would be misread here without an error.
std::vector<VertexColourUV> DrawnVertices(const RecordedDraw& draw) {
  std::vector<VertexColourUV> out(draw.vertexBytes.size() / sizeof(VertexColourUV));
  std::memcpy(out.data(), draw.vertexBytes.data(), out.size() * sizeof(VertexColourUV));
  return out;
}

std::string ShowVertex(const VertexColourUV& v) {
  char text[160];
  std::snprintf(text, sizeof text, "(%g, %g, %g) %08x uv (%g, %g)", v.x, v.y, v.z, v.colour, v.u, v.v);
  return text;
}

// Expected position and texture coordinate of one vertex.
struct Corner {
  float x, y, u, v;
};

// Comparison is exact, so expected values must be ones the emitters reach without rounding, such
// as 0.25 or 4/64. The z coordinate is not compared; a test that cares about depth checks it
// separately. A size mismatch ends this helper but not the calling test, which goes on with its
// next statement.
void ExpectVertices(const std::vector<VertexColourUV>& actual, const std::vector<Corner>& expected, uint32_t colour) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const VertexColourUV& a = actual[i];
    const Corner& e = expected[i];
    EXPECT_TRUE(a.x == e.x && a.y == e.y && a.u == e.u && a.v == e.v && a.colour == colour)
        << "vertex " << i << ": " << ShowVertex(a) << ", expected (" << e.x << ", " << e.y << ") " << std::hex << colour
        << std::dec << " uv (" << e.u << ", " << e.v << ")";
  }
}

// A solid page image as a "RAW " block.
std::vector<uint8_t> RawPage(int32_t width, int32_t height, uint32_t argb) {
  // The third argument selects the pixel kind of the block: 0 stores 32-bit words, 1 stores 16-bit
  // ones. The width is widened before the multiplication so that the pixel count is computed as
  // size_t.
  return DataWriter::MakeRawBlock(width, height, 0, std::vector<uint32_t>(static_cast<size_t>(width) * height, argb));
}

// Entries are used in place inside m_data, so an entry pointer is good only until m_data is
// assigned again. The page table, last error, draw colour and corner id switch live outside the
// fixture, which is why they are reset around each test.
class TexturePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_graphics.Device(), nullptr);
    TexturePage_Reset();
    LoadGame_ClearError();
    GR_Draw_ResetColour();
    GR_SetCornerIdEnabled(false);
  }
  void TearDown() override {
    // Queued quads may still refer to the page textures, so they go to the device before any
    // texture is released. The table is reset last, since the loop takes the page count and the
    // texture ids from it.
    GraphicsFlush();
    for (int32_t page = 0; page < TexturePage_PageCount(); ++page) {
      // The batch is told first, while the id still leads to its Texture object. After
      // GR_Texture_Free there would be no pointer left to pass.
      GR_Batch_ForgetTexture(GR_Texture_Get(TexturePage_PageTexture(page)));
      GR_Texture_Free(TexturePage_PageTexture(page));
    }
    TexturePage_Reset();
    GR_SetCornerIdEnabled(false);
    LoadGame_ClearError();
  }

  // Reads "TPAG" then "TXTR" of a container holding the given entries and page images.
  bool Load(const std::vector<TexturePageEntry>& entries, const std::vector<TexturePageImage>& pages) {
    // "TPAG" is read first because reading "TXTR" rewrites the page numbers inside the entries. If
    // the first read fails, the && skips the second, so the error left behind is the one from
    // "TPAG". The finished bytes are stored in m_data before reading, because the entries will
    // point into them.
    CDataWriter w;
    w.Chunk("TPAG", [&](CDataWriter& c) { DataWriter::WriteTPAG(c, entries, nullptr); });
    w.Chunk("TXTR", [&](CDataWriter& c) { DataWriter::WriteTXTR(c, pages); });
    m_data = w.Finish();
    return TPAG_Load(ChunkOf(m_data, "TPAG")) && TXTR_Load(ChunkOf(m_data, "TXTR"));
  }

  // One entry on a 64 x 32 page, as most emitter tests use it.
  CTexturePage* LoadOne(const TexturePageEntry& entry) {
    // A function that returns a value cannot use ASSERT_TRUE, so a failed load is recorded and the
    // function still returns whatever entry 0 is. The 64 x 32 page makes coordinates easy to
    // follow: page pixel 16 is u = 0.25 and page pixel 8 is v = 0.25.
    EXPECT_TRUE(Load({entry}, {{0, RawPage(64, 32, 0xFFFFFFFF)}})) << LoadGame_LastError();
    return TexturePage_Entry(0);
  }

  // The returned reference is the device's own growing list, not a snapshot. Draws from earlier
  // calls stay in it until ClearRecord, and a reference kept by a test sees later changes.
  const std::vector<RecordedDraw>& Flushed() {
    GraphicsFlush();
    return m_graphics.Device()->Draws();
  }

  CRecordingGraphics m_graphics;
  std::vector<uint8_t> m_data;
};

// The parameters follow the record's layout order: source rectangle, target rectangle, bounding
// size, page. All eleven are int16_t, so swapped arguments compile without complaint.
TexturePageEntry Entry(int16_t sx, int16_t sy, int16_t sw, int16_t sh, int16_t tx, int16_t ty, int16_t tw, int16_t th,
                       int16_t bw, int16_t bh, int16_t page) {
  return {sx, sy, sw, sh, tx, ty, tw, th, bw, bh, page};
}

// ---- The record and the chunks ----

TEST_F(TexturePageTest, EntryWrittenByHandFromTheLayout) {
  // "TPAG" with one entry, every field a different value, little-endian i16 in layout order.
  const uint8_t bytes[] = {
      'F',  'O',  'R',  'M',  40,   0,    0,    0,     // container length: everything after this field
      'T',  'P',  'A',  'G',  32,   0,    0,    0,     // chunk length
      1,    0,    0,    0,                             // one entry
      24,   0,    0,    0,                             // at offset 24
      0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 0x40, 0x00,  // source x, y, width, height
      0x03, 0x00, 0x05, 0x00,                          // target x, y
      0x30, 0x00, 0x40, 0x00,                          // target width, height
      0x80, 0x00, 0x00, 0x01,                          // bounding width 128, height 256
      0xFE, 0xFF,                                      // page -2
      0,    0};                                        // the chunk padded to 4 bytes
  // The lengths add up as follows: count 4, offset 4, entry 22 and padding 2 make the chunk's 32,
  // and its 8-byte header brings the container to 40. The entry's offset counts from the start of
  // the data: 8 for the container header, 8 for the chunk header, 4 for the count and 4 for the
  // offset give 24.
  std::vector<uint8_t> data(bytes, bytes + sizeof bytes);
  ASSERT_TRUE(TPAG_Load(ChunkOf(data, "TPAG")));
  const CTexturePage* const e = TexturePage_Entry(0);
  ASSERT_NE(e, nullptr);
  // Equal addresses prove that no copy is made. The data must therefore outlive the entry, and
  // whatever is later written to the entry changes the loaded bytes themselves.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(e), data.data() + 24) << "used in place";
  EXPECT_EQ(e->sourceX, 0x10);
  EXPECT_EQ(e->sourceY, 0x20);
  EXPECT_EQ(e->sourceWidth, 0x30);
  EXPECT_EQ(e->sourceHeight, 0x40);
  EXPECT_EQ(e->targetX, 3);
  EXPECT_EQ(e->targetY, 5);
  EXPECT_EQ(e->targetWidth, 0x30);
  EXPECT_EQ(e->targetHeight, 0x40);
  EXPECT_EQ(e->boundingWidth, 128);
  EXPECT_EQ(e->boundingHeight, 256);
  // Until "TXTR" is read, this field still holds the page number from the data. The bytes FE FF
  // are 0xFFFE in little-endian order, which as a signed 16-bit value is -2.
  EXPECT_EQ(e->texture, -2);

  // The writer lays the same entry out byte for byte.
  CDataWriter w;
  w.Chunk("TPAG", [](CDataWriter& c) {
    DataWriter::WriteTPAG(c, {Entry(0x10, 0x20, 0x30, 0x40, 3, 5, 0x30, 0x40, 128, 256, -2)}, nullptr);
  });
  const std::vector<uint8_t> written = w.Finish();
  EXPECT_EQ(written, data);
}

TEST_F(TexturePageTest, PagesBecomeTexturesAndEntriesGetTheirIds) {
  RunnerLogCapture log;
  // The first two entries name the pages crosswise, 1 and then 0, so ids handed out in entry order
  // would fail. The last two name pages 2 and -1, one past each end of a two-page list; such
  // entries do not make the load fail.
  ASSERT_TRUE(Load({Entry(0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 1), Entry(8, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0),
                    Entry(0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 2), Entry(0, 0, 1, 1, 0, 0, 1, 1, 1, 1, -1)},
                   {{0, RawPage(16, 8, 0xFF112233)}, {1, RawPage(32, 4, 0xFF445566)}}))
      << LoadGame_LastError();
  ASSERT_EQ(TexturePage_PageCount(), 2);
  for (int32_t page = 0; page < 2; ++page) EXPECT_TRUE(GR_Texture_Exists(TexturePage_PageTexture(page))) << page;
  const TextureEntry* const first = GR_Texture_Entry(TexturePage_PageTexture(0));
  EXPECT_EQ(first->width, 16);
  EXPECT_EQ(first->height, 8);
  EXPECT_EQ(TexturePage_Entry(0)->texture, TexturePage_PageTexture(1));
  EXPECT_EQ(TexturePage_Entry(1)->texture, TexturePage_PageTexture(0));
  // A page number outside the page list keeps its value and is reported once per entry.
  EXPECT_EQ(TexturePage_Entry(2)->texture, 2);
  EXPECT_EQ(TexturePage_Entry(3)->texture, -1);
  // Two lines for four entries: the two with valid page numbers log nothing.
  EXPECT_EQ(log.Text(), "what!!!!\nwhat!!!!\n");
}

TEST_F(TexturePageTest, AnEntryListedTwiceIsPatchedOnce) {
  // The chunk is built by hand so that both offsets of the list lead to the same 22 bytes. After
  // the first patch the field holds a texture id, no longer a page number. Patching again would
  // look that id up as a page: an id of 0, for instance, would turn into page 0's texture,
  // although the entry asks for page 1.
  CDataWriter w;
  w.Chunk("TPAG", [](CDataWriter& c) {
    c.U32(2);
    const DataWriter::Slot a = c.Reserve(), b = c.Reserve();
    c.PatchHere(a);
    c.PatchHere(b);
    for (int16_t field : {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1}) c.U16(static_cast<uint16_t>(field));
  });
  w.Chunk("TXTR", [](CDataWriter& c) {
    DataWriter::WriteTXTR(c, {{0, RawPage(1, 1, 0xFFFFFFFF)}, {0, RawPage(2, 2, 0xFFFFFFFF)}});
  });
  m_data = w.Finish();
  ASSERT_TRUE(TPAG_Load(ChunkOf(m_data, "TPAG")));
  ASSERT_TRUE(TXTR_Load(ChunkOf(m_data, "TXTR")));
  EXPECT_EQ(TexturePage_Entry(0)->texture, TexturePage_PageTexture(1));
}

// PNG pages decode through libpng into the 0xAARRGGBB words of the textures; "RAW " blocks of
// both pixel kinds convert to the same words.
TEST_F(TexturePageTest, PageImagesDecodeToTheTexturesPixels) {
  // The third pixel has colour under zero alpha, so a decoder that clears or premultiplies
  // transparent pixels would be noticed. The fifth has four different bytes, which shows any
  // swapped channels.
  const std::vector<uint32_t> pixels = {0xFF0000FF, 0x80FF0000, 0x0000FF00, 0xFFFFFFFF, 0x12345678, 0xFF000000};
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    std::vector<uint32_t> expected;
  };
  // In a 16-bit pixel the nibbles from high to low are blue, green, red and alpha, and each is
  // doubled to fill a byte. 0x2468 thus has blue 2, green 4, red 6 and alpha 8, giving 0x88664422.
  const Case cases[] = {
      {"PNG", DataWriter::EncodePng(3, 2, pixels), pixels},
      {"RAW 32-bit", DataWriter::MakeRawBlock(3, 2, 0, pixels), pixels},
      {"RAW 16-bit", DataWriter::MakeRawBlock(2, 1, 1, {0xF0F1, 0x2468}), {0x11FF00FF, 0x88664422}},
  };
  for (const Case& c : cases) {
    PageImage image;
    std::string error;
    ASSERT_TRUE(PageImage_Decode(c.data.data(), static_cast<int64_t>(c.data.size()), &image, &error))
        << c.name << error;
    const std::vector<uint32_t> decoded(image.pixels.get(), image.pixels.get() + image.width * image.height);
    EXPECT_EQ(decoded, c.expected) << c.name;
  }

  // Through the chunk, the pixels reach the device texture, whose rows have the real width (a
  // power of two), the rest transparent black; texture coordinates address the whole texture. A
  // page made at once keeps no pixel copy. The wide page is decoded in strips of a few rows: its
  // rows on both sides of a strip's end and its padding show that each strip lands in its place.
  std::vector<uint32_t> wide(1500 * 40);
  // The multiplier scatters the values so that neighbouring pixels differ and a misplaced row
  // cannot match by chance. Pixel 0 becomes 0xFF000000 and pixel 1 becomes 0xFF9E3779. The OR sets
  // the alpha byte to FF whatever the product leaves there.
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  ASSERT_TRUE(Load({}, {{1, DataWriter::EncodePng(3, 2, pixels)}, {1, DataWriter::EncodePng(1500, 40, wide)}}))
      << LoadGame_LastError();
  struct Page {
    int32_t width, height, textureWidth, textureHeight;
    const std::vector<uint32_t>& image;
  };
  // Each side is rounded up to a power of two: 3 x 2 becomes 4 x 2 and 1500 x 40 becomes 2048 x
  // 64. The second page therefore has 548 padding columns and 24 padding rows, while the first has
  // a single padding column. The image member is a reference, so both pixel vectors must outlive
  // this array.
  const Page pages[] = {{3, 2, 4, 2, pixels}, {1500, 40, 2048, 64, wide}};
  for (int32_t page = 0; page < 2; ++page) {
    const Page& p = pages[page];
    SCOPED_TRACE(page);
    Texture* const texture = GR_Texture_Get(TexturePage_PageTexture(page));
    ASSERT_NE(texture, nullptr);
    const TextureEntry* const entry = GR_Texture_Entry(TexturePage_PageTexture(page));
    EXPECT_EQ(entry->width, p.width);
    EXPECT_EQ(entry->height, p.height);
    // The table entry reports the image's own size, but its inverse comes from the real texture
    // width: 1/4 for the page 3 pixels wide, not 1/3.
    EXPECT_EQ(entry->inverseWidth, 1.0f / texture->Width());
    ASSERT_EQ(texture->Width(), p.textureWidth);
    ASSERT_EQ(texture->Height(), p.textureHeight);
    EXPECT_EQ(texture->pixels, nullptr);
    // The read-back hands over a buffer that the caller owns, released below with MEM_FREE.
    uint32_t* const read = GR_D3D_ReadTexturePixels(texture, 0, 0, p.textureWidth, p.textureHeight);
    ASSERT_NE(read, nullptr);
    // The expected texture starts as all zeros, which is the padding. Image rows are then copied
    // from one stride to the other: row 1 of the 3 x 2 page moves from index 3 to index 4.
    std::vector<uint32_t> expected(static_cast<size_t>(p.textureWidth) * p.textureHeight, 0);
    for (int32_t y = 0; y < p.height; ++y) {
      std::copy_n(p.image.begin() + static_cast<ptrdiff_t>(y) * p.width, p.width,
                  expected.begin() + static_cast<ptrdiff_t>(y) * p.textureWidth);
    }
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read));
    MEM_FREE(read);
  }
}

TEST_F(TexturePageTest, MalformedChunksAreRefusedNamingTheChunk) {
  struct Case {
    const char* name;
    std::function<void(CDataWriter&)> tpag, txtr;
    const char* message;
  };
  // These two supply the well-formed half of a case. An empty "TPAG" lets reading go on to "TXTR",
  // while the one-page "TXTR" accompanies a "TPAG" that is refused before it.
  const auto noEntries = [](CDataWriter& c) { DataWriter::WriteTPAG(c, {}, nullptr); };
  const auto onePage = [](CDataWriter& c) { DataWriter::WriteTXTR(c, {{0, RawPage(1, 1, 0)}}); };
  // Each case breaks one rule and keeps the others. The entry at offset 17 is followed by 24 zero
  // bytes, so its 22 bytes fit and the odd offset is the reason for refusal. A count of 1000 needs
  // 4000 bytes of offsets where none follow. The halved PNG keeps its signature, so libpng gets to
  // decode it. 64 x 64 RAW pixels need 16384 bytes, but the block is cut to 100.
  const Case cases[] = {
      {"entry outside the data",
       [](CDataWriter& c) {
         c.U32(1);
         c.U32(0x7FFFFFF0);
       },
       onePage, "LOADGAME: [TPAG] texture page entry 0 at offset 2147483632 lies outside the game data"},
      {"entry on an odd offset",
       [](CDataWriter& c) {
         c.U32(1);
         c.U32(17);
         c.Zeros(24);
       },
       onePage, "LOADGAME: [TPAG] texture page entry 0 at offset 17 is not on a 2-byte boundary"},
      {"count beyond the chunk", [](CDataWriter& c) { c.U32(1000); }, onePage,
       "LOADGAME: [TPAG] 1000 record offsets do not fit in a chunk of 4 bytes"},
      {"image that is no image", noEntries,
       [](CDataWriter& c) {
         DataWriter::WriteTXTR(c, {{0, {'J', 'U', 'N', 'K', 0, 0, 0, 0}}});
       },
       "LOADGAME: [TXTR] the image of texture page 0 cannot be decoded: data that is neither PNG nor a RAW block"},
      {"truncated PNG", noEntries,
       [](CDataWriter& c) {
         std::vector<uint8_t> png = DataWriter::EncodePng(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
         png.resize(png.size() / 2);
         c.U32(1);
         c.U32(c.Position() + 4);
         c.U32(0);
         c.U32(c.Position() + 4);
         c.Bytes(png.data(), png.size());
         c.Bytes("\0\0\0\0", 4);
       },
       "LOADGAME: [TXTR] the image of texture page 0 cannot be decoded: PNG data libpng cannot"},
      {"RAW pixels past the data", noEntries,
       [](CDataWriter& c) {
         std::vector<uint8_t> raw = RawPage(64, 64, 0);
         raw.resize(100);
         DataWriter::WriteTXTR(c, {{0, raw}});
       },
       "LOADGAME: [TXTR] the image of texture page 0 cannot be decoded: a RAW block whose pixels run past its data"},
      {"image offset outside the data", noEntries,
       [](CDataWriter& c) {
         c.U32(1);
         c.U32(c.Position() + 4);
         c.U32(0);
         c.U32(0xFFFFFF00);
       },
       "LOADGAME: [TXTR] the image of texture page 0 at offset 4294967040 lies outside the game data"},
  };
  for (const Case& c : cases) {
    LoadGame_ClearError();
    CDataWriter w;
    w.Chunk("TPAG", c.tpag);
    w.Chunk("TXTR", c.txtr);
    m_data = w.Finish();
    EXPECT_FALSE(TPAG_Load(ChunkOf(m_data, "TPAG")) && TXTR_Load(ChunkOf(m_data, "TXTR"))) << c.name;
    // The message is compared as a prefix, which leaves any further detail after it free, such as
    // the rest of the libpng error.
    EXPECT_EQ(std::string(LoadGame_LastError()).substr(0, std::strlen(c.message)), c.message) << c.name;
  }
}

TEST_F(TexturePageTest, HandlesResolveOnlyWhileTheirEntryLives) {
  CTexturePage* const entry = LoadOne(Entry(0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0));
  const int64_t handle = TexturePage_Handle(entry);
  EXPECT_GE(handle, kTexturePageHandleBase);
  EXPECT_EQ(TexturePage_Handle(entry), handle) << "one handle per entry";
  EXPECT_EQ(TexturePage_FromHandle(handle), entry);
  EXPECT_EQ(TexturePage_ResolveTextureArgument(handle), entry->texture);
  EXPECT_EQ(TexturePage_ResolveTextureArgument(entry->texture), entry->texture) << "a texture id is itself";
  // The values include both neighbours of the valid ranges. 1 << 40 has zeros in its low 32 bits,
  // so narrowing it before the check would turn it into texture id 0 instead of -1.
  for (const int64_t bad : {int64_t{-1}, handle + 1, kTexturePageHandleBase - 1, int64_t{1} << 40}) {
    EXPECT_EQ(TexturePage_FromHandle(bad), nullptr) << bad;
    EXPECT_EQ(TexturePage_ResolveTextureArgument(bad), -1) << bad;
  }
  // The entry itself stays in the loaded data; its handle alone is withdrawn, so a script still
  // holding the number gets nullptr.
  TexturePage_ForgetHandle(entry);
  EXPECT_EQ(TexturePage_FromHandle(handle), nullptr);
}

// The chunk walk hands the image chunks to their readers, and frees the tables with the data.
TEST_F(TexturePageTest, TheChunkWalkReadsTheImageChunks) {
  using namespace DataWriter;
  // The writers of sprites, backgrounds and fonts note in links where they refer to page entries,
  // and WriteTPAG receives the same object to connect those places with the entries it writes. The
  // lambdas below capture it and the records by reference, so all of them must live until Build
  // has run.
  CPageEntryLinks links;
  SpriteRecord sprite;
  sprite.name = "spr_walk";
  sprite.frames = {1};
  BackgroundRecord background;
  background.name = "bg_walk";
  background.pageEntry = 0;
  FontRecord font;
  font.name = "fnt_walk";
  font.pageEntry = 0;
  ShaderRecord shader;
  shader.name = "sh_walk";
  CContainer container;
  container.Set("GEN8", [](CDataWriter& w) { WriteGEN8(w, GameHeader()); });
  container.Set("OPTN", [](CDataWriter& w) { WriteOPTN(w, GameOptions()); });
  container.Set("SPRT", [&](CDataWriter& w) { WriteSPRT(w, {sprite}, links, false); });
  container.Set("BGND", [&](CDataWriter& w) { WriteBGND(w, {background}, links, false); });
  container.Set("SHDR", [&](CDataWriter& w) { WriteSHDR(w, {shader}); });
  container.Set("FONT", [&](CDataWriter& w) { WriteFONT(w, {font}, links, DefaultFontCharacterTable()); });
  container.Set("TPAG", [&](CDataWriter& w) {
    WriteTPAG(w, {Entry(0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 1), Entry(8, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0)}, &links);
  });
  container.Set("TXTR", [](CDataWriter& w) { WriteTXTR(w, {{0, RawPage(16, 8, 0xFFFFFFFF)}, {0, RawPage(8, 8, 0)}}); });
  m_data = container.Build();
  const uint32_t size = static_cast<uint32_t>(m_data.size());
  {
    RunnerLogCapture log;
    ASSERT_TRUE(GetHeaderInformation(m_data.data(), size));
    ASSERT_TRUE(LoadGameChunks(m_data.data(), size)) << LoadGame_LastError();
  }
  EXPECT_EQ(Sprite_Find("spr_walk"), 0);
  EXPECT_EQ(Background_Find("bg_walk"), 0);
  EXPECT_EQ(Font_Find("fnt_walk"), 0);
  EXPECT_EQ(Shader_Find("sh_walk"), 0);
  ASSERT_EQ(TexturePage_PageCount(), 2);
  // The sprite's frame names entry 1, and that entry names page 0, so the two steps end at the
  // first page's texture. Entry 0 goes the other way, to page 1.
  EXPECT_EQ(Sprite_Data(0)->pageEntries[0]->texture, TexturePage_PageTexture(0));
  EXPECT_EQ(TexturePage_Entry(0)->texture, TexturePage_PageTexture(1));

  // The textures are released while the page table still lists their ids, before FreeGameData
  // empties the tables. This test draws nothing, so the batch holds none of them.
  for (int32_t page = 0; page < TexturePage_PageCount(); ++page) GR_Texture_Free(TexturePage_PageTexture(page));
  FreeGameData();
  Script_DeleteTable();
  GameHeader_Reset();
  EXPECT_EQ(Sprite_Count(), 0);
  EXPECT_EQ(Background_Count(), 0);
  EXPECT_EQ(Font_Count(), 0);
  EXPECT_EQ(Shader_Count(), 0);
  EXPECT_EQ(TexturePage_EntryCount(), 0);
}

// ---- Emitters ----

TEST_F(TexturePageTest, PageDrawPlacesTheStoredRectangleAtItsOffset) {
  // The corner is the draw position plus the target offset: 10 + 3 = 13 and 20 + 5 = 25, with 32 x
  // 16 added for the far corner at (45, 41). The source rectangle gives u from 16/64 to 48/64 and
  // v from 8/32 to 24/32. The 40 x 30 bounding size has no effect here.
  CTexturePage* const entry = LoadOne(Entry(16, 8, 32, 16, 3, 5, 32, 16, 40, 30, 0));
  GR_Draw_SetAlpha(0.5f);
  GR_3D_SetMode(true);
  GR_3D_SetDepth(7.0f);
  ASSERT_TRUE(GR_TexturePage_Draw(entry, 10, 20));
  GR_3D_SetMode(false);
  ASSERT_EQ(Flushed().size(), 1u);
  const RecordedDraw& draw = m_graphics.Device()->Draws()[0];
  EXPECT_EQ(draw.kind, PrimitiveKind::TriangleList);
  EXPECT_EQ(draw.textures[0], GR_Texture_Get(entry->texture)->deviceTexture);
  const std::vector<VertexColourUV> v = DrawnVertices(draw);
  // White with the draw alpha; page coordinates over the 64 x 32 page.
  ExpectVertices(v,
                 {{13, 25, 0.25f, 0.25f},
                  {45, 25, 0.75f, 0.25f},
                  {45, 41, 0.75f, 0.75f},
                  {45, 41, 0.75f, 0.75f},
                  {13, 41, 0.25f, 0.75f},
                  {13, 25, 0.25f, 0.25f}},
                 GR_ColourToARGB(0xFFFFFF, GR_Draw_GetAlpha()));
  // Alpha is truncated: 0.5 * 255 = 127.5 becomes 0x7F.
  EXPECT_EQ(v[0].colour >> 24, 0x7Fu);
  for (const VertexColourUV& vertex : v) EXPECT_EQ(vertex.z, 7.0f);
  // Draw colours keep red in the low byte, while vertex colours have it in bits 16 to 23, so
  // 0x0000FF comes out as red, not blue.
  EXPECT_EQ(GR_ColourToARGB(0x0000FF, 0.5f), 0x7FFF0000u);
}

TEST_F(TexturePageTest, EmptyTargetsAreDrawnAsOnePixel) {
  CTexturePage* const entry = LoadOne(Entry(0, 0, 8, 8, 0, 0, 0, 0, 8, 8, 0));
  ASSERT_TRUE(GR_TexturePage_Draw(entry, 0, 0));
  // The correction is stored in the entry, hence in the loaded data, and later draws of the entry
  // see a size of 1.
  EXPECT_EQ(entry->targetWidth, 1) << "written into the entry";
  EXPECT_EQ(entry->targetHeight, 1);
  EXPECT_EQ(DrawnVertices(Flushed()[0])[2].x, 1.0f);
}

TEST_F(TexturePageTest, CornerIdsMarkRedAndBlueLowBits) {
  CTexturePage* const entry = LoadOne(Entry(0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0));
  GR_SetCornerIdEnabled(true);
  ASSERT_TRUE(GR_TexturePage_DrawTransformed(entry, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  const std::vector<VertexColourUV> v = DrawnVertices(Flushed()[0]);
  // Top-left 0/0, top-right 0/1, bottom-right 1/0, bottom-left 1/1 (red bit 16, blue bit 0).
  const uint32_t expected[6] = {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFEFFFE};
  // The vertices run top-left, top-right, bottom-right, bottom-right, bottom-left, top-left. A
  // corner shared by the two triangles carries the same id in both.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour, expected[i]) << i;
}

TEST_F(TexturePageTest, TransformedTurnsOnlyAboveTheThreshold) {
  CTexturePage* const entry = LoadOne(Entry(0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0));
  ASSERT_TRUE(GR_TexturePage_DrawTransformed(entry, 0, 0, 100, 100, 1, 1, 0.0005f, 0xFFFFFF, 1));
  ASSERT_TRUE(GR_TexturePage_DrawTransformed(entry, 0, 0, 100, 100, 1, 1, static_cast<float>(M_PI / 2), 0xFFFFFF, 1));
  // Both quads use the same texture and arrive as one draw of 12 vertices. Index 1 is the
  // top-right corner of the first quad and index 7 that of the second.
  const std::vector<VertexColourUV> v = DrawnVertices(Flushed()[0]);
  ASSERT_EQ(v.size(), 12u);
  EXPECT_EQ(v[1].x, 108.0f) << "unturned below 0.001";
  // This is the check that would notice a turn: at 0.0005 radians y would be about 99.996, whereas
  // x would still round to 108.
  EXPECT_EQ(v[1].y, 100.0f);
  // A quarter turn: the corner at offset (8, 0) lands at (x, y - 8).
  EXPECT_NEAR(v[7].x, 100.0f, 1e-4);
  EXPECT_NEAR(v[7].y, 92.0f, 1e-4);
}

TEST_F(TexturePageTest, PartClippedToTheStoredRectangle) {
  // Stored rectangle at (4, 2) of a 16 x 16 image, 8 x 8, from page pixel (0, 0).
  CTexturePage* const entry = LoadOne(Entry(0, 0, 8, 8, 4, 2, 8, 8, 16, 16, 0));
  // The part ends at column 4, where the stored rectangle begins, so nothing is left to draw. That
  // counts as success, unlike a missing entry or texture, which returns false.
  EXPECT_TRUE(GR_TexturePage_DrawPart(entry, 0, 0, 4, 4, 50, 50, 1, 1, 0, 0xFFFFFF, 1)) << "wholly left";
  EXPECT_TRUE(Flushed().empty());

  // The part (2, 0)-(8, 6) loses 2 columns and 2 rows in front: drawn 4 x 4 at (52, 52).
  ASSERT_TRUE(GR_TexturePage_DrawPart(entry, 2, 0, 6, 6, 50, 50, 1, 1, 0, 0xFFFFFF, 1));
  // Columns 2 to 8 meet the stored columns 4 to 12 in 4 to 8, and rows 0 to 6 meet rows 2 to 10 in
  // 2 to 6. The position moves by the part that was cut, 50 + 2 = 52, so the visible pixels stay
  // where the full part would have put them.
  ExpectVertices(DrawnVertices(Flushed()[0]),
                 {{52, 52, 0, 0},
                  {56, 52, 4.0f / 64, 0},
                  {56, 56, 4.0f / 64, 4.0f / 32},
                  {56, 56, 4.0f / 64, 4.0f / 32},
                  {52, 56, 0, 4.0f / 32},
                  {52, 52, 0, 0}},
                 0xFFFFFFFF);
}

TEST_F(TexturePageTest, MissingEntriesAndTexturesDrawNothing) {
  // Its rectangles are usable and its texture id is not, so the texture lookup is what has to stop
  // the draw.
  CTexturePage orphan = {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 9999};
  EXPECT_FALSE(GR_TexturePage_Draw(nullptr, 0, 0));
  EXPECT_FALSE(GR_TexturePage_Draw(&orphan, 0, 0));
  EXPECT_FALSE(GR_TexturePage_DrawTiled(&orphan, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 0, 0, 0, 1));
  EXPECT_FALSE(GR_Texture_Draw(-1, 0, 0));
  EXPECT_FALSE(GR_Texture_DrawTiled(12345, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 100, 100, 0, 1));
  EXPECT_TRUE(Flushed().empty());
}

TEST_F(TexturePageTest, TiledTextureStartsItsFirstColumnBeforeTheArea) {
  std::vector<uint32_t> pixels(32 * 16, 0xFFFFFFFF);
  const int32_t id = GR_Texture_CreateFromPixels(32, 16, pixels.data(), 32 * 16 * 4);
  // 40 mod 32 = 8, minus 32: the first column starts at -24; columns every 32 up to the area's end.
  ASSERT_TRUE(GR_Texture_DrawTiled(id, 0, 0, 40, 3, 1, 1, true, false, 0, 0, 100, 50, 0xFFFFFF, 0.5f));
  const std::vector<RecordedDraw>& draws = Flushed();
  ASSERT_EQ(draws.size(), 4u) << "one fan per tile";
  // The next column would start at 104, beyond the area's end at 100. Vertical tiling is off, so
  // there is one row, from y = 3 to 19.
  const float columns[4] = {-24, 8, 40, 72};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(draws[i].kind, PrimitiveKind::TriangleFan);
    const uint32_t rounded = 0x80FFFFFF;  // alpha 0.5 rounds to 128
    ExpectVertices(
        DrawnVertices(draws[i]),
        {{columns[i], 3, 0, 0}, {columns[i] + 32, 3, 1, 0}, {columns[i] + 32, 19, 1, 1}, {columns[i], 19, 0, 1}},
        rounded);
  }
  // An area far to the right is reached at once: the first column is the last one before it.
  m_graphics.Device()->ClearRecord();
  ASSERT_TRUE(GR_Texture_DrawTiled(id, 0, 0, 40, 0, 1, 1, true, false, 1000000, 0, 1, 1, 0xFFFFFF, 1));
  ASSERT_EQ(Flushed().size(), 1u);
  // 999976 is 40 plus 31248 steps of 32. The tile reaches 1000008 and covers the area, which is 1
  // wide, so one fan is enough.
  EXPECT_EQ(DrawnVertices(Flushed()[0])[0].x, 999976.0f);
  // This texture belongs to no page, so TearDown would not release it.
  GR_Batch_ForgetTexture(GR_Texture_Get(id));
  GR_Texture_Free(id);
}

TEST_F(TexturePageTest, TiledPageCoversTheViewInOneTriangleList) {
  CTexturePage* const entry = LoadOne(Entry(0, 0, 8, 8, 2, 1, 8, 8, 16, 10, 0));
  // The view is set before VisibleRect is read, because the expected tiles are worked out from the
  // visible area. The area arguments passed to the draw are all 0.
  GR_D3D_SetView2D(0, 0, 64, 40, 0);
  const float left = static_cast<float>(VisibleRect.left), right = static_cast<float>(VisibleRect.right);
  const float top = static_cast<float>(VisibleRect.top), bottom = static_cast<float>(VisibleRect.bottom);
  ASSERT_TRUE(GR_TexturePage_DrawTiled(entry, 5, 5, 3, 4, 1, 1, true, true, 0, 0, 0, 0, 0xFFFFFF, 1));
  const std::vector<RecordedDraw>& draws = Flushed();
  ASSERT_EQ(draws.size(), 1u);
  // One step is the bounding size, 16 x 10, not the stored 8 x 8. With a visible area of 64 x 40
  // this gives (64 + 15) / 16 + 2 = 6.9, cut to 6 columns, and (40 + 9) / 10 + 2 = 6.9, cut to 6
  // rows: 36 tiles with 216 vertices.
  const int columns = static_cast<int>((((right - left) + 16 - 1) / 16 + 2) * 16 / 16);
  const int rows = static_cast<int>((((bottom - top) + 10 - 1) / 10 + 2) * 10 / 10);
  const std::vector<VertexColourUV> v = DrawnVertices(draws[0]);
  ASSERT_EQ(v.size(), static_cast<size_t>(columns * rows * 6));
  // The first tile: x = left + fmod(3 - left, 16) - 16, plus the target offset (the origin is
  // not applied); vertices bottom-left, top-left, top-right, top-right, bottom-right, bottom-left.
  const float x = left + std::fmod(3 - left, 16.0f) - 16 + 2;
  const float y = top + std::fmod(4 - top, 10.0f) - 10 + 1;
  ExpectVertices({v.begin(), v.begin() + 6},
                 {{x, y + 8, 0, 0.25f},
                  {x, y, 0, 0},
                  {x + 8, y, 0.125f, 0},
                  {x + 8, y, 0.125f, 0},
                  {x + 8, y + 8, 0.125f, 0.25f},
                  {x, y + 8, 0, 0.25f}},
                 0xFFFFFFFF);
  // Tiles are emitted along a row first, so vertex 6 is the bottom-left corner of the tile to the
  // right.
  EXPECT_EQ(v[6].x, x + 16) << "the next column";
}

}  // namespace
