/*
 * Checks how the file names a game uses become real paths: reads go to the folder of the game
 * file, writes to a per-user save area, and a name outside the permitted folders is refused unless
 * a whitelist holds it. The fixture lays out a temp folder tree and points the environment at it;
 * the tests then resolve names or read and write whole files there. The save area is built and
 * logged when it is first needed, so tests set the game name, kind and former names beforehand,
 * and often empty the log afterwards. Building it also removes unfinished writes and moves in
 * files from former names' folders.
 */
#include "Files/IO/Win32/LoadSave.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Support/Stream.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"
#include "Support/SaveAreaFixture.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// The save-area layout with the game file in ROOT/game instead of the program's folder, and the
// per-user configuration folder ROOT/config and the home ROOT/home as well; nothing of the real
// home is touched.
class FileLayerTest : public SaveAreaTest {
 protected:
  void SetUp() override {
    SaveAreaTest::SetUp();
    for (const char* folder : {"game", "config", "home"}) mkdir(m_root.At(folder).c_str(), 0777);
    // The file itself is not created here; these tests need only the folder part of its path.
    File_SetGameFilePath(m_root.At("game/data.win").c_str());
  }

  // {ROOT} and {SAVE} (the save area of the local kind) in a text.
  std::string Expand(const char* text) const {
    // A null text gives an empty string, so a caller that needs to tell the two apart must look at
    // the original pointer.
    if (!text) return {};
    std::string out(text);
    // Both markers are 6 characters long, hence the fixed length in the replacements. Each loop
    // ends because the inserted path does not contain the marker. {SAVE} brings its own closing
    // '/', while {ROOT} is followed by one in the text.
    for (size_t at; (at = out.find("{SAVE}")) != std::string::npos;) out.replace(at, 6, m_root.At("data/MyGame/"));
    for (size_t at; (at = out.find("{ROOT}")) != std::string::npos;) out.replace(at, 6, m_root.Path());
    return out;
  }
  // The result of the call is not needed: a refused name leaves the buffer empty, so an expected
  // "" stands for a refusal.
  std::string ResolveRead(const char* name) const {
    char path[kResolvedPathBytes];
    LoadSave_ResolveBundlePath(path, sizeof path, name);
    return path;
  }
  std::string ResolveWrite(const char* name) const {
    char path[kResolvedPathBytes];
    LoadSave_ResolveSavePath(path, sizeof path, name);
    return path;
  }

  // Members are built after the base class, so m_root already exists when its paths are taken
  // here.
  ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_root.At("config").c_str()};
  ScopedEnv m_home{"HOME", m_root.At("home").c_str()};
};

// ---- Name rules, with the executable's folder as the rules' current directory ----

struct NameCase {
  // Shown with a failed check, to tell which row of the table it came from.
  const char* what;
  const char* executable;  // the program file
  // Its folder is where names are read from, which need not be the folder of the executable.
  const char* gameFile;
  const char* working;   // null: unset
  const char* gameName;  // "": no save area yet
  // Null and "" are separate cases, and both resolve to nothing without a log line.
  const char* name;
  const char* read;  // expected resolutions ("" refused)
  const char* write;
  const char* log;  // everything the two resolutions log
};

