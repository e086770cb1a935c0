// The level end's save against the frames around it: whole-game run 28 played back from its
// committed start save as its acceptance test plays it, with a slow writer injected (each file
// of an asynchronous save takes 200 ms to write, as a busy or slow disk may). The run goes in a
// fresh process of this program (--level-end-run=28; the engine keeps process-wide state), whose
// frames are timed by the wall clock: with the injected clock a frame waits for nothing but its
// own work, so wall time beyond the CPU time is the main thread waiting. The level-end frame is
// the one in which the level's save is asked for (the game's save counter moves in a frame that
// stays in a level room); the counters compare its wall time with the 99th percentile of the 600 frames before
// and the 600 after it:
//   end_frame_ms, next_frame_ms  the level-end frame and the one after it
//   p99_ms, max_ms               the 99th percentile and the slowest of the 1,200 frames around
//   end_over_p99                 end_frame_ms / p99_ms (at most 1 when the save costs no wait)
//   end_frame_cpu_ms             the level-end frame's main-thread CPU time
//   end_save_script_ms           its wall time in the game's save script (the saved text built,
//                                the save queued and its place judged), and its CPU time
//                                (end_save_script_cpu_ms): wall beyond it is the thread preempted
//                                or waiting
//   save_matches                 1 when the save the run left is run 29's start save byte for byte
// Run by hand: taskset -c 5 build/optimised/game_bench --benchmark_filter=LevelEndSave
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "bench/game/GameBench.h"
#include "tools/RunSupport/GameRun.h"
#include "tools/RunSupport/ReplayRecord.h"
#include "tools/RunSupport/TempFolder.h"

extern char** environ;

