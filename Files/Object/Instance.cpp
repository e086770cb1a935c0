/*
 * Holds the behaviour of one game instance: its motion, path following, sprite and collision box,
 * physics body, copying and save record, along with the room's depth-ordered instance list.
 * Changes that affect the box only mark it dirty, and it is recomputed when a hit test, a save or
 * GetBoundingBox needs it. Hit tests go from cheap to costly: box against shape first, then the
 * mask's pixels or the skeleton. Motion is stored twice, as speed with direction and as hspeed
 * with vspeed, and writing one pair derives the other. Changing the object takes two steps:
 * ChangeObject swaps it and queues the instance, and RelinkObjectLists moves it between the lists.
 */
#include "Files/Code/Instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Console.h"
#include "Files/Code/VariableList.h"
#include "Files/Debug/Profiler.h"
#include "Files/Object/Collision.h"
#include "Files/Object/CoreServices.h"
#include "Files/Object/Object.h"
#include "Files/Options/GameOptions.h"
#include "Files/Path/Path.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/SaveStream.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Skeleton.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteMask.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Startup.h"
#include "Platform/Saturate.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Motion values this close to a whole number are taken as that number, so that a direction of
// 90 gives an hspeed of exactly 0 rather than the cosine's tiny remainder.
constexpr double kSnapDistance = 0.0001;
// The profiler's engine scopes of the instance code.
constexpr int kScopeCollisionInstance = 1;
constexpr int kScopeBoundingBox = 2;

// Pulls a value onto its nearest whole number if it lies closer than kSnapDistance and otherwise
// leaves it alone: 89.99996 becomes 90, while 89.9998 stays.
double Snap(double value) {
  const double whole = std::round(value);
  // + 0.0 turns a snapped -0 into 0, which is what the value means.
  return std::fabs(value - whole) < kSnapDistance ? whole + 0.0 : value;
}

// Whole pixels of a coordinate: to the nearest with halves to even, or toward zero in the
// spatial-index mode. Values beyond the int32 range saturate and NaN gives 0, so no conversion
// is ever undefined.
int32_t ClampToInt32(double value) {
  // NaN also fails both range tests below, so without this line it would reach the cast, which is
  // undefined for it.
  if (!(value == value)) return 0;
  if (value <= -2147483648.0) return INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// Relies on the default floating-point rounding mode, in which nearbyint sends halves to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double value) { return ClampToInt32(std::nearbyint(value)); }

bool SpatialMode() { return Option_IsSet(OPTION_SPATIAL_INDEX_COLLISIONS); }

// The two modes differ for 2.7, which truncates to 2 and rounds to 3, and for -2.7, which gives -2
// or -3.
int32_t ToPixel(double value, bool truncate) { return truncate ? ClampToInt32(value) : RoundHalfEven(value); }

// The fraction of an image index is progress within a frame, so 3.9 is still frame 3.
int32_t TruncateFrame(float imageIndex) { return ClampToInt32(imageIndex); }

// A sprite that has frames (a sprite without any collides with nothing).
const CSprite* SpriteWithFrames(int32_t index) {
  // An index without a sprite gives null as well, so callers need a single test for both cases.
  const CSprite* const sprite = Sprite_Data(index);
  return sprite != nullptr && sprite->frameCount != 0 ? sprite : nullptr;
}

// Opens a profiler scope for the lifetime of a local variable, so the early returns of the timed
// methods close it too.
class ProfilerScope {
 public:
  explicit ProfilerScope(int id) {
    if (Profiler::IsRunning()) Profiler::Push(Profiler::kEngineScope, id);
  }
  ~ProfilerScope() { Profiler::PopIfActive(); }
  // A copy would pop the same scope a second time, so copying is ruled out.
  ProfilerScope(const ProfilerScope&) = delete;
  ProfilerScope& operator=(const ProfilerScope&) = delete;
};

// ---- Typed items of the save record ----

// Reads the record's typed items; once one is missing (the stream ended) the reader keeps that
// failure and every later item reads as 0.
class RecordReader {
 public:
  explicit RecordReader(IBuffer* buffer) : m_buffer(buffer) {}

  int32_t S32() { return Item(SaveStream_ReadS32); }
  uint32_t U32() { return Item(SaveStream_ReadU32); }
  float F32() { return Item(SaveStream_ReadF32); }
  // A flag takes up a whole 32-bit item; any value but 0 counts as set, and after a failure it
  // reads as false.
  bool Flag() { return S32() != 0; }
  bool Ok() const { return m_ok; }
  void Fail() { m_ok = false; }

 private:
  // The read function passed in fixes T, which lets the typed readers share one failure path.
  // After the first failure the buffer is not touched again, and whatever the failed read left in
  // the value is put back to zero.
  template <typename T>
  T Item(bool (*read)(IBuffer*, T*)) {
    T value{};
    if (m_ok && !read(m_buffer, &value)) {
      m_ok = false;
      value = T{};
    }
    return value;
  }

  IBuffer* m_buffer;
  bool m_ok = true;
};

}  // namespace

// ---- Construction ---------------------------------------------------------------------------

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool registerWithObject)
    : QXObjectBase(Instance_VariableSlotCount(), VALUE_UNSET) {
  World_InstallCoreServicesOnce();
  // The defaults reset the list links, so they must come before AssignObject, which can mark the
  // box dirty and hand the instance to the collision code.
  InitDefaults(0.0f, 0.0f);
  // The object's properties are taken while the position is still 0, as every creator expects.
  AssignObject(objectIndex, registerWithObject);
  m_x = m_xstart = m_xprevious = x;
  m_y = m_ystart = m_yprevious = y;
  // In both constructors the id is in place before Register is called; keep that order.
  m_id = id;
  Register();
  if (g_ObjectModelMode) JS_AddInstanceBuiltins(this);
  SetKind(OBJECT_INSTANCE);
}

// Makes an instance at 0, 0 with a number of variable slots chosen by the caller. It takes the
// object's properties without joining the object's instance list, and unlike the other constructor
// it adds no built-ins in object-model mode.
CInstance::CInstance(int32_t id, int32_t objectIndex, int slotCount) : QXObjectBase(slotCount, VALUE_UNSET) {
  World_InstallCoreServicesOnce();
  InitDefaults(0.0f, 0.0f);
  AssignObject(objectIndex, false);
  m_id = id;
  Register();
  SetKind(OBJECT_INSTANCE);
}

// Ends the ties to the object's list, the physics world and the skeleton. Each pointer is cleared
// once its tie is gone, so a second call has no object to leave and no skeleton to free again.
void CInstance::LeaveWorld() {
  if (m_object != nullptr) m_object->RemoveInstance(this);
  m_object = nullptr;
  Object_EventsChanged();
  PhysicsObject_Destroy(this);
  Skeleton_DestroyInstance(m_skeleton);
  m_skeleton = nullptr;
}

void CInstance::InitDefaults(float x, float y) {
  m_collisionPassStamp = -1;
  m_movedLink.Reset();
  m_dirtyLink.Reset();
  m_withLink.Reset();
  // Each link points back to its owner, so code walking one of these lists can get from the link
  // to the instance.
  m_movedLink.instance = m_dirtyLink.instance = m_withLink.instance = this;
  m_creationSerial = g_InstanceSerial;
  m_x = m_xstart = m_xprevious = x;
  m_y = m_ystart = m_yprevious = y;
  // Alarms start at -1, which is also what ReadAlarm gives for an index out of range.
  for (int32_t& alarm : m_alarm) alarm = -1;
}

// ---- Setters -----------------------------------------------------------------------------------

void CInstance::MarkBoxDirty() {
  // The flag makes the next reader recompute the box, and the call tells the collision code that
  // what it knows of this instance is stale. Code that writes a position, scale, angle or mask
  // field directly has to do both itself.
  m_boxDirty = true;
  Collision_SetDirty(this);
}

// The exact comparison saves a recompute when a script assigns the position the instance already
// has. A NaN coordinate never equals itself, so it marks the box on every call.
void CInstance::MoveTo(float x, float y) {
  if (x == m_x && y == m_y) return;
  m_x = x;
  m_y = y;
  MarkBoxDirty();
}

