/*
 * Keeps the table of script vertex buffers and draws them. Vertex bytes gather in a buffer's own
 * memory, which Reserve enlarges, and VertexBuffer_Submit copies them into the shared batch.
 * VertexBuffer_Freeze moves the bytes into a device buffer instead, and from then on Submit draws
 * directly from that. Indices into g_vertexBuffers serve as the handles, and the slot of a deleted
 * buffer is used again.
 */
#include "Files/Graphics_API/VertexBuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Files/Code/Console.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/VertexBufferState.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "host/gpu/Device.h"

// The table holds owning pointers, so growing it moves the pointers but not the buffers, and a
// VertexBuffer* stays valid until its buffer is deleted.
VertexBufferModuleState g_vertexBuffers;

namespace {

constexpr size_t kFirstTableSize = 32;

void ReleaseDevice(VertexBuffer& buffer) {
  if (!buffer.device) return;
  buffer.device->Release();
  buffer.device = nullptr;
}

// A format whose declaration the device refused draws nothing; said once per format id.
bool Drawable(const VertexFormat& format) {
  if (format.declaration) return true;
  static std::vector<int32_t> said;
  if (std::find(said.begin(), said.end(), format.id) == said.end()) {
    said.push_back(format.id);
    g_RunnerLog->Output("VERTEXBUFFER: [format %d] has no device declaration; its buffers draw nothing\n", format.id);
  }
  return false;
}

}  // namespace

// The id is looked up together with the serial stored beside it; id 0 means no format is set.
VertexFormat* VertexBuffer::Format() const { return format ? VertexFormat_GetSame(format, formatSerial) : nullptr; }
VertexFormat* VertexBuffer::Building() const {
  return buildingFormat ? VertexFormat_GetSame(buildingFormat, buildingSerial) : nullptr;
}

bool VertexBuffer::Reserve(uint32_t stride) {
  const uint64_t needed = uint64_t(length) + stride;
  if (capacity >= needed) return true;
  // Grows by half plus one vertex, so repeated appends rarely reallocate: capacity 100 and stride
  // 24 give 174. Growth past the limit returns false and leaves the buffer as it was.
  const uint64_t grown = std::max<uint64_t>(uint64_t(capacity) + capacity / 2 + stride, needed);
  if (grown > kVertexBufferMaxBytes) return false;
  data.resize(grown, 0);
  capacity = static_cast<uint32_t>(grown);
  return true;
}

VertexBuffer* VertexBuffer_Get(int32_t index) {
  return index >= 0 && size_t(index) < g_vertexBuffers.buffers.size() ? g_vertexBuffers.buffers[size_t(index)].get()
                                                                      : nullptr;
}

int32_t VertexBuffer_Create(uint32_t bytes) {
  if (bytes > kVertexBufferMaxBytes) return -1;
  auto buffer = std::make_unique<VertexBuffer>();
  buffer->data.assign(bytes, 0);
  buffer->capacity = bytes;
  // Takes the lowest free slot. When none is free, slot equals the old table size, which is the
  // first new entry after the table doubles.
  size_t slot = 0;
  while (slot < g_vertexBuffers.buffers.size() && g_vertexBuffers.buffers[slot]) ++slot;
  if (slot == g_vertexBuffers.buffers.size())
    g_vertexBuffers.buffers.resize(g_vertexBuffers.buffers.empty() ? kFirstTableSize
                                                                   : g_vertexBuffers.buffers.size() * 2);
  g_vertexBuffers.buffers[slot] = std::move(buffer);
  return static_cast<int32_t>(slot);
}

bool VertexBuffer_Delete(int32_t index) {
  VertexBuffer* buffer = VertexBuffer_Get(index);
  if (!buffer) return false;
  ReleaseDevice(*buffer);
  g_vertexBuffers.buffers[size_t(index)].reset();
  return true;
}

bool VertexBuffer_Freeze(VertexBuffer& buffer) {
  DeviceVertexBuffer* device = DeviceVertexBuffer::Create(buffer.format, buffer.vertexCount, 0);
  if (!device) return false;
  device->Upload(buffer.data.data(), static_cast<int32_t>(std::min(buffer.length, buffer.capacity)));
  buffer.device = device;
  buffer.frozen = true;
  // Swapping with an empty vector gives the memory back, which clear() would not do. The device
  // buffer now holds the only copy.
  std::vector<uint8_t>().swap(buffer.data);
  return true;
}

void VertexBuffer_Submit(VertexBuffer& buffer, int32_t kind, Texture* texture) {
  const VertexFormat* format = buffer.Format();
  if (!format || buffer.vertexCount <= 0 || !Drawable(*format)) return;
  if (buffer.frozen) {
    // A frozen buffer whose device buffer was released draws nothing, as its bytes are no longer
    // in memory.
    if (buffer.device) GR_D3D_DrawVertexBuffer(kind, buffer.vertexCount, buffer.format, texture, buffer.device);
    return;
  }
  const uint32_t stride = format->stride;
  if (stride == 0) return;
  const int64_t count = buffer.vertexCount;
  // Never copy past what the block holds, whatever the count claims (the unchecked writers count
  // vertices by calls, not bytes), and draw only what was copied: the batch's space past it holds
  // stale vertices.
  const int64_t held = std::min<int64_t>(count, buffer.data.size() / stride);
  if (held <= 0) return;
  if (count < GR_MaxBatchVertices() && count * stride < GR_MaxBatchBytes()) {
    void* place = GR_AllocVerts(kind, texture, buffer.format, static_cast<int32_t>(held));
    if (place) std::memcpy(place, buffer.data.data(), size_t(held) * stride);
    return;
  }
  // Vertices per primitive for kinds that can be split between draws. The other kinds get 0 and
  // are not drawn at this size.
  const int32_t group = kind == 1 ? 1 : kind == 2 ? 2 : kind == 4 ? 3 : 0;
  if (group == 0) return;
  int64_t chunk = std::min<int64_t>(GR_MaxBatchBytes() / stride, GR_MaxBatchVertices());
  // Rounded down to whole primitives so that none is cut in two: stride 36 allows 65,536 vertices,
  // and for kind 4 that becomes 65,535.
  chunk -= chunk % group;
  if (chunk <= 0) return;
  for (int64_t done = 0; done < held;) {
    const int64_t n = std::min(held - done, chunk);
    void* place = GR_AllocVerts(kind, texture, buffer.format, static_cast<int32_t>(n));
    if (!place) return;
    std::memcpy(place, buffer.data.data() + done * stride, size_t(n) * stride);
    done += n;
  }
}

void VertexBuffer_ReleaseDeviceBuffers() {
  for (std::unique_ptr<VertexBuffer>& buffer : g_vertexBuffers.buffers) {
    // The entries stay in the table with their frozen mark, so indices remain valid.
    if (buffer) ReleaseDevice(*buffer);
  }
}

void VertexBuffer_FreeAll() {
  // Comes before clear() because the device buffers are released through the table's entries.
  VertexBuffer_ReleaseDeviceBuffers();
  g_vertexBuffers.buffers.clear();
}
