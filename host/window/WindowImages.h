#pragma once
// The window's own small images: the program icon and the two cursor shapes the window systems
// do not all offer (the up arrow and the arrow with a question mark). Drawn from character maps
// at start-up; no file is read.
#include <cstdint>
#include <vector>

#include "host/window/Window.h"

// An image of width x height pixels, 0xAARRGGBB, row by row from the top; for a cursor, the
// point that is the cursor's position.
struct WindowImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t hotX = 0;
  int32_t hotY = 0;
  std::vector<uint32_t> pixels;
};

// The program's icon, the game's logo: 32 x 32 (big) or 16 x 16 (small).
WindowImage WindowImages_Icon(bool big);
// The drawn shape of a cursor; an empty image (0 x 0) for every cursor the window systems
// offer themselves (all but UpArrow and Help).
WindowImage WindowImages_Cursor(WindowCursor cursor);
