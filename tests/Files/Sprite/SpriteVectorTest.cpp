// Vector sprites: the ramps and bitmap decoders of their fills, the data written by the data
// writer's vector builder and read back (records and ".qxs" files), data that does not hold
// together, and drawing on the recording device (frames, stencil clips, fringes, layouts,
// addressing, the states left behind) with the anti-alias built-ins.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Shader/Shader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteMask.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Sprite/SpriteVector.h"
#include "Platform/MemoryManager.h"
#include "Support/BuiltinCall.h"
#include "Support/GameDataTestSupport.h"
#include "Support/ImageFiles.h"
#include "Support/LogCapture.h"
#include "Support/OpenGLFixture.h"
#include "Support/RecordingGraphics.h"
#include "Support/SaveAreaFixture.h"
#include "host/gpu/Device.h"
#include "tools/DataWriter/GraphicsChunks.h"
#include "tools/DataWriter/VectorData.h"

namespace {

using namespace DataWriter;
using builtin_test::Call;
using builtin_test::R;

// Packs bytes as a zlib stream. The buffer starts at compressBound's worst case; compress then
// writes the real length back into size, and the vector is cut to it.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(bytes.size());
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, bytes.data(), bytes.size());
  out.resize(size);
  return out;
}

// ---- Descriptions ----

// A square of side `side` twentieths at (x, y) twentieths as one part: 4 points, 2 triangles,
// and with `fringe` 4 outline edges with outward offsets of one unit.
VectorPart Square(float x, float y, float side, int32_t fill, bool fringe = false) {
  VectorPart p;
  p.fillStyle = fill;
  // Points are x, y pairs going round from the top left corner, and the two triangles share the
  // diagonal from point 0 to point 2. After the triangles are expanded, vertex 2 of a draw is
  // therefore the far corner, which the drawing tests rely on.
  p.fillPoints = {x, y, x + side, y, x + side, y + side, x, y + side};
  p.fillTriangles = {0, 1, 2, 0, 2, 3};
  if (fringe) {
    // Edges are pairs of point indices, while offsets are one x, y pair for each fill point, not
    // for each edge. The reader refuses any other number of offsets.
    p.fillFringeEdges = {0, 1, 1, 2, 2, 3, 3, 0};
    p.fillFringeOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
  }
  return p;
}

// Builds a shape with one sub-shape and one solid fill style, so a part passed in must name fill
// style 0 unless the caller replaces the list of fills afterwards.
VectorItemDesc SolidShape(int32_t id, uint32_t colour, VectorPart part) {
  VectorItemDesc item;
  item.id = id;
  VectorSubShapeDesc sub;
  sub.fills = {VectorFillStyle{1, colour}};
  sub.parts = {std::move(part)};
  item.subShapes = {sub};
  return item;
}

// The item is an index into the sprite's item list, not an item id. A clipDepth other than 0 turns
// the entry into a clip for the entries after it, up to and including that depth.
VectorEntryDesc Entry(int32_t item, int32_t depth, int32_t clipDepth = 0) {
  VectorEntryDesc e;
  e.item = item;
  e.depth = depth;
  e.clipDepth = clipDepth;
  return e;
}

// Everything the format has, in version `version`: a shape of two sub-shapes (solid, gradient,
// bitmap and empty fill styles, line colours, strokes and the fringes the version carries), a
// raw bitmap, an item of another type, two frames and one mask.
VectorSpriteDesc Everything(uint32_t version) {
  VectorSpriteDesc s;
  s.version = version;
  // Version 4 data is written without a version word; the later versions carry one.
  s.versionWord = version != 4;
  s.shared = {0xFF, 0xD8, 0x01};  // padded to 4
  VectorItemDesc bitmap;
  bitmap.type = 2;
  // Fill styles refer to a bitmap by this id. The bitmap has to stand before the shape in the
  // list, because an id that belongs to a later item is not found when the shape is read.
  bitmap.id = 7;
  bitmap.format = 6;
  bitmap.width = 2, bitmap.height = 1;
  bitmap.image = {10, 20, 30, 40, 50, 60, 70, 80};
  VectorItemDesc other;
  // Type 9 is neither a shape nor a bitmap. It reads back as VECTOR_ITEM_OTHER with id 0, but
  // keeps its place in the list, so the shape stays at index 2.
  other.type = 9;
  other.id = 3;
  VectorItemDesc shape;
  shape.id = 11;
  shape.kept = {1, 2, 3, 4};
  VectorSubShapeDesc a;
  VectorFillStyle gradient{2, 0, 0};
  // Written row by row with the translation (5, 6) in the third column. The values all differ
  // where it matters, so a transposed read would show.
  gradient.matrix = {2, 0, 5, 0, 3, 6, 0, 0, 1};
  gradient.stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
  VectorFillStyle bitmapFill{3, 0, 1};
  bitmapFill.bitmapId = 7;
  // Fill styles 0 to 3 are solid, gradient, bitmap and empty, and each of the four parts below
  // uses one of them.
  a.fills = {VectorFillStyle{1, 0x80102030u}, gradient, bitmapFill, VectorFillStyle{5}};
  a.lineColours = {0xFF405060u};
  // Fill fringes begin with version 5 and stroke fringes with version 6. The description must not
  // hold more than its version can carry, or the builder throws WriterError.
  VectorPart part = Square(0, 0, 200, 0, version >= 5);
  part.kept = 99;
  part.lineStyle = 0;
  part.pairs = {1, 2, 3, 4};
  part.strokePoints = {0, 0, 10, 0, 10, 10};
  part.strokeTriangles = {0, 1, 2};
  if (version >= 6) {
    part.strokeFringeEdges = {0, 1};
    part.strokeFringeOffsets = {0, -1, 0, -1, 1, 1};
  }
  a.parts = {part, Square(0, 0, 20, 1), Square(0, 0, 20, 2), Square(0, 0, 20, 3)};
  VectorSubShapeDesc b;
  // Each sub-shape has its own list of fills, so style 0 means opaque red here and the
  // half-transparent solid colour in the first sub-shape.
  b.fills = {VectorFillStyle{1, 0xFFFF0000u}};
  b.parts = {Square(40, 40, 20, 0)};
  shape.subShapes = {a, b};
  s.items = {bitmap, other, shape};
  s.timelineKept = 5;
  // These bounds are twentieths: 600 / 20 = 30 and 800 / 20 = 40, the same as the mask size on the
  // next line, which is in pixels.
  s.left = 0, s.right = 600, s.top = 0, s.bottom = 800;
  s.width = 30, s.height = 40;
  VectorFrameDesc f0;
  // In pixels this frame spans 1 to 10 across and 2 to 20 down, which differs from the timeline's
  // bounds, so a mix-up of the two would show.
  f0.left = 20, f0.right = 200, f0.top = 40, f0.bottom = 400;
  VectorEntryDesc e = Entry(2, 1);
  // The colour transform is written red, green, blue, alpha, with 256 as a factor of one. All four
  // values differ, so a swapped channel is noticed when they are read back in another order.
  e.multiply = {100, 200, 300, 256};
  e.add = {1, 2, 3, 4};
  e.bounds = {20, 40, 60, 80};
  e.matrix = {1, 0, 100, 0, 1, 200, 0, 0, 1};
  f0.entries = {e, Entry(0, 2)};
  VectorFrameDesc f1;
  f1.entries = {Entry(2, 1)};
  s.frames = {f0, f1};
  // One byte per pixel before packing: solid in columns 0 to 9 of rows 0 to 19, so (9, 19) is the
  // last solid pixel and (10, 19) the first empty one beside it.
  std::vector<uint8_t> mask(30 * 40, 0);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 10; ++x) mask[y * 30 + x] = 1;
  }
  s.masks = {PackMaskRuns(mask)};
  return s;
}

