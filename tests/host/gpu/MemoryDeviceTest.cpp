// The null and recording devices: what they record, the handle and lock checks every backend
// shares, and the backend choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/gpu/Device.h"
#include "host/gpu/null/NullDevice.h"
#include "host/gpu/recording/RecordingDevice.h"

namespace {

// Drives the recording and null devices through their IDevice calls and compares what comes back
// with values worked out by hand. Most tests make a small recording device, issue calls in the
// order a renderer would (create, lock, bind, draw), then check both the results and the logs the
// device kept of locks, draws, clears and binds. Pixel tests clear, upload or copy, then read a
// surface back into a tightly packed 32-bit array. The last tests cover the null device's call
// counters, choosing a backend by name, and creation failures set up beforehand. Vertices are 16
// bytes here, which the buffer offsets below rely on.
struct MemoryVertex16 {
  float x, y, z;
  uint32_t colour;
};

// Result starts as NotAvailable, so the Ok check passes only if CreateDevice really writes it. The
// cast is unchecked and relies on the recording system making CRecordingDevice objects; release()
// hands ownership to the new pointer, so the device is freed once.
std::unique_ptr<CRecordingDevice> MakeRecording(int32_t width = 16, int32_t height = 8) {
  auto system = Recording_CreateGraphicsSystem();
  DevicePresentParams params;
  params.backBufferWidth = width;
  params.backBufferHeight = height;
  DeviceResult result = DeviceResult::NotAvailable;
  std::unique_ptr<IDevice> device = system->CreateDevice(nullptr, params, 0, result);
  EXPECT_EQ(result, DeviceResult::Ok);
  return std::unique_ptr<CRecordingDevice>(static_cast<CRecordingDevice*>(device.release()));
}

TEST(PrimitiveKindTest, CountsFollowTheKindTable) {
  // Leftover vertices are dropped: kind 2 uses two per primitive, so 5 give 2, and kind 4 uses
  // three, so 7 give 2. Kinds 3, 5 and 6 share vertices between neighbours, giving n - 1, n - 2
  // and n - 2. Too few vertices must give 0 and not a negative count, and the kinds 0 and 7 on
  // either side of the table give 0 too.
  const struct {
    int32_t kind, vertices, primitives;
  } cases[] = {{1, 5, 5}, {2, 5, 2}, {3, 5, 4}, {4, 7, 2}, {5, 5, 3}, {6, 5, 3}, {2, 1, 0},
               {4, 2, 0}, {5, 2, 0}, {3, 1, 0}, {4, 0, 0}, {0, 6, 0}, {7, 6, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(PrimitiveKind_PrimitiveCount(c.kind, c.vertices), c.primitives)
        << "kind " << c.kind << ", " << c.vertices;
  }
  // The inverse direction: two separate triangles of kind 4 need 2 * 3 = 6 vertices, while three
  // of kind 6 share theirs and need 3 + 2 = 5.
  EXPECT_EQ(PrimitiveKind_VertexCount(4, 2), 6);
  EXPECT_EQ(PrimitiveKind_VertexCount(6, 3), 5);
  // Position is 12 bytes, colour 4 and one texture coordinate pair 8, so 24; the normal adds
  // another 12 to make 36.
  EXPECT_EQ(FVF_Stride(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1), 24u);
  EXPECT_EQ(FVF_Stride(FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1), 36u);
}

TEST(RecordingDeviceTest, KeepsEachDrawWithItsVertexBytesTexturesAndStates) {
  auto device = MakeRecording();
  const TextureHandle texture =
      device->CreateTexture(4, 4, 1, DeviceUsage::None, DeviceFormat::A8R8G8B8, DevicePool::Managed);
  // 96 bytes hold exactly the six 16-byte vertices, so the second lock and the draw below both end
  // right at the buffer's end.
  const VertexBufferHandle buffer =
      device->CreateVertexBuffer(96, DeviceUsage::Dynamic | DeviceUsage::WriteOnly, DevicePool::SystemMem);
  ASSERT_TRUE(texture);
  ASSERT_TRUE(buffer);
  MemoryVertex16 vertices[6];
  // Both x and the colour carry the index, so a draw that kept the wrong vertices would fail the
  // byte comparison.
  for (int i = 0; i < 6; ++i) vertices[i] = MemoryVertex16{float(i), 0.0f, 0.0f, 0xFF000000u + i};
  void* data = device->LockVertexBuffer(buffer, 0, 0, DeviceLock::Discard);
  ASSERT_NE(data, nullptr);
  memcpy(data, vertices, sizeof vertices);
  ASSERT_EQ(device->UnlockVertexBuffer(buffer), DeviceResult::Ok);
  // Locks the last three vertices and writes nothing. Their bytes must survive, because the draw
  // below reads vertices 2 to 5 and three of those lie in this range.
  ASSERT_NE(device->LockVertexBuffer(buffer, 48, 48, DeviceLock::NoOverwrite), nullptr);
  ASSERT_EQ(device->UnlockVertexBuffer(buffer), DeviceResult::Ok);

  device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  device->SetTexture(0, texture);
  device->SetRenderState(DeviceRenderState::SrcBlend, DeviceBlend::SrcAlpha);
  // The draw starts at 16 + 1 * 16 = byte 32, and two separate lines take 4 vertices or 64 bytes,
  // ending at byte 96.
  device->SetStreamSource(buffer, 16, sizeof(MemoryVertex16));
  ASSERT_EQ(device->DrawPrimitive(PrimitiveKind::LineList, 1, 2), DeviceResult::Ok);

  // Asserted rather than expected because the next lines index into the log; a short log must stop
  // the test before that.
  ASSERT_EQ(device->Locks().size(), 2u);
  EXPECT_EQ(device->Locks()[0].flags, DeviceLock::Discard);
  EXPECT_EQ(device->Locks()[1].flags, DeviceLock::NoOverwrite);
  EXPECT_EQ(device->Locks()[1].offset, 48u);
  ASSERT_EQ(device->Draws().size(), 1u);
  const RecordedDraw& draw = device->Draws()[0];
  EXPECT_EQ(draw.kind, PrimitiveKind::LineList);
  EXPECT_EQ(draw.vertexCount, 4u);
  EXPECT_EQ(draw.textures[0], texture);
  EXPECT_EQ(draw.RenderState(DeviceRenderState::SrcBlend), DeviceBlend::SrcAlpha);
  // Stream offset 16 bytes (one vertex) plus start vertex 1: vertices 2..5.
  ASSERT_EQ(draw.vertexBytes.size(), 4 * sizeof(MemoryVertex16));
  EXPECT_EQ(memcmp(draw.vertexBytes.data(), &vertices[2], draw.vertexBytes.size()), 0);
  // States and draws are numbered from one shared sequence, so a state set before a draw has the
  // lower number and the two logs can be put back in call order.
  EXPECT_LT(device->States()[0].sequence, draw.sequence);
}

TEST(RecordingDeviceTest, RefusesLockedStaleAndOutOfRangeUses) {
  auto device = MakeRecording();
  const VertexBufferHandle buffer = device->CreateVertexBuffer(64, DeviceUsage::Dynamic, DevicePool::SystemMem);
  device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  device->SetStreamSource(buffer, 0, sizeof(MemoryVertex16));
  ASSERT_NE(device->LockVertexBuffer(buffer, 0, 32, DeviceLock::None), nullptr);
  // The second range, bytes 32 to 63, does not overlap the first and is still refused: the limit
  // is one lock per buffer, not per range.
  EXPECT_EQ(device->LockVertexBuffer(buffer, 32, 32, DeviceLock::None), nullptr) << "one lock at a time";
  EXPECT_EQ(device->DrawPrimitive(PrimitiveKind::PointList, 0, 1), DeviceResult::InvalidCall)
      << "drawing from a locked buffer";
  ASSERT_EQ(device->UnlockVertexBuffer(buffer), DeviceResult::Ok);
  // The lock was already given back on the line before, so a second unlock has nothing to end and
  // is reported.
  EXPECT_EQ(device->UnlockVertexBuffer(buffer), DeviceResult::InvalidCall);
  // 60 + 8 = 68 goes beyond the 64 bytes, although the start is inside.
  EXPECT_EQ(device->LockVertexBuffer(buffer, 60, 8, DeviceLock::None), nullptr) << "past the end";
  // The buffer is unlocked by now, so only the range can be the reason: vertices 3 to 5 cover
  // bytes 48 to 95 of a 64-byte buffer.
  EXPECT_EQ(device->DrawPrimitive(PrimitiveKind::TriangleList, 3, 1), DeviceResult::InvalidCall)
      << "reads past the end";

  // A released handle is never used again, and a new buffer gets a new one.
  device->ReleaseVertexBuffer(buffer);
  // Same size, usage and pool as the released buffer, the case where handing out the old id again
  // would be easiest. With a fresh id, the stale handle fails to lock instead of reaching the new
  // buffer's memory.
  const VertexBufferHandle next = device->CreateVertexBuffer(64, DeviceUsage::Dynamic, DevicePool::SystemMem);
  EXPECT_NE(next.id, buffer.id);
  EXPECT_EQ(device->LockVertexBuffer(buffer, 0, 0, DeviceLock::None), nullptr);
  const TextureHandle texture = device->CreateTexture(2, 2, 1, 0, DeviceFormat::A8R8G8B8, DevicePool::Managed);
  device->ReleaseTexture(texture);
  // Binding a released texture leaves the stage empty, rather than holding a handle to something
  // gone.
  device->SetTexture(0, texture);
  EXPECT_FALSE(device->CurrentTexture(0));
  // DeviceMaxStages is one past the last stage. The bind is still logged, which is why the count
  // below is 2: this one and the stale one.
  device->SetTexture(DeviceMaxStages, TextureHandle{});
  EXPECT_EQ(device->TextureBinds().size(), 2u);
  // Kind 0 has no primitive count, so the draw is refused; the texture's address only serves as a
  // pointer that is not null.
  EXPECT_EQ(device->DrawPrimitiveUP(static_cast<PrimitiveKind>(0), 1, &texture, 16), DeviceResult::InvalidCall);
  // Draws were refused for a lock, a range and a kind, and a refused draw leaves no entry in the
  // log.
  EXPECT_TRUE(device->Draws().empty());
}

TEST(RecordingDeviceTest, PausedItActsButKeepsNothingUntilResumed) {
  auto device = MakeRecording(8, 4);
  const TextureHandle texture = device->CreateTexture(2, 2, 1, 0, DeviceFormat::A8R8G8B8, DevicePool::Managed);
  const MemoryVertex16 vertices[3] = {};
  device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  // From here calls change the device but leave no log entries. The texture was created and the
  // vertex format set before this, yet Describe() below is still empty, so neither of those shows
  // up in it.
  device->SetPaused(true);
  device->SetTexture(0, texture);
  device->SetRenderState(DeviceRenderState::SrcBlend, DeviceBlend::SrcAlpha);
  device->Clear(DeviceClear::Target, 0xFF112233u, 1.0f, 0);
  ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveKind::TriangleList, 1, vertices, sizeof(MemoryVertex16)),
            DeviceResult::Ok);
  EXPECT_EQ(device->Describe(), "") << "nothing kept while paused";
  EXPECT_EQ(device->CurrentTexture(0), texture) << "the calls still act";
  EXPECT_EQ(device->CurrentRenderState(DeviceRenderState::SrcBlend), DeviceBlend::SrcAlpha);
  // Reads the real back buffer, so the clear must have been carried out and not merely skipped
  // along with its log entry.
  uint32_t pixel = 0;
  ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, 1, 1}, &pixel), DeviceResult::Ok);
  EXPECT_EQ(pixel, 0xFF112233u);

  device->SetPaused(false);
  ASSERT_EQ(device->DrawPrimitiveUP(PrimitiveKind::TriangleList, 1, vertices, sizeof(MemoryVertex16)),
            DeviceResult::Ok);
  // Only the draw made after resuming is there. Its texture and blend state come from the device's
  // current state, not from the logs, which hold no entry for either.
  ASSERT_EQ(device->Draws().size(), 1u);
  EXPECT_EQ(device->Draws()[0].textures[0], texture) << "states set while paused are in force";
  EXPECT_EQ(device->Draws()[0].RenderState(DeviceRenderState::SrcBlend), DeviceBlend::SrcAlpha);
}

