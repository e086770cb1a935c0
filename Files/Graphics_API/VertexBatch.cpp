/*
 * Gathers vertices into one pending batch and sends each batch to the device as a single draw
 * call. GR_AllocVerts either advances inside the open batch or calls GraphicsFlush, records the
 * new batch and has StartStorage find room for it; the caller then writes through the returned
 * pointer. GraphicsFlush passes the batch to GR_D3D_DrawBatch, which unlocks the storage before
 * drawing from it. All of this shares the g_batch record, whose list holds the ring as well as the
 * pool buffers. GR_BatchEndFrame has to run once per frame, because it rewinds and ages the pool
 * buffers.
 */
#include "Files/Graphics_API/VertexBatch.h"

#include <cstring>
#include <iterator>
#include <new>

#include "Files/Code/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/Runner/Error.h"
#include "Platform/MemoryManager.h"

// Indexed by VertexBufferMethod, so the order must follow the enum.
const char* const g_VertexBufferMethodNames[VertexBufferMethod_Count] = {"single ring buffer", "buffer pool",
                                                                         "system memory"};
static_assert(std::size(g_VertexBufferMethodNames) == VertexBufferMethod_Count);

namespace {

constexpr int32_t kMaxBatchVertices = 65536;
constexpr int32_t kMaxBatchBytes = 36 * kMaxBatchVertices;
// Starting size of the single ring buffer and of the memory block: 8,192 vertices of 36 bytes.
constexpr int32_t kInitialStorageBytes = 294912;
// Counted in vertices, not bytes: for the 24-byte layout a minimum buffer takes 16,384 * 24 =
// 393,216 bytes.
constexpr int32_t kPoolMinimumVertices = 16384;
// Smaller pool buffers once clears are drawn as quads: every batch then takes a fresh stretch.
constexpr int32_t kPoolMinimumVerticesManualClears = 4096;
// A pool buffer rests this many frames after use, so the device never waits on one in flight.
constexpr uint64_t kPoolRestFrames = 4;
// New pool buffers are stamped this far back, so they are usable at once.
constexpr uint64_t kPoolNewStampBack = 7;
// Starts above kPoolNewStampBack so that the unsigned subtraction in VBPool_Create cannot wrap: 10
// - 7 gives stamp 3, and 3 + 4 < 10 already passes the rest test in the first frame.
constexpr uint64_t kFirstFrame = 10;
// No single allocation may ask for more storage than this (the doubling stays in 32 bits).
constexpr int64_t kLargestStorageBytes = int64_t{1} << 30;
constexpr int32_t kSamplerStages = 8;

constexpr uint32_t kFvfColour = FVF_XYZ | FVF_DIFFUSE;                                  // 0x42
constexpr uint32_t kFvfColourUV = FVF_XYZ | FVF_DIFFUSE | FVF_TEX1;                     // 0x142
constexpr uint32_t kFvfNormalColourUV = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1;  // 0x152

struct BatchState {
  // -1 means no batch is pending; GraphicsFlush and GR_ReturnVerts go by this field alone.
  int32_t kind = -1;
  Texture* texture = nullptr;
  // Kept as the caller passed it (16, 24, 36 or a format id), so the next request compares
  // directly; it is translated to an FVF code only for the pool and the device.
  uint32_t layout = 0;
  int32_t stride = 0;
  // Borrowed from the list below. It stays set after a flush, so a non-null value does not mean
  // that a batch is pending.
  DeviceVertexBuffer* current = nullptr;
  // Start of the pending batch's vertices, not the next write position; Advance adds the offset.
  uint8_t* writeBase = nullptr;
  int32_t memoryCount = 0;
  // True when nothing may be appended, either because no batch is pending or because its kind
  // cannot be extended.
  bool closed = true;
  uint8_t* memoryBlock = nullptr;
  // The size the block has or will get; it stays valid while memoryBlock is null.
  int32_t memoryCapacity = kInitialStorageBytes;
  // Also linked into the head/tail list, which is how end of frame and shutdown reach it.
  DeviceVertexBuffer* single = nullptr;
  int32_t singleSize = kInitialStorageBytes;
  DeviceVertexBuffer* head = nullptr;
  DeviceVertexBuffer* tail = nullptr;
  int32_t minimumPoolSize = kPoolMinimumVertices;
  uint64_t frameCounter = kFirstFrame;
  int32_t buffersCreated = 0;
  int64_t bytesCreated = 0;
  int32_t drawCalls = 0;
  int32_t method = VertexBufferMethod_SingleRing;
  int32_t baseTextureStage = 0;
  BatchDrawObserver observer = nullptr;
};
BatchState g_batch;

bool IsFormatId(uint32_t layout) { return (layout & kVertexFormatIdBit) != 0; }

// Adds at the tail, so searches from the head try the oldest buffers first.
void Append(DeviceVertexBuffer* buffer) {
  buffer->prev = g_batch.tail;
  buffer->next = nullptr;
  if (g_batch.tail)
    g_batch.tail->next = buffer;
  else
    g_batch.head = buffer;
  g_batch.tail = buffer;
}

// Has to run before Release on a listed buffer, since Release frees the record and its neighbours
// would keep pointing at it.
void Unlink(DeviceVertexBuffer* buffer) {
  if (buffer->prev)
    buffer->prev->next = buffer->next;
  else
    g_batch.head = buffer->next;
  if (buffer->next)
    buffer->next->prev = buffer->prev;
  else
    g_batch.tail = buffer->prev;
  buffer->prev = buffer->next = nullptr;
}

// The pending batch's vertices so far.
int32_t PendingCount() {
  if (g_batch.method == VertexBufferMethod_Memory) return g_batch.memoryCount;
  const DeviceVertexBuffer* buffer = g_batch.current;
  if (!buffer) return 0;
  // Counted from the start of the lock, because earlier batches may lie before it. In the ring,
  // used 7,200 and lockStart 4,800 with stride 24 give 2,400 / 24 = 100 vertices.
  const int32_t units = buffer->used - buffer->lockStart;
  if (buffer->flags & kVBByteAddressed) return g_batch.stride > 0 ? units / g_batch.stride : 0;
  return units;
}

// The first pool buffer of the layout with room that has rested long enough, or a new one.
DeviceVertexBuffer* VBPool_Create(uint32_t layout, int32_t count) {
  // A request for 100 vertices gets a buffer of 16,384, one for 20,000 gets exactly 20,000.
  const int32_t capacity = count > g_batch.minimumPoolSize ? count : g_batch.minimumPoolSize;
  DeviceVertexBuffer* buffer = DeviceVertexBuffer::Create(layout, capacity, kVBDynamic);
  if (!buffer) return nullptr;
  Append(buffer);
  buffer->frameStamp = g_batch.frameCounter - kPoolNewStampBack;
  return buffer;
}

// A dynamic buffer of the layout already written this frame, big enough for count vertices:
// started again from 0, its next lock discards what was drawn from it (as the ring does), so a
// frame that fills its buffers keeps rewriting the same few instead of a new one per fill.
DeviceVertexBuffer* VBPool_Restart(int32_t count, uint32_t layout) {
  for (DeviceVertexBuffer* buffer = g_batch.head; buffer; buffer = buffer->next) {
    // Static fallback buffers are left out because their locks cannot discard, and rewinding one
    // would overwrite vertices the device may still be reading. A locked buffer still holds an
    // unfinished batch.
    const uint32_t wanted = kVBLockedThisFrame | kVBDynamic;
    if (buffer->layout == layout && (buffer->flags & wanted) == wanted && !(buffer->flags & kVBLocked) &&
        buffer->capacity >= count) {
      buffer->used = 0;
      return buffer;
    }
  }
  return nullptr;
}

DeviceVertexBuffer* VBPool_Find(int32_t count, uint32_t layout) {
  for (DeviceVertexBuffer* buffer = g_batch.head; buffer; buffer = buffer->next) {
    // A buffer retired in frame 20 passes from frame 25 on (20 + 4 < 25). The stamp changes only
    // at end of frame, so a buffer chosen now stays eligible for the rest of the frame while it
    // has room.
    if (buffer->layout == layout && buffer->capacity - buffer->used >= count &&
        buffer->frameStamp + kPoolRestFrames < g_batch.frameCounter)
      return buffer;
  }
  // Rewinding comes before creating, which keeps the pool from growing each time a frame fills its
  // buffers.
  if (DeviceVertexBuffer* restarted = VBPool_Restart(count, layout)) return restarted;
  return VBPool_Create(layout, count);
}

void SetVertexInput(IDevice& device, uint32_t code) {
  // Format ids are described by a declaration with the FVF code set to 0, built-in layouts by the
  // FVF code alone. An unknown format id results in an empty declaration handle.
  if (IsFormatId(code)) {
    device.SetFVF(0);
    const VertexFormat* format = VertexFormat_Get(code);
    device.SetVertexDeclaration(format ? format->declaration : DeclarationHandle{});
  } else {
    device.SetFVF(code);
  }
}

// Sets up the storage of a new batch (step 2 of the allocation); false when it cannot be had.
bool StartStorage(int32_t count) {
  const int64_t bytes = static_cast<int64_t>(g_batch.stride) * count;
  switch (g_batch.method) {
    case VertexBufferMethod_Memory: {
      // The old contents need no copy, as GR_AllocVerts has already flushed the batch that used
      // them. Capacity doubles until it fits: 65,536 vertices of 36 bytes need 2,359,296 bytes,
      // three doublings from 294,912.
      if (g_batch.memoryCapacity < bytes) {
        MEM_FREE(g_batch.memoryBlock);
        g_batch.memoryBlock = nullptr;
        while (g_batch.memoryCapacity < bytes) g_batch.memoryCapacity *= 2;
      }
      if (!g_batch.memoryBlock) g_batch.memoryBlock = static_cast<uint8_t*>(MEM_ALLOC(g_batch.memoryCapacity));
      g_batch.writeBase = g_batch.memoryBlock;
      return g_batch.writeBase != nullptr;
    }
    case VertexBufferMethod_SingleRing: {
      if (g_batch.singleSize < bytes) {
        if (DeviceVertexBuffer* old = g_batch.single) {
          Unlink(old);
          old->Release();
          g_batch.single = nullptr;
          // current may still name the ring from the previous batch, and the record was just
          // freed.
          if (g_batch.current == old) g_batch.current = nullptr;
        }
        while (g_batch.singleSize < bytes) g_batch.singleSize *= 2;
      }
      if (!g_batch.single) {
        g_batch.single = DeviceVertexBuffer::Create(0, g_batch.singleSize, kVBByteAddressed | kVBDynamic);
        if (!g_batch.single) return false;
        Append(g_batch.single);
      }
      DeviceVertexBuffer* single = g_batch.single;
      // Wraps when the rest of the ring is too short. With 290,000 of 294,912 bytes used, 300
      // vertices of 24 bytes would end at 297,200, so the batch starts at 0, where Lock discards
      // the old contents instead of overwriting them.
      if (single->used + bytes > single->capacity) single->used = 0;
      g_batch.current = single;
      break;
    }
    default: {
      // Pool buffers record the translated code, so the search must use it too: layout 24 looks
      // for 0x142.
      g_batch.current = VBPool_Find(count, GR_LayoutOfVertexSize(g_batch.layout));
      if (!g_batch.current) return false;
      break;
    }
  }
  // The lock runs from used to the end of the buffer, so later appends to this batch write into
  // the same mapping without locking again.
  if (!g_batch.current->Lock()) return false;
  g_batch.writeBase = g_batch.current->data;
  return true;
}

// The next `count` vertices of the pending batch: the write position, then advance it.
void* Advance(int32_t count) {
  if (g_batch.method == VertexBufferMethod_Memory) {
    uint8_t* at = g_batch.writeBase + static_cast<int64_t>(g_batch.memoryCount) * g_batch.stride;
    g_batch.memoryCount += count;
    return at;
  }
  DeviceVertexBuffer* buffer = g_batch.current;
  // Relative to lockStart because writeBase is the start of the locked range, not of the whole
  // buffer.
  const int64_t offset = buffer->used - buffer->lockStart;
  if (buffer->flags & kVBByteAddressed) {
    buffer->used += count * g_batch.stride;
    return g_batch.writeBase + offset;
  }
  buffer->used += count;
  return g_batch.writeBase + offset * g_batch.stride;
}

// Tells whether count more vertices fit behind the pending ones in the storage already held. The
// sums are 64-bit so that a large count cannot overflow and appear to fit.
bool HasRoom(int32_t count) {
  const int64_t bytes = static_cast<int64_t>(count) * g_batch.stride;
  if (g_batch.method == VertexBufferMethod_Memory)
    return static_cast<int64_t>(g_batch.memoryCount) * g_batch.stride + bytes <= g_batch.memoryCapacity;
  const DeviceVertexBuffer* buffer = g_batch.current;
  if (!buffer || !(buffer->flags & kVBLocked)) return false;
  if (buffer->flags & kVBByteAddressed) return buffer->used + bytes <= buffer->capacity;
  return static_cast<int64_t>(buffer->used) + count <= buffer->capacity;
}

void ForgetPending() {
  // Ends the batch without touching its storage: current, writeBase and the buffer's used position
  // keep their values.
  g_batch.kind = -1;
  g_batch.closed = true;
  g_batch.texture = nullptr;
  g_batch.layout = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DeviceVertexBuffer

DeviceVertexBuffer* DeviceVertexBuffer::Create(uint32_t layout, int32_t count, uint32_t flags) {
  void* place = MEM_ALLOC_CLEAR(sizeof(DeviceVertexBuffer));
  DeviceVertexBuffer* buffer = new (place) DeviceVertexBuffer{};
  buffer->layout = layout;
  // The ring is made with layout 0, which has stride 0; its length below therefore comes straight
  // from count, which is in bytes.
  buffer->stride = GR_VertexSizeOf(layout);
  buffer->capacity = count;
  buffer->frameStamp = 0;
  if (flags & kVBByteAddressed) buffer->flags |= kVBByteAddressed;
  const int64_t length = (flags & kVBByteAddressed) ? count : static_cast<int64_t>(count) * buffer->stride;

  IDevice* device = GR_D3D_Device();
  VertexBufferHandle handle;
  if (device && length > 0 && length <= UINT32_MAX) {
    const uint32_t bytes = static_cast<uint32_t>(length);
    if (flags & kVBDynamic) {
      handle = device->CreateVertexBuffer(bytes, DeviceUsage::Dynamic | DeviceUsage::WriteOnly, DevicePool::SystemMem);
      // Set only when the dynamic request succeeded. Lock and Upload read this flag, so a buffer
      // from the write-only fallback is never locked with Discard or NoOverwrite.
      if (handle) buffer->flags |= kVBDynamic;
    } else {
      // Static buffers live in the default pool, as on a device that manages no copies itself.
      handle = device->CreateVertexBuffer(bytes, DeviceUsage::WriteOnly, DevicePool::Default);
    }
    if (!handle) handle = device->CreateVertexBuffer(bytes, DeviceUsage::WriteOnly, DevicePool::Default);
  }
  if (!handle) {
    VM_RuntimeError(
        "Fatal Error: Can not create vertex buffer of size %d bytes\n%d vertex buffers allocated with total size of "
        "%d KB\n",
        static_cast<int32_t>(length), g_batch.buffersCreated, static_cast<int32_t>(g_batch.bytesCreated / 1024));
    MEM_FREE(place);
    return nullptr;
  }
  buffer->buffer = handle;
  g_batch.buffersCreated += 1;
  g_batch.bytesCreated += length;
  return buffer;
}

bool DeviceVertexBuffer::Lock() {
  if (flags & kVBLocked) return true;
  IDevice* device = GR_D3D_Device();
  if (!device) return false;
  const bool byteAddressed = (flags & kVBByteAddressed) != 0;
  const uint32_t offset = byteAddressed ? static_cast<uint32_t>(used) : static_cast<uint32_t>(used) * stride;
  const uint32_t size =
      byteAddressed ? static_cast<uint32_t>(capacity - used) : static_cast<uint32_t>(capacity - used) * stride;
  // Remembered because used moves on as vertices are handed out; the draw needs the place where
  // the batch began.
  lockStart = used;
  const bool dynamic = (flags & kVBDynamic) != 0;
  uint32_t lockFlags = DeviceLock::None;
  // The first lock of a pool buffer in a frame discards, which fits with GR_BatchEndFrame having
  // set used to 0. The ring never gets the this-frame flag, so its position carries over between
  // frames. Later locks discard only at offset 0; elsewhere NoOverwrite promises the device that
  // vertices already handed out stay untouched.
  if (!byteAddressed && !(flags & kVBLockedThisFrame)) {
    flags |= kVBLockedThisFrame;
    lockFlags = dynamic ? DeviceLock::Discard : DeviceLock::None;
  } else if (dynamic) {
    lockFlags = offset == 0 ? DeviceLock::Discard : DeviceLock::NoOverwrite;
  }
  // A lock of nothing (a full buffer asked for 0 vertices) still needs a place to point at.
  void* mapped = size > 0 ? device->LockVertexBuffer(buffer, offset, size, lockFlags) : nullptr;
  if (size > 0 && !mapped) {
    g_RunnerLog->Output("VERTEXBATCH: [buffer %u] lock of %u bytes at %u failed\n", buffer.id, size, offset);
    return false;
  }
  flags |= kVBLocked;
  data = size > 0 ? static_cast<uint8_t*>(mapped) : nullptr;
  return true;
}

void DeviceVertexBuffer::Unlock() {
  if (!(flags & kVBLocked)) return;
  IDevice* device = GR_D3D_Device();
  // data is null after an empty lock, for which the device was never asked, so there is nothing to
  // unlock there.
  if (device && data) device->UnlockVertexBuffer(buffer);
  flags &= ~kVBLocked;
  data = nullptr;
}

void DeviceVertexBuffer::Upload(const void* bytes, int32_t byteCount) {
  // A locked buffer is refused because this function takes and ends a device lock of its own.
  if ((flags & kVBLocked) || !bytes) return;
  IDevice* device = GR_D3D_Device();
  if (!device) return;
  const int64_t capacityBytes = (flags & kVBByteAddressed) ? capacity : static_cast<int64_t>(capacity) * stride;
  int64_t length = byteCount < 0 ? 0 : byteCount;
  if (length > capacityBytes) length = capacityBytes;
  if (length == 0) return;
  // Discard is valid only for dynamic buffers. used and lockStart are not changed by an upload.
  const uint32_t lockFlags = (flags & kVBDynamic) ? DeviceLock::Discard : DeviceLock::None;
  void* mapped = device->LockVertexBuffer(buffer, 0, static_cast<uint32_t>(length), lockFlags);
  if (!mapped) {
    Error_Report("Error: Could not update vertex buffer", false);
    return;
  }
  std::memcpy(mapped, bytes, static_cast<size_t>(length));
  if (!DeviceSucceeded(device->UnlockVertexBuffer(buffer)))
    Error_Report("Error: Could not unlock vertex buffer", false);
}

void DeviceVertexBuffer::Release() {
  Unlock();
  if (IDevice* device = GR_D3D_Device(); device && buffer) device->ReleaseVertexBuffer(buffer);
  buffer = VertexBufferHandle{};
  // The record came from MEM_ALLOC_CLEAR and placement new, so it is destroyed by hand and then
  // freed; the pointer is dead once this returns.
  this->~DeviceVertexBuffer();
  MEM_FREE(this);
}

// ---------------------------------------------------------------------------------------------
// The batch

uint32_t GR_LayoutOfVertexSize(uint32_t layout) {
  switch (layout) {
    case kLayoutColour:
      return kFvfColour;
    case kLayoutColourUV:
      return kFvfColourUV;
    case kLayoutNormalColourUV:
      return kFvfNormalColourUV;
    default:
      return layout;
  }
}

int32_t GR_VertexSizeOf(uint32_t layoutCode) {
  if (IsFormatId(layoutCode)) {
    const VertexFormat* format = VertexFormat_Get(layoutCode);
    return format ? static_cast<int32_t>(format->stride) : 0;
  }
  // Adds up the fields present in the code: 0x152 gives 12 + 12 + 4 + 8 = 36 and 0x42 gives 12 + 4
  // = 16.
  int32_t size = 0;
  if (layoutCode & FVF_XYZ) size += 12;
  if (layoutCode & FVF_NORMAL) size += 12;
  if (layoutCode & FVF_DIFFUSE) size += 4;
  if (layoutCode & FVF_TEX1) size += 8;
  return size;
}

void* GR_AllocVerts(int32_t kind, Texture* texture, uint32_t layout, int32_t count) {
  // The checks down to the device test come before any change to g_batch, so a refused call leaves
  // the pending batch intact.
  if (!PrimitiveKind_IsValid(kind)) {
    g_RunnerLog->Output("VERTEXBATCH: [kind %d] is not a primitive kind; nothing drawn\n", kind);
    return nullptr;
  }
  if (count < 0) {
    g_RunnerLog->Output("VERTEXBATCH: [count %d] cannot be allocated\n", count);
    return nullptr;
  }
  // A pending GPU state change ends the batch even when everything else matches, since the
  // vertices already collected must be drawn with the old states.
  if (kind == g_batch.kind && texture == g_batch.texture && layout == g_batch.layout && !g_batch.closed &&
      !GPUState::HasPendingChanges() && HasRoom(count))
    return Advance(count);

  const int32_t stride = GR_VertexSizeOf(GR_LayoutOfVertexSize(layout));
  if (stride <= 0) {
    g_RunnerLog->Output("VERTEXBATCH: [layout 0x%x] has no vertex size; nothing drawn\n", layout);
    return nullptr;
  }
  if (static_cast<int64_t>(stride) * count > kLargestStorageBytes) {
    g_RunnerLog->Output("VERTEXBATCH: [count %d] is more than one batch can hold\n", count);
    return nullptr;
  }
  if (!GR_D3D_Device()) return nullptr;

  // Must come before the fields below are overwritten, because the flush draws the old batch from
  // them.
  GraphicsFlush();
  g_batch.kind = kind;
  g_batch.texture = texture;
  g_batch.layout = layout;
  g_batch.stride = stride;
  g_batch.memoryCount = 0;
  if (!StartStorage(count)) {
    ForgetPending();
    return nullptr;
  }
  // Vertices of these kinds connect to the ones before them, so a second allocation would be
  // joined to the first shape.
  g_batch.closed = kind == 3 || kind == 5 || kind == 6;
  return Advance(count);
}

void GR_ReturnVerts(int32_t count) {
  if (g_batch.kind < 0 || count <= 0) return;
  // Clamped so that used cannot fall below lockStart into vertices of an earlier batch: returning
  // 50 when 30 are pending returns 30.
  const int32_t pending = PendingCount();
  if (count > pending) count = pending;
  if (g_batch.method == VertexBufferMethod_Memory) {
    g_batch.memoryCount -= count;
    return;
  }
  DeviceVertexBuffer* buffer = g_batch.current;
  if (!buffer) return;
  buffer->used -= (buffer->flags & kVBByteAddressed) ? count * g_batch.stride : count;
}

void GraphicsFlush() {
  if (g_batch.kind >= 0) {
    GR_D3D_SetTexture(g_batch.baseTextureStage, g_batch.texture);
    int32_t count = 0;
    if (g_batch.method == VertexBufferMethod_Memory) {
      count = g_batch.memoryCount;
      g_batch.memoryCount = 0;
    } else {
      count = PendingCount();
    }
    // Called before the draw because GR_D3D_DrawBatch unlocks the buffer, after which writeBase
    // may no longer be read.
    if (g_batch.observer && count > 0 && g_batch.writeBase)
      g_batch.observer(g_batch.kind, g_batch.texture, g_batch.layout, count, g_batch.writeBase,
                       static_cast<size_t>(count) * static_cast<size_t>(g_batch.stride));
    GR_D3D_DrawBatch(g_batch.kind, count, g_batch.writeBase, g_batch.layout);
    DeviceVertexBuffer* buffer = g_batch.current;
    // Marks the pool buffer as full, so the next batch has to take another one or rewind one.
    if (ManualClears && g_batch.method != VertexBufferMethod_Memory && buffer && !(buffer->flags & kVBByteAddressed))
      buffer->used = buffer->capacity;
    ForgetPending();
  }
  // Runs even with no batch pending, and after the draw, so the new states affect only what
  // follows.
  GPUState::Flush();
}

void GR_D3D_DrawBatch(int32_t kind, int32_t count, const void* data, uint32_t layout) {
  IDevice* device = GR_D3D_Device();
  const bool memory = g_batch.method == VertexBufferMethod_Memory;
  DeviceVertexBuffer* buffer = memory ? nullptr : g_batch.current;
  // Unlock even when nothing is drawn: a buffer left locked would keep its old lock start, and
  // the next batch would draw the dropped vertices in front of its own.
  if (buffer) buffer->Unlock();
  const int32_t primitives = PrimitiveKind_PrimitiveCount(kind, count);
  if (primitives < 1 || !device) return;
  const PrimitiveKind primitiveKind = static_cast<PrimitiveKind>(kind);
  const uint32_t stride = static_cast<uint32_t>(g_batch.stride);
  if (memory) {
    SetVertexInput(*device, GR_LayoutOfVertexSize(layout));
    device->DrawPrimitiveUP(primitiveKind, static_cast<uint32_t>(primitives), data, stride);
  } else {
    if (!buffer) return;
    if (g_batch.method == VertexBufferMethod_SingleRing) {
      SetVertexInput(*device, GR_LayoutOfVertexSize(layout));
      // The ring counts in bytes, so lockStart is already the stream offset. A pool buffer counts
      // vertices: lockStart 200 with stride 24 becomes 4,800 below.
      device->SetStreamSource(buffer->buffer, static_cast<uint32_t>(buffer->lockStart), stride);
    } else {
      SetVertexInput(*device, buffer->layout);
      device->SetStreamSource(buffer->buffer, static_cast<uint32_t>(buffer->lockStart) * stride, stride);
    }
    // Starts at vertex 0 because the stream offset already points at the batch's first vertex.
    device->DrawPrimitive(primitiveKind, 0, static_cast<uint32_t>(primitives));
  }
  g_batch.drawCalls += 1;
}

void GR_D3D_DrawVertexBuffer(int32_t kind, int32_t count, uint32_t formatId, Texture* texture,
                             DeviceVertexBuffer* buffer) {
  // Keeps the drawing order: batched vertices requested earlier reach the device before this
  // buffer.
  GraphicsFlush();
  IDevice* device = GR_D3D_Device();
  if (!device || !buffer) return;
  GR_D3D_SetTexture(g_batch.baseTextureStage, texture);
  buffer->Unlock();
  SetVertexInput(*device, formatId);
  device->SetStreamSource(buffer->buffer, 0, static_cast<uint32_t>(GR_VertexSizeOf(formatId)));
  const int32_t primitives = PrimitiveKind_PrimitiveCount(kind, count);
  if (primitives < 1) return;
  device->DrawPrimitive(static_cast<PrimitiveKind>(kind), 0, static_cast<uint32_t>(primitives));
  g_batch.drawCalls += 1;
}

int32_t GR_MaxBatchVertices() { return kMaxBatchVertices; }
int32_t GR_MaxBatchBytes() { return kMaxBatchBytes; }

void GR_BatchEndFrame() {
  for (DeviceVertexBuffer* buffer = g_batch.head; buffer; buffer = buffer->next) {
    if (buffer->data && (buffer->flags & kVBLocked)) buffer->Unlock();
    if (buffer->flags & kVBLockedThisFrame) {
      // Pool buffers start the next frame empty, while the ring continues from where it stopped.
      if (!(buffer->flags & kVBByteAddressed)) buffer->used = 0;
      // Only buffers locked this frame are stamped; the others keep their age and stay available.
      buffer->frameStamp = g_batch.frameCounter;
      buffer->flags &= ~kVBLockedThisFrame;
    }
  }
  g_batch.frameCounter += 1;
  g_batch.current = nullptr;
  // A batch still pending here is dropped without being drawn, which is why the last flush must
  // come first.
  g_batch.kind = -1;
  g_batch.closed = true;
  if (ManualClears) g_batch.minimumPoolSize = kPoolMinimumVerticesManualClears;
}

void GR_Batch_Shutdown() {
  DeviceVertexBuffer* buffer = g_batch.head;
  while (buffer) {
    // Read before Release, which frees the record. The ring is in this list as well, so it is
    // released here and only its pointer is cleared below.
    DeviceVertexBuffer* next = buffer->next;
    buffer->prev = buffer->next = nullptr;
    buffer->Release();
    buffer = next;
  }
  g_batch.head = g_batch.tail = nullptr;
  g_batch.single = nullptr;
  g_batch.current = nullptr;
  MEM_FREE(g_batch.memoryBlock);
  g_batch.memoryBlock = nullptr;
  g_batch.writeBase = nullptr;
  g_batch.memoryCount = 0;
  ForgetPending();
}

void GR_Batch_SetMethod(int32_t method) {
  if (method < 0 || method >= VertexBufferMethod_Count) return;
  // Flushed under the old method, because PendingCount and the draw read g_batch.method to find
  // the vertices.
  GraphicsFlush();
  g_batch.method = method;
}

int32_t GR_Batch_GetMethod() { return g_batch.method; }

void GR_Batch_SetBaseTextureStage(int32_t stage) {
  if (stage < 0 || stage >= kSamplerStages) {
    g_RunnerLog->Output("VERTEXBATCH: [stage %d] is not a sampler stage; the base texture stays on %d\n", stage,
                        g_batch.baseTextureStage);
    return;
  }
  g_batch.baseTextureStage = stage;
}

void GR_Batch_ForgetTexture(const Texture* texture) {
  // Keeps a later flush from binding a pointer to a texture that is gone; the collected vertices
  // stay in the batch.
  if (texture && g_batch.texture == texture) g_batch.texture = nullptr;
}

int32_t GR_Batch_DrawCalls() { return g_batch.drawCalls; }
void GR_Batch_SetDrawObserver(BatchDrawObserver observer) { g_batch.observer = observer; }
void GR_Batch_ResetDrawCalls() { g_batch.drawCalls = 0; }
const DeviceVertexBuffer* GR_Batch_BufferList() { return g_batch.head; }
uint64_t GR_Batch_FrameCounter() { return g_batch.frameCounter; }
int32_t GR_Batch_MinimumPoolSize() { return g_batch.minimumPoolSize; }
int32_t GR_Batch_SingleSize() { return g_batch.singleSize; }
int32_t GR_Batch_MemoryCapacity() { return g_batch.memoryCapacity; }
