/*
 * Loads the shader records of a game chunk into the shared shader list and switches the device
 * between those shaders. Shader_Load reads and checks each record, adds it with Shader_Add and
 * compiles it. Selecting a shader takes two steps: Shader_SetPending only notes the choice, and
 * Shader_Apply makes it current and sends it the matrices and light values. Both work on g_shader,
 * whose changed flag tells whether the pending choice still differs from the applied one.
 */
#include "Files/Shader/Shader.h"

#include <cstring>

#include "Files/Code/Console.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Shader/ShaderPlatform.h"
#include "Files/Shader/ShaderState.h"

namespace {

// The top bit of the type word marks a record with extra data after the attribute names; it is
// masked off before the type is stored.
constexpr uint32_t kExtendedRecord = 0x80000000u;
constexpr int64_t kWord = 4;
constexpr int64_t kFixedWords = 11;  // name, type, eight texts, attribute count
// Matrices an applied shader receives: view, projection, world, world-view,
// world-view-projection (the device's five matrix slots).
constexpr int kShaderMatrixCount = 5;
constexpr float kByteToUnit = 1.0f / 255.0f;

// A data block {offset, size} of an extended record; an offset of 0 is none.
bool ReadBlock(CRecordReader& reader, int64_t at, ShaderDataBlock* block) {
  const uint32_t offset = reader.U32(at);
  const int32_t size = reader.I32(at + kWord);
  if (reader.Failed()) return false;
  // A block without an offset is valid and leaves the caller's block untouched.
  if (offset == 0) return true;
  if (size < 0 || !reader.Has(offset, size, "a shader data block")) return false;
  // The block points into the chunk's data rather than to a copy, so that data must outlive the
  // shader.
  block->data = reader.Chunk().Data() + offset;
  block->size = size;
  return true;
}

bool ReadRecord(CRecordReader& reader, int64_t at) {
  if (!reader.HasList(at, kFixedWords, "a shader record")) return false;
  const char* const name = reader.TextAt(at);
  const uint32_t typeWord = reader.U32(at + kWord);
  const char* texts[kShaderTextCount];
  for (int i = 0; i < kShaderTextCount; ++i) texts[i] = reader.TextAt(at + kWord * (2 + i));
  const uint32_t attributeCount = reader.U32(at + kWord * 10);
  if (!reader.HasList(at + kWord * kFixedWords, attributeCount, "a shader's attribute names")) return false;
  // The count was checked against the chunk just above, so a damaged count cannot cause a huge
  // allocation.
  std::vector<const char*> attributes(attributeCount);
  for (uint32_t i = 0; i < attributeCount; ++i) attributes[i] = reader.TextAt(at + kWord * (kFixedWords + i));

  ShaderDataBlock blocks[kShaderDataBlocks];
  const uint8_t* further[kShaderFurtherBlocks] = {};
  if (typeWord & kExtendedRecord) {
    // The version word follows the last attribute name. With 2 attributes it is word 13, 52 bytes
    // after the start of the record.
    const int64_t versionAt = at + kWord * (kFixedWords + attributeCount);
    const int32_t version = reader.I32(versionAt);
    // Each version adds to the one before: from 1 on the sized blocks follow the version word, and
    // from 2 on the further blocks as well.
    if (version > 0) {
      for (int i = 0; i < kShaderDataBlocks; ++i) {
        if (!ReadBlock(reader, versionAt + kWord * (1 + 2 * i), &blocks[i])) return false;
      }
    }
    if (version >= 2) {
      for (int i = 0; i < kShaderFurtherBlocks; ++i) {
        // The entries are two words apart starting at word 9, so the second is at word 11. Only
        // the offset is read, so a further block is kept as a pointer without a size.
        const uint32_t offset = reader.U32(versionAt + kWord * (9 + 2 * i));
        if (offset != 0 && !reader.Has(offset, 0, "a shader data block")) return false;
        further[i] = offset != 0 ? reader.Chunk().Data() + offset : nullptr;
      }
    }
  }
  // Asked before Shader_Add, so a record with a failed read never enters the list.
  if (reader.Failed()) return false;

  CShader* const shader =
      Shader_Add(name, static_cast<int32_t>(typeWord & ~kExtendedRecord), texts, blocks, further, attributes);
  // A shader that fails to compile doesn't stop the load: it stays in the list and keeps its
  // index, so later shaders aren't renumbered.
  if (!Shader_Compile(shader) && shader->Compiled()) {
    g_RunnerLog->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                        name ? name : "");
    shader->errorText.Set("Invalid shader");
  }
  return true;
}

}  // namespace

ShaderState g_shader;

bool Shader_Load(const CGameChunk& chunk) {
  Shader_FreeAll();
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  CRecordReader reader(chunk);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = chunk.ListEntry(i);
    // Empty entries take no slot in the list. For the entries A, 0, B, shader B gets index 1, not
    // 2.
    if (at != 0 && !ReadRecord(reader, at)) return false;
  }
  return true;
}

CShader* Shader_Add(const char* name, int32_t type, const char* const texts[kShaderTextCount],
                    const ShaderDataBlock blocks[kShaderDataBlocks],
                    const uint8_t* const furtherBlocks[kShaderFurtherBlocks],
                    const std::vector<const char*>& attributes) {
  auto shader = std::make_unique<CShader>();
  // The index is the list size before the shader is appended, so it matches the shader's position
  // there.
  shader->index = static_cast<int32_t>(g_shader.shaders.size());
  shader->name = name;
  shader->type = type;
  for (int i = 0; i < kShaderTextCount; ++i) shader->texts[i] = texts[i];
  for (int i = 0; i < kShaderDataBlocks; ++i) shader->blocks[i] = blocks[i];
  for (int i = 0; i < kShaderFurtherBlocks; ++i) shader->furtherBlocks[i] = furtherBlocks[i];
  shader->attributes = attributes;
  g_shader.shaders.push_back(std::move(shader));
  // The list owns the shaders through unique pointers, so the returned pointer stays valid when
  // the list grows and until Shader_FreeAll.
  return g_shader.shaders.back().get();
}

