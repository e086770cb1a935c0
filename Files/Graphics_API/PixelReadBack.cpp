/*
 * Moves rectangles of pixels between main memory and device surfaces, and between two surfaces.
 * The operations share one path: flush the batch, clip the rectangle in 64-bit arithmetic, stop if
 * nothing is left, have the texture made on the device, then start the transfer. The screen read
 * asks CurrentTarget which surface is being drawn into, while the others take their textures from
 * the caller. The two that change a render target set its resolve-pending flag afterwards.
 */
#include "Files/Graphics_API/PixelReadBack.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Platform/MemoryManager.h"

namespace {

// The device, with the batch drawn; null without one.
IDevice* FlushedDevice() {
  IDevice* device = GR_D3D_Device();
  if (device) GraphicsFlush();
  return device;
}

// The surface drawing goes to and its size.
bool CurrentTarget(IDevice* device, SurfaceHandle* surface, int32_t* width, int32_t* height) {
  const int32_t id = GR_Surface_CurrentTarget(0);
  if (id >= 0) {
    const Surface* record = GR_Surface_Get(id);
    Texture* texture = record ? GR_Texture_Get(record->textureId) : nullptr;
    if (!texture) return false;
    // The texture must exist on the device before its surface and size are taken; one made on
    // demand may have no surface until this call. The final test reports false if there is still
    // none.
    GR_D3D_EnsureTexture(texture);
    *surface = texture->surface;
    *width = texture->Width();
    *height = texture->Height();
    return static_cast<bool>(*surface);
  }
  *surface = device->GetBackBuffer();
  return device->SurfaceSize(*surface, *width, *height);
}

// The product is formed in 64 bits, since 32768 x 32768 x 4 would overflow an int32. Clearing
// matters to GR_D3D_ReadTexturePixels, which leaves the words outside the texture unwritten.
uint32_t* NewBlock(int32_t width, int32_t height) {
  return static_cast<uint32_t*>(MEM_ALLOC_CLEAR(static_cast<int64_t>(width) * height * 4));
}

}  // namespace

