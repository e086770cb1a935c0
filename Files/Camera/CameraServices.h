#pragma once
// What drawing asks of the cameras of version-2 rooms. Not built yet: the cameras come with the
// game world; until then the answer is the plain 2-D camera and the first call says so once on
// stderr.

// True when no camera is active or the active camera is a plain 2-D one (not turned, not
// perspective), so the view rectangle may be used for culling and tiling.
bool Camera_ActiveIsPlain2D();
