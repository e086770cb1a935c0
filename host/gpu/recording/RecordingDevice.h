#pragma once
// The recording device: a memory device that keeps every draw call (primitive kind, counts,
// vertex layout, the vertex bytes read, the textures bound and the render states in force),
// every state sent, every vertex-buffer lock with its flags, and every clear, transform,
// viewport and present, each with one running sequence number so tests can check order. While
// paused it keeps nothing and acts as the null device does, so a long run can record only the
// stretch it wants (a benchmark captures one frame's draws and times the others unrecorded).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/gpu/MemoryDevice.h"

struct RecordedDraw {
  uint64_t sequence = 0;
  PrimitiveKind kind = PrimitiveKind::TriangleList;
  bool userPointer = false;  // DrawPrimitiveUP
  uint32_t startVertex = 0;
  uint32_t primitiveCount = 0;
  uint32_t vertexCount = 0;
  uint32_t fvf = 0;
  DeclarationHandle declaration;
  uint32_t stride = 0;
  VertexBufferHandle buffer;  // none for DrawPrimitiveUP
  uint32_t streamOffset = 0;
  std::vector<uint8_t> vertexBytes;  // exactly the bytes the draw reads
  std::array<TextureHandle, DeviceMaxStages> textures{};
  std::array<uint32_t, static_cast<size_t>(DeviceRenderState::Count)> renderStates{};
  uint32_t RenderState(DeviceRenderState state) const { return renderStates[static_cast<size_t>(state)]; }
};

enum class RecordedStateKind { Render, Sampler, Stage };

struct RecordedState {
  uint64_t sequence = 0;
  RecordedStateKind kind = RecordedStateKind::Render;
  uint32_t stage = 0;  // sampler and stage states
  uint32_t state = 0;  // DeviceRenderState / DeviceSamplerState / DeviceStageState as a number
  uint32_t value = 0;
};

struct RecordedLock {
  uint64_t sequence = 0;
  VertexBufferHandle buffer;
  uint32_t offset = 0;
  uint32_t bytes = 0;
  uint32_t flags = 0;  // DeviceLock bits
  bool succeeded = false;
};

struct RecordedClear {
  uint64_t sequence = 0;
  uint32_t flags = 0;
  uint32_t colour = 0;
  float z = 0.0f;
  uint32_t stencil = 0;
};

struct RecordedTransform {
  uint64_t sequence = 0;
  DeviceTransform which = DeviceTransform::World;
  std::array<float, 16> matrix{};
};

struct RecordedTextureBind {
  uint64_t sequence = 0;
  uint32_t stage = 0;
  TextureHandle texture;
};

struct RecordedProgram {
  uint64_t sequence = 0;
  ProgramHandle program;  // none when the answer was a failure
  std::string vertexText;
  std::string fragmentText;
};

struct RecordedRegisters {
  uint64_t sequence = 0;
  ProgramHandle program;
  uint32_t uniform = 0;
  bool integers = false;
  std::vector<uint32_t> words;  // 4 per register, as sent
};

// What the recording device answers to CreateProgram: an empty log compiles, giving the
// uniforms; a log fails at failedStage.
struct ProgramAnswer {
  std::string log;
  uint8_t failedStage = 0;
  std::vector<DeviceUniform> uniforms;
};

class CRecordingDevice final : public CMemoryDevice {
 public:
  CRecordingDevice(const DevicePresentParams& params, const DeviceCaps& caps)
      : CMemoryDevice("recording", params, caps) {}

