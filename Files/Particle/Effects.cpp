/*
 * Turns one effect request into particle type settings followed at once by a burst of particles.
 * Effect_Create works out a speed factor, Effect_CreateAtSpeed makes sure the shared systems and
 * types exist and picks the size slot, and MakeEffect hands both to the function for that kind.
 * Those functions rewrite their type on each call before creating particles, multiplying per-step
 * rates by the factor and dividing lives by it. Types are reused between calls, so a later call
 * also changes what living particles of that type read from it. The indices in g_effects link all
 * of this and outlive single calls.
 */
#include "Files/Particle/Effects.h"

#include <cmath>

#include "Files/Code/Random.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Room/Room.h"
#include "Files/Run/MainLoop.h"
#include "Files/Run/Run.h"
#include "Files/Run/Timing.h"
#include "Files/Run/WorldServices.h"
#include "Files/Runner/GameHeader.h"

namespace {

constexpr int kSizes = 3;
// Explosions use two types (the burst and its dark core); every other kind one.
constexpr int kVariants = 2;

struct EffectState {
  int32_t below = -1;
  int32_t above = -1;
  int32_t types[Effect_KindCount][kSizes][kVariants] = {};
};
EffectState g_effects;

// Below this rate (target or measured) effects run at their designed speed.
constexpr float kDesignRate = 30.0f;
// A game this much slower than its target is paced by what it measures.
constexpr float kLagRatio = 1.2f;

// Rounds to whole steps, since plain truncation would shorten lives: 10 / 0.6 is 16.67 and becomes
// 17, not 16.
int32_t R(float v) { return Particle_TruncToInt(std::round(v)); }

// Kinds whose one type serves every size.
bool OneTypeForAllSizes(int32_t kind) { return kind == Effect_Firework || kind == Effect_Rain || kind == Effect_Snow; }

// Overwrites every slot without freeing what it held, so it must run only while
// ParticleType_EffectTypesMade is false.
void MakeTypes() {
  for (int32_t kind = 0; kind < Effect_KindCount; ++kind) {
    for (int size = 0; size < kSizes; ++size) {
      for (int variant = 0; variant < kVariants; ++variant) {
        int32_t& type = g_effects.types[kind][size][variant];
        const bool needed = variant == 0 || kind == Effect_Explosion;
        if (!needed) {
          // Marks the second slot as unused; only explosions read it.
          type = -1;
        } else if (size > 0 && OneTypeForAllSizes(kind)) {
          // Relies on the loop reaching size 0 first, so the index copied here already exists. All
          // three sizes then share one type, and a call of one size resets it for the others.
          type = g_effects.types[kind][0][variant];
        } else {
          type = ParticleType_Create();
        }
      }
    }
  }
  ParticleType_SetEffectTypesMade(true);
}

int32_t MakeSystem(float depth) {
  const int32_t index = ParticleSystem_Create();
  ParticleSystem_Depth(index, depth);
  return index;
}

// The settings one call of a kind and size makes; s is 0, 1 or 2, k the speed factor.
struct Call {
  int32_t system;
  float x, y;
  // Indexes the three-entry tables below without a check, so it has to come from SizeSlot.
  int s;
  uint32_t colour;
  // Must be above zero, because lives are divided by it. At 0.5 a speed of 2 becomes 1 and a life
  // of 10 becomes 20 steps.
  float k;
};

void Orient360(int32_t t) { ParticleType_Orientation(t, 0, 360, 0, 0, false); }

void Explosion(const Call& c, int32_t a, int32_t b) {
  const float k = c.k;
  const float sizeIncrA[] = {0.05f, 0.1f, 0.2f};
  // Twice the burst's growth at each size, so the core spreads faster than the particles around
  // it.
  const float sizeIncrB[] = {0.1f, 0.2f, 0.4f};
  const float startSize[] = {0.1f, 0.3f, 0.4f};
  const float speed[] = {2, 4, 7};
  const float speedIncr[] = {-0.1f, -0.18f, -0.2f};
  const float lifeMin[] = {10, 12, 15};
  const float lifeMax[] = {15, 17, 20};
  // Equal to lifeMax, so the single core particle does not vanish before the longest-lived burst
  // particle.
  const float lifeB[] = {15, 17, 20};
  ParticleType_Shape(a, kParticleShapeExplosion);
  ParticleType_Size(a, startSize[c.s], startSize[c.s], sizeIncrA[c.s] * k, 0);
  Orient360(a);
  ParticleType_Direction(a, 0, 360, 0, 0);
  ParticleType_Speed(a, speed[c.s] * k, speed[c.s] * k, speedIncr[c.s] * k, 0);
  ParticleType_Alpha2(a, 0.6f, 0);
  ParticleType_Life(a, R(lifeMin[c.s] / k), R(lifeMax[c.s] / k));
  ParticleType_Shape(b, kParticleShapeExplosion);
  ParticleType_Size(b, startSize[c.s], startSize[c.s], sizeIncrB[c.s] * k, 0);
  Orient360(b);
  ParticleType_Alpha2(b, 0.8f, 0);
  ParticleType_Life(b, R(lifeB[c.s] / k), R(lifeB[c.s] / k));
  ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, a, c.colour, 20);
  // The core is one particle in colour 0, black, whatever colour the caller gave.
  ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, b, 0, 1);
}

