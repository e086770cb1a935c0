/*
 * Implements a graphics device that draws nothing and keeps its resources in ordinary memory,
 * carrying out only clears, uploads, copies and reads of pixels. Calls with a DeviceCall entry are
 * counted before their arguments are checked, so refused ones count too, and most of the checking
 * is left to m_resources. Filling a whole surface only notes the colour; the pixels are written
 * when SurfacePixels or MakeLevelsWhole is next called. Code that touches stored pixels must
 * therefore go through those two first. The graphics system at the end lists adapters and modes,
 * and creates devices or fails a set number of times.
 */
#include "host/gpu/MemoryDevice.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Indexed by DeviceCall, so the names must stand in the order of that enum.
const char* const g_DeviceCallNames[] = {
    "TestCooperativeLevel",
    "Reset",
    "BeginScene",
    "EndScene",
    "Present",
    "Clear",
    "SetRenderState",
    "SetSamplerState",
    "SetTextureStageState",
    "SetTransform",
    "SetViewport",
    "SetFVF",
    "CreateVertexDeclaration",
    "SetVertexDeclaration",
    "ReleaseVertexDeclaration",
    "CreateVertexBuffer",
    "LockVertexBuffer",
    "UnlockVertexBuffer",
    "ReleaseVertexBuffer",
    "SetStreamSource",
    "DrawPrimitive",
    "DrawPrimitiveUP",
    "CreateTexture",
    "UpdateTexture",
    "SetTexture",
    "ReleaseTexture",
    "GetBackBuffer",
    "GetSurfaceLevel",
    "CreateRenderTarget",
    "CreateDepthStencilSurface",
    "ReleaseSurface",
    "SetRenderTarget",
    "GetRenderTarget",
    "SetDepthStencilSurface",
    "GetDepthStencilSurface",
    "StretchRect",
    "ReadPixels",
};
// This catches a missing or surplus name, but not two names in the wrong order.
static_assert(sizeof(g_DeviceCallNames) / sizeof(g_DeviceCallNames[0]) == static_cast<size_t>(DeviceCall::Count));

namespace {

// Largest side a memory texture or surface may have; matches what the GL device reports.
constexpr int32_t kMaxSide = 16384;

// Asks the kernel to back a large block with large pages where it can: a fresh block is paid
// for page by page at its first touch, and a 16 MB texture level is 4096 small pages. Only the
// whole large pages inside the block are affected; nothing changes where the kernel declines.
void BackWithLargePages(void* block, size_t bytes) {
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  // The start is rounded up and the end down to 2 MB bounds. A 16 MB block at address 3 MB gives 4
  // MB to 18 MB, seven large pages.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLargePage - 1);
  // A block that holds no whole large page ends up with end <= start and is skipped. The result of
  // madvise is ignored because the advice affects speed, not contents.
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

size_t LevelBytes(DeviceFormat format, int32_t width, int32_t height) {
  if (DeviceFormat_IsCompressed(format)) {
    // Sides round up to whole 4x4 blocks: a 5x5 level takes 2 x 2 = 4 blocks, 32 bytes in DXT1,
    // and a 1x1 level still takes one block.
    const size_t blocks = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4);
    return blocks * (format == DeviceFormat::DXT1 ? 8 : 16);
  }
  return static_cast<size_t>(width) * static_cast<size_t>(height) * DeviceFormat_BytesPerPixel(format);
}

// Clips a rectangle to a width x height area; false when nothing is left.
bool ClipRect(DeviceRect& r, int32_t width, int32_t height) {
  // The rectangle is changed in place even when the result is false. With an area 20 wide, left
  // -10 and right 40 become 0 and 20.
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, width);
  r.bottom = std::min(r.bottom, height);
  return r.right > r.left && r.bottom > r.top;
}

// Copies whole 4x4 blocks of a compressed upload into a level: rows of blocks, `pitch` bytes
// apart in the source.
void CopyBlocks(std::vector<uint8_t>& level, DeviceFormat format, int32_t levelWidth, const DeviceRect& rect,
                const void* pixels, int32_t pitch) {
  const size_t blockBytes = format == DeviceFormat::DXT1 ? 8 : 16;
  // The stride between block rows comes from the level's width, not from the rectangle's.
  const size_t rowBlocks = static_cast<size_t>((levelWidth + 3) / 4);
  // Only whole blocks can be addressed, so left and top belong on multiples of 4: a left of 6
  // would start at block 1, which is pixel 4.
  const int32_t bx = rect.left / 4, by = rect.top / 4;
  // A width of 10 rounds up to 3 blocks, which lets a rectangle end at the edge of a level whose
  // side is no multiple of 4.
  const int32_t bw = (rect.right - rect.left + 3) / 4, bh = (rect.bottom - rect.top + 3) / 4;
  for (int32_t row = 0; row < bh; ++row) {
    memcpy(level.data() + ((by + row) * rowBlocks + bx) * blockBytes,
           static_cast<const uint8_t*>(pixels) + static_cast<size_t>(row) * pitch, bw * blockBytes);
  }
}

}  // namespace

