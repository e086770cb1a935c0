/*
 * Owns the graphics system and its device and carries them through creation, resets, frames and
 * release. One record, g_device, holds the state, part of it shared with other code through
 * references. GR_D3D_Init makes the device and its starting state; each frame then runs from
 * Start_Frame through the drawing to End_Frame, which closes the scene and presents, paced when
 * the alternate sync is on. Requests for a new size or sync wait until GR_D3D_Reset applies them.
 * Matrix, viewport and clear calls flush the vertex batch first, so that queued vertices are drawn
 * with the state they were queued under.
 */
#include "Files/Graphics_API/D3D_Device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "Files/Code/Console.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics_API/Display.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Run/Timing.h"
#include "Files/Shader/Shader.h"
#include "Files/Shader/ShaderPlatform.h"
#include "Files/Support/MessageBox.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"

// Indexed by matrix slot, so the order must follow the slot values. The last two are products that
// GR_D3D_SetMatrix works out and refuses to take from a caller.
const char* const g_MatrixSlotNames[MatrixSlot_Count] = {"view", "projection", "world", "world x view",
                                                         "world x view x projection"};

namespace {

// The vertical-blank period assumed when the display reports no refresh rate (60 Hz).
constexpr float kDefaultVBlankPeriodUs = 16666.666f;
// The longest pacing wait: one second.
constexpr int64_t kMaxPacingWaitUs = 1000000;

// The system is declared before the device so that destruction, which runs in reverse order, lets
// the device go first. In the sizes, the viewport and the blank times, -1 stands for not set yet.
struct DeviceModule {
  bool alternateSyncMethod = false;
  bool manualClears = false;
  bool halfTexelOffset = true;
  WindowExtent windowSize{640, 480};
  WindowExtent screenSize{640, 480};
  WindowExtent savedWindowedSize{-1, -1};
  bool isFullscreen = false;
  int64_t lastPresentTime = 0;
  float primitivePixelOffset[2] = {1.0f, 1.0f};
  std::unique_ptr<IGraphicsSystem> system;
  std::unique_ptr<IDevice> device;
  void* window = nullptr;
  DevicePresentParams params;
  bool vsync = false;
  std::optional<bool> vsyncRequest;  // applied by the next reset
  bool softwareVertexProcessing = false;
  bool keepAspect = false;
  int32_t multisampleType = 0;
  int32_t multisampleSupport = 0;
  uint32_t defaultSwapEffect = DeviceSwapEffect::Copy;
  // 1 between GR_D3D_BeginScene and GR_D3D_EndScene, else 0; clears are ignored while it is 0.
  int32_t sceneDepth = 0;
  int32_t renderTargetsToClear = 1;
  int32_t viewport[4] = {-1, -1, -1, -1};
  int32_t whiteTexture = -1;
  Matrix44 matrices[MatrixSlot_Count] = {};
  int64_t lastVBlank = -1;
  int64_t previousVBlank = -1;
  // Microseconds by which recent frames ran short (positive) or long (negative) of the target,
  // carried into the next pacing wait.
  int64_t drift = 0;
  int32_t targetFrameRate = 60;
  int64_t lastPacingWait = 0;
};
DeviceModule g_device;

}  // namespace

// These are aliases, not copies: a write through any of them changes the field in g_device, and
// the code below uses both forms for the same storage.
bool& AlternateSyncMethod = g_device.alternateSyncMethod;
bool& ManualClears = g_device.manualClears;
bool& HalfTexelOffset = g_device.halfTexelOffset;
WindowExtent& WindowSize = g_device.windowSize;
WindowExtent& ScreenSize = g_device.screenSize;
WindowExtent& SavedWindowedSize = g_device.savedWindowedSize;
bool& IsFullscreen = g_device.isFullscreen;
int64_t& LastPresentTime = g_device.lastPresentTime;
float (&PrimitivePixelOffset)[2] = g_device.primitivePixelOffset;

