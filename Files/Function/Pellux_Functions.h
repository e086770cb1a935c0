#pragma once
// The platform layer's own built-ins as the runner shell reaches them: their registrar, the
// per-step platform tick and the finish at shutdown. The achievement cache they drive is built
// (Pellux_AchievementCache.h); the built-ins themselves stand in rows that answer as with no
// platform service until they are built.

// Every run: starts the achievement cache (its lock, queue and file), then registers the platform
// built-ins, the services of other platforms and, last, the object model's built-ins.
void InitPelluxFunctions();
// Every step: the achievement cache's post cycle, then the pause tick (os_is_paused).
void Pellux_Tick();
// Shutdown: writes the achievement cache once more.
void Pellux_Finish();
