#pragma once
// A device that keeps every resource in ordinary memory and draws nothing: the shared core of
// the null and recording backends. Its handles, bindings and refusals are the resource table
// every device shares (DeviceResources.h), so it refuses what the GL device refuses; it tracks
// the current states and counts every call; clear, texture uploads, stretch
// copies and read-back act on the memory pixels, so read-back paths can be tested without a
// GPU. Draws rasterise nothing.
#include <array>
#include <cstdint>
#include <vector>

#include "host/gpu/Device.h"
#include "host/gpu/DeviceResources.h"

// Every device call, for counting.
enum class DeviceCall : uint32_t {
  TestCooperativeLevel,
  Reset,
  BeginScene,
  EndScene,
  Present,
  Clear,
  SetRenderState,
  SetSamplerState,
  SetTextureStageState,
  SetTransform,
  SetViewport,
  SetFVF,
  CreateVertexDeclaration,
  SetVertexDeclaration,
  ReleaseVertexDeclaration,
  CreateVertexBuffer,
  LockVertexBuffer,
  UnlockVertexBuffer,
  ReleaseVertexBuffer,
  SetStreamSource,
  DrawPrimitive,
  DrawPrimitiveUP,
  CreateTexture,
  UpdateTexture,
  SetTexture,
  ReleaseTexture,
  GetBackBuffer,
  GetSurfaceLevel,
  CreateRenderTarget,
  CreateDepthStencilSurface,
  ReleaseSurface,
  SetRenderTarget,
  GetRenderTarget,
  SetDepthStencilSurface,
  GetDepthStencilSurface,
  StretchRect,
  ReadPixels,
  Count
};
extern const char* const g_DeviceCallNames[static_cast<size_t>(DeviceCall::Count)];

// Colour pixels last filled whole with one colour (a clear of all of them, or a copy over all of
// them from such pixels) keep only that colour until they are needed: the device draws nothing,
// so a frame's clears and copies of frame-sized surfaces would otherwise write megabytes that
// nobody reads.
struct MemoryFill {
  bool uniform = false;  // the pixels are stale and all read as colour
  uint32_t colour = 0;
};

// A colour surface that owns its pixels (the back buffer, render targets).
struct MemorySurfacePixels {
  std::vector<uint32_t> pixels;  // width * height once needed
  MemoryFill fill{true, 0};      // black until first needed
};

// A texture's levels, rows packed; level 0 of an A8R8G8B8 texture can be one colour. A level is
// made as it is filled: it holds its top rows as far as uploads of whole rows have reached in
// order from the top, and the rows below are zero bytes until the level is needed whole. So an
// upload of the whole level, in one piece or in strips from the top, writes each byte once.
struct MemoryTextureLevels {
  std::vector<std::vector<uint8_t>> levels;  // shorter than levelBytes: the rows below are zero
  std::vector<size_t> levelBytes;            // each level's whole size
  MemoryFill fill;
};

// What a memory device keeps of its own in each resource record.
struct MemoryNative {
  using Buffer = std::vector<uint8_t>;  // the buffer's bytes
  using Texture = MemoryTextureLevels;
  using Surface = MemorySurfacePixels;
};

class CMemoryDevice : public IDevice, private IDeviceResourceOwner<MemoryNative> {
 public:
  CMemoryDevice(const char* backendName, const DevicePresentParams& params, const DeviceCaps& caps);
  ~CMemoryDevice() override;

  // --- for tests and benchmarks ---------------------------------------------------------
  uint64_t CallCount(DeviceCall call) const { return m_counts[static_cast<size_t>(call)]; }
  void ResetCallCounts() { m_counts.fill(0); }
  // What TestCooperativeLevel answers next (a lost device stays lost until Reset).
  void SimulateCooperativeLevel(DeviceResult result) { m_cooperative = result; }
  // The next Reset fails with this result (Ok: resets succeed again).
  void SimulateResetFailure(DeviceResult result) { m_resetFailure = result; }

