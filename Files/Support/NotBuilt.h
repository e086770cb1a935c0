#pragma once
// The voice of code that is not built: the compiled game's stubs for the scripts and events of its
// data that game/ does not define say once on stderr that they do nothing (never in the runner's
// log, whose lines are compared). Any thread may call it.

// Prints "<SUBSYSTEM>: <what> is not built yet; <meanwhile>" once per distinct text for the life
// of the process. Every notice of one subsystem carries the same label.
void NotBuilt_Say(const char* subsystem, const char* what, const char* meanwhile);
