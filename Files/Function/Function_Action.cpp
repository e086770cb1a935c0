/*
 * Implements the action built-ins and registers them with the script engine through one table at
 * the end. A body reads its arguments by fixed position, works on the calling instance or on
 * run-wide state such as score and lives, and writes a result only when it is a test or runs a
 * script. Many bodies share g_ArgumentRelative: action_set_relative stores it, and later calls
 * then add their argument to the current value. No body here clears the flag after use, so it
 * holds until it is set again. Work on instances, rooms and collisions is mostly handed to the
 * Command_ functions and the instance's own setters.
 */
#include "Files/Function/Function_Action.h"
#include "Files/Graphics/RoomDraw.h"

#include <cmath>
#include <cstring>

#include "Files/Code/FunctionPadding.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Random.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Action_Bodies.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/IO/IO_Input.h"
#include "Files/Motion/Motion.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameSave.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Score.h"
#include "Files/Run/Timing.h"
#include "Files/Run/WorldServices.h"
#include "Files/Runner/Error.h"
#include "Files/Script/Script.h"
#include "Files/Sprite/SpriteTable.h"

// Sits outside the unnamed namespace and so has external linkage. The action_kill_object body goes
// through it too, so both callers take the same path to Command_Destroy.
void Action_KillObject(CInstance* instance) { Command_Destroy(instance); }

namespace {

// Event subtypes of the "other" events that lives and health raise.
constexpr int32_t kOtherNoMoreLives = 6;
constexpr int32_t kOtherNoMoreHealth = 9;
// action_move_random gives up after this many occupied places and leaves the instance.
constexpr int kMoveRandomTries = 99;
// action_if_dice draws among sides x this many values.
constexpr double kDiceScale = 1000.0;
// Arguments action_execute_script passes on to the script.
constexpr int kExecuteScriptArguments = 5;

// The tests answer with a real, 1 or 0, through this helper. F_ActionIf is the exception, since it
// hands back its own argument.
void SetBool(ScriptValue& result, bool value) { ScriptValue_SetReal(&result, value ? 1.0 : 0.0); }

// A value taken relative: the current value added while the relative flag is set. The sum is
// formed in double precision from the float field and the float argument.
float Relative(float argument, float current) {
  // With an argument of 5 and a current value of 10 this gives 15 while the flag is set and 5
  // otherwise. Rounding to float happens once, on the finished sum.
  return g_ArgumentRelative ? static_cast<float>(double(argument) + double(current)) : argument;
}
// Without an instance there is no position to add, so the coordinate is taken as absolute even
// while the relative flag is set. Bodies that do not need self, such as F_ActionCreateObject, rely
// on this.
float RelX(const CInstance* self, float x) { return self != nullptr ? Relative(x, self->m_x) : x; }
float RelY(const CInstance* self, float y) { return self != nullptr ? Relative(y, self->m_y) : y; }

float Float(ScriptValue* args, int i) { return Arg_GetFloat(args, i); }
int32_t Int(ScriptValue* args, int i) { return Arg_GetInt32(args, i); }
bool Bool(ScriptValue* args, int i) { return Arg_GetBool(args, i); }

// ---- Motion -----------------------------------------------------------------------------------

void F_ActionEmpty(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {}

// Affects the bodies that call Relative, RelX or RelY, and also those that test the flag
// themselves: motion, alarm, score, lives and health.
void F_ActionSetRelative(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  g_ArgumentRelative = Bool(args, 0);
}

// The keypad directions of action_move, read from its bottom row; -1 stops the instance.
constexpr float kKeypadDirections[9] = {225.0f, 270.0f, 315.0f, 180.0f, -1.0f, 0.0f, 135.0f, 90.0f, 45.0f};

// The first argument is a text of nine cells in which '1' marks an allowed direction, and one
// marked cell is picked at random. With "100000001" the instance goes off at 225 or 45 degrees,
// each equally likely. The second argument is the speed, which follows the relative flag.
void F_ActionMove(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  const char* const directions = Arg_GetString(args, 0);
  // Exactly nine characters, one for each entry of kKeypadDirections, so the same index can be
  // used in the text and in the table.
  if (directions == nullptr || std::strlen(directions) != 9) {
    Error_Report("Wrong argument to action_move().", false);
    return;
  }
  // At least one marked cell is what lets the draw loop below end. The test also comes before the
  // speed change, so a text without a mark leaves the motion untouched.
  if (self == nullptr || std::strchr(directions, '1') == nullptr) return;
  self->ChangeSpeed(Relative(Float(args, 1), self->m_speed));
  // Draws again until a marked cell comes up, which gives all marked cells the same chance. The
  // number of draws varies with the text, and so does how far the random sequence moves on.
  uint32_t position = Random_Int(9);
  while (directions[position] != '1') position = Random_Int(9);
  const float direction = kKeypadDirections[position];
  // Only the centre cell holds a negative entry. It overrides the speed set above, relative or
  // not, so the instance ends with speed 0 and direction 0.
  if (direction < 0.0f) {
    self->ChangeDirection(0.0f);
    self->ChangeSpeed(0.0f);
    return;
  }
  self->ChangeDirection(direction);
}

void F_ActionSetMotion(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self == nullptr) return;
  // Relative motion is passed to AddMotion as one direction and speed pair. Adding to the
  // direction and speed fields one by one through Relative would give a different motion.
  if (g_ArgumentRelative) {
    self->AddMotion(Float(args, 0), Float(args, 1));
    return;
  }
  self->ChangeDirection(Float(args, 0));
  self->ChangeSpeed(Float(args, 1));
}

// Goes through the instance's setter, unlike gravity and friction below, which are written
// straight to their fields.
void F_ActionSetHSpeed(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self != nullptr) self->ChangeHSpeed(Relative(Float(args, 0), self->m_hspeed));
}

