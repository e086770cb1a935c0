#pragma once
// The platform layer's own built-ins as the runner shell reaches them: their registrar, the
// per-step platform tick and the finish at shutdown. Not built yet: until they are, these say so
// once on stderr and do nothing.

void InitPelluxFunctions();
void Pellux_Tick();
void Pellux_Finish();
