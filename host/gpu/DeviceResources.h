#pragma once
// The bookkeeping every graphics device keeps alike, whatever it draws with: one handle counter
// for every kind of resource (a handle is never reused), the vertex buffers, textures, surfaces
// and vertex declarations by handle, the level-0 surface a texture hands out on first request,
// what is bound (render targets, depth-stencil surface, stream source, vertex layout, the
// textures of the sampler stages, the viewport), and the rules by which a call with a stale
// handle or a bad argument is refused, each refusal that the interface promises to log with
// its one log line.
//
// A backend keeps its own objects (GL names, pixels in memory) in the `native` member of each
// record, of the types its Native parameter names (Native::Buffer, Native::Texture,
// Native::Surface), and frees them when the table lets a record go: the table calls its
// owner's Free* for every record it drops. Main thread only, like the device.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "host/gpu/Device.h"

enum class DeviceSurfaceKind : uint8_t { BackBuffer, TextureLevel, RenderTarget, DepthStencil };

template <class Native>
struct DeviceBufferRecord {
  uint32_t bytes = 0;
  uint32_t usage = 0;
  uint32_t pool = 0;
  bool locked = false;
  typename Native::Buffer native{};
};

template <class Native>
struct DeviceTextureRecord {
  int32_t width = 0, height = 0, levels = 1;
  uint32_t usage = 0;
  DeviceFormat format = DeviceFormat::Unknown;
  uint32_t surface = 0;  // the level-0 surface, made on first request
  typename Native::Texture native{};
};

template <class Native>
struct DeviceSurfaceRecord {
  DeviceSurfaceKind kind = DeviceSurfaceKind::RenderTarget;
  int32_t width = 0, height = 0;
  int32_t samples = 0;   // 0 for a single-sampled surface
  uint32_t texture = 0;  // TextureLevel: the owning texture's handle
  DeviceFormat format = DeviceFormat::A8R8G8B8;
  typename Native::Surface native{};
  bool IsColour() const { return kind != DeviceSurfaceKind::DepthStencil; }
};

// What the backend does when the table drops a record: free the record's native objects.
template <class Native>
class IDeviceResourceOwner {
 public:
  virtual void FreeBuffer(DeviceBufferRecord<Native>& buffer) = 0;
  virtual void FreeTexture(DeviceTextureRecord<Native>& texture) = 0;
  // `id` is the surface's handle (framebuffers that hold it go too).
  virtual void FreeSurface(uint32_t id, DeviceSurfaceRecord<Native>& surface) = 0;

 protected:
  ~IDeviceResourceOwner() = default;
};

// The rules that need no table: request checks shared by every backend.
namespace DeviceRules {
// Most render targets bound at once, whatever a device reports.
constexpr int32_t kMaxRenderTargets = 4;

// Sides of 1..maxSide pixels.
inline bool SizeOk(int32_t width, int32_t height, int32_t maxSide) {
  return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide;
}
// A non-empty rectangle inside a width x height area.
inline bool RectInside(const DeviceRect& r, int32_t width, int32_t height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.right > r.left && r.bottom > r.top;
}
inline bool IsDepthFormat(DeviceFormat format) {
  return format == DeviceFormat::D16 || format == DeviceFormat::D24S8 || format == DeviceFormat::D32;
}
// A texture request: sides within maxSide, at least one level, a known format, and a render
// target only in a colour format that is not block-compressed.
inline bool TextureOk(int32_t width, int32_t height, int32_t levels, uint32_t usage, DeviceFormat format,
                      int32_t maxSide) {
  const bool renderTarget = (usage & DeviceUsage::RenderTarget) != 0;
  return SizeOk(width, height, maxSide) && levels >= 1 && format != DeviceFormat::Unknown &&
         format < DeviceFormat::Count &&
         !(renderTarget && (DeviceFormat_IsCompressed(format) || IsDepthFormat(format)));
}
// Size of one side of a mip level (at least 1).
inline int32_t LevelSide(int32_t side, int32_t level) { return std::max(1, side >> level); }

// The refusal lines of the state calls; each returns false (having logged) for an argument
// out of range.
bool RenderStateOk(DeviceRenderState state);
bool SamplerStateOk(uint32_t stage, DeviceSamplerState state);
bool StageStateOk(uint32_t stage, DeviceStageState state);
// False (logged) for a kind outside 1..6.
bool PrimitiveKindOk(PrimitiveKind kind, const char* what);
void SayNoLayout(const char* what);
void SayUnknownFVF(uint32_t fvf);
void SayUnknownDeclaration(DeclarationHandle declaration);
void SayUnknownBufferLock(VertexBufferHandle buffer);
void SayLockRefused(VertexBufferHandle buffer, uint32_t bytes, uint32_t offset);
void SayUnknownStreamBuffer(VertexBufferHandle buffer);
void SayStreamMissing(uint32_t buffer);
void SayStreamTooShort(int32_t vertices, uint32_t startVertex);
void SayStageOutOfRange(uint32_t stage);
void SayUnknownTexture(TextureHandle texture);
}  // namespace DeviceRules

