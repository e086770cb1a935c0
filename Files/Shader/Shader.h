#pragma once
// The shader table: the game's shaders read from the "SHDR" chunk (their texts stay in the game
// data) and compiled by the graphics back end, the pending and current shader that drawing uses
// with the engine uniforms uploaded when a shader is applied, and the shader built-ins. Main
// thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Resource/OwnedText.h"
#include "host/gpu/Device.h"

class CGameChunk;

// Text pairs of a record: four {vertex, fragment} pairs for four back ends. The device here
// runs OpenGL 3.3 core and has no compiler for the third pair's shading language, so it
// compiles the second pair, the GLSL texts, as GLSL 3.30.
constexpr int kShaderTextCount = 8;
constexpr int kShaderCompiledPair = 1;
constexpr int kShaderDataBlocks = 4;
constexpr int kShaderFurtherBlocks = 2;

// The engine uniforms a compile looks up, beside the base-texture sampler "oz_BaseTexture".
enum ShaderUniform {
  SHADER_UNIFORM_MATRICES,
  SHADER_UNIFORM_LIGHTS_DIRECTION,
  SHADER_UNIFORM_LIGHTS_POS_RANGE,
  SHADER_UNIFORM_LIGHTS_COLOUR,
  SHADER_UNIFORM_AMBIENT_COLOUR,
  SHADER_UNIFORM_LIGHTING_ENABLED,
  SHADER_UNIFORM_COUNT
};
inline constexpr const char* kShaderUniformNames[] = {"oz_Matrices",      "oz_Lights_Direction", "oz_Lights_PosRange",
                                                      "oz_Lights_Colour", "oz_AmbientColour",    "oz_LightingEnabled"};
static_assert(sizeof(kShaderUniformNames) / sizeof(kShaderUniformNames[0]) == SHADER_UNIFORM_COUNT);
inline constexpr const char* kShaderBaseTextureName = "oz_BaseTexture";

enum ShaderStage : uint8_t { SHADER_STAGE_VERTEX = 0, SHADER_STAGE_FRAGMENT = 1, SHADER_STAGE_COUNT };
inline constexpr const char* kShaderStageNames[] = {"vertex", "fragment"};
static_assert(sizeof(kShaderStageNames) / sizeof(kShaderStageNames[0]) == SHADER_STAGE_COUNT);

struct ShaderDataBlock {
  const uint8_t* data = nullptr;  // in the game data; kept, not read here
  int32_t size = 0;
};

class CShader {
 public:
  int32_t index = 0;
  const char* name = nullptr;  // in the game data
  int32_t type = 0;
  const char* texts[kShaderTextCount] = {};  // in the game data; null when absent
  ShaderDataBlock blocks[kShaderDataBlocks];
  const uint8_t* furtherBlocks[kShaderFurtherBlocks] = {};
  COwnedText errorText;  // none: compiled
  uint8_t failedStage = SHADER_STAGE_VERTEX;
  std::vector<const char*> attributes;  // names in the game data
  int32_t baseTextureSampler = -1;
  int32_t uniforms[SHADER_UNIFORM_COUNT] = {-1, -1, -1, -1, -1, -1};
  ProgramHandle program;                    // none until compiled
  std::vector<DeviceUniform> uniformTable;  // the program's uniforms; an index is a script handle

  const char* VertexText() const { return texts[2 * kShaderCompiledPair]; }
  const char* FragmentText() const { return texts[2 * kShaderCompiledPair + 1]; }
  bool Compiled() const { return errorText.Get() == nullptr; }
};

// The "SHDR" reader: frees every shader, then {u32 count, count u32 record offsets}; each
// non-zero offset adds a shader (indices count the non-zero offsets) and compiles it. A compile
// that fails without a message logs "Invalid shader (is it marked as incompatible type for this
// target?) \"%s\":\n" and leaves the error text "Invalid shader". False after the chunk's error
// for a record outside the data.
bool Shader_Load(const CGameChunk& chunk);
// Appends a shader (index = its slot) with the record's fields; returns it.
CShader* Shader_Add(const char* name, int32_t type, const char* const texts[kShaderTextCount],
                    const ShaderDataBlock blocks[kShaderDataBlocks],
                    const uint8_t* const furtherBlocks[kShaderFurtherBlocks],
                    const std::vector<const char*>& attributes);
// Frees every shader; no shader pending or current (before every chunk walk and with the data).
void Shader_FreeAll();

int32_t Shader_Count();
// The shader for 0 <= index < count, else null.
CShader* Shader_Data(int32_t index);
bool Shader_Exists(int32_t index);
// The first shader whose name matches byte for byte, or -1.
int32_t Shader_Find(const char* name);

// Makes shader (null: none) pending; the changed flag says whether it differs from the current.
void Shader_SetPending(CShader* shader);
CShader* Shader_Pending();
CShader* Shader_Current();
bool Shader_Changed();
// The pending shader becomes current: the batch is flushed first, the device gets it (none: the
// fixed pipeline), and a shader receives the matrices, its base-texture stage, the ambient
// colour, the lights and the lighting switch.
void Shader_Apply();
// The current shader's base-texture sampler, -1 with none.
int32_t Shader_CurrentSampler();

// Appends the shader built-ins ("shader_set" .. "texture_get_texel_height") to the built-in
// table in their fixed order; the shader registrar of the start-up calls it.
void Shader_RegisterFunctions();
// Number of records Shader_RegisterFunctions adds.
constexpr int kShaderBuiltinCount = 15;