CMemoryDevice::CMemoryDevice(const char* backendName, const DevicePresentParams& params, const DeviceCaps& caps)
    : m_backendName(backendName), m_params(params), m_caps(caps), m_resources(*this, caps.simultaneousRenderTargets) {
  // ResetStates leaves the render targets and the viewport alone; MakeBackBuffer sets those, so
  // the two together give the complete starting state.
  ResetStates();
  MakeBackBuffer();
}

// Runs no FreeAll: the pixel and vertex data sit in containers that release their own memory.
CMemoryDevice::~CMemoryDevice() = default;

// Shared by the constructor and Reset, so a reset device starts with the same states as a new one.
void CMemoryDevice::ResetStates() {
  for (size_t i = 0; i < m_renderStates.size(); ++i)
    m_renderStates[i] = DeviceRenderState_Default(static_cast<DeviceRenderState>(i));
  for (uint32_t stage = 0; stage < DeviceMaxStages; ++stage) {
    for (uint32_t s = 0; s < static_cast<uint32_t>(DeviceSamplerState::Count); ++s) {
      // The states of all stages lie in one flat array, stage after stage. If Count were 10, state
      // 3 of stage 2 would be entry 23. SetSamplerState and CurrentSamplerState use the same
      // formula.
      m_samplerStates[stage * static_cast<uint32_t>(DeviceSamplerState::Count) + s] =
          DeviceSamplerState_Default(static_cast<DeviceSamplerState>(s));
    }
  }
  for (size_t i = 0; i < m_stageStates.size(); ++i)
    m_stageStates[i] = DeviceStageState_Default(static_cast<DeviceStageState>(i));
  for (auto& m : m_transforms) {
    m.fill(0.0f);
    // Entries 0, 5, 10 and 15 are the diagonal of the 4x4 matrix, so each transform starts as the
    // identity.
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
  m_resources.ResetBindings();
}

// Adds only the record and allocates no pixels, so a large surface costs little until
// SurfacePixels has to write it out. The format stays the record's default, A8R8G8B8, which fits
// the 32-bit pixels used throughout.
SurfaceHandle CMemoryDevice::MakePixelSurface(DeviceSurfaceKind kind, int32_t width, int32_t height) {
  Resources::Surface surface;
  surface.kind = kind;
  surface.width = width;
  surface.height = height;
  return m_resources.AddSurface(std::move(surface));
}

void CMemoryDevice::MakeBackBuffer() {
  // Handles are never reused, so one kept from before a reset no longer finds a surface, rather
  // than finding the new back buffer.
  m_resources.DropBackBuffer();
  // A width or height of 0 or less becomes 1, so the back buffer has at least one pixel.
  const int32_t width = std::max(1, m_params.backBufferWidth);
  const int32_t height = std::max(1, m_params.backBufferHeight);
  const SurfaceHandle back = MakePixelSurface(DeviceSurfaceKind::BackBuffer, width, height);
  // Stays the null handle when no automatic depth buffer is asked for, which leaves the device
  // with no depth-stencil surface bound.
  SurfaceHandle depth;
  if (m_params.autoDepthStencil) {
    // The depth surface is a record with a size and format only; SurfacePixels returns null for
    // it.
    Resources::Surface surface;
    surface.kind = DeviceSurfaceKind::DepthStencil;
    surface.width = width;
    surface.height = height;
    surface.format = m_params.depthStencilFormat;
    depth = m_resources.AddSurface(std::move(surface));
  }
  // Must come after AddSurface, because the viewport is taken from the size of the back buffer's
  // record.
  m_resources.InstallBackBuffer(back, depth);
}

uint32_t CMemoryDevice::CurrentSamplerState(uint32_t stage, DeviceSamplerState state) const {
  // Out of range gives 0 without a log line, unlike SetSamplerState. A stored state may also be 0,
  // so the result does not tell the two apart.
  if (stage >= DeviceMaxStages || state >= DeviceSamplerState::Count) return 0;
  return m_samplerStates[stage * static_cast<uint32_t>(DeviceSamplerState::Count) + static_cast<uint32_t>(state)];
}

bool CMemoryDevice::IsLocked(VertexBufferHandle buffer) const {
  const Resources::Buffer* b = m_resources.FindBuffer(buffer);
  // An unknown or released buffer counts as not locked.
  return b && b->locked;
}

bool CMemoryDevice::TextureInfo(TextureHandle texture, int32_t& width, int32_t& height, DeviceFormat& format) const {
  const Resources::Texture* const found = m_resources.FindTexture(texture);
  // The output arguments keep their old values when the texture is unknown.
  if (!found) return false;
  width = found->width;
  height = found->height;
  format = found->format;
  return true;
}

const std::vector<uint8_t>* CMemoryDevice::TextureLevelBytes(TextureHandle texture, int32_t level) {
  Resources::Texture* const found = m_resources.FindTexture(texture);
  if (!found || level < 0 || level >= static_cast<int32_t>(found->native.levels.size())) return nullptr;
  // Levels may still be short or stand for a noted fill colour, so they are completed before being
  // shown. A later clear of the whole level is again only noted, so the bytes show it after
  // another call to this method.
  MakeLevelsWhole(found->native);
  return &found->native.levels[static_cast<size_t>(level)];
}

DeviceResult CMemoryDevice::TestCooperativeLevel() {
  Count(DeviceCall::TestCooperativeLevel);
  return m_cooperative;
}

DeviceResult CMemoryDevice::Reset(const DevicePresentParams& params) {
  Count(DeviceCall::Reset);
  // A prepared failure is used up by one Reset: it is cleared before returning, so the next call
  // can succeed. Resources, states and parameters stay as they were, and TestCooperativeLevel
  // answers DeviceNotReset until then.
  if (m_resetFailure != DeviceResult::Ok) {
    const DeviceResult failure = m_resetFailure;
    m_resetFailure = DeviceResult::Ok;
    m_cooperative = DeviceResult::DeviceNotReset;
    return failure;
  }
  // Vertex buffers and their contents survive a reset, but their locks do not, so an
  // UnlockVertexBuffer for an earlier lock returns InvalidCall afterwards.
  m_resources.ForEachBuffer([](Resources::Buffer& buffer) { buffer.locked = false; });
  // Stored before MakeBackBuffer, which reads the new size and depth format from here.
  m_params = params;
  m_inScene = false;
  ResetStates();
  MakeBackBuffer();
  m_cooperative = DeviceResult::Ok;
  return DeviceResult::Ok;
}

DeviceResult CMemoryDevice::BeginScene() {
  Count(DeviceCall::BeginScene);
  // Scenes do not nest: a second BeginScene is refused and the open scene stays open.
  if (m_inScene) return DeviceResult::InvalidCall;
  m_inScene = true;
  return DeviceResult::Ok;
}

DeviceResult CMemoryDevice::EndScene() {
  Count(DeviceCall::EndScene);
  if (!m_inScene) return DeviceResult::InvalidCall;
  m_inScene = false;
  return DeviceResult::Ok;
}

DeviceResult CMemoryDevice::Present() {
  Count(DeviceCall::Present);
  // Anything other than Ok, DeviceNotReset included, is reported as DeviceLost;
  // TestCooperativeLevel gives the exact state.
  return m_cooperative == DeviceResult::Ok ? DeviceResult::Ok : DeviceResult::DeviceLost;
}

DeviceResult CMemoryDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  Count(DeviceCall::Clear);
  // No depth or stencil values are kept, so a clear of those alone succeeds with nothing to do,
  // and z and stencil are not read.
  if (!(flags & DeviceClear::Target)) return DeviceResult::Ok;
  // Like Direct3D 9, a clear without rectangles fills the viewport of every bound target.
  const DeviceViewport& viewport = m_resources.Viewport();
  for (const uint32_t id : m_resources.RenderTargets()) {
    const Resources::Surface* const surface = m_resources.FindSurface(SurfaceHandle{id});
    // Unbound slots hold 0, which is no surface's handle because the counter starts at 1.
    if (!surface) continue;
    DeviceRect r{viewport.x, viewport.y, viewport.x + viewport.width, viewport.y + viewport.height};
    // Clipped anew for each target, since their sizes may differ. The viewport is stored as given
    // and may reach past a surface.
    if (!ClipRect(r, surface->width, surface->height)) continue;
    // A clear that covers the whole target ends here with the colour noted and no pixel written.
    if (FillWhole(SurfaceHandle{id}, r, colour)) continue;
    // Asked for only once FillWhole has declined. It writes out an earlier noted fill, so the
    // pixels outside the rectangle keep their colour.
    uint32_t* const pixels = SurfacePixels(SurfaceHandle{id});
    // Null for a texture level in a format other than A8R8G8B8; that target is skipped and the
    // others are still cleared.
    if (!pixels) continue;
    // The first row is filled pixel by pixel, the others are copies of it: a frame clears whole
    // frame-sized surfaces, and a block copy writes them several times faster than the fill.
    const size_t width = static_cast<size_t>(r.right - r.left);
    const uint32_t* const first = pixels + static_cast<size_t>(r.top) * surface->width + r.left;
    std::fill(pixels + static_cast<size_t>(r.top) * surface->width + r.left,
              pixels + static_cast<size_t>(r.top) * surface->width + r.right, colour);
    for (int32_t y = r.top + 1; y < r.bottom; ++y) {
      std::memcpy(pixels + static_cast<size_t>(y) * surface->width + r.left, first, width * sizeof(uint32_t));
    }
  }
  return DeviceResult::Ok;
}