// A relative name is first placed in the executable's folder, which is why "../outside.txt" is
// logged as {ROOT}/outside.txt. The part below that folder is then moved to the target:
// {ROOT}/app/sub/f.txt leaves sub/f.txt, read as {ROOT}/game/sub/f.txt and written as
// {SAVE}sub/f.txt. Only the write resolution logs a refusal, as the row for a path in the save
// area shows: its read is refused and its log is empty.
const NameCase kNameCases[] = {
    {"relative name with '\\', program beside the executable", "{ROOT}/app/runner", "{ROOT}/app/data.win", nullptr,
     "MyGame", "a\\b.txt", "{ROOT}/app/a/b.txt", "{SAVE}a/b.txt", ""},
    {"relative name, game file elsewhere: one separator after the program folder", "{ROOT}/app/runner",
     "{ROOT}/game/data.win", nullptr, "MyGame", "a/b.txt", "{ROOT}/game/a/b.txt", "{SAVE}a/b.txt", ""},
    {"'.' and '..' parts fold", "{ROOT}/app/runner", "{ROOT}/game/data.win", nullptr, "MyGame", "./x/../y.ini",
     "{ROOT}/game/y.ini", "{SAVE}y.ini", ""},
    {"repeated separators collapse", "{ROOT}/app/runner", "{ROOT}/game/data.win", nullptr, "MyGame", "a//b\\\\c.txt",
     "{ROOT}/game/a/b/c.txt", "{SAVE}a/b/c.txt", ""},
    {"blanks and non-ASCII bytes stay whole", "{ROOT}/app/runner", "{ROOT}/game/data.win", nullptr, "MyGame",
     "\xC3\xA9 dossier/\xC3\xBC.txt", "{ROOT}/game/\xC3\xA9 dossier/\xC3\xBC.txt",
     "{SAVE}\xC3\xA9 dossier/\xC3\xBC.txt", ""},
    {"climbing out of the executable's folder", "{ROOT}/app/runner", "{ROOT}/game/data.win", nullptr, "MyGame",
     "../outside.txt", "", "", "Error! not allowing save with filename '{ROOT}/outside.txt'\n"},
    {"absolute in the executable's folder that is the program folder", "{ROOT}/app/runner", "{ROOT}/app/data.win",
     nullptr, "MyGame", "{ROOT}/app/sub/f.txt", "{ROOT}/app/sub/f.txt", "{SAVE}sub/f.txt", ""},
    {"absolute in the executable's folder, game file elsewhere", "{ROOT}/app/runner", "{ROOT}/game/data.win", nullptr,
     "MyGame", "{ROOT}/app/sub/f.txt", "{ROOT}/game/sub/f.txt", "{SAVE}sub/f.txt", ""},
    {"absolute in the working folder", "{ROOT}/app/runner", "{ROOT}/game/data.win", "{ROOT}/game/", "MyGame",
     "{ROOT}/game/lvl/3.txt", "{ROOT}/game/lvl/3.txt", "{SAVE}lvl/3.txt", ""},
    {"a working folder set without '/' still compares as a folder", "{ROOT}/app/runner", "{ROOT}/game/data.win",
     "{ROOT}/game", "MyGame", "{ROOT}/gamer/f.txt", "", "",
     "Error! not allowing save with filename '{ROOT}/gamer/f.txt'\n"},
    {"a sibling whose name begins like the executable's folder", "{ROOT}/app/runner", "{ROOT}/game/data.win", nullptr,
     "MyGame", "{ROOT}/apple/f.txt", "", "", "Error! not allowing save with filename '{ROOT}/apple/f.txt'\n"},
    {"the comparison is byte-exact: case matters", "{ROOT}/app/runner", "{ROOT}/game/data.win", nullptr, "MyGame",
     "{ROOT}/APP/f.txt", "", "", "Error! not allowing save with filename '{ROOT}/APP/f.txt'\n"},
    {"absolute in the save area: kept for writing, refused for reading", "{ROOT}/app/runner", "{ROOT}/game/data.win",
     nullptr, "MyGame", "{SAVE}s/f.sav", "", "{SAVE}s/f.sav", ""},
    {"absolute elsewhere", "{ROOT}/app/runner", "{ROOT}/game/data.win", nullptr, "MyGame", "{ROOT}/elsewhere/f.txt", "",
     "", "Error! not allowing save with filename '{ROOT}/elsewhere/f.txt'\n"},
    {"the executable in the root: the rest is taken whole", "/runner", "{ROOT}/game/data.win", nullptr, "MyGame",
     "x.ini", "{ROOT}/game/x.ini", "{SAVE}x.ini", ""},
    {"null name", "{ROOT}/app/runner", "{ROOT}/game/data.win", nullptr, "MyGame", nullptr, "", "", ""},
    {"empty name", "{ROOT}/app/runner", "{ROOT}/game/data.win", nullptr, "MyGame", "", "", "", ""},
    {"no save area yet: a relative name stays in the executable's folder", "{ROOT}/app/runner", "{ROOT}/game/data.win",
     nullptr, "", "a.txt", "{ROOT}/game/a.txt", "{ROOT}/app/a.txt", ""},
    {"no save area yet: an absolute name elsewhere is still refused", "{ROOT}/app/runner", "{ROOT}/game/data.win",
     nullptr, "", "{ROOT}/elsewhere/f.txt", "", "",
     "Error! not allowing save with filename '{ROOT}/elsewhere/f.txt'\n"},
};

