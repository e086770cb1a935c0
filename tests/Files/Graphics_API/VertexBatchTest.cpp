#include "Files/Graphics_API/VertexBatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Textures.h"
#include "Support/DataStructuresTestSupport.h"
#include "Support/RecordingGraphics.h"

namespace {

// Fills `count` 24-byte vertices with distinct positions so a draw's bytes show which ones it read.
std::vector<uint8_t> Fill(void* at, int count, float base) {
  auto* v = static_cast<VertexColourUV*>(at);
  for (int i = 0; i < count; ++i) v[i] = VertexColourUV{base + i, base - i, 0.5f, 0xFF102030u, 0.25f, 0.75f};
  const auto* bytes = static_cast<const uint8_t*>(at);
  return std::vector<uint8_t>(bytes, bytes + count * sizeof(VertexColourUV));
}

std::vector<uint8_t> Alloc(int kind, Texture* texture, int count, float base) {
  void* at = GR_AllocVerts(kind, texture, kLayoutColourUV, count);
  EXPECT_NE(at, nullptr) << "kind " << kind << " count " << count;
  return at ? Fill(at, count, base) : std::vector<uint8_t>();
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class VertexBatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(m_graphics.Device(), nullptr); }
  CRecordingDevice& Device() { return *m_graphics.Device(); }
  // The lock records of the batch's own buffers since the record was emptied.
  const std::vector<RecordedLock>& Locks() { return Device().Locks(); }

  CRecordingGraphics m_graphics;
};

TEST_F(VertexBatchTest, LikeVerticesShareOneDrawCallAndATextureChangeSplits) {
  Texture* a = m_graphics.MakeTexture(0xFFFFFFFF);
  Texture* b = m_graphics.MakeTexture(0xFF00FF00);
  const auto first = Alloc(4, a, 6, 0);
  const auto second = Alloc(4, a, 6, 100);
  GraphicsFlush();
  ASSERT_EQ(Device().Draws().size(), 1u) << Device().Describe();
  const RecordedDraw& draw = Device().Draws()[0];
  EXPECT_EQ(draw.kind, PrimitiveKind::TriangleList);
  EXPECT_EQ(draw.primitiveCount, 4u);
  EXPECT_EQ(draw.fvf, 0x142u);
  EXPECT_EQ(draw.stride, 24u);
  EXPECT_EQ(draw.vertexBytes, Join(first, second));
  EXPECT_EQ(draw.textures[0], a->deviceTexture);

  Device().ClearRecord();
  const auto third = Alloc(4, a, 6, 200);
  const auto fourth = Alloc(4, b, 6, 300);
  GraphicsFlush();
  ASSERT_EQ(Device().Draws().size(), 2u) << Device().Describe();
  EXPECT_EQ(Device().Draws()[0].vertexBytes, third);
  EXPECT_EQ(Device().Draws()[0].textures[0], a->deviceTexture);
  EXPECT_EQ(Device().Draws()[1].vertexBytes, fourth);
  EXPECT_EQ(Device().Draws()[1].textures[0], b->deviceTexture);
  EXPECT_EQ(GR_Batch_DrawCalls() >= 3, true);
}

TEST_F(VertexBatchTest, StripsAndFansCloseTheBatch) {
  for (int kind : {3, 5, 6}) {
    Device().ClearRecord();
    Alloc(kind, nullptr, 4, 0);
    Alloc(kind, nullptr, 4, 10);
    GraphicsFlush();
    ASSERT_EQ(Device().Draws().size(), 2u) << "kind " << kind;
    EXPECT_EQ(Device().Draws()[0].primitiveCount, uint32_t(kind == 3 ? 3 : 2));
  }
}

