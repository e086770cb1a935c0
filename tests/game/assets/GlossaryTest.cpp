// game/README.md is the newcomer's glossary: it must name every object of the game's data
// (game/data/objects.txt) and every event suffix the game's code defines an event for
// (ozl_Object_<object>_<Kind>_<n> in game/), so that a new object or a new kind of event cannot
// come in unexplained. A suffix counts as named when it is written out (`Other_4`) or falls in a
// range the page writes as `Kind_a` ... `Kind_b` (the user events, the alarms).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The object names of objects.txt: the second field of every line that is not a comment.
std::vector<std::string> ObjectsOf(const std::string& objectsTxt) {
  std::vector<std::string> names;
  std::istringstream lines(objectsTxt);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string index, name;
    if (fields >> index >> name) names.push_back(name);
  }
  return names;
}

const std::regex kEventFunction(
    R"(ozl_Object_\w+?_((Create|Destroy|Alarm|Step|Collision|Keyboard|Mouse|Other|Draw|KeyPress|KeyRelease|Trigger)_[0-9]+)\b)");

// The event suffixes a source text defines or names an event function with.
std::set<std::string> SuffixesOf(const std::string& source) {
  std::set<std::string> suffixes;
  for (std::sregex_iterator it(source.begin(), source.end(), kEventFunction), end; it != end; ++it) {
    suffixes.insert((*it)[1]);
  }
  return suffixes;
}

// What the page does not name, objects first, then suffixes; empty when it names everything.
std::vector<std::string> Unnamed(const std::string& readme, const std::vector<std::string>& objects,
                                 const std::set<std::string>& suffixes) {
  std::vector<std::string> missing;
  for (const std::string& object : objects) {
    if (readme.find("`" + object + "`") == std::string::npos) missing.push_back(object);
  }
  struct Range {
    std::string kind;
    int low, high;
  };
  std::vector<Range> ranges;
  const std::regex range(R"(`([A-Za-z]+)_([0-9]+)` \.\.\. `([A-Za-z]+)_([0-9]+)`)");
  for (std::sregex_iterator it(readme.begin(), readme.end(), range), end; it != end; ++it) {
    if ((*it)[1] == (*it)[3]) ranges.push_back({(*it)[1], std::stoi((*it)[2]), std::stoi((*it)[4])});
  }
  for (const std::string& suffix : suffixes) {
    if (readme.find("`" + suffix + "`") != std::string::npos) continue;
    const size_t bar = suffix.rfind('_');
    const std::string kind = suffix.substr(0, bar);
    const int number = std::stoi(suffix.substr(bar + 1));
    bool inRange = false;
    for (const Range& r : ranges) inRange = inRange || (r.kind == kind && r.low <= number && number <= r.high);
    if (!inRange) missing.push_back(suffix);
  }
  return missing;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

}  // namespace

TEST(GameGlossary, NamesEveryObjectOfTheDataAndEveryEventSuffixTheCodeUses) {
  const fs::path game = GAME_SOURCE_DIR;
  const std::vector<std::string> objects = ObjectsOf(ReadFile(game / "data" / "objects.txt"));
  std::set<std::string> suffixes;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    const std::set<std::string> found = SuffixesOf(ReadFile(entry.path()));
    suffixes.insert(found.begin(), found.end());
  }
  // The readers found what is there: a parse that finds nothing would pass any page.
  ASSERT_GE(objects.size(), 50u);
  ASSERT_TRUE(suffixes.count("Create_0") && suffixes.count("Other_4") && suffixes.count("Other_10"));
  EXPECT_EQ(Joined(Unnamed(ReadFile(game / "README.md"), objects, suffixes)), "")
      << "game/README.md names none of these; add a row for each";
}

// The check itself, on a small page: written-out names, a range, and what lies outside both.
TEST(GameGlossary, ReportsWhatAPageLeavesOut) {
  const std::string page =
      "| `obj_mapMuncher` | the slug |\n"
      "| `Create_0` | Create |\n"
      "| `Other_10` ... `Other_25` | User Event n |\n"
      "| `Alarm_0` | alarm 0 |\n";
  const std::string source =
      "void ozl_Object_obj_mapMuncher_Create_0(CInstance*, CInstance*);\n"
      "void ozl_Object_obj_mapMuncher_Other_10(CInstance*, CInstance*);\n"
      "void ozl_Object_obj_mapMuncher_Other_25(CInstance*, CInstance*);\n"
      "void ozl_Object_obj_map_Bat_Other_26(CInstance*, CInstance*);\n"  // past the range
      "void ozl_Object_obj_mapBat_Alarm_11(CInstance*, CInstance*);\n"   // another alarm
      "void ozl_Object_obj_mapBat_Draw_64(CInstance*, CInstance*);\n";
  const std::vector<std::string> objects = ObjectsOf(
      "# index name parent\n"
      "19 obj_mapAlien obj_mapEnemy spr_mapAlien 50 - Create_0\n"
      "23 obj_mapMuncher obj_mapEnemy spr_mapSlug 50 - Create_0\n");
  EXPECT_EQ(Joined(Unnamed(page, objects, SuffixesOf(source))), "obj_mapAlien Alarm_11 Draw_64 Other_26");
}
