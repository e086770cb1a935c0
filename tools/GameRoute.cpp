// A small route-finder that makes the game's input records. It runs the game in-process (null
// device, silent audio, an injected clock, a fresh save area), enters a level's room after the
// first frame, reads the board and the actors after every frame and presses only a player's
// keys (arrows, space, Escape) as SDL key events, which the engine's "-record" writes to a file.
// Each level has a short plan: which cat to lift and onto which square to set it, then every
// square bloomed by walking to the nearest unbloomed one, the fruit collected, and the exit.
// A try that fails (she is caught, or a goal runs out of time) is resumed from an earlier step:
// the keys pressed so far are replayed up to that step (seed 0, silent audio and the injected
// clock repeat runs exactly), she waits a little there and breaks ties between equally short
// ways differently. Repeated failures at the same place resume further back, up to the start of
// the goal, and each goal start is tried a few times before the level is given up.
//
// A tour is a scripted key list played from the start of the game, no room asked for: each line
// waits for what the screen shows, taps a key, or taps arrows until the highlighted menu button
// is the one wanted, then presses it. Its run ends when the game ends itself.
//
// A run is a whole session from the start of the game on a save area holding the save the run
// before left: a tour to the main menu, the level the menu highlights played by its plan, and a
// tour out through the level-end page and the main menu's Exit (see "Runs" below).
//
//   build/optimised/game_route LEVEL OUT.rec.gz
//   build/optimised/game_route LEVEL OUT.rec.gz STEPS   (ends once she has lived STEPS steps
//                                                        in the room: a record for timing runs)
//   build/optimised/game_route TOUR OUT.rec.gz
//   build/optimised/game_route run NN OUT_DIR   (OUT_DIR/runNN.rec.gz and OUT_DIR/(NN+1).sav)
//   tools/make-replays        (remakes every record of game/replays/; "runs" remakes the runs)
//
// Its parts, in tools/route/: Plan.h and Plans.cpp (the levels' plans), Board.h (the board as
// read in one step, and its routes), Try (one try of a plan, and where a failed one resumes),
// Tour (scripted key lists), Run (whole-game runs), Trace (what it shows of its work).
//
// Run it where the build put it: a game's timing depends on the music beside the program (the
// jingles' lengths set a level's start wait), so a copy elsewhere, or a run while `game` is being
// rebuilt, plays a different game from the one the records are played back in.
//
// Exit status: 0 when the level (or the tour, or the run) was finished and the record written,
// 1 when no try finished it, 2 for a command line it refuses.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "route/Run.h"
#include "route/Tour.h"
#include "route/Trace.h"
#include "route/Try.h"
#include "tools/RunSupport/ReplayRecord.h"

using namespace route;

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "run") {
    char* end = nullptr;
    const long run = std::strtol(argv[2], &end, 10);
    if (*argv[2] && !*end && run >= 1 && run <= kLastRun) return MakeRun(static_cast<int>(run), argv[3]);
  }
  int survive = 0;
  if (argc == 4) {
    char* end = nullptr;
    survive = static_cast<int>(std::strtol(argv[3], &end, 10));
    if (!*argv[3] || *end || survive <= 0) survive = -1;
  }
  if ((argc != 3 && argc != 4) || survive < 0) {
    std::fprintf(stderr, "usage: game_route LEVEL OUT.rec.gz [STEPS] | TOUR OUT.rec.gz | run NN OUT_DIR (NN 1 to %d)\n",
                 kLastRun);
    return kStatusRefused;
  }
  const std::string level = argv[1];
  const auto& tours = Tours();
  if (const auto tour = std::find_if(tours.begin(), tours.end(), [&](const Tour& t) { return level == t.name; });
      tour != tours.end()) {
    const std::string out = std::filesystem::absolute(argv[2]).string();
    const std::string record = out + ".raw";
    const std::string result = RunTour(*tour, record);
    std::printf("game_route: %s: %s\n", level.c_str(), result.c_str());
    std::ifstream raw(record, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    std::filesystem::remove(record);
    std::string error;
    if (result.rfind("finished", 0) != 0) return kStatusFailed;
    if (!ReplayRecord_WriteGz(out, bytes, &error)) {
      std::fprintf(stderr, "game_route: %s\n", error.c_str());
      return kStatusFailed;
    }
    std::printf("game_route: %s: %d steps written to %s\n", level.c_str(), ReplayRecord_Steps(bytes), out.c_str());
    return 0;
  }
  const Plan* plan = RecordPlanOf(level);
  if (!plan) {
    std::fprintf(stderr, "game_route: no plan for %s\n", level.c_str());
    return kStatusRefused;
  }
  const std::string out = std::filesystem::absolute(argv[2]).string();
  const std::string record = out + ".raw";

  std::vector<int> keys;
  std::vector<int> starts{0};
  int delay = 0;
  CResumer resumer;
  for (int run = 1;; ++run) {
    const TryResult result = RunTry(*plan, keys, starts, delay, run - 1, record, survive);
    std::printf("game_route: %s try %d from goal %zu at step %zu: %s\n", level.c_str(), run, starts.size() - 1,
                keys.size(), result.note.c_str());
    std::fflush(stdout);
    if (result.finished) break;
    if (run >= kMostTries || !resumer.Next(*plan, result, &keys, &starts, &delay)) {
      std::fprintf(stderr, "game_route: %s: given up after %d tries\n", level.c_str(), run);
      return kStatusFailed;
    }
  }

  std::ifstream raw(record, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  std::filesystem::remove(record);
  const std::string fault = ReplayRecord_Fault(bytes);
  std::string error;
  if (!fault.empty()) {
    std::fprintf(stderr, "game_route: the record of %s is refused: %s\n", level.c_str(), fault.c_str());
    return kStatusFailed;
  }
  if (!ReplayRecord_WriteGz(out, bytes, &error)) {
    std::fprintf(stderr, "game_route: %s\n", error.c_str());
    return kStatusFailed;
  }
  std::printf("game_route: %s: %d steps written to %s%s\n", level.c_str(), ReplayRecord_Steps(bytes), out.c_str(),
              Shake() ? " (shaken: it does not play back)" : "");
  return 0;
}
