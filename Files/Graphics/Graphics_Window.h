#pragma once
// Window operations that scripts and the room code ask for (full screen, caption, position,
// size, cursor, mouse mapping). Only the full-screen switch is declared so far, for the window
// procedure's Alt+Enter; the module is not built yet.

// Asks for full screen on or off at the next frame. Not built yet: says so once on stderr and
// changes nothing.
void Window_SetFullscreen(bool on);
// True while the main window covers its display (its frame is the full-screen one).
bool Window_GetFullscreen();
