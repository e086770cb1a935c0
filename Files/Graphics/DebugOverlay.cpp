// Frame timing, the frame-rate statistics and the overlay's mouse input; the drawing is in
// DebugOverlayDraw.cpp.
#include "Files/Graphics/DebugOverlay.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

#include "Files/Code/Console.h"
#include "Files/Graphics/DebugOverlayState.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/EmbeddedImageData.h"
#include "Files/Graphics_API/EmbeddedImages.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Mouse.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Timing.h"
#include "Platform/Saturate.h"
#include "Win32/Window.h"

DebugOverlayState g_overlay;

namespace {

constexpr uint32_t kTotalColour = 0xFF000080;
constexpr int32_t kStatsWarmUpFrames = 100;  // frames before the statistics start to move
constexpr int32_t kStartMinimum = INT32_MAX;
constexpr int32_t kStartMaximum = INT32_MIN;
constexpr int32_t kStartAverage = 30;
constexpr int32_t kGridCells = 10;

// A click-sequence entry: cell x (bits 0-7), cell y (bits 8-15), tolerance (bits 16-23).
constexpr uint32_t Cell(uint32_t x, uint32_t y, uint32_t tolerance) { return x | (y << 8) | (tolerance << 16); }
// The banner opens after the four corners, then the centre, then the top corners again.
constexpr std::array<uint32_t, 7> kOpenSequence = {Cell(0, 0, 1), Cell(9, 0, 1), Cell(9, 9, 1), Cell(0, 9, 1),
                                                   Cell(5, 5, 1), Cell(0, 0, 1), Cell(9, 0, 1)};
// The menu opens after a walk down the left edge and along the bottom.
constexpr std::array<uint32_t, 8> kMenuSequence = {Cell(0, 0, 1), Cell(0, 3, 1), Cell(0, 6, 1), Cell(0, 9, 1),
                                                   Cell(3, 9, 1), Cell(6, 9, 1), Cell(9, 9, 1), Cell(5, 5, 2)};

void CloseOpenSpans(int64_t now) {
  while (g_overlay.openCount > 0) g_overlay.spans[g_overlay.open[--g_overlay.openCount]].end = now;
  g_overlay.refusedOpen = 0;
}

// Frame time of the span "Total" plus the present; the frame rate saturates for a frame time of
// zero or less (a clock that did not move) and is 0 for NaN.
void MeasureFrame() {
  const TimingSpan& total = g_overlay.spans[0];
  const int64_t frameTime = (total.end - total.start) + LastPresentTime;
  g_overlay.fpsReal = 1000000.0f / static_cast<float>(frameTime);
  g_overlay.fps = Saturate_ToInt32(g_overlay.fpsReal);
  FrameRateStats& s = g_overlay.stats;
  if (s.framesCounted > kStatsWarmUpFrames) {
    s.minimum = std::min(s.minimum, g_overlay.fps);
    s.maximum = std::max(s.maximum, g_overlay.fps);
    s.average = static_cast<int32_t>((int64_t{s.average} + g_overlay.fps) / 2);
  }
  if (s.framesCounted < INT32_MAX) ++s.framesCounted;
}

bool StepSequence(int32_t& step, const uint32_t* sequence, int32_t count) {
  const int32_t width = std::max(g_DefaultWindowSize.width, 1);
  const int32_t height = std::max(g_DefaultWindowSize.height, 1);
  const int32_t cx = Saturate_ToInt32(static_cast<double>(g_overlay.mouseX) / width * kGridCells);
  const int32_t cy = Saturate_ToInt32(static_cast<double>(g_overlay.mouseY) / height * kGridCells);
  // A click beyond the grid neither advances nor resets the sequence.
  if (cx < 0 || cx >= kGridCells || cy < 0 || cy >= kGridCells) return false;
  if (step < 0 || step >= count) step = 0;
  const uint32_t e = sequence[step];
  const int32_t ex = static_cast<int32_t>(e & 0xFF);
  const int32_t ey = static_cast<int32_t>((e >> 8) & 0xFF);
  const int32_t tolerance = static_cast<int32_t>((e >> 16) & 0xFF);
  if (std::abs(cx - ex) > tolerance || std::abs(cy - ey) > tolerance) {
    step = 0;
    return false;
  }
  if (++step < count) return false;
  step = 0;
  return true;
}

// The mouse in room units: the room's size, or view 0's port when views are on and it is shown.
void ReadOverlayMouse() {
  int32_t wx = 0, wy = 0;
  IO_GetWindowMouse(0, &wx, &wy);
  int64_t a = 0, b = 0;
  if (const CRoom* room = g_RunRoom) {
    a = room->m_width;
    b = room->m_height;
    if (room->m_viewsEnabled && room->m_views[0].visible) {
      a = room->m_views[0].wport;
      b = room->m_views[0].hport;
    }
  }
  const int64_t width = std::max(WindowSize.width, 1);
  const int64_t height = std::max(WindowSize.height, 1);
  g_overlay.mouseX = Saturate_ToInt32(static_cast<double>(wx * a / width));
  g_overlay.mouseY = Saturate_ToInt32(static_cast<double>(wy * b / height));
}

}  // namespace

