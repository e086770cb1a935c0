// The first level played through on the null device: a stand-in heroine blooms its squares one
// every ten steps, the exit opens in the step after the last, and with her on it the level-end
// menu follows the jingle and leads to the next level. Two runs lay the same ground tiles, and the
// first frame drawn on OpenGL matches a kept picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BoardPlayFixture.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Platform/MemoryManager.h"
#include "Support/GoldenImage.h"
#include "tools/RunSupport/ScopedEnv.h"

using namespace board_play;

namespace {

constexpr int kFirstBloomStep = 140;  // after the opening jingle's wait
constexpr int kStepsPerBloom = 10;

std::string TileList() {
  std::string out;
  const int count = static_cast<int>(CallReal("tile_get_count", {}));
  for (int i = 0; i < count; ++i) {
    const double id = CallReal("tile_get_id", {i});
    out += Num(id);
    for (const char* field : {"tile_get_background", "tile_get_left", "tile_get_top", "tile_get_width",
                              "tile_get_height", "tile_get_x", "tile_get_y", "tile_get_depth", "tile_get_blend"}) {
      out += " " + Num(CallReal(field, {id}));
    }
    out += "\n";
  }
  return out;
}

}  // namespace

TEST(OpeningLevelTest, BloomingEverySquareOpensTheExitAndTheHeroineOnItEndsTheLevel) {
  const std::string report = PlayRoom(kOpeningLevel, [](int step, std::string& out) {
    static std::vector<CInstance*> squares;
    static int lastBloom = -1, opened = -1, menu = -1;
    CInstance* exit = GameRun_First(res::obj_exitSquare);
    CInstance* heroine = GameRun_First(res::obj_mapPlayer);
    if (step == 0) {
      Record({"audio_play_sound"});
      for (CInstance* square : GameRun_Instances(res::obj_mapSquare)) {
        if (Slot(square, kSlot_CanBloom) > 0.5) squares.push_back(square);
      }
      CInstance* elevator = GameRun_First(res::obj_elevatorSquare);
      out += "squares " + Num(Global(kGlobal_mapSquaresTotal)) + " bloomable " + std::to_string(squares.size()) +
             " elevator spans " + Num(Slot(elevator, kSlot_minElevation)) + "-" +
             Num(Slot(elevator, kSlot_maxElevation)) + "\n";
      PutGlobal(kGlobal_PlayerID, IdOf(heroine));
      SetSlot(heroine, kSlot_ObjectCarried, kNoone);
      SetSlot(heroine, kSlot_isoObject, kNoone);
      SetSlot(heroine, kSlot_isoX, 0.0);
      SetSlot(heroine, kSlot_isoY, 0.0);
      SetSlot(heroine, kSlot_currentState, 0.0);
    }
    const int k = (step - kFirstBloomStep) / kStepsPerBloom;
    if (step >= kFirstBloomStep && (step - kFirstBloomStep) % kStepsPerBloom == 0 &&
        k < static_cast<int>(squares.size())) {
      SetSlot(squares[static_cast<size_t>(k)], kSlot_TouchedByPlayer, 1.0);  // blooms in the next step
      lastBloom = step + 1;
    }
    if (opened < 0 && Slot(exit, kSlot_Energized) > 0.5) {
      opened = step;
      out += "bloomed " + Num(Global(kGlobal_mapSquaresTouched)) + "; exit opens " +
             std::to_string(opened - lastBloom) + " step after the last bloom\nlastTile at";
      for (const Call& call : CallsOf("audio_play_sound")) {
        if (call.args[0] == res::snd_lastTile) out += " +" + std::to_string(call.frame - lastBloom);
      }
      out += "\n";
      SetSlot(exit, kSlot_OwnedBy, IdOf(heroine));
    }
    if (menu < 0 && GameRun_First(res::obj_LevelEndMenu)) {
      menu = step;
      out += "level-end menu " + std::to_string(menu - opened) + " steps after the exit opened, next room " +
             Num(Global(kGlobal_nextRoom)) + " triggered " + Num(Global(kGlobal_ExitTriggered));
      return false;
    }
    return step < 3000;
  });
  // The heroine steps on in the step after the exit opened; the controller starts the victory in
  // the step after that and the jingle runs 5 seconds.
  EXPECT_EQ(report,
            "squares 102 bloomable 102 elevator spans 0-15\n"
            "bloomed 102; exit opens 1 step after the last bloom\n"
            "lastTile at +1\n"
            "level-end menu 302 steps after the exit opened, next room 6 triggered 1");
}

