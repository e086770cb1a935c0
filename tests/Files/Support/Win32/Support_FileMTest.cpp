/*
 * Runs the path, folder, file-writing and program-starting routines against the real file system
 * and checks both what they return and what they leave on disk. Tests that create files do so in a
 * TempFolder of their own, so they do not depend on each other's order. Returned texts owned by
 * the memory manager pass through Take, which copies and frees them; texts compared directly with
 * EXPECT_STREQ are not freed here. Programs started without waiting are noticed by the file they
 * leave, through AwaitFile.
 */
#include "Files/Support/Win32/Support_FileM.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Platform/MemoryManager.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// A memory-manager text as a std::string ("<null>" for null), released.
std::string Take(char* text) {
  // The marker keeps a null result apart from an empty text, which is a valid answer such as the
  // folder of "plain".
  if (!text) return "<null>";
  std::string copy(text);
  MEM_FREE(text);
  return copy;
}

// Names every entry below the folder, at any depth, with "/ " after a folder and a space after
// anything else. The iteration order is unspecified, so a comparison with a fixed text suits only
// a folder with a single entry, such as "save.dat ".
std::string Listing(const std::string& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names += std::filesystem::relative(entry.path(), folder).string();
    names += entry.is_directory() ? "/ " : " ";
  }
  return names;
}

// Waits for a file that a started program writes; bounded (a minute, however slow the machine) so
// that a program that never runs fails the test instead of hanging it.
bool AwaitFile(const std::string& path) {
  // The steady clock is used because a change of the system time must not shorten or stretch the
  // wait.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The file is looked for once more, so one that appears during the last sleep still counts.
  return std::filesystem::exists(path);
}

TEST(FileServicesTest, FullPaths) {
  struct Case {
    const char* base;
    const char* name;
    const char* full;
  };
  // Backslashes count as slashes before the path is judged absolute, so "\\etc\\x" ignores the
  // base. A drive letter is just a folder name below the base. Steps above the root stay at the
  // root: "../../../x" from /app gives "/x". An empty or null name gives an empty text, not the
  // base.
  const Case cases[] = {
      {"/app", "a\\b.txt", "/app/a/b.txt"},
      {"/app", "/etc/x", "/etc/x"},
      {"/app", "\\etc\\x", "/etc/x"},
      {"/app", "./a/./b/../c", "/app/a/c"},
      {"/app", "../../../x", "/x"},
      {"/", "x.ini", "/x.ini"},
      {"/app", "a//b/", "/app/a/b"},
      {"/app", "..", "/"},
      {"/app", "C:\\g\\f", "/app/C:/g/f"},
      {"/app", "", ""},
      {"/app", nullptr, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(File_FullPath(c.base, c.name), c.full) << c.base << " + " << (c.name ? c.name : "null");
}

TEST(FileServicesTest, NameSplitting) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* drive;
    const char* ext;
  };
  // The split is at the last separator of either kind, and separators left in the folder part keep
  // their form. The extension starts at the last dot of the name alone, so "dir.d/file" has none.
  // A file directly in the root gets an empty folder, not "/".
  const Case cases[] = {
      {"a\\b/c.txt", "a\\b", "c.txt", "", ".txt"},
      {"a/b\\c.tar.gz", "a/b", "c.tar.gz", "", ".gz"},
      {"/root.ini", "", "root.ini", "", ".ini"},
      {"plain", "", "plain", "", ""},
      {"dir.d/file", "dir.d", "file", "", ""},
      {"C:\\g\\x.sav", "C:\\g", "x.sav", "C:", ".sav"},
      {"a//b", "a", "b", "", ""},
      {"folder/", "folder", "", "", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Take(Filename_GetDir(c.path)), c.dir);
    EXPECT_EQ(Take(Filename_GetName(c.path)), c.name);
    EXPECT_EQ(Take(Filename_GetDrive(c.path)), c.drive);
    EXPECT_EQ(Take(Filename_GetExt(c.path)), c.ext);
  }
  EXPECT_EQ(Take(Filename_GetDir(nullptr)), "<null>");
  // The extension is 301 characters with its dot and comes back cut to 255.
  const std::string longExt = "f." + std::string(300, 'e');
  EXPECT_EQ(Take(Filename_GetExt(longExt.c_str())).size(), 255u);

  // Writable arrays are needed because the slash is cut off in the caller's own text. Only a
  // backslash is cut, and one that is the whole text stays.
  char a[] = "dir\\";
  char b[] = "dir/";
  char c[] = "\\";
  EXPECT_STREQ(Filename_StripTrailingSlash(a), "dir");
  EXPECT_STREQ(Filename_StripTrailingSlash(b), "dir/");
  EXPECT_STREQ(Filename_StripTrailingSlash(c), "\\");

  // The pieces are separate literals because 'b' and 'c' are hex digits and would be taken into
  // the escape before them. The result is a byte position: the second \xC3\xA9 starts at byte 4,
  // though it is the fourth character.
  const char* text =
      "a\xC3\xA9"
      "b\xC3\xA9"
      "c";
  EXPECT_EQ(String_FindLastCodepoint(text, 0xE9), text + 4);
  EXPECT_EQ(String_FindLastCodepoint(text, 'a'), text);
  EXPECT_EQ(String_FindLastCodepoint(text, 'z'), nullptr);
  EXPECT_EQ(String_FindLastCodepoint(nullptr, 'a'), nullptr);
}