void CMemoryDevice::SetRenderState(DeviceRenderState state, uint32_t value) {
  Count(DeviceCall::SetRenderState);
  if (DeviceRules::RenderStateOk(state)) m_renderStates[static_cast<size_t>(state)] = value;
}

void CMemoryDevice::SetSamplerState(uint32_t stage, DeviceSamplerState state, uint32_t value) {
  Count(DeviceCall::SetSamplerState);
  if (!DeviceRules::SamplerStateOk(stage, state)) return;
  m_samplerStates[stage * static_cast<uint32_t>(DeviceSamplerState::Count) + static_cast<uint32_t>(state)] = value;
}

void CMemoryDevice::SetTextureStageState(uint32_t stage, DeviceStageState state, uint32_t value) {
  Count(DeviceCall::SetTextureStageState);
  // Only the states of stage 0 are kept. Higher valid stages are accepted without effect, while
  // the check before it still logs those out of range.
  if (DeviceRules::StageStateOk(stage, state) && stage == 0) m_stageStates[static_cast<size_t>(state)] = value;
}

void CMemoryDevice::SetTransform(DeviceTransform which, const float matrix[16]) {
  Count(DeviceCall::SetTransform);
  if (which >= DeviceTransform::Count || !matrix) return;
  std::copy(matrix, matrix + 16, m_transforms[static_cast<size_t>(which)].begin());
}

