#pragma once
// The game data loader: finds the game's data (linked into the program, or a file), reads
// "options.ini" and the debug side file beside it, checks the container, walks its chunks
// twice (the header pre-pass during start-up, then the full walk when the game is prepared),
// hands each chunk to its reader (GameChunk.h has the registration point), binds the compiled
// game's references by name, and frees what it kept at shutdown. Main thread only.
//
// The container: "FORM", u32 length of the rest, then chunks {4-byte tag, u32 length, payload};
// records and strings refer to each other by u32 offsets from the container start. The loader
// reads from its own copy (a file's bytes, or a copy of the linked data, which stays read-only),
// writable and alive until FreeGameData.
#include <cstdint>
#include <cstring>

#include "Files/Runner/GameData.h"

struct CompiledGameLink;
struct OptionsIniSettings;

// What the loader needs from the command line and the launch; the start-up fills it before
// RunnerLoadGame (the values stay until changed).
struct LoadGameRunOptions {
  bool headless = false;                      // "-headless": never ask for a file
  bool inAWindow = false;                     // "-inawindow": full screen off in header and options
  bool launchedGame = false;                  // started by another game's launch
  OptionsIniSettings* iniSettings = nullptr;  // where "options.ini" settings go; null: not read
  // The compiled game's filler of the link record (CompiledGame_FillLink); null in the plain
  // runner, which has no compiled game.
  CompiledGameLink* (*fillLink)(CompiledGameLink* link) = nullptr;
  // Registers every built-in function; the header pre-pass calls it after "InitOZLFunctions".
  void (*initBuiltins)() = nullptr;
};
void LoadGame_SetRunOptions(const LoadGameRunOptions& options);

// Finds and reads the game data of the game file path (LoadGame_GameFilePath; with none, the
// file chooser's pick unless headless), "options.ini" and the debug side file. False when there is no
// usable game data: "Unable to find game!!: %s" was shown with the path as it was given (before
// it is resolved into the bundle or the save area), or the container was refused with its
// error, or, when no game was given or picked at all, standard error says how to give one; the
// caller then ends a launched game, or exits with code 1.
bool RunnerLoadGame();

// Checks the container's frame: at least 8 bytes, the length field plus 8 equal to size, and
// every chunk header and payload inside. False with a message naming the fault (and the chunk)
// in error (at least 256 bytes).
bool LoadGame_CheckContainer(const uint8_t* data, uint64_t size, char* error, int errorBytes);

// The header pre-pass: nothing unless size equals the length field plus 8; reads the header
// chunk, and keeps the code and string tables for the bytecode. False when a chunk it reads is
// malformed.
bool GetHeaderInformation(uint8_t* data, uint32_t size);
// Logs "LoadGameData()\n" and runs LoadGameChunks on the kept data.
bool LoadGameData();
// The full walk: resets the tables, makes the global object, reads every chunk, binds the
// compiled game. False when the container is refused, a chunk is malformed or unknown, or a
// built-in name of the compiled game does not resolve.
bool LoadGameChunks(uint8_t* data, uint32_t size);
// Reads the debug side file (same container form): keeps "DBGI", "SCPT" and "INST".
void LoadDebugFile(uint8_t* data, uint32_t size);
// Shutdown: frees the kept tables, the global object, the link record and the data read from a
// file; afterwards the loader holds nothing.
void FreeGameData();

// The data, the game file path and the first error of the load (the refused container, the
// malformed chunk or the unresolved name) are read through GameData.h.

// 800 after a header pre-pass, 700 when the full walk met "GEN7" or "GENL"; 0 before.
int LoadGame_HeaderGeneration();

// Tables kept by the walks for their later readers.
struct KeptTable {
  uint32_t count = 0;
  const uint8_t* entries = nullptr;  // count u32 words, inside the game data; null when none
  // Word i (i < count); the words need not be aligned.
  uint32_t Word(uint32_t i) const {
    uint32_t value;
    std::memcpy(&value, entries + 4 * static_cast<size_t>(i), 4);
    return value;
  }
};
KeptTable LoadGame_GlobalInitialisers();  // "GLOB": code indices of the global initialisers
// The debug side file's tables.
KeptTable LoadGame_DebugInfo();
KeptTable LoadGame_DebugSource();
KeptTable LoadGame_DebugInstanceNames();

// The compiled game's record (null before RunnerLoadGame and after FreeGameData).
CompiledGameLink* LoadGame_Link();