TEST(OpeningLevelTest, TwoRunsLayTheSameGroundTiles) {
  const auto tiles = [] {
    return PlayRoom(kOpeningLevel, [](int, std::string& out) {
      out = TileList();
      return false;
    });
  };
  const std::string first = tiles();
  EXPECT_GT(first.size(), 1000u);
  EXPECT_EQ(first, tiles());
}

// The garden as the first frame in the room shows it, drawn through OpenGL on llvmpipe under SDL's
// offscreen driver: ground tiles sorted among the squares' instances, background and view as the
// controller's room start set them. Remade with
//   GOLDEN_UPDATE=1 build/optimised/tests/test_game_map_play --gtest_filter='*GoldenPicture*'
TEST(OpeningLevelTest, TheFirstFrameOnOpenGLMatchesTheGoldenPicture) {
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  GameRunOptions options;
  options.gl = true;
  const std::string screen = PlayRoom(
      kOpeningLevel,
      [](int step, std::string& out) {
        // Nothing moves the view in this room (the heroine stands in): view 0 is centred on the
        // board's tiles once the room has started, and step 1's frame is the first drawn.
        if (step == 0) {
          double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
          for (CInstance* tile : GameRun_Instances(res::obj_baseTile)) {
            left = std::min(left, Slot(tile, kSlot_isoX));
            right = std::max(right, Slot(tile, kSlot_isoX));
            top = std::min(top, Slot(tile, kSlot_isoY));
            bottom = std::max(bottom, Slot(tile, kSlot_isoY));
          }
          CInstance* const controller = GameRun_First(res::obj_gameGlobals);
          const double viewWidth = Builtin(controller, "view_wview"), viewHeight = Builtin(controller, "view_hview");
          GameRun_SetBuiltin(controller, "view_xview", std::round((left + right - viewWidth) / 2), 0);
          GameRun_SetBuiltin(controller, "view_yview", std::round((top + bottom - viewHeight) / 2), 0);
          return true;
        }
        const int32_t screenWidth = static_cast<int32_t>(CallReal("window_get_width", {}));
        const int32_t screenHeight = static_cast<int32_t>(CallReal("window_get_height", {}));
        int32_t width = screenWidth, height = screenHeight;
        out = "window " + std::to_string(screenWidth) + " x " + std::to_string(screenHeight) + " not read";
        if (uint32_t* const pixels = GR_D3D_ReadScreenPixels(screenWidth, screenHeight, 0, 0, &width, &height)) {
          out = std::to_string(width) + " " + std::to_string(height) + "\n";
          out.append(reinterpret_cast<const char*>(pixels), sizeof(uint32_t) * static_cast<size_t>(width) * height);
          MEM_FREE(pixels);
        }
        return false;
      },
      options);
  const size_t header = screen.find('\n');
  ASSERT_NE(std::string::npos, header) << screen.substr(0, 2000);
  const int width = std::stoi(screen.substr(0, header));
  const int height = std::stoi(screen.substr(screen.find(' ') + 1, header));
  ASSERT_EQ(sizeof(uint32_t) * static_cast<size_t>(width) * height, screen.size() - header - 1)
      << screen.substr(0, 2000);
  std::vector<uint32_t> frame(static_cast<size_t>(width) * height);
  std::memcpy(frame.data(), screen.data() + header + 1, screen.size() - header - 1);
  ExpectMatchesGolden(frame, width, height, std::string(GOLDEN_DIR) + "/opening-level.png", "opening-level");
}
