// The menu model and the scripts that alone change its structure: one global list of at most 32
// buttons with a stack of submenu levels, the selectable range, the highlighted and the pressed
// button; with the menus' shared scripts (geometric navigation, the controls text, the title's
// logo switch and the removal of every menu page).
#include <cmath>
#include <string>

#include "game/menus/MenuSupport.h"

using namespace menus;

namespace {

// Menu pages call BeginMenu, then AddMenuItem for each button, with BeginSubmenu and EndSubmenu
// around a nested set. The buttons of all levels share one flat array, in which a submenu's
// buttons follow those of the level that opened it, so closing a level means emptying the tail and
// restoring the range saved for the level before. MinButton and MaxButton bound the open level,
// and the navigation search stays between them. MenuInit sets the array's size, which the other
// scripts loop against, so it belongs before the first BeginMenu. A press comes back to the pages
// as an index into this array.
constexpr int kCapacity = 32;
// The object index AddMenuItem takes in place of a sprite to make a level-select item.
constexpr double kMapItemObject = res::obj_mapItem;

ScriptValue& Model(int slot) { return gm::Global(slot); }
// Levels are kept as reals like every script number, so they are cut to an int before they index
// the per-level arrays.
double LevelValue(int slot, double level) { return gm::AtReal(Model(slot), Real_TruncateToInt32(level)); }
void SetLevelValue(int slot, double level, double value) { gm::PutAt(Model(slot), Real_TruncateToInt32(level), value); }

void SetupVirtualKeys(CInstance* self, CInstance* other, double mode) {
  gm::Script(kEntry_ozl_Script_SetupVirtualKeys, self, other, {mode});
}

// Destroys the button of every slot from first up (a deactivated one does not count as existing
// and stays, unreferenced) and empties the slots.
void ClearSlots(CInstance* self, CInstance* other, int first) {
  // The loop runs to the capacity and not to totalMenuButtons, so it does not depend on the count
  // being right when a menu is torn down.
  for (int slot = first; slot < Real_TruncateToInt32(G(kGlobal_maxMenuButtons)); ++slot) {
    const double button = ButtonAt(slot);
    if (InstanceExists(self, other, button)) DestroyAll(button, self, other);
    gm::PutAt(Model(kGlobal_menuButtons), slot, kNoone);
  }
}

// The hidden flag of MenuSetHidden and SetSubmenuHidden on the slots from first up.
void SetSlotsHidden(CInstance* self, CInstance* other, double hidden, int first) {
  const gm::Value flag(hidden);
  for (int slot = first; slot < Real_TruncateToInt32(G(kGlobal_maxMenuButtons)); ++slot) {
    const double button = ButtonAt(slot);
    // An empty slot holds kNoone, which names no instance to switch on or off.
    if (IsNoone(button)) continue;
    if (gm::Eq(hidden, 0.0)) {
      gm::Call(g_builtin_instance_activate_object, self, other, {button});
    } else {
      gm::Call(g_builtin_instance_deactivate_object, self, other, {button});
    }
  }
}

}  // namespace

// Puts the model in its empty state: level 0 covers slot 0 with no parent, and no slot holds a
// button. EndMenu later returns level 0 to the same values but leaves the capacity alone, so this
// is where maxMenuButtons gets its value.
ScriptValue* ozl_Script_MenuInit(CInstance* self, CInstance* other, ScriptValue* result, int argc, ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_MenuInit].name);
  SetG(kGlobal_submenuIndex, 0);
  SetLevelValue(kGlobal_submenuFirst, 0, 0);
  SetLevelValue(kGlobal_submenuLast, 0, 0);
  SetLevelValue(kGlobal_submenuParent, 0, kNoone);
  SetG(kGlobal_maxMenuButtons, kCapacity);
  SetG(kGlobal_totalMenuButtons, 0);
  // The counter lives in the calling instance's own slot i, so the script overwrites that variable
  // and leaves it at 32 when the loop ends.
  for (gm::SetSlot(self, kSlot_i, 0); gm::Lt(gm::SlotOrZero(self, kSlot_i), G(kGlobal_maxMenuButtons));
       gm::SetSlot(self, kSlot_i, gm::SlotOrZero(self, kSlot_i) + 1)) {
    gm::PutAt(Model(kGlobal_menuButtons), Real_TruncateToInt32(gm::SlotOrZero(self, kSlot_i)), kNoone);
  }
  return result;
}

