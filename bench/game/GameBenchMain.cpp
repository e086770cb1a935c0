// The game's benchmarks: the linked game starts on the null window and device with the silent
// audio device and an injected clock, and its first frame runs them. The program sits beside
// `game`, where the game's streamed music is. Run by hand, pinned to two cores:
//   taskset -c 2,3 build/optimised/game_bench
// The game draws on the recording device, paused (it then keeps nothing and costs what the null
// device costs), so that a benchmark can capture the draws of a stretch of frames. With --gl it
// draws through OpenGL on SDL's offscreen driver (llvmpipe where there is no GPU) instead.
// --level-record=NAME names the record (game/replays/NAME.rec.gz) the level benchmarks that
// take a choice play; --level-frames=FROM:COUNT the stretch of it the draw-against-floor
// benchmark captures and times (a long level on a software rasteriser takes hours whole).
// The status is non-zero when a benchmark failed, none ran, or the game never reached them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "bench/game/GameBench.h"
#include "host/gpu/recording/RecordingDevice.h"
#include "tools/RunSupport/GameRun.h"

namespace {

struct SilentConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// The runner logs its start-up and shutdown on standard output, where the benchmarks report:
// those lines go nowhere while the game starts and ends.
class CQuietStdout {
 public:
  CQuietStdout() : m_kept(dup(STDOUT_FILENO)) { Quiet(); }
  ~CQuietStdout() { Restore(); }
  void Quiet() {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  void Restore() {
    std::fflush(stdout);
    dup2(m_kept, STDOUT_FILENO);
  }

 private:
  int m_kept;
};

}  // namespace

int main(int argc, char** argv) {
  constexpr char kLevelEndRun[] = "--level-end-run=";
  if (argc == 2 && !std::strncmp(argv[1], kLevelEndRun, sizeof kLevelEndRun - 1)) {
    return gamebench::PlayLevelEndRun(argv[1] + sizeof kLevelEndRun - 1);
  }
  constexpr char kLevelRecord[] = "--level-record=";
  constexpr char kLevelFrames[] = "--level-frames=";
  GameRunOptions options;
  options.recording = true;
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && !std::strcmp(argv[i], "--gl")) {
      options.gl = true;
    } else if (i > 0 && !std::strncmp(argv[i], kLevelRecord, sizeof kLevelRecord - 1)) {
      gamebench::LevelRecordChoice() = argv[i] + sizeof kLevelRecord - 1;
    } else if (i > 0 && !std::strncmp(argv[i], kLevelFrames, sizeof kLevelFrames - 1)) {
      if (!gamebench::ParseFrameWindow(argv[i] + sizeof kLevelFrames - 1, &gamebench::LevelFramesChoice())) {
        std::fprintf(stderr, "%s: %s takes FROM:COUNT, whole numbers, COUNT 1 or more\n", argv[0], kLevelFrames);
        return 1;
      }
    } else {
      arguments.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  CQuietStdout quiet;
  size_t ran = 0;
  bool reached = false;
  const int status = GameRun_Play(options, [&](int) {
    reached = true;
    static SilentConsole s_silent;
    tagIConsole* const log = g_RunnerLog;
    g_RunnerLog = &s_silent;
    if (auto* const device = dynamic_cast<CRecordingDevice*>(GR_D3D_Device())) {
      device->ClearRecord();
      device->SetPaused(true);
    }
    quiet.Restore();
    ran = benchmark::RunSpecifiedBenchmarks();
    quiet.Quiet();
    g_RunnerLog = log;
    return false;
  });
  benchmark::Shutdown();
  if (!reached) {
    std::fprintf(stderr, "%s: the game did not run its first frame (status %d): no benchmark ran\n", argv[0], status);
    return status != 0 ? status : 1;
  }
  if (ran == 0) return 1;  // the library has said that no benchmark matched
  if (gamebench::AnyFailed()) return 1;
  return status;
}
