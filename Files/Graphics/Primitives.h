#pragma once
// Immediate-mode shapes: clearing the target, points, lines (thin, wide, two-coloured),
// triangles, rectangles, ellipses and circles, rounded rectangles, arrows, buttons and health
// bars, the circle-precision table the round shapes share, and the primitive a script builds
// vertex by vertex. Every shape becomes vertices of the one vertex batch at once (one allocation,
// two for rectangle outlines and arrows); nothing is retained. Colours come from the draw colour
// and alpha unless an operation takes its own: a given script colour c is used with the draw
// alpha. Coordinates are floats in the current view's room space; z is the drawing depth.
// Shapes draw with the white texture made at start-up. Main thread only.
#include <cstdint>

// Most segments the circle table holds (a multiple of 4).
constexpr int32_t kCircleMaxPrecision = 64;
// Vertices one built primitive holds; later ones are dropped.
constexpr int32_t kPrimitiveQueueVertices = 1001;

// Clears target, depth (1.0) and stencil (0) after flushing; colour 0xAABBGGRR.
void GR_Draw_Clear(uint32_t colour);
// The same with alpha 0..1 as the colour's top byte.
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);

void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t colour);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2);
// A quad `width` wide along the line; a line of length 0 draws nothing.
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline);
// Corners in any order. Filled, (0, 0)-(9, 9) covers both edge pixels: it spans (0, 0) to (10, 10).
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
// Colours of the top-left, top-right, bottom-right and bottom-left corners.
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline);

// Segments of the round shapes: below 4 gives 4, above 64 gives 64, then down to a multiple of 4.
void GR_Draw_SetCirclePrecision(int32_t precision);
int32_t GR_Draw_GetCirclePrecision();
// Centre and edge colours are vertex colours (0xAARRGGBB).
void GR_Draw_EllipseGeneral(float x1, float y1, float x2, float y2, uint32_t centreColour, uint32_t edgeColour,
                            bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_CircleColour(float x, float y, float r, uint32_t colour1, uint32_t colour2, bool outline);
// Corner sizes larger than the rectangle are cut to its size. Centre and edge are vertex colours.
void GR_Draw_RoundRectGeneral(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                              uint32_t centreColour, uint32_t edgeColour, bool outline);
void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline);
void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                             uint32_t colour1, uint32_t colour2, bool outline);
// A shaft and a head `size` long (at most the arrow's length); length 0 draws nothing.
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
// Light top-left and dark bottom-right edges when up, the other way round when down.
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
// amount 0..100; direction 0 from the left, 1 from the right, 2 from the top, 3 from the bottom
// (other values as 0); the bar's colour runs min -> mid -> max.
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t backColour, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder);

// The built primitive. Begin empties the queue; texture is a texture id, -1 for none, or a
// texture-page handle handed out to scripts. Anything else is the fatal error "Illegal texture
// supplied." and the queue keeps no texture.
void GR_Draw_PrimitiveBegin(int32_t kind, int32_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
// Draws the queued vertices (a kind outside 1..6 or too few vertices draw nothing). The queue is
// kept: a second end draws the same vertices again.
void GR_Draw_PrimitiveEnd();
// Vertices queued since the last begin.
int32_t GR_Draw_PrimitiveCount();

// Start-up: precision 24.
void GR_Draw_Init();
