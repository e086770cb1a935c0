// The GL device's textures and targets: textures and their uploads, surfaces (renderbuffers and
// texture levels), the framebuffers that bind them as targets, copies between them and
// read-back.
#include <algorithm>
#include <vector>

#include "Files/Code/Console.h"
#include "host/gpu/gl/GLDeviceInternal.h"

namespace {

// How a texture format is stored and uploaded.
struct GLFormat {
  // For compressed formats this is also the format argument of the upload calls, while format and
  // type stay 0 and are not read.
  GLint internalFormat = 0;
  GLenum format = 0;
  GLenum type = 0;
  bool compressed = false;
  bool depth = false;
  bool redOnly = false;  // R16F / R32F: green, blue and alpha read as 1, as on Direct3D
};

// Decides which formats the device can hold at all: a false answer makes both CreateTexture and
// MakeRenderbufferSurface refuse, and leaves out untouched.
bool FormatToGL(DeviceFormat format, GLFormat& out) {
  switch (format) {
    case DeviceFormat::A8R8G8B8:
      // Blue comes first in memory, so on a little-endian machine each pixel is the word
      // 0xAARRGGBB, as Direct3D lays it out.
      out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
      return true;
    case DeviceFormat::A4R4G4B4:
      // The reversed packing puts the first component, blue, in the lowest four bits and alpha in
      // the highest.
      out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
      return true;
    case DeviceFormat::DXT1:
      // The S3TC formats come from an extension and not from core OpenGL 3.3, which is why
      // CreateTexture also asks m_hasS3TC.
      out = {0x83F1, 0, 0, true};
      return true;  // COMPRESSED_RGBA_S3TC_DXT1
    case DeviceFormat::DXT3:
      out = {0x83F2, 0, 0, true};
      return true;
    case DeviceFormat::DXT5:
      out = {0x83F3, 0, 0, true};
      return true;
    case DeviceFormat::D16:
      out = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false, true};
      return true;
    case DeviceFormat::D24S8:
      out = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, true};
      return true;
    case DeviceFormat::D32:
      // Depth is held as a 32-bit float here, not as an integer.
      out = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false, true};
      return true;
    case DeviceFormat::R16F:
      out = {GL_R16F, GL_RED, GL_HALF_FLOAT, false, false, true};
      return true;
    case DeviceFormat::R32F:
      out = {GL_R32F, GL_RED, GL_FLOAT, false, false, true};
      return true;
    default:
      return false;
  }
}

// Partial blocks count as whole ones: 5x3 is 2 by 1 blocks, so 16 bytes in DXT1 and 32 in the
// others, and a 1x1 level still takes a full block.
size_t CompressedBytes(DeviceFormat format, int32_t width, int32_t height) {
  const size_t blocks = static_cast<size_t>((width + 3) / 4) * static_cast<size_t>((height + 3) / 4);
  return blocks * (format == DeviceFormat::DXT1 ? 8 : 16);
}

// D24S8 has to be attached at the combined point, or its stencil half would not be part of the
// framebuffer.
GLenum DepthAttachment(DeviceFormat format) {
  return format == DeviceFormat::D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

}  // namespace

// ---- Textures ---------------------------------------------------------------------------------

TextureHandle CGLDevice::CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage,
                                       DeviceFormat format, uint32_t pool) {
  GLFormat gf;
  // All refusals come before a GL name is made, so there is nothing to clean up on this path. The
  // order of the tests matters too: FormatToGL fills gf before gf.compressed is read.
  if (!DeviceRules::TextureOk(width, height, levels, usage, format, m_caps.maxTextureWidth) ||
      !FormatToGL(format, gf) || (gf.compressed && !m_hasS3TC)) {
    return {};
  }
  Resources::Texture texture;
  texture.native = m_gl.CreateTexture();
  texture.width = width;
  texture.height = height;
  texture.levels = levels;
  texture.format = format;
  texture.usage = usage;
  // The image and parameter calls below act on whatever is bound for editing, so this must come
  // before them.
  m_gl.BindTextureToEdit(kUploadUnit, texture.native);
  for (int32_t level = 0; level < levels; ++level) {
    const int32_t w = DeviceRules::LevelSide(width, level), h = DeviceRules::LevelSide(height, level);
    if (gf.compressed) {
      // GL checks the byte count it is given against the level's size in blocks, so the buffer is
      // sized for each level. The level starts out as zero blocks.
      std::vector<uint8_t> zero(CompressedBytes(format, w, h), 0);
      m_gl.CompressedTexImage2D(level, static_cast<GLenum>(gf.internalFormat), w, h, static_cast<GLsizei>(zero.size()),
                                zero.data());
    } else {
      // A null pointer only reserves storage; the texels are undefined until UpdateTexture writes
      // them.
      m_gl.TexImage2D(level, gf.internalFormat, w, h, gf.format, gf.type, nullptr);
    }
  }
  // GL's default maximum level is far above any real chain, so a texture with a shorter chain
  // would count as incomplete under a mipmap filter. One level gives a maximum of 0.
  m_gl.TexParameter(GL_TEXTURE_MAX_LEVEL, levels - 1);
  // Without the swizzle GL reads the missing green and blue as 0. With it a stored 0.25 samples as
  // (0.25, 1, 1, 1).
  if (gf.redOnly) {
    m_gl.TexParameter(GL_TEXTURE_SWIZZLE_G, GL_ONE);
    m_gl.TexParameter(GL_TEXTURE_SWIZZLE_B, GL_ONE);
    m_gl.TexParameter(GL_TEXTURE_SWIZZLE_A, GL_ONE);
  }
  // The table's record carries the GL name from here on, and FreeTexture deletes it.
  return m_resources.AddTexture(texture);
}

