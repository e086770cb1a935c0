/*
 * Turns shapes into coloured vertices written straight into the shared vertex batch. A public
 * function settles its colours and geometry, asks GR_AllocVerts for the vertices of one primitive
 * kind and fills them in place; a null answer skips that part of the shape. The round shapes read
 * g_circle, which has to be filled first, by GR_Draw_Init or GR_Draw_SetCirclePrecision. A
 * script's own primitive gathers in g_queue instead: begin resets it, the vertex calls append, and
 * end copies the whole queue into the batch. Both globals are plain unlocked state.
 */
#include "Files/Graphics/Primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Code/Console.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"

namespace {

// One segment for each quarter turn is the least that GR_Draw_RoundRectGeneral can split into four
// arcs.
constexpr int32_t kCircleMinPrecision = 4;
constexpr int32_t kCircleStartPrecision = 24;
// 2 pi as the circle table turns it: single precision.
constexpr float kTwoPiFloat = 2.0f * 3.1415927f;
// A right or bottom edge on a whole number moves this far out, past the pixel centre it lies on.
constexpr float kEdgeNudge = 0.01f;
// These three are script colours with equal channels, so they read the same in either byte order.
constexpr uint32_t kButtonLight = 0xFFFFFF;
constexpr uint32_t kButtonDark = 0x808080;
constexpr uint32_t kBlack = 0;

// Points of the unit circle. The arrays have one entry more than the segments, because the closing
// point is stored too: loops can read i + 1 without wrapping round. With segments at 0 the round
// shapes draw nothing.
struct CircleTable {
  int32_t segments = 0;
  float cosine[kCircleMaxPrecision + 1] = {};
  float sine[kCircleMaxPrecision + 1] = {};
};
CircleTable g_circle;

// The primitive being built. Its vertices are kept in the batch's own layout, so that the end call
// can copy them as one block. The page and texture sizes are read only while hasPage is true.
struct PrimitiveQueue {
  VertexColourUV vertices[kPrimitiveQueueVertices];
  int32_t count = 0;
  int32_t kind = 0;
  int32_t texture = -1;  // texture id, -1 none
  bool hasPage = false;  // the texture came as a page handle: map u, v through the entry
  float pageLeft = 0, pageTop = 0, pageWidth = 1, pageHeight = 1;  // the entry's rectangle, in texels
  float textureWidth = 1, textureHeight = 1;
};
PrimitiveQueue g_queue;

float OffsetX() { return PrimitivePixelOffset[0]; }
float OffsetY() { return PrimitivePixelOffset[1]; }
float Depth() { return GR_3D_GetDepth(); }
uint32_t DrawColour() { return GR_Draw_DeviceColour(); }
// Joins a script colour with the current draw alpha into a vertex colour. Functions that take
// vertex colours, such as GR_Draw_EllipseGeneral, need this result and not the script colour
// itself.
uint32_t WithDrawAlpha(uint32_t scriptColour) { return Colour_ToVertex(scriptColour, GR_Draw_AlphaByte()); }
bool IsWhole(float value) { return std::floor(value) == value; }

Texture* WhiteTexture() { return GR_Texture_Get(GR_D3D_WhiteTextureId()); }

// The count is in vertices, not primitives. The kinds used here are 1 points, 2 separate lines, 3
// a line strip, 4 separate triangles and 6 a triangle fan. Callers must check for null and then
// fill every vertex they asked for.
VertexColour* AllocColour(int32_t kind, int32_t count) {
  return static_cast<VertexColour*>(GR_AllocVerts(kind, WhiteTexture(), kLayoutColour, count));
}
VertexColourUV* AllocColourUV(int32_t kind, int32_t count) {
  return static_cast<VertexColourUV*>(GR_AllocVerts(kind, WhiteTexture(), kLayoutColourUV, count));
}

// The depth is read as each vertex is written, so a later depth change does not move shapes
// already in the batch.
void Put(VertexColour& v, float x, float y, uint32_t colour) { v = VertexColour{x, y, Depth(), colour}; }
void Put(VertexColourUV& v, float x, float y, uint32_t colour) { v = VertexColourUV{x, y, Depth(), colour, 0, 0}; }

void Line(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
  VertexColour* v = AllocColour(2, 2);
  if (!v) return;
  Put(v[0], x1 + OffsetX(), y1 + OffsetY(), colour1);
  Put(v[1], x2 + OffsetX(), y2 + OffsetY(), colour2);
}

// Moves both ends sideways by half the width, at right angles to the line. Without a pixel offset,
// (0, 0)-(10, 0) with width 4 gives tx = 0 and ty = 2, so the quad runs (0, 2), (10, 2), (10, -2),
// (0, -2).
void WideLine(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
  const float ax = x1 + OffsetX(), ay = y1 + OffsetY();
  const float bx = x2 + OffsetX(), by = y2 + OffsetY();
  const float length = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  // Leaves before the division by length, and before any vertices are taken that would stay
  // unfilled.
  if (length == 0.0f) return;
  const float half = width / 2;
  const float tx = (by - ay) * half / length;
  const float ty = (bx - ax) * half / length;
  VertexColour* v = AllocColour(6, 4);
  if (!v) return;
  Put(v[0], ax - tx, ay + ty, colour1);
  Put(v[1], bx - tx, by + ty, colour2);
  Put(v[2], bx + tx, by - ty, colour2);
  Put(v[3], ax + tx, ay - ty, colour1);
}

void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
              bool outline) {
  // An outline is a line strip of four points, the first corner repeated to close it; a filled
  // triangle needs just its three corners.
  VertexColourUV* v = AllocColourUV(outline ? 3 : 4, outline ? 4 : 3);
  if (!v) return;
  Put(v[0], x1, y1, c1);
  Put(v[1], x2, y2, c2);
  Put(v[2], x3, y3, c3);
  if (outline) Put(v[3], x1, y1, c1);
}

