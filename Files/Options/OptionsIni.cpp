/*
 * Overlays text settings on a struct the command line may already have filled; an absent key
 * leaves its field as it was.
 */
#include "Files/Options/OptionsIni.h"

#include <cstdlib>

namespace {

constexpr int kVertexBufferMethodCount = 3;
// The debug overlay flags word that debug mode turns on.
constexpr int kDebugOverlayFlags = 2;

// False means the key is absent and *out is untouched. Text without leading digits still counts as
// present: "12ms" gives 12, "yes" gives 0.
bool ReadInt(const IniLookup& ini, const char* section, const char* key, int* out) {
  const char* text = ini(section, key);
  if (!text) return false;
  *out = static_cast<int>(std::strtol(text, nullptr, 10));
  return true;
}

}  // namespace

void ReadOptionsIni(const IniLookup& ini, OptionsIniSettings* s) {
  int value = 0;
  if (ReadInt(ini, "Windows", "CreateTexturesOnDemand", &value)) s->createTexturesOnDemand = value != 0;
  // A value outside 0..2, such as 3, is ignored and the earlier method stays.
  if (!s->vertexBufferMethodFromCommandLine && ReadInt(ini, "Windows", "VertexBufferMethod", &value) && value >= 0 &&
      value < kVertexBufferMethodCount) {
    s->vertexBufferMethod = value;
  }
  // Skipped once manual sync is on, so the key can turn it on but cannot cancel the command line's
  // choice.
  if (!s->manualVsync && ReadInt(ini, "Windows", "AlternateSyncMethod", &value)) s->manualVsync = value != 0;
  if (!s->sleepMarginFromCommandLine && ReadInt(ini, "Windows", "SleepMargin", &value)) {
    s->sleepMarginMs = value > 0 ? value : 0;
  }
  // Each orientation is allowed unless its key is present with 0.
  if (ReadInt(ini, "DEFAULT", "OrientLandscape", &value)) s->orientLandscape = value != 0;
  if (ReadInt(ini, "DEFAULT", "OrientLandscapeFlipped", &value)) s->orientLandscapeFlipped = value != 0;
  if (ReadInt(ini, "DEFAULT", "OrientPortrait", &value)) s->orientPortrait = value != 0;
  if (ReadInt(ini, "DEFAULT", "OrientPortraitFlipped", &value)) s->orientPortraitFlipped = value != 0;
  if (ReadInt(ini, "DEFAULT", "Debug", &value)) {
    s->debugMode = value != 0;
    // Debug=0 clears debugMode but leaves the overlay word alone.
    if (value != 0) s->debugOverlayFlags = kDebugOverlayFlags;
  }
  if (ReadInt(ini, "DEFAULT", "Trace", &value)) s->trace = value != 0;
}
