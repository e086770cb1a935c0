#include "host/gpu/MemoryDevice.h"

#include <algorithm>
#include <cstring>

#include "Files/Code/Console.h"

const char* const g_DeviceCallNames[] = {
    "TestCooperativeLevel", "Reset", "BeginScene", "EndScene", "Present", "Clear",
    "SetRenderState", "SetSamplerState", "SetTextureStageState", "SetTransform", "SetViewport",
    "SetFVF", "CreateVertexDeclaration", "SetVertexDeclaration", "ReleaseVertexDeclaration",
    "CreateVertexBuffer", "LockVertexBuffer", "UnlockVertexBuffer", "ReleaseVertexBuffer", "SetStreamSource",
    "DrawPrimitive", "DrawPrimitiveUP",
    "CreateTexture", "UpdateTexture", "SetTexture", "ReleaseTexture",
    "GetBackBuffer", "GetSurfaceLevel", "CreateRenderTarget", "CreateDepthStencilSurface", "ReleaseSurface",
    "SetRenderTarget", "GetRenderTarget", "SetDepthStencilSurface", "GetDepthStencilSurface", "StretchRect",
    "ReadPixels",
};
static_assert(sizeof(g_DeviceCallNames) / sizeof(g_DeviceCallNames[0]) == static_cast<size_t>(DeviceCall::Count));

namespace {

// Largest side a memory texture or surface may have; matches what the GL device reports.
constexpr int32_t kMaxSide = 16384;

bool SizeOk(int32_t width, int32_t height) { return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide; }

size_t LevelBytes(DeviceFormat format, int32_t width, int32_t height) {
  if (DeviceFormat_IsCompressed(format)) {
    const size_t blocks = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4);
    return blocks * (format == DeviceFormat::DXT1 ? 8 : 16);
  }
  return static_cast<size_t>(width) * static_cast<size_t>(height) * DeviceFormat_BytesPerPixel(format);
}

// Clips a rectangle to a width x height area; false when nothing is left.
bool ClipRect(DeviceRect& r, int32_t width, int32_t height) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, width);
  r.bottom = std::min(r.bottom, height);
  return r.right > r.left && r.bottom > r.top;
}

}  // namespace

CMemoryDevice::CMemoryDevice(const char* backendName, const DevicePresentParams& params, const DeviceCaps& caps)
    : m_backendName(backendName), m_params(params), m_caps(caps) {
  ResetStates();
  MakeBackBuffer();
}

CMemoryDevice::~CMemoryDevice() = default;

