// The camera and view built-ins. Every argument must be a real unless said otherwise; a camera id
// that does not exist makes a setter do nothing and a getter give -1; errors are shown (not
// fatal) and the call then does nothing more; the result is -1 unless a built-in gives another.
#include "Files/Camera/CameraFunctions.h"

#include <string>

#include "Files/Camera/Camera.h"
#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Runner/Error.h"
#include "Files/Variable/BuiltinVariable.h"

namespace {

// Both directions use one flat order: entry i of the script's array is m[i] of the Matrix44. A
// matrix read with camera_get_view_mat can therefore be handed straight back to
// camera_set_view_mat.
constexpr int kMatrixEntries = 16;

void SetReal(ScriptValue& result, double real) {
  // The old value is released before kind and real are overwritten, since afterwards nothing would
  // know what it held. Getters come through here twice, first for the -1 and then for their
  // answer.
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_REAL;
  result.real = real;
}

// Gives for example "camera_apply() - wrong number of arguments". The temporary string lives until
// the end of the full expression, so the pointer from c_str() stays valid during the call.
void Report(const char* name, const char* what) { Error_Show((std::string(name) + "() - " + what).c_str(), false); }

// The argument count is one of the allowed counts and every argument is a real; else the error
// (with the wrong-type wording given) and false. The result is -1 either way.
bool Check(const char* name, ScriptValue& result, int argc, const ScriptValue* args, int count,
           const char* wrongType = "parameter wrong type") {
  // Set before the tests, so every early return, here or in a caller, already leaves the script a
  // defined -1.
  SetReal(result, -1);
  if (argc != count) {
    Report(name, "wrong number of arguments");
    return false;
  }
  // The count is settled by now, so the loop covers exactly the arguments the caller will read. It
  // stops at the first wrong one, which keeps it to one message per call. With a count of 0 it
  // does not run.
  for (int i = 0; i < argc; ++i) {
    if (args[i].Kind() != VALUE_REAL) {
      Report(name, wrongType);
      return false;
    }
  }
  return true;
}

// Reads v.real without looking at the kind, so the argument must already have passed a VALUE_REAL
// test. The same holds for Float and CameraOf.
int32_t Int(const ScriptValue& v) { return Real_TruncateToInt32(v.real); }
// Camera fields are single precision, so a script value may come back slightly changed: 0.1 is
// stored as about 0.1000000015 and the getters return that, while 0.5 survives exactly.
float Float(const ScriptValue& v) { return static_cast<float>(v.real); }

// Null when no camera has the id, so each caller tests the pointer before using it. The pointer is
// looked up anew on each call and not kept, because a script may destroy the camera in between.
CCamera* CameraOf(const ScriptValue& v) { return g_CameraManager.GetCamera(Int(v)); }

// The second wording of the wrong-type error, passed to Check by the matrix getters, the pair
// setters and the angle setter. The other callers take Check's default wording.
constexpr const char* kHasWrongType = "parameter has wrong type";

void F_CameraCreate(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  SetReal(result, -1);
  if (argc != 0) {
    Report("camera_create", "doesn't take any arguments");
    return;
  }
  SetReal(result, g_CameraManager.CreateCamera()->m_id);
}

void F_CameraCreateView(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (argc < 4) {
    Report("camera_create_view", "must have at least 4 arguments");
    return;
  }
  // All arguments are tested before the camera is made, so a refused call leaves no camera behind.
  // Arguments past the tenth must be reals too, though nothing reads them.
  for (int i = 0; i < argc; ++i) {
    if (args[i].Kind() != VALUE_REAL) {
      Report("camera_create_view", "parameter wrong type");
      return;
    }
  }
  // Optional arguments fall back by position: a call with seven arguments takes m_speedX from
  // args[6], while m_speedY gets -1 (no limit) and both borders get 0.
  const auto arg = [&](int i, float fallback) { return i < argc ? Float(args[i]) : fallback; };
  CCamera* const camera = g_CameraManager.CreateCamera();
  camera->m_viewX = arg(0, 0);
  camera->m_viewY = arg(1, 0);
  camera->m_viewWidth = arg(2, 0);
  camera->m_viewHeight = arg(3, 0);
  camera->m_angle = arg(4, 0);
  // Converted straight from the double rather than through arg, because a float cannot hold every
  // whole number above 16777216 and a large instance id could turn into its neighbour.
  camera->m_target = argc > 5 ? Int(args[5]) : -1;
  camera->m_speedX = arg(6, -1);
  camera->m_speedY = arg(7, -1);
  camera->m_borderX = arg(8, 0);
  camera->m_borderY = arg(9, 0);
  // Must follow the assignments, since the matrices are built from these fields. Rebuilding here,
  // instead of setting m_rectangleChanged, makes the matrices fit the rectangle before the script
  // gets the id.
  camera->RebuildAtCentre();
  SetReal(result, camera->m_id);
}

void F_CameraDestroy(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The result stays -1 whether or not a camera had that id, so a script learns nothing from it.
  if (Check("camera_destroy", result, argc, args, 1)) g_CameraManager.DestroyCamera(Int(args[0]));
}

void F_CameraApply(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Check("camera_apply", result, argc, args, 1)) return;
  // ApplyMatrices is const and cannot rebuild the camera. After camera_set_view_pos the renderer
  // is still given the matrices of the last rebuild.
  if (const CCamera* const camera = CameraOf(args[0])) camera->ApplyMatrices();
}

