// Frame timing and the debug overlay: span nesting and the span limit, the frame rate and its
// statistics, the hidden click sequences and CLOSE, and the overlay's own text.
#include "Files/Graphics/DebugOverlay.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/EmbeddedImageData.h"
#include "Files/Graphics_API/EmbeddedImages.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_MainState.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Support/LogCapture.h"
#include "Support/RecordingGraphics.h"
#include "Win32/Window.h"
#include "tools/RunSupport/FakeClock.h"

namespace {

// Puts the overlay, the frame clock and the graphics device into a known state, so that a test can
// play whole frames and clicks and then read the spans, rates, flags and vertices that result. The
// run options, room pointer, window size and mouse state are globals that outlast a test, which is
// why TearDown puts them back.
class DebugOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a read step of 0, time moves through Advance alone. The exact span lengths the tests
    // compare, such as 5 and 16000, depend on that.
    m_clock.SetReadStep(0);
    // The image table is registered before DebugOverlay_Init and withdrawn after the reset in
    // TearDown; keep that order.
    GR_RegisterEmbeddedImages(g_EmbeddedImageTable, g_EmbeddedImageTableSize);
    DebugOverlay_Reset();
    DebugOverlay_Init();
    g_RunOptions.debugOverlayFlags = 0;
    // The present time counts towards the frame rate, so a leftover value would spoil the exact
    // rates expected later, such as 100 for a frame of 10000.
    LastPresentTime = 0;
    m_previousRoom = g_RunRoom;
    m_room.m_width = 640;
    m_room.m_height = 480;
    g_RunRoom = &m_room;
    m_previousDefault = g_DefaultWindowSize;
    // Window and room have the same size, so a mouse position in window pixels falls in cell (x /
    // 64, y / 48) of the click grid.
    g_DefaultWindowSize = WindowExtent{640, 480};
  }
  void TearDown() override {
    DebugOverlay_Reset();
    GR_RegisterEmbeddedImages(nullptr, 0);
    g_RunOptions.debugOverlayFlags = 0;
    // m_room is a member of this fixture and dies with it, so the global pointer has to leave it
    // before then.
    g_RunRoom = m_previousRoom;
    g_DefaultWindowSize = m_previousDefault;
    IO_MouseState.released[0][1] = 0;
  }

  // One frame whose "Total" lasts totalUs.
  void Frame(int64_t totalUs) {
    // StartFrame opens "Total" at the current fake time and EndFrame closes it, so the advance
    // between them is its whole length.
    DebugTimer_StartFrame();
    m_clock.Advance(totalUs);
    DebugOverlay_EndFrame();
  }

  // A release of the left button at window pixel (x, y), seen by the overlay's input step.
  void Click(int32_t x, int32_t y) {
    g_io.live.deviceMouseX[0] = x;
    g_io.live.deviceMouseY[0] = y;
    // The release flag is up for a single input step. Left set, the same click would be seen again
    // by the next call.
    IO_MouseState.released[0][1] = 1;
    DebugOverlay_HandleInput();
    IO_MouseState.released[0][1] = 0;
  }
  // The centre of a cell of the 10 x 10 grid over the 640 x 480 window.
  void ClickCell(int cx, int cy) { Click(cx * 64 + 32, cy * 48 + 24); }

  // The vertices of the last draw the recording device saw.
  std::vector<VertexColourUV> LastDrawVertices() {
    // Text vertices wait in a batch until a flush. Without it, back() would give an earlier draw,
    // or read an empty list if nothing had been drawn yet.
    GraphicsFlush();
    const RecordedDraw& d = m_graphics.Device()->Draws().back();
    // The record holds raw bytes, so the vertex count is derived from their size and the bytes are
    // copied into properly typed vertices.
    std::vector<VertexColourUV> v(d.vertexBytes.size() / sizeof(VertexColourUV));
    std::memcpy(v.data(), d.vertexBytes.data(), v.size() * sizeof(VertexColourUV));
    return v;
  }

  // Members are built in this order and destroyed in reverse, so the fake clock is in place before
  // the graphics start and outlives them.
  CFakeClock m_clock;
  CRecordingGraphics m_graphics;
  CRoom m_room;
  CRoom* m_previousRoom = nullptr;
  WindowExtent m_previousDefault{};
};

// ---- Timing ---------------------------------------------------------------------------------