void CMemoryDevice::ResetStates() {
  for (size_t i = 0; i < m_renderStates.size(); ++i) m_renderStates[i] = DeviceRenderState_Default(static_cast<DeviceRenderState>(i));
  for (uint32_t stage = 0; stage < DeviceMaxStages; ++stage) {
    for (uint32_t s = 0; s < static_cast<uint32_t>(DeviceSamplerState::Count); ++s) {
      m_samplerStates[stage * static_cast<uint32_t>(DeviceSamplerState::Count) + s] =
          DeviceSamplerState_Default(static_cast<DeviceSamplerState>(s));
    }
  }
  for (size_t i = 0; i < m_stageStates.size(); ++i) m_stageStates[i] = DeviceStageState_Default(static_cast<DeviceStageState>(i));
  for (auto& m : m_transforms) {
    m.fill(0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
  m_textures.fill(TextureHandle{});
  m_fvf = 0;
  m_declaration = {};
  m_streamBuffer = {};
  m_streamOffset = m_streamStride = 0;
}

void CMemoryDevice::MakeBackBuffer() {
  if (m_backBuffer) m_surfaces.erase(m_backBuffer);
  if (m_autoDepth) m_surfaces.erase(m_autoDepth);
  const int32_t width = std::max(1, m_params.backBufferWidth);
  const int32_t height = std::max(1, m_params.backBufferHeight);
  Surface back;
  back.kind = SurfaceKind::BackBuffer;
  back.width = width;
  back.height = height;
  back.pixels.assign(static_cast<size_t>(width) * height, 0u);
  m_backBuffer = m_nextId++;
  m_surfaces.emplace(m_backBuffer, std::move(back));
  m_autoDepth = 0;
  if (m_params.autoDepthStencil) {
    Surface depth;
    depth.kind = SurfaceKind::DepthStencil;
    depth.width = width;
    depth.height = height;
    m_autoDepth = m_nextId++;
    m_surfaces.emplace(m_autoDepth, std::move(depth));
  }
  m_renderTargets.fill(0);
  m_renderTargets[0] = m_backBuffer;
  m_depthStencil = m_autoDepth;
  m_viewport = DeviceViewport{0, 0, width, height, 0.0f, 1.0f};
}

uint32_t CMemoryDevice::CurrentSamplerState(uint32_t stage, DeviceSamplerState state) const {
  if (stage >= DeviceMaxStages || state >= DeviceSamplerState::Count) return 0;
  return m_samplerStates[stage * static_cast<uint32_t>(DeviceSamplerState::Count) + static_cast<uint32_t>(state)];
}

bool CMemoryDevice::IsLocked(VertexBufferHandle buffer) const {
  const Buffer* b = FindBuffer(buffer);
  return b && b->locked;
}

bool CMemoryDevice::TextureInfo(TextureHandle texture, int32_t& width, int32_t& height, DeviceFormat& format) const {
  auto it = m_textureStore.find(texture.id);
  if (it == m_textureStore.end()) return false;
  width = it->second.width;
  height = it->second.height;
  format = it->second.format;
  return true;
}

DeviceResult CMemoryDevice::TestCooperativeLevel() {
  Count(DeviceCall::TestCooperativeLevel);
  return m_cooperative;
}

DeviceResult CMemoryDevice::Reset(const DevicePresentParams& params) {
  Count(DeviceCall::Reset);
  if (m_resetFailure != DeviceResult::Ok) {
    const DeviceResult failure = m_resetFailure;
    m_resetFailure = DeviceResult::Ok;
    m_cooperative = DeviceResult::DeviceNotReset;
    return failure;
  }
  for (auto& [id, buffer] : m_buffers) buffer.locked = false;
  m_params = params;
  m_inScene = false;
  ResetStates();
  MakeBackBuffer();
  m_cooperative = DeviceResult::Ok;
  return DeviceResult::Ok;
}

DeviceResult CMemoryDevice::BeginScene() {
  Count(DeviceCall::BeginScene);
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
  return m_cooperative == DeviceResult::Ok ? DeviceResult::Ok : DeviceResult::DeviceLost;
}

DeviceResult CMemoryDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  Count(DeviceCall::Clear);
  if (!(flags & DeviceClear::Target)) return DeviceResult::Ok;
  // Like Direct3D 9, a clear without rectangles fills the viewport of every bound target.
  for (uint32_t id : m_renderTargets) {
    if (!id) continue;
    Surface* surface = FindSurface(SurfaceHandle{id});
    if (!surface) continue;
    uint32_t* pixels = SurfacePixels(*surface);
    if (!pixels) continue;
    DeviceRect r{m_viewport.x, m_viewport.y, m_viewport.x + m_viewport.width, m_viewport.y + m_viewport.height};
    if (!ClipRect(r, surface->width, surface->height)) continue;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      std::fill(pixels + static_cast<size_t>(y) * surface->width + r.left,
                pixels + static_cast<size_t>(y) * surface->width + r.right, colour);
    }
  }
  return DeviceResult::Ok;
}

void CMemoryDevice::SetRenderState(DeviceRenderState state, uint32_t value) {
  Count(DeviceCall::SetRenderState);
  if (state >= DeviceRenderState::Count) {
    g_RunnerLog->Output("GPU: [render state %u] out of range; refused\n", static_cast<unsigned>(state));
    return;
  }
  m_renderStates[static_cast<size_t>(state)] = value;
}

void CMemoryDevice::SetSamplerState(uint32_t stage, DeviceSamplerState state, uint32_t value) {
  Count(DeviceCall::SetSamplerState);
  if (stage >= DeviceMaxStages || state >= DeviceSamplerState::Count) {
    g_RunnerLog->Output("GPU: [sampler %u state %u] out of range; refused\n", stage, static_cast<unsigned>(state));
    return;
  }
  m_samplerStates[stage * static_cast<uint32_t>(DeviceSamplerState::Count) + static_cast<uint32_t>(state)] = value;
}