// The ellipse point i of the circle table about (cx, cy) with radii (rx, ry).
float ArcX(int32_t i, float cx, float rx) { return g_circle.cosine[i] * rx + cx; }
float ArcY(int32_t i, float cy, float ry) { return g_circle.sine[i] * ry + cy; }

void RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, uint32_t centre,
               uint32_t edge, bool outline) {
  // Sorted first, so that the nudge lands on the right and bottom edges. An x2 of 20 becomes 20.01
  // while 20.5 stays; the test comes before the pixel offset, which GR_Draw_RoundRectGeneral adds.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (IsWhole(x2)) x2 += kEdgeNudge;
  if (IsWhole(y2)) y2 += kEdgeNudge;
  GR_Draw_RoundRectGeneral(x1, y1, x2, y2, cornerWidth, cornerHeight, centre, edge, outline);
}

}  // namespace

void GR_Draw_Clear(uint32_t colour) {
  // Shapes still waiting in the batch were drawn before the clear; flushed later, they would
  // appear on top of it.
  GraphicsFlush();
  GR_D3D_Clear(colour, 1.0f, 0, DeviceClear::Target | DeviceClear::ZBuffer | DeviceClear::Stencil);
}

void GR_Draw_ClearAlpha(uint32_t colour, float alpha) {
  // The alpha byte is OR-ed in, so the colour's own top byte has to be 0 or the bits would mix.
  // With an alpha byte of 0x80, 0x0000FF becomes 0x800000FF.
  GR_Draw_Clear(colour | static_cast<uint32_t>(Colour_AlphaToByte(alpha)) << 24);
}

void GR_Draw_Point(float x, float y) {
  VertexColour* v = AllocColour(1, 1);
  if (v) Put(v[0], x + OffsetX(), y + OffsetY(), DrawColour());
}

void GR_Draw_PointColour(float x, float y, uint32_t colour) {
  VertexColour* v = AllocColour(1, 1);
  if (v) Put(v[0], x + OffsetX(), y + OffsetY(), WithDrawAlpha(colour));
}

