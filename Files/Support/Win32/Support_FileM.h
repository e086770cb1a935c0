#pragma once
// The platform's file services under the file layer: the executable's path, directories
// (exists, create a tree, delete a tree), file-name splitting, whole-file replacement, the
// shell-open and program-execution services, the temp and current directories, the game-file
// prompt and the start-up move of '@' files. Paths are UTF-8 with '/' as the separator; '\\'
// in a name that came from the game is read as a separator as well. The executable's path is
// made once on first use from any thread; the temp directory text, the message pump and the test
// override belong to the main thread; everything else may be called from any thread.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// ---- The executable ------------------------------------------------------------------------

// The program file's full path, from /proc/self/exe; kept for the life of the process. Never
// null ("" when the system cannot tell).
const char* GetExecutablePath();
// The executable's folder without a trailing '/' ("/" when the program lies in the root).
// The file layer's name rules treat it as their current directory.
const char* File_ExecutableDirectory();
// Tests: makes GetExecutablePath answer path (its folder follows); null restores the real one.
void File_OverrideExecutablePathForTest(const char* path);

// ---- Paths ---------------------------------------------------------------------------------

// The absolute form of name: a name not starting with a separator is taken relative to base
// (an absolute folder). '\\' is read as '/', repeated separators collapse, "." parts go and
// ".." parts take away the part before them (never climbing above the root). Symbolic links
// are not followed. No trailing '/' unless the result is the root. "" for a null or empty name.
std::string File_FullPath(const char* base, const char* name);

// Position of the last character of text whose code point is codePoint, null when there is
// none (or text is null). Walks back one whole UTF-8 character at a time.
const char* String_FindLastCodepoint(const char* text, uint32_t codePoint);

// The text before the last separator ('/' or '\\'); "" when there is none or when it is the
// first character. Never ends in a separator. A new memory-manager text (MEM_FREE), null for null.
char* Filename_GetDir(const char* path);
// The text after the last separator, or the whole text. New text, null for null.
char* Filename_GetName(const char* path);
// A leading drive part (a letter and a colon) or "". New text, null for null.
char* Filename_GetDrive(const char* path);
// The extension of the last component, from its last '.' with the dot, or "" (at most 255
// bytes, cut on a character boundary). New text, null for null.
char* Filename_GetExt(const char* path);
// Removes one trailing '\\' when the text has at least two characters ('/' is left alone).
char* Filename_StripTrailingSlash(char* path);

// ---- Files and directories -----------------------------------------------------------------

// True when path exists and is a directory (links followed).
bool Directory_Exists(const char* path);
// True when path exists and is a regular file (not a directory, device, pipe or socket).
bool File_Exists(const char* path);
// Creates one directory (mode 0777 less the umask); true when it was created.
bool Directory_CreateOne(const char* path);
// Creates path and every missing folder above it. path is edited in place (one trailing
// separator removed). False for null or empty text and for a relative single name whose
// folder does not exist; "/" exists. True when the directory exists afterwards.
bool Directory_CreateTree(char* path);
// Creates every missing directory above the file; false when the path has no separator.
bool Directory_CreateForFile(const char* filePath);
// Deletes a directory tree. Links inside it are removed, never followed; folders without
// write permission are made writable first. Stops at the first entry that cannot be deleted
// (false; what was deleted stays deleted); else removes the folder itself.
bool Directory_Delete(const char* path);

// Opens path with the stdio mode text, closed on exec so that started programs do not inherit
// it. Nothing is resolved. Null when it does not open.
FILE* File_OpenUTF8(const char* path, const char* mode);

// Replaces the file at path with length bytes of data only once all of them are on disk: they
// go to a new file beside it, which is flushed and then renamed over the old one. On any
// failure the old file is untouched and the new one removed. Every writer of a whole file
// uses this. The folder must exist. length 0 writes an empty file. A link at path is never
// followed: the write fails.
bool File_WriteWhole(const char* path, const void* data, int64_t length);
// The next piece of a file's bytes for File_WriteWholeFrom: points *bytes at them and returns
// their count (they stay valid until the next call), 0 at the end, or -1 when the rest cannot
// be had, which abandons the write.
using FilePieceSource = std::function<int64_t(const void** bytes)>;
// File_WriteWhole with the bytes taken from source piece by piece until it ends, so that a file
// is never held in memory whole. False, with the old file untouched, also when source fails.
bool File_WriteWholeFrom(const char* path, const FilePieceSource& source);
// File_WriteWholeFrom in its two halves, so that the slow half can run on another thread: the
// bytes written and flushed to a new file beside path, whose name goes to *temporary (false,
// with nothing left behind and errno telling why, on any failure); then that file renamed over
// path (false, and the new file removed, when the rename fails). Until the second half the old
// file is what every reader sees.
bool File_WriteBeside(const char* path, const FilePieceSource& source, std::string* temporary);
bool File_PutInPlace(const std::string& temporary, const char* path);
// Removes the new files that File_WriteWhole left behind because their process was killed
// mid-write (".<name>.<pid>-<n>.tmp") from folder and the folders below it, when no process
// <pid> is running any more. A live writer's files, this process's included, stay; links are
// never followed. Returns how many were removed.
int File_RemoveOrphanedWrites(const char* folder);

// ---- Processes and the shell ----------------------------------------------------------------

// Called every 50 ms while File_ExecuteProgram waits for a program (the runner's message pump);
// null for none.
void File_SetMessagePump(void (*pump)());
// Opens a file, folder or URL as the desktop would: an executable file is started with the
// parameters (null: none), anything else is handed to "xdg-open". directory (null or "": the
// current one) is the started program's folder. True when the program started.
bool File_ShellOpen(const char* file, const char* parameters, const char* directory);
// Starts program with the arguments text split at blanks (double quotes group; nothing else is
// special; no shell is involved) in directory (null or "": the current one). With wait 1 returns
// once the program has ended, pumping messages every 50 ms. True when the process started; a
// program that is not waited for is reaped in the background.
bool File_ExecuteProgram(const char* program, const char* arguments, const char* directory, int wait);

// The temp directory: $TMPDIR, else $TEMP, else $TMP, else "/tmp"; the kept copy is replaced
// and returned (valid until the next call).
const char* File_GetTempDirectory();
// The kept copy of the last File_GetTempDirectory ("" before the first); callers do not free it.
const char* File_TempDirectory();
// Shutdown: forgets the kept text. The folder is the system's and this engine made nothing in
// it of its own, so nothing is deleted.
void File_DeleteTempDirectory();
// The process's current directory as a new memory-manager text (MEM_FREE); null when unknown.
char* File_GetCurrentDirectory();

// Asks the user for a game file ("All Files (*.*)", the file must exist) through the desktop's
// file chooser ("zenity", else "kdialog"). The chosen path as a new memory-manager text, or
// null when cancelled or when no chooser is installed (said once on stderr).
char* File_PromptGameFile();

// ---- Start-up tidying ------------------------------------------------------------------------

// Moves a file of folder whose name holds '@' to the path that reads every '@' as a separator,
// creating the folders on the way (folder/a@b@c.txt -> folder/a/b/c.txt). Left alone: names
// without '@', names with an empty, "." or ".." part (they would leave the folder), and a
// target that exists already. True when the file was moved.
bool MoveAtFile(const char* folder, const char* name);
// MoveAtFile for every regular file directly in folder that is not hidden (leading '.') and
// not read-only (no owner write permission). Call it with the program's own folder only.
void MoveAtFiles(const char* folder);
