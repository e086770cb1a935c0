// The debug overlay's drawing: its own text in the debug font, the time graph, the banner and
// menu, and the audio listings, all in back-buffer pixels after the frame's own drawing.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Font/DebugFontGlyphs.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics/DebugOverlayState.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Object/Object.h"
#include "Files/Options/GameOptions.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Win32/Window.h"

namespace {

constexpr int32_t kPrimLineList = 2;
constexpr int32_t kPrimTriangleList = 4;
constexpr int32_t kPrimTriangleStrip = 5;
constexpr int32_t kFormatBytes = 2048;                   // the print functions format into this much
// A span's length is read as microseconds against this, so a frame of 16667 us covers a quarter of
// the width and anything past 66667 us runs off the right edge.
constexpr float kGraphFullWidthUs = 1000000.0f / 15.0f;  // the graph's width is a fifteenth of a second
// BeginDraw turns the depth test off, so these depths only have to lie inside the projection's
// range; they do not decide what covers what.
constexpr float kTextZ = 0.7f;
constexpr float kGraphZ = 0.5f;
constexpr float kTickZ = 0.4f;
constexpr int32_t kTabStop = 64;

// The states BeginDraw changes and EndDraw puts back.
struct SavedDrawState {
  // The world matrix and alpha blending are not kept here: EndDraw leaves the world at identity
  // and blending on.
  int32_t zEnable, cull, lighting, fog;
  Matrix44 view, projection;
};
// There is one copy, so BeginDraw and EndDraw must pair up without nesting: a second BeginDraw
// would save the overlay's own states over the frame's.
SavedDrawState g_saved;

// 0xAABBGGRR (a script colour with alpha on top) to a vertex colour 0xAARRGGBB.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF); }

void PutVertex(VertexColourUV* v, float x, float y, float z, uint32_t colour, float u, float t) {
  *v = VertexColourUV{x, y, z, colour, u, t};
}

// A textured quad as two triangles: top-left, top-right, bottom-right, bottom-right,
// bottom-left, top-left.
void PutQuad(VertexColourUV* v, float x0, float y0, float x1, float y1, uint32_t colour, const uint8_t* glyph) {
  // A glyph entry holds x, y, width and height in pixels of the font image, in that order;
  // dividing by the image size gives texture coordinates from 0 to 1.
  const float u0 = glyph[0] / static_cast<float>(kDebugFontImageWidth);
  const float u1 = (glyph[0] + glyph[2]) / static_cast<float>(kDebugFontImageWidth);
  const float v0 = glyph[1] / static_cast<float>(kDebugFontImageHeight);
  const float v1 = (glyph[1] + glyph[3]) / static_cast<float>(kDebugFontImageHeight);
  PutVertex(v++, x0, y0, kTextZ, colour, u0, v0);
  PutVertex(v++, x1, y0, kTextZ, colour, u1, v0);
  PutVertex(v++, x1, y1, kTextZ, colour, u1, v1);
  PutVertex(v++, x1, y1, kTextZ, colour, u1, v1);
  PutVertex(v++, x0, y1, kTextZ, colour, u0, v1);
  PutVertex(v, x0, y0, kTextZ, colour, u0, v0);
}

// The table must have an entry for the space, since it is read without a null test and is the
// fallback width for codes that have none.
int32_t SpaceWidth() { return DebugFont_GlyphEntry(' ')[2]; }

void DrawTimeGraph() {
  const float width = static_cast<float>(g_DefaultWindowSize.width);
  const int32_t count = g_overlay.spanCount;
  if (count > 0) {
    // Six vertices make one bar per span. The allocation can yield null, which is why the loops
    // over these vertices test the pointer as well as the index.
    auto* v = static_cast<VertexColourUV*>(GR_AllocVerts(kPrimTriangleList, nullptr, kLayoutColourUV, 6 * count));
    for (int32_t i = 0; v && i < count; ++i) {
      const TimingSpan& s = g_overlay.spans[i];
      // Times count from the frame's start: in a window 1280 wide, a span beginning 16667 us into
      // the frame starts at x = 320.
      const float x0 = static_cast<float>(s.start - g_overlay.frameStart) / kGraphFullWidthUs * width;
      const float x1 = static_cast<float>(s.end - g_overlay.frameStart) / kGraphFullWidthUs * width;
      const uint32_t c = SwapRedBlue(s.colour);
      PutVertex(v++, x0, 10, kGraphZ, c, 0, 0);
      PutVertex(v++, x1, 10, kGraphZ, c, 0, 0);
      PutVertex(v++, x1, 20, kGraphZ, c, 0, 0);
      PutVertex(v++, x1, 20, kGraphZ, c, 0, 0);
      PutVertex(v++, x0, 20, kGraphZ, c, 0, 0);
      PutVertex(v++, x0, 10, kGraphZ, c, 0, 0);
    }
  }
  // Five ticks, a sixtieth of a second apart.
  const int32_t quarter = g_DefaultWindowSize.width / 4;
  // Two vertices per tick. With a width of 1280 the ticks stand at 0, 320, 640, 960 and 1280; the
  // quarter is a whole number, so other widths can end a few pixels short of the edge.
  auto* t = static_cast<VertexColourUV*>(GR_AllocVerts(kPrimLineList, nullptr, kLayoutColourUV, 10));
  for (int32_t i = 0; t && i < 5; ++i) {
    // Ticks start two pixels above the bars, which span 10 to 20, so they show even where a bar is
    // drawn.
    PutVertex(t++, static_cast<float>(i * quarter), 8, kTickZ, 0xFFFFFFFFu, 0, 0);
    PutVertex(t++, static_cast<float>(i * quarter), 20, kTickZ, 0xFFFFFFFFu, 0, 0);
  }
}

// '*' when the game data marked an object record, else a space.
char GameMarker() { return Object_DataMarker() ? '*' : ' '; }

void DrawMenu() {
  const int32_t w = g_DefaultWindowSize.width;
  const float fw = static_cast<float>(w);
  // A strip of four vertices: bottom-left, top-left, bottom-right, top-right. Another order would
  // fold the two triangles over each other.
  auto* v = static_cast<VertexColourUV*>(GR_AllocVerts(kPrimTriangleStrip, nullptr, kLayoutColourUV, 4));
  if (v) {
    // Black at about three quarters opacity (0xC0 of 0xFF). It goes in without SwapRedBlue, as red
    // and blue are both 0.
    const uint32_t c = 0xC0000000u;
    PutVertex(v++, 0, 100, 0, c, 0, 0);
    PutVertex(v++, 0, 0, 0, c, 0, 0);
    PutVertex(v++, fw, 100, 0, c, 0, 0);
    PutVertex(v, fw, 0, 0, c, 0, 0);
  }
  DebugDraw_PrintCentred(40, w, 0xFFFFFFFFu, "Pellux Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908", GameMarker());
  // The title line depends on this result, so without game data the banner shows only the runner's
  // own line.
  if (LoadGame_Data()) {
    const char* name = GameHeader_DisplayName();
    DebugDraw_PrintCentred(54, w, 0xFFFFFFFFu, "Game : %s v%d.%d", name ? name : "", Option_VersionMajor(),
                           Option_VersionMinor());
  }
  DebugDraw_Print(w - 80, 80, 0xFFFFFFFFu, "CLOSE");
  const uint32_t flags = g_RunOptions.debugOverlayFlags;
  // The switches are nested in the banner: DrawMenu runs only under kOverlayBanner, so the menu
  // flag alone shows nothing.
  if (flags & kOverlayMenu) {
    DebugDraw_Print(10, 10, 0xFFFFFFFFu, (flags & kOverlayGraph) ? "FPS : ON" : "FPS : OFF");
    DebugDraw_Print(10, 30, 0xFFFFFFFFu, (flags & kOverlayAudio) ? "AUDIO : ON" : "AUDIO : OFF");
  }
}

// Formats into a fixed buffer, so text beyond 2047 characters is cut. The caller owns the va_list
// and must call va_end itself.
int32_t VPrint(float x, float y, uint32_t colour, const char* format, va_list args) {
  char text[kFormatBytes];
  vsnprintf(text, sizeof text, format, args);
  return DebugDraw_Text(x, y, 1.0f, 1.0f, colour, text, static_cast<int32_t>(std::strlen(text)));
}

}  // namespace

