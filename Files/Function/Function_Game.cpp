#include "Files/Function/Function_Game.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/FunctionRealsEntry.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceWorld.h"
#include "Files/Code/Random.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Shapes.h"
#include "Files/Motion/Motion.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameSave.h"
#include "Files/Run/Run.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/Error.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/javascript/ObjectModel.h"

namespace {

using Body = void (*)(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*);

// Selectors are plain integers: these negative values name an instance by its role in the call,
// object indices run from 0 up to kFirstInstanceId, and instance ids start there. The noone value
// is a double because it is only written into real results.
constexpr int32_t kSelf = -1;
constexpr int32_t kOther = -2;
constexpr double kNoone = -4.0;
// distance_to_object's answer when there is nothing to measure to.
constexpr float kNoDistance = 1000000.0f;
// move_random's tries before the instance stays where it is.
constexpr int kRandomPlaceTries = 100;
// place_snapped's tolerance in pixels.
constexpr double kSnapTolerance = 0.001;

// Overwrites a result that may still hold an earlier value. The old content has to be released
// before kind and payload change, since afterwards nothing would tell that there was something to
// free.
void SetReal(ScriptValue& result, double value) {
  // Called for nearly every result: only a releasing kind needs the call.
  if (ScriptValue_IsReleasingKind(result.Kind())) ScriptValue_Free(&result);
  result.flags = 0;
  result.real = value;
  result.kind = VALUE_REAL;
}
// Stores the answer as 1.0 or 0.0 but with the bool kind. position_meeting answers this way; the
// other yes or no answers here are plain reals, so switching one over changes the kind a script
// sees.
void SetBool(ScriptValue& result, bool value) {
  ScriptValue_FreeToUndefined(&result);
  result.real = value ? 1.0 : 0.0;
  result.kind = VALUE_BOOL;
}
// An instance result: its id, noone for none; with the object model on, the instance itself.
void SetInstance(ScriptValue& result, CInstance* instance, bool asObject = false) {
  // Both conditions are needed: instance_find and the creating built-ins ask for the object, and
  // even they get an id while the object model is off. The remaining searches answer with an id in
  // either mode.
  if (instance != nullptr && asObject && g_ObjectModelMode) {
    ScriptValue_FreeToUndefined(&result);
    result.obj = instance;
    result.kind = VALUE_OBJECT;
    return;
  }
  // The id is widened to double like other numeric results; a null instance becomes -4.
  SetReal(result, instance != nullptr ? instance->m_id : kNoone);
}
// A created instance: its id, -1 when creation failed.
void SetCreated(ScriptValue& result, CInstance* instance) {
  // Null is taken out before SetInstance, which would turn it into -4. A failed creation therefore
  // reads as -1 and a failed search as -4, and scripts can compare against either.
  if (instance == nullptr) {
    SetReal(result, -1.0);
    return;
  }
  SetInstance(result, instance, true);
}

// A shorter call (the interpreter, a script object's function value) must not make a body read
// past the argument block: such a body returns without a result.
bool Has(int argc, int needed) { return argc >= needed; }

// Argument readers without a bounds check, so Has must have passed for the highest index used.
// Coordinates go through float, which holds whole numbers exactly only up to 16777216; 16777217
// arrives as 16777216.
float F(ScriptValue* args, int i) { return Arg_GetFloat(args, i); }
int32_t I(ScriptValue* args, int i) { return Arg_GetInt32(args, i); }
bool B(ScriptValue* args, int i) { return Arg_GetBool(args, i); }

// Tells an object index from the negative role selectors and from instance ids. Test it before
// Object_Data, so that a selector such as -4 is not used as an index.
bool IsObjectIndex(int32_t selector) { return selector >= 0 && selector < kFirstInstanceId; }

// -1 and -2 name the id of self or other.
int32_t ResolveSelf(int32_t selector, const CInstance* self, const CInstance* other) {
  // With no self or other the selector comes back unchanged, so -1 stays -1 and the search that
  // follows has to cope with it. Other selectors also pass through untouched.
  if (selector == kSelf && self != nullptr) return self->m_id;
  if (selector == kOther && other != nullptr) return other->m_id;
  return selector;
}

// Asks about the mask's sprite, not the drawn one. Callers use the bounding box only when this
// holds and otherwise fall back to the bare position.
bool HasShape(const CInstance* instance) { return Sprite_Exists(instance->MaskSpriteIndex()); }

// ---------------------------------------------------------------------------------------------
// Placement and snapping

// Whole pixels of a random range: halves to even, saturated so a huge box cannot overflow.
int32_t RoundPixel(double value) { return Real_TruncateToInt32(std::nearbyint(value)); }

// Rounds down to a multiple of snap, towards minus infinity and not towards zero: with snap 16, 37
// gives 32 and -5 gives -16, where integer division would give 0. A snap of 0 or less means no
// grid on that axis and also keeps the division away from zero.
int32_t Snapped(int32_t value, int32_t snap) {
  if (snap <= 0) return value;
  return Real_TruncateToInt32(snap * std::floor(static_cast<double>(value) / snap));
}

// Picks a number starting from low. The difference is taken in 64 bits and clamped, because high -
// low can leave the 32-bit range when the bounds were saturated by RoundPixel. It may be negative,
// for example low 10 and high 5 give a span of -5, when the box is larger than the room.
int32_t RandomIn(int32_t low, int32_t high) {
  const int64_t span = std::clamp<int64_t>(static_cast<int64_t>(high) - low, INT32_MIN, INT32_MAX);
  return static_cast<int32_t>(low + static_cast<int64_t>(static_cast<int32_t>(Random_Int(static_cast<int32_t>(span)))));
}

// Draws random positions and takes the first one where the instance fits. The instance is moved
// only after a successful test, so when no try succeeds it has not been disturbed.
void F_MoveRandom(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2) || self == nullptr || g_RunRoom == nullptr) return;
  const int32_t hsnap = I(args, 0);
  const int32_t vsnap = I(args, 1);
  const double w = g_RunRoom->m_width;
  const double h = g_RunRoom->m_height;
  // Without a mask sprite the origin itself may land anywhere from 0 to the room size. The box
  // branch below replaces all four bounds.
  int32_t xa = 0, ya = 0, xb = static_cast<int32_t>(w), yb = static_cast<int32_t>(h);
  if (HasShape(self)) {
    const InstanceBox box = self->GetBoundingBox();
    // Turns limits for the box into limits for the origin, so that the whole box lies in the room.
    // With the origin at 100, a box from 90 to 115 and a room 640 wide, the origin may go from 100
    // - 90 = 10 to 640 + 100 - 115 = 625.
    xa = RoundPixel(self->m_x - box.left);
    xb = RoundPixel(w + self->m_x - box.right);
    ya = RoundPixel(self->m_y - box.top);
    yb = RoundPixel(h + self->m_y - box.bottom);
  }
  for (int i = 0; i < kRandomPlaceTries; ++i) {
    // Snapping comes after the draw, so the place tested below is exactly the place the instance
    // is moved to.
    const int32_t x = Snapped(RandomIn(xa, xb), hsnap);
    const int32_t y = Snapped(RandomIn(ya, yb), vsnap);
    if (Command_PlaceFree(self, static_cast<float>(x), static_cast<float>(y))) {
      self->MoveTo(static_cast<float>(x), static_cast<float>(y));
      return;
    }
  }
}