void Shader_FreeAll() {
  // The current shader is unset and the state's pointers are cleared before any shader is
  // released, so nothing refers to a deleted one. Each shader is released before clear() destroys
  // its object.
  if (g_shader.current) Shader_SetCurrent(nullptr);
  g_shader.pending = g_shader.current = nullptr;
  g_shader.changed = false;
  g_shader.currentSampler = -1;
  for (const auto& shader : g_shader.shaders) Shader_Release(shader.get());
  g_shader.shaders.clear();
}

int32_t Shader_Count() { return static_cast<int32_t>(g_shader.shaders.size()); }

CShader* Shader_Data(int32_t index) {
  return index >= 0 && index < Shader_Count() ? g_shader.shaders[static_cast<size_t>(index)].get() : nullptr;
}

bool Shader_Exists(int32_t index) { return Shader_Data(index) != nullptr; }

int32_t Shader_Find(const char* name) {
  if (!name) return -1;
  // Searches from the front, so of two shaders with the same name the lower index wins. The
  // comparison is case-sensitive.
  for (const auto& shader : g_shader.shaders) {
    if (shader->name && std::strcmp(shader->name, name) == 0) return shader->index;
  }
  return -1;
}

void Shader_SetPending(CShader* shader) {
  if (shader == g_shader.pending) return;
  g_shader.pending = shader;
  // Compares with the applied shader, not the previous choice. If A is current, choosing B sets
  // the flag, and going back to A before Shader_Apply clears it again.
  g_shader.changed = shader != g_shader.current;
}

CShader* Shader_Pending() { return g_shader.pending; }
CShader* Shader_Current() { return g_shader.current; }
bool Shader_Changed() { return g_shader.changed; }
int32_t Shader_CurrentSampler() { return g_shader.currentSampler; }

void Shader_Apply() {
  // The flush comes before the switch, so that what is already batched is drawn with the shader it
  // was meant for.
  GraphicsFlush();
  g_shader.changed = false;
  g_shader.current = g_shader.pending;
  Shader_SetCurrent(g_shader.current);
  // Without a shader there are no uniforms to fill: the sampler becomes -1 and the batch returns
  // to texture stage 0.
  if (!g_shader.current) {
    g_shader.currentSampler = -1;
    GR_Batch_SetBaseTextureStage(0);
    return;
  }
  const int32_t* const uniforms = g_shader.current->uniforms;
  Matrix44 matrices[kShaderMatrixCount];
  for (int i = 0; i < kShaderMatrixCount; ++i) GR_D3D_GetMatrix(i, matrices[i]);
  Shader_SetUniformMatrix(uniforms[SHADER_UNIFORM_MATRICES], kShaderMatrixCount, matrices);

  g_shader.currentSampler = g_shader.current->baseTextureSampler;
  // A shader without a base texture has sampler -1. The batch then uses stage 0, while
  // currentSampler keeps the -1 for callers to see.
  GR_Batch_SetBaseTextureStage(g_shader.currentSampler >= 0 ? g_shader.currentSampler : 0);

  const LightState lights = GR_LightState();
  float ambient[4];
  // Unpacks the colour from the lowest byte up into the range 0 to 1. For 0x00FF8000 the four
  // values are 0, about 0.502, 1 and 0.
  for (int i = 0; i < 4; ++i) ambient[i] = static_cast<float>((lights.ambientColour >> (8 * i)) & 0xFF) * kByteToUnit;
  Shader_SetUniformF(uniforms[SHADER_UNIFORM_AMBIENT_COLOUR], 4, ambient);
  // One buffer serves three uploads in turn, four floats per light: component 1 of light 1 is at
  // index 5. Each upload must come before the next loop overwrites the values.
  float values[kLightCount * 4];
  for (int light = 0; light < kLightCount; ++light) {
    for (int i = 0; i < 4; ++i) values[4 * light + i] = lights.direction[light][i];
  }
  Shader_SetUniformF(uniforms[SHADER_UNIFORM_LIGHTS_DIRECTION], kLightCount * 4, values);
  for (int light = 0; light < kLightCount; ++light) {
    // The light's on/off value scales all four components, so a light with 0 there is sent as
    // zeros and the shader needs no separate switch for each light.
    for (int i = 0; i < 4; ++i) values[4 * light + i] = lights.colour[light][i] * lights.onOff[light];
  }
  Shader_SetUniformF(uniforms[SHADER_UNIFORM_LIGHTS_COLOUR], kLightCount * 4, values);
  for (int light = 0; light < kLightCount; ++light) {
    for (int i = 0; i < 4; ++i) values[4 * light + i] = lights.positionRange[light][i];
  }
  Shader_SetUniformF(uniforms[SHADER_UNIFORM_LIGHTS_POS_RANGE], kLightCount * 4, values);
  // Only the first integer carries the flag, as the count of 1 below shows; the others are
  // padding.
  const int32_t enabled[4] = {lights.lightingEnabled ? 1 : 0, 0, 0, 0};
  Shader_SetUniformI(uniforms[SHADER_UNIFORM_LIGHTING_ENABLED], 1, enabled);
}
