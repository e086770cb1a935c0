/*
 * Keeps a table of particle types and turns a type's settings into colours, alphas and random
 * values. The setters for a type go through WithType, so a bad index or an empty slot changes
 * nothing. An index is a slot position: destroying a type empties its slot, and a later create may
 * reuse it. The range and mix colour modes draw from a shared random generator, so the number and
 * order of draws affect what is drawn later.
 */
#include "Files/Particle/ParticleType.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Code/Random.h"
#include "Files/Graphics/Colour.h"
#include "Files/Particle/ParticleSystem.h"

namespace {

// Types are held by pointer, so a CParticleType stays at its address while the vector grows; a
// pointer from ParticleType_Get lasts until that type is destroyed.
struct ParticleTypeState {
  std::vector<std::unique_ptr<CParticleType>> types;  // an empty slot is null
  bool effectTypesMade = false;
};
ParticleTypeState g_particleTypes;

// Uniform in [0, 1).
float UnitRandom() { return static_cast<float>(Random_Real(1.0)); }

// The gaussian draw shared by both bell-shaped distributions: x in [-3, 3) accepted with the
// normal curve's weight.
float GaussianDraw() {
  // Rejection sampling: x is kept with probability exp(-x*x/2), which is 1 at x = 0 and about
  // 0.135 at x = 2. The number of random draws per call therefore varies.
  for (;;) {
    const float x = (UnitRandom() - 0.5f) * 6.0f;
    const float e = std::exp(-0.5f * x * x);
    if (UnitRandom() < e) return x;
  }
}

// Applies f to the type when the index names one.
template <typename F>
void WithType(int32_t index, F&& f) {
  if (CParticleType* type = ParticleType_Get(index)) f(*type);
}

}  // namespace

CParticleType* ParticleType_Get(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(g_particleTypes.types.size())) return nullptr;
  return g_particleTypes.types[static_cast<size_t>(index)].get();
}

// Counts slots, empty ones included, so it bounds a loop over indices.
int32_t ParticleType_Count() { return static_cast<int32_t>(g_particleTypes.types.size()); }

int32_t ParticleType_Create() {
  auto& types = g_particleTypes.types;
  const auto empty = std::find(types.begin(), types.end(), nullptr);
  // Taken before emplace_back, which can invalidate the iterator. With no empty slot it equals the
  // old size, the position the new slot gets.
  const auto index = static_cast<int32_t>(empty - types.begin());
  if (empty == types.end()) types.emplace_back();
  types[static_cast<size_t>(index)] = std::make_unique<CParticleType>();
  return index;
}

void ParticleType_Destroy(int32_t index) {
  if (!ParticleType_Exists(index)) return;
  // The slot stays as null instead of being erased, so the indices of later types don't shift.
  g_particleTypes.types[static_cast<size_t>(index)].reset();
}

bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }

void ParticleType_Clear(int32_t index) {
  WithType(index, [](CParticleType& t) {
    const CParticleType kept = t;
    t = CParticleType{};
    t.additive = kept.additive;
    std::copy(kept.colours + 3, kept.colours + 6, t.colours + 3);
  });
}

void ParticleType_DestroyAll() {
  // Swapping with an empty temporary destroys the types and also gives up the vector's storage,
  // which clear() would keep. Indices start again at 0.
  std::vector<std::unique_ptr<CParticleType>>().swap(g_particleTypes.types);
  g_particleTypes.effectTypesMade = false;
}

bool ParticleType_EffectTypesMade() { return g_particleTypes.effectTypesMade; }
void ParticleType_SetEffectTypesMade(bool made) { g_particleTypes.effectTypesMade = made; }

void ParticleType_Shape(int32_t index, int32_t shape) {
  WithType(index, [&](CParticleType& t) {
    t.shape = shape;
    t.sprite = -1;
  });
}

void ParticleType_Sprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random) {
  WithType(index, [&](CParticleType& t) {
    t.sprite = sprite;
    t.animate = animate;
    t.stretch = stretch;
    t.random = random;
  });
}

void ParticleType_Size(int32_t index, float min, float max, float increment, float wiggle) {
  WithType(index, [&](CParticleType& t) {
    t.sizeMin = min;
    t.sizeMax = max;
    t.sizeIncr = increment;
    t.sizeWiggle = wiggle;
  });
}

void ParticleType_Scale(int32_t index, float xScale, float yScale) {
  WithType(index, [&](CParticleType& t) {
    t.xScale = xScale;
    t.yScale = yScale;
  });
}

void ParticleType_Life(int32_t index, int32_t min, int32_t max) {
  WithType(index, [&](CParticleType& t) {
    t.lifeMin = min;
    t.lifeMax = max;
  });
}

void ParticleType_Step(int32_t index, int32_t number, int32_t type) {
  WithType(index, [&](CParticleType& t) {
    t.stepNumber = number;
    t.stepType = type;
  });
}

