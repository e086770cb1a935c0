// ARCHITECTURE.md's module map must have one row for every code folder (a folder under Files/,
// host/, Win32/, Platform/, game/ or tools/ holding .cpp, .c or .h files directly), and no row for a
// folder that is gone or holds no code, so that a new module cannot come in without its row and a
// removed one leaves no row behind. What the other columns name must be there too: the host
// folders a module calls, the records and files of its state and built-in rows, and the folders of
// its suites. The rules are tried on small trees of their own, then on this one.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// One row of the map: its line number and its cells, the folder's first.
struct MapRow {
  int line = 0;
  std::vector<std::string> cells;
};

std::vector<std::string> CellsOf(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t at = 1; at < line.size(); ++at) {
    if (line[at] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += line[at];
    }
  }
  return cells;
}

// The map's rows between its markers, by the folder in the first cell's backticks (a folder
// listed twice is a fault too).
std::map<std::string, MapRow> MapRows(const std::string& text, std::string* faults) {
  std::map<std::string, MapRow> rows;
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
    if (!rows.emplace(folder, MapRow{number, CellsOf(line)}).second) *faults += "listed twice: " + folder + "\n";
  }
  if (rows.empty()) *faults += "no module map found\n";
  return rows;
}

// The texts between backticks in a cell.
std::vector<std::string> Quoted(const std::string& cell) {
  std::vector<std::string> texts;
  for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
    const size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    texts.push_back(cell.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return texts;
}

bool IsSourceName(const std::string& text) {
  const std::string suffix = fs::path(text).extension().string();
  return suffix == ".cpp" || suffix == ".c" || suffix == ".h";
}

// The text of every source file directly in a folder (or of one file), each read once.
class SourceTexts {
 public:
  explicit SourceTexts(fs::path root) : m_root(std::move(root)) {}
  const std::string& Of(const std::string& relative) {
    auto [entry, added] = m_texts.emplace(relative, std::string());
    if (!added) return entry->second;
    const fs::path path = m_root / relative;
    if (fs::is_regular_file(path)) {
      entry->second = ReadText(path);
      return entry->second;
    }
    std::error_code error;
    for (const fs::directory_entry& file : fs::directory_iterator(path, error)) {
      if (file.is_regular_file() && IsSourceName(file.path().filename().string())) {
        entry->second += ReadText(file.path()) + "\n";
      }
    }
    return entry->second;
  }

 private:
  fs::path m_root;
  std::map<std::string, std::string> m_texts;
};

bool HasWord(const std::string& text, const std::string& word) {
  const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool before = at > 0 && wordChar(text[at - 1]);
    const bool after = at + word.size() < text.size() && wordChar(text[at + word.size()]);
    if (!before && !after) return true;
  }
  return false;
}

// A file a row names without a folder: in the row's folder, the folder above it, or the built-in
// area files' folder. "" when it is in none.
std::string FindNamedFile(const fs::path& root, const std::string& folder, const std::string& name) {
  const std::string parent = fs::path(folder).parent_path().parent_path().generic_string() + "/";
  for (const std::string& place : {folder, parent, std::string("Files/Function/")}) {
    if (fs::is_regular_file(root / place / name)) return place + name;
  }
  return "";
}

// A state or built-in rows cell: a folder it names must hold code, a file must be found, and
// every name in a record or variable it names must be a word of the row's folder's sources or of
// the files the cell names.
void CheckNamesCell(const fs::path& root, const std::string& folder, const std::string& column, const std::string& cell,
                    const std::set<std::string>& codeFolders, SourceTexts& texts, const std::string& where,
                    std::string* faults) {
  std::vector<std::string> places = {folder};
  std::vector<std::string> names;
  for (const std::string& text : Quoted(cell)) {
    if (text.back() == '/') {
      if (!codeFolders.count(text)) *faults += where + column + ": no code folder " + text + "\n";
    } else if (IsSourceName(text)) {
      const std::string found = FindNamedFile(root, folder, text);
      if (found.empty()) {
        *faults += where + column + ": no file " + text + " in " + folder + ", the folder above or Files/Function/\n";
      } else {
        places.push_back(found);
      }
    } else {
      names.push_back(text);
    }
  }
  static const std::regex kWord("[A-Za-z_][A-Za-z0-9_]*");
  for (const std::string& name : names) {
    for (std::sregex_iterator word(name.begin(), name.end(), kWord), end; word != end; ++word) {
      bool found = false;
      for (const std::string& place : places) found = found || HasWord(texts.Of(place), word->str());
      if (!found) *faults += where + column + ": " + word->str() + " is named nowhere in " + folder + "\n";
    }
  }
}

// A tests cell: every folder it names must be there (a bare one lies in the tests folder named
// before it), and a suite it names must be in the files of the folder named last.
void CheckTestsCell(const fs::path& root, const std::string& cell, const std::string& where, std::string* faults) {
  std::string base, last;
  for (const std::string& text : Quoted(cell)) {
    if (text.back() == '/') {
      const bool whole = text.rfind("tests/", 0) == 0;
      last = whole ? text : base + text;
      if (whole) base = text;
      if (!fs::is_directory(root / last)) *faults += where + "tests: no folder " + last + "\n";
      continue;
    }
    bool found = false;
    std::error_code error;
    for (const fs::directory_entry& file : fs::directory_iterator(root / last, error)) {
      found = found || (file.is_regular_file() && HasWord(ReadText(file.path()), text));
    }
    if (!found) *faults += where + "tests: " + text + " is named nowhere in " + last + "\n";
  }
}

// The columns after the folder's that name paths or records.
constexpr size_t kHostPartColumn = 3, kStateColumn = 4, kBuiltinColumn = 5, kTestsColumn = 6;