TEST_F(FileLayerTest, NameRules) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.what);
    // Each row starts afresh; otherwise the working folder or the save area of the row before
    // would still apply.
    LoadSave_ResetForTest();
    File_OverrideExecutablePathForTest(Expand(c.executable).c_str());
    File_SetGameFilePath(Expand(c.gameFile).c_str());
    // Set only where the row names one, because null stands for a working folder that was never
    // set.
    if (c.working) File_SetWorkingDirectory(Expand(c.working).c_str());
    File_SetGameName(c.gameName);
    // Builds the save area now, so that its own log line is dropped by the Take below and the
    // comparison sees only what the two resolutions log.
    GetSavePrePend();
    m_log.Take();
    const std::string name = Expand(c.name);
    // Expand turns null into an empty string, so the null has to be restored here for the
    // null-name row to test what it says.
    const char* const nameArg = c.name ? name.c_str() : nullptr;
    EXPECT_EQ(ResolveRead(nameArg), Expand(c.read)) << "name " << name;
    EXPECT_EQ(ResolveWrite(nameArg), Expand(c.write)) << "name " << name;
    EXPECT_EQ(m_log.Take(), Expand(c.log));
  }
}

TEST_F(FileLayerTest, APathThatDoesNotFitItsBufferIsNeverCut) {
  // The name alone would fit, but not with its folder: even data/MyGame/settings.ini, without the
  // temp root, has 24 characters. The buffer starts uninitialised, so the "" checked below must
  // have been written by the failing call.
  char small[16];
  EXPECT_FALSE(LoadSave_ResolveSavePath(small, sizeof small, "settings.ini"));
  EXPECT_STREQ(small, "");
  EXPECT_FALSE(LoadSave_ResolveBundlePath(small, sizeof small, "settings.ini"));
  EXPECT_STREQ(small, "");
}

// ---- Whole files through the two places ----

TEST_F(FileLayerTest, ARelativeNameIsReadFromTheProgramFolderAndWrittenIntoTheSaveArea) {
  m_root.Write("game/levels/3.txt", "shipped");
  int64_t size = -1;
  void* shipped = LoadSave_ReadBundleFile("levels\\3.txt", &size);
  ASSERT_NE(shipped, nullptr);
  // Built with the reported size, so the check does not depend on a terminator after the data.
  EXPECT_EQ(std::string(static_cast<char*>(shipped), size_t(size)), "shipped");
  // The block belongs to the caller, who has to free it.
  MEM_FREE(shipped);
  EXPECT_TRUE(LoadSave_BundleFileExists("levels/3.txt"));
  EXPECT_FALSE(LoadSave_SaveFileExists("levels/3.txt"));

  // The write creates the folders of the save area on the way.
  ASSERT_TRUE(LoadSave_WriteSaveFile("levels\\3.txt", "saved!", 6));
  EXPECT_EQ(TempFolder::Read(m_root.At("data/MyGame/levels/3.txt")), "saved!");
  // The write went to the save area alone and left the shipped file as it was.
  EXPECT_EQ(TempFolder::Read(m_root.At("game/levels/3.txt")), "shipped");
  // One line in total, although several calls needed the save area: it is built once and then
  // kept.
  EXPECT_EQ(m_log.Take(), "SavePrePend = " + m_root.At("data/MyGame/") + "\n");

  // The save copy hides the shipped one for a reader that looks in the save area first.
  CByteStream stream;
  ASSERT_TRUE(stream.LoadFile("levels/3.txt", 0));
  // The two copies differ in length, 6 bytes for "saved!" and 7 for "shipped", so the size tells
  // which one was loaded.
  EXPECT_EQ(stream.GetSize(), 6);

  void* saved = LoadSave_ReadSaveFile("levels/3.txt", &size);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(saved), size_t(size)), "saved!");
  MEM_FREE(saved);

  EXPECT_TRUE(LoadSave_DeleteFile("levels/3.txt"));
  // The shipped file of the same name still exists; the check and the delete look in the save area
  // only, so a second delete finds nothing.
  EXPECT_FALSE(LoadSave_SaveFileExists("levels/3.txt"));
  EXPECT_FALSE(LoadSave_DeleteFile("levels/3.txt"));
}