// The grid sizes are read as integers and only then widened to float, so a fractional size never
// reaches the command.
void F_MoveSnap(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2) || self == nullptr) return;
  Command_MoveSnap(self, static_cast<float>(I(args, 0)), static_cast<float>(I(args, 1)));
}

void F_PlaceSnapped(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2) || self == nullptr) return;
  // Measures how far the position is from the nearest grid line, not from the one below it. With
  // snap 16, 32.0004 is about 0.0004 away from 32 and counts as aligned, while 40 is 8 away and
  // does not. An axis with a snap of 0 or less counts as aligned, and that test must stay first to
  // keep the division from running with 0.
  const auto off = [](double position, int32_t snap) {
    return snap > 0 && std::fabs(position - std::nearbyint(position / snap) * snap) >= kSnapTolerance;
  };
  SetReal(result, off(self->m_x, I(args, 0)) || off(self->m_y, I(args, 1)) ? 0.0 : 1.0);
}

// Brings an instance that has left the room back in at the opposite side. The flags choose the
// axes, and each axis is shifted at most once a call, so an instance several room widths away
// needs several calls.
void F_MoveWrap(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3) || self == nullptr || g_RunRoom == nullptr) return;
  const float margin = F(args, 2);
  float x = self->m_x;
  float y = self->m_y;
  if (B(args, 0)) {
    const float w = static_cast<float>(g_RunRoom->m_width);
    // The jump is the room size plus the margin on both sides. With width 640 and margin 16, x =
    // -20 becomes -20 + 672 = 652, which is still within 640 + 16, so the next test does not send
    // it straight back.
    if (x < -margin) x += w + 2.0f * margin;
    if (x > w + margin) x -= w + 2.0f * margin;
  }
  if (B(args, 1)) {
    const float h = static_cast<float>(g_RunRoom->m_height);
    if (y < -margin) y += h + 2.0f * margin;
    if (y > h + margin) y -= h + 2.0f * margin;
  }
  // Both axes are worked out first and applied in one move, so the instance never stands at a
  // half-wrapped position. The call is made even when neither axis changed.
  self->MoveTo(x, y);
}

// ---------------------------------------------------------------------------------------------
// Setting motion, contact, outside and bounce

void F_MotionSet(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2) || self == nullptr) return;
  self->ChangeDirection(F(args, 0));
  self->ChangeSpeed(F(args, 1));
}

void F_MotionAdd(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2) || self == nullptr) return;
  self->AddMotion(F(args, 0), F(args, 1));
}

void F_MoveTowardsPoint(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3) || self == nullptr) return;
  Command_MoveTowardsPoint(self, F(args, 0), F(args, 1), F(args, 2));
}

void F_MoveContact(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1) || self == nullptr) return;
  const float direction = F(args, 0);
  // Chooses by the present position: a free instance travels until it meets something, a stuck one
  // is pushed out. The -1 stands where the two-argument forms pass the script's maximum distance,
  // and false selects the same mode as the solid forms.
  if (Command_PlaceFree(self, self->m_x, self->m_y)) {
    Command_MoveContact(self, direction, -1.0f, false);
  } else {
    Command_MoveOutside(self, direction, -1.0f, false);
  }
}

// One body serves two table rows: false is registered as move_contact_solid, true as
// move_contact_all. Unlike move_contact it does not look first whether the instance is already
// stuck.
template <bool All>
void F_MoveContactBy(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2) || self == nullptr) return;
  Command_MoveContact(self, F(args, 0), F(args, 1), All);
}

// The row decides the mode, as with the contact body: false for move_outside_solid, true for
// move_outside_all.
template <bool All>
void F_MoveOutside(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2) || self == nullptr) return;
  Command_MoveOutside(self, F(args, 0), F(args, 1), All);
}

// The false form is registered twice, as move_bounce and as move_bounce_solid, so a change to it
// reaches both names.
template <bool All>
void F_MoveBounce(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1) || self == nullptr) return;
  Command_MoveBounce(self, B(args, 0), All);
}

// ---------------------------------------------------------------------------------------------
// Distances

void F_DistanceToPoint(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2) || self == nullptr) return;
  const double x = F(args, 0);
  const double y = F(args, 1);
  const InstanceBox& box = self->GetBoundingBox();
  // Gives the signed distance to the nearer edge, or 0 between the edges. The sign is lost in the
  // squares. For a box from 10 to 20 on both axes, the point (23, 6) gives dx = 3 and dy = -4, so
  // the distance is 5; a point inside gives 0.
  const double dx = x < box.left ? x - box.left : x > box.right ? x - box.right : 0.0;
  const double dy = y < box.top ? y - box.top : y > box.bottom ? y - box.bottom : 0.0;
  SetReal(result, std::sqrt(dx * dx + dy * dy));
}

