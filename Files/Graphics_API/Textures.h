#pragma once
// The platform texture: a record that owns the device texture and, where needed, a
// system-memory copy of its pixels, so the device texture can be made again. This module also
// binds textures to sampler stages for the vertex batch, sets the stage-0 combine mode, and
// keeps the device's render-target stack. Main thread only.
//
// Image data: PNG (and the other decoded formats) as A8R8G8B8, or as DXT5 under
// "-compresstextures"; DDS images keep their DXT1/3/5 blocks and mip levels. A device without
// block-compressed formats takes them decoded to A8R8G8B8.
#include <cstdint>
#include <string>

#include "host/gpu/Device.h"

// Texture format codes of the engine.
enum TextureFormatCode : int32_t {
  TextureFormat_Default = 0,
  TextureFormat_DXT1 = 1,
  TextureFormat_DXT2 = 2,
  TextureFormat_DXT3 = 3,
  TextureFormat_DXT4 = 4,
  TextureFormat_DXT5 = 5,
  TextureFormat_A8R8G8B8 = 6,
  TextureFormat_D32 = 7,
  TextureFormat_D24S8 = 8,
  TextureFormat_R16F = 9,
  TextureFormat_R32F = 10,
  TextureFormat_A4R4G4B4 = 11,
  TextureFormat_CodeCount = 12
};
// The device format a code stands for (Unknown for codes the device has no format for).
DeviceFormat Texture_DeviceFormat(int32_t code);

// Texture flags.
constexpr uint32_t TextureFlag_ResolvePending = 0x1;
// Made as a render target: made again as one after a flush, whatever it holds.
constexpr uint32_t TextureFlag_RenderTarget = 0x100;
constexpr uint32_t TextureFlag_DefaultPool = 0x10000;
constexpr uint32_t TextureFlag_ManagedPool = 0x20000;

struct Texture {
  int32_t format = 0;
  uint32_t packedSize = 0;  // bits 0-12 width - 1, 13-25 height - 1, 26-31 mip levels - 1
  uint32_t flags = 0;
  TextureHandle deviceTexture;
  SurfaceHandle surface;       // render target: its render-target surface; else level 0
  SurfaceHandle depthSurface;  // render targets only
  void* pixelBlock = nullptr;  // memory-manager block, width x height x 4 + 16 bytes
  uint8_t* pixels = nullptr;   // pixelBlock rounded up to 16 bytes
  const uint8_t* source = nullptr;
  int32_t sourceSize = 0;
  Texture* next = nullptr;

  int32_t Width() const { return static_cast<int32_t>(packedSize & 0x1FFF) + 1; }
  int32_t Height() const { return static_cast<int32_t>((packedSize >> 13) & 0x1FFF) + 1; }
  int32_t Levels() const { return static_cast<int32_t>(packedSize >> 26) + 1; }
};

// What creation reports: the texture's width and height.
struct TextureSize {
  int32_t width = 0;
  int32_t height = 0;
};

// Texture creation flag: a render target.
constexpr uint32_t TextureCreate_RenderTarget = 2;

