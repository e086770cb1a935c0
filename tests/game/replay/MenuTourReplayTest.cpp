// The front end's committed tour played back from the start of the game, no room asked for:
// the splash skipped, the title, level 1 paused, restarted and left, help and options with the
// sound effects raised to 0.7, then Exit and Yes. The game must end itself with status 0, and
// a later run on the same save area must read the raised volume back. It draws with GL on
// llvmpipe (SDL's offscreen driver), as a real run does.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ReplayFixture.h"

using namespace replay;

namespace {

constexpr int kSlack = 120;  // steps past the record's end before the run counts as not ending

// What the tour went through, in order: rooms asked for and entered, pages opened, the volume.
class CTourWatch {
 public:
  void AfterFrame(std::string& out) {
    // Room changes the game asks for, and its end, as the calls that ask.
    const auto& calls = GameRun_Calls();
    for (; m_calls < calls.size(); ++m_calls) out += calls[m_calls].text + "\n";
    const int room = GameRun_Room();
    if (room != m_room) out += "room " + Num(room) + "\n";
    m_room = room;
    const bool paused = GameRun_First(res::obj_pauseMenu) != nullptr;
    if (paused && !m_paused) out += "pause page\n";
    m_paused = paused;
    const bool mainMenu = GameRun_First(res::obj_mainMenu) != nullptr;
    if (mainMenu && !m_mainMenu) out += "main menu\n";
    m_mainMenu = mainMenu;
    CInstance* help = GameRun_First(res::obj_helpAndOptions);
    const double page = help ? GameRun_SlotReal(help, kSlot_optionsState) : 0;
    if (page != m_page) out += "help page " + Num(page) + "\n";
    m_page = page;
    const double sfx = GameRun_GlobalReal(kGlobal_sfxVolume);
    if (sfx != m_sfx) out += "sfx " + Num(sfx) + "\n";
    m_sfx = sfx;
  }

 private:
  int m_room = -1;
  size_t m_calls = 0;
  double m_page = 0, m_sfx = -1;
  bool m_paused = false, m_mainMenu = false;
};

// Plays the record on the save area dataHome; reports the watch, then how the run ended.
std::string PlayTour(const std::string& dataHome) {
  return GameRun_InChild([&]() -> std::string {
    TempFolder folder;
    const std::string file = folder.At("playback.rec");
    std::string bytes, error;
    if (!UnpackRecord(RecordPath("menu_tour"), file, &bytes, &error)) return "refused: " + error + "\n";
    const int steps = ReplayRecord_Steps(bytes);
    GameRunOptions options;
    options.arguments = {"-playback", file};
    options.gl = !kSanitized;            // GL on llvmpipe where it is affordable, as a real run draws
    options.drawAskedFramesOnly = true;  // no picture is taken
    options.dataHome = dataHome;
    options.frameLimit = steps + kSlack;
    CTourWatch watch;
    std::string out;
    int frames = 0;
    const int status = GameRun_Play(options, [&](int frame) {
      frames = frame;
      if (frame == 1 && !g_io.playback) {
        out += "playback did not start\n";
        return false;
      }
      if (frame == 1) GameRun_RecordCalls({"room_goto", "room_restart", "game_end"});
      watch.AfterFrame(out);
      return true;
    });
    out += "ended by itself: " + std::string(frames < steps + kSlack ? "yes" : "no") + ", status " + Num(status) + "\n";
    return out;
  });
}

// Starts the game on the save area without input and reads the volume once the title has
// loaded the saved progress and opened the main menu.
std::string SfxVolumeReadBack(const std::string& dataHome) {
  return GameRun_InChild([&]() -> std::string {
    GameRunOptions options;
    options.dataHome = dataHome;
    options.frameLimit = 600;
    std::string out = "no main menu";
    GameRun_Play(options, [&](int) {
      if (!GameRun_First(res::obj_mainMenu)) return true;
      out = "sfx " + Num(GameRun_GlobalReal(kGlobal_sfxVolume));
      return false;
    });
    return out;
  });
}

}  // namespace

TEST(MenuTourReplayTest, TheTourEndsTheGameWithStatusZeroAndTheRaisedVolumeIsReadBack) {
  TempFolder folder;
  const std::string dataHome = folder.At("data");
  std::filesystem::create_directories(dataHome);
  EXPECT_EQ(PlayTour(dataHome),
            "room 0\n"
            "sfx 0.5\n"
            "room_goto(1) -> undefined\n"
            "room 1\n"
            "main menu\n"
            "room_goto(5) -> undefined\n"
            "room 5\n"
            "pause page\n"
            "room_restart() -> undefined\n"
            "pause page\n"
            "room_goto(1) -> undefined\n"
            "room 1\n"
            "main menu\n"
            "help page -4\n"  // made, no page shown yet
            "help page 1\n"
            "help page 5\n"
            "help page 1\n"
            "help page 3\n"
            "sfx 0.6\n"
            "sfx 0.7\n"
            "help page 1\n"
            "help page 0\n"
            "game_end() -> undefined\n"
            "ended by itself: yes, status 0\n");
  EXPECT_EQ(SfxVolumeReadBack(dataHome), "sfx 0.7");
}