// What is wrong with the map of the tree at root, one fault a line; empty when it is right. A row
// whose folder holds no code has that one fault; its other columns are not read.
std::string MapFaults(const fs::path& root) {
  std::string faults;
  const std::map<std::string, MapRow> rows = MapRows(ReadText(root / "ARCHITECTURE.md"), &faults);
  const std::set<std::string> folders = CodeFolders(root);
  for (const std::string& folder : folders) {
    if (!rows.count(folder)) faults += "no row: " + folder + "\n";
  }
  for (const auto& [folder, row] : rows) {
    if (!folders.count(folder)) {
      faults += "ARCHITECTURE.md:" + std::to_string(row.line) + ": no code in " + folder + "\n";
    }
  }
  std::map<int, std::string> columnFaults;  // by line, so that they come in the map's order
  SourceTexts texts(root);
  for (const auto& [folder, row] : rows) {
    if (!folders.count(folder)) continue;
    std::string& said = columnFaults[row.line];
    const std::string where = "ARCHITECTURE.md:" + std::to_string(row.line) + ": ";
    if (row.cells.size() <= kTestsColumn) {
      said += where + "the row has " + std::to_string(row.cells.size()) + " cells, not 7\n";
      continue;
    }
    for (const std::string& text : Quoted(row.cells[kHostPartColumn])) {
      if (!folders.count(text)) said += where + "host part: no code folder " + text + "\n";
    }
    CheckNamesCell(root, folder, "state", row.cells[kStateColumn], folders, texts, where, &said);
    CheckNamesCell(root, folder, "built-in rows", row.cells[kBuiltinColumn], folders, texts, where, &said);
    CheckTestsCell(root, row.cells[kTestsColumn], where, &said);
  }
  for (const auto& [line, said] : columnFaults) faults += said;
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
    m_tree.Write("Files/Sound/Sound.cpp", "struct AudioState {};\nAudioState g_audio;\n");
    m_tree.Write("host/audio/Device.c", "\n");
    for (const char* const suites : {"tests/Platform/", "tests/Files/Sound/", "tests/host/audio/"}) {
      m_tree.Write(std::string(suites) + "SuiteTest.cpp", "TEST(SuiteTest, Runs) {}\n");
    }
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

// Each column that names a path or a record, naming one that is not there (all on the row of
// Files/Sound/, line 7).
TEST_F(ModuleMapTest, AColumnNamingWhatIsNotThereFails) {
  m_tree.Write("Files/Sound/SoundRows.cpp", "const int kOtherRows = 0;\n");
  const struct {
    const char* name;
    const char* cells;  // the row's host part, state, built-in rows and tests
    const char* fault;
  } cases[] = {
      {"a tests folder", "`host/audio/` | `AudioState g_audio` | - | `tests/Files/Mixer/`",
       "tests: no folder tests/Files/Mixer/"},
      {"a suite of the tests folder", "`host/audio/` | `AudioState g_audio` | - | `tests/Files/Sound/` (`MixerTest`)",
       "tests: MixerTest is named nowhere in tests/Files/Sound/"},
      {"a folder below the tests folder", "`host/audio/` | `AudioState g_audio` | - | `tests/Files/`, `Sound/`, `Mix/`",
       "tests: no folder tests/Files/Mix/"},
      {"a host folder", "`host/midi/` | `AudioState g_audio` | - | `tests/Files/Sound/`",
       "host part: no code folder host/midi/"},
      {"a state record", "`host/audio/` | `AudioState g_mixer` | - | `tests/Files/Sound/`",
       "state: g_mixer is named nowhere in Files/Sound/"},
      {"a state file", "`host/audio/` | `AudioState g_audio` (`AudioState.h`) | - | `tests/Files/Sound/`",
       "state: no file AudioState.h in Files/Sound/, the folder above or Files/Function/"},
      {"a built-in rows file",
       "`host/audio/` | `AudioState g_audio` | `SoundFunctions.cpp` here | `tests/Files/Sound/`",
       "built-in rows: no file SoundFunctions.cpp in Files/Sound/, the folder above or Files/Function/"},
      {"a table of built-in rows",
       "`host/audio/` | `AudioState g_audio` | `kSoundRows` in `SoundRows.cpp` | `tests/Files/Sound/`",
       "built-in rows: kSoundRows is named nowhere in Files/Sound/"},
  };
  const std::string row = "| `host/audio/` | `AudioState g_audio` | - | `tests/Files/Sound/` |";
  std::string map = kMap;
  const size_t at = map.find(row);
  ASSERT_NE(at, std::string::npos);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_tree.Write("ARCHITECTURE.md", std::string(map).replace(at, row.size(), std::string("| ") + c.cells + " |"));
    EXPECT_EQ(MapFaults(m_tree.Path()), std::string("ARCHITECTURE.md:7: ") + c.fault + "\n");
  }
  // The same cells, naming what is there, pass.
  m_tree.Write("Files/Sound/AudioState.h", "struct AudioState {};\n");
  m_tree.Write("ARCHITECTURE.md",
               std::string(map).replace(at, row.size(),
                                        "| `host/audio/` | `AudioState g_audio` (`AudioState.h`) | `kOtherRows` in "
                                        "`SoundRows.cpp` | `tests/Files/`, `Sound/` (`SuiteTest`) |"));
  EXPECT_EQ(MapFaults(m_tree.Path()), "");
}

TEST(ModuleMap, EveryCodeFolderOfThisTreeHasItsRow) {
  EXPECT_EQ(MapFaults(ENGINE_SOURCE_DIR), "")
      << "add or remove the rows in ARCHITECTURE.md's module map, or mend what a row names";
}

}  // namespace
