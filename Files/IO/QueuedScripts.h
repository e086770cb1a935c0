#pragma once
// Script calls that other threads queue (external libraries' callbacks) for the main thread: a ds
// queue of calls, each a script index, an argument count and that many arguments. The
// asynchronous pass runs them under the lock "comsozlcallbacks" before anything else. Nothing in
// the engine makes the queue yet: until something hands one in, there is none and the pass does
// nothing. Main thread only, but for the lock, which a thread adding calls takes too.
#include <cstdint>

class CMutex;

// Runs every call queued so far, in order, with no self and no other instance; a script that
// ends in a run-time error has its text reported, and the next call runs. A head that is not a
// real of 0 or more is skipped. A count that is not a real, is negative or is more than the
// values left drops the rest of the queue with an "ASYNC:" line on the runner log: no call is
// made from values that belong to another.
void Async_RunQueuedScripts();

// The ds queue the calls are read from (-1: none). A queue that no longer exists is none.
void Async_SetScriptCallQueue(int32_t queue);
// The lock the queue is read under.
CMutex& Async_ScriptCallLock();
