/*
 * Gives scripts the current draw colour and alpha, and builds, splits and mixes colour numbers.
 * Each row of kBuiltins ties a script name to a body and an argument count, and the register
 * function passes the rows on in table order. A body checks its argument count where it reads
 * arguments, converts them with the Arg_ helpers and, if it yields a value, stores it through
 * SetReal, so results are always reals. The draw colour and alpha themselves are held behind the
 * GR_Draw_ calls, not here.
 */
#include "Files/Function/Function_Graphics_Colour.h"

#include <iterator>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/Colour.h"

namespace {

// The slot is freed before the number goes in, because once its payload is overwritten, whatever
// it referred to could no longer be released.
void SetReal(ScriptValue& result, double value) {
  ScriptValue_FreeToUndefined(&result);
  result.real = value;
  result.kind = VALUE_REAL;
}

// A call shorter than the registered count (the interpreter, a function value) returns without
// a result rather than read past the argument block.
bool Has(int argc, int needed) { return argc >= needed; }

// The cast wraps modulo 2^32, so a script colour of -1 arrives as 0xFFFFFFFF.
uint32_t ColourArg(const ScriptValue* args, int position) {
  return static_cast<uint32_t>(Arg_GetInt32(args, position));
}

void F_DrawSetColour(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) GR_Draw_SetColour(ColourArg(args, 0));
}

void F_DrawSetAlpha(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) GR_Draw_SetAlpha(Arg_GetFloat(args, 0));
}

void F_DrawGetColour(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // The mask drops the top byte, so scripts see 0 to 16777215: 0xFF0000FF reads back as 255.
  SetReal(result, GR_Draw_GetColour() & 0xFFFFFF);
}

void F_DrawGetAlpha(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, GR_Draw_GetAlpha());
}

// red + green * 256 + blue * 65536 in wrapping 32-bit arithmetic: no masking, no clamping.
void F_MakeColourRGB(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  const uint32_t red = static_cast<uint32_t>(Arg_GetInt32(args, 0));
  const uint32_t green = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  const uint32_t blue = static_cast<uint32_t>(Arg_GetInt32(args, 2));
  // For 255, 128, 0 this gives 255 + 32768 = 33023. A red of 300 carries into green (44 and 1),
  // and a blue of 32768 comes out negative, as the sum is read back as signed.
  SetReal(result, static_cast<int32_t>(red + green * 256u + blue * 65536u));
}

void F_MakeColourHSV(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  HSVTriple hsv;
  // The arguments go in as full integers although the triple's fields are bytes, so any fitting to
  // 0..255 is up to HSVTriple_Set.
  HSVTriple_Set(hsv, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
  SetReal(result, Colour_FromHSV(hsv));
}

// Truncating division and remainder: a negative colour gives a channel between -255 and 0.
template <int32_t Divisor>
void F_ColourGetChannel(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // For 33023 with divisor 256: 33023 / 256 = 128, and 128 % 256 = 128, the green channel.
  if (Has(argc, 1)) SetReal(result, (Arg_GetInt32(args, 0) / Divisor) % 256);
}

// The member pointer picks the byte at compile time, so hue, saturation and value share one body
// and the result is 0 to 255.
template <uint8_t HSVTriple::*Field>
void F_ColourGetHSV(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) SetReal(result, Colour_ToHSV(ColourArg(args, 0)).*Field);
}

void F_MergeColour(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  SetReal(result, Colour_Merge(ColourArg(args, 0), ColourArg(args, 1), Arg_GetFloat(args, 2)));
}

struct Registration {
  const char* name;
  BuiltinFunctionBody body;
  int argc;
};

constexpr Registration kBuiltins[] = {
    {"draw_set_color", F_DrawSetColour, 1},
    {"draw_set_colour", F_DrawSetColour, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"make_color", F_MakeColourRGB, 3},
    {"make_colour", F_MakeColourRGB, 3},
    {"make_color_rgb", F_MakeColourRGB, 3},
    {"make_colour_rgb", F_MakeColourRGB, 3},
    {"make_color_hsv", F_MakeColourHSV, 3},
    {"make_colour_hsv", F_MakeColourHSV, 3},
    {"color_get_red", F_ColourGetChannel<1>, 1},
    {"colour_get_red", F_ColourGetChannel<1>, 1},
    {"color_get_green", F_ColourGetChannel<256>, 1},
    {"colour_get_green", F_ColourGetChannel<256>, 1},
    {"color_get_blue", F_ColourGetChannel<65536>, 1},
    {"colour_get_blue", F_ColourGetChannel<65536>, 1},
    {"color_get_hue", F_ColourGetHSV<&HSVTriple::hue>, 1},
    {"colour_get_hue", F_ColourGetHSV<&HSVTriple::hue>, 1},
    {"color_get_saturation", F_ColourGetHSV<&HSVTriple::saturation>, 1},
    {"colour_get_saturation", F_ColourGetHSV<&HSVTriple::saturation>, 1},
    {"color_get_value", F_ColourGetHSV<&HSVTriple::value>, 1},
    {"colour_get_value", F_ColourGetHSV<&HSVTriple::value>, 1},
    {"merge_color", F_MergeColour, 3},
    {"merge_colour", F_MergeColour, 3},
};
// A row added or removed without changing the header's constant stops the build here.
static_assert(std::size(kBuiltins) == kGraphicsColourBuiltinCount, "the colour built-ins");

}  // namespace

void Function_Graphics_Colour_Register() {
  for (const Registration& row : kBuiltins) Code_Function_Add(row.name, row.body, row.argc);
}
