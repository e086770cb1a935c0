// A room's whole frame on OpenGL (Mesa's software renderer behind SDL's offscreen driver): a game
// written by the data writer (a texture page, a sprite, two backgrounds, objects and a room) whose
// room has a tiled background, tiles behind and in front of the instances, sprites plain, scaled,
// turned, tinted and half transparent, two views into an application surface of another shape
// than the window (so it is letterboxed on the back buffer), and GUI drawing. DrawRoom draws the
// frame; the back buffer is read back and compared with the project's golden picture: channels
// within 2, at most 0.1 % of the pixels beyond. A mismatch writes the frame and a difference image
// beside the test program; with GOLDEN_UPDATE=1 the golden picture is written instead (look at it
// before committing it). No OpenGL context is a failure, never a skip.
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

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DisplayGUI.h"
#include "Files/Graphics/PageImage.h"
#include "Files/Graphics/PngFile.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Graphics/RoomWorld.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Run/RunState.h"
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
constexpr int kChannelTolerance = 2;
constexpr double kPixelsBeyondAllowed = 0.001;
constexpr int32_t kDraw = 8, kDrawGUI = 64;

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

std::string GoldenPath() { return std::string(GOLDEN_DIR) + "/room.png"; }

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// 0xAARRGGBB words as bytes R, G, B, A.
std::vector<uint8_t> Rgba(const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> bytes(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    bytes[i * 4] = static_cast<uint8_t>(pixels[i] >> 16);
    bytes[i * 4 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    bytes[i * 4 + 2] = static_cast<uint8_t>(pixels[i]);
    bytes[i * 4 + 3] = 0xFF;
  }
  return bytes;
}

int ChannelDifference(uint32_t a, uint32_t b) {
  int largest = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    largest =
        std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return largest;
}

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
    GR_D3D_Shutdown();
    GR_3D_Reset();
  }

  // The game: o_ball shows spr_ball; o_gui draws on the GUI layer.
  void LoadRoom() {
    DataWriter::ObjectRecord ball = Obj("o_ball");
    ball.sprite = 0;
    DataWriter::ObjectRecord gui = Obj("o_gui");
    gui.events[kDraw] = {Runs(kDrawGUI, [](CInstance*, CInstance*) {
      GR_Draw_RectangleColour(4, 4, 120, 14, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, false);
      GR_Draw_SetColour(0x00FFFF);
      GR_Draw_Circle(240, 24, 12, true);
      GR_Draw_Rectangle(150, 170, 260, 188, true);
    })};
    DataWriter::RoomRecord room =
        Room("rm_golden", {Ball(100001, 40, 40, 1, 0, 0xFFFFFFFF), Ball(100002, 80, 60, 2, 0, 0xFFFFFFFF),
                           Ball(100003, 130, 100, 1.5f, 45, 0xFFFFFFFF), Ball(100004, 60, 150, 1, 0, 0xFF00FF00),
                           Ball(100005, 112, 200, 2, 0, 0x80FFFFFF), Placed(1, 100006)});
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
    LoadWithImages({ball, gui}, {room}, {Ball(), Checker(), Tiles()}, {SpriteOn("spr_ball", 0, 16, 16)},
                   {BackgroundOn("bg_ground", 1), BackgroundOn("bg_tiles", 2)});
    // Sprite origin at the centre, so turns and scales are about it.
    Sprite_Data(0)->xOrigin = Sprite_Data(0)->yOrigin = 8;
  }
};

TEST_F(RoomOnOpenGLTest, TheRoomsFrameMatchesTheGoldenPicture) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  std::unique_ptr<IGraphicsSystem> system = GPU_CreateSystemNamed("gl");
  ASSERT_NE(system, nullptr) << "SDL video with OpenGL could not start";
  GR_D3D_UseSystem(std::move(system));
  const WindowExtent clientSize = g_ClientSize;
  g_ClientSize = WindowExtent{kWindowWidth, kWindowHeight};
  ASSERT_TRUE(GR_D3D_Init(nullptr, kWindowWidth, kWindowHeight, kKeepAspect)) << "no OpenGL device";
  g_ClientSize = clientSize;
  IDevice* device = GR_D3D_Device();
  ASSERT_STREQ(device->BackendName(), "gl");
  GR_Draw_Init();  // the circle table, as the module start-up makes it
  RoomDraw_Reset();
  Display_ResetGUIState();
  g_RunGlobals.applicationSurfaceWantedWidth = kSurfaceWidth;
  g_RunGlobals.applicationSurfaceWantedHeight = kSurfaceHeight;

  std::vector<uint32_t> frame(kWindowWidth * kWindowHeight, 0);
  {
    LoadRoom();
    Run_GameStart();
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

  if (const char* update = std::getenv("GOLDEN_UPDATE"); update && std::strcmp(update, "1") == 0) {
    ASSERT_TRUE(PngFile_Write(GoldenPath().c_str(), Rgba(frame).data(), kWindowWidth, kWindowHeight));
  }
  const std::vector<uint8_t> golden = ReadFile(GoldenPath());
  PageImage expected;
  std::string error;
  ASSERT_TRUE(PageImage_Decode(golden.data(), static_cast<int64_t>(golden.size()), &expected, &error))
      << GoldenPath() << ": " << error;
  ASSERT_EQ(expected.width, kWindowWidth);
  ASSERT_EQ(expected.height, kWindowHeight);
  std::vector<uint32_t> difference(frame.size(), 0xFF000000u);
  int beyond = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    const int d = ChannelDifference(frame[i], expected.pixels[i]);
    if (d > kChannelTolerance) {
      ++beyond;
      difference[i] = 0xFFFF0000u | (static_cast<uint32_t>(std::min(255, d * 4)) << 8);
    }
  }
  const double share = static_cast<double>(beyond) / static_cast<double>(frame.size());
  if (share > kPixelsBeyondAllowed) {
    PngFile_Write("room-actual.png", Rgba(frame).data(), kWindowWidth, kWindowHeight);
    PngFile_Write("room-difference.png", Rgba(difference).data(), kWindowWidth, kWindowHeight);
  }
  EXPECT_LE(share, kPixelsBeyondAllowed) << beyond << " pixels differ by more than " << kChannelTolerance
                                         << "; room-actual.png and room-difference.png are written";
}

}  // namespace
