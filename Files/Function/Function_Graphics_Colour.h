#pragma once
// The draw-colour built-ins of the graphics library: setting and reading the draw colour and
// alpha, making script colours from RGB and HSV, reading their channels and mixing two colours.
// British and American spellings are separate records with the same body. Main thread only.

// Number of records Function_Graphics_Colour_Register adds.
constexpr int kGraphicsColourBuiltinCount = 26;
// Appends "draw_set_color" .. "merge_colour" to the built-in table in their fixed order; the
// graphics registrar calls it at its place (after the screen capture and pixel reading ones).
void Function_Graphics_Colour_Register();
