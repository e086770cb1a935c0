#pragma once
// What the shader table asks of the graphics back end: compiling a shader's texts into a device
// program, putting a shader in place, its uniforms and samplers, the uniform writes (built as
// 16-byte registers, as the shaders' own language lays them out), and the light state that
// shaders see (the graphics lights: the switch, and each light's direction and colour).
#include <cstdint>

class CShader;
struct Matrix44;

// Compiles the shader's text pair; true on success (the program, its uniform table and the
// engine's uniform and sampler handles are then in the record). False without an error text
// when either text is empty or there is no device with programs; with the device's log
// (printed too) and the failed stage when it does not compile.
bool Shader_Compile(CShader* shader);
// Lets the shader's program go (the shader is being freed).
void Shader_Release(CShader* shader);
// The shader's device program in place; null: the fixed pipeline. A shader that did not
// compile is reported as a fatal error of its failed stage, and the device keeps its program.
void Shader_SetCurrent(CShader* shader);
// Handle of a uniform, or sampler index, of the shader; -1 when not found. "_" + name is looked
// for first, then the name itself.
int32_t Shader_GetUniform(CShader* shader, const char* name);
int32_t Shader_GetSamplerIndex(CShader* shader, const char* name);
// Uniform writes to the current shader; false (nothing sent) for a negative handle, no current
// shader or a handle beyond its uniforms. count: values used (of four; one register holding
// them), integers, floats or matrices. The array forms send rows of the uniform's columns into
// consecutive registers, never more than it spans; square matrices of a type-1 shader go
// transposed.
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
// The light table as the shaders take it.
LightState GR_LightState();
