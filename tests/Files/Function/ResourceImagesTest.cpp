// The image rows of the resource built-ins on OpenGL (Mesa's software renderer behind SDL's
// offscreen driver): sprites and backgrounds made from surfaces and colours, frames added,
// merged and given another sprite's alpha, PNG files written to the save area, the refusals for
// sprites of the game data and vector sprites, and the texture rows' arrays. No OpenGL context
// is a failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Array.h"
#include "Files/Function/ActionWorldFixture.h"
#include "Files/Graphics/PageImage.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/GameDataTestSupport.h"
#include "Support/OpenGLFixture.h"
#include "Support/SaveAreaFixture.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"
#include "tools/DataWriter/GraphicsChunks.h"
#include "tools/DataWriter/VectorData.h"

namespace {

using builtin_test::Call;
using builtin_test::CValue;
using builtin_test::R;

// Script colours with alpha on top (0xAABBGGRR), as surfaces are cleared.
constexpr uint32_t kRed = 0xFF0000FFu;
// The two colour layouts in these tests swap red and blue, so a surface cleared with kRed
// 0xFF0000FF reads back through PixelOf as 0xFFFF0000, while green is the same number in both.
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kCRed = 0x0000FF;  // c_red

// Slots of the game data: a sprite of two 8 x 8 frames on pages, one of one frame, a vector
// sprite, a background on a page. Everything the tests make comes after them.
constexpr int kDataSprite = 0;
// Slot 1 is the one-frame sprite, which no test names. With three sprites and one background
// loaded, the first sprite a test makes gets index 3 and the first background index 1, and several
// tests expect just these numbers.
constexpr int kVectorSprite = 2;
constexpr int kDataBackground = 0;

// Gives each test its own OpenGL context, an open frame, an empty log and a small game in memory.
// The tests work through the built-ins by name and then look into the sprite and background
// tables, the log, the last error text and the save area.
class ResourceImages : public SaveAreaTest {
 protected:
  void SetUp() override {
    SaveAreaTest::SetUp();
    ASSERT_NE(m_gl.Start(64, 48), nullptr);
    ASSERT_TRUE(Start_Frame());
    // The client size is a global that outlives the test, so the old value is kept here and
    // TearDown puts it back.
    m_clientSize = g_ClientSize;
    g_ClientSize = WindowExtent{64, 48};
    action_world::RegisterOnce();
    Error_Reset();
    LoadData();
    // Tests compare the whole log with m_log.Take(), so whatever loading wrote has to be gone
    // before the test body starts.
    m_log.Clear();
  }
  // Undoes SetUp from the inside out: the resources go while the context still runs, then the
  // frame is closed, then OpenGL stops, and the base class comes last. googletest calls this even
  // when an assertion in SetUp failed.
  void TearDown() override {
    Sprite_FreeAll();
    Background_FreeAll();
    TexturePage_Reset();
    GameHeader_Reset();
    // The stack of render targets is emptied before the surfaces are freed, so that it keeps no
    // entry for a surface that is gone.
    GR_Surface_ClearStack();
    GR_Surface_FreeAll();
    End_Frame(false);
    m_gl.Stop();
    g_ClientSize = m_clientSize;
    Error_Reset();
    SaveAreaTest::TearDown();
  }