TEST_F(FileLayerTest, WholeFileReadsAndTheirFailures) {
  m_root.Write("game/empty.bin", "");
  int64_t size = -1;
  void* empty = LoadSave_ReadFile(m_root.At("game/empty.bin").c_str(), &size);
  ASSERT_NE(empty, nullptr);  // an empty file is a one-byte block of length 0
  EXPECT_EQ(size, 0);
  MEM_FREE(empty);

  // Set back to -1 to show that a failed read writes 0 to the size as well. The size pointer
  // itself may be null, as the calls below show.
  size = -1;
  EXPECT_EQ(LoadSave_ReadFile(m_root.At("game/none.bin").c_str(), &size), nullptr);
  EXPECT_EQ(size, 0);
  // A folder opens for reading on this system but is no file.
  EXPECT_EQ(LoadSave_ReadFile(m_root.At("game").c_str(), nullptr), nullptr);
  EXPECT_FALSE(LoadSave_FileExists(m_root.At("game").c_str()));
  EXPECT_EQ(LoadSave_ReadFile("", nullptr), nullptr);
  EXPECT_EQ(LoadSave_ReadFile(nullptr, nullptr), nullptr);
}

TEST_F(FileLayerTest, AWriteOutsideBothPlacesIsRefusedAndWritesNothing) {
  const std::string target = m_root.At("elsewhere/f.txt");
  // Builds the save area first, so that the refusal is the only line in the log afterwards.
  GetSavePrePend();
  m_log.Take();
  EXPECT_FALSE(LoadSave_WriteSaveFile(target.c_str(), "x", 1));
  EXPECT_EQ(m_log.Take(), "Error! not allowing save with filename '" + target + "'\n");
  // TempFolder::Read gives this text for a file that does not exist.
  EXPECT_EQ(TempFolder::Read(target), "<missing>");
}

TEST_F(FileLayerTest, APathChosenInADialogIsAccepted) {
  GetSavePrePend();
  m_log.Take();
  // get_save_filename: an exact entry on the write list, compared without the case of A to Z.
  LoadSave_AddToWhitelist(WHITELIST_WRITE, m_root.At("elsewhere/Chosen.TXT").c_str(), false);
  const std::string chosen = m_root.At("elsewhere/chosen.txt");
  // The path comes back in the caller's spelling, not in that of the list entry, and the file is
  // written under that name.
  EXPECT_EQ(ResolveWrite(chosen.c_str()), chosen);
  ASSERT_TRUE(LoadSave_WriteSaveFile(chosen.c_str(), "mine", 4));
  EXPECT_EQ(TempFolder::Read(chosen), "mine");
  EXPECT_EQ(m_log.Take(), "");

  // get_open_filename: the read list.
  EXPECT_EQ(ResolveRead(chosen.c_str()), "");
  LoadSave_AddToWhitelist(WHITELIST_READ, chosen.c_str(), false);
  EXPECT_EQ(ResolveRead(chosen.c_str()), chosen);

  // A chosen path below the executable's folder is still moved into the save area, with a warning.
  const std::string inProgram = m_root.At("app/notes.txt");
  LoadSave_AddToWhitelist(WHITELIST_WRITE, inProgram.c_str(), false);
  // The executable's folder is {ROOT}/app, so notes.txt is what remains and is placed in the save
  // area; being on the list does not prevent that.
  EXPECT_EQ(ResolveWrite(inProgram.c_str()), m_root.At("data/MyGame/notes.txt"));
  EXPECT_EQ(m_log.Take(), "Warning! Save location - redirected to: '" + m_root.At("data/MyGame/notes.txt") + "'\n");
}

