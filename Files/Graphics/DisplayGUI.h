#pragma once
// The GUI layer settings of the display: the size the GUI layer is drawn at, whether it follows
// the window, its scale and offset, and the two per-frame drawing scale factors. The built-ins
// display_set_gui_size and display_set_gui_maximise write them; every chunk walk puts them back
// to their defaults. Main thread only.
#include <cstdint>

struct DisplayGUIState {
  int32_t width = -1;  // -1 by -1: follow the window
  int32_t height = -1;
  bool maximise = false;
  bool applied = false;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  double offsetX = 2147483648.0;  // no offset set
  double offsetY = 2147483648.0;
  float drawScaleX = 1.0f;
  float drawScaleY = 1.0f;
};
extern DisplayGUIState g_DisplayGUI;

// Every setting back to its default.
void Display_ResetGUIState();
