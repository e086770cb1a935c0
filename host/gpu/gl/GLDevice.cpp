#include "host/gpu/gl/GLDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "Files/Code/Console.h"
#include "host/gpu/gl/GLShaders.h"
#include "host/gpu/gl/GLState.h"
#include "host/window/sdl/SdlWindow.h"

namespace {

// Driver workaround: the GL library stays loaded for the whole process once this backend has
// started. Unloading it (SDL does when its last GL window goes) leaves the driver's start-up
// allocations unreachable, which leak checkers report as leaks on every run.
constexpr bool kKeepDriverLoaded = true;

// Bytes of the ring through which draws from caller memory reach the GPU; it grows when one
// draw needs more.
constexpr GLsizeiptr kStreamBytes = 4 * 1024 * 1024;

int g_maxSamplesSeen = 4;  // the last device's GL_MAX_SAMPLES; answers before any device exists

float BitsToFloat(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

GLenum CompareToGL(uint32_t value) {
  switch (value) {
    case DeviceCompare::Never: return GL_NEVER;
    case DeviceCompare::Less: return GL_LESS;
    case DeviceCompare::Equal: return GL_EQUAL;
    case DeviceCompare::LessEqual: return GL_LEQUAL;
    case DeviceCompare::Greater: return GL_GREATER;
    case DeviceCompare::NotEqual: return GL_NOTEQUAL;
    case DeviceCompare::GreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum BlendToGL(uint32_t value) {
  switch (value) {
    case DeviceBlend::Zero: return GL_ZERO;
    case DeviceBlend::One: return GL_ONE;
    case DeviceBlend::SrcColor: return GL_SRC_COLOR;
    case DeviceBlend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case DeviceBlend::SrcAlpha: return GL_SRC_ALPHA;
    case DeviceBlend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case DeviceBlend::DestAlpha: return GL_DST_ALPHA;
    case DeviceBlend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case DeviceBlend::DestColor: return GL_DST_COLOR;
    case DeviceBlend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case DeviceBlend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case DeviceBlend::BlendFactor: return GL_CONSTANT_COLOR;
    case DeviceBlend::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    // The fixed-function shaders write one colour, so the second source colour is the first.
    case DeviceBlend::SrcColor2: return GL_SRC_COLOR;
    case DeviceBlend::InvSrcColor2: return GL_ONE_MINUS_SRC_COLOR;
    default: return GL_ZERO;
  }
}

GLenum StencilOpToGL(uint32_t value) {
  switch (value) {
    case DeviceStencilOp::Zero: return GL_ZERO;
    case DeviceStencilOp::Replace: return GL_REPLACE;
    case DeviceStencilOp::IncrSat: return GL_INCR;
    case DeviceStencilOp::DecrSat: return GL_DECR;
    case DeviceStencilOp::Invert: return GL_INVERT;
    case DeviceStencilOp::Incr: return GL_INCR_WRAP;
    case DeviceStencilOp::Decr: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum PrimitiveToGL(PrimitiveKind kind) {
  switch (kind) {
    case PrimitiveKind::PointList: return GL_POINTS;
    case PrimitiveKind::LineList: return GL_LINES;
    case PrimitiveKind::LineStrip: return GL_LINE_STRIP;
    case PrimitiveKind::TriangleList: return GL_TRIANGLES;
    case PrimitiveKind::TriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}

// How a texture format is stored and uploaded.
struct GLFormat {
  GLint internalFormat = 0;
  GLenum format = 0;
  GLenum type = 0;
  bool compressed = false;
  bool depth = false;
  bool redOnly = false;  // R16F / R32F: green, blue and alpha read as 1, as on Direct3D
};

bool FormatToGL(DeviceFormat format, GLFormat& out) {
  switch (format) {
    case DeviceFormat::A8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; return true;
    case DeviceFormat::A4R4G4B4: out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    case DeviceFormat::DXT1: out = {0x83F1, 0, 0, true}; return true;  // COMPRESSED_RGBA_S3TC_DXT1
    case DeviceFormat::DXT3: out = {0x83F2, 0, 0, true}; return true;
    case DeviceFormat::DXT5: out = {0x83F3, 0, 0, true}; return true;
    case DeviceFormat::D16: out = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false, true}; return true;
    case DeviceFormat::D24S8: out = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, true}; return true;
    case DeviceFormat::D32: out = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false, true}; return true;
    case DeviceFormat::R16F: out = {GL_R16F, GL_RED, GL_HALF_FLOAT, false, false, true}; return true;
    case DeviceFormat::R32F: out = {GL_R32F, GL_RED, GL_FLOAT, false, false, true}; return true;
    default: return false;
  }
}

size_t CompressedBytes(DeviceFormat format, int32_t width, int32_t height) {
  const size_t blocks = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4);
  return blocks * (format == DeviceFormat::DXT1 ? 8 : 16);
}

void Multiply(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] + a[r * 4 + 2] * b[2 * 4 + c] +
                       a[r * 4 + 3] * b[3 * 4 + c];
    }
  }
}

// ---------------------------------------------------------------------------------------------
class CGLDevice final : public IDevice {
 public:
  CGLDevice(SDL_Window* window, bool ownsWindow, SDL_GLContext context, const DevicePresentParams& params)
      : m_window(window), m_ownsWindow(ownsWindow), m_context(context), m_params(params) {}

  ~CGLDevice() override {
    SDL_GL_MakeCurrent(m_window, m_context);
    for (auto& [key, target] : m_targetFbos) m_gl.DeleteFramebuffer(target.fbo);
    for (auto& [id, fbo] : m_surfaceFbos) m_gl.DeleteFramebuffer(fbo);
    m_gl.DeleteFramebuffer(m_resolveFbo);
    m_gl.DeleteRenderbuffer(m_resolveRenderbuffer);
    for (auto& [id, buffer] : m_buffers) m_gl.DeleteBuffer(buffer.id);
    for (auto& [id, texture] : m_textures) m_gl.DeleteTexture(texture.id);
    for (auto& [id, surface] : m_surfaces) m_gl.DeleteRenderbuffer(surface.renderbuffer);
    for (GLuint sampler : m_samplers) m_gl.DeleteSampler(sampler);
    m_gl.DeleteBuffer(m_stream);
    m_gl.DeleteVertexArray(m_vao);
    m_smooth.Release(m_gl);
    m_flat.Release(m_gl);
    SDL_GL_MakeCurrent(m_window, nullptr);
    SDL_GL_DeleteContext(m_context);
    if (m_ownsWindow) SDL_DestroyWindow(m_window);
  }

  // Sets up the GL objects of a new device; false with the reason logged.
  bool Start() {
    m_gl.Start();
    m_vao = m_gl.CreateVertexArray();
    m_gl.BindVertexArray(m_vao);
    // Direct3D's values for a missing vertex element: white diffuse, zero texture coordinates.
    m_gl.AttribConstant(GLAttrib_Colour0, 1.0f, 1.0f, 1.0f, 1.0f);
    m_gl.AttribConstant(GLAttrib_TexCoord0, 0.0f, 0.0f, 0.0f, 1.0f);
    char log[2048] = {};
    if (!m_smooth.Build(m_gl, false, log, sizeof log) || !m_flat.Build(m_gl, true, log, sizeof log)) {
      g_RunnerLog->Output("GPU: [gl] the fixed-function shaders do not build: %s\n", log);
      return false;
    }
    for (uint32_t stage = 0; stage < DeviceMaxStages; ++stage) {
      m_samplers[stage] = m_gl.CreateSampler();
      m_gl.BindSampler(static_cast<int>(stage), m_samplers[stage]);
    }
    m_stream = m_gl.CreateBuffer();
    m_gl.BindArrayBuffer(m_stream);
    m_gl.BufferData(kStreamBytes, nullptr, GL_STREAM_DRAW);
    m_streamBytes = kStreamBytes;

    m_caps.maxTextureWidth = m_caps.maxTextureHeight = m_gl.GetInteger(GL_MAX_TEXTURE_SIZE);
    m_caps.simultaneousRenderTargets = std::clamp(m_gl.GetInteger(GL_MAX_DRAW_BUFFERS), 1, 4);
    m_caps.tableFog = true;
    m_caps.vertexFog = true;
    m_caps.vertexShaderVersion = m_caps.pixelShaderVersion = 0x300;
    m_maxSamples = std::max(1, m_gl.GetInteger(GL_MAX_SAMPLES));
    g_maxSamplesSeen = m_maxSamples;
    m_hasS3TC = m_gl.HasExtension("GL_EXT_texture_compression_s3tc");

    if (!MakeBackBuffer()) return false;
    ResetStates();
    ApplySwapInterval();
    if (m_gl.GetError() != GL_NO_ERROR) {
      g_RunnerLog->Output("GPU: [gl] the device's set-up raised a GL error\n");
      return false;
    }
    return true;
  }

