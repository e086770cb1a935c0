/*
 * Reports the first queued event on stderr and drops it; later ones are dropped silently.
 */
#include "Files/Async/Async.h"

#include <cstdio>

void Async_QueueEvent(int32_t map, int32_t eventNumber) {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "ASYNC: asynchronous events are not built yet; event %d with map %d is dropped\n", eventNumber, map);
}