ScriptValue* ozl_Script_BeginMenu(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                  ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_BeginMenu].name);
  // Whatever menu is still open is torn down first. This has to come before the lines below,
  // because EndMenu clears MenuActive, sets ActiveButton to kNoone and brings the touch controls
  // back.
  gm::Script(kEntry_ozl_Script_EndMenu, self, other);
  SetG(kGlobal_MenuActive, 1);
  SetG(kGlobal_MinButton, 0);
  SetG(kGlobal_MaxButton, 0);
  SetG(kGlobal_ActiveButton, 0);
  SetG(kGlobal_PressedButton, kNoone);
  SetG(kGlobal_ParentButton, kNoone);
  // Opening a menu or a submenu resets this flag, so a page that wants absolute positions sets it
  // after the Begin call and before it adds buttons.
  SetG(kGlobal_UseAbsolutePositions, 0);
  // The on-screen touch controls of play go while a menu is up.
  SetupVirtualKeys(self, other, 0);
  return result;
}

// Appends one button to the open level and returns its instance, or kNoone when nothing was added.
// On the root level dx and dy count from the view's corner; in a submenu they count from the
// parent button's resting place, unless absolute positions are on.
ScriptValue* ozl_Script_AddMenuItem(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                    ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_AddMenuItem].name);
  const double sprite = gm::ArgReal(argc, args, 0);
  const double dx = gm::ArgReal(argc, args, 1);
  const double dy = gm::ArgReal(argc, args, 2);
  double scale = gm::ArgReal(argc, args, 3);
  const bool makeActive = gm::ArgReal(argc, args, 4) > 0.5;
  const gm::Value caption = gm::Arg(argc, args, 5);

  const double index = G(kGlobal_totalMenuButtons);
  // With 32 buttons the next index would be 32, which is past the last slot 31, so the item is
  // refused and no global changes.
  if (IsNoone(sprite) || !gm::Lt(index, G(kGlobal_maxMenuButtons))) return gm::Return(result, kNoone);

  const double parent = G(kGlobal_ParentButton);
  const bool relative = !IsNoone(parent) && gm::Eq(G(kGlobal_UseAbsolutePositions), 0.0);
  double px = gm::GetReal(self, g_variable_view_xview, 0);
  double py = gm::GetReal(self, g_variable_view_yview, 0);
  if (relative) {
    // menuX and menuY are the parent's place relative to the view at its creation, so adding the
    // present view corner keeps the submenu beside its parent even if the view has moved since,
    // and the parent's bobbing has no effect.
    px += gm::SlotOf(parent, kSlot_menuX);
    py += gm::SlotOf(parent, kSlot_menuY);
  }
  const bool mapItem = gm::Eq(sprite, kMapItemObject);
  const int object = mapItem ? res::obj_mapItem : res::obj_menuButton;
  const double button = Create(self, other, px + dx, py + dy, object);
  gm::PutAt(Model(kGlobal_menuButtons), Real_TruncateToInt32(index), button);

  if (InstanceExists(self, other, button)) {
    if (!mapItem) gm::SetOn(button, g_variable_sprite_index, sprite);
    // The button's Create event has already run and set index 0, so the real index is written only
    // now. The sprite, depth and caption follow for the same reason.
    gm::SetSlotOf(button, kSlot_buttonIndex, index);
    gm::SetOn(button, g_variable_depth, -10.0);
    if (relative) {
      // Half the parent's shown height, never under 40 pixels; it flies out of its parent, behind it.
      const double ownSprite = gm::GetOn(button, g_variable_sprite_index).Real();
      const double ownHeight = gm::CallReal(g_builtin_sprite_get_height, self, other, {ownSprite});
      const double parentHeight = gm::GetOn(parent, g_variable_sprite_height).Real();
      // In a submenu this replaces the scale argument. With a parent shown 128 pixels high and an
      // own sprite of 64 the scale is 64 / 64 = 1; with a parent of 60 the half is 30, raised to
      // 40, giving 0.625. The inner fmax keeps a sprite without height from dividing by zero.
      scale = std::fmax(parentHeight * 0.5, 40.0) / std::fmax(1.0, ownHeight);
      // Only the current position moves to the parent. xstart and ystart keep the place given at
      // creation, and the button's spring heads for those.
      gm::SetOn(button, g_variable_x, gm::GetOn(parent, g_variable_x));
      gm::SetOn(button, g_variable_y, gm::GetOn(parent, g_variable_y));
      gm::SetOn(button, g_variable_depth, gm::GetOn(parent, g_variable_depth).Real() + 5.0);
    }
    gm::SetOn(button, g_variable_image_xscale, scale);
    gm::SetOn(button, g_variable_image_yscale, scale);
    gm::SetSlotOf(button, kSlot_ButtonName, caption);
  }

  SetG(kGlobal_MinButton, std::fmin(G(kGlobal_MinButton), index));
  SetG(kGlobal_MaxButton, std::fmax(G(kGlobal_MaxButton), index));
  // In a submenu the range must begin at its first button, whatever value MinButton held, or
  // navigation could reach the level beneath.
  if (!IsNoone(G(kGlobal_SubmenuStart))) SetG(kGlobal_MinButton, G(kGlobal_SubmenuStart));
  if (makeActive) SetG(kGlobal_ActiveButton, index);
  // The level's last index is saved with every button, because EndSubmenu rebuilds both MaxButton
  // and the button count from it.
  SetLevelValue(kGlobal_submenuLast, G(kGlobal_submenuIndex), index);
  SetG(kGlobal_totalMenuButtons, index + 1);
  return gm::Return(result, button);
}

