// A room's whole frame on OpenGL (Mesa's software renderer behind SDL's offscreen driver): a game
// written by the data writer (a texture page, a sprite, two backgrounds, objects and a room) whose
// room has a tiled background, tiles behind and in front of the instances, sprites plain, scaled,
// turned, tinted and half transparent, text in a data font (rendered from DejaVu by the writer)
// and in a DejaVu file font, plain, turned and in four corner colours, a seeded particle system
// between the instances and the tiles behind them, two views into an application surface of
// another shape than the window (so it is letterboxed on the back buffer), and GUI drawing with
// text. DrawRoom draws the frame; the back buffer is read back and compared with the project's
// golden picture: channels within 2, at most 0.1 % of the pixels beyond. A mismatch writes the
// frame and a difference image beside the test program; with GOLDEN_UPDATE=1 the golden picture
// is written instead (look at it before committing it). No OpenGL context is a failure, never a
// skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Random.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DisplayGUI.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Graphics/RoomWorldFixture.h"
#include "Files/Graphics/Text.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/EmbeddedImageData.h"
#include "Files/Graphics_API/EmbeddedImages.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Particle/Particle.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Run/RunState.h"
#include "Support/GoldenImage.h"
#include "Support/OpenGLFixture.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"

namespace {

using namespace run_world;
using namespace room_world;

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 200;
constexpr int kSurfaceWidth = 320;
constexpr int kSurfaceHeight = 240;
constexpr uint32_t kKeepAspect = 0x10;
constexpr int32_t kDrawEvent = 8, kDrawGUI = 64;
const std::string kFontFolder = "/usr/share/fonts/truetype/dejavu/";
// Between the instances (depth 0) and the tiles behind them (100).
constexpr float kParticleDepth = 50.0f;

// A disc with a dark stripe from its centre to the right, so that a turn shows.
Block Ball() {
  Block b{16, 16, std::vector<uint32_t>(256, 0)};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const double dx = x - 7.5, dy = y - 7.5;
      if (dx * dx + dy * dy > 7.5 * 7.5) continue;
      b.pixels[y * 16 + x] = (y >= 6 && y <= 9 && x >= 8) ? 0xFF202060u : 0xFFE08020u;
    }
  }
  return b;
}

Block Checker() {
  Block b{16, 16, std::vector<uint32_t>(256, 0)};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) b.pixels[y * 16 + x] = ((x / 8 + y / 8) % 2) ? 0xFF305030u : 0xFF406848u;
  return b;
}

// Two tiles of 16 x 16: a brick with a mortar line and a blue block.
Block Tiles() {
  Block b{32, 16, std::vector<uint32_t>(512, 0)};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      b.pixels[y * 32 + x] = x < 16 ? (y == 7 || x == 0 ? 0xFFD0C0A0u : 0xFFA05030u) : 0xFF5060B0u;
  return b;
}

// The text functions change their text in place: each call gets its own copy.
void Text(float x, float y, std::string text) { GR_Text_Draw(x, y, text.data(), -1, -1); }
void TurnedText(float x, float y, std::string text, float scale, float angle) {
  GR_Text_DrawTransformed(x, y, text.data(), -1, -1, scale, scale, angle);
}
void ColourText(float x, float y, std::string text, float angle) {
  GR_Text_DrawTransformedColour(x, y, text.data(), -1, -1, 1, 1, angle, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 1);
}

std::string GoldenPath() { return std::string(GOLDEN_DIR) + "/room.png"; }

DataWriter::RoomInstanceRecord Ball(int32_t id, int32_t x, int32_t y, float scale, float angle, uint32_t colour) {
  DataWriter::RoomInstanceRecord r = Placed(0, id, x, y);
  r.xscale = r.yscale = scale;
  r.rotation = angle;
  r.colour = colour;
  return r;
}

