#pragma once
// Tours: scripted key lists played from the start of the game. Each line waits for what the
// screen shows, taps a key, or taps arrows until the highlighted menu button is the one wanted,
// then presses it.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "route/Board.h"
#include "route/Trace.h"
#include "tools/RunSupport/GameRun.h"

namespace route {

enum class Do { kAwait, kTap, kChoose, kIdle, kCheck, kHold, kFlick };
struct Line {
  Do what;
  int key = 0;                             // kTap: the key
  std::function<bool()> ready;             // kAwait: what the screen must show; kCheck: what must hold
  std::function<bool(CInstance*)> wanted;  // kChoose: the button to highlight
  int steps = 0;                           // kAwait: still steps once ready; kIdle: steps
  std::string why;                         // kCheck: what the run is stopped with when it does not hold
};

inline constexpr int kTapHeld = 2;      // steps a tapped key stays down
inline constexpr int kTapRest = 10;     // steps with every key up after a tap
inline constexpr int kMenuSettle = 75;  // steps for a page to appear and take input
inline constexpr int kMostArrows = 30;
inline constexpr int kTourSteps = 60 * 60 * 5;

inline Line Await(std::function<bool()> ready, int settle = kMenuSettle) {
  return {Do::kAwait, 0, std::move(ready), {}, settle};
}
inline Line Tap(Key key) { return {Do::kTap, key, {}, {}, 0}; }
inline Line Idle(int steps) { return {Do::kIdle, 0, {}, {}, steps}; }
// Puts a key down and up again within one step: the step sees it pressed and no step sees it
// held, so a press that ends the game leaves a record whose last step has every key up.
inline Line Flick(Key key) { return {Do::kFlick, key, {}, {}, 0}; }
// Holds a key down for some steps (she walks on), then rests with every key up.
inline Line Hold(Key key, int steps) { return {Do::kHold, key, {}, {}, steps}; }
inline Line Choose(std::function<bool(CInstance*)> wanted) { return {Do::kChoose, 0, {}, std::move(wanted), 0}; }
inline Line Check(std::function<bool()> holds, std::string why) {
  return {Do::kCheck, 0, std::move(holds), {}, 0, std::move(why)};
}
// Highlights the button wanted and presses it with space.
inline void Press(std::vector<Line>& lines, std::function<bool(CInstance*)> wanted) {
  lines.push_back(Idle(20));
  lines.push_back(Choose(std::move(wanted)));
  lines.push_back(Tap(kKeySpace));
}

inline double SpriteOf(CInstance* button) { return GameRun_BuiltinReal(button, "sprite_index"); }
inline std::function<bool(CInstance*)> Sprite(int a, int b = -1) {
  return [a, b](CInstance* button) { return SpriteOf(button) == a || SpriteOf(button) == b; };
}
inline bool Exists(int object) { return GameRun_First(object) != nullptr; }
inline double HelpPage() {
  CInstance* help = GameRun_First(res::obj_helpAndOptions);
  return help ? Real(help, kSlot_optionsState) : -1;
}
inline std::function<bool()> OnHelpPage(double page) {
  return
      [page] { return HelpPage() == page && Real(GameRun_First(res::obj_helpAndOptions), kSlot_desiredState) == page; };
}

// The highlighted button of the menu model, or null.
inline CInstance* ActiveButton() {
  const double active = GameRun_GlobalReal(kGlobal_ActiveButton);
  if (active < 0) return nullptr;
  for (CInstance* button : GameRun_Instances(res::obj_menuButton)) {
    if (Real(button, kSlot_buttonIndex) == active) return button;
  }
  return nullptr;
}

struct Tour {
  const char* name;
  std::vector<Line> lines;
};

// The tours that menus are recorded by, by name.
const std::vector<Tour>& Tours();

class CTourRun {
 public:
  explicit CTourRun(const Tour& tour) : m_tour(tour) {}

