#pragma once
// The twelve ready-made effects (explosion, ring, ellipse, firework, smoke, rising smoke, star,
// spark, flare, cloud, rain, snow) in three sizes, made of particle types of their own and put
// into one of two shared particle systems, one below everything and one above. Speeds and lives
// follow the measured frame rate so that an effect lasts as long in time whatever the room
// speed. Main thread only.
#include <cstdint>

// Kinds (ef_explosion .. ef_snow).
enum EffectKind : int32_t {
  Effect_Explosion = 0,
  Effect_Ring,
  Effect_Ellipse,
  Effect_Firework,
  Effect_Smoke,
  Effect_SmokeUp,
  Effect_Star,
  Effect_Spark,
  Effect_Flare,
  Effect_Cloud,
  Effect_Rain,
  Effect_Snow,
  Effect_KindCount
};

// Depths of the two systems (the below one sits at 50 in version-2 data).
constexpr float kEffectBelowDepth = 100000.0f;
constexpr float kEffectBelowDepthVersion2 = 50.0f;
constexpr float kEffectAboveDepth = -100000.0f;

// The effect of the kind at (x, y) in the below system (below true) or the above one; size 0
// small, 2 large, any other medium; colour a script colour. A kind outside 0..11 makes nothing
// (the systems and types are still made).
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// The same with the speed factor given.
void Effect_CreateAtSpeed(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour, float k);
// Makes each system whose index names no system, then the effects' types when they are missing.
void Effect_EnsureSystems();
// Removes every particle of both systems (effect_clear, and every room start).
void Effect_Clear();
// The systems' indices (-1 before the first effect).
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
// Forgets both systems (their table was emptied: a new run).
void Effect_Reset();

// The speed factor of the current room speed (or the timing source's rate in version-2 data) and
// the frames counted in the last whole second.
float Effect_SpeedFactor();
// k for a target rate and a measured one: 1 unless both pass 30; then 30 over the target while
// the game keeps up within 20 %, else 30 over the measured rate.
float Effect_SpeedFactorFor(float target, float measured);