// ---- Timing ---------------------------------------------------------------------------------

void DebugOverlay_Init() {
  g_overlay.openCount = 0;
  g_overlay.refusedOpen = 0;
  g_overlay.active = false;
  if (!g_overlay.fontTexture) g_overlay.fontTexture = GR_CreateEmbeddedTexture(kEmbeddedDebugFontImage);
}

void DebugTimer_StartFrame() {
  g_overlay.openCount = 0;
  g_overlay.refusedOpen = 0;
  g_overlay.active = true;
  g_overlay.frameStart = Timing_Time();
  g_overlay.spanCount = 0;
  GR_D3D_ResetTextureChangeCount();
  GR_Batch_ResetDrawCalls();
  DebugTimer_Begin(kTotalColour, "Total");
}

void DebugTimer_Begin(uint32_t colour, const char* name) {
  if (!g_overlay.active) DebugTimer_StartFrame();
  if (g_overlay.spanCount >= kTimingMaxSpans) {
    // Its End must close nothing, not the span around it.
    ++g_overlay.refusedOpen;
    return;
  }
  const int32_t index = g_overlay.spanCount++;
  g_overlay.spans[index] = TimingSpan{Timing_Time(), 0, colour, name};
  g_overlay.open[g_overlay.openCount++] = index;
}

void DebugTimer_End() {
  if (g_overlay.refusedOpen > 0) {
    --g_overlay.refusedOpen;
    return;
  }
  if (g_overlay.openCount == 0) return;
  g_overlay.spans[g_overlay.open[--g_overlay.openCount]].end = Timing_Time();
}

void DebugOverlay_EndFrame() {
  if (!g_overlay.active) DebugTimer_StartFrame();
  // Every span still open ends with the frame, so "Total" always has its end.
  CloseOpenSpans(Timing_Time());
  MeasureFrame();
  g_overlay.frameTextureChanges = GR_D3D_TextureChangeCount();
  g_overlay.frameBatches = GR_Batch_DrawCalls();
  DebugOverlay_HandleInput();
  DebugOverlay_DrawFrame();
  g_overlay.active = false;
}

void DebugOverlay_PrintFPSStats() {
  const char* const ruler = "---------------------------------------------------------------\n";
  const FrameRateStats& s = g_overlay.stats;
  g_RunnerLog->Output("%s", ruler);
  g_RunnerLog->Output("minFPS, maxFPS, avgFPS\n");
  g_RunnerLog->Output("%d, %d, %d\n", s.minimum, s.maximum, s.average);
  g_RunnerLog->Output("%s", ruler);
}

int32_t DebugTimer_SpanCount() { return g_overlay.spanCount; }
const TimingSpan& DebugTimer_Span(int32_t index) { return g_overlay.spans[static_cast<size_t>(index)]; }
int32_t DebugTimer_OpenCount() { return g_overlay.openCount; }
float DebugOverlay_FpsReal() { return g_overlay.fpsReal; }
FrameRateStats DebugOverlay_Stats() { return g_overlay.stats; }

void DebugOverlay_FreeFont() {
  if (g_overlay.fontTexture) GR_D3D_FreeTexture(g_overlay.fontTexture);
  g_overlay.fontTexture = nullptr;
}

void DebugOverlay_Reset() {
  DebugOverlay_FreeFont();
  g_overlay.active = false;
  g_overlay.spanCount = 0;
  g_overlay.openCount = 0;
  g_overlay.refusedOpen = 0;
  g_overlay.fpsReal = 0.0f;
  g_overlay.fps = 0;
  g_overlay.stats = FrameRateStats{0, kStartMinimum, kStartMaximum, kStartAverage};
  g_overlay.openStep = 0;
  g_overlay.menuStep = 0;
}

// ---- Input ----------------------------------------------------------------------------------

void DebugOverlay_HandleInput() {
  ReadOverlayMouse();
  if (!IO_MouseButtonReleased(1, 0)) return;
  uint32_t& flags = g_RunOptions.debugOverlayFlags;
  const int32_t mx = g_overlay.mouseX;
  const int32_t my = g_overlay.mouseY;
  if (!(flags & kOverlayBanner)) {
    if (StepSequence(g_overlay.openStep, kOpenSequence.data(), static_cast<int32_t>(kOpenSequence.size())))
      flags |= kOverlayBanner;
    return;
  }
  const int32_t w = g_DefaultWindowSize.width;
  if (w - 80 < mx && mx < w - 16 && 81 <= my && my <= 95) flags &= ~(kOverlayBanner | kOverlayMenu);
  if (!(flags & kOverlayMenu)) {
    if (StepSequence(g_overlay.menuStep, kMenuSequence.data(), static_cast<int32_t>(kMenuSequence.size())))
      flags |= kOverlayMenu;
  } else if (11 <= mx && mx <= 73 && 11 <= my && my <= 25) {
    flags ^= kOverlayGraph;
  } else if (10 < mx && mx < 74 && 30 < my && my < 46) {
    flags ^= kOverlayAudio;
  }
}
