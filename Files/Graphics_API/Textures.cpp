#include "Files/Graphics_API/Textures.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Graphics/DdsImage.h"
#include "Files/Graphics/Images.h"
#include "Files/Graphics/PageImage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Run/RunState.h"
#include "Platform/MemoryManager.h"

namespace {

// The engine never keeps more than this many saved render-target levels.
constexpr int32_t kTargetStackLevels = 8;
// Largest texture side when the device reports none.
constexpr int32_t kDefaultMaxTextureSize = 8192;

struct TargetLevel {
  SurfaceHandle surfaces[4];
  SurfaceHandle depth;
  Texture* textures[4];
};

struct TextureModule {
  Texture* head = nullptr;
  int32_t renderTargetCount = 1;
  Texture* currentTargets[4] = {};
  TargetLevel stack[kTargetStackLevels] = {};
  int32_t stackDepth = 0;
  TextureHandle lastBound;
  int32_t changeCount = 0;
  int32_t globalScale = 1;
  bool onDemand = false;  // "CreateTexturesOnDemand" of options.ini
  bool dxtMissingLogged = false;
};
TextureModule g_textures;

uint32_t PackSize(int32_t width, int32_t height, int32_t levels) {
  return static_cast<uint32_t>(width - 1) | (static_cast<uint32_t>(height - 1) << 13) |
         (static_cast<uint32_t>(levels - 1) << 26);
}

int32_t PowerOfTwoAtLeast(int32_t value) {
  int32_t p = 1;
  while (p < value && p < (1 << 30)) p <<= 1;
  return p;
}

int32_t SizeRule(int32_t value, int32_t limit) {
  const int32_t p = PowerOfTwoAtLeast(value);
  return p > limit ? limit : p;
}

void Link(Texture* texture) {
  texture->next = g_textures.head;
  g_textures.head = texture;
}

void Unlink(Texture* texture) {
  for (Texture** at = &g_textures.head; *at; at = &(*at)->next) {
    if (*at == texture) {
      *at = texture->next;
      texture->next = nullptr;
      return;
    }
  }
}

// Drops every reference the module and the batch hold to a texture.
void ForgetReferences(Texture* texture) {
  GR_Batch_ForgetTexture(texture);
  for (int32_t level = 0; level < g_textures.stackDepth; ++level) {
    for (Texture*& saved : g_textures.stack[level].textures) {
      if (saved == texture) saved = nullptr;
    }
  }
  for (Texture*& current : g_textures.currentTargets) {
    if (current == texture) current = nullptr;
  }
}

void ReleaseDeviceObjects(Texture* texture) {
  IDevice* device = GR_D3D_Device();
  if (device) {
    // A render target's surface is its own; an ordinary texture's is the texture's level 0.
    if (texture->depthSurface) {
      device->ReleaseSurface(texture->surface);
      device->ReleaseSurface(texture->depthSurface);
    }
    device->ReleaseTexture(texture->deviceTexture);
  }
  if (g_textures.lastBound == texture->deviceTexture) g_textures.lastBound = {};
  texture->surface = {};
  texture->depthSurface = {};
  texture->deviceTexture = {};
}

void AllocatePixels(Texture* texture) {
  texture->pixelBlock = MEM_ALLOC_CLEAR(static_cast<int64_t>(texture->Width()) * texture->Height() * 4 + 16);
  texture->pixels =
      reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(texture->pixelBlock) + 15) & ~uintptr_t{15});
}

bool IsRenderTarget(const Texture* texture) { return (texture->flags & TextureFlag_RenderTarget) != 0; }

// The zero-filled pixel copy of a render target made at once, on its first use.
void EnsureTargetPixels(Texture* texture) {
  if (!texture->pixelBlock && IsRenderTarget(texture) && !g_textures.onDemand) AllocatePixels(texture);
}

bool IsBlockCompressed(const Texture* texture) {
  return DeviceFormat_IsCompressed(Texture_DeviceFormat(texture->format));
}

// The format code of textures decoded from image data: DXT5 under "-compresstextures".
int32_t DecodedFormat() { return g_RunOptions.compressTextures ? TextureFormat_DXT5 : TextureFormat_A8R8G8B8; }

bool CreateDeviceObjects(Texture* texture, bool renderTarget);
bool UploadWhole(Texture* texture);

}  // namespace