  uint32_t CurrentRenderState(DeviceRenderState state) const { return m_renderStates[static_cast<size_t>(state)]; }
  uint32_t CurrentSamplerState(uint32_t stage, DeviceSamplerState state) const;
  uint32_t CurrentStageState(DeviceStageState state) const { return m_stageStates[static_cast<size_t>(state)]; }
  TextureHandle CurrentTexture(uint32_t stage) const { return m_resources.StageTexture(stage); }
  const float* CurrentTransform(DeviceTransform which) const { return m_transforms[static_cast<size_t>(which)].data(); }
  const DeviceViewport& CurrentViewport() const { return m_resources.Viewport(); }
  uint32_t CurrentFVF() const { return m_resources.FVF(); }
  DeclarationHandle CurrentDeclaration() const { return m_resources.CurrentDeclaration(); }
  // The elements of a declaration; null for an unknown handle.
  const std::vector<DeviceVertexElement>* Declaration(DeclarationHandle declaration) const {
    return m_resources.FindDeclaration(declaration);
  }
  bool InScene() const { return m_inScene; }
  int32_t LiveTextureCount() const { return m_resources.TextureCount(); }
  int32_t LiveVertexBufferCount() const { return m_resources.BufferCount(); }
  bool IsLocked(VertexBufferHandle buffer) const;
  // Texture size and format; false for an unknown handle.
  bool TextureInfo(TextureHandle texture, int32_t& width, int32_t& height, DeviceFormat& format) const;
  // The stored bytes of one level (rows packed, whole blocks for compressed formats); null for
  // an unknown handle or level.
  const std::vector<uint8_t>* TextureLevelBytes(TextureHandle texture, int32_t level);

  // --- IDevice ----------------------------------------------------------------------------
  const char* BackendName() const override { return m_backendName; }
  const DeviceCaps& Caps() const override { return m_caps; }
  DeviceResult TestCooperativeLevel() override;
  DeviceResult Reset(const DevicePresentParams& params) override;
  const DevicePresentParams& PresentParams() const override { return m_params; }
  DeviceResult BeginScene() override;
  DeviceResult EndScene() override;
  DeviceResult Present() override;
  DeviceResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
  void SetRenderState(DeviceRenderState state, uint32_t value) override;
  void SetSamplerState(uint32_t stage, DeviceSamplerState state, uint32_t value) override;
  void SetTextureStageState(uint32_t stage, DeviceStageState state, uint32_t value) override;
  void SetTransform(DeviceTransform which, const float matrix[16]) override;
  void SetViewport(const DeviceViewport& viewport) override;
  void SetFVF(uint32_t fvf) override;
  DeclarationHandle CreateVertexDeclaration(std::span<const DeviceVertexElement> elements) override;
  void SetVertexDeclaration(DeclarationHandle declaration) override;
  void ReleaseVertexDeclaration(DeclarationHandle declaration) override;
  VertexBufferHandle CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t pool) override;
  void* LockVertexBuffer(VertexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint32_t flags) override;
  DeviceResult UnlockVertexBuffer(VertexBufferHandle buffer) override;
  void ReleaseVertexBuffer(VertexBufferHandle buffer) override;
  void SetStreamSource(VertexBufferHandle buffer, uint32_t offsetBytes, uint32_t stride) override;
  DeviceResult DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) override;
  DeviceResult DrawPrimitiveUP(PrimitiveKind kind, uint32_t primitiveCount, const void* vertices,
                               uint32_t stride) override;
  TextureHandle CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage, DeviceFormat format,
                              uint32_t pool) override;
  DeviceResult UpdateTexture(TextureHandle texture, int32_t level, const DeviceRect& rect, const void* pixels,
                             int32_t pitch) override;
  void SetTexture(uint32_t stage, TextureHandle texture) override;
  void ReleaseTexture(TextureHandle texture) override;
  SurfaceHandle GetBackBuffer() override;
  SurfaceHandle GetSurfaceLevel(TextureHandle texture, int32_t level) override;
  SurfaceHandle CreateRenderTarget(int32_t width, int32_t height, int32_t multisampleType) override;
  SurfaceHandle CreateDepthStencilSurface(int32_t width, int32_t height, DeviceFormat format,
                                          int32_t multisampleType) override;
  void ReleaseSurface(SurfaceHandle surface) override;
  DeviceResult SetRenderTarget(uint32_t index, SurfaceHandle surface) override;
  SurfaceHandle GetRenderTarget(uint32_t index) override;
  DeviceResult SetDepthStencilSurface(SurfaceHandle surface) override;
  SurfaceHandle GetDepthStencilSurface() override;
  DeviceResult StretchRect(SurfaceHandle source, const DeviceRect& sourceRect, SurfaceHandle dest,
                           const DeviceRect& destRect, uint32_t filter) override;
  DeviceResult ReadPixels(SurfaceHandle surface, const DeviceRect& rect, uint32_t* out) override;
  bool SurfaceSize(SurfaceHandle surface, int32_t& width, int32_t& height) const override;

 protected:
  using Resources = CDeviceResources<MemoryNative>;
  // The bytes a draw of `vertexCount` vertices from `startVertex` reads from stream 0, or
  // empty when the stream is not set or too short.
  std::span<const uint8_t> StreamBytes(uint32_t startVertex, uint32_t vertexCount) const;
  uint32_t LayoutStride() const { return m_resources.LayoutStride(); }
  VertexBufferHandle StreamBuffer() const { return m_resources.Stream().buffer; }
  uint32_t StreamOffset() const { return m_resources.Stream().offset; }
  uint32_t StreamStride() const { return m_resources.Stream().stride; }
  void Count(DeviceCall call) { ++m_counts[static_cast<size_t>(call)]; }

 private:
  // Memory needs no freeing beyond the records' own.
  void FreeBuffer(Resources::Buffer&) override {}
  void FreeTexture(Resources::Texture&) override {}
  void FreeSurface(uint32_t, Resources::Surface&) override {}

  // Colour pixels of a surface (A8R8G8B8), null when it has none; a uniform surface's pixels are
  // filled in first.
  uint32_t* SurfacePixels(SurfaceHandle handle);
  // The one-colour record of a colour surface's pixels (its own, or its texture's level 0 when
  // A8R8G8B8); null when it has none.
  MemoryFill* FillOf(SurfaceHandle handle);
  // The colour of a surface whose pixels are one colour; null otherwise.
  const uint32_t* UniformColour(SurfaceHandle handle);
  // Makes a surface's pixels one colour, if rect covers them whole; false otherwise.
  bool FillWhole(SurfaceHandle handle, const DeviceRect& rect, uint32_t colour);
  // Makes every level that is not made yet, and writes a one-colour texture's level 0 out in full.
  static void MakeLevelsWhole(MemoryTextureLevels& texture);
  // A colour surface that owns its pixels (the back buffer, render targets).
  SurfaceHandle MakePixelSurface(DeviceSurfaceKind kind, int32_t width, int32_t height);
  void ResetStates();
  void MakeBackBuffer();

  const char* m_backendName;
  DevicePresentParams m_params;
  DeviceCaps m_caps;
  DeviceResult m_cooperative = DeviceResult::Ok;
  DeviceResult m_resetFailure = DeviceResult::Ok;
  bool m_inScene = false;
  std::array<uint64_t, static_cast<size_t>(DeviceCall::Count)> m_counts{};

  std::array<uint32_t, static_cast<size_t>(DeviceRenderState::Count)> m_renderStates{};
  std::array<uint32_t, DeviceMaxStages* static_cast<size_t>(DeviceSamplerState::Count)> m_samplerStates{};
  std::array<uint32_t, static_cast<size_t>(DeviceStageState::Count)> m_stageStates{};
  std::array<std::array<float, 16>, static_cast<size_t>(DeviceTransform::Count)> m_transforms{};
  Resources m_resources;
};

