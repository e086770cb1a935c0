/*
 * Unpacks script arguments, gets the text into a buffer and passes both to the text layer. Two
 * holder classes look after that buffer during a call: measuring goes through a std::string copy,
 * drawing through a block converted from the value, and both end with the function. Where a
 * built-in has no argument for separation or wrap width, -1 is passed in that place. Setters and
 * drawing functions leave the result alone; the measuring ones write a real. No body here looks at
 * the argument count, so the caller must supply as many values as the body indexes.
 */
#include "Files/Function/Function_Graphics_Text.h"

#include <string>

#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/Text.h"
#include "Platform/MemoryManager.h"

namespace {

// The layout's own copy of a text.
class TextCopy {
 public:
  // The null case is kept in m_null because a std::string cannot hold it, and building one from a
  // null pointer is undefined.
  explicit TextCopy(const char* text) : m_text(text ? text : ""), m_null(!text) {}
  // Gives null back for a null source, so null stays distinct from an empty string. The pointer is
  // writable and lasts only as long as this object.
  char* Get() { return m_null ? nullptr : m_text.data(); }

 private:
  std::string m_text;
  bool m_null;
};

// A value's text in a memory-manager block, freed with the object.
class ValueText {
 public:
  // Takes over the block that GR_Text_FromValue returns; the destructor is its matching release.
  explicit ValueText(const ScriptValue* value) : m_text(GR_Text_FromValue(value)) {}
  ~ValueText() { MemoryManager::Release(m_text); }
  // Copying is barred because two owners would release the same block twice.
  ValueText(const ValueText&) = delete;
  ValueText& operator=(const ValueText&) = delete;
  char* Get() { return m_text; }

 private:
  char* m_text;
};

// The cast keeps the bit pattern, so -1 becomes 0xFFFFFFFF.
uint32_t Colour(const ScriptValue* args, int position) { return static_cast<uint32_t>(Arg_GetInt32(args, position)); }

// Frees what the result held before overwriting it; otherwise a string or array in it would be
// lost without a release.
void SetReal(ScriptValue& result, int32_t value) {
  ScriptValue_FreeToUndefined(&result);
  result.real = value;
  result.kind = VALUE_REAL;
}

// The measured string, or false after the string type error (the result is then left alone).
bool StringArg(const ScriptValue* args, const char** text) {
  *text = Arg_GetString(args, 0);
  // The pointer is stored whatever the kind, so callers must test this answer before they use the
  // text. Objects pass as well as strings.
  return args[0].Kind() == VALUE_STRING || args[0].Kind() == VALUE_OBJECT;
}

}  // namespace

void F_DrawSetFont(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Text_SetFont(Arg_GetInt32(args, 0));
}

void F_DrawSetHAlign(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Text_SetHAlign(Arg_GetInt32(args, 0));
}

void F_DrawSetVAlign(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Text_SetVAlign(Arg_GetInt32(args, 0));
}

void F_StringWidth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const char* text = nullptr;
  if (!StringArg(args, &text)) return;
  TextCopy copy(text);
  SetReal(result, GR_Text_Width(copy.Get(), -1));
}

// The two -1s are separation and wrap width, in the order F_StringHeightExt passes them.
void F_StringHeight(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const char* text = nullptr;
  if (!StringArg(args, &text)) return;
  TextCopy copy(text);
  SetReal(result, GR_Text_Height(copy.Get(), -1, -1));
}

void F_StringWidthExt(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const char* text = nullptr;
  if (!StringArg(args, &text)) return;
  Arg_GetInt32(args, 1);  // the separation is read, and plays no part in a width
  // The wrap width is argument 2, not 1, which keeps the argument list the same as that of
  // F_StringHeightExt.
  const int32_t wrapWidth = Arg_GetInt32(args, 2);
  TextCopy copy(text);
  SetReal(result, GR_Text_Width(copy.Get(), wrapWidth));
}

