#pragma once
// The machine identifier: a text that stays the same on every run on one machine and differs
// between machines, so that data bound to a machine (the secure map header) can tell where it was
// written. On this platform it is the systemd machine id. Main thread only.

// Fallback identifier when the system's cannot be read.
inline constexpr const char* kMachineIdUnsupported = "NOT SUPPORTED";

// *out receives a new memory-manager text (MEM_FREE) with the machine identifier: the first line
// of /etc/machine-id without its line break, or a copy of kMachineIdUnsupported when that file
// is missing, unreadable or empty. The caller owns the text.
void Platform_GetMachineId(char** out);

// Tests: makes Platform_GetMachineId give a copy of id (null restores the system's).
void Platform_OverrideMachineIdForTest(const char* id);
