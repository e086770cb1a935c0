/*
 * Gives scripts their access to files: binary and text handles, one older text file without a
 * handle, file and folder management, wildcard listing, file-name helpers and program launching. A
 * built-in takes its arguments through Text and Int, turns names into paths in the writable save
 * area or the read-only program folder, works on a slot of a file table or on the disk, and puts
 * its answer in result. Opening fills a slot whose number is the script's handle, and closing
 * empties it for reuse. InitFileFunctions has to run first, as it clears the tables and registers
 * the rows; File_FreeTables ends their use.
 */
#include "Files/Function/Function_File.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Http.h"
#include "Files/Function/Function_Ini.h"
#include "Files/Function/Function_Json.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Files/Support/Support_Various.h"
#include "Files/Support/Unzip.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"

namespace {

// What a text slot is open for.
enum TextFileState { TEXT_CLOSED = 0, TEXT_READING = 1, TEXT_WRITING = 2 };

// The older single file reads at most this many bytes of a line; the rest stays unread.
constexpr size_t kOlderFileLineBytes = 1024;
// Attribute bits as scripts know them: read-only, hidden, system, directory, archive.
constexpr int kAttributeReadOnly = 1;
// AttributesOf sets this for a name that begins with a dot, the Unix convention, since there is no
// stored hidden flag to read.
constexpr int kAttributeHidden = 2;
// Directories get this bit in place of the archive bit, so an entry carries exactly one of 16 and
// 32.
constexpr int kAttributeDirectory = 16;
constexpr int kAttributeArchive = 32;
// 0x37 is 1 + 2 + 4 + 16 + 32, the five bits named above. AttributesOf has no source for the
// system bit (4), so it does not set it.
constexpr int kAttributeMask = 0x37;

// Reported by both slot finders; the open then gives the script -1.
constexpr const char* kTooManyFiles = "Cannot open another file (maximum exceeded).";
// Filled with the resolved path when there is one, else with the name the script gave.
constexpr const char* kFailedOpenLine = "ERROR!!! :: Failed to open file: %s\n";

// One open binary file. The used flag, not the pointer, marks the slot as taken, and the path is
// kept so that file_bin_rewrite can open the same file again.
struct BinarySlot {
  std::string path;
  int mode = 0;
  LoadSaveFile* file = nullptr;
  bool used = false;
};

// One open text file. The state says both whether the slot is taken and which half of the
// built-ins may use it: a reading slot refuses writes and the reverse.
struct TextSlot {
  std::string name;
  LoadSaveFile* file = nullptr;
  int state = TEXT_CLOSED;
};

// Slot 0 of each table is never a script handle; text slot 0 is the older single file.
BinarySlot g_binary[kMaxOpenFiles + 1];
// Slots 1 to kMaxOpenFiles serve the file_text_ handles; the extra element makes room for slot 0.
TextSlot g_text[kMaxOpenFiles + 1];
// Another name for slot 0, so the older file shares StoreText, CloseText and the clearing in
// ForgetAll with the handles.
TextSlot& g_older = g_text[0];

// The one listing in progress: its names, the position of the name last given out, and whether it
// found something. A new file_find_first replaces it, so two listings cannot be walked at the same
// time.
std::vector<std::string> g_found;
size_t g_foundIndex = 0;
bool g_findActive = false;

// ---- Values ----

const char* Text(int argc, ScriptValue* args, int i) { return i < argc ? Arg_GetString(args, i) : nullptr; }
// A missing argument reads as 0, which as a handle is refused by OpenBinary and OpenText because
// their slots start at 1.
int32_t Int(int argc, ScriptValue* args, int i) { return i < argc ? Arg_GetInt32(args, i) : 0; }

// Whatever result held is released before the number is stored. The kind is written after that,
// since the release leaves the value undefined.
void SetReal(ScriptValue& result, double value) {
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_REAL;
  result.real = value;
}
// The text goes over as a C string, so a zero byte inside it ends what the script sees.
void SetText(ScriptValue& result, const std::string& text) { ScriptValue_SetString(&result, text.c_str()); }

// ---- Names ----

std::string ResolveRead(const char* name) {
  // Path of the name inside the program folder, whether or not a file is there.
  char path[kResolvedPathBytes];
  LoadSave_ResolveBundlePath(path, sizeof path, name);
  return path;
}

std::string ResolveWrite(const char* name) {
  // Path of the name inside the save area, whether or not a file is there. Callers take an empty
  // path as a refused name and test for it before they create folders or files.
  char path[kResolvedPathBytes];
  LoadSave_ResolveSavePath(path, sizeof path, name);
  return path;
}

// Where an existing file is read from: the save area when it is there, else the program folder
// when it is there; "" when it is in neither.
std::string ResolveExisting(const char* name) {
  if (!name) return {};
  // The save area is asked first so that a file the game has changed hides the shipped one of the
  // same name.
  if (LoadSave_SaveFileExists(name)) return ResolveWrite(name);
  if (LoadSave_BundleFileExists(name)) return ResolveRead(name);
  return {};
}

// A writable handle that keeps a file's contents and writes at its end. A file shipped only in
// the program folder is first copied whole into the save area, which then holds the only copy
// that changes. Null when the name is refused.
LoadSaveFile* OpenForAppend(const char* name, std::string* path) {
  *path = ResolveWrite(name);
  // The caller still gets the empty path and uses it to choose the name it logs.
  if (path->empty()) return nullptr;
  // The copy is made just when the save area has no such file; copying over an existing one would
  // lose what the game had written there.
  if (!LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name)) {
    int64_t size = 0;
    void* shipped = LoadSave_ReadBundleFile(name, &size);
    // This has to come before the open below, so that the open finds the shipped contents to
    // append to.
    if (shipped) File_WriteWholeReporting("FILE", path->c_str(), shipped, size);
    // The buffer from LoadSave_ReadBundleFile belongs to this function once returned, whether or
    // not the write succeeded.
    MEM_FREE(shipped);
  }
  Directory_CreateForFile(path->c_str());
  return LoadSave_fopen(path->c_str(), "a+");
}