  // --- IDevice ------------------------------------------------------------------------------
  const char* BackendName() const override { return "gl"; }
  const DeviceCaps& Caps() const override { return m_caps; }
  // An OpenGL context is not lost the way a Direct3D 9 device is.
  DeviceResult TestCooperativeLevel() override { return DeviceResult::Ok; }

  DeviceResult Reset(const DevicePresentParams& params) override {
    for (auto& [id, buffer] : m_buffers) {
      if (buffer.locked) {
        m_gl.BindArrayBuffer(buffer.id);
        m_gl.UnmapBuffer();
        buffer.locked = false;
      }
    }
    m_params = params;
    m_inScene = false;
    if (!MakeBackBuffer()) return DeviceResult::OutOfMemory;
    ResetStates();
    ApplySwapInterval();
    return DeviceResult::Ok;
  }

  const DevicePresentParams& PresentParams() const override { return m_params; }

  DeviceResult BeginScene() override {
    if (m_inScene) return DeviceResult::InvalidCall;
    m_inScene = true;
    return DeviceResult::Ok;
  }

  DeviceResult EndScene() override {
    if (!m_inScene) return DeviceResult::InvalidCall;
    m_inScene = false;
    return DeviceResult::Ok;
  }

  DeviceResult Present() override {
    const GLSurface* back = FindSurface(m_backBuffer);
    if (!back) return DeviceResult::InvalidCall;
    const GLuint read = ReadableFbo(m_backBuffer);
    if (!read) return DeviceResult::InvalidCall;
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(m_window, &drawableWidth, &drawableHeight);
    m_gl.BindReadFramebuffer(read);
    m_gl.BindDrawFramebuffer(0);
    m_gl.SetScissorTest(false);
    m_gl.ColorMask(true, true, true, true);
    m_targetsBound = false;
    m_statesApplied = false;
    // Row 0 of the back buffer is the top row; the window's row 0 is its bottom row.
    const bool sameSize = drawableWidth == back->width && drawableHeight == back->height;
    m_gl.BlitFramebuffer(0, 0, back->width, back->height, 0, drawableHeight, drawableWidth, 0, GL_COLOR_BUFFER_BIT,
                         sameSize ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(m_window);
    return DeviceResult::Ok;
  }

  DeviceResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override {
    if (!BindTargets()) return DeviceResult::InvalidCall;
    GLbitfield mask = 0;
    if (flags & DeviceClear::Target) {
      mask |= GL_COLOR_BUFFER_BIT;
      m_gl.ClearColor(static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                      static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>(colour >> 24) / 255.0f);
      m_gl.ColorMask(true, true, true, true);
    }
    if ((flags & DeviceClear::ZBuffer) && m_depthStencil) {
      mask |= GL_DEPTH_BUFFER_BIT;
      m_gl.ClearDepth(std::clamp(static_cast<double>(z), 0.0, 1.0));
      m_gl.DepthMask(true);
    }
    if ((flags & DeviceClear::Stencil) && m_depthStencil) {
      mask |= GL_STENCIL_BUFFER_BIT;
      m_gl.ClearStencil(static_cast<GLint>(stencil));
      m_gl.StencilMask(~0u);
    }
    if (!mask) return DeviceResult::Ok;
    // Direct3D 9 clears the viewport of the targets, not the whole targets.
    m_gl.SetScissorTest(true);
    m_gl.Scissor(m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height);
    m_gl.Clear(mask);
    m_gl.SetScissorTest(false);
    m_statesApplied = false;  // the masks changed for the clear
    return DeviceResult::Ok;
  }

  void SetRenderState(DeviceRenderState state, uint32_t value) override {
    if (state >= DeviceRenderState::Count) {
      g_RunnerLog->Output("GPU: [render state %u] out of range; refused\n", static_cast<unsigned>(state));
      return;
    }
    uint32_t& slot = m_renderStates[static_cast<size_t>(state)];
    if (slot == value) return;
    slot = value;
    m_statesApplied = false;
    if (state == DeviceRenderState::Lighting && value != 0 && !m_saidLighting) {
      m_saidLighting = true;
      g_RunnerLog->Output("GPU: [gl] fixed-function lighting not built yet; lit vertices keep their colours\n");
    }
  }

  void SetSamplerState(uint32_t stage, DeviceSamplerState state, uint32_t value) override {
    if (stage >= DeviceMaxStages || state >= DeviceSamplerState::Count) {
      g_RunnerLog->Output("GPU: [sampler %u state %u] out of range; refused\n", stage, static_cast<unsigned>(state));
      return;
    }
    uint32_t& slot = m_samplerStates[stage][static_cast<size_t>(state)];
    if (slot == value) return;
    slot = value;
    const GLuint sampler = m_samplers[stage];
    switch (state) {
      case DeviceSamplerState::MagFilter:
        m_gl.SamplerParameter(sampler, GL_TEXTURE_MAG_FILTER, value == DeviceFilter::Linear ? GL_LINEAR : GL_NEAREST);
        break;
      case DeviceSamplerState::MinFilter:
        m_gl.SamplerParameter(sampler, GL_TEXTURE_MIN_FILTER, value == DeviceFilter::Linear ? GL_LINEAR : GL_NEAREST);
        break;
      case DeviceSamplerState::AddressU:
      case DeviceSamplerState::AddressV: {
        const GLint mode = value == DeviceAddress::Clamp ? GL_CLAMP_TO_EDGE
                           : value == DeviceAddress::Mirror ? GL_MIRRORED_REPEAT
                                                            : GL_REPEAT;
        m_gl.SamplerParameter(sampler, state == DeviceSamplerState::AddressU ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T, mode);
        break;
      }
      default: break;
    }
  }

  void SetTextureStageState(uint32_t stage, DeviceStageState state, uint32_t value) override {
    if (stage >= DeviceMaxStages || state >= DeviceStageState::Count) {
      g_RunnerLog->Output("GPU: [texture stage %u state %u] out of range; refused\n", stage, static_cast<unsigned>(state));
      return;
    }
    if (stage == 0) m_stageStates[static_cast<size_t>(state)] = value;
  }

  void SetTransform(DeviceTransform which, const float matrix[16]) override {
    if (which >= DeviceTransform::Count || !matrix) return;
    memcpy(m_transforms[static_cast<size_t>(which)], matrix, sizeof(float) * 16);
    m_transformsDirty = true;
  }

  void SetViewport(const DeviceViewport& viewport) override { m_viewport = viewport; }

  void SetFVF(uint32_t fvf) override {
    if (fvf & ~FVF_KnownBits) {
      g_RunnerLog->Output("GPU: [FVF 0x%X] has bits this device does not know; refused\n", fvf);
      return;
    }
    m_fvf = fvf;
    if (fvf) m_declaration = 0;
  }

  DeclarationHandle CreateVertexDeclaration(std::span<const DeviceVertexElement> elements) override {
    if (elements.empty()) return {};
    for (const DeviceVertexElement& e : elements) {
      if (e.type >= DeclType::Count || e.usage >= DeclUsage::Count) return {};
    }
    const uint32_t id = m_nextId++;
    m_declarations.emplace(id, std::vector<DeviceVertexElement>(elements.begin(), elements.end()));
    return DeclarationHandle{id};
  }

  void SetVertexDeclaration(DeclarationHandle declaration) override {
    if (declaration && m_declarations.find(declaration.id) == m_declarations.end()) {
      g_RunnerLog->Output("GPU: [declaration %u] unknown; refused\n", declaration.id);
      return;
    }
    m_declaration = declaration.id;
  }

  void ReleaseVertexDeclaration(DeclarationHandle declaration) override {
    m_declarations.erase(declaration.id);
    if (m_declaration == declaration.id) m_declaration = 0;
  }

  VertexBufferHandle CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t pool) override {
    if (bytes == 0) return {};
    GLBuffer buffer;
    buffer.id = m_gl.CreateBuffer();
    buffer.bytes = bytes;
    buffer.usage = usage;
    m_gl.BindArrayBuffer(buffer.id);
    m_gl.BufferData(bytes, nullptr, (usage & DeviceUsage::Dynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    const uint32_t id = m_nextId++;
    m_buffers.emplace(id, buffer);
    return VertexBufferHandle{id};
  }

  void* LockVertexBuffer(VertexBufferHandle handle, uint32_t offset, uint32_t bytes, uint32_t flags) override {
    auto it = m_buffers.find(handle.id);
    if (it == m_buffers.end()) {
      g_RunnerLog->Output("GPU: [vertex buffer %u] unknown; lock refused\n", handle.id);
      return nullptr;
    }
    GLBuffer& buffer = it->second;
    if (bytes == 0 && offset <= buffer.bytes) bytes = buffer.bytes - offset;
    if (buffer.locked || bytes == 0 || static_cast<uint64_t>(offset) + bytes > buffer.bytes) {
      g_RunnerLog->Output("GPU: [vertex buffer %u] lock of %u bytes at %u refused\n", handle.id, bytes, offset);
      return nullptr;
    }
    // Discard drops the whole old contents (the driver hands out fresh storage while draws
    // still read the old); no-overwrite promises not to touch what pending draws read, so the
    // map need not wait for them.
    GLbitfield access = GL_MAP_WRITE_BIT;
    if (flags & DeviceLock::Discard) access |= GL_MAP_INVALIDATE_BUFFER_BIT;
    if (flags & DeviceLock::NoOverwrite) access |= GL_MAP_UNSYNCHRONIZED_BIT;
    m_gl.BindArrayBuffer(buffer.id);
    void* data = m_gl.MapBufferRange(offset, bytes, access);
    if (!data) return nullptr;
    buffer.locked = true;
    return data;
  }

  DeviceResult UnlockVertexBuffer(VertexBufferHandle handle) override {
    auto it = m_buffers.find(handle.id);
    if (it == m_buffers.end() || !it->second.locked) return DeviceResult::InvalidCall;
    m_gl.BindArrayBuffer(it->second.id);
    it->second.locked = false;
    return m_gl.UnmapBuffer() ? DeviceResult::Ok : DeviceResult::DeviceLost;
  }

  void ReleaseVertexBuffer(VertexBufferHandle handle) override {
    auto it = m_buffers.find(handle.id);
    if (it == m_buffers.end()) return;
    if (it->second.locked) {
      m_gl.BindArrayBuffer(it->second.id);
      m_gl.UnmapBuffer();
    }
    m_gl.DeleteBuffer(it->second.id);
    m_buffers.erase(it);
    if (m_streamBuffer == handle.id) m_streamBuffer = 0;
  }

  void SetStreamSource(VertexBufferHandle handle, uint32_t offsetBytes, uint32_t stride) override {
    if (handle && m_buffers.find(handle.id) == m_buffers.end()) {
      g_RunnerLog->Output("GPU: [vertex buffer %u] unknown; stream source refused\n", handle.id);
      return;
    }
    m_streamBuffer = handle.id;
    m_streamOffset = offsetBytes;
    m_streamStride = stride;
  }

  DeviceResult DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) override {
    if (!DrawAllowed(kind, "DrawPrimitive")) return DeviceResult::InvalidCall;
    auto it = m_buffers.find(m_streamBuffer);
    if (it == m_buffers.end() || it->second.locked || m_streamStride == 0) {
      g_RunnerLog->Output("GPU: [DrawPrimitive] stream buffer %u missing or locked; refused\n", m_streamBuffer);
      return DeviceResult::InvalidCall;
    }
    const int32_t vertices = PrimitiveKind_VertexCount(static_cast<int32_t>(kind), static_cast<int32_t>(primitiveCount));
    if (vertices <= 0) return DeviceResult::Ok;
    const uint64_t end = m_streamOffset + (static_cast<uint64_t>(startVertex) + vertices) * m_streamStride;
    if (end > it->second.bytes) {
      g_RunnerLog->Output("GPU: [DrawPrimitive] %d vertices from %u run past the stream buffer; refused\n", vertices, startVertex);
      return DeviceResult::InvalidCall;
    }
    if (!PrepareDraw(it->second.id, m_streamOffset, m_streamStride)) return DeviceResult::InvalidCall;
    m_gl.DrawArrays(PrimitiveToGL(kind), static_cast<GLint>(startVertex), vertices);
    return DeviceResult::Ok;
  }

  DeviceResult DrawPrimitiveUP(PrimitiveKind kind, uint32_t primitiveCount, const void* vertices, uint32_t stride) override {
    if (!DrawAllowed(kind, "DrawPrimitiveUP")) return DeviceResult::InvalidCall;
    if (!vertices || stride == 0) return DeviceResult::InvalidCall;
    m_streamBuffer = 0;
    m_streamOffset = m_streamStride = 0;
    const int32_t count = PrimitiveKind_VertexCount(static_cast<int32_t>(kind), static_cast<int32_t>(primitiveCount));
    if (count <= 0) return DeviceResult::Ok;
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(count) * stride;
    m_gl.BindArrayBuffer(m_stream);
    if (bytes > m_streamBytes) {
      m_streamBytes = bytes;
      m_gl.BufferData(m_streamBytes, nullptr, GL_STREAM_DRAW);
      m_streamAt = 0;
    }
    GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    if (m_streamAt + bytes > m_streamBytes) {
      m_streamAt = 0;
      access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    }
    void* data = m_gl.MapBufferRange(m_streamAt, bytes, access);
    if (!data) return DeviceResult::OutOfMemory;
    memcpy(data, vertices, static_cast<size_t>(bytes));
    m_gl.UnmapBuffer();
    const GLintptr at = m_streamAt;
    m_streamAt += bytes;
    if (!PrepareDraw(m_stream, static_cast<uint32_t>(at), stride)) return DeviceResult::InvalidCall;
    m_gl.DrawArrays(PrimitiveToGL(kind), 0, count);
    return DeviceResult::Ok;
  }

  TextureHandle CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage, DeviceFormat format,
                              uint32_t pool) override {
    GLFormat gf;
    const int32_t limit = m_caps.maxTextureWidth;
    const bool renderTarget = (usage & DeviceUsage::RenderTarget) != 0;
    if (width < 1 || height < 1 || width > limit || height > limit || levels < 1 || !FormatToGL(format, gf) ||
        (gf.compressed && !m_hasS3TC) || (renderTarget && (gf.compressed || gf.depth))) {
      return {};
    }
    GLTexture texture;
    texture.id = m_gl.CreateTexture();
    texture.width = width;
    texture.height = height;
    texture.levels = levels;
    texture.format = format;
    texture.usage = usage;
    m_gl.BindTexture(kUploadUnit, texture.id);
    for (int32_t level = 0; level < levels; ++level) {
      const int32_t w = std::max(1, width >> level), h = std::max(1, height >> level);
      if (gf.compressed) {
        std::vector<uint8_t> zero(CompressedBytes(format, w, h), 0);
        m_gl.CompressedTexImage2D(level, static_cast<GLenum>(gf.internalFormat), w, h, static_cast<GLsizei>(zero.size()),
                                  zero.data());
      } else {
        m_gl.TexImage2D(level, gf.internalFormat, w, h, gf.format, gf.type, nullptr);
      }
    }
    m_gl.TexParameter(GL_TEXTURE_MAX_LEVEL, levels - 1);
    if (gf.redOnly) {
      m_gl.TexParameter(GL_TEXTURE_SWIZZLE_G, GL_ONE);
      m_gl.TexParameter(GL_TEXTURE_SWIZZLE_B, GL_ONE);
      m_gl.TexParameter(GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
    const uint32_t id = m_nextId++;
    m_textures.emplace(id, texture);
    return TextureHandle{id};
  }

  DeviceResult UpdateTexture(TextureHandle handle, int32_t level, const DeviceRect& rect, const void* pixels,
                             int32_t pitch) override {
    auto it = m_textures.find(handle.id);
    if (it == m_textures.end() || !pixels || level < 0 || level >= it->second.levels) return DeviceResult::InvalidCall;
    const GLTexture& texture = it->second;
    const int32_t width = std::max(1, texture.width >> level), height = std::max(1, texture.height >> level);
    if (rect.left < 0 || rect.top < 0 || rect.right > width || rect.bottom > height || rect.right <= rect.left ||
        rect.bottom <= rect.top) {
      return DeviceResult::InvalidCall;
    }
    GLFormat gf;
    FormatToGL(texture.format, gf);
    m_gl.BindTexture(kUploadUnit, texture.id);
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (gf.compressed) {
      const int32_t blockBytes = texture.format == DeviceFormat::DXT1 ? 8 : 16;
      const int32_t rowBytes = ((w + 3) / 4) * blockBytes;
      const int32_t blockRows = (h + 3) / 4;
      m_gl.UnpackRowLength(0);
      for (int32_t row = 0; row < blockRows; ++row) {
        const int32_t y = rect.top + row * 4;
        const int32_t rowsHere = std::min(4, rect.bottom - y);
        m_gl.CompressedTexSubImage2D(level, rect.left, y, w, rowsHere, static_cast<GLenum>(gf.internalFormat), rowBytes,
                                     static_cast<const uint8_t*>(pixels) + static_cast<size_t>(row) * pitch);
      }
      return DeviceResult::Ok;
    }
    const int32_t bpp = static_cast<int32_t>(DeviceFormat_BytesPerPixel(texture.format));
    if (bpp == 0 || pitch < w * bpp || pitch % bpp != 0) return DeviceResult::InvalidCall;
    m_gl.UnpackRowLength(pitch / bpp == w ? 0 : pitch / bpp);
    m_gl.TexSubImage2D(level, rect.left, rect.top, w, h, gf.format, gf.type, pixels);
    return DeviceResult::Ok;
  }

  void SetTexture(uint32_t stage, TextureHandle texture) override {
    if (stage >= DeviceMaxStages) {
      g_RunnerLog->Output("GPU: [sampler stage %u] out of range; texture not bound\n", stage);
      return;
    }
    if (texture && m_textures.find(texture.id) == m_textures.end()) {
      g_RunnerLog->Output("GPU: [texture %u] unknown; not bound\n", texture.id);
      return;
    }
    m_stageTextures[stage] = texture.id;
  }

  void ReleaseTexture(TextureHandle handle) override {
    auto it = m_textures.find(handle.id);
    if (it == m_textures.end()) return;
    if (it->second.surface) ForgetSurface(it->second.surface);
    m_gl.DeleteTexture(it->second.id);
    m_textures.erase(it);
    for (uint32_t& bound : m_stageTextures) {
      if (bound == handle.id) bound = 0;
    }
  }

  SurfaceHandle GetBackBuffer() override { return SurfaceHandle{m_backBuffer}; }

  SurfaceHandle GetSurfaceLevel(TextureHandle handle, int32_t level) override {
    auto it = m_textures.find(handle.id);
    if (it == m_textures.end() || level != 0) return {};
    GLTexture& texture = it->second;
    if (!texture.surface) {
      GLSurface surface;
      surface.kind = SurfaceKind::TextureLevel;
      surface.width = texture.width;
      surface.height = texture.height;
      surface.texture = texture.id;
      surface.format = texture.format;
      texture.surface = m_nextId++;
      m_surfaces.emplace(texture.surface, surface);
    }
    return SurfaceHandle{texture.surface};
  }

  SurfaceHandle CreateRenderTarget(int32_t width, int32_t height, int32_t multisampleType) override {
    return SurfaceHandle{MakeRenderbufferSurface(SurfaceKind::RenderTarget, width, height, DeviceFormat::A8R8G8B8,
                                                 multisampleType)};
  }

  SurfaceHandle CreateDepthStencilSurface(int32_t width, int32_t height, DeviceFormat format,
                                          int32_t multisampleType) override {
    if (format != DeviceFormat::D16 && format != DeviceFormat::D24S8 && format != DeviceFormat::D32) return {};
    return SurfaceHandle{MakeRenderbufferSurface(SurfaceKind::DepthStencil, width, height, format, multisampleType)};
  }

  void ReleaseSurface(SurfaceHandle handle) override {
    const GLSurface* surface = FindSurface(handle.id);
    if (!surface || handle.id == m_backBuffer || handle.id == m_autoDepth || surface->kind == SurfaceKind::TextureLevel) return;
    ForgetSurface(handle.id);
  }

  DeviceResult SetRenderTarget(uint32_t index, SurfaceHandle handle) override {
    if (index >= static_cast<uint32_t>(m_caps.simultaneousRenderTargets)) return DeviceResult::InvalidCall;
    if (!handle) {
      if (index == 0) return DeviceResult::InvalidCall;
      m_renderTargets[index] = 0;
      return DeviceResult::Ok;
    }
    const GLSurface* surface = FindSurface(handle.id);
    if (!surface || surface->kind == SurfaceKind::DepthStencil) return DeviceResult::InvalidCall;
    m_renderTargets[index] = handle.id;
    if (index == 0) m_viewport = DeviceViewport{0, 0, surface->width, surface->height, 0.0f, 1.0f};
    return DeviceResult::Ok;
  }

  SurfaceHandle GetRenderTarget(uint32_t index) override {
    return index < m_renderTargets.size() ? SurfaceHandle{m_renderTargets[index]} : SurfaceHandle{};
  }

  DeviceResult SetDepthStencilSurface(SurfaceHandle handle) override {
    if (handle) {
      const GLSurface* surface = FindSurface(handle.id);
      if (!surface || surface->kind != SurfaceKind::DepthStencil) return DeviceResult::InvalidCall;
    }
    m_depthStencil = handle.id;
    return DeviceResult::Ok;
  }

  SurfaceHandle GetDepthStencilSurface() override { return SurfaceHandle{m_depthStencil}; }

  DeviceResult StretchRect(SurfaceHandle source, const DeviceRect& s, SurfaceHandle dest, const DeviceRect& d,
                           uint32_t filter) override {
    const GLSurface* from = FindSurface(source.id);
    const GLSurface* to = FindSurface(dest.id);
    if (!from || !to || source.id == dest.id || from->kind == SurfaceKind::DepthStencil ||
        to->kind == SurfaceKind::DepthStencil) {
      return DeviceResult::InvalidCall;
    }
    if (s.left < 0 || s.top < 0 || s.right > from->width || s.bottom > from->height || s.right <= s.left ||
        s.bottom <= s.top || d.left < 0 || d.top < 0 || d.right > to->width || d.bottom > to->height ||
        d.right <= d.left || d.bottom <= d.top) {
      return DeviceResult::InvalidCall;
    }
    const GLuint read = ReadableFbo(source.id);
    const GLuint draw = SurfaceFbo(dest.id);
    if (!read || !draw) return DeviceResult::InvalidCall;
    m_gl.BindReadFramebuffer(read);
    m_gl.BindDrawFramebuffer(draw);
    m_gl.SetScissorTest(false);
    m_gl.ColorMask(true, true, true, true);
    m_gl.BlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                         filter == DeviceFilter::Linear ? GL_LINEAR : GL_NEAREST);
    m_statesApplied = false;
    m_targetsBound = false;
    return DeviceResult::Ok;
  }

  DeviceResult ReadPixels(SurfaceHandle handle, const DeviceRect& rect, uint32_t* out) override {
    const GLSurface* surface = FindSurface(handle.id);
    if (!surface || !out || surface->kind == SurfaceKind::DepthStencil) return DeviceResult::InvalidCall;
    if (rect.left < 0 || rect.top < 0 || rect.right > surface->width || rect.bottom > surface->height ||
        rect.right <= rect.left || rect.bottom <= rect.top) {
      return DeviceResult::InvalidCall;
    }
    const GLuint read = ReadableFbo(handle.id);
    if (!read) return DeviceResult::InvalidCall;
    m_gl.BindReadFramebuffer(read);
    // Row 0 of every surface is its top row, so GL's rows come back top first.
    m_gl.ReadPixels(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, GL_BGRA, GL_UNSIGNED_BYTE, out);
    return DeviceResult::Ok;
  }

  bool SurfaceSize(SurfaceHandle handle, int32_t& width, int32_t& height) const override {
    auto it = m_surfaces.find(handle.id);
    if (it == m_surfaces.end()) return false;
    width = it->second.width;
    height = it->second.height;
    return true;
  }

  CGLState& GL() { return m_gl; }

 private:
  static constexpr int kUploadUnit = CGLState::kUnits - 1;  // uploads bind here, away from the stages

  enum class SurfaceKind { BackBuffer, TextureLevel, RenderTarget, DepthStencil };
  struct GLSurface {
    SurfaceKind kind = SurfaceKind::RenderTarget;
    int32_t width = 0, height = 0;
    int32_t samples = 0;
    GLuint renderbuffer = 0;
    GLuint texture = 0;  // TextureLevel
    DeviceFormat format = DeviceFormat::A8R8G8B8;
  };
  struct GLTexture {
    GLuint id = 0;
    int32_t width = 0, height = 0, levels = 1;
    DeviceFormat format = DeviceFormat::Unknown;
    uint32_t usage = 0;
    uint32_t surface = 0;
  };
  struct GLBuffer {
    GLuint id = 0;
    uint32_t bytes = 0;
    uint32_t usage = 0;
    bool locked = false;
  };

  const GLSurface* FindSurface(uint32_t id) const {
    auto it = m_surfaces.find(id);
    return it == m_surfaces.end() ? nullptr : &it->second;
  }

  int32_t SamplesFor(int32_t multisampleType) const {
    if (multisampleType < 2) return 0;
    return std::min(multisampleType, m_maxSamples);
  }

  uint32_t MakeRenderbufferSurface(SurfaceKind kind, int32_t width, int32_t height, DeviceFormat format,
                                   int32_t multisampleType) {
    GLFormat gf;
    if (width < 1 || height < 1 || width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight ||
        !FormatToGL(format, gf)) {
      return 0;
    }
    GLSurface surface;
    surface.kind = kind;
    surface.width = width;
    surface.height = height;
    surface.samples = SamplesFor(multisampleType);
    surface.format = format;
    surface.renderbuffer = m_gl.CreateRenderbuffer();
    m_gl.BindRenderbuffer(surface.renderbuffer);
    m_gl.RenderbufferStorage(surface.samples, static_cast<GLenum>(gf.internalFormat), width, height);
    const uint32_t id = m_nextId++;
    m_surfaces.emplace(id, surface);
    return id;
  }

  // Drops a surface and every framebuffer that holds it.
  void ForgetSurface(uint32_t id) {
    for (auto it = m_targetFbos.begin(); it != m_targetFbos.end();) {
      if (std::find(it->first.begin(), it->first.end(), id) != it->first.end()) {
        m_gl.DeleteFramebuffer(it->second.fbo);
        it = m_targetFbos.erase(it);
      } else {
        ++it;
      }
    }
    auto fbo = m_surfaceFbos.find(id);
    if (fbo != m_surfaceFbos.end()) {
      m_gl.DeleteFramebuffer(fbo->second);
      m_surfaceFbos.erase(fbo);
    }
    auto it = m_surfaces.find(id);
    if (it != m_surfaces.end()) {
      m_gl.DeleteRenderbuffer(it->second.renderbuffer);
      m_surfaces.erase(it);
    }
    for (uint32_t& target : m_renderTargets) {
      if (target == id) target = 0;
    }
    if (m_depthStencil == id) m_depthStencil = 0;
    m_targetsBound = false;
  }

  void Attach(GLenum target, GLenum attachment, const GLSurface& surface) {
    if (surface.kind == SurfaceKind::TextureLevel) {
      m_gl.FramebufferTexture(target, attachment, surface.texture, 0);
    } else {
      m_gl.FramebufferRenderbuffer(target, attachment, surface.renderbuffer);
    }
  }

  GLenum DepthAttachment(const GLSurface& surface) const {
    return surface.format == DeviceFormat::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  }

  // The framebuffer of the current targets, made and checked on first use; false when it is
  // incomplete.
  bool BindTargets() {
    const std::array<uint32_t, 5> key{m_renderTargets[0], m_renderTargets[1], m_renderTargets[2], m_renderTargets[3],
                                      m_depthStencil};
    if (m_targetsBound && key == m_boundKey) return m_boundComplete;
    auto it = m_targetFbos.find(key);
    if (it == m_targetFbos.end()) {
      TargetFbo made;
      made.fbo = m_gl.CreateFramebuffer();
      m_gl.BindDrawFramebuffer(made.fbo);
      GLenum buffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
      GLsizei count = 0;
      for (int i = 0; i < 4; ++i) {
        const GLSurface* surface = FindSurface(m_renderTargets[i]);
        if (!surface) continue;
        Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, *surface);
        buffers[i] = GL_COLOR_ATTACHMENT0 + i;
        count = i + 1;
      }
      if (const GLSurface* depth = FindSurface(m_depthStencil)) Attach(GL_DRAW_FRAMEBUFFER, DepthAttachment(*depth), *depth);
      m_gl.DrawBuffers(count, buffers);
      made.complete = m_gl.CheckFramebuffer(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      if (!made.complete) {
        g_RunnerLog->Output("GPU: [gl] the render targets (%u, %u, %u, %u; depth %u) do not form a complete framebuffer\n",
                            key[0], key[1], key[2], key[3], key[4]);
      }
      it = m_targetFbos.emplace(key, made).first;
    } else {
      m_gl.BindDrawFramebuffer(it->second.fbo);
    }
    m_boundKey = key;
    m_targetsBound = true;
    m_boundComplete = it->second.complete;
    return m_boundComplete;
  }

  // A framebuffer holding only this colour surface (read-back and copies).
  GLuint SurfaceFbo(uint32_t id) {
    auto it = m_surfaceFbos.find(id);
    if (it != m_surfaceFbos.end()) return it->second;
    const GLSurface* surface = FindSurface(id);
    if (!surface) return 0;
    const GLuint fbo = m_gl.CreateFramebuffer();
    m_gl.BindReadFramebuffer(fbo);
    Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, *surface);
    m_gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    if (m_gl.CheckFramebuffer(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      m_gl.DeleteFramebuffer(fbo);
      return 0;
    }
    // The same framebuffer serves as a draw target of one attachment.
    m_surfaceFbos.emplace(id, fbo);
    m_targetsBound = false;
    return fbo;
  }

  // A read framebuffer of the surface's pixels; a multisampled surface is resolved first
  // into a single-sampled buffer of the same size.
  GLuint ReadableFbo(uint32_t id) {
    const GLSurface* surface = FindSurface(id);
    if (!surface) return 0;
    const GLuint fbo = SurfaceFbo(id);
    if (!fbo || surface->samples == 0) return fbo;
    if (m_resolveWidth != surface->width || m_resolveHeight != surface->height) {
      m_gl.DeleteFramebuffer(m_resolveFbo);
      m_gl.DeleteRenderbuffer(m_resolveRenderbuffer);
      m_resolveRenderbuffer = m_gl.CreateRenderbuffer();
      m_gl.BindRenderbuffer(m_resolveRenderbuffer);
      m_gl.RenderbufferStorage(0, GL_RGBA8, surface->width, surface->height);
      m_resolveFbo = m_gl.CreateFramebuffer();
      m_gl.BindReadFramebuffer(m_resolveFbo);
      m_gl.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, m_resolveRenderbuffer);
      m_gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
      m_resolveWidth = surface->width;
      m_resolveHeight = surface->height;
    }
    m_gl.BindReadFramebuffer(fbo);
    m_gl.BindDrawFramebuffer(m_resolveFbo);
    m_gl.SetScissorTest(false);
    m_gl.ColorMask(true, true, true, true);
    m_gl.BlitFramebuffer(0, 0, surface->width, surface->height, 0, 0, surface->width, surface->height,
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    m_targetsBound = false;
    m_statesApplied = false;
    m_gl.BindReadFramebuffer(m_resolveFbo);
    return m_resolveFbo;
  }

  bool MakeBackBuffer() {
    if (m_backBuffer) ForgetSurface(m_backBuffer);
    if (m_autoDepth) ForgetSurface(m_autoDepth);
    m_backBuffer = m_autoDepth = 0;
    const int32_t width = std::max(1, m_params.backBufferWidth);
    const int32_t height = std::max(1, m_params.backBufferHeight);
    m_backBuffer = MakeRenderbufferSurface(SurfaceKind::BackBuffer, width, height, DeviceFormat::A8R8G8B8,
                                           m_params.multisampleType);
    if (m_params.autoDepthStencil) {
      m_autoDepth = MakeRenderbufferSurface(SurfaceKind::DepthStencil, width, height, m_params.depthStencilFormat,
                                            m_params.multisampleType);
    }
    if (!m_backBuffer || (m_params.autoDepthStencil && !m_autoDepth)) {
      g_RunnerLog->Output("GPU: [gl] cannot make a %dx%d back buffer\n", width, height);
      return false;
    }
    m_renderTargets.fill(0);
    m_renderTargets[0] = m_backBuffer;
    m_depthStencil = m_autoDepth;
    m_viewport = DeviceViewport{0, 0, width, height, 0.0f, 1.0f};
    m_targetsBound = false;
    return true;
  }

  void ResetStates() {
    for (size_t i = 0; i < m_renderStates.size(); ++i) {
      m_renderStates[i] = DeviceRenderState_Default(static_cast<DeviceRenderState>(i));
    }
    if (!m_params.autoDepthStencil) m_renderStates[static_cast<size_t>(DeviceRenderState::ZEnable)] = 0;
    for (uint32_t stage = 0; stage < DeviceMaxStages; ++stage) {
      for (uint32_t s = 0; s < static_cast<uint32_t>(DeviceSamplerState::Count); ++s) {
        // Force every sampler parameter out once.
        m_samplerStates[stage][s] = ~0u;
        SetSamplerState(stage, static_cast<DeviceSamplerState>(s), DeviceSamplerState_Default(static_cast<DeviceSamplerState>(s)));
      }
    }
    for (size_t i = 0; i < m_stageStates.size(); ++i) m_stageStates[i] = DeviceStageState_Default(static_cast<DeviceStageState>(i));
    for (auto& m : m_transforms) {
      memset(m, 0, sizeof(float) * 16);
      m[0] = m[5] = m[10] = m[15] = 1.0f;
    }
    m_transformsDirty = true;
    m_stageTextures.fill(0);
    m_fvf = 0;
    m_declaration = 0;
    m_streamBuffer = 0;
    m_streamOffset = m_streamStride = 0;
    m_statesApplied = false;
    // Direct3D's blend factor starts as opaque white.
    m_gl.BlendColor(1.0f, 1.0f, 1.0f, 1.0f);
  }

  void ApplySwapInterval() {
    const int interval = m_params.presentInterval == DevicePresentInterval::Immediate ? 0 : 1;
    // Offscreen and some window systems have no swap control; presenting still works.
    SDL_GL_SetSwapInterval(interval);
  }

  bool DrawAllowed(PrimitiveKind kind, const char* what) const {
    if (!PrimitiveKind_IsValid(static_cast<int32_t>(kind))) {
      g_RunnerLog->Output("GPU: [%s kind %d] primitive kind out of range; refused\n", what, static_cast<int>(kind));
      return false;
    }
    if (m_fvf == 0 && m_declarations.find(m_declaration) == m_declarations.end()) {
      g_RunnerLog->Output("GPU: [%s] no vertex layout set; refused\n", what);
      return false;
    }
    return true;
  }

  uint32_t State(DeviceRenderState state) const { return m_renderStates[static_cast<size_t>(state)]; }

  void ApplyRenderStates() {
    if (m_statesApplied) return;
    m_statesApplied = true;
    const bool zEnable = State(DeviceRenderState::ZEnable) != 0;
    m_gl.SetDepthTest(zEnable);
    m_gl.DepthFunc(CompareToGL(State(DeviceRenderState::ZFunc)));
    m_gl.DepthMask(State(DeviceRenderState::ZWriteEnable) != 0);
    const uint32_t fill = State(DeviceRenderState::FillMode);
    m_gl.PolygonMode(fill == DeviceFill::Point ? GL_POINT : fill == DeviceFill::Wireframe ? GL_LINE : GL_FILL);
    m_gl.SetBlend(State(DeviceRenderState::AlphaBlendEnable) != 0);
    GLenum source = BlendToGL(State(DeviceRenderState::SrcBlend));
    GLenum destination = BlendToGL(State(DeviceRenderState::DestBlend));
    if (State(DeviceRenderState::SrcBlend) == DeviceBlend::BothSrcAlpha) {
      source = GL_SRC_ALPHA;
      destination = GL_ONE_MINUS_SRC_ALPHA;
    } else if (State(DeviceRenderState::SrcBlend) == DeviceBlend::BothInvSrcAlpha) {
      source = GL_ONE_MINUS_SRC_ALPHA;
      destination = GL_SRC_ALPHA;
    }
    m_gl.BlendFunc(source, destination);
    // The y mirror of the output keeps the numbers of a triangle's screen corners, so a
    // triangle clockwise on Direct3D's y-down screen is counter-clockwise to GL.
    const uint32_t cull = State(DeviceRenderState::CullMode);
    m_gl.SetCullFace(cull == DeviceCull::Clockwise || cull == DeviceCull::CounterClockwise);
    m_gl.FrontFace(cull == DeviceCull::Clockwise ? GL_CW : GL_CCW);
    const uint32_t mask = State(DeviceRenderState::ColorWriteEnable);
    m_gl.ColorMask(mask & 1, mask & 2, mask & 4, mask & 8);
    const bool stencil = State(DeviceRenderState::StencilEnable) != 0;
    m_gl.SetStencilTest(stencil);
    if (stencil) {
      m_gl.StencilFunc(CompareToGL(State(DeviceRenderState::StencilFunc)),
                       static_cast<GLint>(State(DeviceRenderState::StencilRef)), State(DeviceRenderState::StencilMask));
      m_gl.StencilOp(StencilOpToGL(State(DeviceRenderState::StencilFail)), StencilOpToGL(State(DeviceRenderState::StencilZFail)),
                     StencilOpToGL(State(DeviceRenderState::StencilPass)));
    }
    m_gl.StencilMask(State(DeviceRenderState::StencilWriteMask));
  }

  GLuint AttributeLocation(const DeviceVertexElement& e) const {
    switch (e.usage) {
      case DeclUsage::Position:
      case DeclUsage::PositionT: return e.usageIndex == 0 ? GLAttrib_Position : ~0u;
      case DeclUsage::Normal: return e.usageIndex == 0 ? GLAttrib_Normal : ~0u;
      case DeclUsage::Color: return e.usageIndex == 0 ? GLAttrib_Colour0 : e.usageIndex == 1 ? GLAttrib_Colour1 : ~0u;
      case DeclUsage::TexCoord: return e.usageIndex < 8 ? GLAttrib_TexCoord0 + e.usageIndex : ~0u;
      case DeclUsage::BlendWeight: return GLAttrib_BlendWeight;
      case DeclUsage::BlendIndices: return GLAttrib_BlendIndices;
      case DeclUsage::Tangent: return GLAttrib_Tangent;
      case DeclUsage::Binormal: return GLAttrib_Binormal;
      default: return ~0u;
    }
  }

  void SetupAttributes(GLuint buffer, uintptr_t base, GLsizei stride) {
    bool used[CGLState::kAttribs] = {};
    if (m_fvf) {
      uintptr_t offset = base;
      if (m_fvf & FVF_XYZ) {
        m_gl.AttribPointer(GLAttrib_Position, 3, GL_FLOAT, false, stride, offset, buffer);
        used[GLAttrib_Position] = true;
        offset += 12;
      }
      if (m_fvf & FVF_NORMAL) {
        m_gl.AttribPointer(GLAttrib_Normal, 3, GL_FLOAT, false, stride, offset, buffer);
        used[GLAttrib_Normal] = true;
        offset += 12;
      }
      if (m_fvf & FVF_DIFFUSE) {
        // 0xAARRGGBB words are the bytes B, G, R, A: GL reads them in that order with size BGRA.
        m_gl.AttribPointer(GLAttrib_Colour0, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, offset, buffer);
        used[GLAttrib_Colour0] = true;
        offset += 4;
      }
      if (m_fvf & FVF_TEX1) {
        m_gl.AttribPointer(GLAttrib_TexCoord0, 2, GL_FLOAT, false, stride, offset, buffer);
        used[GLAttrib_TexCoord0] = true;
      }
    } else {
      const std::vector<DeviceVertexElement>& elements = m_declarations.at(m_declaration);
      for (const DeviceVertexElement& e : elements) {
        const GLuint location = AttributeLocation(e);
        if (location >= CGLState::kAttribs || used[location]) continue;
        const uintptr_t offset = base + e.offset;
        switch (e.type) {
          case DeclType::Float1: m_gl.AttribPointer(location, 1, GL_FLOAT, false, stride, offset, buffer); break;
          case DeclType::Float2: m_gl.AttribPointer(location, 2, GL_FLOAT, false, stride, offset, buffer); break;
          case DeclType::Float3: m_gl.AttribPointer(location, 3, GL_FLOAT, false, stride, offset, buffer); break;
          case DeclType::Float4: m_gl.AttribPointer(location, 4, GL_FLOAT, false, stride, offset, buffer); break;
          case DeclType::Color: m_gl.AttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, offset, buffer); break;
          case DeclType::UByte4: m_gl.AttribPointer(location, 4, GL_UNSIGNED_BYTE, false, stride, offset, buffer); break;
          default: continue;
        }
        used[location] = true;
      }
    }
    for (GLuint i = 0; i < CGLState::kAttribs; ++i) m_gl.EnableAttrib(i, used[i]);
  }