void CInstance::ChangeImageXScale(float scale) {
  if (scale == m_imageXScale) return;
  m_imageXScale = scale;
  MarkBoxDirty();
}

void CInstance::ChangeImageYScale(float scale) {
  if (scale == m_imageYScale) return;
  m_imageYScale = scale;
  MarkBoxDirty();
}

// The angle is stored unwrapped. An angle of 360 therefore takes the rotated branch of
// Compute_BoundingBox, which treats only exactly 0 as unrotated.
void CInstance::ChangeImageAngle(float degrees) {
  if (degrees == m_imageAngle) return;
  m_imageAngle = degrees;
  MarkBoxDirty();
}

void CInstance::ChangeMaskIndex(int32_t mask) {
  if (mask == m_maskIndex) return;
  m_maskIndex = mask;
  MarkBoxDirty();
}

// There is no early return for an unchanged index, so setting the same sprite again discards its
// skeleton and makes a new one.
void CInstance::ChangeSpriteIndex(int32_t sprite) {
  m_spriteIndex = sprite;
  int32_t frames = 0;
  if (const CSprite* const data = Sprite_Data(sprite)) {
    frames = data->frameCount;
    Skeleton_DestroyInstance(m_skeleton);
    m_skeleton = nullptr;
    // Creates the new skeleton at once if the sprite has one. GetSkeleton reads m_spriteIndex and
    // returns an existing skeleton untouched, so the index must be set and the old skeleton
    // cleared before this call.
    GetSkeleton();
  }
  // A frame the new sprite does not have starts the animation over: going to a sprite of 4 frames,
  // index 5 becomes 0 and index 2 is kept.
  if (TruncateFrame(m_imageIndex) >= frames) m_imageIndex = 0.0f;
  MarkBoxDirty();
}

// The direction survives a speed of 0, because ComputeHVSpeed only writes the components; a speed
// set later continues the same way.
void CInstance::ChangeSpeed(float speed) {
  if (speed == m_speed) return;
  m_speed = speed;
  ComputeHVSpeed();
}

// Here the direction is derived, so bringing both components to 0 also resets the direction to 0,
// unlike a speed of 0 set through ChangeSpeed.
void CInstance::ChangeHSpeed(float hspeed) {
  if (hspeed == m_hspeed) return;
  m_hspeed = hspeed;
  ComputeSpeedDirection();
}

void CInstance::ChangeVSpeed(float vspeed) {
  if (vspeed == m_vspeed) return;
  m_vspeed = vspeed;
  ComputeSpeedDirection();
}

void CInstance::ChangeDirection(float degrees) {
  // A remainder rather than repeated steps of 360: a step of 360 is lost on a huge float and
  // never ends on an infinite one.
  float wrapped = std::isfinite(degrees) ? std::fmod(degrees, 360.0f) : 0.0f;
  // fmod keeps the sign of its input, so -90 is still -90 here and becomes 270.
  if (wrapped < 0.0f) wrapped += 360.0f;
  // Adding 360 to a tiny negative such as -0.000000001 rounds to exactly 360 in a float, which
  // would fall outside the range of 0 up to but not including 360.
  if (wrapped >= 360.0f) wrapped = 0.0f;
  m_direction = wrapped;
  ComputeHVSpeed();
}

// A position is the fraction of the path covered, from 0 to 1. Values from outside are clamped,
// while AdvancePath writes the field directly because it needs to see an overshoot.
void CInstance::ChangePathPosition(float position) { m_pathPosition = std::clamp(position, 0.0f, 1.0f); }

void CInstance::ChangePathPositionPrevious(float position) {
  m_pathPositionPrevious = std::clamp(position, 0.0f, 1.0f);
}

int32_t CInstance::ReadAlarm(int index) const { return index >= 0 && index < kAlarmCount ? m_alarm[index] : -1; }

// A write to an alarm that does not exist is dropped without an error.
void CInstance::WriteAlarm(int index, int32_t value) {
  if (index >= 0 && index < kAlarmCount) m_alarm[index] = value;
}

// The reference is to the member itself, so a later recompute changes what the caller sees; copy
// the box to keep it.
const InstanceBox& CInstance::GetBoundingBox() {
  if (m_boxDirty) Compute_BoundingBox(true);
  return m_bbox;
}

// ---- Motion and path following -----------------------------------------------------------------

void CInstance::ComputeSpeedDirection() {
  // Derives speed and direction from hspeed and vspeed. Directions run counterclockwise while y
  // grows downward, so up is 90: hspeed 3 with vspeed -4 gives an atan2 of about -53.13 degrees, a
  // direction of 53.13 and a speed of 5.
  double direction;
  if (m_hspeed != 0.0f) {
    const double t = std::atan2(static_cast<double>(m_vspeed), static_cast<double>(m_hspeed)) * 180.0 / kPi;
    // Level or upward motion has t at or below 0 and only needs its sign turned; downward motion
    // is counted back from 360. With hspeed and vspeed both 1, t is 45 and the direction 315.
    direction = t <= 0.0 ? -t : 360.0 - t;
  } else if (m_vspeed > 0.0f) {
    // Without hspeed the angle needs no computing: 270 is straight down, 90 straight up, and an
    // instance at rest gets 0.
    direction = 270.0;
  } else if (m_vspeed < 0.0f) {
    direction = 90.0;
  } else {
    direction = 0.0;
  }
  // Snapping can lift 359.99997 to 360, and the remainder then brings it back to 0, so the
  // direction stays below 360.
  direction = std::fmod(Snap(direction), 360.0);
  m_direction = static_cast<float>(direction);
  // Widened to double so that the squares of large floats cannot overflow. The speed derived from
  // them is never negative, although ChangeSpeed accepts a negative one.
  const double h = m_hspeed;
  const double v = m_vspeed;
  m_speed = static_cast<float>(Snap(std::sqrt(h * h + v * v)));
  MarkBoxDirty();
}

void CInstance::ComputeHVSpeed() {
  // The reverse of ComputeSpeedDirection; it writes neither speed nor direction, so the two
  // derivations cannot set each other off. The sine is negated because y grows downward: speed 4
  // at direction 270 gives vspeed 4.
  const float angle = static_cast<float>(m_direction * kPi / 180.0);
  const double speed = m_speed;
  m_hspeed = static_cast<float>(Snap(speed * std::cos(static_cast<double>(angle))));
  m_vspeed = static_cast<float>(Snap(-speed * std::sin(static_cast<double>(angle))));
  MarkBoxDirty();
}

// Adds a vector to the current motion and derives speed and direction from the sum. An amount of
// 0.5 at direction 270 adds 0.5 to vspeed, which pulls the instance downward.
void CInstance::AddMotion(float direction, float amount) {
  const double angle = direction * kPi / 180.0;
  m_hspeed = static_cast<float>(m_hspeed + amount * std::cos(angle));
  m_vspeed = static_cast<float>(m_vspeed - amount * std::sin(angle));
  ComputeSpeedDirection();
}

// Friction acts on the speed carried over from before, and gravity is added to the result. In the
// other order friction would also eat into the gravity just added.
void CInstance::ApplyFrictionAndGravity() {
  if (m_friction != 0.0f) {
    // Positive friction pulls the speed toward 0 from either side: with friction 0.5, a speed of 2
    // becomes 1.5 and -2 becomes -1.5.
    const float slowed = m_speed > 0.0f ? m_speed - m_friction : m_speed + m_friction;
    // A change of sign means the friction exceeds the speed left, so the instance stops instead of
    // turning back: 0.3 less 0.5 would be -0.2 and becomes 0.
    if ((m_speed > 0.0f && slowed < 0.0f) || (m_speed < 0.0f && slowed > 0.0f)) {
      m_speed = 0.0f;
      ComputeHVSpeed();
    } else if (m_speed != 0.0f && slowed != m_speed) {
      // The test for a speed other than 0 matters: at rest, slowed equals the friction itself, and
      // storing it would set the instance moving.
      m_speed = slowed;
      ComputeHVSpeed();
    }
  }
  if (m_gravity != 0.0f) AddMotion(m_gravityDirection, m_gravity);
}