void CMemoryDevice::SetViewport(const DeviceViewport& viewport) {
  Count(DeviceCall::SetViewport);
  m_resources.SetViewport(viewport);
}

void CMemoryDevice::SetFVF(uint32_t fvf) {
  Count(DeviceCall::SetFVF);
  // A refused code leaves the layout selected before it in place; the refusal shows only in the
  // log.
  m_resources.SetFVF(fvf);
}

DeclarationHandle CMemoryDevice::CreateVertexDeclaration(std::span<const DeviceVertexElement> elements) {
  Count(DeviceCall::CreateVertexDeclaration);
  return m_resources.AddDeclaration(elements);
}

void CMemoryDevice::SetVertexDeclaration(DeclarationHandle declaration) {
  Count(DeviceCall::SetVertexDeclaration);
  m_resources.SetDeclaration(declaration);
}

void CMemoryDevice::ReleaseVertexDeclaration(DeclarationHandle declaration) {
  Count(DeviceCall::ReleaseVertexDeclaration);
  m_resources.ReleaseDeclaration(declaration);
}

VertexBufferHandle CMemoryDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t pool) {
  Count(DeviceCall::CreateVertexBuffer);
  // An empty buffer is refused with the null handle, so a buffer in the table has at least one
  // byte.
  if (bytes == 0) return {};
  Resources::Buffer buffer;
  buffer.bytes = bytes;
  buffer.usage = usage;
  buffer.pool = pool;
  buffer.native.assign(bytes, 0);
  return m_resources.AddBuffer(std::move(buffer));
}

void* CMemoryDevice::LockVertexBuffer(VertexBufferHandle handle, uint32_t offset, uint32_t bytes, uint32_t flags) {
  Count(DeviceCall::LockVertexBuffer);
  // Passing 0 for bytes asks for everything from offset to the end; the call replaces bytes with
  // the real count. The flags have no effect here.
  Resources::Buffer* const buffer = m_resources.BufferToLock(handle, offset, bytes);
  if (!buffer) return nullptr;
  // BufferToLock leaves the mark to its caller. Without it a second lock would pass and
  // UnlockVertexBuffer would refuse.
  buffer->locked = true;
  // Points straight into the buffer's storage, so writes take effect at once and unlocking copies
  // nothing. The pointer ends with ReleaseVertexBuffer.
  return buffer->native.data() + offset;
}

DeviceResult CMemoryDevice::UnlockVertexBuffer(VertexBufferHandle handle) {
  Count(DeviceCall::UnlockVertexBuffer);
  return m_resources.BufferToUnlock(handle) ? DeviceResult::Ok : DeviceResult::InvalidCall;
}

void CMemoryDevice::ReleaseVertexBuffer(VertexBufferHandle handle) {
  Count(DeviceCall::ReleaseVertexBuffer);
  m_resources.ReleaseBuffer(handle);
}

void CMemoryDevice::SetStreamSource(VertexBufferHandle handle, uint32_t offsetBytes, uint32_t stride) {
  Count(DeviceCall::SetStreamSource);
  m_resources.SetStreamSource(handle, offsetBytes, stride);
}

std::span<const uint8_t> CMemoryDevice::StreamBytes(uint32_t startVertex, uint32_t vertexCount) const {
  const Resources::StreamSource& stream = m_resources.Stream();
  const Resources::Buffer* buffer = m_resources.FindBuffer(stream.buffer);
  // Only an unknown buffer or a zero stride is refused; unlike StreamForDraw, a locked buffer can
  // still be read here.
  if (!buffer || stream.stride == 0) return {};
  // Worked out in 64 bits: vertex 200,000,000 at 24 bytes each starts at 4,800,000,000, which does
  // not fit in 32 bits.
  const uint64_t begin = stream.offset + static_cast<uint64_t>(startVertex) * stream.stride;
  const uint64_t length = static_cast<uint64_t>(vertexCount) * stream.stride;
  // A 100-byte buffer with stride 20 holds vertices 3 and 4 (60 + 40 = 100), but asking for three
  // from vertex 3 gives 120 and an empty span.
  if (begin + length > buffer->native.size()) return {};
  return std::span<const uint8_t>(buffer->native.data() + begin, length);
}

