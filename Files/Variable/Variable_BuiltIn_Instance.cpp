// The 84 built-in variables that belong to the instance reading or writing them: position and
// motion, image and sprite, alarms, path and timeline state, the physics body and the layer, and
// the few engine-wide values registered among them. Getters widen the single-precision fields to
// reals; setters narrow to single precision and go through the CInstance setters that keep the
// box and the two forms of motion consistent. Without an instance every one of them fails.
#include <cstdint>

#include "Files/Code/Instance.h"
#include "Files/Graphics/FrameStats.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"
#include "Files/Run/MainLoop.h"
#include "Files/Run/Run.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Variable/BuiltinVariableLists.h"

namespace {

using Getter = BuiltinVariableGetter;
using Setter = BuiltinVariableSetter;

// The element an index selects among count: below 0, at or past count, and no index all select 0.
int Element(int32_t index, int count) { return index < 0 || index >= count ? 0 : index; }

// ---- Fields read and written plainly ----

template <float CInstance::*Field>
bool GetSingle(CInstance* instance, int32_t, ScriptValue* result) {
  // False tells the caller that the access failed; result has not been touched by then, so it
  // holds nothing from this call.
  if (instance == nullptr) return false;
  // Widening is exact, so what the narrowing lost on the write shows on the read: 0.1 written to
  // such a field comes back as about 0.10000000149.
  BuiltinResult_Real(result, instance->*Field);
  return true;
}

// Writes the field and nothing else, so it suits fields with no follow-up work. Rows such as x,
// hspeed and image_xscale are read with GetSingle but written through MoveTo or a Change setter;
// giving them this setter would skip that work.
template <float CInstance::*Field>
bool SetSingle(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  instance->*Field = BuiltinValue_Single(value);
  return true;
}

// Serves the int32_t fields. A double holds any 32-bit integer exactly, so ids and indexes reach
// script without loss.
template <int32_t CInstance::*Field>
bool GetInteger(CInstance* instance, int32_t, ScriptValue* result) {
  if (instance == nullptr) return false;
  BuiltinResult_Real(result, instance->*Field);
  return true;
}

// The value narrowed to single precision, then rounded.
template <int32_t CInstance::*Field>
bool SetRoundedSingle(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  // Narrowing before rounding limits which integers arrive whole: single precision is exact up to
  // 16777216, so 16777217 is stored as 16777216.
  instance->*Field = BuiltinReal_Rounded(BuiltinValue_Single(value));
  return true;
}

// Script gets a flag as the real 1 or 0, not as a boolean value.
template <bool CInstance::*Field>
bool GetFlag(CInstance* instance, int32_t, ScriptValue* result) {
  if (instance == nullptr) return false;
  BuiltinResult_Real(result, instance->*Field ? 1.0 : 0.0);
  return true;
}

// solid, visible, persistent: any integer but 0 sets the flag (so -1 does).
template <bool CInstance::*Field>
bool SetFlagNonZero(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  // The test is made on the rounded value, so a small fraction such as 0.2 clears the flag
  // although it is not 0 itself.
  instance->*Field = BuiltinReal_Rounded(BuiltinValue_Single(value)) != 0;
  return true;
}

// timeline_running, timeline_loop: only integers of 1 and more set the flag.
template <bool CInstance::*Field>
bool SetFlagPositive(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  // Negative values are where this differs from SetFlagNonZero: -1 turns solid on but turns
  // timeline_loop off.
  instance->*Field = BuiltinValue_Flag(value);
  return true;
}

// ---- Position and motion ----

bool SV_X(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  // MoveTo takes both coordinates, so the one that stays is passed from its field. With the
  // instance at (10, 20), writing 5 to x calls MoveTo(5, 20). Assigning m_x directly would leave
  // out whatever else MoveTo updates.
  instance->MoveTo(BuiltinValue_Single(value), instance->m_y);
  return true;
}

// The mirror of SV_X: m_x is read at the moment of the call, so the x passed on is the current
// one.
bool SV_Y(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  instance->MoveTo(instance->m_x, BuiltinValue_Single(value));
  return true;
}

// The setter to call is a template argument, so each row gets a plain function that fits the
// table's pointer type and carries no state. The row's getter reads the field directly, so a
// Change setter used here has to leave that field up to date.
template <void (CInstance::*Change)(float)>
bool SetThrough(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  (instance->*Change)(BuiltinValue_Single(value));
  return true;
}

// ---- Identity, alarms, depth, box ----

bool GV_Alarm(CInstance* instance, int32_t index, ScriptValue* result) {
  if (instance == nullptr) return false;
  // An index out of range is not a failure: the call reads alarm 0 and returns true.
  BuiltinResult_Real(result, instance->ReadAlarm(Element(index, CInstance::kAlarmCount)));
  return true;
}

// Picks the element exactly as GV_Alarm does, so a write and a read with the same index reach the
// same alarm. A write with an index out of range therefore overwrites alarm 0.
bool SV_Alarm(CInstance* instance, int32_t index, const ScriptValue* value) {
  if (instance == nullptr) return false;
  instance->WriteAlarm(Element(index, CInstance::kAlarmCount), BuiltinReal_Rounded(BuiltinValue_Single(value)));
  return true;
}

// Stores the new depth, then tells the layer manager and lists the instance in PendingDepthTable.
// Code that changes m_depth directly has to take care of both itself.
bool SV_Depth(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  const float depth = BuiltinValue_Single(value);
  // An unchanged depth skips the layer work and the pending entry. The comparison comes after
  // narrowing, so 100.000001 written over 100 counts as unchanged, because both are the same
  // single-precision number.
  if (depth == instance->m_depth) return true;
  instance->m_depth = depth;
  // The field has to be written before this call: the call receives just the room and the
  // instance, so the instance is where it can find the new depth.
  CLayerManager::UpdateInstanceDepth(g_RunRoom, instance);
  // The test keeps one entry for each instance, so a second depth change while the instance is
  // still listed adds no duplicate.
  if (!PendingDepthTable.Contains(instance)) PendingDepthTable.Add(instance);
  return true;
}

// Asks the instance for its whole box on each read and picks one edge from it, rather than reading
// a stored edge here. The edges are integers, so script sees whole numbers.
template <int32_t InstanceBox::*Edge>
bool GetBoxEdge(CInstance* instance, int32_t, ScriptValue* result) {
  if (instance == nullptr) return false;
  BuiltinResult_Real(result, instance->GetBoundingBox().*Edge);
  return true;
}

// ---- Sprite and image ----

bool SV_SpriteIndex(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  // The value is converted straight to an integer, without the step through single precision that
  // mask_index takes, so large indexes are not altered by narrowing. The change goes through
  // ChangeSpriteIndex, while the row's getter reads m_spriteIndex directly.
  instance->ChangeSpriteIndex(ScriptValue_GetInt32(value));
  return true;
}

// There is no field for image_single; it is derived from speed and frame. Any speed other than 0
// reads as -1, and a speed of 0 reads as the current frame: speed 0.5 gives -1, speed 0 with
// m_imageIndex 3 gives 3.
bool GV_ImageSingle(CInstance* instance, int32_t, ScriptValue* result) {
  if (instance == nullptr) return false;
  BuiltinResult_Real(result, instance->m_imageSpeed != 0.0f ? -1.0 : static_cast<double>(instance->m_imageIndex));
  return true;
}

bool SV_ImageSingle(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  const double frame = BuiltinValue_Real(value);
  if (frame < 0.0) {
    // A negative value restarts the animation at speed 1, whatever the speed was before: an
    // instance running at 0.5 runs at 1 after image_single = -1. The frame is left alone, so the
    // animation goes on from where it stood.
    instance->m_imageSpeed = 1.0f;
  } else {
    // Both fields have to change for the value to read back: writing 2 sets the frame to 2 and the
    // speed to 0, and GV_ImageSingle then returns 2. With the speed left running it would return
    // -1.
    instance->m_imageIndex = static_cast<float>(frame);
    instance->m_imageSpeed = 0.0f;
  }
  return true;
}

bool GV_ImageNumber(CInstance* instance, int32_t, ScriptValue* result) {
  if (instance == nullptr) return false;
  BuiltinResult_Real(result, instance->GetImageNumber());
  return true;
}

// Selects the measure at compile time: each value instantiates GetSpriteMeasure once, which gives
// the table four separate getters from one body.
enum SpriteMeasure { SPRITE_WIDTH, SPRITE_HEIGHT, SPRITE_XOFFSET, SPRITE_YOFFSET };

// The sprite's size or origin times the instance's scale; 0 without a sprite.
template <SpriteMeasure Measure>
bool GetSpriteMeasure(CInstance* instance, int32_t, ScriptValue* result) {
  if (instance == nullptr) return false;
  double measure = 0.0;
  // The index is passed on unchecked; a null answer is the one sign that there is no sprite, and
  // the read then still succeeds.
  if (const CSprite* const sprite = Sprite_Data(instance->m_spriteIndex)) {
    switch (Measure) {
      case SPRITE_WIDTH:
        // The product keeps the sign of the scale, so a mirrored instance has a negative size:
        // width 32 at scale -2 gives -64. The image angle plays no part.
        measure = static_cast<double>(sprite->width) * instance->m_imageXScale;
        break;
      case SPRITE_HEIGHT:
        measure = static_cast<double>(sprite->height) * instance->m_imageYScale;
        break;
      case SPRITE_XOFFSET:
        // The origin mirrors in the same way: an xOrigin of 8 at scale -1 gives -8.
        measure = static_cast<double>(sprite->xOrigin) * instance->m_imageXScale;
        break;
      case SPRITE_YOFFSET:
        measure = static_cast<double>(sprite->yOrigin) * instance->m_imageYScale;
        break;
    }
  }
  BuiltinResult_Real(result, measure);
  return true;
}

// The blend is kept unsigned, so it cannot use GetInteger, whose template takes int32_t fields. A
// value with the top bit set reads as a large positive real, not as a negative one.
bool GV_ImageBlend(CInstance* instance, int32_t, ScriptValue* result) {
  if (instance == nullptr) return false;
  BuiltinResult_Real(result, instance->m_imageBlend);
  return true;
}

bool SV_ImageBlend(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  // Single precision holds every integer up to 16777216, so any 24-bit colour arrives unchanged,
  // while larger values may be rounded. The cast wraps negative input: -1 is stored as 4294967295
  // and reads back as that.
  instance->m_imageBlend = static_cast<uint32_t>(BuiltinReal_Rounded(BuiltinValue_Single(value)));
  return true;
}

bool SV_MaskIndex(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  instance->ChangeMaskIndex(BuiltinReal_Rounded(BuiltinValue_Single(value)));
  return true;
}

// ---- Engine-wide values registered among the instance variables ----

bool GV_AsyncLoad(CInstance*, int32_t, ScriptValue* result) {
  // The instance is ignored, so this getter and the three after it succeed with a null instance
  // too.
  BuiltinResult_Real(result, Async_LoadMap());
  return true;
}

bool GV_DisplayAA(CInstance*, int32_t, ScriptValue* result) {
  BuiltinResult_Real(result, Display_AAMask());
  return true;
}

bool GV_DeltaTime(CInstance*, int32_t, ScriptValue* result) {
  BuiltinResult_Real(result, static_cast<double>(MainLoop_DeltaTime()));
  return true;
}

bool GV_WebglEnabled(CInstance*, int32_t, ScriptValue* result) {
  // A constant: no graphics state is consulted, so a script that tests this variable finds it
  // enabled every time.
  BuiltinResult_Real(result, 1.0);
  return true;
}

// ---- Physics: the body's values through the physics subsystem; without a body (or a world for
// the rows that need one) the variable fails and changes nothing ----

template <PhysicsVariable kWhich>
bool GV_Physics(CInstance* instance, int32_t index, ScriptValue* result) {
  // A null instance is passed on without a check, so refusing it is left to PhysicsVariable_Get,
  // whose answer is returned unchanged. The index also goes through as it came, without the
  // fallback to 0 that Element gives alarms.
  return PhysicsVariable_Get(kWhich, instance, index, result);
}

// The index is dropped here, so this setter suits just the variables that hold a single value. The
// rows from phy_mass to phy_col_normal_y have no setter.
template <PhysicsVariable kWhich>
bool SV_Physics(CInstance* instance, int32_t, const ScriptValue* value) {
  return PhysicsVariable_Set(kWhich, instance, value);
}

// ---- Layer ----

bool GV_Layer(CInstance* instance, int32_t, ScriptValue* result) {
  if (instance == nullptr) return false;
  // The answer -1 covers three cases: the instance is on no layer, its id matches no layer of the
  // running room, or the layer is a managed one.
  double id = -1.0;
  if (instance->m_onLayer) {
    const CLayer* const layer = CLayerManager::GetLayerFromID(g_RunRoom, instance->m_layer);
    // A managed layer is kept from script: the read succeeds but gives -1, even though the
    // instance is on that layer.
    if (layer != nullptr && !CLayerManager::IsManaged(layer)) id = instance->m_layer;
  }
  BuiltinResult_Real(result, id);
  return true;
}

bool SV_Layer(CInstance* instance, int32_t, const ScriptValue* value) {
  if (instance == nullptr) return false;
  // Removal comes first, while m_layer still holds the old id; the next line overwrites it.
  CLayerManager::RemoveInstance(g_RunRoom, instance);
  // The real is truncated toward zero without passing through single precision, so 3.9 selects
  // layer 3 and large ids are not altered by narrowing.
  instance->m_layer = Real_TruncateToInt32(BuiltinValue_Real(value));
  // An id that matches no layer is not a failure: the instance has been taken off its old layer,
  // is added to no other, keeps the unmatched id in m_layer, and the call returns true. While no
  // such layer exists, GV_Layer reads -1.
  if (CLayer* const layer = CLayerManager::GetLayerFromID(g_RunRoom, instance->m_layer)) {
    CLayerManager::AddInstanceToLayer(g_RunRoom, layer, instance);
  }
  return true;
}

}  // namespace