TEST_F(DebugOverlayTest, SpansNestAsDeepAsTheyAreRecorded) {
  DebugTimer_StartFrame();
  constexpr int kDepth = 100;
  for (int i = 0; i < kDepth; ++i) {
    m_clock.Advance(1);
    DebugTimer_Begin(0xFF0000FF, "inner");
  }
  // The extra one is "Total", which StartFrame opened at index 0.
  EXPECT_EQ(DebugTimer_OpenCount(), kDepth + 1);
  for (int i = 0; i < kDepth; ++i) {
    m_clock.Advance(1);
    DebugTimer_End();
  }
  ASSERT_EQ(DebugTimer_SpanCount(), kDepth + 1);
  EXPECT_EQ(DebugTimer_OpenCount(), 1) << "only Total is left open";
  EXPECT_STREQ(DebugTimer_Span(0).name, "Total");
  // Innermost first: span k opened at k and closed at 2 x depth + 1 - k.
  const int64_t t0 = DebugTimer_Span(0).start;
  // With a depth of 100, span 1 opens at 1 and closes at 200, while span 100 opens at 100 and
  // closes at 101. An End that closed the wrong span would break this symmetry.
  for (int k = 1; k <= kDepth; ++k) {
    EXPECT_EQ(DebugTimer_Span(k).start - t0, k);
    EXPECT_EQ(DebugTimer_Span(k).end - t0, 2 * kDepth + 1 - k) << k;
  }
  // This End closes "Total" itself. The one after it must leave the open count at 0 and not take
  // it below.
  DebugTimer_End();
  DebugTimer_End();  // nothing open: nothing happens
  EXPECT_EQ(DebugTimer_OpenCount(), 0);
}

TEST_F(DebugOverlayTest, TheEndOfARefusedBeginClosesNothing) {
  DebugTimer_StartFrame();
  // "Total" holds index 0 and this loop fills indices 1 to kTimingMaxSpans - 2, which leaves
  // exactly one slot for "outer". Closing a step does not give its slot back.
  for (int i = 1; i < kTimingMaxSpans - 1; ++i) {
    DebugTimer_Begin(0, "step");
    DebugTimer_End();
  }
  DebugTimer_Begin(0, "outer");
  ASSERT_EQ(DebugTimer_SpanCount(), kTimingMaxSpans);
  const int32_t outer = kTimingMaxSpans - 1;

  // No slot is left, so nothing is recorded, yet the Begin must still be remembered: its caller
  // will call End for it as usual.
  DebugTimer_Begin(0, "refused");
  EXPECT_EQ(DebugTimer_SpanCount(), kTimingMaxSpans);
  m_clock.Advance(5);
  DebugTimer_End();
  // An end of 0 marks a span that is still open. The first End was used up by the refused Begin.
  EXPECT_EQ(DebugTimer_Span(outer).end, 0) << "the refused span's End closed the one around it";
  DebugTimer_End();
  // The second End closes "outer", whose length is the 5 that passed while the refused span was
  // running.
  EXPECT_EQ(DebugTimer_Span(outer).end - DebugTimer_Span(outer).start, 5);
  EXPECT_EQ(DebugTimer_OpenCount(), 1);
}

TEST_F(DebugOverlayTest, BeginOutsideAFrameStartsOne) {
  // Leaves no frame open, so the Begin that follows has to open "Total" by itself. That puts
  // "Total" at index 0 and the new span at index 1.
  DebugOverlay_EndFrame();
  DebugTimer_Begin(0xFF00FF00, "IO&Pellux");
  ASSERT_EQ(DebugTimer_SpanCount(), 2);
  EXPECT_STREQ(DebugTimer_Span(0).name, "Total");
  EXPECT_EQ(DebugTimer_Span(0).colour, 0xFF000080u);
}

// ---- Frame rate -----------------------------------------------------------------------------

TEST_F(DebugOverlayTest, FrameTimeWithThePresentGivesFpsReal) {
  // The present time is added to the frame: 667 + 16000 = 16667 microseconds, and 1000000 / 16667
  // is just under 60.
  LastPresentTime = 667;
  Frame(16000);
  EXPECT_NEAR(DebugOverlay_FpsReal(), 60.0f, 0.01f);
  // The span itself stays at 16000, because the present time enters the rate and not the recorded
  // span.
  EXPECT_EQ(DebugTimer_Span(0).end - DebugTimer_Span(0).start, 16000);
}

