// Plays a committed input record of the game (game/replays/*.rec.gz) in-process on a real window
// (the X display DISPLAY names: an Xvfb server, with GL on llvmpipe) and saves the screen with
// the game's own screen_save when each named moment of the run comes, as NAME.png in OUT_DIR.
// The run starts from START.sav in a fresh save area ("-" for none), as the acceptance runs do.
//
//   Xvfb :77 & DISPLAY=:77 build/optimised/game_replay RECORD.rec.gz START.sav|- OUT_DIR MOMENT...
//   tools/make-screenshots   (the README's pictures, under an Xvfb server of its own)
//
// Moments: splash, title, story, level1, tally, grid, ending, menu-after-ending. Each is taken
// the first time it comes; the run ends once every moment asked for was taken or the record
// ends. Exit status: 0 when every moment was saved, 1 when one never came or was not written,
// 2 for a command line it refuses.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "tools/RunSupport/GameRun.h"
#include "tools/RunSupport/ReplayRecord.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

constexpr int kStatusMissed = 1;
constexpr int kStatusRefused = 2;

bool Exists(int object) { return GameRun_First(object) != nullptr; }

// Counts the frames a condition has held in a row.
class CHeld {
 public:
  int Update(bool now) { return m_frames = now ? m_frames + 1 : 0; }

 private:
  int m_frames = 0;
};

// Whether the moment is on the screen now; called once a frame, in order.
struct Moment {
  const char* name;
  std::function<bool()> now;
};

std::vector<Moment> Moments() {
  auto inRoom = std::make_shared<std::map<int, int>>();  // frames spent in each room so far
  auto roomFrames = [inRoom](int room) { return GameRun_Room() == room ? ++(*inRoom)[room] : 0; };
  auto endingSeen = std::make_shared<bool>(false);
  auto menuHeld = std::make_shared<CHeld>();
  auto titleHeld = std::make_shared<CHeld>();
  auto storyHeld = std::make_shared<CHeld>();
  auto tallyHeld = std::make_shared<CHeld>();
  auto endingHeld = std::make_shared<CHeld>();
  auto viewLeft = std::make_shared<double>(-1);  // the view's left edge in the frame before
  const auto writersShown = [] {
    int shown = 0;
    for (CInstance* writer : GameRun_Instances(res::obj_textWriter))
      shown += GameRun_SlotReal(writer, kSlot_alpha) >= 0.99;
    return shown;
  };
  return {
      // The logo has landed and its text is up.
      {"splash", [roomFrames] { return roomFrames(res::OpeningLogo) == 100; }},
      // The main menu with its greeting under it, a second and a half after it opened.
      {"title",
       [titleHeld] { return titleHeld->Update(GameRun_Room() == res::Main_Menu && Exists(res::obj_mainMenu)) == 90; }},
      // The story's first pair of captions, fully faded in.
      {"story",
       [storyHeld, writersShown] {
         return storyHeld->Update(GameRun_Room() == res::StoryRoom && writersShown() >= 2) == 30;
       }},
      // The first level's start, its "Level 1" caption on the screen.
      {"level1", [roomFrames] { return roomFrames(res::opening_level) == 60; }},
      // The level-end page's tally at its last stage.
      {"tally",
       [tallyHeld] {
         CInstance* page = GameRun_First(res::obj_LevelEndMenu);
         return tallyHeld->Update(page && GameRun_SlotReal(page, kSlot_scoreDisplay) >= 6) == 30;
       }},
      // The last level but one half bloomed.
      {"grid",
       [] {
         return GameRun_Room() == res::grid &&
                GameRun_GlobalReal(kGlobal_mapSquaresTouched) * 2 >= GameRun_GlobalReal(kGlobal_mapSquaresTotal);
       }},
      // The ending's last caption: the caption furthest along the garden shown in full, the camera
      // come to rest over it for a second.
      {"ending",
       [endingHeld, endingSeen, viewLeft] {
         const bool ending = GameRun_Room() == res::EndingRoom;
         if (ending) *endingSeen = true;
         CInstance* last = nullptr;
         for (CInstance* writer : GameRun_Instances(res::obj_textWriter)) {
           if (!last || GameRun_SlotReal(writer, kSlot_isoX) > GameRun_SlotReal(last, kSlot_isoX)) last = writer;
         }
         if (!ending || !last) return endingHeld->Update(false) == 60;
         const double left = GameRun_BuiltinReal(last, "view_xview", 0);
         const double width = GameRun_BuiltinReal(last, "view_wview", 0);
         const double x = GameRun_SlotReal(last, kSlot_isoX);
         const bool resting = left == *viewLeft;
         *viewLeft = left;
         return endingHeld->Update(resting && x >= left && x < left + width &&
                                   GameRun_SlotReal(last, kSlot_alpha) >= 0.99) == 60;
       }},
      // The main menu the ending returns to.
      {"menu-after-ending",
       [menuHeld, endingSeen] {
         return menuHeld->Update(*endingSeen && GameRun_Room() == res::Main_Menu && Exists(res::obj_mainMenu)) == 90;
       }},
  };
}

