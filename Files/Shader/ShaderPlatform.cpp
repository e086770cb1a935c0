#include "Files/Shader/ShaderPlatform.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() {
  NotBuilt_Say("SHADERS", "shaders on the device (compiling, uniforms, samplers, lights)",
               "no shader compiles and drawing keeps the fixed pipeline");
}
}  // namespace

bool Shader_Compile(CShader*) {
  SayNotBuilt();
  return false;
}

void Shader_SetCurrent(CShader* shader) {
  if (shader) SayNotBuilt();
}

int32_t Shader_GetUniform(CShader*, const char*) {
  SayNotBuilt();
  return -1;
}

int32_t Shader_GetSamplerIndex(CShader*, const char*) {
  SayNotBuilt();
  return -1;
}

bool Shader_SetUniformI(int32_t, int32_t, const int32_t[4]) { return false; }
bool Shader_SetUniformIArray(int32_t, int32_t, const int32_t*) { return false; }
bool Shader_SetUniformF(int32_t, int32_t, const float*) { return false; }
bool Shader_SetUniformFValues(int32_t, int32_t, const float[4]) { return false; }
bool Shader_SetUniformMatrix(int32_t, int32_t, const Matrix44*) { return false; }

LightState GR_LightState() { return LightState{}; }
