/*
 * Hands the same bytes to each decoder in turn and adds up the pixels that come back, so the reads
 * cover the full size a decoder reports. The sums go into a volatile, which keeps the compiler
 * from dropping those reads. Results are released as their source needs: PNG_Free for PNG,
 * MEM_FREE for JPEG and GIF, end of scope for the rest.
 */
#include "Support/ImageDecodeRun.h"

#include <vector>

#include "Files/Graphics/DdsImage.h"
#include "Files/Graphics/Images.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Platform/Bitmap32.h"
#include "Files/Platform/TBitmap.h"
#include "Platform/MemoryManager.h"

namespace {

// Touches every pixel, so that a block shorter than its reported size is caught.
uint32_t Sum(const uint32_t* pixels, int32_t width, int32_t height) {
  uint32_t sum = 0;
  if (!pixels) return sum;
  for (int64_t i = 0; i < static_cast<int64_t>(width) * height; ++i) sum += pixels[i];
  return sum;
}

}  // namespace

void ImageDecodeRun_Once(const uint8_t* data, size_t size) {
  const auto length = static_cast<int64_t>(size);
  int32_t width = 0;
  int32_t height = 0;
  volatile uint32_t sink = 0;
  PNG_GetSize(data, length, &width, &height, true);
  // The scale is global state, so it is put back to 1 after the load and cannot leak into a later
  // run.
  GR_Texture_SetGlobalScale(2);
  sink = sink + Sum(PNG_Load(data, length, &width, &height, true), width, height);
  PNG_Free();
  GR_Texture_SetGlobalScale(1);
  for (auto* decode : {ReadJPEG, ReadGIF}) {
    uint32_t* pixels = decode(data, length, &width, &height);
    sink = sink + Sum(pixels, width, height);
    if (pixels) MEM_FREE(pixels);
  }
  DdsImage dds;
  if (DDS_Read(data, length, &dds, nullptr)) {
    std::vector<uint32_t> pixels(static_cast<size_t>(dds.width) * dds.height);
    DXT_Decode(dds.formatCode, dds.blocks, dds.width, dds.height, pixels.data(), dds.width);
    sink = sink + Sum(pixels.data(), dds.width, dds.height);
  }
  TBitmap bitmap;
  if (bitmap.Load(data, length)) {
    const CBitmap32 image(bitmap, true, true, false);
    if (image.IsValid()) sink = sink + Sum(image.GetBits(), image.GetWidth(), image.GetHeight());
  }
}
