/*
 * Drains a ds queue in which calls lie end to end as script index, argument count and arguments,
 * and runs each in turn. g_queue is a plain index into the queue slots, so Pending looks the slot
 * up again each time. The lock is held for the whole pass, the scripts' own running time included.
 */
#include "Files/IO/QueuedScripts.h"

#include <cmath>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Runner/Error.h"
#include "Files/Script/Script.h"
#include "Files/Support/Mutex.h"

namespace {

int32_t g_queue = -1;

ScriptValue Taken() {
  ScriptValue value;
  value.i64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  return value;
}

// The queue's size, 0 when there is no queue (none set, or its handle's slot is empty).
int32_t Pending() {
  int32_t count = 0;
  CDS_Queue** const slots = DS_GetQueues(&count);
  if (g_queue < 0 || g_queue >= count || !slots[g_queue]) return 0;
  return DsQueue_Size(g_queue);
}

// The oldest value, taken out of the queue; the caller frees it.
ScriptValue Take() {
  ScriptValue value = Taken();
  DsQueue_Dequeue(g_queue, &value);
  return value;
}

// The log line comes before the clear, after which Pending would be 0.
void DropTheRest(int32_t script, const char* why) {
  g_RunnerLog->Output("ASYNC: [script %d] %s: the %d queued values left are dropped\n", script, why, Pending());
  DsQueue_Clear(g_queue);
}

}  // namespace

void Async_SetScriptCallQueue(int32_t queue) { g_queue = queue; }

CMutex& Async_ScriptCallLock() {
  static CMutex lock("comsozlcallbacks");
  return lock;
}

void Async_RunQueuedScripts() {
  CMutexLock hold(Async_ScriptCallLock());
  // A script may empty or destroy the queue: every turn asks again.
  while (Pending() > 0) {
    ScriptValue head = Take();
    const bool isCall = head.Kind() == VALUE_REAL && head.real >= 0.0;
    const double index = head.real;
    ScriptValue_FreeToUndefined(&head);
    if (!isCall) continue;
    // An index too big for the cast becomes -1 instead of being skipped, so its count and
    // arguments still leave the queue.
    const int32_t script = index < 2147483648.0 ? static_cast<int32_t>(index) : -1;

    const int32_t left = Pending();
    if (left == 0) {
      DropTheRest(script, "no argument count follows");
      break;
    }
    ScriptValue count = Take();
    // left still includes the count itself, hence the strict comparison: with 3 values left, at
    // most 2 can be arguments.
    const bool countable = count.Kind() == VALUE_REAL && count.real >= 0.0 && count.real < left;
    const int32_t n = countable ? static_cast<int32_t>(count.real) : 0;
    ScriptValue_FreeToUndefined(&count);
    if (!countable) {
      DropTheRest(script, "its argument count is not a number of the values left");
      break;
    }

    std::vector<ScriptValue> arguments;
    arguments.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) arguments.push_back(Take());
    if (!Script_IsValid(script)) {
      g_RunnerLog->Output("ASYNC: [script %d] does not exist: its queued call is skipped\n", script);
      // The arguments are already out of the queue, so they are freed here and the next turn
      // starts at the next call.
      for (ScriptValue& a : arguments) ScriptValue_FreeToUndefined(&a);
      continue;
    }
    ScriptArgumentBlock block{n, arguments.data()};
    ScriptValue result = Taken();
    if (!Script_Run(script, nullptr, nullptr, n, &result, &block)) Error_Report(VM_GetErrorText(), false);
    ScriptValue_FreeToUndefined(&result);
  }
}
