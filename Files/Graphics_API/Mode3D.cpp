/*
 * Keeps the 3D drawing state: the mode and depth, the camera and projection, a stack of saved
 * world matrices and a separate matrix stack for scripts. View, projection and world matrices live
 * in the device's slots, so the transform calls read the world matrix back, change it and store it
 * again. g_graphics3D.view holds the rest, including the near and far range and the culling flag
 * that the projection calls record. The script stack is plain storage: its operations do not touch
 * the device's matrices.
 */
#include "Files/Graphics_API/Mode3D.h"

#include <cmath>
#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Mode3DState.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"

namespace {

constexpr float kOrthoCameraZ = -16000.0f;
// Pi as a float widened to double: the orthographic set-up converts degrees with it.
constexpr double kPiFloat = 3.1415927410125732;
// The highest index either stack may use; pushes are refused once the top reaches it.
constexpr int32_t kLastEntry = kMatrixStackEntries - 1;
constexpr int32_t kScriptMatrixCells = 16;

// The bottom entry of the script stack must be a usable matrix from the start, because
// MatrixStack_Top and MatrixStack_Push read it without testing for an empty stack.
Mode3DView MakeInitialState() {
  Mode3DView state;
  Matrix_Identity(state.matrixStack[0]);
  return state;
}

Matrix44 World() {
  Matrix44 world;
  // Falls back to the identity when the slot cannot be read, so callers have a defined matrix to
  // multiply or save.
  if (!GR_D3D_GetMatrix(MatrixSlot_World, world)) Matrix_Identity(world);
  return world;
}

void SetWorld(const Matrix44& world) {
  GR_D3D_SetMatrix(MatrixSlot_World, world);
  // The cull rectangle depends on the transforms, so it has to be worked out again after a change.
  MarkCullRectDirty();
}

// The new transform goes on the right and so acts after those already set. A scaling by 2 followed
// by an added translation of 10 takes x = 1 to 12; the other way round it would be 22.
void AddToWorld(const Matrix44& transform) {
  Matrix44 world;
  Matrix_Multiply(world, World(), transform);
  SetWorld(world);
}

// Places the camera straight in front of (cx, cy) and looks along z at the plane z = 0. The angle
// only tilts the up vector: 0 gives (0, 1, 0). from and to differ only in z, so cameraZ must not
// be 0, or the viewing direction has no length.
void LookAt(float cx, float cy, float cameraZ, float angleRadians) {
  const Float3 from{cx, cy, cameraZ};
  const Float3 to{cx, cy, 0.0f};
  const Float3 up{static_cast<float>(std::sin(angleRadians)), static_cast<float>(std::cos(angleRadians)), 0.0f};
  Matrix44 view;
  Matrix_LookAt(view, from, to, up);
  GR_D3D_SetMatrix(MatrixSlot_View, view);
  MarkCullRectDirty();
}

// Turns a builder that writes to an out parameter into an expression, so its result can be passed
// directly to SetWorld or AddToWorld.
Matrix44 Built(void (*build)(Matrix44&, float, float, float), float x, float y, float z) {
  Matrix44 m;
  build(m, x, y, z);
  return m;
}

Matrix44 Turned(void (*build)(Matrix44&, float), float angle) {
  Matrix44 m;
  build(m, angle);
  return m;
}

// Negated so that a turn about an axis has the sense of the three axis rotations.
Matrix44 AxisRotation(float x, float y, float z, float angle) {
  // A local copy is needed because Matrix_RotationAxis normalises its axis in place.
  Float3 axis{x, y, z};
  Matrix44 rotation;
  Matrix_RotationAxis(rotation, axis, -angle);
  return rotation;
}

}  // namespace

Graphics3DState g_graphics3D = {MakeInitialState(), {}, {}};

bool GR_3D_SetMode(bool on) {
  // Setting the current mode again does nothing: no flush and no change of GPU state.
  if (on == g_graphics3D.view.mode) return true;
  // The flush must come before the changes below, so that what is already batched is drawn under
  // the old mode.
  GraphicsFlush();
  // Stored before GR_SetHidden, whose z-test setting depends on the mode.
  g_graphics3D.view.mode = on;
  GR_SetPerspective(on);
  GR_SetHidden(on);  // z-test := 3D mode && hidden
  return true;
}

bool GR_3D_GetMode() { return g_graphics3D.view.mode; }

