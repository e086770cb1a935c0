#pragma once
// Script vertex buffers: growable blocks of vertex bytes in a script vertex format, kept in one
// table whose index is the script's handle, drawn through the vertex batch or, once frozen, from
// a static device buffer of their own. A buffer names its format by id, so a deleted format
// leaves it without one rather than pointing at freed memory. Main thread only.
#include <cstdint>
#include <vector>

struct DeviceVertexBuffer;
struct Texture;
struct VertexFormat;

struct VertexBuffer {
  std::vector<uint8_t> data;     // the vertex bytes; empty once frozen
  uint32_t capacity = 0;         // bytes of the block
  uint32_t length = 0;           // bytes of finished vertices (checked) or of everything written
  uint32_t elementInVertex = 0;  // elements written into the current vertex (unchecked writers)
  uint32_t elementCount = 0;     // elements of the building format
  uint32_t writtenBits = 0;      // element bits written into the current vertex (checked writers)
  int32_t vertexCount = 0;       // finished vertices
  bool frozen = false;
  uint32_t buildingFormat = 0;  // format id between vertex_begin and vertex_end, else 0
  uint32_t format = 0;          // format id of the finished contents, else 0
  uint64_t buildingSerial = 0;  // the registrations those ids named (VertexFormat::serial)
  uint64_t formatSerial = 0;
  DeviceVertexBuffer* device = nullptr;  // the static device buffer of a frozen buffer, owned

  // The format of the finished contents or of the build; null when none or deleted since
  // (even when a new format has taken its id).
  VertexFormat* Format() const;
  VertexFormat* Building() const;
  // Makes room for one more vertex of `stride` bytes past length: capacity grows by half
  // plus a stride. False when the size would pass kVertexBufferMaxBytes.
  bool Reserve(uint32_t stride);
};

// The largest block a buffer may hold: the device counts vertices and bytes in 32 signed bits.
constexpr uint32_t kVertexBufferMaxBytes = 0x7FFFFFFFu;

// The record of an index, or null (outside the table or an empty slot).
VertexBuffer* VertexBuffer_Get(int32_t index);
// A new buffer with a cleared block of `bytes` bytes in the first empty slot (the table is 32
// slots at first and doubles when full); its index, or -1 when the size passes the limit.
int32_t VertexBuffer_Create(uint32_t bytes);
// Frees the buffer and its device buffer and empties its slot; false when there is none.
bool VertexBuffer_Delete(int32_t index);
// Moves the finished vertices into a static device buffer and frees the block. False when the
// device buffer cannot be made (the block is kept).
bool VertexBuffer_Freeze(VertexBuffer& buffer);
// Draws the buffer with a primitive kind 1..6 and a texture (null: untextured): a frozen one
// in one call from its device buffer, another through the batch, in chunks when it is larger
// than one allocation (kinds 1, 2 and 4 only; larger buffers of other kinds draw nothing).
void VertexBuffer_Submit(VertexBuffer& buffer, int32_t kind, Texture* texture);
// Device shutdown: the device buffers of frozen buffers go; records and table stay.
void VertexBuffer_ReleaseDeviceBuffers();
// Frees every vertex buffer (shutdown, after the pending drawing is flushed).
void VertexBuffer_FreeAll();
