#pragma once
// The platform layer's own built-ins as the runner shell reaches them: their registrar, the
// per-step platform tick and the finish at shutdown. The achievement cache they drive is built
// (Pellux_AchievementCache.h); the built-ins themselves are not built yet: until they are, the
// registrar says so once on stderr and registers none.

// Every run: starts the achievement cache (its lock, queue and file) and would register the
// platform built-ins.
void InitPelluxFunctions();
// Every step: the achievement cache's post cycle, then the pause tick (os_is_paused).
void Pellux_Tick();
// Shutdown: writes the achievement cache once more.
void Pellux_Finish();