  const std::vector<RecordedDraw>& Draws() const { return m_draws; }
  const std::vector<RecordedState>& States() const { return m_states; }
  const std::vector<RecordedLock>& Locks() const { return m_locks; }
  const std::vector<RecordedClear>& Clears() const { return m_clears; }
  const std::vector<RecordedTransform>& Transforms() const { return m_transforms; }
  const std::vector<DeviceViewport>& Viewports() const { return m_viewports; }
  const std::vector<RecordedTextureBind>& TextureBinds() const { return m_binds; }
  const std::vector<uint64_t>& Presents() const { return m_presents; }  // sequence numbers
  // Render states sent, in order (the render part of States()).
  std::vector<RecordedState> RenderStatesSent() const;
  // Programs compiled, programs set (none included) and register writes, in order.
  const std::vector<RecordedProgram>& Programs() const { return m_programs; }
  const std::vector<ProgramHandle>& ProgramSets() const { return m_programSets; }
  const std::vector<RecordedRegisters>& RegisterWrites() const { return m_registerWrites; }
  ProgramHandle CurrentProgram() const { return m_currentProgram; }
  // The answer to every following CreateProgram (at first: compiled, no uniforms).
  void AnswerPrograms(ProgramAnswer answer) { m_answer = std::move(answer); }
  // The lighting last set (device state: ClearRecord keeps it), and how many lights were set.
  const DeviceMaterial& Material() const { return m_material; }
  const DeviceLight& Light(uint32_t index) const { return m_lights[index & 7]; }
  bool LightOn(uint32_t index) const { return m_lightOn[index & 7]; }
  uint32_t Ambient() const { return m_ambient; }
  int32_t LightsSet() const { return m_lightsSet; }
  void SetMaterial(const DeviceMaterial& material) override { m_material = material; }
  void SetLight(uint32_t index, const DeviceLight& light) override {
    m_lights[index & 7] = light;
    ++m_lightsSet;
  }
  void LightEnable(uint32_t index, bool on) override { m_lightOn[index & 7] = on; }
  void SetAmbient(uint32_t colour) override { m_ambient = colour; }
  // Forgets everything recorded (the device state stays).
  void ClearRecord();
  // Paused, calls still act on the device but nothing is recorded (the sequence stands still).
  void SetPaused(bool paused) { m_paused = paused; }
  bool Paused() const { return m_paused; }
  // One line per recorded event in order, for failure messages.
  std::string Describe() const;

  DeviceResult Present() override;
  DeviceResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
  void SetRenderState(DeviceRenderState state, uint32_t value) override;
  void SetSamplerState(uint32_t stage, DeviceSamplerState state, uint32_t value) override;
  void SetTextureStageState(uint32_t stage, DeviceStageState state, uint32_t value) override;
  void SetTransform(DeviceTransform which, const float matrix[16]) override;
  void SetViewport(const DeviceViewport& viewport) override;
  void* LockVertexBuffer(VertexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint32_t flags) override;
  DeviceResult DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) override;
  DeviceResult DrawPrimitiveUP(PrimitiveKind kind, uint32_t primitiveCount, const void* vertices,
                               uint32_t stride) override;
  void SetTexture(uint32_t stage, TextureHandle texture) override;
  DeviceProgramResult CreateProgram(const char* vertexText, const char* fragmentText) override;
  void ReleaseProgram(ProgramHandle program) override;
  void SetProgram(ProgramHandle program) override;
  std::vector<DeviceUniform> ProgramUniforms(ProgramHandle program) const override;
  void SetProgramRegisters(uint32_t uniform, const void* registers, uint32_t count, bool integers) override;

 private:
  RecordedDraw SnapshotDraw(PrimitiveKind kind, uint32_t primitiveCount) const;

  bool m_paused = false;
  uint64_t m_sequence = 0;
  DeviceMaterial m_material;
  DeviceLight m_lights[kDeviceLightCount];
  bool m_lightOn[kDeviceLightCount] = {};
  uint32_t m_ambient = 0;
  int32_t m_lightsSet = 0;
  std::vector<RecordedDraw> m_draws;
  std::vector<RecordedState> m_states;
  std::vector<RecordedLock> m_locks;
  std::vector<RecordedClear> m_clears;
  std::vector<RecordedTransform> m_transforms;
  std::vector<DeviceViewport> m_viewports;
  std::vector<RecordedTextureBind> m_binds;
  std::vector<uint64_t> m_presents;
  ProgramAnswer m_answer;
  uint32_t m_nextProgram = 1;
  std::vector<std::pair<uint32_t, std::vector<DeviceUniform>>> m_programTables;
  ProgramHandle m_currentProgram;
  std::vector<RecordedProgram> m_programs;
  std::vector<ProgramHandle> m_programSets;
  std::vector<RecordedRegisters> m_registerWrites;
};

class CRecordingGraphicsSystem final : public CMemoryGraphicsSystem {
 public:
  const char* BackendName() const override { return "recording"; }

 protected:
  std::unique_ptr<IDevice> MakeDevice(const DevicePresentParams& params, const DeviceCaps& caps) override {
    return std::make_unique<CRecordingDevice>(params, caps);
  }
};

std::unique_ptr<CRecordingGraphicsSystem> Recording_CreateGraphicsSystem();