void F_ActionSetVSpeed(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self != nullptr) self->ChangeVSpeed(Relative(Float(args, 0), self->m_vspeed));
}

void F_ActionSetGravity(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self == nullptr) return;
  // The direction follows the flag as well as the strength. A stored 270 with an argument of 180
  // becomes 450, as nothing here brings the angle back into one turn.
  self->m_gravityDirection = Relative(Float(args, 0), self->m_gravityDirection);
  self->m_gravity = Relative(Float(args, 1), self->m_gravity);
}

void F_ActionSetFriction(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self != nullptr) self->m_friction = Relative(Float(args, 0), self->m_friction);
}

// The target point follows the relative flag, but the speed in argument 2 is passed on as given.
void F_ActionMovePoint(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self != nullptr)
    Command_MoveTowardsPoint(self, RelX(self, Float(args, 0)), RelY(self, Float(args, 1)), Float(args, 2));
}

void F_ActionMoveTo(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self != nullptr) self->MoveTo(RelX(self, Float(args, 0)), RelY(self, Float(args, 1)));
}

// Returns to the stored start position. The relative flag plays no part.
void F_ActionMoveStart(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue*) {
  if (self != nullptr) self->MoveTo(self->m_xstart, self->m_ystart);
}

// A candidate coordinate in [low, high), snapped down to a multiple of snap when snap > 0; an
// empty range gives its lower bound. Every candidate draws once, so the draws stay in step.
float RandomCoordinate(int32_t low, int32_t high, int32_t snap) {
  // The span is formed in 64 bits because high - low can exceed the int32 range. The draw stands
  // before the test for an empty range so that such a range uses up a random number as well.
  const uint32_t draw = Random_Int(static_cast<int32_t>(int64_t(high) - low));
  double value = low;
  if (high > low) value += draw;
  // With low 16, a draw of 100 and a snap of 32, the value 116 becomes 3 x 32 = 96. A snap of zero
  // or less skips this step and so never divides by zero.
  if (snap > 0) value = snap * std::floor(value / snap);
  return static_cast<float>(value);
}

// Tries random places in the room until Command_PlaceFree accepts one, then moves there. Arguments
// 0 and 1 are the horizontal and vertical snap, and the relative flag is not used.
void F_ActionMoveRandom(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self == nullptr || g_RunRoom == nullptr) return;
  const int32_t hsnap = Int(args, 0);
  const int32_t vsnap = Int(args, 1);
  const double width = g_RunRoom->m_width;
  const double height = g_RunRoom->m_height;
  double xmin = 0.0, xmax = width, ymin = 0.0, ymax = height;
  // With a mask the range is narrowed so that the bounding box, not just the origin, lies in the
  // room. In a room 640 wide, a box from 16 left of the origin to 15 right of it gives xmin 16 and
  // xmax 625. The upper end is exclusive, so the largest x is 624. Without a mask sprite the
  // origin may land anywhere in the room.
  if (Sprite_Exists(self->MaskSpriteIndex())) {
    // The offsets below are taken between the position and the box, so a box left over from an
    // earlier position would give wrong limits.
    if (self->m_boxDirty) self->Compute_BoundingBox(true);
    xmin = self->m_x - self->m_bbox.left;
    xmax = width + self->m_x - self->m_bbox.right;
    ymin = self->m_y - self->m_bbox.top;
    ymax = height + self->m_y - self->m_bbox.bottom;
  }
  const auto bound = [](double v) { return static_cast<int32_t>(std::lround(v)); };
  // Each attempt draws twice, x before y, even if the x alone would be blocked. Changing that
  // order or count would change what later random calls return.
  for (int attempt = 0; attempt < kMoveRandomTries; ++attempt) {
    const float x = RandomCoordinate(bound(xmin), bound(xmax), hsnap);
    const float y = RandomCoordinate(bound(ymin), bound(ymax), vsnap);
    if (Command_PlaceFree(self, x, y)) {
      self->MoveTo(x, y);
      return;
    }
  }
}

void F_ActionSnap(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self != nullptr) Command_MoveSnap(self, Float(args, 0), Float(args, 1));
}

void F_ActionWrap(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  const int32_t direction = Int(args, 0);
  // Direction 0 sets the first flag, 1 the second and 2 both. Any other number passes two false
  // flags.
  if (self != nullptr) Command_Wrap(self, direction == 0 || direction == 2, direction == 1 || direction == 2);
}

void F_ActionReverseXDir(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue*) {
  if (self != nullptr) self->ChangeHSpeed(-self->m_hspeed);
}

void F_ActionReverseYDir(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue*) {
  if (self != nullptr) self->ChangeVSpeed(-self->m_vspeed);
}