DeviceFormat Texture_DeviceFormat(int32_t code) {
  switch (code) {
    case TextureFormat_DXT1:
      return DeviceFormat::DXT1;
    case TextureFormat_DXT2:  // same blocks as DXT3, colours premultiplied by alpha
    case TextureFormat_DXT3:
      return DeviceFormat::DXT3;
    case TextureFormat_DXT4:  // same blocks as DXT5, colours premultiplied by alpha
    case TextureFormat_DXT5:
      return DeviceFormat::DXT5;
    case TextureFormat_A8R8G8B8:
      return DeviceFormat::A8R8G8B8;
    case TextureFormat_D32:
      return DeviceFormat::D32;
    case TextureFormat_D24S8:
      return DeviceFormat::D24S8;
    case TextureFormat_R16F:
      return DeviceFormat::R16F;
    case TextureFormat_R32F:
      return DeviceFormat::R32F;
    case TextureFormat_A4R4G4B4:
      return DeviceFormat::A4R4G4B4;
    default:
      return DeviceFormat::Unknown;
  }
}

int32_t GR_D3D_GetMaxTextureSize() {
  IDevice* device = GR_D3D_Device();
  if (device) {
    const DeviceCaps& caps = device->Caps();
    if (caps.maxTextureWidth > 0 && caps.maxTextureHeight > 0)
      return std::min(caps.maxTextureWidth, caps.maxTextureHeight);
  }
  return kDefaultMaxTextureSize;
}

namespace {

// Makes the device texture (and a render target's surfaces) at the record's size; false, with
// nothing left half made, when the device cannot.
bool CreateDeviceObjects(Texture* texture, bool renderTarget);

// A device without block-compressed formats (no S3TC) takes DXT images decoded to 32-bit pixels:
// the record becomes a one-level A8R8G8B8 texture and is made again.
bool CreateDecodedInstead(Texture* texture) {
  if (!g_textures.dxtMissingLogged) {
    g_RunnerLog->Output("TEXTURE: the device has no DXT formats; DXT textures are decoded to A8R8G8B8\n");
    g_textures.dxtMissingLogged = true;
  }
  texture->format = TextureFormat_A8R8G8B8;
  texture->packedSize = PackSize(texture->Width(), texture->Height(), 1);
  return CreateDeviceObjects(texture, false);
}

bool CreateDeviceObjects(Texture* texture, bool renderTarget) {
  IDevice* device = GR_D3D_Device();
  if (!device) return false;
  const int32_t width = texture->Width(), height = texture->Height();
  const int32_t multisample = GR_D3D_GetMultisampleType();
  texture->deviceTexture = device->CreateTexture(width, height, texture->Levels(),
                                                 renderTarget ? DeviceUsage::RenderTarget : DeviceUsage::None,
                                                 Texture_DeviceFormat(texture->format), DevicePool::Default);
  bool made = static_cast<bool>(texture->deviceTexture);
  if (made && renderTarget) {
    texture->surface = device->CreateRenderTarget(width, height, multisample);
    if (texture->surface) {
      texture->depthSurface = device->CreateDepthStencilSurface(width, height, DeviceFormat::D24S8, multisample);
    }
    made = texture->surface && texture->depthSurface;
  }
  if (!made) {
    ReleaseDeviceObjects(texture);
    return !renderTarget && IsBlockCompressed(texture) && CreateDecodedInstead(texture);
  }
  if (!texture->surface) texture->surface = device->GetSurfaceLevel(texture->deviceTexture, 0);
  return true;
}

// Uploads level 0 from 32-bit pixels rowPixels words apart: as they are, or encoded as DXT5
// when the texture is compressed.
bool UploadPixels(Texture* texture, const uint32_t* pixels, int32_t rowPixels) {
  IDevice* device = GR_D3D_Device();
  const int32_t width = texture->Width(), height = texture->Height();
  const DeviceRect whole{0, 0, width, height};
  if (!IsBlockCompressed(texture)) {
    return device->UpdateTexture(texture->deviceTexture, 0, whole, pixels, rowPixels * 4) == DeviceResult::Ok;
  }
  const std::vector<uint8_t> blocks = DXT5_Encode(pixels, width, height, rowPixels);
  return device->UpdateTexture(texture->deviceTexture, 0, whole, blocks.data(), ((width + 3) / 4) * 16) ==
         DeviceResult::Ok;
}

// Uploads a DDS source: its blocks level by level, or level 0 decoded when the device took the
// texture as A8R8G8B8.
bool UploadDds(Texture* texture) {
  DdsImage dds;
  if (!DDS_Read(texture->source, texture->sourceSize, &dds, nullptr)) return false;
  IDevice* device = GR_D3D_Device();
  if (!IsBlockCompressed(texture)) {
    std::vector<uint32_t> pixels(static_cast<size_t>(dds.width) * dds.height);
    DXT_Decode(dds.formatCode, dds.blocks, dds.width, dds.height, pixels.data(), dds.width);
    return UploadPixels(texture, pixels.data(), dds.width);
  }
  const uint8_t* blocks = dds.blocks;
  const int32_t levels = std::min(dds.levels, texture->Levels());
  for (int32_t level = 0; level < levels; ++level) {
    const int32_t w = std::max(1, dds.width >> level), h = std::max(1, dds.height >> level);
    const int32_t pitch = ((w + 3) / 4) * (dds.formatCode == TextureFormat_DXT1 ? 8 : 16);
    if (device->UpdateTexture(texture->deviceTexture, level, DeviceRect{0, 0, w, h}, blocks, pitch) !=
        DeviceResult::Ok) {
      return false;
    }
    blocks += DDS_LevelBytes(dds.formatCode, w, h);
  }
  return true;
}

// Uploads level 0 from the pixel copy, or decodes the source (a DDS image, or PNG data reduced by
// the global texture scale as the record's size was) and uploads that.
bool UploadWhole(Texture* texture) {
  IDevice* device = GR_D3D_Device();
  const int32_t width = texture->Width(), height = texture->Height();
  if (texture->pixels && texture->format == TextureFormat_A4R4G4B4) {
    return device->UpdateTexture(texture->deviceTexture, 0, DeviceRect{0, 0, width, height}, texture->pixels,
                                 width * 2) == DeviceResult::Ok;
  }
  if (texture->pixels) return UploadPixels(texture, reinterpret_cast<const uint32_t*>(texture->pixels), width);
  if (DDS_IsDds(texture->source, texture->sourceSize)) return UploadDds(texture);
  int32_t decodedWidth = 0, decodedHeight = 0;
  const uint32_t* pixels = PNG_Load(texture->source, texture->sourceSize, &decodedWidth, &decodedHeight, true);
  const bool uploaded =
      pixels && decodedWidth >= width && decodedHeight >= height && UploadPixels(texture, pixels, decodedWidth);
  PNG_Free();
  return uploaded;
}

}  // namespace

