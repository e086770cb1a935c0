#pragma once
// Frame timing and the debug overlay. Every frame is measured: named, coloured spans nest inside
// a "Total" span from scene begin to scene end, and the frame time (with the last present) gives
// fps_real and the run's minimum, maximum and average frame rate, printed at shutdown. On top of
// the frame the overlay draws, by the bits of g_RunOptions.debugOverlayFlags, a bar graph of the
// spans with an fps line (2), a banner with a CLOSE button (1), a menu of switches (8) and the
// audio listings (0x10 sources, 0x20 the sync group), with its own text in the debug font.
// Main thread only. Times are 64-bit microseconds of Timing_Time.
#include <cstdint>

// Bits of the overlay's flag word.
constexpr uint32_t kOverlayBanner = 0x1;
constexpr uint32_t kOverlayGraph = 0x2;
constexpr uint32_t kOverlayMenu = 0x8;
constexpr uint32_t kOverlayAudio = 0x10;
constexpr uint32_t kOverlaySyncGroup = 0x20;

// At most this many spans are recorded in one frame; later ones are neither recorded nor opened.
constexpr int32_t kTimingMaxSpans = 1024;

struct TimingSpan {
  int64_t start;
  int64_t end;       // 0 while open
  uint32_t colour;   // 0xAABBGGRR: the script colour with an alpha byte on top
  const char* name;  // not owned
};

// ---- Timing ---------------------------------------------------------------------------------

// Called when the device starts: empties the open spans, makes the overlay's font texture from
// embedded image 15 when there is none yet, and stops the frame's timing.
void DebugOverlay_Init();
// Starts a frame's timing (scene begin): no spans, the per-frame counters zero, "Total" opened.
void DebugTimer_StartFrame();
// Opens a span; starts the frame's timing first when none is running.
void DebugTimer_Begin(uint32_t colour, const char* name);
// Closes the innermost open span; nothing when none is open, and nothing for a Begin that was
// refused because the frame's spans were full.
void DebugTimer_End();
// Scene end: closes the innermost span, measures the frame, updates the statistics, reads the
// overlay's mouse input and draws the overlay by its flags.
void DebugOverlay_EndFrame();
// Prints the frame-rate statistics to the console, between two rulers.
void DebugOverlay_PrintFPSStats();

// The spans recorded in the current (or last) frame, in the order they were opened.
int32_t DebugTimer_SpanCount();
const TimingSpan& DebugTimer_Span(int32_t index);
// Spans open now (the "Total" span counts).
int32_t DebugTimer_OpenCount();

// The measured frame rate of the last frame and the run's statistics.
float DebugOverlay_FpsReal();
struct FrameRateStats {
  int32_t framesCounted;
  int32_t minimum;
  int32_t maximum;
  int32_t average;
};
FrameRateStats DebugOverlay_Stats();
// Frees the overlay's font texture while the device still exists (the device's shutdown); the
// next DebugOverlay_Init makes it again.
void DebugOverlay_FreeFont();
// Back to the start of a run: statistics, spans, font texture and click sequences forgotten.
void DebugOverlay_Reset();

// ---- Input ----------------------------------------------------------------------------------

// Reads the overlay's mouse position and a release of button 1, steps the hidden click sequences
// that open the banner and the menu, and handles CLOSE and the menu's switches.
void DebugOverlay_HandleInput();

// ---- Drawing --------------------------------------------------------------------------------

// Sets up drawing in back-buffer pixels (states and matrices kept for EndDraw), binds the font.
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
// Colours of the drawing functions are 0xAABBGGRR (a script colour with alpha on top), except
// FillRect's, which is a vertex colour 0xAARRGGBB. Positions are back-buffer pixels.
//
// Draws up to limit characters of text at (x, y) scaled by (sx, sy); a tab moves to the next
// multiple of 64, a space or a code without a glyph advances by the space's width and draws
// nothing. Returns the width drawn.
int32_t DebugDraw_Text(float x, float y, float sx, float sy, uint32_t colour, const char* text, int32_t limit);
void DebugDraw_Print(int32_t x, int32_t y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The text four times in the outline colour one pixel off diagonally, then in its colour;
// returns the width + 2.
int32_t DebugDraw_Printf(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void DebugDraw_PrintCentred(int32_t y, int32_t width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The summed glyph widths of up to limit characters.
int32_t DebugDraw_TextWidth(const char* text, int32_t limit);
void DebugDraw_FillRect(float x, float y, float width, float height, uint32_t colour);
// The audio listings' line height: the at-sign's height + 2.
int32_t DebugDraw_LineHeight();