DeviceResult CGLDevice::UpdateTexture(TextureHandle handle, int32_t level, const DeviceRect& rect, const void* pixels,
                                      int32_t pitch) {
  int32_t levelWidth = 0, levelHeight = 0;
  const Resources::Texture* const texture =
      m_resources.TextureToUpdate(handle, level, rect, pixels, levelWidth, levelHeight);
  if (!texture) return DeviceResult::InvalidCall;
  GLFormat gf;
  // The result can be ignored, because CreateTexture only makes textures in formats this accepts.
  FormatToGL(texture->format, gf);
  m_gl.BindTextureToEdit(kUploadUnit, texture->native);
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  // Compressed data goes up one row of blocks at a time, so that the caller's pitch, here the
  // distance between block rows, can be any stride. A DXT1 rectangle 10 wide and 6 high has
  // 24-byte rows and two block rows, the first covering 4 pixel rows and the second 2.
  if (gf.compressed) {
    const int32_t blockBytes = texture->format == DeviceFormat::DXT1 ? 8 : 16;
    const int32_t rowBytes = ((w + 3) / 4) * blockBytes;
    const int32_t blockRows = (h + 3) / 4;
    // An earlier uncompressed upload can have left a row length set.
    m_gl.UnpackRowLength(0);
    for (int32_t row = 0; row < blockRows; ++row) {
      const int32_t y = rect.top + row * 4;
      // The last block row may be cut short. GL accepts a height that is not a multiple of 4 only
      // where the rectangle ends at the level's edge.
      const int32_t rowsHere = std::min(4, rect.bottom - y);
      m_gl.CompressedTexSubImage2D(level, rect.left, y, w, rowsHere, static_cast<GLenum>(gf.internalFormat), rowBytes,
                                   static_cast<const uint8_t*>(pixels) + static_cast<size_t>(row) * pitch);
    }
    return DeviceResult::Ok;
  }
  // GL reads rows a whole number of pixels apart.
  const int32_t bpp = static_cast<int32_t>(DeviceFormat_BytesPerPixel(texture->format));
  // Row length is counted in pixels, so a pitch that splits a pixel cannot be expressed. At 4
  // bytes a pixel and 10 pixels wide, a pitch of 64 gives a row length of 16, 40 gives 0 (take the
  // width), and 42 or 36 is refused. Testing bpp for 0 first keeps the remainder from dividing by
  // zero.
  if (bpp == 0 || pitch < w * bpp || pitch % bpp != 0) return DeviceResult::InvalidCall;
  m_gl.UnpackRowLength(pitch / bpp == w ? 0 : pitch / bpp);
  m_gl.TexSubImage2D(level, rect.left, rect.top, w, h, gf.format, gf.type, pixels);
  return DeviceResult::Ok;
}

void CGLDevice::FreeTexture(Resources::Texture& texture) { m_gl.DeleteTexture(texture.native); }

// ---- Surfaces ---------------------------------------------------------------------------------

int32_t CGLDevice::SamplesFor(int32_t multisampleType) const {
  // Types below 2 mean single-sampled, recorded as 0 samples, which ReadableFbo tests to skip its
  // resolve. Larger types are capped: with a maximum of 4, type 8 gives 4.
  if (multisampleType < 2) return 0;
  return std::min(multisampleType, m_maxSamples);
}

