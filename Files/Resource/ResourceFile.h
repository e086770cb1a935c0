#pragma once
// Where the run-time adds of sprites, backgrounds and fonts find the file a script names: the
// save area first, then the program folder.
#include <cstddef>

// Fills path (size bytes) with the resolved path of name; false when the file is in neither
// place (or the name is null).
bool Resource_FindLocalFile(const char* name, char* path, size_t size);