TEST(FileServicesTest, DirectoryTrees) {
  TempFolder root;
  struct Case {
    std::string path;
    bool result;
    const char* made;  // a folder that exists afterwards (below root), or null
  };
  // A path needs a separator to name a tree: a bare name is refused and nothing is made. A
  // trailing backslash adds no level, and folders that exist already count as success.
  const Case cases[] = {
      {root.At("a/b/c"), true, "a/b/c"},
      {root.At("d\\e\\"), true, "d/e"},
      {root.At("a/b"), true, "a/b"},  // exists already
      {"/", true, nullptr},
      {"bare-name-without-folder", false, nullptr},
      {"", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The routine takes a writable text, so it gets a copy and the case's own path stays intact
    // for the trace.
    std::string editable = c.path;
    EXPECT_EQ(Directory_CreateTree(editable.data()), c.result);
    if (c.made) {
      EXPECT_TRUE(Directory_Exists(root.At(c.made).c_str()));
    }
  }
  EXPECT_FALSE(Directory_CreateTree(nullptr));
  EXPECT_FALSE(std::filesystem::exists("bare-name-without-folder"));

  // Only the part before the last separator is made; the last name is left for the file. Without a
  // folder part the call fails.
  EXPECT_TRUE(Directory_CreateForFile(root.At("f/g/file.txt").c_str()));
  EXPECT_TRUE(Directory_Exists(root.At("f/g").c_str()));
  EXPECT_FALSE(Directory_Exists(root.At("f/g/file.txt").c_str()));
  EXPECT_FALSE(Directory_CreateForFile("file.txt"));
  EXPECT_TRUE(Directory_CreateOne(root.At("one").c_str()));
  // Unlike Directory_CreateTree, making a single folder that is already there counts as failure.
  EXPECT_FALSE(Directory_CreateOne(root.At("one").c_str()));
}

TEST(FileServicesTest, FileAndDirectoryTests) {
  TempFolder root;
  root.Write("f.txt", "x");
  // A pipe without a writer would block a check that opens it for reading. Like the device below,
  // it is no regular file and so does not count as existing.
  ASSERT_EQ(mkfifo(root.At("pipe").c_str(), 0600), 0);
  EXPECT_TRUE(File_Exists(root.At("f.txt").c_str()));
  EXPECT_FALSE(File_Exists(root.Path().c_str()));
  EXPECT_FALSE(File_Exists("/dev/null"));
  EXPECT_FALSE(File_Exists(root.At("pipe").c_str()));
  EXPECT_FALSE(File_Exists(root.At("none").c_str()));
  EXPECT_FALSE(File_Exists(nullptr));
  EXPECT_TRUE(Directory_Exists(root.Path().c_str()));
  EXPECT_FALSE(Directory_Exists(root.At("f.txt").c_str()));
  EXPECT_FALSE(Directory_Exists(nullptr));
}

TEST(FileServicesTest, DeletingATreeRemovesLinksButNotWhatTheyPointTo) {
  TempFolder root;
  root.Write("keep/precious.txt", "mine");
  root.Write("tree/a/b/file.txt", "x");
  root.Write("tree/top.txt", "x");
  // Following this link during the deletion would take precious.txt along; only the link itself
  // may go.
  std::filesystem::create_directory_symlink(root.At("keep"), root.At("tree/a/link"));
  // Without write permission on the folder, an ordinary user cannot remove file.txt from it, so
  // the deletion has to cope with read-only folders.
  chmod(root.At("tree/a/b").c_str(), 0555);
  EXPECT_TRUE(Directory_Delete(root.At("tree").c_str()));
  EXPECT_FALSE(std::filesystem::exists(root.At("tree")));
  EXPECT_EQ(TempFolder::Read(root.At("keep/precious.txt")), "mine");
  EXPECT_FALSE(Directory_Delete(root.At("tree").c_str()));
  // A link to a folder is not a tree to delete.
  std::filesystem::create_directory_symlink(root.At("keep"), root.At("alias"));
  EXPECT_FALSE(Directory_Delete(root.At("alias").c_str()));
  EXPECT_EQ(TempFolder::Read(root.At("keep/precious.txt")), "mine");
}

TEST(FileServicesTest, WholeFileReplacement) {
  TempFolder root;
  const std::string path = root.At("save.dat");
  root.Write("save.dat", "old contents");
  // The mode differs from the 0644 that a new file gets under the common umask, so the check below
  // can tell a carried-over mode from a default one.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(File_WriteWhole(path.c_str(), "new", 3));
  EXPECT_EQ(TempFolder::Read(path), "new");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);  // the old file's permissions carry over
  // Null data is accepted for a length of 0 and empties the file; with a length of 5 it is refused
  // below.
  ASSERT_TRUE(File_WriteWhole(path.c_str(), nullptr, 0));
  EXPECT_EQ(TempFolder::Read(path), "");
  EXPECT_EQ(Listing(root.Path()), "save.dat ");  // no temporary file is left beside it

  EXPECT_FALSE(File_WriteWhole(root.Path().c_str(), "x", 1));  // a folder is not replaced
  EXPECT_FALSE(File_WriteWhole(root.At("no/such/folder/f").c_str(), "x", 1));
  EXPECT_FALSE(File_WriteWhole(nullptr, "x", 1));
  EXPECT_FALSE(File_WriteWhole(path.c_str(), nullptr, 5));
}

