#pragma once
// The physics subsystem as the runner shell and the variable table reach it: the hook that
// "-debug" installs, the registrar of the physics built-ins and the phy_ variables.
#include <cstdint>

class CInstance;
struct ScriptValue;

// Installs the hook through which a refused library call is reported as a non-fatal run-time
// error ("-debug", or the INI "Debug" key). Without it a refusal is one runner-log line.
void Physics_SetAssertHandler();
// Adds the physics built-ins to the built-in function table in their fixed order; joints, debug
// drawing and particles still answer as in a room without a physics world.
void InitPhysicsFunctions();

// The phy_ built-in variables, in their table order.
enum class PhysicsVariable : int {
  Rotation,
  PositionX,
  PositionY,
  AngularVelocity,
  LinearVelocityX,
  LinearVelocityY,
  SpeedX,
  SpeedY,
  AngularDamping,
  LinearDamping,
  Bullet,
  FixedRotation,
  Active,
  Mass,
  Inertia,
  ComX,
  ComY,
  Speed,
  Dynamic,
  Kinematic,
  Sleeping,
  PositionXPrevious,
  PositionYPrevious,
  CollisionPoints,
  CollisionX,
  CollisionY,
  NormalX,
  NormalY,
};
// Reads or writes one for an instance; false (nothing touched) without its body, or without the
// room's world for the rows that need one.
bool PhysicsVariable_Get(PhysicsVariable which, CInstance* instance, int32_t index, ScriptValue* result);
bool PhysicsVariable_Set(PhysicsVariable which, CInstance* instance, const ScriptValue* value);