// One list entry and one path to match against it, with the expected answers of the two queries.
struct WhitelistCase {
  const char* what;
  const char* entry;
  // True for an entry that opens every path beginning with it, false for one that stands for a
  // single whole path.
  bool prefix;
  const char* path;
  // The answer of the general query, which counts exact and prefix entries alike.
  bool whitelisted;
  // The answer of the query that looks at prefix entries only, so an exact match gives false here.
  bool byPrefix;
};

// Folding stops at ASCII: \xC3\x89 and \xC3\xA9 are the upper and lower case of one letter and
// still differ. In the row on characters, the entry is 4 characters but 5 bytes long, so a length
// taken in the wrong unit would compare the wrong stretch of the path.
const WhitelistCase kWhitelistCases[] = {
    {"exact entries fold A to Z", "/Home/U/File.TXT", false, "/home/u/file.txt", true, false},
    {"exact entries fold nothing else", "/x/\xC3\x89.txt", false, "/x/\xC3\xA9.txt", false, false},
    {"exact entries match whole paths only", "/x/a.txt", false, "/x/a.txt.bak", false, false},
    {"prefix entries match the start", "/x/Work/", true, "/x/Work/f.txt", true, true},
    {"prefix entries keep case", "/x/Work/", true, "/x/work/f.txt", false, false},
    {"a path shorter than a prefix entry", "/x/Work/", true, "/x/Work", false, false},
    {"prefix entries count characters, not bytes", "/x/\xC3\xA9", true, "/x/\xC3\xA9t\xC3\xA9", true, true},
    {"an empty entry opens nothing", "", true, "/x/f.txt", false, false},
    {"a script's '\\' is a separator in an entry", "/x\\Work\\", true, "/x/Work/f.txt", true, true},
};

TEST_F(FileLayerTest, WhitelistMatching) {
  for (const WhitelistCase& c : kWhitelistCases) {
    SCOPED_TRACE(c.what);
    // Entries add up until a reset. Without it, the "/x/Work/" prefix of an earlier row would make
    // the last row match whatever became of its '\' separators.
    LoadSave_ResetForTest();
    LoadSave_AddToWhitelist(WHITELIST_WRITE, c.entry, c.prefix);
    EXPECT_EQ(LoadSave_IsWhitelisted(WHITELIST_WRITE, c.path), c.whitelisted);
    EXPECT_EQ(LoadSave_IsWhitelistedPrefix(WHITELIST_WRITE, c.path), c.byPrefix);
    EXPECT_FALSE(LoadSave_IsWhitelisted(WHITELIST_READ, c.path));  // the lists are apart
  }
}

// ---- The two kept places ----

