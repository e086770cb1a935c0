/*
 * Keeps the cameras and turns each one's view rectangle into view and projection matrices for the
 * graphics device. The manager creates cameras, owns them and finds them by id. An update either
 * runs the camera's script, moves the rectangle after a followed instance, or rebuilds a changed
 * rectangle. Both matrix setters refresh the inverses and the combined matrices, which applying
 * the camera then relies on. Camera scripts borrow the manager's working instance, or the global
 * object in object model mode, as their self.
 */
#include "Files/Camera/Camera.h"

#include <cmath>

#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/StartupList.h"
#include "Files/Code/Variable.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"

CCameraManager g_CameraManager;

namespace {

// The process start-up list's slot of the camera manager: at exit its cameras and working
// instance are deleted while the instance machinery still stands.
[[maybe_unused]] const bool g_startupListed =
    Startup_Register(StartupSlot::CameraManager, nullptr, [] { g_CameraManager.Clear(); });

// The depth range every camera projects: near plane 1, far plane 32000; orthographic cameras
// look from z = -16000.
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 32000.0f;
constexpr float kOrthoEyeZ = -16000.0f;
// Ids from this one on name instances; below, objects.

constexpr double kPi = 3.14159265358979323846;

// Up vector of a view turned by degrees.
Float3 Up(float degrees) {
  // The angle is negated: 0 degrees gives (0, 1), 90 gives (-1, 0).
  const double a = -static_cast<double>(degrees) * kPi / 180.0;
  return Float3{static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)), 0.0f};
}

// The instance a camera follows, or null.
CInstance* FollowedInstance(int32_t target) {
  // An instance id must name an active instance. An object id yields the first active entry of its
  // list, so the followed instance can change when that one is deactivated.
  if (target >= kFirstInstanceId) {
    CInstance* const instance = Instance_FindById(target);
    return instance != nullptr && instance->IsActive() ? instance : nullptr;
  }
  const CObjectResource* const object = Object_Data(target);
  if (object == nullptr) return nullptr;
  for (auto* node = object->m_instancesWithDescendants.Head(); node != nullptr; node = node->next) {
    if (node->item->IsActive()) return node->item;
  }
  return nullptr;
}

float Distance(const Float3& a, const Float3& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

}  // namespace

// ---- CCamera ----

CCamera::CCamera() {
  // With every matrix the identity, the inverses and products agree from the start, before any
  // setter has run.
  Matrix_Identity(m_proj);
  Matrix_Identity(m_view);
  Matrix_Identity(m_viewProj);
  Matrix_Identity(m_inverseProj);
  Matrix_Identity(m_inverseView);
  Matrix_Identity(m_inverseViewProj);
}

// Must follow every change of view or projection, as both setters do. A product that cannot be
// inverted gets the identity as its inverse.
void CCamera::Recompute() {
  Matrix_Multiply(m_viewProj, m_view, m_proj);
  m_inverseViewProj = m_viewProj;
  if (!Matrix_Inverse(m_inverseViewProj)) Matrix_Identity(m_inverseViewProj);
  const float* p = m_proj.m;
  const float* v = m_view.m;
  // True when the projection has no perspective term, keeps x and y apart and takes neither from
  // depth, and when depth does not vary with x or y. A view turned about the z axis still passes,
  // because its x and y terms are not tested.
  m_plain2D = p[11] == 0.0f && p[4] == 0.0f && p[8] == 0.0f && p[1] == 0.0f && p[9] == 0.0f && p[2] == 0.0f &&
              p[6] == 0.0f && v[2] == 0.0f && v[6] == 0.0f;
}

// Change the view only through here, so that its inverse and the combined matrices never lag
// behind it.
void CCamera::SetViewMatrix(const Matrix44& matrix) {
  m_view = matrix;
  m_inverseView = matrix;
  if (!Matrix_Inverse(m_inverseView)) Matrix_Identity(m_inverseView);
  Recompute();
}

void CCamera::SetProjMatrix(const Matrix44& matrix) {
  m_proj = matrix;
  m_inverseProj = matrix;
  if (!Matrix_Inverse(m_inverseProj)) Matrix_Identity(m_inverseProj);
  Recompute();
}