// The gap between two boxes: 0 along an axis where they overlap or touch.
float BoxDistance(CInstance* a, CInstance* b) {
  // The boxes are taken by value, so p stays as it was whatever the second GetBoundingBox call
  // does.
  const InstanceBox p = a->GetBoundingBox();
  const InstanceBox q = b->GetBoundingBox();
  // The free space from the end of one box to the start of the other, or 0 when they are in the
  // other order or overlap. It subtracts in 64 bits because edges far apart on both sides of zero
  // can differ by more than a 32-bit integer holds.
  const auto gap = [](int32_t lowEnd, int32_t highStart) {
    return lowEnd < highStart ? static_cast<float>(static_cast<int64_t>(highStart) - lowEnd) : 0.0f;
  };
  // The gap is tried both ways because either box may come first. If p ends at 20 and q runs from
  // 50 to 80, the first gap is 30 and the second 0. With a vertical gap of 40 the distance is 50.
  const float dx = std::max(gap(p.right, q.left), gap(q.right, p.left));
  const float dy = std::max(gap(p.bottom, q.top), gap(q.bottom, p.top));
  return std::sqrt(dx * dx + dy * dy);
}

// Null, self and inactive targets give the no-distance value instead of an error, so the loops of
// distance_to_object can feed in whatever they meet and a minimum ignores these entries.
float DistanceToInstance(CInstance* self, CInstance* target) {
  if (target == nullptr || target == self || !target->IsActive()) return kNoDistance;
  return BoxDistance(self, target);
}

// Finds the smallest box distance among the instances a selector names. The search starts from
// kNoDistance, so that is the answer for an empty match, for a selector no branch handles, such as
// self or noone, and for a group whose nearest member is further away than that.
void F_DistanceToObject(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  if (!Has(argc, 1) || self == nullptr) return;
  const int32_t selector = I(args, 0);
  float best = kNoDistance;
  if (selector == kOther) {
    best = DistanceToInstance(self, other);
  } else if (selector == kFilterAll) {
    for (CInstance* i = g_RunRoom != nullptr ? g_RunRoom->m_active.first : nullptr; i != nullptr; i = i->m_roomNext) {
      best = std::min(best, DistanceToInstance(self, i));
    }
  } else if (selector >= kFirstInstanceId) {
    // An id nobody has gives null here, which DistanceToInstance turns into the no-distance value.
    best = DistanceToInstance(self, Instance_FindById(selector));
  } else if (const CObjectResource* const object = IsObjectIndex(selector) ? Object_Data(selector) : nullptr) {
    // This list includes instances of descendant objects, so measuring to a parent object also
    // finds its children.
    for (auto* node = object->m_instancesWithDescendants.Head(); node != nullptr; node = node->next) {
      best = std::min(best, DistanceToInstance(self, node->item));
    }
  }
  SetReal(result, best);
}

// ---------------------------------------------------------------------------------------------
// Paths and planning

void F_PathStart(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 4) || self == nullptr) return;
  const int32_t path = I(args, 0);
  // A negative index becomes exactly -1, the value path_end stores. The script's order differs
  // from StartPath's: the third argument goes last, and the fourth is passed inverted.
  self->StartPath(path < 0 ? -1 : path, F(args, 1), 1.0f, 0.0f, !B(args, 3), I(args, 2));
}

void F_PathEnd(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue*) {
  if (self != nullptr) self->m_pathIndex = -1;
}

// The path a planning built-in writes, null after the error when it does not exist.
CPath* PathToWrite(int32_t index) {
  // Looks the path up before planning starts. The path planners that use it return without a
  // result when it is null, so they run no search for a path that cannot be written.
  CPath* const path = Path_Data(index);
  if (path == nullptr) Error_Report("Trying to assign to a non-existing path.", false);
  return path;
}

// The step built-ins: (x, y, step, checkall) or, ByObject, (x, y, step, obj).
template <bool Potential, bool ByObject>
void F_PlanStep(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 4) || self == nullptr) return;
  // The object form filters by its fourth argument and checks everything that matches. The other
  // form looks at all instances and lets the fourth argument decide how strict the check is.
  // Reading that argument as a bool in the object form would turn an object index into a flag.
  const int32_t object = ByObject ? I(args, 3) : kFilterAll;
  const bool checkAll = ByObject ? true : B(args, 3);
  // Both step functions share one signature, so the choice is a function pointer and the argument
  // handling is written once.
  const auto step = Potential ? Motion_PotentialStep : Motion_LinearStep;
  SetReal(result, step(self, F(args, 0), F(args, 1), F(args, 2), object, checkAll) ? 1.0 : 0.0);
}

// The linear path built-ins: (path, x, y, step, checkall) or, ByObject, (path, x, y, step, obj).
template <bool ByObject>
void F_LinearPath(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 5) || self == nullptr) return;
  CPath* const path = PathToWrite(I(args, 0));
  if (path == nullptr) return;
  // Same split as in the step built-ins, one argument later because the path comes first.
  const int32_t object = ByObject ? I(args, 4) : kFilterAll;
  const bool checkAll = ByObject ? true : B(args, 4);
  SetReal(result, Motion_LinearPath(self, path, F(args, 1), F(args, 2), F(args, 3), object, checkAll) ? 1.0 : 0.0);
}

// The potential path built-ins: (path, x, y, step, factor, checkall or obj).
template <bool ByObject>
void F_PotentialPath(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 6) || self == nullptr) return;
  CPath* const path = PathToWrite(I(args, 0));
  if (path == nullptr) return;
  // The factor takes up one more place than in the linear form, so the last argument is number 5
  // and the count check asks for 6.
  const int32_t object = ByObject ? I(args, 5) : kFilterAll;
  const bool checkAll = ByObject ? true : B(args, 5);
  const bool found = Motion_PotentialPath(self, path, F(args, 1), F(args, 2), F(args, 3), F(args, 4), object, checkAll);
  SetReal(result, found ? 1.0 : 0.0);
}

void F_PotentialSettings(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 4)) return;
  // Neither self nor other is passed on, so these settings do not belong to the calling instance.
  Motion_SetPotentialSettings(F(args, 0), F(args, 1), F(args, 2), B(args, 3));
}