void SetupD3DTexture(Texture* texture) {
  if (!texture || texture->deviceTexture || !GR_D3D_Device()) return;
  const bool renderTarget = IsRenderTarget(texture);
  if (!CreateDeviceObjects(texture, renderTarget)) {
    g_RunnerLog->Output("SetupD3DTexture failed - %08x\n", static_cast<unsigned>(DeviceResult::OutOfMemory));
    return;
  }
  if (!renderTarget) UploadWhole(texture);
}

void GR_D3D_EnsureTexture(Texture* texture) {
  if (texture && !texture->deviceTexture) SetupD3DTexture(texture);
}

void GR_D3D_PrefetchTexture(Texture* texture) {
  if (g_textures.onDemand) GR_D3D_EnsureTexture(texture);
}

void GR_D3D_FlushTexture(Texture* texture) {
  if (!g_textures.onDemand || !texture) return;
  ForgetReferences(texture);
  if (texture->deviceTexture) ReleaseDeviceObjects(texture);
}

void GR_D3D_SetCreateOnDemand(bool on) { g_textures.onDemand = on; }
bool GR_D3D_CreateOnDemand() { return g_textures.onDemand; }

Texture* GR_D3D_CreateTexture(int32_t width, int32_t height, int32_t reserved, uint32_t flags, int32_t format) {
  const bool renderTarget = (flags & TextureCreate_RenderTarget) != 0;
  if (!renderTarget && !g_textures.onDemand) {
    const int32_t limit = GR_D3D_GetMaxTextureSize();
    width = SizeRule(width, limit);
    height = SizeRule(height, limit);
  }
  if (width < 1 || height < 1 || width > 8192 || height > 8192) {
    g_RunnerLog->Output("CreateTexture failed - %08x\n", static_cast<unsigned>(DeviceResult::InvalidCall));
    return nullptr;
  }
  Texture* texture = new Texture;
  texture->format = format;
  texture->packedSize = PackSize(width, height, 1);
  Link(texture);
  // A render target keeps its contents on the device: its pixel copy, all zero until something
  // is copied into it, is made when first needed (an upload from it), which no drawing does.
  if (!renderTarget) AllocatePixels(texture);
  // Textures live in the device's default pool on this platform: device textures keep their
  // contents through a reset.
  texture->flags = TextureFlag_DefaultPool | (renderTarget ? TextureFlag_RenderTarget : 0u);
  if (g_textures.onDemand) return texture;
  if (!CreateDeviceObjects(texture, renderTarget)) {
    g_RunnerLog->Output(
        "CreateTexture failed - %08x\n",
        static_cast<unsigned>(GR_D3D_Device() ? DeviceResult::OutOfMemory : DeviceResult::NotAvailable));
    GR_D3D_FreeTexture(texture);
    return nullptr;
  }
  return texture;
}