// Seen from z = -16000 with planes at 1 and 32000, the depths covered run from -15999 to 16000.
void CCamera::BuildOrthoView(float cx, float cy) {
  Matrix44 view, proj;
  Matrix_LookAt(view, Float3{cx, cy, kOrthoEyeZ}, Float3{cx, cy, 0.0f}, Up(m_angle));
  Matrix_Ortho(proj, m_viewWidth, m_viewHeight, kNearPlane, kFarPlane);
  // After this call the combined matrices still pair the new view with the old projection; the
  // next setter brings them into step.
  SetViewMatrix(view);
  SetProjMatrix(proj);
}

// The eye stands one view width in front of z = 0, and the projection gets the height as a negated
// share of the width. A 640 by 480 view is seen from z = -640 with a height of -0.75.
void CCamera::BuildPerspectiveView(float cx, float cy) {
  Matrix44 view, proj;
  Matrix_LookAt(view, Float3{cx, cy, -m_viewWidth}, Float3{cx, cy, 0.0f}, Up(m_angle));
  Matrix_Perspective(proj, 1.0f, -m_viewHeight / m_viewWidth, kNearPlane, kFarPlane);
  SetViewMatrix(view);
  SetProjMatrix(proj);
}

void CCamera::RebuildAtCentre() {
  const float cx = m_viewX + m_viewWidth / 2.0f;
  const float cy = m_viewY + m_viewHeight / 2.0f;
  // Element 11 is nonzero for a perspective projection, so the camera keeps its kind. Anything
  // else in matrices set by hand is replaced by values from the rectangle.
  if (m_proj.m[11] != 0.0f)
    BuildPerspectiveView(cx, cy);
  else
    BuildOrthoView(cx, cy);
}

void CCamera::Update() {
  // A script takes over the whole update: neither following nor the rebuild for a changed
  // rectangle happens after it.
  if (m_updateScript != -1) {
    RunScript(m_updateScript);
    return;
  }
  if (m_target != -1) {
    const CInstance* const instance = FollowedInstance(m_target);
    // With nobody active to follow, the view stays where it is.
    if (instance == nullptr) return;
    const float fx = std::floor(instance->m_x);
    const float fy = std::floor(instance->m_y);
    float x = m_viewX;
    float y = m_viewY;
    // The view moves only when the instance comes nearer to an edge than the border. With width
    // 640, border 100 and the view at 0, an instance at 600 moves it to 60. Borders that meet or
    // overlap leave no free zone, so the instance is centred.
    if (2.0f * m_borderX >= m_viewWidth)
      x = fx - m_viewWidth / 2.0f;
    else if (m_viewX > fx - m_borderX)
      x = fx - m_borderX;
    else if (fx + m_borderX > m_viewX + m_viewWidth)
      x = fx + m_borderX - m_viewWidth;
    if (2.0f * m_borderY >= m_viewHeight)
      y = fy - m_viewHeight / 2.0f;
    else if (m_viewY > fy - m_borderY)
      y = fy - m_borderY;
    else if (fy + m_borderY > m_viewY + m_viewHeight)
      y = fy + m_borderY - m_viewHeight;
    // The far edge is tested last and wins when the view is larger than the room: width 640 in a
    // room of 500 gives x = -140.
    if (g_RunRoom != nullptr) {
      if (x < 0.0f) x = 0.0f;
      if (x + m_viewWidth > static_cast<float>(g_RunRoom->m_width))
        x = static_cast<float>(g_RunRoom->m_width) - m_viewWidth;
      if (y < 0.0f) y = 0.0f;
      if (y + m_viewHeight > static_cast<float>(g_RunRoom->m_height)) {
        y = static_cast<float>(g_RunRoom->m_height) - m_viewHeight;
      }
    }
    // The speed caps the step towards the wanted place: from 100 to 160 at speed 4 gives 104. A
    // negative speed means no cap, and 0 holds the axis still. Coming after the room limits, the
    // cap can leave a view outside the room while it catches up.
    if (m_speedX >= 0.0f) {
      if (x < m_viewX - m_speedX)
        x = m_viewX - m_speedX;
      else if (x > m_viewX + m_speedX)
        x = m_viewX + m_speedX;
    }
    if (m_speedY >= 0.0f) {
      if (y < m_viewY - m_speedY)
        y = m_viewY - m_speedY;
      else if (y > m_viewY + m_speedY)
        y = m_viewY + m_speedY;
    }
    m_viewX = x;
    m_viewY = y;
    RebuildAtCentre();
    return;
  }
  if (m_rectangleChanged) RebuildAtCentre();
}

