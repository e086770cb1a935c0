// Script calls queued for the main thread: a ds queue of script index, argument count and
// arguments runs each call in order with no self or other under the queue's lock, and ends
// empty; a count that cannot be right drops the rest with a log line and reads nothing past the
// end; without a queue nothing is said.
#include "Files/IO/QueuedScripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Script/Script.h"
#include "Files/Support/DataStructuresQueue.h"
#include "Files/Support/Mutex.h"
#include "Support/GameDataTestSupport.h"
#include "Support/LogCapture.h"
#include "Support/ValueBuilders.h"
#include "tools/DataWriter/DataWriter.h"

namespace {

// One call as a script saw it.
struct Call {
  int script = 0;
  std::string arguments;  // each argument's text, or "real N", joined by ","
  bool noInstances = false;
  bool lockedAgainstOthers = false;
};
std::vector<Call> g_calls;

// Another thread that waits for the queue's lock from while script 2 runs; joined by the test once
// the pass is over, which it must then get.
std::thread g_contender;

// True when another thread cannot take the queue's lock while the script runs (it tries once,
// from a thread of its own, and does not wait); then starts the contender.
bool LockedAgainstOthers() {
  bool took = true;
  std::thread other([&took] {
    took = Async_ScriptCallLock().TryLock();
    if (took) Async_ScriptCallLock().Unlock();
  });
  other.join();
  g_contender = std::thread([] { CMutexLock hold(Async_ScriptCallLock()); });
  return !took;
}

template <int kScript>
ScriptValue* Recording(CInstance* self, CInstance* other, ScriptValue* result, int argc, ScriptValue** args) {
  Call call;
  call.script = kScript;
  call.noInstances = self == nullptr && other == nullptr;
  for (int i = 0; i < argc; ++i) {
    if (i) call.arguments += ",";
    const char* const text = args[i]->Kind() == VALUE_STRING ? ScriptValue_GetStringText(args[i]) : nullptr;
    call.arguments += text ? text : "real " + std::to_string(static_cast<int>(ScriptValue_GetReal(args[i])));
  }
  if (kScript == 2) call.lockedAgainstOthers = LockedAgainstOthers();
  g_calls.push_back(call);
  return result;
}

const CompiledFunctionEntry g_functions[] = {
    {"ozl_Script_s0", reinterpret_cast<void*>(&Recording<0>)},
    {"ozl_Script_s1", reinterpret_cast<void*>(&Recording<1>)},
    {"ozl_Script_s2", reinterpret_cast<void*>(&Recording<2>)},
    {"ozl_Script_s3", reinterpret_cast<void*>(&Recording<3>)},
};
CompiledGameReference* g_noRefs[] = {nullptr};
CompiledGameLink g_link = {nullptr, 0, 0, 0, 4, g_noRefs, g_noRefs, g_functions, nullptr};

class QueuedScriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CompiledGameLink_Attach(&g_link);
    DataWriter::CDataWriter w;
    w.Chunk("SCPT", [](DataWriter::CDataWriter& c) {
      DataWriter::WriteSCPT(c, {{"s0", 0}, {"s1", 1}, {"s2", 2}, {"s3", 3}});
    });
    m_scripts = w.Finish();
    const CGameChunk chunk = ChunkOf(m_scripts, "SCPT");
    ASSERT_TRUE(Script_ReadChunk(chunk.Payload(), chunk.Length(), chunk.Data(), chunk.DataSize()));
    ASSERT_TRUE(Script_Prepare(nullptr, 0, nullptr));
    m_queue = DsQueue_Create();
    g_calls.clear();
  }
  void TearDown() override {
    DsQueue_Clear(m_queue);
    Async_SetScriptCallQueue(-1);
    Script_DeleteTable();
    CompiledGameLink_Detach();
  }

  // Queues the values: a text where one is given, else the real.
  void Queue(std::initializer_list<ScriptValue> values) {
    int32_t count = 0;
    CDS_Queue* const queue = DS_GetQueues(&count)[m_queue];
    for (ScriptValue value : values) {
      queue->Enqueue(value);
      ScriptValue_FreeToUndefined(&value);
    }
    Async_SetScriptCallQueue(m_queue);
  }

  std::vector<uint8_t> m_scripts;
  int32_t m_queue = -1;
};

using value_test::Real;
using value_test::String;

TEST_F(QueuedScriptsTest, EachCallRunsWithItsArgumentsAndNoInstancesUnderTheLock) {
  const RunnerLogCapture log;
  Queue({Real(2), Real(1), String("a"), Real(-5), Real(3), Real(0)});
  Async_RunQueuedScripts();
  ASSERT_TRUE(g_contender.joinable());
  g_contender.join();  // it takes the lock once the pass lets go
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].script, 2);
  EXPECT_EQ(g_calls[0].arguments, "a");
  EXPECT_TRUE(g_calls[0].noInstances);
  EXPECT_TRUE(g_calls[0].lockedAgainstOthers) << "run under \"comsozlcallbacks\"";
  EXPECT_EQ(g_calls[1].script, 3);
  EXPECT_EQ(g_calls[1].arguments, "");
  EXPECT_TRUE(g_calls[1].noInstances);
  EXPECT_EQ(DsQueue_Size(m_queue), 0);
  EXPECT_EQ(log.Text(), "");
}

TEST_F(QueuedScriptsTest, ACountThatCannotBeRightDropsTheRest) {
  struct Case {
    const char* what;
    std::vector<ScriptValue> values;
    const char* logged;
  };
  // Each starts with a good call to script 1, which runs; then the bad one.
  Case cases[] = {
      {"negative", {Real(3), Real(-1), Real(0)}, "ASYNC: [script 3] its argument count"},
      {"not a number", {Real(3), String("x"), Real(0)}, "ASYNC: [script 3] its argument count"},
      {"above what is left", {Real(3), Real(2), String("b")}, "ASYNC: [script 3] its argument count"},
      {"missing", {Real(3)}, "ASYNC: [script 3] no argument count follows"},
      {"not a number at all", {Real(3), Real(std::nan(""))}, "ASYNC: [script 3] its argument count"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.clear();
    const RunnerLogCapture log;
    int32_t count = 0;
    CDS_Queue* const queue = DS_GetQueues(&count)[m_queue];
    for (ScriptValue value : {Real(1), Real(1), Real(7)}) queue->Enqueue(value);
    for (ScriptValue& value : c.values) {
      queue->Enqueue(value);
      ScriptValue_FreeToUndefined(&value);
    }
    Async_SetScriptCallQueue(m_queue);
    Async_RunQueuedScripts();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].script, 1);
    EXPECT_EQ(g_calls[0].arguments, "real 7");
    EXPECT_EQ(DsQueue_Size(m_queue), 0);
    EXPECT_EQ(log.Text().rfind(c.logged, 0), 0u) << log.Text();
  }
}

TEST_F(QueuedScriptsTest, NoQueueNothingSaid) {
  const RunnerLogCapture log;
  testing::internal::CaptureStderr();
  Async_SetScriptCallQueue(-1);
  Async_RunQueuedScripts();
  Async_SetScriptCallQueue(m_queue + 1000);
  Async_RunQueuedScripts();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(log.Text(), "");
  EXPECT_TRUE(g_calls.empty());
}

}  // namespace