void CMemoryDevice::SetTextureStageState(uint32_t stage, DeviceStageState state, uint32_t value) {
  Count(DeviceCall::SetTextureStageState);
  if (stage >= DeviceMaxStages || state >= DeviceStageState::Count) {
    g_RunnerLog->Output("GPU: [texture stage %u state %u] out of range; refused\n", stage, static_cast<unsigned>(state));
    return;
  }
  if (stage == 0) m_stageStates[static_cast<size_t>(state)] = value;
}

void CMemoryDevice::SetTransform(DeviceTransform which, const float matrix[16]) {
  Count(DeviceCall::SetTransform);
  if (which >= DeviceTransform::Count || !matrix) return;
  std::copy(matrix, matrix + 16, m_transforms[static_cast<size_t>(which)].begin());
}

void CMemoryDevice::SetViewport(const DeviceViewport& viewport) {
  Count(DeviceCall::SetViewport);
  m_viewport = viewport;
}

void CMemoryDevice::SetFVF(uint32_t fvf) {
  Count(DeviceCall::SetFVF);
  if (fvf & ~FVF_KnownBits) {
    g_RunnerLog->Output("GPU: [FVF 0x%X] has bits this device does not know; refused\n", fvf);
    return;
  }
  m_fvf = fvf;
  if (fvf) m_declaration = {};
}

DeclarationHandle CMemoryDevice::CreateVertexDeclaration(std::span<const DeviceVertexElement> elements) {
  Count(DeviceCall::CreateVertexDeclaration);
  if (elements.empty()) return {};
  for (const DeviceVertexElement& e : elements) {
    if (e.type >= DeclType::Count || e.usage >= DeclUsage::Count) return {};
  }
  const uint32_t id = m_nextId++;
  m_declarations.emplace(id, std::vector<DeviceVertexElement>(elements.begin(), elements.end()));
  return DeclarationHandle{id};
}

void CMemoryDevice::SetVertexDeclaration(DeclarationHandle declaration) {
  Count(DeviceCall::SetVertexDeclaration);
  if (declaration && !FindDeclaration(declaration)) {
    g_RunnerLog->Output("GPU: [declaration %u] unknown; refused\n", declaration.id);
    return;
  }
  m_declaration = declaration;
}

void CMemoryDevice::ReleaseVertexDeclaration(DeclarationHandle declaration) {
  Count(DeviceCall::ReleaseVertexDeclaration);
  m_declarations.erase(declaration.id);
  if (m_declaration == declaration) m_declaration = {};
}

const std::vector<DeviceVertexElement>* CMemoryDevice::FindDeclaration(DeclarationHandle handle) const {
  auto it = m_declarations.find(handle.id);
  return it == m_declarations.end() ? nullptr : &it->second;
}

VertexBufferHandle CMemoryDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t pool) {
  Count(DeviceCall::CreateVertexBuffer);
  if (bytes == 0) return {};
  Buffer buffer;
  buffer.bytes.assign(bytes, 0);
  buffer.usage = usage;
  buffer.pool = pool;
  const uint32_t id = m_nextId++;
  m_buffers.emplace(id, std::move(buffer));
  return VertexBufferHandle{id};
}

const CMemoryDevice::Buffer* CMemoryDevice::FindBuffer(VertexBufferHandle handle) const {
  auto it = m_buffers.find(handle.id);
  return it == m_buffers.end() ? nullptr : &it->second;
}

void* CMemoryDevice::LockVertexBuffer(VertexBufferHandle handle, uint32_t offset, uint32_t bytes, uint32_t flags) {
  Count(DeviceCall::LockVertexBuffer);
  auto it = m_buffers.find(handle.id);
  if (it == m_buffers.end()) {
    g_RunnerLog->Output("GPU: [vertex buffer %u] unknown; lock refused\n", handle.id);
    return nullptr;
  }
  Buffer& buffer = it->second;
  const uint64_t end = static_cast<uint64_t>(offset) + (bytes ? bytes : buffer.bytes.size() - std::min<size_t>(offset, buffer.bytes.size()));
  if (buffer.locked || offset > buffer.bytes.size() || end > buffer.bytes.size()) {
    g_RunnerLog->Output("GPU: [vertex buffer %u] lock of %u bytes at %u refused\n", handle.id, bytes, offset);
    return nullptr;
  }
  buffer.locked = true;
  return buffer.bytes.data() + offset;
}

