#pragma once
// The debug overlay's hooks in the frame: its per-frame start at the scene begin, its drawing
// at the scene end, and the frame-rate statistics printed at shutdown. Not built yet: until
// the overlay is, these say so once on stderr and draw nothing.

void DebugOverlay_BeginFrame();
void DebugOverlay_Draw();
void DebugOverlay_PrintFPSStats();
