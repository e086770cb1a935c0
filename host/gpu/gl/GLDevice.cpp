/*
 * Starts and tears down the OpenGL device and answers questions about displays, modes and
 * multisampling through SDL. GL_CreateGraphicsSystem brings up SDL's video and returns the system
 * object, whose CreateDevice finds or makes a window, creates a 3.3 core context on it, makes that
 * context current and then runs CGLDevice::Start. Start builds programs, samplers and buffers in
 * that context, so it cannot run earlier. The sample limit it reads goes into a file-wide
 * variable, which lets the system object answer multisample queries without holding a device.
 */
#include "host/gpu/gl/GLDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "Files/Code/Console.h"
#include "host/gpu/gl/GLDeviceInternal.h"
#include "host/window/sdl/SdlVideo.h"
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

}  // namespace

bool g_glRasterDiscard = false;

void GL_SetRasterDiscard(bool discard) { g_glRasterDiscard = discard; }

// Takes over the context, and the window as well when ownsWindow is set; the destructor deletes
// both.
CGLDevice::CGLDevice(SDL_Window* window, bool ownsWindow, SDL_GLContext context, const DevicePresentParams& params)
    : m_window(window), m_ownsWindow(ownsWindow), m_context(context), m_params(params), m_resources(*this, 1) {}

// GL names belong to a context, so the device's own is made current before any are deleted. The
// context is then released and deleted, and the window goes last because the context was made for
// it.
CGLDevice::~CGLDevice() {
  SDL_GL_MakeCurrent(m_window, m_context);
  m_resources.FreeAll();
  for (auto& [key, target] : m_targetFbos) m_gl.DeleteFramebuffer(target.fbo);
  for (auto& [id, fbo] : m_surfaceFbos) m_gl.DeleteFramebuffer(fbo);
  m_gl.DeleteFramebuffer(m_resolveFbo);
  m_gl.DeleteRenderbuffer(m_resolveRenderbuffer);
  for (GLuint sampler : m_samplers) m_gl.DeleteSampler(sampler);
  m_gl.DeleteBuffer(m_stream);
  m_gl.DeleteBuffer(m_quadIndices);
  m_gl.DeleteVertexArray(m_vao);
  m_smooth.Release(m_gl);
  m_flat.Release(m_gl);
  m_modulateSmooth.Release(m_gl);
  m_modulateFlat.Release(m_gl);
  m_diffuseSmooth.Release(m_gl);
  m_diffuseFlat.Release(m_gl);
  m_litSmooth.Release(m_gl);
  m_litFlat.Release(m_gl);
  SDL_GL_MakeCurrent(m_window, nullptr);
  SDL_GL_DeleteContext(m_context);
  if (m_ownsWindow) SDL_DestroyWindow(m_window);
}

int CGLDevice::MaxSamplesSeen() { return g_maxSamplesSeen; }

// Needs the context to be current. A failure returns at once without tidying up: the caller drops
// the device, and the destructor does the freeing.
bool CGLDevice::Start() {
  m_gl.Start();
  m_vao = m_gl.CreateVertexArray();
  // A core context cannot draw without a vertex array, and the element buffer binding made further
  // down is stored in this one.
  m_gl.BindVertexArray(m_vao);
  // Direct3D's values for a missing vertex element: white diffuse, zero texture coordinates.
  m_gl.AttribConstant(GLAttrib_Colour0, 1.0f, 1.0f, 1.0f, 1.0f);
  m_gl.AttribConstant(GLAttrib_TexCoord0, 0.0f, 0.0f, 0.0f, 1.0f);
  m_gl.AttribConstant(GLAttrib_Normal, 0.0f, 0.0f, 0.0f, 0.0f);
  char log[2048] = {};
  using Fragment = GLFixedFragment;
  // The chain stops at the first program that fails, so no later build overwrites its log. The lit
  // programs are absent here because LitProgram builds them at the first draw that needs them.
  if (!m_smooth.Build(m_gl, false, Fragment::Combined, log, sizeof log) ||
      !m_flat.Build(m_gl, true, Fragment::Combined, log, sizeof log) ||
      !m_modulateSmooth.Build(m_gl, false, Fragment::TextureTimesDiffuse, log, sizeof log) ||
      !m_modulateFlat.Build(m_gl, true, Fragment::TextureTimesDiffuse, log, sizeof log) ||
      !m_diffuseSmooth.Build(m_gl, false, Fragment::Diffuse, log, sizeof log) ||
      !m_diffuseFlat.Build(m_gl, true, Fragment::Diffuse, log, sizeof log)) {
    g_RunnerLog->Output("GPU: [gl] the fixed-function shaders do not build: %s\n", log);
    return false;
  }
  // Each stage's sampler sits on the texture unit of the same number; SetSamplerState later edits
  // the sampler object and leaves the binding alone.
  for (uint32_t stage = 0; stage < DeviceMaxStages; ++stage) {
    m_samplers[stage] = m_gl.CreateSampler();
    m_gl.BindSampler(static_cast<int>(stage), m_samplers[stage]);
  }
  m_stream = m_gl.CreateBuffer();
  m_gl.BindArrayBuffer(m_stream);
  m_gl.BufferData(kStreamBytes, nullptr, GL_STREAM_DRAW);
  m_streamBytes = kStreamBytes;
  m_quadIndices = m_gl.CreateBuffer();
  m_gl.BindElementBuffer(m_quadIndices);
  // Asking for one quad already makes room for 4096, the smallest size EnsureQuadIndices
  // allocates.
  if (!EnsureQuadIndices(1)) return false;

  m_caps.maxTextureWidth = m_caps.maxTextureHeight = m_gl.GetInteger(GL_MAX_TEXTURE_SIZE);
  m_caps.simultaneousRenderTargets =
      std::clamp(m_gl.GetInteger(GL_MAX_DRAW_BUFFERS), 1, DeviceRules::kMaxRenderTargets);
  m_resources.SetMaxRenderTargets(m_caps.simultaneousRenderTargets);
  m_caps.tableFog = true;
  m_caps.vertexFog = true;
  m_caps.vertexShaderVersion = m_caps.pixelShaderVersion = 0x300;
  m_maxSamples = std::max(1, m_gl.GetInteger(GL_MAX_SAMPLES));
  g_maxSamplesSeen = m_maxSamples;
  m_hasS3TC = m_gl.HasExtension("GL_EXT_texture_compression_s3tc");

  if (!MakeBackBuffer()) return false;
  // Has to follow the sampler creation above, since it sends every default sampler state to those
  // objects.
  ResetStates();
  ApplySwapInterval();
  // GL holds an error until it is read, so this one check can report a failure from an earlier
  // step.
  if (m_gl.GetError() != GL_NO_ERROR) {
    g_RunnerLog->Output("GPU: [gl] the device's set-up raised a GL error\n");
    return false;
  }
  return true;
}

