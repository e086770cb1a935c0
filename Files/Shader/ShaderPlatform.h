#pragma once
// What the shader table asks of the graphics back end: compiling a shader's texts for the device,
// putting a shader in place, its uniforms and samplers, and the light state that shaders see.
// Not built yet: the device has only its fixed pipeline for now. Until it grows shaders, a
// compile fails without an error text (so every shader reads as not compiled), setting a shader
// keeps the fixed pipeline, look-ups find nothing, uniform writes change nothing, and the first
// call says so once on stderr.
#include <cstdint>

class CShader;
struct Matrix44;

// Compiles the shader's third text pair; true on success (the uniform and sampler handles are
// then in the record). False without an error text when either text is empty or the device has
// no shaders.
bool Shader_Compile(CShader* shader);
// The shader's device programs in place; null: the fixed pipeline.
void Shader_SetCurrent(CShader* shader);
// Handle of a uniform, or sampler index, of the shader; -1 when not found.
int32_t Shader_GetUniform(CShader* shader, const char* name);
int32_t Shader_GetSamplerIndex(CShader* shader, const char* name);
// Uniform writes to the current shader; false for a negative handle, no current shader or a
// handle beyond its constants. count: values used (of four), integers, floats or matrices.
bool Shader_SetUniformI(int32_t handle, int32_t count, const int32_t values[4]);
bool Shader_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values);
bool Shader_SetUniformF(int32_t handle, int32_t count, const float* values);
bool Shader_SetUniformFValues(int32_t handle, int32_t count, const float values[4]);
bool Shader_SetUniformMatrix(int32_t handle, int32_t count, const Matrix44* matrices);

// The light state that an applied shader receives.
constexpr int kLightCount = 8;
struct LightState {
  uint32_t ambientColour = 0;  // bytes lowest first: red, green, blue, alpha
  float direction[kLightCount][4] = {};
  float colour[kLightCount][4] = {};
  float onOff[kLightCount] = {};
  float positionRange[kLightCount][4] = {};
  bool lightingEnabled = false;
};
// The drawing layer's lights (not built yet: all off, black).
LightState GR_LightState();