void F_CameraGetActive(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Check("camera_get_active", result, argc, args, 0)) return;
  if (const CCamera* const camera = g_CameraManager.GetActiveCamera()) SetReal(result, camera->m_id);
}

void F_CameraGetDefault(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Check("camera_get_default", result, argc, args, 0)) return;
  // Only the id is stored, and its camera may have been destroyed since. The lookup turns such a
  // leftover id into -1.
  if (g_CameraManager.GetCamera(g_CameraManager.m_defaultCamera) != nullptr) {
    SetReal(result, g_CameraManager.m_defaultCamera);
  }
}

void F_CameraSetDefault(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Check("camera_set_default", result, argc, args, 1)) return;
  // The camera must exist at this moment, so an id without one, such as -1, does not clear the
  // default but leaves the previous one in place.
  if (CameraOf(args[0]) != nullptr) g_CameraManager.m_defaultCamera = Int(args[0]);
}

// The 16 reals of an array argument; false (after the error) when there is none or it has
// another size.
bool MatrixFromArray(const char* name, const ScriptValue& value, Matrix44* out) {
  // A value of another kind and an array value with a null pointer both end up as null here and
  // share the first error below.
  const ValueArray* const array = value.Kind() == VALUE_ARRAY ? value.arr : nullptr;
  // Only row 0 counts. An array without rows gets length -1, which fails the size test, and
  // further rows of a larger array are ignored.
  const int32_t length = array != nullptr && array->rowCount > 0 ? array->rows[0].length : -1;
  if (array == nullptr) {
    Error_Report((std::string(name) + "() - array invalid (has it been created properly?)").c_str(), false);
    return false;
  }
  if (length != kMatrixEntries) {
    Error_Report((std::string(name) + "() - must be 16 entries in array").c_str(), false);
    return false;
  }
  for (int i = 0; i < kMatrixEntries; ++i) {
    const ScriptValue* const cell = Array_FindCell(array, 0, i);
    // Entries are converted by ScriptValue_GetReal, not checked for their kind as plain arguments
    // are. With the length known to be 16, the 0 is only a guard against a null cell.
    out->m[i] = cell != nullptr ? static_cast<float>(ScriptValue_GetReal(cell)) : 0.0f;
  }
  return true;
}

// Shared by the view and projection setters, with View choosing the matrix. It does its own
// argument checks because Check would refuse the array in args[1].
template <bool View>
void SetMatrix(const char* name, ScriptValue& result, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (argc != 2) {
    Report(name, "wrong number of arguments");
    return;
  }
  if (args[0].Kind() != VALUE_REAL) {
    Report(name, "parameter wrong type");
    return;
  }
  Matrix44 matrix;
  // The array is examined before the camera is looked up, so a bad array is reported even when the
  // id has no camera. The camera is touched only once all 16 entries are in the local matrix.
  if (!MatrixFromArray(name, args[1], &matrix)) return;
  CCamera* const camera = CameraOf(args[0]);
  if (camera == nullptr) return;
  if (View)
    camera->SetViewMatrix(matrix);
  else
    camera->SetProjMatrix(matrix);
}

