#include "Files/IO/Win32/LoadSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <forward_list>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Runner/GameData.h"
#include "Files/Support/Utf8.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"

const char* const g_SaveAreaKindNames[SAVE_AREA_KIND_COUNT] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME"};
const char* const g_LoadSaveWhitelistNames[WHITELIST_COUNT] = {"read", "write"};

namespace {

// The per-user folder of each kind when its environment variable is unset: below the home.
constexpr const char* kSaveAreaFallbacks[SAVE_AREA_KIND_COUNT] = {".local/share", ".config"};
static_assert(sizeof(kSaveAreaFallbacks) / sizeof(kSaveAreaFallbacks[0]) == SAVE_AREA_KIND_COUNT);

struct WhitelistEntry {
  std::string path;
  bool prefix;
};

// The file layer's state. The game file's path is not here: it is the loaded game data's
// (LoadGame_GameFilePath), which this layer reads.
struct LoadSaveState {
  std::string gameName;
  std::vector<std::string> formerGameNames;  // the game's names before, whose save areas move in
  SaveAreaKind saveAreaKind = SAVE_AREA_LOCAL;
  std::string workingDirectory;
  bool workingDirectorySet = false;
  std::string programDirectory;
  bool programDirectoryMade = false;
  std::string savePrePend;
  std::forward_list<WhitelistEntry> whitelists[WHITELIST_COUNT];
};
LoadSaveState g_loadSave;

// The home folder: $HOME, else the password database's entry for this user.
std::string HomeFolder() {
  const char* home = getenv("HOME");
  if (home && *home == '/') return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// The per-user folder of the kind, "" when none can be found. A relative value of the
// environment variable is ignored, as the desktop's base-folder rules say.
std::string PerUserFolder(SaveAreaKind kind) {
  const char* value = getenv(g_SaveAreaKindNames[kind]);
  if (value && value[0] == '/') return File_FullPath("/", value);
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return File_FullPath(home.c_str(), kSaveAreaFallbacks[kind]);
}

// The game's name as one folder name: separators become '_', and "." or ".." (which would name
// the per-user folder or its parent) become underscores too.
std::string FolderNameOf(const std::string& gameName) {
  std::string folder = gameName;
  for (char& c : folder)
    if (c == '/' || c == '\\') c = '_';
  if (folder == "." || folder == "..") folder.assign(folder.size(), '_');
  return folder;
}

// A name as it enters the file layer from a script: '\\' is a separator there, as on the
// platform the games were made for, so every one becomes '/' before anything looks at the name.
std::string ScriptName(const char* name) {
  std::string slashed = name ? name : "";
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return slashed;
}

// The full path of name under the rules: relative to the executable's folder.
std::string FullPathOf(const char* name) { return File_FullPath(File_ExecutableDirectory(), ScriptName(name).c_str()); }

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Puts the file at from in place at to, which must not exist: a rename that never replaces, so
// that a file the save area already has is never overwritten, and the file is whole at to or
// still whole at from whatever happens. Across file systems the bytes are copied to a complete
// file beside to first (File_WriteWhole), linked in under no-replace, and only then is from
// removed.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the no-replace rename: a hard link fails too when to exists.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
  }
  if (errno != EXDEV) return false;
  int64_t size = 0;
  void* const bytes = LoadSave_ReadFile(from.c_str(), &size);
  if (!bytes) return false;
  const size_t slash = to.find_last_of('/');
  const std::string copy = to.substr(0, slash + 1) + "." + to.substr(slash + 1) + ".moving";
  const bool written = File_WriteWhole(copy.c_str(), bytes, size);
  MEM_FREE(bytes);
  if (!written) return false;
  const bool linked = link(copy.c_str(), to.c_str()) == 0;
  unlink(copy.c_str());
  if (linked) unlink(from.c_str());
  return linked;
}