namespace {

uint32_t PresentIntervalFor(bool alternateSync, bool vsync) {
  // The alternate sync overrides the vsync setting here; in that mode vsync decides whether
  // GR_D3D_Present paces the frame.
  if (alternateSync) return DevicePresentInterval::One;
  return vsync ? DevicePresentInterval::Default : DevicePresentInterval::Immediate;
}

IDevice* Device() { return g_device.device.get(); }

// -1 in both sides means that no size is requested.
bool HasPending() { return g_PendingWindowSize.width != -1 || g_PendingWindowSize.height != -1; }

// Places the window's frame so that its client area of `width` x `height` is centred on the
// first display.
void CentreWindow(int32_t width, int32_t height) {
  IWindowBackend* window = HostWindow_Backend();
  if (!window || !window->IsOpen()) return;
  const int32_t screenWidth = Display_GetWidth(), screenHeight = Display_GetHeight();
  if (screenWidth <= 0 || screenHeight <= 0) return;
  // On a 1920 x 1080 display a 640 x 480 client area gives x = 640 and y = 300, before the frame's
  // own measures are added.
  const int32_t x = (screenWidth - width) / 2;
  const int32_t y = (screenHeight - height) / 2;
  const WindowFrameMetrics frame = window->GetFrameMetrics();
  window->SetClientSize(width, height);
  window->SetPosition(x + frame.borderWidth, y + frame.captionHeight + frame.borderHeight);
}

void ApplyWindowFrame(bool fullscreen) {
  IWindowBackend* window = HostWindow_Backend();
  if (!window || !window->IsOpen()) return;
  window->SetFrame(fullscreen ? WindowFrame::FullScreen : MainWindow_WindowedFrame());
  window->Show();
}

// A window sized past what the device can make a back buffer of gets the largest it can.
void ClampToLargestBackBuffer(WindowExtent& size) {
  // The device must exist here; GR_D3D_Reset checks for it before calling. A limit of 0 or less is
  // taken as unknown and cuts nothing.
  const DeviceCaps& caps = Device()->Caps();
  if (caps.maxTextureWidth > 0) size.width = std::min(size.width, caps.maxTextureWidth);
  if (caps.maxTextureHeight > 0) size.height = std::min(size.height, caps.maxTextureHeight);
}

bool TryCreate(uint32_t behaviour) {
  DeviceResult result = DeviceResult::Ok;
  // The parameters are read from g_device.params, so a caller changes them there between attempts.
  // Success is judged by the pointer, not by the result code.
  g_device.device = g_device.system->CreateDevice(g_device.window, g_device.params, behaviour, result);
  return g_device.device != nullptr;
}

}  // namespace

// ---- Access -------------------------------------------------------------------------------------
IDevice* GR_D3D_Device() { return Device(); }

IGraphicsSystem* GR_D3D_System() {
  // Made at first use, and again at the first use after GR_D3D_Release has dropped it.
  if (!g_device.system) g_device.system = GPU_CreateSystem();
  return g_device.system.get();
}

void GR_D3D_UseSystem(std::unique_ptr<IGraphicsSystem> system) {
  // The device came from the old system, so it goes first. There is no device afterwards until
  // GR_D3D_CreateDevice runs.
  g_device.device.reset();
  g_device.system = std::move(system);
}

void GR_D3D_SetVSync(bool on) {
  // The pacing in GR_D3D_Present sees the new value at once, while the device's present interval
  // changes only at the next reset. An older request is dropped so that the reset cannot undo this
  // setting.
  g_device.vsync = on;
  g_device.vsyncRequest.reset();
}
void GR_D3D_RequestVSync(bool on) { g_device.vsyncRequest = on; }

WindowExtent GR_D3D_LargestBackBuffer() {
  const IDevice* const device = Device();
  if (!device) return {};
  return {std::max(device->Caps().maxTextureWidth, 0), std::max(device->Caps().maxTextureHeight, 0)};
}
bool GR_D3D_GetVSync() { return g_device.vsync; }
void GR_D3D_SetMultisampleType(int32_t type) { g_device.multisampleType = type; }
int32_t GR_D3D_GetMultisampleType() { return g_device.multisampleType; }
int32_t GR_D3D_GetMultisampleSupport() { return g_device.multisampleSupport; }
void GR_D3D_SetSoftwareVertexProcessing(bool on) { g_device.softwareVertexProcessing = on; }
bool GR_D3D_KeepAspect() { return g_device.keepAspect; }
uint32_t GR_D3D_DefaultSwapEffect() { return g_device.defaultSwapEffect; }
void GR_D3D_SetDefaultSwapEffect(uint32_t swapEffect) { g_device.defaultSwapEffect = swapEffect; }
int32_t GR_D3D_SceneDepth() { return g_device.sceneDepth; }
uint32_t GR_D3D_PresentInterval() { return g_device.params.presentInterval; }
int32_t GR_D3D_WhiteTextureId() { return g_device.whiteTexture; }

void GR_D3D_GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  x = g_device.viewport[0];
  y = g_device.viewport[1];
  width = g_device.viewport[2];
  height = g_device.viewport[3];
}

void GR_D3D_SetTargetFrameRate(int32_t framesPerSecond) { g_device.targetFrameRate = framesPerSecond; }
int64_t GR_D3D_LastVBlankTime() { return g_device.lastVBlank; }
int64_t GR_D3D_PacingDrift() { return g_device.drift; }
int64_t GR_D3D_LastPacingWait() { return g_device.lastPacingWait; }

void GR_D3D_ResetPacing() {
  // With no blank on record, the next paced present starts its count from its own time and leaves
  // the drift at 0.
  g_device.lastVBlank = -1;
  g_device.previousVBlank = -1;
  g_device.drift = 0;
  g_device.lastPacingWait = 0;
}

