#pragma once
// The 2D camera: a view rectangle of the room and an angle become the view and projection
// matrices (through the device's matrix slots) and, at the same time, the integer VisibleRect
// that drawing code uses to skip what cannot be seen. With a world transform active, sprites are
// culled against CullRect, the visible rectangle carried back into world space. Also reads the
// screen back: a rectangle as a new bitmap and a single pixel. Main thread only.
#include <cstdint>

class TBitmap;

struct ViewRect2D {
  float x, y, width, height, angle;  // angle in degrees
};

// Room-space bounds of what the current view can show (whole pixels, edges included).
struct VisibleRectangle {
  int32_t left, top, right, bottom;
};
struct CullRectangle {
  int32_t left, top, right, bottom;
  bool dirty;  // recomputed by UpdateCullRect when set
};

extern VisibleRectangle VisibleRect;
extern CullRectangle CullRect;

// Remembers the view, sets VisibleRect, and sets the view and projection slots: orthographic
// from z = -16000 with room y downwards in 2D mode; in 3D mode with perspective views on, a
// perspective view that shows the rectangle whole at depth 0.
void GR_D3D_SetView2D(float x, float y, float width, float height, float angle);
// The last view set with GR_D3D_SetView2D.
ViewRect2D GR_D3D_GetView2D();
// VisibleRect of a view: the rectangle widened to whole pixels, or for a turned view the bounds
// of the turned rectangle about its centre. Marks the cull rectangle for update.
void GR_D3D_SetVisibleRect(float x, float y, float width, float height, float angle);
// Every view or world-transform change calls it.
void MarkCullRectDirty();
// Recomputes CullRect from VisibleRect and the inverse world matrix when marked; sprite drawing
// calls it before it culls.
void UpdateCullRect();

// A rectangle of the screen as a new bitmap of format 7 owned by the caller; null when the
// rectangle lies off the screen or nothing could be read.
TBitmap* GR_D3D_GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height);
