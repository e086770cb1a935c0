/*
 * Keeps the table of particle systems and runs their particles and emitters. Scripts name a system
 * by its slot index, and the public functions look that index up through ParticleSystem_Get before
 * they touch anything. New particles come from direct creation, emitter bursts and streams, or the
 * step and death rules of other particles, and all of them pass through MakeRoom and
 * AppendParticle. An update runs in a fixed order: life, motion, look, then streams. In version-2
 * rooms a system also owns a layer element, whose id must be given up before the system is reset,
 * moved in depth or destroyed.
 */
#include "Files/Particle/ParticleSystem.h"

#include <cmath>
#include <memory>
#include <new>

#include "Files/Code/Console.h"
#include "Files/Code/Random.h"
#include "Files/Debug/Profiler.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"

namespace {

// The slot position is the index scripts hold, so slots are emptied and never erased one by one.
// Each system is allocated on its own, which keeps pointers from ParticleSystem_Get valid while
// the table grows.
struct ParticleSystemState {
  std::vector<std::unique_ptr<CParticleSystem>> systems;  // an empty slot is null
};
ParticleSystemState g_particleSystems;

// The profiler's name-table index of the systems' update scope.
constexpr int kProfilerUpdateAllId = 11;
// The particle array grows this many slots at a time.
constexpr int32_t kParticleGrowth = 100;
constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;

float UnitRandom() { return static_cast<float>(Random_Real(1.0)); }

// True when one chance in |n| comes up (n < 0: the scripts' "one in -n").
bool OneChanceIn(int32_t n) { return Random_Int(n) == 0; }

// Fills a slot completely from the type. The random draws follow the order of the lines, so moving
// one changes which value each field gets from the same random sequence.
void Particle_Init(CParticle& p, const CParticleType& t, int32_t type, float x, float y) {
  // The slot may still hold the record of a dead particle, so every field is reset first.
  p = CParticle{};
  p.alive = 1;
  p.type = type;
  // The previous position starts equal to the current one, so a particle that has not moved yet
  // shows no motion between the two.
  p.x = p.xPrevious = x;
  p.y = p.yPrevious = y;
  p.speed = Particle_Random(t.speedMin, t.speedMax, kParticleDistrLinear);
  p.direction = Particle_Random(t.dirMin, t.dirMax, kParticleDistrLinear);
  p.angle = Particle_Random(t.angMin, t.angMax, kParticleDistrLinear);
  p.life = Particle_TruncToInt(
      Particle_Random(static_cast<float>(t.lifeMin), static_cast<float>(t.lifeMax), kParticleDistrLinear));
  p.age = 0;
  // This call gets only the particle, so type, life and age have to be set before it.
  Particle_UpdateColour(p);
  p.alpha = t.alpha1;
  p.size = Particle_Random(t.sizeMin, t.sizeMax, kParticleDistrLinear);
  p.imageStart = t.random ? static_cast<int32_t>(Random_Int(10000)) : 0;
  p.seed = static_cast<int32_t>(Random_Int(100000));
}

// Whether `more` particles fit beside the live ones within the limit and in memory, growing the
// array to `slots` when it is smaller; logs and answers false when they do not.
bool MakeRoom(CParticleSystem& s, int32_t index, int64_t more, int64_t slots) {
  // The limit is compared by subtraction in 64 bits, so a huge request can't overflow. With
  // 4194300 live particles, 4 more fit and 5 are refused.
  if (more > kParticleSystemMaxParticles - static_cast<int64_t>(s.count)) {
    g_RunnerLog->Output("PARTICLES: [system %d] cannot hold %lld more particles\n", index,
                        static_cast<long long>(more));
    return false;
  }
  if (slots <= s.Capacity()) return true;
  try {
    // Growing can move the array, so references to particles taken before this call are no longer
    // valid. If the allocation fails, the vector keeps its old contents and the live particles
    // survive.
    s.particles.resize(static_cast<size_t>(slots));
  } catch (const std::bad_alloc&) {
    g_RunnerLog->Output("PARTICLES: [system %d] cannot allocate %lld particles\n", index,
                        static_cast<long long>(slots));
    return false;
  }
  return true;
}

// One new particle at the end of the live ones; the room was made beforehand.
void AppendParticle(CParticleSystem& s, const CParticleType& t, int32_t type, float x, float y) {
  if (s.count == s.Capacity()) s.particles.resize(static_cast<size_t>(s.count) + kParticleGrowth);
  // The new particle takes the old value of count as its index, which keeps the live ones packed
  // in order of creation.
  Particle_Init(s.particles[static_cast<size_t>(s.count++)], t, type, x, y);
}

// count particles of an existing type, or none when they do not fit (logged).
void MakeParticles(CParticleSystem& s, int32_t index, float x, float y, int32_t type, int32_t count) {
  const CParticleType* t = ParticleType_Get(type);
  if (t == nullptr || count <= 0) return;
  // The array grows 100 slots at a time, as often as the particles need.
  const int64_t missing = static_cast<int64_t>(s.count) + count - s.Capacity();
  // Rounds the shortage up to whole blocks. With 90 live, capacity 100 and 25 wanted, 15 are
  // missing, (15 + 99) / 100 gives 1 block, and the array becomes 200 slots.
  const int64_t slots =
      s.Capacity() + (missing > 0 ? (missing + kParticleGrowth - 1) / kParticleGrowth : 0) * kParticleGrowth;
  if (!MakeRoom(s, index, count, slots)) return;
  for (int32_t i = 0; i < count; ++i) AppendParticle(s, *t, type, x, y);
}

// n particles, or with n < 0 one particle with a chance of one in -n.
void MakeChance(CParticleSystem& s, int32_t index, float x, float y, int32_t type, int32_t n) {
  if (n < 0) {
    if (OneChanceIn(n)) MakeParticles(s, index, x, y, type, 1);
    return;
  }
  MakeParticles(s, index, x, y, type, n);
}

// Accepts any slot in range, also a free one; UsedEmitter adds the check for use. The pointer
// leads into the emitter vector, so creating another emitter can invalidate it.
CParticleEmitter* EmitterOf(int32_t index, int32_t emitter) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (s == nullptr || emitter < 0 || emitter >= static_cast<int32_t>(s->emitters.size())) return nullptr;
  return &s->emitters[static_cast<size_t>(emitter)];
}