// ---------------------------------------------------------------------------------------------
// Motion grids

void F_GridCreate(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 6)) return;
  SetReal(result, MPGrid_Create(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5)));
}

void F_GridDestroy(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) MPGrid_Destroy(I(args, 0));
}

void F_GridClearAll(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  if (CGrid* const grid = MPGrid_Get(I(args, 0))) grid->ClearAll();
}

// Block is true for mp_grid_add_cell and false for mp_grid_clear_cell. An unknown grid is ignored
// silently, as in the other built-ins that change cells.
template <bool Block>
void F_GridCell(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  CGrid* const grid = MPGrid_Get(I(args, 0));
  if (grid == nullptr) return;
  if (Block) {
    grid->AddCell(I(args, 1), I(args, 2));
  } else {
    grid->ClearCell(I(args, 1), I(args, 2));
  }
}

void F_GridGetCell(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  const CGrid* const grid = MPGrid_Get(I(args, 0));
  // A grid that does not exist reads as blocked, so a script that walks cells sees a wall there
  // and not open ground.
  SetReal(result, grid != nullptr ? grid->GetCell(I(args, 1), I(args, 2)) : kGridCellBlocked);
}

template <bool Block>
void F_GridRectangle(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 5)) return;
  CGrid* const grid = MPGrid_Get(I(args, 0));
  if (grid == nullptr) return;
  if (Block) {
    grid->AddRectangle(I(args, 1), I(args, 2), I(args, 3), I(args, 4));
  } else {
    grid->ClearRectangle(I(args, 1), I(args, 2), I(args, 3), I(args, 4));
  }
}

void F_GridAddInstances(ScriptValue&, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  MPGrid_AddInstances(MPGrid_Get(I(args, 0)), self, other, I(args, 1), B(args, 2));
}

void F_GridPath(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 7)) return;
  // The grid is looked up first but judged last: a missing path reports its error and ends the
  // call even if the grid is missing too. A missing grid with a valid path answers 0 and leaves
  // the path untouched.
  CGrid* const grid = MPGrid_Get(I(args, 0));
  CPath* const path = PathToWrite(I(args, 1));
  if (path == nullptr) return;
  const bool found =
      grid != nullptr && grid->FindPath(path, I(args, 2), I(args, 3), I(args, 4), I(args, 5), B(args, 6));
  SetReal(result, found ? 1.0 : 0.0);
}

void F_GridDraw(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  if (const CGrid* const grid = MPGrid_Get(I(args, 0))) grid->Draw();
}

// Registered with one argument, reads two.
void F_GridToDsGrid(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  MPGrid_ToDsGrid(I(args, 0), I(args, 1));
}

// ---------------------------------------------------------------------------------------------
// Placement queries and collisions

void F_PlaceFree(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2) || self == nullptr) return;
  SetReal(result, Command_PlaceFree(self, F(args, 0), F(args, 1)) ? 1.0 : 0.0);
}

void F_PlaceEmpty(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2) || self == nullptr) return;
  SetReal(result, Command_PlaceEmpty(self, F(args, 0), F(args, 1)) ? 1.0 : 0.0);
}

void F_PlaceMeeting(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  if (!Has(argc, 3) || self == nullptr) return;
  // The search takes no role selectors from here: self and other are replaced by their ids first.
  // noone is answered with 0 at once, without a search.
  const int32_t selector = ResolveSelf(I(args, 2), self, other);
  const bool meets = selector != kFilterNoone && Command_PlaceMeeting(self, F(args, 0), F(args, 1), selector);
  SetReal(result, meets ? 1.0 : 0.0);
}

void F_InstancePlace(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3) || self == nullptr) return;
  SetInstance(result, Command_InstancePlace(self, F(args, 0), F(args, 1), I(args, 2)));
}

void F_CollisionPoint(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 5)) return;
  SetInstance(result, Command_CollisionPoint(self, F(args, 0), F(args, 1), I(args, 2), B(args, 3), B(args, 4)));
}

// collision_rectangle, collision_ellipse and collision_line: (x1, y1, x2, y2, sel, precise, notme).
template <CInstance* (*Search)(CInstance*, float, float, float, float, int32_t, bool, bool)>
void F_CollisionShape(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  // The search is a template argument, so each of the three rows gets its own body with the call
  // fixed. A function used here must keep this exact signature.
  if (!Has(argc, 7)) return;
  SetInstance(result, Search(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), B(args, 5), B(args, 6)));
}

void F_CollisionCircle(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 6)) return;
  const float x = F(args, 0);
  const float y = F(args, 1);
  const float r = F(args, 2);
  // A circle is searched as the ellipse in its bounding square: centre (100, 50) and radius 10
  // give the corners (90, 40) and (110, 60).
  SetInstance(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, I(args, 3), B(args, 4), B(args, 5)));
}

// ---------------------------------------------------------------------------------------------
// Finding and counting

void F_InstanceFind(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  // Uses the zero-based search further down. A negative or too large number gives null and so
  // noone.
  SetInstance(result, Instance_Find(I(args, 0), I(args, 1)), true);
}

void F_InstanceExists(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  SetReal(result, Instance_Exists(self, other, I(args, 0)) ? 1.0 : 0.0);
}

void F_InstanceNumber(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  SetReal(result, Instance_Number(self, other, I(args, 0)));
}

void F_InstancePosition(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  SetInstance(result, Command_InstancePosition(F(args, 0), F(args, 1), I(args, 2)));
}

template <bool Furthest>
void F_InstanceExtreme(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  const auto search = Furthest ? Command_InstanceFurthest : Command_InstanceNearest;
  SetInstance(result, search(F(args, 0), F(args, 1), I(args, 2)));
}

void F_PositionEmpty(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  // Searches with the all filter, so one instance of any object at the point is enough to answer
  // 0.
  SetReal(result, Command_InstancePosition(F(args, 0), F(args, 1), kFilterAll) == nullptr ? 1.0 : 0.0);
}

void F_PositionMeeting(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  const int32_t selector = ResolveSelf(I(args, 2), self, other);
  // self and other were turned into ids above because this search receives only a point and a
  // selector, not the calling instances.
  SetBool(result, Command_InstancePosition(F(args, 0), F(args, 1), selector) != nullptr);
}