// Batches that make no whole primitive draw nothing, in every method, and the next batch draws
// exactly its own vertices (not the dropped ones in front of it).
TEST_F(VertexBatchTest, DegenerateBatchesDrawNothing) {
  struct Degenerate {
    int kind;
    int count;
  };
  const Degenerate cases[] = {{4, 0}, {2, 1}, {4, 2}, {1, 0}, {3, 1}, {5, 2}};
  for (int method = 0; method < VertexBufferMethod_Count; ++method) {
    GR_Batch_SetMethod(method);
    for (const Degenerate& c : cases) {
      Device().ClearRecord();
      Alloc(c.kind, nullptr, c.count, 0);
      GraphicsFlush();
      EXPECT_TRUE(Device().Draws().empty()) << "method " << method << " kind " << c.kind << " count " << c.count;
      const auto next = Alloc(4, nullptr, 3, 50);
      GraphicsFlush();
      ASSERT_EQ(Device().Draws().size(), 1u) << "method " << method << " kind " << c.kind;
      EXPECT_EQ(Device().Draws()[0].primitiveCount, 1u);
      EXPECT_EQ(Device().Draws()[0].vertexBytes, next) << "method " << method << " kind " << c.kind;
    }
  }
}

TEST_F(VertexBatchTest, ReturnedVerticesLeaveTheBatchAsItWas) {
  for (int method = 0; method < VertexBufferMethod_Count; ++method) {
    GR_Batch_SetMethod(method);
    Device().ClearRecord();
    const auto kept = Alloc(4, nullptr, 3, 0);
    Alloc(4, nullptr, 6, 10);
    GR_ReturnVerts(6);
    const auto after = Alloc(4, nullptr, 3, 20);
    GR_ReturnVerts(1000);  // never more than the pending batch holds
    const auto last = Alloc(4, nullptr, 3, 30);
    GraphicsFlush();
    ASSERT_EQ(Device().Draws().size(), 1u) << "method " << method;
    EXPECT_EQ(Device().Draws()[0].vertexBytes, last) << "method " << method;
    (void)kept;
    (void)after;
  }
}

TEST_F(VertexBatchTest, KindOutOfRangeIsRefusedAndChangesNothing) {
  const auto pending = Alloc(4, nullptr, 3, 0);
  ds_test::ConsoleRecorder console;
  for (int kind : {0, 7, -1, 1000}) EXPECT_EQ(GR_AllocVerts(kind, nullptr, kLayoutColourUV, 3), nullptr) << kind;
  ASSERT_EQ(console.RunnerLines().size(), 4u);
  EXPECT_EQ(console.RunnerLines()[1], "VERTEXBATCH: [kind 7] is not a primitive kind; nothing drawn\n");
  EXPECT_EQ(GR_AllocVerts(4, nullptr, kLayoutColourUV, -5), nullptr);
  EXPECT_EQ(GR_AllocVerts(4, nullptr, 0x1000005, 3), nullptr) << "a format id that names no format";
  EXPECT_TRUE(Device().Draws().empty()) << "a refused allocation does not flush";
  GraphicsFlush();
  ASSERT_EQ(Device().Draws().size(), 1u);
  EXPECT_EQ(Device().Draws()[0].vertexBytes, pending);
}

