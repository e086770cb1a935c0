#pragma once
// The bodies of the display_* and window_* built-ins: desktop queries, display-mode requests
// (this platform changes no mode: they answer 0), the device-reset requests that act at the next
// frame, and the window operations of Graphics_Window.h. Main thread only.
#include "Files/Code/Function.h"

#define WINDOW_BUILTIN(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

WINDOW_BUILTIN(F_DisplayGetWidth);
WINDOW_BUILTIN(F_DisplayGetHeight);
WINDOW_BUILTIN(F_DisplayGetColourDepth);
WINDOW_BUILTIN(F_DisplayGetFrequency);
WINDOW_BUILTIN(F_DisplayGetOrientation);
WINDOW_BUILTIN(F_DisplaySetSize);
WINDOW_BUILTIN(F_DisplaySetColourDepth);
WINDOW_BUILTIN(F_DisplaySetFrequency);
WINDOW_BUILTIN(F_DisplaySetAll);
WINDOW_BUILTIN(F_DisplayTestAll);
WINDOW_BUILTIN(F_DisplayReset);
WINDOW_BUILTIN(F_DisplayMouseGetX);
WINDOW_BUILTIN(F_DisplayMouseGetY);
WINDOW_BUILTIN(F_DisplayMouseSet);
WINDOW_BUILTIN(F_DisplayGetVertexBufferMethod);
WINDOW_BUILTIN(F_DisplaySetVertexBufferMethod);
WINDOW_BUILTIN(F_DisplayGetAlternateSync);
WINDOW_BUILTIN(F_DisplaySetAlternateSync);
WINDOW_BUILTIN(F_DisplaySetUiVisibility);
WINDOW_BUILTIN(F_DrawEnableDrawEvent);
// Vector-sprite anti-aliasing: the switch (off at start) and the level, clamped to 0..1 (1 at
// start).
WINDOW_BUILTIN(F_DrawEnableSwfAa);
WINDOW_BUILTIN(F_DrawSetSwfAaLevel);
WINDOW_BUILTIN(F_DrawGetSwfAaLevel);

// The switches other platforms act on: setters do nothing, getters answer their fixed value.
WINDOW_BUILTIN(F_WindowNoEffect);
WINDOW_BUILTIN(F_WindowAnswerZero);
WINDOW_BUILTIN(F_WindowGetVisible);
WINDOW_BUILTIN(F_WindowSetFullscreen);
WINDOW_BUILTIN(F_WindowGetFullscreen);
WINDOW_BUILTIN(F_WindowSetCaption);
WINDOW_BUILTIN(F_WindowGetCaption);
WINDOW_BUILTIN(F_WindowSetMinWidth);
WINDOW_BUILTIN(F_WindowSetMaxWidth);
WINDOW_BUILTIN(F_WindowSetMinHeight);
WINDOW_BUILTIN(F_WindowSetMaxHeight);
WINDOW_BUILTIN(F_WindowSetCursor);
WINDOW_BUILTIN(F_WindowGetCursor);
WINDOW_BUILTIN(F_WindowSetColour);
WINDOW_BUILTIN(F_WindowGetColour);
WINDOW_BUILTIN(F_WindowSetPosition);
WINDOW_BUILTIN(F_WindowSetSize);
WINDOW_BUILTIN(F_WindowSetRectangle);
WINDOW_BUILTIN(F_WindowCenter);
WINDOW_BUILTIN(F_WindowGetX);
WINDOW_BUILTIN(F_WindowGetY);
WINDOW_BUILTIN(F_WindowGetWidth);
WINDOW_BUILTIN(F_WindowGetHeight);
WINDOW_BUILTIN(F_WindowGetVisibleRects);
WINDOW_BUILTIN(F_WindowMouseGetX);
WINDOW_BUILTIN(F_WindowMouseGetY);
WINDOW_BUILTIN(F_WindowMouseSet);
WINDOW_BUILTIN(F_WindowViewMouseGetX);
WINDOW_BUILTIN(F_WindowViewMouseGetY);
WINDOW_BUILTIN(F_WindowViewsMouseGetX);
WINDOW_BUILTIN(F_WindowViewsMouseGetY);

#undef WINDOW_BUILTIN
