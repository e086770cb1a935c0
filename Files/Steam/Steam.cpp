#include "Files/Steam/Steam.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() { NotBuilt_Say("STEAM", "the Steam service", "it never starts"); }
}  // namespace

void Steam_Shutdown() { SayNotBuilt(); }