// Puts the instance on a path, or ends path following when the index is negative. A relative path
// is anchored where the instance stands, while an absolute one moves the instance to the path's
// first point, or to its last when the speed is negative.
void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction) {
  m_pathIndex = path;
  if (path < 0) return;
  const CPath* const data = Path_Data(path);
  // AdvancePath divides by the length, so it has to be above 0. Written as a negated comparison,
  // the test turns away a NaN length too.
  if (data == nullptr || !(data->GetLength() > 0.0f)) {
    m_pathIndex = -1;
    return;
  }
  m_pathSpeed = speed;
  m_pathPosition = speed < 0.0f ? 1.0f : 0.0f;
  m_pathPositionPrevious = m_pathPosition;
  m_pathScale = scale;
  // With a negative scale the path is not followed: the index returns to -1, which AdvancePath
  // takes as no path.
  if (scale < 0.0f) {
    m_pathIndex = -1;
    return;
  }
  m_pathOrientation = orientation;
  m_pathEndAction = endAction;
  if (relative) {
    m_pathXStart = m_x;
    m_pathYStart = m_y;
  } else {
    const float at = speed < 0.0f ? 1.0f : 0.0f;
    MoveTo(data->XPosition(at), data->YPosition(at));
    // The anchor is the path's first point even when the instance starts at the far end, because
    // AdvancePath measures its offsets from position 0.
    m_pathXStart = data->XPosition(0.0f);
    m_pathYStart = data->YPosition(0.0f);
  }
}

// Moves the instance one step along its path and returns true when an end was reached with a speed
// other than 0. It advances the position, applies the end action, turns and scales the path point
// into room coordinates, and then derives the direction from the distance covered. Without a
// usable path it returns false and changes nothing.
bool CInstance::AdvancePath() {
  if (m_pathIndex < 0) return false;
  const CPath* const path = Path_Data(m_pathIndex);
  if (path == nullptr || !(path->GetLength() > 0.0f)) return false;
  const float length = path->GetLength();

  // The factor is a percentage of the path speed. With speed 5, factor 100, scale 1 and length 200
  // the position grows by 0.025; at scale 2 it grows by 0.0125, since the enlarged path is twice
  // as long.
  const float factor = path->SpeedPosition(m_pathPosition);
  m_pathPosition = m_pathPosition + m_pathSpeed * (factor / (100.0f * m_pathScale)) / length;

  // Together these turn an offset counterclockwise on screen: at orientation 90 the offset 10, 0
  // becomes 0, -10, which points up.
  const double cosine = std::cos(m_pathOrientation * kPi / 180.0);
  const double sine = std::sin(m_pathOrientation * kPi / 180.0);
  bool reachedEnd = false;
  if (m_pathPosition >= 1.0f || m_pathPosition <= 0.0f) {
    // Positions of exactly 0 or 1 come here as well, so an instance resting at an end with speed 0
    // would otherwise report the end at every step.
    reachedEnd = m_pathSpeed != 0.0f;
    switch (m_pathEndAction) {
      case PATH_END_RESTART:
        // The overshoot is kept so that the pace stays even across laps: 1.03 goes on from 0.03,
        // and -0.03 from 0.97.
        m_pathPosition = m_pathPosition < 0.0f ? m_pathPosition + 1.0f : m_pathPosition - 1.0f;
        break;
      case PATH_END_CONTINUE: {
        // The next lap starts where this one ended, so the anchor moves by the turned and scaled
        // distance between the path's two ends. An unturned path from 0, 0 to 100, 0 at scale 1
        // shifts the anchor by 100 on x per lap; a closed path shifts it by nothing.
        const double dx = path->XPosition(1.0f) - path->XPosition(0.0f);
        const double dy = path->YPosition(1.0f) - path->YPosition(0.0f);
        const double shiftX = (cosine * dx + sine * dy) * m_pathScale;
        const double shiftY = (cosine * dy - sine * dx) * m_pathScale;
        if (m_pathPosition < 0.0f) {
          m_pathXStart = static_cast<float>(m_pathXStart - shiftX);
          m_pathYStart = static_cast<float>(m_pathYStart - shiftY);
          m_pathPosition += 1.0f;
        } else {
          m_pathXStart = static_cast<float>(m_pathXStart + shiftX);
          m_pathYStart = static_cast<float>(m_pathYStart + shiftY);
          m_pathPosition -= 1.0f;
        }
        break;
      }
      case PATH_END_REVERSE:
        // The overshoot is mirrored at the end: 1.03 becomes 0.97 and -0.02 becomes 0.02. The new
        // sign of the speed follows from which end was passed, not from the old sign.
        if (m_pathPosition < 0.0f) {
          m_pathPosition = -m_pathPosition;
          m_pathSpeed = std::fabs(m_pathSpeed);
        } else {
          m_pathPosition = 2.0f - m_pathPosition;
          m_pathSpeed = -std::fabs(m_pathSpeed);
        }
        break;
      default:
        // Other end actions finish the path. The next call sees an index of -1 and returns early,
        // but the local path pointer still holds, so the rest of this step places the instance at
        // position 1.
        if (m_pathSpeed != 0.0f) {
          m_pathPosition = 1.0f;
          m_pathIndex = -1;
        }
        break;
    }
  }

  // Offsets are taken from the path's first point, which makes the anchor the room position of
  // that point whatever coordinates the path itself uses.
  const double dx = path->XPosition(m_pathPosition) - path->XPosition(0.0f);
  const double dy = path->YPosition(m_pathPosition) - path->YPosition(0.0f);
  const float targetX = static_cast<float>(m_pathXStart + (cosine * dx + sine * dy) * m_pathScale);
  const float targetY = static_cast<float>(m_pathYStart + (cosine * dy - sine * dx) * m_pathScale);

  // The step is stored as hspeed and vspeed for a moment so that ComputeSpeedDirection can derive
  // the direction from it: a step of 0, -2 gives 90.
  const float stepX = targetX - m_x;
  if (stepX != m_hspeed) {
    m_hspeed = stepX;
    ComputeSpeedDirection();
  }
  const float stepY = targetY - m_y;
  if (stepY != m_vspeed) {
    m_vspeed = stepY;
    ComputeSpeedDirection();
  }
  // The path moves the instance itself: it keeps a direction along the path but no speed.
  if (m_speed != 0.0f) {
    // This zeroes both components and leaves the direction just derived in place.
    m_speed = 0.0f;
    ComputeHVSpeed();
  }
  if (targetX != m_x || targetY != m_y) {
    m_x = targetX;
    m_y = targetY;
    MarkBoxDirty();
  }
  return reachedEnd;
}

// ---- Object and sprite -------------------------------------------------------------------------

void CInstance::TakeObjectProperties(const CObjectResource* object) {
  m_maskIndex = object->m_maskIndex;
  m_depth = static_cast<float>(object->m_depth);
  m_solid = (object->m_flags & kObjectSolid) != 0;
  m_visible = (object->m_flags & kObjectVisible) != 0;
  m_persistent = (object->m_flags & kObjectPersistent) != 0;
  // The sprite goes through its setter, which checks the frame, replaces the skeleton and marks
  // the box dirty; by then the new mask is already in place.
  ChangeSpriteIndex(object->m_spriteIndex);
}

void CInstance::AssignObject(int32_t objectIndex, bool registerWithObject) {
  // What the room draw keeps of which instances have which events goes with the object.
  Object_EventsChanged();
  // An index of -1 is stored as 0, but the lookup below still uses the index as given.
  m_objectIndex = objectIndex == -1 ? 0 : objectIndex;
  // The old list is left before the new one is joined, so the instance is never on two object
  // lists. With an unknown object it ends up on none and keeps the properties it had.
  if (m_object != nullptr) {
    m_object->RemoveInstance(this);
    m_object = nullptr;
  }
  CObjectResource* const object = Object_Data(objectIndex);
  if (object == nullptr) return;
  m_object = object;
  if (registerWithObject) object->AddInstance(this);
  TakeObjectProperties(object);
  MarkBoxDirty();
}

