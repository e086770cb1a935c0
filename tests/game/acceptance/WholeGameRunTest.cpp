// Each committed whole-game run played back from its committed start save, as a player's session
// goes: the road through the splash, title and menus into the level, the level's end and results,
// the level-end page's timing and texts, the sounds the silent device is asked to play, and the
// save it leaves, which must be the next run's start save byte for byte; on standard error, no
// notice of a missing part but those of subsystems still to be built. ctest runs each run as its
// own test (test_game_acceptance_runNN), so they go in parallel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "AcceptanceRunFixture.h"
#include "RunWatchFixture.h"
#include "Support/UnbuiltSubsystems.h"

using namespace acceptance;

namespace {

// Every level's squares, levels 1 to 30.
constexpr int kSquares[kLevels] = {102, 55,  83,  165, 88,  79,  101, 115, 100, 198, 170, 99,  187, 146, 150,
                                   145, 170, 245, 195, 254, 127, 253, 214, 219, 267, 171, 172, 201, 270, 229};
constexpr const char* kLevelNames[kLevels] = {"opening_level",
                                              "ogre_intro",
                                              "slugs_and_apples",
                                              "ogres_and_bats",
                                              "ogreMound",
                                              "rock_intro",
                                              "ogre_rings",
                                              "slugs_and_bollards",
                                              "ogres_and_cats_2",
                                              "into_to_bats",
                                              "ogres_and_cats",
                                              "ogre_and_chomper",
                                              "rock_spiral",
                                              "ogre_slug_dead_ends",
                                              "ogre_chase",
                                              "splitMound",
                                              "chomper_man",
                                              "chomper_man2",
                                              "rock_circle",
                                              "chomper_valley",
                                              "towers",
                                              "Level_1_1",
                                              "rock_grid",
                                              "batastophy",
                                              "SeeSaw",
                                              "plateau",
                                              "terrace",
                                              "Honeycomb",
                                              "grid",
                                              "panicRoom"};
constexpr int kFirstLevelRoom = 5;
constexpr int kStageSteps[] = {120, 120, 120, 144, 120};  // the tally's stages 1 to 5

const char* const kNewGreetings[] = {
    "Welcome to Nimbrel! Click the story button,#or jump right into the first level. Good luck!",
    "Cool! A new player! Click the story button,#or jump right into the first level. Good luck!"};
const char* const kReturningGreetings[] = {
    "Welcome Back! We hope you are enjoying the game.#Have you told a friend about Nimbrel today? :)",
    "You're back! We missed you. Let's save some gardens!#And after that, maybe tell a friend how awesome this game "
    "is? :)",
    "Thank goodness it's you! We're saved!#Get back in there and beat up some monsters!",
    "Hello again! Back to battle some more monsters?#Great! Let's get in there and kick some butt!"};

int LevelOf(int run) { return std::min(run, kLevels); }
int RoomOf(int run) { return kFirstLevelRoom + LevelOf(run) - 1; }

// The runs whose records are committed.
std::vector<int> PresentRuns() {
  std::vector<int> runs;
  for (int run = 1; run <= kLastRun; ++run) {
    if (std::filesystem::exists(RecordOf(run))) runs.push_back(run);
  }
  return runs;
}

struct Event {
  int frame;
  std::string what;
};

// A run's report read back: its events in order, and the closing lines.
struct Facts {
  std::vector<Event> events;
  std::vector<std::string> closing;
  std::string text;

  explicit Facts(const std::string& report) : text(report) {
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
      const size_t space = line.find(' ');
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && space != std::string::npos) {
        events.push_back({std::stoi(line.substr(0, space)), line.substr(space + 1)});
      } else {
        closing.push_back(line);
      }
    }
  }
  // Events that start with prefix, in order.
  std::vector<Event> All(const std::string& prefix) const {
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.what.rfind(prefix, 0) == 0) out.push_back(e);
    }
    return out;
  }
  // The first such event at or after frame; frame -1 when none.
  Event First(const std::string& prefix, int after = 0) const {
    for (const Event& e : events) {
      if (e.frame >= after && e.what.rfind(prefix, 0) == 0) return e;
    }
    return {-1, ""};
  }
  std::string Rest(const Event& e, const std::string& prefix) const {
    return e.frame < 0 ? "<none>" : e.what.substr(std::min(prefix.size(), e.what.size()));
  }
  double Length(const std::string& sound) const {
    return std::stod(Rest(First("length " + sound), "length " + sound + " "));
  }
  // The rooms entered, in order.
  std::vector<int> Rooms() const {
    std::vector<int> rooms;
    for (const Event& e : All("room ")) rooms.push_back(std::stoi(e.what.substr(5)));
    return rooms;
  }
};

