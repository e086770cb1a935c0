// Input: the latency from a key event pushed at a random moment (by another thread) to the start
// of the first step that sees the key pressed, in a loop paced at 60 frames a second on SDL's
// offscreen driver, with the real window pump; and the step's input update with every key held
// against a plain copy of one recorded step's 3034-byte block.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Record.h"
#include "Files/IO/IO_State.h"
#include "Files/Run/RunState.h"
#include "Win32/Window.h"
#include "host/input/Input.h"
#include "host/input/null/NullInput.h"
#include "host/window/sdl/SdlWindow.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPeriod = std::chrono::microseconds(16667);
constexpr int kPushes = 120;

void BM_InputLatency(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  HostInput_UseBackend(NullInput_MakeBackend());
  auto window = SdlWindow_MakeBackend();
  if (!window->Start()) {
    state.SkipWithError("no SDL video");
    return;
  }
  HostWindow_UseBackend(std::move(window));
  MainWindow_Create(320, 240, MainWindowSettings{});
  ProcessMessages();
  IO_Init();
  IO_Update();  // the first step: what came before it does not count
  const uint32_t windowId = SDL_GetWindowID(SdlWindow_Native());

  std::vector<double> latenciesMs;
  int missedSteps = 0;
  for (auto _ : state) {
    std::atomic<int64_t> pushedAt{0};  // ns since the epoch of the clock; 0 when none waits
    std::atomic<bool> stop{false};
    std::atomic<int64_t> step{0};        // steps started so far
    std::atomic<int64_t> pushedStep{0};  // the step count when the last push was made
    std::thread pusher([&] {
      std::mt19937 random(7);
      std::uniform_int_distribution<int> pause(1000, 40000);  // microseconds
      for (int i = 0; i < kPushes && !stop; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        while (pushedAt.load() != 0 && !stop) std::this_thread::yield();
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = windowId;
        event.key.keysym.scancode = SDL_SCANCODE_A;
        event.key.keysym.sym = SDLK_a;
        pushedStep = step.load();
        pushedAt = Clock::now().time_since_epoch().count();
        SDL_PushEvent(&event);
        event.type = SDL_KEYUP;
        SDL_PushEvent(&event);
      }
    });
    auto next = Clock::now();
    while (latenciesMs.size() < size_t(kPushes)) {
      next += kPeriod;
      std::this_thread::sleep_until(next);
      ProcessMessages();
      const int64_t stepStart = Clock::now().time_since_epoch().count();
      ++step;
      IO_Update();
      const int64_t pushed = pushedAt.load();
      if (IO_KeyPressed('A') && pushed != 0) {
        latenciesMs.push_back(double(stepStart - pushed) * 1e-6);
        // The push came before this step's pump: a later step than the next one means it waited.
        if (step.load() - pushedStep.load() > 1) ++missedSteps;
        pushedAt = 0;
      }
    }
    stop = true;
    pusher.join();
  }
  std::sort(latenciesMs.begin(), latenciesMs.end());
  state.counters["median_ms"] = latenciesMs[latenciesMs.size() / 2];
  state.counters["max_ms"] = latenciesMs.back();
  state.counters["pushes_seen_after_the_next_step"] = missedSteps;
  IO_End();
  MainWindow_Destroy();
  HostWindow_Stop();
  HostInput_Stop();
}
BENCHMARK(BM_InputLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_InputUpdateEveryKeyHeld(benchmark::State& state) {
  HostInput_UseBackend(NullInput_MakeBackend());
  IO_Init();
  for (int key = 0; key < kKeyCodes; ++key) IO_OnKeyDown(key, 0, false);
  uint8_t block[kInputStateBlockBytes];
  IO_WriteStateBlock(block);
  uint8_t copy[kInputStateBlockBytes];
  bench::Compare(
      state, {"io_update", "block_copy", "step"}, 1.0, [] { IO_Update(); },
      [&] { std::memcpy(copy, block, sizeof copy); });
  IO_End();
  HostInput_Stop();
}
BENCHMARK(BM_InputUpdateEveryKeyHeld)->UseManualTime();

}  // namespace
