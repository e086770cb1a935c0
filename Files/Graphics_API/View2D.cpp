/*
 * Turns a view rectangle and an angle into camera matrices and integer bounds, and copies screen
 * pixels into bitmaps. GR_D3D_SetView2D stores the view, refreshes VisibleRect and then fills the
 * view and projection slots. A new VisibleRect only marks CullRect dirty; UpdateCullRect does the
 * matrix work later, so it has to run before CullRect is read. GR_D3D_GrabScreen takes its screen
 * size from VisibleRect, so the current view limits what it copies.
 */
#include "Files/Graphics_API/View2D.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Platform/TBitmap.h"
#include "Platform/MemoryManager.h"
#include "Platform/Saturate.h"

VisibleRectangle VisibleRect = {0, 0, 0, 0};
// Starts dirty, so the first UpdateCullRect computes real bounds instead of keeping the zeros.
CullRectangle CullRect = {0, 0, 0, 0, true};

namespace {

// Degrees to radians in single precision, as the view turns its up vector.
constexpr float kDegreesToRadiansFloat = 0.017453292f;
// Below this angle (degrees) a view counts as unturned.
constexpr float kUnturnedAngle = 0.001f;
// Widening that takes a view edge to the whole pixel containing it.
constexpr float kEdgeWidening = 0.999f;
constexpr float kNear = 1.0f;
constexpr float kFar = 32000.0f;
constexpr float kOrthoCameraZ = -16000.0f;

ViewRect2D g_lastView = {0, 0, 0, 0, 0};

// Views restored from a saved game or set by scripts may lie beyond the int32 range: their edges
// are held at its ends (NaN as 0) so that the rectangle keeps its order.
int32_t Trunc(double value) { return Saturate_ToInt32(value); }

}  // namespace

void GR_D3D_SetView2D(float x, float y, float width, float height, float angle) {
  g_lastView = ViewRect2D{x, y, width, height, angle};
  GR_D3D_SetVisibleRect(x, y, width, height, angle);
  const float cx = static_cast<float>(x + width * 0.5);
  const float cy = static_cast<float>(y + height * 0.5);
  // The camera's up vector turns against the view angle: 0 degrees gives (0, 1) and 90 gives about
  // (-1, 0).
  const float t = -angle * kDegreesToRadiansFloat;
  const Float3 up{std::sin(t), std::cos(t), 0.0f};
  Matrix44 view;
  Matrix44 projection;
  if (GR_3D_GetMode() && GR_GetPerspective()) {
    // The camera stands one view width away from depth 0. The projection is 1 by height / width at
    // distance 1, so a 640 by 480 view has 0.75 there and spans the full 640 by 480 at distance
    // 640.
    Matrix_LookAt(view, Float3{cx, cy, -width}, Float3{cx, cy, 0.0f}, up);
    GR_D3D_SetMatrix(MatrixSlot_View, view);
    GR_3D_SetProjectionRange(kNear, kFar, false);
    Matrix_Perspective(projection, 1.0f, height / width, kNear, kFar);
  } else {
    Matrix_LookAt(view, Float3{cx, cy, kOrthoCameraZ}, Float3{cx, cy, 0.0f}, up);
    GR_D3D_SetMatrix(MatrixSlot_View, view);
    GR_3D_SetProjectionRange(kNear, kFar, true);
    // The negated height makes room y run downwards; 3D mode keeps it positive.
    Matrix_Ortho(projection, width, GR_3D_GetMode() ? height : -height, kNear, kFar);
  }
  GR_D3D_SetMatrix(MatrixSlot_Projection, projection);
}

ViewRect2D GR_D3D_GetView2D() { return g_lastView; }

