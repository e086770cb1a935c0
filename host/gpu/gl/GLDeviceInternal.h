#pragma once
// The OpenGL 3.3 core device, shared by the files that build it: GLDevice.cpp (creation, the
// graphics system), GLDeviceFrame.cpp (frame and state: scene, present, clear, render and
// sampler states, transforms, the fixed-function uniforms), GLDeviceTargets.cpp (textures,
// surfaces, render targets and their framebuffers, copies and read-back) and GLDeviceDraw.cpp
// (vertex layouts, vertex buffers and draws). For these files only.
//
// The device draws into its own colour and depth-stencil buffers in Direct3D's conventions and
// shows them on an SDL window made for OpenGL use (or draws offscreen when given no window).
// Handles, bindings and refusals are kept by the shared resource table (DeviceResources.h);
// each record carries its GL name.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "host/gpu/Device.h"
#include "host/gpu/DeviceResources.h"
#include "host/gpu/gl/GLShaders.h"
#include "host/gpu/gl/GLState.h"

// What GL_SetRasterDiscard last asked (every device follows it at its next draw or clear).
extern bool g_glRasterDiscard;

// A vertex buffer: a GL buffer, or for a dynamic one the memory its locks write into. A dynamic
// buffer's vertices reach the GPU through the stream ring at each draw, in the form the draw
// is cheapest in (quads as four vertices and six indices), so its locks never map GL memory.
struct GLVertexBuffer {
  GLuint name = 0;  // 0 for a dynamic buffer
  std::vector<uint8_t> memory;
};

// The GL names a resource record carries: the buffer, the texture, the surface's renderbuffer
// (0 for a texture level, which draws into its texture).
struct GLNative {
  using Buffer = GLVertexBuffer;
  using Texture = GLuint;
  using Surface = GLuint;
};

class CGLDevice final : public IDevice, private IDeviceResourceOwner<GLNative> {
 public:
  CGLDevice(SDL_Window* window, bool ownsWindow, SDL_GLContext context, const DevicePresentParams& params);
  ~CGLDevice() override;

  // Sets up the GL objects of a new device; false with the reason logged.
  bool Start();
  CGLState& GL() { return m_gl; }
  // GL_MAX_SAMPLES of the last device started (4 before any); the graphics system answers
  // multisample questions with it.
  static int MaxSamplesSeen();

  // --- IDevice: frame and state (GLDeviceFrame.cpp) ----------------------------------------
  const char* BackendName() const override { return "gl"; }
  const DeviceCaps& Caps() const override { return m_caps; }
  // An OpenGL context is not lost the way a Direct3D 9 device is.
  DeviceResult TestCooperativeLevel() override { return DeviceResult::Ok; }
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
  void SetViewport(const DeviceViewport& viewport) override { m_resources.SetViewport(viewport); }

