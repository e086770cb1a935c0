#include "Files/Function/Pellux_Functions.h"

#include "Files/Function/Pellux_AchievementCache.h"
#include "Files/Function/Pellux_Platform.h"
#include "Files/Support/NotBuilt.h"

void InitPelluxFunctions() {
  AchievementCache_Register();
  NotBuilt_Say("PELLUX", "the platform built-in library", "they are missing from the built-in table");
}

void Pellux_Tick() {
  AchievementCache_Tick();
  Pellux_PauseTick();
}

void Pellux_Finish() { AchievementCache_Write(); }
