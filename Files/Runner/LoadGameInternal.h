#pragma once
// Shared between the loader's own files: the error note of the load.

// Logs the line (with a newline) on the runner log and keeps the first one of the load as
// LoadGame_LastError.
void LoadGame_NoteError(const char* line);