// Moves the regular files below the folder from (a path ending in '/') to the same places below
// to, creating folders as needed; a file to already has, a link and anything else is left.
// Folders left empty are removed, from itself included. Counts what moved and what stayed.
void MoveFilesBelow(const std::string& from, const std::string& to, int depth, int* moved, int* kept) {
  // As deep as the orphan sweep goes: a folder nested deeper than a game makes is not walked.
  constexpr int kDeepest = 32;
  if (depth > kDeepest) return;
  DIR* const folder = opendir(from.c_str());
  if (!folder) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  closedir(folder);
  for (const std::string& name : names) {
    const std::string source = from + name;
    struct stat info;
    if (lstat(source.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      MoveFilesBelow(source + "/", to + name + "/", depth + 1, moved, kept);
      continue;
    }
    if (!S_ISREG(info.st_mode)) {
      ++*kept;
      continue;
    }
    const std::string target = to + name;
    struct stat there;
    if (lstat(target.c_str(), &there) == 0 || !Directory_CreateForFile(target.c_str()) ||
        !MoveWithoutReplacing(source, target)) {
      g_RunnerLog->Output("LOADSAVE: [%s] left where it was: the save area has [%s] already or refused it\n",
                          source.c_str(), target.c_str());
      ++*kept;
      continue;
    }
    ++*moved;
  }
  rmdir(WithoutTrailingSlash(from).c_str());  // only when empty
}

// Moves what the former names' folders hold into the save area save (built from base).
void MoveFormerSaveAreas(const std::string& base, const std::string& save) {
  for (const std::string& former : g_loadSave.formerGameNames) {
    if (former.empty()) continue;
    const std::string old = base + (base.back() == '/' ? "" : "/") + FolderNameOf(former) + "/";
    struct stat info;
    // The old folder must be a folder of its own, not a link to one elsewhere.
    if (old == save || lstat(WithoutTrailingSlash(old).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    // A write a killed process left half done is not progress: it stays out of the new area.
    File_RemoveOrphanedWrites(old.c_str());
    int moved = 0;
    int kept = 0;
    MoveFilesBelow(old, save, 0, &moved, &kept);
    if (moved > 0 || kept > 0) {
      g_RunnerLog->Output("LOADSAVE: [%s] moved %d files into %s (%d left)\n", old.c_str(), moved, save.c_str(), kept);
    }
  }
}

// Where an absolute, folded path lies on disk: the links of its longest existing start resolved,
// the parts that do not exist yet kept as they are. "" when an existing part cannot be resolved
// (a link to nowhere, a folder that cannot be searched).
std::string RealPlace(const std::string& path) {
  std::string existing = WithoutTrailingSlash(path);
  std::string rest;
  struct stat info;
  while (lstat(existing.c_str(), &info) != 0) {
    if ((errno != ENOENT && errno != ENOTDIR) || existing == "/") return {};
    const size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos) return {};
    rest = existing.substr(slash) + rest;
    existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
  }
  char* const real = realpath(existing.c_str(), nullptr);
  if (!real) return {};
  std::string place = real;
  free(real);
  return place == "/" && !rest.empty() ? rest : place + rest;
}

// Whether a path the rules put in the save area is there on disk too: a link inside the save area
// could lead a write or a delete anywhere. The folders on the way are resolved and must stay in
// the save area's real folder, and the last part is never a link (nothing opens it through one).
bool StaysInSaveArea(const std::string& path, const std::string& save) {
  const std::string area = RealPlace(save);
  if (area.empty()) return false;
  const std::string target = WithoutTrailingSlash(path);
  if (target == WithoutTrailingSlash(save)) return true;
  struct stat info;
  if (lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return false;
  const size_t slash = target.find_last_of('/');
  const std::string folder = RealPlace(slash == 0 ? std::string("/") : target.substr(0, slash));
  if (folder.empty()) return false;
  return folder == area || (folder.size() > area.size() && folder.compare(0, area.size(), area) == 0 &&
                            (area == "/" || folder[area.size()] == '/'));
}

// When full lies in folder (a folder without a trailing separator, unless it is the root), the
// rest after it without the separator between. The match ends at a separator, so that a sibling
// whose name only begins like the folder is not taken for a file in it.
bool RestAfterCurrent(const std::string& full, const std::string& folder, std::string* rest) {
  if (folder.empty() || full.compare(0, folder.size(), folder) != 0) return false;
  if (folder.back() == '/') {
    *rest = full.substr(folder.size());
    return true;
  }
  if (full.size() == folder.size()) {
    rest->clear();
    return true;
  }
  if (full[folder.size()] != '/') return false;
  *rest = full.substr(folder.size() + 1);
  return true;
}

// When full begins with prefix (byte for byte), the rest after it.
bool RestAfterPrefix(const std::string& full, const std::string& prefix, std::string* rest) {
  if (prefix.empty() || full.compare(0, prefix.size(), prefix) != 0) return false;
  *rest = full.substr(prefix.size());
  return true;
}

// The working folder as the rules compare it: its full path with a trailing '/'.
std::string WorkingFolderForRules() {
  if (!g_loadSave.workingDirectorySet || g_loadSave.workingDirectory.empty()) return {};
  std::string folder = File_FullPath(File_ExecutableDirectory(), g_loadSave.workingDirectory.c_str());
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool Deliver(char* destination, size_t size, const std::string& result) {
  if (!destination || size == 0) return false;
  destination[0] = '\0';
  if (result.empty()) return false;
  if (result.size() + 1 > size) {
    g_RunnerLog->Output("LOADSAVE: [%s] path too long for its %zu-byte buffer\n", result.c_str(), size);
    return false;
  }
  memcpy(destination, result.c_str(), result.size() + 1);
  return true;
}

// Equal code point by code point, A to Z folded to lower case (and nothing else).
bool EqualsFoldingAscii(const char* a, const char* b) {
  for (;;) {
    uint16_t ca = UTF8_NextChar(&a);
    uint16_t cb = UTF8_NextChar(&b);
    if (ca >= 'A' && ca <= 'Z') ca = uint16_t(ca + ('a' - 'A'));
    if (cb >= 'A' && cb <= 'Z') cb = uint16_t(cb + ('a' - 'A'));
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

bool PrefixMatches(const WhitelistEntry& entry, const char* fullPath) {
  return UTF8_CompareN(fullPath, entry.path.c_str(), UTF8_Length(entry.path.c_str())) == 0;
}

bool IsValidList(LoadSaveWhitelist list) { return list >= 0 && list < WHITELIST_COUNT; }

}  // namespace

// ---- The two places ----

SaveAreaKind File_SaveAreaKindFromInfoFlags(uint32_t infoFlags) {
  return (infoFlags & kInfoFlagRoamingSaveArea) ? SAVE_AREA_ROAMING : SAVE_AREA_LOCAL;
}

void File_SetGameName(const char* name) { g_loadSave.gameName = name ? name : ""; }

void File_SetFormerGameNames(const char* const* names) {
  g_loadSave.formerGameNames.clear();
  for (; names && *names; ++names) g_loadSave.formerGameNames.emplace_back(*names);
}

void File_SetSaveAreaKind(SaveAreaKind kind) {
  if (kind >= 0 && kind < SAVE_AREA_KIND_COUNT) g_loadSave.saveAreaKind = kind;
}

void File_SetGameFilePath(const char* path) {
  LoadGame_SetGameFilePath(path);
  g_loadSave.programDirectoryMade = false;
}

void File_SetWorkingDirectory(const char* folder) {
  g_loadSave.workingDirectorySet = folder != nullptr;
  g_loadSave.workingDirectory = folder ? folder : "";
}

const char* File_WorkingDirectory() {
  return g_loadSave.workingDirectorySet ? g_loadSave.workingDirectory.c_str() : nullptr;
}

const char* GetProgramDirectory() {
  if (g_loadSave.programDirectoryMade) return g_loadSave.programDirectory.c_str();
  const char* const gameFilePath = LoadGame_GameFilePath();
  std::string gameFile = gameFilePath ? gameFilePath : GetExecutablePath();
  if (!gameFile.empty() && gameFile[0] != '/' && gameFile[0] != '\\') {
    char* current = File_GetCurrentDirectory();
    gameFile = File_FullPath(current ? current : "/", gameFile.c_str());
    MEM_FREE(current);
  }
  const size_t cut = gameFile.find_last_of("/\\");
  g_loadSave.programDirectory = cut == std::string::npos ? std::string() : gameFile.substr(0, cut);
  for (char& c : g_loadSave.programDirectory)
    if (c == '\\') c = '/';
  g_loadSave.programDirectory += '/';
  g_loadSave.programDirectoryMade = true;
  return g_loadSave.programDirectory.c_str();
}

const char* GetSavePrePend() {
  if (!g_loadSave.savePrePend.empty() || g_loadSave.gameName.empty()) return g_loadSave.savePrePend.c_str();
  const std::string base = PerUserFolder(g_loadSave.saveAreaKind);
  if (base.empty()) return g_loadSave.savePrePend.c_str();
  g_loadSave.savePrePend = base + (base.back() == '/' ? "" : "/") + FolderNameOf(g_loadSave.gameName) + "/";
  g_RunnerLog->Output("SavePrePend = %s\n", g_loadSave.savePrePend.c_str());
  // A game that was renamed finds its players' progress under its former name.
  MoveFormerSaveAreas(base, g_loadSave.savePrePend);
  // A process killed while it wrote a file leaves the new file beside the old one; nobody
  // else would ever remove it.
  const int orphans = File_RemoveOrphanedWrites(g_loadSave.savePrePend.c_str());
  if (orphans > 0) {
    g_RunnerLog->Output("LOADSAVE: [%s] removed %d unfinished writes of ended processes\n",
                        g_loadSave.savePrePend.c_str(), orphans);
  }
  return g_loadSave.savePrePend.c_str();
}

void File_SetSavePrePend(const char* folder) { g_loadSave.savePrePend = folder ? folder : ""; }

void LoadSave_ResetRun() {
  g_loadSave.programDirectory.clear();
  g_loadSave.programDirectoryMade = false;
}

void LoadSave_ResetForTest() {
  g_loadSave = LoadSaveState{};
  LoadGame_SetGameFilePath(nullptr);
}

// ---- Resolving names ----

bool LoadSave_ResolveBundlePath(char* destination, size_t size, const char* name) {
  const std::string full = FullPathOf(name);
  if (full.empty()) return Deliver(destination, size, {});
  const std::string current = File_ExecutableDirectory();
  const std::string program = GetProgramDirectory();
  std::string rest;
  if (RestAfterCurrent(full, current, &rest)) {
    if (full.compare(0, program.size(), program) == 0) return Deliver(destination, size, full);
    return Deliver(destination, size, program + rest);
  }
  if (RestAfterPrefix(full, WorkingFolderForRules(), &rest)) return Deliver(destination, size, program + rest);
  return Deliver(destination, size, LoadSave_IsWhitelisted(WHITELIST_READ, full.c_str()) ? full : std::string());
}

bool LoadSave_ResolveSavePath(char* destination, size_t size, const char* name) {
  const std::string full = FullPathOf(name);
  if (full.empty()) return Deliver(destination, size, {});
  const bool whitelisted = LoadSave_IsWhitelisted(WHITELIST_WRITE, full.c_str());
  const std::string current = File_ExecutableDirectory();
  const std::string save = GetSavePrePend();
  // Without a save area a relative name stays relative to the rules' current directory.
  std::string target = save;
  if (target.empty() && !current.empty()) target = current + (current.back() == '/' ? "" : "/");
  std::string rest;
  std::string result;
  if (RestAfterCurrent(full, current, &rest) || RestAfterPrefix(full, WorkingFolderForRules(), &rest)) {
    result = target + rest;
  } else if (RestAfterPrefix(full, save, &rest)) {
    result = full;
  } else if (whitelisted) {
    return Deliver(destination, size, full);
  } else {
    g_RunnerLog->Output("Error! not allowing save with filename '%s'\n", full.c_str());
    return Deliver(destination, size, {});
  }
  if (result[0] != '/') return Deliver(destination, size, {});
  if (!save.empty() && !StaysInSaveArea(result, save)) {
    g_RunnerLog->Output("Error! not allowing save with filename '%s'\n", result.c_str());
    return Deliver(destination, size, {});
  }
  if (whitelisted) g_RunnerLog->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
  return Deliver(destination, size, result);
}

// ---- Whole files ----

void* LoadSave_ReadFile(const char* path, int64_t* size) {
  if (size) *size = 0;
  if (!path || !*path) return nullptr;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  const int64_t length = info.st_size;
  char* block = static_cast<char*>(MEM_ALLOC(length > 0 ? length : 1));
  if (!block) {
    close(fd);
    return nullptr;
  }
  int64_t got = 0;
  while (got < length) {
    const ssize_t n = read(fd, block + got, size_t(length - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank while it was read: keep what is there
    got += n;
  }
  close(fd);
  if (size) *size = got;
  return block;
}

bool LoadSave_FileExists(const char* path) {
  if (!path || !*path) return false;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular;
}

void* LoadSave_ReadBundleFile(const char* name, int64_t* size) {
  char path[kResolvedPathBytes];
  LoadSave_ResolveBundlePath(path, sizeof path, name);
  return LoadSave_ReadFile(path, size);
}

void* LoadSave_ReadSaveFile(const char* name, int64_t* size) {
  char path[kResolvedPathBytes];
  LoadSave_ResolveSavePath(path, sizeof path, name);
  return LoadSave_ReadFile(path, size);
}

bool LoadSave_BundleFileExists(const char* name) {
  char path[kResolvedPathBytes];
  LoadSave_ResolveBundlePath(path, sizeof path, name);
  return LoadSave_FileExists(path);
}

bool LoadSave_SaveFileExists(const char* name) {
  char path[kResolvedPathBytes];
  LoadSave_ResolveSavePath(path, sizeof path, name);
  return LoadSave_FileExists(path);
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, int64_t length) {
  if (length < 0 || (length > 0 && data == nullptr)) return false;
  bool given = false;
  return LoadSave_WriteSaveFileFrom(name, [&](const void** bytes) -> int64_t {
    if (given) return 0;
    given = true;
    *bytes = data;
    return length;
  });
}

bool LoadSave_WriteSaveFileFrom(const char* name, const FilePieceSource& source) {
  char path[kResolvedPathBytes];
  if (!LoadSave_ResolveSavePath(path, sizeof path, name)) return false;
  Directory_CreateForFile(path);
  return File_WriteWholeFrom(path, source);
}

bool LoadSave_DeleteFile(const char* name) {
  char path[kResolvedPathBytes];
  if (!LoadSave_ResolveSavePath(path, sizeof path, name)) return false;
  return unlink(path) == 0;
}

// ---- Whitelists ----

bool LoadSave_IsWhitelisted(LoadSaveWhitelist list, const char* fullPath) {
  if (!IsValidList(list) || !fullPath) return false;
  for (const WhitelistEntry& entry : g_loadSave.whitelists[list]) {
    if (entry.prefix ? PrefixMatches(entry, fullPath) : EqualsFoldingAscii(fullPath, entry.path.c_str())) return true;
  }
  return false;
}

bool LoadSave_IsWhitelistedPrefix(LoadSaveWhitelist list, const char* fullPath) {
  if (!IsValidList(list) || !fullPath) return false;
  for (const WhitelistEntry& entry : g_loadSave.whitelists[list]) {
    if (entry.prefix && PrefixMatches(entry, fullPath)) return true;
  }
  return false;
}

void LoadSave_AddToWhitelist(LoadSaveWhitelist list, const char* path, bool prefix) {
  // An empty prefix entry would open every path.
  if (!IsValidList(list) || !path || !*path) return;
  g_loadSave.whitelists[list].push_front({ScriptName(path), prefix});
}