// Shared by Ring and Ellipse so that both last equally long at a given size.
void RingLife(int32_t t, const Call& c) {
  const float lifeMin[] = {10, 13, 18};
  const float lifeMax[] = {12, 15, 20};
  ParticleType_Life(t, R(lifeMin[c.s] / c.k), R(lifeMax[c.s] / c.k));
}

void Ring(const Call& c, int32_t t) {
  const float sizeIncr[] = {0.15f, 0.25f, 0.4f};
  ParticleType_Shape(t, kParticleShapeRing);
  ParticleType_Alpha2(t, 1, 0);
  // Starts at size 0 and only grows. A small ring at k = 1 gains 0.15 a step and ends its 10 to 12
  // steps at about 1.5 to 1.8.
  ParticleType_Size(t, 0, 0, sizeIncr[c.s] * c.k, 0);
  RingLife(t, c);
  ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, t, c.colour, 1);
}

void Ellipse(const Call& c, int32_t t) {
  const float sizeIncr[] = {0.2f, 0.35f, 0.6f};
  ParticleType_Shape(t, kParticleShapeRing);
  ParticleType_Alpha2(t, 1, 0);
  ParticleType_Size(t, 0, 0, sizeIncr[c.s] * c.k, 0);
  // Halving the vertical scale flattens the ring shape into an ellipse.
  ParticleType_Scale(t, 1, 0.5f);
  RingLife(t, c);
  ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, t, c.colour, 1);
}

void Firework(const Call& c, int32_t t) {
  const float k = c.k;
  const float speedMax[] = {3, 6, 8};
  const float lifeMin[] = {15, 20, 30};
  const float lifeMax[] = {25, 30, 40};
  const float gravity[] = {0.1f, 0.15f, 0.17f};
  const int32_t count[] = {75, 150, 250};
  ParticleType_Shape(t, kParticleShapeFlare);
  ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
  ParticleType_Speed(t, 0.5f * k, speedMax[c.s] * k, 0, 0);
  ParticleType_Direction(t, 0, 360, 0, 0);
  ParticleType_Alpha2(t, 1, 0.4f);
  ParticleType_Life(t, R(lifeMin[c.s] / k), R(lifeMax[c.s] / k));
  // Direction 270 is down the screen, so sparks thrown out in all directions bend into falling
  // arcs.
  ParticleType_Gravity(t, gravity[c.s] * k, 270);
  ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, t, c.colour, count[c.s]);
}

void Smoke(const Call& c, int32_t t, bool rising) {
  const float k = c.k;
  const float sizeMin[] = {0.2f, 0.4f, 0.4f};
  const float sizeMax[] = {0.4f, 0.7f, 1.0f};
  const float life[] = {25, 30, 50};
  const int32_t count[] = {6, 11, 16};
  const int32_t h[] = {5, 15, 30};
  ParticleType_Shape(t, kParticleShapeExplosion);
  ParticleType_Size(t, sizeMin[c.s], sizeMax[c.s], -0.01f * k, 0);
  ParticleType_Alpha2(t, 0.4f, 0);
  ParticleType_Life(t, R(life[c.s] / k), R(life[c.s] / k));
  // Plain smoke sets no speed or direction. This is sound because the two smoke kinds have
  // separate types, so the rising kind's motion never reaches the plain one.
  if (rising) {
    const float speedMin[] = {3, 5, 6};
    const float speedMax[] = {4, 6, 7};
    ParticleType_Speed(t, speedMin[c.s] * k, speedMax[c.s] * k, 0, 0);
    ParticleType_Direction(t, 90, 90, 0, 0);
  }
  for (int32_t n = 0; n < count[c.s]; ++n) {
    // Each puff gets its own offset in a square reaching h to either side of the point. The
    // vertical offset is drawn first; swapping the two draws would change the layout a given
    // random sequence produces.
    const auto j = static_cast<float>(Random_Int(2 * h[c.s]));
    const auto i = static_cast<float>(Random_Int(2 * h[c.s]));
    ParticleSystem_CreateParticlesColour(c.system, c.x - h[c.s] + i, c.y - h[c.s] + j, t, c.colour, 1);
  }
}

