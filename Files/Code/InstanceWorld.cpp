/*
 * Holds the pointer through which the core reaches the game world, and falls back to a static
 * object whose queries find nothing, so callers get a usable reference before installation.
 */
#include "Files/Code/InstanceWorld.h"

namespace {

class EmptyWorld final : public IInstanceWorld {
 public:
  int RoomInstances(CInstance**, int) override { return 0; }
  int ObjectInstances(int32_t, uint32_t, CInstance**, int) override { return 0; }
  const char* ObjectName(int32_t) override { return nullptr; }
  int FindAsset(const char*) override { return -1; }
  int FindExtensionFunction(const char*) override { return -1; }
  void InstanceDestroyed(CInstance*) override {}
};

EmptyWorld g_emptyWorld;
IInstanceWorld* g_world = nullptr;

}  // namespace

IInstanceWorld* CoreWorld_Install(IInstanceWorld* world) {
  IInstanceWorld* const previous = g_world;
  g_world = world;
  return previous;
}

// The choice is made per call; a reference kept across CoreWorld_Install still names the earlier
// world.
IInstanceWorld& CoreWorld() { return g_world ? *g_world : g_emptyWorld; }

bool CoreWorld_Installed() { return g_world != nullptr; }