template <class Native>
class CDeviceResources {
 public:
  using Buffer = DeviceBufferRecord<Native>;
  using Texture = DeviceTextureRecord<Native>;
  using Surface = DeviceSurfaceRecord<Native>;
  using Declaration = std::vector<DeviceVertexElement>;

  // Where stream 0 reads vertices from.
  struct StreamSource {
    VertexBufferHandle buffer;
    uint32_t offset = 0;  // bytes
    uint32_t stride = 0;  // bytes
  };

  // maxRenderTargets: the device's simultaneous render targets (clamped to 1..4).
  CDeviceResources(IDeviceResourceOwner<Native>& owner, int32_t maxRenderTargets)
      : m_owner(owner), m_maxRenderTargets(std::clamp(maxRenderTargets, 1, DeviceRules::kMaxRenderTargets)) {}
  CDeviceResources(const CDeviceResources&) = delete;
  CDeviceResources& operator=(const CDeviceResources&) = delete;

  void SetMaxRenderTargets(int32_t count) { m_maxRenderTargets = std::clamp(count, 1, DeviceRules::kMaxRenderTargets); }
  // Drops every record through the owner (a backend whose objects must go while its context
  // lives calls this in its destructor).
  void FreeAll();

  // ---- Vertex buffers ---------------------------------------------------------------------
  VertexBufferHandle AddBuffer(Buffer buffer) { return VertexBufferHandle{Add(m_buffers, std::move(buffer))}; }
  Buffer* FindBuffer(VertexBufferHandle handle) { return Find(m_buffers, handle.id); }
  const Buffer* FindBuffer(VertexBufferHandle handle) const { return Find(m_buffers, handle.id); }
  int32_t BufferCount() const { return static_cast<int32_t>(m_buffers.size()); }
  // The buffer to map for a lock of `bytes` bytes at `offset` (0 bytes: to the end; resolved in
  // place). Null, logged, for an unknown or already locked buffer or a range outside it. The
  // caller sets `locked` once its mapping succeeded.
  Buffer* BufferToLock(VertexBufferHandle handle, uint32_t offset, uint32_t& bytes);
  // The locked buffer to unmap, already marked unlocked; null for an unknown or unlocked one.
  Buffer* BufferToUnlock(VertexBufferHandle handle);
  // Every buffer, for a reset that unmaps them.
  template <class Visit>
  void ForEachBuffer(Visit visit) {
    for (auto& [id, buffer] : m_buffers) visit(buffer);
  }
  // Frees the buffer; a stream source reading it is unset. Unknown handles change nothing.
  void ReleaseBuffer(VertexBufferHandle handle);

  // False (logged) for an unknown buffer; a null handle unsets the stream.
  bool SetStreamSource(VertexBufferHandle handle, uint32_t offset, uint32_t stride);
  const StreamSource& Stream() const { return m_stream; }
  void ClearStream() { m_stream = StreamSource{}; }

  // ---- Vertex layout ----------------------------------------------------------------------
  // False (logged) for bits no device knows; a non-zero code deselects the declaration.
  bool SetFVF(uint32_t fvf);
  uint32_t FVF() const { return m_fvf; }
  // None for an empty list or an element of unknown type or usage.
  DeclarationHandle AddDeclaration(std::span<const DeviceVertexElement> elements);
  // False (logged) for an unknown declaration.
  bool SetDeclaration(DeclarationHandle handle);
  void ReleaseDeclaration(DeclarationHandle handle);
  const Declaration* FindDeclaration(DeclarationHandle handle) const { return Find(m_declarations, handle.id); }
  DeclarationHandle CurrentDeclaration() const { return m_declaration; }
  // Bytes per vertex of the current layout (FVF or declaration), 0 when none.
  uint32_t LayoutStride() const;