void GR_Draw_Line(float x1, float y1, float x2, float y2) { Line(x1, y1, x2, y2, DrawColour(), DrawColour()); }

void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2) {
  Line(x1, y1, x2, y2, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
  WideLine(x1, y1, x2, y2, width, DrawColour(), DrawColour());
}

void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, uint32_t colour1, uint32_t colour2) {
  WideLine(x1, y1, x2, y2, width, WithDrawAlpha(colour1), WithDrawAlpha(colour2));
}

void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
  const uint32_t c = DrawColour();
  Triangle(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                            uint32_t colour2, uint32_t colour3, bool outline) {
  Triangle(x1, y1, x2, y2, x3, y3, WithDrawAlpha(colour1), WithDrawAlpha(colour2), WithDrawAlpha(colour3), outline);
}

void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const uint32_t c = DrawColour();
  const float right = x2 + OffsetX();
  const float bottom = y2 + OffsetY();
  if (!outline) {
    // Two separate triangles that share the diagonal from top left to bottom right, hence six
    // vertices for four corners.
    VertexColourUV* v = AllocColourUV(4, 6);
    if (!v) return;
    Put(v[0], x1, y1, c);
    Put(v[1], right, y1, c);
    Put(v[2], right, bottom, c);
    Put(v[3], right, bottom, c);
    Put(v[4], x1, bottom, c);
    Put(v[5], x1, y1, c);
    return;
  }
  const float left = x1 + OffsetX();
  const float top = y1 + OffsetY();
  const float corners[5][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
  // The fifth point repeats the first and closes the strip; the point list after it needs only the
  // first four.
  if (VertexColourUV* v = AllocColourUV(3, 5))
    for (int i = 0; i < 5; ++i) Put(v[i], corners[i][0], corners[i][1], c);
  // The strip's ends may leave a corner pixel unlit; the points light all four.
  if (VertexColourUV* v = AllocColourUV(1, 4))
    for (int i = 0; i < 4; ++i) Put(v[i], corners[i][0], corners[i][1], c);
}

void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, bool outline) {
  float left = x1, top = y1;
  float right = x2 + OffsetX(), bottom = y2 + OffsetY();
  // Colours go by position after this sort: colour1 lands on the top-left corner even when x1 is
  // the larger side.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (IsWhole(right)) right += kEdgeNudge;
  if (IsWhole(bottom)) bottom += kEdgeNudge;
  // The same five points serve both forms. As a line strip the fifth closes the outline; as a fan
  // it only adds a last triangle without area.
  VertexColourUV* v = AllocColourUV(outline ? 3 : 6, 5);
  if (!v) return;
  Put(v[0], left, top, WithDrawAlpha(colour1));
  Put(v[1], right, top, WithDrawAlpha(colour2));
  Put(v[2], right, bottom, WithDrawAlpha(colour3));
  Put(v[3], left, bottom, WithDrawAlpha(colour4));
  Put(v[4], left, top, WithDrawAlpha(colour1));
}

void GR_Draw_SetCirclePrecision(int32_t precision) {
  precision = std::clamp(precision, kCircleMinPrecision, kCircleMaxPrecision);
  // Rounded down because rounded rectangles take the table in quarters: 30 gives 28. The clamp
  // comes first and both its limits are multiples of 4, so the result stays within them.
  precision = (precision / 4) * 4;
  g_circle.segments = precision;
  // Runs to precision inclusive to store the closing point. Shapes already in the batch keep their
  // points; only later ones use the new table.
  for (int32_t i = 0; i <= precision; ++i) {
    const float angle = static_cast<float>(i) * kTwoPiFloat / static_cast<float>(precision);
    g_circle.cosine[i] = std::cos(angle);
    g_circle.sine[i] = std::sin(angle);
  }
}

int32_t GR_Draw_GetCirclePrecision() { return g_circle.segments; }

