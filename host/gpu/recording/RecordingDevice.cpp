/*
 * Keeps a copy of what callers send to a memory device, so a test can check the calls afterwards.
 * Most overrides append a record stamped from the shared m_sequence and pass the call to
 * CMemoryDevice, whose result they return. Draws and locks go to the base first, because the
 * record depends on the outcome. Programs are handled here alone: AnswerPrograms fixes what
 * CreateProgram will reply, and SetProgram chooses the program that later register writes are
 * filed under. Pausing stops the records and the numbering, not the device state.
 */
#include "host/gpu/recording/RecordingDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::unique_ptr<CRecordingGraphicsSystem> Recording_CreateGraphicsSystem() {
  return std::make_unique<CRecordingGraphicsSystem>();
}

// Returns copies, so the result stays usable after ClearRecord.
std::vector<RecordedState> CRecordingDevice::RenderStatesSent() const {
  std::vector<RecordedState> out;
  for (const RecordedState& s : m_states) {
    if (s.kind == RecordedStateKind::Render) out.push_back(s);
  }
  return out;
}

// Leaves m_sequence running, so events recorded afterwards still number higher than those dropped
// here. The prepared program answer, the live programs and the current program stay too.
void CRecordingDevice::ClearRecord() {
  m_draws.clear();
  m_states.clear();
  m_locks.clear();
  m_clears.clear();
  m_transforms.clear();
  m_viewports.clear();
  m_binds.clear();
  m_presents.clear();
  m_programs.clear();
  m_programSets.clear();
  m_registerWrites.clear();
}

// Nothing is compiled: m_answer.log decides the outcome. Only a success uses up an id, so success,
// failure, success gives programs 1 and 2. Ids and uniform tables are handed out even while
// paused, so programs made then work after recording resumes.
DeviceProgramResult CRecordingDevice::CreateProgram(const char* vertexText, const char* fragmentText) {
  DeviceProgramResult result;
  if (m_answer.log.empty()) {
    result.program = ProgramHandle{m_nextProgram++};
    // The uniforms are copied into the table, so a later AnswerPrograms does not change programs
    // that already exist.
    m_programTables.emplace_back(result.program.id, m_answer.uniforms);
  } else {
    result.log = m_answer.log;
    result.failedStage = m_answer.failedStage;
  }
  // Failures are recorded as well, with an empty handle, and a null text is kept as an empty
  // string.
  if (!m_paused)
    m_programs.push_back(
        {++m_sequence, result.program, vertexText ? vertexText : "", fragmentText ? fragmentText : ""});
  return result;
}

// Releasing the current program also unsets it, after which SetProgramRegisters records nothing
// until another is set. An unknown id changes nothing.
void CRecordingDevice::ReleaseProgram(ProgramHandle program) {
  std::erase_if(m_programTables, [&](const auto& entry) { return entry.first == program.id; });
  if (m_currentProgram.id == program.id) m_currentProgram = {};
}

// The current program is tracked even while paused, so register writes after a resume are filed
// under the right one. The set itself takes no sequence number.
void CRecordingDevice::SetProgram(ProgramHandle program) {
  m_currentProgram = program;
  if (!m_paused) m_programSets.push_back(program);
}

std::vector<DeviceUniform> CRecordingDevice::ProgramUniforms(ProgramHandle program) const {
  for (const auto& entry : m_programTables) {
    if (entry.first == program.id) return entry.second;
  }
  return {};
}

// A register is four 32-bit words, copied bit for bit whether they hold floats or integers: 3
// registers give 12 words, 48 bytes. With no program set the write is dropped and takes no number.
void CRecordingDevice::SetProgramRegisters(uint32_t uniform, const void* registers, uint32_t count, bool integers) {
  if (m_paused || !m_currentProgram) return;
  RecordedRegisters write{++m_sequence, m_currentProgram, uniform, integers, std::vector<uint32_t>(size_t(count) * 4)};
  // With a count of 0 the caller's pointer is not read.
  if (count) std::memcpy(write.words.data(), registers, write.words.size() * 4);
  m_registerWrites.push_back(std::move(write));
}

