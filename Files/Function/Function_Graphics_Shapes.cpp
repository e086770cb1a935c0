/*
 * Lets scripts change blending, alpha test and colour writes, clear the target, and draw shapes,
 * paths and vertex-by-vertex primitives. Each body converts its arguments to floats, colours,
 * flags or integers and forwards them to one GR_ or Path_ call, and the two getters return reals.
 * The state set here is kept behind those calls and affects what is drawn later. No body looks at
 * the argument count, so the caller must supply every position that is read. Vertex calls belong
 * between a primitive begin and its end.
 */
#include "Files/Function/Function_Graphics_Shapes.h"

#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Path/Path.h"

namespace {

// The corner size of the plain rounded rectangles.
constexpr float kRoundCorner = 10.0f;
// Sets the top byte of a colour to 255 and leaves the lower three alone.
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;

float F(const ScriptValue* args, int position) { return Arg_GetFloat(args, position); }
// Negative script numbers wrap to large unsigned ones, so -1 becomes 0xFFFFFFFF.
uint32_t Colour(const ScriptValue* args, int position) { return static_cast<uint32_t>(Arg_GetInt32(args, position)); }
bool Flag(const ScriptValue* args, int position) { return Arg_GetBool(args, position); }
// A few built-ins read their outline argument as a number, outline when above 0 (0.3 outlines).
bool Positive(const ScriptValue* args, int position) { return Arg_GetFloat(args, position) > 0.0f; }

// Frees the old value first, while the slot still refers to it, and only then writes the number
// and its kind.
void SetReal(ScriptValue& result, double value) {
  ScriptValue_FreeToUndefined(&result);
  result.real = value;
  result.kind = VALUE_REAL;
}

}  // namespace

void F_DrawSetBlendMode(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_SetBlendMode(Arg_GetInt32(args, 0));
}

void F_DrawSetBlendModeExt(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_SetBlendModeExt(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

void F_DrawSetColourWriteEnable(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_SetColourWriteEnable(Flag(args, 0), Flag(args, 1), Flag(args, 2), Flag(args, 3));
}

void F_DrawSetAlphaTest(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_SetAlphaTest(Flag(args, 0));
}

void F_DrawGetAlphaTest(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // The flag becomes the real 1 or 0, so scripts can use it in arithmetic or hand it back to the
  // setter.
  SetReal(result, GR_GetAlphaTest() ? 1.0 : 0.0);
}

void F_DrawSetAlphaTestRefValue(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_SetAlphaTestRef(Arg_GetInt32(args, 0));
}

void F_DrawGetAlphaTestRefValue(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, GR_GetAlphaTestRef());
}

void F_DrawClear(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // A script colour of 255 becomes 0xFF0000FF, so the clear is opaque whatever the script had in
  // the top byte.
  GR_Draw_Clear(Colour(args, 0) | kOpaqueAlpha);
}

void F_DrawClearAlpha(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The colour is passed without the opaque byte, since the alpha comes separately from argument
  // 1.
  GR_Draw_ClearAlpha(Colour(args, 0), F(args, 1));
}

void F_DrawPoint(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_Point(F(args, 0), F(args, 1));
}

void F_DrawPointColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_PointColour(F(args, 0), F(args, 1), Colour(args, 2));
}

void F_DrawLine(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}

void F_DrawLineWidth(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}

void F_DrawLineColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_LineColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Colour(args, 4), Colour(args, 5));
}

void F_DrawLineWidthColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The width takes position 4, which moves the two colours to 5 and 6; in F_DrawLineColour they
  // are at 4 and 5.
  GR_Draw_LineWidthColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), Colour(args, 5), Colour(args, 6));
}

void F_DrawRectangle(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Flag(args, 4));
}

void F_DrawRectangleColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Four colours come before the outline flag, which moves from position 4 in the plain form to 8.
  GR_Draw_RectangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Colour(args, 4), Colour(args, 5),
                          Colour(args, 6), Colour(args, 7), Flag(args, 8));
}

void F_DrawRoundRect(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Both corner sizes are the fixed 10, so the outline flag follows directly after the four
  // coordinates.
  GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), kRoundCorner, kRoundCorner, Flag(args, 4));
}

