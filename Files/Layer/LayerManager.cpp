#include "Files/Layer/LayerManager.h"

#include "Files/Support/NotBuilt.h"

namespace {

// Said once: every instance made, removed or given a depth comes here, and the notice's own
// once-only check builds its text each time.
void SayNotBuilt() {
  static const bool s_said = (NotBuilt_Say("LAYERS", "room layers", "instances are on no layer"), true);
  (void)s_said;
}

}  // namespace

void CLayerManager::AddInstance(CRoom*, CInstance*) { SayNotBuilt(); }

void CLayerManager::AddInstanceToLayer(CRoom*, CLayer*, CInstance*) { SayNotBuilt(); }

void CLayerManager::RemoveInstance(CRoom*, CInstance*) { SayNotBuilt(); }

void CLayerManager::UpdateInstanceDepth(CRoom*, CInstance*) { SayNotBuilt(); }

CLayer* CLayerManager::GetLayerFromID(CRoom*, int32_t) {
  SayNotBuilt();
  return nullptr;
}

bool CLayerManager::IsManaged(const CLayer*) { return false; }