// The attribute bits of the entry at path (the last part of path is its name), -1 when missing.
int AttributesOf(const std::string& path) {
  // stat follows symbolic links, so a link reports its target's type and permissions, and a link
  // whose target is gone counts as missing.
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return -1;
  // A path without a slash is itself the name.
  const size_t slash = path.find_last_of('/');
  const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  // Example: a folder named ".cache" that its owner may not write gives 16 + 1 + 2 = 19, and an
  // ordinary writable file gives 32.
  int bits = S_ISDIR(info.st_mode) ? kAttributeDirectory : kAttributeArchive;
  // Looks at the owner's write permission alone, which can differ from what this process is
  // allowed to do.
  if (!(info.st_mode & S_IWUSR)) bits |= kAttributeReadOnly;
  if (name[0] == '.') bits |= kAttributeHidden;
  return bits & kAttributeMask;
}

// ---- Slots ----

int FreeBinarySlot() {
  // Takes the lowest free number, so a closed handle is soon given out again. The slot is not
  // reserved here: it stays free until the caller fills it, which is why an open that fails needs
  // no clean-up.
  for (int slot = 1; slot <= kMaxOpenFiles; ++slot) {
    if (!g_binary[slot].used) return slot;
  }
  Error_Report(kTooManyFiles, false);
  return -1;
}

int FreeTextSlot() {
  // Same search as for binary slots, but a slot is free here when its state is TEXT_CLOSED. The
  // two tables are separate, so a binary and a text file can both have handle 1.
  for (int slot = 1; slot <= kMaxOpenFiles; ++slot) {
    if (g_text[slot].state == TEXT_CLOSED) return slot;
  }
  Error_Report(kTooManyFiles, false);
  return -1;
}

// The open binary slot of a handle, or null after reporting message.
BinarySlot* OpenBinary(int32_t handle, const char* message) {
  // The range is tested before the table is indexed, since the handle comes straight from a
  // script. Slot 0 is refused along with negative numbers.
  if (handle >= 1 && handle <= kMaxOpenFiles && g_binary[handle].used) return &g_binary[handle];
  Error_Report(message, false);
  return nullptr;
}

// The text slot of a handle open in the given state, or null after reporting message.
TextSlot* OpenText(int32_t handle, int state, const char* message) {
  // The state must match exactly, so a file open for writing is reported to a reader just as a
  // closed one is. Handle 0 is refused, which keeps the older single file out of reach of the
  // file_text_ built-ins.
  if (handle >= 1 && handle <= kMaxOpenFiles && g_text[handle].state == state) return &g_text[handle];
  Error_Report(message, false);
  return nullptr;
}

// The older single file when it is open in the given state, or null after reporting message.
LoadSaveFile* Older(int state, const char* message) {
  // Scripts pass no handle for this file, so the state alone tells a reading call from a writing
  // one.
  if (g_older.state == state && g_older.file) return g_older.file;
  Error_Report(message, false);
  return nullptr;
}

void CloseBinary(BinarySlot* slot) {
  // The file is closed before the slot is reset, because the slot holds the pointer. The reset
  // clears used and makes the number free.
  LoadSave_fclose(slot->file);
  *slot = BinarySlot{};
}

// Closes a text slot, writing it back when it was open for writing.
void CloseText(TextSlot* slot) {
  // The pointer is handed to the close before the reset wipes it; after that the state is
  // TEXT_CLOSED and the handle can be given out again.
  LoadSave_fclose(slot->file);
  *slot = TextSlot{};
}

// Forgets a text slot without writing anything.
void ForgetText(TextSlot* slot) {
  // ForgetAll also calls this for closed slots, whose file is null.
  LoadSave_fdiscard(slot->file);
  *slot = TextSlot{};
}

// Overwrites the slot without closing what it held, so the slot must be closed already: callers
// pass the result of FreeTextSlot, or 0 after CloseOlder. The slot number is returned to serve as
// the script's handle.
int StoreText(int slot, const std::string& name, LoadSaveFile* file, int state) {
  g_text[slot].name = name;
  g_text[slot].file = file;
  g_text[slot].state = state;
  return slot;
}

// ---- Binary files ----

