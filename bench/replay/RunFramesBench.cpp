// The frame cost of the game's committed whole-game runs (game/replays/runNN.rec.gz), each played
// back as its acceptance test plays it: in-process on the null window and device with the silent
// audio device and an injected clock, from its committed start save, the engine reading one block
// of input a frame ("-playback"). For every frame of the level the run plays, the main thread's
// CPU time (CLOCK_THREAD_CPUTIME_ID) from the end of one frame to the end of the next: step and
// draw, with the room's entry reported apart. Each run goes in a child process (the engine keeps
// process-wide state). Run by hand, pinned to two cores:
//   taskset -c 2,3 build/optimised/game_replay_bench
// A run whose record is missing is not registered; the level records of game/replays/ stand in
// for the levels whose runs are not committed yet.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameAssets.h"
#include "GameRooms.h"
#include "bench/BenchSupport.h"
#include "tools/RunSupport/GameRun.h"
#include "tools/RunSupport/ReplayRecord.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

constexpr double kFrameBudgetNs = 1e9 / 60.0;
constexpr int kFirstLevelRoom = res::opening_level;
constexpr int kLastLevelRoom = res::panicRoom;

using bench::ThreadCpuNs;

struct Source {
  std::string name;    // the benchmark's name
  std::string record;  // the gzip-compressed record
  std::string start;   // the start save, "" for an empty save area
  int room = -1;       // a level record's room, asked for after the first frame; -1 for a run
};

// What one playback measured: the level's frames and its room's entries.
struct Measured {
  int levelRoom = -1;
  std::vector<double> frames, entries;
  int slowestFrame = 0;  // the run's step whose level frame took longest
  std::string fault;
};

Measured Measure(const Source& source) {
  const std::string text = GameRun_InChild([&]() -> std::string {
    std::string bytes, error;
    if (!ReplayRecord_ReadGz(source.record, &bytes, &error)) return "fault " + error;
    TempFolder folder;
    const std::string file = folder.At("playback.rec");
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    GameRunOptions options;
    options.dataHome = folder.At("data");
    if (!source.start.empty()) {
      std::ifstream in(source.start, std::ios::binary);
      options.startSave.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (options.startSave.empty()) return "fault the start save " + source.start + " cannot be read";
    }
    options.arguments = {"-playback", file};
    options.frameLimit = ReplayRecord_Steps(bytes);
    // The runner logs on standard output, where the benchmarks report: not from this child.
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    close(quiet);
    std::ostringstream out;
    int lastRoom = -1;
    int64_t last = 0;
    const int status = GameRun_Play(options, [&](int frame) {
      const int64_t now = ThreadCpuNs();
      const int room = GameRun_Room();
      if (frame == ReplayRecord_kRoomFrame && source.room >= 0) GameRun_GoToRoom(source.room);
      // A frame that ends in a level room: the room's entry when it changed rooms, else play.
      if (frame > 1 && room >= kFirstLevelRoom && room <= kLastLevelRoom) {
        out << (room != lastRoom ? 'e' : 'f') << ' ' << room << ' ' << (now - last) << ' ' << frame << '\n';
      }
      lastRoom = room;
      last = ThreadCpuNs();
      return true;
    });
    if (status == kGameRunNoStartSave) return "fault the start save cannot be put in the save area";
    return out.str();
  });
  Measured measured;
  std::istringstream in(text);
  std::string line;
  double slowest = -1;
  while (std::getline(in, line)) {
    char kind = 0;
    int room = 0, frame = 0;
    double ns = 0;
    if (line.rfind("fault ", 0) == 0 || std::sscanf(line.c_str(), "%c %d %lf %d", &kind, &room, &ns, &frame) != 4) {
      measured.fault = line.substr(0, 200);
      break;
    }
    measured.levelRoom = room;
    if (kind == 'f' && ns > slowest) {
      slowest = ns;
      measured.slowestFrame = frame;
    }
    (kind == 'e' ? measured.entries : measured.frames).push_back(ns);
  }
  if (measured.frames.empty() && measured.fault.empty()) measured.fault = "no level frame: " + text.substr(0, 200);
  return measured;
}

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(q * static_cast<double>(values.size())))];
}

void BM_RunFrames(benchmark::State& state, const Source& source) {
  Measured measured;
  for (auto _ : state) {
    measured = Measure(source);
    if (!measured.fault.empty()) {
      state.SkipWithError(measured.fault.c_str());
      return;
    }
    double total = 0;
    for (const double ns : measured.frames) total += ns;
    state.SetIterationTime(total * 1e-9);
  }
  state.SetLabel(source.name);
  state.counters["level_room"] = measured.levelRoom;
  state.counters["frames"] = static_cast<double>(measured.frames.size());
  state.counters["median_ms"] = Quantile(measured.frames, 0.5) * 1e-6;
  state.counters["p99_ms"] = Quantile(measured.frames, 0.99) * 1e-6;
  state.counters["max_ms"] = Quantile(measured.frames, 1.0) * 1e-6;
  state.counters["max_at_step"] = measured.slowestFrame;
  state.counters["median_share"] = Quantile(measured.frames, 0.5) / kFrameBudgetNs;
  state.counters["p99_share"] = Quantile(measured.frames, 0.99) / kFrameBudgetNs;
  state.counters["entry_max_share"] = measured.entries.empty() ? 0 : Quantile(measured.entries, 1.0) / kFrameBudgetNs;
}

std::vector<Source> Sources() {
  const std::string dir = REPLAY_DIR;
  std::vector<Source> sources;
  for (int run = 1; run <= 31; ++run) {
    char name[16];
    std::snprintf(name, sizeof name, "run%02d", run);
    const std::string record = dir + "/" + name + ".rec.gz";
    if (!std::filesystem::exists(record)) continue;
    char start[16];
    std::snprintf(start, sizeof start, "%02d.sav", run);
    const std::string save = dir + "/" + start;
    sources.push_back({name, record, std::filesystem::exists(save) ? save : "", -1});
  }
  if (!sources.empty()) return sources;
  // No whole-game run yet: the level records, entered after the first frame as they were made.
  for (const auto& [level, room] : std::vector<std::pair<std::string, int>>{{"opening_level", res::opening_level},
                                                                            {"ogre_intro", res::ogre_intro},
                                                                            {"slugs_and_apples", res::slugs_and_apples},
                                                                            {"ogreMound", res::ogreMound},
                                                                            {"rock_intro", res::rock_intro},
                                                                            {"into_to_bats", res::into_to_bats},
                                                                            {"chomper_man", res::chomper_man},
                                                                            {"panicRoom", res::panicRoom}}) {
    const std::string record = dir + "/" + level + ".rec.gz";
    if (std::filesystem::exists(record)) sources.push_back({level, record, "", room});
  }
  return sources;
}

}  // namespace

int main(int argc, char** argv) {
  for (const Source& source : Sources()) {
    benchmark::RegisterBenchmark(("BM_RunFrames/" + source.name).c_str(), BM_RunFrames, source)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