namespace {

constexpr int kRun = 28;
constexpr int kAround = 600;
constexpr auto kSlowWrite = std::chrono::milliseconds(200);

// The wall time the level-end frame spent in the game's save script (building the saved text,
// queueing the save and making its new file), summed over the frame.
double g_saveScriptMs = 0;
double g_saveScriptCpuMs = 0;
using ScriptEntry = ScriptValue* (*)(CInstance*, CInstance*, ScriptValue*, int, ScriptValue**);
ScriptValue* TimedOutputFile(CInstance* self, CInstance* other, ScriptValue* result, int argc, ScriptValue** args) {
  const auto start = std::chrono::steady_clock::now();
  const int64_t startCpu = bench::ThreadCpuNs();
  auto* const original = reinterpret_cast<ScriptEntry>(GameRun_OriginalEntry("ozl_Script_UserData_OutputFile"));
  ScriptValue* const answer = original(self, other, result, argc, args);
  g_saveScriptMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  g_saveScriptCpuMs += static_cast<double>(bench::ThreadCpuNs() - startCpu) * 1e-6;
  return answer;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string TwoDigits(int n) {
  char text[12];  // any int, sign included
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// The p-quantile of values (nearest rank).
double Quantile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(p * static_cast<double>(values.size()));
  return values[std::min(values.size() - 1, at)];
}

struct Played {
  std::vector<double> frameMs;  // wall time of each frame, from the first
  std::vector<double> cpuMs;    // the main thread's CPU time of each frame
  int endFrame = -1;            // index into frameMs of the level-end frame
  double saveScriptMs = 0;      // the level-end frame's time in the save script
  double saveScriptCpuMs = 0;   // and its CPU time there
  bool saveMatches = false;
  std::string fault;
};

// Plays the run in a child process of this program and reads its report.
Played PlayInChild(int run) {
  Played played;
  int report[2];
  if (pipe(report) != 0) {
    played.fault = "no pipe";
    return played;
  }
  const std::string self = "/proc/self/exe";
  const std::string flag = "--level-end-run=" + std::to_string(run) + ":" + std::to_string(report[1]);
  char* arguments[] = {const_cast<char*>(self.c_str()), const_cast<char*>(flag.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, report[0]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(report[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; spawned == 0 && (n = read(report[0], chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
  close(report[0]);
  if (spawned != 0) {
    played.fault = "the run's process did not start";
    return played;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word == "fault") {
      std::getline(in, played.fault);
      return played;
    }
    if (word == "f") {
      double ms = 0, cpu = 0;
      in >> ms >> cpu;
      played.frameMs.push_back(ms);
      played.cpuMs.push_back(cpu);
    } else if (word == "end") {
      in >> played.endFrame >> played.saveScriptMs >> played.saveScriptCpuMs;
    } else if (word == "save") {
      int matches = 0;
      in >> matches;
      played.saveMatches = matches == 1;
    }
  }
  if (played.endFrame < 0)
    played.fault = "no level-end save in the run (" + std::to_string(played.frameMs.size()) + " frames)";
  return played;
}

void BM_LevelEndSave(benchmark::State& state) {
  Played played;
  for (auto _ : state) {
    played = PlayInChild(kRun);
    if (!played.fault.empty()) {
      gamebench::Fail(state, played.fault);
      return;
    }
    state.SetIterationTime(played.frameMs[size_t(played.endFrame)] * 1e-3);
  }
  const int end = played.endFrame;
  const int first = std::max(0, end - kAround);
  const int last = std::min(static_cast<int>(played.frameMs.size()) - 1, end + kAround);
  std::vector<double> around;
  for (int i = first; i <= last; ++i) {
    if (i != end) around.push_back(played.frameMs[size_t(i)]);
  }
  const double endMs = played.frameMs[size_t(end)];
  const double p99 = Quantile(around, 0.99);
  state.counters["end_frame_ms"] = endMs;
  state.counters["next_frame_ms"] =
      end + 1 < static_cast<int>(played.frameMs.size()) ? played.frameMs[size_t(end + 1)] : 0;
  state.counters["p99_ms"] = p99;
  state.counters["max_ms"] = Quantile(around, 1.0);
  state.counters["frames_around"] = static_cast<double>(around.size());
  state.counters["end_over_p99"] = endMs / p99;
  state.counters["end_frame_cpu_ms"] = played.cpuMs[size_t(end)];
  state.counters["end_save_script_ms"] = played.saveScriptMs;
  state.counters["end_save_script_cpu_ms"] = played.saveScriptCpuMs;
  state.counters["save_matches"] = played.saveMatches ? 1 : 0;
}
BENCHMARK(BM_LevelEndSave)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int gamebench::PlayLevelEndRun(const char* what) {
  int run = 0, fd = -1;
  if (std::sscanf(what, "%d:%d", &run, &fd) != 2 || fd < 0) return 2;
  FILE* const out = fdopen(fd, "w");
  if (!out) return 2;
  const auto fail = [&](const std::string& why) {
    std::fprintf(out, "fault %s\n", why.c_str());
    std::fclose(out);
    return 1;
  };
  const std::string record = std::string(REPLAY_DIR) + "/run" + TwoDigits(run) + ".rec.gz";
  std::string bytes, error;
  if (!ReplayRecord_ReadGz(record, &bytes, &error)) return fail(error);
  TempFolder folder;
  const std::string file = folder.At("playback.rec");
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  GameRunOptions options;
  options.startSave = ReadFile(std::string(REPLAY_DIR) + "/" + TwoDigits(run) + ".sav");
  if (options.startSave.empty()) return fail("no start save");
  options.arguments = {"-playback", file};
  options.dataHome = folder.At("data");
  options.frameLimit = ReplayRecord_Steps(bytes) + 120;
  // The slow writer: every file of an asynchronous save takes 200 ms to write.
  AsyncSaveLoad_SetWriterHook([](const char*) { std::this_thread::sleep_for(kSlowWrite); });
  options.entries = {{"ozl_Script_UserData_OutputFile", reinterpret_cast<void*>(&TimedOutputFile)}};
  std::vector<double> frameMs, cpuMs;
  int endFrame = -1;
  double endSaveMs = 0, endSaveCpuMs = 0;
  double counter = -1;
  int lastRoom = -1;
  std::string savePath;
  auto last = std::chrono::steady_clock::now();
  int64_t lastCpu = bench::ThreadCpuNs();
  GameRun_Play(options, [&](int frame) {
    const auto now = std::chrono::steady_clock::now();
    frameMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    cpuMs.push_back(static_cast<double>(bench::ThreadCpuNs() - lastCpu) * 1e-6);
    if (frame == 1) savePath = GameRun_SaveFilePath();
    const double saves = GameRun_GlobalReal(kGlobal_fileSaveCounter);
    const int room = GameRun_Room();
    // A save in a frame that stays in a level room (the menus' save on leaving for the level
    // comes in the frame that enters it).
    if (endFrame < 0 && counter >= 0 && saves > counter && room == lastRoom && room >= res::opening_level &&
        room <= res::panicRoom) {
      endFrame = static_cast<int>(frameMs.size()) - 1;
      endSaveMs = g_saveScriptMs;
      endSaveCpuMs = g_saveScriptCpuMs;
    }
    counter = saves;
    lastRoom = room;
    g_saveScriptMs = 0;
    g_saveScriptCpuMs = 0;
    lastCpu = bench::ThreadCpuNs();
    last = std::chrono::steady_clock::now();
    return true;
  });
  for (size_t i = 0; i < frameMs.size(); ++i) std::fprintf(out, "f %.4f %.4f\n", frameMs[i], cpuMs[i]);
  std::fprintf(out, "end %d %.4f %.4f\n", endFrame, endSaveMs, endSaveCpuMs);
  const std::string next = ReadFile(std::string(REPLAY_DIR) + "/" + TwoDigits(run + 1) + ".sav");
  std::fprintf(out, "save %d\n", !next.empty() && ReadFile(savePath) == next ? 1 : 0);
  std::fclose(out);
  return 0;
}
