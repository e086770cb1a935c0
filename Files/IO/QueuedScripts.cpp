#include "Files/IO/QueuedScripts.h"

#include "Files/Support/NotBuilt.h"

void Async_RunQueuedScripts() {
  NotBuilt_Say("ASYNC", "the queue of script calls from other threads", "no queued script call runs");
}