// ---- Start-up ---------------------------------------------------------------------------------
void Display_Start() {}

bool GR_D3D_Init(void* window, int32_t width, int32_t height, uint32_t infoFlags) {
  // The drawing area starts no larger than the client area.
  ScreenSize.width = std::min(width, g_ClientSize.width);
  ScreenSize.height = std::min(height, g_ClientSize.height);
  // An unreadable desktop depth (-1) is not refused: only a known depth other than 16 or 32.
  const int32_t depth = Display_GetColourDepth();
  if (depth != -1 && depth != 16 && depth != 32) {
    MessageBox_Show("",
                    "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your "
                    "display properties and run again.",
                    MessageBoxStyle::Plain);
    return false;
  }
  const bool created = GR_D3D_CreateDevice(window, ScreenSize.width, ScreenSize.height, infoFlags);
  Matrix44 identity;
  Matrix_Identity(identity);
  GR_D3D_SetMatrix(MatrixSlot_World, identity);
  GR_Texture_ResetTable();
  GPUState::Reset();
  GR_D3D_RestoreStates();
  GR_D3D_Clear(0, 1.0f, 0, 7);
  // The viewport comes before the 2D view because a projection set through GR_D3D_SetMatrix takes
  // its half-pixel shift from the viewport's size.
  GR_D3D_SetViewport(0, 0, WindowSize.width, WindowSize.height);
  GR_D3D_SetView2D(0.0f, 0.0f, static_cast<float>(WindowSize.width), static_cast<float>(WindowSize.height), 0.0f);
  // GR_D3D_Shutdown puts the id back to -1, so a later start makes the texture anew.
  if (g_device.whiteTexture < 0) {
    const uint32_t white = 0xFFFFFFFFu;
    g_device.whiteTexture = GR_Texture_CreateFromPixels(1, 1, &white, 4);
  }
  DebugOverlay_Init();
  return created;
}

// Makes up to three attempts: as configured, then without the alternate sync, then with a 16-bit
// depth buffer, the discard swap effect and software vertex processing. If the last one fails too,
// the program ends; false is returned only when there is no graphics system.
bool GR_D3D_CreateDevice(void* window, int32_t width, int32_t height, uint32_t infoFlags) {
  g_device.window = window;
  // This platform's presentation behaves as the 9Ex path: no lost devices and a compositor
  // that takes the frame, so the alternate sync keeps its setting.
  g_RunnerLog->Output("Enable DwmEnableMMCSS\n");
  g_device.vsync = (infoFlags & InfoFlag_VSync) != 0;
  GR_SetGlobalInterpolation((infoFlags & InfoFlag_Interpolate) != 0);
  // Either the start-up flag or the setting stored earlier is enough to choose software
  // processing.
  const bool software = (infoFlags & InfoFlag_SoftwareVertexProcessing) || g_device.softwareVertexProcessing;
  uint32_t behaviour = DeviceBehaviour::FpuPreserve | (software ? DeviceBehaviour::SoftwareVertexProcessing
                                                                : DeviceBehaviour::HardwareVertexProcessing);
  g_device.keepAspect = (infoFlags & InfoFlag_KeepAspect) != 0;

  g_RunnerLog->Output("Create D3D9Ex interface\n");
  if (!GR_D3D_System()) {
    GR_D3D_ShowFatal("Failed to create Direct3D 9ex device");
    return false;
  }
  g_RunnerLog->Output("Enumerate Adapters\n");
  GR_D3D_EnumerateAdapters();
  GR_D3D_CheckIntelAdapter();
  GR_D3D_FindMode(width, height);  // every mode carries the first adapter's ordinal

  if (infoFlags & InfoFlag_FullScreen) {
    // Full screen takes the desktop's size in place of the requested one, which stands only when
    // no adapter is known.
    if (const AdapterInfo* first = GR_D3D_Adapter(0)) {
      width = first->desktopWidth;
      height = first->desktopHeight;
    }
  }
  g_RunnerLog->Output("Selected Resolution: %dx%d\n", width, height);
  g_RunnerLog->Output("Prepare to create device\n");

  IsFullscreen = (infoFlags & InfoFlag_FullScreen) != 0;
  g_device.multisampleType = 0;
  g_device.defaultSwapEffect = DeviceSwapEffect::Copy;
  DevicePresentParams& p = g_device.params;
  p = DevicePresentParams{};
  p.backBufferWidth = width;
  p.backBufferHeight = height;
  // The flip swap effect works with two back buffers, the copy effect with one; count, effect and
  // interval have to change together.
  p.backBufferCount = AlternateSyncMethod ? 2 : 1;
  p.multisampleType = 0;
  p.swapEffect = AlternateSyncMethod ? DeviceSwapEffect::FlipEx : DeviceSwapEffect::Copy;
  p.windowed = !IsFullscreen;
  p.autoDepthStencil = true;
  p.depthStencilFormat = DeviceFormat::D24S8;
  p.presentInterval = PresentIntervalFor(AlternateSyncMethod, g_device.vsync);

  g_RunnerLog->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                      software ? "Software vertex processing" : "Hardware vertex processing");
  bool created = TryCreate(behaviour);
  if (!created && AlternateSyncMethod) {
    // The setting itself is turned off, not just the parameters, because later resets and the
    // pacing read it again.
    AlternateSyncMethod = false;
    p.presentInterval = PresentIntervalFor(false, g_device.vsync);
    p.backBufferCount = 1;
    p.swapEffect = DeviceSwapEffect::Copy;
    created = TryCreate(behaviour);
  }
  if (!created) {
    // GR_D3D_Reset never sets the depth format, so a device made this way keeps 16-bit depth
    // through later resets.
    p.depthStencilFormat = DeviceFormat::D16;
    p.swapEffect = DeviceSwapEffect::Discard;
    g_RunnerLog->Output("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
    behaviour = DeviceBehaviour::FpuPreserve | DeviceBehaviour::SoftwareVertexProcessing;
    created = TryCreate(behaviour);
  }
  if (!created) {
    GR_D3D_ShowFatal(
        "Failed to create Direct3D Device. Please check that your drivers are up-to-date. Alternatively try switching "
        "your computer to a lower resolution to reduce graphics memory requirements.");
    exit(-1);
  }

  g_RunnerLog->Output("Creating screen render target\n");
  WindowSize = WindowExtent{width, height};
  g_RunnerLog->Output("Get Device Caps\n");
  const DeviceCaps& caps = Device()->Caps();
  g_device.multisampleSupport = 0;
  // The sample counts are powers of two and so serve as bits: support for 2 and 4 samples gives 6.
  for (int32_t type : {2, 4, 8, 16}) {
    if (g_device.system->MultisampleSupported(0, type)) g_device.multisampleSupport |= type;
  }
  // At least one, and at most the four that the target array in GR_D3D_Clear can hold.
  g_device.renderTargetsToClear = std::min(4, std::max(1, caps.simultaneousRenderTargets));
  GR_D3D_SetRenderTargetCount(g_device.renderTargetsToClear);
  // The device was just made at its chosen size, so an older size request is dropped.
  g_PendingWindowSize = WindowExtent{-1, -1};
  g_RunnerLog->Output("Graphics initialisation end...\n");
  return true;
}