void GR_Draw_EllipseGeneral(float x1, float y1, float x2, float y2, uint32_t centreColour, uint32_t edgeColour,
                            bool outline) {
  const int32_t n = g_circle.segments;
  if (n <= 0) return;
  const float ax = x1 + OffsetX(), ay = y1 + OffsetY();
  const float bx = x2 + OffsetX(), by = y2 + OffsetY();
  // The box corners may come in any order, since the radii use absolute values. With no offset,
  // (0, 0)-(10, 6) gives the centre (5, 3) and radii 5 and 3.
  const float cx = (ax + bx) / 2, cy = (ay + by) / 2;
  const float rx = std::fabs(ax - bx) / 2, ry = std::fabs(ay - by) / 2;
  if (outline) {
    VertexColour* v = AllocColour(3, n + 1);
    if (!v) return;
    for (int32_t i = 0; i <= n; ++i) Put(v[i], ArcX(i, cx, rx), ArcY(i, cy, ry), edgeColour);
    return;
  }
  // Separate triangles, each with its own copy of the centre: 24 segments take 72 vertices. The
  // last one reads table entry n, the closing point.
  VertexColour* v = AllocColour(4, 3 * n);
  if (!v) return;
  for (int32_t i = 0; i < n; ++i) {
    Put(v[3 * i], cx, cy, centreColour);
    Put(v[3 * i + 1], ArcX(i, cx, rx), ArcY(i, cy, ry), edgeColour);
    Put(v[3 * i + 2], ArcX(i + 1, cx, rx), ArcY(i + 1, cy, ry), edgeColour);
  }
}

void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
  GR_Draw_EllipseGeneral(x1, y1, x2, y2, DrawColour(), DrawColour(), outline);
}

void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, bool outline) {
  GR_Draw_EllipseGeneral(x1, y1, x2, y2, WithDrawAlpha(colour1), WithDrawAlpha(colour2), outline);
}

void GR_Draw_Circle(float x, float y, float r, bool outline) { GR_Draw_Ellipse(x - r, y - r, x + r, y + r, outline); }

void GR_Draw_CircleColour(float x, float y, float r, uint32_t colour1, uint32_t colour2, bool outline) {
  GR_Draw_EllipseColour(x - r, y - r, x + r, y + r, colour1, colour2, outline);
}

void GR_Draw_RoundRectGeneral(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                              uint32_t centreColour, uint32_t edgeColour, bool outline) {
  const int32_t n = g_circle.segments;
  if (n <= 0) return;
  const float ax = x1 + OffsetX(), ay = y1 + OffsetY();
  const float bx = x2 + OffsetX(), by = y2 + OffsetY();
  const float width = std::fabs(bx - ax), height = std::fabs(by - ay);
  const float rw = std::min(cornerWidth, width), rh = std::min(cornerHeight, height);
  const float cx = (ax + bx) / 2, cy = (ay + by) / 2;
  // The distance from the rectangle's centre to each arc's centre. A width of 100 with a corner
  // width of 20 gives dx = 40, and the arc's radius of 10 then reaches the edge at 50.
  const float dx = width / 2 - rw / 2, dy = height / 2 - rh / 2;
  // One centre, four arcs of n / 4 + 1 points and one closing point make n + 6; for 24 segments
  // that is 1 + 28 + 1 = 30. A change to the loops below must keep this sum.
  VertexColourUV* v = AllocColourUV(outline ? 3 : 6, n + 6);
  if (!v) return;
  Put(v[0], cx, cy, centreColour);
  // Four quarter arcs, each with both end points, centred dx, dy towards its corner.
  const float cornerSigns[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  const int32_t quarter = n / 4;
  int32_t at = 1;
  // The sign pairs follow the table's quarters, cosine and sine both positive first. Neighbouring
  // arcs share a table entry but not a centre, so the step from one arc's last point to the next
  // one's first forms the straight side.
  for (int32_t arc = 0; arc < 4; ++arc) {
    const float ox = cx + cornerSigns[arc][0] * dx;
    const float oy = cy + cornerSigns[arc][1] * dy;
    for (int32_t i = arc * quarter; i <= (arc + 1) * quarter; ++i)
      Put(v[at++], ArcX(i, ox, rw / 2), ArcY(i, oy, rh / 2), edgeColour);
  }
  v[at] = v[1];
  // An outline must not start at the centre, so that slot takes the first arc point as well; the
  // strip then opens with a line of no length.
  if (outline) v[0] = v[1];
}

void GR_Draw_RoundRect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight, bool outline) {
  RoundRect(x1, y1, x2, y2, cornerWidth, cornerHeight, DrawColour(), DrawColour(), outline);
}

