// The particle and effect built-ins, in their fixed order. The particle system is not built yet:
// each row answers as with no system, type or emitter.
#include "Files/Particle/Particle.h"

#include "Files/Function/Function_Rows.h"

namespace {

constexpr NotBuiltArea kArea{"PARTICLES", "the particle and effect library",
                             "its built-ins answer as with no particle system"};
constexpr BuiltinFunctionBody kMinusOne = F_NotBuilt<kArea, Absent::MinusOne>;
constexpr BuiltinFunctionBody kUndefined = F_NotBuilt<kArea, Absent::Undefined>;
constexpr BuiltinFunctionBody kZero = F_NotBuilt<kArea, Absent::Zero>;

constexpr BuiltinRow kRows[] = {
    {"part_type_create", kMinusOne, 0},
    {"part_type_destroy", kUndefined, 1},
    {"part_type_exists", kZero, 1},
    {"part_type_clear", kUndefined, 1},
    {"part_type_shape", kUndefined, 2},
    {"part_type_sprite", kUndefined, 5},
    {"part_type_size", kUndefined, 5},
    {"part_type_scale", kUndefined, 3},
    {"part_type_life", kUndefined, 3},
    {"part_type_step", kUndefined, 3},
    {"part_type_death", kUndefined, 3},
    {"part_type_speed", kUndefined, 5},
    {"part_type_direction", kUndefined, 5},
    {"part_type_orientation", kUndefined, 6},
    {"part_type_gravity", kUndefined, 3},
    {"part_type_color_mix", kUndefined, 3},
    {"part_type_color_rgb", kUndefined, 7},
    {"part_type_color_hsv", kUndefined, 7},
    {"part_type_color1", kUndefined, 2},
    {"part_type_color2", kUndefined, 3},
    {"part_type_color3", kUndefined, 4},
    {"part_type_color", kUndefined, 4},
    {"part_type_colour_mix", kUndefined, 3},
    {"part_type_colour_rgb", kUndefined, 7},
    {"part_type_colour_hsv", kUndefined, 7},
    {"part_type_colour1", kUndefined, 2},
    {"part_type_colour2", kUndefined, 3},
    {"part_type_colour3", kUndefined, 4},
    {"part_type_colour", kUndefined, 4},
    {"part_type_alpha1", kUndefined, 2},
    {"part_type_alpha2", kUndefined, 3},
    {"part_type_alpha3", kUndefined, 4},
    {"part_type_alpha", kUndefined, 4},
    {"part_type_blend", kUndefined, 2},
    {"part_system_create", kMinusOne, 0},
    {"part_system_destroy", kUndefined, 1},
    {"part_system_exists", kZero, 1},
    {"part_system_clear", kUndefined, 1},
    {"part_system_draw_order", kUndefined, 2},
    {"part_system_depth", kUndefined, 2},
    {"part_system_position", kUndefined, 3},
    {"part_system_automatic_update", kUndefined, 2},
    {"part_system_automatic_draw", kUndefined, 2},
    {"part_system_update", kUndefined, 1},
    {"part_system_drawit", kUndefined, 1},
    {"part_particles_create", kMinusOne, 5},
    {"part_particles_create_color", kMinusOne, 6},
    {"part_particles_create_colour", kMinusOne, 6},
    {"part_particles_clear", kUndefined, 1},
    {"part_particles_count", kZero, 1},
    {"part_emitter_create", kMinusOne, 1},
    {"part_emitter_destroy", kUndefined, 2},
    {"part_emitter_destroy_all", kUndefined, 1},
    {"part_emitter_exists", kZero, 2},
    {"part_emitter_clear", kUndefined, 2},
    {"part_emitter_region", kUndefined, 8},
    {"part_emitter_burst", kUndefined, 4},
    {"part_emitter_stream", kUndefined, 4},
    {"effect_create_below", kMinusOne, 5},
    {"effect_create_above", kMinusOne, 5},
    {"effect_clear", kUndefined, 0},
};
static_assert(std::size(kRows) == 61, "the registrar's table has 61 rows");

}  // namespace

void InitParticleFunctions() { Function_AddRows(kRows); }