// ---- Reset ------------------------------------------------------------------------------------
bool GR_D3D_Reset() {
  // Back from full screen, the saved windowed size becomes the request unless a newer one is
  // waiting. It is used once and then forgotten.
  if (!IsFullscreen && SavedWindowedSize.width != -1) {
    if (!HasPending()) g_PendingWindowSize = SavedWindowedSize;
    SavedWindowedSize = WindowExtent{-1, -1};
  }
  GR_D3D_PopAllRenderTargets();
  IDevice* device = Device();
  if (!device) return false;
  DeviceAdapterInfo desktop;
  if (!g_device.system->AdapterInfo(0, desktop)) return false;
  // The sample type may have been changed since the last reset, so it is checked again and falls
  // back to none.
  if (!g_device.system->MultisampleSupported(0, g_device.multisampleType)) {
    g_device.multisampleType = 0;
    g_device.defaultSwapEffect = DeviceSwapEffect::Copy;
  }
  // The early returns lie above this point, so a sync request outlives a reset that could not
  // start.
  if (g_device.vsyncRequest) g_device.vsync = *g_device.vsyncRequest;
  g_device.vsyncRequest.reset();
  DevicePresentParams& p = g_device.params;
  p.presentInterval = PresentIntervalFor(AlternateSyncMethod, g_device.vsync);
  const bool pending = HasPending();
  // The request itself is cut down, not a copy, because it becomes the window's and the default
  // size further on.
  if (pending) ClampToLargestBackBuffer(g_PendingWindowSize);
  // In a window the size is the request or else the default size. In full screen it is the
  // desktop's when known, and this value otherwise.
  WindowExtent size = pending ? g_PendingWindowSize : WindowSize;
  if (!IsFullscreen) {
    ApplyWindowFrame(false);
    p.windowed = true;
    if (!pending) {
      size = g_DefaultWindowSize;
      g_ClientSize = size;
    }
  } else {
    ApplyWindowFrame(true);
    p.windowed = false;
    if (desktop.desktopKnown) size = WindowExtent{desktop.desktop.width, desktop.desktop.height};
    WindowSize = size;
  }
  p.backBufferWidth = size.width;
  p.backBufferHeight = size.height;
  p.backBufferCount = AlternateSyncMethod ? 2 : 1;
  p.swapEffect = AlternateSyncMethod ? DeviceSwapEffect::FlipEx : g_device.defaultSwapEffect;
  p.multisampleType = g_device.multisampleType;
  DeviceResult result = device->Reset(p);
  if (result != DeviceResult::Ok) {
    g_RunnerLog->Output("Reset() Failed: %X\n", static_cast<unsigned>(result));
    // First fallback: the alternate sync goes off for good, and the interval, swap effect and
    // buffer count go back with it.
    if (AlternateSyncMethod) {
      AlternateSyncMethod = false;
      p.presentInterval = PresentIntervalFor(false, g_device.vsync);
      p.swapEffect = g_device.defaultSwapEffect;
      p.backBufferCount = 1;
      result = device->Reset(p);
    }
  }
  if (result != DeviceResult::Ok) {
    // Last fallback: no multisampling and the discard effect, both stored so that later resets
    // keep them. If this fails too, the size request stays pending for another try.
    g_device.multisampleType = 0;
    g_device.defaultSwapEffect = DeviceSwapEffect::Discard;
    p.multisampleType = 0;
    p.swapEffect = DeviceSwapEffect::Discard;
    g_RunnerLog->Output("Change SWAP+Multisample type effect, try Reset() again\n");
    result = device->Reset(p);
    if (result != DeviceResult::Ok) return false;
  }
  if (pending) {
    if (!IsFullscreen) WindowSize = g_PendingWindowSize;
    GR_D3D_SetScreenSize(WindowSize.width, WindowSize.height);
  }
  if (!IsFullscreen) {
    if (pending) g_DefaultWindowSize = g_PendingWindowSize;
    // In a window the client, window and default sizes end up equal: a request for 800 x 600 sets
    // all three, while the drawing area is still limited to the display.
    g_ClientSize = WindowSize = g_DefaultWindowSize;
    // A window the user has resized stays where it is. The flag holds for one reset and is cleared
    // below.
    if (!g_WindowUserResized) CentreWindow(WindowSize.width, WindowSize.height);
    GR_D3D_SetScreenSize(WindowSize.width, WindowSize.height);
  } else if (pending) {
    // Full screen keeps the desktop's size, so the request is stored as the windowed size for
    // later.
    g_DefaultWindowSize = g_PendingWindowSize;
  }
  g_WindowUserResized = false;
  GR_D3D_Clear(0, 1.0f, 0, 7);
  g_PendingWindowSize = WindowExtent{-1, -1};
  GR_D3D_RestoreStates();
  return true;
}