std::vector<double> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// Whether rooms holds wanted in order (not necessarily next to each other).
bool InOrder(const std::vector<int>& rooms, const std::vector<int>& wanted) {
  size_t at = 0;
  for (const int room : rooms) {
    if (at < wanted.size() && room == wanted[at]) ++at;
  }
  return at == wanted.size();
}

// Item 2 and 3 over the level's end: the results, the page's texts, stages and timings.
void CheckLevelEnd(const Facts& facts, int run) {
  const int level = LevelOf(run);
  const Event exit = facts.First("exit triggered");
  ASSERT_GE(exit.frame, 0) << "the exit was never triggered";
  EXPECT_EQ(exit.what, "exit triggered, on the exit 1");
  const std::vector<double> r = Numbers(facts.Rest(facts.First("results "), "results "));
  ASSERT_EQ(r.size(), 11u);
  const double touched = r[0], total = r[1], starCount = r[2], two = r[3], three = r[4], points = r[5], bonus = r[6],
               score = r[7], ticks = r[8], previous = r[9], nextRoom = r[10];
  EXPECT_EQ(touched, kSquares[level - 1]);
  EXPECT_EQ(total, kSquares[level - 1]);
  EXPECT_EQ(starCount, points >= three ? 3 : points >= two ? 2 : 1);
  // The squares a second are worked out first, then scaled and floored.
  const double perSecond = total * 60 / ticks;
  EXPECT_EQ(bonus, starCount == 3 ? std::floor(100 * perSecond) : 0);
  EXPECT_EQ(score, points + bonus);
  EXPECT_EQ(nextRoom, level < kLevels ? RoomOf(run) + 1 : 1);

  // The victory lasts the ending jingle's length, clamped to 3 to 7 seconds, counted from the
  // step after the one that saw the exit triggered.
  EXPECT_EQ(facts.First("play mus_endingJingle", exit.frame).frame >= exit.frame, true);
  const double victory = std::clamp(facts.Length("mus_endingJingle"), 3.0, 7.0) * 60;
  if (run == kLevels) {
    // The ending unseen: no page, the ending plays to the main menu.
    EXPECT_EQ(facts.First("page").frame, -1);
    EXPECT_TRUE(InOrder(facts.Rooms(), {RoomOf(run), res::EndingRoom, res::Main_Menu}));
    return;
  }
  const Event page = facts.First("page");
  ASSERT_GE(page.frame, 0) << "no level-end page";
  EXPECT_EQ(page.frame - exit.frame, victory + 1);
  EXPECT_EQ(facts.First("page buttons").what, level < kLevels ? "page buttons, next 1, highlighted sprite 13"
                                                              : "page buttons, next 0, highlighted sprite 11");
  // The stars, then the tally's stages, then the last sound.
  EXPECT_EQ(facts.First("stars finished").frame - page.frame, 30 + 60 * starCount);
  const std::vector<Event> stages = facts.All("stage ");
  ASSERT_EQ(stages.size(), 6u);
  EXPECT_EQ(stages[0].frame, facts.First("stars finished").frame + 1);
  for (size_t s = 1; s < stages.size(); ++s) {
    EXPECT_EQ(stages[s].what, "stage " + std::to_string(s + 1));
    EXPECT_EQ(stages[s].frame - stages[s - 1].frame, kStageSteps[s - 1]) << "stage " << s;
  }
  EXPECT_EQ(facts.First("play snd_allStars").frame, stages[5].frame);
  const std::vector<Event> lines = facts.All("line ");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].what, "line Points Earned: " + Num(points));
  EXPECT_EQ(lines[1].what, bonus > 0 ? "line Time Bonus: " + Num(bonus) : std::string("line (No Time Bonus)"));
  std::vector<std::string> titles;
  for (const Event& e : facts.All("title ")) titles.push_back(e.what.substr(6));
  std::vector<std::string> wantedTitles{"Level Complete!"};
  if (score > previous) wantedTitles.push_back("Best Score Increased For Level " + std::to_string(level) + "!");
  EXPECT_EQ(titles, wantedTitles);
  if (score > previous) {
    EXPECT_EQ(facts.First("title Best").frame, stages[4].frame);
  }
  // Next, or Yes under Menu, leaves a second later.
  const Event leaving = facts.First("page leaving");
  ASSERT_GE(leaving.frame, 0);
  EXPECT_EQ(facts.First("room ", leaving.frame).frame - leaving.frame, 60);
}