  // ---- Draw rules -------------------------------------------------------------------------
  // A known kind and a vertex layout; false (logged) otherwise.
  bool DrawAllowed(PrimitiveKind kind, const char* what) const;
  // The stream buffer a DrawPrimitive of `vertices` vertices from `startVertex` reads: null,
  // logged, when the stream is unset, locked or has no stride, or when the vertices run past
  // its end. `vertices` <= 0 passes the range check (nothing is read).
  const Buffer* StreamForDraw(uint32_t startVertex, int32_t vertices) const;
  // A draw from caller memory: the shared checks plus vertices and a stride; the stream source
  // is unset afterwards, as Direct3D 9 does.
  bool UserDrawAllowed(PrimitiveKind kind, const void* vertices, uint32_t stride);

  // ---- Textures ---------------------------------------------------------------------------
  TextureHandle AddTexture(Texture texture) { return TextureHandle{Add(m_textures, std::move(texture))}; }
  Texture* FindTexture(TextureHandle handle) { return Find(m_textures, handle.id); }
  const Texture* FindTexture(TextureHandle handle) const { return Find(m_textures, handle.id); }
  int32_t TextureCount() const { return static_cast<int32_t>(m_textures.size()); }
  // The texture an upload of `rect` into `level` writes, with that level's size; null for an
  // unknown texture, no pixels, a level out of range or a rectangle outside the level.
  Texture* TextureToUpdate(TextureHandle handle, int32_t level, const DeviceRect& rect, const void* pixels,
                           int32_t& levelWidth, int32_t& levelHeight);
  // False (logged) for a stage out of range or an unknown texture; none unbinds.
  bool SetTexture(uint32_t stage, TextureHandle handle);
  TextureHandle StageTexture(uint32_t stage) const {
    return stage < DeviceMaxStages ? m_stageTextures[stage] : TextureHandle{};
  }
  // Frees the texture and its level surface; stages and targets holding them are unbound.
  void ReleaseTexture(TextureHandle handle);
  // The level-0 surface, made on first request; none for an unknown texture or another level.
  SurfaceHandle LevelSurface(TextureHandle handle, int32_t level);

  // ---- Surfaces ---------------------------------------------------------------------------
  SurfaceHandle AddSurface(Surface surface) { return SurfaceHandle{Add(m_surfaces, std::move(surface))}; }
  Surface* FindSurface(SurfaceHandle handle) { return Find(m_surfaces, handle.id); }
  const Surface* FindSurface(SurfaceHandle handle) const { return Find(m_surfaces, handle.id); }
  // The caller's own surfaces only: the back buffer, its depth buffer and texture levels stay.
  void ReleaseSurface(SurfaceHandle handle);
  // Drops the back buffer and its depth buffer (a reset makes new ones).
  void DropBackBuffer();
  // Installs a new back buffer (and depth buffer, none when the device has none): target 0,
  // the depth-stencil surface and a viewport over the whole buffer.
  void InstallBackBuffer(SurfaceHandle back, SurfaceHandle depth);
  SurfaceHandle BackBuffer() const { return SurfaceHandle{m_backBuffer}; }
  DeviceResult SetRenderTarget(uint32_t index, SurfaceHandle handle);
  SurfaceHandle RenderTarget(uint32_t index) const {
    return index < m_renderTargets.size() ? SurfaceHandle{m_renderTargets[index]} : SurfaceHandle{};
  }
  const std::array<uint32_t, DeviceRules::kMaxRenderTargets>& RenderTargets() const { return m_renderTargets; }
  // A depth-stencil surface, or none.
  DeviceResult SetDepthStencil(SurfaceHandle handle);
  SurfaceHandle DepthStencil() const { return SurfaceHandle{m_depthStencil}; }
  bool SurfaceSize(SurfaceHandle handle, int32_t& width, int32_t& height) const;
  // A copy between two different colour surfaces with both rectangles inside them.
  bool CopyAllowed(SurfaceHandle source, const DeviceRect& sourceRect, SurfaceHandle dest,
                   const DeviceRect& destRect) const;
  // A read of a rectangle inside a colour surface into caller memory.
  bool ReadAllowed(SurfaceHandle handle, const DeviceRect& rect, const void* out) const;

  // ---- Viewport and bindings --------------------------------------------------------------
  const DeviceViewport& Viewport() const { return m_viewport; }
  void SetViewport(const DeviceViewport& viewport) { m_viewport = viewport; }
  // Unbinds the stage textures, the vertex layout and the stream (a device reset).
  void ResetBindings();