bool GR_D3D_ResetLost() {
  // The surfaces go before the reset, so their contents do not survive a lost device.
  GR_Surface_FreeAll();
  return GR_D3D_Reset();
}

void GR_D3D_SyncWindowSize() {
  // The request is not cleared here; the next GR_D3D_Reset still has to fit the back buffer to it.
  if (IsFullscreen || !HasPending()) return;
  IWindowBackend* window = HostWindow_Backend();
  if (!window || !window->IsOpen()) return;
  // SDL sizes the client area and keeps the window's top-left corner where it is.
  window->SetClientSize(g_PendingWindowSize.width, g_PendingWindowSize.height);
  GR_D3D_SetScreenSize(g_PendingWindowSize.width, g_PendingWindowSize.height);
}

void GR_D3D_SetScreenSize(int32_t width, int32_t height) {
  // The limit is applied before the comparison: asking for 1920 on a 1280 wide display that is
  // already filled changes nothing and returns early.
  const int32_t screenWidth = Display_GetWidth(), screenHeight = Display_GetHeight();
  if (screenWidth > 0) width = std::min(width, screenWidth);
  if (screenHeight > 0) height = std::min(height, screenHeight);
  if (width == ScreenSize.width && height == ScreenSize.height) return;
  ScreenSize = WindowExtent{width, height};
  // Without a device the size is still recorded and only the viewport is left out.
  if (Device()) {
    GraphicsFlush();
    GR_D3D_SetViewport(0, 0, width, height);
  }
  GR_D3D_SetView2D(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void GR_D3D_GetScreenSize(int32_t& width, int32_t& height) {
  width = ScreenSize.width;
  height = ScreenSize.height;
}

// ---- Frame ------------------------------------------------------------------------------------
void GR_D3D_BeginScene() {
  IDevice* device = Device();
  // A scene that is already open is left as it is, so a second call does no harm to the frame in
  // progress.
  if (!device || g_device.sceneDepth != 0) return;
  const DeviceResult level = device->TestCooperativeLevel();
  // The reset works on the same device object, so the pointer taken above stays valid.
  if (level == DeviceResult::DeviceNotReset || level == DeviceResult::DeviceLost) GR_D3D_ResetLost();
  device->BeginScene();
  GR_D3D_PopAllRenderTargets();
  if (IWindowBackend* window = HostWindow_Backend(); window && window->IsOpen()) {
    // Read from the window each frame, which is how a resize by the user reaches g_ClientSize.
    const WindowExtent client = window->GetClientSize();
    g_ClientSize = client;
  }
  DebugTimer_StartFrame();
  g_device.sceneDepth = 1;
}

void GR_D3D_EndScene() {
  IDevice* device = Device();
  if (!device || g_device.sceneDepth != 1) return;
  GraphicsFlush();
  // The overlay draws while the scene still counts as open; the flush after it sends its vertices.
  DebugOverlay_EndFrame();
  g_device.sceneDepth = 0;
  GraphicsFlush();
  const int32_t surfaces = GR_Surface_StackDepth();
  // One surface left on the stack is popped in the ordinary way; a deeper stack is cleared as a
  // whole. Either way the next frame starts with no surface as its target.
  if (surfaces == 1) {
    GR_Surface_PopTarget();
  } else if (surfaces != 0) {
    GR_Surface_ClearStack();
  }
  GraphicsFlush();
  GR_BatchEndFrame();
  device->EndScene();
  GR_D3D_PopAllRenderTargets();
}

bool Start_Frame() {
  if (!Device()) return false;
  GR_D3D_BeginScene();
  return true;
}

bool End_Frame(bool present) {
  if (!Device()) return false;
  GR_D3D_EndScene();
  // The measured time includes the pacing wait inside GR_D3D_Present, not just the device's own
  // present.
  const int64_t t0 = Timing_Time();
  if (present) GR_D3D_Present();
  LastPresentTime = Timing_Time() - t0;
  return true;
}

float GR_D3D_VBlankPeriod() {
  const AdapterInfo* first = GR_D3D_Adapter(0);
  if (!first || first->desktopRefresh <= 0) return kDefaultVBlankPeriodUs;
  // In microseconds: 144 Hz gives about 6944. An interlaced mode halves the value, so 60 Hz
  // becomes about 8333.
  float period = 1000000.0f / static_cast<float>(first->desktopRefresh);
  if (first->interlaced) period *= 0.5f;
  return period;
}

bool GR_D3D_Present() {
  MainWindow_ShowPending();
  // Pacing needs both the alternate sync and vsync, and is left out while the reset countdown
  // stands at 1.
  if (AlternateSyncMethod && g_device.vsync && g_DisplayResetCountdown != 1) {
    g_device.previousVBlank = g_device.lastVBlank;
    const float period = GR_D3D_VBlankPeriod();
    const int64_t now = Timing_Time();
    if (g_device.lastVBlank == -1) g_device.lastVBlank = now;
    // A frame rate below 1 has no period to pace to; it is taken as 1 frame a second.
    const int64_t target = static_cast<int64_t>(1000000.0 / static_cast<double>(std::max(1, g_device.targetFrameRate)));
    // Waits until 0.9 of a blank period before the target and leaves the rest to the present. For
    // 30 frames a second at 60 Hz, with 10000 us gone since the last blank and no drift: 33333 -
    // 15000 - 10000 = 8333 us.
    float wait = static_cast<float>(static_cast<int64_t>(static_cast<double>(target) - 0.9 * period -
                                                         static_cast<double>(now - g_device.lastVBlank) +
                                                         static_cast<double>(g_device.drift)));
    if (wait < 0.0f) wait = 0.0f;
    const int64_t waitUs = std::min<int64_t>(static_cast<int64_t>(wait), kMaxPacingWaitUs);
    g_device.lastPacingWait = waitUs;
    Timing_Wait(waitUs);
    // The raster status (the scan line in the vertical blank) cannot be read on this
    // platform: the query fails at once, which ends the Part's wait for the blank.
    g_device.lastVBlank = Timing_Time();
    if (g_device.previousVBlank != -1) {
      const int64_t limit = static_cast<int64_t>(period);
      // A frame of 17000 us against a target of 16666 adds -334, which shortens the next wait. The
      // limit of one period either way keeps a long stall from being made up over many frames.
      g_device.drift =
          std::clamp(g_device.drift + target - (g_device.lastVBlank - g_device.previousVBlank), -limit, limit);
    }
  }
  IDevice* device = Device();
  return device && device->Present() == DeviceResult::Ok;
}

void GR_D3D_LeaveFullscreen() {
  MainWindow_ShowPending();
  if (!IsFullscreen) return;
  // Cleared before the reset, which then takes its windowed branch and picks up the saved size.
  IsFullscreen = false;
  // A reset needs the scene closed. The open frame is ended without being shown and a new one
  // started, so the caller carries on inside a scene.
  if (g_device.sceneDepth == 1) {
    End_Frame(false);
    GR_D3D_Reset();
    Start_Frame();
  } else {
    GR_D3D_Reset();
  }
}

// ---- Clear, matrices, viewport -------------------------------------------------------------------
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags) {
  IDevice* device = Device();
  if (!device || flags == 0 || g_device.sceneDepth != 1) return;
  GraphicsFlush();
  // Swaps the red and blue bytes and keeps alpha and green: 0x80112233 becomes 0x80332211.
  const uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
  if (!ManualClears) {
    device->Clear(flags & 7, argb, 1.0f, 0);
    return;
  }
  // Manual clears: a quad over each target, drawn with the fixed pipeline and no shift.
  SurfaceHandle targets[4] = {};
  int32_t targetCount = 0;
  for (int32_t i = 0; i < g_device.renderTargetsToClear; ++i) {
    const SurfaceHandle target = device->GetRenderTarget(static_cast<uint32_t>(i));
    // Empty slots are skipped, so the list has no gaps and the loops below can run to targetCount.
    if (target) targets[targetCount++] = target;
  }
  const SurfaceHandle depthSurface = device->GetDepthStencilSurface();
  Matrix44 world, view, projection;
  // The matrices are kept by hand and put back after GPUState::Pop.
  GR_D3D_GetMatrix(MatrixSlot_World, world);
  GR_D3D_GetMatrix(MatrixSlot_View, view);
  GR_D3D_GetMatrix(MatrixSlot_Projection, projection);
  GPUState::Push();
  // The clear draws with the fixed pipeline; the shader comes back after it. Without a shader
  // pending or current there is nothing to take off and put back.
  CShader* const shader = Shader_Pending();
  const bool swapShader = shader || Shader_Current();
  if (swapShader) {
    // The fixed pipeline has to be in force before the vertices are flushed, so the empty choice
    // is applied at once.
    Shader_SetPending(nullptr);
    Shader_Apply();
  }
  // Depth is written only while the depth test is enabled, so it stays on even though the quad
  // must cover everything.
  GPUState::SetRenderState(GPURS_ZEnable, 1);
  GPUState::SetRenderState(GPURS_ZFunc, 8);
  GPUState::SetRenderState(GPURS_AlphaBlendEnable, 0);
  GPUState::SetRenderState(GPURS_AlphaTestEnable, 0);
  GPUState::SetRenderState(GPURS_Lighting, 0);
  GPUState::SetRenderState(GPURS_CullMode, 0);
  // Bit 1 of the flags clears colour and bit 2 depth; a part not asked for is masked off so the
  // quad leaves it untouched.
  GPUState::SetRenderState(GPURS_ColourWriteEnable, (flags & 1) ? 0xF : 0);
  GPUState::SetRenderState(GPURS_ZWriteEnable, (flags & 2) ? 1 : 0);
  // Keeps the identity projection unshifted, so the corners at -1 and 1 meet the target's edges
  // exactly.
  HalfTexelOffset = false;
  Matrix44 identity;
  Matrix_Identity(identity);
  GR_D3D_SetMatrix(MatrixSlot_World, identity);
  MarkCullRectDirty();
  GR_D3D_SetMatrix(MatrixSlot_View, identity);
  MarkCullRectDirty();
  GR_D3D_SetMatrix(MatrixSlot_Projection, identity);
  MarkCullRectDirty();
  if (targetCount > 1) {
    GR_D3D_PushRenderTargets();
    // The extra targets are unbound so that each quad reaches only the one placed in slot 0.
    for (int32_t i = 1; i < targetCount; ++i) device->SetRenderTarget(static_cast<uint32_t>(i), SurfaceHandle{});
  }
  for (int32_t j = 0; j < targetCount; ++j) {
    if (targetCount > 1) {
      device->SetRenderTarget(0, targets[j]);
      // Depth is attached for the first target only, so it is written once and the other passes
      // touch colour alone.
      device->SetDepthStencilSurface(j == 0 ? depthSurface : SurfaceHandle{});
    }
    auto* v = static_cast<VertexColour*>(GR_AllocVerts(5, nullptr, kLayoutColour, 4));
    if (v) {
      const float corners[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
      for (int k = 0; k < 4; ++k) v[k] = VertexColour{corners[k][0], corners[k][1], depth, argb};
    }
    // Flushed inside the loop, before the next pass changes the target under the queued vertices.
    GraphicsFlush();
  }
  if (targetCount > 1) GR_D3D_PopRenderTargets();
  GPUState::Pop();
  GR_D3D_SetMatrix(MatrixSlot_World, world);
  GR_D3D_SetMatrix(MatrixSlot_View, view);
  // The saved projection already holds its half-pixel shift. It must go back while HalfTexelOffset
  // is still false, or the shift would be added a second time.
  GR_D3D_SetMatrix(MatrixSlot_Projection, projection);
  if (swapShader) {
    Shader_SetPending(shader);
    Shader_Apply();
  }
  HalfTexelOffset = true;
}

void GR_D3D_SetMatrix(int32_t slot, const Matrix44& matrix) {
  IDevice* device = Device();
  if (!device) return;
  if (slot < MatrixSlot_View || slot > MatrixSlot_World) {
    g_RunnerLog->Output("GRAPHICS: [matrix slot %d] only view, projection and world can be set\n", slot);
    return;
  }
  // Vertices queued so far belong to the old matrix and have to be drawn before it changes.
  GraphicsFlush();
  Matrix44& m = g_device.matrices[slot];
  m = matrix;
  // The shift is half a pixel of the viewport; before a viewport exists there is none to take.
  if (slot == MatrixSlot_Projection && HalfTexelOffset && g_device.viewport[2] > 0 && g_device.viewport[3] > 0) {
    PrimitivePixelOffset[0] = 1.0f;
    PrimitivePixelOffset[1] = 1.0f;
    // Clip space is 2 wide, so half a pixel is 1 / width: 0.0015625 to the left for a 640 wide
    // viewport, and 1 / height upwards.
    m.At(3, 0) = static_cast<float>(static_cast<double>(m.At(3, 0)) - 1.0 / static_cast<double>(g_device.viewport[2]));
    m.At(3, 1) = static_cast<float>(static_cast<double>(m.At(3, 1)) + 1.0 / static_cast<double>(g_device.viewport[3]));
  }
  // World x view comes first because the second product is built on it. Both are renewed whichever
  // slot changed.
  Matrix_Multiply(g_device.matrices[MatrixSlot_WorldView], g_device.matrices[MatrixSlot_World],
                  g_device.matrices[MatrixSlot_View]);
  Matrix_Multiply(g_device.matrices[MatrixSlot_WorldViewProjection], g_device.matrices[MatrixSlot_WorldView],
                  g_device.matrices[MatrixSlot_Projection]);
  static constexpr DeviceTransform kTransforms[3] = {DeviceTransform::View, DeviceTransform::Projection,
                                                     DeviceTransform::World};
  device->SetTransform(kTransforms[slot], m.m);
  if (slot == MatrixSlot_Projection) GR_ApplyFogRange();
  // A current shader reads its matrices from "oz_Matrices": all five slots, in slot order.
  if (const CShader* current = Shader_Current())
    Shader_SetUniformMatrix(current->uniforms[SHADER_UNIFORM_MATRICES], MatrixSlot_Count, g_device.matrices);
}

bool GR_D3D_GetMatrix(int32_t slot, Matrix44& out) {
  if (slot < 0 || slot >= MatrixSlot_Count) return false;
  // A projection comes back with its half-pixel shift included, not as the caller passed it.
  out = g_device.matrices[slot];
  return true;
}

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  IDevice* device = Device();
  if (!device) return;
  GraphicsFlush();
  // A projection already set keeps the shift of the old size, so a caller that changes the size
  // sets the projection again afterwards, as GR_D3D_SetScreenSize does through the 2D view.
  g_device.viewport[0] = x;
  g_device.viewport[1] = y;
  g_device.viewport[2] = width;
  g_device.viewport[3] = height;
  device->SetViewport(DeviceViewport{x, y, width, height, 0.0f, 1.0f});
}

// ---- Shutdown -----------------------------------------------------------------------------------
void GR_D3D_Shutdown() {
  // Textures, surfaces and buffers are given back while the device still exists; GR_D3D_Release,
  // which destroys it, has to stay last.
  if (g_device.whiteTexture >= 0) GR_Texture_Free(g_device.whiteTexture);
  g_device.whiteTexture = -1;
  DebugOverlay_FreeFont();
  GR_Surface_FreeAll();
  GR_Batch_Shutdown();
  VertexBuffer_ReleaseDeviceBuffers();
  Model3D_ReleaseDeviceBuffers();
  GR_D3D_Release();
}

void GR_D3D_Release() {
  GR_D3D_PopAllRenderTargets();
  // The device goes before the system that made it. Settings such as vsync stay in g_device for a
  // later start.
  g_device.device.reset();
  GR_D3D_FreeAdapters();
  g_device.system.reset();
  g_device.sceneDepth = 0;
  SavedWindowedSize = WindowExtent{-1, -1};
}

void Display_Finish() { DebugOverlay_PrintFPSStats(); }

int32_t GR_D3D_ShaderLevel() {
  IDevice* device = Device();
  if (!device) return 0;
  const DeviceCaps& caps = device->Caps();
  // The major vertex shader version times 256, plus 1 when both shader kinds reach 2.0: 0x300 for
  // both gives 769, while 0x300 with pixel shaders below 2.0 gives 768. Without a device the level
  // is 0.
  const int32_t major = static_cast<int32_t>(caps.vertexShaderVersion >> 8);
  const bool both2 = caps.vertexShaderVersion >= 0x200 && caps.pixelShaderVersion >= 0x200;
  return major * 256 + (both2 ? 1 : 0);
}

void GR_D3D_ShowFatal(const char* text) {
  // Logged before the box opens, so the text is in the log while the box waits for the user.
  g_RunnerLog->Output("%s\n", text);
  MessageBox_Show(Window_GetCaption(), text, MessageBoxStyle::Plain);
}