  // Writes a game file of four chunks into memory and runs the real chunk loaders on it. A failed
  // ASSERT here leaves only this function and SetUp carries on, but googletest then skips the test
  // body because a fatal failure was recorded.
  void LoadData() {
    Sprite_FreeAll();
    Background_Clear();
    DataWriter::SpriteRecord paged;
    paged.name = "spr_paged";
    paged.width = paged.height = 8;
    // Frames are indices into the page entries of the TPAG chunk below. Two entries are written
    // there, so 0 and 1 are the only valid numbers for the sprites and the background.
    paged.frames = {0, 1};
    // Copied after the size is set, so the one-frame sprite is 8 x 8 as well and differs only in
    // name and frames.
    DataWriter::SpriteRecord single = paged;
    single.name = "spr_single";
    single.frames = {1};
    DataWriter::SpriteRecord vector;
    vector.name = "spr_vector";
    vector.extended = true;
    vector.kind = SPRITE_VECTOR;
    DataWriter::VectorSpriteDesc shapes;
    shapes.items.resize(1);
    shapes.frames.resize(1);
    // The bounds count twenty units to a pixel: 80 / 20 = 4.
    shapes.right = shapes.bottom = 80;  // 4 x 4 pixels
    vector.kindData = DataWriter::VectorKindData(shapes);
    DataWriter::BackgroundRecord backdrop;
    backdrop.name = "bg_paged";
    backdrop.pageEntry = 0;
    // One links object is shared by the three writers: sprites and backgrounds refer to page
    // entries through it, and WriteTPAG receives it last along with the entries themselves. Keep
    // the chunks in this order.
    DataWriter::CPageEntryLinks links;
    DataWriter::CDataWriter w;
    w.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, DataWriter::GameHeader{}); });
    w.Chunk("SPRT", [&](DataWriter::CDataWriter& c) {
      DataWriter::WriteSPRT(c, {paged, single, vector}, links, false);
    });
    w.Chunk("BGND", [&](DataWriter::CDataWriter& c) { DataWriter::WriteBGND(c, {backdrop}, links, false); });
    w.Chunk("TPAG", [&](DataWriter::CDataWriter& c) {
      DataWriter::TexturePageEntry entry;
      entry.boundingWidth = entry.boundingHeight = 8;
      DataWriter::WriteTPAG(c, {entry, entry}, &links);
    });
    // The file's bytes stay in a member, so they live as long as the tables that were loaded from
    // them.
    m_data = w.Finish();
    // The loaders run in this order and stop at the first that fails, so the message printed
    // belongs to that chunk.
    ASSERT_TRUE(GEN8_Load(ChunkOf(m_data, "GEN8")) && Sprite_Load(ChunkOf(m_data, "SPRT")) &&
                Background_Load(ChunkOf(m_data, "BGND")))
        << LoadGame_LastError();
  }

  // A surface of one colour.
  static int32_t Filled(int32_t width, int32_t height, uint32_t colour) {
    const int32_t id = GR_Surface_Create(width, height, -1);
    // These checks are EXPECT because googletest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_GE(id, 0);
    // The clear acts on the current target, so the surface is made the target for just that call.
    // Resetting it afterwards matters to the screen tests, which read and clear the screen itself.
    EXPECT_TRUE(GR_Surface_SetTarget(0, id));
    GR_D3D_Clear(colour, 1.0f, 0, 1);
    EXPECT_TRUE(GR_Surface_ResetTarget());
    return id;
  }
  // A new sprite of the whole surface (short form: keeps the surface's alpha).
  static int32_t SpriteOf(int32_t surface, int32_t width, int32_t height) {
    // Nine arguments select the short form; the long form, with the origin, takes eleven.
    return static_cast<int32_t>(R("sprite_create_from_surface", {surface, 0, 0, width, height, 0, 0, 0, 0}));
  }
  static void AddFrame(int32_t sprite, int32_t surface, int32_t width, int32_t height) {
    Call("sprite_add_from_surface", {sprite, surface, 0, 0, width, height, 0, 0});
  }
  // Frame f's pixel as 0xAARRGGBB.
  static uint32_t PixelOf(int32_t sprite, int32_t frame, int32_t x, int32_t y) {
    // A missing sprite or a frame past the end gives a marker colour that no test expects, so the
    // comparison fails instead of the test crashing. The coordinates are passed on unchecked.
    const CSprite* const s = Sprite_Data(sprite);
    return s != nullptr && frame < static_cast<int32_t>(s->frameBitmaps.size()) ? s->frameBitmaps[frame]->Pixel(x, y)
                                                                                : 0xDEADBEEFu;
  }
  // A PNG file of the save area, decoded; width 0 when missing or unreadable.
  PageImage ReadPng(const std::string& name) const {
    const std::string file = Read(Save(name));
    PageImage image;
    std::string error;
    if (file == "<missing>" || !PageImage_Decode(reinterpret_cast<const uint8_t*>(file.data()),
                                                 static_cast<int64_t>(file.size()), &image, &error)) {
      // Callers assert the size before they index the pixels, so a width of 0 stops them at that
      // assertion.
      image.width = 0;
    }
    return image;
  }
  static std::string LastError() { return Error_LastText(); }

  std::vector<uint8_t> m_data;
  WindowExtent m_clientSize{};
  OpenGLFixture m_gl;
};