TEST(RecordingDeviceTest, ClearFillsTheViewportAndReadBackReturnsIt) {
  auto device = MakeRecording(8, 4);
  device->Clear(DeviceClear::Target, 0xFF112233u, 1.0f, 0);
  // Left 2, top 1, width 3, height 2: columns 2 to 4 and rows 1 and 2, so six pixels turn white
  // and the other 26 keep the first colour.
  device->SetViewport(DeviceViewport{2, 1, 3, 2, 0.0f, 1.0f});
  device->Clear(DeviceClear::Target | DeviceClear::ZBuffer, 0xFFFFFFFFu, 1.0f, 0);
  std::vector<uint32_t> pixels(32);
  ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, 8, 4}, pixels.data()), DeviceResult::Ok);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(pixels[y * 8 + x], inside ? 0xFFFFFFFFu : 0xFF112233u) << x << "," << y;
    }
  }
  ASSERT_EQ(device->Clears().size(), 2u);
  // One column wider than the surface. The read is refused outright instead of being cut down to
  // the 8 columns that exist.
  EXPECT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, 9, 4}, pixels.data()),
            DeviceResult::InvalidCall);
}

// A surface filled whole by one colour keeps only the colour until its pixels are needed; every
// mix of whole and partial clears and copies reads back as if each pixel had been written.
void ExpectFillsReadBackWhole(CRecordingDevice* device, SurfaceHandle back, SurfaceHandle target) {
  const DeviceRect whole{0, 0, 8, 4};
  const auto read = [&](SurfaceHandle surface) {
    // Filled with a value no picture uses, so a pixel the read leaves unwritten shows up as a
    // mismatch.
    std::vector<uint32_t> pixels(32, 0xDEADBEEFu);
    EXPECT_EQ(device->ReadPixels(surface, whole, pixels.data()), DeviceResult::Ok);
    return pixels;
  };
  // Rows of 8 from a picture of letters: B blue, R red, G green, 0 black.
  const auto picture = [](const char* rows) {
    std::vector<uint32_t> pixels;
    for (const char* c = rows; *c; ++c) {
      // Spaces only separate the rows for the reader; four groups of eight letters give the 32
      // pixels.
      if (*c == ' ') continue;
      pixels.push_back(*c == 'B' ? 0xFF0000FFu : *c == 'R' ? 0xFFFF0000u : *c == 'G' ? 0xFF00FF00u : 0u);
    }
    return pixels;
  };
  EXPECT_EQ(read(target), picture("00000000 00000000 00000000 00000000")) << "a new target is black";
  ASSERT_EQ(device->SetRenderTarget(0, target), DeviceResult::Ok);
  device->Clear(DeviceClear::Target, 0xFF0000FFu, 1.0f, 0);
  // Binding the back buffer also resets the viewport to the whole of it, so the red clear covers
  // all 32 pixels.
  ASSERT_EQ(device->SetRenderTarget(0, back), DeviceResult::Ok);
  device->Clear(DeviceClear::Target, 0xFFFF0000u, 1.0f, 0);
  // The 8 x 4 source shrinks to 2 x 2, at columns 2 and 3 of rows 1 and 2. The rest must stay red,
  // so the back buffer can no longer be held as one colour.
  ASSERT_EQ(device->StretchRect(target, whole, back, DeviceRect{2, 1, 4, 3}, DeviceFilter::Point), DeviceResult::Ok);
  EXPECT_EQ(read(back), picture("RRRRRRRR RRBBRRRR RRBBRRRR RRRRRRRR")) << "one colour copied over a part";
  ASSERT_EQ(device->StretchRect(target, whole, back, whole, DeviceFilter::Point), DeviceResult::Ok);
  EXPECT_EQ(read(back), picture("BBBBBBBB BBBBBBBB BBBBBBBB BBBBBBBB")) << "one colour copied over the whole";
  // A single pixel in the bottom right corner, the last of the 32. The clear must first spread the
  // blue over the other 31.
  device->SetViewport(DeviceViewport{7, 3, 1, 1, 0.0f, 1.0f});
  device->Clear(DeviceClear::Target, 0xFF00FF00u, 1.0f, 0);
  EXPECT_EQ(read(back), picture("BBBBBBBB BBBBBBBB BBBBBBBB BBBBBBBG")) << "a part cleared after a whole fill";
  ASSERT_EQ(device->StretchRect(back, whole, target, whole, DeviceFilter::Point), DeviceResult::Ok);
  // The back buffer was checked against its picture just before, so equality here also proves the
  // target's contents: 31 blue pixels and one green.
  EXPECT_EQ(read(target), read(back)) << "a mixed surface copied over a one-colour one";
}

