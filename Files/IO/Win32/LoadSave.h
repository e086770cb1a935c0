#pragma once
// The file layer: every file the game names is resolved here before it is touched. The game
// reads its shipped files from the program directory (the folder of the game file) and writes
// only into the save area, a per-user folder named after the game; reads look in the save area
// first. Absolute names outside both places are refused unless the user picked them in a file
// dialog (the whitelists). On top sit the whole-file reads and writes.
//
// On this platform the name rules' "current directory" is the executable's folder
// (File_ExecutableDirectory): a relative name means a file of the program wherever the user
// started it from. Names from the game may use '\\' as a separator: it becomes '/' as a name
// enters this layer (the resolvers and the whitelist additions); results use '/'.
//
// Main thread: the setters and the whitelist additions. The kept texts are built on first use.
#include <cstddef>
#include <cstdint>

#include "Files/Support/Win32/Support_FileM.h"

// ---- The two places --------------------------------------------------------------------------

// Which per-user folder holds the save area: $XDG_DATA_HOME (else ~/.local/share) or, when the
// game header's information flags have kInfoFlagRoamingSaveArea, $XDG_CONFIG_HOME (else ~/.config).
enum SaveAreaKind { SAVE_AREA_LOCAL, SAVE_AREA_ROAMING, SAVE_AREA_KIND_COUNT };
extern const char* const g_SaveAreaKindNames[SAVE_AREA_KIND_COUNT];  // the environment variables
constexpr uint32_t kInfoFlagRoamingSaveArea = 0x2000;
SaveAreaKind File_SaveAreaKindFromInfoFlags(uint32_t infoFlags);

// Set by the loader from the game header: the game's name (the save area's folder name; null
// reads as "") and the save area's kind. They take effect the next time the save area is built.
void File_SetGameName(const char* name);
// Set by the loader from the compiled game: the names the game went by before (null-terminated,
// or null for none). When the save area is built, what a former name's folder beside it holds
// moves into it, file by file, so that a renamed game keeps its players' progress: a file the
// save area already has stays where it was, untouched; folders left empty are removed. Each
// folder that gave files is logged as "LOADSAVE: [<old>] moved <n> files into <save area>\n".
void File_SetFormerGameNames(const char* const* names);
void File_SetSaveAreaKind(SaveAreaKind kind);
// The game file in use (null: the game is linked into the executable, whose path stands for
// it), as LoadGame_SetGameFilePath keeps it; this layer reads it from there. A relative path is
// taken from the process's current directory. Drops the kept program directory.
void File_SetGameFilePath(const char* path);
// The working folder (working_directory): the game file's folder with its trailing separator,
// set by the loader; null unsets it. File_WorkingDirectory gives null while unset.
void File_SetWorkingDirectory(const char* folder);
const char* File_WorkingDirectory();

// The program directory: the game file's folder with a '/' at the end. Kept until
// LoadSave_ResetRun.
const char* GetProgramDirectory();
// The save area "<per-user folder>/<game name>/", built on first use, logged once as
// "SavePrePend = %s\n" and kept. Building it moves in what the former names' folders hold
// (File_SetFormerGameNames) and removes the unfinished writes that killed processes left in it
// (File_RemoveOrphanedWrites). "" while the game name is empty or no per-user folder can be
// found (built again at the next call). Separators in the game name become '_' so that the save
// area is always one folder below the per-user folder.
const char* GetSavePrePend();
// Replaces the kept save area (a restart into a launched game; "" to build it afresh).
void File_SetSavePrePend(const char* folder);
// End of a run: forgets the program directory.
void LoadSave_ResetRun();
// Tests: forgets every kept text, setting and whitelist entry.
void LoadSave_ResetForTest();

// ---- Resolving names ----------------------------------------------------------------------------

// Room for a resolved path that callers give (some use 1,024 bytes).
constexpr size_t kResolvedPathBytes = 2048;

// Fills destination with the path to read name from, or with "" when name is null or empty or
// lies outside the program directory, the working folder and the read whitelist (silently). A
// result that does not fit in size bytes is never cut: "" is given instead. True when a path
// was given.
bool LoadSave_ResolveBundlePath(char* destination, size_t size, const char* name);
// Fills destination with the path in the save area to write name to; "" (with "Error! not
// allowing save with filename '%s'\n" on the runner log) when it lies outside the program's
// folder, the working folder and the save area and is not on the write whitelist, and when the
// path in the save area leads out of it on disk (a folder on the way is a link to elsewhere, or
// the file itself is a link). A whitelisted name moved into the save area logs "Warning! Save
// location - redirected to: '%s'\n".
bool LoadSave_ResolveSavePath(char* destination, size_t size, const char* name);

// ---- Whole files ------------------------------------------------------------------------------

// A new memory-manager block (MEM_FREE; 1 byte for an empty file) with the whole regular file at
// the resolved path, its length in *size when size is given; null when it cannot be read.
void* LoadSave_ReadFile(const char* path, int64_t* size);
// True when the resolved path is a regular file that opens for reading.
bool LoadSave_FileExists(const char* path);
void* LoadSave_ReadBundleFile(const char* name, int64_t* size);
void* LoadSave_ReadSaveFile(const char* name, int64_t* size);
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// Writes length bytes as the file name resolves to in the save area, creating the folders above
// it; the old file is replaced only once the new one is complete. False when it cannot be written.
bool LoadSave_WriteSaveFile(const char* name, const void* data, int64_t length);
// The same with the bytes taken from source piece by piece (File_WriteWholeFrom); a source that
// fails leaves the old file as it was.
bool LoadSave_WriteSaveFileFrom(const char* name, const FilePieceSource& source);
// Deletes the file that name resolves to for writing; true when it was deleted.
bool LoadSave_DeleteFile(const char* name);

// ---- Whitelists -------------------------------------------------------------------------------

// Paths the user chose in the file dialogs (and folders other parts of the engine opened up),
// allowed although they lie outside the two places. Entries are never removed during a run.
enum LoadSaveWhitelist { WHITELIST_READ, WHITELIST_WRITE, WHITELIST_COUNT };
extern const char* const g_LoadSaveWhitelistNames[WHITELIST_COUNT];

// True when an entry of the list matches the full path: an exact entry equals it with A to Z
// folded to lower case; a prefix entry equals its first characters exactly (case matters).
bool LoadSave_IsWhitelisted(LoadSaveWhitelist list, const char* fullPath);
// The same, looking at prefix entries only.
bool LoadSave_IsWhitelistedPrefix(LoadSaveWhitelist list, const char* fullPath);
// Adds a copy of path at the head of the list (prefix true: a prefix entry).
void LoadSave_AddToWhitelist(LoadSaveWhitelist list, const char* path, bool prefix);