void F_StringHeightExt(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const char* text = nullptr;
  if (!StringArg(args, &text)) return;
  const int32_t separation = Arg_GetInt32(args, 1);
  const int32_t wrapWidth = Arg_GetInt32(args, 2);
  TextCopy copy(text);
  SetReal(result, GR_Text_Height(copy.Get(), separation, wrapWidth));
}

// The text is argument 2, after the position, in the whole drawing family; what follows it differs
// by variant.
void F_DrawText(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  ValueText text(&args[2]);
  GR_Text_Draw(x, y, text.Get(), -1, -1);
}

void F_DrawTextExt(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t separation = Arg_GetInt32(args, 3), wrapWidth = Arg_GetInt32(args, 4);
  ValueText text(&args[2]);
  GR_Text_Draw(x, y, text.Get(), separation, wrapWidth);
}

// Scales and angle are arguments 3 to 5 here. With separation and wrap width present they move up
// by two, to 5 to 7.
void F_DrawTextTransformed(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const float xScale = Arg_GetFloat(args, 3), yScale = Arg_GetFloat(args, 4), angle = Arg_GetFloat(args, 5);
  ValueText text(&args[2]);
  GR_Text_DrawTransformed(x, y, text.Get(), -1, -1, xScale, yScale, angle);
}

void F_DrawTextExtTransformed(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t separation = Arg_GetInt32(args, 3), wrapWidth = Arg_GetInt32(args, 4);
  const float xScale = Arg_GetFloat(args, 5), yScale = Arg_GetFloat(args, 6), angle = Arg_GetFloat(args, 7);
  ValueText text(&args[2]);
  GR_Text_DrawTransformed(x, y, text.Get(), separation, wrapWidth, xScale, yScale, angle);
}

void F_DrawTextColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  ValueText text(&args[2]);
  // The colours are read inside the call's own argument list, whose evaluation order C++ leaves
  // open, so no read may depend on another having run first.
  GR_Text_DrawColour(x, y, text.Get(), -1, -1, Colour(args, 3), Colour(args, 4), Colour(args, 5), Colour(args, 6),
                     Arg_GetFloat(args, 7));
}

// The transform comes before the colours: 3 to 5, then colours 6 to 9 and the closing float at 10.
void F_DrawTextTransformedColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const float xScale = Arg_GetFloat(args, 3), yScale = Arg_GetFloat(args, 4), angle = Arg_GetFloat(args, 5);
  ValueText text(&args[2]);
  GR_Text_DrawTransformedColour(x, y, text.Get(), -1, -1, xScale, yScale, angle, Colour(args, 6), Colour(args, 7),
                                Colour(args, 8), Colour(args, 9), Arg_GetFloat(args, 10));
}

// Separation and wrap width push the colours to 5 to 8 and the closing float to 9.
void F_DrawTextExtColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t separation = Arg_GetInt32(args, 3), wrapWidth = Arg_GetInt32(args, 4);
  ValueText text(&args[2]);
  GR_Text_DrawColour(x, y, text.Get(), separation, wrapWidth, Colour(args, 5), Colour(args, 6), Colour(args, 7),
                     Colour(args, 8), Arg_GetFloat(args, 9));
}

// The longest form indexes up to 12, so it needs thirteen arguments: position, text, two layout
// values, three transform values, four colours and a float.
void F_DrawTextExtTransformedColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t separation = Arg_GetInt32(args, 3), wrapWidth = Arg_GetInt32(args, 4);
  const float xScale = Arg_GetFloat(args, 5), yScale = Arg_GetFloat(args, 6), angle = Arg_GetFloat(args, 7);
  ValueText text(&args[2]);
  GR_Text_DrawTransformedColour(x, y, text.Get(), separation, wrapWidth, xScale, yScale, angle, Colour(args, 8),
                                Colour(args, 9), Colour(args, 10), Colour(args, 11), Arg_GetFloat(args, 12));
}

// Ends in the same setter as F_DrawSetFont, so both routes change the same state.
void Draw_SetFont(int32_t font) { GR_Text_SetFont(font); }