DataWriter::RoomTileRecord Tile(int32_t x, int32_t y, int32_t left, int32_t depth, int32_t id) {
  DataWriter::RoomTileRecord t;
  t.x = x;
  t.y = y;
  t.background = 1;
  t.sourceLeft = left;
  t.depth = depth;
  t.id = id;
  return t;
}

class RoomOnOpenGLTest : public RoomWorld {
 protected:
  // The page textures go before the device.
  void TearDown() override {
    RoomWorld::TearDown();
    Particle_ResetAll();
    Particle_FreeTextures();
    GR_RegisterEmbeddedImages(nullptr, 0);
    GR_Text_Reset();
    LoadSave_ResetForTest();
    m_gl.Stop();
  }

  OpenGLFixture m_gl;

  // The game: o_ball shows spr_ball; o_text writes in both fonts; o_gui draws on the GUI layer.
  void LoadRoom() {
    DataWriter::ObjectRecord ball = Obj("o_ball");
    ball.sprite = 0;
    DataWriter::ObjectRecord text = Obj("o_text");
    text.events[kDrawEvent] = {Runs(0, [this](CInstance*, CInstance*) { DrawRoomText(); })};
    DataWriter::ObjectRecord gui = Obj("o_gui");
    gui.events[kDrawEvent] = {Runs(kDrawGUI, [this](CInstance*, CInstance*) {
      GR_Draw_RectangleColour(4, 4, 120, 14, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, false);
      GR_Draw_SetColour(0x00FFFF);
      GR_Draw_Circle(240, 24, 12, true);
      GR_Draw_Rectangle(150, 170, 260, 188, true);
      GR_Draw_SetColour(0x000000);
      GR_Text_SetFont(m_fileFont);
      Text(154, 171, "GUI file font");
      GR_Draw_SetColour(0xFFFFFF);
      GR_Text_SetFont(m_dataFont);
      Text(8, 18, "GUI data font");
    })};
    DataWriter::RoomRecord room =
        Room("rm_golden", {Ball(100001, 40, 40, 1, 0, 0xFFFFFFFF), Ball(100002, 80, 60, 2, 0, 0xFFFFFFFF),
                           Ball(100003, 130, 100, 1.5f, 45, 0xFFFFFFFF), Ball(100004, 60, 150, 1, 0, 0xFF00FF00),
                           Ball(100005, 112, 200, 2, 0, 0x80FFFFFF), Placed(1, 100006), Placed(2, 100007)});
    room.width = kSurfaceWidth;
    room.height = kSurfaceHeight;
    room.colour = 0x202020;
    room.flags = 0x1;  // views on; the display buffer is cleared
    room.backgrounds[0].visible = true;
    room.backgrounds[0].index = 0;
    room.views[0].visible = true;
    room.views[0].wview = room.views[0].wport = 160;
    room.views[0].hview = room.views[0].hport = 240;
    room.views[1].visible = true;
    room.views[1].xview = 80;
    room.views[1].yview = 40;
    room.views[1].wview = 80;
    room.views[1].hview = 120;
    room.views[1].xport = 160;
    room.views[1].wport = 160;
    room.views[1].hport = 240;
    for (int32_t i = 0; i < 6; ++i) room.tiles.push_back(Tile(16 * i, 224, (i % 2) * 16, 100, 10000001 + i));
    room.tiles.push_back(Tile(124, 92, 16, -100, 10000010));
    DataWriter::RenderedFont dataFont =
        DataWriter::RenderFontFile(kFontFolder + "DejaVuSans-Bold.ttf", 12, {{32, 126}}, 0);
    dataFont.record.name = "fnt_data";
    LoadWithImages({ball, text, gui}, {room}, {Ball(), Checker(), Tiles()}, {SpriteOn("spr_ball", 0, 16, 16)},
                   {BackgroundOn("bg_ground", 1), BackgroundOn("bg_tiles", 2)}, {dataFont});
    // Sprite origin at the centre, so turns and scales are about it.
    Sprite_Data(0)->xOrigin = Sprite_Data(0)->yOrigin = 8;
    m_dataFont = 0;
    LoadSave_ResetForTest();
    LoadSave_AddToWhitelist(WHITELIST_READ, kFontFolder.c_str(), true);
    m_fileFont = Font_Add((kFontFolder + "DejaVuSans.ttf").c_str(), 14, false, false, 32, 127);
  }