// Star, spark and flare: one turned particle shrinking from its size.
void Shrinking(const Call& c, int32_t t, int32_t shape) {
  const float sizeMin[] = {0.4f, 0.75f, 1.2f};
  const float sizeMax[] = {shape == kParticleShapeStar ? 0.3f : 0.4f, 0.75f, 1.2f};
  // Rate times life cancels the starting size: medium is 0.75 - 0.03 * 25 = 0 and large 1.2 - 0.04
  // * 30 = 0. The factor drops out, apart from rounding, so a change to one table needs a matching
  // change in the other.
  const float sizeIncr[] = {-0.02f, -0.03f, -0.04f};
  const float life[] = {20, 25, 30};
  ParticleType_Shape(t, shape);
  ParticleType_Size(t, sizeMin[c.s], sizeMax[c.s], sizeIncr[c.s] * c.k, 0);
  Orient360(t);
  ParticleType_Life(t, R(life[c.s] / c.k), R(life[c.s] / c.k));
  ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, t, c.colour, 1);
}

void Cloud(const Call& c, int32_t t) {
  const float size[] = {2, 4, 8};
  ParticleType_Shape(t, kParticleShapeExplosion);
  ParticleType_Size(t, size[c.s], size[c.s], 0, 0);
  ParticleType_Scale(t, 1, 0.5f);
  // Fades in from nothing to 0.3 and out again, so the cloud neither pops up nor cuts off.
  ParticleType_Alpha3(t, 0, 0.3f, 0);
  ParticleType_Life(t, R(100 / c.k), R(100 / c.k));
  ParticleSystem_CreateParticlesColour(c.system, c.x, c.y, t, c.colour, 1);
}

// Rain and snow fall over the whole room from just above it; without a room there is nothing
// to cover.
void Weather(const Call& c, int32_t t, bool snow) {
  if (g_RunRoom == nullptr) return;
  const auto width = static_cast<float>(g_RunRoom->m_width);
  const auto height = static_cast<float>(g_RunRoom->m_height);
  const float k = c.k;
  if (snow) {
    ParticleType_Shape(t, kParticleShapeSnow);
    ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
    ParticleType_Alpha1(t, 0.6f);
    Orient360(t);
    ParticleType_Speed(t, 2.5f * k, 3 * k, 0, 0);
    ParticleType_Direction(t, 240, 300, 0, 20);
    // Life follows the room height so flakes can cross it: half the height in steps at 2.5 to 3
    // pixels a step covers 1.25 to 1.5 heights.
    ParticleType_Life(t, R(height * 0.5f / k), R(height * 0.5f / k));
  } else {
    ParticleType_Shape(t, kParticleShapeLine);
    ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
    // The relative flag adds the direction of travel to the angle, which lays each line along its
    // slanted path.
    ParticleType_Orientation(t, 0, 0, 0, 0, true);
    ParticleType_Speed(t, 7 * k, 7 * k, 0, 0);
    ParticleType_Direction(t, 260, 260, 0, 0);
    ParticleType_Alpha1(t, 0.4f);
    // In a room 480 high at k = 1 this is 96 steps, and 96 * 7 = 672 pixels, enough to pass the
    // bottom despite the slant.
    ParticleType_Life(t, R(height * 0.2f / k), R(height * 0.2f / k));
  }
  const int32_t rainCount[] = {2, 5, 9};
  const int32_t snowCount[] = {1, 3, 7};
  const int32_t count = snow ? snowCount[c.s] : rainCount[c.s];
  for (int32_t n = 0; n < count; ++n) {
    const auto r20 = static_cast<float>(Random_Real(20.0));
    // The span is wider than the room because the fall drifts sideways. Rain at 260 degrees moves
    // left, so its extra fifth lies past the right edge; snow drifts both ways and is shifted 60
    // left. In a room 640 wide, rain starts between 0 and 768, snow between -60 and 708.
    const float px = static_cast<float>(Random_Real(1.0)) * 1.2f * width - (snow ? 60.0f : 0.0f);
    // Starts 10 to 30 pixels above the room, so drops enter from outside the view at uneven
    // heights.
    ParticleSystem_CreateParticlesColour(c.system, px, r20 - 30.0f, t, c.colour, 1);
  }
}