uint32_t* GR_D3D_ReadScreenPixels(int32_t screenWidth, int32_t screenHeight, int32_t x, int32_t y, int32_t* width,
                                  int32_t* height) {
  IDevice* device = FlushedDevice();
  if (!device || !width || !height) return nullptr;
  x = std::max(x, 0);
  y = std::max(y, 0);
  // First cut, to the screen: with screenWidth 640, x 600 and a width of 100, w becomes 40. The
  // caller's width and height are only overwritten on success, so a failed call leaves them as
  // they were.
  int64_t w = std::min<int64_t>(*width, static_cast<int64_t>(screenWidth) - x);
  int64_t h = std::min<int64_t>(*height, static_cast<int64_t>(screenHeight) - y);
  SurfaceHandle surface;
  int32_t targetWidth = 0, targetHeight = 0;
  if (w <= 0 || h <= 0 || !CurrentTarget(device, &surface, &targetWidth, &targetHeight)) return nullptr;
  // Second cut, to the surface itself, which may be smaller than the screen: on a target 620 wide
  // the 40 columns from x 600 shrink to 20.
  w = std::min<int64_t>(w, static_cast<int64_t>(targetWidth) - x);
  h = std::min<int64_t>(h, static_cast<int64_t>(targetHeight) - y);
  if (w <= 0 || h <= 0) return nullptr;
  uint32_t* pixels = NewBlock(static_cast<int32_t>(w), static_cast<int32_t>(h));
  const DeviceRect rect{x, y, static_cast<int32_t>(x + w), static_cast<int32_t>(y + h)};
  if (device->ReadPixels(surface, rect, pixels) != DeviceResult::Ok) {
    // The block has not been handed out yet, so a failed read has to release it here.
    MEM_FREE(pixels);
    return nullptr;
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return pixels;
}

uint32_t* GR_D3D_ReadTexturePixels(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
  IDevice* device = FlushedDevice();
  if (!device || !texture) return nullptr;
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (width <= 0 || height <= 0) return nullptr;
  const int64_t partWidth = std::min<int64_t>(width, static_cast<int64_t>(texture->Width()) - x);
  const int64_t partHeight = std::min<int64_t>(height, static_cast<int64_t>(texture->Height()) - y);
  if (partWidth <= 0 || partHeight <= 0) return nullptr;
  GR_D3D_EnsureTexture(texture);
  // A render target is read from its own surface; an ordinary texture from its level 0.
  const SurfaceHandle surface =
      texture->depthSurface ? texture->surface : device->GetSurfaceLevel(texture->deviceTexture, 0);
  // The device read fills a tightly packed buffer of the clipped size. The caller's block is
  // allocated only after the read succeeds, so the failure return has nothing to free.
  std::vector<uint32_t> part(static_cast<size_t>(partWidth * partHeight));
  const DeviceRect rect{x, y, static_cast<int32_t>(x + partWidth), static_cast<int32_t>(y + partHeight)};
  if (!surface || device->ReadPixels(surface, rect, part.data()) != DeviceResult::Ok) return nullptr;
  uint32_t* pixels = NewBlock(width, height);
  for (int64_t row = 0; row < partHeight; ++row) {
    // Source and destination rows have different lengths. For a texture 64 wide, x 50 and width
    // 32, partWidth is 14: row 2 is copied from word 28 to word 64, and the last 18 words of the
    // row stay 0.
    std::memcpy(pixels + row * width, part.data() + row * partWidth, static_cast<size_t>(partWidth) * 4);
  }
  return pixels;
}

uint32_t* GR_ReadTexturePixels(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
  return GR_D3D_ReadTexturePixels(texture, x, y, width, height);
}

void GR_D3D_WriteTexturePixels(const uint32_t* pixels, Texture* texture, int32_t x, int32_t y, int32_t width,
                               int32_t height) {
  IDevice* device = FlushedDevice();
  if (!device || !texture || !pixels || width < 1 || height < 1) return;
  x = std::max(x, 0);
  y = std::max(y, 0);
  const int64_t partWidth = std::min<int64_t>(width, static_cast<int64_t>(texture->Width()) - x);
  const int64_t partHeight = std::min<int64_t>(height, static_cast<int64_t>(texture->Height()) - y);
  if (partWidth <= 0 || partHeight <= 0) return;
  GR_D3D_EnsureTexture(texture);
  if (!texture->deviceTexture) return;
  const DeviceRect rect{x, y, static_cast<int32_t>(x + partWidth), static_cast<int32_t>(y + partHeight)};
  // The pitch is the caller's full row, not the clipped one: with width 32 and partWidth 14 each
  // row uses 56 bytes but the source advances 128.
  device->UpdateTexture(texture->deviceTexture, 0, rect, pixels, width * 4);
  if (texture->depthSurface) {
    // The render target is what later drawing and reads see: it takes the new pixels too.
    device->StretchRect(device->GetSurfaceLevel(texture->deviceTexture, 0), rect, texture->surface, rect,
                        DeviceFilter::Linear);
    texture->flags |= TextureFlag_ResolvePending;
  }
}

void GR_D3D_CopyTextureRect(Texture* destination, int32_t x, int32_t y, Texture* source, int32_t sourceX,
                            int32_t sourceY, int32_t width, int32_t height) {
  IDevice* device = FlushedDevice();
  if (!device || !destination || !source) return;
  int64_t w = width, h = height;
  int64_t dx = x, dy = y, sx = sourceX, sy = sourceY;
  // A negative start on one side shortens the copy and moves the other side along by the same
  // amount: sx -4, dx 10, w 20 become sx 0, dx 14, w 16. The source corrections only raise dx and
  // the destination ones only raise sx, so after all four lines no start is negative.
  if (sx < 0) w += sx, dx -= sx, sx = 0;
  if (sy < 0) h += sy, dy -= sy, sy = 0;
  if (dx < 0) w += dx, sx -= dx, dx = 0;
  if (dy < 0) h += dy, sy -= dy, dy = 0;
  w = std::min({w, destination->Width() - dx, source->Width() - sx});
  h = std::min({h, destination->Height() - dy, source->Height() - sy});
  if (w <= 0 || h <= 0) return;
  GR_D3D_EnsureTexture(source);
  GR_D3D_EnsureTexture(destination);
  // Both rectangles have the same w and h, so the stretch never scales.
  const DeviceRect from{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sx + w),
                        static_cast<int32_t>(sy + h)};
  const DeviceRect to{static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dx + w),
                      static_cast<int32_t>(dy + h)};
  device->StretchRect(source->surface, from, destination->surface, to, DeviceFilter::Linear);
  destination->flags |= TextureFlag_ResolvePending;
}