void F_FileBinOpen(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* name = Text(argc, args, 0);
  const int32_t mode = Int(argc, args, 1);
  // A slot is found before the disk is touched, so a full table leaves no new file or folder
  // behind.
  const int slot = FreeBinarySlot();
  if (slot < 0) return SetReal(result, -1);
  std::string path;
  bool inSaveArea = true;
  // A copy in the save area wins over the shipped file, as in ResolveExisting; the branches are
  // written out here because a name found in neither place must still get a path, and the folder
  // step needs to know which area was chosen.
  if (name && LoadSave_SaveFileExists(name)) {
    path = ResolveWrite(name);
  } else if (name && LoadSave_BundleFileExists(name)) {
    path = ResolveRead(name);
    inSaveArea = false;
  } else {
    // A file that exists nowhere yet is created in the save area.
    path = ResolveWrite(name);
  }
  // A shipped file's folder is never made: its writes go to the save area when it is closed.
  if (mode == 1 && inSaveArea && !path.empty()) Directory_CreateForFile(path.c_str());
  // Mode 0 reads, 1 writes a new file, anything else reads and writes.
  LoadSaveFile* file = LoadSave_fopen(path.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
  // The slot has not been marked as used at this point, so giving -1 is enough.
  if (!file) {
    g_RunnerLog->Output("Error opening binary file %s\n", name ? name : "");
    return SetReal(result, -1);
  }
  // The slot becomes taken only here, once there is an open file to put in it.
  g_binary[slot] = BinarySlot{path, mode, file, true};
  SetReal(result, slot);
}

// Empties an open file by closing it and opening the same path for writing, whatever mode it had.
// The handle number stays valid.
void F_FileBinRewrite(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  BinarySlot* slot = OpenBinary(Int(argc, args, 0), "Trying to rewrite unopened file.");
  if (!slot) return;
  LoadSave_fclose(slot->file);
  slot->file = LoadSave_fopen(slot->path.c_str(), "wb");
  // Mode 1 makes file_bin_read_byte refuse this handle from now on and lets file_bin_write_byte
  // through, even when the file was first opened with mode 0.
  slot->mode = 1;
  // With no file to hold, the slot is given back, so later calls report the handle as not opened.
  if (!slot->file) *slot = BinarySlot{};
}

void F_FileBinClose(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (BinarySlot* slot = OpenBinary(Int(argc, args, 0), "Trying to close unopened file.")) CloseBinary(slot);
}

void F_FileBinPosition(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (BinarySlot* slot = OpenBinary(Int(argc, args, 0), "File is not opened.")) {
    // Set for an open handle only; a bad handle is reported by OpenBinary and result stays as it
    // arrived.
    SetReal(result, double(LoadSave_ftell(slot->file)));
  }
}

void F_FileBinSize(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (BinarySlot* slot = OpenBinary(Int(argc, args, 0), "File is not opened.")) {
    SetReal(result, double(LoadSave_fsize(slot->file)));
  }
}

void F_FileBinSeek(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (BinarySlot* slot = OpenBinary(Int(argc, args, 0), "File is not opened.")) {
    // The final 0 counts the offset from the start of the file. The offset is read as 64 bits so
    // that positions past 2 GB keep their value, and a missing one goes back to the start.
    LoadSave_fseek(slot->file, argc > 1 ? Arg_GetInt64(args, 1) : 0, 0);
  }
}

void F_FileBinReadByte(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  BinarySlot* slot = OpenBinary(Int(argc, args, 0), "File is not opened.");
  if (!slot) return;
  // A write-only slot and a file at its end are both answered with the message and 0. As 0 is also
  // a valid byte, a script has to compare position and size to tell the end from data.
  if (slot->mode == 1 || LoadSave_feof(slot->file)) {
    Error_Report("Error reading byte.", false);
    return SetReal(result, 0);
  }
  SetReal(result, LoadSave_fgetc(slot->file));
}

void F_FileBinWriteByte(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  BinarySlot* slot = OpenBinary(Int(argc, args, 0), "File is not opened.");
  // For a slot whose mode is neither 1 nor 2 the call does nothing and reports nothing.
  if (!slot || (slot->mode != 1 && slot->mode != 2)) return;
  // Keeps the low eight bits: 300 is written as 44 and -1 as 255.
  const uint8_t byte = static_cast<uint8_t>(Int(argc, args, 1) & 0xFF);
  LoadSave_fwrite(&byte, 1, 1, slot->file);
}

// ---- Text files ----

void F_FileTextOpenFromString(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The kind is tested instead of converting, so a number is refused and not opened as its text.
  if (argc < 1 || args[0].Kind() != VALUE_STRING) {
    g_RunnerLog->Output("ERROR!!! :: wrong type for filename\n");
    return SetReal(result, -1);
  }
  const int slot = FreeTextSlot();
  if (slot < 0) return SetReal(result, -1);
  const char* text = ScriptValue_GetStringText(&args[0]);
  // The length comes from strlen, so the file ends at the first zero byte of the string; a null
  // text opens as an empty file.
  LoadSaveFile* file = LoadSave_fopenFromMemory(text ? text : "", text ? int64_t(strlen(text)) : 0);
  if (!file) return SetReal(result, -1);
  // There is no path to remember, so a fixed label fills the name. From here on the slot is read
  // like one opened from disk.
  SetReal(result, StoreText(slot, "FileFromString", file, TEXT_READING));
}

void F_FileTextOpenRead(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* name = Text(argc, args, 0);
  const int slot = FreeTextSlot();
  if (slot < 0) return SetReal(result, -1);
  const std::string path = ResolveExisting(name);
  // Covers a missing name as well as a file found in neither area. The script's own name is logged
  // because there is no path to show.
  if (path.empty()) {
    g_RunnerLog->Output(kFailedOpenLine, name ? name : "");
    return SetReal(result, -1);
  }
  LoadSaveFile* file = LoadSave_fopen(path.c_str(), "rt");
  if (!file) {
    g_RunnerLog->Output(kFailedOpenLine, path.c_str());
    return SetReal(result, -1);
  }
  SetReal(result, StoreText(slot, path, file, TEXT_READING));
}

void F_FileTextOpenWrite(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* name = Text(argc, args, 0);
  const int slot = FreeTextSlot();
  if (slot < 0) return SetReal(result, -1);
  // Writing goes to the save area even when a shipped file has the same name; the program folder
  // is not looked at.
  const std::string path = ResolveWrite(name);
  if (!path.empty()) Directory_CreateForFile(path.c_str());
  LoadSaveFile* file = LoadSave_fopen(path.c_str(), "w");
  if (!file) {
    // An empty path means the name was refused, so the name itself is logged instead of a blank.
    g_RunnerLog->Output(kFailedOpenLine, path.empty() && name ? name : path.c_str());
    return SetReal(result, -1);
  }
  SetReal(result, StoreText(slot, path, file, TEXT_WRITING));
}

void F_FileTextOpenAppend(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* name = Text(argc, args, 0);
  const int slot = FreeTextSlot();
  if (slot < 0) return SetReal(result, -1);
  std::string path;
  LoadSaveFile* file = OpenForAppend(name, &path);
  if (!file) {
    g_RunnerLog->Output(kFailedOpenLine, path.empty() && name ? name : path.c_str());
    return SetReal(result, -1);
  }
  // Stored as writing, so the reading built-ins refuse this handle although the file was opened
  // with "a+".
  SetReal(result, StoreText(slot, path, file, TEXT_WRITING));
}

void F_FileTextClose(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const int32_t handle = Int(argc, args, 0);
  // Only a number outside the table is reported. A handle in range that is already closed passes
  // without a message, so closing twice does nothing the second time.
  if (handle < 1 || handle > kMaxOpenFiles) {
    Error_Report("Trying to close text file that has not been opened.", false);
    return;
  }
  if (g_text[handle].state != TEXT_CLOSED) CloseText(&g_text[handle]);
}

constexpr const char* kNotForReading = "File is not opened for reading.";
// Shared by the file_text_ writers and the writers of the older single file.
constexpr const char* kNotForWriting = "File not opened for writing.";

void F_FileTextEof(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (TextSlot* slot = OpenText(Int(argc, args, 0), TEXT_READING, kNotForReading)) {
    SetReal(result, LoadSave_feof(slot->file) ? 1 : 0);
  }
}

void F_FileTextEoln(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (TextSlot* slot = OpenText(Int(argc, args, 0), TEXT_READING, kNotForReading)) {
    SetReal(result, LoadSave_feoln(slot->file) ? 1 : 0);
  }
}

// Gives the rest of the current line without its line end.
void F_FileTextReadString(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  TextSlot* slot = OpenText(Int(argc, args, 0), TEXT_READING, kNotForReading);
  if (!slot) return;
  std::string text;
  // With "ab\r\ncd" the first call gives "ab" and stops before the CR. Calling again without
  // file_text_readln gives "" each time, because the line end is still next; after
  // file_text_readln has taken "\r\n" the next call gives "cd".
  while (!LoadSave_feof(slot->file)) {
    const int c = LoadSave_fgetc(slot->file);
    if (c == '\r' || c == '\n') {
      // The line end stays for file_text_readln.
      LoadSave_fseek(slot->file, -1, 1);
      break;
    }
    // A byte of value 255 is left out of the text.
    if (c != 0xFF) text += static_cast<char>(c);
  }
  SetText(result, text);
}

void F_FileTextReadReal(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  TextSlot* slot = OpenText(Int(argc, args, 0), TEXT_READING, kNotForReading);
  if (!slot) return;
  // Starts at 0 so that the script gets a defined number if the read stores nothing.
  double value = 0;
  LoadSave_freadReal(slot->file, &value);
  SetReal(result, value);
}

void F_FileTextReadln(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  TextSlot* slot = OpenText(Int(argc, args, 0), TEXT_READING, kNotForReading);
  if (!slot) return;
  std::string text;
  // Unlike file_text_read_string this keeps what it reads, line end included, and has no length
  // limit. A lone CR does not end the line.
  while (!LoadSave_feof(slot->file)) {
    const int c = LoadSave_fgetc(slot->file);
    text += static_cast<char>(c);
    // Tested after the append, so the LF is part of the text and the file stands at the start of
    // the next line.
    if (c == '\n') break;
  }
  SetText(result, text);
}

void F_FileTextWriteString(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  TextSlot* slot = OpenText(Int(argc, args, 0), TEXT_WRITING, kNotForWriting);
  if (!slot) return;
  // A missing string writes nothing; no line end is added, that is left to file_text_writeln.
  if (const char* text = Text(argc, args, 1)) LoadSave_fputs(slot->file, text);
}

void F_FileTextWriteReal(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  TextSlot* slot = OpenText(Int(argc, args, 0), TEXT_WRITING, kNotForWriting);
  if (!slot) return;
  char text[512];
  // %g keeps six significant digits, so 3.14159265 is written as "3.14159 " and 1234567 as
  // "1.23457e+06 ". The trailing space keeps numbers written one after another apart.
  const int length = snprintf(text, sizeof text, "%g ", argc > 1 ? Arg_GetReal(args, 1) : 0.0);
  LoadSave_fwrite(text, 1, length, slot->file);
}

void F_FileTextWriteln(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (TextSlot* slot = OpenText(Int(argc, args, 0), TEXT_WRITING, kNotForWriting)) {
    LoadSave_fwrite("\r\n", 1, 2, slot->file);
  }
}

// ---- The older single file ----
// It keeps the stream habits of its time: reading turns CR LF into one LF, writing turns LF into
// CR LF, and its end of file is seen once a read has tried to go past the last byte.

void CloseOlder() {
  // There is one older file, so its three opens call this first; if the open then fails, the
  // earlier file is closed all the same.
  if (g_older.state != TEXT_CLOSED || g_older.file) CloseText(&g_older);
}

void F_FileOpenRead(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  CloseOlder();
  const char* name = Text(argc, args, 0);
  const std::string path = ResolveExisting(name);
  // A file that cannot be opened gives neither a message nor a result here; the script notices it
  // when a later read reports that the file is not opened.
  if (path.empty()) return;
  if (LoadSaveFile* file = LoadSave_fopen(path.c_str(), "r")) StoreText(0, path, file, TEXT_READING);
}

void F_FileOpenWrite(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  CloseOlder();
  const char* name = Text(argc, args, 0);
  // Refused before a path is made. The earlier file has already been closed by then.
  if (!name) {
    Error_Report("Error opening file for writing.", false);
    return;
  }
  const std::string path = ResolveWrite(name);
  LoadSaveFile* file = LoadSave_fopen(path.c_str(), "w");
  if (!file) {
    g_RunnerLog->Output(kFailedOpenLine, name);
    return;
  }
  StoreText(0, path, file, TEXT_WRITING);
}

void F_FileOpenAppend(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  CloseOlder();
  const char* name = Text(argc, args, 0);
  if (!name) {
    Error_Report("Error opening file for appending.", false);
    return;
  }
  std::string path;
  // As with file_text_open_append, a shipped file is first brought into the save area.
  LoadSaveFile* file = OpenForAppend(name, &path);
  if (!file) {
    g_RunnerLog->Output(kFailedOpenLine, name);
    return;
  }
  StoreText(0, path, file, TEXT_WRITING);
}

// Does nothing when no older file is open.
void F_FileClose(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { CloseOlder(); }

void F_FileEof(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  if (LoadSaveFile* file = Older(TEXT_READING, "File is not opened for reading.")) {
    // Reads the flag instead of comparing the position with the size, so after the last line with
    // its LF has been read the answer is still 0. A script that loops until the end therefore gets
    // one empty line at the finish.
    SetReal(result, file->readPastEnd ? 1 : 0);
  }
}

// Reads a line of the older file: up to kOlderFileLineBytes bytes, through its line end (CR LF
// reads as one LF). With keepLineEnd the text keeps that LF and only an LF ends the line;
// without it a lone CR ends the line too, and neither is kept.
std::string ReadOlderLine(LoadSaveFile* file, bool keepLineEnd) {
  std::string text;
  // Reaching the limit leaves the rest for the next call: a line of 1500 bytes comes as 1024 bytes
  // and then the remaining 476.
  while (text.size() < kOlderFileLineBytes) {
    int c = LoadSave_fgetc(file);
    // A negative value is the end of the data; what was gathered so far is returned, possibly "".
    if (c < 0) break;
    // The LF is only peeked at first, so a CR followed by something else is handled below as a
    // lone CR.
    if (c == '\r' && LoadSave_fpeekc(file) == '\n') c = LoadSave_fgetc(file);
    if (c == '\n') {
      if (keepLineEnd) text += '\n';
      break;
    }
    // With "a\rb\n", keeping the line end gives "a\rb\n" in one call; without it the first call
    // gives "a" and the second "b".
    if (c == '\r' && !keepLineEnd) break;
    text += static_cast<char>(c);
  }
  return text;
}

void F_FileReadString(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // Unlike file_text_read_string this consumes the line end, so repeated calls move on from line
  // to line.
  if (LoadSaveFile* file = Older(TEXT_READING, "File not opened for reading."))
    SetText(result, ReadOlderLine(file, false));
}

void F_FileReadln(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  if (LoadSaveFile* file = Older(TEXT_READING, "File not opened for reading."))
    SetText(result, ReadOlderLine(file, true));
}

void F_FileReadReal(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  LoadSaveFile* file = Older(TEXT_READING, "File not opened for reading.");
  if (!file) return;
  double value = 0;
  LoadSave_freadReal(file, &value);
  SetReal(result, value);
}

void F_FileWriteString(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  LoadSaveFile* file = Older(TEXT_WRITING, kNotForWriting);
  if (!file) return;
  // No line end is added here; file_writeln writes it.
  if (const char* text = Text(argc, args, 0)) LoadSave_fputs(file, text);
}

void F_FileWriteReal(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  LoadSaveFile* file = Older(TEXT_WRITING, kNotForWriting);
  if (!file) return;
  char text[512];
  // Four decimals, padded on the left to ten characters: 3.14159 becomes "    3.1416". Longer
  // numbers are not cut, and no separator follows.
  const int length = snprintf(text, sizeof text, "%10.4f", argc > 0 ? Arg_GetReal(args, 0) : 0.0);
  // snprintf returns the length the full text would need, so the cap keeps the write inside the
  // buffer. The largest doubles take a little over 310 characters and fit.
  LoadSave_fwrite(text, 1, std::min<int>(length, sizeof text - 1), file);
}

void F_FileWriteln(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  if (LoadSaveFile* file = Older(TEXT_WRITING, kNotForWriting)) LoadSave_fwrite("\r\n", 1, 2, file);
}

// ---- File management ----

void F_FileExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* name = Text(argc, args, 0);
  // Looks in both areas, so 1 does not mean that the file can be deleted or renamed: those
  // built-ins act on the save area alone.
  SetReal(result, name && (LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name)) ? 1 : 0);
}

