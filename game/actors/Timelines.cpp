// The three timelines' moments: each is one plain assignment on the instance that runs the
// timeline. No object of the game starts one; they act only on an instance given one.
#include "GameReferences.h"
#include "game/GameCode.h"

namespace {

// A direction the player "pressed": entry d of keyPressed set, the others cleared, and the
// latched action cleared.
void PressDirection(CInstance* self, int direction) {
  for (int d = 0; d < 4; ++d) gm::SetSlotAt(self, kSlot_keyPressed, d, d == direction ? 1.0 : 0.0);
  gm::SetSlot(self, kSlot_ActionInputLatched, 0.0);
}

constexpr const char* kStory[] = {
    "Vozav is a girl",
    "Vozav is a girl#with magical toes.",
    "Vozav is a girl#with magical toes.#Things start to sprout",
    "Vozav is a girl#with magical toes.#Things start to sprout#wherever she goes...",
};

}  // namespace

void Timeline_timeline_Test_0(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline_Test_0].name);
  gm::SetSlot(self, kSlot_forcedDirection, 0.0);
}

void Timeline_timeline_Test_1(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline_Test_1].name);
  gm::SetSlot(self, kSlot_forcedDirection, 1.0);
}

void Timeline_timeline_Test_2(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline_Test_2].name);
  gm::SetSlot(self, kSlot_forcedDirection, 2.0);
}

void Timeline_timeline_Test_3(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline_Test_3].name);
  gm::SetSlot(self, kSlot_forcedDirection, 3.0);
}

void Timeline_timeline_Player_0(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline_Player_0].name);
  PressDirection(self, 0);
}

void Timeline_timeline_Player_1(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline_Player_1].name);
  PressDirection(self, 1);
}

void Timeline_timeline_Player_2(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline_Player_2].name);
  PressDirection(self, 2);
}

void Timeline_timeline_Player_3(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline_Player_3].name);
  PressDirection(self, 3);
}

void Timeline_timeline2_0(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline2_0].name);
  gm::SetSlot(self, kSlot_text, kStory[0]);
}

void Timeline_timeline2_1(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline2_1].name);
  gm::SetSlot(self, kSlot_text, kStory[1]);
}

void Timeline_timeline2_2(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline2_2].name);
  gm::SetSlot(self, kSlot_text, kStory[2]);
}

void Timeline_timeline2_3(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline2_3].name);
  gm::SetSlot(self, kSlot_text, kStory[3]);
}

// The last moment writes the whole text once more: nothing visible changes.
void Timeline_timeline2_4(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_Timeline_timeline2_4].name);
  gm::SetSlot(self, kSlot_text, kStory[3]);
}
