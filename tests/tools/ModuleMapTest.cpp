// ARCHITECTURE.md's module map must have one row for every code folder (a folder under Files/,
// host/, Win32/, Platform/, game/ or tools/ holding .cpp, .c or .h files directly), and no row for a
// folder that is gone or holds no code, so that a new module cannot come in without its row and a
// removed one leaves no row behind. The rule is tried on small trees of its own, then on this one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tools/RunSupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCodeRoots[] = {"Files", "host", "Win32", "Platform", "game", "tools"};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool HoldsCode(const fs::path& folder) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string suffix = entry.path().extension().string();
    if (entry.is_regular_file() && (suffix == ".cpp" || suffix == ".c" || suffix == ".h")) return true;
  }
  return false;
}

// Every code folder of the tree, as the map writes it: "Files/Sound/".
std::set<std::string> CodeFolders(const fs::path& root) {
  std::set<std::string> folders;
  for (const char* top : kCodeRoots) {
    const fs::path start = root / top;
    if (!fs::is_directory(start)) continue;
    if (HoldsCode(start)) folders.insert(std::string(top) + "/");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(start)) {
      if (entry.is_directory() && HoldsCode(entry.path())) {
        folders.insert(fs::relative(entry.path(), root).generic_string() + "/");
      }
    }
  }
  return folders;
}

// The map's rows between its markers: the folder in the first cell's backticks, with the row's
// line number (a folder listed twice is a fault too, reported with 0).
std::map<std::string, int> MapRows(const std::string& text, std::string* faults) {
  std::map<std::string, int> rows;
  std::istringstream lines(text);
  bool inside = false;
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (line.find("<!-- modules:begin -->") != std::string::npos) inside = true;
    if (line.find("<!-- modules:end -->") != std::string::npos) inside = false;
    if (!inside || line.rfind("| `", 0) != 0) continue;
    const size_t end = line.find('`', 3);
    if (end == std::string::npos) continue;
    const std::string folder = line.substr(3, end - 3);
    if (!rows.emplace(folder, number).second) *faults += "listed twice: " + folder + "\n";
  }
  if (rows.empty()) *faults += "no module map found\n";
  return rows;
}

// What is wrong with the map of the tree at root, one fault a line; empty when it is right.
std::string MapFaults(const fs::path& root) {
  std::string faults;
  const std::map<std::string, int> rows = MapRows(ReadText(root / "ARCHITECTURE.md"), &faults);
  const std::set<std::string> folders = CodeFolders(root);
  for (const std::string& folder : folders) {
    if (!rows.count(folder)) faults += "no row: " + folder + "\n";
  }
  for (const auto& [folder, line] : rows) {
    if (!folders.count(folder)) {
      faults += "ARCHITECTURE.md:" + std::to_string(line) + ": no code in " + folder + "\n";
    }
  }
  return faults;
}

constexpr const char* kMap =
    "# Architecture\n\n<!-- modules:begin -->\n"
    "| folder | owns | band | host part | state | built-in rows | tests |\n|---|---|---|---|---|---|---|\n"
    "| `Platform/` | memory | base | - | - | - | `tests/Platform/` |\n"
    "| `Files/Sound/` | sounds | engine | `host/audio/` | `AudioState g_audio` | - | `tests/Files/Sound/` |\n"
    "| `host/audio/` | the device | host | of `Files/Sound/` | - | - | `tests/host/audio/` |\n"
    "<!-- modules:end -->\n";

class ModuleMapTest : public testing::Test {
 protected:
  void SetUp() override {
    m_tree.Write("ARCHITECTURE.md", kMap);
    m_tree.Write("Platform/Memory.h", "#pragma once\n");
    m_tree.Write("Files/Sound/Sound.cpp", "\n");
    m_tree.Write("host/audio/Device.c", "\n");
    // Folders of data only are not code folders.
    m_tree.Write("game/art/hero.svg", "<svg/>\n");
    m_tree.Write("game/replays/run01.rec.gz", "");
  }
  TempFolder m_tree;
};

TEST_F(ModuleMapTest, AMapWithARowForEachCodeFolderPasses) { EXPECT_EQ(MapFaults(m_tree.Path()), ""); }

TEST_F(ModuleMapTest, ACodeFolderWithoutARowFails) {
  m_tree.Write("Files/Layer/Layer.h", "#pragma once\n");
  m_tree.Write("tools/route/Plan.h", "#pragma once\n");
  EXPECT_EQ(MapFaults(m_tree.Path()), "no row: Files/Layer/\nno row: tools/route/\n");
}

TEST_F(ModuleMapTest, ARowForAFolderThatIsGoneOrHoldsNoCodeFails) {
  fs::remove_all(fs::path(m_tree.Path()) / "Files/Sound");
  // A folder left with data only has no code either.
  fs::remove(fs::path(m_tree.Path()) / "host/audio/Device.c");
  m_tree.Write("host/audio/notes.txt", "\n");
  EXPECT_EQ(MapFaults(m_tree.Path()),
            "ARCHITECTURE.md:7: no code in Files/Sound/\nARCHITECTURE.md:8: no code in host/audio/\n");
}

TEST_F(ModuleMapTest, AFolderListedTwiceOrNoMapFails) {
  m_tree.Write("ARCHITECTURE.md", std::string(kMap) + "<!-- modules:begin -->\n| `Platform/` | again |\n");
  EXPECT_EQ(MapFaults(m_tree.Path()), "listed twice: Platform/\n");
  m_tree.Write("ARCHITECTURE.md", "# Architecture\n");
  EXPECT_NE(MapFaults(m_tree.Path()).find("no module map found\n"), std::string::npos);
}

TEST(ModuleMap, EveryCodeFolderOfThisTreeHasItsRow) {
  EXPECT_EQ(MapFaults(ENGINE_SOURCE_DIR), "") << "add or remove the rows in ARCHITECTURE.md's module map";
}

}  // namespace