DeviceResult CMemoryDevice::DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) {
  Count(DeviceCall::DrawPrimitive);
  // The kind is checked first because the vertex count below is worked out from it.
  if (!m_resources.DrawAllowed(kind, "DrawPrimitive")) return DeviceResult::InvalidCall;
  const int32_t vertices = PrimitiveKind_VertexCount(static_cast<int32_t>(kind), static_cast<int32_t>(primitiveCount));
  // No pixel changes: the result says whether the stream holds the vertices such a draw would
  // read.
  return m_resources.StreamForDraw(startVertex, vertices) ? DeviceResult::Ok : DeviceResult::InvalidCall;
}

DeviceResult CMemoryDevice::DrawPrimitiveUP(PrimitiveKind kind, uint32_t primitiveCount, const void* vertices,
                                            uint32_t stride) {
  Count(DeviceCall::DrawPrimitiveUP);
  // A draw that passes also unsets the stream source, so DrawPrimitive needs a new SetStreamSource
  // after it. A refused one leaves the stream as it was.
  return m_resources.UserDrawAllowed(kind, vertices, stride) ? DeviceResult::Ok : DeviceResult::InvalidCall;
}

TextureHandle CMemoryDevice::CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage,
                                           DeviceFormat format, uint32_t pool) {
  Count(DeviceCall::CreateTexture);
  if (!DeviceRules::TextureOk(width, height, levels, usage, format, kMaxSide)) return {};
  Resources::Texture texture;
  texture.width = width;
  texture.height = height;
  texture.levels = levels;
  texture.usage = usage;
  texture.format = format;
  // The levels start empty and only their full sizes are recorded; bytes arrive with the first
  // upload or when MakeLevelsWhole runs.
  texture.native.levels.resize(static_cast<size_t>(levels));
  for (int32_t level = 0; level < levels; ++level) {
    // At 4 bytes per pixel an 8x2 texture with three levels gets 64, 16 and 8 bytes, for sides of
    // 8x2, 4x1 and 2x1.
    texture.native.levelBytes.push_back(
        LevelBytes(format, DeviceRules::LevelSide(width, level), DeviceRules::LevelSide(height, level)));
  }
  return m_resources.AddTexture(std::move(texture));
}

DeviceResult CMemoryDevice::UpdateTexture(TextureHandle handle, int32_t level, const DeviceRect& rect,
                                          const void* pixels, int32_t pitch) {
  Count(DeviceCall::UpdateTexture);
  int32_t width = 0, height = 0;
  // Also sets width and height to the size of this level, and has checked that the rectangle lies
  // inside it.
  Resources::Texture* const texture = m_resources.TextureToUpdate(handle, level, rect, pixels, width, height);
  if (!texture) return DeviceResult::InvalidCall;
  std::vector<uint8_t>& data = texture->native.levels[level];
  const bool compressed = DeviceFormat_IsCompressed(texture->format);
  const size_t bpp = DeviceFormat_BytesPerPixel(texture->format);
  const size_t rowBytes = (rect.right - rect.left) * bpp;
  // Whole rows that continue a level being made from the top are appended as they come.
  const size_t made = data.size(), whole = texture->native.levelBytes[static_cast<size_t>(level)];
  // With rows of 1024 bytes, uploading rows 0 to 63 leaves 65536 bytes, so the next upload
  // continues only if its top is 64. A level 0 with a noted fill must not be appended to:
  // MakeLevelsWhole would later paint the colour over the new rows.
  if (made < whole && !compressed && !(level == 0 && texture->native.fill.uniform) && rect.left == 0 &&
      rect.right == width && made == static_cast<size_t>(rect.top) * rowBytes) {
    if (made == 0) {
      // Reserving the full size once keeps the later appends from moving the data, and the advice
      // reaches the kernel before the first row touches the memory.
      data.reserve(whole);
      BackWithLargePages(data.data(), whole);
    }
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
      // The source begins at the rectangle's first pixel, not at the level's, so its row is y -
      // rect.top.
      const uint8_t* const row = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y - rect.top) * pitch;
      data.insert(data.end(), row, row + rowBytes);
    }
    return DeviceResult::Ok;
  }
  // Uploads in any other order write at fixed positions and need the full size. This completes
  // every level of the texture, so its later uploads take this path too. The reference in data
  // stays good, since only the level's contents are resized.
  MakeLevelsWhole(texture->native);
  if (compressed) {
    CopyBlocks(data, texture->format, width, rect, pixels, pitch);
    return DeviceResult::Ok;
  }
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    memcpy(data.data() + (static_cast<size_t>(y) * width + rect.left) * bpp,
           static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y - rect.top) * pitch, rowBytes);
  }
  return DeviceResult::Ok;
}