 private:
  template <class Record>
  uint32_t Add(std::unordered_map<uint32_t, Record>& map, Record record) {
    const uint32_t id = m_nextId++;
    map.emplace(id, std::move(record));
    return id;
  }
  template <class Record>
  static Record* Find(std::unordered_map<uint32_t, Record>& map, uint32_t id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
  }
  template <class Record>
  static const Record* Find(const std::unordered_map<uint32_t, Record>& map, uint32_t id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
  }
  // Frees a surface and unbinds it wherever it is bound.
  void ForgetSurface(uint32_t id);

  IDeviceResourceOwner<Native>& m_owner;
  int32_t m_maxRenderTargets;
  uint32_t m_nextId = 1;  // one counter for every kind: a handle is never reused
  std::unordered_map<uint32_t, Buffer> m_buffers;
  std::unordered_map<uint32_t, Texture> m_textures;
  std::unordered_map<uint32_t, Surface> m_surfaces;
  std::unordered_map<uint32_t, Declaration> m_declarations;

  uint32_t m_backBuffer = 0;
  uint32_t m_autoDepth = 0;
  std::array<uint32_t, DeviceRules::kMaxRenderTargets> m_renderTargets{};
  uint32_t m_depthStencil = 0;
  DeviceViewport m_viewport;
  std::array<TextureHandle, DeviceMaxStages> m_stageTextures{};
  uint32_t m_fvf = 0;
  DeclarationHandle m_declaration;
  StreamSource m_stream;
};

// ---- Implementation -----------------------------------------------------------------------

template <class Native>
void CDeviceResources<Native>::FreeAll() {
  for (auto& [id, buffer] : m_buffers) m_owner.FreeBuffer(buffer);
  for (auto& [id, texture] : m_textures) m_owner.FreeTexture(texture);
  for (auto& [id, surface] : m_surfaces) m_owner.FreeSurface(id, surface);
  m_buffers.clear();
  m_textures.clear();
  m_surfaces.clear();
  m_declarations.clear();
  m_backBuffer = m_autoDepth = m_depthStencil = 0;
  m_renderTargets.fill(0);
  ResetBindings();
}

template <class Native>
typename CDeviceResources<Native>::Buffer* CDeviceResources<Native>::BufferToLock(VertexBufferHandle handle,
                                                                                  uint32_t offset, uint32_t& bytes) {
  Buffer* const buffer = FindBuffer(handle);
  if (!buffer) {
    DeviceRules::SayUnknownBufferLock(handle);
    return nullptr;
  }
  if (bytes == 0 && offset <= buffer->bytes) bytes = buffer->bytes - offset;
  if (buffer->locked || bytes == 0 || static_cast<uint64_t>(offset) + bytes > buffer->bytes) {
    DeviceRules::SayLockRefused(handle, bytes, offset);
    return nullptr;
  }
  return buffer;
}

template <class Native>
typename CDeviceResources<Native>::Buffer* CDeviceResources<Native>::BufferToUnlock(VertexBufferHandle handle) {
  Buffer* const buffer = FindBuffer(handle);
  if (!buffer || !buffer->locked) return nullptr;
  buffer->locked = false;
  return buffer;
}

template <class Native>
void CDeviceResources<Native>::ReleaseBuffer(VertexBufferHandle handle) {
  auto it = m_buffers.find(handle.id);
  if (it == m_buffers.end()) return;
  m_owner.FreeBuffer(it->second);
  m_buffers.erase(it);
  if (m_stream.buffer == handle) ClearStream();
}

template <class Native>
bool CDeviceResources<Native>::SetStreamSource(VertexBufferHandle handle, uint32_t offset, uint32_t stride) {
  if (handle && !FindBuffer(handle)) {
    DeviceRules::SayUnknownStreamBuffer(handle);
    return false;
  }
  m_stream = StreamSource{handle, offset, stride};
  return true;
}

template <class Native>
bool CDeviceResources<Native>::SetFVF(uint32_t fvf) {
  if (fvf & ~FVF_KnownBits) {
    DeviceRules::SayUnknownFVF(fvf);
    return false;
  }
  m_fvf = fvf;
  if (fvf) m_declaration = {};
  return true;
}

