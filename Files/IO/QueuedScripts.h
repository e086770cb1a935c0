#pragma once
// Script calls that other threads queue (external libraries' callbacks) for the main thread: the
// asynchronous pass runs them under the script-callback lock at its start. Not built yet (they
// come with the input and platform services): until then no call is ever queued, and the first
// run says so once on stderr.

void Async_RunQueuedScripts();