void CCamera::ApplyMatrices() const {
  // The visible rectangle is measured from the matrices, not from the view fields, so matrices set
  // by hand count too. The midpoints of the four clip-space edges are taken back to the world, and
  // their distances give width and height. Perspective cameras leave the device's rectangle as it
  // was.
  if (m_proj.m[11] == 0.0f) {
    const Float3 left = Matrix_TransformPoint(m_inverseViewProj, Float3{-1.0f, 0.0f, 0.0f});
    const Float3 right = Matrix_TransformPoint(m_inverseViewProj, Float3{1.0f, 0.0f, 0.0f});
    const Float3 top = Matrix_TransformPoint(m_inverseViewProj, Float3{0.0f, 1.0f, 0.0f});
    const Float3 bottom = Matrix_TransformPoint(m_inverseViewProj, Float3{0.0f, -1.0f, 0.0f});
    const float w = Distance(left, right);
    const float h = Distance(top, bottom);
    const double vx = top.x - bottom.x;
    const double vy = top.y - bottom.y;
    const double length = std::sqrt(vx * vx + vy * vy);
    // The arc cosine covers only 0 to 180 degrees, so the sign of x picks the other half: an
    // upward direction of (-1, 0) gives 360 - 90 = 270. A zero length would divide by zero and
    // counts as angle 0.
    double angle = length > 0.0 ? std::acos(vy / length) : 0.0;
    if (length > 0.0 && vx / length < 0.0) angle = 2.0 * kPi - angle;
    // The negated view translation serves as the centre, and half the size comes off for the
    // corner: 320 - 640 / 2 = 0.
    GR_D3D_SetVisibleRect(-m_view.m[12] - w / 2.0f, -m_view.m[13] - h / 2.0f, w, h,
                          static_cast<float>(angle * 180.0 / kPi));
  }
  GR_D3D_SetMatrix(MatrixSlot_View, m_view);
  if (GR_Surface_StackDepth() == 0) {
    GR_D3D_SetMatrix(MatrixSlot_Projection, m_proj);
  } else {
    // Surfaces are addressed upside down: the projection flips y.
    Matrix44 flip, flipped;
    // The flip goes into a copy, so m_proj and its inverses stay as set and the camera can be
    // applied again at any stack depth.
    Matrix_Scaling(flip, 1.0f, -1.0f, 1.0f);
    Matrix_Multiply(flipped, m_proj, flip);
    GR_D3D_SetMatrix(MatrixSlot_Projection, flipped);
  }
}

// Runs a script with this camera's id as the current event's object index, then puts the previous
// index back so that an event already under way continues with its own. Without a self the script
// is skipped.
void CCamera::RunScript(int32_t script) const {
  if (script == -1) return;
  CInstance* self = g_CameraManager.WorkingInstance();
  if (GameHeader_ObjectModelMode()) self = reinterpret_cast<CInstance*>(Variable_GlobalObject());
  if (self == nullptr) return;
  const int32_t previous = g_CurrentEvent.objectIndex;
  g_CurrentEvent.objectIndex = m_id;
  ScriptValue result;
  result.kind = VALUE_UNDEFINED;
  result.flags = 0;
  result.i64 = 0;
  Script_Run(script, self, self, 0, &result, nullptr);
  // Releases whatever the script returned, since nobody uses it. No member is read after the run,
  // which matters if the script destroys this camera.
  ScriptValue_FreeToUndefined(&result);
  g_CurrentEvent.objectIndex = previous;
}

void CCamera::RunBeginScript() const { RunScript(m_beginScript); }
void CCamera::RunEndScript() const { RunScript(m_endScript); }

// ---- CCameraManager ----

CCameraManager::~CCameraManager() {
  // Only the cameras: the working instance is deleted at every room end, and at program end
  // the instance machinery may already be gone.
  for (CCamera* camera : m_cameras) delete camera;
}

// Tries the last hit first, then searches from the start. The cached index may be stale after a
// removal, so both its range and the id found there are checked.
int32_t CCameraManager::Find(int32_t id) const {
  const int32_t count = Count();
  if (m_cachedIndex >= 0 && m_cachedIndex < count && m_cameras[static_cast<size_t>(m_cachedIndex)]->m_id == id) {
    return m_cachedIndex;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t at = m_cameras[static_cast<size_t>(i)]->m_id;
    if (at == id) {
      m_cachedIndex = i;
      return i;
    }
    // Ids only rise along the list, so a larger one ends the search: among 0, 2, 5 a search for 3
    // stops at 5.
    if (at > id) break;
  }
  return -1;
}

