#pragma once
// The built-in debug font: the font the text layer draws with when no valid font is set, over
// the embedded debug image and its glyph table (Files/Font/DebugFontGlyphs.h). Main thread only.
#include <memory>

class CFontOZ;

// A new debug font with its own texture entry wrapping embedded image 15. Without that image
// (no table registered, or a device that cannot make the texture) the font keeps its glyphs for
// measuring and has texture id -1.
std::unique_ptr<CFontOZ> DebugFont_Create();
