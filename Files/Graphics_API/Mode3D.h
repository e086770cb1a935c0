#pragma once
// The engine-wide 3D state: the switch between the ordinary 2D mode and 3D mode, the drawing
// depth given to 2D shapes, sprites and text, the camera and projection set-ups, the world
// transform built from translations, scalings and rotations, and the two matrix stacks (the
// world-matrix stack and the script matrix stack of version-2 games). The matrices live in the
// device's matrix slots (view 0, projection 1, world 2), read and written only through
// GR_D3D_GetMatrix / GR_D3D_SetMatrix, which flush the batch before a change; this module never
// talks to the device. Angles are degrees unless a name says radians. Main thread only.
#include <cstdint>

#include "Files/Graphics_API/Matrix.h"

struct ScriptValue;

// Both stacks hold this many matrices (indices 0..50): a push is refused only at index 50.
constexpr int32_t kMatrixStackEntries = 51;
// The drawing depth is kept within +-16000, inside the 2D projection's 1..32000 depth range seen
// from z = -16000.
constexpr float kDrawDepthLimit = 16000.0f;

// ---- Mode, depth and camera -------------------------------------------------------------------
// Entering 3D mode flushes the batch and turns perspective views and the depth test on; leaving
// it turns both off. Nothing happens when the mode does not change. Returns true.
bool GR_3D_SetMode(bool on);
bool GR_3D_GetMode();
// Stores the mode flag alone: no flush, no state change (the room drawing holds 2D mode this way
// around its events and puts the flag back after).
void GR_3D_StoreMode(bool on);
// In 3D mode or version-2 mode the depth becomes z limited to +-16000; otherwise 0.
void GR_3D_SetDepth(float z);
float GR_3D_GetDepth();
// View slot := look-at (from, to, up); the projection is not touched.
void GR_3D_SetView(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX, float upY,
                   float upZ);
// The view as above and a perspective projection from a field of view in degrees.
void GR_3D_SetProjectionExt(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX,
                            float upY, float upZ, float angle, float aspect, float zNear, float zFar);
// Orthographic view of a room rectangle turned by angle; room y grows downwards on the screen.
void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
// Perspective view that shows the rectangle whole at depth 0.
void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

// The last projection set here or by the 2D view: near and far planes (1, 32000 at start) and
// whether it is orthographic (at start yes). The fog range reads them.
float GR_3D_ProjectionNear();
float GR_3D_ProjectionFar();
bool GR_3D_ProjectionIsOrthographic();
void GR_3D_SetProjectionRange(float zNear, float zFar, bool orthographic);
// While set, sprite drawing skips its visible-rectangle test. The orthographic set-up sets it,
// the perspective set-ups clear it; the room drawing sets it around the cursor. Surface targets
// neither save nor restore it.
bool GR_3D_CullingSuspended();
void GR_3D_SetCullingSuspended(bool suspended);

// ---- World transform (each marks the cull rectangle for update) ------------------------------
void GR_3D_Transform_SetIdentity();
void GR_3D_Transform_SetTranslation(float x, float y, float z);
void GR_3D_Transform_SetScaling(float x, float y, float z);
void GR_3D_Transform_SetRotationX(float angle);
void GR_3D_Transform_SetRotationY(float angle);
void GR_3D_Transform_SetRotationZ(float angle);
// Turns about (x, y, z) in the same sense as the three axis rotations.
void GR_3D_Transform_SetRotationAxis(float x, float y, float z, float angle);
// "Add" post-multiplies: the new transform applies after those already in the world matrix.
void GR_3D_Transform_AddTranslation(float x, float y, float z);
void GR_3D_Transform_AddScaling(float x, float y, float z);
void GR_3D_Transform_AddRotationX(float angle);
void GR_3D_Transform_AddRotationY(float angle);
void GR_3D_Transform_AddRotationZ(float angle);
void GR_3D_Transform_AddRotationAxis(float x, float y, float z, float angle);
// The point times the world matrix without the divide by w.
Float3 GR_3D_TransformVertex(float x, float y, float z);

// ---- World-matrix stack (false on refusal, no message) ---------------------------------------
void GR_3D_TransformStack_Clear();
bool GR_3D_TransformStack_Empty();
// Saves the world matrix; false when 51 are saved.
bool GR_3D_TransformStack_Push();
// World := the last saved one, which is dropped; false when empty.
bool GR_3D_TransformStack_Pop();
// World := the last saved one, which stays; false when empty.
bool GR_3D_TransformStack_Top();
// Drops the last saved one, the world unchanged; false when empty.
bool GR_3D_TransformStack_Discard();
int32_t GR_3D_TransformStack_Size();

// ---- Script matrix stack (version-2 games; independent of the device matrices) ---------------
// A script matrix is an array whose first row holds exactly 16 values, read as reals.
// Entry 0 := identity, depth := 0.
void MatrixStack_Clear();
// Without an argument: a copy of the top; with one matrix M: top x M. "matrix_stack_push() -
// stack is full" (fatal) at depth 50; "matrix_stack_push() - argument must be matrix" (not fatal)
// for a non-array; "matrix_stack_multiply() - matrix not valid" (fatal) for an array without a
// first row of 16. A refused push leaves the depth as it was.
void MatrixStack_Push(int32_t argc, const ScriptValue* args);
// Depth - 1; below 0 the stack is cleared.
void MatrixStack_Pop();
// Top := M. "matrix_stack_set() - expects matrix" (not fatal) unless exactly one array is given;
// "matrix_stack_set() - Illegal matrix" (fatal) for an array without a first row of 16.
void MatrixStack_Set(int32_t argc, const ScriptValue* args);
// result := a new array of the 16 values of the top.
void MatrixStack_Top(ScriptValue& result);
bool MatrixStack_IsEmpty();
int32_t MatrixStack_Depth();
const Matrix44& MatrixStack_TopMatrix();

// Reads a script matrix (first row of exactly 16 values) into out; false when it is not one.
bool Matrix_FromScriptValue(const ScriptValue& value, Matrix44& out);
// result := a new array of the 16 values in index order.
void Matrix_ToScriptValue(const Matrix44& m, ScriptValue& result);

// Back to the start values (tests and a game restart): 2D mode, depth 0, projection range 1 to
// 32000 orthographic, culling not suspended, both stacks empty.
void GR_3D_Reset();
