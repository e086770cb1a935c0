#include "Files/Run/WorldServices.h"

#include "Files/Graphics/Text.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/NotBuilt.h"

void VM_CollectGarbage() {
  if (!GameHeader_ObjectModelMode()) return;
  NotBuilt_Say("COLLECTOR", "the script object collector", "unreachable script objects are kept");
}

void Network_Poll() { NotBuilt_Say("NETWORK", "the socket poll", "no networking events are raised"); }

void GR_ResetDrawState() { GR_Text_Reset(); }
