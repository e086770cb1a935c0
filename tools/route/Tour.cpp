#include "route/Tour.h"

namespace route {

const std::vector<Tour>& Tours() {
  static const std::vector<Tour> tours = [] {
    constexpr double kHub = 1, kOptions = 3, kHelp = 5;
    std::vector<Line> l;
    // The splash is skipped once its logo has landed; the title opens the main menu.
    l.push_back(Await([] { return Exists(res::obj_brevikLogo); }, 60));
    l.push_back(Tap(kKeySpace));
    l.push_back(Await([] { return Exists(res::obj_mainMenu); }));
    // Level 1: paused, restarted, paused again and left for the menu.
    Press(l, [](CInstance* b) {
      return GameRun_BuiltinReal(b, "object_index") == res::obj_mapItem && Real(b, kSlot_MapNumber) == 0;
    });
    const auto inLevel = [] { return Exists(res::obj_mapPlayer) && !Exists(res::obj_pauseMenu); };
    l.push_back(Await(inLevel, 90));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await([] { return Exists(res::obj_pauseMenu); }));
    Press(l, Sprite(res::spr_repeatButton));
    Press(l, Sprite(res::spr_yesButton, res::spr_yesButtonTiny));
    l.push_back(Await(inLevel, 90));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await([] { return Exists(res::obj_pauseMenu); }));
    Press(l, Sprite(res::spr_menuButton));
    Press(l, Sprite(res::spr_yesButton, res::spr_yesButtonTiny));
    l.push_back(Await([] { return Exists(res::obj_mainMenu); }));
    // Help and options: the help page, then the sound effects up two tenths.
    Press(l, Sprite(res::spr_helpOptionsTiny, res::spr_helpOptionsButton));
    l.push_back(Await(OnHelpPage(kHub), 30));
    Press(l, Sprite(res::spr_helpButton));
    l.push_back(Await(OnHelpPage(kHelp), 30));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await(OnHelpPage(kHub), 30));
    Press(l, Sprite(res::spr_optionButton));
    l.push_back(Await(OnHelpPage(kOptions), 30));
    const auto sfxPlus = [](CInstance* b) {
      CInstance* help = GameRun_First(res::obj_helpAndOptions);
      return help && GameRun_BuiltinReal(b, "id") == Real(help, kSlot_sfxPlus);
    };
    Press(l, sfxPlus);
    Press(l, sfxPlus);
    l.push_back(Idle(30));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await(OnHelpPage(kHub), 30));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await([] { return !Exists(res::obj_helpAndOptions); }, 30));
    // Exit, Yes: the game saves and ends.
    Press(l, Sprite(res::spr_exitButton));
    Press(l, Sprite(res::spr_yesButtonTiny, res::spr_yesButton));
    return std::vector<Tour>{{"menu_tour", l}};
  }();
  return tours;
}

// Plays a tour's lines after each frame, pressing keys as SDL key events.
std::string RunTour(const Tour& tour, const std::string& record) {
  return GameRun_InChild([&] {
    CTourRun run(tour);
    GameRunOptions options;
    options.sdlWindow = true;
    options.arguments = {"-record", record};
    options.frameLimit = kTourSteps;
    int frames = 0;
    const int status = GameRun_Play(options, [&](int frame) {
      frames = frame;
      return run.AfterFrame(frame);
    });
    if (!run.Note().empty()) return run.Note();
    if (!run.Done())
      return "stopped at line " + std::to_string(run.LineAt()) + " (step " + std::to_string(frames) + ")";
    if (frames >= kTourSteps) return std::string("the game did not end");
    return "finished: the game ended with status " + std::to_string(status) + " after " + std::to_string(frames) +
           " steps";
  });
}

}  // namespace route