// Gives the instance another object in place. The object lists are not touched here, so a list
// that is being walked does not change under the walker; the instance is queued, and
// RelinkObjectLists does the move.
void CInstance::ChangeObject(int32_t objectIndex) {
  Object_EventsChanged();
  if (!PendingChangeTable.Contains(this)) PendingChangeTable.Add(this);
  m_objectIndex = objectIndex;
  // Only the first of several changes is remembered. Going from A to B to C before the relink
  // keeps A, the object whose list still holds the instance.
  if (m_previousObject == nullptr) m_previousObject = m_object;
  CObjectResource* const object = Object_Data(objectIndex);
  if (object == nullptr) return;
  m_object = object;
  TakeObjectProperties(object);
  // The new object usually brings another depth, so the instance's place in the depth order has to
  // be looked at again.
  if (!PendingDepthTable.Contains(this)) PendingDepthTable.Add(this);
  // The old body was shaped by the old object. The new one is built after TakeObjectProperties
  // because it depends on the new object's sprite.
  PhysicsObject_Destroy(this);
  if (object->m_physics.usesPhysics) CreatePhysicsBody(g_RunRoom);
  MarkBoxDirty();
}

// Finishes a change begun by ChangeObject: off the old object's list, onto the new one's, and back
// into the room at the new depth. A deactivated instance only changes object lists.
void CInstance::RelinkObjectLists() {
  if (m_previousObject != nullptr) {
    m_previousObject->RemoveInstance(this);
    m_previousObject = nullptr;
  }
  if (m_object != nullptr) m_object->AddInstance(this);
  if (!m_deactivated) {
    if (g_RunRoom != nullptr) {
      // Removal has to come first, since inserting an instance that is still linked would corrupt
      // the list.
      g_RunRoom->m_active.Remove(this);
      g_RunRoom->m_active.InsertByDepth(this);
    }
  }
}

int CInstance::GetImageNumber() const {
  const CSprite* const sprite = Sprite_Data(m_spriteIndex);
  if (sprite == nullptr) return 0;
  if (sprite->kind != SPRITE_SKELETON) return sprite->frameCount;
  // For a skeleton sprite the frame count is the animation's duration times the game speed: 1.5
  // seconds at 30 gives 45. The 30 set here stands when the room speed cannot be read.
  double speed = 30.0;
  if (GameHeader_Version2Mode()) {
    speed = g_TimingSource.GetFPS();
  } else {
    int32_t roomSpeed = 0;
    if (Run_CurrentRoomSpeed(&roomSpeed)) speed = roomSpeed;
  }
  return ClampToInt32(Skeleton_AnimationDuration(*sprite) * speed + 0.5);
}

// Creates the skeleton on first use and keeps it for later calls. The instance owns it:
// LeaveWorld, ChangeSpriteIndex and CopyFrom destroy it. Other sprite kinds give null.
CSkeletonInstance* CInstance::GetSkeleton() {
  if (m_skeleton != nullptr) return m_skeleton;
  const CSprite* const sprite = Sprite_Data(m_spriteIndex);
  if (sprite == nullptr || sprite->kind != SPRITE_SKELETON) return nullptr;
  m_skeleton = Skeleton_CreateInstance(*sprite);
  return m_skeleton;
}

// Fills a temporary fixture from the object's physics settings and lets the room's physics world
// make a body from it. It quietly does nothing if the object uses no physics, the sprite does not
// exist or the room has no physics world.
void CInstance::CreatePhysicsBody(CRoom* room) {
  if (m_object == nullptr || !m_object->m_physics.usesPhysics || !Sprite_Exists(m_spriteIndex)) return;
  if (room == nullptr || room->m_physicsWorld == nullptr) return;
  CPhysicsWorld& world = *room->m_physicsWorld;
  const ObjectPhysics& physics = m_object->m_physics;
  CPhysicsFixture* const fixture = PhysicsFixture_Create();
  const int32_t fixtureId = fixture->Id();
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  bool shaped = true;
  char text[512];
  if (physics.shapeKind == 0) {
    // A circle: the first point is the centre, the second's x the radius. With fewer points the
    // data is corrupt and no point beyond the stored ones is read: no body.
    if (physics.pointCount < 2 || physics.points == nullptr) {
      std::snprintf(text, sizeof text, "Corrupt shape data for %s\n", m_object->Name());
      Error_Show(text, false);
      shaped = false;
    } else {
      float scale = m_imageXScale;
      // A circle cannot be stretched along one axis. If the two scales differ by 0.0001 or more,
      // an error is shown and the circle is built at scale 1.
      if (std::fabs(m_imageXScale - m_imageYScale) >= 0.0001f) {
        std::snprintf(text, sizeof text,
                      "Image scale for physics object using circle collision should not vary across axes: %s\n",
                      m_object->Name());
        Error_Show(text, false);
        scale = 1.0f;
      }
      // The body is offset by the negated centre: a centre of 16, 16 at scale 2 gives -32, -32.
      // The radius is also multiplied by the world's scale, the offset is not.
      offsetX = -physics.points[0].x * scale;
      offsetY = -physics.points[0].y * scale;
      fixture->SetCircleShape(physics.points[1].x * world.scale * scale);
    }
  } else if (physics.shapeKind == 1 || physics.shapeKind == 2) {
    fixture->SetPolygonShape();
    // A negative scale on one axis mirrors the polygon and reverses its winding, so the points are
    // then read from last to first to restore it. Negative on both axes is a half turn and keeps
    // the winding.
    const bool reversed = m_imageXScale * m_imageYScale < 0.0f;
    for (int32_t i = 0; i < physics.pointCount && physics.points != nullptr; ++i) {
      const PhysicsPoint& p = physics.points[reversed ? physics.pointCount - 1 - i : i];
      fixture->AddPoint(p.x * world.scale * m_imageXScale, p.y * world.scale * m_imageYScale);
    }
  }
  fixture->density = physics.density;
  fixture->restitution = physics.restitution;
  fixture->friction = physics.friction;
  fixture->sensor = physics.sensor;
  fixture->group = static_cast<int16_t>(physics.collisionGroup);
  fixture->linearDamping = physics.linearDamping;
  fixture->angularDamping = physics.angularDamping;
  fixture->awake = physics.awake;
  // Set only when asked for; otherwise the fixture keeps the value it was created with.
  if (physics.kinematic) fixture->kinematic = true;
  if (shaped) world.CreateBody(*fixture, this, offsetX, offsetY);
  // The fixture is needed only while the body is made, so it is deleted on both outcomes,
  // including corrupt shape data that produced no body.
  PhysicsFixture_Delete(fixtureId);
}

void CInstance::RecreatePhysicsBody(CRoom* room) {
  // CreatePhysicsBody does not look for an existing body, so the old one has to go first.
  PhysicsObject_Destroy(this);
  CreatePhysicsBody(room);
}

// ---- Bounding box ------------------------------------------------------------------------------