CCamera* CCameraManager::CreateCamera() {
  CCamera* const camera = new CCamera();
  // Rising ids appended at the end keep the list sorted, as Find requires. An id is not handed out
  // again until Clear restarts the count.
  camera->m_id = m_nextId++;
  m_cameras.push_back(camera);
  return camera;
}

CCamera* CCameraManager::CreateCameraFromView(const CameraViewEntry& view) {
  CCamera* const camera = CreateCamera();
  camera->m_viewX = view.xview;
  camera->m_viewY = view.yview;
  camera->m_viewWidth = view.wview;
  camera->m_viewHeight = view.hview;
  camera->m_speedX = static_cast<float>(view.hspeed);
  camera->m_speedY = static_cast<float>(view.vspeed);
  camera->m_borderX = static_cast<float>(view.hborder);
  camera->m_borderY = static_cast<float>(view.vborder);
  camera->m_angle = 0.0f;
  camera->m_target = view.objectFollowed;
  // The rectangle is stored by its corner but the matrices are built about its centre: x 100 with
  // width 640 gives 420.
  camera->BuildOrthoView(view.xview + view.wview / 2.0f, view.yview + view.hview / 2.0f);
  return camera;
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
  const CCamera* const source = GetCamera(id);
  if (source == nullptr) return nullptr;
  // Appending may move the list's storage, but it holds pointers, so source stays valid.
  CCamera* const camera = CreateCamera();
  camera->m_viewX = source->m_viewX;
  camera->m_viewY = source->m_viewY;
  camera->m_viewWidth = source->m_viewWidth;
  camera->m_viewHeight = source->m_viewHeight;
  camera->m_speedX = source->m_speedX;
  camera->m_speedY = source->m_speedY;
  camera->m_borderX = source->m_borderX;
  camera->m_borderY = source->m_borderY;
  camera->m_angle = source->m_angle;
  camera->m_target = source->m_target;
  camera->m_beginScript = source->m_beginScript;
  camera->m_endScript = source->m_endScript;
  camera->m_updateScript = source->m_updateScript;
  // Copying the matrices rather than rebuilding from the rectangle preserves ones set by hand; the
  // setters derive the rest.
  camera->SetViewMatrix(source->ViewMatrix());
  camera->SetProjMatrix(source->ProjMatrix());
  return camera;
}

CCamera* CCameraManager::GetCamera(int32_t id) {
  const int32_t index = Find(id);
  return index >= 0 ? m_cameras[static_cast<size_t>(index)] : nullptr;
}

const CCamera* CCameraManager::GetCamera(int32_t id) const {
  const int32_t index = Find(id);
  return index >= 0 ? m_cameras[static_cast<size_t>(index)] : nullptr;
}

void CCameraManager::SetActiveCamera(int32_t id) {
  if (id == -1) {
    m_active = nullptr;
    return;
  }
  // An unknown id leaves the active camera unchanged; only -1 clears it.
  if (CCamera* const camera = GetCamera(id)) m_active = camera;
}

void CCameraManager::DestroyCamera(int32_t id) {
  const int32_t index = Find(id);
  if (index < 0) return;
  CCamera* const camera = m_cameras[static_cast<size_t>(index)];
  // The active pointer does not own its camera, so it must be dropped before the delete.
  if (m_active == camera) m_active = nullptr;
  m_cameras.erase(m_cameras.begin() + index);
  delete camera;
  m_cachedIndex = 0;
}

// Ids start again from 0, so an id kept from before may name a different camera afterwards.
void CCameraManager::Clear() {
  for (CCamera* camera : m_cameras) delete camera;
  m_cameras.clear();
  m_nextId = 0;
  m_active = nullptr;
  DeleteWorkingInstance();
  m_cachedIndex = 0;
}

void CCameraManager::MakeWorkingInstance() {
  // Deleting the old one first keeps at most one working instance and avoids a leak on repeated
  // calls.
  DeleteWorkingInstance();
  m_workingInstance = new CInstance(0, -1, Instance_VariableSlotCount());
}

void CCameraManager::DeleteWorkingInstance() {
  delete m_workingInstance;
  // Nulling the pointer lets this be called again without a second delete, and makes RunScript
  // skip scripts that have no other self.
  m_workingInstance = nullptr;
}