  // --- IDevice: vertex layouts, buffers and draws (GLDeviceDraw.cpp) -----------------------
  void SetFVF(uint32_t fvf) override { m_resources.SetFVF(fvf); }
  DeclarationHandle CreateVertexDeclaration(std::span<const DeviceVertexElement> elements) override {
    return m_resources.AddDeclaration(elements);
  }
  void SetVertexDeclaration(DeclarationHandle declaration) override { m_resources.SetDeclaration(declaration); }
  void ReleaseVertexDeclaration(DeclarationHandle declaration) override { m_resources.ReleaseDeclaration(declaration); }
  VertexBufferHandle CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t pool) override;
  void* LockVertexBuffer(VertexBufferHandle buffer, uint32_t offset, uint32_t bytes, uint32_t flags) override;
  DeviceResult UnlockVertexBuffer(VertexBufferHandle buffer) override;
  void ReleaseVertexBuffer(VertexBufferHandle buffer) override { m_resources.ReleaseBuffer(buffer); }
  void SetStreamSource(VertexBufferHandle buffer, uint32_t offsetBytes, uint32_t stride) override {
    m_resources.SetStreamSource(buffer, offsetBytes, stride);
  }
  DeviceResult DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) override;
  DeviceResult DrawPrimitiveUP(PrimitiveKind kind, uint32_t primitiveCount, const void* vertices,
                               uint32_t stride) override;

  // --- IDevice: textures and targets (GLDeviceTargets.cpp) ---------------------------------
  TextureHandle CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage, DeviceFormat format,
                              uint32_t pool) override;
  DeviceResult UpdateTexture(TextureHandle texture, int32_t level, const DeviceRect& rect, const void* pixels,
                             int32_t pitch) override;
  void SetTexture(uint32_t stage, TextureHandle texture) override { m_resources.SetTexture(stage, texture); }
  void ReleaseTexture(TextureHandle texture) override { m_resources.ReleaseTexture(texture); }
  SurfaceHandle GetBackBuffer() override { return m_resources.BackBuffer(); }
  SurfaceHandle GetSurfaceLevel(TextureHandle texture, int32_t level) override {
    return m_resources.LevelSurface(texture, level);
  }
  SurfaceHandle CreateRenderTarget(int32_t width, int32_t height, int32_t multisampleType) override;
  SurfaceHandle CreateDepthStencilSurface(int32_t width, int32_t height, DeviceFormat format,
                                          int32_t multisampleType) override;
  void ReleaseSurface(SurfaceHandle surface) override { m_resources.ReleaseSurface(surface); }
  DeviceResult SetRenderTarget(uint32_t index, SurfaceHandle surface) override {
    return m_resources.SetRenderTarget(index, surface);
  }
  SurfaceHandle GetRenderTarget(uint32_t index) override { return m_resources.RenderTarget(index); }
  DeviceResult SetDepthStencilSurface(SurfaceHandle surface) override { return m_resources.SetDepthStencil(surface); }
  SurfaceHandle GetDepthStencilSurface() override { return m_resources.DepthStencil(); }
  DeviceResult StretchRect(SurfaceHandle source, const DeviceRect& sourceRect, SurfaceHandle dest,
                           const DeviceRect& destRect, uint32_t filter) override;
  DeviceResult ReadPixels(SurfaceHandle surface, const DeviceRect& rect, uint32_t* out) override;
  bool SurfaceSize(SurfaceHandle surface, int32_t& width, int32_t& height) const override {
    return m_resources.SurfaceSize(surface, width, height);
  }

  // --- IDevice: script programs (GLPrograms.cpp) -------------------------------------------
  void SetMaterial(const DeviceMaterial& material) override { m_material = material; }
  void SetLight(uint32_t index, const DeviceLight& light) override { m_lights[index & 7] = light; }
  void LightEnable(uint32_t index, bool on) override { m_lightOn[index & 7] = on; }
  void SetAmbient(uint32_t colour) override { m_ambient = colour; }
  DeviceProgramResult CreateProgram(const char* vertexText, const char* fragmentText) override;
  void ReleaseProgram(ProgramHandle program) override;
  void SetProgram(ProgramHandle program) override;
  std::vector<DeviceUniform> ProgramUniforms(ProgramHandle program) const override;
  void SetProgramRegisters(uint32_t uniform, const void* registers, uint32_t count, bool integers) override;

 private:
  using Resources = CDeviceResources<GLNative>;

  // A script program: its GL name, its uniform table and, row for row, GL's view of each.
  struct ScriptProgram {
    GLuint id = 0;
    std::vector<DeviceUniform> table;
    std::vector<CGLState::ActiveUniform> active;
    GLint pixelShift = -1;  // the device's own uniform of the wrapped vertex main
  };
  const ScriptProgram* CurrentScriptProgram() const;
  void UseScriptProgram(const ScriptProgram& program);
  static constexpr int kUploadUnit = CGLState::kUnits - 1;  // uploads bind here, away from the stages

  // --- resource owner (GLDeviceTargets.cpp, GLDeviceDraw.cpp) ---
  void FreeBuffer(Resources::Buffer& buffer) override;
  void FreeTexture(Resources::Texture& texture) override;
  void FreeSurface(uint32_t id, Resources::Surface& surface) override;

  // --- frame and state ---
  void ResetStates();
  void ApplySwapInterval();
  uint32_t State(DeviceRenderState state) const { return m_renderStates[static_cast<size_t>(state)]; }
  void ApplyRenderStates();
  void UpdateUniforms(CGLProgram& program);
  // The common case the state asks for, if any: the stage-0 texture times the diffuse colour,
  // or the diffuse colour alone (the same combine with no texture, whose texel is white).
  GLFixedFragment FixedFragment() const;

  // --- targets ---
  int32_t SamplesFor(int32_t multisampleType) const;
  SurfaceHandle MakeRenderbufferSurface(DeviceSurfaceKind kind, int32_t width, int32_t height, DeviceFormat format,
                                        int32_t multisampleType);
  // A new depth-stencil surface's stencil cleared to 0.
  void ClearNewDepthStencil(const Resources::Surface& surface);
  bool MakeBackBuffer();
  void Attach(GLenum target, GLenum attachment, const Resources::Surface& surface);
  // The framebuffer of the current targets, made and checked on first use; false when it is
  // incomplete.
  bool BindTargets();
  // A framebuffer holding only this colour surface (read-back and copies).
  GLuint SurfaceFbo(SurfaceHandle surface);
  // A read framebuffer of the surface's pixels; a multisampled surface is resolved first into
  // a single-sampled buffer of the same size.
  GLuint ReadableFbo(SurfaceHandle surface);

  // --- draws ---
  void SetupAttributes(GLuint buffer, uintptr_t base, GLsizei stride);
  bool PrepareDraw(GLuint buffer, uint32_t offset, uint32_t stride);
  // Room for `bytes` in the stream ring, mapped (unmap it before drawing); `at` is its offset.
  void* MapStream(GLsizeiptr bytes, GLintptr& at);
  // Draws `count` vertices of `kind` from caller memory through the stream ring, a triangle
  // list of quads (each six vertices a, b, c, c, d, a) as four vertices and six indices a quad.
  DeviceResult DrawFromMemory(PrimitiveKind kind, const uint8_t* vertices, int32_t count, uint32_t stride);
  // Quad indices for at least `quads` quads in the element buffer.
  bool EnsureQuadIndices(int64_t quads);

  SDL_Window* m_window;
  bool m_ownsWindow;
  SDL_GLContext m_context;
  DevicePresentParams m_params;
  DeviceCaps m_caps;
  CGLState m_gl;
  CGLProgram m_smooth;
  CGLProgram m_flat;
  CGLProgram m_modulateSmooth;  // texture times diffuse, no alpha test, no fog
  CGLProgram m_modulateFlat;
  CGLProgram m_diffuseSmooth;  // untextured under that combine: the diffuse colour alone
  CGLProgram m_diffuseFlat;
  // Programs of lit drawing, built on its first use (unlit drawing never pays for them).
  CGLProgram m_litSmooth;
  CGLProgram m_litFlat;
  enum class LitPrograms : uint8_t { NotBuilt, Built, Failed } m_litPrograms = LitPrograms::NotBuilt;
  DeviceMaterial m_material;
  DeviceLight m_lights[kDeviceLightCount];
  bool m_lightOn[kDeviceLightCount] = {};
  uint32_t m_ambient = 0;
  // The lit program for this draw, or null: lighting off, or its programs do not build.
  CGLProgram* LitProgram(bool flat);
  GLLights ViewLights() const;
  GLuint m_vao = 0;
  std::array<GLuint, DeviceMaxStages> m_samplers{};
  GLuint m_stream = 0;
  GLuint m_quadIndices = 0;  // 0, 1, 2, 2, 3, 0 for each quad, four vertices on from the last
  int64_t m_quadIndexCount = 0;
  GLsizeiptr m_streamBytes = 0;
  GLintptr m_streamAt = 0;
  int32_t m_maxSamples = 1;
  bool m_hasS3TC = false;
  bool m_inScene = false;

  std::array<uint32_t, static_cast<size_t>(DeviceRenderState::Count)> m_renderStates{};
  std::array<std::array<uint32_t, static_cast<size_t>(DeviceSamplerState::Count)>, DeviceMaxStages> m_samplerStates{};
  std::array<uint32_t, static_cast<size_t>(DeviceStageState::Count)> m_stageStates{};
  float m_transforms[static_cast<size_t>(DeviceTransform::Count)][16] = {};
  float m_worldView[16] = {};
  float m_worldViewProjection[16] = {};
  bool m_transformsDirty = true;
  bool m_statesApplied = false;
  Resources m_resources;
  std::map<uint32_t, ScriptProgram> m_scriptPrograms;
  uint32_t m_nextScriptProgram = 1;
  uint32_t m_scriptProgram = 0;  // none: the fixed-function programs

  using TargetKey = std::array<uint32_t, DeviceRules::kMaxRenderTargets + 1>;  // targets, then depth
  struct TargetFbo {
    GLuint fbo = 0;
    bool complete = false;
  };
  std::map<TargetKey, TargetFbo> m_targetFbos;
  std::unordered_map<uint32_t, GLuint> m_surfaceFbos;
  TargetKey m_boundKey{};
  bool m_targetsBound = false;
  bool m_rasterDiscarded = false;  // GL_RASTERIZER_DISCARD as last sent (GL_SetRasterDiscard)
  bool m_boundComplete = false;
  GLuint m_resolveFbo = 0;
  GLuint m_resolveRenderbuffer = 0;
  int32_t m_resolveWidth = 0, m_resolveHeight = 0;
};