void F_InstanceIdGet(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // Reads the built-in variable of that name with the argument as its array index, so the function
  // and the variable agree on what an index means. The lookup by name happens on every call.
  const BuiltinVariable* const variable = Variable_BuiltIn_At(Variable_BuiltIn_Find("instance_id"));
  ScriptValue value;
  // The temporary is given a valid undefined state by hand, so the getter does not receive a value
  // with a random kind.
  value.kind = VALUE_UNDEFINED;
  value.flags = 0;
  value.i64 = 0;
  // A missing variable and a getter that refuses the index end the same way, with noone.
  if (variable == nullptr || !variable->getter(self, I(args, 0), &value)) {
    SetReal(result, kNoone);
    return;
  }
  // What the result held is released before it is overwritten, and the temporary is released only
  // after the assignment has read it.
  ScriptValue_FreeToUndefined(&result);
  result = value;
  ScriptValue_Free(&value);
}

// ---------------------------------------------------------------------------------------------
// Creation, change and destruction

void F_InstanceCreate(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  // Scripts give the position first and the object last, while the command wants the object first.
  // The other creating built-ins reorder in the same way.
  SetCreated(result, Command_Create(I(args, 2), F(args, 0), F(args, 1)));
}

void F_InstanceCreateDepth(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 4)) return;
  SetCreated(result, Command_CreateDepth(I(args, 3), F(args, 0), F(args, 1), F(args, 2)));
}

void F_InstanceCreateLayer(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 4)) return;
  const int32_t object = I(args, 3);
  // The kind of the third argument decides: a string is looked up as a layer name, anything else
  // is converted to a layer number. The string \"5\" is therefore a name, not layer 5.
  CInstance* const created = args[2].Kind() == VALUE_STRING
                                 ? Command_CreateLayerByName(object, F(args, 0), F(args, 1), Arg_GetString(args, 2))
                                 : Command_CreateLayer(object, F(args, 0), F(args, 1), I(args, 2));
  SetCreated(result, created);
}

void F_InstanceCopy(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1) || self == nullptr || g_RunRoom == nullptr) return;
  CInstance* const copy = g_RunRoom->CreateInstance(self->m_x, self->m_y, self->m_objectIndex);
  // The new id is saved before CopyFrom and written back after it, so the copy keeps an id of its
  // own whatever the copying overwrites. Without that, two instances could answer to one id.
  const int32_t id = copy->m_id;
  copy->CopyFrom(*self, true);
  copy->m_id = id;
  // The copy is queued for depth handling once; the test keeps a second entry out if creation has
  // queued it already.
  if (!PendingDepthTable.Contains(copy)) PendingDepthTable.Add(copy);
  // The create event runs only on request, after the copying, so it sees the copied fields and may
  // change them. The copy acts as both self and other, and the done mark is set once the event has
  // returned.
  if (B(args, 0)) {
    Perform_Event(copy, copy, EVENT_CREATE, 0);
    copy->m_createDone = true;
  }
  // Answers with the id as a real even when the object model is on, unlike instance_create.
  SetReal(result, id);
}

void F_InstanceChange(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2) || self == nullptr) return;
  Command_ChangeObject(self, I(args, 0), B(args, 1));
}

void F_InstanceDestroy(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue*) { Command_Destroy(self); }

void F_InstanceSprite(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  Command_SetSprite(self, I(args, 0));
}

void F_PositionDestroy(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  Command_PositionDestroy(F(args, 0), F(args, 1));
}

void F_PositionChange(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 4)) return;
  Command_PositionChange(F(args, 0), F(args, 1), I(args, 2), B(args, 3));
}

// ---------------------------------------------------------------------------------------------
// Deactivation and activation: the flags change now, the room's lists at the next active-list
// update.

// Every instance of both room lists, taken afresh on each call.
std::vector<CInstance*> RoomInstances() {
  // Both lists are needed because flag and list can disagree within a step: an instance
  // deactivated a moment ago still stands on the active list. The vector also keeps the walk
  // independent of changes to the lists.
  std::vector<CInstance*> instances;
  if (g_RunRoom == nullptr) return instances;
  for (CInstance* i = g_RunRoom->m_active.first; i != nullptr; i = i->m_roomNext) instances.push_back(i);
  for (CInstance* i = g_RunRoom->m_deactivated.first; i != nullptr; i = i->m_roomNext) instances.push_back(i);
  return instances;
}

// Sets the flag at once and queues the instance a single time. Deactivating and reactivating it in
// the same step leaves one entry, and the last flag is the one that counts.
void SetDeactivated(CInstance* instance, bool deactivated) {
  instance->m_deactivated = deactivated;
  if (!PendingActivationTable.Contains(instance)) PendingActivationTable.Add(instance);
}

// A candidate: for deactivation an active instance; for activation a deactivated one not
// marked for destruction.
bool IsCandidate(const CInstance* instance, bool deactivating) {
  // Instances already in the wanted state are passed over, so they do not enter the pending table
  // for nothing.
  if (instance->m_markedForDestruction) return false;
  return deactivating ? !instance->m_deactivated : instance->m_deactivated;
}

// Compares the instance's own index first and climbs its ancestors only when that fails. An
// instance without object data can match by index alone.
bool OfObject(const CInstance* instance, int32_t object) {
  return instance->m_objectIndex == object ||
         (instance->m_object != nullptr && instance->m_object->IsDescendantOf(object));
}

// Applies one change to every candidate that passes the test. The candidate check comes first, so
// a costly test such as the region's box comparison is not run for instances that would be skipped
// anyway.
template <typename Test>
void SetEach(bool deactivating, Test test) {
  for (CInstance* const instance : RoomInstances()) {
    if (IsCandidate(instance, deactivating) && test(instance)) SetDeactivated(instance, deactivating);
  }
}

void F_DeactivateAll(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  SetEach(true, [](const CInstance*) { return true; });
  // Self is switched off with the rest and then switched on again, which leaves it active with one
  // pending entry. A self marked for destruction is not brought back.
  if (B(args, 0) && self != nullptr && !self->m_markedForDestruction) SetDeactivated(self, false);
}

