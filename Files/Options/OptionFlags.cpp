/*
 * One unsynchronised word, zero at start and replaced whole on each store, backs every query.
 */
#include "Files/Options/OptionFlags.h"

namespace {
uint32_t g_optionFlags = 0;
}  // namespace

bool Option_IsSet(GameOptionFlag flag) { return (g_optionFlags & flag) != 0; }
uint32_t Option_Flags() { return g_optionFlags; }
void Option_SetFlags(uint32_t flags) { g_optionFlags = flags; }
