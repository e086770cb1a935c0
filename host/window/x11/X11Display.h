#pragma once
// The X server under SDL's x11 driver, reached directly through Xlib for what SDL does not do:
// telling whether a server answers before anything starts, and ending the run at once when
// the server goes away. For the window module and the SDL back ends only.

// True when an X server accepts a connection at DISPLAY (the connection is closed again).
bool X11Display_Answers();

// From now on a lost connection to the X server ends the process at once: one line on
// standard error naming the display, then exit status 1 without running any destructor.
// Xlib's own handler calls exit(), whose static destructors would talk to the dead server
// (SDL then spins on the connection, deaf to signals). Process-wide; idempotent.
void X11Display_ExitWhenLost();

struct SDL_Window;
// True when a window manager takes the window's requests for full screen: on an X server, one
// runs and says so the EWMH way; a Wayland compositor always does. False for a bare X server and
// for drivers that show nobody a window (offscreen, dummy).
bool X11Display_WindowManaged(SDL_Window* window);
