#pragma once
// The control bits: what the input scripts set in the controller's ControlCode (held this step)
// and ControlChange (newly pressed this step), and what the heroine, the menus, the HUD's touch
// buttons and the level flow test. The four direction bits are named for the arrow keys that set
// them; in play each is a board direction d (bit 1 << d) and moves the heroine along a screen
// diagonal: left up-left, up up-right, right down-right, down down-left, as the touch arrows show.
#include <cstdint>

namespace input {

enum ControlBit : int64_t {
  kBitLeft = 1,       // left arrow, A, keypad 7, pad left: board direction 0
  kBitUp = 2,         // up arrow, W, keypad 9, pad up: board direction 1
  kBitRight = 4,      // right arrow, D, keypad 3, pad right: board direction 2
  kBitDown = 8,       // down arrow, S, keypad 1, pad down: board direction 3
  kBitAction = 16,    // space (and Enter where it acts), the pad's face buttons, the use button
  kBitPause = 256,    // Escape, Backspace, the pad's Start, Select, shoulders: pause, or back in a menu
  kBitCancel = 4096,  // the pad's second face button in the menus: back
};

// The bit of board direction d (0-3).
constexpr int64_t DirectionBit(int direction) { return int64_t{1} << direction; }

}  // namespace input