void GR_Draw_RoundRectColour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                             uint32_t colour1, uint32_t colour2, bool outline) {
  RoundRect(x1, y1, x2, y2, cornerWidth, cornerHeight, WithDrawAlpha(colour1), WithDrawAlpha(colour2), outline);
}

void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
  const float dx = x2 - x1, dy = y2 - y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0f) return;
  // (ux, uy) points along the shaft and is s long. For (0, 0)-(10, 0) with size 6 the head's base
  // is at (4, 0) and its corners at (4, 2) and (4, -2), a third of s to each side.
  const float s = std::min(size, length);
  const float ux = s * dx / length, uy = s * dy / length;
  const uint32_t c = DrawColour();
  Line(x1, y1, x2, y2, c, c);
  const float bx = x2 - ux, by = y2 - uy;
  VertexColourUV* v = AllocColourUV(4, 3);
  if (!v) return;
  Put(v[0], bx - uy / 3, by + ux / 3, c);
  Put(v[1], x2, y2, c);
  Put(v[2], bx + uy / 3, by - ux / 3, c);
}

void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up) {
  const uint32_t topLeft = up ? kButtonLight : kButtonDark;
  const uint32_t bottomRight = up ? kButtonDark : kButtonLight;
  // The two triangles cover the whole button, split from bottom left to top right. The face is
  // drawn last, in the draw colour, and leaves only a border of about 2 units of them showing.
  GR_Draw_TriangleColour(x1, y1, x2, y1, x1, y2, topLeft, topLeft, topLeft, false);
  GR_Draw_TriangleColour(x1, y2, x2, y1, x2, y2, bottomRight, bottomRight, bottomRight, false);
  GR_Draw_Rectangle(x1 + 2, y1 + 2, x2 - 2, y2 - 2, false);
}

void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t backColour, uint32_t minColour,
                       uint32_t midColour, uint32_t maxColour, int32_t direction, bool showBack, bool showBorder) {
  if (showBack) {
    GR_Draw_RectangleColour(x1, y1, x2, y2, backColour, backColour, backColour, backColour, false);
    if (showBorder) GR_Draw_RectangleColour(x1, y1, x2, y2, kBlack, kBlack, kBlack, kBlack, true);
  }
  amount = std::max(amount, 0.0f);
  if (amount > 100.0f) amount = 100.0f;
  // An empty bar still shows its back, drawn above, but no fill and no border of the fill.
  if (amount == 0.0f) return;
  const float f = amount / 100.0f;
  float left = x1, top = y1, right = x2, bottom = y2;
  // Only the edge opposite the bar's starting side moves. From x 0 to 200 with amount 25,
  // direction 0 puts the right edge at 50 and direction 1 puts the left edge at 150.
  switch (direction) {
    case 1:
      left = x2 - (x2 - x1) * f;
      break;
    case 2:
      bottom = y1 + (y2 - y1) * f;
      break;
    case 3:
      top = y2 - (y2 - y1) * f;
      break;
    default:
      right = x1 + (x2 - x1) * f;
      break;
  }
  // Each half of the range has its own blend: 25 is halfway from min to mid, 75 halfway from mid
  // to max. Exactly 50 takes the lower half with a factor of 1.
  const uint32_t colour = amount > 50.0f ? Colour_Lerp(midColour, maxColour, (amount - 50.0f) / 50.0f)
                                         : Colour_Lerp(minColour, midColour, amount / 50.0f);
  GR_Draw_RectangleColour(left, top, right, bottom, colour, colour, colour, colour, false);
  if (showBorder) GR_Draw_RectangleColour(left, top, right, bottom, kBlack, kBlack, kBlack, kBlack, true);
}