// A new empty texture (size rounded up to powers of two within GR_D3D_GetMaxTextureSize, render
// targets as asked). Null when the device cannot make it ("CreateTexture failed - %08x").
Texture* GR_D3D_CreateTexture(int32_t width, int32_t height, int32_t reserved, uint32_t flags, int32_t format);
// A new format-6 texture holding 0xAARRGGBB pixels (width x height, rows top first) in its
// top-left corner; size receives the texture's size.
Texture* GR_D3D_CreateTextureFromPixels(const uint32_t* pixels, int32_t width, int32_t height, TextureSize* size);
// Copies pixels into the pixel copy and uploads the whole level. Callers pass level 0.
bool GR_D3D_UpdateTexture(Texture* texture, int32_t level, int32_t width, int32_t height, const void* pixels);
// Uploads a rectangle of the pixel copy.
bool GR_D3D_UpdateTextureRect(Texture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Binds a texture (null: none) to stage 0..8; other stages change nothing.
void GR_D3D_SetTexture(int32_t stage, Texture* texture);
// Stage 0: modulate texture and diffuse (on), or the texture alone (off).
void GR_D3D_SetTextureBlending(bool on);
// Releases everything the record owns and deletes it; null does nothing.
void GR_D3D_FreeTexture(Texture* texture);
// Largest texture side: the smaller of the device's maximum width and height, 8192 when the
// device reports none.
int32_t GR_D3D_GetMaxTextureSize();
// Forgets the texture last bound (a device reset or restore).
void GR_D3D_ForgetBoundTexture();
// Binds that differed from the one before (the debug overlay reads and resets it).
int32_t GR_D3D_TextureChangeCount();
void GR_D3D_ResetTextureChangeCount();
// The newest texture of the list (tests walk it with next).
Texture* GR_D3D_TextureList();

// The global texture scale: a positive power of two (1 by default) by which images decoded for
// textures may be reduced. Values that are not one are ignored here (the built-in reports them).
int32_t GR_Texture_GlobalScale();
void GR_Texture_SetGlobalScale(int32_t scale);

// Creation on demand ("CreateTexturesOnDemand" of options.ini; off by default): when on,
// creation only fills the record (at the requested size, no power of two), and the device
// texture is made at the first bind, upload, prefetch or target use; a flush drops it again.
void GR_D3D_SetCreateOnDemand(bool on);
bool GR_D3D_CreateOnDemand();
// Makes the device objects from what the record holds: a render target, the pixel copy, or the
// source image data. A device failure is logged ("SetupD3DTexture failed - %08x") and leaves the
// record without device texture.
void SetupD3DTexture(Texture* texture);
// SetupD3DTexture when the record has no device texture (whatever the on-demand switch).
void GR_D3D_EnsureTexture(Texture* texture);
// The same, only with creation on demand.
void GR_D3D_PrefetchTexture(Texture* texture);
// With creation on demand: forgets every reference the batch and the target stack hold to the
// texture and drops its device objects; the record, its pixel copy and source stay, so the next
// use makes it again (a render target loses its contents). Otherwise nothing.
void GR_D3D_FlushTexture(Texture* texture);
// A new texture from a "RAW " block (converted into the texture's own pixels; the data is never
// changed) or from PNG data; size receives the image's size. Null for a block of another kind,
// one running past size bytes, data no decoder takes (logged), or a device failure. On demand,
// PNG data is only sized here (divided by the global texture scale) and kept as the source: it
// must stay alive and unchanged while the texture exists.
Texture* GR_D3D_CreateTextureFromMemory(const uint8_t* data, int64_t size, TextureSize* imageSize, int32_t format,
                                        int32_t reserved);

class CPageImageDecoder;
// A format-6 texture made at once from an open image whose decoder gives rows
// (CPageImageDecoder::DecodesByRows), keeping no pixel copy: the rows go a strip at a time through
// a small block into the device texture (sized by the rule of GR_D3D_CreateTexture, the rest
// transparent black), so each byte of the texture is written once. False, with nothing taken
// from the decoder, when this does not apply (creation on demand, no device or no device
// texture, an image the device's largest texture cannot hold); the caller then takes the image
// whole. True otherwise, with *made the texture or null when the rows cannot be decoded (reason).
bool GR_D3D_CreateTextureFromRows(CPageImageDecoder& decoder, Texture** made, std::string* reason);

// Render-target stack (8 levels).
bool GR_D3D_SetRenderTarget(int32_t index, Texture* texture);
bool GR_D3D_PushRenderTargets();
bool GR_D3D_PopRenderTargets();
void GR_D3D_PopAllRenderTargets();
void GR_D3D_ResolveRenderTarget(Texture* texture);
// The render-target count: min(4, the device's simultaneous render targets), set by the device.
void GR_D3D_SetRenderTargetCount(int32_t count);
Texture* GR_D3D_CurrentTargetTexture(int32_t index);
int32_t GR_D3D_RenderTargetStackDepth();