// The number is taken before the base call, so the present stays recorded whatever result comes
// back.
DeviceResult CRecordingDevice::Present() {
  if (m_paused) return CMemoryDevice::Present();
  m_presents.push_back(++m_sequence);
  return CMemoryDevice::Present();
}

DeviceResult CRecordingDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  if (m_paused) return CMemoryDevice::Clear(flags, colour, z, stencil);
  m_clears.push_back({++m_sequence, flags, colour, z, stencil});
  return CMemoryDevice::Clear(flags, colour, z, stencil);
}

// Repeats of a value already in force are recorded too: the list shows what was sent, not what
// changed.
void CRecordingDevice::SetRenderState(DeviceRenderState state, uint32_t value) {
  if (!m_paused) m_states.push_back({++m_sequence, RecordedStateKind::Render, 0, static_cast<uint32_t>(state), value});
  CMemoryDevice::SetRenderState(state, value);
}

void CRecordingDevice::SetSamplerState(uint32_t stage, DeviceSamplerState state, uint32_t value) {
  if (!m_paused)
    m_states.push_back({++m_sequence, RecordedStateKind::Sampler, stage, static_cast<uint32_t>(state), value});
  CMemoryDevice::SetSamplerState(stage, state, value);
}

void CRecordingDevice::SetTextureStageState(uint32_t stage, DeviceStageState state, uint32_t value) {
  if (!m_paused)
    m_states.push_back({++m_sequence, RecordedStateKind::Stage, stage, static_cast<uint32_t>(state), value});
  CMemoryDevice::SetTextureStageState(stage, state, value);
}

void CRecordingDevice::SetTransform(DeviceTransform which, const float matrix[16]) {
  if (m_paused) return CMemoryDevice::SetTransform(which, matrix);
  RecordedTransform t;
  t.sequence = ++m_sequence;
  t.which = which;
  // A null matrix is recorded as sixteen zeros, and the null itself still goes to the base.
  if (matrix) memcpy(t.matrix.data(), matrix, sizeof(float) * 16);
  m_transforms.push_back(t);
  CMemoryDevice::SetTransform(which, matrix);
}

void CRecordingDevice::SetViewport(const DeviceViewport& viewport) {
  if (m_paused) return CMemoryDevice::SetViewport(viewport);
  // A viewport uses up a number although its record does not store it, so the numbers around it
  // show a gap.
  ++m_sequence;
  m_viewports.push_back(viewport);
  CMemoryDevice::SetViewport(viewport);
}

void* CRecordingDevice::LockVertexBuffer(VertexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint32_t flags) {
  // Locked first so that the record can say whether it succeeded; a failed lock is kept with
  // succeeded false.
  void* data = CMemoryDevice::LockVertexBuffer(buffer, offset, bytes, flags);
  if (m_paused) return data;
  m_locks.push_back({++m_sequence, buffer, offset, bytes, flags, data != nullptr});
  return data;
}

void CRecordingDevice::SetTexture(uint32_t stage, TextureHandle texture) {
  if (!m_paused) m_binds.push_back({++m_sequence, stage, texture});
  CMemoryDevice::SetTexture(stage, texture);
}

// Gathers what both kinds of draw share from the base's current state. Sequence, stride and vertex
// bytes are left for the caller to fill in.
RecordedDraw CRecordingDevice::SnapshotDraw(PrimitiveKind kind, uint32_t primitiveCount) const {
  RecordedDraw draw;
  draw.kind = kind;
  draw.primitiveCount = primitiveCount;
  draw.vertexCount = static_cast<uint32_t>(
      PrimitiveKind_VertexCount(static_cast<int32_t>(kind), static_cast<int32_t>(primitiveCount)));
  draw.fvf = CurrentFVF();
  draw.declaration = CurrentDeclaration();
  for (uint32_t stage = 0; stage < DeviceMaxStages; ++stage) draw.textures[stage] = CurrentTexture(stage);
  // The index is the numeric DeviceRenderState, which is how RecordedDraw::RenderState looks a
  // value up.
  for (size_t i = 0; i < draw.renderStates.size(); ++i)
    draw.renderStates[i] = CurrentRenderState(static_cast<DeviceRenderState>(i));
  return draw;
}

