#include "route/Run.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "route/Tour.h"
#include "route/Try.h"
#include "tools/RunSupport/GameRun.h"
#include "tools/RunSupport/ReplayRecord.h"
#include "tools/RunSupport/TempFolder.h"

namespace route {
namespace {

// ---- Runs: whole sessions from the start of the game, one level each ----
//
// Run k (1 to 30) plays level k and run 31 the last level again. A run is a tour prefix (the
// splash waits its hold, the title loads the saved progress and opens the main menu; run 1
// watches the story first) that presses the level item the main menu highlights, the level's
// plan played by a CTry (the menu entered the room), and a tour suffix that leaves the level and
// ends the game. One run is caught once on purpose and takes the death menu's Restart before its
// plan. A try that fails inside the level is resumed as in level mode: the run's keys are
// replayed from its start (the prefix repeats exactly, as everything else does).

int LevelCount() { return static_cast<int>(Levels().size()); }
constexpr int kCaughtRun = 2;  // the run caught once on purpose
constexpr int kRunSteps = 60 * 60 * 20;
constexpr int kPlayOnSteps = 30;  // run 1: steps she walks in level 2 between its pauses

const Level& LevelOfRun(int run) { return Levels()[static_cast<size_t>(std::min(run, LevelCount()) - 1)]; }

bool Dying(CInstance* heroine) { return Real(heroine, kSlot_currentState) == GameRun_GlobalReal(kGlobal_stateDying); }
bool ButtonReady() { return ActiveButton() && Real(ActiveButton(), kSlot_ready) > 0.5; }
bool MainMenuReady() { return GameRun_Room() == res::Main_Menu && Exists(res::obj_mainMenu) && ButtonReady(); }
bool InRoom(int room) {
  CInstance* heroine = FindHeroine();
  return GameRun_Room() == room && heroine && !Dying(heroine) && !Exists(res::obj_pauseMenu) &&
         !Exists(res::obj_deathMenu);
}
bool AnyButton(int sprite, int tiny) {
  for (CInstance* button : GameRun_Instances(res::obj_menuButton)) {
    if (SpriteOf(button) == sprite || SpriteOf(button) == tiny) return true;
  }
  return false;
}

// From the start of the game to the press of the level item the main menu highlights.
std::vector<Line> RunPrefix(int run) {
  std::vector<Line> l;
  l.push_back(Await(MainMenuReady));
  if (run == 1) {
    Press(l, Sprite(res::spr_storyButton));
    l.push_back(Await([] { return GameRun_Room() == res::StoryRoom; }, 1));
    l.push_back(Await(MainMenuReady));
  }
  // After the last level the menu highlights the first again: run 31 scrolls the level select
  // to the last five (the next button moves it five levels a press) and highlights the last.
  const int item = std::min(run, LevelCount()) - 1;
  const int highlighted = run == kLastRun ? 0 : item;
  const auto levelItem = [](int number) {
    return [number](CInstance* button) {
      return button && GameRun_BuiltinReal(button, "object_index") == res::obj_mapItem &&
             Real(button, kSlot_MapNumber) == number;
    };
  };
  l.push_back(Idle(20));
  l.push_back(Check([highlighted, levelItem] { return levelItem(highlighted)(ActiveButton()); },
                    "the main menu does not highlight level " + std::to_string(highlighted + 1)));
  if (item != highlighted) {
    for (int scroll = 0; scroll < (LevelCount() - 1) / 5; ++scroll) {
      Press(l, Sprite(res::spr_nextButton, res::spr_nextButtonTiny));
      l.push_back(Idle(20));
    }
    l.push_back(Choose(levelItem(item)));
  }
  l.push_back(Tap(kKeySpace));
  return l;
}

// Exit, Yes on the main menu: the game saves and ends in the step that takes the Yes, which is
// flicked so that the record ends with every key up.
void ExitAndYes(std::vector<Line>& l) {
  Press(l, Sprite(res::spr_exitButton));
  l.push_back(Idle(20));
  l.push_back(Choose(Sprite(res::spr_yesButtonTiny, res::spr_yesButton)));
  l.push_back(Flick(kKeySpace));
}

// Menu, Yes on the page over the level, then Exit, Yes.
void LeaveAndExit(std::vector<Line>& l) {
  Press(l, Sprite(res::spr_menuButton));
  Press(l, Sprite(res::spr_yesButton, res::spr_yesButtonTiny));
  l.push_back(Await(MainMenuReady));
  ExitAndYes(l);
}

// From the level's end to the end of the game.
std::vector<Line> RunSuffix(int run) {
  std::vector<Line> l;
  if (run == LevelCount()) {
    // The ending, first seen, plays to the main menu instead of a level-end page.
    l.push_back(Await([] { return GameRun_Room() == res::EndingRoom; }, 1));
    l.push_back(Await(MainMenuReady));
    ExitAndYes(l);
    return l;
  }
  // The tally watched to its last stage.
  l.push_back(Await(
      [] {
        CInstance* page = GameRun_First(res::obj_LevelEndMenu);
        return page && Real(page, kSlot_scoreDisplay) >= 6 && ButtonReady();
      },
      30));
  if (run == kLastRun) {
    l.push_back(Check(
        [] {
          return !AnyButton(res::spr_nextButton, res::spr_nextButtonTiny) && ActiveButton() &&
                 SpriteOf(ActiveButton()) == res::spr_menuButton;
        },
        "the last level's page offers Next or does not highlight Menu"));
  }
  if (run == 1) {
    // Next, then level 2: paused, resumed, a little play, paused again and left.
    const int next = LevelOfRun(2).room;
    Press(l, Sprite(res::spr_nextButton, res::spr_nextButtonTiny));
    l.push_back(Await([next] { return InRoom(next); }, 240));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await([] { return Exists(res::obj_pauseMenu) && ButtonReady(); }));
    Press(l, Sprite(res::spr_playButton));
    l.push_back(Await([next] { return InRoom(next); }, 30));
    l.push_back(Hold(kKeyUp, kPlayOnSteps));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await([] { return Exists(res::obj_pauseMenu) && ButtonReady(); }));
  }
  LeaveAndExit(l);
  return l;
}

