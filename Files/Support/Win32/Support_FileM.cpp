/*
 * Provides the file, folder, path and process services on Linux: it locates the executable, takes
 * paths apart, makes and deletes folder trees, replaces files whole and starts other programs. A
 * file is replaced by writing a temporary beside it and renaming that over the old one; the orphan
 * sweep recognises temporaries left by ended processes from the process id in their names.
 * Programs go through Spawn, and each started child is then waited for or reaped by a thread. The
 * executable override, message pump and temporary folder are plain globals without a lock.
 */
#include "Files/Support/Win32/Support_FileM.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

extern char** environ;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A new memory-manager copy of length bytes of text with a terminator.
char* NewText(const char* text, size_t length) {
  // The extra byte holds the terminator. The copy belongs to the caller, who releases it with
  // MEM_FREE as Directory_CreateTree does.
  char* copy = static_cast<char*>(MEM_ALLOC(int64_t(length) + 1));
  if (!copy) return nullptr;
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Position of the last separator of text, null when there is none.
const char* LastSeparator(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p; ++p)
    if (IsSeparator(*p)) last = p;
  return last;
}

// ---- The executable ----

struct ExecutablePaths {
  std::string path;
  std::string directory;  // without a trailing '/', unless it is the root
};

ExecutablePaths MakePaths(std::string path) {
  ExecutablePaths paths;
  // "/opt/game/run" gives the directory "/opt/game", and "/run" gives "/". Without a slash the
  // directory stays empty. The search comes before path is moved from.
  const size_t slash = path.rfind('/');
  if (slash == 0) {
    paths.directory = "/";
  } else if (slash != std::string::npos) {
    paths.directory = path.substr(0, slash);
  }
  paths.path = std::move(path);
  return paths;
}

std::string ReadExecutablePath() {
  std::vector<char> buffer(1024);
  for (;;) {
    // readlink adds no terminator and cuts a long target silently. A result that fills the buffer
    // may therefore be incomplete and is read again with twice the room; only a shorter one is
    // known to be whole.
    const ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (got < 0) return {};
    if (size_t(got) < buffer.size()) return std::string(buffer.data(), size_t(got));
    buffer.resize(buffer.size() * 2);
  }
}

// Made once, on whichever thread asks first, and read-only afterwards.
const ExecutablePaths& RealPaths() {
  static const ExecutablePaths paths = MakePaths(ReadExecutablePath());
  return paths;
}

ExecutablePaths g_overridePaths;
bool g_overridden = false;

const ExecutablePaths& CurrentPaths() { return g_overridden ? g_overridePaths : RealPaths(); }

// ---- Processes ----

void (*g_messagePump)() = nullptr;

// The pause between two looks at the child: the pump runs at most about 20 times a second, and the
// program's end is noticed up to about 50 ms late.
constexpr auto kProgramPollInterval = std::chrono::milliseconds(50);

// Splits text at blanks and tabs; a double quote starts or ends a group in which blanks are
// kept; the quotes themselves are dropped.
std::vector<std::string> SplitArguments(const char* text) {
  std::vector<std::string> out;
  if (!text) return out;
  std::string current;
  bool inToken = false;
  bool quoted = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      // A quote alone begins a token, so "" yields an empty argument. Quotes may also sit inside a
      // word: d"e f" becomes the single argument de f.
      inToken = true;
    } else if (!quoted && (*p == ' ' || *p == '\t')) {
      if (inToken) out.push_back(current);
      current.clear();
      inToken = false;
    } else {
      current += *p;
      inToken = true;
    }
  }
  // The last token has no blank after it to push it. An unclosed quote runs to the end of the text
  // and lands here too.
  if (inToken) out.push_back(current);
  return out;
}

// Starts argv[0] (searched on PATH when it has no '/') in directory (null or "": the current
// one); standard output goes to outputFd when it is 0 or more. The child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, const char* directory, int outputFd) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  // The pointers refer to the strings in args, so args must stay unchanged until the spawn call
  // has returned.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (directory && *directory) posix_spawn_file_actions_addchdir_np(&actions, directory);
  // The duplicate on standard output does not inherit close-on-exec, so the child keeps it while
  // the pipe's own descriptors close at exec.
  if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// A program nobody waits for is reaped in the background so that it leaves no zombie.
