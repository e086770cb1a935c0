#pragma once
// The debug overlay's module record, shared by its timing (DebugOverlay.cpp) and its drawing
// (DebugOverlayDraw.cpp); nothing else includes it.
#include <cstdint>

#include "Files/Graphics/DebugOverlay.h"

struct Texture;

struct DebugOverlayState {
  bool active = false;  // a frame's timing has started
  int64_t frameStart = 0;
  TimingSpan spans[kTimingMaxSpans] = {};
  int32_t spanCount = 0;
  // Open spans by index, innermost last: as deep as spans can be recorded, so any nesting holds.
  int32_t open[kTimingMaxSpans] = {};
  int32_t openCount = 0;
  int32_t refusedOpen = 0;  // Begins refused past the limit whose End has not come yet
  float fpsReal = 0.0f;
  int32_t fps = 0;
  FrameRateStats stats{0, INT32_MAX, INT32_MIN, 30};
  int32_t frameTextureChanges = 0;
  int32_t frameBatches = 0;
  Texture* fontTexture = nullptr;  // embedded image 15, made when the device starts
  int32_t mouseX = 0;              // the mouse in room units (DebugOverlay_HandleInput)
  int32_t mouseY = 0;
  int32_t openStep = 0;  // progress through the click sequence that opens the banner
  int32_t menuStep = 0;  // and the one that opens the menu
};
extern DebugOverlayState g_overlay;

// The overlay's part of the frame end: graph and fps line, banner and menu, audio listings.
void DebugOverlay_DrawFrame();