// Opens a level whose buttons will take the slots after all present ones. With five buttons in
// slots 0 to 4, the submenu starts at slot 5, and its first button is highlighted before it has
// been added.
ScriptValue* ozl_Script_BeginSubmenu(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                     ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_BeginSubmenu].name);
  const gm::Value parentIndex = gm::Arg(argc, args, 0);
  // An argument that is not a number leaves the model untouched.
  if (!gm::CallReal(g_builtin_is_real, self, other, {parentIndex})) return result;

  const double level = G(kGlobal_submenuIndex) + 1;
  const double first = G(kGlobal_totalMenuButtons);
  SetG(kGlobal_submenuIndex, level);
  SetLevelValue(kGlobal_submenuFirst, level, first);
  SetLevelValue(kGlobal_submenuLast, level, first);

  double parent;
  // kNoone as the index means the highlighted button is the parent; with nothing highlighted, the
  // parent of the present level is taken over.
  if (IsNoone(parentIndex.Real())) {
    const double active = G(kGlobal_ActiveButton);
    parent = IsNoone(active) ? G(kGlobal_ParentButton) : ButtonAt(active);
  } else {
    parent = ButtonAt(parentIndex.Real());
  }
  SetLevelValue(kGlobal_submenuParent, level, parent);

  SetG(kGlobal_SubmenuStart, first);
  SetG(kGlobal_MinButton, first);
  SetG(kGlobal_MaxButton, first);
  SetG(kGlobal_ActiveButton, first);
  SetG(kGlobal_ParentButton, parent);
  // The index that opened the submenu must not be read again as a press on the next step.
  SetG(kGlobal_PressedButton, kNoone);
  SetG(kGlobal_UseAbsolutePositions, 0);
  PlayMenuSound(self, other, res::snd_buttonIn);
  return result;
}

