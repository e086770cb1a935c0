#include "Files/Function/Pellux_Functions.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() { NotBuilt_Say("PELLUX", "the platform built-in library", "they are missing from the built-in table"); }
}  // namespace

void InitPelluxFunctions() { SayNotBuilt(); }
void Pellux_Tick() { SayNotBuilt(); }
void Pellux_Finish() { SayNotBuilt(); }
