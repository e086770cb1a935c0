#include "Files/Object/EventName.h"

#include "Files/Support/NotBuilt.h"

const char* Event_Description(int32_t /*type*/, int32_t /*subtype*/) {
  NotBuilt_Say("EVENTNAME", "event and key naming", "error reports name every event \"<Unknown Event>\"");
  return "<Unknown Event>";
}