void F_ActionMoveContact(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self != nullptr) Command_MoveContact(self, Float(args, 0), Float(args, 1), Bool(args, 2));
}

void F_ActionBounce(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self != nullptr) Command_MoveBounce(self, Bool(args, 0), Bool(args, 1));
}

void F_ActionPath(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  // The script's order differs from StartPath's: argument 3 goes in fifth place and argument 2
  // last. The third and fourth values are fixed at 1 and 0.
  if (self != nullptr) self->StartPath(Int(args, 0), Float(args, 1), 1.0f, 0.0f, Bool(args, 3), Int(args, 2));
}

void F_ActionPathEnd(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue*) {
  // There is no separate stop call. The path is replaced by index -1 at speed 0.
  if (self != nullptr) self->StartPath(-1, 0.0f, 1.0f, 0.0f, true, 0);
}

void F_ActionPathPosition(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self != nullptr) self->ChangePathPosition(Relative(Float(args, 0), self->m_pathPosition));
}

void F_ActionPathSpeed(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self != nullptr) self->ChangePathSpeed(Relative(Float(args, 0), self->m_pathSpeed));
}

// One planned step towards the goal; any instance of any object can be in the way.
void F_ActionLinearStep(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  // The goal follows the relative flag, while the step size in argument 2 does not.
  // F_ActionPotentialStep below treats both the same way.
  if (self == nullptr) return;
  Motion_LinearStep(self, RelX(self, Float(args, 0)), RelY(self, Float(args, 1)), Float(args, 2), kFilterAll,
                    Bool(args, 3));
}
// The last argument counts as true only when its whole number is above zero, so -1 means false
// here. F_ActionLinearStep leaves that decision to Arg_GetBool.
void F_ActionPotentialStep(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self == nullptr) return;
  Motion_PotentialStep(self, RelX(self, Float(args, 0)), RelY(self, Float(args, 1)), Float(args, 2), kFilterAll,
                       Int(args, 3) > 0);
}

// ---- Instances and objects --------------------------------------------------------------------

void F_ActionKillObject(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue*) { Action_KillObject(self); }

// Works without a calling instance, in which case the coordinates are absolute.
void F_ActionCreateObject(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  Command_Create(Int(args, 0), RelX(self, Float(args, 1)), RelY(self, Float(args, 2)));
}

// The new instance gets its motion before its Create event runs.
void F_ActionCreateObjectMotion(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  const int32_t object = Int(args, 0);
  // The object is checked first because the instance returned by CreateInstance is used at once.
  // The error is not fatal, and the script goes on without a new instance.
  if (!Object_Exists(object)) {
    Error_Report(Command_ErrorText("Creating instance for non-existing object: ", object), false);
    return;
  }
  if (g_RunRoom == nullptr) return;
  // The room's CreateInstance is used instead of Command_Create because speed and direction have
  // to be set between making the instance and its Create event. That is why this body raises the
  // event itself.
  CInstance* const instance = g_RunRoom->CreateInstance(RelX(self, Float(args, 1)), RelY(self, Float(args, 2)), object);
  instance->ChangeSpeed(Float(args, 3));
  instance->ChangeDirection(Float(args, 4));
  // The new instance is both self and other in its Create event, so the caller is not reachable
  // there as other. The done mark is set only after the event has returned.
  Perform_Event(instance, instance, EVENT_CREATE, 0);
  instance->m_createDone = true;
}

// Creates one of up to four objects, picked at random from those that exist. If none of the four
// exists, nothing is created, nothing is drawn and no error is reported.
void F_ActionCreateObjectRandom(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  const int32_t objects[4] = {Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3)};
  bool any = false;
  for (const int32_t object : objects) any = any || Object_Exists(object);
  if (!any) return;
  // The check above guarantees that this loop can end. The pick is made among places, not objects:
  // with 3, -1, 3 and 7, where only 3 and 7 exist, object 3 comes up twice as often as 7.
  uint32_t pick = Random_Int(4);
  while (!Object_Exists(objects[pick])) pick = Random_Int(4);
  Command_Create(objects[pick], RelX(self, Float(args, 4)), RelY(self, Float(args, 5)));
}

void F_ActionChangeObject(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  Command_ChangeObject(self, Int(args, 0), Bool(args, 1));
}

void F_ActionKillPosition(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  Command_PositionDestroy(RelX(self, Float(args, 0)), RelY(self, Float(args, 1)));
}

// ---- Sprites ----------------------------------------------------------------------------------

void F_ActionSetSprite(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self == nullptr) return;
  Command_SetSprite(self, Int(args, 0));
  const float scale = Float(args, 1);
  // A scale of zero or less keeps both current scales. The sprite has been changed by then either
  // way.
  if (scale <= 0.0f) return;
  self->ChangeImageXScale(scale);
  self->ChangeImageYScale(scale);
}

void F_ActionSpriteSet(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self == nullptr) return;
  Command_SetSprite(self, Int(args, 0));
  const float subimage = Float(args, 1);
  // A negative subimage, such as -1, keeps the current image index, so the animation carries on
  // from where it was. The speed is set in both cases.
  if (subimage >= 0.0f) self->m_imageIndex = subimage;
  self->m_imageSpeed = Float(args, 2);
}

