#pragma once
// The small shader set that plays the fixed-function pipeline the engine uses: transform by
// world x view x projection, the Direct3D-to-OpenGL screen correction (y down, pixel centres,
// depth 0..1), the stage-0 texture combine (select or modulate texture and diffuse), alpha
// test and fog. One program per shade mode (smooth, flat); the rest are uniforms. Each shade mode
// also has programs for the two common cases alone (texture times diffuse, and the diffuse
// colour of an untextured draw under that combine; no alpha test, no fog): a software renderer
// runs every uniform branch for every pixel, and sprites and primitives cover many.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/gpu/gl/GLState.h"

enum class GLUniform : uint32_t {
  WorldViewProjection,
  WorldView,
  PixelShift,
  FogSource,
  Texture0,
  HasTexture,
  ColourStage,
  AlphaStage,
  AlphaFunc,
  AlphaRef,
  FogMode,
  FogRange,
  FogColour,
  Count
};

// Fog coordinate sources of the vertex shader.
enum GLFogSource : int32_t { GLFog_None = 0, GLFog_Depth = 1, GLFog_W = 2, GLFog_EyeDistance = 3, GLFog_EyeZ = 4 };

// Vertex attribute locations shared by every program and vertex layout.
enum GLAttribute : uint32_t {
  GLAttrib_Position = 0,
  GLAttrib_Normal = 1,
  GLAttrib_Colour0 = 2,
  GLAttrib_TexCoord0 = 3,  // texture coordinates n at 3 + n, n = 0..7
  GLAttrib_Colour1 = 11,
  GLAttrib_BlendWeight = 12,
  GLAttrib_BlendIndices = 13,
  GLAttrib_Tangent = 14,
  GLAttrib_Binormal = 15,
};

// What a fixed-function program's fragments are: the combine, alpha test and fog the uniforms
// ask for, or one of the two common cases whatever the uniforms say.
enum class GLFixedFragment : uint8_t { Combined, TextureTimesDiffuse, Diffuse };

// The lights of a lit program, in view space: kind 0 off, 1 point (vector: position, range),
// 3 directional (vector: towards the light); the ambient term is material ambient times the
// ambient colour.
constexpr int kGLLights = 8;
struct GLLights {
  float ambient[4] = {};
  int32_t kind[kGLLights] = {};
  float colour[kGLLights][4] = {};
  float vector[kGLLights][4] = {};
  float attenuation[kGLLights][4] = {};
};

class CGLProgram {
 public:
  // Compiles and links; false with the driver's log in `log`. A lit program lights its vertices
  // (combined fragments only).
  bool Build(CGLState& gl, bool flat, GLFixedFragment fragments, char* log, int logSize, bool lit = false);
  // A lit program's light uniforms (nothing for an unlit one).
  void SetLights(CGLState& gl, const GLLights& lights);
  void Release(CGLState& gl);
  GLuint Id() const { return m_program; }

  // Uniform setters: a value equal to the one last set sends nothing.
  void SetInt(CGLState& gl, GLUniform which, int32_t value);
  void SetFloat(CGLState& gl, GLUniform which, float value);
  void SetVec2(CGLState& gl, GLUniform which, float x, float y);
  void SetIVec3(CGLState& gl, GLUniform which, int32_t x, int32_t y, int32_t z);
  void SetVec4(CGLState& gl, GLUniform which, float x, float y, float z, float w);
  void SetMatrix(CGLState& gl, GLUniform which, const float* matrix);

 private:
  bool Same(GLUniform which, const float* values, int count);

  GLuint m_program = 0;
  bool m_lit = false;
  GLint m_ambientLocation = -1;
  std::array<GLint, 4 * kGLLights> m_lightLocations{};
  std::array<GLint, static_cast<size_t>(GLUniform::Count)> m_locations{};
  std::array<std::array<float, 16>, static_cast<size_t>(GLUniform::Count)> m_values{};
  std::array<bool, static_cast<size_t>(GLUniform::Count)> m_known{};
};

// Every vertex and fragment text the fixed-function programs compile, as {vertex, fragment}
// pairs (the shader tests check them with a reference compiler).
std::vector<std::pair<std::string, std::string>> GLProgram_FixedTexts();
// A script program's texts as the device compiles them: the version line added where missing,
// and for the vertex text the script's main run inside the device's own.
std::string GLProgram_ScriptVertexText(const char* text);
std::string GLProgram_ScriptFragmentText(const char* text);