// The caught run's way to its death menu's Restart: she walks into the nearest monster.
std::vector<Line> RunRestart(int room) {
  std::vector<Line> l;
  l.push_back(Await([] { return Exists(res::obj_deathMenu) && ButtonReady(); }));
  Press(l, Sprite(res::spr_repeatButton));
  l.push_back(Await([room] { return InRoom(room); }, 1));
  return l;
}

// Steers her into the nearest monster: onto a monster's square when next to one, else toward a
// square next to one; the monsters' squares are no obstacle here.
int IntoAMonster() {
  CInstance* heroine = FindHeroine();
  if (!heroine) return 0;
  Board board = Board::Read(0);
  const std::set<int> monsters = board.monsterSquares;
  board.monsterSquares.clear();
  board.nearMonsters.clear();
  board.monsterDistance.clear();
  const int tile = static_cast<int>(Real(heroine, kSlot_currentTile));
  const Tile* at = board.At(tile);
  if (!at) return 0;
  for (int d = 0; d < 4; ++d) {
    if (monsters.count(at->neighbor[d])) return 1 << kArrowOf[d];
  }
  const auto nextToOne = [&monsters](const Tile& t) {
    return std::any_of(std::begin(t.neighbor), std::end(t.neighbor), [&](int n) { return monsters.count(n) > 0; });
  };
  const int direction = board.Route(tile, IdOf(heroine), nextToOne).first;
  return direction < 0 ? 0 : 1 << kArrowOf[direction];
}

struct RunResume {
  std::vector<int> keys;    // the keys of the run's first steps to replay, by frame
  std::vector<int> starts;  // where each goal up to the resumed one first started; none: the level's start
  int delay = 0, variant = 0;
};

// One try of a run, after each frame; its report reads as a level try's.
class CRun {
 public:
  CRun(int run, const Plan& plan, const RunResume& resume)
      : m_run(run),
        m_plan(plan),
        m_resume(resume),
        m_prefixLines{"prefix", RunPrefix(run)},
        m_restartLines{"restart", RunRestart(plan.room)},
        m_suffixLines{"suffix", RunSuffix(run)},
        m_prefix(m_prefixLines),
        m_restart(m_restartLines),
        m_suffix(m_suffixLines) {}