void CInstance::Compute_BoundingBox(bool updateIndex) {
  const ProfilerScope scope(kScopeBoundingBox);
  // Kept because the index update at the end is given the old box together with the instance's new
  // one.
  const InstanceBox previous = m_bbox;
  const bool truncate = SpatialMode();
  const CSprite* const sprite = Sprite_Data(MaskSpriteIndex());
  if (sprite == nullptr) {
    // Without a mask sprite the box is the single pixel under the position, truncated in either
    // mode. Right and bottom are inclusive, so equal edges still mean one pixel.
    m_bbox.left = m_bbox.right = ClampToInt32(m_x);
    m_bbox.top = m_bbox.bottom = ClampToInt32(m_y);
    m_boxPrecise = false;
  } else {
    const double x = m_x;
    const double y = m_y;
    const double xscale = m_imageXScale;
    const double yscale = m_imageYScale;
    const SpriteBox& box = sprite->bbox;
    if (m_imageAngle == 0.0f) {
      // The sprite's box is inclusive too, hence the 1: left 0 and right 31 are 32 pixels wide.
      // Working in double keeps extreme edges from overflowing.
      const double width = static_cast<double>(box.right) - box.left + 1;
      const double height = static_cast<double>(box.bottom) - box.top + 1;
      int32_t left = ToPixel((static_cast<double>(box.left) - sprite->xOrigin) * xscale + x, truncate);
      // Measured from the already rounded left edge, so the width does not flicker as x moves
      // through fractions. A width of 32 at x 10.4 gives left 10 and right 42, stored as 41.
      int32_t right = ToPixel(width * xscale + left, truncate);
      // A negative scale puts the edges the wrong way round: width 32 at scale -1 and x 10 runs
      // from 10 to -22, is swapped, and is stored as -22 to 9.
      if (right < left) std::swap(left, right);
      int32_t top = ToPixel((static_cast<double>(box.top) - sprite->yOrigin) * yscale + y, truncate);
      int32_t bottom = ToPixel(height * yscale + top, truncate);
      if (bottom < top) std::swap(top, bottom);
      // Taking off 1 makes the far edges inclusive; saturation covers an edge already at the
      // lowest int32.
      m_bbox = {left, top, Saturate_Sub(right, 1), Saturate_Sub(bottom, 1)};
    } else {
      // The edges relative to the origin, scaled but not yet turned, with the 1 added so that the
      // far edges lie just outside the last pixel. A negative scale may still reverse a pair,
      // which the min and max below absorb.
      const double x0 =
          static_cast<float>((std::min(box.left, box.right) - static_cast<double>(sprite->xOrigin)) * xscale);
      const double x1 =
          static_cast<float>((std::max(box.left, box.right) - static_cast<double>(sprite->xOrigin) + 1) * xscale);
      const double y0 =
          static_cast<float>((std::min(box.top, box.bottom) - static_cast<double>(sprite->yOrigin)) * yscale);
      const double y1 =
          static_cast<float>((std::max(box.top, box.bottom) - static_cast<double>(sprite->yOrigin) + 1) * yscale);
      const float angle = static_cast<float>(m_imageAngle * kPi / 180.0);
      const double c = std::cos(angle);
      const double s = std::sin(angle);
      // A turned corner lies at x*c + y*s across and y*c - x*s down. The two terms vary
      // independently, so their separate extremes add up to the extremes of the box without
      // working out four corners. A 32 by 16 box with its origin at the top left, at position 0, 0
      // and turned by 90, becomes 0 to 15 across and -32 to -1 down.
      m_bbox.left = ToPixel(x + std::min(x0 * c, x1 * c) + std::min(y0 * s, y1 * s), truncate);
      m_bbox.right = Saturate_Sub(ToPixel(x + std::max(x0 * c, x1 * c) + std::max(y0 * s, y1 * s), truncate), 1);
      m_bbox.top = ToPixel(y + std::min(y0 * c, y1 * c) - std::max(x0 * s, x1 * s), truncate);
      m_bbox.bottom = Saturate_Sub(ToPixel(y + std::max(y0 * c, y1 * c) - std::min(x0 * s, x1 * s), truncate), 1);
    }
    m_boxPrecise = sprite->precise != 0;
  }
  // Cleared before the index update, so a request for the box from there would get the new one and
  // not start another recompute.
  m_boxDirty = false;
  if (updateIndex) Collision_UpdateIndexEntry(this, previous);
}

// ---- Shape tests -------------------------------------------------------------------------------

namespace {

// Brings the box up to date before a hit test. A skeleton's box depends on the current frame, so
// it is fetched each time and not just when dirty; if the skeleton yields none, the sprite's box
// is used.
void RefreshBox(CInstance* instance) {
  if (CSkeletonInstance* const skeleton = instance->GetSkeleton()) {
    InstanceBox box;
    if (Skeleton_GetBoundingBox(skeleton, &box, TruncateFrame(instance->m_imageIndex), instance->m_x, instance->m_y,
                                instance->m_imageXScale, instance->m_imageYScale, instance->m_imageAngle)) {
      instance->m_bbox = box;
      instance->m_boxDirty = false;
      instance->m_boxPrecise = true;
    }
  }
  if (instance->m_boxDirty) instance->Compute_BoundingBox(true);
}

// The box rejections shared by the rectangle, ellipse and line tests.
bool BoxMissesRange(const InstanceBox& box, float x1, float y1, float x2, float y2) {
  // The box reaches up to, but not including, right + 1, and the range's ends may come in either
  // order. For a box from 0 to 31, a range starting at 32 misses and one starting at 31.5 touches.
  return static_cast<float>(box.right + 1) <= std::min(x1, x2) || static_cast<float>(box.left) > std::max(x1, x2) ||
         static_cast<float>(box.bottom + 1) <= std::min(y1, y2) || static_cast<float>(box.top) > std::max(y1, y2);
}

InstanceBox RoundedRectangle(float x1, float y1, float x2, float y2) {
  return {RoundHalfEven(std::min(x1, x2)), RoundHalfEven(std::min(y1, y2)), RoundHalfEven(std::max(x1, x2)),
          RoundHalfEven(std::max(y1, y2))};
}

bool BoxesOverlap(const InstanceBox& a, const InstanceBox& b) {
  // Widened to 64 bits because adding 1 to an edge at the int32 maximum would overflow. Boxes
  // sharing one column overlap: 0 to 31 meets 31 to 40, but not 32 to 40.
  return static_cast<int64_t>(b.left) < static_cast<int64_t>(a.right) + 1 &&
         static_cast<int64_t>(a.left) < static_cast<int64_t>(b.right) + 1 &&
         static_cast<int64_t>(b.top) < static_cast<int64_t>(a.bottom) + 1 &&
         static_cast<int64_t>(a.top) < static_cast<int64_t>(b.bottom) + 1;
}

}  // namespace

bool CInstance::HitTestPoint(float px, float py, bool precise) {
  RefreshBox(this);
  if (px >= static_cast<float>(m_bbox.right + 1) || px < static_cast<float>(m_bbox.left)) return false;
  if (py >= static_cast<float>(m_bbox.bottom + 1) || py < static_cast<float>(m_bbox.top)) return false;
  if (m_markedForDestruction) return false;
  // Unlike the rectangle and line tests, this needs a mask with frames even for an imprecise hit,
  // so an instance without one is never hit by a point.
  const CSprite* const mask = SpriteWithFrames(MaskSpriteIndex());
  if (mask == nullptr) return false;
  if (!precise || mask->precise == 0) return true;
  if (m_skeleton != nullptr) {
    // The skeleton test takes two corners, and a point is passed as both.
    return Skeleton_ShapeCollision(m_skeleton, TruncateFrame(m_imageIndex), m_x, m_y, m_imageXScale, m_imageYScale,
                                   m_imageAngle, SKELETON_SHAPE_POINT, px, py, px, py);
  }
  return Sprite_PointCollision(*mask, TruncateFrame(m_imageIndex), m_bbox, RoundHalfEven(m_x), RoundHalfEven(m_y),
                               m_imageXScale, m_imageYScale, m_imageAngle, RoundHalfEven(px), RoundHalfEven(py));
}

bool CInstance::HitTestRectangle(float x1, float y1, float x2, float y2, bool precise) {
  RefreshBox(this);
  if (BoxMissesRange(m_bbox, x1, y1, x2, y2) || m_markedForDestruction) return false;
  // m_boxPrecise is the mask's precise flag as of the last box computation, or true when the box
  // came from a skeleton. If it is false, the overlap of the boxes is the answer.
  if (!precise || !m_boxPrecise) return true;
  const CSprite* const mask = SpriteWithFrames(MaskSpriteIndex());
  if (mask == nullptr) return false;
  if (m_skeleton != nullptr) {
    return Skeleton_ShapeCollision(m_skeleton, TruncateFrame(m_imageIndex), m_x, m_y, m_imageXScale, m_imageYScale,
                                   m_imageAngle, SKELETON_SHAPE_RECTANGLE, x1, y1, x2, y2);
  }
  return Sprite_RectangleCollision(*mask, TruncateFrame(m_imageIndex), m_bbox, RoundHalfEven(m_x), RoundHalfEven(m_y),
                                   m_imageXScale, m_imageYScale, m_imageAngle, RoundedRectangle(x1, y1, x2, y2));
}

