#pragma once
// The window-visible flag: what the mouse event pass asks before it runs. It starts true and
// window_set_visible leaves it so (the window is always shown here); Window_SetVisible is for
// the passes' own checks. Main thread only.

bool Window_Visible();
void Window_SetVisible(bool visible);