// The corner pixel (15, 7) shows that the whole 16 x 8 rectangle was copied, and the decoded PNG
// must hold the same pixels as the frame.
TEST_F(ResourceImages, ASpriteFromASurfaceIsOneFrameOfItsRectangleAndSavesAsPng) {
  const int32_t sprite = SpriteOf(Filled(16, 8, kRed), 16, 8);
  EXPECT_EQ(sprite, 3) << "appended after the game's sprites";
  EXPECT_EQ(R("sprite_get_number", {sprite}), 1);
  EXPECT_EQ(R("sprite_get_width", {sprite}), 16);
  EXPECT_EQ(R("sprite_get_height", {sprite}), 8);
  EXPECT_EQ(PixelOf(sprite, 0, 15, 7), 0xFFFF0000u);

  Call("sprite_save", {sprite, 0, "frame.png"});
  // Cleared so that the Take below returns nothing but the message of the refused save.
  m_log.Clear();
  const PageImage image = ReadPng("frame.png");
  ASSERT_EQ(image.width, 16);
  ASSERT_EQ(image.height, 8);
  for (int i = 0; i < 16 * 8; ++i) ASSERT_EQ(image.pixels[i], 0xFFFF0000u) << i;
  // The sprite has only frame 0. Frame 1 is not wrapped round to it: the call logs a message and
  // leaves no file.
  Call("sprite_save", {sprite, 1, "none.png"});
  EXPECT_EQ(m_log.Take(), "sprite_save() failed - no bitmap data available\n");
  EXPECT_EQ(Read(Save("none.png")), "<missing>");

  // The long form takes the origin and flags from its arguments.
  const int32_t placed =
      static_cast<int32_t>(R("sprite_create_from_surface", {Filled(4, 4, kBlue), 0, 0, 4, 4, 0, 0, 0, 0, 3, 2}));
  // The last two of the eleven arguments, 3 and 2, are the origin.
  EXPECT_EQ(R("sprite_get_xoffset", {placed}), 3);
  EXPECT_EQ(R("sprite_get_yoffset", {placed}), 2);
  EXPECT_EQ(R("sprite_get_preload", {placed}), 0);
}

TEST_F(ResourceImages, ScreenGrabsMakeSpritesAndBackgroundsThatKeepOrDropTheirAlpha) {
  // No surface is the target here, so this paints the screen that the grabs below read.
  GR_D3D_Clear(kGreen, 1.0f, 0, 1);
  const int32_t sprite = static_cast<int32_t>(R("sprite_create_from_screen", {0, 0, 8, 4, 0, 0, 1, 2}));
  EXPECT_EQ(R("sprite_get_width", {sprite}), 8);
  EXPECT_EQ(R("sprite_get_height", {sprite}), 4);
  EXPECT_EQ(R("sprite_get_xoffset", {sprite}), 1);
  EXPECT_EQ(PixelOf(sprite, 0, 7, 3), 0xFF00FF00u);
  // The grab is 16 x 16 but the sprite is 8 wide, and the new frame takes the sprite's width.
  Call("sprite_add_from_screen", {sprite, 0, 0, 16, 16, 0, 0});
  EXPECT_EQ(R("sprite_get_number", {sprite}), 2);
  EXPECT_EQ(Sprite_Data(sprite)->frameBitmaps[1]->GetWidth(), 8);
  Call("sprite_add_from_screen", {kVectorSprite, 0, 0, 4, 4, 0, 0});
  EXPECT_NE(LastError().find("sprite_add_from_screen: not supported with vector sprites"), std::string::npos);

  // The short forms remove a background of the bottom-left pixel's colour: all of a plain grab.
  const int32_t surface = Filled(4, 4, kRed);
  const double clear = R("background_create_from_surface", {surface, 0, 0, 4, 4, 1, 0});
  // Shifting right by 24 leaves only the alpha. The surface is red all over, so every pixel
  // matches the bottom-left one and the removal clears them all.
  EXPECT_EQ(Background_Data(static_cast<int32_t>(clear))->bitmap->Pixel(1, 1) >> 24, 0u);
  EXPECT_EQ(R("background_get_transparent", {clear}), 1);
  // Filled put the target back after painting its surface, so the screen still holds the green of
  // the first clear.
  const double kept = R("background_create_from_screen", {0, 0, 4, 4, 0, 0});
  EXPECT_EQ(Background_Data(static_cast<int32_t>(kept))->bitmap->Pixel(3, 3), 0xFF00FF00u);
  EXPECT_EQ(R("background_get_preload", {kept}), 0);
  // Five arguments fit neither form. The call still answers with the index of a background, but
  // one of width 0.
  const double none = R("background_create_from_screen", {0, 0, 4, 4, 0});
  EXPECT_EQ(R("background_get_width", {none}), 0) << "another count leaves it empty";

  // Alpha from another background's brightness: the clear one takes none from a black source.
  const double grey = R("background_create_colour", {4, 4, 0x808080});
  Call("background_set_alpha_from_background", {kept, grey});
  // Grey 0x808080 has brightness 0x80, which becomes the alpha, while the green underneath stays:
  // 0x80 over 0x00FF00.
  EXPECT_EQ(Background_Data(static_cast<int32_t>(kept))->bitmap->Pixel(0, 0), 0x8000FF00u);
}