bool CInstance::HitTestEllipse(float x1, float y1, float x2, float y2, bool precise) {
  RefreshBox(this);
  if (BoxMissesRange(m_bbox, x1, y1, x2, y2) || m_markedForDestruction) return false;
  // An ellipse that rounding flattens to no width or no height is tested as a rectangle.
  if (RoundHalfEven(x1) == RoundHalfEven(x2) || RoundHalfEven(y1) == RoundHalfEven(y2)) {
    return HitTestRectangle(x1, y1, x2, y2, precise);
  }
  const InstanceBox ellipse = RoundedRectangle(x1, y1, x2, y2);
  const double cx = (static_cast<double>(x1) + x2) * 0.5;
  const double cy = (static_cast<double>(y1) + y2) * 0.5;
  // Computed in 64 bits because the sum or difference of two int32 edges may not fit in 32.
  const int64_t hx = (static_cast<int64_t>(ellipse.left) + ellipse.right) / 2;
  const int64_t wx = (static_cast<int64_t>(ellipse.right) - ellipse.left) / 2;
  const int64_t hy = (static_cast<int64_t>(ellipse.top) + ellipse.bottom) / 2;
  const int64_t wy = (static_cast<int64_t>(ellipse.bottom) - ellipse.top) / 2;
  const auto inside = [&](int32_t px, int32_t py) {
    const double dx = (static_cast<double>(px) - hx) / static_cast<double>(wx);
    const double dy = (static_cast<double>(py) - hy) / static_cast<double>(wy);
    return dx * dx + dy * dy <= 1.0;
  };
  // The box already overlaps the ellipse's bounding rectangle. If it also spans a centre line it
  // touches the ellipse; otherwise it lies within one quarter and a corner decides. For an ellipse
  // from 0, 0 to 100, 100 and a box from 0, 0 to 10, 10, the nearest corner gives 0.64 + 0.64 =
  // 1.28, which is above 1 and so a miss.
  const bool passes = (m_bbox.left <= cx && cx <= m_bbox.right) || (m_bbox.top <= cy && cy <= m_bbox.bottom) ||
                      inside(m_bbox.left, m_bbox.top) || inside(m_bbox.left, m_bbox.bottom) ||
                      inside(m_bbox.right, m_bbox.top) || inside(m_bbox.right, m_bbox.bottom);
  if (!passes) return false;
  if (!precise || !m_boxPrecise) return true;
  if (m_skeleton != nullptr) {
    // The skeleton gets a rounded position and ellipse here, whereas the point, rectangle and line
    // tests pass it the unrounded floats.
    return Skeleton_ShapeCollision(m_skeleton, TruncateFrame(m_imageIndex), static_cast<float>(RoundHalfEven(m_x)),
                                   static_cast<float>(RoundHalfEven(m_y)), m_imageXScale, m_imageYScale, m_imageAngle,
                                   SKELETON_SHAPE_ELLIPSE, static_cast<float>(ellipse.left),
                                   static_cast<float>(ellipse.top), static_cast<float>(ellipse.right),
                                   static_cast<float>(ellipse.bottom));
  }
  const CSprite* const mask = SpriteWithFrames(MaskSpriteIndex());
  if (mask == nullptr) return false;
  return Sprite_EllipseCollision(*mask, TruncateFrame(m_imageIndex), m_bbox, RoundHalfEven(m_x), RoundHalfEven(m_y),
                                 m_imageXScale, m_imageYScale, m_imageAngle, ellipse);
}

bool CInstance::HitTestLine(float x1, float y1, float x2, float y2, bool precise) {
  RefreshBox(this);
  if (BoxMissesRange(m_bbox, x1, y1, x2, y2) || m_markedForDestruction) return false;
  // The clipping below expects the segment to run from left to right. Both coordinates are
  // swapped, so it remains the same segment.
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const float left = static_cast<float>(m_bbox.left);
  const float rightEdge = static_cast<float>(m_bbox.right + 1);
  // The segment is not vertical here when it needs clipping (x1 < left <= x2 or x1 <= right + 1 < x2).
  if (left > x1) {
    // Moves the start to where the segment enters the box's columns: from 0, 0 to 100, 50 with
    // left at 20, y1 becomes 20 * 50 / 100 = 10.
    y1 = (left - x1) * (y2 - y1) / (x2 - x1) + y1;
    x1 = left;
  }
  if (rightEdge < x2) {
    // Works from the start as already clipped, which is sound because the slope has not changed:
    // continuing that example with the right edge at 60, y2 becomes -40 * 40 / 80 + 50 = 30.
    y2 = (rightEdge - x2) * (y2 - y1) / (x2 - x1) + y2;
    x2 = rightEdge;
  }
  const float top = static_cast<float>(m_bbox.top);
  const float bottomEdge = static_cast<float>(m_bbox.bottom + 1);
  // Within the box's columns the segment misses only if both ends are above the box or both are at
  // or below its bottom edge; ends on opposite sides mean that it crosses. The later tests receive
  // this clipped segment.
  if ((top > y1 && top > y2) || (bottomEdge <= y1 && bottomEdge <= y2)) return false;
  if (!precise || !m_boxPrecise) return true;
  const CSprite* const mask = SpriteWithFrames(MaskSpriteIndex());
  if (mask == nullptr) return false;
  if (m_skeleton != nullptr) {
    return Skeleton_ShapeCollision(m_skeleton, TruncateFrame(m_imageIndex), m_x, m_y, m_imageXScale, m_imageYScale,
                                   m_imageAngle, SKELETON_SHAPE_LINE, x1, y1, x2, y2);
  }
  return Sprite_LineCollision(*mask, TruncateFrame(m_imageIndex), m_bbox, RoundHalfEven(m_x), RoundHalfEven(m_y),
                              m_imageXScale, m_imageYScale, m_imageAngle, RoundHalfEven(x1), RoundHalfEven(y1),
                              RoundHalfEven(x2), RoundHalfEven(y2));
}

bool CInstance::Collision_Instance(CInstance* other, bool precise) {
  const ProfilerScope scope(kScopeCollisionInstance);
  // An instance never collides with itself, and one marked for destruction no longer collides at
  // all.
  if (other == this || other == nullptr || m_markedForDestruction || other->m_markedForDestruction) return false;
  if (GetSkeleton() != nullptr) return HitTestInstanceSkeletal(other, precise);
  // With a skeleton only on the other side the roles are exchanged, so that the skeletal test runs
  // on the instance that has one.
  if (other->GetSkeleton() != nullptr) return other->HitTestInstanceSkeletal(this, precise);
  if (other->m_boxDirty) other->Compute_BoundingBox(true);
  if (m_boxDirty) Compute_BoundingBox(true);
  if (!BoxesOverlap(m_bbox, other->m_bbox)) return false;
  const CSprite* const mask = SpriteWithFrames(MaskSpriteIndex());
  const CSprite* const otherMask = SpriteWithFrames(other->MaskSpriteIndex());
  if (mask == nullptr || otherMask == nullptr) return false;
  // Two masks without the precise flag are settled by their boxes; a single precise one is enough
  // to require the pixel test.
  if (!precise || (mask->precise == 0 && otherMask->precise == 0)) return true;
  // Positions become pixels by the same rule as in Compute_BoundingBox, so the masks line up with
  // the boxes.
  const bool truncate = SpatialMode();
  return Sprite_PreciseCollision(*mask, TruncateFrame(m_imageIndex), m_bbox, ToPixel(m_x, truncate),
                                 ToPixel(m_y, truncate), m_imageXScale, m_imageYScale, m_imageAngle, *otherMask,
                                 TruncateFrame(other->m_imageIndex), other->m_bbox, ToPixel(other->m_x, truncate),
                                 ToPixel(other->m_y, truncate), other->m_imageXScale, other->m_imageYScale,
                                 other->m_imageAngle);
}

bool CInstance::HitTestInstanceSkeletal(CInstance* other, bool precise) {
  RefreshBox(this);
  RefreshBox(other);
  if (!BoxesOverlap(m_bbox, other->m_bbox)) return false;
  const CSprite* const otherMask = SpriteWithFrames(other->MaskSpriteIndex());
  if (otherMask == nullptr) return false;
  // The precise flag is read from the sprite and not from the mask, because the skeleton is made
  // from the sprite index.
  const CSprite* const own = Sprite_Data(m_spriteIndex);
  if (!precise || ((own == nullptr || own->precise == 0) && otherMask->precise == 0)) return true;
  if (m_skeleton == nullptr) return true;
  // RefreshBox has already created the other skeleton if its sprite has one, so the member can be
  // tested directly.
  if (other->m_skeleton != nullptr) {
    return Skeleton_SkeletonCollision(m_skeleton, TruncateFrame(m_imageIndex), m_x, m_y, m_imageXScale, m_imageYScale,
                                      m_imageAngle, other->m_skeleton, TruncateFrame(other->m_imageIndex), other->m_x,
                                      other->m_y, other->m_imageXScale, other->m_imageYScale, other->m_imageAngle);
  }
  return Skeleton_SpriteCollision(m_skeleton, TruncateFrame(m_imageIndex), m_x, m_y, m_imageXScale, m_imageYScale,
                                  m_imageAngle, *otherMask, other->m_bbox, TruncateFrame(other->m_imageIndex),
                                  other->m_x, other->m_y, other->m_imageXScale, other->m_imageYScale,
                                  other->m_imageAngle);
}