  // Each font plain, turned and in four colours; the right view shows part of it twice as large.
  void DrawRoomText() const {
    GR_Draw_SetColour(0xFFFFFF);
    GR_Text_SetFont(m_dataFont);
    Text(6, 76, "Data font");
    TurnedText(10, 188, "Turned", 1, 15);
    ColourText(98, 44, "Colours", 0);
    GR_Text_SetFont(m_fileFont);
    GR_Draw_SetColour(0x40FFFF);
    Text(84, 128, "File font");
    TurnedText(150, 180, "Turned", 1, 90);
    ColourText(6, 100, "Four colours", -15);
  }

  // A burst of discs in random colours and additive stars, from a fixed seed.
  static void MakeParticles() {
    Random_SetSeed(1234);
    const int32_t system = ParticleSystem_Create();
    ParticleSystem_Depth(system, kParticleDepth);
    const int32_t disc = ParticleType_Create();
    ParticleType_Shape(disc, 1);
    ParticleType_Size(disc, 0.12f, 0.25f, 0, 0);
    ParticleType_ColourRGB(disc, 64, 255, 64, 255, 64, 255);
    ParticleType_Life(disc, 100, 100);
    const int32_t star = ParticleType_Create();
    ParticleType_Shape(star, kParticleShapeStar);
    ParticleType_Size(star, 0.15f, 0.2f, 0, 0);
    ParticleType_Orientation(star, 0, 360, 0, 0, false);
    ParticleType_Colour1(star, 0x40C0FF);
    ParticleType_Blend(star, true);
    ParticleType_Life(star, 100, 100);
    const int32_t emitter = ParticleSystem_EmitterCreate(system);
    ParticleSystem_EmitterRegion(system, emitter, 8, 150, 196, 236, 0, 0);
    ParticleSystem_EmitterBurst(system, emitter, disc, 24);
    ParticleSystem_EmitterRegion(system, emitter, 110, 150, 66, 84, 0, 0);
    ParticleSystem_EmitterBurst(system, emitter, star, 4);
  }

  int32_t m_dataFont = -1;
  int32_t m_fileFont = -1;
};

TEST_F(RoomOnOpenGLTest, TheRoomsFrameMatchesTheGoldenPicture) {
  IDevice* device = m_gl.Start(kWindowWidth, kWindowHeight, kKeepAspect);
  ASSERT_NE(device, nullptr);
  GR_Draw_Init();  // the circle table, as the module start-up makes it
  GR_RegisterEmbeddedImages(g_EmbeddedImageTable, g_EmbeddedImageTableSize);
  Particle_CreateTextures();
  RoomDraw_Reset();
  Display_ResetGUIState();
  g_RunGlobals.applicationSurfaceWantedWidth = kSurfaceWidth;
  g_RunGlobals.applicationSurfaceWantedHeight = kSurfaceHeight;

  std::vector<uint32_t> frame(kWindowWidth * kWindowHeight, 0);
  {
    LoadRoom();
    Run_GameStart();
    MakeParticles();
    ASSERT_TRUE(Start_Frame());
    DrawRoom();
    GraphicsFlush();
    ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kWindowWidth, kWindowHeight}, frame.data()),
              DeviceResult::Ok);
    End_Frame(false);
    Run_GameEnd();
  }
  GR_Surface_FreeAll();
  g_RunGlobals.applicationSurfaceWidth = g_RunGlobals.applicationSurfaceHeight = -1;
  g_RunGlobals.applicationSurfaceWantedWidth = g_RunGlobals.applicationSurfaceWantedHeight = -1;
  RoomDraw_Reset();

  ExpectMatchesGolden(frame, kWindowWidth, kWindowHeight, GoldenPath(), "room");
}

}  // namespace