  bool AfterFrame(int frame) {
    if (CountDraws() && GameRun_Room() != m_plan.room) DrawnBeforeRoom() = DrawsSinceSeed();
    if (std::FILE* trace = Trace(); trace && frame % 20 == 0) {
      std::fprintf(trace, "%d run %d phase %d room %d\n", frame, m_run, static_cast<int>(m_phase), GameRun_Room());
    }
    switch (m_phase) {
      case Phase::kPrefix:
        return PlayLines(m_prefix, frame, m_run == kCaughtRun ? Phase::kCaught : Phase::kLevel);
      case Phase::kCaught: {
        CInstance* heroine = FindHeroine();
        if (heroine && Dying(heroine)) {
          Press(0);
          Enter(Phase::kRestart, frame + 1);
        } else {
          Press(GameRun_Room() == m_plan.room ? IntoAMonster() : 0);
        }
        Log(frame, m_held);
        if (frame - m_phaseStart > kCaughtSteps) return Stop(frame, "she was not caught");
        return true;
      }
      case Phase::kRestart:
        return PlayLines(m_restart, frame, Phase::kLevel);
      case Phase::kLevel:
        return Level(frame);
      case Phase::kSuffix:
        return Suffix(frame);
    }
    return true;
  }

  std::string Report() const {
    if (m_try && !m_levelDone) return m_try->Report();
    return std::string(m_finished ? "finished" : "failed") + " 0 0\n" + m_note + "\n\n";
  }

 private:
  enum class Phase { kPrefix, kCaught, kRestart, kLevel, kSuffix };
  static constexpr int kCaughtSteps = 60 * 60;

  bool PlayLines(CTourRun& lines, int frame, Phase next) {
    if (!lines.AfterFrame(frame)) return Stop(frame, lines.Note());
    m_held = lines.Held();
    Log(frame, m_held);
    if (lines.Over()) Enter(next, frame + 1);
    return true;
  }
  void Enter(Phase phase, int frame) {
    m_phase = phase;
    m_phaseStart = frame;
  }

  bool Level(int frame) {
    if (!m_try) {
      // The level starts here: resumed keys must repeat what this try has pressed so far.
      std::vector<int> replay = m_keys;
      if (m_resume.keys.size() > m_keys.size()) {
        if (!std::equal(m_keys.begin(), m_keys.end(), m_resume.keys.begin())) {
          return Stop(frame, "the run's start did not repeat");
        }
        replay = m_resume.keys;
      }
      const std::vector<int> starts = m_resume.starts.empty() ? std::vector<int>{frame} : m_resume.starts;
      m_try = NewLevelTry(m_plan, replay, starts, m_resume.delay, m_resume.variant);
    }
    // The last level with its ending unseen goes on to the ending, with no page.
    const bool ending = GameRun_Room() == res::EndingRoom;
    if (!ending && m_try->AfterFrame(frame)) return true;
    if (!ending && m_try->Report().rfind("finished", 0) != 0) return false;
    m_levelDone = true;
    Enter(Phase::kSuffix, frame);
    return Suffix(frame);
  }

  bool Suffix(int frame) {
    if (!m_suffix.AfterFrame(frame)) return Stop(frame, m_suffix.Note());
    if (m_suffix.Done() && !m_finished) {
      m_finished = true;
      m_note = "the game's end asked at step " + std::to_string(frame);
    }
    return true;
  }

  void Press(int keys) {
    for (int k = 0; k < kKeyCount; ++k) {
      const bool was = (m_held >> k) & 1, now = (keys >> k) & 1;
      if (was != now) GameRun_PushKey(kVirtualKey[k], now);
    }
    m_held = keys;
  }
  void Log(int frame, int keys) {
    m_keys.resize(static_cast<size_t>(frame) + 1, 0);
    m_keys[static_cast<size_t>(frame)] = keys;
  }
  bool Stop(int frame, const std::string& why) {
    m_note = why + " (step " + std::to_string(frame) + ")";
    m_finished = false;
    m_levelDone = true;  // the report is the run's, not the level's
    return false;
  }