void F_CameraSetViewMat(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetMatrix<true>("camera_set_view_mat", result, argc, args);
}
void F_CameraSetProjMat(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetMatrix<false>("camera_set_proj_mat", result, argc, args);
}

template <bool View>
void GetMatrix(const char* name, ScriptValue& result, int argc, ScriptValue* args) {
  if (!Check(name, result, argc, args, 1, kHasWrongType)) return;
  const CCamera* const camera = CameraOf(args[0]);
  // The result is then still Check's -1, so a script gets a number instead of an array for an
  // unknown id.
  if (camera == nullptr) return;
  const Matrix44& m = View ? camera->ViewMatrix() : camera->ProjMatrix();
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_ARRAY;
  // The new array starts with one reference, held by result, and names result as its owner. It has
  // no rows yet; Array_SetElement adds them as the loop writes.
  result.arr = Array_Create(&result);
  for (int i = 0; i < kMatrixEntries; ++i) {
    // A fresh plain real for each entry. Array_SetElement installs its own copy in the array, so
    // this local may go out of scope afterwards.
    ScriptValue cell;
    cell.kind = VALUE_REAL;
    cell.flags = 0;
    cell.real = m.m[i];
    Array_SetElement(&result, &cell, i);
  }
}

void F_CameraGetViewMat(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  GetMatrix<true>("camera_get_view_mat", result, argc, args);
}
void F_CameraGetProjMat(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  GetMatrix<false>("camera_get_proj_mat", result, argc, args);
}

// A setter of one or two camera fields.
template <float CCamera::*A, float CCamera::*B, bool ChangesRectangle>
void SetPair(const char* name, ScriptValue& result, int argc, ScriptValue* args) {
  if (!Check(name, result, argc, args, 3, kHasWrongType)) return;
  CCamera* const camera = CameraOf(args[0]);
  if (camera == nullptr) return;
  // A and B are member pointers fixed at compile time, so each wrapper below names its two fields
  // and shares these checks.
  camera->*A = Float(args[1]);
  camera->*B = Float(args[2]);
  // The matrices are not touched here. Until the rebuild, camera_get_view_x gives the new position
  // while camera_get_view_mat still gives the old matrix. Speed and border pass false, as they
  // leave the rectangle as it is.
  if (ChangesRectangle) camera->m_rectangleChanged = true;
}

void F_CameraSetViewPos(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetPair<&CCamera::m_viewX, &CCamera::m_viewY, true>("camera_set_view_pos", result, argc, args);
}
void F_CameraSetViewSize(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetPair<&CCamera::m_viewWidth, &CCamera::m_viewHeight, true>("camera_set_view_size", result, argc, args);
}
void F_CameraSetViewSpeed(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetPair<&CCamera::m_speedX, &CCamera::m_speedY, false>("camera_set_view_speed", result, argc, args);
}
void F_CameraSetViewBorder(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetPair<&CCamera::m_borderX, &CCamera::m_borderY, false>("camera_set_view_border", result, argc, args);
}

void F_CameraSetViewAngle(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Check("camera_set_view_angle", result, argc, args, 2, kHasWrongType)) return;
  if (CCamera* const camera = CameraOf(args[0])) {
    camera->m_angle = Float(args[1]);
    // The angle turns the view, so it needs the same rebuild as a new position or size.
    camera->m_rectangleChanged = true;
  }
}

// For the target and the three scripts. The number is stored without asking whether such an
// instance, object or script exists, and no rebuild is requested.
template <int32_t CCamera::*Field>
void SetInt(const char* name, ScriptValue& result, int argc, ScriptValue* args) {
  if (!Check(name, result, argc, args, 2)) return;
  if (CCamera* const camera = CameraOf(args[0])) camera->*Field = Int(args[1]);
}