// One shape item per frame, the given entries on one frame.
VectorSpriteDesc Frames(std::vector<VectorItemDesc> items, std::vector<VectorFrameDesc> frames) {
  VectorSpriteDesc s;
  s.items = std::move(items);
  s.frames = std::move(frames);
  s.right = 200, s.bottom = 400;  // 10 x 20 pixels
  return s;
}

// ---- Fixture ----

class SpriteVectorTest : public SaveAreaTest {
 protected:
  // Puts all global state a test reads at known values: sprite table, header, load error, the
  // anti-alias switch and level, and a view where one unit is one pixel of the 640 x 480 target.
  void SetUp() override {
    SaveAreaTest::SetUp();
    // A fatal failure here makes the test framework skip the test body, which uses the device
    // without checking it again.
    ASSERT_NE(m_graphics.Device(), nullptr);
    Sprite_FreeAll();
    GameHeader_Reset();
    LoadGame_ClearError();
    Vector_SetAntiAlias(false);
    Vector_SetAntiAliasLevel(1.0f);
    GR_D3D_SetView2D(0.0f, 0.0f, 640.0f, 480.0f, 0.0f);
    // What the view change has queued is sent and then dropped from the record, so each test's
    // record starts with its own draws.
    GraphicsFlush();
    m_graphics.Device()->ClearRecord();
  }
  // Sprites and shaders are freed while the recording device still exists: m_graphics is a member
  // and is destroyed only with the fixture, after this returns. The anti-alias values are global
  // and would otherwise leak into the next test.
  void TearDown() override {
    Vector_SetAntiAlias(false);
    Vector_SetAntiAliasLevel(1.0f);
    Sprite_FreeAll();
    Shader_FreeAll();
    GameHeader_Reset();
    TexturePage_Reset();
    LoadGame_ClearError();
    SaveAreaTest::TearDown();
  }

  // Loads the description as a ".qxs" file's data would be.
  static bool LoadInto(CSprite& sprite, const VectorSpriteDesc& desc, std::string* error = nullptr, int32_t xOrigin = 0,
                       int32_t yOrigin = 0) {
    // The bytes live only until this function returns, so by then the sprite must have taken
    // everything it needs out of them.
    const std::vector<uint8_t> data = BuildVectorData(desc);
    return sprite.LoadVectorData(data.data(), static_cast<int64_t>(data.size()), xOrigin, yOrigin, error);
  }

  // A container of a header and the sprite records, read.
  bool LoadRecords(const std::vector<SpriteRecord>& sprites) {
    CPageEntryLinks links;
    CDataWriter w;
    GameHeader header;
    header.major = 1;
    w.Chunk("GEN8", [&](CDataWriter& c) { WriteGEN8(c, header); });
    w.Chunk("SPRT", [&](CDataWriter& c) { WriteSPRT(c, sprites, links, false); });
    // The container is kept in a member, not a local, because what is read from it can point back
    // into it.
    m_data = w.Finish();
    // The header has to be read first, since its major version decides which record form the
    // sprite reader expects. If it fails, the sprites are not read.
    return GEN8_Load(ChunkOf(m_data, "GEN8")) && Sprite_Load(ChunkOf(m_data, "SPRT"));
  }

  // Wraps vector data in a sprite record of the extended form, where kind 1 marks the payload as a
  // vector sprite. The flags and box keep the record's defaults until the caller changes them.
  static SpriteRecord Record(const char* name, const VectorSpriteDesc& desc) {
    SpriteRecord r;
    r.name = name;
    r.extended = true;
    r.kind = 1;
    r.kindData = VectorKindData(desc);
    return r;
  }

  // The draws since the last call, flushed first.
  std::vector<RecordedDraw> Draws() {
    GraphicsFlush();
    // The list is copied before the record is cleared, so two calls in one test never count the
    // same draw twice. Clearing also drops the recorded states; a test that needs those reads the
    // device directly.
    std::vector<RecordedDraw> draws = m_graphics.Device()->Draws();
    m_graphics.Device()->ClearRecord();
    return draws;
  }
  static std::vector<VertexColour> Colours(const RecordedDraw& d) {
    // Fits untextured draws only, whose vertices are 16 bytes. Textured draws use 24 bytes a
    // vertex, and reading those this way would mix up their fields. The copy avoids reading the
    // byte buffer through a pointer of another type.
    std::vector<VertexColour> v(d.vertexBytes.size() / sizeof(VertexColour));
    std::memcpy(v.data(), d.vertexBytes.data(), v.size() * sizeof(VertexColour));
    return v;
  }

  CRecordingGraphics m_graphics{640, 480};
  std::vector<uint8_t> m_data;
};

// ---- Fill textures ----

TEST(VectorFillTest, GradientColoursBlendEachChannelTruncated) {
  VectorFill one;
  one.type = VECTOR_FILL_GRADIENT;
  one.stops = {{100, 0x80402010u}};
  // A single stop gives its own colour at each position, including those below 0 and above 255,
  // with no blending towards anything. A fill with no stops gives 0.
  for (const int32_t at : {-5, 0, 99, 100, 200, 300}) EXPECT_EQ(Vector_GradientColourAt(one, at), 0x80402010u) << at;
  EXPECT_EQ(Vector_GradientColourAt(VectorFill{}, 50), 0u);

  VectorFill ramp = one;
  ramp.stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
  // t = 128: alpha 255 * 128 / 256 + 255 * 128 / 256 = 127 + 127; colours 0 + 127.
  EXPECT_EQ(Vector_GradientColourAt(ramp, 128), 0xFE7F7F7Fu);
  // At the stops themselves the exact colour comes back. The loss of one per channel from
  // truncating two products, 127 + 127 = 254, occurs only between them.
  EXPECT_EQ(Vector_GradientColourAt(ramp, 0), 0xFF000000u);
  EXPECT_EQ(Vector_GradientColourAt(ramp, 255), 0xFFFFFFFFu);

  VectorFill step = one;
  // Two stops at position 100 make a hard edge: the span between them has no width, so a blend
  // across it would divide by zero.
  step.stops = {{0, 0xFF0000FFu}, {100, 0xFF00FF00u}, {100, 0xFFFF0000u}};
  EXPECT_EQ(Vector_GradientColourAt(step, 100), 0xFF00FF00u) << "the earlier stop at the shared position";
  EXPECT_EQ(Vector_GradientColourAt(step, 101), 0xFFFF0000u) << "the later one after it";

  int32_t w = 0, h = 0;
  ramp.kind = 0;
  const std::vector<uint32_t> linear = Vector_GradientPixels(ramp, &w, &h);
  // Only the product is checked here, so the ramp may be laid out either way; it must hold one
  // texel for each position from 0 to 255.
  ASSERT_EQ(w * h, 256);
  EXPECT_EQ(linear[128], 0xFE7F7F7Fu);
  ramp.kind = 1;
  const std::vector<uint32_t> radial = Vector_GradientPixels(ramp, &w, &h);
  // The radial texture is 64 x 64 with its centre at texel (31, 31), and the distance is scaled so
  // that 31 texels reach position 255. The corner (63, 63) is about 45 texels away and would pass
  // 255 without the limit.
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 64);
  EXPECT_EQ(radial[31 * 64 + 31], 0xFF000000u) << "the centre holds the colour at 0";
  EXPECT_EQ(radial[31 * 64 + 0], 0xFFFFFFFFu) << "31 to the side holds the colour at 255";
  EXPECT_EQ(radial[63 * 64 + 63], 0xFFFFFFFFu) << "corners are held at 255";
  ramp.kind = 2;
  EXPECT_TRUE(Vector_GradientPixels(ramp, &w, &h).empty());

  // The ramp's one pass over the stops agrees with the colour lookup, stops out of order included.
  VectorFill odd = one;
  // With the stops out of order, a pass that steps forward through the list could differ from a
  // fresh lookup for each position, so all 256 positions are compared.
  odd.stops = {{40, 0xFF102030u}, {30, 0x80FFFFFFu}, {200, 0x00000000u}, {90, 0xFF00FF00u}, {250, 0xFFABCDEFu}};
  const std::vector<uint32_t> oddRamp = Vector_GradientPixels(odd, &w, &h);
  ASSERT_EQ(oddRamp.size(), 256u);
  for (int32_t x = 0; x < 256; ++x) EXPECT_EQ(oddRamp[x], Vector_GradientColourAt(odd, x)) << x;
}