void F_ActivateAll(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  SetEach(false, [](const CInstance*) { return true; });
}

template <bool Deactivating>
void F_SetObjectActivation(ScriptValue&, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  const int32_t selector = I(args, 0);
  if (selector == kSelf || selector == kOther) {
    CInstance* const instance = selector == kSelf ? self : other;
    // self and other skip the candidate check. Deactivating applies even to an instance marked for
    // destruction; activating does not.
    if (instance != nullptr && (Deactivating || !instance->m_markedForDestruction)) {
      SetDeactivated(instance, Deactivating);
    }
    return;
  }
  if (selector == kFilterAll) {
    SetEach(Deactivating, [](const CInstance*) { return true; });
  } else if (selector >= kFirstInstanceId) {
    CInstance* const instance = Instance_FindById(selector);
    if (instance != nullptr && IsCandidate(instance, Deactivating)) SetDeactivated(instance, Deactivating);
  } else if (!Deactivating || Object_Exists(selector)) {
    SetEach(Deactivating, [selector](const CInstance* instance) { return OfObject(instance, selector); });
  }
}

// Outside the region: by the box for an instance with a sprite or a mask, else by the position.
bool OutsideRegion(CInstance* instance, float x1, float y1, float x2, float y2) {
  // The edges belong to the region: with a region from 0 to 100, a box starting at exactly 100 is
  // not outside, since 100 > 100 is false. A box that overlaps only partly also counts as inside.
  if (HasShape(instance)) {
    const InstanceBox& box = instance->GetBoundingBox();
    return x1 > box.right || box.left > x2 || y1 > box.bottom || box.top > y2;
  }
  return x1 > instance->m_x || instance->m_x > x2 || y1 > instance->m_y || instance->m_y > y2;
}

template <bool Deactivating>
void SetRegion(ScriptValue* args) {
  const float x1 = F(args, 0);
  const float y1 = F(args, 1);
  // The script gives a corner and a size, while the test wants two corners: left 50 with width 200
  // reaches to 250.
  const float x2 = x1 + F(args, 2);
  const float y2 = y1 + F(args, 3);
  const bool inside = B(args, 4);
  // The comparison flips the test when the flag asks for it. With inside true, an instance passes
  // when OutsideRegion is false; with inside false, it passes when that is true.
  SetEach(Deactivating, [=](CInstance* instance) { return OutsideRegion(instance, x1, y1, x2, y2) != inside; });
}

void F_DeactivateRegion(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 6)) return;
  SetRegion<true>(args);
  // Self is switched back on only if it is deactivated now. The extra test keeps it out of the
  // pending table when the region did not touch it.
  if (B(args, 5) && self != nullptr && !self->m_markedForDestruction && self->m_deactivated) {
    SetDeactivated(self, false);
  }
}

void F_ActivateRegion(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 5)) return;
  SetRegion<false>(args);
}

// ---------------------------------------------------------------------------------------------
// Rooms and game control

void F_RoomGoto(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) Command_RoomGoto(I(args, 0));
}
void F_RoomGotoPrevious(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Command_RoomPrevious(); }
void F_RoomGotoNext(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Command_RoomNext(); }
void F_RoomRestart(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Command_RoomRestart(); }

template <bool Next>
void F_RoomNeighbour(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  const int32_t room = I(args, 0);
  // The last or first room has no neighbour on that side and answers -1, as does a room that does
  // not exist. The edge is tested beforehand, so the room functions are not asked to step past the
  // end.
  const int32_t edge = Next ? Room_Last() : Room_First();
  if (!Room_Exists(room) || room == edge) {
    SetReal(result, -1.0);
    return;
  }
  SetReal(result, Next ? Room_Next(room) : Room_Previous(room));
}

void F_GameEnd(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Game_End(); }
// Only records the request in NewRoom and returns, so the script that called it goes on with its
// next statement.
void F_GameRestart(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { NewRoom = kNewRoomRestartGame; }

void F_GameSave(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) Game_Save(Arg_GetString(args, 0));
}
void F_GameLoad(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) Game_Load(Arg_GetString(args, 0));
}
void F_GameSaveBuffer(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) Game_SaveBuffer(I(args, 0));
}
void F_GameLoadBuffer(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) Game_LoadBuffer(I(args, 0));
}

// Transitions are not offered: both answer -1.
void F_Transition(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(result, -1.0); }

void F_Sleep(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Widened to 64 bits before the multiplication: sleep(3000000) gives 3000000000, which a 32-bit
  // integer cannot hold.
  if (Has(argc, 1)) Timing_Sleep(static_cast<int64_t>(I(args, 0)) * 1000);
}

// ---------------------------------------------------------------------------------------------
// Shape tests

void F_PointInRectangle(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 6)) return;
  SetReal(result, Shape_PointInRectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5)));
}

void F_PointInTriangle(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 8)) return;
  // Arguments 2 to 7 fill the triangle as three x, y pairs, after the point in 0 and 1.
  const ShapeTriangle t = {F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7)};
  SetReal(result, Shape_PointInTriangle(F(args, 0), F(args, 1), t));
}

void F_PointInCircle(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 5)) return;
  SetReal(result, Shape_PointInCircle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)));
}

void F_RectangleInRectangle(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 8)) return;
  // The first four arguments are the source and the last four the destination.
  // RectangleInRectangleOf splits its floats the same way, and the two must stay in step.
  const ShapeRectangle source = {F(args, 0), F(args, 1), F(args, 2), F(args, 3)};
  const ShapeRectangle destination = {F(args, 4), F(args, 5), F(args, 6), F(args, 7)};
  SetReal(result, Shape_RectangleInRectangle(source, destination));
}

void F_RectangleInTriangle(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 10)) return;
  const ShapeRectangle r = {F(args, 0), F(args, 1), F(args, 2), F(args, 3)};
  const ShapeTriangle t = {F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8), F(args, 9)};
  SetReal(result, Shape_RectangleInTriangle(r, t));
}