// Saves the screen with the game's screen_save under a bare name (it lands in the save area)
// and moves the picture to path. False when the built-in is missing or wrote nothing.
bool SaveScreen(const std::string& path) {
  const std::string saved = GameRun_WriteByBuiltin("screen_save", std::filesystem::path(path).filename().string());
  if (saved.empty()) return false;
  std::error_code error;
  std::filesystem::copy_file(saved, path, std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: game_replay RECORD.rec.gz START.sav|- OUT_DIR MOMENT...\n");
    return kStatusRefused;
  }
  const std::string record = argv[1], start = argv[2];
  const std::string outDir = std::filesystem::absolute(argv[3]).string();
  std::vector<std::string> wanted(argv + 4, argv + argc);
  std::vector<Moment> moments;
  for (Moment& m : Moments()) {
    for (const std::string& w : wanted)
      if (w == m.name) moments.push_back(m);
  }
  if (moments.size() != wanted.size()) {
    std::fprintf(stderr, "game_replay: unknown moment among those asked for\n");
    return kStatusRefused;
  }
  std::string bytes, error;
  if (!ReplayRecord_ReadGz(record, &bytes, &error)) {
    std::fprintf(stderr, "game_replay: %s\n", error.c_str());
    return kStatusRefused;
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "game_replay: no X display (DISPLAY): run it under an X server such as Xvfb\n");
    return kStatusRefused;
  }
  std::filesystem::create_directories(outDir);

  const std::string report = GameRun_InChild([&]() -> std::string {
    TempFolder folder;
    const std::string file = folder.At("playback.rec");
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    GameRunOptions options;
    options.gl = true;
    options.display = display;
    options.dataHome = folder.At("data");
    if (start != "-") {
      std::ifstream in(start, std::ios::binary);
      options.startSave.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (options.startSave.empty()) return "the start save " + start + " cannot be read\n";
    }
    options.arguments = {"-playback", file};
    options.frameLimit = ReplayRecord_Steps(bytes);
    std::string out;
    size_t taken = 0;
    std::vector<bool> done(moments.size(), false);
    const int status = GameRun_Play(options, [&](int frame) {
      for (size_t i = 0; i < moments.size(); ++i) {
        if (done[i] || !moments[i].now()) continue;
        done[i] = true;
        ++taken;
        const std::string path = outDir + "/" + moments[i].name + ".png";
        out += std::string(SaveScreen(path) ? "saved " : "not written ") + moments[i].name + " at frame " +
               std::to_string(frame) + "\n";
      }
      return taken < moments.size();
    });
    if (status == kGameRunNoStartSave) out += "not written: the start save cannot be put in the save area\n";
    for (size_t i = 0; i < moments.size(); ++i)
      if (!done[i]) out += std::string("never came ") + moments[i].name + "\n";
    return out;
  });
  std::fputs(report.c_str(), stdout);
  const bool whole = report.find("never came") == std::string::npos &&
                     report.find("not written") == std::string::npos && report.find("saved ") != std::string::npos;
  return whole ? 0 : kStatusMissed;
}