TEST(RecordingDeviceTest, SurfacesFilledWholeReadBackAsIfEveryPixelWereWritten) {
  // A new device each round, so the second kind of surface starts from fresh contents and not from
  // the first round's colours.
  for (const bool textureLevel : {false, true}) {
    SCOPED_TRACE(textureLevel ? "a texture's level" : "a render target");
    auto device = MakeRecording(8, 4);
    const SurfaceHandle target =
        textureLevel ? device->GetSurfaceLevel(device->CreateTexture(8, 4, 1, DeviceUsage::RenderTarget,
                                                                     DeviceFormat::A8R8G8B8, DevicePool::Default),
                                               0)
                     : device->CreateRenderTarget(8, 4, 0);
    ExpectFillsReadBackWhole(device.get(), device->GetBackBuffer(), target);
  }
}

TEST(RecordingDeviceTest, TextureUploadsReachTheirLevelSurface) {
  auto device = MakeRecording();
  const TextureHandle texture =
      device->CreateTexture(4, 2, 1, DeviceUsage::RenderTarget, DeviceFormat::A8R8G8B8, DevicePool::Default);
  const uint32_t rows[2][2] = {{1, 2}, {3, 4}};
  // The row pitch is 8 bytes, two pixels. The rectangle is columns 1 and 2 of both rows, so each
  // row reads back with a zero on either side.
  ASSERT_EQ(device->UpdateTexture(texture, 0, DeviceRect{1, 0, 3, 2}, rows, 8), DeviceResult::Ok);
  // The right edge 5 is past the width of 4. The whole upload is refused; the read below would
  // otherwise show a value in column 3.
  EXPECT_EQ(device->UpdateTexture(texture, 0, DeviceRect{3, 0, 5, 2}, rows, 8), DeviceResult::InvalidCall);
  const SurfaceHandle surface = device->GetSurfaceLevel(texture, 0);
  std::vector<uint32_t> pixels(8);
  ASSERT_EQ(device->ReadPixels(surface, DeviceRect{0, 0, 4, 2}, pixels.data()), DeviceResult::Ok);
  EXPECT_EQ(pixels, (std::vector<uint32_t>{0, 1, 2, 0, 0, 3, 4, 0}));
  // Drawing into it: the viewport follows the new target.
  ASSERT_EQ(device->SetRenderTarget(0, surface), DeviceResult::Ok);
  // The back buffer is 16 wide, so a width of 4 can only come from the new target.
  EXPECT_EQ(device->CurrentViewport().width, 4);
  // Target 0 cannot be emptied; the texture's surface stays bound, which is the state the release
  // below needs.
  EXPECT_EQ(device->SetRenderTarget(0, SurfaceHandle{}), DeviceResult::InvalidCall);
  device->ReleaseTexture(texture);
  EXPECT_FALSE(device->GetRenderTarget(0)) << "a freed texture's surface is no longer a target";
}