void F_FileDelete(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* name = Text(argc, args, 0);
  // Shipped files are out of reach: for a name that is not in the save area nothing happens and
  // result is not set.
  if (!name || !LoadSave_SaveFileExists(name)) return;
  SetReal(result, LoadSave_DeleteFile(name) ? 1 : 0);
}

void F_FileRename(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* from = Text(argc, args, 0);
  const char* to = Text(argc, args, 1);
  // The source must be in the save area; a file found only in the program folder is left alone.
  if (!from || !LoadSave_SaveFileExists(from)) return;
  const std::string source = ResolveWrite(from);
  const std::string target = ResolveWrite(to);
  // rename replaces an existing file at the target, as POSIX defines it. The answer is 1 for
  // success and 0 for failure.
  SetReal(result, !source.empty() && !target.empty() && rename(source.c_str(), target.c_str()) == 0 ? 1 : 0);
}

void F_FileCopy(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* from = Text(argc, args, 0);
  const char* to = Text(argc, args, 1);
  const std::string source = ResolveExisting(from);
  int64_t size = 0;
  void* bytes = LoadSave_ReadFile(source.c_str(), &size);
  // Second attempt through the program folder's own reader, for when reading by path gave nothing.
  if (!bytes && from) bytes = LoadSave_ReadBundleFile(from, &size);
  if (!bytes) {
    g_RunnerLog->Output("Unable to open source file %s\n", from ? from : "");
    // This built-in answers 0 for success and -1 for failure, unlike file_rename and file_delete
    // with their 1 and 0.
    return SetReal(result, -1);
  }
  const std::string target = ResolveWrite(to);
  const bool copied = !target.empty() && File_WriteWholeReporting("FILE", target.c_str(), bytes, size);
  // Released before the outcome is looked at, so both ways out below have freed it.
  MEM_FREE(bytes);
  if (!copied) {
    g_RunnerLog->Output("Unable to open destination file %s\n", to ? to : "");
    return SetReal(result, -1);
  }
  SetReal(result, 0);
}