  int m_run;
  const Plan& m_plan;
  RunResume m_resume;
  Tour m_prefixLines, m_restartLines, m_suffixLines;
  CTourRun m_prefix, m_restart, m_suffix;
  Phase m_phase = Phase::kPrefix;
  int m_phaseStart = 0;
  int m_held = 0;
  std::vector<int> m_keys;  // the keys held in each step before the level, by frame
  std::unique_ptr<LevelTry> m_try;
  bool m_levelDone = false;
  bool m_finished = false;
  std::string m_note;
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// One try of a run in a fresh save area holding startSave (none when empty); a finished try
// leaves the save of its end in endSave.
TryResult RunRunTry(int run, const Plan& plan, const RunResume& resume, const std::string& startSave,
                    const std::string& record, const std::string& endSave) {
  const std::string text = GameRun_InChild([&] {
    CRun attempt(run, plan, resume);
    TempFolder area;
    GameRunOptions options;
    options.sdlWindow = true;
    options.arguments = {"-record", record};
    options.frameLimit = kRunSteps;
    options.dataHome = area.At("data");
    options.startSave = startSave;
    std::filesystem::create_directories(options.dataHome);
    std::string savePath;
    int frames = 0;
    const int status = GameRun_Play(options, [&](int frame) {
      frames = frame;
      if (frame == 1) savePath = GameRun_SaveFilePath();
      return attempt.AfterFrame(frame);
    });
    std::string report = attempt.Report();
    if (report.rfind("finished", 0) != 0) return report;
    if (frames >= kRunSteps || status != 0) {
      return "failed 0 0\nthe game did not end by itself with status 0 (status " + std::to_string(status) + ", step " +
             std::to_string(frames) + ")\n\n";
    }
    if (!WriteBytes(endSave, ReadBytes(savePath))) return std::string("failed 0 0\ncannot write ") + endSave + "\n\n";
    return report;
  });
  return ParseTry(text);
}

// The earlier rules a run keeps, as it was made (the level's own record may be older or newer):
// runs 1 and 2 were made before her drops were limited and the walkers' ways known, runs 1 to 6
// before she went round behind a slug that faced her and before a repeated failure backed off at
// once, runs 1 to 10 before timed routes counted her climbs and jumps and a jumper's rests; the
// later runs with today's rules.
Earlier EarlierOfRun(int run) {
  Earlier earlier;
  earlier.farDrops = earlier.looseWalkers = run <= 2;
  earlier.liftFromBeside = earlier.backOffSlowly = run <= 6;
  earlier.plainTimes = run <= 10;
  return earlier;
}

std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

}  // namespace

int MakeRun(int run, const std::string& outDir) {
  const Level& level = LevelOfRun(run);
  Plan plan = *PlanOf(level.name);
  plan.earlier = EarlierOfRun(run);
  // Run 9 was made before ogres_and_cats_2 timed its ogres' walks: its routes kept a square
  // from them.
  if (run == 9) plan.timed = false;
  const std::string startPath = std::string(REPLAY_DIR) + "/" + TwoDigits(run) + ".sav";
  std::string startSave;
  if (run > 1) {
    if (!std::filesystem::exists(startPath)) {
      std::fprintf(stderr, "game_route: run %d needs its start save %s\n", run, startPath.c_str());
      return kStatusFailed;
    }
    startSave = ReadBytes(startPath);
  }
  std::filesystem::create_directories(outDir);
  const std::string dir = std::filesystem::absolute(outDir).string();
  const std::string out = dir + "/run" + TwoDigits(run) + ".rec.gz";
  const std::string record = out + ".raw";
  const std::string endSave = dir + "/" + TwoDigits(run + 1) + ".sav";

  RunResume resume;
  CResumer resumer;
  for (int attempt = 1;; ++attempt) {
    resume.variant = attempt - 1;
    const TryResult result = RunRunTry(run, plan, resume, startSave, record, endSave);
    std::printf("game_route: run %d (%s) try %d from goal %zu at step %zu: %s\n", run, level.name.c_str(), attempt,
                resume.starts.empty() ? 0 : resume.starts.size() - 1, resume.keys.size(), result.note.c_str());
    std::fflush(stdout);
    if (result.finished) break;
    // Resumed as a level's try is; a failure before the level (in the menus) is not resumed.
    if (attempt >= kMostTries || !resumer.Next(plan, result, &resume.keys, &resume.starts, &resume.delay)) {
      std::fprintf(stderr, "game_route: run %d: given up after %d tries\n", run, attempt);
      std::filesystem::remove(record);
      return kStatusFailed;
    }
  }

  const std::string bytes = ReadBytes(record);
  std::filesystem::remove(record);
  const std::string fault = ReplayRecord_Fault(bytes);
  std::string error;
  if (!fault.empty()) {
    std::fprintf(stderr, "game_route: the record of run %d is refused: %s\n", run, fault.c_str());
    return kStatusFailed;
  }
  if (!ReplayRecord_WriteGz(out, bytes, &error)) {
    std::fprintf(stderr, "game_route: %s\n", error.c_str());
    return kStatusFailed;
  }
  std::printf("game_route: run %d: %d steps written to %s, its save to %s\n", run, ReplayRecord_Steps(bytes),
              out.c_str(), endSave.c_str());
  return 0;
}

}  // namespace route
