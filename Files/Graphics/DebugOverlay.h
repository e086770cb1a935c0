#pragma once
// The debug overlay's timing marks: named, coloured spans of the frame (the frame wait, the
// step's update, drawing and scrolling) that the overlay shows as bars. Not built yet: until it
// is, the first mark says so once on stderr and nothing is recorded.
#include <cstdint>

// Opens a mark; colour 0xAARRGGBB, name a constant text.
void DebugTimer_Begin(uint32_t colour, const char* name);
// Closes the innermost mark.
void DebugTimer_End();