DeviceResult CMemoryDevice::UnlockVertexBuffer(VertexBufferHandle handle) {
  Count(DeviceCall::UnlockVertexBuffer);
  auto it = m_buffers.find(handle.id);
  if (it == m_buffers.end() || !it->second.locked) return DeviceResult::InvalidCall;
  it->second.locked = false;
  return DeviceResult::Ok;
}

void CMemoryDevice::ReleaseVertexBuffer(VertexBufferHandle handle) {
  Count(DeviceCall::ReleaseVertexBuffer);
  m_buffers.erase(handle.id);
  if (m_streamBuffer == handle) m_streamBuffer = {};
}

void CMemoryDevice::SetStreamSource(VertexBufferHandle handle, uint32_t offsetBytes, uint32_t stride) {
  Count(DeviceCall::SetStreamSource);
  if (handle && !FindBuffer(handle)) {
    g_RunnerLog->Output("GPU: [vertex buffer %u] unknown; stream source refused\n", handle.id);
    return;
  }
  m_streamBuffer = handle;
  m_streamOffset = offsetBytes;
  m_streamStride = stride;
}

uint32_t CMemoryDevice::LayoutStride() const {
  if (m_fvf) return FVF_Stride(m_fvf);
  const std::vector<DeviceVertexElement>* declaration = FindDeclaration(m_declaration);
  if (!declaration) return 0;
  uint32_t stride = 0;
  for (const DeviceVertexElement& e : *declaration) stride = std::max(stride, e.offset + DeclType_Size(e.type));
  return stride;
}

std::span<const uint8_t> CMemoryDevice::StreamBytes(uint32_t startVertex, uint32_t vertexCount) const {
  const Buffer* buffer = FindBuffer(m_streamBuffer);
  if (!buffer || m_streamStride == 0) return {};
  const uint64_t begin = m_streamOffset + static_cast<uint64_t>(startVertex) * m_streamStride;
  const uint64_t length = static_cast<uint64_t>(vertexCount) * m_streamStride;
  if (begin + length > buffer->bytes.size()) return {};
  return std::span<const uint8_t>(buffer->bytes.data() + begin, length);
}

bool CMemoryDevice::DrawAllowed(PrimitiveKind kind, const char* what) const {
  if (!PrimitiveKind_IsValid(static_cast<int32_t>(kind))) {
    g_RunnerLog->Output("GPU: [%s kind %d] primitive kind out of range; refused\n", what, static_cast<int>(kind));
    return false;
  }
  if (m_fvf == 0 && !FindDeclaration(m_declaration)) {
    g_RunnerLog->Output("GPU: [%s] no vertex layout set; refused\n", what);
    return false;
  }
  return true;
}

DeviceResult CMemoryDevice::DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) {
  Count(DeviceCall::DrawPrimitive);
  if (!DrawAllowed(kind, "DrawPrimitive")) return DeviceResult::InvalidCall;
  const Buffer* buffer = FindBuffer(m_streamBuffer);
  if (!buffer || buffer->locked) {
    g_RunnerLog->Output("GPU: [DrawPrimitive] stream buffer %u missing or locked; refused\n", m_streamBuffer.id);
    return DeviceResult::InvalidCall;
  }
  const int32_t vertices = PrimitiveKind_VertexCount(static_cast<int32_t>(kind), static_cast<int32_t>(primitiveCount));
  if (StreamBytes(startVertex, static_cast<uint32_t>(vertices)).size() == 0 && vertices > 0) {
    g_RunnerLog->Output("GPU: [DrawPrimitive] %d vertices from %u run past the stream buffer; refused\n", vertices, startVertex);
    return DeviceResult::InvalidCall;
  }
  return DeviceResult::Ok;
}

DeviceResult CMemoryDevice::DrawPrimitiveUP(PrimitiveKind kind, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
  Count(DeviceCall::DrawPrimitiveUP);
  if (!DrawAllowed(kind, "DrawPrimitiveUP")) return DeviceResult::InvalidCall;
  if (!vertices || stride == 0) return DeviceResult::InvalidCall;
  m_streamBuffer = {};
  m_streamOffset = m_streamStride = 0;
  return DeviceResult::Ok;
}

