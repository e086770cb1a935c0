#pragma once
// Motion planning: moving an instance one step towards a goal while avoiding obstacles (the
// straight-line planner stops when blocked; the potential-field planner fans out from the goal
// direction, limited by how far the instance may turn), and writing the whole route into a path
// while the instance stays where it was. Directions are degrees, 0 to the right and 90 up (screen
// y grows downward). An obstacle is any instance of `object` when it is an object index or an
// instance id; with kFilterAll it is a solid instance (checkAll false) or any instance (true).
// Main thread only.
#include <cstdint>

class CInstance;
class CPath;

// The potential-field settings, one set for the whole game.
struct PotentialSettings {
  float maxRotation = 30.0f;   // degrees a tried direction may differ from the current one
  float rotationStep = 10.0f;  // degrees between tried directions
  float aheadFactor = 3.0f;    // the look-ahead point lies this many steps away
  bool turnOnSpot = true;      // turn by maxRotation when no direction is free
};

// Stores the settings; each of the three numbers below 1 becomes 1 (so the fan always ends).
void Motion_SetPotentialSettings(float maxRotation, float rotationStep, float aheadFactor, bool turnOnSpot);
const PotentialSettings& Motion_PotentialSettings();
// Back to the defaults (game start).
void Motion_ResetPotentialSettings();

// The direction from (x1, y1) to (x2, y2) in [0, 360); 0 for the same point.
float Motion_PointDirection(float x1, float y1, float x2, float y2);
// The angle between two directions folded into 0..180; any finite values, however large.
float Motion_AngleDifference(float a, float b);

// One straight step of at most `step` pixels; true when the goal lies within the step (even
// when it is blocked and the instance stays).
bool Motion_LinearStep(CInstance* instance, float goalX, float goalY, float step, int32_t object, bool checkAll);
// One potential-field step; true when the goal lies within the step.
bool Motion_PotentialStep(CInstance* instance, float goalX, float goalY, float step, int32_t object, bool checkAll);
// The route of repeated steps written into path (cleared, straight, open, speed 100 at every
// point); the instance's position and direction are restored. True when the goal was reached.
// False for a null path, step <= 0, or (potential) factor < 1.
bool Motion_LinearPath(CInstance* instance, CPath* path, float goalX, float goalY, float step, int32_t object,
                       bool checkAll);
bool Motion_PotentialPath(CInstance* instance, CPath* path, float goalX, float goalY, float step, float factor,
                          int32_t object, bool checkAll);
