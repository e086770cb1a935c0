/*
 * Writes the log line for each kind of refused device request and holds the range checks of the
 * state and draw calls. Functions ending in Ok say nothing for a good argument, and log and return
 * false for a bad one. The Say functions only log, so the refusal itself is up to the calling
 * table method.
 */
#include "host/gpu/DeviceResources.h"

#include "Files/Code/Console.h"

namespace DeviceRules {

bool RenderStateOk(DeviceRenderState state) {
  // Count is one past the last state, so a state that passes can index an array of Count entries,
  // as CMemoryDevice::SetRenderState does.
  if (state < DeviceRenderState::Count) return true;
  g_RunnerLog->Output("GPU: [render state %u] out of range; refused\n", static_cast<unsigned>(state));
  return false;
}

bool SamplerStateOk(uint32_t stage, DeviceSamplerState state) {
  // Both parts must hold, because CMemoryDevice stores samplers at stage * Count + state: state
  // Count at stage 0 would land on the first entry of stage 1.
  if (stage < DeviceMaxStages && state < DeviceSamplerState::Count) return true;
  g_RunnerLog->Output("GPU: [sampler %u state %u] out of range; refused\n", stage, static_cast<unsigned>(state));
  return false;
}

bool StageStateOk(uint32_t stage, DeviceStageState state) {
  if (stage < DeviceMaxStages && state < DeviceStageState::Count) return true;
  g_RunnerLog->Output("GPU: [texture stage %u state %u] out of range; refused\n", stage, static_cast<unsigned>(state));
  return false;
}

bool PrimitiveKindOk(PrimitiveKind kind, const char* what) {
  if (PrimitiveKind_IsValid(static_cast<int32_t>(kind))) return true;
  g_RunnerLog->Output("GPU: [%s kind %d] primitive kind out of range; refused\n", what, static_cast<int>(kind));
  return false;
}

void SayNoLayout(const char* what) { g_RunnerLog->Output("GPU: [%s] no vertex layout set; refused\n", what); }

void SayUnknownFVF(uint32_t fvf) {
  g_RunnerLog->Output("GPU: [FVF 0x%X] has bits this device does not know; refused\n", fvf);
}

void SayUnknownDeclaration(DeclarationHandle declaration) {
  g_RunnerLog->Output("GPU: [declaration %u] unknown; refused\n", declaration.id);
}

void SayUnknownBufferLock(VertexBufferHandle buffer) {
  g_RunnerLog->Output("GPU: [vertex buffer %u] unknown; lock refused\n", buffer.id);
}

void SayLockRefused(VertexBufferHandle buffer, uint32_t bytes, uint32_t offset) {
  // BufferToLock has already resolved a size of 0 here: locking 0 bytes at offset 40 of a locked
  // 100-byte buffer is logged as 60 bytes.
  g_RunnerLog->Output("GPU: [vertex buffer %u] lock of %u bytes at %u refused\n", buffer.id, bytes, offset);
}

void SayUnknownStreamBuffer(VertexBufferHandle buffer) {
  g_RunnerLog->Output("GPU: [vertex buffer %u] unknown; stream source refused\n", buffer.id);
}

void SayStreamMissing(uint32_t buffer) {
  // StreamForDraw also ends here for a stride of 0, not just for an unknown or locked buffer.
  g_RunnerLog->Output("GPU: [DrawPrimitive] stream buffer %u missing or locked; refused\n", buffer);
}

void SayStreamTooShort(int32_t vertices, uint32_t startVertex) {
  g_RunnerLog->Output("GPU: [DrawPrimitive] %d vertices from %u run past the stream buffer; refused\n", vertices,
                      startVertex);
}

void SayStageOutOfRange(uint32_t stage) {
  g_RunnerLog->Output("GPU: [sampler stage %u] out of range; texture not bound\n", stage);
}

void SayUnknownTexture(TextureHandle texture) {
  g_RunnerLog->Output("GPU: [texture %u] unknown; not bound\n", texture.id);
}

}  // namespace DeviceRules