template <class Native>
DeclarationHandle CDeviceResources<Native>::AddDeclaration(std::span<const DeviceVertexElement> elements) {
  if (elements.empty()) return {};
  for (const DeviceVertexElement& e : elements) {
    if (e.type >= DeclType::Count || e.usage >= DeclUsage::Count) return {};
  }
  return DeclarationHandle{Add(m_declarations, Declaration(elements.begin(), elements.end()))};
}

template <class Native>
bool CDeviceResources<Native>::SetDeclaration(DeclarationHandle handle) {
  if (handle && !FindDeclaration(handle)) {
    DeviceRules::SayUnknownDeclaration(handle);
    return false;
  }
  m_declaration = handle;
  return true;
}

template <class Native>
void CDeviceResources<Native>::ReleaseDeclaration(DeclarationHandle handle) {
  m_declarations.erase(handle.id);
  if (m_declaration == handle) m_declaration = {};
}

template <class Native>
uint32_t CDeviceResources<Native>::LayoutStride() const {
  if (m_fvf) return FVF_Stride(m_fvf);
  const Declaration* const declaration = FindDeclaration(m_declaration);
  if (!declaration) return 0;
  uint32_t stride = 0;
  for (const DeviceVertexElement& e : *declaration) stride = std::max(stride, e.offset + DeclType_Size(e.type));
  return stride;
}

template <class Native>
bool CDeviceResources<Native>::DrawAllowed(PrimitiveKind kind, const char* what) const {
  if (!DeviceRules::PrimitiveKindOk(kind, what)) return false;
  if (m_fvf == 0 && !FindDeclaration(m_declaration)) {
    DeviceRules::SayNoLayout(what);
    return false;
  }
  return true;
}

template <class Native>
const typename CDeviceResources<Native>::Buffer* CDeviceResources<Native>::StreamForDraw(uint32_t startVertex,
                                                                                         int32_t vertices) const {
  const Buffer* const buffer = FindBuffer(m_stream.buffer);
  if (!buffer || buffer->locked || m_stream.stride == 0) {
    DeviceRules::SayStreamMissing(m_stream.buffer.id);
    return nullptr;
  }
  if (vertices <= 0) return buffer;
  const uint64_t end =
      m_stream.offset + (static_cast<uint64_t>(startVertex) + static_cast<uint64_t>(vertices)) * m_stream.stride;
  if (end > buffer->bytes) {
    DeviceRules::SayStreamTooShort(vertices, startVertex);
    return nullptr;
  }
  return buffer;
}

template <class Native>
bool CDeviceResources<Native>::UserDrawAllowed(PrimitiveKind kind, const void* vertices, uint32_t stride) {
  if (!DrawAllowed(kind, "DrawPrimitiveUP")) return false;
  if (!vertices || stride == 0) return false;
  ClearStream();
  return true;
}

template <class Native>
typename CDeviceResources<Native>::Texture* CDeviceResources<Native>::TextureToUpdate(
    TextureHandle handle, int32_t level, const DeviceRect& rect, const void* pixels, int32_t& levelWidth,
    int32_t& levelHeight) {
  Texture* const texture = FindTexture(handle);
  if (!texture || !pixels || level < 0 || level >= texture->levels) return nullptr;
  levelWidth = DeviceRules::LevelSide(texture->width, level);
  levelHeight = DeviceRules::LevelSide(texture->height, level);
  return DeviceRules::RectInside(rect, levelWidth, levelHeight) ? texture : nullptr;
}

template <class Native>
bool CDeviceResources<Native>::SetTexture(uint32_t stage, TextureHandle handle) {
  if (stage >= DeviceMaxStages) {
    DeviceRules::SayStageOutOfRange(stage);
    return false;
  }
  if (handle && !FindTexture(handle)) {
    DeviceRules::SayUnknownTexture(handle);
    return false;
  }
  m_stageTextures[stage] = handle;
  return true;
}

template <class Native>
void CDeviceResources<Native>::ReleaseTexture(TextureHandle handle) {
  auto it = m_textures.find(handle.id);
  if (it == m_textures.end()) return;
  if (it->second.surface) ForgetSurface(it->second.surface);
  m_owner.FreeTexture(it->second);
  m_textures.erase(it);
  for (TextureHandle& bound : m_stageTextures) {
    if (bound == handle) bound = {};
  }
}

template <class Native>
SurfaceHandle CDeviceResources<Native>::LevelSurface(TextureHandle handle, int32_t level) {
  Texture* const texture = FindTexture(handle);
  if (!texture || level != 0) return {};
  if (!texture->surface) {
    Surface surface;
    surface.kind = DeviceSurfaceKind::TextureLevel;
    surface.width = texture->width;
    surface.height = texture->height;
    surface.texture = handle.id;
    surface.format = texture->format;
    texture->surface = Add(m_surfaces, std::move(surface));
  }
  return SurfaceHandle{texture->surface};
}