// Common maker of render targets, depth-stencil surfaces and the back buffer. It returns an empty
// handle on refusal, before any GL object exists; otherwise the table takes over the renderbuffer
// and FreeSurface deletes it.
SurfaceHandle CGLDevice::MakeRenderbufferSurface(DeviceSurfaceKind kind, int32_t width, int32_t height,
                                                 DeviceFormat format, int32_t multisampleType) {
  GLFormat gf;
  if (!DeviceRules::SizeOk(width, height, std::min(m_caps.maxTextureWidth, m_caps.maxTextureHeight)) ||
      !FormatToGL(format, gf)) {
    return {};
  }
  Resources::Surface surface;
  surface.kind = kind;
  surface.width = width;
  surface.height = height;
  surface.samples = SamplesFor(multisampleType);
  surface.format = format;
  surface.native = m_gl.CreateRenderbuffer();
  m_gl.BindRenderbuffer(surface.native);
  m_gl.RenderbufferStorage(surface.samples, static_cast<GLenum>(gf.internalFormat), width, height);
  // The surface has no handle yet at this point, so the clear works from the record itself and
  // cannot use the framebuffers cached by id.
  if (kind == DeviceSurfaceKind::DepthStencil) ClearNewDepthStencil(surface);
  return m_resources.AddSurface(surface);
}

// OpenGL leaves a new renderbuffer's contents undefined; a first stencil clip must not meet
// stale marks, so a new depth-stencil surface's stencil is cleared to 0 through a framebuffer of
// its own (its depth is left to the frame's clears, as before).
void CGLDevice::ClearNewDepthStencil(const Resources::Surface& surface) {
  // The other depth formats carry no stencil.
  if (surface.format != DeviceFormat::D24S8) return;
  const GLuint fbo = m_gl.CreateFramebuffer();
  m_gl.BindDrawFramebuffer(fbo);
  m_gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, DepthAttachment(surface.format), surface.native);
  // There is no colour attachment, and a draw buffer naming a missing one would make the
  // framebuffer incomplete.
  m_gl.DrawBuffers(0, nullptr);
  if (m_gl.CheckFramebuffer(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    // A GL clear obeys both the scissor box and the stencil write mask; either one left from
    // earlier drawing would leave part of the stencil uncleared.
    m_gl.SetScissorTest(false);
    m_gl.StencilMask(~0u);
    m_gl.ClearStencil(0);
    m_gl.Clear(GL_STENCIL_BUFFER_BIT);
  }
  m_gl.DeleteFramebuffer(fbo);
  // Deleting the bound framebuffer drops the draw binding back to 0, so BindTargets has to bind
  // its own again.
  m_targetsBound = false;
  m_statesApplied = false;  // the mask changed for the clear
}

SurfaceHandle CGLDevice::CreateRenderTarget(int32_t width, int32_t height, int32_t multisampleType) {
  return MakeRenderbufferSurface(DeviceSurfaceKind::RenderTarget, width, height, DeviceFormat::A8R8G8B8,
                                 multisampleType);
}

SurfaceHandle CGLDevice::CreateDepthStencilSurface(int32_t width, int32_t height, DeviceFormat format,
                                                   int32_t multisampleType) {
  // Colour formats must be stopped here, since MakeRenderbufferSurface would accept them.
  if (!DeviceRules::IsDepthFormat(format)) return {};
  return MakeRenderbufferSurface(DeviceSurfaceKind::DepthStencil, width, height, format, multisampleType);
}

bool CGLDevice::MakeBackBuffer() {
  m_resources.DropBackBuffer();
  // A size of 0, as a window may report, still gets a 1x1 buffer, because GL cannot complete a
  // framebuffer with an empty attachment.
  const int32_t width = std::max(1, m_params.backBufferWidth);
  const int32_t height = std::max(1, m_params.backBufferHeight);
  const SurfaceHandle back = MakeRenderbufferSurface(DeviceSurfaceKind::BackBuffer, width, height,
                                                     DeviceFormat::A8R8G8B8, m_params.multisampleType);
  SurfaceHandle depth;
  if (m_params.autoDepthStencil) {
    depth = MakeRenderbufferSurface(DeviceSurfaceKind::DepthStencil, width, height, m_params.depthStencilFormat,
                                    m_params.multisampleType);
  }
  // Installed even when half made, so the next reset drops what was made.
  m_resources.InstallBackBuffer(back, depth);
  m_targetsBound = false;
  // An empty depth handle is a failure only when a depth buffer was asked for.
  if (!back || (m_params.autoDepthStencil && !depth)) {
    g_RunnerLog->Output("GPU: [gl] cannot make a %dx%d back buffer\n", width, height);
    return false;
  }
  return true;
}

