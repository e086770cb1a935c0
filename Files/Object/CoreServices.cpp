/*
 * Answers the runtime core's questions about instances, objects, assets and extension functions by
 * forwarding each to the engine module that holds the data. A single object of static lifetime
 * does it; installing hands its address to the core and sets up the buffers' services as well.
 */
#include "Files/Object/CoreServices.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceWorld.h"
#include "Files/Extension/Extension.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Object.h"
#include "Files/Resource/ResourceFind.h"
#include "Files/Room/Room.h"
#include "Files/Script/Script.h"

namespace {

class WorldForCore final : public IInstanceWorld {
 public:
  int RoomInstances(CInstance** out, int capacity) override { return Room_ActiveInstances(out, capacity); }
  int ObjectInstances(int32_t objectIndex, uint32_t sources, CInstance** out, int capacity) override {
    return Object_ActiveInstances(objectIndex, sources, out, capacity);
  }
  const char* ObjectName(int32_t objectIndex) override {
    return Object_Data(objectIndex) ? Object_Name(objectIndex) : nullptr;
  }
  int FindAsset(const char* name) override {
    using Finder = int (*)(const char*);
    constexpr Finder kAssetFinders[] = {Sprite_Find,     Sound_Find, Object_Find, Audio_Find,
                                        Background_Find, Path_Find,  Font_Find,   TimeLine_Find,
                                        Script_IndexOf,  Room_Find,  Shader_Find};
    // The first finder with a result wins, so a name shared by a sprite and a sound gives the
    // sprite's index.
    for (const Finder find : kAssetFinders) {
      const int index = find(name);
      if (index >= 0) return index;
    }
    return -1;
  }
  int FindExtensionFunction(const char* name) override { return Extension_FindFunction(name); }
  // A destroyed instance must also leave the collision lists and the spatial index, which would
  // otherwise keep a pointer to it.
  void InstanceDestroyed(CInstance* instance) override {
    instance->LeaveWorld();
    Collision_RemoveInstance(instance);
  }
};

WorldForCore g_world;

}  // namespace

void World_InstallCoreServices() {
  CoreWorld_Install(&g_world);
  Buffer_InstallServices();
}

void World_InstallCoreServicesOnce() {
  if (!CoreWorld_Installed()) World_InstallCoreServices();
}
