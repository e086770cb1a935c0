#pragma once
// The bodies of the drawing built-ins: blending, colour writing and the alpha test, clearing,
// shapes, paths, the circle precision, primitives built vertex by vertex, and the corner-id
// switch of the sprite shaders. Each reads its arguments by position (registered padded to its
// count) and forwards to the shapes, GPU state or path code; only the getters set a result.
// Main thread only.
#include "Files/Code/Function.h"

class CInstance;

#define SHAPE_BUILTIN(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

SHAPE_BUILTIN(F_DrawSetBlendMode);
SHAPE_BUILTIN(F_DrawSetBlendModeExt);
SHAPE_BUILTIN(F_DrawSetColourWriteEnable);
SHAPE_BUILTIN(F_DrawSetAlphaTest);
SHAPE_BUILTIN(F_DrawGetAlphaTest);
SHAPE_BUILTIN(F_DrawSetAlphaTestRefValue);
SHAPE_BUILTIN(F_DrawGetAlphaTestRefValue);
SHAPE_BUILTIN(F_DrawClear);
SHAPE_BUILTIN(F_DrawClearAlpha);
SHAPE_BUILTIN(F_DrawPoint);
SHAPE_BUILTIN(F_DrawPointColour);
SHAPE_BUILTIN(F_DrawLine);
SHAPE_BUILTIN(F_DrawLineWidth);
SHAPE_BUILTIN(F_DrawLineColour);
SHAPE_BUILTIN(F_DrawLineWidthColour);
SHAPE_BUILTIN(F_DrawRectangle);
SHAPE_BUILTIN(F_DrawRectangleColour);
SHAPE_BUILTIN(F_DrawRoundRect);
SHAPE_BUILTIN(F_DrawRoundRectExt);
SHAPE_BUILTIN(F_DrawRoundRectColour);
SHAPE_BUILTIN(F_DrawRoundRectColourExt);
SHAPE_BUILTIN(F_DrawTriangle);
SHAPE_BUILTIN(F_DrawTriangleColour);
SHAPE_BUILTIN(F_DrawCircle);
SHAPE_BUILTIN(F_DrawCircleColour);
SHAPE_BUILTIN(F_DrawEllipse);
SHAPE_BUILTIN(F_DrawEllipseColour);
SHAPE_BUILTIN(F_DrawArrow);
SHAPE_BUILTIN(F_DrawButton);
SHAPE_BUILTIN(F_DrawHealthbar);
SHAPE_BUILTIN(F_DrawPath);
SHAPE_BUILTIN(F_DrawSetCirclePrecision);
SHAPE_BUILTIN(F_DrawPrimitiveBegin);
SHAPE_BUILTIN(F_DrawPrimitiveBeginTexture);
SHAPE_BUILTIN(F_DrawPrimitiveEnd);
SHAPE_BUILTIN(F_DrawVertex);
SHAPE_BUILTIN(F_DrawVertexColour);
SHAPE_BUILTIN(F_DrawVertexTexture);
SHAPE_BUILTIN(F_DrawVertexTextureColour);
SHAPE_BUILTIN(F_ShaderEnableCornerId);

#undef SHAPE_BUILTIN