// Drops a surface's renderbuffer and every framebuffer that holds it.
void CGLDevice::FreeSurface(uint32_t id, Resources::Surface& surface) {
  // The key holds the colour ids and the depth id, so one surface may sit in several cached
  // framebuffers, and all of them go. They go before the renderbuffer because GL detaches a
  // deleted image only from the framebuffers bound at that moment; elsewhere its storage would
  // stay alive.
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
  // A texture level has the name 0 here, which GL ignores; its pixels belong to the texture's own
  // record.
  m_gl.DeleteRenderbuffer(surface.native);
  // The bound framebuffer may be one of those just deleted, so the shortcut in BindTargets must
  // not be taken.
  m_targetsBound = false;
}

// ---- Framebuffers -----------------------------------------------------------------------------

void CGLDevice::Attach(GLenum target, GLenum attachment, const Resources::Surface& surface) {
  // The caller must have bound the framebuffer to target first. If the texture is gone, name 0
  // attaches nothing.
  if (surface.kind == DeviceSurfaceKind::TextureLevel) {
    const Resources::Texture* const texture = m_resources.FindTexture(TextureHandle{surface.texture});
    m_gl.FramebufferTexture(target, attachment, texture ? texture->native : 0, 0);
  } else {
    m_gl.FramebufferRenderbuffer(target, attachment, surface.native);
  }
}

bool CGLDevice::BindTargets() {
  // This runs ahead of the early return below, so a change of the flag takes effect even when the
  // targets stay the same.
  if (m_rasterDiscarded != g_glRasterDiscard) {
    m_rasterDiscarded = g_glRasterDiscard;
    if (m_rasterDiscarded) {
      glEnable(GL_RASTERIZER_DISCARD);
    } else {
      glDisable(GL_RASTERIZER_DISCARD);
    }
  }
  const auto& targets = m_resources.RenderTargets();
  // Slot order is part of the key: the same two surfaces swapped between slots 0 and 1 get a
  // framebuffer of their own.
  const TargetKey key{targets[0], targets[1], targets[2], targets[3], m_resources.DepthStencil().id};
  // Code that binds another draw framebuffer must clear m_targetsBound, or this return would leave
  // drawing aimed at the wrong one.
  if (m_targetsBound && key == m_boundKey) return m_boundComplete;
  auto it = m_targetFbos.find(key);
  if (it == m_targetFbos.end()) {
    TargetFbo made;
    made.fbo = m_gl.CreateFramebuffer();
    m_gl.BindDrawFramebuffer(made.fbo);
    GLenum buffers[DeviceRules::kMaxRenderTargets] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    GLsizei count = 0;
    // Buffers keep their slot numbers so that shader output i reaches target i. With targets in
    // slots 0 and 2 only, slot 1 stays GL_NONE and count is 3. With none at all count is 0 and no
    // colour is written.
    for (int i = 0; i < DeviceRules::kMaxRenderTargets; ++i) {
      const Resources::Surface* const surface = m_resources.FindSurface(SurfaceHandle{targets[i]});
      if (!surface) continue;
      Attach(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, *surface);
      buffers[i] = GL_COLOR_ATTACHMENT0 + i;
      count = i + 1;
    }
    if (const Resources::Surface* const depth = m_resources.FindSurface(m_resources.DepthStencil())) {
      Attach(GL_DRAW_FRAMEBUFFER, DepthAttachment(depth->format), *depth);
    }
    m_gl.DrawBuffers(count, buffers);
    made.complete = m_gl.CheckFramebuffer(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!made.complete) {
      g_RunnerLog->Output(
          "GPU: [gl] the render targets (%u, %u, %u, %u; depth %u) do not form a complete framebuffer\n", key[0],
          key[1], key[2], key[3], key[4]);
    }
    // An incomplete framebuffer is cached as well, so the message is logged once and later calls
    // return false without building it again, until one of its surfaces is freed.
    it = m_targetFbos.emplace(key, made).first;
  } else {
    m_gl.BindDrawFramebuffer(it->second.fbo);
  }
  m_boundKey = key;
  m_targetsBound = true;
  m_boundComplete = it->second.complete;
  return m_boundComplete;
}

