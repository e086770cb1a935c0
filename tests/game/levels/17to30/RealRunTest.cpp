// Levels 17 to 30 (rooms 21 to 34) run for real: on SDL's offscreen driver with the GL device
// (llvmpipe), each room entered by the room-change request and played for 120 steps with no
// run-time error and no notice of a missing part beyond the subsystems the game does not use
// yet; panicRoom's 30th step matches its golden picture.
//
// Remake the picture after a deliberate change of what the room draws:
//   GOLDEN_UPDATE=1 build/optimised/tests/test_game_levels_17to30 --gtest_filter='RealRun.*'
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Graphics_API/PixelReadBack.h"
#include "GameRooms.h"
#include "Platform/MemoryManager.h"
#include "Support/GoldenImage.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/UnbuiltSubsystems.h"
#include "tools/RunSupport/GameRun.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

constexpr int kWidth = 800, kHeight = 450;  // the window the level rooms' first view sizes
constexpr int kSteps = 120;
constexpr int kGoldenStep = 30;

TEST(RealRun, EveryLevelFrom17To30PlaysWithoutErrorOnGL) {
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  const TempFolder temp;
  const std::string errorFile = temp.Path() + "/stderr.txt";
  std::string screen;
  const std::string report = GameRun_InChild([&] {
    // What the run says on standard error goes to a file the child reads at its end.
    std::fflush(stderr);
    const int saved = dup(2);
    std::FILE* const sink = std::fopen(errorFile.c_str(), "w");
    dup2(fileno(sink), 2);
    RuntimeErrorCapture errors;
    GameRunOptions options;
    options.gl = true;
    options.drawAskedFramesOnly = true;  // only the pictured step is looked at
    std::string visited, pixels;
    int room = res::chomper_man, steps = 0;
    GameRun_Play(options, [&](int frame) {
      if (frame == 1) {
        GameRun_GoToRoom(room);
        return true;
      }
      if (GameRun_Room() != room) return frame < 5000;
      ++steps;
      if (room == res::panicRoom && steps + 1 == kGoldenStep) GameRun_DrawNextFrame();
      if (room == res::panicRoom && steps == kGoldenStep) {
        int32_t width = kWidth, height = kHeight;
        if (uint32_t* const read = GR_D3D_ReadScreenPixels(kWidth, kHeight, 0, 0, &width, &height)) {
          if (width == kWidth && height == kHeight) {
            pixels.assign(reinterpret_cast<const char*>(read), sizeof(uint32_t) * kWidth * kHeight);
          }
          MEM_FREE(read);
        }
      }
      if (steps < kSteps) return true;
      visited += std::to_string(room) + " ";
      if (room == res::panicRoom) return false;
      GameRun_GoToRoom(++room);
      steps = 0;
      return true;
    });
    std::fflush(stderr);
    dup2(saved, 2);
    std::fclose(sink);
    std::ifstream in(errorFile);
    std::stringstream said;
    said << in.rdbuf();
    return "rooms " + visited + "\nerrors " + errors.All() + "\nnotices " + UnexpectedNotBuiltLines(said.str()) +
           "\nscreen " + pixels;
  });
  const size_t at = report.find("\nscreen ");
  ASSERT_NE(at, std::string::npos) << report.substr(0, 4000);
  EXPECT_EQ(report.substr(0, at), "rooms 21 22 23 24 25 26 27 28 29 30 31 32 33 34 \nerrors \nnotices ");
  screen = report.substr(at + 8);
  ASSERT_EQ(screen.size(), sizeof(uint32_t) * kWidth * kHeight) << "panicRoom's screen was not read";
  std::vector<uint32_t> frame(kWidth * kHeight);
  std::memcpy(frame.data(), screen.data(), screen.size());
  ExpectMatchesGolden(frame, kWidth, kHeight, std::string(GOLDEN_DIR) + "/panicRoom-30.png", "panicRoom-30");
}

}  // namespace