void F_CameraSetViewTarget(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetInt<&CCamera::m_target>("camera_set_view_target", result, argc, args);
}
void F_CameraSetBeginScript(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetInt<&CCamera::m_beginScript>("camera_set_begin_script", result, argc, args);
}
void F_CameraSetEndScript(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetInt<&CCamera::m_endScript>("camera_set_end_script", result, argc, args);
}
void F_CameraSetUpdateScript(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetInt<&CCamera::m_updateScript>("camera_set_update_script", result, argc, args);
}

// The field getters.
template <typename T, T CCamera::*Field>
void Get(const char* name, ScriptValue& result, int argc, ScriptValue* args) {
  if (!Check(name, result, argc, args, 1)) return;
  // Widening to double is exact for both float and int32_t, so any rounding happened when the
  // field was set.
  if (const CCamera* const camera = CameraOf(args[0])) SetReal(result, camera->*Field);
}

// The type must be the field's declared type, because Get takes a pointer to a member of exactly
// that type; a mismatch does not compile.
#define CAMERA_GETTER(function, name, type, field)                                          \
  void function(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) { \
    Get<type, &CCamera::field>(name, result, argc, args);                                   \
  }
CAMERA_GETTER(F_CameraGetViewX, "camera_get_view_x", float, m_viewX)
CAMERA_GETTER(F_CameraGetViewY, "camera_get_view_y", float, m_viewY)
CAMERA_GETTER(F_CameraGetViewWidth, "camera_get_view_width", float, m_viewWidth)
CAMERA_GETTER(F_CameraGetViewHeight, "camera_get_view_height", float, m_viewHeight)
CAMERA_GETTER(F_CameraGetViewSpeedX, "camera_get_view_speed_x", float, m_speedX)
CAMERA_GETTER(F_CameraGetViewSpeedY, "camera_get_view_speed_y", float, m_speedY)
CAMERA_GETTER(F_CameraGetViewBorderX, "camera_get_view_border_x", float, m_borderX)
CAMERA_GETTER(F_CameraGetViewBorderY, "camera_get_view_border_y", float, m_borderY)
CAMERA_GETTER(F_CameraGetViewAngle, "camera_get_view_angle", float, m_angle)
CAMERA_GETTER(F_CameraGetViewTarget, "camera_get_view_target", int32_t, m_target)
CAMERA_GETTER(F_CameraGetBeginScript, "camera_get_begin_script", int32_t, m_beginScript)
CAMERA_GETTER(F_CameraGetEndScript, "camera_get_end_script", int32_t, m_endScript)
CAMERA_GETTER(F_CameraGetUpdateScript, "camera_get_update_script", int32_t, m_updateScript)
#undef CAMERA_GETTER

// view_get_<x> (view) and view_set_<x> (view, value): the view built-in variable at that index,
// with no checks of their own.
void ViewGet(const char* variable, ScriptValue& result, CInstance* self, int argc, ScriptValue* args) {
  SetReal(result, -1);
  // Too few arguments end the call silently with -1, unlike the camera built-ins, which show an
  // error.
  if (argc < 1) return;
  // view_get_xport(2) reads view_xport[2]. The index goes through ScriptValue_GetInt32, so its
  // kind is not tested here.
  Variable_GetValue(self, Variable_BuiltIn_Find(variable), ScriptValue_GetInt32(&args[0]), &result);
}
void ViewSet(const char* variable, ScriptValue& result, CInstance* self, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (argc < 2) return;
  // view_set_camera(1, 5) writes 5 to view_camera[1]. The value is passed on as it came, whatever
  // its kind, and the result stays -1.
  Variable_SetValue(self, Variable_BuiltIn_Find(variable), ScriptValue_GetInt32(&args[0]), &args[1]);
}

// One use makes a pair: the suffix XPort gives F_ViewGetXPort and F_ViewSetXPort, the names the
// table below refers to. The variable's name is passed separately because its spelling differs
// from the suffix.
#define VIEW_ACCESSORS(suffix, variable)                                                                  \
  void F_ViewGet##suffix(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) { \
    ViewGet(variable, result, self, argc, args);                                                          \
  }                                                                                                       \
  void F_ViewSet##suffix(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) { \
    ViewSet(variable, result, self, argc, args);                                                          \
  }