// Returns 0 for an unknown surface or an incomplete framebuffer. Such failures are not cached, so
// the next call tries again.
GLuint CGLDevice::SurfaceFbo(SurfaceHandle handle) {
  auto it = m_surfaceFbos.find(handle.id);
  if (it != m_surfaceFbos.end()) return it->second;
  const Resources::Surface* const surface = m_resources.FindSurface(handle);
  if (!surface) return 0;
  const GLuint fbo = m_gl.CreateFramebuffer();
  m_gl.BindReadFramebuffer(fbo);
  Attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, *surface);
  // The read buffer is state of the framebuffer object itself, so setting it once is enough. Its
  // draw buffer already defaults to colour attachment 0.
  m_gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  if (m_gl.CheckFramebuffer(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    m_gl.DeleteFramebuffer(fbo);
    return 0;
  }
  // The same framebuffer serves as a draw target of one attachment.
  m_surfaceFbos.emplace(handle.id, fbo);
  m_targetsBound = false;
  return fbo;
}

// The result for a multisampled surface is the one shared resolve framebuffer, valid only until
// the next multisampled surface is resolved. The resolve runs on each call, since the surface may
// have been drawn to in between.
GLuint CGLDevice::ReadableFbo(SurfaceHandle handle) {
  const Resources::Surface* const surface = m_resources.FindSurface(handle);
  if (!surface) return 0;
  const GLuint fbo = SurfaceFbo(handle);
  if (!fbo || surface->samples == 0) return fbo;
  // The buffer is kept for the last size used, so calls that alternate between two sizes rebuild
  // it each time. The sizes start at 0, so the first call always builds it.
  if (m_resolveWidth != surface->width || m_resolveHeight != surface->height) {
    m_gl.DeleteFramebuffer(m_resolveFbo);
    m_gl.DeleteRenderbuffer(m_resolveRenderbuffer);
    m_resolveRenderbuffer = m_gl.CreateRenderbuffer();
    m_gl.BindRenderbuffer(m_resolveRenderbuffer);
    // A multisample resolve needs matching colour formats, and this is the one CreateRenderTarget
    // and MakeBackBuffer use.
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
  // The scissor box applies to blits too and would cut the resolved picture.
  m_gl.SetScissorTest(false);
  m_gl.ColorMask(true, true, true, true);
  // GL resolves samples only between rectangles of equal size, so the whole surface is copied 1:1
  // here and any scaling is left to StretchRect.
  m_gl.BlitFramebuffer(0, 0, surface->width, surface->height, 0, 0, surface->width, surface->height,
                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
  m_targetsBound = false;
  // Scissor and colour mask no longer match the render states, so the next draw has to send them
  // again.
  m_statesApplied = false;
  m_gl.BindReadFramebuffer(m_resolveFbo);
  return m_resolveFbo;
}

// ---- Copies and read-back ---------------------------------------------------------------------

DeviceResult CGLDevice::StretchRect(SurfaceHandle source, const DeviceRect& s, SurfaceHandle dest, const DeviceRect& d,
                                    uint32_t filter) {
  if (!m_resources.CopyAllowed(source, s, dest, d)) return DeviceResult::InvalidCall;
  // Resolving a multisampled source first is what lets the blit below scale it.
  const GLuint read = ReadableFbo(source);
  const GLuint draw = SurfaceFbo(dest);
  if (!read || !draw) return DeviceResult::InvalidCall;
  // Both are bound only now, because the two calls above may bind framebuffers of their own while
  // making or resolving them.
  m_gl.BindReadFramebuffer(read);
  m_gl.BindDrawFramebuffer(draw);
  m_gl.SetScissorTest(false);
  m_gl.ColorMask(true, true, true, true);
  // Rectangles of different sizes scale the picture; any filter other than linear falls back to
  // nearest.
  m_gl.BlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                       filter == DeviceFilter::Linear ? GL_LINEAR : GL_NEAREST);
  m_statesApplied = false;
  m_targetsBound = false;
  return DeviceResult::Ok;
}

// Pixels are written as 0xAARRGGBB words on a little-endian machine, packed with no gap between
// rows, so out needs width times height words: 2048 for a 64x32 rectangle. GL cannot read pixels
// straight from a multisampled framebuffer, hence ReadableFbo.
DeviceResult CGLDevice::ReadPixels(SurfaceHandle handle, const DeviceRect& rect, uint32_t* out) {
  if (!m_resources.ReadAllowed(handle, rect, out)) return DeviceResult::InvalidCall;
  const GLuint read = ReadableFbo(handle);
  if (!read) return DeviceResult::InvalidCall;
  // ReadableFbo may hand back a cached framebuffer without binding it.
  m_gl.BindReadFramebuffer(read);
  // Row 0 of every surface is its top row, so GL's rows come back top first.
  m_gl.ReadPixels(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, GL_BGRA, GL_UNSIGNED_BYTE, out);
  return DeviceResult::Ok;
}