void F_ActionSpriteTransform(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self == nullptr) return;
  const float xscale = Float(args, 0);
  const float yscale = Float(args, 1);
  // Mirroring is done through the sign of the scale: 1 flips x, 2 flips y, 3 flips both and other
  // values flip nothing. Scales of 2 and 1 with mirror 3 become -2 and -1. The angle comes before
  // the mirror in the argument list.
  const int32_t mirror = Int(args, 3);
  self->ChangeImageXScale(mirror == 1 || mirror == 3 ? -xscale : xscale);
  self->ChangeImageYScale(mirror == 2 || mirror == 3 ? -yscale : yscale);
  self->ChangeImageAngle(Float(args, 2));
}

void F_ActionSpriteColour(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self == nullptr) return;
  // The colour is read as a signed number and kept bit for bit, so -1 is stored as 0xFFFFFFFF.
  self->m_imageBlend = static_cast<uint32_t>(Int(args, 0));
  self->m_imageAlpha = Float(args, 1);
}

// ---- Rooms and game ---------------------------------------------------------------------------

void F_ActionAnotherRoom(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Command_RoomGoto(Int(args, 0));
}
void F_ActionCurrentRoom(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Command_RoomRestart(); }
void F_ActionPreviousRoom(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Command_RoomPrevious(); }
void F_ActionNextRoom(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Command_RoomNext(); }

// Only compares indices and changes nothing. If the running room is both the first and the last,
// this test and the next one both answer false.
void F_ActionIfPreviousRoom(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetBool(result, g_RunRoomIndex != Room_First());
}
void F_ActionIfNextRoom(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetBool(result, g_RunRoomIndex != Room_Last());
}
// Stores a request in NewRoom and returns, so the script that called it goes on with its next
// statement. Restarting the game below works the same way.
void F_ActionEndGame(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { NewRoom = kNewRoomEndGame; }
void F_ActionRestartGame(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { NewRoom = kNewRoomRestartGame; }

void F_ActionSaveGame(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Game_Save(Arg_GetString(args, 0));
}
void F_ActionLoadGame(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Game_Load(Arg_GetString(args, 0));
}

// ---- Alarms and timelines ---------------------------------------------------------------------

// A script's alarm number outside the instance's alarms sets nothing (and reads nothing).
void F_ActionSetAlarm(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  const int32_t steps = Int(args, 0);
  const int32_t alarm = Int(args, 1);
  // The number comes straight from the script, so it is checked before ReadAlarm as well as before
  // WriteAlarm.
  if (self == nullptr || alarm < 0 || alarm >= CInstance::kAlarmCount) return;
  int32_t value = steps;
  const int32_t current = self->ReadAlarm(alarm);
  // Only an alarm at zero or above is added to. With 30 steps, an alarm at 10 becomes 40, but one
  // at -1 becomes 30 and not 29. The sum is formed in 64 bits because two int32 values can
  // overflow.
  if (g_ArgumentRelative && current >= 0) value = static_cast<int32_t>(int64_t(value) + current);
  self->WriteAlarm(alarm, value);
}

void F_ActionSleep(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const double milliseconds = Arg_GetReal(args, 0);
  // Drawing has to come before the wait, or the fresh picture would not be there during the pause.
  if (Bool(args, 1)) DrawRoom();
  // Milliseconds are turned into whole microseconds, rounded to the nearest: 250 becomes 250000,
  // and 0.5 becomes 500.
  Timing_Sleep(Real_TruncateToInt32(std::nearbyint(milliseconds * 1000.0)));
}

// Picks a timeline and starts it at the given position. Speed and looping stay as they were, and
// the position is absolute whatever the relative flag says.
void F_ActionSetTimeline(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self == nullptr) return;
  self->m_timelineIndex = Int(args, 0);
  self->m_timelinePosition = Float(args, 1);
  self->m_timelineRunning = true;
}

void F_ActionSetTimelinePosition(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self != nullptr) self->m_timelinePosition = Relative(Float(args, 0), self->m_timelinePosition);
}

void F_ActionSetTimelineSpeed(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self != nullptr) self->m_timelineSpeed = Relative(Float(args, 0), self->m_timelineSpeed);
}

void F_ActionTimelineSet(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue* args) {
  if (self == nullptr) return;
  self->m_timelineIndex = Int(args, 0);
  self->m_timelinePosition = Float(args, 1);
  // The argument is inverted: 0 starts the timeline, and any other value leaves it standing at the
  // given position. Looping needs exactly 1.
  self->m_timelineRunning = Int(args, 2) == 0;
  self->m_timelineLoop = Int(args, 3) == 1;
}

void F_ActionTimelineStart(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue*) {
  if (self != nullptr) self->m_timelineRunning = true;
}
void F_ActionTimelinePause(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue*) {
  if (self != nullptr) self->m_timelineRunning = false;
}
// Unlike a pause, a stop also rewinds, so a later start begins at 0. The timeline index is kept,
// which lets action_timeline_start run the same timeline again.
void F_ActionTimelineStop(ScriptValue&, CInstance* self, CInstance*, int, ScriptValue*) {
  if (self == nullptr) return;
  self->m_timelinePosition = 0.0f;
  self->m_timelineRunning = false;
}