TEST_F(FileLayerTest, TheSaveAreaFollowsTheHeaderFlagAndTheDesktopFolders) {
  // 0x8BA does not contain the bit 0x2000, which alone selects the roaming kind.
  EXPECT_EQ(File_SaveAreaKindFromInfoFlags(0x8BA), SAVE_AREA_LOCAL);
  EXPECT_EQ(File_SaveAreaKindFromInfoFlags(0x2000), SAVE_AREA_ROAMING);

  struct Case {
    const char* what;
    SaveAreaKind kind;
    // When false, the data variable is unset and the configuration variable holds a relative path;
    // both cases must fall back to the home folder.
    bool setVariables;
    const char* gameName;
    const char* expected;  // below the temp root
  };
  // In the last row each '/' and '\' of the game name becomes '_', so "../up/\x" turns into
  // .._up__x and cannot climb out of the data folder.
  const Case cases[] = {
      {"data folder", SAVE_AREA_LOCAL, true, "MyGame", "data/MyGame/"},
      {"config folder for header bit 0x2000", SAVE_AREA_ROAMING, true, "MyGame", "config/MyGame/"},
      {"home fallback of the data folder", SAVE_AREA_LOCAL, false, "MyGame", "home/.local/share/MyGame/"},
      {"home fallback of the config folder", SAVE_AREA_ROAMING, false, "MyGame", "home/.config/MyGame/"},
      {"a game name stays one folder", SAVE_AREA_LOCAL, true, "../up/\\x", "data/.._up__x/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadSave_ResetForTest();
    // These hide the fixture's own settings for the length of one row.
    ScopedEnv data("XDG_DATA_HOME", c.setVariables ? m_root.At("data").c_str() : nullptr);
    ScopedEnv config("XDG_CONFIG_HOME", c.setVariables ? m_root.At("config").c_str() : "relative/ignored");
    // Kind and name have to be set after the reset and before the first GetSavePrePend, which
    // fixes the path.
    File_SetSaveAreaKind(c.kind);
    File_SetGameName(c.gameName);
    EXPECT_EQ(std::string(GetSavePrePend()), m_root.At(c.expected));
    EXPECT_EQ(m_log.Take(), "SavePrePend = " + m_root.At(c.expected) + "\n");
    GetSavePrePend();
    EXPECT_EQ(m_log.Take(), "");  // kept: built and logged once
  }
}

TEST_F(FileLayerTest, TheSaveAreaWaitsForAGameNameAndCanBeReplaced) {
  // Without a game name nothing is built or kept, so a name that arrives later still takes effect.
  File_SetGameName("");
  EXPECT_STREQ(GetSavePrePend(), "");
  File_SetGameName("Later");
  EXPECT_EQ(std::string(GetSavePrePend()), m_root.At("data/Later/"));
  // A folder set directly replaces the one already built and is used as given, with no game name
  // added.
  File_SetSavePrePend(m_root.At("elsewhere/").c_str());
  EXPECT_EQ(std::string(GetSavePrePend()), m_root.At("elsewhere/"));
  // Drops the kept folder, so the next call builds it again from the name that is set by then.
  File_SetSavePrePend("");
  File_SetGameName("Again");
  EXPECT_EQ(std::string(GetSavePrePend()), m_root.At("data/Again/"));
}

// A save area reached through a link (a per-user folder linked elsewhere) is the save area all
// the same: its files are written and deleted.
TEST_F(FileLayerTest, ASaveAreaReachedThroughALinkTakesWrites) {
  ASSERT_EQ(symlink(m_root.At("data").c_str(), m_root.At("linked-data").c_str()), 0);
  ScopedEnv data("XDG_DATA_HOME", m_root.At("linked-data").c_str());
  // The reset also clears the executable's path and the game name, so both are given again before
  // the write.
  LoadSave_ResetForTest();
  File_OverrideExecutablePathForTest(m_root.At("app/runner").c_str());
  File_SetGameName("MyGame");
  ASSERT_TRUE(LoadSave_WriteSaveFile("slot/a.sav", "x", 1));
  // Read through the real folder rather than the link, to show that the file arrived there.
  EXPECT_EQ(TempFolder::Read(m_root.At("data/MyGame/slot/a.sav")), "x");
  EXPECT_TRUE(LoadSave_DeleteFile("slot/a.sav"));
  EXPECT_FALSE(m_log.Contains("not allowing")) << m_log.Text();
}

// A process id that no process holds: a child that has ended and been waited for.
pid_t PidOfAnEndedProcess() {
  const pid_t child = fork();
  // _exit ends the child at once, without running the exit handlers or flushing the output buffers
  // it copied from the test process.
  if (child == 0) _exit(0);
  // Until it is waited for, an ended child keeps its process id as a zombie and would still count
  // as existing.
  waitpid(child, nullptr, 0);
  return child;
}

TEST_F(FileLayerTest, BuildingTheSaveAreaRemovesTheUnfinishedWritesOfEndedProcesses) {
  const std::string ended = std::to_string(PidOfAnEndedProcess());
  // The parent process stands for another writer that is still running.
  const std::string alive = std::to_string(getppid());
  const std::string own = std::to_string(getpid());
  // An unfinished write is named '.', the file's name, '.', the process id, '-', a counter and
  // ".tmp". The rows marked false miss one part of that pattern or carry the id of a live process.
  const struct {
    std::string name;
    bool removed;
  } kFiles[] = {
      {".progress.ini." + ended + "-0.tmp", true},
      {"slot/.save 1.dat." + ended + "-17.tmp", true},
      {"slot/deeper/.x." + ended + "-3.tmp", true},
      {".progress.ini." + alive + "-0.tmp", false},  // its writer may still finish
      {".progress.ini." + own + "-2.tmp", false},
      {".progress.ini", false},
      {"progress.ini." + ended + "-0.tmp", false},  // no leading '.'
      {".." + ended + "-0.tmp", false},             // no name
      {".progress.ini." + ended + ".tmp", false},   // no counter
      {".progress.ini." + ended + "-x.tmp", false},
      {".progress.ini." + ended + "-0.tmp.bak", false},
  };
  // The files have to be in place before the save area is built, because building it is what
  // removes them.
  for (const auto& file : kFiles) Saved(file.name, "partial");
  // A link to a folder elsewhere is not followed.
  m_root.Write("elsewhere/.kept." + ended + "-0.tmp", "not the game's");
  // The linked folder holds a file that matches the pattern in full, so it survives only if the
  // link is not followed.
  ASSERT_EQ(symlink(m_root.At("elsewhere").c_str(), Save("linked").c_str()), 0);

  EXPECT_EQ(std::string(GetSavePrePend()), Save(""));
  for (const auto& file : kFiles) {
    EXPECT_EQ(Read(Save(file.name)), file.removed ? "<missing>" : "partial") << file.name;
  }
  EXPECT_EQ(Read(Outside(".kept." + ended + "-0.tmp")), "not the game's");
  // The count covers the three rows marked as removed, in the top folder and two levels below it.
  EXPECT_TRUE(m_log.Contains("LOADSAVE: [" + Save("") + "] removed 3 unfinished writes of ended processes\n"))
      << m_log.Text();
}

// A renamed game: what its former names' folders hold moves into the save area when it is built,
// file by file and never over a file the save area has; what cannot move stays where it was.
TEST_F(FileLayerTest, BuildingTheSaveAreaMovesInTheFormerNamesFoldersWithoutOverwriting) {
  const std::string ended = std::to_string(PidOfAnEndedProcess());
  m_root.Write("data/OldName/game_files_folder/game_save.sav", "old save");
  m_root.Write("data/OldName/options.ini", "theirs");
  m_root.Write("data/OldName/deep/er/hiscore.dat", "1500");
  m_root.Write("data/OldName/.half.sav." + ended + "-0.tmp", "partial");  // a killed write: not progress
  m_root.Write("elsewhere/target.txt", "not the game's");
  ASSERT_EQ(symlink(m_root.At("elsewhere/target.txt").c_str(), m_root.At("data/OldName/link.txt").c_str()), 0);
  // The same name exists in the former folder with other contents, which sets up the conflict
  // checked below.
  Saved("options.ini", "mine");
  m_root.Write("data/Older/only.txt", "older");
  // A former name whose folder is a link to one elsewhere is not emptied through it.
  m_root.Write("elsewhere/linked/keep.txt", "kept");
  ASSERT_EQ(symlink(m_root.At("elsewhere/linked").c_str(), m_root.At("data/Linked").c_str()), 0);
  // The list ends with null. "Missing" has no folder and "MyGame" is the current name, so neither
  // may cause a move.
  const char* const formers[] = {"OldName", "Older", "Linked", "Missing", "MyGame", nullptr};
  // Has to come before the first GetSavePrePend, which does the moving.
  File_SetFormerGameNames(formers);

  EXPECT_EQ(std::string(GetSavePrePend()), Save(""));
  EXPECT_EQ(Read(Save("game_files_folder/game_save.sav")), "old save");
  EXPECT_EQ(Read(Save("deep/er/hiscore.dat")), "1500");
  EXPECT_EQ(Read(Save("only.txt")), "older");
  EXPECT_EQ(Read(Save("options.ini")), "mine");
  EXPECT_EQ(Read(m_root.At("data/OldName/options.ini")), "theirs");
  EXPECT_EQ(Read(m_root.At("data/OldName/game_files_folder/game_save.sav")), "<missing>");
  // The unfinished write of an ended process is deleted from the former folder, not moved.
  EXPECT_EQ(Read(m_root.At("data/OldName/.half.sav." + ended + "-0.tmp")), "<missing>");
  EXPECT_EQ(Read(Save(".half.sav." + ended + "-0.tmp")), "<missing>");
  struct stat info;
  // lstat looks at the link itself, so a link that had been moved would be found even if its
  // target were gone.
  EXPECT_EQ(lstat(Save("link.txt").c_str(), &info), -1);
  EXPECT_EQ(Read(m_root.At("data/OldName/link.txt")), "not the game's");
  EXPECT_EQ(lstat(m_root.At("data/OldName/deep").c_str(), &info), -1);  // emptied folders go
  EXPECT_EQ(lstat(m_root.At("data/Older").c_str(), &info), -1);
  EXPECT_EQ(Read(m_root.At("elsewhere/linked/keep.txt")), "kept");
  EXPECT_EQ(Read(Save("keep.txt")), "<missing>");
  const std::string old = m_root.At("data/OldName/");
  EXPECT_TRUE(m_log.Contains("LOADSAVE: [" + old + "options.ini] left where it was: the save area has [" +
                             Save("options.ini") + "] already or refused it\n"))
      << m_log.Text();
  // Moved are game_save.sav and hiscore.dat; left are options.ini and link.txt. The deleted
  // unfinished write is in neither count.
  EXPECT_TRUE(m_log.Contains("LOADSAVE: [" + old + "] moved 2 files into " + Save("") + " (2 left)\n")) << m_log.Text();
  EXPECT_TRUE(
      m_log.Contains("LOADSAVE: [" + m_root.At("data/Older/") + "] moved 1 files into " + Save("") + " (0 left)\n"))
      << m_log.Text();

  // Built again (a restart): nothing more moves, nothing is lost, and the log says what stays.
  File_SetSavePrePend("");
  m_log.Take();
  EXPECT_EQ(std::string(GetSavePrePend()), Save(""));
  // The same two files are found again and stay, so a repeated build is harmless to both copies of
  // options.ini.
  EXPECT_TRUE(m_log.Contains("LOADSAVE: [" + old + "] moved 0 files into " + Save("") + " (2 left)\n")) << m_log.Text();
  EXPECT_EQ(Read(Save("options.ini")), "mine");
  EXPECT_EQ(Read(m_root.At("data/OldName/options.ini")), "theirs");
}

TEST_F(FileLayerTest, TheProgramDirectoryIsTheGameFilesFolder) {
  EXPECT_EQ(std::string(GetProgramDirectory()), m_root.At("game/"));
  File_SetGameFilePath(nullptr);  // a linked game: the executable stands for the game file
  EXPECT_EQ(std::string(GetProgramDirectory()), m_root.At("app/"));
  // Each '\' becomes '/', and as the result does not begin with '/', "C:" is an ordinary folder
  // name below the current folder.
  File_SetGameFilePath("C:\\games\\data.win");  // taken from the process's current folder
  char* current = File_GetCurrentDirectory();
  ASSERT_NE(current, nullptr);
  // The root folder already ends in '/', so no second separator is expected after it.
  EXPECT_EQ(std::string(GetProgramDirectory()), std::string(current) + (strcmp(current, "/") ? "/" : "") + "C:/games/");
  MEM_FREE(current);
  File_SetGameFilePath(m_root.At("game/data.win").c_str());
  const char* kept = GetProgramDirectory();
  // This compares pointers, not texts: the second call returns the same kept string.
  EXPECT_EQ(GetProgramDirectory(), kept);
  // Ending a run does not forget the game file, so the folder comes out the same afterwards.
  LoadSave_ResetRun();
  EXPECT_EQ(std::string(GetProgramDirectory()), m_root.At("game/"));
}

}  // namespace
