/*
 * Turns shader texts into device programs and uniform values into 16-byte registers for the
 * program in place. Shader_Compile stores the program and its uniform table in the shader, then
 * looks up the engine's handles in that table. Shader_SetCurrent records the shader in
 * g_shader.deviceShader, and the setters resolve handles against that shader alone, so a handle
 * has meaning only for the shader it was looked up in. The setters check the handle, pack the
 * values, turn square matrices where the shader's type asks for it, and end in Send. GR_LightState
 * separately gathers the light table into one record for the shaders.
 */
#include "Files/Shader/ShaderPlatform.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Lights.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Runner/Error.h"
#include "Files/Shader/Shader.h"
#include "Files/Shader/ShaderState.h"

namespace {

// Shaders of this type hand their square matrices over row by row.
constexpr int32_t kTransposingShaderType = 1;

// A 16-byte register of four 32-bit values.
struct Register {
  // Zeroed from the start, so components that receive no value are sent as 0.
  uint32_t words[4] = {};
};

// A shader that failed to compile can be the recorded one but has no program, so it answers null
// here and writes to it are dropped.
const DeviceUniform* Uniform(int32_t handle) {
  if (handle < 0 || !g_shader.deviceShader || !g_shader.deviceShader->program) return nullptr;
  const std::vector<DeviceUniform>& table = g_shader.deviceShader->uniformTable;
  return size_t(handle) < table.size() ? &table[size_t(handle)] : nullptr;
}

// count is in registers, not values. The words are untyped bits, and integers tells the device how
// to read them.
bool Send(int32_t handle, const std::vector<Register>& registers, size_t count, bool integers) {
  IDevice* device = GR_D3D_Device();
  if (!device || count == 0) return false;
  device->SetProgramRegisters(static_cast<uint32_t>(handle), registers.data(), static_cast<uint32_t>(count), integers);
  return true;
}

template <typename T>
void Put(Register& r, uint32_t at, T value) {
  // The bits are copied, not converted: integer 1 stays 0x00000001 and 1.0f becomes 0x3F800000.
  std::memcpy(&r.words[at], &value, 4);
}

void Transpose(std::vector<Register>& block, uint32_t side, size_t first) {
  for (uint32_t r = 0; r < side; ++r) {
    // Starting c at r + 1 swaps each pair across the diagonal once; a full loop would swap every
    // pair back. With side 3 the pairs are (0,1), (0,2) and (1,2), and the fourth word of each
    // register stays as it is.
    for (uint32_t c = r + 1; c < side; ++c) std::swap(block[first + r].words[c], block[first + c].words[r]);
  }
}

// The four-value setters: one register holding the values given, 0 after them.
template <typename T>
bool SendFour(int32_t handle, int32_t count, const T values[4], bool integers) {
  if (!Uniform(handle)) return false;
  std::vector<Register> block(1);
  for (int32_t i = 0; i < std::min(count, 4); ++i) Put(block[0], uint32_t(i), values[i]);
  return Send(handle, block, 1, integers);
}

// The array setters: rows of `columns` values into consecutive registers, square matrices of
// a transposing shader turned, no more registers than the uniform spans.
template <typename T>
bool SendArray(int32_t handle, int32_t count, const T* values, bool integers) {
  const DeviceUniform* u = Uniform(handle);
  if (!u || count <= 0 || !values) return false;
  // Kept to at least 1 so the divisions below have a divisor, and columns to at most 4 so that a
  // row fits one register.
  const uint32_t rows = std::max(u->rows, 1u), columns = std::clamp(u->columns, 1u, 4u);
  std::vector<Register> block;
  // Plain four-component values already lie as registers do, so they are copied whole: 8 values
  // fill 2 registers. Other shapes, and counts that are no multiple of 4, need each row padded.
  if (columns == 4 && rows == 1 && count % 4 == 0) {
    block.resize(size_t(count) / 4);
    std::memcpy(static_cast<void*>(block.data()), values, size_t(count) * 4);
  } else {
    const size_t per = size_t(rows) * columns;
    // Rounded up, so a partly filled last element still gets its registers. Seven values for a
    // three-component uniform give 3 elements and 3 registers, the last holding one value and
    // zeros. For a 3 by 3 matrix, value 5 goes to register 1, word 2.
    const size_t elements = (size_t(count) + per - 1) / per;
    block.resize(size_t(rows) * elements);
    for (size_t i = 0; i < size_t(count); ++i) Put(block[i / columns], uint32_t(i % columns), values[i]);
    if (rows > 1 && rows == columns && g_shader.deviceShader->type == kTransposingShaderType) {
      for (size_t e = 0; e < elements; ++e) Transpose(block, rows, e * rows);
    }
  }
  // Values beyond the uniform's registers are cut off here, so they cannot run into whatever
  // follows it.
  return Send(handle, block, std::min<size_t>(block.size(), u->registers), integers);
}

// The handle whose name is "_" + name, else the one named name, else -1 (samplers: its stage).
int32_t Find(const CShader* shader, const char* name, bool sampler) {
  if (!shader || !shader->program || !name) return -1;
  const std::string underscored = std::string("_") + name;
  // The whole table is searched for the underscored name before the plain one is tried, so "_tint"
  // wins over "tint" even when it comes later in the table.
  for (const std::string& wanted : {underscored, std::string(name)}) {
    for (size_t i = 0; i < shader->uniformTable.size(); ++i) {
      const DeviceUniform& u = shader->uniformTable[i];
      if (u.name == wanted) return sampler ? u.stage : static_cast<int32_t>(i);
    }
  }
  return -1;
}

}  // namespace