// Records the flag without the flush or the GPU state changes of GR_3D_SetMode. A following
// GR_3D_SetMode with the same value therefore returns early.
void GR_3D_StoreMode(bool on) { g_graphics3D.view.mode = on; }

void GR_3D_SetDepth(float z) {
  // With 3D mode off, the depth is kept only in version 2 mode; otherwise any request stores 0.
  if (!g_graphics3D.view.mode && !GameHeader_Version2Mode()) {
    g_graphics3D.view.depth = 0.0f;
    return;
  }
  // Depths beyond the limit are clamped to it on either side, not rejected.
  if (z < -kDrawDepthLimit) z = -kDrawDepthLimit;
  if (z > kDrawDepthLimit) z = kDrawDepthLimit;
  g_graphics3D.view.depth = z;
}

float GR_3D_GetDepth() { return g_graphics3D.view.depth; }

void GR_3D_SetView(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX, float upY,
                   float upZ) {
  Matrix44 view;
  Matrix_LookAt(view, Float3{fromX, fromY, fromZ}, Float3{toX, toY, toZ}, Float3{upX, upY, upZ});
  GR_D3D_SetMatrix(MatrixSlot_View, view);
  MarkCullRectDirty();
}

void GR_3D_SetProjectionExt(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX,
                            float upY, float upZ, float angle, float aspect, float zNear, float zFar) {
  GR_3D_SetView(fromX, fromY, fromZ, toX, toY, toZ, upX, upY, upZ);
  GR_3D_SetProjectionRange(zNear, zFar, false);
  Matrix44 projection;
  // The angle arrives in degrees and the builder wants radians. zNear equal to zFar, or an angle
  // or aspect of 0, makes the projection the identity, while the range recorded above keeps the
  // values as given.
  Matrix_PerspectiveFov(projection, static_cast<float>(angle * kMatrixDegreesToRadians), aspect, zNear, zFar);
  GR_D3D_SetMatrix(MatrixSlot_Projection, projection);
  MarkCullRectDirty();
  g_graphics3D.view.cullingSuspended = false;
}

// Shows the rectangle (x, y, w, h) without perspective, with the camera centred on it. For (0, 0,
// 640, 480) the centre is (320, 240), and the corner (0, 0) lands at clip (-1, 1), the top left.
// The angle is in degrees and is negated before it tilts the camera.
void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
  const float cx = static_cast<float>(x + w * 0.5);
  const float cy = static_cast<float>(y + h * 0.5);
  const double e = -angle * kPiFloat / 180.0;
  LookAt(cx, cy, kOrthoCameraZ, static_cast<float>(e));
  GR_3D_SetProjectionRange(kProjectionDefaultNear, kProjectionDefaultFar, true);
  Matrix44 projection;
  // The negative height flips y, so a larger y is lower on the screen, as in 2D drawing.
  Matrix_Ortho(projection, w, -h, kProjectionDefaultNear, kProjectionDefaultFar);
  GR_D3D_SetMatrix(MatrixSlot_Projection, projection);
  MarkCullRectDirty();
  // The orthographic set-up suspends culling; the two perspective set-ups switch it back on.
  g_graphics3D.view.cullingSuspended = true;
}

void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
  const float cx = static_cast<float>(x + w * 0.5);
  const float cy = static_cast<float>(y + h * 0.5);
  const double e = -angle * kMatrixDegreesToRadians;
  // The camera stands w units in front of the plane z = 0, so its distance grows with the width of
  // the view.
  LookAt(cx, cy, -w, static_cast<float>(e));
  GR_3D_SetProjectionRange(kProjectionDefaultNear, kProjectionDefaultFar, false);
  Matrix44 projection;
  // The window at the near plane is 1 wide and h / w high: 640 by 480 gives 1 by 0.75, which keeps
  // the proportions of the view.
  Matrix_Perspective(projection, w / w, h / w, kProjectionDefaultNear, kProjectionDefaultFar);
  GR_D3D_SetMatrix(MatrixSlot_Projection, projection);
  MarkCullRectDirty();
  g_graphics3D.view.cullingSuspended = false;
}

float GR_3D_ProjectionNear() { return g_graphics3D.view.projectionNear; }
float GR_3D_ProjectionFar() { return g_graphics3D.view.projectionFar; }
bool GR_3D_ProjectionIsOrthographic() { return g_graphics3D.view.orthographic; }