TEST(VectorFillTest, BitmapFormatsDecodeTheirPixels) {
  int32_t w = 0, h = 0;
  // Palette: 3 pixels wide reads 4 index bytes a row (the fourth is padding).
  const std::vector<uint8_t> indices = {0, 1, 2, 9, 2, 1, 0, 9};
  // Palette entries are four bytes in the order red, green, blue, alpha: the second, 0, 255, 0,
  // 128, decodes to 0x8000FF00. There are three entries, so a padding byte of 9 read as a pixel
  // would not pass unnoticed.
  const std::vector<uint8_t> palette = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0};
  std::vector<uint32_t> p =
      Vector_DecodeBitmapPixels(5, 3, 2, indices.data(), 8, nullptr, 0, palette.data(), 12, nullptr, 0, &w, &h);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p, (std::vector<uint32_t>{0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0x000000FFu, 0x8000FF00u, 0xFFFF0000u}));
  // Rows too short for the padded width, or an index past the palette.
  EXPECT_TRUE(Vector_DecodeBitmapPixels(8, 3, 2, indices.data(), 7, nullptr, 0, palette.data(), 12, nullptr, 0, &w, &h)
                  .empty());
  // Eight bytes hold only entries 0 and 1, so index 2 has no colour. The decode still succeeds and
  // that pixel alone becomes 0.
  p = Vector_DecodeBitmapPixels(5, 3, 2, indices.data(), 8, nullptr, 0, palette.data(), 8, nullptr, 0, &w, &h);
  EXPECT_EQ(p[2], 0u) << "an index past the palette is transparent";

  const std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6, 7, 8};
  // Raw pixels are red, green, blue, alpha in the data and alpha, red, green, blue in the result:
  // 1, 2, 3, 4 becomes 0x04010203.
  p = Vector_DecodeBitmapPixels(9, 2, 1, raw.data(), 8, nullptr, 0, nullptr, 0, nullptr, 0, &w, &h);
  EXPECT_EQ(p, (std::vector<uint32_t>{0x04010203u, 0x08050607u}));
  // Four pixels need 16 bytes and only 8 are given, so nothing is returned, not a partly filled
  // bitmap.
  EXPECT_TRUE(Vector_DecodeBitmapPixels(7, 2, 2, raw.data(), 8, nullptr, 0, nullptr, 0, nullptr, 0, &w, &h).empty());
  EXPECT_TRUE(Vector_DecodeBitmapPixels(10, 2, 1, raw.data(), 8, nullptr, 0, nullptr, 0, nullptr, 0, &w, &h).empty());

  // Format 2: the inflated plane is each pixel's alpha; a plane that inflates short leaves the
  // rest as decoded.
  const Bytes jpeg = ImageFiles_JpegFlat(4, 2, 0, 0, 255);
  const std::vector<uint8_t> full = Deflate({10, 20, 30, 40, 50, 60, 70, 80});
  // Width and height are passed as 0 because this format takes its size from the JPEG, which
  // reports 4 x 2 through w and h.
  p = Vector_DecodeBitmapPixels(2, 0, 0, jpeg.data(), static_cast<int64_t>(jpeg.size()), full.data(),
                                static_cast<int64_t>(full.size()), nullptr, 0, nullptr, 0, &w, &h);
  ASSERT_EQ(p.size(), 8u);
  EXPECT_EQ(w, 4);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(p[i] >> 24, 10u * (i + 1)) << i;
  EXPECT_EQ(p[0] & 0xFFFFFF, 0x0000FFu);
  const std::vector<uint8_t> part = Deflate({1, 2, 3});
  p = Vector_DecodeBitmapPixels(2, 0, 0, jpeg.data(), static_cast<int64_t>(jpeg.size()), part.data(),
                                static_cast<int64_t>(part.size()), nullptr, 0, nullptr, 0, &w, &h);
  ASSERT_EQ(p.size(), 8u);
  EXPECT_EQ(p[2] >> 24, 3u);
  EXPECT_EQ(p[3] >> 24, 255u) << "past the short plane the decoded alpha stays";
  // Format 0 puts the shared tables before its data: split in two, it decodes whole.
  const int64_t cut = 20;
  // The first 20 bytes go in as the shared tables and the rest as the image, so the decode works
  // only if the two are joined again in that order.
  p = Vector_DecodeBitmapPixels(0, 0, 0, jpeg.data() + cut, static_cast<int64_t>(jpeg.size()) - cut, nullptr, 0,
                                nullptr, 0, jpeg.data(), cut, &w, &h);
  EXPECT_EQ(p.size(), 8u);
}

// ---- Data ----

