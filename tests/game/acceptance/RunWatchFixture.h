#pragma once
// What a whole-game run goes through, written as event lines "FRAME NAME VALUE..." as they
// happen: rooms entered, the title's greeting, the main menu's highlighted item and its level
// items' frames, pages opened, the heroine's first move in each level start, the exit, the
// level's results, the level-end page's stars, stages, texts and buttons, the page leaving, and
// the jingles and the tally's last sound as the silent device is asked to play them.
#include <cmath>
#include <string>

#include "AcceptanceRunFixture.h"

namespace acceptance {

inline double Real(CInstance* instance, int slot) { return GameRun_SlotReal(instance, slot); }
inline double Builtin(CInstance* instance, const char* name, int index = -1) {
  return GameRun_BuiltinReal(instance, name, index);
}

class CRunWatch {
 public:
  void AfterFrame(int frame, std::string& out) {
    m_frame = frame;
    m_out = &out;
    if (frame == 1) {
      GameRun_RecordCalls({"audio_play_sound", "room_restart"});
      for (const auto& [name, sound] : kSounds) {
        Event(std::string("length ") + name + " " + Num(GameRun_CallReal("audio_sound_length", {double(sound)})));
      }
    }
    Plays();
    const int room = GameRun_Room();
    if (room != m_room) {
      Event("room " + Num(room));
      m_room = room;
      m_startPending = true;
      m_menuFrames = 0;
    }
    MainMenu();
    Pages();
    Level();
    LevelEnd();
  }

 private:
  static constexpr std::pair<const char*, int> kSounds[] = {{"mus_openingJingle", res::mus_openingJingle},
                                                            {"mus_restartJingle", res::mus_restartJingle},
                                                            {"mus_endingJingle", res::mus_endingJingle},
                                                            {"snd_allStars", res::snd_allStars}};

  void Event(const std::string& what) { *m_out += Num(m_frame) + " " + what + "\n"; }

  // The sounds of interest the game asked the device to play, by name.
  void Plays() {
    const auto& calls = GameRun_Calls();
    for (; m_calls < calls.size(); ++m_calls) {
      const std::string& text = calls[m_calls].text;  // "audio_play_sound(N, ...) -> ..."
      if (text.rfind("room_restart", 0) == 0) m_startPending = true;
      const size_t open = text.find('(');
      const int sound = std::atoi(text.c_str() + open + 1);
      for (const auto& [name, index] : kSounds) {
        if (sound == index) Event(std::string("play ") + name);
      }
    }
  }

  // Half a second after the main menu is built: the title's line under it (the greeting, the
  // first time), the highlighted item and every item's frame.
  void MainMenu() {
    if (!GameRun_First(res::obj_mainMenu) || GameRun_Room() != res::Main_Menu) return;
    if (++m_menuFrames != 30) return;
    if (CInstance* title = GameRun_First(res::obj_DeruzUdev)) {
      Event("under the menu " + GameRun_SlotText(title, kSlot_MessageOfTheDay));
    }
    const double active = GameRun_GlobalReal(kGlobal_ActiveButton);
    std::string highlighted = "none";
    for (CInstance* item : GameRun_Instances(res::obj_mapItem)) {
      Event("item " + Num(Real(item, kSlot_RoomIndex)) + " frame " + Num(Builtin(item, "image_index")));
      if (Real(item, kSlot_buttonIndex) == active) highlighted = Num(Real(item, kSlot_RoomIndex));
    }
    Event("highlighted " + highlighted);
  }

  void Pages() {
    const bool paused = GameRun_First(res::obj_pauseMenu) != nullptr;
    if (paused != m_paused) Event(paused ? "pause opened" : "pause closed");
    m_paused = paused;
    const bool death = GameRun_First(res::obj_deathMenu) != nullptr;
    if (death && !m_death) Event("death page");
    m_death = death;
  }