// The arguments 2, 3, 5, 6 are left, top, right and bottom with the edges included, so the mask
// covers columns 2 to 5 of rows 3 to 6. The checks take one corner just inside and one pixel just
// outside at each end.
TEST_F(ResourceImages, ACollisionMaskMakesTheSpritePreciseOverItsShape) {
  const int32_t sprite = SpriteOf(Filled(8, 8, kRed), 8, 8);
  // Precise checking is switched off first, so the 1 read back can only come from the mask call.
  Call("sprite_set_precise", {sprite, 0});
  Call("sprite_collision_mask", {sprite, 1, 2, 2, 3, 5, 6, 1, 0});
  EXPECT_EQ(R("sprite_get_precise", {sprite}), 1);
  EXPECT_EQ(R("sprite_get_bbox_left", {sprite}), 2);
  EXPECT_EQ(R("sprite_get_bbox_bottom", {sprite}), 6);
  const CSprite* const s = Sprite_Data(sprite);
  ASSERT_EQ(s->masks.size(), 1u);
  // A mask has one byte for each pixel, at row * width + column: row 3, column 2 of the 8-wide
  // sprite is byte 26.
  EXPECT_EQ(s->masks[0].bytes[3 * 8 + 2], 1);
  EXPECT_EQ(s->masks[0].bytes[2 * 8 + 2], 0);
  EXPECT_EQ(s->masks[0].bytes[6 * 8 + 5], 1);
  EXPECT_EQ(s->masks[0].bytes[6 * 8 + 6], 0);
}

TEST_F(ResourceImages, AddedAndMergedFramesTakeTheSpritesSize) {
  // The surface is larger than the sprite on purpose, so the added frame has to be fitted to 32 x
  // 32. Its last pixel, (31, 31), must be green too, which shows that the frame is filled to the
  // edge.
  const int32_t big = Filled(64, 64, kGreen);
  const int32_t sprite = SpriteOf(Filled(32, 32, kRed), 32, 32);
  AddFrame(sprite, big, 64, 64);
  EXPECT_EQ(R("sprite_get_number", {sprite}), 2);
  EXPECT_EQ(R("sprite_get_width", {sprite}), 32);
  ASSERT_EQ(Sprite_Data(sprite)->frameBitmaps[1]->GetWidth(), 32);
  EXPECT_EQ(PixelOf(sprite, 1, 31, 31), 0xFF00FF00u);

  const int32_t large = SpriteOf(big, 64, 64);
  // The first sprite gains the frames of the second: 2 + 1 = 3. The 64 x 64 frame arrives as 32 x
  // 32.
  Call("sprite_merge", {sprite, large});
  EXPECT_EQ(R("sprite_get_number", {sprite}), 3);
  for (const auto& frame : Sprite_Data(sprite)->frameBitmaps) {
    EXPECT_EQ(frame->GetWidth(), 32);
    EXPECT_EQ(frame->GetHeight(), 32);
  }
  EXPECT_EQ(R("sprite_get_number", {large}), 1) << "the source keeps its frames";

  // Merged with itself, a sprite gains its own frames once.
  Call("sprite_merge", {sprite, sprite});
  // The three frames are doubled to six, not added without end while the list grows. Frame f + 3
  // must match frame f, so the copies keep the order red, green, green.
  EXPECT_EQ(R("sprite_get_number", {sprite}), 6);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(PixelOf(sprite, f + 3, 0, 0), PixelOf(sprite, f, 0, 0)) << f;
  EXPECT_EQ(LastError(), "");
}