TextureHandle CMemoryDevice::CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage,
                                           DeviceFormat format, uint32_t pool) {
  Count(DeviceCall::CreateTexture);
  const bool renderTarget = (usage & DeviceUsage::RenderTarget) != 0;
  if (!SizeOk(width, height) || levels < 1 || format == DeviceFormat::Unknown || format >= DeviceFormat::Count ||
      (renderTarget && format != DeviceFormat::A8R8G8B8)) {
    return {};
  }
  Texture texture;
  texture.width = width;
  texture.height = height;
  texture.levels = levels;
  texture.usage = usage;
  texture.format = format;
  for (int32_t level = 0; level < levels; ++level) {
    texture.data.emplace_back(LevelBytes(format, std::max(1, width >> level), std::max(1, height >> level)), 0);
  }
  const uint32_t id = m_nextId++;
  m_textureStore.emplace(id, std::move(texture));
  return TextureHandle{id};
}

DeviceResult CMemoryDevice::UpdateTexture(TextureHandle handle, int32_t level, const DeviceRect& rect, const void* pixels,
                                          int32_t pitch) {
  Count(DeviceCall::UpdateTexture);
  auto it = m_textureStore.find(handle.id);
  if (it == m_textureStore.end() || !pixels || level < 0 || level >= it->second.levels) return DeviceResult::InvalidCall;
  Texture& texture = it->second;
  const int32_t width = std::max(1, texture.width >> level);
  const int32_t height = std::max(1, texture.height >> level);
  if (rect.left < 0 || rect.top < 0 || rect.right > width || rect.bottom > height || rect.right <= rect.left ||
      rect.bottom <= rect.top) {
    return DeviceResult::InvalidCall;
  }
  if (DeviceFormat_IsCompressed(texture.format)) {
    // Whole blocks only: rows of blocks, 4 pixel rows each.
    const size_t blockBytes = texture.format == DeviceFormat::DXT1 ? 8 : 16;
    const size_t rowBlocks = static_cast<size_t>((width + 3) / 4);
    const int32_t bx = rect.left / 4, by = rect.top / 4;
    const int32_t bw = (rect.right - rect.left + 3) / 4, bh = (rect.bottom - rect.top + 3) / 4;
    for (int32_t row = 0; row < bh; ++row) {
      memcpy(texture.data[level].data() + ((by + row) * rowBlocks + bx) * blockBytes,
             static_cast<const uint8_t*>(pixels) + static_cast<size_t>(row) * pitch, bw * blockBytes);
    }
    return DeviceResult::Ok;
  }
  const size_t bpp = DeviceFormat_BytesPerPixel(texture.format);
  const size_t rowBytes = (rect.right - rect.left) * bpp;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    memcpy(texture.data[level].data() + (static_cast<size_t>(y) * width + rect.left) * bpp,
           static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y - rect.top) * pitch, rowBytes);
  }
  return DeviceResult::Ok;
}

void CMemoryDevice::SetTexture(uint32_t stage, TextureHandle texture) {
  Count(DeviceCall::SetTexture);
  if (stage >= DeviceMaxStages) {
    g_RunnerLog->Output("GPU: [sampler stage %u] out of range; texture not bound\n", stage);
    return;
  }
  if (texture && m_textureStore.find(texture.id) == m_textureStore.end()) {
    g_RunnerLog->Output("GPU: [texture %u] unknown; not bound\n", texture.id);
    return;
  }
  m_textures[stage] = texture;
}

void CMemoryDevice::ReleaseTexture(TextureHandle handle) {
  Count(DeviceCall::ReleaseTexture);
  auto it = m_textureStore.find(handle.id);
  if (it == m_textureStore.end()) return;
  if (it->second.surface) ForgetSurface(it->second.surface);
  m_textureStore.erase(it);
  for (TextureHandle& bound : m_textures) {
    if (bound == handle) bound = {};
  }
}

void CMemoryDevice::ForgetSurface(uint32_t id) {
  m_surfaces.erase(id);
  for (uint32_t& target : m_renderTargets) {
    if (target == id) target = 0;
  }
  if (m_depthStencil == id) m_depthStencil = 0;
}

CMemoryDevice::Surface* CMemoryDevice::FindSurface(SurfaceHandle handle) {
  auto it = m_surfaces.find(handle.id);
  return it == m_surfaces.end() ? nullptr : &it->second;
}