namespace {

// An on-demand record for PNG data: sized from the header (divided by the global texture scale),
// no pixel copy, the data kept as its source.
Texture* CreateFromSource(const uint8_t* data, int64_t size, TextureSize* imageSize) {
  int32_t width = 1, height = 1;
  if (!PNG_GetSize(data, size, &width, &height, true) || width < 1 || height < 1) {
    g_RunnerLog->Output("an error occured\n");
    width = height = 1;
  }
  Texture* texture = new Texture;
  texture->format = DecodedFormat();
  texture->packedSize = PackSize(width, height, 1);
  texture->source = data;
  texture->sourceSize = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  texture->flags = TextureFlag_DefaultPool;
  Link(texture);
  if (imageSize) *imageSize = TextureSize{width, height};
  return texture;
}

bool IsPng(const uint8_t* data, int64_t size) {
  static constexpr uint8_t kSignature[4] = {0x89, 'P', 'N', 'G'};
  return size >= 4 && std::memcmp(data, kSignature, 4) == 0;
}

// A texture of a DDS image's own DXT format and mip levels. On demand the record keeps the data
// as its source; otherwise the device texture is made and filled at once.
Texture* CreateFromDds(const uint8_t* data, int64_t size, TextureSize* imageSize) {
  DdsImage dds;
  std::string reason;
  if (!DDS_Read(data, size, &dds, &reason)) {
    g_RunnerLog->Output("TEXTURE: [image data] no texture: %s\n", reason.c_str());
    return nullptr;
  }
  Texture* texture = new Texture;
  texture->format = dds.formatCode;
  texture->packedSize = PackSize(dds.width, dds.height, dds.levels);
  texture->source = data;
  texture->sourceSize = static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
  texture->flags = TextureFlag_DefaultPool;
  Link(texture);
  if (imageSize) *imageSize = TextureSize{dds.width, dds.height};
  if (g_textures.onDemand) return texture;
  // Made at once: the caller's data need not outlive the call.
  const bool made = CreateDeviceObjects(texture, false) && UploadDds(texture);
  texture->source = nullptr;
  texture->sourceSize = 0;
  if (!made) {
    g_RunnerLog->Output("CreateTexture failed - %08x\n", static_cast<unsigned>(DeviceResult::InvalidCall));
    GR_D3D_FreeTexture(texture);
    return nullptr;
  }
  return texture;
}

}  // namespace

Texture* GR_D3D_CreateTextureFromMemory(const uint8_t* data, int64_t size, TextureSize* imageSize, int32_t format,
                                        int32_t reserved) {
  if (DDS_IsDds(data, size)) return CreateFromDds(data, size, imageSize);
  if (g_textures.onDemand && data && IsPng(data, size)) return CreateFromSource(data, size, imageSize);
  CPageImageDecoder decoder;
  std::string reason;
  if (!decoder.Open(data, size, &reason)) {
    g_RunnerLog->Output("TEXTURE: [image data] no texture: %s\n", reason.c_str());
    return nullptr;
  }
  const int32_t width = decoder.Width(), height = decoder.Height();
  Texture* texture =
      GR_D3D_CreateTexture(width, height, 0, 0, decoder.IsRaw() ? TextureFormat_A8R8G8B8 : DecodedFormat());
  if (!texture) return nullptr;
  // A texture cut to the device's limit takes the image through a full-size block.
  const bool fits = texture->Width() >= width && texture->Height() >= height;
  std::unique_ptr<uint32_t[]> whole;
  if (!fits) whole.reset(new uint32_t[static_cast<size_t>(width) * height]);
  uint32_t* target = fits ? reinterpret_cast<uint32_t*>(texture->pixels) : whole.get();
  if (!decoder.DecodeInto(target, fits ? texture->Width() : width, &reason)) {
    g_RunnerLog->Output("TEXTURE: [image data] no texture: %s\n", reason.c_str());
    GR_D3D_FreeTexture(texture);
    return nullptr;
  }
  if (!fits) {
    GR_D3D_UpdateTexture(texture, 0, width, height, whole.get());
  } else if (texture->deviceTexture) {
    UploadWhole(texture);
  }
  if (imageSize) *imageSize = TextureSize{width, height};
  return texture;
}