// The table is indexed before the switch, so the caller must have checked that kind is in range.
void MakeEffect(int32_t kind, const Call& c) {
  const int32_t t = g_effects.types[kind][c.s][0];
  switch (kind) {
    case Effect_Explosion:
      return Explosion(c, t, g_effects.types[kind][c.s][1]);
    case Effect_Ring:
      return Ring(c, t);
    case Effect_Ellipse:
      return Ellipse(c, t);
    case Effect_Firework:
      return Firework(c, t);
    case Effect_Smoke:
      return Smoke(c, t, false);
    case Effect_SmokeUp:
      return Smoke(c, t, true);
    case Effect_Star:
      return Shrinking(c, t, kParticleShapeStar);
    case Effect_Spark:
      return Shrinking(c, t, kParticleShapeSpark);
    case Effect_Flare:
      return Shrinking(c, t, kParticleShapeFlare);
    case Effect_Cloud:
      return Cloud(c, t);
    case Effect_Rain:
      return Weather(c, t, false);
    case Effect_Snow:
      return Weather(c, t, true);
    default:
      return;
  }
}

int SizeSlot(int32_t size) {
  if (size == 0) return 0;
  return size == 2 ? 2 : 1;
}

}  // namespace

// Cheap to repeat: each part is made only when missing. The version-2 depth choice applies only
// when the below system is created, not to one that already exists.
void Effect_EnsureSystems() {
  if (!ParticleSystem_Exists(g_effects.below)) {
    g_effects.below = MakeSystem(GameHeader_Version2Mode() ? kEffectBelowDepthVersion2 : kEffectBelowDepth);
  }
  if (!ParticleSystem_Exists(g_effects.above)) g_effects.above = MakeSystem(kEffectAboveDepth);
  if (!ParticleType_EffectTypesMade()) MakeTypes();
}

void Effect_CreateAtSpeed(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour, float k) {
  Effect_EnsureSystems();
  // Checked after the systems are ensured, so a bad kind still creates them, and before MakeEffect
  // indexes by it.
  if (kind < 0 || kind >= Effect_KindCount) return;
  const Call call{below ? g_effects.below : g_effects.above, x, y, SizeSlot(size), colour, k};
  MakeEffect(kind, call);
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
  Effect_CreateAtSpeed(below, kind, x, y, size, colour, Effect_SpeedFactor());
}

// Removes particles only; the systems, their indices and the types stay for the next effect.
void Effect_Clear() {
  ParticleSystem_ClearParticles(g_effects.below);
  ParticleSystem_ClearParticles(g_effects.above);
}

int32_t Effect_BelowSystem() { return g_effects.below; }
int32_t Effect_AboveSystem() { return g_effects.above; }

// Destroys nothing. Calling it while the systems still exist would leave them in the table and
// make the next effect create a second pair. Types are not touched, as their own made flag tracks
// them.
void Effect_Reset() {
  g_effects.below = -1;
  g_effects.above = -1;
}

float Effect_SpeedFactorFor(float target, float measured) {
  // Written as a negated test so that a NaN rate also gives 1. Past it both rates exceed 30, so
  // the divisions are sound and the result lies between 0 and 1.
  if (!(target > kDesignRate && measured > kDesignRate)) return 1.0f;
  // Target 60 with 55 measured is a ratio of 1.09 and gives 30 / 60 = 0.5; with 40 measured the
  // ratio is 1.5 and gives 30 / 40 = 0.75.
  return target / measured < kLagRatio ? kDesignRate / target : kDesignRate / measured;
}

float Effect_SpeedFactor() {
  // Stays 0 when no room speed is available, which makes the factor 1.
  float target = 0.0f;
  if (GameHeader_Version2Mode()) {
    target = static_cast<float>(g_TimingSource.GetFPS());
  } else {
    int32_t speed = 0;
    if (Run_CurrentRoomSpeed(&speed)) target = static_cast<float>(speed);
  }
  return Effect_SpeedFactorFor(target, static_cast<float>(MainLoop_Fps()));
}

void ParticleSystem_ClearEffects() { Effect_Clear(); }