// Closes the innermost level only and gives the highlight back to the button that opened it.
// PressedButton is left as it is, so a page handling a press clears it afterwards, as FinishPress
// does.
ScriptValue* ozl_Script_EndSubmenu(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                   ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_EndSubmenu].name);
  const double start = G(kGlobal_SubmenuStart);
  const double level = G(kGlobal_submenuIndex);
  // Back on the root level SubmenuStart is 0 and not kNoone, so the test on the level is what
  // keeps a second call from removing the root buttons.
  if (IsNoone(start) || !gm::Gt(level, 0.0)) return result;

  ClearSlots(self, other, Real_TruncateToInt32(start));

  const double closingParent = LevelValue(kGlobal_submenuParent, level);
  // The parent sits in a slot before start, so the clearing above did not touch it. If it is gone,
  // the slot just before the submenu is used: a submenu starting at 5 highlights 4. These reads
  // must come before the level's entries are blanked.
  SetG(kGlobal_ActiveButton, InstanceExists(self, other, closingParent) ? gm::SlotOf(closingParent, kSlot_buttonIndex)
                                                                        : LevelValue(kGlobal_submenuFirst, level) - 1);
  SetLevelValue(kGlobal_submenuFirst, level, kNoone);
  SetLevelValue(kGlobal_submenuLast, level, kNoone);
  SetLevelValue(kGlobal_submenuParent, level, kNoone);
  const double current = level - 1;
  SetG(kGlobal_submenuIndex, current);

  const double first = LevelValue(kGlobal_submenuFirst, current);
  const double last = LevelValue(kGlobal_submenuLast, current);
  const double parent = LevelValue(kGlobal_submenuParent, current);
  // The freed slots are used again: if the outer level ends at index 4 the count becomes 5, and
  // the next button goes into slot 5.
  SetG(kGlobal_totalMenuButtons, last + 1);
  SetG(kGlobal_SubmenuStart, first);
  SetG(kGlobal_MinButton, first);
  SetG(kGlobal_MaxButton, last);
  SetG(kGlobal_ParentButton, !IsNoone(parent) && InstanceExists(self, other, parent) ? parent : kNoone);
  SetG(kGlobal_UseAbsolutePositions, 0);
  PlayMenuSound(self, other, res::snd_buttonOut);
  return result;
}

// Tears down all levels and leaves no menu active. It can be called with no menu open, as
// BeginMenu does before every new one.
ScriptValue* ozl_Script_EndMenu(CInstance* self, CInstance* other, ScriptValue* result, int argc, ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_EndMenu].name);
  // This closes a single level, with its closing sound; buttons of any further levels go with the
  // clearing from slot 0 below.
  gm::Script(kEntry_ozl_Script_EndSubmenu, self, other);
  SetG(kGlobal_MenuActive, 0);
  SetG(kGlobal_PressedButton, kNoone);
  ClearSlots(self, other, 0);
  SetG(kGlobal_totalMenuButtons, 0);
  SetG(kGlobal_submenuIndex, 0);
  SetLevelValue(kGlobal_submenuFirst, 0, 0);
  SetLevelValue(kGlobal_submenuLast, 0, 0);
  SetLevelValue(kGlobal_submenuParent, 0, kNoone);
  SetG(kGlobal_MinButton, 0);
  SetG(kGlobal_MaxButton, 0);
  SetG(kGlobal_ActiveButton, kNoone);
  SetG(kGlobal_ParentButton, kNoone);
  // With kNoone here AddMenuItem does not pin MinButton, and EndSubmenu returns at once until a
  // submenu is opened.
  SetG(kGlobal_SubmenuStart, kNoone);
  SetG(kGlobal_ActiveButtonObj, kNoone);
  // The touch controls of play come back.
  SetupVirtualKeys(self, other, 1);
  return result;
}

// Zero shows the buttons of every level again and any other number hides them. Without an active
// menu, or with an argument that is not a number, nothing happens.
ScriptValue* ozl_Script_MenuSetHidden(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                      ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_MenuSetHidden].name);
  const gm::Value hidden = gm::Arg(argc, args, 0);
  if (!gm::CallReal(g_builtin_is_real, self, other, {hidden}) || !gm::Eq(G(kGlobal_MenuActive), 1.0)) return result;
  SetSlotsHidden(self, other, hidden.Real(), 0);
  return result;
}

ScriptValue* ozl_Script_SetSubmenuHidden(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                         ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_SetSubmenuHidden].name);
  const gm::Value hidden = gm::Arg(argc, args, 0);
  const double start = G(kGlobal_SubmenuStart);
  // Until a submenu has been opened in this menu there is no start slot, so the call does nothing.
  // After a return to the root level the start is 0 and the whole list is meant.
  if (IsNoone(start)) return result;
  if (!gm::CallReal(g_builtin_is_real, self, other, {hidden}) || !gm::Eq(G(kGlobal_MenuActive), 1.0)) return result;
  SetSlotsHidden(self, other, hidden.Real(), Real_TruncateToInt32(start));
  return result;
}