  bool AfterFrame(int frame) {
    if (m_line >= m_tour.lines.size()) {
      Press(0);
      return true;  // the game ends itself; a run that does not is ended by its step limit
    }
    const Line& line = m_tour.lines[m_line];
    if (std::FILE* trace = Trace(); trace && frame % 20 == 0) {
      CInstance* active = ActiveButton();
      std::fprintf(trace, "%d line %zu room %d pause %d heroine %d main %d help %g active sprite %g\n", frame, m_line,
                   GameRun_Room(), Exists(res::obj_pauseMenu), Exists(res::obj_mapPlayer), Exists(res::obj_mainMenu),
                   HelpPage(), active ? SpriteOf(active) : -1);
    }
    int keys = 0;
    switch (line.what) {
      case Do::kAwait:
        if (m_count < 0 && line.ready()) m_count = 0;
        if (m_count >= 0 && ++m_count > line.steps) Next();
        break;
      case Do::kIdle:
        if (++m_count >= line.steps) Next();
        break;
      case Do::kFlick:
        if (m_count < 0) {
          m_count = 0;
          Press(1 << line.key);
        }
        if (++m_count >= 1 + kTapRest) Next();
        break;
      case Do::kHold:
        if (m_count < 0) m_count = 0;
        keys = m_count < line.steps ? 1 << line.key : 0;
        if (++m_count >= line.steps + kTapRest) Next();
        break;
      case Do::kCheck:
        if (!line.ready()) {
          m_note = line.why + " (line " + std::to_string(m_line) + ", step " + std::to_string(frame) + ")";
          return false;
        }
        Next();
        break;
      case Do::kTap:
        if (m_count < 0) m_count = 0;
        keys = m_count < kTapHeld ? 1 << line.key : 0;
        if (++m_count >= kTapHeld + kTapRest) Next();
        break;
      case Do::kChoose: {
        // Taps an arrow, then rests; an arrow that moves nothing turns the search around.
        if (m_count < 0) m_count = 0;
        const int phase = m_count % (kTapHeld + kTapRest);
        CInstance* active = ActiveButton();
        if (phase == 0) {
          if (!active || Real(active, kSlot_ready) <= 0.5) break;
          if (line.wanted(active)) {
            Next();
            break;
          }
          const double id = GameRun_BuiltinReal(active, "id");
          if (id == m_lastActive) m_arrow = m_arrow == kKeyRight ? kKeyLeft : kKeyRight;
          m_lastActive = id;
          if (++m_arrows > kMostArrows) {
            m_note =
                "no such button to highlight (line " + std::to_string(m_line) + ", step " + std::to_string(frame) + ")";
            return false;
          }
        }
        keys = phase < kTapHeld ? 1 << m_arrow : 0;
        ++m_count;
        break;
      }
    }
    Press(keys);
    return true;
  }

  // Done once the last line has begun its tap (the game may end in the step that takes it).
  bool Done() const { return m_line >= m_tour.lines.size() || (m_line + 1 == m_tour.lines.size() && m_count > 0); }
  // Every line played through, its keys up again.
  bool Over() const { return m_line >= m_tour.lines.size(); }
  int Held() const { return m_held; }
  const std::string& Note() const { return m_note; }
  size_t LineAt() const { return m_line; }

 private:
  void Next() {
    ++m_line;
    m_count = -1;
    m_arrows = 0;
    m_lastActive = -1;
    m_arrow = kKeyRight;
  }
  void Press(int keys) {
    for (int k = 0; k < kKeyCount; ++k) {
      const bool was = (m_held >> k) & 1, now = (keys >> k) & 1;
      if (was != now) GameRun_PushKey(kVirtualKey[k], now);
    }
    m_held = keys;
  }

  const Tour& m_tour;
  size_t m_line = 0;
  int m_count = -1;
  int m_arrows = 0;
  double m_lastActive = -1;
  Key m_arrow = kKeyRight;
  int m_held = 0;
  std::string m_note;
};

// Records a tour; returns the report line ("finished ..." or why not).
std::string RunTour(const Tour& tour, const std::string& record);

}  // namespace route