void ReapLater(pid_t pid) {
  // One detached thread per child blocks until that child ends. It captures only the pid, by
  // value, and so depends on nothing of the caller's.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

void WaitPumping(pid_t pid) {
  int status = 0;
  for (;;) {
    // With WNOHANG the result is 0 while the child runs, which matches neither exit condition, so
    // the loop pumps and sleeps. An error other than EINTR, such as no such child, ends the wait
    // instead of looping forever.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return;
    if (g_messagePump) g_messagePump();
    std::this_thread::sleep_for(kProgramPollInterval);
  }
}

// Runs a program and collects its standard output; its exit status, or -1 when it did not
// start.
int RunCapturing(const std::vector<std::string>& args, std::string* output) {
  int fds[2];
  // Close-on-exec keeps both ends out of programs started meanwhile by other threads; an inherited
  // write end would hold back the end of the data.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = Spawn(args, nullptr, fds[1]);
  // A pipe reports its end only when the last write end is closed, so the parent's copy must go
  // before the read loop or that loop would never finish.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fds[0], chunk, sizeof chunk);
    if (got > 0) {
      output->append(chunk, size_t(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
  // block on writing while the parent blocked on waiting.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program ended by a signal has no exit status and reads as -1, like one that did not start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string g_tempDirectory;

// Atomic, so that threads writing at the same time in one process get different temporary names.
std::atomic<uint32_t> g_replaceCounter{0};

// Creates folder/part when missing; true when it is a directory afterwards.
bool EnsureDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  return errno == EEXIST && Directory_Exists(path.c_str());
}

}  // namespace

// ---- The executable ----

const char* GetExecutablePath() { return CurrentPaths().path.c_str(); }

const char* File_ExecutableDirectory() { return CurrentPaths().directory.c_str(); }

void File_OverrideExecutablePathForTest(const char* path) {
  // Null returns to the real path. The override's strings are replaced here, so pointers obtained
  // from an earlier override must not be used afterwards.
  g_overridden = path != nullptr;
  g_overridePaths = MakePaths(path ? path : "");
}

// ---- Paths ----

std::string File_FullPath(const char* base, const char* name) {
  // Works on the text alone: links are not resolved and nothing has to exist. Base "/opt/game"
  // with name "..\data/./x" gives "/opt/data/x".
  if (!name || !*name) return {};
  std::string joined;
  if (!IsSeparator(name[0])) {
    joined = base ? base : "";
    joined += '/';
  }
  joined += name;

  // The parts are views into joined, which must not change until the result has been put together.
  std::vector<std::string_view> parts;
  const std::string_view text(joined);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      // At the root there is nothing left to take away, so a surplus ".." is dropped.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string full;
  for (const std::string_view part : parts) {
    full += '/';
    full += part;
  }
  return full.empty() ? std::string("/") : full;
}

const char* String_FindLastCodepoint(const char* text, uint32_t codePoint) {
  if (!text) return nullptr;
  // Walks back from the terminator. Bytes of the form 10xxxxxx continue a character, so they are
  // skipped until its lead byte is reached, and only there is the code point decoded.
  const char* p = text + strlen(text);
  while (p > text) {
    --p;
    while (p > text && (uint8_t(*p) & 0xC0) == 0x80) --p;
    if (UTF8_PeekChar(p) == codePoint) return p;
  }
  return nullptr;
}

char* Filename_GetDir(const char* path) {
  if (!path) return nullptr;
  const char* last = LastSeparator(path);
  // "/file" gives "" just as "file" does; Directory_CreateTree tells the two apart by looking at
  // the path's first character.
  if (!last || last == path) return NewText("", 0);
  // "a//b" has the folder "a": no separator is left at the end.
  const char* end = last;
  while (end > path && IsSeparator(end[-1])) --end;
  return NewText(path, size_t(end - path));
}

char* Filename_GetName(const char* path) {
  if (!path) return nullptr;
  const char* last = LastSeparator(path);
  const char* name = last ? last + 1 : path;
  return NewText(name, strlen(name));
}

char* Filename_GetDrive(const char* path) {
  if (!path) return nullptr;
  const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  return letter && path[1] == ':' ? NewText(path, 2) : NewText("", 0);
}

char* Filename_GetExt(const char* path) {
  if (!path) return nullptr;
  // A component of the path splitter holds at most 255 bytes and its terminator.
  constexpr size_t kComponentBytes = 255;
  const char* last = LastSeparator(path);
  const char* name = last ? last + 1 : path;
  // The search covers the name alone, so the dot in "a.b/c" is not an extension. The dot itself is
  // part of the result: "x.png" gives ".png".
  const char* dot = strrchr(name, '.');
  if (!dot) return NewText("", 0);
  size_t length = strlen(dot);
  if (length > kComponentBytes) {
    // dot[length] is the first byte left out. While it continues a character, the cut would split
    // that character, so it moves back to the character's start.
    length = kComponentBytes;
    while (length > 0 && (uint8_t(dot[length]) & 0xC0) == 0x80) --length;
  }
  return NewText(dot, length);
}

char* Filename_StripTrailingSlash(char* path) {
  if (!path) return path;
  const size_t length = strlen(path);
  // A lone backslash is kept, and a trailing '/' is left as it is.
  if (length >= 2 && path[length - 1] == '\\') path[length - 1] = '\0';
  return path;
}

// ---- Files and directories ----

bool Directory_Exists(const char* path) {
  struct stat info;
  return path && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool File_Exists(const char* path) {
  struct stat info;
  return path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool Directory_CreateOne(const char* path) { return path && mkdir(path, 0777) == 0; }

bool Directory_CreateTree(char* path) {
  // Edits the caller's text: backslashes become '/' and one trailing separator is cut. Parents are
  // made first by recursion: for "/a/b/c" with only "/a" present, the calls go down to "/a", find
  // it, then make "/a/b" and "/a/b/c".
  if (!path || !*path) return false;
  for (char* p = path; *p; ++p)
    if (*p == '\\') *p = '/';
  size_t length = strlen(path);
  if (length >= 2 && path[length - 1] == '/') path[--length] = '\0';
  if (strcmp(path, "/") == 0) return true;
  if (Directory_Exists(path)) return true;

  char* parent = Filename_GetDir(path);
  if (!parent) return false;
  // A folder right below the root has "" for its folder part: its parent is the root. A single
  // relative name has no parent that could be made.
  bool parentExists;
  if (*parent) {
    parentExists = Directory_CreateTree(parent);
  } else {
    parentExists = path[0] == '/';
  }
  MEM_FREE(parent);
  if (!parentExists) return false;
  // Another thread or process may have made the folder since the check above; mkdir then fails
  // with EEXIST, which counts as success if a folder is there.
  return Directory_CreateOne(path) || (errno == EEXIST && Directory_Exists(path));
}

bool Directory_CreateForFile(const char* filePath) {
  if (!filePath) return false;
  std::string folder(filePath);
  const size_t cut = folder.find_last_of("/\\");
  if (cut == std::string::npos) return false;
  folder.resize(cut);
  if (folder.empty()) return true;  // a file in the root
  // Directory_CreateTree rewrites its argument, so it gets this local copy and the caller's path
  // stays untouched.
  return Directory_CreateTree(folder.data());
}

bool Directory_Delete(const char* path) {
  if (!path || !*path) return false;
  struct stat info;
  // lstat does not follow links, so a path that is itself a link to a folder is refused.
  if (lstat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  // Removing entries needs write and search permission on the folder that holds them, whatever the
  // entries' own modes are.
  if (!(info.st_mode & S_IWUSR)) chmod(path, info.st_mode | S_IWUSR | S_IXUSR);

  DIR* dir = opendir(path);
  if (!dir) return false;
  bool emptied = true;
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    std::string child(path);
    if (child.back() != '/') child += '/';
    child += entry->d_name;
    struct stat childInfo;
    if (lstat(child.c_str(), &childInfo) != 0) {
      emptied = false;
      break;
    }
    // A link to a folder is removed as a link: the tree it points to is not ours to delete.
    const bool removed = S_ISDIR(childInfo.st_mode) ? Directory_Delete(child.c_str()) : unlink(child.c_str()) == 0;
    if (!removed) {
      emptied = false;
      break;
    }
  }
  closedir(dir);
  // The first failure stops the walk. What was removed before it stays removed, so false can mean
  // a partly emptied folder.
  return emptied && rmdir(path) == 0;
}

FILE* File_OpenUTF8(const char* path, const char* mode) {
  if (!path || !mode || !*mode) return nullptr;
  // The 'e' opens the file close-on-exec, so programs started later do not inherit it.
  const std::string closeOnExec = std::string(mode) + "e";
  return fopen(path, closeOnExec.c_str());
}

bool File_WriteWhole(const char* path, const void* data, int64_t length) {
  if (!path || !*path || length < 0 || (length > 0 && !data)) return false;
  // Makes the block a source of one piece: the first call hands it over, the second returns 0 for
  // the end. A length of 0 ends at the first call and leaves an empty file.
  bool given = false;
  return File_WriteWholeFrom(path, [&](const void** bytes) -> int64_t {
    if (given) return 0;
    given = true;
    *bytes = data;
    return length;
  });
}

bool File_WriteWholeFrom(const char* path, const FilePieceSource& source) {
  std::string temporary;
  // The rename swaps the finished file in at one stroke, so a reader of path finds the old content
  // or the new, not a half-written mix.
  return File_WriteBeside(path, source, &temporary) && File_PutInPlace(temporary, path);
}

bool File_WriteBeside(const char* path, const FilePieceSource& source, std::string* temporary) {
  temporary->clear();
  if (!path || !*path || !source) return false;
  const char* slash = strrchr(path, '/');
  // The temporary goes into the target's own folder because rename cannot move a file to another
  // file system.
  const std::string folder = slash ? std::string(path, size_t(slash - path) + 1) : std::string();
  // Long names are cut so that the temporary name stays within the system's name limit.
  constexpr size_t kKeptNameBytes = 200;
  const std::string name = std::string(slash ? slash + 1 : path).substr(0, kKeptNameBytes);

  // The old file is looked at, never followed: a link in its place is not a file this replaces.
  struct stat old;
  const bool hadOld = lstat(path, &old) == 0;
  if (hadOld && !S_ISREG(old.st_mode)) return false;

  std::string made;
  int fd = -1;
  constexpr int kNameAttempts = 100;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    // "save.dat" written by process 1234 becomes ".save.dat.1234-0.tmp" for counter 0.
    // WriterOfTemporary takes this form apart, so the two must change together.
    made = folder + "." + name + "." + std::to_string(getpid()) + "-" + std::to_string(g_replaceCounter.fetch_add(1)) +
           ".tmp";
    // O_EXCL refuses a name that is already taken, even by a link. Only that case moves on to the
    // next counter value; other errors would repeat and end the write.
    fd = open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool written = true;
  while (written) {
    const void* piece = nullptr;
    int64_t left = source(&piece);
    if (left == 0) break;
    // A negative count is how the source reports its own failure; the temporary is then removed
    // and the old file stays as it was.
    if (left < 0 || piece == nullptr) {
      written = false;
      break;
    }
    const char* bytes = static_cast<const char*>(piece);
    while (left > 0) {
      // write may take fewer bytes than asked, so the loop goes on with the rest.
      const ssize_t put = write(fd, bytes, size_t(left));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        written = false;
        break;
      }
      bytes += put;
      left -= put;
    }
  }
  // The temporary is a new file with default permissions; without this the replaced file would
  // lose its mode at the rename.
  if (written && hadOld) fchmod(fd, old.st_mode & 07777);
  // The data must reach the disk before the rename does, or a power loss could leave the final
  // name on a file without its content.
  if (written && fsync(fd) != 0) written = false;
  if (close(fd) != 0) written = false;
  if (!written) {
    // unlink may change errno, so the value is kept for the caller.
    const int error = errno;
    unlink(made.c_str());
    errno = error;
    return false;
  }
  *temporary = std::move(made);
  return true;
}

bool File_PutInPlace(const std::string& temporary, const char* path) {
  if (temporary.empty() || !path) return false;
  // A failed rename deletes the temporary as well, so the caller cannot try again with the same
  // one.
  if (rename(temporary.c_str(), path) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return false;
  }
  return true;
}

namespace {

// How deep below the swept folder orphaned writes are looked for: save areas are shallow, and
// a bound keeps a pathological tree from costing the start-up much.
constexpr int kOrphanSweepDepth = 8;

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The writer's process id of a File_WriteWhole temporary name ".<name>.<pid>-<n>.tmp"; 0 when
// the name is not one.
pid_t WriterOfTemporary(std::string_view name) {
  // For ".save.dat.1234-7.tmp", removing the suffix leaves ".save.dat.1234-7"; the last dot
  // separates the tail "1234-7", and the digits before its dash give 1234.
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 2 + kSuffix.size() || name[0] != '.' || !name.ends_with(kSuffix)) return 0;
  name.remove_suffix(kSuffix.size());
  const size_t dot = name.rfind('.');
  // Index 0 is the leading dot, so a last dot at index 1 would leave no name between them.
  if (dot == std::string_view::npos || dot < 2) return 0;
  const std::string_view tail = name.substr(dot + 1);
  const size_t dash = tail.find('-');
  if (dash == std::string_view::npos || !AllDigits(tail.substr(0, dash)) || !AllDigits(tail.substr(dash + 1))) return 0;
  constexpr size_t kLongestPid = 9;  // pids stay below 2^22 on Linux
  // Nine digits give at most 999999999, which fits a 32-bit pid_t, so the conversion cannot
  // overflow.
  if (dash > kLongestPid) return 0;
  return static_cast<pid_t>(std::strtol(std::string(tail.substr(0, dash)).c_str(), nullptr, 10));
}

// Signal 0 is not delivered and only tests for the process. A failure with EPERM means it exists
// under another user, so only ESRCH counts. The pid > 0 test matters because WriterOfTemporary
// returns 0 for other names, and kill would take 0 as the caller's process group.
bool ProcessIsGone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

int RemoveOrphanedWritesBelow(const std::string& folder, int depth) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  // Subfolders are gathered first and visited after closedir, so the recursion holds only one
  // directory open at a time.
  std::vector<std::string> subfolders;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + std::string(name);
    struct stat info;
    // As lstat reports links as links, they are neither entered nor removed.
    if (lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      subfolders.push_back(path);
    } else if (S_ISREG(info.st_mode) && ProcessIsGone(WriterOfTemporary(name)) && unlink(path.c_str()) == 0) {
      ++removed;
    }
  }
  closedir(dir);
  // The swept folder has depth 0; folders at depth 8 are still searched, those below them are not.
  if (depth < kOrphanSweepDepth) {
    for (const std::string& subfolder : subfolders) removed += RemoveOrphanedWritesBelow(subfolder, depth + 1);
  }
  return removed;
}

}  // namespace

int File_RemoveOrphanedWrites(const char* folder) {
  if (!folder || !*folder) return 0;
  std::string root(folder);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return RemoveOrphanedWritesBelow(root, 0);
}

// ---- Processes and the shell ----

void File_SetMessagePump(void (*pump)()) { g_messagePump = pump; }

bool File_ShellOpen(const char* file, const char* parameters, const char* directory) {
  if (!file || !*file) return false;
  std::vector<std::string> args;
  if (File_Exists(file) && access(file, X_OK) == 0) {
    // A name without '/' would be looked up on PATH, where another program of the same name could
    // be found.
    args.push_back(strchr(file, '/') ? std::string(file) : "./" + std::string(file));
    for (std::string& a : SplitArguments(parameters)) args.push_back(std::move(a));
  } else {
    args = {"xdg-open", file};
  }
  const pid_t pid = Spawn(args, directory, -1);
  if (pid < 0) return false;
  ReapLater(pid);
  return true;
}

bool File_ExecuteProgram(const char* program, const char* arguments, const char* directory, int wait) {
  if (!program || !*program) return false;
  std::vector<std::string> args{program};
  for (std::string& a : SplitArguments(arguments)) args.push_back(std::move(a));
  const pid_t pid = Spawn(args, directory, -1);
  if (pid < 0) return false;
  // Only 1 waits; other values return at once. In both cases true says that the program started,
  // not how it ended.
  if (wait == 1) {
    WaitPumping(pid);
  } else {
    ReapLater(pid);
  }
  return true;
}

const char* File_GetTempDirectory() {
  static const char* const kVariables[] = {"TMPDIR", "TEMP", "TMP"};
  // The environment is read anew at each call, and the first variable with a value wins over this
  // default. The returned pointer goes stale when this function or File_DeleteTempDirectory runs
  // again.
  g_tempDirectory = "/tmp";
  for (const char* name : kVariables) {
    const char* value = getenv(name);
    if (value && *value) {
      g_tempDirectory = value;
      break;
    }
  }
  return g_tempDirectory.c_str();
}

const char* File_TempDirectory() { return g_tempDirectory.c_str(); }

// Forgets the stored path only; nothing on disk is touched.
void File_DeleteTempDirectory() { g_tempDirectory.clear(); }

char* File_GetCurrentDirectory() {
  // With a null buffer getcwd allocates the result with malloc, so it is released with free, while
  // the caller gets a memory-manager copy.
  char* current = getcwd(nullptr, 0);
  if (!current) return nullptr;
  char* copy = NewText(current, strlen(current));
  free(current);
  return copy;
}

char* File_PromptGameFile() {
  static const std::vector<std::string> kChoosers[] = {
      {"zenity", "--file-selection", "--title=Open", "--file-filter=All Files (*.*) | *"},
      {"kdialog", "--getopenfilename", "", "*|All Files (*.*)"},
  };
  for (const std::vector<std::string>& chooser : kChoosers) {
    std::string answer;
    const int status = RunCapturing(chooser, &answer);
    if (status < 0) continue;  // not installed
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    // A chooser that ran settles the matter: a cancelled dialog or an answer that is no regular
    // file gives null instead of opening the second chooser.
    if (status != 0 || answer.empty() || !File_Exists(answer.c_str())) return nullptr;
    return NewText(answer.c_str(), answer.size());
  }
  static std::atomic<bool> reported{false};
  // exchange returns the earlier value, so the message appears once per run even when several
  // threads get here.
  if (!reported.exchange(true))
    fprintf(stderr, "FILE: no file chooser (zenity or kdialog) is installed; no game file can be picked\n");
  return nullptr;
}

// ---- Start-up tidying ----

bool MoveAtFile(const char* folder, const char* name) {
  if (!folder || !name || !strchr(name, '@')) return false;
  std::vector<std::string_view> parts;
  const std::string_view text(name);
  size_t start = 0;
  for (;;) {
    const size_t at = text.find('@', start);
    const std::string_view part =
        text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string_view::npos) return false;
    parts.push_back(part);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }

  std::string base(folder);
  if (base.empty() || base.back() != '/') base += '/';
  std::string target = base;
  // Stops before the last part, which is the file's own name; the parts before it become folders,
  // each made inside the one before.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    target += parts[i];
    if (!EnsureDirectory(target)) return false;
    target += '/';
  }
  target += parts.back();
  struct stat existing;
  // rename would silently replace an existing file. lstat also notices a link whose target is
  // missing.
  if (lstat(target.c_str(), &existing) == 0) return false;
  return rename((base + name).c_str(), target.c_str()) == 0;
}

void MoveAtFiles(const char* folder) {
  if (!folder || !*folder) return;
  DIR* dir = opendir(folder);
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    // Skipping names with a leading dot leaves out "." and "..", and also the temporaries of
    // writes in progress.
    if (entry->d_name[0] == '.' || !strchr(entry->d_name, '@')) continue;
    std::string path(folder);
    if (path.back() != '/') path += '/';
    path += entry->d_name;
    struct stat info;
    // Only regular files with the owner's write permission are moved; links, folders and read-only
    // files stay where they are.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IWUSR)) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  // Moved after the listing: new folders must not show up in the walk that makes them.
  for (const std::string& name : names) MoveAtFile(folder, name.c_str());
}