  void UpdateUniforms(CGLProgram& program) {
    if (m_transformsDirty) {
      float worldView[16];
      Multiply(m_transforms[static_cast<size_t>(DeviceTransform::World)], m_transforms[static_cast<size_t>(DeviceTransform::View)],
               worldView);
      memcpy(m_worldView, worldView, sizeof worldView);
      Multiply(worldView, m_transforms[static_cast<size_t>(DeviceTransform::Projection)], m_worldViewProjection);
      m_transformsDirty = false;
    }
    program.SetMatrix(m_gl, GLUniform::WorldViewProjection, m_worldViewProjection);
    program.SetMatrix(m_gl, GLUniform::WorldView, m_worldView);
    program.SetVec2(m_gl, GLUniform::PixelShift, 1.0f / static_cast<float>(std::max(1, m_viewport.width)),
                    1.0f / static_cast<float>(std::max(1, m_viewport.height)));
    program.SetInt(m_gl, GLUniform::HasTexture, m_stageTextures[0] != 0 ? 1 : 0);
    program.SetIVec3(m_gl, GLUniform::ColourStage, static_cast<int32_t>(m_stageStates[0]),
                     static_cast<int32_t>(m_stageStates[1]), static_cast<int32_t>(m_stageStates[2]));
    program.SetIVec3(m_gl, GLUniform::AlphaStage, static_cast<int32_t>(m_stageStates[3]),
                     static_cast<int32_t>(m_stageStates[4]), static_cast<int32_t>(m_stageStates[5]));
    const bool alphaTest = State(DeviceRenderState::AlphaTestEnable) != 0;
    program.SetInt(m_gl, GLUniform::AlphaFunc,
                   alphaTest ? static_cast<int32_t>(State(DeviceRenderState::AlphaFunc)) : static_cast<int32_t>(DeviceCompare::Always));
    program.SetFloat(m_gl, GLUniform::AlphaRef, static_cast<float>(State(DeviceRenderState::AlphaRef) & 0xFF));

    int32_t fogMode = 0, fogSource = GLFog_None;
    if (State(DeviceRenderState::FogEnable) != 0) {
      const uint32_t table = State(DeviceRenderState::FogTableMode);
      const uint32_t vertex = State(DeviceRenderState::FogVertexMode);
      const float* projection = m_transforms[static_cast<size_t>(DeviceTransform::Projection)];
      if (table != DeviceFog::None) {
        fogMode = static_cast<int32_t>(table);
        // Table fog reads depth under an orthographic projection and eye distance (w) under
        // a perspective one.
        fogSource = projection[11] == 0.0f ? GLFog_Depth : GLFog_W;
      } else if (vertex != DeviceFog::None) {
        fogMode = static_cast<int32_t>(vertex);
        fogSource = State(DeviceRenderState::RangeFogEnable) != 0 ? GLFog_EyeDistance : GLFog_EyeZ;
      }
    }
    program.SetInt(m_gl, GLUniform::FogMode, fogMode);
    program.SetInt(m_gl, GLUniform::FogSource, fogSource);
    if (fogMode != 0) {
      program.SetVec2(m_gl, GLUniform::FogRange, BitsToFloat(State(DeviceRenderState::FogStart)),
                      BitsToFloat(State(DeviceRenderState::FogEnd)));
      const uint32_t c = State(DeviceRenderState::FogColor);
      program.SetVec4(m_gl, GLUniform::FogColour, static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                      static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f, 1.0f);
    }
  }