DeviceResult CRecordingDevice::DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) {
  const DeviceResult result = CMemoryDevice::DrawPrimitive(kind, startVertex, primitiveCount);
  // A draw the base refuses leaves no record and takes no number.
  if (result != DeviceResult::Ok || m_paused) return result;
  RecordedDraw draw = SnapshotDraw(kind, primitiveCount);
  draw.sequence = ++m_sequence;
  draw.startVertex = startVertex;
  draw.stride = StreamStride();
  draw.buffer = StreamBuffer();
  draw.streamOffset = StreamOffset();
  const std::span<const uint8_t> bytes = StreamBytes(startVertex, draw.vertexCount);
  // Copied out of the buffer, since a later lock may overwrite those vertices.
  draw.vertexBytes.assign(bytes.begin(), bytes.end());
  m_draws.push_back(std::move(draw));
  return result;
}

DeviceResult CRecordingDevice::DrawPrimitiveUP(PrimitiveKind kind, uint32_t primitiveCount, const void* vertices,
                                               uint32_t stride) {
  const DeviceResult result = CMemoryDevice::DrawPrimitiveUP(kind, primitiveCount, vertices, stride);
  if (result != DeviceResult::Ok || m_paused) return result;
  RecordedDraw draw = SnapshotDraw(kind, primitiveCount);
  draw.sequence = ++m_sequence;
  draw.userPointer = true;
  draw.stride = stride;
  const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
  // Widened before multiplying, so large draws do not wrap at 32 bits: 6 vertices of stride 24
  // copy 144 bytes. The source must hold that many.
  draw.vertexBytes.assign(bytes, bytes + static_cast<size_t>(draw.vertexCount) * stride);
  m_draws.push_back(std::move(draw));
  return result;
}

std::string CRecordingDevice::Describe() const {
  struct Line {
    uint64_t sequence;
    std::string text;
  };
  std::vector<Line> lines;
  char buffer[256];
  for (const RecordedDraw& d : m_draws) {
    snprintf(buffer, sizeof buffer, "draw %s x%u (%u vertices, stride %u, texture %u)%s",
             g_PrimitiveKindNames[static_cast<int>(d.kind)], d.primitiveCount, d.vertexCount, d.stride,
             d.textures[0].id, d.userPointer ? " from memory" : "");
    lines.push_back({d.sequence, buffer});
  }
  for (const RecordedState& s : m_states) {
    // The state number belongs to one of three enums, so the kind picks the name table it indexes.
    const char* name = s.kind == RecordedStateKind::Render    ? g_DeviceRenderStateNames[s.state]
                       : s.kind == RecordedStateKind::Sampler ? g_DeviceSamplerStateNames[s.state]
                                                              : g_DeviceStageStateNames[s.state];
    snprintf(buffer, sizeof buffer, "state %s[%u] = 0x%X", name, s.stage, s.value);
    lines.push_back({s.sequence, buffer});
  }
  for (const RecordedLock& l : m_locks) {
    snprintf(buffer, sizeof buffer, "lock buffer %u at %u, %u bytes, flags 0x%X", l.buffer.id, l.offset, l.bytes,
             l.flags);
    lines.push_back({l.sequence, buffer});
  }
  for (const RecordedClear& c : m_clears) {
    snprintf(buffer, sizeof buffer, "clear flags %u colour 0x%08X", c.flags, c.colour);
    lines.push_back({c.sequence, buffer});
  }
  for (const RecordedTextureBind& b : m_binds) {
    snprintf(buffer, sizeof buffer, "bind texture %u to stage %u", b.texture.id, b.stage);
    lines.push_back({b.sequence, buffer});
  }
  for (uint64_t p : m_presents) lines.push_back({p, "present"});
  // The lists were walked one after another, so sorting restores call order. No two lines share a
  // number, so an unstable sort is enough.
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.sequence < b.sequence; });
  std::string out;
  for (const Line& line : lines) out += std::to_string(line.sequence) + ": " + line.text + "\n";
  return out;
}
