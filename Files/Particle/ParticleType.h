#pragma once
// Particle types: the recipes particles are made from (look, motion, life, the particles they
// make every step and when they die), kept in one table indexed by small integers, and the
// random-range and colour rules that particles and emitters share. Setters and queries ignore an
// index out of range or an empty slot. Main thread only.
#include <cstdint>

struct CParticle;

// Built-in shapes (pt_shape_pixel .. pt_shape_snow).
constexpr int32_t kParticleShapeCount = 14;
constexpr int32_t kParticleShapeLine = 3;
constexpr int32_t kParticleShapeStar = 4;
constexpr int32_t kParticleShapeRing = 6;
constexpr int32_t kParticleShapeFlare = 8;
constexpr int32_t kParticleShapeSpark = 9;
constexpr int32_t kParticleShapeExplosion = 10;
constexpr int32_t kParticleShapeSnow = 13;

// Colour modes.
enum ParticleColourMode : int32_t {
  ParticleColour_One = 0,
  ParticleColour_Two = 1,
  ParticleColour_Three = 2,
  ParticleColour_RGB = 3,
  ParticleColour_HSV = 4,
  ParticleColour_Mix = 5,
};

// Distributions of Particle_Random (ps_distr_*).
constexpr int32_t kParticleDistrLinear = 0;
constexpr int32_t kParticleDistrGaussian = 1;
constexpr int32_t kParticleDistrInvGaussian = 2;

struct CParticleType {
  int32_t sprite = -1;  // -1: the shape is drawn
  uint8_t animate = 1;
  uint8_t stretch = 0;
  uint8_t random = 0;
  int32_t shape = 0;
  float sizeMin = 1, sizeMax = 1, sizeIncr = 0, sizeWiggle = 0;  // factor on the 64-pixel shape
  float xScale = 1, yScale = 1;
  int32_t lifeMin = 100, lifeMax = 100;  // steps
  int32_t deathType = 0, deathNumber = 0;
  int32_t stepType = 0, stepNumber = 0;
  float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;  // pixels per step
  float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;          // degrees, 90 = up
  float gravityAmount = 0;
  float gravityDir = 270;
  float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;  // drawn angle, degrees
  uint8_t angRelative = 0;
  int32_t colourMode = ParticleColour_One;
  int32_t colours[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};  // script colours or ranges
  float alpha1 = 1, alpha2 = 1, alpha3 = 1;
  uint8_t additive = 0;
};

// The first empty slot, else a new slot at the end; the type has the defaults.
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t index);
bool ParticleType_Exists(int32_t index);
// Every field back to its default except the additive flag and the last three colour values.
void ParticleType_Clear(int32_t index);
// Frees every type; the effects' types are then made again at their next use.
void ParticleType_DestroyAll();
// The type, or null for an index out of range or an empty slot.
CParticleType* ParticleType_Get(int32_t index);
int32_t ParticleType_Count();

void ParticleType_Shape(int32_t index, int32_t shape);
void ParticleType_Sprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_Scale(int32_t index, float xScale, float yScale);
void ParticleType_Life(int32_t index, int32_t min, int32_t max);
void ParticleType_Step(int32_t index, int32_t number, int32_t type);
void ParticleType_Death(int32_t index, int32_t number, int32_t type);
void ParticleType_Speed(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_Direction(int32_t index, float min, float max, float increment, float wiggle);
void ParticleType_Orientation(int32_t index, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_Gravity(int32_t index, float amount, float direction);
void ParticleType_Colour1(int32_t index, int32_t colour);
void ParticleType_Colour2(int32_t index, int32_t colour1, int32_t colour2);
void ParticleType_Colour3(int32_t index, int32_t colour1, int32_t colour2, int32_t colour3);
void ParticleType_ColourRGB(int32_t index, int32_t redMin, int32_t redMax, int32_t greenMin, int32_t greenMax,
                            int32_t blueMin, int32_t blueMax);
void ParticleType_ColourHSV(int32_t index, int32_t hueMin, int32_t hueMax, int32_t satMin, int32_t satMax,
                            int32_t valMin, int32_t valMax);
void ParticleType_ColourMix(int32_t index, int32_t colour1, int32_t colour2);
void ParticleType_Alpha1(int32_t index, float alpha);
void ParticleType_Alpha2(int32_t index, float start, float end);
void ParticleType_Alpha3(int32_t index, float start, float middle, float end);
void ParticleType_Blend(int32_t index, bool additive);

// A random value from min up to (not including) max in single precision; min when max <= min.
// Distribution 1 crowds values in the middle, 2 at both ends, anything else is uniform.
float Particle_Random(float min, float max, int32_t distribution);
// A random draw truncated toward zero to an integer, limited to the 32-bit range (NaN gives 0):
// a range of full 32-bit lives or channels reaches 2^31 in single precision.
int32_t Particle_TruncToInt(float value);
// The particle's colour from its type's mode, age and life (at creation or during life).
void Particle_UpdateColour(CParticle& particle);
// The alpha of the type at that age of that life.
float Particle_AlphaAt(const CParticleType& type, int32_t age, int32_t life);

// Whether the effects' types exist (cleared by ParticleType_DestroyAll).
bool ParticleType_EffectTypesMade();
void ParticleType_SetEffectTypesMade(bool made);