// Item 3's first move: the wait for the opening jingle (or the restart's), then her first step.
void CheckLevelStarts(const Facts& facts, int run) {
  const std::vector<Event> starts = facts.All("level start");
  ASSERT_FALSE(starts.empty());
  for (const Event& start : starts) {
    const bool restarted = facts.First("death page").frame >= 0 && start.frame > facts.First("death page").frame;
    const std::string jingle = restarted ? "mus_restartJingle" : "mus_openingJingle";
    const double wait = std::max(1.0, std::round(60 * facts.Length(jingle) - 60));
    EXPECT_EQ(start.what, "level start, waiting " + Num(wait)) << "at step " << start.frame;
    // The jingle is asked for as the room starts; an arrow held from the start moves her in the
    // step after the wait has run out.
    EXPECT_EQ(facts.First("play ", start.frame).what, "play " + jingle);
    EXPECT_LE(facts.First("play ", start.frame).frame - start.frame, 1);
    // Her first move (not paused first): a run that steers her from the start moves her in the
    // step after the wait; one that first holds an arrow after the wait, two steps after that
    // (the step that reads the key, then her first step). One that first acts where she stands
    // (turns and lifts a cat) moves once the act is over: only the wait is checked then.
    const Event move = facts.First("first move", start.frame);
    const Event paused = facts.First("pause opened", start.frame);
    const Event steered = facts.First("steered", start.frame);
    const Event acted = facts.First("acted", start.frame + static_cast<int>(wait));
    // (Seen from here, a restarted room's first move comes one step sooner than an entered one's.)
    if (move.frame >= 0 && (paused.frame < 0 || move.frame < paused.frame)) {
      EXPECT_GE(move.frame - start.frame, wait) << "at step " << start.frame;
      if (acted.frame >= 0 && acted.frame < move.frame) continue;
      ASSERT_GE(steered.frame, start.frame) << "at step " << start.frame;
      EXPECT_LE(move.frame - start.frame, std::max<double>(wait + 1, steered.frame - start.frame + 2))
          << "at step " << start.frame << ", steered at step " << steered.frame;
    }
  }
}

// Item 4: the menus' greeting, highlighted item and level items against the saves.
void CheckMainMenus(const Facts& facts, int run, const std::string& startSave, const std::string& endSave) {
  const std::string greeting = facts.Rest(facts.First("under the menu "), "under the menu ");
  const auto& list = run == 1
                         ? std::vector<std::string>(std::begin(kNewGreetings), std::end(kNewGreetings))
                         : std::vector<std::string>(std::begin(kReturningGreetings), std::end(kReturningGreetings));
  EXPECT_NE(std::find(list.begin(), list.end(), greeting), list.end()) << "greeting: " << greeting;
  // After the ending the last room saved is the ending's, which loading passes over: the menu
  // offers the first level again.
  const int offered = run == kLastRun ? res::opening_level : RoomOf(run);
  EXPECT_EQ(facts.First("highlighted").what, "highlighted " + std::to_string(offered));
  // Each item shows its level locked (frame 0), open (1) or its saved stars (2 to 4): on the first
  // menu from the start save, on the last from the save the run leaves.
  const auto checkItems = [&](const std::vector<Event>& items, const std::string& save, bool fresh) {
    const SavedMap stars = SavedTable(save, "starTableString"), unlocks = SavedTable(save, "unlockTableString");
    ASSERT_EQ(items.size(), 5u);
    for (const Event& item : items) {
      const std::vector<double> v = Numbers(item.what.substr(5) + " " + item.what.substr(item.what.find("frame") + 6));
      const int room = static_cast<int>(v[0]);
      const std::string name = kLevelNames[room - kFirstLevelRoom];
      const bool open = fresh ? room == kFirstLevelRoom : SavedReal(unlocks, name, 0) > 0.5;
      const double wanted = open ? SavedReal(stars, name, 0) + 1 : 0;
      EXPECT_EQ(item.what, "item " + std::to_string(room) + " frame " + Num(wanted)) << "step " << item.frame;
    }
  };
  const std::vector<Event> items = facts.All("item ");
  ASSERT_GE(items.size(), 10u);
  checkItems({items.begin(), items.begin() + 5}, startSave, run == 1);
  checkItems({items.end() - 5, items.end()}, endSave, false);
}

class AcceptanceRun : public testing::TestWithParam<int> {};

