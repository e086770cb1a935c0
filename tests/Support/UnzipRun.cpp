/*
 * Writes the given bytes as a zip into a fresh temporary tree, lists the tree before and after
 * Command_Unzip, and checks the difference between the two listings. The console, the executable
 * path and the save state are process-wide, so they are set up before the extraction and put back
 * after it.
 */
#include "Support/UnzipRun.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Files/Code/Console.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Unzip.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

struct SilentUnzipConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// Every path below the folder, files and folders alike, as they are (links not followed).
std::set<std::string> Everything(const std::string& folder) {
  std::set<std::string> paths;
  std::error_code ignored;
  // An error does not throw here: it turns the iterator into the end iterator, so a folder that
  // cannot be opened gives an empty set.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    paths.insert(it->path().string());
  }
  return paths;
}

}  // namespace

int UnzipRun_Once(const uint8_t* bytes, size_t size) {
  static SilentUnzipConsole s_silent;
  // A program folder, a per-user data folder (so the save area is data/MyGame/) and a folder
  // outside both, as a game's files lie.
  const TempFolder root;
  // create_directory makes a single level, so "data" has to come before "data/MyGame".
  for (const char* folder : {"app", "data", "data/MyGame", "elsewhere"}) {
    std::filesystem::create_directory(root.At(folder));
  }
  const ScopedEnv dataHome("XDG_DATA_HOME", root.At("data").c_str());
  LoadSave_ResetForTest();
  File_OverrideExecutablePathForTest(root.At("app/runner").c_str());
  File_SetGameFilePath(root.At("app/game.win").c_str());
  File_SetGameName("MyGame");
  tagIConsole* const previous = g_RunnerLog;
  g_RunnerLog = &s_silent;

  const std::string archive = root.At("data/MyGame/in.zip");
  std::ofstream(archive, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  // Taken once in.zip is written, or the archive itself would count as made by the extraction.
  const std::set<std::string> before = Everything(root.Path());
  const std::string folder = root.At("data/MyGame/out");
  const int entries = Command_Unzip(archive.c_str(), folder.c_str(), 0, 0, 0);

  for (const std::string& path : Everything(root.Path())) {
    // The added slash keeps a sibling such as data/MyGame/out2 from passing as part of
    // data/MyGame/out.
    if (before.count(path) || path == folder || path.rfind(folder + "/", 0) == 0) continue;
    std::fprintf(stderr, "the extraction made %s, outside %s\n", path.c_str(), folder.c_str());
    std::abort();
  }
  g_RunnerLog = previous;
  File_OverrideExecutablePathForTest(nullptr);
  LoadSave_ResetForTest();
  return entries;
}