// ---- Copy --------------------------------------------------------------------------------------

void CInstance::CopyFrom(const CInstance& source, bool registerWithObject) {
  // Going on with itself as the source would release the variables before they are copied.
  if (&source == this) return;
  if (m_object != nullptr) m_object->RemoveInstance(this);
  m_object = nullptr;
  Object_EventsChanged();
  m_skipCreate = false;
  // The id is copied too, but nothing here registers this instance under it.
  m_id = source.m_id;
  m_spriteIndex = source.m_spriteIndex;
  m_imageIndex = source.m_imageIndex;
  m_imageSpeed = source.m_imageSpeed;
  m_imageXScale = source.m_imageXScale;
  m_imageYScale = source.m_imageYScale;
  m_imageAngle = source.m_imageAngle;
  m_imageAlpha = source.m_imageAlpha;
  m_imageBlend = source.m_imageBlend;
  m_maskIndex = source.m_maskIndex;
  m_depth = source.m_depth;
  m_boxPrecise = source.m_boxPrecise;
  m_x = source.m_x;
  m_y = source.m_y;
  m_xstart = source.m_xstart;
  m_ystart = source.m_ystart;
  m_xprevious = source.m_xprevious;
  m_yprevious = source.m_yprevious;
  m_direction = source.m_direction;
  m_speed = source.m_speed;
  m_friction = source.m_friction;
  m_gravityDirection = source.m_gravityDirection;
  m_gravity = source.m_gravity;
  m_hspeed = source.m_hspeed;
  m_vspeed = source.m_vspeed;
  m_boxDirty = source.m_boxDirty;
  // The fields are copied without the setters, so the collision code has to be told here that this
  // instance's box is stale.
  if (m_boxDirty) Collision_SetDirty(this);
  m_bbox = source.m_bbox;
  m_visible = source.m_visible;
  m_solid = source.m_solid;
  m_persistent = source.m_persistent;
  m_objectIndex = source.m_objectIndex;
  m_object = source.m_object;
  if (m_object != nullptr && registerWithObject) m_object->AddInstance(this);
  std::copy(std::begin(source.m_alarm), std::end(source.m_alarm), std::begin(m_alarm));
  if (PropertyMap() != nullptr && source.PropertyMap() != nullptr) PropertyMap()->CopyFrom(*source.PropertyMap());

  // The variables: this instance's own values are released and the source's copied under the
  // same slots (strings and arrays shared by reference).
  if (SlotMap* const own = GetSlotMap()) {
    for (int32_t i = 0; i < own->Size(); ++i) {
      const auto& entry = own->EntryAt(i);
      if (static_cast<int32_t>(entry.hash) <= 0) continue;
      ScriptValue_Free(entry.value);
      // The entry stays in the map and is set back to unset, so a variable the source does not
      // have cannot keep its released value.
      entry.value->kind = DefaultSlotKind();
      entry.value->flags = 0;
      entry.value->i64 = 0;
    }
  }
  if (const SlotMap* const theirs = source.GetSlotMap()) {
    for (int32_t i = 0; i < theirs->Size(); ++i) {
      const auto& entry = theirs->EntryAt(i);
      if (static_cast<int32_t>(entry.hash) <= 0) continue;
      *GetSlotDirect(entry.key) = *entry.value;
    }
  }

  m_markedForDestruction = source.m_markedForDestruction;
  m_deactivated = source.m_deactivated;
  m_pathIndex = source.m_pathIndex;
  m_pathPosition = source.m_pathPosition;
  m_pathPositionPrevious = source.m_pathPositionPrevious;
  m_pathSpeed = source.m_pathSpeed;
  m_pathScale = source.m_pathScale;
  m_pathOrientation = source.m_pathOrientation;
  m_pathEndAction = source.m_pathEndAction;
  m_timelineIndex = source.m_timelineIndex;
  m_timelinePrevPosition = source.m_timelinePrevPosition;
  m_timelinePosition = source.m_timelinePosition;
  m_timelineSpeed = source.m_timelineSpeed;
  m_timelineRunning = source.m_timelineRunning;
  m_timelineLoop = source.m_timelineLoop;
  m_creationCode = source.m_creationCode;
  m_outsideRoom = source.m_outsideRoom;
  // The skeleton is duplicated and not shared, since each instance destroys its own.
  Skeleton_DestroyInstance(m_skeleton);
  m_skeleton = source.m_skeleton != nullptr ? Skeleton_CopyInstance(*source.m_skeleton) : nullptr;
  m_layer = source.m_layer;
}

// ---- The save record ---------------------------------------------------------------------------

void CInstance::SaveToBuffer(IBuffer* buffer) {
  // LoadFromBuffer takes the saved box as it is, so it has to be current before it is written.
  if (m_boxDirty) Compute_BoundingBox(true);
  // The order and type of these writes are the record's format. LoadFromBuffer reads the same
  // sequence, so a field added, moved or dropped here needs the same change there.
  SaveStream_WriteS32(buffer, m_id);
  SaveStream_WriteBool(buffer, m_deactivated);
  SaveStream_WriteS32(buffer, m_objectIndex);
  SaveStream_WriteS32(buffer, m_spriteIndex);
  SaveStream_WriteF32(buffer, m_imageIndex);
  SaveStream_WriteF32(buffer, m_imageSpeed);
  SaveStream_WriteF32(buffer, m_imageXScale);
  SaveStream_WriteF32(buffer, m_imageYScale);
  SaveStream_WriteF32(buffer, m_imageAngle);
  SaveStream_WriteF32(buffer, m_imageAlpha);
  SaveStream_WriteU32(buffer, m_imageBlend);
  SaveStream_WriteS32(buffer, m_maskIndex);
  SaveStream_WriteF32(buffer, m_depth);
  SaveStream_WriteBool(buffer, m_boxPrecise);
  for (const float value : {m_x, m_y, m_xstart, m_ystart, m_xprevious, m_yprevious, m_direction, m_speed, m_friction,
                            m_gravityDirection, m_gravity, m_hspeed, m_vspeed}) {
    SaveStream_WriteF32(buffer, value);
  }
  // The edges are written as left, right, top, bottom, which is not the order in which InstanceBox
  // is initialised elsewhere.
  SaveStream_WriteS32(buffer, m_bbox.left);
  SaveStream_WriteS32(buffer, m_bbox.right);
  SaveStream_WriteS32(buffer, m_bbox.top);
  SaveStream_WriteS32(buffer, m_bbox.bottom);
  SaveStream_WriteBool(buffer, m_visible);
  SaveStream_WriteBool(buffer, m_solid);
  SaveStream_WriteBool(buffer, m_persistent);
  for (const int32_t alarm : m_alarm) SaveStream_WriteS32(buffer, alarm);
  SaveStream_WriteBool(buffer, m_markedForDestruction);
  SaveStream_WriteS32(buffer, m_pathIndex);
  for (const float value : {m_pathPosition, m_pathPositionPrevious, m_pathSpeed, m_pathScale, m_pathOrientation}) {
    SaveStream_WriteF32(buffer, value);
  }
  SaveStream_WriteS32(buffer, m_pathEndAction);
  SaveStream_WriteF32(buffer, m_pathXStart);
  SaveStream_WriteF32(buffer, m_pathYStart);
  SaveStream_WriteS32(buffer, m_timelineIndex);
  SaveStream_WriteF32(buffer, m_timelinePrevPosition);
  SaveStream_WriteF32(buffer, m_timelinePosition);
  SaveStream_WriteF32(buffer, m_timelineSpeed);
  SaveStream_WriteBool(buffer, m_timelineRunning);
  SaveStream_WriteBool(buffer, m_timelineLoop);
  SaveStream_WriteBool(buffer, m_outsideRoom);
  // The record does not say whether properties or variables follow. The loader decides by its own
  // PropertyMap and SlotCount, so both sides must agree on them.
  if (PropertyMap() != nullptr) PropertyMap()->WriteToBuffer(buffer);
  if (SlotCount() != 0) {
    SaveStream_WriteS32(buffer, SlotCount());
    ScriptValue unset;
    unset.kind = DefaultSlotKind();
    unset.flags = 0;
    unset.i64 = 0;
    SlotMap* const map = GetSlotMap();
    for (int32_t slot = 0; slot < SlotCount(); ++slot) {
      // Slots never written have no cell; they are saved as unset without making one.
      ScriptValue* const* const cell = map != nullptr ? map->FindValue(slot) : nullptr;
      // The value comes from the slot map if it has a cell, else from the slot array, else it is
      // written as unset. Each slot thus yields one value, in keeping with the count written
      // before.
      const ScriptValue* value = cell != nullptr ? *cell : nullptr;
      if (value == nullptr && SlotArray() != nullptr) value = &SlotArray()[slot];
      ScriptValue_WriteToBuffer(value != nullptr ? value : &unset, buffer);
    }
  }
}