// Item by item, what a run must show.
TEST_P(AcceptanceRun, PlaysFromItsStartSaveToTheNextRunsStartSave) {
  const int run = GetParam();
  const int level = LevelOf(run), room = RoomOf(run);
  TempFolder folder;
  const std::string saveCopy = folder.At("left.sav");
  std::string errorsSaid;
  const Facts facts(PlayRun(
      {run, false}, saveCopy,
      [watch = std::make_shared<CRunWatch>()](int frame, std::string& out) { watch->AfterFrame(frame, out); },
      &errorsSaid));
  ASSERT_EQ(facts.text.find("refused"), std::string::npos) << facts.text;
  SCOPED_TRACE("run " + std::to_string(run) + ":\n" + facts.text);

  // Nothing the run reaches says it is not built, but the parts of subsystems still to be built.
  EXPECT_EQ(UnexpectedNotBuiltLines(errorsSaid), "") << "standard error:\n" << errorsSaid;

  // The game ends itself through Exit, Yes, with status 0.
  ASSERT_GE(facts.closing.size(), 2u);
  EXPECT_EQ(facts.closing[0], "status 0");
  EXPECT_EQ(facts.closing[1], "ended by itself 1");

  // 1. The save it leaves is the next run's start save, and holds the level's progress.
  const std::string save = ReadAll(saveCopy);
  EXPECT_EQ(save, ReadAll(SaveOf(run + 1))) << "the save left differs from " << SaveOf(run + 1);
  const size_t text = save.find('\0');
  ASSERT_NE(text, std::string::npos);
  EXPECT_EQ(save.find_first_not_of('\0', text), std::string::npos) << "one NUL, then zeros";
  size_t size = 1024;
  while (size < save.size()) size *= 2;
  EXPECT_EQ(save.size(), size) << "1024 x 2^k bytes";
  const std::string roomName = kLevelNames[level - 1];
  const SavedMap stars = SavedTable(save, "starTableString");
  const SavedMap unlocks = SavedTable(save, "unlockTableString");
  const SavedMap variables = SavedTable(save, "variablesTableString");
  const double starsSaved = SavedReal(stars, roomName);
  EXPECT_TRUE(starsSaved >= 1 && starsSaved <= 3) << roomName << " has " << starsSaved << " stars";
  // The ending ends with the controller's end-of-room sequence too, which records its own room
  // (4) as the last one played; on loading, a front-end room there is passed over.
  EXPECT_EQ(SavedReal(variables, "lastRoom"), run == kLevels ? res::EndingRoom : room);
  if (level < kLevels) {
    EXPECT_EQ(SavedReal(unlocks, kLevelNames[level]), 1) << kLevelNames[level] << " unlocked";
  }
  if (run == 1) {
    EXPECT_EQ(SavedReal(variables, "touch"), 3);
    EXPECT_EQ(SavedReal(variables, "control_version"), 3);
    EXPECT_EQ(SavedReal(variables, "sfxVolume"), 0.5);
    EXPECT_EQ(SavedReal(variables, "musicVolume"), 0.6);
  }
  if (run >= kLevels) {
    EXPECT_EQ(SavedReal(variables, "endingViewed"), 1);
    EXPECT_EQ(SavedReal(unlocks, "Main_Menu"), 1);
  }

  CheckLevelEnd(facts, run);
  CheckLevelStarts(facts, run);
  CheckMainMenus(facts, run, run > 1 ? ReadAll(SaveOf(run)) : "", save);

  // 4. The road: the rooms in order, and the pages each run opens on its way.
  const std::vector<int> rooms = facts.Rooms();
  if (run == 1) {
    EXPECT_TRUE(InOrder(
        rooms, {res::OpeningLogo, res::Main_Menu, res::StoryRoom, res::Main_Menu, room, room + 1, res::Main_Menu}));
    // After Next, level 2's pause page opens, play resumes and goes on, and it is paused again.
    const int level2 = facts.First("room " + std::to_string(room + 1)).frame;
    const Event opened = facts.First("pause opened", level2), closed = facts.First("pause closed", level2);
    EXPECT_TRUE(opened.frame > level2 && closed.frame > opened.frame);
    const Event movesOn = facts.First("moves on after the pause", closed.frame);
    EXPECT_GT(movesOn.frame, closed.frame);
    EXPECT_GT(facts.First("pause opened", movesOn.frame).frame, movesOn.frame);
  } else {
    std::vector<int> road{res::OpeningLogo, res::Main_Menu, room, res::Main_Menu};
    if (run == kLevels) road.insert(road.begin() + 3, res::EndingRoom);
    EXPECT_TRUE(InOrder(rooms, road));
  }
  EXPECT_EQ(facts.All("death page").size(), run == 2 ? 1u : 0u);
}

std::string RunName(const testing::TestParamInfo<int>& info) { return "run" + TwoDigits(info.param); }

INSTANTIATE_TEST_SUITE_P(Runs, AcceptanceRun, testing::ValuesIn(PresentRuns()), RunName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AcceptanceRun);

}  // namespace
