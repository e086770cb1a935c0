// A window closed (a stop signal) at any moment of a run leaves the player's saved progress: the
// title's load of it has to finish before anything is written over it, and a save that could not
// be read is kept aside as ".unreadable" whenever it is closed.
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "GameRooms.h"
#include "game/RoomOrder.h"
#include "host/window/Window.h"
#include "tests/game/services/SaveFixture.h"
#include "tools/RunSupport/TempFolder.h"

namespace save_on_close_test {

using namespace save_test;
namespace fs = std::filesystem;

// Run 4's end: 35 levels open, stars and scores.
const std::string kSave = ReadFile(fs::path(REPLAY_DIR) / "05.sav");

bool Ready() { return GameRun_GlobalReal(kGlobal_userDataReady) > 0.5; }
bool InTitle() { return GameRun_Room() == rooms::kMainMenu; }

// When the stop signal is sent: after the frame for which `now` first holds. A run that has not
// stopped 600 frames after the signal (or 3,000 frames in) is ended as a fault.
struct Moment {
  const char* name;
  std::function<bool(int frame)> now;
  bool enterLevel = false;  // a level is entered from the title once the progress is read, as the menu would
};

struct Closed {
  std::string report;  // "ok", or what went wrong
  std::string save;    // the save file's bytes after the run
  std::string unreadable;
};

Closed CloseAt(const std::string& startSave, const Moment& moment) {
  TempFolder folder;
  const std::string dataHome = folder.At("data");
  Closed closed;
  closed.report = GameRun_InChild([&] {
    // As the game's own entry starts it: the signal closes the window.
    HostWindow_CatchStopSignals();
    GameRunOptions options;
    options.dataHome = dataHome;
    options.startSave = startSave;
    int signalledAt = 0;
    GameRun_Play(options, [&](int frame) {
      if (signalledAt > 0) return frame < signalledAt + 600;
      if (moment.now(frame)) {
        signalledAt = frame;
        std::raise(SIGTERM);
        return true;
      }
      if (moment.enterLevel && InTitle() && Ready()) GameRun_GoToRoom(res::slugs_and_apples);
      return frame < 3000;
    });
    return signalledAt > 0 ? std::string("ok") : std::string("the moment never came");
  });
  const fs::path saved = fs::path(dataHome) / "Nimbrel" / "game_files_folder";
  closed.save = ReadFile(saved / "game_save.sav");
  closed.unreadable = ReadFile(saved / "game_save.sav.unreadable");
  return closed;
}

const Moment kTitleNotReady{"at the first step of the title before the load",
                            [](int) { return InTitle() && !Ready(); }};

TEST(SaveOnCloseTest, ASaveIsUnchangedWhenTheGameIsClosedAtAnyMoment) {
  ASSERT_EQ(kSave.size(), 4096u);
  const Moment moments[] = {
      {"before the splash ends", [](int frame) { return frame == 3 && GameRun_Room() == 0; }},
      kTitleNotReady,
      {"at the title after the load", [](int) { return InTitle() && Ready(); }},
      {"in a level", [](int) { return GameRun_Room() == res::slugs_and_apples; }, true},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    const Closed closed = CloseAt(kSave, moment);
    EXPECT_EQ(closed.report, "ok");
    EXPECT_EQ(closed.save.size(), kSave.size());
    EXPECT_TRUE(closed.save == kSave);
    EXPECT_EQ(closed.unreadable, "<missing>");
  }
}

// A save whose star table counts more entries than it holds cannot be read: closed before the
// load, it stays as it is; closed in the step that refused it, before the title counts the
// progress as read, it stays too and its copy is kept aside.
TEST(SaveOnCloseTest, ADamagedSaveClosedDuringItsLoadIsKeptAndItsCopyToo) {
  std::string damaged = kSave;
  const std::string key = "starTableString=\"";
  const size_t stars = damaged.find(key);
  ASSERT_NE(stars, std::string::npos);
  // The map text: its 8 digits of kind, then 8 of the entry count.
  damaged.replace(stars + key.size() + 8, 8, "FFFF0000");
  const struct {
    Moment moment;
    std::string unreadable;
  } cases[] = {
      {kTitleNotReady, "<missing>"},
      {{"in the step that refused it", [](int) { return GameRun_GlobalReal(kGlobal_fileLoadState) == -2 && !Ready(); }},
       damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moment.name);
    const Closed closed = CloseAt(damaged, c.moment);
    EXPECT_EQ(closed.report, "ok");
    EXPECT_TRUE(closed.save == damaged) << closed.save.size();
    EXPECT_TRUE(closed.unreadable == c.unreadable) << closed.unreadable.size();
  }
}

}  // namespace save_on_close_test