void F_DirectoryExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* name = Text(argc, args, 0);
  const bool exists =
      name && (Directory_Exists(ResolveWrite(name).c_str()) || Directory_Exists(ResolveRead(name).c_str()));
  SetReal(result, exists ? 1 : 0);
}

void F_DirectoryCreate(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Not const because Directory_CreateTree is given the string's own buffer through data(), which
  // must be writable here.
  std::string path = ResolveWrite(Text(argc, args, 0));
  SetReal(result, !path.empty() && Directory_CreateTree(path.data()) ? 1 : 0);
}

void F_DirectoryDestroy(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const std::string path = ResolveWrite(Text(argc, args, 0));
  // The target is resolved in the save area, and an empty path is not passed on to the delete.
  if (!path.empty()) Directory_Delete(path.c_str());
}

// ---- Listing ----

// Adds the names of the entries that pattern (a resolved folder and a wildcard) matches and the
// attribute filter takes, skipping "." and ".." and names already listed.
void AddMatches(const std::string& pattern, int32_t attributes) {
  const size_t slash = pattern.find_last_of('/');
  // Without a slash there is no folder to open, so an unresolved mask adds nothing.
  if (pattern.empty() || slash == std::string::npos) return;
  const std::string folder = pattern.substr(0, slash + 1);
  std::string wildcard = pattern.substr(slash + 1);
  // "*.*" takes every name, with an extension or without one.
  if (wildcard == "*.*") wildcard = "*";
  DIR* directory = opendir(folder.c_str());
  // Not an error: the folder may exist in one of the two areas and not in the other.
  if (!directory) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(directory)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    // With no flags set, "*" also matches names that begin with a dot, so hidden files are listed,
    // and letter case counts.
    if (fnmatch(wildcard.c_str(), name, 0) == 0) names.push_back(name);
  }
  closedir(directory);
  // The system gives entries in no particular order; a listing in name order is the same on
  // every run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const int bits = AttributesOf(folder + name);
    // The entry may have gone since the folder was read, or be a link to nothing.
    if (bits < 0) continue;
    // Folders need the directory bit in the filter. Files pass when the filter asks for nothing
    // besides folders, or when they share a bit with it. So 0 lists files alone, 16 lists files
    // and folders, 2 lists hidden files alone, and 18 lists hidden files and folders.
    const bool taken = (bits & kAttributeDirectory)
                           ? (attributes & kAttributeDirectory) != 0
                           : (attributes & ~kAttributeDirectory) == 0 || (attributes & bits) != 0;
    // Names are compared without their folder, so a file that is in both areas appears once.
    if (taken && std::find(g_found.begin(), g_found.end(), name) == g_found.end()) g_found.push_back(name);
  }
}

