#pragma once
// The one graphics device of the program and the frame around every game step: start-up of
// the device (GR_D3D_Init) with its fallbacks, the reset after a resize, a full-screen switch
// or a lost device, the scene begin and end (Start_Frame, End_Frame), the present with the
// engine's own vertical-blank pacing, the clear, the five matrix slots with the half-texel
// shift, the viewport and screen size, and shutdown. Main thread only.
//
// The device is the host layer's IDevice (host/gpu/Device.h); the graphics system behind it
// is chosen once (GPU_CreateSystem) unless a test installs its own (GR_D3D_UseSystem).
#include <cstdint>
#include <memory>

#include "Files/Graphics_API/Matrix.h"
#include "host/window/Window.h"

class IDevice;
class IGraphicsSystem;

// ---- Device access --------------------------------------------------------------------------
// The device; null before GR_D3D_Init and after GR_D3D_Release.
IDevice* GR_D3D_Device();
// The graphics system (the "Direct3D interface"); null before the first device creation.
IGraphicsSystem* GR_D3D_System();
// Installs a graphics system of the caller's (tests); the device, if any, is released first.
void GR_D3D_UseSystem(std::unique_ptr<IGraphicsSystem> system);

// ---- Device-level state ---------------------------------------------------------------------
// The window's client size, the default windowed size, the pending size and the reset
// countdown live with the main window (Win32/Window.h: g_ClientSize, g_DefaultWindowSize,
// g_PendingWindowSize, g_DisplayResetCountdown, g_WindowUserResized).
extern bool& AlternateSyncMethod;        // alternate-sync flag ("AlternateSyncMethod", "-manualvsync")
extern bool& ManualClears;               // clear by drawing a quad ("-intel", the adapter check)
extern bool& HalfTexelOffset;            // shift every projection by half a pixel (on)
extern WindowExtent& WindowSize;         // back-buffer size of the swap chain
extern WindowExtent& ScreenSize;         // drawing area: viewport and default 2D view use it
extern WindowExtent& SavedWindowedSize;  // remembered on the way into full screen; -1, -1 none
extern bool& IsFullscreen;
extern int64_t& LastPresentTime;          // microseconds the last present took
extern float (&PrimitivePixelOffset)[2];  // (1.0, 1.0) with every shifted projection

// The five matrix slots.
enum MatrixSlot : int32_t {
  MatrixSlot_View = 0,
  MatrixSlot_Projection = 1,
  MatrixSlot_World = 2,
  MatrixSlot_WorldView = 3,
  MatrixSlot_WorldViewProjection = 4,
  MatrixSlot_Count = 5
};
extern const char* const g_MatrixSlotNames[MatrixSlot_Count];

// Info flags of the game header the display reads.
constexpr uint32_t InfoFlag_FullScreen = 0x1;
constexpr uint32_t InfoFlag_VSync = 0x2;
constexpr uint32_t InfoFlag_SoftwareVertexProcessing = 0x4;
constexpr uint32_t InfoFlag_Interpolate = 0x8;
constexpr uint32_t InfoFlag_KeepAspect = 0x10;

// Vertical sync (the header's info flag 0x2): set at once; a request (display_reset) takes effect
// at the next reset. Multisample type (kept for the next reset) and support.
void GR_D3D_SetVSync(bool on);
void GR_D3D_RequestVSync(bool on);
bool GR_D3D_GetVSync();
void GR_D3D_SetMultisampleType(int32_t type);  // 0, 2, 4, 8, 16 (kept for the next reset)
int32_t GR_D3D_GetMultisampleType();
int32_t GR_D3D_GetMultisampleSupport();  // bits of the supported types 2, 4, 8, 16
// "-software": software vertex processing.
void GR_D3D_SetSoftwareVertexProcessing(bool on);
// The largest back buffer the device makes (its largest texture); 0 for a side it does not
// report or without a device. Window sizes are cut to it.
WindowExtent GR_D3D_LargestBackBuffer();
// Keep the application surface's aspect ratio (info flag 0x10).
bool GR_D3D_KeepAspect();
// The swap effect chosen when not using the alternate sync (1 discard, 3 copy).
uint32_t GR_D3D_DefaultSwapEffect();
void GR_D3D_SetDefaultSwapEffect(uint32_t swapEffect);
// The scene depth: 1 between Start_Frame and End_Frame.
int32_t GR_D3D_SceneDepth();
// The viewport as last set; -1 each until first set.
void GR_D3D_GetViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
// Presentation interval (DevicePresentInterval value) the present parameters carry now.
uint32_t GR_D3D_PresentInterval();

// ---- Operations -----------------------------------------------------------------------------
// window: the window layer's handle for the device (null: the window layer's open window, or
// an offscreen device when none is open).
bool GR_D3D_Init(void* window, int32_t width, int32_t height, uint32_t infoFlags);
bool GR_D3D_CreateDevice(void* window, int32_t width, int32_t height, uint32_t infoFlags);
bool GR_D3D_Reset();
bool GR_D3D_ResetLost();
void GR_D3D_SyncWindowSize();
void GR_D3D_SetScreenSize(int32_t width, int32_t height);
void GR_D3D_GetScreenSize(int32_t& width, int32_t& height);
bool Start_Frame();
bool End_Frame(bool present);
void GR_D3D_BeginScene();
void GR_D3D_EndScene();
bool GR_D3D_Present();
void GR_D3D_LeaveFullscreen();
// colour 0xAABBGGRR (script colour with alpha on top); flags bit 0 colour, 1 depth, 2 stencil.
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
// slot 0 view, 1 projection, 2 world (others refused with a log line).
void GR_D3D_SetMatrix(int32_t slot, const Matrix44& matrix);
// Copies one of the five slots (identity-free zeros before the first set); false out of range.
bool GR_D3D_GetMatrix(int32_t slot, Matrix44& out);
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_Shutdown();
void GR_D3D_Release();
void Display_Finish();
void Display_Start();
int32_t GR_D3D_ShaderLevel();
void GR_D3D_ShowFatal(const char* text);

// The white 1x1 texture made at start-up: texture id, -1 none.
int32_t GR_D3D_WhiteTextureId();

// ---- Present pacing (alternate sync) ------------------------------------------------------
// The vertical-blank period in microseconds: 16666.666, or 1,000,000 / the first adapter's
// refresh rate (halved when interlaced).
float GR_D3D_VBlankPeriod();
// The pacing state: last and previous vertical-blank times (-1 none) and the drift.
int64_t GR_D3D_LastVBlankTime();
int64_t GR_D3D_PacingDrift();
// The wait the last paced present asked for, microseconds (0 before any).
int64_t GR_D3D_LastPacingWait();
void GR_D3D_ResetPacing();
// The frame loop's current target frame rate (60 until the frame loop stores its own).
void GR_D3D_SetTargetFrameRate(int32_t framesPerSecond);