CParticleEmitter* UsedEmitter(int32_t index, int32_t emitter) {
  CParticleEmitter* e = EmitterOf(index, emitter);
  return e != nullptr && e->used ? e : nullptr;
}

// A position in the unit square by the emitter's distribution and shape; false when the draw
// falls outside the shape and must be repeated.
bool DrawRegionPoint(const CParticleEmitter& e, float& fx, float& fy) {
  fx = Particle_Random(0.0f, 1.0f, e.distribution);
  fy = Particle_Random(0.0f, 1.0f, e.distribution);
  // The line shape is left out because it uses fx alone: a uniform fx half the time would spoil
  // its distribution.
  if (e.distribution == kParticleDistrInvGaussian && e.shape != kEmitterShapeLine) {
    // One axis uniform, so the inverse gaussian fills the edges of the shape, not its corners.
    if (UnitRandom() < 0.5f) {
      fx = UnitRandom();
    } else {
      fy = UnitRandom();
    }
  }
  switch (e.shape) {
    case kEmitterShapeEllipse:
      // A circle of radius 0.5 about the centre of the unit square, which the region's width and
      // height later stretch into an ellipse. The point (0.9, 0.9) gives 0.16 + 0.16 = 0.32 and is
      // drawn again.
      return (fx - 0.5f) * (fx - 0.5f) + (fy - 0.5f) * (fy - 0.5f) <= 0.25f;
    case kEmitterShapeDiamond:
      // The distances along both axes may add up to 0.5: (0.7, 0.6) gives 0.3 and is kept, (0.9,
      // 0.7) gives 0.6 and is drawn again.
      return std::fabs(fx - 0.5f) + std::fabs(fy - 0.5f) <= 0.5f;
    case kEmitterShapeLine:
      // Equal fractions on both axes put the point on the diagonal from (xMin, yMin) to (xMax,
      // yMax).
      fy = fx;
      return true;
    // Shape 0 and any unknown value use the whole rectangle.
    default:
      return true;
  }
}