void F_RectangleInCircle(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 7)) return;
  const ShapeRectangle r = {F(args, 0), F(args, 1), F(args, 2), F(args, 3)};
  SetReal(result, Shape_RectangleInCircle(r, F(args, 4), F(args, 5), F(args, 6)));
}

// The shape tests on the floats of a reals entry (Builtin_FloatsEntry): the bodies above, read
// from the caller's reals in place.
double PointInRectangleOf(const float* f) { return Shape_PointInRectangle(f[0], f[1], f[2], f[3], f[4], f[5]); }
// Does the same as F_PointInTriangle without a count check: the number given to
// Builtin_FloatsEntry in the table row has to cover the highest index read, here 8 for f[7].
// Argument order must match the body, or a call would answer differently depending on its route.
double PointInTriangleOf(const float* f) {
  return Shape_PointInTriangle(f[0], f[1], {f[2], f[3], f[4], f[5], f[6], f[7]});
}
double PointInCircleOf(const float* f) { return Shape_PointInCircle(f[0], f[1], f[2], f[3], f[4]); }
double RectangleInRectangleOf(const float* f) {
  return Shape_RectangleInRectangle({f[0], f[1], f[2], f[3]}, {f[4], f[5], f[6], f[7]});
}
// Reads up to f[9], so its row asks for 10 floats: four for the rectangle and six for the
// triangle.
double RectangleInTriangleOf(const float* f) {
  return Shape_RectangleInTriangle({f[0], f[1], f[2], f[3]}, {f[4], f[5], f[6], f[7], f[8], f[9]});
}
double RectangleInCircleOf(const float* f) {
  return Shape_RectangleInCircle({f[0], f[1], f[2], f[3]}, f[4], f[5], f[6]);
}

// One row of the table. argc is the count given at registration; the body still checks the count
// it really receives. reals stays null unless the function also has an entry that reads floats
// directly, as the six shape tests do.
struct Registration {
  const char* name;
  Body body;
  int argc;
  BuiltinRealsEntry reals = nullptr;
};

// Registered from top to bottom, so inserting or moving a row shifts the index of each row after
// it. Template bodies appear once for each meaning, with the flag chosen here.
constexpr Registration kGameFunctions[] = {
    {"move_random", F_MoveRandom, 2},
    {"place_free", F_PlaceFree, 2},
    {"place_empty", F_PlaceEmpty, 2},
    {"place_meeting", F_PlaceMeeting, 3},
    {"place_snapped", F_PlaceSnapped, 2},
    {"move_snap", F_MoveSnap, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_contact", F_MoveContact, 1},
    {"move_contact_solid", F_MoveContactBy<false>, 2},
    {"move_contact_all", F_MoveContactBy<true>, 2},
    {"move_outside_solid", F_MoveOutside<false>, 2},
    {"move_outside_all", F_MoveOutside<true>, 2},
    {"move_bounce", F_MoveBounce<false>, 1},
    {"move_bounce_solid", F_MoveBounce<false>, 1},
    {"move_bounce_all", F_MoveBounce<true>, 1},
    {"move_wrap", F_MoveWrap, 3},
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"distance_to_point", F_DistanceToPoint, 2},
    {"distance_to_object", F_DistanceToObject, 1},
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
    {"mp_linear_step", F_PlanStep<false, false>, 4},
    {"mp_linear_path", F_LinearPath<false>, 5},
    {"mp_linear_step_object", F_PlanStep<false, true>, 4},
    {"mp_linear_path_object", F_LinearPath<true>, 5},
    {"mp_potential_settings", F_PotentialSettings, 4},
    {"mp_potential_step", F_PlanStep<true, false>, 4},
    {"mp_potential_path", F_PotentialPath<false>, 6},
    {"mp_potential_step_object", F_PlanStep<true, true>, 4},
    {"mp_potential_path_object", F_PotentialPath<true>, 6},
    {"mp_grid_create", F_GridCreate, 6},
    {"mp_grid_destroy", F_GridDestroy, 1},
    {"mp_grid_clear_all", F_GridClearAll, 1},
    {"mp_grid_clear_cell", F_GridCell<false>, 3},
    {"mp_grid_clear_rectangle", F_GridRectangle<false>, 5},
    {"mp_grid_add_cell", F_GridCell<true>, 3},
    {"mp_grid_get_cell", F_GridGetCell, 3},
    {"mp_grid_add_rectangle", F_GridRectangle<true>, 5},
    {"mp_grid_add_instances", F_GridAddInstances, 3},
    {"mp_grid_path", F_GridPath, 7},
    {"mp_grid_draw", F_GridDraw, 1},
    {"mp_grid_to_ds_grid", F_GridToDsGrid, 1},
    {"collision_point", F_CollisionPoint, 5},
    {"collision_rectangle", F_CollisionShape<Command_CollisionRectangle>, 7},
    {"collision_circle", F_CollisionCircle, 6},
    {"collision_ellipse", F_CollisionShape<Command_CollisionEllipse>, 7},
    {"collision_line", F_CollisionShape<Command_CollisionLine>, 7},
    {"instance_find", F_InstanceFind, 2},
    {"instance_exists", F_InstanceExists, 1},
    {"instance_number", F_InstanceNumber, 1},
    {"instance_position", F_InstancePosition, 3},
    {"instance_nearest", F_InstanceExtreme<false>, 3},
    {"instance_furthest", F_InstanceExtreme<true>, 3},
    {"instance_place", F_InstancePlace, 3},
    {"instance_create", F_InstanceCreate, 3},
    {"instance_create_depth", F_InstanceCreateDepth, 4},
    {"instance_create_layer", F_InstanceCreateLayer, 4},
    {"instance_copy", F_InstanceCopy, 1},
    {"instance_change", F_InstanceChange, 2},
    {"instance_destroy", F_InstanceDestroy, 0},
    {"instance_sprite", F_InstanceSprite, 1},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_destroy", F_PositionDestroy, 2},
    {"position_change", F_PositionChange, 4},
    {"instance_id_get", F_InstanceIdGet, 1},
    {"instance_deactivate_all", F_DeactivateAll, 1},
    {"instance_deactivate_object", F_SetObjectActivation<true>, 1},
    {"instance_deactivate_region", F_DeactivateRegion, 6},
    {"instance_activate_all", F_ActivateAll, 0},
    {"instance_activate_object", F_SetObjectActivation<false>, 1},
    {"instance_activate_region", F_ActivateRegion, 5},
    {"room_goto", F_RoomGoto, 1},
    {"room_goto_previous", F_RoomGotoPrevious, 0},
    {"room_goto_next", F_RoomGotoNext, 0},
    {"room_previous", F_RoomNeighbour<false>, 1},
    {"room_next", F_RoomNeighbour<true>, 1},
    {"room_restart", F_RoomRestart, 0},
    {"game_end", F_GameEnd, 0},
    {"game_restart", F_GameRestart, 0},
    {"game_load", F_GameLoad, 1},
    {"game_save", F_GameSave, 1},
    {"game_save_buffer", F_GameSaveBuffer, 1},
    {"game_load_buffer", F_GameLoadBuffer, 1},
    {"transition_define", F_Transition, 2},
    {"transition_exists", F_Transition, 1},
    {"sleep", F_Sleep, 1},
    {"point_in_rectangle", F_PointInRectangle, 6, Builtin_FloatsEntry<6, PointInRectangleOf>},
    {"point_in_triangle", F_PointInTriangle, 8, Builtin_FloatsEntry<8, PointInTriangleOf>},
    {"point_in_circle", F_PointInCircle, 5, Builtin_FloatsEntry<5, PointInCircleOf>},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8, Builtin_FloatsEntry<8, RectangleInRectangleOf>},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10, Builtin_FloatsEntry<10, RectangleInTriangleOf>},
    {"rectangle_in_circle", F_RectangleInCircle, 7, Builtin_FloatsEntry<7, RectangleInCircleOf>},
};
// Adding or removing a row stops the build until this number is changed as well, so the table
// cannot grow or shrink unnoticed.
static_assert(std::size(kGameFunctions) == 94, "the area's table has 94 rows");

