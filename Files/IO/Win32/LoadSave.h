#pragma once
// The file layer: resolves the game's file names into the save area (the only place the game
// writes) or the program's folder, and reads whole files. Only the whole-file reads that other
// modules already call are declared here; the layer itself is not built yet (each call prints
// one line on stderr the first time and reports a missing file).

#include <cstdint>

// True when the file exists at its save-area resolution / beside the program.
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// A new memory-manager block with the whole file (freed by the caller with MEM_FREE) and its
// length in *size when size is given; null when the file cannot be read.
void* LoadSave_ReadSaveFile(const char* name, int64_t* size);
void* LoadSave_ReadBundleFile(const char* name, int64_t* size);
