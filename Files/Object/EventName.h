#pragma once
// Event and key names: the one-line description of an event (type, subtype) that error reports
// name. Not built yet (it comes with the game world): until it is, the first call says so once
// on stderr and every event reads "<Unknown Event>".
#include <cstdint>

// The event's description; valid until the next call.
const char* Event_Description(int32_t type, int32_t subtype);
