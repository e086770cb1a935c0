#pragma once
// The drawing of a version-2 room's layers in place of the depth-ordered walk. Not built yet:
// layers come with their own subsystem; until then no room has layers and drawing them says so
// once on stderr and draws nothing. Main thread only.

class CRoom;
struct VisibleRectangle;

// True when the room has layers to draw (never, until layers are built).
bool Layer_RoomHasLayers(const CRoom* room);
// Draws the room's layers for the view whose room-space rectangle is given.
void DrawRoomLayers(const VisibleRectangle& rect);