void FindClose() {
  g_found.clear();
  g_foundIndex = 0;
  g_findActive = false;
}

void F_FileFindFirst(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The previous listing is dropped even when the new one finds nothing.
  FindClose();
  const char* mask = Text(argc, args, 0);
  const int32_t attributes = Int(argc, args, 1);
  if (mask) {
    // The save area's names come first. Sorting is done within one call, so with "b.txt" saved and
    // "a.txt" and "b.txt" shipped, the listing is "b.txt", "a.txt".
    AddMatches(ResolveWrite(mask), attributes);
    AddMatches(ResolveRead(mask), attributes);
  }
  g_findActive = !g_found.empty();
  // The index stays at 0, the name given here, so file_find_next steps before it reads.
  SetText(result, g_findActive ? g_found[0] : std::string());
}

void F_FileFindNext(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // The index stops at the size of the list; further calls keep giving "" and do not run past the
  // end.
  if (g_findActive && g_foundIndex < g_found.size()) ++g_foundIndex;
  SetText(result, g_findActive && g_foundIndex < g_found.size() ? g_found[g_foundIndex] : std::string());
}

void F_FileFindClose(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { FindClose(); }

void F_FileAttributes(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* name = Text(argc, args, 0);
  int bits = name ? AttributesOf(ResolveWrite(name)) : -1;
  if (bits < 0 && name) bits = AttributesOf(ResolveRead(name));
  // An existing entry has at least 16 or 32, so 0 tells the script that the name is in neither
  // area.
  SetReal(result, bits < 0 ? 0 : bits);
}

// ---- File names ----

// A memory-manager text of the file-name helpers as a std::string ("" for null); frees it.
std::string Take(char* text) {
  // Copied before the text is freed. Callers hand over ownership and must not use the pointer
  // afterwards.
  std::string kept = text ? text : "";
  MEM_FREE(text);
  return kept;
}

void F_FilenameName(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* path = Text(argc, args, 0);
  if (!path) return SetText(result, "");
  const char* cut = strrchr(path, '\\');
  // The forward slash counts only when the path has no backslash; a path without either is
  // returned whole.
  if (!cut) cut = strrchr(path, '/');
  SetText(result, cut ? cut + 1 : path);
}

// The folder part of path, or when it has none the folder of the file as resolved (save area,
// else program folder); false when the file is in neither place.
bool FolderOf(const char* path, std::string* folder) {
  *folder = Take(Filename_GetDir(path));
  // A path that names its folder is answered from the text alone, without asking whether the file
  // exists.
  if (!folder->empty()) return true;
  const std::string resolved = ResolveExisting(path);
  if (resolved.empty()) return false;
  *folder = Take(Filename_GetDir(resolved.c_str()));
  return true;
}

void F_FilenamePath(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* path = Text(argc, args, 0);
  if (!path) {
    VM_RuntimeError("null string passed to filename_path");
    return;
  }
  std::string folder;
  // The separator is added as a backslash whichever kind the path itself uses.
  SetText(result, FolderOf(path, &folder) ? folder + "\\" : std::string());
}

void F_FilenameDir(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* path = Text(argc, args, 0);
  if (!path) {
    VM_RuntimeError("null string passed to filename_dir");
    return;
  }
  std::string folder;
  // The return value can be ignored: on failure folder is left as "", which is then the answer.
  FolderOf(path, &folder);
  // The size test keeps a lone "/" whole, as removing it would turn the root into an empty path.
  if (folder.size() >= 2 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  SetText(result, folder);
}

void F_FilenameDrive(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetText(result, Take(Filename_GetDrive(Text(argc, args, 0))));
}

void F_FilenameExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetText(result, Take(Filename_GetExt(Text(argc, args, 0))));
}

void F_FilenameChangeExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* path = Text(argc, args, 0);
  const char* extension = Text(argc, args, 1);
  if (!path) return SetText(result, "");
  const std::string ext = extension ? extension : "";
  const char* dot = strrchr(path, '.');
  // Everything from the last dot on is replaced and the extension is attached as given: "save.dat"
  // with ".bak" gives "save.bak", and with "" gives "save".
  if (dot) return SetText(result, std::string(path, size_t(dot - path)) + ext);
  // A path without a dot gets one when the extension lacks it: "save" becomes "save.bak" with
  // either "bak" or ".bak".
  SetText(result, ext.empty() || ext[0] == '.' ? path + ext : std::string(path) + "." + ext);
}

