#pragma once
// What the game's benchmarks share. The program runs the linked game in-process on the null
// window and device with the silent audio device and an injected clock (frames follow each other
// without waiting); the benchmarks run inside its first frame, so they see the game as it stands
// after its start-up and may enter rooms and run frames of their own. Times are the main thread's
// CPU time (CLOCK_THREAD_CPUTIME_ID): the machine may be shared, and waiting is not work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

class TempFolder;

namespace gamebench {

// The budget of one frame at 60 frames a second.
constexpr double kFrameBudgetNs = 1e9 / 60.0;

using bench::ThreadCpuNs;

// CPU nanoseconds one call of the work takes.
template <typename Work>
double CpuNs(Work&& work) {
  const int64_t start = ThreadCpuNs();
  work();
  benchmark::ClobberMemory();
  return static_cast<double>(ThreadCpuNs() - start);
}

// Leaves the running room as a room change does (its Room End, persistent instances carried).
void LeaveRoom();
// Enters a room as a room change does after leaving the last one: its instances are made, their
// Create events and creation codes run, then the room's creation code and every Room Start event.
// Returns the CPU nanoseconds from the change to the end of Room Start. A room that asks for
// another room while it starts has the request dropped (the benchmark stays in it).
double EnterRoomNs(int room);

// Runs the creation code of every instance of the running room that has one, once more, and
// returns the CPU nanoseconds: the codes' own cost (they set variables from their settings, so a
// second run finds the same values).
double RunCreationCodesNs();

// While alive, every instance placed in the room has no creation code (its code id -1); the
// codes come back at the end. The room's own creation code stays. (Once read, a code id is
// the number of its code unit; an instance without code has a unit with no code.)
class CCodesOff {
 public:
  explicit CCodesOff(int room);
  ~CCodesOff();
  CCodesOff(const CCodesOff&) = delete;
  CCodesOff& operator=(const CCodesOff&) = delete;
  int Count() const { return static_cast<int>(m_kept.size()); }  // instances that had a code

 private:
  int m_room;
  std::vector<std::pair<size_t, int32_t>> m_kept;  // definition index, code
};

// A level's committed input record (game/replays/<name>.rec.gz), played as "-playback" reads it.
// The record's run started the game and asked for the level's room after its first frame; Start
// enters the room the same way (the random generator seeded 0 first, as at the game's start) and
// hands the engine the record from its second block, and each Frame runs one frame of the loop.
// The same record played again from Start plays the same frames, so long as what the level
// leaves behind (its best score ...) is the same before each play.
class CRecordedLevel {
 public:
  // draws: the random numbers drawn after the seed before the room is entered, as a whole-game
  // run's menus draw them (a record made in that state plays back only in it).
  CRecordedLevel(const std::string& name, int room, int draws = 0);
  ~CRecordedLevel();
  CRecordedLevel(const CRecordedLevel&) = delete;
  CRecordedLevel& operator=(const CRecordedLevel&) = delete;

  // Why the record cannot be played; "" when it can.
  const std::string& Error() const { return m_error; }
  int Room() const { return m_room; }
  // Frames from the room's start to the end of the record.
  int Frames() const { return m_frames; }
  // Leaves the running room, enters the level and starts the playback; false (with Error) when
  // the record cannot be opened.
  bool Start();
  // One frame of the loop (Frames() of them play the whole record); false (with Error) when the
  // game has stopped running, after which no frame plays.
  bool Frame();
  // Ends the playback and leaves the room.
  void Stop();

 private:
  int m_room;
  int m_draws;
  int m_frames = 0;
  std::string m_error;
  std::unique_ptr<TempFolder> m_folder;
  std::string m_file;  // the record unpacked
};

// The record the level benchmarks play when a run names one (--level-record=NAME); empty: each
// benchmark's own choice.
std::string& LevelRecordChoice();

// The stretch of a level record's frames that the draw-against-floor benchmark captures and times
// when a run names one (--level-frames=FROM:COUNT, FROM counted from the room's start, 0 its
// first frame); count 0: the whole record.
struct FrameWindow {
  int from = 0;
  int count = 0;
};
FrameWindow& LevelFramesChoice();
// Reads "FROM:COUNT", two whole numbers, FROM 0 or more and COUNT 1 or more; false for anything else.
bool ParseFrameWindow(const char* text, FrameWindow* window);

// Ends a benchmark with an error, as SkipWithError does, and remembers it: a run in which any
// benchmark failed ends with a non-zero status (the library's own status is 0 whatever happened).
void Fail(benchmark::State& state, const std::string& why);
bool AnyFailed();

double Median(std::vector<double> values);

// The child's half of the level-end save benchmark (LevelEndSaveBench.cpp), run as this program
// with --level-end-run=RUN:FD before any game starts: plays whole-game run RUN with a slow
// writer and reports each frame's wall time on descriptor FD. Returns the exit status.
int PlayLevelEndRun(const char* what);

// Every value of one figure over a benchmark's iterations: "<name>" (the mean), "<name>_min",
// "<name>_med" and "<name>_max", each times scale.
void ReportSpread(benchmark::State& state, const std::string& name, std::vector<double> values, double scale);

}  // namespace gamebench
