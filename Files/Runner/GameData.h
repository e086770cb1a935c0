#pragma once
// The loaded game data, as every module reads it: the container's bytes in the block the loader
// owns, the game file's path, and the first error of the load. The loader (LoadGame.h) writes
// them; resource readers, rooms and the error report read them here. Main thread only.
#include <cstddef>
#include <cstdint>

// The container's bytes and size (null and 0 before a load and after FreeGameData).
uint8_t* LoadGame_Data();
uint32_t LoadGame_DataSize();
// Replaces the data with a block the caller keeps (tests); the loader's own block is freed.
void LoadGame_SetData(uint8_t* data, uint32_t size);
// Takes a block allocated with the memory manager; it is freed with the game data.
void LoadGame_AdoptData(uint8_t* data, uint32_t size);
// Takes the bytes at data inside a private mapping (mapping, mappingBytes); it is unmapped with
// the game data.
void LoadGame_AdoptMapping(uint8_t* data, uint32_t size, void* mapping, size_t mappingBytes);
// Frees the loader's block (a caller's block is only forgotten).
void LoadGame_FreeData();

// The game file in use: "data.win" beside the program or "-game" as the runner shell found it
// (made full), after a load of linked data the program's own path; null when none is known.
// The one copy that every module reads: the shell's, the save area's and the loader's.
const char* LoadGame_GameFilePath();
// Copies the path (null or "" clears it).
void LoadGame_SetGameFilePath(const char* path);

// Logs the line (with a newline) on the runner log and keeps the first one of the load.
void LoadGame_NoteError(const char* line);
// Keeps the text as the load's error when it is the first, without logging it.
void LoadGame_KeepFirstError(const char* text);
// The first error noted since the last clear; empty when none.
const char* LoadGame_LastError();
void LoadGame_ClearError();