void CMemoryDevice::SetTexture(uint32_t stage, TextureHandle texture) {
  Count(DeviceCall::SetTexture);
  m_resources.SetTexture(stage, texture);
}

void CMemoryDevice::ReleaseTexture(TextureHandle handle) {
  Count(DeviceCall::ReleaseTexture);
  // The texture's level surface goes with it, and render target slots that held that surface
  // become empty.
  m_resources.ReleaseTexture(handle);
}

// Returns the pixels of a colour surface, row after row without gaps, after writing out any noted
// fill. Null means the handle is unknown, a depth surface, or a texture level not in A8R8G8B8.
uint32_t* CMemoryDevice::SurfacePixels(SurfaceHandle handle) {
  Resources::Surface* const surface = m_resources.FindSurface(handle);
  if (!surface) return nullptr;
  if (surface->kind == DeviceSurfaceKind::TextureLevel) {
    Resources::Texture* const texture = m_resources.FindTexture(TextureHandle{surface->texture});
    if (!texture || texture->format != DeviceFormat::A8R8G8B8) return nullptr;
    MakeLevelsWhole(texture->native);
    // A texture level surface has no pixels of its own: it shares level 0 of its texture, so
    // drawing to the one changes the other.
    return reinterpret_cast<uint32_t*>(texture->native.levels[0].data());
  }
  if (!surface->IsColour()) return nullptr;
  MemorySurfacePixels& own = surface->native;
  if (own.fill.uniform) {
    own.pixels.assign(static_cast<size_t>(surface->width) * surface->height, own.fill.colour);
    // The caller may write through the pointer. If the mark stayed set, the next call would paint
    // the old colour over those changes.
    own.fill.uniform = false;
  }
  return own.pixels.data();
}

// Brings each level to its full size and then writes out a noted fill of level 0. Calling it again
// changes nothing until a new fill is noted.
void CMemoryDevice::MakeLevelsWhole(MemoryTextureLevels& texture) {
  for (size_t level = 0; level < texture.levels.size(); ++level) {
    // Bytes that were never uploaded become 0; those already there are kept.
    if (texture.levels[level].size() < texture.levelBytes[level])
      texture.levels[level].resize(texture.levelBytes[level]);
  }
  if (!texture.fill.uniform) return;
  // Only level 0 can carry a fill, because LevelSurface hands out no other level.
  std::vector<uint8_t>& level = texture.levels[0];
  uint32_t* const pixels = reinterpret_cast<uint32_t*>(level.data());
  // Whatever the level held is older than the fill and is replaced entirely. Whole 32-bit pixels
  // are right here because FillOf offers a texture's fill only for A8R8G8B8.
  std::fill(pixels, pixels + level.size() / sizeof(uint32_t), texture.fill.colour);
  texture.fill.uniform = false;
}

// Finds where a surface's fill is noted: in its own record, or in the texture for a texture level,
// so that both views of the level agree. Null means a fill must be written as pixels instead.
MemoryFill* CMemoryDevice::FillOf(SurfaceHandle handle) {
  Resources::Surface* const surface = m_resources.FindSurface(handle);
  if (!surface || !surface->IsColour()) return nullptr;
  if (surface->kind != DeviceSurfaceKind::TextureLevel) return &surface->native.fill;
  Resources::Texture* const texture = m_resources.FindTexture(TextureHandle{surface->texture});
  const bool levelZero = texture && surface->width == texture->width && surface->height == texture->height;
  return levelZero && texture->format == DeviceFormat::A8R8G8B8 ? &texture->native.fill : nullptr;
}

const uint32_t* CMemoryDevice::UniformColour(SurfaceHandle handle) {
  const MemoryFill* const fill = FillOf(handle);
  // The pointer leads into the live record, so the colour it shows changes with the next fill.
  return fill && fill->uniform ? &fill->colour : nullptr;
}

bool CMemoryDevice::FillWhole(SurfaceHandle handle, const DeviceRect& rect, uint32_t colour) {
  MemoryFill* const fill = FillOf(handle);
  const Resources::Surface* const surface = m_resources.FindSurface(handle);
  // Testing fill first also protects the reads of surface, because FillOf returns null for an
  // unknown handle.
  if (!fill || rect.left != 0 || rect.top != 0 || rect.right != surface->width || rect.bottom != surface->height) {
    return false;
  }
  // Pixels already allocated are left as they are; they count for nothing while the mark is set
  // and are overwritten when it is cleared.
  fill->uniform = true;
  fill->colour = colour;
  return true;
}

SurfaceHandle CMemoryDevice::GetBackBuffer() {
  Count(DeviceCall::GetBackBuffer);
  return m_resources.BackBuffer();
}

SurfaceHandle CMemoryDevice::GetSurfaceLevel(TextureHandle handle, int32_t level) {
  Count(DeviceCall::GetSurfaceLevel);
  // Repeated calls give the same handle, and ReleaseSurface ignores it: the surface lives as long
  // as its texture.
  return m_resources.LevelSurface(handle, level);
}

