#pragma once
// One frame of the current room on the screen, in its fixed order: the application surface's
// upkeep, the Pre-Draw event, every visible view (or the whole room) drawn into the application
// surface, Post-Draw, the copy of the surface to the back buffer, the GUI layer with its three
// events, and the cursor sprite. Within one view: the clear, Draw Begin, backgrounds, the
// instances, tiles and particle systems merged by depth, foregrounds and Draw End. The game step
// calls DrawRoom once per step while drawing is on; nothing else draws the room. Main thread only.
#include <cstdint>

struct VisibleRectangle;

// The subtypes of the draw event (type 8).
enum DrawEventSubtype : int32_t {
  DRAW_NORMAL = 0,
  DRAW_GUI = 64,
  DRAW_BEGIN = 72,
  DRAW_END = 73,
  DRAW_GUI_BEGIN = 74,
  DRAW_GUI_END = 75,
  DRAW_PRE = 76,
  DRAW_POST = 77,
};

// The frame, as above.
void DrawRoom();
// The room once, for the current view and target: rect is the room rectangle it shows.
void DrawTheRoom(const VisibleRectangle& rect);
// VisibleRect := rect, then the event on every visible, live, active instance whose object has
// it, greatest depth first.
void PerformDrawEvent(const VisibleRectangle& rect, int32_t type, int32_t subtype);

// True during the three GUI events (surface targeting and the GUI-size built-ins re-apply the GUI
// projection then).
bool RoomDraw_DrawingGUI();
// The frame state back to its start values (a new game).
void RoomDraw_Reset();