// ---- Tests ------------------------------------------------------------------------------------

bool PlaceEmptyFor(CInstance* self, ScriptValue* args) {
  // Without an instance the place counts as empty, so action_if_empty answers true and
  // action_if_collision, its exact negation, answers false.
  if (self == nullptr) return true;
  const float x = RelX(self, Float(args, 0));
  const float y = RelY(self, Float(args, 1));
  // Argument 2 chooses which collision test decides. Only 0 selects the first one.
  return Int(args, 2) == 0 ? Command_PlaceFree(self, x, y) : Command_PlaceEmpty(self, x, y);
}

void F_ActionIfEmpty(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  SetBool(result, PlaceEmptyFor(self, args));
}
void F_ActionIfCollision(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  SetBool(result, !PlaceEmptyFor(self, args));
}

// Passes the value on with its kind unchanged instead of turning it into 1 or 0, so judging
// whether it is true is left to the caller.
void F_ActionIf(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) { result = args[0]; }

// Operation 1 is less than, 2 greater than, anything else equal.
bool Compare(double value, double against, int32_t operation) {
  if (operation == 1) return value < against;
  if (operation == 2) return value > against;
  // Exact equality without a tolerance, so a health built up from fractions can miss the limit by
  // a rounding error. Unknown operation codes end here too.
  return value == against;
}

void F_ActionIfNumber(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t count = Command_InstanceNumber(Int(args, 0));
  SetBool(result, Compare(count, Arg_GetReal(args, 1), Int(args, 2)));
}

void F_ActionIfObject(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  // The object to look for is argument 0, and the coordinates follow it. Without an instance the
  // answer is false.
  SetBool(result, self != nullptr &&
                      Command_PlaceMeeting(self, RelX(self, Float(args, 1)), RelY(self, Float(args, 2)), Int(args, 0)));
}

// A chance of one in sides, drawn once among sides x 1000 values.
void F_ActionIfDice(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const double sides = Arg_GetReal(args, 0);
  // Written as a negation so that NaN takes this branch along with one side or fewer. The answer
  // is then true, and no random number is drawn.
  if (!(sides > 1.0)) {
    SetBool(result, true);
    return;
  }
  // Scaling is what makes fractional sides work: 6 sides win on 1000 of 6000 values, and 2.5 sides
  // on 1000 of 2500, a chance of 0.4.
  const double scaled = std::nearbyint(sides * kDiceScale);
  // Converting a double beyond the int32 range is undefined, so large values, infinity included,
  // are capped first. From about 2.1 million sides upwards the chance no longer falls.
  const int32_t n = scaled < 2147483647.0 ? static_cast<int32_t>(scaled) : 2147483647;
  SetBool(result, Random_Int(n) < static_cast<uint32_t>(kDiceScale));
}

void F_ActionIfMouse(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t button = Int(args, 0);
  // For a single button a release counts as well as being held, so a click that has just ended is
  // still seen. Any other number, 0 included, asks the opposite question: whether none of the
  // three buttons is held.
  if (button >= 1 && button <= 3) {
    SetBool(result, IO_MouseButtonDown(button, 0) || IO_MouseButtonReleased(button, 0));
    return;
  }
  bool anyHeld = false;
  for (int32_t b = 1; b <= 3; ++b) anyHeld = anyHeld || IO_MouseButtonDown(b, 0);
  SetBool(result, !anyHeld);
}

bool AlignedTo(double value, double snap) {
  // A snap of zero or less, or NaN, switches the test off for that axis and avoids a division by
  // zero.
  if (!(snap > 0.0)) return true;
  // Measures the distance to the nearest multiple, on either side. With snap 32, 63.9995 is 0.0005
  // from 64 and passes, while 33 is 1 away from 32 and fails. The tolerance absorbs small float
  // errors in positions.
  return std::fabs(value - std::nearbyint(value / snap) * snap) < 0.001;
}

void F_ActionIfAligned(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  const double hsnap = Arg_GetReal(args, 0);
  const double vsnap = Arg_GetReal(args, 1);
  // Both axes have to pass. A snap of 0 on one of them leaves the decision to the other.
  SetBool(result, self != nullptr && AlignedTo(self->m_x, hsnap) && AlignedTo(self->m_y, vsnap));
}

// -1, 0 or 1 from the texts as unsigned bytes; 1 when either has no text.
double CompareTexts(const ScriptValue& a, const ScriptValue& b) {
  // The same pointer means the same text, so no characters are read. Two null pointers also count
  // as equal here, before the null test below could call them different.
  if (a.str == b.str) return 0.0;
  const char* const ta = ScriptValue_GetStringText(&a);
  const char* const tb = ScriptValue_GetStringText(&b);
  if (ta == nullptr || tb == nullptr) return 1.0;
  const int c = std::strcmp(ta, tb);
  return c < 0 ? -1.0 : c > 0 ? 1.0 : 0.0;
}