// Restores the record written by SaveToBuffer and returns false if the stream ends early or is
// damaged. Fields are written as they are read, so a failed load leaves the instance partly
// changed.
bool CInstance::LoadFromBuffer(IBuffer* buffer, bool registerWithObject) {
  RecordReader in(buffer);
  m_id = in.S32();
  m_deactivated = in.Flag();
  const int32_t objectIndex = in.S32();
  // After a failed read the index would be 0, which may name a real object, so this is checked
  // before the index is used.
  if (!in.Ok()) return false;
  // This must come before the remaining fields: it takes sprite, mask, depth and flags from the
  // object, and the saved values then replace them. A deactivated instance is not added to the
  // object's list.
  AssignObject(objectIndex, registerWithObject && !m_deactivated);
  m_spriteIndex = in.S32();
  m_imageIndex = in.F32();
  m_imageSpeed = in.F32();
  m_imageXScale = in.F32();
  m_imageYScale = in.F32();
  m_imageAngle = in.F32();
  m_imageAlpha = in.F32();
  m_imageBlend = in.U32();
  m_maskIndex = in.S32();
  m_depth = in.F32();
  m_boxPrecise = in.Flag();
  // Must match the float list in SaveToBuffer. Two fields exchanged here would load without an
  // error, since the items have the same type.
  for (float* field : {&m_x, &m_y, &m_xstart, &m_ystart, &m_xprevious, &m_yprevious, &m_direction, &m_speed,
                       &m_friction, &m_gravityDirection, &m_gravity, &m_hspeed, &m_vspeed}) {
    *field = in.F32();
  }
  m_bbox.left = in.S32();
  m_bbox.right = in.S32();
  m_bbox.top = in.S32();
  m_bbox.bottom = in.S32();
  m_visible = in.Flag();
  m_solid = in.Flag();
  m_persistent = in.Flag();
  for (int32_t& alarm : m_alarm) alarm = in.S32();
  m_markedForDestruction = in.Flag();
  m_pathIndex = in.S32();
  for (float* field : {&m_pathPosition, &m_pathPositionPrevious, &m_pathSpeed, &m_pathScale, &m_pathOrientation}) {
    *field = in.F32();
  }
  m_pathEndAction = in.S32();
  m_pathXStart = in.F32();
  m_pathYStart = in.F32();
  m_timelineIndex = in.S32();
  m_timelinePrevPosition = in.F32();
  m_timelinePosition = in.F32();
  m_timelineSpeed = in.F32();
  m_timelineRunning = in.Flag();
  m_timelineLoop = in.Flag();
  m_outsideRoom = in.Flag();
  // The box is the one saved, not one recomputed from the restored fields.
  m_boxDirty = false;
  // One check covers the items above because the reader keeps its first failure. It has to be made
  // here, as the property map reads from the buffer directly and not through the reader.
  if (!in.Ok()) return false;
  if (PropertyMap() != nullptr && !PropertyMap()->ReadFromBuffer(buffer)) return false;
  if (SlotCount() == 0) return true;

  const int32_t count = in.S32();
  // Every value record takes at least its 4-byte kind, so a count beyond the bytes left is a
  // damaged stream, not a game with that many variables.
  const int64_t bytesLeft = static_cast<int64_t>(buffer->GetSize()) - buffer->GetPosition();
  // With 40 bytes left, a count of 10 is accepted and 11 is refused. The product is taken in 64
  // bits so that a huge count cannot wrap round and pass.
  if (!in.Ok() || count < 0 || count > kMaxSavedSlots || static_cast<int64_t>(count) * 4 > bytesLeft) return false;
  // A different count is only reported; the values still go to the slots by number.
  if (count != Instance_VariableSlotCount()) {
    g_MessageConsole->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
  }
  for (int32_t slot = 0; slot < count; ++slot) {
    if (!ScriptValue_ReadFromBuffer(GetSlotDirect(slot), buffer)) return false;
  }
  return true;
}

// ---- The room's instance list ------------------------------------------------------------------

void InstanceList::InsertByDepth(CInstance* instance) {
  // Links the instance in ascending order of depth, with the smallest at first. It must not be on
  // the list already.
  ++count;
  ++changes;
  const float depth = instance->m_depth;
  // The search runs from the end, so an instance goes behind those of equal depth: a new 5 among
  // 0, 5, 5, 10 lands after the second 5. A NaN depth compares false with every key and goes to
  // the front.
  CInstance* after = last;
  while (after != nullptr && !(after->m_depthSortKey <= depth)) after = after->m_roomPrevious;
  instance->m_roomPrevious = after;
  // Read before first is overwritten below: with no node ahead of it, the instance is followed by
  // the old first.
  instance->m_roomNext = after != nullptr ? after->m_roomNext : first;
  if (instance->m_roomNext != nullptr)
    instance->m_roomNext->m_roomPrevious = instance;
  else
    last = instance;
  if (after != nullptr)
    after->m_roomNext = instance;
  else
    first = instance;
  // The list is ordered by this stored key and not by m_depth, so a later change of depth does not
  // upset the order until the instance is inserted again.
  instance->m_depthSortKey = depth;
}

void InstanceList::Remove(CInstance* instance) {
  // An instance with a predecessor is taken to be on this list, so it must not be linked into
  // another list through the same fields. One without a predecessor that is not first is left
  // alone, and the counters stay as they are.
  if (instance->m_roomPrevious != nullptr)
    instance->m_roomPrevious->m_roomNext = instance->m_roomNext;
  else if (first == instance)
    first = instance->m_roomNext;
  else
    return;  // not on this list
  ++changes;
  if (instance->m_roomNext != nullptr)
    instance->m_roomNext->m_roomPrevious = instance->m_roomPrevious;
  else
    last = instance->m_roomPrevious;
  // With the links cleared, a repeated Remove finds no predecessor and returns early.
  instance->m_roomNext = nullptr;
  instance->m_roomPrevious = nullptr;
  --count;
}

// ---- Deleting every instance ---------------------------------------------------------------------

void Instance_DeleteAll() {
  CHash<CInstance>* const g_idTable = &Instance_IdTable();
  // Each instance is taken out of the table before it is deleted, so nothing it does while it
  // is destroyed finds it there.
  while (g_idTable->Count() > 0) {
    // The search starts again from the first bucket each time, because destroying an instance may
    // change the table; no node is held across a removal, and the key is copied out of it first.
    CInstance* victim = nullptr;
    int32_t key = 0;
    for (int32_t bucket = 0; bucket <= g_idTable->Mask() && victim == nullptr; ++bucket) {
      if (const auto* const node = g_idTable->BucketAt(bucket).first) {
        victim = node->value;
        key = node->key;
      }
    }
    // Prevents an endless loop should the count stay above 0 while the buckets hold no node.
    if (victim == nullptr) break;
    g_idTable->Remove(key, HASH_DELETE);
  }
  // Normally finds nothing left to delete; it matters when the loop broke off early.
  g_idTable->Clear(HASH_DELETE);
}