// Works like MakeChance, but each particle gets its own point in the region. A negative n is
// settled by one draw before the type is looked up, and then stands for a single particle.
void Burst(CParticleSystem& s, int32_t index, const CParticleEmitter& e, int32_t type, int32_t n) {
  if (n < 0) {
    if (!OneChanceIn(n)) return;
    n = 1;
  }
  const CParticleType* t = ParticleType_Get(type);
  if (t == nullptr || n == 0) return;
  const int64_t needed = static_cast<int64_t>(s.count) + n;
  // Grows to exactly the needed size, without rounding to blocks: 90 live plus 25 gives 115 slots
  // when the capacity was 100.
  if (!MakeRoom(s, index, n, needed >= s.Capacity() ? needed : s.Capacity())) return;
  // Only accepted points advance the counter, so rejected draws don't reduce the number of
  // particles made.
  for (int32_t made = 0; made < n;) {
    float fx = 0;
    float fy = 0;
    if (!DrawRegionPoint(e, fx, fy)) continue;
    // Maps the fractions onto the region: from 100 to 300, a fraction of 0.25 gives 150. Bounds
    // given in reverse cover the same stretch.
    AppendParticle(s, *t, type, e.xMin + (e.xMax - e.xMin) * fx, e.yMin + fy * (e.yMax - e.yMin));
    ++made;
  }
}

// ---- Update ------------------------------------------------------------------------------------

// Whether the particle at i, made earlier in this life pass, has the type of a particle in the
// chain that made it. Such a particle waits for the next update: types that make each other
// (or a type that dies into itself) would otherwise make particles without end in one pass.
bool ComesBackToItsChain(const CParticleSystem& s, const std::vector<int32_t>& makers, int32_t first, int32_t i) {
  const int32_t type = s.particles[static_cast<size_t>(i)].type;
  // Walks from maker to maker. With first = 2 and makers = {0, 2}, particle 3 is checked against
  // 2, then 0, and the walk ends there, since particles below first were not made in this pass. A
  // maker has a lower index than what it made, so the walk always ends.
  for (int32_t m = makers[static_cast<size_t>(i - first)]; m >= 0;
       m = m >= first ? makers[static_cast<size_t>(m - first)] : -1) {
    if (s.particles[static_cast<size_t>(m)].type == type) return true;
  }
  return false;
}

// Ages the particle at i; it dies into its death particles, or makes its step particles.
void AgeParticle(CParticleSystem& s, int32_t index, int32_t i) {
  CParticle& p = s.particles[static_cast<size_t>(i)];
  // Ageing comes before the test, so a particle with life 3 dies in its third update, and one with
  // life 0 or 1 in its first.
  ++p.age;
  const CParticleType* t = ParticleType_Get(p.type);
  // The position is copied because making particles can move the array and leave p dangling; p
  // must not be used after MakeChance.
  const float x = p.x;
  const float y = p.y;
  if (p.age >= p.life) {
    // The dead particle is only marked. Its slot stays until RemoveDead, so the indices held in
    // makers remain right.
    p.alive = 0;
    if (t != nullptr && t->deathNumber != 0) MakeChance(s, index, x, y, t->deathType, t->deathNumber);
    return;
  }
  if (t == nullptr || t->stepNumber == 0) return;
  if (t->stepType == p.type) {
    Error_Report("Error: a particle cannot spawn another of the same type", false);
    return;
  }
  MakeChance(s, index, x, y, t->stepType, t->stepNumber);
}