// ---- Programs, command line and environment ----

void F_ExecuteProgram(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* program = Text(argc, args, 0);
  const char* arguments = Text(argc, args, 1);
  const bool wait = argc > 2 && Arg_GetBool(args, 2);
  // The answer is 0 for a started program and -1 otherwise, with the failure logged.
  if (program && File_ExecuteProgram(program, arguments, nullptr, wait ? 1 : 0)) return SetReal(result, 0);
  g_RunnerLog->Output("Cannot execute %s\n", program ? program : "");
  SetReal(result, -1);
}

void F_ExecuteShell(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* file = Text(argc, args, 0);
  // A missing file name ends the call with no message and no result.
  if (!file) return;
  if (File_ShellOpen(file, Text(argc, args, 1), nullptr)) return SetReal(result, 0);
  g_RunnerLog->Output("Cannot execute %s\n", file);
  SetReal(result, -1);
}

void F_ParameterCount(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, CommandLine_ParameterCount());
}

void F_ParameterString(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const int32_t index = Int(argc, args, 0);
  // Valid indexes run from 0 to count - 1; others give "" instead of reaching the parameter table.
  const bool inside = index >= 0 && index < CommandLine_ParameterCount();
  const char* parameter = inside ? CommandLine_Parameter(index) : nullptr;
  SetText(result, parameter ? parameter : "");
}

