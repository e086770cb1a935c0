// The particle and effect built-ins, in their fixed order: each reads its arguments (indices,
// counts, colours and modes as 32-bit integers, positions, sizes, speeds, angles, scales and
// alphas as 32-bit floats, flags as booleans) and calls one operation of the particle module.
#include "Files/Code/FunctionPadding.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Rows.h"
#include "Files/Particle/Effects.h"
#include "Files/Particle/Particle.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"

namespace {

// The argument readers take a fixed position and do no count check of their own, so a body may
// only read positions below the argc its row gives in kRows.
int32_t I(const ScriptValue* args, int at) { return Arg_GetInt32(args, at); }
float F(const ScriptValue* args, int at) { return Arg_GetFloat(args, at); }
bool B(const ScriptValue* args, int at) { return Arg_GetBool(args, at); }
// Colours are read as signed integers and then converted modulo 2^32, which keeps the bit pattern:
// -1 becomes 0xFFFFFFFF.
uint32_t C(const ScriptValue* args, int at) { return static_cast<uint32_t>(Arg_GetInt32(args, at)); }
// Results go back as reals, so counts, indices and truth values all pass through a double.
// Built-ins that don't call this leave result as their caller set it.
void Answer(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }

// The bodies below rely on the parameter names result and a. The two instances and the argument
// count are unnamed, so a body can't tell how many arguments the script passed and reads its fixed
// positions regardless.
#define PARTICLE_BUILTIN(name) void name(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* a)

// ---- Types ----
PARTICLE_BUILTIN(F_PartTypeCreate) { Answer(result, ParticleType_Create()); }
PARTICLE_BUILTIN(F_PartTypeDestroy) { ParticleType_Destroy(I(a, 0)); }
PARTICLE_BUILTIN(F_PartTypeExists) { Answer(result, ParticleType_Exists(I(a, 0)) ? 1.0 : 0.0); }
PARTICLE_BUILTIN(F_PartTypeClear) { ParticleType_Clear(I(a, 0)); }
PARTICLE_BUILTIN(F_PartTypeShape) { ParticleType_Shape(I(a, 0), I(a, 1)); }
PARTICLE_BUILTIN(F_PartTypeSprite) { ParticleType_Sprite(I(a, 0), I(a, 1), B(a, 2), B(a, 3), B(a, 4)); }
PARTICLE_BUILTIN(F_PartTypeSize) { ParticleType_Size(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
PARTICLE_BUILTIN(F_PartTypeScale) { ParticleType_Scale(I(a, 0), F(a, 1), F(a, 2)); }
PARTICLE_BUILTIN(F_PartTypeLife) { ParticleType_Life(I(a, 0), I(a, 1), I(a, 2)); }
// The number of particles to make must stay signed here and in the death built-in below:
// MakeChance in ParticleSystem.cpp takes a negative number as odds, so -4 means one particle with
// a chance of one in four.
PARTICLE_BUILTIN(F_PartTypeStep) { ParticleType_Step(I(a, 0), I(a, 1), I(a, 2)); }
PARTICLE_BUILTIN(F_PartTypeDeath) { ParticleType_Death(I(a, 0), I(a, 1), I(a, 2)); }
PARTICLE_BUILTIN(F_PartTypeSpeed) { ParticleType_Speed(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
PARTICLE_BUILTIN(F_PartTypeDirection) { ParticleType_Direction(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
PARTICLE_BUILTIN(F_PartTypeOrientation) {
  ParticleType_Orientation(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), B(a, 5));
}
PARTICLE_BUILTIN(F_PartTypeGravity) { ParticleType_Gravity(I(a, 0), F(a, 1), F(a, 2)); }
PARTICLE_BUILTIN(F_PartTypeColourMix) { ParticleType_ColourMix(I(a, 0), I(a, 1), I(a, 2)); }
PARTICLE_BUILTIN(F_PartTypeColourRGB) {
  ParticleType_ColourRGB(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6));
}
PARTICLE_BUILTIN(F_PartTypeColourHSV) {
  ParticleType_ColourHSV(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6));
}
// The type colours are handed on as signed integers, while the particle and effect creators take
// theirs unsigned through C; the 32 bits are the same either way.
PARTICLE_BUILTIN(F_PartTypeColour1) { ParticleType_Colour1(I(a, 0), I(a, 1)); }
PARTICLE_BUILTIN(F_PartTypeColour2) { ParticleType_Colour2(I(a, 0), I(a, 1), I(a, 2)); }
PARTICLE_BUILTIN(F_PartTypeColour3) { ParticleType_Colour3(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }
PARTICLE_BUILTIN(F_PartTypeAlpha1) { ParticleType_Alpha1(I(a, 0), F(a, 1)); }
PARTICLE_BUILTIN(F_PartTypeAlpha2) { ParticleType_Alpha2(I(a, 0), F(a, 1), F(a, 2)); }
PARTICLE_BUILTIN(F_PartTypeAlpha3) { ParticleType_Alpha3(I(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
PARTICLE_BUILTIN(F_PartTypeBlend) { ParticleType_Blend(I(a, 0), B(a, 1)); }

// ---- Systems ----
PARTICLE_BUILTIN(F_PartSystemCreate) { Answer(result, ParticleSystem_Create()); }
PARTICLE_BUILTIN(F_PartSystemDestroy) { ParticleSystem_Destroy(I(a, 0)); }
PARTICLE_BUILTIN(F_PartSystemExists) { Answer(result, ParticleSystem_Exists(I(a, 0)) ? 1.0 : 0.0); }
// This resets the whole system, with its emitters, depth, position and automatic flags.
// F_PartParticlesClear drops only the particles and leaves the rest in place.
PARTICLE_BUILTIN(F_PartSystemClear) { ParticleSystem_Clear(I(a, 0)); }
PARTICLE_BUILTIN(F_PartSystemDrawOrder) { ParticleSystem_DrawOrder(I(a, 0), B(a, 1)); }
PARTICLE_BUILTIN(F_PartSystemDepth) { ParticleSystem_Depth(I(a, 0), F(a, 1)); }
PARTICLE_BUILTIN(F_PartSystemPosition) { ParticleSystem_Position(I(a, 0), F(a, 1), F(a, 2)); }
PARTICLE_BUILTIN(F_PartSystemAutomaticUpdate) { ParticleSystem_AutomaticUpdate(I(a, 0), B(a, 1)); }
PARTICLE_BUILTIN(F_PartSystemAutomaticDraw) { ParticleSystem_AutomaticDraw(I(a, 0), B(a, 1)); }
// Runs one full update at once, whatever the automatic flag says. A system whose automatic update
// is still on is also advanced by ParticleSystem_UpdateAll, so it ages twice in that step.
PARTICLE_BUILTIN(F_PartSystemUpdate) { ParticleSystem_Update(I(a, 0)); }
PARTICLE_BUILTIN(F_PartSystemDrawit) { ParticleSystem_Draw(I(a, 0)); }

// ---- Particles ----
PARTICLE_BUILTIN(F_PartParticlesCreate) { ParticleSystem_CreateParticles(I(a, 0), F(a, 1), F(a, 2), I(a, 3), I(a, 4)); }
// The colour sits before the count here, so the count moves from position 4 to position 5 compared
// with F_PartParticlesCreate.
PARTICLE_BUILTIN(F_PartParticlesCreateColour) {
  ParticleSystem_CreateParticlesColour(I(a, 0), F(a, 1), F(a, 2), I(a, 3), C(a, 4), I(a, 5));
}
PARTICLE_BUILTIN(F_PartParticlesClear) { ParticleSystem_ClearParticles(I(a, 0)); }
// A missing system answers 0, the same as an empty one; F_PartSystemExists tells the two apart.
PARTICLE_BUILTIN(F_PartParticlesCount) { Answer(result, ParticleSystem_ParticleCount(I(a, 0))); }

// ---- Emitters ----
PARTICLE_BUILTIN(F_PartEmitterCreate) { Answer(result, ParticleSystem_EmitterCreate(I(a, 0))); }
PARTICLE_BUILTIN(F_PartEmitterDestroy) { ParticleSystem_EmitterDestroy(I(a, 0), I(a, 1)); }
PARTICLE_BUILTIN(F_PartEmitterDestroyAll) { ParticleSystem_EmitterDestroyAll(I(a, 0)); }
PARTICLE_BUILTIN(F_PartEmitterExists) { Answer(result, ParticleSystem_EmitterExists(I(a, 0), I(a, 1)) ? 1.0 : 0.0); }
PARTICLE_BUILTIN(F_PartEmitterClear) { ParticleSystem_EmitterClear(I(a, 0), I(a, 1)); }
// The bounds come in pairs per axis, xMin, xMax, yMin, yMax, and not as two corners. Shape comes
// before distribution, and both are plain integers that would swap without a compile error.
PARTICLE_BUILTIN(F_PartEmitterRegion) {
  ParticleSystem_EmitterRegion(I(a, 0), I(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), I(a, 7));
}
// Position 2 is the particle type and position 3 the number, the same order as for the stream
// below.
PARTICLE_BUILTIN(F_PartEmitterBurst) { ParticleSystem_EmitterBurst(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }
PARTICLE_BUILTIN(F_PartEmitterStream) { ParticleSystem_EmitterStream(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); }

// ---- Effects ----
PARTICLE_BUILTIN(F_EffectCreateBelow) { Effect_Create(true, I(a, 0), F(a, 1), F(a, 2), I(a, 3), C(a, 4)); }
// The leading flag is the only difference from the built-in above: true there for below, false
// here for above.
PARTICLE_BUILTIN(F_EffectCreateAbove) { Effect_Create(false, I(a, 0), F(a, 1), F(a, 2), I(a, 3), C(a, 4)); }
PARTICLE_BUILTIN(F_EffectClear) { Effect_Clear(); }

#undef PARTICLE_BUILTIN

// The argument count is written once and used twice, as the template argument of the padded
// wrapper and as the row's own count, so the two can't disagree. The body is a template argument
// too, which gives each body and count pair its own wrapper.
#define ROW(name, body, argc) \
  { name, Function_Padded<body, argc>, argc }

// Each count is one more than the highest position its body reads: F_PartEmitterRegion reads up to
// a[7], so its row says 8. A count that is too small would let the body read past what the row
// promises. Both spellings, color and colour, share one body, and the names without a digit, such
// as part_type_color and part_type_alpha, are the three-value forms. When a body gains an
// argument, change every row that names it.
constexpr BuiltinRow kRows[] = {
    ROW("part_type_create", F_PartTypeCreate, 0),
    ROW("part_type_destroy", F_PartTypeDestroy, 1),
    ROW("part_type_exists", F_PartTypeExists, 1),
    ROW("part_type_clear", F_PartTypeClear, 1),
    ROW("part_type_shape", F_PartTypeShape, 2),
    ROW("part_type_sprite", F_PartTypeSprite, 5),
    ROW("part_type_size", F_PartTypeSize, 5),
    ROW("part_type_scale", F_PartTypeScale, 3),
    ROW("part_type_life", F_PartTypeLife, 3),
    ROW("part_type_step", F_PartTypeStep, 3),
    ROW("part_type_death", F_PartTypeDeath, 3),
    ROW("part_type_speed", F_PartTypeSpeed, 5),
    ROW("part_type_direction", F_PartTypeDirection, 5),
    ROW("part_type_orientation", F_PartTypeOrientation, 6),
    ROW("part_type_gravity", F_PartTypeGravity, 3),
    ROW("part_type_color_mix", F_PartTypeColourMix, 3),
    ROW("part_type_color_rgb", F_PartTypeColourRGB, 7),
    ROW("part_type_color_hsv", F_PartTypeColourHSV, 7),
    ROW("part_type_color1", F_PartTypeColour1, 2),
    ROW("part_type_color2", F_PartTypeColour2, 3),
    ROW("part_type_color3", F_PartTypeColour3, 4),
    ROW("part_type_color", F_PartTypeColour3, 4),
    ROW("part_type_colour_mix", F_PartTypeColourMix, 3),
    ROW("part_type_colour_rgb", F_PartTypeColourRGB, 7),
    ROW("part_type_colour_hsv", F_PartTypeColourHSV, 7),
    ROW("part_type_colour1", F_PartTypeColour1, 2),
    ROW("part_type_colour2", F_PartTypeColour2, 3),
    ROW("part_type_colour3", F_PartTypeColour3, 4),
    ROW("part_type_colour", F_PartTypeColour3, 4),
    ROW("part_type_alpha1", F_PartTypeAlpha1, 2),
    ROW("part_type_alpha2", F_PartTypeAlpha2, 3),
    ROW("part_type_alpha3", F_PartTypeAlpha3, 4),
    ROW("part_type_alpha", F_PartTypeAlpha3, 4),
    ROW("part_type_blend", F_PartTypeBlend, 2),
    ROW("part_system_create", F_PartSystemCreate, 0),
    ROW("part_system_destroy", F_PartSystemDestroy, 1),
    ROW("part_system_exists", F_PartSystemExists, 1),
    ROW("part_system_clear", F_PartSystemClear, 1),
    ROW("part_system_draw_order", F_PartSystemDrawOrder, 2),
    ROW("part_system_depth", F_PartSystemDepth, 2),
    ROW("part_system_position", F_PartSystemPosition, 3),
    ROW("part_system_automatic_update", F_PartSystemAutomaticUpdate, 2),
    ROW("part_system_automatic_draw", F_PartSystemAutomaticDraw, 2),
    ROW("part_system_update", F_PartSystemUpdate, 1),
    ROW("part_system_drawit", F_PartSystemDrawit, 1),
    ROW("part_particles_create", F_PartParticlesCreate, 5),
    ROW("part_particles_create_color", F_PartParticlesCreateColour, 6),
    ROW("part_particles_create_colour", F_PartParticlesCreateColour, 6),
    ROW("part_particles_clear", F_PartParticlesClear, 1),
    ROW("part_particles_count", F_PartParticlesCount, 1),
    ROW("part_emitter_create", F_PartEmitterCreate, 1),
    ROW("part_emitter_destroy", F_PartEmitterDestroy, 2),
    ROW("part_emitter_destroy_all", F_PartEmitterDestroyAll, 1),
    ROW("part_emitter_exists", F_PartEmitterExists, 2),
    ROW("part_emitter_clear", F_PartEmitterClear, 2),
    ROW("part_emitter_region", F_PartEmitterRegion, 8),
    ROW("part_emitter_burst", F_PartEmitterBurst, 4),
    ROW("part_emitter_stream", F_PartEmitterStream, 4),
    ROW("effect_create_below", F_EffectCreateBelow, 5),
    ROW("effect_create_above", F_EffectCreateAbove, 5),
    ROW("effect_clear", F_EffectClear, 0),
};
// Stops the build when a row is added or dropped without changing this number. It checks only the
// count, so a swapped order or a wrong argc still compiles.
static_assert(std::size(kRows) == 61, "the registrar's table has 61 rows");

#undef ROW

}  // namespace

// The one name here with external linkage; the bodies and the table stay private to this file.
// kRows has static storage, so its rows remain valid after this call returns.
void InitParticleFunctions() { Function_AddRows(kRows); }