void ParticleType_Death(int32_t index, int32_t number, int32_t type) {
  WithType(index, [&](CParticleType& t) {
    t.deathNumber = number;
    t.deathType = type;
  });
}

void ParticleType_Speed(int32_t index, float min, float max, float increment, float wiggle) {
  WithType(index, [&](CParticleType& t) {
    t.speedMin = min;
    t.speedMax = max;
    t.speedIncr = increment;
    t.speedWiggle = wiggle;
  });
}

void ParticleType_Direction(int32_t index, float min, float max, float increment, float wiggle) {
  WithType(index, [&](CParticleType& t) {
    t.dirMin = min;
    t.dirMax = max;
    t.dirIncr = increment;
    t.dirWiggle = wiggle;
  });
}

void ParticleType_Orientation(int32_t index, float min, float max, float increment, float wiggle, bool relative) {
  WithType(index, [&](CParticleType& t) {
    t.angMin = min;
    t.angMax = max;
    t.angIncr = increment;
    t.angWiggle = wiggle;
    t.angRelative = relative;
  });
}

void ParticleType_Gravity(int32_t index, float amount, float direction) {
  WithType(index, [&](CParticleType& t) {
    t.gravityAmount = amount;
    t.gravityDir = direction;
  });
}

// Entries of colours that the mode doesn't use keep their earlier values, here and in the two- and
// three-colour setters.
void ParticleType_Colour1(int32_t index, int32_t colour) {
  WithType(index, [&](CParticleType& t) {
    t.colourMode = ParticleColour_One;
    t.colours[0] = colour;
  });
}

void ParticleType_Colour2(int32_t index, int32_t colour1, int32_t colour2) {
  WithType(index, [&](CParticleType& t) {
    t.colourMode = ParticleColour_Two;
    t.colours[0] = colour1;
    t.colours[1] = colour2;
  });
}

void ParticleType_Colour3(int32_t index, int32_t colour1, int32_t colour2, int32_t colour3) {
  WithType(index, [&](CParticleType& t) {
    t.colourMode = ParticleColour_Three;
    t.colours[0] = colour1;
    t.colours[1] = colour2;
    t.colours[2] = colour3;
  });
}

namespace {
void SetSixValues(int32_t index, int32_t mode, const int32_t (&values)[6]) {
  WithType(index, [&](CParticleType& t) {
    t.colourMode = mode;
    std::copy(values, values + 6, t.colours);
  });
}
}  // namespace

void ParticleType_ColourRGB(int32_t index, int32_t redMin, int32_t redMax, int32_t greenMin, int32_t greenMax,
                            int32_t blueMin, int32_t blueMax) {
  SetSixValues(index, ParticleColour_RGB, {redMin, redMax, greenMin, greenMax, blueMin, blueMax});
}

void ParticleType_ColourHSV(int32_t index, int32_t hueMin, int32_t hueMax, int32_t satMin, int32_t satMax,
                            int32_t valMin, int32_t valMax) {
  SetSixValues(index, ParticleColour_HSV, {hueMin, hueMax, satMin, satMax, valMin, valMax});
}

void ParticleType_ColourMix(int32_t index, int32_t colour1, int32_t colour2) {
  WithType(index, [&](CParticleType& t) {
    t.colourMode = ParticleColour_Mix;
    t.colours[0] = colour1;
    t.colours[1] = colour2;
  });
}

void ParticleType_Alpha1(int32_t index, float alpha) { ParticleType_Alpha3(index, alpha, alpha, alpha); }

void ParticleType_Alpha2(int32_t index, float start, float end) {
  // The middle is the mean of both ends, so the two halves in Particle_AlphaAt join into one
  // straight fade: 1 to 0 passes 0.5 at half life.
  ParticleType_Alpha3(index, start, (start + end) / 2.0f, end);
}

void ParticleType_Alpha3(int32_t index, float start, float middle, float end) {
  WithType(index, [&](CParticleType& t) {
    t.alpha1 = start;
    t.alpha2 = middle;
    t.alpha3 = end;
  });
}

void ParticleType_Blend(int32_t index, bool additive) {
  WithType(index, [&](CParticleType& t) { t.additive = additive; });
}

float Particle_Random(float min, float max, int32_t distribution) {
  const float range = max - min;
  // Written so that a NaN range also lands here. An empty or reversed range returns without
  // drawing, so it uses up no random number.
  if (!(range > 0.0f)) return min;
  constexpr float kOneSixth = 0.16666667f;
  // Moves the draw from [-3, 3) to [0, 6), then scales it to the range: with min 10 and max 20, a
  // draw of 0 gives 15.
  if (distribution == kParticleDistrGaussian) return (GaussianDraw() + 3.0f) * kOneSixth * range + min;
  if (distribution == kParticleDistrInvGaussian) {
    float x = GaussianDraw();
    // Splits the common values around 0 between the two ends: with min 10 and max 20, a draw of
    // 0.6 gives 11 and one of -0.6 gives 19.
    if (x < 0.0f) x += 6.0f;
    return x * kOneSixth * range + min;
  }
  return UnitRandom() * range + min;
}

