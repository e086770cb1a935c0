/*
 * Passes the shell's start, step and shutdown on to the achievement cache, the built-in rows and
 * the pause tick, in fixed order.
 */
#include "Files/Function/Pellux_Functions.h"

#include "Files/Function/Pellux_AchievementCache.h"
#include "Files/Function/Pellux_Platform.h"
#include "Files/Function/Pellux_Rows.h"

#include "Files/javascript/ObjectModelBuiltins.h"

void InitPelluxFunctions() {
  AchievementCache_Register();
  Pellux_AddRows();
  JS_RegisterBuiltins();
}

void Pellux_Tick() {
  AchievementCache_Tick();
  Pellux_PauseTick();
}

void Pellux_Finish() { AchievementCache_Write(); }