// Method 0: one byte-addressed ring; appends lock with no-overwrite, a wrap and a fresh buffer lock
// with discard at offset 0, and a request larger than the ring replaces it with a doubled one.
TEST_F(VertexBatchTest, SingleRingBufferWrapsAndGrows) {
  GR_Batch_SetMethod(VertexBufferMethod_SingleRing);
  const int32_t ring = GR_Batch_SingleSize();
  Alloc(4, nullptr, 3, 0);
  GraphicsFlush();
  Alloc(4, nullptr, 6, 0);
  GraphicsFlush();
  ASSERT_GE(Locks().size(), 2u);
  const RecordedLock firstLock = Locks()[Locks().size() - 2];
  const RecordedLock append = Locks().back();
  EXPECT_EQ(append.buffer, firstLock.buffer);
  EXPECT_EQ(append.offset, firstLock.offset + 72u);
  EXPECT_EQ(append.bytes, uint32_t(ring) - append.offset);
  EXPECT_EQ(append.flags, uint32_t(DeviceLock::NoOverwrite));
  EXPECT_EQ(Device().Draws().back().streamOffset, append.offset);

  // Fill up to near the end, then ask for more than is left: wrap to 0 with discard.
  const int32_t left = (ring - static_cast<int32_t>(append.offset) - 144) / 24;
  Alloc(4, nullptr, left - left % 3, 0);
  GraphicsFlush();
  Device().ClearRecord();
  const auto wrapped = Alloc(4, nullptr, 300, 7);
  GraphicsFlush();
  ASSERT_EQ(Locks().size(), 1u);
  EXPECT_EQ(Locks()[0].buffer, append.buffer);
  EXPECT_EQ(Locks()[0].offset, 0u);
  EXPECT_EQ(Locks()[0].flags, uint32_t(DeviceLock::Discard));
  EXPECT_EQ(Device().Draws().back().vertexBytes, wrapped);

  // Larger than the whole ring: a new ring of double the size, the old one released.
  Device().ClearRecord();
  const auto big = Alloc(4, nullptr, (ring / 24 / 3 + 1) * 3, 9);
  GraphicsFlush();
  EXPECT_EQ(GR_Batch_SingleSize(), 2 * ring);
  EXPECT_EQ(Device().CallCount(DeviceCall::ReleaseVertexBuffer) >= 1, true);
  ASSERT_EQ(Locks().size(), 1u);
  EXPECT_NE(Locks()[0].buffer, append.buffer);
  EXPECT_EQ(Locks()[0].offset, 0u);
  EXPECT_EQ(Locks()[0].bytes, uint32_t(2 * ring));
  EXPECT_EQ(Locks()[0].flags, uint32_t(DeviceLock::Discard));
  EXPECT_EQ(Device().Draws().back().vertexBytes, big);
  EXPECT_EQ(Device().LiveVertexBufferCount(), 1);
}

// Method 1: a pool buffer used in frame F rests until frame F + 5; each frame's first lock of a
// buffer discards, later locks in the frame append with no-overwrite.
TEST_F(VertexBatchTest, PoolBuffersRestFourFrames) {
  GR_Batch_SetMethod(VertexBufferMethod_Pool);
  std::vector<VertexBufferHandle> used;
  for (int frame = 0; frame < 6; ++frame) {
    Device().ClearRecord();
    Alloc(4, nullptr, 3, 0);
    GraphicsFlush();
    Alloc(4, nullptr, 3, 0);
    GraphicsFlush();
    ASSERT_EQ(Locks().size(), 2u) << "frame " << frame;
    EXPECT_EQ(Locks()[0].offset, 0u);
    EXPECT_EQ(Locks()[0].flags, uint32_t(DeviceLock::Discard)) << "frame " << frame;
    EXPECT_EQ(Locks()[1].buffer, Locks()[0].buffer);
    EXPECT_EQ(Locks()[1].offset, 72u);
    EXPECT_EQ(Locks()[1].flags, uint32_t(DeviceLock::NoOverwrite)) << "frame " << frame;
    used.push_back(Locks()[0].buffer);
    GR_BatchEndFrame();
  }
  for (int i = 1; i < 5; ++i)
    for (int j = 0; j < i; ++j) EXPECT_NE(used[i], used[j]) << "frames " << j << " and " << i;
  EXPECT_EQ(used[5], used[0]) << "the first buffer is handed out again five frames on";

  int32_t poolSize = 0;
  for (const DeviceVertexBuffer* b = GR_Batch_BufferList(); b; b = b->next)
    if (b->buffer == used[0]) poolSize = b->capacity;
  // 16,384 vertices, or 4,096 once a run has drawn its clears as quads.
  EXPECT_EQ(poolSize, GR_Batch_MinimumPoolSize());

  Alloc(4, nullptr, 20001, 0);  // above either minimum
  GraphicsFlush();
  int32_t largest = 0;
  for (const DeviceVertexBuffer* b = GR_Batch_BufferList(); b; b = b->next)
    if (b->capacity > largest) largest = b->capacity;
  EXPECT_EQ(largest, 20001) << "a request above the minimum makes a buffer of exactly its size";
}