// Moves the live particles down over the dead ones, keeping their order.
void RemoveDead(CParticleSystem& s) {
  // kept is the next slot to fill. With alive flags 1, 0, 1, 1, particle 2 moves to slot 1,
  // particle 3 to slot 2, and count becomes 3. Capacity is unchanged, and the kept order is what
  // drawing from old to new depends on.
  int32_t kept = 0;
  for (int32_t i = 0; i < s.count; ++i) {
    if (!s.particles[static_cast<size_t>(i)].alive) continue;
    if (kept != i) s.particles[static_cast<size_t>(kept)] = s.particles[static_cast<size_t>(i)];
    ++kept;
  }
  s.count = kept;
}

void ParticleSystem_UpdateLife(CParticleSystem& s, int32_t index) {
  const int32_t first = s.count;
  std::vector<int32_t> makers;  // for each particle made in this pass, the index of its maker
  // The bound is read again on each turn, so particles made during the pass are aged in it too,
  // unless their type returns to its own chain.
  for (int32_t i = 0; i < s.count; ++i) {
    if (i >= first && ComesBackToItsChain(s, makers, first, i)) continue;
    const int32_t before = s.count;
    AgeParticle(s, index, i);
    // Adds one entry for each particle just made, so makers[k] belongs to particle first + k. When
    // none were made, nothing is added.
    makers.insert(makers.end(), static_cast<size_t>(s.count - before), i);
  }
  // Has to wait until the loop is over, as compacting earlier would shift the indices in makers.
  RemoveDead(s);
}

// The triangle wave over a phase in [0, 4): 0 -> -1, 1 -> 0, 2 -> 1, 3 -> 0.
float Triangle(float phase) { return (phase > 2.0f ? 4.0f - phase : phase) - 1.0f; }

// Screen y grows downwards while directions grow anticlockwise, hence the flipped sign: (1, -1)
// gives atan2 of -45 and direction 45, and (1, 1) gives 315.
void Particle_VectorToMotion(CParticle& p, float vx, float vy) {
  if (vx == 0.0f) {
    if (vy > 0.0f) p.direction = 270.0f;
    if (vy < 0.0f) p.direction = 90.0f;
  } else {
    const float a = std::atan2(vy, vx) * (180.0f / kPi);
    p.direction = a <= 0.0f ? -a : 360.0f - a;
  }
  // A still particle keeps its heading, brought into [0, 360) like any other.
  p.direction -= std::floor(p.direction / 360.0f) * 360.0f;
  // Catches what the wrap above leaves over: a tiny negative angle can round to exactly 360, and a
  // NaN fails both comparisons. Both become 0.
  if (!(p.direction >= 0.0f && p.direction < 360.0f)) p.direction = 0.0f;
  p.speed = std::sqrt(vx * vx + vy * vy);
}

void MoveParticle(CParticle& p, const CParticleType& t) {
  p.xPrevious = p.x;
  p.yPrevious = p.y;
  // Clamped at zero, so a negative increment brings a particle to rest and does not send it
  // backwards.
  p.speed = std::fmax(p.speed + t.speedIncr, 0.0f);
  p.direction += t.dirIncr;
  p.angle += t.angIncr;
  // Gravity is added as a vector and stored back as speed and direction, so it builds up from
  // update to update.
  if (t.gravityAmount != 0.0f) {
    const float d = p.direction * kDegToRad;
    const float gd = t.gravityDir * kDegToRad;
    const float vx = p.speed * std::cos(d) + t.gravityAmount * std::cos(gd);
    const float vy = -(p.speed * std::sin(d) + t.gravityAmount * std::sin(gd));
    Particle_VectorToMotion(p, vx, vy);
  }
  const int64_t age = p.age;
  const int64_t seed = p.seed;
  // The wiggle goes into a local value and never into p, so it swings around the stored direction
  // without drifting. Age 5 and seed 7 give 26 % 24 = 2, phase 0.33 and wave -0.67, which turns a
  // wiggle of 30 into -20 degrees.
  const float direction = p.direction + t.dirWiggle * Triangle(static_cast<float>((age + 3 * seed) % 24) / 6.0f);
  // This wave repeats every 20 steps and the direction's every 24, so the two only line up again
  // after 120 steps.
  const float speed = p.speed + t.speedWiggle * Triangle(static_cast<float>((age + 4 * seed) % 20) / 5.0f);
  p.x += std::cos(direction * kDegToRad) * speed;
  p.y -= std::sin(direction * kDegToRad) * speed;
}