template <class Native>
void CDeviceResources<Native>::ReleaseSurface(SurfaceHandle handle) {
  const Surface* const surface = FindSurface(handle);
  if (!surface || handle.id == m_backBuffer || handle.id == m_autoDepth ||
      surface->kind == DeviceSurfaceKind::TextureLevel) {
    return;
  }
  ForgetSurface(handle.id);
}

template <class Native>
void CDeviceResources<Native>::ForgetSurface(uint32_t id) {
  auto it = m_surfaces.find(id);
  if (it != m_surfaces.end()) {
    m_owner.FreeSurface(id, it->second);
    m_surfaces.erase(it);
  }
  for (uint32_t& target : m_renderTargets) {
    if (target == id) target = 0;
  }
  if (m_depthStencil == id) m_depthStencil = 0;
}

template <class Native>
void CDeviceResources<Native>::DropBackBuffer() {
  if (m_backBuffer) ForgetSurface(m_backBuffer);
  if (m_autoDepth) ForgetSurface(m_autoDepth);
  m_backBuffer = m_autoDepth = 0;
}

template <class Native>
void CDeviceResources<Native>::InstallBackBuffer(SurfaceHandle back, SurfaceHandle depth) {
  m_backBuffer = back.id;
  m_autoDepth = depth.id;
  m_renderTargets.fill(0);
  m_renderTargets[0] = m_backBuffer;
  m_depthStencil = m_autoDepth;
  const Surface* const surface = FindSurface(back);
  m_viewport = DeviceViewport{0, 0, surface ? surface->width : 0, surface ? surface->height : 0, 0.0f, 1.0f};
}

template <class Native>
DeviceResult CDeviceResources<Native>::SetRenderTarget(uint32_t index, SurfaceHandle handle) {
  if (index >= static_cast<uint32_t>(m_maxRenderTargets)) return DeviceResult::InvalidCall;
  if (!handle) {
    if (index == 0) return DeviceResult::InvalidCall;
    m_renderTargets[index] = 0;
    return DeviceResult::Ok;
  }
  const Surface* const surface = FindSurface(handle);
  if (!surface || !surface->IsColour()) return DeviceResult::InvalidCall;
  m_renderTargets[index] = handle.id;
  // Direct3D 9 sets the viewport to the whole new target 0.
  if (index == 0) m_viewport = DeviceViewport{0, 0, surface->width, surface->height, 0.0f, 1.0f};
  return DeviceResult::Ok;
}

template <class Native>
DeviceResult CDeviceResources<Native>::SetDepthStencil(SurfaceHandle handle) {
  if (handle) {
    const Surface* const surface = FindSurface(handle);
    if (!surface || surface->kind != DeviceSurfaceKind::DepthStencil) return DeviceResult::InvalidCall;
  }
  m_depthStencil = handle.id;
  return DeviceResult::Ok;
}

template <class Native>
bool CDeviceResources<Native>::SurfaceSize(SurfaceHandle handle, int32_t& width, int32_t& height) const {
  const Surface* const surface = FindSurface(handle);
  if (!surface) return false;
  width = surface->width;
  height = surface->height;
  return true;
}

template <class Native>
bool CDeviceResources<Native>::CopyAllowed(SurfaceHandle source, const DeviceRect& sourceRect, SurfaceHandle dest,
                                           const DeviceRect& destRect) const {
  const Surface* const from = FindSurface(source);
  const Surface* const to = FindSurface(dest);
  return from && to && source.id != dest.id && from->IsColour() && to->IsColour() &&
         DeviceRules::RectInside(sourceRect, from->width, from->height) &&
         DeviceRules::RectInside(destRect, to->width, to->height);
}

template <class Native>
bool CDeviceResources<Native>::ReadAllowed(SurfaceHandle handle, const DeviceRect& rect, const void* out) const {
  const Surface* const surface = FindSurface(handle);
  return surface && out && surface->IsColour() && DeviceRules::RectInside(rect, surface->width, surface->height);
}

template <class Native>
void CDeviceResources<Native>::ResetBindings() {
  m_stageTextures.fill(TextureHandle{});
  m_fvf = 0;
  m_declaration = {};
  ClearStream();
}