void F_ActionIfVariable(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const ScriptValue& a = args[0];
  const ScriptValue& b = args[1];
  // The kinds must match before the values are looked at. After a mismatch the answer is false for
  // every operation, equality included, and the script runs on.
  if (a.Kind() != b.Kind()) {
    Error_Report("Cannot compare arguments.", false);
    SetBool(result, false);
    return;
  }
  // Both kinds of comparison are reduced to one signed number, so a single switch serves them. For
  // 3 against 5 it is -2, which makes operations 1 and 3 true and the others false. For texts only
  // the sign carries meaning.
  const double d = a.Kind() == VALUE_STRING ? CompareTexts(a, b) : ScriptValue_GetReal(&a) - ScriptValue_GetReal(&b);
  switch (Int(args, 2)) {
    case 1:
      SetBool(result, d < 0.0);
      return;
    case 2:
      SetBool(result, d > 0.0);
      return;
    case 3:
      SetBool(result, d <= 0.0);
      return;
    case 4:
      SetBool(result, d >= 0.0);
      return;
    default:
      SetBool(result, d == 0.0);
      return;
  }
}

void F_ActionIfScore(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetBool(result, Compare(g_RunGlobals.score, Arg_GetReal(args, 0), Int(args, 1)));
}
void F_ActionIfLife(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  // The limit is read as a whole number here, while the score and health tests take it as a real.
  SetBool(result, Compare(g_RunGlobals.lives, Int(args, 0), Int(args, 1)));
}
void F_ActionIfHealth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetBool(result, Compare(g_RunGlobals.health, Arg_GetReal(args, 0), Int(args, 1)));
}

// ---- Code -------------------------------------------------------------------------------------

// Arguments 1..5 go to the script as counted copies, which the run releases.
void F_ActionExecuteScript(ScriptValue& result, CInstance* self, CInstance* other, int, ScriptValue* args) {
  ScriptValue copies[kExecuteScriptArguments];
  for (int i = 0; i < kExecuteScriptArguments; ++i) {
    // Each slot is made a valid undefined value before the assignment, which may need to look at
    // what its target held before.
    copies[i].i64 = 0;
    copies[i].flags = 0;
    copies[i].kind = VALUE_UNDEFINED;
    // Argument 0 is the script's index, so the values are shifted by one: args[1] becomes the
    // script's first argument. The script is passed five even if the call gave fewer.
    copies[i] = args[i + 1];
  }
  // The block only points at the local array, so the copies have to stay alive until Script_Run
  // returns. Freeing them is therefore the last step.
  ScriptArgumentBlock block = {kExecuteScriptArguments, copies};
  Script_Run(Int(args, 0), self, other, kExecuteScriptArguments, &result, &block);
  for (ScriptValue& copy : copies) ScriptValue_FreeToUndefined(&copy);
}

// ---- Score, lives and health ------------------------------------------------------------------

void F_ActionSetScore(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // A relative score drops the fraction of the old value: 10.7 plus 5 gives 15. The 64-bit sum
  // cannot overflow, and it is cut to 32 bits when stored.
  const int64_t score = int64_t(Int(args, 0)) + (g_ArgumentRelative ? static_cast<int64_t>(g_RunGlobals.score) : 0);
  g_RunGlobals.score = static_cast<double>(static_cast<int32_t>(score));
}

// The No More Lives event runs only on the step from above zero to zero or below.
void F_ActionSetLife(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Kept from before the write, since the event depends on the step between old and new. Going
  // from 1 to 0 raises it, going from 0 to -1 does not.
  const double old = g_RunGlobals.lives;
  const int64_t lives = int64_t(Int(args, 0)) + (g_ArgumentRelative ? static_cast<int64_t>(old) : 0);
  g_RunGlobals.lives = static_cast<double>(static_cast<int32_t>(lives));
  // The new count is stored before the event runs, so its handlers read the new lives and can set
  // them again.
  if (old > 0.0 && g_RunGlobals.lives <= 0.0) Perform_Event_All(EVENT_OTHER, kOtherNoMoreLives);
}

void F_ActionSetHealth(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const double old = g_RunGlobals.health;
  // Health stays a real and keeps its fractions, unlike score and lives: 50.5 with a relative -0.5
  // gives 50. The event below follows the same crossing rule as the one for lives.
  g_RunGlobals.health = Arg_GetReal(args, 0) + (g_ArgumentRelative ? old : 0.0);
  if (old > 0.0 && g_RunGlobals.health <= 0.0) Perform_Event_All(EVENT_OTHER, kOtherNoMoreHealth);
}

// A missing text becomes an empty one, so the captions are never assigned a null pointer.
const char* TextOr(const char* text) { return text != nullptr ? text : ""; }

// The arguments come in pairs of a show flag and its caption, for score, lives and health in that
// order. All six settings are replaced on each call, so one that should stay has to be passed
// again.
void F_ActionSetCaption(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  g_RunGlobals.showScore = Bool(args, 0);
  g_RunGlobals.captionScore = TextOr(Arg_GetString(args, 1));
  g_RunGlobals.showLives = Bool(args, 2);
  g_RunGlobals.captionLives = TextOr(Arg_GetString(args, 3));
  g_RunGlobals.showHealth = Bool(args, 4);
  g_RunGlobals.captionHealth = TextOr(Arg_GetString(args, 5));
  g_CaptionInUse = true;
}

void F_ActionHighscoreClear(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Highscore_Clear(); }

// ---- The registration table -------------------------------------------------------------------

