#pragma once
// The debugging module's one record: the breakpoint slots, the remote debugger's state and step
// state, and the queue of the asynchronous dialogs, defined once in Debugger.cpp. The profiler
// keeps its own record (Profiler.h): it sits in the core band, below this header.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "Files/Debug/DebugState.h"
#include "Files/Debug/Debugger.h"

class CInstance;
class CThread;
class DialogRequestContext;
class qxServer;

struct Breakpoint {
  uint32_t saved = 0;
  uint32_t* word = nullptr;  // null: a free slot
};

// The debugging state's part: the breakpoint slots, and the holds that keep their break words
// out of the code.
struct DebugStateModule {
  Breakpoint breakpoints[kBreakpointSlots];
  int32_t holds = 0;
};

// Everything the debugger keeps between packets.
struct DebuggerModule {
  std::unique_ptr<qxServer> server;
  bool connected = false;
  bool paused = false;
  bool pacing = true;
  float fpsSum = 0;
  int32_t fpsCount = 0;
  DebuggerSwitches switches;
  std::unique_ptr<CThread> pollThread;
  std::mutex captureLock;  // any thread may log
  std::unique_ptr<char[]> capture;
  int32_t captureLength = 0;
  std::string pendingError;
  bool hasPendingError = false;
  int32_t pickedId = -1;
  int64_t lastPing = 0;
  bool previousButton = false;
  bool raiseWanted = false;  // a window raise asked for on the poll thread
  DebugPauseHook pauseHook = nullptr;
  DebugTickHook tickHook = nullptr;
  DebugClock clock = nullptr;
  CInstance* standIn = nullptr;  // the watches' instance between frames, once made (kept for the program)
};

struct InputQueryState {
  std::deque<DialogRequestContext*> queue;  // oldest first: the front one is on screen
  std::string chosenPath;                   // the file dialogs' result
};

struct DebugModuleState {
  DebugStateModule state;
  bool attached = false;  // a remote debugger is attached
  Debug_StepState step;
  DebuggerModule debugger;
  InputQueryState dialogs;
};

extern DebugModuleState g_debugModule;

inline constexpr bool& g_DebugAttached = g_debugModule.attached;
inline constexpr Debug_StepState& g_DebugStep = g_debugModule.step;