// Exits 0 when the write of text to path failed under a file size limit of 1,000 bytes.
[[noreturn]] void WriteUnderFileSizeLimit(const std::string& path, const std::string& text) {
  // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it makes
  // the write fail with an error instead, which File_WriteWhole can report.
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit;
  // Lowering the hard limit cannot be undone by an ordinary process, so this must run in a child
  // and never in the test program itself.
  limit.rlim_cur = 1000;
  limit.rlim_max = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);
  // _exit leaves without running exit handlers or flushing stdio buffers taken over from the
  // parent.
  _exit(File_WriteWhole(path.c_str(), text.data(), int64_t(text.size())) ? 1 : 0);
}

TEST(FileServicesTest, AWriteThatFailsHalfWayLeavesTheOldFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // programs started by other tests are reaped by threads
  TempFolder root;
  const std::string path = root.At("save.dat");
  root.Write("save.dat", "old contents");
  const std::string big(100000, 'n');
  // The child may write no file longer than 1,000 bytes: its write stops part of the way.
  EXPECT_EXIT(WriteUnderFileSizeLimit(path, big), testing::ExitedWithCode(0), "");
  EXPECT_EQ(TempFolder::Read(path), "old contents");
  EXPECT_EQ(Listing(root.Path()), "save.dat ");
}

TEST(FileServicesTest, StartedPrograms) {
  TempFolder root;
  // The last argument asks to wait for the program, so its output can be read straight after the
  // call. The relative out.txt lands in the given working folder.
  EXPECT_TRUE(File_ExecuteProgram("/bin/sh", "-c \"printf '%s' done > out.txt\"", root.Path().c_str(), 1));
  EXPECT_EQ(TempFolder::Read(root.At("out.txt")), "done");  // waited for
  EXPECT_FALSE(File_ExecuteProgram(root.At("missing-program").c_str(), nullptr, nullptr, 1));
  EXPECT_FALSE(File_ExecuteProgram(nullptr, nullptr, nullptr, 0));

  // The name without a folder is looked up in PATH. The script writes to another name and then
  // renames it, so AwaitFile cannot see later.txt before its contents are complete.
  EXPECT_TRUE(
      File_ExecuteProgram("sh", "-c \"echo later > later.tmp && mv later.tmp later.txt\"", root.Path().c_str(), 0));
  EXPECT_TRUE(AwaitFile(root.At("later.txt")));

  // An executable file opened through the shell runs with its parameters.
  root.Write("tool.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > args.tmp && mv args.tmp args.txt\n");
  chmod(root.At("tool.sh").c_str(), 0755);
  EXPECT_TRUE(File_ShellOpen(root.At("tool.sh").c_str(), "one \"two words\"", root.Path().c_str()));
  ASSERT_TRUE(AwaitFile(root.At("args.txt")));
  EXPECT_EQ(TempFolder::Read(root.At("args.txt")), "one|two words|");
  EXPECT_FALSE(File_ShellOpen(nullptr, nullptr, nullptr));
}