// Only records the values for the getters above; it builds no matrix and sends nothing to the
// device.
void GR_3D_SetProjectionRange(float zNear, float zFar, bool orthographic) {
  g_graphics3D.view.projectionNear = zNear;
  g_graphics3D.view.projectionFar = zFar;
  g_graphics3D.view.orthographic = orthographic;
}

bool GR_3D_CullingSuspended() { return g_graphics3D.view.cullingSuspended; }
void GR_3D_SetCullingSuspended(bool suspended) { g_graphics3D.view.cullingSuspended = suspended; }

// ---- World transform --------------------------------------------------------------------------

void GR_3D_Transform_SetIdentity() {
  Matrix44 m;
  Matrix_Identity(m);
  SetWorld(m);
}

// The Set calls discard the previous world matrix, while the Add calls below combine with it
// through AddToWorld.
void GR_3D_Transform_SetTranslation(float x, float y, float z) { SetWorld(Built(Matrix_Translation, x, y, z)); }
void GR_3D_Transform_SetScaling(float x, float y, float z) { SetWorld(Built(Matrix_Scaling, x, y, z)); }
void GR_3D_Transform_SetRotationX(float angle) { SetWorld(Turned(Matrix_RotationX, angle)); }
void GR_3D_Transform_SetRotationY(float angle) { SetWorld(Turned(Matrix_RotationY, angle)); }
void GR_3D_Transform_SetRotationZ(float angle) { SetWorld(Turned(Matrix_RotationZ, angle)); }
void GR_3D_Transform_SetRotationAxis(float x, float y, float z, float angle) { SetWorld(AxisRotation(x, y, z, angle)); }

void GR_3D_Transform_AddTranslation(float x, float y, float z) { AddToWorld(Built(Matrix_Translation, x, y, z)); }
void GR_3D_Transform_AddScaling(float x, float y, float z) { AddToWorld(Built(Matrix_Scaling, x, y, z)); }
void GR_3D_Transform_AddRotationX(float angle) { AddToWorld(Turned(Matrix_RotationX, angle)); }
void GR_3D_Transform_AddRotationY(float angle) { AddToWorld(Turned(Matrix_RotationY, angle)); }
void GR_3D_Transform_AddRotationZ(float angle) { AddToWorld(Turned(Matrix_RotationZ, angle)); }
void GR_3D_Transform_AddRotationAxis(float x, float y, float z, float angle) {
  AddToWorld(AxisRotation(x, y, z, angle));
}

// Applies the current world matrix only, not the view or projection.
Float3 GR_3D_TransformVertex(float x, float y, float z) { return Matrix_TransformPoint(World(), Float3{x, y, z}); }

// ---- World-matrix stack -------------------------------------------------------------------------

void GR_3D_TransformStack_Clear() { g_graphics3D.view.transformTop = -1; }
bool GR_3D_TransformStack_Empty() { return g_graphics3D.view.transformTop < 0; }

bool GR_3D_TransformStack_Push() {
  // transformTop is the index of the last saved matrix and -1 when there is none, so the size is
  // transformTop + 1. A full stack is refused before anything changes.
  if (g_graphics3D.view.transformTop >= kLastEntry) return false;
  g_graphics3D.view.transformTop += 1;
  g_graphics3D.view.transformStack[g_graphics3D.view.transformTop] = World();
  return true;
}

bool GR_3D_TransformStack_Pop() {
  if (g_graphics3D.view.transformTop < 0) return false;
  // Restores the saved matrix through SetWorld, then drops the entry. GR_3D_TransformStack_Discard
  // drops it without changing the world matrix.
  SetWorld(g_graphics3D.view.transformStack[g_graphics3D.view.transformTop]);
  g_graphics3D.view.transformTop -= 1;
  return true;
}

bool GR_3D_TransformStack_Top() {
  if (g_graphics3D.view.transformTop < 0) return false;
  GR_D3D_SetMatrix(MatrixSlot_World, g_graphics3D.view.transformStack[g_graphics3D.view.transformTop]);
  return true;
}

bool GR_3D_TransformStack_Discard() {
  if (g_graphics3D.view.transformTop < 0) return false;
  g_graphics3D.view.transformTop -= 1;
  return true;
}

int32_t GR_3D_TransformStack_Size() { return g_graphics3D.view.transformTop + 1; }

// ---- Script matrix stack ------------------------------------------------------------------------