void F_DrawRoundRectExt(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The script gives the corner sizes in arguments 4 and 5. The outline is tested as above 0, so a
  // negative number fills the shape, while the plain form goes through Arg_GetBool.
  GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}

void F_DrawRoundRectColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), kRoundCorner, kRoundCorner, Colour(args, 4),
                          Colour(args, 5), Flag(args, 6));
}

void F_DrawRoundRectColourExt(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Reads its outline through Flag, not Positive, so it need not agree with F_DrawRoundRectExt on
  // fractions or negative numbers.
  GR_Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Colour(args, 6),
                          Colour(args, 7), Flag(args, 8));
}

void F_DrawTriangle(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Another outline read as a number above 0; the coloured triangle below uses Flag instead.
  GR_Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}

void F_DrawTriangleColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Each of the three colours follows the six coordinates in the order of the corners.
  GR_Draw_TriangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Colour(args, 6),
                         Colour(args, 7), Colour(args, 8), Flag(args, 9));
}

void F_DrawCircle(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_Circle(F(args, 0), F(args, 1), F(args, 2), Flag(args, 3));
}

void F_DrawCircleColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The two colours push the outline flag from position 3 to 5.
  GR_Draw_CircleColour(F(args, 0), F(args, 1), F(args, 2), Colour(args, 3), Colour(args, 4), Flag(args, 5));
}

void F_DrawEllipse(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Flag(args, 4));
}

void F_DrawEllipseColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_EllipseColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Colour(args, 4), Colour(args, 5),
                        Flag(args, 6));
}

void F_DrawArrow(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}

void F_DrawButton(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Flag(args, 4));
}

void F_DrawHealthbar(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Both end colours are kept in locals because each is needed twice below: once by itself and
  // once for the mix.
  const uint32_t minColour = Colour(args, 6);
  const uint32_t maxColour = Colour(args, 7);
  // The script supplies only the two end colours; the middle one is their merge at 0.5 and goes
  // between them. Argument 5 is a separate colour passed ahead of these three.
  GR_Draw_Healthbar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), Colour(args, 5), minColour,
                    Colour_Merge(minColour, maxColour, 0.5f), maxColour, Arg_GetInt32(args, 8), Flag(args, 9),
                    Flag(args, 10));
}

void F_DrawPath(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // An absolute path ignores the script's position: with 100, 50 and true it is drawn at 0, 0, and
  // with false at 100, 50.
  const bool absolute = Flag(args, 3);
  Path_Draw(Arg_GetInt32(args, 0), absolute ? 0.0f : F(args, 1), absolute ? 0.0f : F(args, 2), absolute);
}

void F_DrawSetCirclePrecision(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_SetCirclePrecision(Arg_GetInt32(args, 0));
}

void F_DrawPrimitiveBegin(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The -1 fills the texture parameter, meaning none, which the next built-in takes from the
  // script.
  GR_Draw_PrimitiveBegin(Arg_GetInt32(args, 0), -1);
}

void F_DrawPrimitiveBeginTexture(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The texture may reach the script as a number or as a pointer value, so it is read by a helper
  // that accepts both and not by Arg_GetInt32.
  GR_Draw_PrimitiveBegin(Arg_GetInt32(args, 0), Arg_GetNumberOrPointer(args, 1));
}

void F_DrawPrimitiveEnd(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { GR_Draw_PrimitiveEnd(); }

void F_DrawVertex(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Passes a position only; a colour and alpha for a single vertex need the coloured form.
  GR_Draw_Vertex(F(args, 0), F(args, 1));
}

void F_DrawVertexColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The alpha in argument 3 is a float of its own, not the top byte of the colour.
  GR_Draw_VertexColour(F(args, 0), F(args, 1), Colour(args, 2), F(args, 3));
}

void F_DrawVertexTexture(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_Draw_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3));
}

void F_DrawVertexTextureColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Texture coordinates stay at positions 2 and 3, as in the form without colour, so colour and
  // alpha move to 4 and 5.
  GR_Draw_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), Colour(args, 4), F(args, 5));
}

void F_ShaderEnableCornerId(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  GR_SetCornerIdEnabled(Flag(args, 0));
}