TEST_F(DebugOverlayTest, StatisticsStartAfterAHundredAndOneFrames) {
  RunnerLogCapture log;
  // After 101 frames the statistics still hold their starting values. The extremes start reversed,
  // minimum at the largest int and maximum at the smallest, so the first counted frame replaces
  // both.
  for (int i = 0; i < 101; ++i) Frame(10000);
  FrameRateStats s = DebugOverlay_Stats();
  EXPECT_EQ(s.minimum, INT32_MAX);
  EXPECT_EQ(s.maximum, INT32_MIN);
  EXPECT_EQ(s.average, 30);
  DebugOverlay_PrintFPSStats();
  const std::string ruler = "---------------------------------------------------------------\n";
  // Printing does not hide the starting extremes; they appear in the log as they are.
  EXPECT_EQ(log.Text(), ruler + "minFPS, maxFPS, avgFPS\n" + "2147483647, -2147483648, 30\n" + ruler);

  // Frame 102 is the first to count: 10000 microseconds are 100 frames a second, and the average
  // becomes (30 + 100) / 2 = 65. Frame 103 at 20000 gives 50, and (65 + 50) / 2 is 57 in whole
  // numbers.
  Frame(10000);
  Frame(20000);
  s = DebugOverlay_Stats();
  // The frame count includes the 101 frames that the minimum, maximum and average left out.
  EXPECT_EQ(s.framesCounted, 103);
  EXPECT_EQ(s.minimum, 50);
  EXPECT_EQ(s.maximum, 100);
  EXPECT_EQ(s.average, ((30 + 100) / 2 + 50) / 2);
}

TEST_F(DebugOverlayTest, AZeroFrameTimeSaturates) {
  // One frame more than the 101 that are skipped, so the last one reaches the statistics with a
  // time of 0 and an infinite rate.
  for (int i = 0; i < 102; ++i) Frame(0);
  EXPECT_TRUE(std::isinf(DebugOverlay_FpsReal()));
  const FrameRateStats s = DebugOverlay_Stats();
  EXPECT_EQ(s.maximum, INT32_MAX);
  EXPECT_EQ(s.minimum, INT32_MAX);
  // 30 + 2147483647 does not fit in 32 bits, so the sum has to be made in 64 bits before it is
  // halved to 1073741838.
  EXPECT_EQ(s.average, static_cast<int32_t>((30 + int64_t{INT32_MAX}) / 2)) << "the average's sum does not wrap";
}

// ---- Input ----------------------------------------------------------------------------------

// The banner's sequence: (0, 0), (9, 0), (9, 9), (0, 9), (5, 5), (0, 0), (9, 0).
TEST_F(DebugOverlayTest, ClicksBeyondTheGridKeepTheSequenceAndAWrongCellResetsIt) {
  ClickCell(0, 0);
  ClickCell(9, 0);
  // 700 / 64 is 10, while the grid's columns run from 0 to 9. Such a click must neither advance
  // the sequence nor restart it.
  Click(700, 100);  // beyond the window: cell 10
  ClickCell(9, 9);
  ClickCell(0, 9);
  ClickCell(5, 5);
  ClickCell(0, 0);
  // Six of the seven cells have been hit, so the banner may not show yet.
  EXPECT_EQ(g_RunOptions.debugOverlayFlags & kOverlayBanner, 0u);
  ClickCell(9, 0);
  EXPECT_EQ(g_RunOptions.debugOverlayFlags, kOverlayBanner) << "the click beyond the grid counted or reset";

  g_RunOptions.debugOverlayFlags = 0;
  ClickCell(0, 0);
  ClickCell(9, 0);
  ClickCell(5, 5);  // wrong: (9, 9) was next
  // These five cells would complete the sequence if the wrong click had been ignored. After a
  // restart, the closing (0, 0) and (9, 0) match just its first two steps.
  for (const auto& [cx, cy] : {std::pair{9, 9}, {0, 9}, {5, 5}, {0, 0}, {9, 0}}) ClickCell(cx, cy);
  EXPECT_EQ(g_RunOptions.debugOverlayFlags, 0u) << "a wrong cell must start the sequence again";
}

TEST_F(DebugOverlayTest, CloseHidesTheBannerAndTheMenu) {
  // CLOSE has to work with the banner alone and with the menu open as well. The graph's flag is
  // set in both rounds to show that CLOSE leaves it alone.
  for (const uint32_t flags : {kOverlayBanner | kOverlayGraph, kOverlayBanner | kOverlayMenu | kOverlayGraph}) {
    g_RunOptions.debugOverlayFlags = flags;
    Click(640 - 50, 88);
    EXPECT_EQ(g_RunOptions.debugOverlayFlags, kOverlayGraph) << flags;
  }
  g_RunOptions.debugOverlayFlags = kOverlayBanner | kOverlayMenu;
  Click(20, 15);  // the menu's "FPS" switch
  EXPECT_EQ(g_RunOptions.debugOverlayFlags, kOverlayBanner | kOverlayMenu | kOverlayGraph);
  // A click 20 pixels lower hits the next switch, which adds its own flag and keeps those already
  // set.
  Click(20, 35);  // and "AUDIO"
  EXPECT_EQ(g_RunOptions.debugOverlayFlags, kOverlayBanner | kOverlayMenu | kOverlayGraph | kOverlayAudio);
}

// ---- Text -----------------------------------------------------------------------------------