void ParticleSystem_UpdateMotion(CParticleSystem& s) {
  for (int32_t i = 0; i < s.count; ++i) {
    CParticle& p = s.particles[static_cast<size_t>(i)];
    if (const CParticleType* t = ParticleType_Get(p.type)) MoveParticle(p, *t);
  }
}

void ParticleSystem_UpdateLook(CParticleSystem& s) {
  for (int32_t i = 0; i < s.count; ++i) {
    CParticle& p = s.particles[static_cast<size_t>(i)];
    const CParticleType* t = ParticleType_Get(p.type);
    if (t == nullptr) continue;
    // Size builds on its last value and stops at zero, whereas alpha below is worked out afresh
    // from age and life.
    p.size = std::fmax(p.size + t->sizeIncr, 0.0f);
    Particle_UpdateColour(p);
    p.alpha = Particle_AlphaAt(*t, p.age, p.life);
  }
}

void ParticleSystem_UpdateStreams(CParticleSystem& s, int32_t index) {
  for (size_t e = 0; e < s.emitters.size(); ++e) {
    const CParticleEmitter emitter = s.emitters[e];
    // A destroyed emitter keeps its stream settings, so the used flag is what silences it.
    if (emitter.used && emitter.streamNumber != 0) Burst(s, index, emitter, emitter.streamType, emitter.streamNumber);
  }
}

// Version-2 rooms hold a system as an element at its depth (a managed layer is made when none
// has that depth); the element's id is kept in the system.
void AttachToLayer(CParticleSystem& s, int32_t index) {
  // A system that already has an element is left alone, which lets ParticleSystem_AddLayerElements
  // run over the whole table without making duplicates.
  if (!GameHeader_Version2Mode() || g_RunRoom == nullptr || s.layerElement != -1) return;
  CLayerParticleElement* const element = CLayerManager::GetNewParticleElement();
  element->system = index;
  // The clamp keeps the value within int32_t, as converting a larger float is undefined. The
  // fraction is cut towards zero: -10.7 becomes -10.
  const auto depth = static_cast<int32_t>(std::trunc(std::fmax(std::fmin(s.depth, 2.0e9f), -2.0e9f)));
  s.layerElement = CLayerManager::AddElementAtDepth(g_RunRoom, depth, element, true, true);
}

void DetachFromLayer(CParticleSystem& s) {
  if (s.layerElement == -1) return;
  CLayerManager::RemoveElement(g_RunRoom, s.layerElement, true);
  // Marks the system as unattached, so a second detach does nothing and AttachToLayer can work
  // again.
  s.layerElement = -1;
}

}  // namespace

// ---- The table -----------------------------------------------------------------------------------

CParticleSystem* ParticleSystem_Get(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(g_particleSystems.systems.size())) return nullptr;
  return g_particleSystems.systems[static_cast<size_t>(index)].get();
}

// Counts slots, empty ones included, so loops up to this number must test each system for null.
int32_t ParticleSystem_Count() { return static_cast<int32_t>(g_particleSystems.systems.size()); }

// Reuses the lowest empty slot: after system 1 of 0, 1 and 2 is destroyed, the next one created is
// 1 again, and an index kept from before then names the new system.
int32_t ParticleSystem_Create() {
  auto& systems = g_particleSystems.systems;
  int32_t index = 0;
  while (index < static_cast<int32_t>(systems.size()) && systems[static_cast<size_t>(index)]) ++index;
  if (index == static_cast<int32_t>(systems.size())) systems.emplace_back();
  systems[static_cast<size_t>(index)] = std::make_unique<CParticleSystem>();
  AttachToLayer(*systems[static_cast<size_t>(index)], index);
  return index;
}

