/*
 * Converts script light settings into two forms: the entry kept in g_graphics3D.lights and the
 * description handed to the device. The define and enable calls check the index first, then write
 * the table, and only then look for a device, so the table stays current even when there is none.
 * Defining a light does not change its enabled flag; GR_Light_Enable does that separately.
 */
#include "Files/Graphics_API/Lights.h"

#include <cmath>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Mode3DState.h"
#include "Files/Runner/Error.h"
#include "host/gpu/Device.h"

namespace {

constexpr float kByteToUnit = 0.003921569f;

// The unsigned cast covers both ends with one test: -1 becomes 4294967295 and fails just as 8
// does.
bool IndexOk(int32_t index) {
  if (static_cast<uint32_t>(index) < static_cast<uint32_t>(kLightTableSize)) return true;
  Error_Report("Light index out of range - must be between 0 and 7 (inclusive)", false);
  return false;
}

// Red is the lowest byte, so 0x00FF8000 gives red 0, green 128 / 255 = 0.502 and blue 1. The top
// byte is ignored.
void ScriptColour(uint32_t colour, float out[4]) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) * kByteToUnit;
  out[3] = 1;
}

// The device's diffuse: the colour's bytes / 255, alpha 0.
void DeviceDiffuse(uint32_t colour, float out[4]) {
  ScriptColour(colour, out);
  out[3] = 0;
}

}  // namespace

void GR_Light_DefineAmbient(uint32_t colour) {
  g_graphics3D.lights.ambient = colour;
  IDevice* device = GR_D3D_Device();
  if (!device) return;
  DeviceMaterial material;
  // A material of all ones leaves the light and ambient colours unscaled when the device
  // multiplies them.
  for (int i = 0; i < 4; ++i) material.diffuse[i] = material.ambient[i] = material.specular[i] = 1;
  material.power = 1;
  device->SetMaterial(material);
  // The device takes red and blue the other way round, so those two bytes swap: 0x00112233 is sent
  // as 0x00332211. The table keeps the script order.
  device->SetAmbient((colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu));
}

void GR_Light_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
  if (!IndexOk(index)) return;
  // The square root and its reciprocal in double precision, rounded to float once at the end.
  const double length = std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz));
  // A zero vector gets the factor 0, which keeps the direction at zero instead of dividing by
  // zero.
  const float f = length > 0 && std::isfinite(length) ? static_cast<float>(1.0 / length) : 0.0f;
  LightEntry& entry = g_graphics3D.lights.lights[index];
  entry.kind = 0;
  // The table points towards the light and the device gets the direction of travel, so the signs
  // differ: (0, 0, 2) has f = 0.5 and gives z = -1 here and z = 1 in light.direction.
  entry.direction[0] = -dx * f;
  entry.direction[1] = -dy * f;
  entry.direction[2] = -dz * f;
  entry.direction[3] = 1;
  // Clears what an earlier point light may have left in this slot.
  for (float& value : entry.positionRange) value = 0;
  ScriptColour(colour, entry.colour);
  IDevice* device = GR_D3D_Device();
  if (!device) return;
  DeviceLight light;
  light.type = DeviceLightType::Directional;
  DeviceDiffuse(colour, light.diffuse);
  light.direction[0] = dx * f;
  light.direction[1] = dy * f;
  light.direction[2] = dz * f;
  device->SetLight(static_cast<uint32_t>(index), light);
}

void GR_Light_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  if (!IndexOk(index)) return;
  LightEntry& entry = g_graphics3D.lights.lights[index];
  entry.kind = 1;
  entry.positionRange[0] = x;
  entry.positionRange[1] = y;
  entry.positionRange[2] = z;
  entry.positionRange[3] = range;
  for (float& value : entry.direction) value = 0;
  ScriptColour(colour, entry.colour);
  IDevice* device = GR_D3D_Device();
  if (!device) return;
  DeviceLight light;
  light.type = DeviceLightType::Point;
  DeviceDiffuse(colour & 0xFFFFFFu, light.diffuse);
  light.position[0] = x;
  light.position[1] = y;
  light.position[2] = z;
  light.range = range;
  light.attenuation0 = 1;
  // Falls off as 1 / (1 + d / range); a range of 0 or less has no fall-off.
  light.attenuation1 = range > 0 ? 1.0f / range : 0.0f;
  device->SetLight(static_cast<uint32_t>(index), light);
}

void GR_Light_Enable(int32_t index, bool on) {
  if (!IndexOk(index)) return;
  g_graphics3D.lights.lights[index].enabled = on;
  if (IDevice* device = GR_D3D_Device()) device->LightEnable(static_cast<uint32_t>(index), on);
}

void GR_Light_SetLighting(bool on) {
  g_graphics3D.lights.lighting = on;
  GR_SetLighting(on);
}

// Unlike the setters, this reports no error for a bad index. The pointer refers to the live entry,
// so later definitions show through it.
const LightEntry* GR_Light_Get(int32_t index) {
  return static_cast<uint32_t>(index) < static_cast<uint32_t>(kLightTableSize) ? &g_graphics3D.lights.lights[index]
                                                                               : nullptr;
}

uint32_t GR_Light_Ambient() { return g_graphics3D.lights.ambient; }
bool GR_Light_Lighting() { return g_graphics3D.lights.lighting; }
// Resets the table only; no device call is made here.
void GR_Light_Reset() { g_graphics3D.lights = LightTable{}; }
