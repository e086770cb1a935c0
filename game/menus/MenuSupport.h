#pragma once
// What the menu pages and buttons share: the menu model's globals read and written as reals,
// the menus' sound request, instance tests and destruction, the inherited event, and the
// pressed button's sprite. Main thread only, like all the game's code.
#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/RoomOrder.h"
#include "game/input/ControlBits.h"

namespace menus {

constexpr double kNoone = gm::kNoone;
// The priority every menu sound is played at.
constexpr double kMenuSoundPriority = 10.0;

// A variable that holds nothing yet (a global no code has set) reads as 0.
inline double RealOrZero(const ScriptValue& value) {
  const uint32_t kind = value.Kind();
  return kind == VALUE_UNDEFINED || kind == VALUE_UNSET ? 0.0 : gm::Real(value);
}
inline double G(int slot) { return RealOrZero(gm::Global(slot)); }
inline void SetG(int slot, double value) { gm::Put(gm::Global(slot), value); }
using gm::IsNoone;

// The input bits of a controller mask (ControlCode, ControlChange) taken as an integer.
inline int Bits(double mask) { return Real_TruncateToInt32(mask); }

// A menu sound through the controller's sound script: priority 10, looping when loop is set.
// Returns the voice, or noone.
inline double PlayMenuSound(CInstance* self, CInstance* other, int sound, double loop = 0.0) {
  return gm::Script(kEntry_ozl_Script_PlaySFXAudio, self, other, {sound, kMenuSoundPriority, loop}).Real();
}

using gm::InstanceExists;

// Destroys every instance the target names (an id, or an object with its descendants); its
// Destroy event runs now.
inline void DestroyAll(double target, CInstance* self, CInstance* other) {
  gm::With(target, self, other, [](CInstance* s, CInstance* o) { gm::Call(g_builtin_instance_destroy, s, o); });
}

inline void Inherited(CInstance* self, CInstance* other) { gm::Call(g_builtin_event_inherited, self, other); }

inline double Create(CInstance* self, CInstance* other, double x, double y, int object) {
  return gm::CallReal(g_builtin_instance_create, self, other, {x, y, object});
}

using gm::RoomSpeed;
inline double Alarm0(CInstance* self) { return gm::GetReal(self, g_variable_alarm, 0); }
inline void SetAlarm0(CInstance* self, double steps) { gm::Set(self, g_variable_alarm, steps, 0); }

// The button in slot index of the menu model (noone for an empty slot).
inline double ButtonAt(double index) {
  return gm::AtReal(gm::Global(kGlobal_menuButtons), Real_TruncateToInt32(index));
}
inline double SpriteOf(double instance) { return gm::GetOn(instance, g_variable_sprite_index).Real(); }

// The menu builder's scripts as the pages call them.
inline void BeginMenu(CInstance* self, CInstance* other) { gm::Script(kEntry_ozl_Script_BeginMenu, self, other); }
inline double AddMenuItem(CInstance* self, CInstance* other, double sprite, double dx, double dy, double scale,
                          double makeActive, const char* caption) {
  return gm::Script(kEntry_ozl_Script_AddMenuItem, self, other, {sprite, dx, dy, scale, makeActive, caption}).Real();
}
inline void BeginSubmenu(CInstance* self, CInstance* other, double parentIndex) {
  gm::Script(kEntry_ozl_Script_BeginSubmenu, self, other, {parentIndex});
}
inline void EndSubmenu(CInstance* self, CInstance* other) { gm::Script(kEntry_ozl_Script_EndSubmenu, self, other); }
inline void AddDebugMessage(CInstance* self, CInstance* other, const char* text) {
  gm::Script(kEntry_ozl_Script_AddDebugMessage, self, other, {text});
}

// Text drawing: font, alignments, and a text in one colour on all four corners.
inline void Font(CInstance* self, CInstance* other, int font) {
  gm::Call(g_builtin_draw_set_font, self, other, {font});
}
inline void Align(CInstance* self, CInstance* other, int h, int v) {
  gm::Call(g_builtin_draw_set_halign, self, other, {h});
  gm::Call(g_builtin_draw_set_valign, self, other, {v});
}
inline void Text(CInstance* self, CInstance* other, double x, double y, const gm::Value& text, double colour,
                 double alpha) {
  gm::Call(g_builtin_draw_text_color, self, other, {x, y, text, colour, colour, colour, colour, alpha});
}
inline void TextExt(CInstance* self, CInstance* other, double x, double y, const gm::Value& text, double sep,
                    double colour, double alpha) {
  gm::Call(g_builtin_draw_text_ext_colour, self, other, {x, y, text, sep, -1.0, colour, colour, colour, colour, alpha});
}

// Script colours, 0x00BBGGRR.
constexpr double kBlack = 0.0;
constexpr double kWhite = 16777215.0;
constexpr double kSilver = 12632256.0;
constexpr double kGrey = 8421504.0;
constexpr double kYellow = 65535.0;
constexpr double kDarkGrey = 0x404040;
constexpr double kOrange = 0x40A0FF;

}  // namespace menus