void ParticleSystem_Clear(int32_t index) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) {
    // Must come before the reset, which overwrites the element id and would leave the element in
    // the room with nothing to remove it by.
    DetachFromLayer(*s);
    *s = CParticleSystem{};
  }
}

void ParticleSystem_Destroy(int32_t index) {
  if (!ParticleSystem_Exists(index)) return;
  // Its element would name a system that is gone.
  DetachFromLayer(*g_particleSystems.systems[static_cast<size_t>(index)]);
  g_particleSystems.systems[static_cast<size_t>(index)].reset();
}

// Swapping with an empty vector also releases the table's memory, and indices start from 0 again.
void ParticleSystem_DestroyAll() { std::vector<std::unique_ptr<CParticleSystem>>().swap(g_particleSystems.systems); }

bool ParticleSystem_Exists(int32_t index) { return ParticleSystem_Get(index) != nullptr; }

void ParticleSystem_DrawOrder(int32_t index, bool oldToNew) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) s->oldToNew = oldToNew;
}

void ParticleSystem_Depth(int32_t index, float depth) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) {
    // Read before the detach, which sets the id to -1. The new depth has to be stored between the
    // two calls, because AttachToLayer places the element by s.depth.
    const bool onLayer = s->layerElement != -1;
    DetachFromLayer(*s);
    s->depth = depth;
    if (onLayer) AttachToLayer(*s, index);
  }
}

void ParticleSystem_Position(int32_t index, float x, float y) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) {
    s->x = x;
    s->y = y;
  }
}

void ParticleSystem_AutomaticUpdate(int32_t index, bool automatic) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) s->automaticUpdate = automatic;
}

void ParticleSystem_AutomaticDraw(int32_t index, bool automatic) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) s->automaticDraw = automatic;
}

// ---- Particles -----------------------------------------------------------------------------------

namespace {
// The system and type a script's creation names, or null after its message.
CParticleSystem* CreationTarget(int32_t index, int32_t type) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (s == nullptr) {
    g_MessageConsole->Output("part_particles_create :: particle system does not exist!\n");
    return nullptr;
  }
  if (!ParticleType_Exists(type)) {
    g_MessageConsole->Output("part_particles_create :: particle type does not exist!\n");
    return nullptr;
  }
  return s;
}
}  // namespace

void ParticleSystem_CreateParticles(int32_t index, float x, float y, int32_t type, int32_t count) {
  if (CParticleSystem* s = CreationTarget(index, type)) MakeParticles(*s, index, x, y, type, count);
}

void ParticleSystem_CreateParticlesColour(int32_t index, float x, float y, int32_t type, uint32_t colour,
                                          int32_t count) {
  CParticleSystem* s = CreationTarget(index, type);
  if (s == nullptr) return;
  // Particles are appended, so the new ones are exactly those from the old count on: 10 live and 5
  // made gives 10 to 14. If none fit, the loop below does nothing.
  const int32_t first = s->count;
  MakeParticles(*s, index, x, y, type, count);
  for (int32_t i = first; i < s->count; ++i) s->particles[static_cast<size_t>(i)].colour = colour;
}

void ParticleSystem_ClearParticles(int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (s == nullptr) return;
  std::vector<CParticle>().swap(s->particles);
  // Count must drop together with the array, as the first count slots are taken to exist.
  s->count = 0;
}

int32_t ParticleSystem_ParticleCount(int32_t index) {
  const CParticleSystem* s = ParticleSystem_Get(index);
  return s != nullptr ? s->count : 0;
}

// ---- Emitters ------------------------------------------------------------------------------------

int32_t ParticleSystem_EmitterCreate(int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (s == nullptr) return -1;
  size_t slot = 0;
  while (slot < s->emitters.size() && s->emitters[slot].used) ++slot;
  if (slot == s->emitters.size()) s->emitters.emplace_back();
  // A reused slot still holds the region and stream of its former emitter, so it is wiped before
  // being marked as used.
  s->emitters[slot] = CParticleEmitter{};
  s->emitters[slot].used = 1;
  return static_cast<int32_t>(slot);
}