void DebugOverlay_DrawFrame() {
  const uint32_t flags = g_RunOptions.debugOverlayFlags;
  // kOverlayMenu is left out because the menu is drawn as part of the banner.
  constexpr uint32_t kDrawn = kOverlayBanner | kOverlayGraph | kOverlayAudio | kOverlaySyncGroup;
  // With nothing to show the frame's states and matrices are left alone.
  if (!(flags & kDrawn)) return;
  // Everything below relies on the pixel projection set here. The graph goes first, so the
  // banner's dark strip, which covers the top 100 pixels, is drawn after it.
  DebugOverlay_BeginDraw();
  if (flags & kOverlayGraph) {
    DrawTimeGraph();
    DebugDraw_Printf(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", g_overlay.fps, g_overlay.frameTextureChanges,
                     g_overlay.frameBatches);
  }
  if (flags & kOverlayBanner) DrawMenu();
  if (flags & kOverlayAudio) Audio_DrawSourceDebug();
  if (flags & kOverlaySyncGroup) SyncGroup_DrawDebug();
  DebugOverlay_EndDraw();
}

void DebugOverlay_BeginDraw() {
  // The saving has to come before the first SetRenderState or SetMatrix below, or the overlay's
  // values would be put back as the frame's.
  g_saved.zEnable = GPUState::GetRenderState(GPURS_ZEnable);
  g_saved.cull = GPUState::GetRenderState(GPURS_CullMode);
  g_saved.lighting = GPUState::GetRenderState(GPURS_Lighting);
  g_saved.fog = GPUState::GetRenderState(GPURS_FogEnable);
  GR_D3D_GetMatrix(MatrixSlot_View, g_saved.view);
  GR_D3D_GetMatrix(MatrixSlot_Projection, g_saved.projection);
  // Held at 1 or more because both sizes are divided by below, and a window can have no size.
  const int32_t bw = std::max(WindowSize.width, 1);
  const int32_t bh = std::max(WindowSize.height, 1);
  Matrix44 m;
  // Moves the top-left pixel from (0, 0) to the corner of a space centred on the origin: for 1280
  // by 720, by about -640 and -360. The 1/size terms are a nudge far below a pixel, and 16000 puts
  // the drawing midway between the near and far planes.
  Matrix_Translation(m, -static_cast<float>(bw / 2) - 1.0f / bw, 1.0f / bh - static_cast<float>(bh / 2), 16000.0f);
  GR_D3D_SetMatrix(MatrixSlot_View, m);
  // The negative height flips the vertical axis, so y grows downwards as in window pixels.
  Matrix_Ortho(m, static_cast<float>(bw), -static_cast<float>(bh), 1.0f, 32000.0f);
  GR_D3D_SetMatrix(MatrixSlot_Projection, m);
  GPUState::SetRenderState(GPURS_ZEnable, 0);
  GPUState::SetRenderState(GPURS_CullMode, 0);
  GPUState::SetRenderState(GPURS_Lighting, 0);
  GPUState::SetRenderState(GPURS_FogEnable, 0);
  GPUState::SetRenderState(GPURS_AlphaBlendEnable, 1);
  Matrix_Identity(m);
  GR_D3D_SetMatrix(MatrixSlot_World, m);
}