bool GR_D3D_CreateTextureFromRows(CPageImageDecoder& decoder, Texture** made, std::string* reason) {
  // Rows a strip holds: a block small enough to stay in the cache between decoding and upload.
  constexpr int64_t kStripBytes = 256 * 1024;
  *made = nullptr;
  IDevice* const device = GR_D3D_Device();
  if (g_textures.onDemand || !device || !decoder.DecodesByRows()) return false;
  const int32_t limit = GR_D3D_GetMaxTextureSize();
  const int32_t width = SizeRule(decoder.Width(), limit), height = SizeRule(decoder.Height(), limit);
  if (width < decoder.Width() || height < decoder.Height() || width > 8192 || height > 8192) return false;
  Texture* const texture = new Texture;
  texture->format = TextureFormat_A8R8G8B8;
  texture->packedSize = PackSize(width, height, 1);
  texture->flags = TextureFlag_DefaultPool;
  Link(texture);
  if (!CreateDeviceObjects(texture, false)) {
    GR_D3D_FreeTexture(texture);
    return false;
  }
  const int32_t stripRows = static_cast<int32_t>(std::clamp<int64_t>(kStripBytes / (int64_t{width} * 4), 1, height));
  // Zeroed once: the columns right of the image stay transparent black.
  std::unique_ptr<uint32_t[]> strip(new uint32_t[static_cast<size_t>(width) * stripRows]());
  for (int32_t y = 0; y < height; y += stripRows) {
    const int32_t rows = std::min(stripRows, height - y);
    const int32_t imageRows = std::clamp(decoder.Height() - y, 0, rows);
    if (imageRows > 0 && !decoder.DecodeRows(strip.get(), width, imageRows, reason)) {
      GR_D3D_FreeTexture(texture);
      return true;
    }
    std::fill(strip.get() + static_cast<size_t>(imageRows) * width, strip.get() + static_cast<size_t>(rows) * width,
              0u);
    // As with a whole upload, a device that refuses the pixels leaves the texture as it is.
    device->UpdateTexture(texture->deviceTexture, 0, DeviceRect{0, y, width, y + rows}, strip.get(), width * 4);
  }
  *made = texture;
  return true;
}

Texture* GR_D3D_CreateTextureFromPixels(const uint32_t* pixels, int32_t width, int32_t height, TextureSize* size) {
  const int32_t limit = GR_D3D_GetMaxTextureSize();
  const int32_t textureWidth = g_textures.onDemand ? width : SizeRule(width, limit);
  const int32_t textureHeight = g_textures.onDemand ? height : SizeRule(height, limit);
  if (size) {
    size->width = textureWidth;
    size->height = textureHeight;
  }
  Texture* texture = GR_D3D_CreateTexture(textureWidth, textureHeight, 0, 0, TextureFormat_A8R8G8B8);
  if (texture) GR_D3D_UpdateTexture(texture, 0, width, height, pixels);
  return texture;
}