// A graphics system whose devices live in memory; `makeDevice` builds the device kind.
class CMemoryGraphicsSystem : public IGraphicsSystem {
 public:
  // One 1920x1080 60 Hz hardware adapter with a few 32-bit modes, until a test sets others.
  CMemoryGraphicsSystem();
  void SetAdapters(std::vector<DeviceAdapterInfo> adapters, std::vector<std::vector<DeviceDisplayMode>> modes);
  // Creation fails with this result for the next `count` attempts (tests of the fallbacks).
  void SimulateCreateFailures(int32_t count, DeviceResult result) {
    m_failCount = count;
    m_failResult = result;
  }
  void SetCaps(const DeviceCaps& caps) { m_caps = caps; }
  // Parameters and behaviour of every creation attempt, in order.
  struct CreateAttempt {
    DevicePresentParams params;
    uint32_t behaviour;
    bool succeeded;
  };
  const std::vector<CreateAttempt>& CreateAttempts() const { return m_attempts; }

  int32_t AdapterCount() override { return static_cast<int32_t>(m_adapters.size()); }
  bool AdapterInfo(int32_t ordinal, DeviceAdapterInfo& info) override;
  int32_t ModeCount(int32_t ordinal) override;
  bool Mode(int32_t ordinal, int32_t index, DeviceDisplayMode& mode) override;
  bool MultisampleSupported(int32_t ordinal, int32_t type) override;
  std::unique_ptr<IDevice> CreateDevice(void* nativeWindow, const DevicePresentParams& params, uint32_t behaviour,
                                        DeviceResult& result) override;

 protected:
  virtual std::unique_ptr<IDevice> MakeDevice(const DevicePresentParams& params, const DeviceCaps& caps) = 0;

 private:
  std::vector<DeviceAdapterInfo> m_adapters;
  std::vector<std::vector<DeviceDisplayMode>> m_modes;
  DeviceCaps m_caps;
  int32_t m_failCount = 0;
  DeviceResult m_failResult = DeviceResult::NotAvailable;
  std::vector<CreateAttempt> m_attempts;
};
