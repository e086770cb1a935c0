#pragma once
// The one vertex batch through which every 2D and 3D draw of the engine passes: vertices of one
// primitive kind, one texture and one vertex layout collect in device memory and go to the
// device in one draw call only when something forces it (another kind, texture or layout, a
// pending GPU state change, a kind that cannot be appended to, a full buffer, or GraphicsFlush
// from code about to change matrices, shaders, render targets or read pixels). The batch owns
// the device vertex buffers it streams through, with three storage methods. Main thread only;
// no locks.
#include <cstddef>
#include <cstdint>

#include "host/gpu/Device.h"

struct Texture;

// Vertex layouts: the three built-in vertex sizes (or a script vertex format id, bit 24 set).
constexpr uint32_t kLayoutColour = 16;          // f32 x, y, z, u32 colour
constexpr uint32_t kLayoutColourUV = 24;        // f32 x, y, z, u32 colour, f32 u, v
constexpr uint32_t kLayoutNormalColourUV = 36;  // f32 x, y, z, nx, ny, nz, u32 colour, f32 u, v

struct VertexColour {
  float x, y, z;
  uint32_t colour;  // 0xAARRGGBB
};
struct VertexColourUV {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct VertexNormalColourUV {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(VertexColour) == kLayoutColour && sizeof(VertexColourUV) == kLayoutColourUV &&
                  sizeof(VertexNormalColourUV) == kLayoutNormalColourUV,
              "vertex records match their layouts");

// Storage methods.
enum VertexBufferMethod : int32_t {
  VertexBufferMethod_SingleRing = 0,  // one byte-addressed dynamic buffer used as a ring (default)
  VertexBufferMethod_Pool = 1,        // a pool of per-layout dynamic buffers, resting 4 frames
  VertexBufferMethod_Memory = 2,      // ordinary memory drawn with a user-pointer draw call
  VertexBufferMethod_Count = 3
};
extern const char* const g_VertexBufferMethodNames[VertexBufferMethod_Count];

// DeviceVertexBuffer flag bits.
constexpr uint32_t kVBLocked = 0x1;
constexpr uint32_t kVBDynamic = 0x2;
constexpr uint32_t kVBLockedThisFrame = 0x4;
constexpr uint32_t kVBByteAddressed = 0x8;  // used, capacity and lock start count bytes

// One device vertex buffer: the batch's pool and single buffer, and frozen script buffers.
struct DeviceVertexBuffer {
  DeviceVertexBuffer* prev;
  DeviceVertexBuffer* next;
  uint32_t flags;
  VertexBufferHandle buffer;  // the device buffer, owned
  uint32_t layout;            // FVF code or format id it was made for (0 for the single buffer)
  int32_t stride;             // bytes per vertex of that layout
  int32_t lockStart;          // used when the current lock was taken
  int32_t used;               // vertices (bytes when byte-addressed) handed out
  int32_t capacity;           // vertices (bytes when byte-addressed)
  uint8_t* data;              // start of the locked range while locked, else null
  uint64_t frameStamp;        // frame number at which it was last retired

  // A new buffer of `count` vertices (bytes with kVBByteAddressed in flags) for a layout;
  // kVBDynamic asks for a dynamic buffer. When even the write-only fallback fails this is the
  // fatal error "Fatal Error: Can not create vertex buffer ..." and the result is null.
  static DeviceVertexBuffer* Create(uint32_t layout, int32_t count, uint32_t flags);
  // Locks from used to the end (nothing when already locked); false when the device refuses.
  bool Lock();
  void Unlock();
  // Replaces the contents from offset 0 (bytes cut to the capacity); nothing while locked or
  // for null data.
  void Upload(const void* bytes, int32_t byteCount);
  // Releases the device buffer and frees the record (which must not be in the batch's list).
  void Release();
};

// Room for `count` contiguous vertices of the layout's stride, to be filled before the next batch
// call; valid until the next GR_AllocVerts, GraphicsFlush or end of frame. kind is 1..6, texture
// null for untextured drawing, layout 16, 24, 36 or a format id. Null (and nothing changed) for
// a kind outside 1..6, an unknown layout, a negative or oversized count, or no device; callers
// then draw nothing.
void* GR_AllocVerts(int32_t kind, Texture* texture, uint32_t layout, int32_t count);
// Gives back the last `count` vertices of the most recent allocation (never more than the
// pending batch holds).
void GR_ReturnVerts(int32_t count);
// Draws the pending batch, if any, then sends the pending GPU states.
void GraphicsFlush();
// The largest single allocation callers make: 65,536 vertices, 2,359,296 bytes.
int32_t GR_MaxBatchVertices();
int32_t GR_MaxBatchBytes();
// Once per frame, after the last flush and before the device's EndScene.
void GR_BatchEndFrame();
// Releases every buffer and the memory block (device shutdown).
void GR_Batch_Shutdown();
// Issues the pending batch's draw call; called only by GraphicsFlush.
void GR_D3D_DrawBatch(int32_t kind, int32_t count, const void* data, uint32_t layout);

// Draws a frozen script buffer in one call: flushes the batch, binds the texture as the batch
// does, and draws `count` vertices of the format from the start of the device buffer.
void GR_D3D_DrawVertexBuffer(int32_t kind, int32_t count, uint32_t formatId, Texture* texture,
                             DeviceVertexBuffer* buffer);

// 16, 24, 36 to their FVF codes 0x42, 0x142, 0x152; anything else passes through.
uint32_t GR_LayoutOfVertexSize(uint32_t layout);
// Stride of a layout code: a format's recorded stride (0 for an unknown format id), else the
// sum of the FVF fields.
int32_t GR_VertexSizeOf(uint32_t layoutCode);

// The storage method. Setting flushes first; values outside 0..2 leave it as it is.
void GR_Batch_SetMethod(int32_t method);
int32_t GR_Batch_GetMethod();
// The sampler stage the batch binds its texture to (the applied shader's base texture, 0 with
// no shader); recorded by the shader apply step. Stages outside 0..7 are refused.
void GR_Batch_SetBaseTextureStage(int32_t stage);
// A texture being freed or flushed: when it is the batch's texture the batch's becomes null.
void GR_Batch_ForgetTexture(const Texture* texture);
// Told of every batch about to be drawn, with its vertex bytes (benchmarks capture frames with it;
// null: none).
using BatchDrawObserver = void (*)(int32_t kind, const Texture* texture, uint32_t layout, int32_t count,
                                   const void* vertices, size_t bytes);
void GR_Batch_SetDrawObserver(BatchDrawObserver observer);
// Draw calls issued since the last reset (the debug overlay reads and resets it).
int32_t GR_Batch_DrawCalls();
void GR_Batch_ResetDrawCalls();
// Inspection for tests and the debug overlay.
const DeviceVertexBuffer* GR_Batch_BufferList();  // head, in creation order
uint64_t GR_Batch_FrameCounter();
int32_t GR_Batch_MinimumPoolSize();
int32_t GR_Batch_SingleSize();
int32_t GR_Batch_MemoryCapacity();