  bool PrepareDraw(GLuint buffer, uint32_t offset, uint32_t stride) {
    if (!BindTargets()) return false;
    m_gl.Viewport(m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height);
    m_gl.DepthRange(m_viewport.minZ, m_viewport.maxZ);
    ApplyRenderStates();
    for (uint32_t stage = 0; stage < DeviceMaxStages; ++stage) {
      auto it = m_textures.find(m_stageTextures[stage]);
      m_gl.BindTexture(static_cast<int>(stage), it == m_textures.end() ? 0 : it->second.id);
    }
    CGLProgram& program = State(DeviceRenderState::ShadeMode) == DeviceShade::Flat ? m_flat : m_smooth;
    m_gl.UseProgram(program.Id());
    UpdateUniforms(program);
    SetupAttributes(buffer, offset, static_cast<GLsizei>(stride));
    return true;
  }

  SDL_Window* m_window;
  bool m_ownsWindow;
  SDL_GLContext m_context;
  DevicePresentParams m_params;
  DeviceCaps m_caps;
  CGLState m_gl;
  CGLProgram m_smooth;
  CGLProgram m_flat;
  GLuint m_vao = 0;
  std::array<GLuint, DeviceMaxStages> m_samplers{};
  GLuint m_stream = 0;
  GLsizeiptr m_streamBytes = 0;
  GLintptr m_streamAt = 0;
  int32_t m_maxSamples = 1;
  bool m_hasS3TC = false;
  bool m_inScene = false;
  bool m_saidLighting = false;