TEST_F(SpriteVectorTest, EveryVersionRoundTripsThroughTheBuilder) {
  for (const uint32_t version : {4u, 5u, 6u}) {
    SCOPED_TRACE(version);
    const VectorSpriteDesc desc = Everything(version);
    CSprite sprite;
    std::string error;
    // The origin (3, 4) comes from the caller, not from the data. The collision and radius checks
    // below depend on it.
    ASSERT_TRUE(LoadInto(sprite, desc, &error, 3, 4)) << error;
    ASSERT_NE(sprite.vector, nullptr);
    const VectorSprite& v = *sprite.vector;
    EXPECT_EQ(sprite.kind, SPRITE_VECTOR);
    EXPECT_EQ(v.version, version);
    ASSERT_EQ(v.items.size(), 3u);
    EXPECT_EQ(v.items[0].type, VECTOR_ITEM_BITMAP);
    EXPECT_TRUE(GR_Texture_Exists(v.items[0].textureId));
    EXPECT_EQ(v.items[0].width, 2);
    EXPECT_EQ(v.items[1].type, VECTOR_ITEM_OTHER);
    EXPECT_EQ(v.items[1].id, 0);
    const VectorItem& shape = v.items[2];
    EXPECT_EQ(shape.id, 11);
    EXPECT_EQ(shape.kept[3], 4);
    ASSERT_EQ(shape.subShapes.size(), 2u);
    const VectorSubShape& a = shape.subShapes[0];
    ASSERT_EQ(a.fills.size(), 4u);
    EXPECT_EQ(a.fills[0].colour, 0x80102030u);
    EXPECT_EQ(a.fills[1].type, VECTOR_FILL_GRADIENT);
    ASSERT_EQ(a.fills[1].stops.size(), 2u);
    EXPECT_EQ(a.fills[1].stops[1].colour, 0xFFFFFFFFu);
    EXPECT_TRUE(GR_Texture_Exists(a.fills[1].textureId));
    // [a b tx; c d ty] becomes rows (a, c), (b, d), (tx, ty).
    EXPECT_EQ(a.fills[1].matrix.At(0, 0), 2.0f);
    EXPECT_EQ(a.fills[1].matrix.At(1, 1), 3.0f);
    EXPECT_EQ(a.fills[1].matrix.At(3, 0), 5.0f);
    EXPECT_EQ(a.fills[1].matrix.At(3, 1), 6.0f);
    // The id 7 written in the fill has been resolved to the item's index, 0.
    EXPECT_EQ(a.fills[2].itemIndex, 0);
    EXPECT_EQ(a.fills[2].kind, 1);
    EXPECT_EQ(a.fills[3].type, VECTOR_FILL_EMPTY);
    EXPECT_EQ(a.lineColours, std::vector<uint32_t>{0xFF405060u});
    ASSERT_EQ(a.parts.size(), 4u);
    const VectorShapePart& p = a.parts[0];
    EXPECT_EQ(p.kept, 99);
    EXPECT_EQ(p.lineStyle, 0);
    ASSERT_EQ(p.fillPoints.size(), 4u);
    EXPECT_EQ(p.fillPoints[2].x, 200.0f) << "points stay in twentieths";
    EXPECT_EQ(p.fillTriangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(p.pairs, (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(p.strokePoints.size(), 3u);
    EXPECT_EQ(p.strokeTriangles.size(), 3u);
    // Four edges give 8 indices, and the offsets follow the number of points. For a version that
    // lacks the fringe both lists stay empty, and the rest of the part must still be read from the
    // right place.
    EXPECT_EQ(p.fillFringeEdges.size(), version >= 5 ? 8u : 0u);
    EXPECT_EQ(p.fillFringeOffsets.size(), version >= 5 ? 4u : 0u);
    EXPECT_EQ(p.strokeFringeEdges.size(), version >= 6 ? 2u : 0u);
    EXPECT_EQ(p.strokeFringeOffsets.size(), version >= 6 ? 3u : 0u);
    EXPECT_EQ(shape.subShapes[1].parts[0].fillPoints[0].x, 40.0f);

    ASSERT_EQ(v.frames.size(), 2u);
    EXPECT_EQ(v.timelineKept, 5);
    const VectorFrame& f = v.frames[0];
    EXPECT_FLOAT_EQ(f.right, 10.0f) << "bounds read in pixels";
    EXPECT_FLOAT_EQ(f.bottom, 20.0f);
    ASSERT_EQ(f.entries.size(), 2u);
    const VectorDisplayEntry& e = f.entries[0];
    EXPECT_EQ(e.itemIndex, 2);
    // Held blue, green, red, alpha.
    EXPECT_EQ(e.multiply[0], 300);
    EXPECT_EQ(e.multiply[2], 100);
    EXPECT_EQ(e.add[0], 3);
    EXPECT_EQ(e.add[3], 4);
    EXPECT_EQ(e.fringeAdd[0], 3);
    EXPECT_FLOAT_EQ(e.bounds[3], 4.0f);
    EXPECT_EQ(e.matrix.At(3, 0), 100.0f);
    EXPECT_EQ(e.matrix.At(3, 1), 200.0f);
    const SpriteBox bounds = sprite.GetFrameBounds(0);
    EXPECT_EQ(bounds.left, 1);
    EXPECT_EQ(bounds.top, 2);
    EXPECT_EQ(bounds.right, 10);
    EXPECT_EQ(bounds.bottom, 20);

    // The masks give the size; a ".qxs" sprite with masks is precise.
    EXPECT_EQ(sprite.width, 30);
    EXPECT_EQ(sprite.height, 40);
    EXPECT_EQ(sprite.precise, 1);
    ASSERT_EQ(sprite.masks.size(), 1u);
    EXPECT_EQ(sprite.masks[0].bytes[19 * 30 + 9], 1);
    EXPECT_EQ(sprite.masks[0].bytes[19 * 30 + 10], 0);
    // Collisions go through the mask: placed at (100, 100) about the origin (3, 4).
    const InstanceBox box{90, 90, 140, 140};
    // Room point (102, 101) is 2 and 1 from the position, and adding the origin (3, 4) gives mask
    // pixel (5, 5), which is solid. Point (117, 101) gives (20, 5), inside the box but past the
    // ten solid columns.
    EXPECT_TRUE(Sprite_PointCollision(sprite, 0, box, 100, 100, 1, 1, 0, 102, 101));
    EXPECT_FALSE(Sprite_PointCollision(sprite, 0, box, 100, 100, 1, 1, 0, 117, 101));
    EXPECT_EQ(sprite.frameCount, 2);
    EXPECT_EQ(sprite.xOrigin, 3);
    // Box (0, 0, 30, 40) from origin (3, 4): the far corner is sqrt(27^2 + 36^2) = 45.
    EXPECT_EQ(sprite.boundingRadius, 45);
    EXPECT_EQ(sprite.GetTexture(0), -1);
  }
  // Lowering only the version number leaves the stroke fringes of version 6 in the description,
  // and version 5 has no room for them.
  EXPECT_THROW(BuildVectorData(([] {
                 VectorSpriteDesc d = Everything(6);
                 d.version = 5;
                 return d;
               })()),
               WriterError)
      << "stroke fringes in version 5";
}

TEST_F(SpriteVectorTest, HeaderBoundsAndSizesFollowTheData) {
  // A shared-length word with only bit 31 set, then 6: version 6 and no shared block.
  VectorSpriteDesc desc = Frames({SolidShape(1, 0xFFFFFFFFu, Square(0, 0, 200, 0, true))}, {{}});
  desc.right = 199.0f;
  desc.bottom = 600.0f;
  std::vector<uint8_t> data = BuildVectorData(desc);
  // Words are little-endian, so byte 3 is the top byte of the first word and 0x80 in it is bit 31.
  // Byte 4 is then the low byte of the version word.
  ASSERT_EQ(data[3], 0x80);
  ASSERT_EQ(data[4], 6);
  CSprite sprite;
  ASSERT_TRUE(sprite.LoadVectorData(data.data(), static_cast<int64_t>(data.size()), 0, 0, nullptr));
  EXPECT_EQ(sprite.vector->version, 6u);
  EXPECT_EQ(sprite.vector->items[0].subShapes[0].parts[0].fillFringeEdges.size(), 8u);
  // No masks: width trunc(9.95) = 9, not precise, the box from the bounds.
  EXPECT_EQ(sprite.width, 9);
  EXPECT_EQ(sprite.height, 30);
  EXPECT_EQ(sprite.precise, 0);
  EXPECT_EQ(sprite.bbox.right, 9);
  EXPECT_EQ(sprite.bbox.bottom, 30);

  // Origin (0, 0) and box (0, 0, 30, 40): radius 50.
  desc.right = 600.0f;
  desc.bottom = 800.0f;
  ASSERT_TRUE(LoadInto(sprite, desc));
  EXPECT_EQ(sprite.boundingRadius, 50);
  // In automatic mode the box is worked out again. The sprite has no masks or bitmaps to take it
  // from, so the result shows where the box comes from.
  sprite.bboxMode = BBOX_AUTOMATIC;
  sprite.ComputeBounds();
  EXPECT_EQ(sprite.bbox.right, 30) << "the box comes back from the timeline's bounds";

  // A bitmap fill naming a later item's id gets no item.
  VectorSpriteDesc later = Frames({SolidShape(1, 0, Square(0, 0, 20, 0)), {}}, {{}});
  later.items[0].subShapes[0].fills = {VectorFillStyle{3, 0, 0}};
  later.items[0].subShapes[0].fills[0].bitmapId = 5;
  later.items[1].type = 2;
  later.items[1].id = 5;
  // A fill whose bitmap cannot be found does not fail the load; its item index stays at -1.
  ASSERT_TRUE(LoadInto(sprite, later));
  EXPECT_EQ(sprite.vector->items[0].subShapes[0].fills[0].itemIndex, -1);
}

TEST_F(SpriteVectorTest, RecordsKeepTheirFlagsAndRefuseBadData) {
  VectorSpriteDesc masked = Everything(6);
  VectorSpriteDesc plain = Frames({SolidShape(1, 0xFFFFFFFFu, Square(0, 0, 200, 0))}, {{}, {}, {}});
  SpriteRecord a = Record("vec_masked", masked);
  a.precise = false;
  // 77 matches nothing the data would give (the timeline's right bound is 30), so the value found
  // afterwards shows which box was kept.
  a.bboxRight = 77;
  SpriteRecord b = Record("vec_plain", plain);
  b.precise = false;
  b.bboxRight = 77;
  b.xOrigin = 5;
  ASSERT_TRUE(LoadRecords({a, b})) << LoadGame_LastError();
  const CSprite* ma = Sprite_Data(0);
  const CSprite* pl = Sprite_Data(1);
  ASSERT_NE(ma, nullptr);
  ASSERT_NE(pl, nullptr);
  EXPECT_EQ(ma->kind, SPRITE_VECTOR);
  EXPECT_EQ(ma->precise, 0) << "a record keeps its own flag";
  EXPECT_EQ(ma->width, 30);
  EXPECT_EQ(ma->bbox.right, 77) << "not precise: the record's box stays";
  EXPECT_EQ(pl->frameCount, 3);
  EXPECT_EQ(pl->xOrigin, 5);

  // A bad record fails the reader naming the chunk.
  VectorSpriteDesc bad = plain;
  // The square has points 0 to 3, so 4 is the first index out of range.
  bad.items[0].subShapes[0].parts[0].fillTriangles[4] = 4;
  EXPECT_FALSE(LoadRecords({Record("vec_bad", bad)}));
  // Searching backwards from position 0 and getting 0 means the text starts with this prefix; the
  // detail after it is looked for separately.
  EXPECT_EQ(std::string(LoadGame_LastError()).rfind("LOADGAME: [SPRT] a vector sprite record at offset", 0), 0u)
      << LoadGame_LastError();
  EXPECT_NE(std::string(LoadGame_LastError()).find("a fill triangle names point 4 of 4"), std::string::npos)
      << LoadGame_LastError();
}

TEST_F(SpriteVectorTest, DataThatDoesNotHoldTogetherIsRefused) {
  const std::vector<uint8_t> good = BuildVectorData(Everything(6));
  CSprite sprite;
  // Every cut of good data fails, and the sprite keeps what it had.
  ASSERT_TRUE(LoadInto(sprite, Frames({SolidShape(1, 0xFF00FF00u, Square(0, 0, 20, 0))}, {{}})));
  // (A cut inside the last block's padding still holds everything.)
  for (size_t size = 0; size + 3 < good.size(); size += 3) {
    std::string error;
    // Only the size handed over is shortened. Steps of 3 against 4-byte words make the cuts fall
    // inside words as well as between them.
    EXPECT_FALSE(sprite.LoadVectorData(good.data(), static_cast<int64_t>(size), 0, 0, &error)) << size;
    EXPECT_FALSE(error.empty());
  }
  // The green fill of the first load is still there, so a load has to be completed apart from the
  // sprite and take its place only when all of it has been read.
  EXPECT_EQ(sprite.vector->items[0].subShapes[0].fills[0].colour, 0xFF00FF00u);
  EXPECT_FALSE(sprite.LoadVectorData(nullptr, 10, 0, 0, nullptr));

  struct Case {
    const char* name;
    std::function<void(VectorSpriteDesc&)> change;
    const char* message;
  };
  // Returns a reference, as spelled out in the return type, so that the cases change the
  // description itself and not a copy. Item 2 is the shape.
  auto part = [](VectorSpriteDesc& d) -> VectorPart& { return d.items[2].subShapes[0].parts[0]; };
  // The first case writes index 0x10004, and the message names point 4, its low 16 bits: the check
  // is made on the value as it will be held. The last case asks for 1,600,000,000 pixels, which
  // still fit in 32 bits, from the runs of a 30 x 40 mask.
  const Case cases[] = {
      {"triangle past the points", [&](VectorSpriteDesc& d) { part(d).fillTriangles[1] = 0x10004; },
       "a fill triangle names point 4 of 4"},
      {"stroke triangle past its points", [&](VectorSpriteDesc& d) { part(d).strokeTriangles[2] = 3; },
       "a stroke triangle names point 3 of 3"},
      {"fringe edge past the points", [&](VectorSpriteDesc& d) { part(d).fillFringeEdges[7] = 9; },
       "a fill fringe edge names point 9 of 4"},
      {"offsets for other points", [&](VectorSpriteDesc& d) { part(d).fillFringeOffsets.resize(6); },
       "3 fill fringe offsets for 4 points"},
      {"fill style past the styles", [&](VectorSpriteDesc& d) { part(d).fillStyle = 4; },
       "a part names fill style 4 of 4"},
      {"line colour past the colours", [&](VectorSpriteDesc& d) { part(d).lineStyle = 1; },
       "a part names line colour 1 of 1"},
      {"entry past the items", [](VectorSpriteDesc& d) { d.frames[1].entries[0].item = 3; },
       "a display entry names item 3 of 3"},
      {"negative entry item", [](VectorSpriteDesc& d) { d.frames[1].entries[0].item = -1; },
       "a display entry names item -1 of 3"},
      {"masks larger than their runs", [](VectorSpriteDesc& d) { d.width = d.height = 40000; },
       "1 masks of 40000 x 40000 pixels are more than their runs describe"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh description, so one change cannot hide or cause another's
    // message.
    VectorSpriteDesc d = Everything(6);
    c.change(d);
    std::string error;
    EXPECT_FALSE(LoadInto(sprite, d, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
  // Counts far past the data, patched into good data: items, and a part's point count.
  std::vector<uint8_t> data = good;
  const uint32_t huge = 0x7FFFFFF0u;
  // The shared length takes bytes 0 to 3, the version 4 to 7, and the three shared bytes with
  // their padding 8 to 11, which puts the item count at 12. The count must be held against the
  // bytes left before anything is allocated or multiplied by it.
  std::memcpy(&data[12], &huge, 4);  // the item count after the shared block
  std::string error;
  EXPECT_FALSE(sprite.LoadVectorData(data.data(), static_cast<int64_t>(data.size()), 0, 0, &error));
  EXPECT_NE(error.find("items (2147483632) runs past the end of the data"), std::string::npos) << error;
  // A not-present entry may name anything.
  VectorSpriteDesc absent = Everything(6);
  absent.frames[1].entries[0].present = 0;
  absent.frames[1].entries[0].item = 1000;
  EXPECT_TRUE(LoadInto(sprite, absent));
}

TEST_F(SpriteVectorTest, QxsFilesLoadThroughSpriteAdd) {
  const std::vector<uint8_t> good = BuildVectorData(Everything(6));
  Ship("ship.qxs", std::string(good.begin(), good.end()));
  // Cut to 40 bytes, the data breaks off early. The capitals in the extension show that it is
  // matched without regard to case.
  Saved("cut.QXS", std::string(good.begin(), good.begin() + 40));
  const int32_t index = Sprite_Add("ship.qxs", 1, false, true, false, true, 3, 4);
  ASSERT_GE(index, 0) << m_log.Text();
  const CSprite* sprite = Sprite_Data(index);
  EXPECT_EQ(sprite->kind, SPRITE_VECTOR);
  EXPECT_EQ(sprite->frameCount, 2);
  int id = -1;
  // The function table can outlive a single test, so the registrars run only when the name is not
  // there yet.
  if (!Code_Function_Find("draw_sprite", &id)) InitGraphicFunctions();
  if (!Code_Function_Find("sprite_get_bbox_right", &id)) InitResourceFunctions();
  const double at = index;
  EXPECT_EQ(R("sprite_get_texture", {at, 0.0}), -1.0);
  EXPECT_EQ(R("sprite_get_bbox_right", {at}), 30.0) << "the timeline's right bound (600 twentieths) truncated";
  Call("draw_sprite", {at, 0.0, 100.0, 100.0});
  EXPECT_FALSE(Draws().empty());
  Call("draw_sprite_stretched", {at, 0.0, 0.0, 0.0, 60.0, 80.0});
  EXPECT_FALSE(Draws().empty());
  Call("draw_sprite_tiled", {at, 0.0, 0.0, 0.0});
  EXPECT_FALSE(Draws().empty());
  // Emptied here so that the newline count below covers just the two failing adds. The missing
  // file adds no line of its own; the cut one adds the single line expected.
  m_log.Clear();
  EXPECT_EQ(Sprite_Add("cut.QXS", 1, false, true, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Add("missing.qxs", 1, false, true, false, true, 0, 0), -1);
  EXPECT_EQ(m_log.Text().rfind("sprite_add: the vector sprite file " + Save("cut.QXS") + " is refused: vector data", 0),
            0u)
      << m_log.Text();
  EXPECT_EQ(std::count(m_log.Text().begin(), m_log.Text().end(), '\n'), 1) << "one line for the bad file";
}

// ---- Drawing ----

TEST_F(SpriteVectorTest, FramesWrapAndEveryDrawPathReachesTheRenderer) {
  std::vector<VectorItemDesc> items;
  std::vector<VectorFrameDesc> frames;
  for (int i = 0; i < 10; ++i) {
    // Item i has the blue value i, so the colour of a draw tells which frame was taken.
    items.push_back(SolidShape(i, 0xFF000000u | static_cast<uint32_t>(i), Square(0, 0, 200, 0)));
    VectorFrameDesc f;
    f.entries = {Entry(i, 1)};
    frames.push_back(f);
  }
  CSprite sprite;
  ASSERT_TRUE(LoadInto(sprite, Frames(items, frames)));
  sprite.DrawVector(-1, 0, 0, 100, 50, 1, 1, 0, 0xFFFFFF, 1);
  std::vector<RecordedDraw> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  std::vector<VertexColour> v = Colours(draws[0]);
  ASSERT_EQ(v.size(), 6u);
  // Each channel through the white tint and a multiplier of 256: c x 255 >> 8.
  EXPECT_EQ(v[0].colour, 0xFE000008u) << "frame -1 of ten is frame 9";
  EXPECT_EQ(draws[0].stride, 16u);
  EXPECT_FALSE(draws[0].textures[0]) << "no shader: untextured";
  // 200 twentieths at (100, 50): the square's far corner at (110, 60).
  EXPECT_FLOAT_EQ(v[2].x, 110.0f);
  EXPECT_FLOAT_EQ(v[2].y, 60.0f);

  // Draw about the origin, scaled; DrawSimple unscaled; stretched to 20 x 20 from (0, 0).
  sprite.xOrigin = 5;
  sprite.yOrigin = 5;
  // The origin is scaled with the sprite: 100 - 5 x 2 = 90 on the left, and 10 pixels at scale 2
  // bring the far corner to 110.
  sprite.Draw(0, 100, 100, 2, 2, 0, 0xFFFFFF, 1);
  v = Colours(Draws().at(0));
  EXPECT_FLOAT_EQ(v[0].x, 90.0f);
  EXPECT_FLOAT_EQ(v[2].x, 110.0f);
  sprite.DrawSimple(0, 100, 100);
  v = Colours(Draws().at(0));
  EXPECT_FLOAT_EQ(v[0].x, 95.0f);
  // The sprite is 10 x 20 pixels, so stretching it to 20 x 40 doubles both axes. The 10-pixel
  // square becomes 20 wide and 20 high and ends at (30, 30), and the origin plays no part.
  sprite.DrawStretched(0, 10, 10, 20, 40, 0xFFFFFF, 1);
  v = Colours(Draws().at(0));
  EXPECT_FLOAT_EQ(v[0].x, 10.0f);
  EXPECT_FLOAT_EQ(v[2].x, 30.0f);
  EXPECT_FLOAT_EQ(v[2].y, 30.0f);
  // Tiled over 25 x 10 with tiles 10 wide: ceil(25 / 10) + 1 columns, the first with its origin
  // at 3 (wrapped from x = 3 less the origin offset 5), its left edge at -2.
  sprite.DrawTiled(0, 3, 0, 1, 1, true, false, 0, 0, 25, 10, 0xFFFFFF, 1);
  draws = Draws();
  // Tiles may be batched into one draw or spread over several, so the vertices are added up over
  // all of them: 4 columns in one row, 6 vertices each.
  size_t vertices = 0;
  for (const RecordedDraw& d : draws) vertices += d.vertexBytes.size() / 16;
  EXPECT_EQ(vertices, 4u * 6u);
  EXPECT_FLOAT_EQ(Colours(draws.at(0))[0].x, -2.0f);
}

TEST_F(SpriteVectorTest, AClipMarksTheStencilForTheDepthsItCovers) {
  // Item 0 the clip, item 1 what it masks: entries of depths 3, 5 and 6 after a clip to depth 5.
  VectorFrameDesc frame;
  frame.entries = {Entry(0, 1, 5), Entry(1, 3), Entry(1, 5), Entry(1, 6)};
  CSprite sprite;
  ASSERT_TRUE(LoadInto(sprite, Frames({SolidShape(0, 0xFFFFFFFFu, Square(0, 0, 400, 0)),
                                       SolidShape(1, 0xFFFF0000u, Square(0, 0, 800, 0))},
                                      {frame})));
  // Depth writing is switched on beforehand, so that the clip switching it off, and back on
  // afterwards, can be told from a state that was off all along.
  GR_SetZWriteEnable(true);
  GraphicsFlush();
  int32_t before[GPURS_Count];
  for (int i = 0; i < GPURS_Count; ++i) before[i] = GPUState::GetRenderState(i);
  const int32_t colourWrite = before[GPURS_ColourWriteEnable];
  ASSERT_NE(colourWrite, 0);
  Vector_SetAntiAlias(true);  // clips never get a fringe; these shapes have none
  sprite.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  const std::vector<RecordedDraw> draws = Draws();
  // Two masked entries share one draw because no state changes between them, so the four entries
  // and the second pass of the clip come to four draws.
  ASSERT_EQ(draws.size(), 4u);
  struct Expected {
    uint32_t vertices, enable, func, pass, ref, colour, depth;
  };
  // Device values: compare always 8 / equal 3, stencil keep 1 / increment 7 / decrement 8.
  const Expected expected[] = {
      {6, 1, 8, 7, 0, 0, 0},     // the clip shape marks the stencil
      {12, 1, 3, 1, 1, 0xF, 1},  // depths 3 and 5 inside it, with the saved masks
      {6, 1, 8, 8, 1, 0, 0},     // the clip shape again, decrementing
      {6, 0, 3, 1, 0, 0xF, 1},   // depth 6 unclipped
  };
  // The clip first raises the stencil from 0 to 1 in its area, then content is drawn where the
  // value equals 1, and the same shape lowers it to 0 again. Without that last step a later clip
  // would find marks left over. The entry at depth 6 is past the clip's depth 5, so it ends the
  // clip.
  for (size_t i = 0; i < 4; ++i) {
    const RecordedDraw& d = draws[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(d.vertexBytes.size() / 16, expected[i].vertices);
    EXPECT_EQ(d.RenderState(DeviceRenderState::StencilEnable), expected[i].enable);
    EXPECT_EQ(d.RenderState(DeviceRenderState::StencilFunc), expected[i].func);
    EXPECT_EQ(d.RenderState(DeviceRenderState::StencilPass), expected[i].pass);
    EXPECT_EQ(d.RenderState(DeviceRenderState::StencilRef), expected[i].ref);
    EXPECT_EQ(d.RenderState(DeviceRenderState::ColorWriteEnable) & 0xF, expected[i].colour);
    EXPECT_EQ(d.RenderState(DeviceRenderState::ZWriteEnable), expected[i].depth);
  }
  EXPECT_EQ(Colours(draws[1])[0].colour, 0xFEFE0000u);
  // The drawing changes stencil, colour and depth states, and each render state must be back at
  // its earlier value, or whatever is drawn next would inherit them.
  for (int i = 0; i < GPURS_Count; ++i) EXPECT_EQ(GPUState::GetRenderState(i), before[i]) << "render state " << i;
}

TEST_F(SpriteVectorTest, FringesFadeOutsideTheFill) {
  VectorSpriteDesc desc = Frames({SolidShape(0, 0xFFFFFFFFu, Square(0, 0, 200, 0, true))}, {{}});
  desc.frames[0].entries = {Entry(0, 1)};
  CSprite sprite;
  ASSERT_TRUE(LoadInto(sprite, desc));
  sprite.DrawVector(0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  ASSERT_EQ(Colours(Draws().at(0)).size(), 6u) << "no fringe with the switch off";

  Vector_SetAntiAlias(true);
  sprite.DrawVector(0, 0, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  const std::vector<RecordedDraw> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<VertexColour> v = Colours(draws[0]);
  ASSERT_EQ(v.size(), 30u) << "24 fringe vertices, then 6 fill vertices";
  for (size_t i = 0; i < 24; ++i) {
    // Each of the 4 edges becomes a strip of two triangles, 6 vertices. Numbers 2, 3 and 5 of each
    // six are the outer copies with alpha 0; 0, 1 and 4 lie on the edge itself. The colour is the
    // same on both sides, so the fringe fades out without darkening.
    const bool outer = i % 6 == 2 || i % 6 == 3 || i % 6 == 5;
    EXPECT_EQ(v[i].colour >> 24, outer ? 0u : 254u) << i;
    EXPECT_EQ(v[i].colour & 0xFFFFFF, 0xFEFEFEu) << i;
  }
  // Edge (0, 1): the outer copy of point 0 lies outward, up and to the left, about a pixel.
  EXPECT_LT(v[2].x, 100.0f);
  EXPECT_LT(v[2].y, 100.0f);
  // The offset at this corner is one unit left and one up, so at level 1 the outer point stays
  // within two pixels of the edge.
  EXPECT_GT(v[2].x, 98.0f);
  for (size_t i = 24; i < 30; ++i) EXPECT_EQ(v[i].colour, 0xFEFEFEFEu);
}

TEST_F(SpriteVectorTest, TexturedFillsBindTheirTexturesAndAddressing) {
  VectorItemDesc bitmap;
  bitmap.type = 2;
  bitmap.id = 4;
  bitmap.width = bitmap.height = 2;
  bitmap.image = std::vector<uint8_t>(16, 0xFF);
  VectorItemDesc shape = SolidShape(1, 0, Square(0, 0, 200, 0));
  VectorFillStyle clamp{3, 0, 1};
  clamp.bitmapId = 4;
  // Both styles name the same bitmap and differ only in kind: 1 asks for clamped addressing, 0 for
  // repeated.
  VectorFillStyle repeat = clamp;
  repeat.kind = 0;
  VectorFillStyle gradient{2, 0, 0};
  gradient.stops = {{0, 0xFF000000u}};
  shape.subShapes[0].fills = {clamp, repeat, gradient};
  // The parts use styles 0, 1 and 2 in that order, so draw i below belongs to fill i.
  shape.subShapes[0].parts = {Square(0, 0, 200, 0), Square(0, 0, 200, 1), Square(0, 0, 200, 2)};
  VectorFrameDesc frame;
  frame.entries = {Entry(1, 1)};
  CSprite sprite;
  ASSERT_TRUE(LoadInto(sprite, Frames({bitmap, shape}, {frame})));
  // Starting from 0, a value the fills' own modes can be told from, makes it possible to check at
  // the end that the addressing was put back.
  GPUState::SetSamplerState(0, 2, 0);
  GPUState::SetSamplerState(0, 3, 0);
  GraphicsFlush();
  m_graphics.Device()->ClearRecord();
  sprite.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  // Flushed and read by hand, because Draws() would clear the recorded states, which are needed
  // together with the draws.
  GraphicsFlush();
  const std::vector<RecordedDraw> draws = m_graphics.Device()->Draws();
  const std::vector<RecordedState> states = m_graphics.Device()->States();
  ASSERT_EQ(draws.size(), 3u);
  // The address mode sent last before each draw: clamp (device 3), wrap (1), clamp.
  const uint32_t wanted[] = {3, 1, 3};
  for (size_t i = 0; i < 3; ++i) {
    uint32_t address = 0;
    for (const RecordedState& s : states) {
      // Each match overwrites the one before, so after the loop the variable holds the last U
      // address mode sent to stage 0 ahead of this draw. The sequence numbers are what put states
      // and draws in one order.
      if (s.sequence < draws[i].sequence && s.kind == RecordedStateKind::Sampler && s.stage == 0 &&
          s.state == static_cast<uint32_t>(DeviceSamplerState::AddressU))
        address = s.value;
    }
    EXPECT_EQ(address, wanted[i]) << i;
    EXPECT_EQ(draws[i].stride, 24u) << i;
    EXPECT_TRUE(draws[i].textures[0]) << i;
  }
  // The bitmap's texture coordinates: 200 twentieths over a 2-pixel texture.
  VertexColourUV uv;
  // Skips two vertices to reach the far corner at (200, 200) twentieths. With no fill matrix set,
  // u is 200 / 2 = 100.
  std::memcpy(&uv, draws[0].vertexBytes.data() + 2 * sizeof uv, sizeof uv);
  EXPECT_FLOAT_EQ(uv.u, 100.0f);
  EXPECT_EQ(GPUState::GetSamplerState(0, 2), 0) << "addressing restored";
  EXPECT_EQ(GPUState::GetSamplerState(0, 3), 0);
}

TEST_F(SpriteVectorTest, AShaderMakesSolidFillsTexturedWithWhite) {
  CDataWriter w;
  ShaderRecord record;
  record.name = "sh_plain";
  w.Chunk("SHDR", [&](CDataWriter& c) { WriteSHDR(c, {record}); });
  m_data = w.Finish();
  ASSERT_TRUE(Shader_Load(ChunkOf(m_data, "SHDR")));
  CSprite sprite;
  VectorSpriteDesc desc = Frames({SolidShape(0, 0xFF00FF00u, Square(0, 0, 200, 0))}, {{}});
  desc.frames[0].entries = {Entry(0, 1)};
  ASSERT_TRUE(LoadInto(sprite, desc));
  // Setting the shader only makes it pending; Shader_Apply makes it the current one, which the
  // renderer looks at.
  Shader_SetPending(Shader_Data(0));
  Shader_Apply();
  ASSERT_NE(Shader_Current(), nullptr);
  sprite.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  const std::vector<RecordedDraw> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  // A solid fill normally uses 16-byte vertices. With a shader set it uses the 24-byte textured
  // format, so the shader has texture coordinates and a bound texture to read.
  EXPECT_EQ(draws[0].stride, 24u);
  EXPECT_EQ(draws[0].vertexBytes.size(), 6u * 24u);
  EXPECT_TRUE(draws[0].textures[0]) << "the white texture";
  // The shader is taken off before TearDown frees it, so no current shader is left pointing at a
  // freed one. Draws() has already flushed what used it.
  Shader_SetPending(nullptr);
  Shader_Apply();
}

TEST_F(SpriteVectorTest, TheAntiAliasBuiltinsClampTheLevel) {
  int id = -1;
  if (!Code_Function_Find("draw_get_swf_aa_level", &id)) InitGraphicFunctions();
  EXPECT_EQ(R("draw_get_swf_aa_level", {}), 1.0);
  // The level is held to the range 0 to 1: 1.5 becomes 1, -2 becomes 0, and 0.25 passes through.
  // Changing the level leaves the on and off switch alone.
  Call("draw_set_swf_aa_level", {1.5});
  EXPECT_EQ(Vector_GetAntiAliasLevel(), 1.0f);
  Call("draw_set_swf_aa_level", {-2.0});
  EXPECT_EQ(R("draw_get_swf_aa_level", {}), 0.0);
  Call("draw_set_swf_aa_level", {0.25});
  EXPECT_EQ(R("draw_get_swf_aa_level", {}), 0.25);
  EXPECT_FALSE(Vector_GetAntiAlias());
  Call("draw_enable_swf_aa", {1.0});
  EXPECT_TRUE(Vector_GetAntiAlias());
  Call("draw_enable_swf_aa", {0.0});
  EXPECT_FALSE(Vector_GetAntiAlias());
}

}  // namespace

// ---- On OpenGL ----

// A vector sprite whose 20 x 20 clip masks a 40 x 40 red square, drawn twice in one frame, on
// Mesa's software renderer behind SDL's offscreen driver: red inside each clip, the clear colour
// elsewhere, on the back buffer and on a new surface. Only the colour is cleared: the stencil of a
// new depth-stencil surface must already read 0. No OpenGL context is a failure, never a skip.
TEST(VectorOnOpenGLTest, AClipMasksItsSquareOnTheBackBufferAndOnASurface) {
  constexpr int kWidth = 64, kHeight = 48;
  constexpr uint32_t kClearScript = 0xFF402010u;  // 0xAABBGGRR: red 0x10, green 0x20, blue 0x40
  // The clear colour again in the order the pixels are read back, 0xAARRGGBB, with red and blue
  // exchanged.
  constexpr uint32_t kClearPixel = 0xFF102040u, kRed = 0xFFFF0000u;
  OpenGLFixture gl;
  IDevice* device = gl.Start(kWidth, kHeight);
  ASSERT_NE(device, nullptr);

  VectorItemDesc clip = SolidShape(0, 0xFFFFFFFFu, Square(0, 0, 400, 0));
  // In pixels the square runs from -10 to 30 on both axes and the clip from 0 to 20, so without
  // the clip red would show on all four sides of it.
  VectorItemDesc square = SolidShape(1, 0xFFFF0000u, Square(-200, -200, 800, 0));
  VectorFrameDesc frame;
  VectorEntryDesc red = Entry(1, 2);
  // Multiplying alone would give 254 for red and alpha, as 255 x 255 >> 8 does. Adding 255 passes
  // the top and is held at 255, so pixels can be compared exactly.
  red.add = {255, 0, 0, 255};  // exactly opaque red through the colour transform
  frame.entries = {Entry(0, 1, 2), red};
  CSprite sprite;
  const std::vector<uint8_t> data = BuildVectorData(Frames({clip, square}, {frame}));
  ASSERT_TRUE(sprite.LoadVectorData(data.data(), static_cast<int64_t>(data.size()), 0, 0, nullptr));
  // Both clipped areas fit inside the 64 x 48 target without touching each other. The second draw
  // works only if the first clip has left the stencil at 0.
  const int places[2][2] = {{5, 5}, {38, 20}};
  std::vector<uint32_t> expected(kWidth * kHeight, kClearPixel);
  for (const auto& at : places) {
    for (int y = at[1]; y < at[1] + 20; ++y) {
      for (int x = at[0]; x < at[0] + 20; ++x) expected[y * kWidth + x] = kRed;
    }
  }
  // Draws on whatever target is current, so the same steps serve the back buffer and the surface.
  // The view is set again each time along with the clear.
  const auto draw = [&] {
    GR_D3D_SetView2D(0.0f, 0.0f, kWidth, kHeight, 0.0f);
    GR_D3D_Clear(kClearScript, 1.0f, 0, 1);  // colour only
    for (const auto& at : places) {
      sprite.DrawVector(0, 0, 0, static_cast<float>(at[0]), static_cast<float>(at[1]), 1, 1, 0, 0xFFFFFF, 1);
    }
    GraphicsFlush();
  };
  const auto wrongPixels = [&](const uint32_t* actual) {
    int wrong = 0;
    for (size_t i = 0; i < expected.size(); ++i) wrong += actual[i] != expected[i];
    return wrong;
  };

  ASSERT_TRUE(Start_Frame());
  draw();
  // The fill value is neither of the two expected colours, so pixels that a read leaves untouched
  // are counted as wrong.
  std::vector<uint32_t> back(kWidth * kHeight, 0xDEADBEEF);
  ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kWidth, kHeight}, back.data()),
            DeviceResult::Ok);
  EXPECT_EQ(wrongPixels(back.data()), 0) << "back buffer; pixel (5, 5) " << std::hex << back[5 * kWidth + 5]
                                         << ", (4, 4) " << back[4 * kWidth + 4] << ", (30, 30) "
                                         << back[30 * kWidth + 30];

  const int32_t surface = GR_Surface_Create(kWidth, kHeight, -1);
  ASSERT_GE(surface, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
  draw();
  // The target is put back before its texture is read, so the surface is no longer being drawn to
  // at that point.
  ASSERT_TRUE(GR_Surface_ResetTarget());
  uint32_t* pixels = GR_D3D_ReadTexturePixels(GR_Texture_Get(GR_Surface_GetTexture(surface)), 0, 0, kWidth, kHeight);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(wrongPixels(pixels), 0) << "surface; pixel (5, 5) " << std::hex << pixels[5 * kWidth + 5] << ", (4, 4) "
                                    << pixels[4 * kWidth + 4];
  // The pixels returned by the read belong to the caller and are released with MEM_FREE.
  MEM_FREE(pixels);
  End_Frame(false);
  // Sprite and surfaces hold device resources, so they are released here, before gl goes out of
  // scope and takes the device with it.
  sprite.Clear();
  GR_Surface_ClearStack();
  GR_Surface_FreeAll();
}