const CMemoryDevice::Surface* CMemoryDevice::FindSurface(SurfaceHandle handle) const {
  auto it = m_surfaces.find(handle.id);
  return it == m_surfaces.end() ? nullptr : &it->second;
}

uint32_t* CMemoryDevice::SurfacePixels(Surface& surface) {
  if (surface.kind == SurfaceKind::TextureLevel) {
    auto it = m_textureStore.find(surface.texture);
    if (it == m_textureStore.end() || it->second.format != DeviceFormat::A8R8G8B8) return nullptr;
    return reinterpret_cast<uint32_t*>(it->second.data[0].data());
  }
  return surface.pixels.empty() ? nullptr : surface.pixels.data();
}

SurfaceHandle CMemoryDevice::GetBackBuffer() {
  Count(DeviceCall::GetBackBuffer);
  return SurfaceHandle{m_backBuffer};
}

SurfaceHandle CMemoryDevice::GetSurfaceLevel(TextureHandle handle, int32_t level) {
  Count(DeviceCall::GetSurfaceLevel);
  auto it = m_textureStore.find(handle.id);
  if (it == m_textureStore.end() || level != 0) return {};
  Texture& texture = it->second;
  if (!texture.surface) {
    Surface surface;
    surface.kind = SurfaceKind::TextureLevel;
    surface.width = texture.width;
    surface.height = texture.height;
    surface.texture = handle.id;
    texture.surface = m_nextId++;
    m_surfaces.emplace(texture.surface, std::move(surface));
  }
  return SurfaceHandle{texture.surface};
}

SurfaceHandle CMemoryDevice::CreateRenderTarget(int32_t width, int32_t height, int32_t multisampleType) {
  Count(DeviceCall::CreateRenderTarget);
  if (!SizeOk(width, height)) return {};
  Surface surface;
  surface.kind = SurfaceKind::RenderTarget;
  surface.width = width;
  surface.height = height;
  surface.pixels.assign(static_cast<size_t>(width) * height, 0u);
  const uint32_t id = m_nextId++;
  m_surfaces.emplace(id, std::move(surface));
  return SurfaceHandle{id};
}

SurfaceHandle CMemoryDevice::CreateDepthStencilSurface(int32_t width, int32_t height, DeviceFormat format,
                                                       int32_t multisampleType) {
  Count(DeviceCall::CreateDepthStencilSurface);
  if (!SizeOk(width, height) || (format != DeviceFormat::D16 && format != DeviceFormat::D24S8 && format != DeviceFormat::D32)) {
    return {};
  }
  Surface surface;
  surface.kind = SurfaceKind::DepthStencil;
  surface.width = width;
  surface.height = height;
  const uint32_t id = m_nextId++;
  m_surfaces.emplace(id, std::move(surface));
  return SurfaceHandle{id};
}

void CMemoryDevice::ReleaseSurface(SurfaceHandle handle) {
  Count(DeviceCall::ReleaseSurface);
  const Surface* surface = FindSurface(handle);
  // Only surfaces made by CreateRenderTarget / CreateDepthStencilSurface are the caller's.
  if (!surface || handle.id == m_backBuffer || handle.id == m_autoDepth || surface->kind == SurfaceKind::TextureLevel) return;
  ForgetSurface(handle.id);
}

DeviceResult CMemoryDevice::SetRenderTarget(uint32_t index, SurfaceHandle handle) {
  Count(DeviceCall::SetRenderTarget);
  if (index >= static_cast<uint32_t>(std::clamp(m_caps.simultaneousRenderTargets, 1, 4))) return DeviceResult::InvalidCall;
  if (!handle) {
    if (index == 0) return DeviceResult::InvalidCall;
    m_renderTargets[index] = 0;
    return DeviceResult::Ok;
  }
  const Surface* surface = FindSurface(handle);
  if (!surface || surface->kind == SurfaceKind::DepthStencil) return DeviceResult::InvalidCall;
  m_renderTargets[index] = handle.id;
  if (index == 0) {
    // Direct3D 9 sets the viewport to the whole new target 0.
    m_viewport = DeviceViewport{0, 0, surface->width, surface->height, 0.0f, 1.0f};
  }
  return DeviceResult::Ok;
}

SurfaceHandle CMemoryDevice::GetRenderTarget(uint32_t index) {
  Count(DeviceCall::GetRenderTarget);
  return index < m_renderTargets.size() ? SurfaceHandle{m_renderTargets[index]} : SurfaceHandle{};
}

