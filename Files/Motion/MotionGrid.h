#pragma once
// The motion-planning grids as the runner shell reaches them: freeing every grid at shutdown.
// Not built yet (they come with the game world): until then this says so once on stderr.

void MotionGrid_FreeAll();
