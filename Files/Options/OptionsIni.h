#pragma once
// "options.ini" beside the game data: a few run settings a player or tester may adjust without
// touching the game. The command line fills the settings first (and says which it chose);
// ReadOptionsIni then applies the file's keys in the order of its sections. Main thread only.
#include <functional>

struct OptionsIniSettings {
  bool createTexturesOnDemand = false;
  int vertexBufferMethod = 0;                      // 0 single buffer, 1 several, 2 none
  bool vertexBufferMethodFromCommandLine = false;  // "-multivb" or "-novb"
  bool manualVsync = false;                        // "-manualvsync" sets it
  int sleepMarginMs = 0;
  bool sleepMarginFromCommandLine = false;  // "-sleepmargin"
  bool orientLandscape = true, orientLandscapeFlipped = true;
  bool orientPortrait = true, orientPortraitFlipped = true;
  bool debugMode = false;
  int debugOverlayFlags = 0;
  bool trace = false;
};

// The value text of a key, null when the section has no such key.
using IniLookup = std::function<const char*(const char* section, const char* key)>;

// Reads section "Windows" ("CreateTexturesOnDemand", "VertexBufferMethod", "AlternateSyncMethod",
// "SleepMargin"), then "DEFAULT" (the four orientations, "Debug", "Trace"). Values are decimal
// integers (the leading digits, 0 when there are none).
void ReadOptionsIni(const IniLookup& ini, OptionsIniSettings* settings);