SurfaceHandle CMemoryDevice::CreateRenderTarget(int32_t width, int32_t height, int32_t multisampleType) {
  Count(DeviceCall::CreateRenderTarget);
  if (!DeviceRules::SizeOk(width, height, kMaxSide)) return {};
  // The multisample type is not used; the surface stays single-sampled.
  return MakePixelSurface(DeviceSurfaceKind::RenderTarget, width, height);
}

SurfaceHandle CMemoryDevice::CreateDepthStencilSurface(int32_t width, int32_t height, DeviceFormat format,
                                                       int32_t multisampleType) {
  Count(DeviceCall::CreateDepthStencilSurface);
  if (!DeviceRules::SizeOk(width, height, kMaxSide) || !DeviceRules::IsDepthFormat(format)) return {};
  Resources::Surface surface;
  surface.kind = DeviceSurfaceKind::DepthStencil;
  surface.width = width;
  surface.height = height;
  surface.format = format;
  return m_resources.AddSurface(std::move(surface));
}

void CMemoryDevice::ReleaseSurface(SurfaceHandle handle) {
  Count(DeviceCall::ReleaseSurface);
  m_resources.ReleaseSurface(handle);
}

DeviceResult CMemoryDevice::SetRenderTarget(uint32_t index, SurfaceHandle handle) {
  Count(DeviceCall::SetRenderTarget);
  // Changing target 0 also sets the viewport to the whole new surface, so a smaller viewport has
  // to be set afterwards.
  return m_resources.SetRenderTarget(index, handle);
}

SurfaceHandle CMemoryDevice::GetRenderTarget(uint32_t index) {
  Count(DeviceCall::GetRenderTarget);
  return m_resources.RenderTarget(index);
}

DeviceResult CMemoryDevice::SetDepthStencilSurface(SurfaceHandle handle) {
  Count(DeviceCall::SetDepthStencilSurface);
  return m_resources.SetDepthStencil(handle);
}

SurfaceHandle CMemoryDevice::GetDepthStencilSurface() {
  Count(DeviceCall::GetDepthStencilSurface);
  return m_resources.DepthStencil();
}

DeviceResult CMemoryDevice::StretchRect(SurfaceHandle source, const DeviceRect& s, SurfaceHandle dest,
                                        const DeviceRect& d, uint32_t filter) {
  Count(DeviceCall::StretchRect);
  if (!m_resources.CopyAllowed(source, s, dest, d)) return DeviceResult::InvalidCall;
  // Any part of a one-colour source is that colour, so no scaling is needed and the source's
  // pixels need not be written out.
  if (const uint32_t* const colour = UniformColour(source)) {
    const uint32_t fill = *colour;
    // When the destination is covered entirely, the copy only passes the colour on and no pixel is
    // written.
    if (FillWhole(dest, d, fill)) return DeviceResult::Ok;
    uint32_t* const dst = SurfacePixels(dest);
    if (!dst) return DeviceResult::InvalidCall;
    const int32_t toWidth = m_resources.FindSurface(dest)->width;
    for (int32_t y = d.top; y < d.bottom; ++y) {
      std::fill(dst + static_cast<size_t>(y) * toWidth + d.left, dst + static_cast<size_t>(y) * toWidth + d.right,
                fill);
    }
    return DeviceResult::Ok;
  }
  const uint32_t* const src = SurfacePixels(source);
  // This writes out a fill noted for the destination, so pixels outside the target rectangle keep
  // their colour.
  uint32_t* const dst = SurfacePixels(dest);
  if (!src || !dst) return DeviceResult::InvalidCall;
  const int32_t fromWidth = m_resources.FindSurface(source)->width;
  const int32_t toWidth = m_resources.FindSurface(dest)->width;
  const int32_t sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
  // Nearest source pixel per column, worked out once for every row (the application surface is
  // copied to the back buffer every frame, usually at its own size: then rows are copied whole).
  std::vector<int32_t> columns;
  // When the widths match, columns stays empty and whole rows are copied below. The filter
  // argument is not used; scaling takes the nearest pixel.
  if (sw != dw) {
    columns.resize(static_cast<size_t>(dw));
    // Stretching 4 columns to 8 picks 0,0,1,1,2,2,3,3, and shrinking 8 to 4 picks 0,2,4,6, each
    // counted from s.left.
    for (int32_t x = 0; x < dw; ++x)
      columns[static_cast<size_t>(x)] = s.left + static_cast<int32_t>((static_cast<int64_t>(x) * sw) / dw);
  }
  for (int32_t y = 0; y < dh; ++y) {
    // Rows scale the same way, even when the widths match. As y stays below dh, sy stays below
    // s.bottom.
    const int32_t sy = s.top + static_cast<int32_t>((static_cast<int64_t>(y) * sh) / dh);
    const uint32_t* const from = src + static_cast<size_t>(sy) * fromWidth;
    uint32_t* const to = dst + static_cast<size_t>(d.top + y) * toWidth + d.left;
    if (sw == dw) {
      std::memmove(to, from + s.left, static_cast<size_t>(dw) * sizeof(uint32_t));
    } else {
      for (int32_t x = 0; x < dw; ++x) to[x] = from[columns[static_cast<size_t>(x)]];
    }
  }
  return DeviceResult::Ok;
}