void GR_D3D_SetVisibleRect(float x, float y, float width, float height, float angle) {
  if (std::fabs(angle) < kUnturnedAngle) {
    // A view from x = 10.5 that is 640 wide passes about 9.501 and 651.499 to Trunc.
    const double widening = kEdgeWidening;
    VisibleRect.left = Trunc(x - widening);
    VisibleRect.top = Trunc(y - widening);
    VisibleRect.right = Trunc(static_cast<double>(x + width) + widening);
    VisibleRect.bottom = Trunc(static_cast<double>(y + height) + widening);
  } else {
    const float r = angle * kDegreesToRadiansFloat;
    const float s = std::fabs(std::sin(r));
    const float c = std::fabs(std::cos(r));
    // Size of the upright box around the turned view. For 640 by 480 at the origin and 90 degrees
    // it is about 480 by 640, which puts the bounds near 80 to 560 across and -80 to 560 down.
    const float turnedWidth = c * width + s * height;
    const float turnedHeight = s * width + c * height;
    VisibleRect.left = Trunc((width - turnedWidth) * 0.5 + x);
    VisibleRect.top = Trunc((height - turnedHeight) * 0.5 + y);
    VisibleRect.right = Trunc((turnedWidth + width) * 0.5 + x);
    VisibleRect.bottom = Trunc((turnedHeight + height) * 0.5 + y);
  }
  MarkCullRectDirty();
}

void MarkCullRectDirty() { CullRect.dirty = true; }

void UpdateCullRect() {
  if (!CullRect.dirty) return;
  Matrix44 inverse;
  if (!GR_D3D_GetMatrix(MatrixSlot_World, inverse)) Matrix_Identity(inverse);
  Matrix_Inverse(inverse);  // a singular world matrix is used as it is
  const int32_t corners[4][2] = {{VisibleRect.left, VisibleRect.top},
                                 {VisibleRect.right, VisibleRect.top},
                                 {VisibleRect.right, VisibleRect.bottom},
                                 {VisibleRect.left, VisibleRect.bottom}};
  // The bounds start inside out so that the first corner replaces them. All four corners are
  // needed, because a turned world can make any of them the extreme one.
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (const auto& corner : corners) {
    const double x = corner[0];
    const double y = corner[1];
    // Row-vector transform with the translation in row 3; the corners count as lying at z = 0.
    const int32_t tx = Trunc(x * inverse.At(0, 0) + y * inverse.At(1, 0) + inverse.At(3, 0));
    const int32_t ty = Trunc(x * inverse.At(0, 1) + y * inverse.At(1, 1) + inverse.At(3, 1));
    if (tx < left) left = tx;
    if (tx > right) right = tx;
    if (ty < top) top = ty;
    if (ty > bottom) bottom = ty;
  }
  CullRect = CullRectangle{left, top, right, bottom, false};
}

TBitmap* GR_D3D_GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height) {
  // A negative corner moves to 0 but the size stays: x = -10 with width 100 asks for columns 0 to
  // 99.
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // Taken in 64 bits because the edges may sit at both ends of the int32 range, where their
  // difference would overflow.
  const int64_t screenWidth = static_cast<int64_t>(VisibleRect.right) - VisibleRect.left;
  const int64_t screenHeight = static_cast<int64_t>(VisibleRect.bottom) - VisibleRect.top;
  // On a 640 wide screen, x = 600 with width 100 leaves 40; an x past the edge leaves nothing,
  // which the size test below catches.
  if (static_cast<int64_t>(x) + width > screenWidth) width = static_cast<int32_t>(screenWidth - x);
  if (static_cast<int64_t>(y) + height > screenHeight) height = static_cast<int32_t>(screenHeight - y);
  if (width < 1 || height < 1) return nullptr;
  TBitmap* bitmap = TBitmap_Create();
  if (!bitmap) return nullptr;
  bitmap->SetSize(width, height);
  bitmap->SetFormat(kBitmapFormat32);
  uint32_t* pixels = GR_D3D_ReadScreenPixels(static_cast<int32_t>(screenWidth), static_cast<int32_t>(screenHeight), x,
                                             y, &width, &height);
  if (pixels) {
    const uint8_t* source = reinterpret_cast<const uint8_t*>(pixels);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int32_t row = 0; row < height; ++row) {
      uint8_t* rowAddress = nullptr;
      int32_t pitch = 0;
      // Source rows are packed at width * 4 bytes, while each destination address comes from Lock,
      // so the copy assumes nothing about the bitmap's own row layout.
      bitmap->Lock(row, &rowAddress, &pitch);
      if (rowAddress) std::memcpy(rowAddress, source + row * rowBytes, rowBytes);
      bitmap->Unlock();
    }
    MEM_FREE(pixels);
  }
  return bitmap;
}
