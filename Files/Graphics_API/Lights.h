#pragma once
// The light table: eight lights (directional or point), the ambient colour and the lighting
// switch. Every definition goes both to the device's fixed-function lighting and into the
// table, from which shaders take their light uniforms and the light getters answer. A light
// index outside 0..7 is reported ("Light index out of range - must be between 0 and 7
// (inclusive)") and changes nothing. Main thread only.
#include <cstdint>

constexpr int32_t kLightTableSize = 8;

struct LightEntry {
  int32_t kind = 0;             // 0 directional, 1 point
  float positionRange[4] = {};  // point: x, y, z, range; directional: 0
  float colour[4] = {};         // red, green, blue / 255 and 1
  float direction[4] = {};      // directional: towards the light, normalised, and 1; point: 0
  bool enabled = false;
};

// colour 0x00BBGGRR.
void GR_Light_DefineAmbient(uint32_t colour);
// A zero direction is kept as (0, 0, 0): such a light adds nothing.
void GR_Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
// Range 0 or below: no fall-off.
void GR_Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_Light_Enable(int32_t index, bool on);
// The table's switch and the GPU lighting state together.
void GR_Light_SetLighting(bool on);

// Entry 0..7 (null outside).
const LightEntry* GR_Light_Get(int32_t index);
uint32_t GR_Light_Ambient();
bool GR_Light_Lighting();
// Back to all zero (tests; a new run).
void GR_Light_Reset();