// ---------------------------------------------------------------------------------------------
// The built primitive

void GR_Draw_PrimitiveBegin(int32_t kind, int32_t texture) {
  // Everything is reset before the texture is resolved, so that a refused texture cannot leave the
  // previous primitive's texture or page in place.
  g_queue.count = 0;
  g_queue.kind = kind;
  g_queue.texture = -1;
  g_queue.hasPage = false;
  TextureArgument argument;
  if (!TexturePage_ResolvePrimitiveTexture(texture, &argument)) return;
  g_queue.texture = argument.texture;
  const CTexturePage* const page = argument.page;
  if (!page) return;
  const Texture* const record = argument.record;
  g_queue.hasPage = true;
  // Copied by value, so the vertex calls need not look the page up again.
  g_queue.pageLeft = page->sourceX;
  g_queue.pageTop = page->sourceY;
  g_queue.pageWidth = page->sourceWidth;
  g_queue.pageHeight = page->sourceHeight;
  g_queue.textureWidth = static_cast<float>(record->Width());
  g_queue.textureHeight = static_cast<float>(record->Height());
}

namespace {

// Appends one vertex and silently drops it when the queue is full. The depth is taken now, not at
// the end call, so one primitive can span several depths.
void Queue(float x, float y, uint32_t colour, float u, float v, bool mapThroughPage) {
  if (g_queue.count >= kPrimitiveQueueVertices) return;
  if (mapThroughPage && g_queue.hasPage) {
    // Takes u from 0..1 across the page entry to 0..1 across the whole texture. With pageLeft 64,
    // pageWidth 32 and a texture 256 wide, u = 0.5 gives (16 + 64) / 256 = 0.3125.
    u = (g_queue.pageWidth * u + g_queue.pageLeft) / g_queue.textureWidth;
    v = (g_queue.pageHeight * v + g_queue.pageTop) / g_queue.textureHeight;
  }
  g_queue.vertices[g_queue.count++] = VertexColourUV{x, y, Depth(), colour, u, v};
}

// Uses the alpha given with the vertex in place of the draw alpha.
uint32_t QueueColour(uint32_t colour, float alpha) { return Colour_ToVertex(colour, Colour_AlphaToByte(alpha)); }

}  // namespace

void GR_Draw_Vertex(float x, float y) { Queue(x, y, DrawColour(), 0, 0, false); }

void GR_Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
  Queue(x, y, QueueColour(colour, alpha), 0, 0, false);
}

void GR_Draw_VertexTexture(float x, float y, float u, float v) { Queue(x, y, DrawColour(), u, v, true); }

void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
  Queue(x, y, QueueColour(colour, alpha), u, v, true);
}

void GR_Draw_PrimitiveEnd() {
  // The kind is checked here and not at the begin call, so vertices can be queued under a bad kind
  // and the message comes only now.
  if (!PrimitiveKind_IsValid(g_queue.kind)) {
    g_RunnerLog->Output("DRAW: [kind %d] is not a primitive kind; nothing drawn\n", g_queue.kind);
    return;
  }
  if (PrimitiveKind_PrimitiveCount(g_queue.kind, g_queue.count) < 1) return;
  // Without a texture the batch gets null, not the white texture that the fixed shapes pass.
  Texture* texture = g_queue.texture >= 0 ? GR_Texture_Get(g_queue.texture) : nullptr;
  void* v = GR_AllocVerts(g_queue.kind, texture, kLayoutColourUV, g_queue.count);
  if (v) std::memcpy(v, g_queue.vertices, sizeof(VertexColourUV) * static_cast<size_t>(g_queue.count));
}

int32_t GR_Draw_PrimitiveCount() { return g_queue.count; }

// Has to run before the first round shape, as the table starts with no segments.
void GR_Draw_Init() { GR_Draw_SetCirclePrecision(kCircleStartPrecision); }
