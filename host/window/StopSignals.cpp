// The runner's stop signals: SIGINT, SIGTERM and SIGHUP become one Close message of the window,
// which every back end's pump delivers, so a stopped run still ends through its shutdown.
#include <csignal>

#include <atomic>

#include "Files/Code/Console.h"
#include "host/window/Window.h"

namespace {

struct StopSignal {
  int number;
  const char* name;
};
constexpr StopSignal kStopSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// Written by the handlers: lock-free atomics are what a handler may touch, from any thread.
std::atomic<bool> g_requested{false};  // a stop signal came since the handlers were installed
std::atomic<int> g_pending{0};         // ... and its number while its Close is not delivered yet
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

const char* SignalName(int number) {
  for (const StopSignal& stop : kStopSignals) {
    if (stop.number == number) return stop.name;
  }
  return "?";
}

void OnStopSignal(int signalNumber) {
  if (g_requested.exchange(true)) {
    // The second one: the user means it. The signal's own default action ends the process
    // once this handler returns (the signal is blocked until then).
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    return;
  }
  g_pending.store(signalNumber);
}

}  // namespace

void HostWindow_CatchStopSignals() {
  g_requested.store(false);
  g_pending.store(0);
  struct sigaction action = {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const StopSignal& stop : kStopSignals) sigaction(stop.number, &action, nullptr);
}

bool HostWindow_TakeStopRequest() {
  const int number = g_pending.exchange(0);
  if (number == 0) return false;
  g_RunnerLog->Output("WINDOW: [%s] received; closing the window\n", SignalName(number));
  return true;
}

bool HostWindow_StopPending() { return g_pending.load() != 0; }
