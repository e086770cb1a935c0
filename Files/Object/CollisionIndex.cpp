#include "Files/Object/CollisionIndex.h"

#include "Files/Support/NotBuilt.h"

std::unique_ptr<RTree> RTree_Create(int) {
  NotBuilt_Say("COLLISION", "the spatial index",
               "games with the spatial-index collision option get no collision events and no index searches");
  return nullptr;
}
