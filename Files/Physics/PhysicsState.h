#pragma once
// The physics subsystem's state outside any one world, in one record: whether refusals report
// through the hook, the test seam on every library step, and the particle draw's scratch arrays.
#include <cstdint>
#include <functional>
#include <vector>

struct PhysicsState {
  bool hookInstalled = false;
  std::function<void(float)> stepObserver;
  // The points and colours of one particle draw; kept between draws so a frame's draws do not
  // allocate.
  std::vector<float> drawPoints;
  std::vector<uint32_t> drawColours;
};

PhysicsState& Physics_State();