// Each row gives the script name, the getter and the setter, with nullptr where there is no write
// routine. The array has a declared size: too many rows fail to compile, but too few leave empty
// rows at the end, so the count has to change with the table. The templates check a field's type,
// not that name, getter and setter belong together, so a row naming the wrong float field still
// compiles.
const BuiltinVariableRegistration kInstanceBuiltinVariables[kBuiltinVariableInstanceCount] = {
    {"x", GetSingle<&CInstance::m_x>, SV_X},
    {"y", GetSingle<&CInstance::m_y>, SV_Y},
    {"xprevious", GetSingle<&CInstance::m_xprevious>, SetSingle<&CInstance::m_xprevious>},
    {"yprevious", GetSingle<&CInstance::m_yprevious>, SetSingle<&CInstance::m_yprevious>},
    {"xstart", GetSingle<&CInstance::m_xstart>, SetSingle<&CInstance::m_xstart>},
    {"ystart", GetSingle<&CInstance::m_ystart>, SetSingle<&CInstance::m_ystart>},
    {"hspeed", GetSingle<&CInstance::m_hspeed>, SetThrough<&CInstance::ChangeHSpeed>},
    {"vspeed", GetSingle<&CInstance::m_vspeed>, SetThrough<&CInstance::ChangeVSpeed>},
    {"direction", GetSingle<&CInstance::m_direction>, SetThrough<&CInstance::ChangeDirection>},
    {"speed", GetSingle<&CInstance::m_speed>, SetThrough<&CInstance::ChangeSpeed>},
    {"friction", GetSingle<&CInstance::m_friction>, SetSingle<&CInstance::m_friction>},
    {"gravity", GetSingle<&CInstance::m_gravity>, SetSingle<&CInstance::m_gravity>},
    {"gravity_direction", GetSingle<&CInstance::m_gravityDirection>, SetSingle<&CInstance::m_gravityDirection>},
    {"object_index", GetInteger<&CInstance::m_objectIndex>, nullptr},
    {"id", GetInteger<&CInstance::m_id>, nullptr},
    {"alarm", GV_Alarm, SV_Alarm},
    {"solid", GetFlag<&CInstance::m_solid>, SetFlagNonZero<&CInstance::m_solid>},
    {"visible", GetFlag<&CInstance::m_visible>, SetFlagNonZero<&CInstance::m_visible>},
    {"persistent", GetFlag<&CInstance::m_persistent>, SetFlagNonZero<&CInstance::m_persistent>},
    {"depth", GetSingle<&CInstance::m_depth>, SV_Depth},
    {"bbox_left", GetBoxEdge<&InstanceBox::left>, nullptr},
    {"bbox_right", GetBoxEdge<&InstanceBox::right>, nullptr},
    {"bbox_top", GetBoxEdge<&InstanceBox::top>, nullptr},
    {"bbox_bottom", GetBoxEdge<&InstanceBox::bottom>, nullptr},
    {"sprite_index", GetInteger<&CInstance::m_spriteIndex>, SV_SpriteIndex},
    {"image_index", GetSingle<&CInstance::m_imageIndex>, SetSingle<&CInstance::m_imageIndex>},
    {"image_single", GV_ImageSingle, SV_ImageSingle},
    {"image_number", GV_ImageNumber, nullptr},
    {"sprite_width", GetSpriteMeasure<SPRITE_WIDTH>, nullptr},
    {"sprite_height", GetSpriteMeasure<SPRITE_HEIGHT>, nullptr},
    {"sprite_xoffset", GetSpriteMeasure<SPRITE_XOFFSET>, nullptr},
    {"sprite_yoffset", GetSpriteMeasure<SPRITE_YOFFSET>, nullptr},
    {"image_xscale", GetSingle<&CInstance::m_imageXScale>, SetThrough<&CInstance::ChangeImageXScale>},
    {"image_yscale", GetSingle<&CInstance::m_imageYScale>, SetThrough<&CInstance::ChangeImageYScale>},
    {"image_angle", GetSingle<&CInstance::m_imageAngle>, SetThrough<&CInstance::ChangeImageAngle>},
    {"image_alpha", GetSingle<&CInstance::m_imageAlpha>, SetSingle<&CInstance::m_imageAlpha>},
    {"image_blend", GV_ImageBlend, SV_ImageBlend},
    {"image_speed", GetSingle<&CInstance::m_imageSpeed>, SetSingle<&CInstance::m_imageSpeed>},
    {"mask_index", GetInteger<&CInstance::m_maskIndex>, SV_MaskIndex},
    {"path_index", GetInteger<&CInstance::m_pathIndex>, nullptr},
    {"path_position", GetSingle<&CInstance::m_pathPosition>, SetThrough<&CInstance::ChangePathPosition>},
    {"path_positionprevious", GetSingle<&CInstance::m_pathPositionPrevious>,
     SetThrough<&CInstance::ChangePathPositionPrevious>},
    {"path_speed", GetSingle<&CInstance::m_pathSpeed>, SetThrough<&CInstance::ChangePathSpeed>},
    {"path_scale", GetSingle<&CInstance::m_pathScale>, SetSingle<&CInstance::m_pathScale>},
    {"path_orientation", GetSingle<&CInstance::m_pathOrientation>, SetSingle<&CInstance::m_pathOrientation>},
    {"path_endaction", GetInteger<&CInstance::m_pathEndAction>, SetRoundedSingle<&CInstance::m_pathEndAction>},
    {"timeline_index", GetInteger<&CInstance::m_timelineIndex>, SetRoundedSingle<&CInstance::m_timelineIndex>},
    {"timeline_position", GetSingle<&CInstance::m_timelinePosition>, SetSingle<&CInstance::m_timelinePosition>},
    {"timeline_speed", GetSingle<&CInstance::m_timelineSpeed>, SetSingle<&CInstance::m_timelineSpeed>},
    {"timeline_running", GetFlag<&CInstance::m_timelineRunning>, SetFlagPositive<&CInstance::m_timelineRunning>},
    {"timeline_loop", GetFlag<&CInstance::m_timelineLoop>, SetFlagPositive<&CInstance::m_timelineLoop>},
    {"async_load", GV_AsyncLoad, nullptr},
    {"phy_rotation", GV_Physics<PhysicsVariable::Rotation>, SV_Physics<PhysicsVariable::Rotation>},
    {"phy_position_x", GV_Physics<PhysicsVariable::PositionX>, SV_Physics<PhysicsVariable::PositionX>},
    {"phy_position_y", GV_Physics<PhysicsVariable::PositionY>, SV_Physics<PhysicsVariable::PositionY>},
    {"phy_angular_velocity", GV_Physics<PhysicsVariable::AngularVelocity>,
     SV_Physics<PhysicsVariable::AngularVelocity>},
    {"phy_linear_velocity_x", GV_Physics<PhysicsVariable::LinearVelocityX>,
     SV_Physics<PhysicsVariable::LinearVelocityX>},
    {"phy_linear_velocity_y", GV_Physics<PhysicsVariable::LinearVelocityY>,
     SV_Physics<PhysicsVariable::LinearVelocityY>},
    {"phy_speed_x", GV_Physics<PhysicsVariable::SpeedX>, SV_Physics<PhysicsVariable::SpeedX>},
    {"phy_speed_y", GV_Physics<PhysicsVariable::SpeedY>, SV_Physics<PhysicsVariable::SpeedY>},
    {"phy_angular_damping", GV_Physics<PhysicsVariable::AngularDamping>, SV_Physics<PhysicsVariable::AngularDamping>},
    {"phy_linear_damping", GV_Physics<PhysicsVariable::LinearDamping>, SV_Physics<PhysicsVariable::LinearDamping>},
    {"phy_bullet", GV_Physics<PhysicsVariable::Bullet>, SV_Physics<PhysicsVariable::Bullet>},
    {"phy_fixed_rotation", GV_Physics<PhysicsVariable::FixedRotation>, SV_Physics<PhysicsVariable::FixedRotation>},
    {"phy_active", GV_Physics<PhysicsVariable::Active>, SV_Physics<PhysicsVariable::Active>},
    {"phy_mass", GV_Physics<PhysicsVariable::Mass>, nullptr},
    {"phy_inertia", GV_Physics<PhysicsVariable::Inertia>, nullptr},
    {"phy_com_x", GV_Physics<PhysicsVariable::ComX>, nullptr},
    {"phy_com_y", GV_Physics<PhysicsVariable::ComY>, nullptr},
    {"phy_speed", GV_Physics<PhysicsVariable::Speed>, nullptr},
    {"phy_dynamic", GV_Physics<PhysicsVariable::Dynamic>, nullptr},
    {"phy_kinematic", GV_Physics<PhysicsVariable::Kinematic>, nullptr},
    {"phy_sleeping", GV_Physics<PhysicsVariable::Sleeping>, nullptr},
    {"phy_position_xprevious", GV_Physics<PhysicsVariable::PositionXPrevious>, nullptr},
    {"phy_position_yprevious", GV_Physics<PhysicsVariable::PositionYPrevious>, nullptr},
    {"phy_collision_points", GV_Physics<PhysicsVariable::CollisionPoints>, nullptr},
    {"phy_collision_x", GV_Physics<PhysicsVariable::CollisionX>, nullptr},
    {"phy_collision_y", GV_Physics<PhysicsVariable::CollisionY>, nullptr},
    {"phy_col_normal_x", GV_Physics<PhysicsVariable::NormalX>, nullptr},
    {"phy_col_normal_y", GV_Physics<PhysicsVariable::NormalY>, nullptr},
    {"display_aa", GV_DisplayAA, nullptr},
    {"delta_time", GV_DeltaTime, nullptr},
    {"webgl_enabled", GV_WebglEnabled, nullptr},
    {"layer", GV_Layer, SV_Layer},
};