// Returns the index of the open level's button nearest to (x, y) whose height on screen lies from
// minY to maxY, both included, or kNoone if there is none. The exclude index lets a caller leave
// out the button it starts from.
ScriptValue* ozl_Script_FindClosestMenuButton(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                              ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_FindClosestMenuButton].name);
  const double x = gm::ArgReal(argc, args, 0);
  const double y = gm::ArgReal(argc, args, 1);
  const double minY = gm::ArgReal(argc, args, 2);
  const double maxY = gm::ArgReal(argc, args, 3);
  const double exclude = gm::ArgReal(argc, args, 4);
  double best = 0.0;
  double found = kNoone;
  const int last = Real_TruncateToInt32(G(kGlobal_MaxButton));
  for (int index = Real_TruncateToInt32(G(kGlobal_MinButton)); index <= last; ++index) {
    if (gm::Eq(index, exclude)) continue;
    const double button = ButtonAt(index);
    const double bx = gm::GetOn(button, g_variable_x).Real();
    const double by = gm::GetOn(button, g_variable_y).Real();
    if (!gm::Le(minY, by) || !gm::Le(by, maxY)) continue;
    // The squared distance gives the same order as the true one, so no root is needed. From (100,
    // 100) a button at (130, 140) scores 900 + 1600 = 2500 and beats one at (100, 160) with 3600.
    const double d = (bx - x) * (bx - x) + (by - y) * (by - y);
    // Ties keep the lower index.
    if (IsNoone(found) || d < best) {
      found = index;
      best = d;
    }
  }
  return gm::Return(result, found);
}

// Puts the help text together from the system code and the touch setting. The # signs are
// GameMaker's line breaks.
ScriptValue* ozl_Script_ControlText(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                    ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_ControlText].name);
  const double os = gm::GetReal(self, g_variable_os_type);
  const bool touch = G(kGlobal_Touchscreen) > 0.5;
  std::string text = gm::Eq(os, 9.0)
                         ? "Move: Arrow keys, WASD, Numpad or EFPL.#Action: Spacebar. ESC or Backspace to pause#"
                         : "Move: Joystick, Arrow keys, WASD, or Numpad.#Action: Joystick Button or Spacebar. ESC or "
                           "Backspace to pause#";
  // A touch option other than 1, 2 or 3 adds no line about the screen buttons.
  if (touch) {
    const double option = G(kGlobal_TouchscreenOption);
    if (gm::Eq(option, 1.0)) text += "Screen Buttons: \"Left\" use arrows to move, hand button to lift/drop#";
    if (gm::Eq(option, 2.0)) text += "Screen Buttons: \"Split\" use arrows to move, either hand button to lift/drop#";
    if (gm::Eq(option, 3.0)) text += "Screen Buttons: \"None\" press on screen to move, tap Vozav to lift/drop#";
  } else {
    text += "Mouse: left-click on screen to move, right-click to lift/drop#";
  }
  if ((gm::Eq(os, 0.0) || gm::Eq(os, 9.0) || gm::Eq(os, 18.0)) && !touch) text += "Alt-Enter to toggle fullscreen";
  return gm::Return(result, text.c_str());
}

ScriptValue* ozl_Script_ShowMainLogoAndCat(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                           ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_ShowMainLogoAndCat].name);
  const gm::Value flag = gm::Arg(argc, args, 0);
  // The flag is turned into text by GameMaker itself, so the message can be joined whatever type
  // the caller passed.
  const gm::Value said = gm::Call(g_builtin_string, self, other, {flag});
  gm::Call(g_builtin_show_debug_message, self, other, {(std::string("ShowMainLogoAndCat=") + said.Text()).c_str()});
  for (const int object : {res::obj_DeruzUdev, res::obj_catLogo}) {
    if (!InstanceExists(self, other, object)) continue;
    // Only the first instance of each object is switched; an object with no instance in the room
    // was skipped above.
    const double first = gm::CallReal(g_builtin_instance_find, self, other, {object, 0});
    gm::SetOn(first, g_variable_visible, flag);
  }
  return result;
}

// This script writes none of the button list's globals itself; resetting those is the work of
// EndMenu.
ScriptValue* ozl_Script_KillAllMenus(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                     ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_KillAllMenus].name);
  DestroyAll(res::obj_helpAndOptions, self, other);
  DestroyAll(res::obj_baseMenu, self, other);
  return result;
}