// The n-th active instance of a walk, null past the end.
template <typename Walk>
CInstance* NthActive(int32_t n, Walk walk) {
  // Starts at -1 so that the first active instance counts as number 0. With A active, B inactive,
  // C active and n = 1, A raises the count to 0, B is skipped before the increment, and C raises
  // it to 1 and is found. The visitor returns false to stop the walk, true to go on.
  int32_t count = -1;
  CInstance* found = nullptr;
  walk([&](CInstance* instance) {
    if (!instance->IsActive() || ++count != n) return true;
    found = instance;
    return false;
  });
  return found;
}

}  // namespace

// Stores the request and returns; it does not stop the running script by itself.
void Game_End() { NewRoom = kNewRoomEndGame; }

bool Instance_Exists(CInstance* self, CInstance* other, int32_t selector) {
  // For all, the question becomes whether there is a first active instance, so the walk stops at
  // the first hit.
  if (selector == kFilterAll) return Instance_Find(kFilterAll, 0) != nullptr;
  if (selector == kSelf || selector == kOther) {
    const CInstance* const instance = selector == kSelf ? self : other;
    // An instance that is still known but deactivated or otherwise inactive counts as not
    // existing, the same rule as for ids below.
    return instance != nullptr && instance->IsActive();
  }
  if (selector >= kFirstInstanceId) {
    const CInstance* const instance = Instance_FindById(selector);
    return instance != nullptr && instance->IsActive();
  }
  if (!IsObjectIndex(selector) || !Object_Exists(selector)) return false;
  // The object's own list is tried first, as it answers the usual case without touching the
  // pending table.
  if (Instance_Find(selector, 0) != nullptr) return true;
  // Activated this step: not on the object's lists until the next update.
  for (const CInstance* const instance : PendingActivationTable) {
    // The pending table also holds instances that were just switched off, so IsActive has to be
    // tested before the object.
    if (instance->IsActive() && OfObject(instance, selector)) return true;
  }
  return false;
}

// Handles self and other itself, since the command gets only the selector and cannot know who they
// are. Each counts as one active instance or none.
int32_t Instance_Number(CInstance* self, CInstance* other, int32_t selector) {
  if (selector == kSelf || selector == kOther) {
    const CInstance* const instance = selector == kSelf ? self : other;
    return instance != nullptr && instance->IsActive() ? 1 : 0;
  }
  return Command_InstanceNumber(selector);
}

// Finds the n-th active instance, counted from 0, in list order. Each call walks from the head
// again: a script that fetches 100 instances one by one makes 5050 visits. self and other are not
// resolved here and give null.
CInstance* Instance_Find(int32_t selector, int32_t n) {
  if (n < 0) return nullptr;
  if (selector == kFilterAll) {
    return NthActive(n, [](auto visit) {
      for (CInstance* i = g_RunRoom != nullptr ? g_RunRoom->m_active.first : nullptr; i != nullptr; i = i->m_roomNext) {
        if (!visit(i)) return;
      }
    });
  }
  if (selector >= kFirstInstanceId) {
    CInstance* const instance = Instance_FindById(selector);
    // An id names one instance at most, so only n = 0 can find it.
    return n == 0 && instance != nullptr && instance->IsActive() ? instance : nullptr;
  }
  // Null both for a selector outside the object range and for an index without an object, so one
  // test covers the two.
  const CObjectResource* const object = IsObjectIndex(selector) ? Object_Data(selector) : nullptr;
  if (object == nullptr) return nullptr;
  // Goes through the list with descendants, so the numbering of a parent object includes its
  // children's instances.
  return NthActive(n, [object](auto visit) {
    for (auto* node = object->m_instancesWithDescendants.Head(); node != nullptr; node = node->next) {
      if (!visit(node->item)) return;
    }
  });
}

void InitGameFunctions() {
  for (const Registration& row : kGameFunctions) {
    // Code_Function_Add answers with the number of functions so far, so the row just added has the
    // index count - 1. The reals entry must be attached before the next row is added, while that
    // still holds.
    const int count = Code_Function_Add(row.name, row.body, row.argc);
    if (row.reals != nullptr) Code_Function_SetRealsEntry(count - 1, row.reals);
  }
}