// Method 1: a frame that fills its pool buffer starts that buffer again from 0 (the lock
// discards what was drawn from it) rather than making a new buffer per fill, so a frame of many
// batches keeps rewriting the same storage; the rest between frames is unchanged.
TEST_F(VertexBatchTest, PoolBufferFilledInAFrameStartsAgainWithADiscard) {
  GR_Batch_SetMethod(VertexBufferMethod_Pool);
  const int live = Device().LiveVertexBufferCount();
  const int32_t batch = GR_Batch_MinimumPoolSize() / 3 * 2;  // two do not fit in one buffer
  Device().ClearRecord();
  for (int i = 0; i < 4; ++i) {
    Alloc(4, nullptr, batch, 0);
    GraphicsFlush();
  }
  ASSERT_EQ(Locks().size(), 4u);
  for (size_t i = 1; i < Locks().size(); ++i) {
    EXPECT_EQ(Locks()[i].buffer, Locks()[0].buffer) << "batch " << i;
    EXPECT_EQ(Locks()[i].offset, 0u) << "batch " << i;
    EXPECT_EQ(Locks()[i].flags, uint32_t(DeviceLock::Discard)) << "batch " << i;
  }
  EXPECT_EQ(Device().LiveVertexBufferCount(), live + 1);
  const VertexBufferHandle first = Locks()[0].buffer;
  GR_BatchEndFrame();
  Device().ClearRecord();
  Alloc(4, nullptr, batch, 0);
  GraphicsFlush();
  ASSERT_EQ(Locks().size(), 1u);
  EXPECT_NE(Locks()[0].buffer, first) << "the buffer rests after its frame";
  GR_BatchEndFrame();
}

TEST_F(VertexBatchTest, MemoryMethodDrawsFromUserMemory) {
  GR_Batch_SetMethod(VertexBufferMethod_Memory);
  const auto a = Alloc(4, nullptr, 3, 0);
  const auto b = Alloc(4, nullptr, 3, 10);
  GraphicsFlush();
  ASSERT_EQ(Device().Draws().size(), 1u);
  EXPECT_TRUE(Device().Draws()[0].userPointer);
  EXPECT_EQ(Device().Draws()[0].vertexBytes, Join(a, b));
  EXPECT_TRUE(Locks().empty());
  // More than the block holds: it grows by doubling.
  const int32_t block = GR_Batch_MemoryCapacity();
  const auto big = Alloc(4, nullptr, (block / 24 / 3 + 1) * 3, 0);
  GraphicsFlush();
  EXPECT_EQ(GR_Batch_MemoryCapacity(), 2 * block);
  EXPECT_EQ(Device().Draws().back().vertexBytes, big);
}

// A state change between two draws: the first batch is drawn under the old state, then the second.
TEST_F(VertexBatchTest, PendingStateChangeFlushesFirst) {
  GR_SetBlendMode(0);
  GraphicsFlush();
  Device().ClearRecord();
  Alloc(4, nullptr, 3, 0);
  GR_SetBlendMode(1);  // additive
  Alloc(4, nullptr, 3, 10);
  GraphicsFlush();
  ASSERT_EQ(Device().Draws().size(), 2u) << Device().Describe();
  EXPECT_EQ(Device().Draws()[0].RenderState(DeviceRenderState::DestBlend), uint32_t(DeviceBlend::InvSrcAlpha));
  EXPECT_EQ(Device().Draws()[1].RenderState(DeviceRenderState::DestBlend), uint32_t(DeviceBlend::One));
  GR_SetBlendMode(0);
}

TEST_F(VertexBatchTest, UploadCutsToTheCapacityAndDiscards) {
  DeviceVertexBuffer* buffer = DeviceVertexBuffer::Create(0x142, 10, kVBDynamic);
  ASSERT_NE(buffer, nullptr);
  std::vector<uint8_t> bytes(1000, 0xAB);
  buffer->Upload(bytes.data(), static_cast<int32_t>(bytes.size()));
  ASSERT_EQ(Locks().size(), 1u);
  EXPECT_EQ(Locks()[0].offset, 0u);
  EXPECT_EQ(Locks()[0].bytes, 240u);
  EXPECT_EQ(Locks()[0].flags, uint32_t(DeviceLock::Discard));
  buffer->Upload(nullptr, 10);
  EXPECT_EQ(Locks().size(), 1u) << "null data uploads nothing";
  buffer->Release();
}

}  // namespace