DeviceResult CMemoryDevice::SetDepthStencilSurface(SurfaceHandle handle) {
  Count(DeviceCall::SetDepthStencilSurface);
  if (handle) {
    const Surface* surface = FindSurface(handle);
    if (!surface || surface->kind != SurfaceKind::DepthStencil) return DeviceResult::InvalidCall;
  }
  m_depthStencil = handle.id;
  return DeviceResult::Ok;
}

SurfaceHandle CMemoryDevice::GetDepthStencilSurface() {
  Count(DeviceCall::GetDepthStencilSurface);
  return SurfaceHandle{m_depthStencil};
}

DeviceResult CMemoryDevice::StretchRect(SurfaceHandle source, const DeviceRect& sourceRect, SurfaceHandle dest,
                                        const DeviceRect& destRect, uint32_t filter) {
  Count(DeviceCall::StretchRect);
  Surface* from = FindSurface(source);
  Surface* to = FindSurface(dest);
  if (!from || !to || from == to) return DeviceResult::InvalidCall;
  uint32_t* src = SurfacePixels(*from);
  uint32_t* dst = SurfacePixels(*to);
  if (!src || !dst) return DeviceResult::InvalidCall;
  const DeviceRect s = sourceRect;
  const DeviceRect d = destRect;
  if (s.left < 0 || s.top < 0 || s.right > from->width || s.bottom > from->height || s.right <= s.left || s.bottom <= s.top ||
      d.left < 0 || d.top < 0 || d.right > to->width || d.bottom > to->height || d.right <= d.left || d.bottom <= d.top) {
    return DeviceResult::InvalidCall;
  }
  const int32_t sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
  for (int32_t y = 0; y < dh; ++y) {
    const int32_t sy = s.top + static_cast<int32_t>((static_cast<int64_t>(y) * sh) / dh);
    for (int32_t x = 0; x < dw; ++x) {
      const int32_t sx = s.left + static_cast<int32_t>((static_cast<int64_t>(x) * sw) / dw);
      dst[static_cast<size_t>(d.top + y) * to->width + d.left + x] = src[static_cast<size_t>(sy) * from->width + sx];
    }
  }
  return DeviceResult::Ok;
}

DeviceResult CMemoryDevice::ReadPixels(SurfaceHandle handle, const DeviceRect& rect, uint32_t* out) {
  Count(DeviceCall::ReadPixels);
  Surface* surface = FindSurface(handle);
  if (!surface || !out) return DeviceResult::InvalidCall;
  const uint32_t* pixels = SurfacePixels(*surface);
  if (!pixels || rect.left < 0 || rect.top < 0 || rect.right > surface->width || rect.bottom > surface->height ||
      rect.right <= rect.left || rect.bottom <= rect.top) {
    return DeviceResult::InvalidCall;
  }
  const int32_t width = rect.right - rect.left;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    memcpy(out + static_cast<size_t>(y - rect.top) * width, pixels + static_cast<size_t>(y) * surface->width + rect.left,
           static_cast<size_t>(width) * 4);
  }
  return DeviceResult::Ok;
}

bool CMemoryDevice::SurfaceSize(SurfaceHandle handle, int32_t& width, int32_t& height) const {
  const Surface* surface = FindSurface(handle);
  if (!surface) return false;
  width = surface->width;
  height = surface->height;
  return true;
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
  if (index < 0 || index >= ModeCount(ordinal)) return false;
  mode = m_modes[ordinal][index];
  return true;
}

bool CMemoryGraphicsSystem::MultisampleSupported(int32_t ordinal, int32_t type) {
  return ordinal >= 0 && ordinal < AdapterCount() && (type == 0 || type == 2 || type == 4);
}

std::unique_ptr<IDevice> CMemoryGraphicsSystem::CreateDevice(void* nativeWindow, const DevicePresentParams& params,
                                                             uint32_t behaviour, DeviceResult& result) {
  if (m_failCount > 0) {
    --m_failCount;
    m_attempts.push_back({params, behaviour, false});
    result = m_failResult;
    return nullptr;
  }
  m_attempts.push_back({params, behaviour, true});
  result = DeviceResult::Ok;
  return MakeDevice(params, m_caps);
}