bool Shader_Compile(CShader* shader) {
  const char* const vertex = shader ? shader->VertexText() : nullptr;
  const char* const fragment = shader ? shader->FragmentText() : nullptr;
  IDevice* device = GR_D3D_Device();
  if (!vertex || !*vertex || !fragment || !*fragment || !device) return false;
  const DeviceProgramResult result = device->CreateProgram(vertex, fragment);
  // No program and no log: the device has none, and the loader says the shader is not for it.
  if (!result.program && result.log.empty()) return false;
  if (!result.program) {
    // Any failed stage other than the vertex stage is counted as the fragment stage.
    const bool inFragment = result.failedStage != SHADER_STAGE_VERTEX;
    const char* const name = shader->name ? shader->name : "";
    // Having an error text is what makes Compiled() false, and Shader_SetCurrent decides by that
    // whether to report the shader.
    shader->errorText.Set(result.log.c_str());
    shader->failedStage = inFragment ? SHADER_STAGE_FRAGMENT : SHADER_STAGE_VERTEX;
    if (inFragment)
      g_RunnerLog->Output("Error in fragment shader \"%s\"\n\n %s\n", name, shader->errorText.Get());
    else
      g_RunnerLog->Output("Error in vertex shader \"%s\":\n\n %s\n", name, shader->errorText.Get());
    return false;
  }
  shader->program = result.program;
  // The program and its table must be in the record before the lookups below, which search them. A
  // handle is an index into this table, so its order must not change afterwards.
  shader->uniformTable = device->ProgramUniforms(result.program);
  shader->baseTextureSampler = Shader_GetSamplerIndex(shader, kShaderBaseTextureName);
  // An engine uniform that the shader lacks gets -1, which the setters reject, so a shader need
  // not declare them all.
  for (int i = 0; i < SHADER_UNIFORM_COUNT; ++i)
    shader->uniforms[i] = Shader_GetUniform(shader, kShaderUniformNames[i]);
  return true;
}

void Shader_Release(CShader* shader) {
  if (!shader) return;
  // The setters read the uniform table through this pointer, so it must not outlive the shader.
  // The pending and current pointers are not touched here.
  if (g_shader.deviceShader == shader) g_shader.deviceShader = nullptr;
  IDevice* device = GR_D3D_Device();
  if (device && shader->program) device->ReleaseProgram(shader->program);
  // With the handle cleared, a second call does not release the program again.
  shader->program = {};
  shader->uniformTable.clear();
}

void Shader_SetCurrent(CShader* shader) {
  IDevice* device = GR_D3D_Device();
  if (!shader) {
    g_shader.deviceShader = nullptr;
    if (device) device->SetProgram({});
    return;
  }
  // Recorded before the compile check, so after a failed compile the setters find a shader without
  // a program and send nothing to the program still on the device.
  g_shader.deviceShader = shader;
  if (!shader->Compiled()) {
    // The device keeps what it draws with; the report names the shader and its stage.
    const CurrentEvent saved = g_CurrentEvent;
    g_CurrentEvent.type = kEventContextShader;
    g_CurrentEvent.shaderName = shader->name;
    g_CurrentEvent.fragmentShader = shader->failedStage == SHADER_STAGE_FRAGMENT;
    Error_Report(shader->errorText.Get(), true);
    g_CurrentEvent = saved;
    return;
  }
  if (device) device->SetProgram(shader->program);
}

int32_t Shader_GetUniform(CShader* shader, const char* name) { return Find(shader, name, false); }
int32_t Shader_GetSamplerIndex(CShader* shader, const char* name) { return Find(shader, name, true); }

bool Shader_SetUniformI(int32_t handle, int32_t count, const int32_t values[4]) {
  return SendFour(handle, count, values, true);
}
bool Shader_SetUniformFValues(int32_t handle, int32_t count, const float values[4]) {
  return SendFour(handle, count, values, false);
}
bool Shader_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values) {
  return SendArray(handle, count, values, true);
}
bool Shader_SetUniformF(int32_t handle, int32_t count, const float* values) {
  return SendArray(handle, count, values, false);
}

bool Shader_SetUniformMatrix(int32_t handle, int32_t count, const Matrix44* matrices) {
  const DeviceUniform* u = Uniform(handle);
  if (!u || count <= 0 || !matrices) return false;
  // Each matrix takes four registers, one for each group of four floats.
  std::vector<Register> block(size_t(count) * 4);
  std::memcpy(static_cast<void*>(block.data()), matrices, block.size() * sizeof(Register));
  // Only a 4 by 4 uniform is turned; for other shapes the registers go out as the matrix stores
  // them.
  if (u->rows == 4 && u->columns == 4 && g_shader.deviceShader->type == kTransposingShaderType) {
    for (size_t m = 0; m < size_t(count); ++m) Transpose(block, 4, m * 4);
  }
  return Send(handle, block, block.size(), false);
}

LightState GR_LightState() {
  LightState state;
  state.ambientColour = GR_Light_Ambient();
  state.lightingEnabled = GR_Light_Lighting();
  for (int light = 0; light < kLightCount; ++light) {
    // Each index below kLightCount must have an entry, as the pointer is used at once. A light
    // that is off still passes on its direction and colour; onOff alone tells it apart.
    const LightEntry* entry = GR_Light_Get(light);
    for (int i = 0; i < 4; ++i) {
      state.direction[light][i] = entry->direction[i];
      state.colour[light][i] = entry->colour[i];
      state.positionRange[light][i] = entry->positionRange[i];
    }
    state.onOff[light] = entry->enabled ? 1.0f : 0.0f;
  }
  return state;
}
