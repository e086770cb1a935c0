#pragma once
// SDL's video subsystem as every SDL-based host back end starts it (the window, the OpenGL
// device). SDL's own SIGINT and SIGTERM handlers stay off: they would turn a stop request into
// an SDL quit event that only the SDL window reads, while the runner's own handlers serve
// every window back end (HostWindow_CatchStopSignals). On an X server, a lost connection ends
// the run at once (X11Display_ExitWhenLost). For the host's SDL back ends only.

// Starts (or counts one more user of) the video subsystem; false with SDL_GetError() set.
bool SdlVideo_Start();

// True when the running driver's windows are seen by nobody (offscreen, dummy): no box or dialog
// can be shown there.
bool SdlVideo_ShowsNobody();

// Under AddressSanitizer: keeps the system's graphics drivers (the "*_dri.so" modules the GL
// libraries load) in memory to the end of the process. Such a driver keeps blocks it made once
// for the life of the process; unloaded at shutdown, it leaves them unreachable, and
// LeakSanitizer reports them from a module it can no longer name. Nothing in other builds.
void SdlVideo_KeepGraphicsDriversLoaded();
