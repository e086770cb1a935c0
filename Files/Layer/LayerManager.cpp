#include "Files/Layer/LayerManager.h"

#include "Files/Support/NotBuilt.h"

namespace {

void SayNotBuilt() { NotBuilt_Say("LAYERS", "room layers", "instances are on no layer"); }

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
