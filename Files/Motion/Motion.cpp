#include "Files/Motion/Motion.h"

#include <cmath>

#include "Files/Code/Instance.h"
#include "Files/Object/Collision.h"
#include "Files/Path/Path.h"

namespace {

constexpr float kPiSingle = 3.1415927f;
constexpr float kPathPointSpeed = 100.0f;
// A potential path whose length stays the same this many steps in a row is stuck.
constexpr int kStuckSteps = 100;

struct MotionState {
  PotentialSettings potential;
};
MotionState g_motion;

bool Free(CInstance* instance, float x, float y, int32_t object, bool checkAll) {
  return Command_PositionFree(instance, x, y, object, checkAll);
}

bool AtGoal(const CInstance* instance, float goalX, float goalY) {
  return instance->m_x == goalX && instance->m_y == goalY;
}

float DistanceTo(const CInstance* instance, float x, float y) {
  const float dx = x - instance->m_x;
  const float dy = y - instance->m_y;
  return std::sqrt(dx * dx + dy * dy);
}

// Turns towards the point and moves onto it when it is free.
void MoveOntoIfFree(CInstance* instance, float x, float y, int32_t object, bool checkAll) {
  if (!Free(instance, x, y, object, checkAll)) return;
  instance->ChangeDirection(Motion_PointDirection(instance->m_x, instance->m_y, x, y));
  instance->MoveTo(x, y);
}

// The potential step's try of one direction: within the turn limit, the look-ahead point and
// then the step point free.
bool TryDirection(CInstance* instance, float direction, float step, int32_t object, bool checkAll) {
  const PotentialSettings& s = g_motion.potential;
  if (Motion_AngleDifference(direction, instance->m_direction) > s.maxRotation) return false;
  const float a = direction * kPiSingle / 180.0f;
  const float ahead = s.aheadFactor * step;
  if (!Free(instance, instance->m_x + std::cos(a) * ahead, instance->m_y - std::sin(a) * ahead, object, checkAll)) {
    return false;
  }
  const float x = instance->m_x + std::cos(a) * step;
  const float y = instance->m_y - std::sin(a) * step;
  if (!Free(instance, x, y, object, checkAll)) return false;
  instance->ChangeDirection(direction);
  instance->MoveTo(x, y);
  return true;
}

// The instance's position and direction, put back when the planning ends.
class SavedPlace {
 public:
  explicit SavedPlace(CInstance* instance)
      : m_instance(instance), m_x(instance->m_x), m_y(instance->m_y), m_direction(instance->m_direction) {}
  ~SavedPlace() {
    m_instance->MoveTo(m_x, m_y);
    m_instance->ChangeDirection(m_direction);
  }
  SavedPlace(const SavedPlace&) = delete;
  SavedPlace& operator=(const SavedPlace&) = delete;

 private:
  CInstance* m_instance;
  float m_x;
  float m_y;
  float m_direction;
};

// A route is only planned between finite points: a step towards an infinite or undefined goal
// never reaches it nor stops moving, so the planning loop would not end.
bool Reachable(const CInstance* instance, float goalX, float goalY) {
  return std::isfinite(goalX) && std::isfinite(goalY) && std::isfinite(instance->m_x) && std::isfinite(instance->m_y);
}

void StartRoute(CPath* path) {
  path->Clear();
  path->SetKind(PATH_STRAIGHT);
  path->SetClosed(false);
}

// Brings a finite angle into [0, 360) by a remainder; anything else is 0.
float Fold360(float degrees) {
  if (!std::isfinite(degrees)) return 0.0f;
  float folded = std::fmod(degrees, 360.0f);
  if (folded < 0.0f) folded += 360.0f;
  return folded >= 360.0f ? 0.0f : folded;
}

}  // namespace

void Motion_SetPotentialSettings(float maxRotation, float rotationStep, float aheadFactor, bool turnOnSpot) {
  // Written as "not at least 1" so that NaN is raised too and the fan of directions always ends.
  g_motion.potential.maxRotation = !(maxRotation >= 1.0f) ? 1.0f : maxRotation;
  g_motion.potential.rotationStep = !(rotationStep >= 1.0f) ? 1.0f : rotationStep;
  g_motion.potential.aheadFactor = !(aheadFactor >= 1.0f) ? 1.0f : aheadFactor;
  g_motion.potential.turnOnSpot = turnOnSpot;
}

