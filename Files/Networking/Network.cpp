#include "Files/Networking/Network.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() { NotBuilt_Say("NETWORK", "networking", "no socket opens"); }
}  // namespace

void Network_CloseAllSockets() { SayNotBuilt(); }