bool GR_D3D_UpdateTexture(Texture* texture, int32_t level, int32_t width, int32_t height, const void* pixels) {
  if (texture && pixels) EnsureTargetPixels(texture);
  if (!texture || !pixels || !texture->pixels) return false;
  const int32_t textureWidth = texture->Width(), textureHeight = texture->Height();
  const int32_t bpp = texture->format == TextureFormat_A4R4G4B4 ? 2 : 4;
  if (texture->format == TextureFormat_A4R4G4B4) {
    const int64_t bytes = std::min<int64_t>(static_cast<int64_t>(width) * height * 2,
                                            static_cast<int64_t>(textureWidth) * textureHeight * 4);
    memcpy(texture->pixels, pixels, static_cast<size_t>(bytes));
  } else {
    const int32_t rows = std::min(height, textureHeight);
    const size_t rowBytes = static_cast<size_t>(std::min(width, textureWidth)) * 4;
    for (int32_t y = 0; y < rows; ++y) {
      memcpy(texture->pixels + static_cast<size_t>(y) * textureWidth * 4,
             static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * width * 4, rowBytes);
    }
  }
  if (g_textures.onDemand && !texture->deviceTexture) SetupD3DTexture(texture);
  IDevice* device = GR_D3D_Device();
  if (!device || !texture->deviceTexture) return false;
  if (IsBlockCompressed(texture))
    return UploadPixels(texture, reinterpret_cast<const uint32_t*>(texture->pixels), textureWidth);
  const int32_t levelWidth = std::max(1, textureWidth >> level), levelHeight = std::max(1, textureHeight >> level);
  return device->UpdateTexture(texture->deviceTexture, level, DeviceRect{0, 0, levelWidth, levelHeight},
                               texture->pixels, levelWidth * bpp) == DeviceResult::Ok;
}

bool GR_D3D_UpdateTextureRect(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (texture) EnsureTargetPixels(texture);
  if (!texture || !texture->pixels) return false;
  IDevice* device = GR_D3D_Device();
  if (!device || !texture->deviceTexture) return true;  // nothing to upload yet
  const int32_t textureWidth = texture->Width(), textureHeight = texture->Height();
  int32_t right = x + width, bottom = y + height;
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  if (x0 >= textureWidth || y0 >= textureHeight || right < 0 || bottom < 0) return true;
  right = std::min(right, textureWidth);
  bottom = std::min(bottom, textureHeight);
  if (right - x0 <= 0 || bottom - y0 <= 0) return true;
  // Blocks are encoded from whole 4x4 areas: the whole level is encoded again.
  if (IsBlockCompressed(texture))
    return UploadPixels(texture, reinterpret_cast<const uint32_t*>(texture->pixels), textureWidth);
  const uint8_t* from = texture->pixels + (static_cast<size_t>(y0) * textureWidth + x0) * 4;
  return device->UpdateTexture(texture->deviceTexture, 0, DeviceRect{x0, y0, right, bottom}, from, textureWidth * 4) ==
         DeviceResult::Ok;
}

void GR_D3D_SetTexture(int32_t stage, Texture* texture) {
  if (static_cast<uint32_t>(stage) > 8) {
    g_RunnerLog->Output("TEXTURE: [stage %d] sampler stage out of range 0..8; nothing bound\n", stage);
    return;
  }
  IDevice* device = GR_D3D_Device();
  if (!device) return;
  if (!texture) {
    device->SetTexture(static_cast<uint32_t>(stage), TextureHandle{});
    return;
  }
  if (g_textures.onDemand) GR_D3D_EnsureTexture(texture);
  if (texture->flags & TextureFlag_ResolvePending) GR_D3D_ResolveRenderTarget(texture);
  device->SetTexture(static_cast<uint32_t>(stage), texture->deviceTexture);
  if (!(texture->deviceTexture == g_textures.lastBound)) {
    ++g_textures.changeCount;
    g_textures.lastBound = texture->deviceTexture;
  }
}

void GR_D3D_SetTextureBlending(bool on) {
  IDevice* device = GR_D3D_Device();
  if (!device) return;
  const uint32_t op = on ? DeviceTextureOp::Modulate : DeviceTextureOp::SelectArg1;
  device->SetTextureStageState(0, DeviceStageState::ColorOp, op);
  device->SetTextureStageState(0, DeviceStageState::ColorArg1, DeviceTextureArg::Texture);
  device->SetTextureStageState(0, DeviceStageState::ColorArg2, DeviceTextureArg::Diffuse);
  device->SetTextureStageState(0, DeviceStageState::AlphaOp, op);
  device->SetTextureStageState(0, DeviceStageState::AlphaArg1, DeviceTextureArg::Texture);
  device->SetTextureStageState(0, DeviceStageState::AlphaArg2, DeviceTextureArg::Diffuse);
}

void GR_D3D_FreeTexture(Texture* texture) {
  if (!texture) return;
  ForgetReferences(texture);
  ReleaseDeviceObjects(texture);
  MEM_FREE(texture->pixelBlock);
  texture->pixelBlock = nullptr;
  texture->pixels = nullptr;
  texture->source = nullptr;
  Unlink(texture);
  delete texture;
}