int32_t Particle_TruncToInt(float value) {
  constexpr float kTwoTo31 = 2147483648.0f;
  // NaN is the one value that differs from itself. The tests come before the cast because
  // converting a float outside the int32_t range is undefined.
  if (!(value == value)) return 0;
  // INT32_MAX has no exact float and rounds up to 2^31, so this test includes equality. -2^31 is
  // exact and fits, so the next one does not.
  if (value >= kTwoTo31) return INT32_MAX;
  if (value < -kTwoTo31) return INT32_MIN;
  return static_cast<int32_t>(value);
}

namespace {

// A channel drawn uniformly from a range, truncated to an integer.
int32_t RandomChannel(int32_t min, int32_t max) {
  return Particle_TruncToInt(Particle_Random(static_cast<float>(min), static_cast<float>(max), kParticleDistrLinear));
}

// The three channels of a colour mode's ranges, drawn in a fixed order, the third first. The order
// in which a call's arguments are evaluated is the compiler's choice, and a different one would
// draw different colours from the same seed (and move every later draw); the committed pictures
// and records of play were made drawing the third channel first.
struct RandomChannels {
  int32_t first = 0, second = 0, third = 0;
};
RandomChannels DrawChannels(const CParticleType& t) {
  RandomChannels c;
  c.third = RandomChannel(t.colours[4], t.colours[5]);
  c.second = RandomChannel(t.colours[2], t.colours[3]);
  c.first = RandomChannel(t.colours[0], t.colours[1]);
  return c;
}

// One-, two- and three-colour types all start with colours[0] through the default case; the other
// modes draw at random, so another call can give another colour.
uint32_t ColourAtCreation(const CParticleType& t) {
  switch (t.colourMode) {
    case ParticleColour_RGB: {
      const RandomChannels c = DrawChannels(t);
      return Colour_MakeRGB(c.first, c.second, c.third);
    }
    case ParticleColour_HSV: {
      const RandomChannels c = DrawChannels(t);
      HSVTriple hsv{};
      HSVTriple_Set(hsv, c.first, c.second, c.third);
      return Colour_FromHSV(hsv);
    }
    case ParticleColour_Mix:
      return Colour_Merge(static_cast<uint32_t>(t.colours[0]), static_cast<uint32_t>(t.colours[1]), UnitRandom());
    default:
      return static_cast<uint32_t>(t.colours[0]);
  }
}

// The fades of modes 1 and 2 during life; other modes keep the colour they were made with.
uint32_t ColourDuringLife(const CParticleType& t, uint32_t current, int32_t age, int32_t life) {
  const auto c1 = static_cast<uint32_t>(t.colours[0]);
  const auto c2 = static_cast<uint32_t>(t.colours[1]);
  const auto c3 = static_cast<uint32_t>(t.colours[2]);
  const float fraction = static_cast<float>(age) / static_cast<float>(life);
  if (t.colourMode == ParticleColour_Two) return Colour_Merge(c1, c2, std::min(fraction, 1.0f));
  if (t.colourMode != ParticleColour_Three) return current;
  // Doubled so that each half of life covers one fade. With a life of 100, age 25 gives f = 0.5 in
  // the first fade and age 75 gives 1.5, so 0.5 in the second.
  const float f = 2.0f * fraction;
  if (f > 2.0f) return Colour_Merge(c2, c3, 1.0f);
  if (f >= 1.0f) return Colour_Merge(c2, c3, f - 1.0f);
  return Colour_Merge(c1, c2, f);
}

}  // namespace

void Particle_UpdateColour(CParticle& particle) {
  const CParticleType* type = ParticleType_Get(particle.type);
  if (type == nullptr) return;
  // Once age is above 0 the random modes keep their colour instead of drawing again. The life test
  // keeps ColourDuringLife from dividing by zero.
  if (particle.age > 0 && particle.life > 0) {
    particle.colour = ColourDuringLife(*type, particle.colour, particle.age, particle.life);
  } else {
    particle.colour = ColourAtCreation(*type);
  }
}

float Particle_AlphaAt(const CParticleType& type, int32_t age, int32_t life) {
  if (life < 1) return type.alpha2;
  // c runs from 0 to 2 over the life. With a life of 100, age 25 gives 0.5, the mean of alpha1 and
  // alpha2; age 75 gives 1.5, the mean of alpha2 and alpha3.
  const float c = static_cast<float>(age) * 2.0f / static_cast<float>(life);
  if (c < 1.0f) return (1.0f - c) * type.alpha1 + c * type.alpha2;
  return (2.0f - c) * type.alpha2 + (c - 1.0f) * type.alpha3;
}