const PotentialSettings& Motion_PotentialSettings() { return g_motion.potential; }

void Motion_ResetPotentialSettings() { g_motion.potential = PotentialSettings(); }

float Motion_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  if (dx == 0.0f) return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
  // y points down on the screen, so atan2's angle runs clockwise and is mirrored.
  const float d = std::atan2(dy, dx) * 180.0f / kPiSingle;
  return d <= 0.0f ? -d : 360.0f - d;
}

float Motion_AngleDifference(float a, float b) {
  // A remainder, never a loop: a loop of 360s never ends for huge angles, whose spacing
  // exceeds 360.
  const float c = std::fabs(Fold360(b) - Fold360(a));
  return c > 180.0f ? 360.0f - c : c;
}

bool Motion_LinearStep(CInstance* instance, float goalX, float goalY, float step, int32_t object, bool checkAll) {
  if (AtGoal(instance, goalX, goalY)) return true;
  const float distance = DistanceTo(instance, goalX, goalY);
  if (step >= distance) {
    MoveOntoIfFree(instance, goalX, goalY, object, checkAll);
    return true;
  }
  const float x = instance->m_x + (goalX - instance->m_x) * step / distance;
  const float y = instance->m_y + (goalY - instance->m_y) * step / distance;
  MoveOntoIfFree(instance, x, y, object, checkAll);
  return false;
}

bool Motion_PotentialStep(CInstance* instance, float goalX, float goalY, float step, int32_t object, bool checkAll) {
  if (AtGoal(instance, goalX, goalY)) return true;
  if (DistanceTo(instance, goalX, goalY) <= step) {
    MoveOntoIfFree(instance, goalX, goalY, object, checkAll);
    return true;
  }
  const PotentialSettings& s = g_motion.potential;
  const float goalDirection = Motion_PointDirection(instance->m_x, instance->m_y, goalX, goalY);
  for (float m = 0.0f; m < 180.0f; m += s.rotationStep) {
    if (TryDirection(instance, goalDirection - m, step, object, checkAll)) return false;
    if (m > 0.0f && TryDirection(instance, goalDirection + m, step, object, checkAll)) return false;
  }
  if (s.turnOnSpot) instance->ChangeDirection(instance->m_direction + s.maxRotation);
  return false;
}

bool Motion_LinearPath(CInstance* instance, CPath* path, float goalX, float goalY, float step, int32_t object,
                       bool checkAll) {
  if (path == nullptr || !(step > 0.0f) || !Reachable(instance, goalX, goalY)) return false;
  const SavedPlace saved(instance);
  StartRoute(path);
  for (;;) {
    const float x = instance->m_x;
    const float y = instance->m_y;
    path->AddPoint(x, y, kPathPointSpeed);
    if (Motion_LinearStep(instance, goalX, goalY, step, object, checkAll)) {
      path->AddPoint(goalX, goalY, kPathPointSpeed);
      return true;
    }
    if (instance->m_x == x && instance->m_y == y) return false;
  }
}

bool Motion_PotentialPath(CInstance* instance, CPath* path, float goalX, float goalY, float step, float factor,
                          int32_t object, bool checkAll) {
  if (path == nullptr || !(factor >= 1.0f) || !(step > 0.0f) || !Reachable(instance, goalX, goalY)) return false;
  const SavedPlace saved(instance);
  StartRoute(path);
  path->AddPoint(instance->m_x, instance->m_y, kPathPointSpeed);
  const float limit = DistanceTo(instance, goalX, goalY) * factor;
  float previousLength = path->GetLength();
  int unchanged = 0;
  for (;;) {
    if (Motion_PotentialStep(instance, goalX, goalY, step, object, checkAll)) {
      path->AddPoint(goalX, goalY, kPathPointSpeed);
      return true;
    }
    path->AddPoint(instance->m_x, instance->m_y, kPathPointSpeed);
    const float length = path->GetLength();
    if (length > limit) return false;
    unchanged = length == previousLength ? unchanged + 1 : 0;
    if (unchanged > kStuckSteps) return false;
    previousLength = length;
  }
}