void DebugOverlay_EndDraw() {
  // Queued overlay vertices must be drawn while the overlay's states and matrices are still set;
  // restoring first would draw them with the frame's.
  GraphicsFlush();
  GPUState::SetRenderState(GPURS_ZEnable, g_saved.zEnable);
  GPUState::SetRenderState(GPURS_CullMode, g_saved.cull);
  GPUState::SetRenderState(GPURS_Lighting, g_saved.lighting);
  GPUState::SetRenderState(GPURS_FogEnable, g_saved.fog);
  GPUState::SetRenderState(GPURS_AlphaBlendEnable, 1);
  GR_D3D_SetMatrix(MatrixSlot_Projection, g_saved.projection);
  GR_D3D_SetMatrix(MatrixSlot_View, g_saved.view);
}

// Lays the text out on one line and returns how far the pen moved. The pen moves even when there
// is no font texture or vertex memory, so the returned width does not depend on drawing.
int32_t DebugDraw_Text(float x, float y, float sx, float sy, uint32_t colour, const char* text, int32_t limit) {
  if (!text) return 0;
  // A negative limit counts as 0, and a limit past the end of the text is cut to its length.
  const int32_t count = std::min(std::max(limit, 0), static_cast<int32_t>(std::strlen(text)));
  // Positions lose their fraction so that glyphs start on whole pixels.
  const float left = static_cast<float>(static_cast<int32_t>(x));
  const float top = static_cast<float>(static_cast<int32_t>(y));
  VertexColourUV* v = nullptr;
  if (count > 0 && g_overlay.fontTexture) {
    v = static_cast<VertexColourUV*>(
        GR_AllocVerts(kPrimTriangleList, g_overlay.fontTexture, kLayoutColourUV, 6 * count));
  }
  const uint32_t vertexColour = SwapRedBlue(colour);
  float pen = left;
  int32_t undrawn = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Through unsigned char, as a byte above 127 could otherwise become a negative index.
    const int32_t code = static_cast<unsigned char>(text[i]);
    const uint8_t* glyph = DebugFont_GlyphEntry(code);
    if (code == '\t') {
      // Moves up to the next multiple of 64, counted from x = 0 and not from the start of the
      // text: a pen at 50 goes to 64, one at 70 to 128. A pen already on a stop stays there.
      pen = static_cast<float>(static_cast<int32_t>((pen + (kTabStop - 1)) / kTabStop) * kTabStop);
      ++undrawn;
    } else if (code == ' ' || !glyph) {
      // A code without an entry is read nowhere: it moves on as a space does.
      pen += SpaceWidth() * sx;
      ++undrawn;
    } else {
      const float right = pen + glyph[2] * sx;
      if (v) {
        PutQuad(v, pen, top, right, top + glyph[3] * sy, vertexColour, glyph);
        v += 6;
      }
      pen = right;
    }
  }
  // Room was reserved for every character but drawn glyphs are packed at the front, so the surplus
  // is at the tail. "a b" reserves 18 vertices, fills 12 and gives back 6.
  if (v && undrawn > 0) GR_ReturnVerts(6 * undrawn);
  return static_cast<int32_t>(pen - left);
}