bool Matrix_FromScriptValue(const ScriptValue& value, Matrix44& out) {
  if (value.Kind() != VALUE_ARRAY || !value.arr) return false;
  const ValueArray* array = value.arr;
  // Row 0 must hold exactly sixteen cells; further rows are ignored. These tests come before the
  // first write, so a refused value leaves out unchanged.
  if (array->rowCount < 1 || !array->rows || array->rows[0].length != kScriptMatrixCells) return false;
  for (int32_t i = 0; i < kScriptMatrixCells; ++i)
    out.m[i] = static_cast<float>(ScriptValue_GetReal(&array->rows[0].cells[i]));
  return true;
}

void Matrix_ToScriptValue(const Matrix44& m, ScriptValue& result) {
  // Releases what result held before its fields are overwritten with the new array.
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_ARRAY;
  result.flags = 0;
  result.arr = Array_Create(&result);
  for (int32_t i = kScriptMatrixCells - 1; i >= 0; --i) {  // the last cell first: the row grows once
    ScriptValue cell;
    cell.kind = VALUE_REAL;
    cell.flags = 0;
    cell.real = m.m[i];
    Array_SetElement(&result, &cell, i);
  }
}

// Clearing leaves one identity matrix at index 0, not an empty array. matrixDepth is the index of
// the top, so 0 means that only this bottom entry is there.
void MatrixStack_Clear() {
  Matrix_Identity(g_graphics3D.view.matrixStack[0]);
  g_graphics3D.view.matrixDepth = 0;
}

void MatrixStack_Push(int32_t argc, const ScriptValue* args) {
  if (g_graphics3D.view.matrixDepth >= kLastEntry) {
    Error_Report("matrix_stack_push() - stack is full", true);
    return;
  }
  const Matrix44& top = g_graphics3D.view.matrixStack[g_graphics3D.view.matrixDepth];
  if (argc < 1) {
    // Without an argument the top is duplicated, so a script can change the copy and pop back to
    // the original.
    g_graphics3D.view.matrixStack[g_graphics3D.view.matrixDepth + 1] = top;
    g_graphics3D.view.matrixDepth += 1;
    return;
  }
  if (args[0].Kind() != VALUE_ARRAY) {
    Error_Report("matrix_stack_push() - argument must be matrix", false);
    return;
  }
  Matrix44 m;
  if (!Matrix_FromScriptValue(args[0], m)) {
    Error_Report("matrix_stack_multiply() - matrix not valid", true);
    return;
  }
  // Stores top x m, so a point goes through the old top first and then m. The result goes to the
  // next entry and the depth rises only afterwards, so the failed checks above leave the stack as
  // it was.
  Matrix_Multiply(g_graphics3D.view.matrixStack[g_graphics3D.view.matrixDepth + 1], top, m);
  g_graphics3D.view.matrixDepth += 1;
}

void MatrixStack_Pop() {
  g_graphics3D.view.matrixDepth -= 1;
  // Popping the bottom entry takes the depth to -1, and clearing brings it back to 0. The bottom
  // matrix is thereby reset to the identity, and no error is raised.
  if (g_graphics3D.view.matrixDepth < 0) MatrixStack_Clear();
}

void MatrixStack_Set(int32_t argc, const ScriptValue* args) {
  if (argc != 1 || args[0].Kind() != VALUE_ARRAY) {
    Error_Report("matrix_stack_set() - expects matrix", false);
    return;
  }
  Matrix44 m;
  if (!Matrix_FromScriptValue(args[0], m)) {
    Error_Report("matrix_stack_set() - Illegal matrix", true);
    return;
  }
  // Replaces the top in place; the depth and the entries below stay as they are.
  g_graphics3D.view.matrixStack[g_graphics3D.view.matrixDepth] = m;
}

void MatrixStack_Top(ScriptValue& result) {
  Matrix_ToScriptValue(g_graphics3D.view.matrixStack[g_graphics3D.view.matrixDepth], result);
}
bool MatrixStack_IsEmpty() { return g_graphics3D.view.matrixDepth == 0; }
int32_t MatrixStack_Depth() { return g_graphics3D.view.matrixDepth; }
// Returns a reference into the stack, not a copy, so a later set, or a pop and a new push, can
// change what it shows.
const Matrix44& MatrixStack_TopMatrix() { return g_graphics3D.view.matrixStack[g_graphics3D.view.matrixDepth]; }

// Restores the view part only; the lights have their own GR_Light_Reset, and the device's matrices
// are not rewritten here.
void GR_3D_Reset() { g_graphics3D.view = MakeInitialState(); }
