#pragma once
// The built-in debug font that text falls back to when no valid font is set: 105 glyphs
// (characters 32 to 136) over the debug overlay's font image. Main thread only.
#include <memory>

class CFontOZ;

// A new debug font. Not built yet (it comes with the debug overlay's font image): until it is,
// the first call says so once on stderr and the font has no glyphs, so such text draws nothing
// and measures 0.
std::unique_ptr<CFontOZ> DebugFont_Create();