void F_EnvironmentGetVariable(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* name = Text(argc, args, 0);
  // getenv must not be given null, so a missing name is caught first. An unset variable and an
  // empty one both read as "".
  const char* value = name ? getenv(name) : nullptr;
  SetText(result, value ? value : "");
}

void F_ZipUnzip(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* archive = Text(argc, args, 0);
  std::string archivePath = ResolveExisting(archive);
  // When the archive is in neither area the save path is used, so the unzip is still tried and its
  // own result reaches the script.
  if (archivePath.empty()) archivePath = ResolveWrite(archive);
  const std::string folder = ResolveWrite(Text(argc, args, 1));
  SetReal(result, Command_Unzip(archivePath.c_str(), folder.c_str(), 0, 0, 0));
}

void F_LoadCsv(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The kind is tested first because the text is taken from the value directly, without
  // conversion.
  if (argc < 1 || args[0].Kind() != VALUE_STRING || !ScriptValue_GetStringText(&args[0])) {
    Error_Report("load_csv - parameter should be a filename", false);
    return SetReal(result, -1);
  }
  SetReal(result, CSV_Load(ScriptValue_GetStringText(&args[0])));
}

// ---- Registration ----

struct Registration {
  const char* name;
  BuiltinFunctionBody body;
  // The argument count given to Code_Function_Add with the body. Bodies still test the argc they
  // are called with.
  int argc;
};

// Up to "environment_get_variable", then the INI rows, then these.
const Registration kFileBuiltins[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadln, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},
    {"file_open_read", F_FileOpenRead, 1},
    {"file_open_write", F_FileOpenWrite, 1},
    {"file_open_append", F_FileOpenAppend, 1},
    {"file_close", F_FileClose, 0},
    {"file_read_string", F_FileReadString, 0},
    {"file_read_real", F_FileReadReal, 0},
    {"file_readln", F_FileReadln, 0},
    {"file_eof", F_FileEof, 0},
    {"file_write_string", F_FileWriteString, 1},
    {"file_write_real", F_FileWriteReal, 1},
    {"file_writeln", F_FileWriteln, 0},
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"execute_program", F_ExecuteProgram, 3},
    {"execute_shell", F_ExecuteShell, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
};
// A table of its own because the INI rows are registered between the two. The HTTP and JSON bodies
// are defined by their own modules.
const Registration kAfterIniBuiltins[] = {
    {"http_post_string", F_HttpPostString, 2},
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_request", F_HttpRequest, 4},
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
    {"zip_unzip", F_ZipUnzip, 2},
    {"load_csv", F_LoadCsv, 1},
};
// Compares the total only: adding or removing a row without changing kFileBuiltinCount stops the
// build, but a repeated name would pass.
static_assert(sizeof(kFileBuiltins) / sizeof(kFileBuiltins[0]) + kIniBuiltinCount +
                      sizeof(kAfterIniBuiltins) / sizeof(kAfterIniBuiltins[0]) ==
                  kFileBuiltinCount,
              "every file built-in is registered once");

void ForgetAll() {
  // Covers slot 0 too. Files are discarded, not closed, so text not yet written is lost; whoever
  // wants it kept has to close the files first.
  for (BinarySlot& slot : g_binary) {
    LoadSave_fdiscard(slot.file);
    slot = BinarySlot{};
  }
  for (TextSlot& slot : g_text) ForgetText(&slot);
}

}  // namespace

void InitFileFunctions() {
  // Starts from empty tables, so files and a listing left from an earlier run do not show up under
  // new handles.
  ForgetAll();
  FindClose();
  for (const Registration& row : kFileBuiltins) Code_Function_Add(row.name, row.body, row.argc);
  // Must stay between the two loops, because the place of a row in the registration order is fixed
  // by this sequence.
  Function_Ini_Register();
  for (const Registration& row : kAfterIniBuiltins) Code_Function_Add(row.name, row.body, row.argc);
}

// Closes the binary handles. Text files and the older single file are not touched.
void File_CloseAll() {
  for (int slot = 1; slot <= kMaxOpenFiles; ++slot) {
    if (g_binary[slot].used) CloseBinary(&g_binary[slot]);
  }
}

void File_FreeTables() {
  // Runs before ForgetAll so that binary files are closed properly; ForgetAll then drops the text
  // files that are still open without writing them.
  File_CloseAll();
  ForgetAll();
  FindClose();
}

void String_TrimCopy(char** destination, const char* text) {
  // The old text is freed before the new one is read, so text must not point into it. *destination
  // must be null or come from the memory manager.
  MEM_FREE(*destination);
  *destination = nullptr;
  if (!text) return;
  // Unsigned, so that bytes from 128 up, as in UTF-8 letters, compare above 32 and are not trimmed
  // as if they were negative.
  const unsigned char* start = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = start + strlen(text);
  while (start < end && *start <= 32) ++start;
  while (end > start && end[-1] <= 32) --end;
  // Bytes up to 32 are cut at both ends and kept inside: "\t hi there \n" gives "hi there". Text
  // made of blanks alone gives an empty string, while a null text leaves *destination null.
  const std::string trimmed(reinterpret_cast<const char*>(start), size_t(end - start));
  *destination = VM_StrDup(trimmed.c_str());
}
