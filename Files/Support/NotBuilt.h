#pragma once
// The voice of subsystems that are not built yet: their interfaces exist so that callers can be
// written and run, and their bodies say once on stderr that the subsystem is missing (never in
// the runner's log, whose lines are compared). Any thread may call it.

// Prints "<SUBSYSTEM>: <what> is not built yet; <meanwhile>" once per distinct text for the life
// of the process. Every notice of one subsystem carries the same label.
void NotBuilt_Say(const char* subsystem, const char* what, const char* meanwhile);
