/*
 * Puts the finished application surface on the back buffer and sets up the matrices for what is
 * drawn over or through it. SetGUIView sets the viewport and projection and then calls
 * SetGUIProjection, which takes its matrices from GetGUIMatrices and derives the visible rectangle
 * from the same scale and offset. Sizes are read from WindowSize at each call, so a resize counts
 * from the next call on. InitDefaultCamera has to run before SetDefaultCameraView can have an
 * effect, as the two share the camera id in g_guiLayer.
 */
#include "Files/Graphics/GUILayer.h"

#include <cmath>

#include "Files/Camera/Camera.h"
#include "Files/Graphics/DisplayGUI.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Platform/Saturate.h"

namespace {

// The GUI projection's depth range, as the 2D view's.
constexpr float kGUINear = 1.0f;
constexpr float kGUIFar = 32000.0f;
// A GUI offset of this value was not given (display_set_gui_maximise without it).
constexpr double kOffsetNotGiven = 2147483648.0;
// The states the copy switches off so that it replaces the back buffer's pixels: culling, depth
// test, lighting, fog, blending, alpha test, stencil.
constexpr GPURenderState kCopyStatesOff[] = {GPURS_CullMode,     GPURS_ZEnable,          GPURS_Lighting,
                                             GPURS_FogEnable,    GPURS_AlphaBlendEnable, GPURS_AlphaTestEnable,
                                             GPURS_StencilEnable};
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

struct GUILayerState {
  Matrix44 inverse = MakeIdentity();
  int32_t defaultCamera = -1;

  static Matrix44 MakeIdentity() {
    Matrix44 m;
    Matrix_Identity(m);
    return m;
  }
};
GUILayerState g_guiLayer;

float BackBufferWidth() { return static_cast<float>(WindowSize.width); }
float BackBufferHeight() { return static_cast<float>(WindowSize.height); }

// The drawn rectangle inside (0, 0, w, h) for a picture of sw x sh kept at its aspect ratio.
void Letterbox(float sw, float sh, float w, float h, float* left, float* top, float* right, float* bottom) {
  *left = 0.0f;
  *top = 0.0f;
  *right = w;
  *bottom = h;
  // Both picture sizes must be above 0, which the caller checks. A 640 by 480 picture in 1920 by
  // 1080 would need a height of 1440, so it is drawn 1440 wide from 240 to 1680.
  const float aspect = sw / sh;
  // Too tall an area gets bars above and below: the same picture in 1000 by 1000 is 750 high, from
  // 125 to 875. When the shapes match, neither branch runs and the full area stays.
  if (h > w / aspect) {
    const float drawnHeight = (sh / sw) * w;
    *top = (h - drawnHeight) / 2.0f;
    *bottom = *top + drawnHeight;
  } else if (h < w / aspect) {
    const float drawnWidth = h * aspect;
    *left = (w - drawnWidth) / 2.0f;
    *right = *left + drawnWidth;
  }
}

}  // namespace

void DrawApplicationSurface(int32_t id, float x, float y, float w, float h, bool keepAspect, bool resetStates) {
  // Earlier batches must go out before the states change, so this comes ahead of the checks and
  // happens even if there is nothing to copy.
  GraphicsFlush();
  const Surface* const surface = GR_Surface_Get(id);
  if (surface == nullptr || !GR_Texture_Exists(surface->textureId)) return;
  const float sw = static_cast<float>(GR_Surface_GetWidth(id));
  const float sh = static_cast<float>(GR_Surface_GetHeight(id));
  if (resetStates) {
    // These are sent directly and not through the state cache, which is why the cache is marked
    // dirty at the end.
    for (const GPURenderState state : kCopyStatesOff) GPUState_SendRenderState(state, 0);
  }
  float left = 0.0f, top = 0.0f, right = w, bottom = h;
  if (keepAspect && sw > 0.0f && sh > 0.0f) Letterbox(sw, sh, w, h, &left, &top, &right, &bottom);
  GR_Surface_DrawStretched(id, x + left, y + top, right - left, bottom - top, kWhite, 1.0f);
  // The copy has to be drawn while the states are still off.
  GraphicsFlush();
  if (resetStates) GPUState::MarkAllDirty();
}

void SetGUIView() {
  GR_D3D_SetViewport(0, 0, WindowSize.width, WindowSize.height);
  Matrix44 projection;
  // As the height is negative, GUI y grows downwards.
  Matrix_Ortho(projection, BackBufferWidth(), -BackBufferHeight(), kGUINear, kGUIFar);
  GR_D3D_SetMatrix(MatrixSlot_Projection, projection);
  SetGUIProjection();
}

void SetGUIProjection() {
  const GUIMatrices gui = GetGUIMatrices();
  g_guiLayer.inverse = gui.inverse;
  GR_D3D_SetMatrix(MatrixSlot_View, gui.view);
  // Solves the view transform for the back buffer's edges. A 640 by 360 GUI in a 1280 by 720
  // window has scale 2 and offsets -640 and -360, so left is (-640 + 640) / 2 = 0 and right (640 +
  // 640) / 2 = 640. Floor and ceil round outwards, so partly shown GUI pixels count as visible.
  const double halfWidth = BackBufferWidth() / 2.0;
  const double halfHeight = BackBufferHeight() / 2.0;
  // A GUI scale of 0 (a GUI size or a maximise scale of 0) makes these infinite or NaN.
  VisibleRect.left = Saturate_ToInt32(std::floor((-halfWidth - gui.offsetX) / gui.scaleX));
  VisibleRect.top = Saturate_ToInt32(std::floor((-halfHeight - gui.offsetY) / gui.scaleY));
  VisibleRect.right = Saturate_ToInt32(std::ceil((halfWidth - gui.offsetX) / gui.scaleX));
  VisibleRect.bottom = Saturate_ToInt32(std::ceil((halfHeight - gui.offsetY) / gui.scaleY));
  MarkCullRectDirty();
}

