#pragma once
// Runs: whole sessions from the start of the game, one level each, from the save the run
// before left.
#include <string>

namespace route {

inline constexpr int kLastRun = 31;
// The program's exit statuses besides 0: no try finished it; a command line it refuses.
inline constexpr int kStatusFailed = 1;
inline constexpr int kStatusRefused = 2;

// Makes run NN into outDir: runNN.rec.gz and the save it leaves, (NN+1).sav. Its start save is
// game/replays/NN.sav (none for run 1). Returns the program's exit status.
int MakeRun(int run, const std::string& outDir);

}  // namespace route
