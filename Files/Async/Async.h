#pragma once
// Asynchronous events: finished requests (network, dialogs, libraries) queued for the
// asynchronous pass of the next step, which raises their event with a map of results. Not built
// yet: the request list and the pass come with the input and platform services; until then a
// queued event says so once on stderr and is dropped.
#include <cstdint>

// Queues a finished request carrying the ds_map `map` so that the next asynchronous pass raises
// other event `eventNumber` (60 to 75). Also handed to external libraries.
void Async_QueueEvent(int32_t map, int32_t eventNumber);