  std::array<uint32_t, static_cast<size_t>(DeviceRenderState::Count)> m_renderStates{};
  std::array<std::array<uint32_t, static_cast<size_t>(DeviceSamplerState::Count)>, DeviceMaxStages> m_samplerStates{};
  std::array<uint32_t, static_cast<size_t>(DeviceStageState::Count)> m_stageStates{};
  float m_transforms[static_cast<size_t>(DeviceTransform::Count)][16] = {};
  float m_worldView[16] = {};
  float m_worldViewProjection[16] = {};
  bool m_transformsDirty = true;
  bool m_statesApplied = false;
  DeviceViewport m_viewport;
  std::array<uint32_t, DeviceMaxStages> m_stageTextures{};
  uint32_t m_fvf = 0;
  uint32_t m_declaration = 0;
  uint32_t m_streamBuffer = 0;
  uint32_t m_streamOffset = 0;
  uint32_t m_streamStride = 0;

  uint32_t m_nextId = 1;  // one counter for every kind: a handle is never reused
  std::unordered_map<uint32_t, GLBuffer> m_buffers;
  std::unordered_map<uint32_t, GLTexture> m_textures;
  std::unordered_map<uint32_t, GLSurface> m_surfaces;
  std::unordered_map<uint32_t, std::vector<DeviceVertexElement>> m_declarations;
  uint32_t m_backBuffer = 0;
  uint32_t m_autoDepth = 0;
  std::array<uint32_t, 4> m_renderTargets{};
  uint32_t m_depthStencil = 0;

