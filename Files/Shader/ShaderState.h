#pragma once
// The shader module's record, shared by its table (Shader.cpp) and its device side
// (ShaderPlatform.cpp); nothing else includes it.
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Shader/Shader.h"

struct ShaderState {
  std::vector<std::unique_ptr<CShader>> shaders;
  CShader* pending = nullptr;  // the shader asked for, put in place by Shader_Apply
  CShader* current = nullptr;  // the shader in place
  bool changed = false;
  int32_t currentSampler = -1;
  // The shader last put on the device; its uniform table answers the setters.
  CShader* deviceShader = nullptr;
};
extern ShaderState g_shader;
