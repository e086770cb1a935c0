// The front-end tour on a real X window (an Xvfb server of the test's own, GL on llvmpipe): the
// game's screen_save of the pause page over level 1 and of the help page over the main menu
// match the committed golden pictures (which the README shows).
#include <gtest/gtest.h>

#include <string>

#include "ReplayFixture.h"
#include "Support/GoldenImage.h"
#include "Support/XvfbServer.h"
#include "tools/RunSupport/ScopedEnv.h"

using namespace replay;

namespace {

constexpr double kHelpPage = 5;
// Steps after a page opens: its buttons have grown in and it takes input.
constexpr int kPauseSettled = 70;
constexpr int kHelpSettled = 25;

// screen_save with a bare name (it lands in the save area), read back.
std::string ScreenSave(const char* name) { return WrittenByBuiltin("screen_save", name); }

void ExpectGolden(const std::string& png, const char* name) {
  ExpectPngMatchesGolden(png, std::string(GOLDEN_DIR) + "/" + name + ".png", name);
}

}  // namespace

TEST(MenuPicturesTest, ThePausePageAndTheHelpPageOnScreenMatchTheGoldenPictures) {
  CXvfbServer server;
  ASSERT_TRUE(server.Start(1280, 1024)) << server.Error();
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  // Both pictures come back in one report, the pause page's first, split at a marker line.
  const std::string marker = "\n--help page--\n";
  std::string pause = "no pause page", help = "no help page";
  int pausedAt = -1, helpAt = -1;
  const std::string report = PlayRecordOnDisplay(
      RecordPath("menu_tour"), server.Display(), -1, "no help page", [&](int frame, std::string& both) {
        if (pausedAt < 0 && GameRun_First(res::obj_pauseMenu)) pausedAt = frame;
        if (pausedAt >= 0 && frame + 1 == pausedAt + kPauseSettled) GameRun_DrawNextFrame();
        if (frame == pausedAt + kPauseSettled) pause = ScreenSave("pause.png");
        CInstance* page = GameRun_First(res::obj_helpAndOptions);
        if (helpAt < 0 && page && GameRun_SlotReal(page, kSlot_optionsState) == kHelpPage) helpAt = frame;
        if (helpAt >= 0 && frame + 1 >= helpAt + kHelpSettled) GameRun_DrawNextFrame();
        if (helpAt < 0 || frame < helpAt + kHelpSettled) return true;
        help = ScreenSave("help.png");
        both = pause + marker + help;
        return false;
      });
  const size_t split = report.find(marker);
  ASSERT_NE(std::string::npos, split) << report.substr(0, 2000);
  ExpectGolden(report.substr(0, split), "menu-pause");
  ExpectGolden(report.substr(split + marker.size()), "menu-help");
}