void DebugDraw_Print(int32_t x, int32_t y, uint32_t colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrint(static_cast<float>(x), static_cast<float>(y), colour, format, args);
  va_end(args);
}

int32_t DebugDraw_Printf(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* format, ...) {
  char text[kFormatBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  // Four copies, each shifted one pixel diagonally, form the outline; the text itself has to come
  // last to lie over them.
  DebugDraw_Text(fx - 1, fy - 1, 1, 1, outline, text, length);
  DebugDraw_Text(fx + 1, fy - 1, 1, 1, outline, text, length);
  DebugDraw_Text(fx - 1, fy + 1, 1, 1, outline, text, length);
  DebugDraw_Text(fx + 1, fy + 1, 1, 1, outline, text, length);
  // The 2 accounts for the outline's extra pixel on either side.
  return DebugDraw_Text(fx, fy, 1, 1, colour, text, length) + 2;
}

void DebugDraw_PrintCentred(int32_t y, int32_t width, uint32_t colour, const char* format, ...) {
  char text[kFormatBytes];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  // The added 1 rounds the halving up: a width of 1280 with text 101 wide gives x = 590. Text
  // wider than the area starts at a negative x.
  const int32_t x = (width + 1 - DebugDraw_TextWidth(text, length)) / 2;
  DebugDraw_Text(static_cast<float>(x), static_cast<float>(y), 1, 1, colour, text, length);
}

// Adds up unscaled glyph widths, which agrees with DebugDraw_Text at scale 1 for text without
// tabs; tab stops are not applied here.
int32_t DebugDraw_TextWidth(const char* text, int32_t limit) {
  int32_t width = 0;
  for (int32_t i = 0; text && text[i] && i < limit; ++i) {
    const uint8_t* glyph = DebugFont_GlyphEntry(static_cast<unsigned char>(text[i]));
    width += glyph ? glyph[2] : SpaceWidth();
  }
  return width;
}

void DebugDraw_FillRect(float x, float y, float width, float height, uint32_t colour) {
  // The colour is taken as a vertex colour, 0xAARRGGBB, without the red and blue swap that the
  // text functions make.
  auto* v = static_cast<VertexColourUV*>(GR_AllocVerts(kPrimTriangleStrip, nullptr, kLayoutColourUV, 4));
  if (!v) return;
  PutVertex(v++, x, y + height, 0, colour, 0, 0);
  PutVertex(v++, x, y, 0, colour, 0, 0);
  PutVertex(v++, x + width, y + height, 0, colour, 0, 0);
  PutVertex(v, x + width, y, 0, colour, 0, 0);
}

// The height of '@' stands for the whole font, plus two pixels between lines.
int32_t DebugDraw_LineHeight() { return DebugFont_GlyphEntry('@')[3] + 2; }