namespace {

class CGLGraphicsSystem final : public IGraphicsSystem {
 public:
  ~CGLGraphicsSystem() override = default;

  // Starts SDL's video; false with the reason on the runner log.
  bool Start() {
    if (!SdlVideo_Start()) {
      g_RunnerLog->Output("GPU: [gl] SDL video does not start: %s\n", SDL_GetError());
      return false;
    }
    // SDL counts library loads, and this one is never paired with an unload. The flag is set only
    // after success, so a failed load is tried again by the next system.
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

  // SDL reports an error as a negative count, which becomes no adapters.
  int32_t AdapterCount() override { return std::max(0, SDL_GetNumVideoDisplays()); }

  // Only a bad ordinal fails. When a display query fails, its fields and its known flag keep their
  // defaults.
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
      // Depth is reported as 32 or 16: a 24-bit format without alpha becomes 32, and a 16-bit one
      // stays 16.
      info.desktop = DeviceDisplayMode{
          mode.w, mode.h, static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format)) >= 24 ? 32 : 16, mode.refresh_rate};
      info.desktopX = bounds.x;
      info.desktopY = bounds.y;
    }
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(ordinal, &usable) == 0) {
      // SDL gives a size while DeviceRect holds edges: x 0, y 25, 1920 by 1055 becomes 0, 25,
      // 1920, 1080.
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
    // ModeCount is 0 for a bad ordinal, so any index is refused before SDL is asked, and out stays
    // untouched.
    if (index < 0 || index >= ModeCount(ordinal) || SDL_GetDisplayMode(ordinal, index, &mode) != 0) return false;
    const int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    out = DeviceDisplayMode{mode.w, mode.h, bits >= 24 ? 32 : bits, mode.refresh_rate};
    return true;
  }

  // Ordinal 0 is accepted even with no display, as a device can draw offscreen. With a limit of 8,
  // type 8 passes while 16 and 3 do not.
  bool MultisampleSupported(int32_t ordinal, int32_t type) override {
    if (ordinal < 0 || ordinal >= std::max(1, AdapterCount())) return false;
    if (type == 0) return true;
    return (type == 2 || type == 4 || type == 8 || type == 16) && type <= CGLDevice::MaxSamplesSeen();
  }

  std::unique_ptr<IDevice> CreateDevice(void* nativeWindow, const DevicePresentParams& params, uint32_t behaviour,
                                        DeviceResult& result) override {
    result = DeviceResult::NotAvailable;
    SDL_Window* window = static_cast<SDL_Window*>(nativeWindow);
    bool ownsWindow = false;
    if (!window && SdlWindow_Native() && SdlWindow_HasOpenGL()) window = SdlWindow_Native();
    // SDL wants these attributes set before the window and context are created.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    if (!window) {
      // No window to show on: a hidden one carries the context; the device draws into its own
      // buffers anyway.
      window =
          SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, std::max(1, params.backBufferWidth),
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
    SdlVideo_KeepGraphicsDriversLoaded();
    auto device = std::make_unique<CGLDevice>(window, ownsWindow, context, params);
    // Returning destroys the device, and with it the context and any hidden window, so nothing is
    // released here.
    if (!device->Start()) return nullptr;
    static bool saidRenderer = false;
    if (!saidRenderer) {
      saidRenderer = true;
      g_RunnerLog->Output("GPU: [gl] %s, %s\n", device->GL().GetString(GL_RENDERER),
                          device->GL().GetString(GL_VERSION));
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