  // Each start of a level (entered, or restarted by room_restart), her
  // first move, her moving on after a pause, and the exit.
  void Level() {
    if (GameRun_Room() < 5 || GameRun_Room() > 4 + kLevels) return;
    const double id = GameRun_GlobalReal(kGlobal_PlayerID);
    CInstance* heroine = id >= 0 ? GameRun_Find(static_cast<int>(id)) : nullptr;
    if (!heroine || Builtin(heroine, "object_index") != res::obj_mapPlayer) return;
    if (m_startPending) {
      m_startPending = m_moved = m_steered = false;
      Event("level start, waiting " + Num(std::round(GameRun_GlobalReal(kGlobal_WaitingTimer))));
    }
    // The first step an arrow is held: a run may keep her still a while (a monster by her path).
    if (!m_moved && !m_steered) {
      for (const double arrow : {37.0, 38.0, 39.0, 40.0})
        m_steered = m_steered || GameRun_CallReal("keyboard_check", {arrow}) > 0.5;
      if (m_steered) Event("steered");
    }
    // Space before her first move: she acts where she stands (lifts what is beside her) first.
    if (!m_moved && GameRun_CallReal("keyboard_check_pressed", {32.0}) > 0.5) Event("acted");
    if (!m_moved && Real(heroine, kSlot_MoveCount) > 0) {
      m_moved = true;
      Event("first move");
    }
    if (m_paused) m_movesOn = Builtin(heroine, "x") + Builtin(heroine, "y") * 1e4;
    if (!m_paused && m_movesOn != 0 && Builtin(heroine, "x") + Builtin(heroine, "y") * 1e4 != m_movesOn) {
      m_movesOn = 0;
      Event("moves on after the pause");
    }
    const bool triggered = GameRun_GlobalReal(kGlobal_ExitTriggered) > 0.5;
    if (triggered && !m_triggered) {
      CInstance* exit = GameRun_First(res::obj_exitSquare);
      const bool onExit = exit && Real(heroine, kSlot_currentTile) == Builtin(exit, "id");
      Event("exit triggered, on the exit " + Num(onExit));
    }
    m_triggered = triggered;
    // The results as the controller left them for the page (or for the ending).
    if (triggered) {
      m_results = "results";
      for (const int global :
           {kGlobal_mapSquaresTouched, kGlobal_mapSquaresTotal, kGlobal_roomStarCount, kGlobal_twoStarScore,
            kGlobal_threeStarScore, kGlobal_roomGamePoints, kGlobal_roomTimeBonus, kGlobal_roomTotalScore,
            kGlobal_ticksInRoom, kGlobal_roomPreviousBest, kGlobal_nextRoom}) {
        m_results += " " + Num(GameRun_GlobalReal(global));
      }
    }
  }

  void LevelEnd() {
    CInstance* page = GameRun_First(res::obj_LevelEndMenu);
    if (!page) {
      if (!m_results.empty() && GameRun_Room() == res::EndingRoom) {
        Event(m_results);
        m_results.clear();
      }
      m_pageFrames = 0;
      return;
    }
    if (++m_pageFrames == 1) {
      Event("page");
      Event(m_results);
      m_results.clear();
      m_stage = 0;
      m_starsFinished = m_leaving = false;
      m_title = "";
    }
    if (m_pageFrames == 30) {
      bool next = false;
      std::string highlighted = "none";
      const double active = GameRun_GlobalReal(kGlobal_ActiveButton);
      for (CInstance* button : GameRun_Instances(res::obj_menuButton)) {
        const double sprite = Builtin(button, "sprite_index");
        next = next || sprite == res::spr_nextButton || sprite == res::spr_nextButtonTiny;
        if (Real(button, kSlot_buttonIndex) == active) highlighted = Num(sprite);
      }
      Event("page buttons, next " + Num(next) + ", highlighted sprite " + highlighted);
    }
    CInstance* stars = GameRun_Find(static_cast<int>(Real(page, kSlot_starDisplay)));
    if (stars && !m_starsFinished && Real(stars, kSlot_Finished) > 0.5) {
      m_starsFinished = true;
      Event("stars finished");
    }
    const double stage = Real(page, kSlot_scoreDisplay);
    if (stage != m_stage) {
      m_stage = stage;
      Event("stage " + Num(stage));
      if (stage == 1) {
        Event("line " + GameRun_SlotText(page, kSlot_scoreString));
        Event("line " + GameRun_SlotText(page, kSlot_bonusString));
      }
    }
    const std::string title = GameRun_SlotText(page, kSlot_displayTitle);
    if (title != m_title) Event("title " + title);
    m_title = title;
    if (!m_leaving && Builtin(page, "alarm", 0) > 0) {
      m_leaving = true;
      Event("page leaving");
    }
  }

  int m_frame = 0;
  std::string* m_out = nullptr;
  size_t m_calls = 0;
  int m_room = -1;
  int m_menuFrames = 0;
  bool m_greeted = false, m_paused = false, m_death = false;
  double m_movesOn = 0;
  bool m_startPending = false;
  bool m_moved = false, m_steered = false, m_triggered = false;
  std::string m_results;
  int m_pageFrames = 0;
  double m_stage = 0;
  bool m_starsFinished = false, m_leaving = false;
  std::string m_title;
};

}  // namespace acceptance