void GR_D3D_ForgetBoundTexture() { g_textures.lastBound = {}; }
int32_t GR_D3D_TextureChangeCount() { return g_textures.changeCount; }
void GR_D3D_ResetTextureChangeCount() { g_textures.changeCount = 0; }
Texture* GR_D3D_TextureList() { return g_textures.head; }

// ---- Render-target stack ----------------------------------------------------------------------
void GR_D3D_SetRenderTargetCount(int32_t count) { g_textures.renderTargetCount = std::clamp(count, 1, 4); }
int32_t GR_D3D_RenderTargetStackDepth() { return g_textures.stackDepth; }

Texture* GR_D3D_CurrentTargetTexture(int32_t index) {
  return index >= 0 && index < 4 ? g_textures.currentTargets[index] : nullptr;
}

bool GR_D3D_SetRenderTarget(int32_t index, Texture* texture) {
  IDevice* device = GR_D3D_Device();
  if (!device) return false;
  GraphicsFlush();
  if (!texture) return false;
  if (g_textures.onDemand) GR_D3D_EnsureTexture(texture);
  if (index < 0 || index >= g_textures.renderTargetCount) return false;
  DeviceResult result = device->SetRenderTarget(static_cast<uint32_t>(index), texture->surface);
  if (index == 0) result = device->SetDepthStencilSurface(texture->depthSurface);
  g_textures.currentTargets[index] = texture;
  texture->flags |= TextureFlag_ResolvePending;
  return result == DeviceResult::Ok;
}

bool GR_D3D_PushRenderTargets() {
  IDevice* device = GR_D3D_Device();
  if (!device || g_textures.stackDepth >= kTargetStackLevels) return false;
  TargetLevel& level = g_textures.stack[g_textures.stackDepth];
  for (int32_t i = 0; i < 4; ++i) {
    level.surfaces[i] =
        i < g_textures.renderTargetCount ? device->GetRenderTarget(static_cast<uint32_t>(i)) : SurfaceHandle{};
    level.textures[i] = i < g_textures.renderTargetCount ? g_textures.currentTargets[i] : nullptr;
  }
  level.depth = device->GetDepthStencilSurface();
  ++g_textures.stackDepth;
  return true;
}

bool GR_D3D_PopRenderTargets() {
  IDevice* device = GR_D3D_Device();
  if (!device || g_textures.stackDepth == 0) return false;
  GraphicsFlush();
  --g_textures.stackDepth;
  TargetLevel& level = g_textures.stack[g_textures.stackDepth];
  for (int32_t i = 0; i < g_textures.renderTargetCount; ++i) {
    // The device's own surfaces are handed out without a reference, so nothing is released.
    if (device->SetRenderTarget(static_cast<uint32_t>(i), level.surfaces[i]) != DeviceResult::Ok) return false;
    g_textures.currentTargets[i] = level.textures[i];
    if (level.textures[i]) {
      if (g_textures.onDemand) GR_D3D_EnsureTexture(level.textures[i]);
      level.textures[i]->flags |= TextureFlag_ResolvePending;
    }
    level.surfaces[i] = {};
    level.textures[i] = nullptr;
  }
  const DeviceResult result = device->SetDepthStencilSurface(level.depth);
  level.depth = {};
  return result == DeviceResult::Ok;
}

void GR_D3D_PopAllRenderTargets() {
  while (g_textures.stackDepth > 0) {
    if (!GR_D3D_PopRenderTargets()) {
      // Without a device nothing can be restored; the saved levels are forgotten.
      g_textures.stackDepth = 0;
      for (auto& level : g_textures.stack) level = {};
    }
  }
}

void GR_D3D_ResolveRenderTarget(Texture* texture) {
  IDevice* device = GR_D3D_Device();
  if (!texture || !device || !texture->deviceTexture) return;
  texture->flags &= ~TextureFlag_ResolvePending;
  const DeviceRect all{0, 0, texture->Width(), texture->Height()};
  device->StretchRect(texture->surface, all, device->GetSurfaceLevel(texture->deviceTexture, 0), all,
                      DeviceFilter::Linear);
}

int32_t GR_Texture_GlobalScale() { return g_textures.globalScale; }

void GR_Texture_SetGlobalScale(int32_t scale) {
  if (scale > 0 && (scale & (scale - 1)) == 0) g_textures.globalScale = scale;
}
