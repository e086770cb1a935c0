#include "Files/Networking/Network.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() { NotBuilt_Say("NETWORK", "networking", "no socket opens and its built-ins are missing"); }
}  // namespace

void Network_CloseAllSockets() { SayNotBuilt(); }
void InitNetworkFunctions() { SayNotBuilt(); }