VIEW_ACCESSORS(Visible, "view_visible")
VIEW_ACCESSORS(XPort, "view_xport")
VIEW_ACCESSORS(YPort, "view_yport")
VIEW_ACCESSORS(WPort, "view_wport")
VIEW_ACCESSORS(HPort, "view_hport")
VIEW_ACCESSORS(SurfaceId, "view_surface_id")
VIEW_ACCESSORS(Camera, "view_camera")
#undef VIEW_ACCESSORS

struct Registration {
  const char* name;
  BuiltinFunctionBody function;
  // -1 for the camera built-ins, whose bodies check and report the count themselves; 1 or 2 for
  // the view accessors, whose bodies do not report a wrong count.
  int argc;
};

// The only link between a script name and its body, so a new built-in needs a row here. The name
// is repeated in the body for error messages, and a renaming must change both.
const Registration kFunctions[] = {
    {"camera_create", F_CameraCreate, -1},
    {"camera_create_view", F_CameraCreateView, -1},
    {"camera_destroy", F_CameraDestroy, -1},
    {"camera_apply", F_CameraApply, -1},
    {"camera_get_active", F_CameraGetActive, -1},
    {"camera_get_default", F_CameraGetDefault, -1},
    {"camera_set_default", F_CameraSetDefault, -1},
    {"camera_set_view_mat", F_CameraSetViewMat, -1},
    {"camera_set_proj_mat", F_CameraSetProjMat, -1},
    {"camera_set_view_pos", F_CameraSetViewPos, -1},
    {"camera_set_view_size", F_CameraSetViewSize, -1},
    {"camera_set_view_speed", F_CameraSetViewSpeed, -1},
    {"camera_set_view_border", F_CameraSetViewBorder, -1},
    {"camera_set_view_angle", F_CameraSetViewAngle, -1},
    {"camera_set_view_target", F_CameraSetViewTarget, -1},
    {"camera_set_begin_script", F_CameraSetBeginScript, -1},
    {"camera_set_end_script", F_CameraSetEndScript, -1},
    {"camera_set_update_script", F_CameraSetUpdateScript, -1},
    {"camera_get_view_mat", F_CameraGetViewMat, -1},
    {"camera_get_proj_mat", F_CameraGetProjMat, -1},
    {"camera_get_view_x", F_CameraGetViewX, -1},
    {"camera_get_view_y", F_CameraGetViewY, -1},
    {"camera_get_view_width", F_CameraGetViewWidth, -1},
    {"camera_get_view_height", F_CameraGetViewHeight, -1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, -1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, -1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, -1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, -1},
    {"camera_get_view_angle", F_CameraGetViewAngle, -1},
    {"camera_get_view_target", F_CameraGetViewTarget, -1},
    {"camera_get_begin_script", F_CameraGetBeginScript, -1},
    {"camera_get_end_script", F_CameraGetEndScript, -1},
    {"camera_get_update_script", F_CameraGetUpdateScript, -1},
    {"view_get_visible", F_ViewGetVisible, 1},
    {"view_get_xport", F_ViewGetXPort, 1},
    {"view_get_yport", F_ViewGetYPort, 1},
    {"view_get_wport", F_ViewGetWPort, 1},
    {"view_get_hport", F_ViewGetHPort, 1},
    {"view_get_surface_id", F_ViewGetSurfaceId, 1},
    {"view_get_camera", F_ViewGetCamera, 1},
    {"view_set_visible", F_ViewSetVisible, 2},
    {"view_set_xport", F_ViewSetXPort, 2},
    {"view_set_yport", F_ViewSetYPort, 2},
    {"view_set_wport", F_ViewSetWPort, 2},
    {"view_set_hport", F_ViewSetHPort, 2},
    {"view_set_surface_id", F_ViewSetSurfaceId, 2},
    {"view_set_camera", F_ViewSetCamera, 2},
};

}  // namespace

// The only function here visible to other code; everything else is reached through the pointers
// registered by this loop. The names are string literals and stay valid for the whole run.
void Camera_AddFunctions() {
  for (const Registration& r : kFunctions) Code_Function_Add(r.name, r.function, r.argc);
}
