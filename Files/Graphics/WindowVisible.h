#pragma once
// The window-visible flag: what window_get_visible reports and what the mouse event pass asks
// before it runs. It starts true; window_set_visible writes it. Main thread only.

bool Window_Visible();
void Window_SetVisible(bool visible);
