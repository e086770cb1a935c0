#pragma once
// What drawing asks of the cameras of version-2 rooms.

// True when no camera is active or the active camera is a plain 2-D one (not turned, not
// perspective), so the view rectangle may be used for culling and tiling.
bool Camera_ActiveIsPlain2D();