TEST(FileServicesTest, TempAndCurrentDirectories) {
  {
    ScopedEnv tmpdir("TMPDIR", "/var/tmp/mine");
    EXPECT_STREQ(File_GetTempDirectory(), "/var/tmp/mine");
    EXPECT_STREQ(File_TempDirectory(), "/var/tmp/mine");
  }
  {
    // TMPDIR and TEMP are cleared so that only TMP can supply the answer; once that is cleared
    // too, /tmp is the fallback.
    ScopedEnv tmpdir("TMPDIR", nullptr);
    ScopedEnv temp("TEMP", nullptr);
    ScopedEnv tmp("TMP", "/t");
    EXPECT_STREQ(File_GetTempDirectory(), "/t");
    ScopedEnv tmpNone("TMP", nullptr);
    EXPECT_STREQ(File_GetTempDirectory(), "/tmp");
  }
  // The folder last reported was /tmp, which the whole system shares. Deleting must forget the
  // remembered path and still leave that folder in place.
  File_DeleteTempDirectory();
  EXPECT_STREQ(File_TempDirectory(), "");
  EXPECT_TRUE(std::filesystem::exists("/tmp"));

  EXPECT_EQ(Take(File_GetCurrentDirectory()), std::filesystem::current_path().string());
}

TEST(FileServicesTest, TheExecutablesPathAndItsTestOverride) {
  const std::string real = GetExecutablePath();
  EXPECT_EQ(real, std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(std::string(File_ExecutableDirectory()), real.substr(0, real.rfind('/')));
  File_OverrideExecutablePathForTest("/opt/game/runner");
  EXPECT_STREQ(File_ExecutableDirectory(), "/opt/game");
  // For a program directly in the root the folder is "/", whereas Filename_GetDir gives an empty
  // text for such a path.
  File_OverrideExecutablePathForTest("/runner");
  EXPECT_STREQ(File_ExecutableDirectory(), "/");
  // Null ends the override. Without this, later tests in the same process would still see the
  // made-up path.
  File_OverrideExecutablePathForTest(nullptr);
  EXPECT_EQ(GetExecutablePath(), real);
}

TEST(FileServicesTest, TheGameFilePromptAsksTheDesktopsChooser) {
  TempFolder root;
  root.Write("game.win", "x");
  // PATH names only a folder that does not exist yet, so a chooser installed on the machine cannot
  // open a window during the test. The scripts below still run, as they name /bin/sh in full and
  // use shell built-ins.
  ScopedEnv path("PATH", root.At("bin").c_str());
  EXPECT_EQ(Take(File_PromptGameFile()), "<null>");  // no chooser installed

  struct Case {
    std::string script;
    std::string expected;
  };
  // The chooser's answer ends in a line end from echo, which must be cut off before the path is
  // tested and returned. A failing exit status gives null.
  const Case cases[] = {
      {"#!/bin/sh\necho '" + root.At("game.win") + "'\n", root.At("game.win")},
      {"#!/bin/sh\nexit 1\n", "<null>"},                              // cancelled
      {"#!/bin/sh\necho '" + root.At("gone.win") + "'\n", "<null>"},  // the file must exist
  };
  for (const Case& c : cases) {
    root.Write("bin/zenity", c.script);
    chmod(root.At("bin/zenity").c_str(), 0755);
    EXPECT_EQ(Take(File_PromptGameFile()), c.expected);
  }
}

TEST(FileServicesTest, AtFilesMoveOnlyInsideTheGivenFolder) {
  TempFolder root;
  const std::string program = root.At("program");
  for (const char* name : {"a@b@c.txt", "plain.txt", "..@evil.txt", "@x.txt", "x@@y.txt", ".hidden@x.txt", "ro@x.txt",
                           "t@x.txt", "t/x.txt"}) {
    root.Write(std::string("program/") + name, name);
  }
  // A folder with '@' in its name and a read-only file must both stay in place.
  std::filesystem::create_directory(program + "/dir@x");
  chmod((program + "/ro@x.txt").c_str(), 0444);
  root.Write("working/w@x.txt", "theirs");

  MoveAtFiles(program.c_str());

  EXPECT_EQ(TempFolder::Read(program + "/a/b/c.txt"), "a@b@c.txt");
  EXPECT_FALSE(std::filesystem::exists(program + "/a@b@c.txt"));
  for (const char* kept :
       {"plain.txt", "..@evil.txt", "@x.txt", "x@@y.txt", ".hidden@x.txt", "ro@x.txt", "t@x.txt", "dir@x"})
    EXPECT_TRUE(std::filesystem::exists(program + "/" + kept)) << kept;
  EXPECT_EQ(TempFolder::Read(program + "/t/x.txt"), "t/x.txt");  // an existing file is not replaced
  EXPECT_FALSE(std::filesystem::exists(root.At("evil.txt")));
  EXPECT_EQ(TempFolder::Read(root.At("working/w@x.txt")), "theirs");  // another folder is left alone
  EXPECT_FALSE(std::filesystem::exists(root.At("working/w")));
  // A name without '@' has nowhere to move, which is reported as false.
  EXPECT_FALSE(MoveAtFile(program.c_str(), "plain.txt"));
}

}  // namespace
