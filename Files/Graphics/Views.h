#pragma once
// The per-frame view update and the fit of the window to a room: views that follow an instance
// move (borders, room clamp, speed limit), every visible view is registered in the window's port
// table for the mouse mapping, and the port scale is set; in version-2 games the views' cameras
// update instead. Main thread only.

// Once per drawn frame, before the room is drawn.
void UpdateViews();
// Sizes the drawing area to the current room: the largest port edge of the visible views (at
// least 8 x 8) with views on, else the room size, each clamped to the display; applied when it
// differs from the windowed size. Room start and after a saved game is restored.
void Window_FitToRoom();