// 'A' is 11 wide at (14, 32) of the 256 x 128 image, 'B' follows it; the space is 7 wide.
TEST_F(DebugOverlayTest, CodesWithoutAGlyphDrawNothingAndAdvanceAsASpace) {
  // 200 lies beyond the positive range of a signed char, so it may arrive as a negative number and
  // must not be used as a glyph index in that form.
  const char text[] = {'A', '\x01', static_cast<char>(200), ' ', 'B', 'C', 0};
  const int32_t width = DebugDraw_Text(10.7f, 20.2f, 1.0f, 1.0f, 0xFF0000FFu, text, 5);
  const std::vector<VertexColourUV> v = LastDrawVertices();
  // A drawn character takes two triangles, six vertices. The codes 1 and 200 and the space add
  // none.
  ASSERT_EQ(v.size(), 12u) << "'A' and 'B' only: the limit stops before 'C'";
  // The fractions of the position are dropped: 10.7 becomes 10 and is not rounded to 11.
  EXPECT_EQ(v[0].x, 10.0f);
  EXPECT_EQ(v[0].y, 20.0f);
  // Vertex 2 is the corner opposite vertex 0: 10 + 11 = 21 across and 20 + 13 = 33 down.
  EXPECT_EQ(v[2].x, 21.0f);
  EXPECT_EQ(v[2].y, 33.0f);
  EXPECT_FLOAT_EQ(v[0].u, 14.0f / 256);
  EXPECT_FLOAT_EQ(v[0].v, 32.0f / 128);
  EXPECT_EQ(v[0].colour, 0xFFFF0000u) << "red and blue swapped";
  EXPECT_EQ(v[6].x, 10.0f + 11 + 3 * 7) << "three codes advanced by the space's width";
  EXPECT_EQ(width, 11 + 3 * 7 + 11);
  EXPECT_EQ(DebugDraw_TextWidth(text, 5), width);
}

TEST_F(DebugOverlayTest, PrintfOutlinesAndTabsMoveToMultiplesOf64) {
  const int32_t width = DebugDraw_Printf(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)", 60, 3);
  const std::vector<VertexColourUV> v = LastDrawVertices();
  // Five copies of the eight drawn characters "60fps(3)"; the last in its own colour at (0, 0).
  ASSERT_EQ(v.size(), 5u * 8 * 6);
  // The four outline copies come first so that the text lies on top of them. The last copy starts
  // at vertex 4 x 8 x 6 = 192.
  const VertexColourUV* last = &v[4 * 8 * 6];
  EXPECT_EQ(v[0].x, -1.0f);
  EXPECT_EQ(v[0].y, -1.0f);
  EXPECT_EQ(v[0].colour, 0xFF000000u);
  EXPECT_EQ(last[0].colour, 0xFFFFFFFFu);
  // Index 5 is the "(", the first character after "60fps". Two tabs in a row end at 64 and not at
  // 128.
  EXPECT_EQ(last[5 * 6].x, 64.0f) << "the text after the tabs";
  EXPECT_EQ(width, 64 + DebugDraw_TextWidth("(3)", 3) + 2);
  EXPECT_EQ(DebugDraw_LineHeight(), 15);
}

TEST_F(DebugOverlayTest, TheGraphDrawsABarPerSpanAndFiveTicks) {
  g_RunOptions.debugOverlayFlags = kOverlayGraph;
  DebugTimer_StartFrame();
  DebugTimer_Begin(0xFF0000FF, "Update");
  m_clock.Advance(16667);
  DebugTimer_End();
  DebugOverlay_EndFrame();
  const std::vector<RecordedDraw>& draws = m_graphics.Device()->Draws();
  bool bars = false, ticks = false;
  for (const RecordedDraw& d : draws) {
    // Two spans, "Total" and "Update", make two bars of six vertices. The draw is picked out by
    // kind and count, and vertex 6 is the first of the second bar.
    if (d.kind == PrimitiveKind::TriangleList && d.vertexCount == 12) {
      std::vector<VertexColourUV> v(12);
      std::memcpy(v.data(), d.vertexBytes.data(), sizeof(VertexColourUV) * 12);
      EXPECT_EQ(v[6].colour, 0xFFFF0000u) << "Update's bar, red and blue swapped";
      // The 640 pixels stand for four sixtieths of a second, so 16667 microseconds reach 160.
      EXPECT_NEAR(v[7].x, 160.0f, 0.01f) << "a sixtieth of a second is a quarter of the width";
      bars = true;
    }
    // Five ticks are five lines of two vertices, which gives the 10.
    ticks |= d.kind == PrimitiveKind::LineList && d.vertexCount == 10;
  }
  // Without these flags the test would pass when no draw matched, since the checks inside the loop
  // would never run.
  EXPECT_TRUE(bars);
  EXPECT_TRUE(ticks);
}

}  // namespace