DeviceResult CMemoryDevice::ReadPixels(SurfaceHandle handle, const DeviceRect& rect, uint32_t* out) {
  Count(DeviceCall::ReadPixels);
  if (!m_resources.ReadAllowed(handle, rect, out)) return DeviceResult::InvalidCall;
  if (const uint32_t* const colour = UniformColour(handle)) {
    // The output is packed without gaps, so the caller needs room for width times height values:
    // 40 for a 10x4 rectangle.
    std::fill(out, out + static_cast<size_t>(rect.right - rect.left) * (rect.bottom - rect.top), *colour);
    return DeviceResult::Ok;
  }
  const uint32_t* const pixels = SurfacePixels(handle);
  if (!pixels) return DeviceResult::InvalidCall;
  const int32_t surfaceWidth = m_resources.FindSurface(handle)->width;
  const int32_t width = rect.right - rect.left;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    // For a rectangle from (2,3) to (12,7), surface row 3 goes to out and row 4 to out + 10, each
    // starting at column 2.
    memcpy(out + static_cast<size_t>(y - rect.top) * width, pixels + static_cast<size_t>(y) * surfaceWidth + rect.left,
           static_cast<size_t>(width) * 4);
  }
  return DeviceResult::Ok;
}

bool CMemoryDevice::SurfaceSize(SurfaceHandle handle, int32_t& width, int32_t& height) const {
  return m_resources.SurfaceSize(handle, width, height);
}

// ---------------------------------------------------------------------------------------
CMemoryGraphicsSystem::CMemoryGraphicsSystem() {
  DeviceAdapterInfo adapter;
  strcpy(adapter.description, "Memory display adapter");
  strcpy(adapter.deviceName, "memory0");
  adapter.desktopKnown = true;
  adapter.desktop = DeviceDisplayMode{1920, 1080, 32, 60};
  adapter.workArea = DeviceRect{0, 0, 1920, 1080};
  adapter.workAreaKnown = true;
  m_adapters.push_back(adapter);
  // One list of modes per adapter, in the same order as m_adapters.
  m_modes.push_back({{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {1920, 1080, 32, 60}});
  m_caps.maxTextureWidth = m_caps.maxTextureHeight = 8192;
  m_caps.simultaneousRenderTargets = 4;
  m_caps.tableFog = true;
  m_caps.vertexFog = true;
  m_caps.vertexShaderVersion = m_caps.pixelShaderVersion = 0x300;
}

void CMemoryGraphicsSystem::SetAdapters(std::vector<DeviceAdapterInfo> adapters,
                                        std::vector<std::vector<DeviceDisplayMode>> modes) {
  m_adapters = std::move(adapters);
  m_modes = std::move(modes);
  // Keeps one mode list per adapter, which ModeCount relies on when it indexes by ordinal: three
  // adapters with two lists give the third an empty one, and surplus lists are dropped.
  m_modes.resize(m_adapters.size());
}

bool CMemoryGraphicsSystem::AdapterInfo(int32_t ordinal, DeviceAdapterInfo& info) {
  if (ordinal < 0 || ordinal >= AdapterCount()) return false;
  info = m_adapters[ordinal];
  return true;
}

int32_t CMemoryGraphicsSystem::ModeCount(int32_t ordinal) {
  if (ordinal < 0 || ordinal >= AdapterCount()) return 0;
  return static_cast<int32_t>(m_modes[ordinal].size());
}

bool CMemoryGraphicsSystem::Mode(int32_t ordinal, int32_t index, DeviceDisplayMode& mode) {
  // ModeCount gives 0 for a bad ordinal, so this test refuses that as well and the lookup below is
  // within range.
  if (index < 0 || index >= ModeCount(ordinal)) return false;
  mode = m_modes[ordinal][index];
  return true;
}

bool CMemoryGraphicsSystem::MultisampleSupported(int32_t ordinal, int32_t type) {
  return ordinal >= 0 && ordinal < AdapterCount() && (type == 0 || type == 2 || type == 4);
}

std::unique_ptr<IDevice> CMemoryGraphicsSystem::CreateDevice(void* nativeWindow, const DevicePresentParams& params,
                                                             uint32_t behaviour, DeviceResult& result) {
  // A count of 2 makes the next two calls return null with m_failResult, and the third creates a
  // device.
  if (m_failCount > 0) {
    --m_failCount;
    m_attempts.push_back({params, behaviour, false});
    result = m_failResult;
    return nullptr;
  }
  // Failed and successful attempts go into the same list in call order, with the last field
  // telling them apart.
  m_attempts.push_back({params, behaviour, true});
  result = DeviceResult::Ok;
  return MakeDevice(params, m_caps);
}
