#include "Files/Layer/LayerDraw.h"

#include "Files/Support/NotBuilt.h"

bool Layer_RoomHasLayers(const CRoom*) { return false; }

void DrawRoomLayers(const VisibleRectangle&) {
  NotBuilt_Say("LAYERS", "drawing room layers", "a room's layers draw nothing");
}