// A level is made as strips of whole rows fill it from the top; uploads in any other order, a
// clear to one colour and a read before the level is full all see the rows not written as zero.
TEST(RecordingDeviceTest, ALevelFilledInStripsHoldsEachStripAndZeroElsewhere) {
  auto device = MakeRecording();
  const uint32_t strip[2][3] = {{1, 2, 3}, {4, 5, 6}};
  struct Case {
    const char* name;
    std::vector<DeviceRect> uploads;  // each takes `strip` (its top rows)
    std::vector<uint32_t> expected;
  };
  // Each upload takes its rows from the top of the strip with a pitch of 12 bytes. In "narrower
  // than the level" the first one is two columns wide, so it takes 1, 2 and 4, 5, skips 3 and 6,
  // and column 2 of those rows stays zero.
  const Case cases[] = {
      {"from the top", {{0, 0, 3, 2}, {0, 2, 3, 3}}, {1, 2, 3, 4, 5, 6, 1, 2, 3, 0, 0, 0}},
      {"a strip skipped", {{0, 0, 3, 1}, {0, 2, 3, 4}}, {1, 2, 3, 0, 0, 0, 1, 2, 3, 4, 5, 6}},
      {"narrower than the level", {{0, 0, 2, 2}, {0, 2, 3, 3}}, {1, 2, 0, 4, 5, 0, 1, 2, 3, 0, 0, 0}},
      {"none", {}, std::vector<uint32_t>(12, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TextureHandle texture =
        device->CreateTexture(3, 4, 1, DeviceUsage::None, DeviceFormat::A8R8G8B8, DevicePool::Default);
    for (const DeviceRect& rect : c.uploads) {
      ASSERT_EQ(device->UpdateTexture(texture, 0, rect, strip, 12), DeviceResult::Ok);
    }
    std::vector<uint32_t> pixels(12, 0xDEADBEEF);
    ASSERT_EQ(device->ReadPixels(device->GetSurfaceLevel(texture, 0), DeviceRect{0, 0, 3, 4}, pixels.data()),
              DeviceResult::Ok);
    EXPECT_EQ(pixels, c.expected);
    // Looked at after the read on purpose: 3 * 4 pixels of 4 bytes make 48, even in the cases
    // where the uploads left rows out or there were none.
    const std::vector<uint8_t>* const bytes = device->TextureLevelBytes(texture, 0);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->size(), 48u) << "the level is whole once read";
    device->ReleaseTexture(texture);
  }
}

TEST(RecordingDeviceTest, StretchRectCopiesTheNearestSourcePixels) {
  auto device = MakeRecording(8, 4);
  const TextureHandle texture =
      device->CreateTexture(4, 2, 1, DeviceUsage::RenderTarget, DeviceFormat::A8R8G8B8, DevicePool::Default);
  // Eight different values, so each pixel in the results names the source pixel it came from.
  const uint32_t rows[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  ASSERT_EQ(device->UpdateTexture(texture, 0, DeviceRect{0, 0, 4, 2}, rows, 16), DeviceResult::Ok);
  const SurfaceHandle source = device->GetSurfaceLevel(texture, 0);
  const SurfaceHandle back = device->GetBackBuffer();
  // The source pixel is the destination offset scaled and rounded down. At half width, columns 0
  // and 1 map to 0 * 4 / 2 = 0 and 1 * 4 / 2 = 2, giving 1, 3 and 5, 7. Sampling from pixel
  // centres would give columns 1 and 3 instead.
  const struct {
    DeviceRect from, to;
    std::vector<uint32_t> backBuffer;  // 8 x 4, cleared to 0 first
  } cases[] = {
      // Same size, at an offset in both surfaces: rows copied as they are.
      {{1, 0, 3, 2}, {5, 2, 7, 4}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                    0, 0, 0, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0, 6, 7, 0}},
      // Twice the size: every source pixel fills a 2 x 2 block.
      {{0, 0, 4, 2}, {0, 0, 8, 4}, {1, 1, 2, 2, 3, 3, 4, 4, 1, 1, 2, 2, 3, 3, 4, 4,  //
                                    5, 5, 6, 6, 7, 7, 8, 8, 5, 5, 6, 6, 7, 7, 8, 8}},
      // Half the width: every other column, from the left.
      {{0, 0, 4, 2}, {0, 1, 2, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 0, 0, 0, 0, 0, 0,  //
                                    5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The cases share one back buffer, so it is cleared each time; otherwise pixels from the
    // previous copy would remain outside the new rectangle.
    device->Clear(DeviceClear::Target, 0, 1.0f, 0);
    ASSERT_EQ(device->StretchRect(source, c.from, back, c.to, DeviceFilter::Point), DeviceResult::Ok);
    std::vector<uint32_t> pixels(32);
    ASSERT_EQ(device->ReadPixels(back, DeviceRect{0, 0, 8, 4}, pixels.data()), DeviceResult::Ok);
    EXPECT_EQ(pixels, c.backBuffer) << "to " << c.to.left << "," << c.to.top << " " << c.to.right << "," << c.to.bottom;
  }
}

TEST(NullDeviceTest, CountsCallsAndKeepsBufferMemory) {
  auto system = Null_CreateGraphicsSystem();
  DeviceResult result;
  std::unique_ptr<IDevice> base = system->CreateDevice(nullptr, DevicePresentParams{}, 0, result);
  // The base pointer keeps ownership; this one only gives access to the counters, which IDevice
  // callers do not need.
  auto* device = static_cast<CNullDevice*>(base.get());
  EXPECT_STREQ(device->BackendName(), "null");
  const VertexBufferHandle buffer = device->CreateVertexBuffer(1024, DeviceUsage::Dynamic, DevicePool::SystemMem);
  device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  for (int i = 0; i < 3; ++i) {
    // The null device draws nothing but must still give out writable memory, since callers fill
    // vertices through this pointer.
    auto* v = static_cast<MemoryVertex16*>(device->LockVertexBuffer(buffer, 0, 0, DeviceLock::Discard));
    ASSERT_NE(v, nullptr);
    v[0] = MemoryVertex16{1, 2, 3, 4};
    device->UnlockVertexBuffer(buffer);
    device->SetStreamSource(buffer, 0, sizeof(MemoryVertex16));
    device->DrawPrimitive(PrimitiveKind::TriangleList, 0, 1);
  }
  // The counts add up over the three rounds, one lock and one draw in each, until they are reset.
  EXPECT_EQ(device->CallCount(DeviceCall::DrawPrimitive), 3u);
  EXPECT_EQ(device->CallCount(DeviceCall::LockVertexBuffer), 3u);
  device->ResetCallCounts();
  EXPECT_EQ(device->CallCount(DeviceCall::DrawPrimitive), 0u);
}

TEST(GraphicsSystemTest, TheOverrideNamesTheBackendAndUnknownNamesFallBack) {
  // The last argument replaces a value already in the environment. The second choice below takes
  // effect in the same process, so the variable is read on each creation and not remembered.
  setenv("QUORVEL_GPU", "recording", 1);
  std::unique_ptr<IGraphicsSystem> system = GPU_CreateSystem();
  ASSERT_NE(system, nullptr);
  EXPECT_STREQ(system->BackendName(), "recording");
  setenv("QUORVEL_GPU", "null", 1);
  system = GPU_CreateSystem();
  ASSERT_NE(system, nullptr);
  EXPECT_STREQ(system->BackendName(), "null");
  // The environment belongs to the whole process, so the override is removed before other tests
  // run.
  unsetenv("QUORVEL_GPU");
  // Asking for a backend by name gives null when it cannot be made, so the caller has to check.
  EXPECT_EQ(GPU_CreateSystemNamed("direct3d"), nullptr);
}

TEST(MemoryGraphicsSystemTest, RecordsCreationAttemptsAndSimulatedFailures) {
  auto system = Recording_CreateGraphicsSystem();
  // One failure is queued and used up by the first attempt, so the second attempt succeeds with no
  // reset between them.
  system->SimulateCreateFailures(1, DeviceResult::OutOfMemory);
  DeviceResult result;
  EXPECT_EQ(system->CreateDevice(nullptr, DevicePresentParams{}, 0, result), nullptr);
  EXPECT_EQ(result, DeviceResult::OutOfMemory);
  EXPECT_NE(system->CreateDevice(nullptr, DevicePresentParams{}, 0, result), nullptr);
  // A failed attempt is logged as well, in call order, with its outcome.
  ASSERT_EQ(system->CreateAttempts().size(), 2u);
  EXPECT_FALSE(system->CreateAttempts()[0].succeeded);
  DeviceAdapterInfo info;
  // There is a single adapter, at index 0; an index past it returns false.
  EXPECT_TRUE(system->AdapterInfo(0, info));
  EXPECT_FALSE(system->AdapterInfo(1, info));
}

}  // namespace
