#pragma once
// The table of 31 window records that the drawing code keeps, cleared by every module start-up.
// Not built yet: until it is, the clear says so once on stderr.

void WindowTable_Clear();
