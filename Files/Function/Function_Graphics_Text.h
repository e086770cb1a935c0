#pragma once
// The bodies of the text built-ins: the text state's setters, measuring strings and drawing
// text plain, transformed, in four corner colours, or both. Each reads its arguments, copies the
// text (the layout changes its text in place) and calls one operation of the text layer
// (Files/Graphics/Text.h); the draw_text family draws any value as its text. Main thread only.
#include <cstdint>

#include "Files/Code/Function.h"

class CInstance;

#define TEXT_BUILTIN(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

TEXT_BUILTIN(F_DrawSetFont);
TEXT_BUILTIN(F_DrawSetHAlign);
TEXT_BUILTIN(F_DrawSetVAlign);
TEXT_BUILTIN(F_StringWidth);
TEXT_BUILTIN(F_StringHeight);
TEXT_BUILTIN(F_StringWidthExt);
TEXT_BUILTIN(F_StringHeightExt);
TEXT_BUILTIN(F_DrawText);
TEXT_BUILTIN(F_DrawTextExt);
TEXT_BUILTIN(F_DrawTextTransformed);
TEXT_BUILTIN(F_DrawTextExtTransformed);
TEXT_BUILTIN(F_DrawTextColour);
TEXT_BUILTIN(F_DrawTextTransformedColour);
TEXT_BUILTIN(F_DrawTextExtColour);
TEXT_BUILTIN(F_DrawTextExtTransformedColour);

#undef TEXT_BUILTIN

// Compiled code's direct call of draw_set_font.
void Draw_SetFont(int32_t font);
