// Start-up as a player meets it: `game` (the program beside this one) started as a process, with
// its default options, from the exec to its first presented frame. Two devices: the null window
// and device (BM_GameStartupNull), and OpenGL in an SDL window on SDL's offscreen driver
// (llvmpipe where there is no GPU; BM_GameStartupGL); audio on the silent device, no input
// device, a save area of its own in a fresh folder (the first run of a process makes it; only
// the runs after it are timed).
//
// The moment of the first present is read from outside through the game's own input recording
// ("-record" into a pipe): the game writes one block a step, at the start of the step, so the
// first block marks the start of the first step and the second one the start of the second step,
// which comes after the first frame's present and the wait of the second frame. The figure is the
// second block's time: an upper bound on the first present, less than a frame above it.
//
// Counters, each "<name>_min", "_med" and "_max" over the iterations, in seconds:
//   first_frame  exec to the second step (the first frame presented before it)
//   first_step   exec to the first step's start
//   loaded       exec to "Run_Start" (the game data loaded and prepared)
//   cpu          the process's CPU time (all threads, user and system) up to the second step
//   (GL) menu_peak_mib: peak resident memory (VmHWM) in MiB a second after the title menu was
//   built ("ShowMainLogoAndCat" in the log), from one run to the menu after the timed runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Files/IO/IO_Record.h"
#include "bench/game/GameBench.h"
#include "tools/RunSupport/TempFolder.h"

extern char** environ;

namespace {

using namespace gamebench;

// Generous: a start that has not got there by then hangs.
constexpr double kWatchdogSeconds = 60;

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The game program: beside this one.
std::string GameProgram() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "game";
  std::string self(path, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + "game";
}

// What one start saw, in seconds after the exec; a negative time: not seen.
struct StartTimes {
  double firstStep = -1;
  double firstFrame = -1;
  double loaded = -1;
  double menu = -1;
  double cpu = 0;
  double peakMiB = 0;
  std::string error;
};

// Peak resident memory of a running process, in MiB (0 when it cannot be read).
double PeakMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The last lines of a log.
std::string Tail(const std::string& text) { return text.substr(text.size() > 300 ? text.size() - 300 : 0); }

// One start of the game in `folder` (its save area and the recording pipe). toMenu: the run goes
// on to the title menu and reads the peak memory there; otherwise it is killed at the second step.
StartTimes StartOnce(const TempFolder& folder, bool gl, bool toMenu) {
  StartTimes times;
  const std::string fifo = folder.At("steps.rec");
  unlink(fifo.c_str());
  if (mkfifo(fifo.c_str(), 0600) != 0) {
    times.error = "no pipe for the recording";
    return times;
  }
  // Opened before the game opens it for writing, which then does not wait for a reader.
  const int steps = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  int out[2];
  if (steps < 0 || pipe(out) != 0) {
    times.error = "no pipe";
    return times;
  }
  const std::string home = folder.At("home");
  mkdir(home.c_str(), 0700);
  std::vector<std::string> variables = {
      "QUORVEL_WINDOW=" + std::string(gl ? "sdl" : "null"),
      "QUORVEL_GPU=" + std::string(gl ? "gl" : "null"),
      "QUORVEL_AUDIO=silent",
      "QUORVEL_INPUT=null",
      "SDL_VIDEODRIVER=offscreen",
      "HOME=" + home,
      "XDG_DATA_HOME=" + home + "/data",
      "XDG_CONFIG_HOME=" + home + "/config",
  };
  for (char** at = environ; *at; ++at) {
    const std::string variable = *at;
    const std::string name = variable.substr(0, variable.find('='));
    bool replaced = false;
    for (const std::string& own : variables) replaced |= own.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) variables.push_back(variable);
  }
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  const std::string program = GameProgram();
  std::string record = "-record";
  std::string fifoArgument = fifo;
  char* arguments[] = {const_cast<char*>(program.c_str()), record.data(), fifoArgument.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, steps);
  pid_t pid = -1;
  const double start = Now();
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    close(steps);
    times.error = "cannot start " + program;
    return times;
  }

  size_t stepBytes = 0;
  std::string text;
  bool outOpen = true;
  double menuPeakAt = -1;
  while (Now() - start < kWatchdogSeconds) {
    pollfd fds[2] = {{steps, POLLIN, 0}, {out[0], POLLIN, 0}};
    poll(fds, outOpen ? 2 : 1, 50);
    const double at = Now() - start;
    char chunk[8192];
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(steps, chunk, sizeof chunk);
      if (n > 0) {
        if (stepBytes == 0) times.firstStep = at;
        // The first byte past the first block: the second step has begun.
        if (stepBytes <= static_cast<size_t>(kInputStateBlockBytes) &&
            stepBytes + static_cast<size_t>(n) > static_cast<size_t>(kInputStateBlockBytes)) {
          times.firstFrame = at;
        }
        stepBytes += static_cast<size_t>(n);
      }
    }
    if (outOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
      const ssize_t n = read(out[0], chunk, sizeof chunk);
      if (n <= 0) {
        outOpen = false;
      } else {
        text.append(chunk, static_cast<size_t>(n));
        if (times.loaded < 0 && text.find("Run_Start\n") != std::string::npos) times.loaded = at;
        if (times.menu < 0 && text.find("ShowMainLogoAndCat=") != std::string::npos) {
          times.menu = at;
          menuPeakAt = at + 1.0;
        }
      }
    }
    if (!toMenu && times.firstFrame >= 0) break;
    if (toMenu && menuPeakAt >= 0 && at >= menuPeakAt) {
      times.peakMiB = PeakMiB(pid);
      break;
    }
    if (!outOpen && fds[0].revents & POLLHUP) break;  // the game ended
  }
  // Killed where it stands (the time runs are over; nothing of the save area matters).
  kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  times.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  close(out[0]);
  close(steps);
  unlink(fifo.c_str());
  if (times.firstFrame < 0) times.error = "no second step within the watchdog's time; the log ends: " + Tail(text);
  if (toMenu && times.peakMiB <= 0) times.error = "no title menu within the watchdog's time";
  return times;
}

void StartupBench(benchmark::State& state, bool gl) {
  TempFolder folder;
  // The first start makes the save area; it is not timed.
  const StartTimes first = StartOnce(folder, gl, false);
  if (!first.error.empty()) {
    gamebench::Fail(state, first.error);
    for (auto _ : state) {
    }
    return;
  }
  std::vector<double> firstFrame, firstStep, loaded, cpu;
  for (auto _ : state) {
    const StartTimes times = StartOnce(folder, gl, false);
    if (!times.error.empty()) {
      gamebench::Fail(state, times.error);
      break;
    }
    state.SetIterationTime(times.firstFrame);
    firstFrame.push_back(times.firstFrame);
    firstStep.push_back(times.firstStep);
    loaded.push_back(times.loaded);
    cpu.push_back(times.cpu);
  }
  ReportSpread(state, "first_frame", firstFrame, 1);
  ReportSpread(state, "first_step", firstStep, 1);
  ReportSpread(state, "loaded", loaded, 1);
  ReportSpread(state, "cpu", cpu, 1);
  if (gl) {
    const StartTimes menu = StartOnce(folder, gl, true);
    if (menu.error.empty()) state.counters["menu_peak_mib"] = menu.peakMiB;
  }
}

void BM_GameStartupNull(benchmark::State& state) { StartupBench(state, false); }
void BM_GameStartupGL(benchmark::State& state) { StartupBench(state, true); }

BENCHMARK(BM_GameStartupNull)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameStartupGL)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