struct Registration {
  // The name scripts call. Two rows may share one body, as the color and colour spellings do.
  const char* name;
  BuiltinFunctionBody body;
  // ROW writes the same number here and into the padding wrapper, so the registered count and the
  // padded count cannot drift apart.
  int argc;
};

// Every body reads its registered arguments by position; a shorter call gets them padded.
#define ROW(name, body, argc) \
  { name, Function_Padded<body, argc>, argc }

// A row's count must cover the highest position its body reads: F_ActionSetCaption reads up to
// args[5], so its row says 6. Rows with F_ActionEmpty keep a name callable without any effect.
// Bodies not defined above, such as the drawing and particle ones, come from the included headers.
constexpr Registration kActions[] = {
    ROW("action_path_old", F_ActionEmpty, 3),
    ROW("action_set_sprite", F_ActionSetSprite, 2),
    ROW("action_draw_font", F_ActionEmpty, 1),
    ROW("action_draw_font_old", F_ActionEmpty, 6),
    ROW("action_fill_color", F_ActionEmpty, 1),
    ROW("action_fill_colour", F_ActionEmpty, 1),
    ROW("action_line_color", F_ActionEmpty, 1),
    ROW("action_line_colour", F_ActionEmpty, 1),
    ROW("action_highscore", F_ActionEmpty, 0),
    ROW("action_set_relative", F_ActionSetRelative, 1),
    ROW("action_move", F_ActionMove, 2),
    ROW("action_set_motion", F_ActionSetMotion, 2),
    ROW("action_set_hspeed", F_ActionSetHSpeed, 1),
    ROW("action_set_vspeed", F_ActionSetVSpeed, 1),
    ROW("action_set_gravity", F_ActionSetGravity, 2),
    ROW("action_set_friction", F_ActionSetFriction, 1),
    ROW("action_move_point", F_ActionMovePoint, 3),
    ROW("action_move_to", F_ActionMoveTo, 2),
    ROW("action_move_start", F_ActionMoveStart, 0),
    ROW("action_move_random", F_ActionMoveRandom, 2),
    ROW("action_snap", F_ActionSnap, 2),
    ROW("action_wrap", F_ActionWrap, 1),
    ROW("action_reverse_xdir", F_ActionReverseXDir, 0),
    ROW("action_reverse_ydir", F_ActionReverseYDir, 0),
    ROW("action_move_contact", F_ActionMoveContact, 3),
    ROW("action_bounce", F_ActionBounce, 2),
    ROW("action_path", F_ActionPath, 4),
    ROW("action_path_end", F_ActionPathEnd, 0),
    ROW("action_path_position", F_ActionPathPosition, 1),
    ROW("action_path_speed", F_ActionPathSpeed, 1),
    ROW("action_linear_step", F_ActionLinearStep, 4),
    ROW("action_potential_step", F_ActionPotentialStep, 4),
    ROW("action_kill_object", F_ActionKillObject, 0),
    ROW("action_create_object", F_ActionCreateObject, 3),
    ROW("action_create_object_motion", F_ActionCreateObjectMotion, 5),
    ROW("action_create_object_random", F_ActionCreateObjectRandom, 6),
    ROW("action_change_object", F_ActionChangeObject, 2),
    ROW("action_kill_position", F_ActionKillPosition, 2),
    ROW("action_sprite_set", F_ActionSpriteSet, 3),
    ROW("action_sprite_transform", F_ActionSpriteTransform, 4),
    ROW("action_sprite_color", F_ActionSpriteColour, 2),
    ROW("action_sprite_colour", F_ActionSpriteColour, 2),
    ROW("action_sound", F_ActionSound, 2),
    ROW("action_end_sound", F_ActionEndSound, 1),
    ROW("action_if_sound", F_ActionIfSound, 1),
    ROW("action_another_room", F_ActionAnotherRoom, 1),
    ROW("action_current_room", F_ActionCurrentRoom, 0),
    ROW("action_previous_room", F_ActionPreviousRoom, 0),
    ROW("action_next_room", F_ActionNextRoom, 0),
    ROW("action_if_previous_room", F_ActionIfPreviousRoom, 0),
    ROW("action_if_next_room", F_ActionIfNextRoom, 0),
    ROW("action_set_alarm", F_ActionSetAlarm, 2),
    ROW("action_sleep", F_ActionSleep, 2),
    ROW("action_set_timeline", F_ActionSetTimeline, 2),
    ROW("action_set_timeline_position", F_ActionSetTimelinePosition, 1),
    ROW("action_set_timeline_speed", F_ActionSetTimelineSpeed, 1),
    ROW("action_timeline_set", F_ActionTimelineSet, 4),
    ROW("action_timeline_start", F_ActionTimelineStart, 0),
    ROW("action_timeline_pause", F_ActionTimelinePause, 0),
    ROW("action_timeline_stop", F_ActionTimelineStop, 0),
    ROW("action_message", F_ActionMessage, 1),
    ROW("action_show_info", F_ActionShowInfo, 0),
    ROW("action_show_video", F_ActionShowVideo, 3),
    ROW("action_end_game", F_ActionEndGame, 0),
    ROW("action_restart_game", F_ActionRestartGame, 0),
    ROW("action_save_game", F_ActionSaveGame, 1),
    ROW("action_load_game", F_ActionLoadGame, 1),
    ROW("action_replace_sprite", F_ActionReplaceSprite, 3),
    ROW("action_replace_sound", F_ActionReplaceSound, 2),
    ROW("action_replace_background", F_ActionReplaceBackground, 2),
    ROW("action_if_empty", F_ActionIfEmpty, 3),
    ROW("action_if_collision", F_ActionIfCollision, 3),
    ROW("action_if", F_ActionIf, 1),
    ROW("action_if_number", F_ActionIfNumber, 3),
    ROW("action_if_object", F_ActionIfObject, 3),
    ROW("action_if_question", F_ActionIfQuestion, 1),
    ROW("action_if_dice", F_ActionIfDice, 1),
    ROW("action_if_mouse", F_ActionIfMouse, 1),
    ROW("action_if_aligned", F_ActionIfAligned, 2),
    ROW("action_execute_script", F_ActionExecuteScript, 6),
    ROW("action_inherited", F_EventInherited, 0),
    ROW("action_if_variable", F_ActionIfVariable, 3),
    ROW("action_draw_variable", F_ActionDrawVariable, 3),
    ROW("action_set_score", F_ActionSetScore, 1),
    ROW("action_if_score", F_ActionIfScore, 2),
    ROW("action_draw_score", F_ActionDrawScore, 3),
    ROW("action_highscore_show", F_ActionHighscoreShow, 11),
    ROW("action_highscore_clear", F_ActionHighscoreClear, 0),
    ROW("action_set_life", F_ActionSetLife, 1),
    ROW("action_if_life", F_ActionIfLife, 2),
    ROW("action_draw_life", F_ActionDrawLife, 3),
    ROW("action_draw_life_images", F_ActionDrawLifeImages, 3),
    ROW("action_set_health", F_ActionSetHealth, 1),
    ROW("action_if_health", F_ActionIfHealth, 2),
    ROW("action_draw_health", F_ActionDrawHealth, 6),
    ROW("action_set_caption", F_ActionSetCaption, 6),
    ROW("action_partsyst_create", F_ActionPartSystCreate, 1),
    ROW("action_partsyst_destroy", F_ActionPartSystDestroy, 0),
    ROW("action_partsyst_clear", F_ActionPartSystClear, 0),
    ROW("action_parttype_create_old", F_ActionPartTypeCreateOld, 6),
    ROW("action_parttype_create", F_ActionPartTypeCreate, 6),
    ROW("action_parttype_color", F_ActionPartTypeColour, 6),
    ROW("action_parttype_colour", F_ActionPartTypeColour, 6),
    ROW("action_parttype_life", F_ActionPartTypeLife, 3),
    ROW("action_parttype_speed", F_ActionPartTypeSpeed, 6),
    ROW("action_parttype_gravity", F_ActionPartTypeGravity, 3),
    ROW("action_parttype_secondary", F_ActionPartTypeSecondary, 5),
    ROW("action_partemit_create", F_ActionPartEmitCreate, 6),
    ROW("action_partemit_destroy", F_ActionPartEmitDestroy, 1),
    ROW("action_partemit_burst", F_ActionPartEmitBurst, 3),
    ROW("action_partemit_stream", F_ActionPartEmitStream, 3),
    ROW("action_cd_play", F_ActionCdPlay, 2),
    ROW("action_cd_stop", F_ActionCdStop, 0),
    ROW("action_cd_pause", F_ActionCdPause, 0),
    ROW("action_cd_resume", F_ActionCdResume, 0),
    ROW("action_cd_present", F_ActionCdPresent, 0),
    ROW("action_cd_playing", F_ActionCdPlaying, 0),
    ROW("action_set_cursor", F_ActionSetCursor, 2),
    ROW("action_webpage", F_ActionWebpage, 1),
    ROW("action_draw_sprite", F_ActionDrawSprite, 4),
    ROW("action_draw_background", F_ActionDrawBackground, 4),
    ROW("action_draw_text", F_ActionDrawText, 3),
    ROW("action_draw_text_transformed", F_ActionDrawTextTransformed, 6),
    ROW("action_draw_rectangle", F_ActionDrawRectangle, 5),
    ROW("action_draw_gradient_hor", F_ActionDrawGradientHor, 6),
    ROW("action_draw_gradient_vert", F_ActionDrawGradientVert, 6),
    ROW("action_draw_ellipse", F_ActionDrawEllipse, 5),
    ROW("action_draw_ellipse_gradient", F_ActionDrawEllipseGradient, 6),
    ROW("action_draw_line", F_ActionDrawLine, 4),
    ROW("action_draw_arrow", F_ActionDrawArrow, 5),
    ROW("action_color", F_ActionColour, 1),
    ROW("action_colour", F_ActionColour, 1),
    ROW("action_font", F_ActionFont, 2),
    ROW("action_fullscreen", F_ActionFullscreen, 1),
    ROW("action_snapshot", F_ActionSnapshot, 1),
    ROW("action_effect", F_ActionEffect, 6),
};

#undef ROW

}  // namespace

// Resets the particle actions' state before the functions are registered, then adds the rows in
// table order. A new action needs only a body and a row, as this loop picks it up by itself.
void InitActionFunctions() {
  ActionParticles_Reset();
  for (const Registration& row : kActions) Code_Function_Add(row.name, row.body, row.argc);
}
