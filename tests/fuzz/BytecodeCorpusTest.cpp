// Replays the bytecode fuzzer's kept inputs: each a unit refused by the check or run to its end,
// as the plain rules read it and again under the wide rules (the fuzz target runs both).
#include <gtest/gtest.h>

#include "Files/Debug/DebugModule.h"
#include "Files/Debug/Debugger.h"
#include "Support/BytecodeUnitRun.h"
#include "Support/BytecodeWideRun.h"
#include "Support/CorpusReplay.h"

namespace {

TEST(BytecodeCorpusTest, EveryKeptUnitIsRefusedOrRunsToItsEnd) { ReplayCorpus(BYTECODE_CORPUS, BytecodeUnitRun_Once); }

// The same units with a debugger attached whose pauses return at once (a unit may hold a break
// word of its own): the run loop under the debugger's checks meets whatever the check accepts.
TEST(BytecodeCorpusTest, EveryKeptUnitRunsToItsEndUnderTheDebugger) {
  const DebugPauseHook pause = Debug_SetPauseHook([](const char*) {});
  const Debug_StepState step = g_DebugStep;
  g_DebugAttached = true;
  ReplayCorpus(BYTECODE_CORPUS, BytecodeUnitRun_Once);
  g_DebugAttached = false;
  g_DebugStep = step;
  Debug_SetPauseHook(pause);
}

// Under the wide rules: try hooks and throws, the object model, a real self, and runs under the
// debugger whose watches are evaluated before the run, at its pauses and from inside it.
TEST(BytecodeCorpusTest, EveryKeptUnitRunsToItsEndUnderTheWideRules) {
  ReplayCorpus(BYTECODE_CORPUS, BytecodeWideRun_Once);
}

}  // namespace