GUIMatrices GetGUIMatrices() {
  const DisplayGUIState& settings = g_DisplayGUI;
  const float backWidth = BackBufferWidth();
  const float backHeight = BackBufferHeight();
  GUIMatrices gui;
  if (!settings.maximise) {
    const float guiWidth = settings.width < 0 ? backWidth : static_cast<float>(settings.width);
    const float guiHeight = settings.height < 0 ? backHeight : static_cast<float>(settings.height);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // Only the size of the shown rectangle is used, because the GUI is centred like the picture.
    // With the picture 1440 wide in a 1920 window and a GUI width of 320, the scale is 4.5 and the
    // offset -720, which is window x 240, the picture's left edge.
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    const float shownWidth = static_cast<float>(right - left);
    const float shownHeight = static_cast<float>(bottom - top);
    gui.scaleX = settings.width < 0 ? 1.0f : shownWidth / guiWidth;
    gui.scaleY = settings.height < 0 ? 1.0f : shownHeight / guiHeight;
    // Whole-pixel offsets keep an unscaled GUI aligned with the pixels.
    gui.offsetX = -std::floor(shownWidth / 2.0f);
    gui.offsetY = -std::floor(shownHeight / 2.0f);
  } else {
    // Maximised, the GUI starts at the back buffer's own corner, and a given offset moves it from
    // there in window pixels, unscaled.
    gui.offsetX = -std::floor(backWidth / 2.0f);
    gui.offsetY = -std::floor(backHeight / 2.0f);
    if (settings.offsetX != kOffsetNotGiven) gui.offsetX += static_cast<float>(settings.offsetX);
    if (settings.offsetY != kOffsetNotGiven) gui.offsetY += static_cast<float>(settings.offsetY);
    gui.scaleX = settings.scaleX;
    gui.scaleY = settings.scaleY;
  }
  Matrix_Identity(gui.view);
  gui.view.At(0, 0) = gui.scaleX;
  gui.view.At(1, 1) = gui.scaleY;
  // Vectors are rows here, so the translation sits in the last row. The depth of 1 puts GUI depth
  // 0 on the near plane.
  gui.view.At(3, 0) = gui.offsetX;
  gui.view.At(3, 1) = gui.offsetY;
  gui.view.At(3, 2) = 1.0f;
  Matrix_Identity(gui.inverse);
  // This starts from window pixels counted from the top-left corner, so it also removes half the
  // back buffer and is not simply the view inverted. With scale 4.5 and offset -720 in a 1920
  // window, x = 1680 gives (1680 - 240) / 4.5 = 320.
  gui.inverse.At(0, 0) = 1.0f / gui.scaleX;
  gui.inverse.At(1, 1) = 1.0f / gui.scaleY;
  gui.inverse.At(3, 0) = -(backWidth / 2.0f + gui.offsetX) / gui.scaleX;
  gui.inverse.At(3, 1) = -(backHeight / 2.0f + gui.offsetY) / gui.scaleY;
  gui.inverse.At(3, 2) = -1.0f;
  return gui;
}

void SetDefaultCameraView(float x, float y, float w, float h, float angle) {
  // Looked up by id each time, so no pointer is held to a camera that may be gone.
  CCamera* const camera = g_CameraManager.GetCamera(g_guiLayer.defaultCamera);
  if (camera == nullptr) return;
  const float cx = x + w / 2.0f;
  const float cy = y + h / 2.0f;
  camera->m_viewX = x;
  camera->m_viewY = y;
  camera->m_viewWidth = w;
  camera->m_viewHeight = h;
  camera->m_angle = angle;
  if (camera->Is2D()) {
    camera->BuildOrthoView(cx, cy);
  } else {
    // The up vector leans against the angle: 0 degrees gives (0, 1, 0) and 90 degrees gives (-1,
    // 0, 0).
    const float turn = -angle * kDegreesToRadians;
    Matrix44 view;
    Matrix_LookAt(view, Float3{cx, cy, -w}, Float3{cx, cy, 0.0f}, Float3{std::sin(turn), std::cos(turn), 0.0f});
    camera->SetViewMatrix(view);
    Matrix44 projection;
    // The eye is w away from the plane at depth 0 and the view is 1 wide at distance 1, so exactly
    // w by h of that plane is seen: for 640 by 360, 0.5625 high at distance 1 becomes 360 at 640.
    // The width must not be 0.
    Matrix_Perspective(projection, 1.0f, -h / w, kGUINear, kGUIFar);
    camera->SetProjMatrix(projection);
    GR_D3D_SetVisibleRect(x, y, w, h, angle);
  }
  camera->ApplyMatrices();
  g_CameraManager.SetActiveCamera(camera->m_id);
  camera->ApplyMatrices();
}

void InitDefaultCamera() {
  const CCamera* const camera = g_CameraManager.CreateCamera();
  g_guiLayer.defaultCamera = camera != nullptr ? camera->m_id : -1;
}

int32_t GUI_DefaultCameraId() { return g_guiLayer.defaultCamera; }