  struct TargetFbo {
    GLuint fbo = 0;
    bool complete = false;
  };
  std::map<std::array<uint32_t, 5>, TargetFbo> m_targetFbos;
  std::unordered_map<uint32_t, GLuint> m_surfaceFbos;
  std::array<uint32_t, 5> m_boundKey{};
  bool m_targetsBound = false;
  bool m_boundComplete = false;
  GLuint m_resolveFbo = 0;
  GLuint m_resolveRenderbuffer = 0;
  int32_t m_resolveWidth = 0, m_resolveHeight = 0;
};

// ---------------------------------------------------------------------------------------------
class CGLGraphicsSystem final : public IGraphicsSystem {
 public:
  ~CGLGraphicsSystem() override = default;

  // Starts SDL's video; false with the reason on the runner log.
  bool Start() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      g_RunnerLog->Output("GPU: [gl] SDL video does not start: %s\n", SDL_GetError());
      return false;
    }
    static bool driverKept = false;
    if (kKeepDriverLoaded && !driverKept) {
      if (SDL_GL_LoadLibrary(nullptr) != 0) {
        g_RunnerLog->Output("GPU: [gl] no OpenGL library: %s\n", SDL_GetError());
        return false;
      }
      driverKept = true;
    }
    // SDL's video stays up for the rest of the process, like the driver: the window layer
    // shares it.
    return true;
  }

  const char* BackendName() const override { return "gl"; }

  int32_t AdapterCount() override { return std::max(0, SDL_GetNumVideoDisplays()); }

  bool AdapterInfo(int32_t ordinal, DeviceAdapterInfo& info) override {
    if (ordinal < 0 || ordinal >= AdapterCount()) return false;
    info = DeviceAdapterInfo{};
    const char* name = SDL_GetDisplayName(ordinal);
    snprintf(info.description, sizeof info.description, "OpenGL display %s", name ? name : "");
    snprintf(info.deviceName, sizeof info.deviceName, "%s", name ? name : "");
    SDL_DisplayMode mode{};
    SDL_Rect bounds{};
    if (SDL_GetDesktopDisplayMode(ordinal, &mode) == 0 && SDL_GetDisplayBounds(ordinal, &bounds) == 0) {
      info.desktopKnown = true;
      info.desktop = DeviceDisplayMode{mode.w, mode.h, static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format)) >= 24 ? 32 : 16,
                                       mode.refresh_rate};
      info.desktopX = bounds.x;
      info.desktopY = bounds.y;
    }
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(ordinal, &usable) == 0) {
      info.workArea = DeviceRect{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
      info.workAreaKnown = true;
    }
    return true;
  }

  int32_t ModeCount(int32_t ordinal) override {
    if (ordinal < 0 || ordinal >= AdapterCount()) return 0;
    return std::max(0, SDL_GetNumDisplayModes(ordinal));
  }

  bool Mode(int32_t ordinal, int32_t index, DeviceDisplayMode& out) override {
    SDL_DisplayMode mode{};
    if (index < 0 || index >= ModeCount(ordinal) || SDL_GetDisplayMode(ordinal, index, &mode) != 0) return false;
    const int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    out = DeviceDisplayMode{mode.w, mode.h, bits >= 24 ? 32 : bits, mode.refresh_rate};
    return true;
  }

  bool MultisampleSupported(int32_t ordinal, int32_t type) override {
    if (ordinal < 0 || ordinal >= std::max(1, AdapterCount())) return false;
    if (type == 0) return true;
    return (type == 2 || type == 4 || type == 8 || type == 16) && type <= g_maxSamplesSeen;
  }

  std::unique_ptr<IDevice> CreateDevice(void* nativeWindow, const DevicePresentParams& params, uint32_t behaviour,
                                        DeviceResult& result) override {
    result = DeviceResult::NotAvailable;
    SDL_Window* window = static_cast<SDL_Window*>(nativeWindow);
    bool ownsWindow = false;
    if (!window && SdlWindow_Native() && SdlWindow_HasOpenGL()) window = SdlWindow_Native();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    if (!window) {
      // No window to show on: a hidden one carries the context; the device draws into its own
      // buffers anyway.
      window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, std::max(1, params.backBufferWidth),
                                std::max(1, params.backBufferHeight), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
      if (!window) {
        g_RunnerLog->Output("GPU: [gl] cannot make a window for the context: %s\n", SDL_GetError());
        return nullptr;
      }
      ownsWindow = true;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
      g_RunnerLog->Output("GPU: [gl] cannot make an OpenGL 3.3 core context: %s\n", SDL_GetError());
      if (ownsWindow) SDL_DestroyWindow(window);
      return nullptr;
    }
    SDL_GL_MakeCurrent(window, context);
    auto device = std::make_unique<CGLDevice>(window, ownsWindow, context, params);
    if (!device->Start()) return nullptr;
    static bool saidRenderer = false;
    if (!saidRenderer) {
      saidRenderer = true;
      g_RunnerLog->Output("GPU: [gl] %s, %s\n", device->GL().GetString(GL_RENDERER), device->GL().GetString(GL_VERSION));
    }
    result = DeviceResult::Ok;
    return device;
  }
};

}  // namespace

std::unique_ptr<IGraphicsSystem> GL_CreateGraphicsSystem() {
  auto system = std::make_unique<CGLGraphicsSystem>();
  if (!system->Start()) return nullptr;
  return system;
}