void ParticleSystem_EmitterDestroy(int32_t index, int32_t emitter) {
  // Only the flag changes, so the other emitters keep their indices and the slot can be given out
  // again.
  if (CParticleEmitter* e = EmitterOf(index, emitter)) e->used = 0;
}

void ParticleSystem_EmitterDestroyAll(int32_t index) {
  if (CParticleSystem* s = ParticleSystem_Get(index)) std::vector<CParticleEmitter>().swap(s->emitters);
}

bool ParticleSystem_EmitterExists(int32_t index, int32_t emitter) { return UsedEmitter(index, emitter) != nullptr; }

void ParticleSystem_EmitterClear(int32_t index, int32_t emitter) {
  CParticleEmitter* e = UsedEmitter(index, emitter);
  if (e == nullptr) return;
  // A number of 0 stops the stream; the emitter itself stays in use under the same index.
  e->streamNumber = 0;
  e->streamType = 0;
  e->xMin = e->xMax = e->yMin = e->yMax = 0;
  e->shape = 0;
  e->distribution = 0;
}

void ParticleSystem_EmitterRegion(int32_t index, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                                  int32_t shape, int32_t distribution) {
  CParticleEmitter* e = UsedEmitter(index, emitter);
  if (e == nullptr) return;
  e->xMin = xMin;
  e->xMax = xMax;
  e->yMin = yMin;
  e->yMax = yMax;
  e->shape = shape;
  e->distribution = distribution;
}

void ParticleSystem_EmitterBurst(int32_t index, int32_t emitter, int32_t type, int32_t number) {
  // A used emitter can only be found in an existing system, so the system pointer below needs no
  // null test.
  if (const CParticleEmitter* e = UsedEmitter(index, emitter))
    Burst(*ParticleSystem_Get(index), index, *e, type, number);
}

void ParticleSystem_EmitterStream(int32_t index, int32_t emitter, int32_t type, int32_t number) {
  if (!ParticleSystem_Exists(index)) {
    g_MessageConsole->Output("part_emitter_stream :: particle system does not exist!\n");
    return;
  }
  CParticleEmitter* e = EmitterOf(index, emitter);
  if (e == nullptr) {
    g_MessageConsole->Output("part_emitter_stream :: specified emitter does not exist\n");
    return;
  }
  e->streamType = type;
  // A number of 0 ends the stream. The type isn't checked here; Burst looks it up at each update
  // and makes nothing while it is missing.
  e->streamNumber = number;
}

// ---- Update --------------------------------------------------------------------------------------

void ParticleSystem_Update(int32_t index) {
  CParticleSystem* s = ParticleSystem_Get(index);
  if (s == nullptr) return;
  // Life runs first, so the dead are gone before anything moves and particles they left behind
  // move in the same update. Streams run last, so streamed particles stay at age 0 where they were
  // placed until the next update.
  ParticleSystem_UpdateLife(*s, index);
  ParticleSystem_UpdateMotion(*s);
  ParticleSystem_UpdateLook(*s);
  ParticleSystem_UpdateStreams(*s, index);
}

void ParticleSystem_UpdateAll() {
  // Asked once and kept, so Push and Pop stay paired even if profiling is switched during the
  // updates.
  const bool profiling = Profiler::IsRunning();
  if (profiling) Profiler::Push(Profiler::kEngineScope, kProfilerUpdateAllId);
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    const CParticleSystem* s = ParticleSystem_Get(i);
    if (s != nullptr && s->automaticUpdate) ParticleSystem_Update(i);
  }
  if (profiling) Profiler::Pop();
}

void ParticleSystem_AddLayerElements() {
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    if (CParticleSystem* const s = ParticleSystem_Get(i)) AttachToLayer(*s, i);
  }
}

void ParticleSystem_RemoveLayerElements() {
  if (!GameHeader_Version2Mode()) return;
  for (const auto& s : g_particleSystems.systems) {
    if (s) DetachFromLayer(*s);
  }
}
