// The rooms run for real: on SDL's offscreen driver with the GL device (software rendering), each
// room from the opening logo to splitMound for 120 steps, with no run-time error and no notice of
// a missing part other than those of subsystems the game does not use; and the first level's
// picture after 30 steps against the committed one (remade with GOLDEN_UPDATE=1, see README).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Graphics_API/PixelReadBack.h"
#include "Platform/MemoryManager.h"
#include "RoomProbeFixture.h"
#include "Support/GoldenImage.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/UnbuiltSubsystems.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

using namespace rooms;

namespace {

constexpr int kStepsPerRoom = 120;

}  // namespace

TEST(RealRunTest, EveryRoomRunsOnGLWithoutErrorsOrUnbuiltParts) {
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  const TempFolder temp;
  const std::string written = std::string(temp.Path()) + "/stderr.txt";
  const std::string report = GameRun_InChild([&] {
    // What the engine says on standard error goes to a file this child reads back at the end.
    std::fflush(stderr);
    if (!std::freopen(written.c_str(), "w", stderr)) return std::string("cannot redirect stderr");
    RuntimeErrorCapture errors;
    GameRunOptions options;
    options.gl = true;
    options.drawAskedFramesOnly = true;  // what was drawn is not looked at
    std::string visited;
    int room = res::OpeningLogo, steps = 0;
    GameRun_Play(options, [&](int) {
      if (++steps < kStepsPerRoom) return true;
      visited += std::to_string(room) + " ";
      if (room == res::splitMound) return false;
      GameRun_GoToRoom(++room);
      steps = -1;  // the frame that changes rooms is not the new room's
      return true;
    });
    std::fflush(stderr);
    std::ifstream in(written);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return "rooms " + visited + "\nerrors:\n" + errors.All() + "notices:\n" + UnexpectedNotBuiltLines(text);
  });
  EXPECT_EQ(report,
            "rooms 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 \n"
            "errors:\n"
            "notices:\n");
}

namespace {

constexpr int kWindowWidth = 800, kWindowHeight = 450;

}  // namespace

TEST(RealRunTest, TheFirstLevelAfterThirtyStepsMatchesItsPicture) {
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  const std::string screen = PlayRoom(
      res::opening_level,
      [](int step, std::string& out) {
        if (step < 30) return true;
        int32_t width = kWindowWidth, height = kWindowHeight;
        if (uint32_t* const pixels = GR_D3D_ReadScreenPixels(kWindowWidth, kWindowHeight, 0, 0, &width, &height)) {
          if (width == kWindowWidth && height == kWindowHeight) {
            out.assign(reinterpret_cast<const char*>(pixels), sizeof(uint32_t) * width * height);
          }
          MEM_FREE(pixels);
        }
        return false;
      },
      [] {
        GameRunOptions options;
        options.gl = true;
        return options;
      }());
  ASSERT_EQ(sizeof(uint32_t) * kWindowWidth * kWindowHeight, screen.size()) << screen.substr(0, 2000);
  std::vector<uint32_t> frame(kWindowWidth * kWindowHeight);
  std::memcpy(frame.data(), screen.data(), screen.size());
  ExpectMatchesGolden(frame, kWindowWidth, kWindowHeight, std::string(GOLDEN_DIR) + "/opening_level-30.png",
                      "opening_level-30");
}