TEST_F(ResourceImages, MergesThatCannotBeDoneAreReportedAndChangeNothing) {
  const int32_t own = SpriteOf(Filled(8, 8, kRed), 8, 8);
  // Each case pairs a good sprite with a bad partner, so only one side can cause the refusal. The
  // vector sprite is game data as well, yet the report to be found is the one about vector
  // sprites. Index 40 lies past the end of the table.
  struct Case {
    int32_t dest, source;
    const char* report;
  } const cases[] = {
      {kDataSprite, own, "sprite_merge() requires the destination sprite to have been duplicated"},
      {own, kDataSprite, "sprite_merge() requires the source sprite to have been duplicated"},
      {kVectorSprite, own, "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
      {own, kVectorSprite, "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
      {own, 40, "Cannot merge to or from non-existing sprite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    // Cleared for each case, so a report left by the previous one cannot satisfy the search.
    Error_Reset();
    Call("sprite_merge", {c.dest, c.source});
    EXPECT_NE(LastError().find(c.report), std::string::npos) << LastError();
    EXPECT_EQ(R("sprite_get_number", {kDataSprite}), 2);
    EXPECT_EQ(R("sprite_get_number", {own}), 1);
    EXPECT_EQ(R("sprite_get_width", {kDataSprite}), 8);
  }
}

// The source frame is the destination frame modulo the source's count. With five frames against
// two, frames 0 to 4 read source frames 0, 1, 0, 1, 0.
TEST_F(ResourceImages, AlphaComesFromTheSourceFramesInTurn) {
  const int32_t white = Filled(4, 4, kWhite);
  const int32_t dest = SpriteOf(white, 4, 4);
  for (int i = 0; i < 4; ++i) AddFrame(dest, white, 4, 4);
  // Greys whose three channels are equal make the expected alpha plain: 0x404040 gives 0x40 and
  // 0x808080 gives 0x80.
  const int32_t source = SpriteOf(Filled(4, 4, 0xFF404040u), 4, 4);
  AddFrame(source, Filled(4, 4, 0xFF808080u), 4, 4);
  Call("sprite_set_alpha_from_sprite", {dest, source});
  const uint32_t alphas[] = {0x40, 0x80, 0x40, 0x80, 0x40};
  for (int f = 0; f < 5; ++f) {
    // Only the alpha changes and the white stays: frame 1 becomes 0x80FFFFFF.
    EXPECT_EQ(PixelOf(dest, f, 2, 2), alphas[f] << 24 | 0xFFFFFF) << f;
  }

  Call("sprite_set_alpha_from_sprite", {kDataSprite, source});
  EXPECT_NE(LastError().find("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"),
            std::string::npos)
      << LastError();
  // The error text is not reset between the two refusals, but one says destination and the other
  // source, so neither can pass for the other.
  Call("sprite_set_alpha_from_sprite", {dest, kDataSprite});
  EXPECT_NE(LastError().find("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"),
            std::string::npos)
      << LastError();
  // The refused calls left the alpha set earlier in place.
  EXPECT_EQ(PixelOf(dest, 0, 0, 0) >> 24, 0x40u);
}

TEST_F(ResourceImages, AStripHoldsTheFramesSideBySideOrNothingIsWritten) {
  const int32_t sprite = SpriteOf(Filled(8, 8, kRed), 8, 8);
  AddFrame(sprite, Filled(8, 8, kGreen), 8, 8);
  AddFrame(sprite, Filled(8, 8, kBlue), 8, 8);
  Call("sprite_save_strip", {sprite, "strip.png"});
  const PageImage strip = ReadPng("strip.png");
  ASSERT_EQ(strip.width, 24);
  ASSERT_EQ(strip.height, 8);
  EXPECT_EQ(strip.pixels[0], 0xFFFF0000u);
  // Pixels are stored row by row, so x = 8, y = 7 is 8 + 7 * 24 = 176, the bottom-left pixel of
  // the second frame. The last check reads 191, the final pixel of the strip.
  EXPECT_EQ(strip.pixels[8 + 7 * 24], 0xFF00FF00u);
  EXPECT_EQ(strip.pixels[23 + 7 * 24], 0xFF0000FFu);

  m_log.Clear();
  // This sprite's frames lie on texture pages and it has no bitmaps of its own to join, so no file
  // is started.
  Call("sprite_save_strip", {kDataSprite, "paged.png"});
  EXPECT_EQ(m_log.Take(), "sprite_save_strip() failed - Missing bitmap data\n");
  EXPECT_EQ(Read(Save("paged.png")), "<missing>");
}

TEST_F(ResourceImages, ABackgroundOfAColourSavesAsPngAndOneOfTheDataCannot) {
  const double index = R("background_create_colour", {4, 3, kCRed});
  EXPECT_EQ(index, 1) << "a new background after the game's";
  EXPECT_EQ(R("background_get_width", {index}), 4);
  Call("background_save", {index, "red.png"});
  const PageImage image = ReadPng("red.png");
  ASSERT_EQ(image.width, 4);
  ASSERT_EQ(image.height, 3);
  // The script colour 0x0000FF carries no alpha and has red in the low byte. The bitmap holds it
  // opaque with red in the high colour byte.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(image.pixels[i], 0xFFFF0000u) << i;

  m_log.Clear();
  Call("background_save", {kDataBackground, "paged.png"});
  EXPECT_EQ(m_log.Take(), "background_save() failed - no bitmap data available\n");
  EXPECT_EQ(Read(Save("paged.png")), "<missing>");

  // A gradient is one new background; the preload flag follows the argument count.
  EXPECT_EQ(R("background_create_gradient", {8, 2, kCRed, 0xFF0000, 0}), 2);
  EXPECT_EQ(R("background_get_preload", {2}), 1);
  // With a sixth argument the flag comes from the call, here 0; the five-argument form above gave
  // 1.
  EXPECT_EQ(R("background_create_gradient", {8, 2, kCRed, 0xFF0000, 0, 0}), 3);
  EXPECT_EQ(R("background_get_preload", {3}), 0);
  EXPECT_EQ(Background_Count(), 4);

  // A size the device cannot take is held at its largest texture, never allocated whole.
  const int32_t limit = GR_D3D_GetMaxTextureSize();
  m_log.Clear();
  // The width fits in 32 bits, but 2000000000 * 3 pixels do not. Only the side that is too large
  // is cut to the limit, and the height stays 3.
  const double wide = R("background_create_colour", {2000000000, 3, kCRed});
  EXPECT_EQ(R("background_get_width", {wide}), limit);
  EXPECT_EQ(R("background_get_height", {wide}), 3);
  EXPECT_TRUE(m_log.Contains("Error creating background: image width or height exceeds maximum texture size of " +
                             std::to_string(limit) + "\n"))
      << m_log.Text();
}

TEST_F(ResourceImages, TextureArraysSayWhatTheyPassOver) {
  // Builds a script array from plain values, written at indices 0, 1, 2 and so on.
  const auto list = [](std::initializer_list<builtin_test::Arg> entries) {
    CValue array;
    int32_t i = 0;
    for (const builtin_test::Arg& entry : entries) Variable_WriteIndexed(&array.v, entry.value, i++);
    return array;
  };
  CValue mixed = list({0, "x", 1});
  // An entry of the wrong type is logged and passed over, and the result is still 0.
  EXPECT_EQ(R("sprite_prefetch_multi", {mixed}), 0);
  EXPECT_EQ(m_log.Take(), "sprite_prefetch_multi: array entry 1 has wrong type\n");

  CValue missing = list({9, kVectorSprite, 0});
  // A missing or vector sprite turns the result into -1, but the loop goes on: both bad entries
  // are logged, in array order, before the valid sprite 0 is reached.
  EXPECT_EQ(R("sprite_flush_multi", {missing}), -1);
  EXPECT_EQ(m_log.Take(),
            "sprite_flush_multi: Sprite id 9 not found\n"
            "sprite_flush_multi: not supported for vector sprites (sprite id 2)\n");
  EXPECT_EQ(R("sprite_prefetch_multi", {3}), -1);
  EXPECT_EQ(m_log.Take(), "sprite_prefetch_multi: parameter should be array of sprite indices\n");

  // The background rows prefetch under one name, flush included.
  CValue backgrounds = list({kDataBackground, 5});
  // Unlike the sprite rows, a missing background in the array leaves the result at 0. The single
  // form below does answer -1.
  EXPECT_EQ(R("background_flush_multi", {backgrounds}), 0);
  EXPECT_EQ(m_log.Take(), "background_prefetch_multi: Background id 5 not found\n");
  EXPECT_EQ(R("background_prefetch_multi", {"bg"}), -1);
  EXPECT_EQ(m_log.Take(), "background_prefetch_multi: parameter should be array of sprite indices\n");
  EXPECT_EQ(R("background_flush", {kDataBackground}), 0);
  EXPECT_EQ(R("background_flush", {7}), -1);
  EXPECT_EQ(m_log.Take(), "background_prefetch: Background id 7 not found\n");
  const int32_t own = SpriteOf(Filled(4, 4, kRed), 4, 4);
  EXPECT_EQ(R("sprite_prefetch", {own}), 0);
  EXPECT_EQ(R("sprite_flush", {kVectorSprite}), -1);
  EXPECT_EQ(m_log.Take(), "sprite_flush: not supported for vector sprites (sprite id 2)\n");
}

}  // namespace
