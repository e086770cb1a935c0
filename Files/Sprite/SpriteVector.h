#pragma once
// Vector sprites (kind 1): a library of pre-triangulated shapes and bitmaps and a timeline of
// frames whose display entries place an item with a depth, a clipping role, a colour transform
// and a matrix. The loader reads the kind data of a "SPRT" record or a ".qxs" file into the
// records below, making a ramp texture per gradient fill and a texture per bitmap as it goes;
// the renderer (SpriteVectorDraw.cpp) draws them through the vertex batch. The data is untrusted:
// every count, length and index is checked against the data and the arrays it indexes, and a
// bad one fails the whole load. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Graphics_API/Matrix.h"

class CSprite;

enum VectorFillType : int32_t {
  VECTOR_FILL_EMPTY = 0,
  VECTOR_FILL_SOLID = 1,
  VECTOR_FILL_GRADIENT = 2,
  VECTOR_FILL_BITMAP = 3
};
enum VectorItemType : int32_t { VECTOR_ITEM_OTHER = 0, VECTOR_ITEM_SHAPE = 1, VECTOR_ITEM_BITMAP = 2 };

struct VectorGradientStop {
  int32_t ratio;    // 0..255
  uint32_t colour;  // 0xAARRGGBB
};

struct VectorFill {
  int32_t type = VECTOR_FILL_EMPTY;
  uint32_t colour = 0;  // solid: 0xAARRGGBB
  int32_t kind = 0;     // gradient: 0 linear, 1 radial; bitmap: 0 and 2 repeat, 1 and 3 clamp
  // The 3 x 3 [a b tx; c d ty] as the row-vector matrix (a, c, 0, 0), (b, d, 0, 0), (0, 0, 1, 0),
  // (tx, ty, 0, 1).
  Matrix44 matrix{};
  std::vector<VectorGradientStop> stops;
  int32_t textureId = -1;  // a gradient's ramp
  int32_t bitmapId = 0;
  int32_t itemIndex = -1;  // the first earlier item with the bitmap id, -1 none
};

struct VectorPoint {
  float x, y;
};

struct VectorShapePart {
  int32_t kept = 0;
  int32_t fillStyle = -1, lineStyle = -1;
  std::vector<VectorPoint> fillPoints;
  std::vector<uint16_t> pairs;
  std::vector<uint16_t> fillTriangles;  // three per triangle, each below the fill point count
  std::vector<VectorPoint> strokePoints;
  std::vector<uint16_t> strokeTriangles;
  std::vector<uint16_t> fillFringeEdges;  // two per edge
  std::vector<VectorPoint> fillFringeOffsets;
  std::vector<uint16_t> strokeFringeEdges;
  std::vector<VectorPoint> strokeFringeOffsets;
};

struct VectorSubShape {
  std::vector<VectorShapePart> parts;
  std::vector<VectorFill> fills;
  std::vector<uint32_t> lineColours;  // 0xAARRGGBB
};

struct VectorItem {
  int32_t type = VECTOR_ITEM_OTHER;
  int32_t id = 0;
  int32_t kept[4] = {};
  std::vector<VectorSubShape> subShapes;
  int32_t textureId = -1;  // a bitmap's texture
  int32_t width = 0, height = 0;
};

struct VectorDisplayEntry {
  int32_t present = 0, itemIndex = 0, depth = 0, clipDepth = 0;
  int32_t multiply[4] = {};   // blue, green, red, alpha (256 = 1)
  int32_t add[4] = {};        // blue, green, red, alpha
  int32_t fringeAdd[4] = {};  // a copy of add
  float bounds[4] = {};       // pixels
  Matrix44 matrix{};
};

struct VectorFrame {
  std::vector<VectorDisplayEntry> entries;
  float left = 0, right = 0, top = 0, bottom = 0;  // pixels
};

// The vector root: what a kind-1 sprite owns. Its textures are freed with it.
struct VectorSprite {
  VectorSprite() = default;
  VectorSprite(const VectorSprite&) = delete;
  VectorSprite& operator=(const VectorSprite&) = delete;
  ~VectorSprite();

  uint32_t version = 4;
  std::vector<VectorItem> items;
  int32_t timelineKept = 0;
  float left = 0, right = 0, top = 0, bottom = 0;  // pixels
  std::vector<VectorFrame> frames;
};

// A bound read from the data truncated toward zero, held inside the 32-bit range (NaN: 0).
int32_t Vector_WholePixels(float value);

// ---- Fill textures ----
// A gradient's colour at a position (clamped to 0..255); 0 without stops.
uint32_t Vector_GradientColourAt(const VectorFill& gradient, int32_t position);
// The ramp's pixels: 256 x 1 for a linear gradient, 64 x 64 for a radial one, none otherwise.
std::vector<uint32_t> Vector_GradientPixels(const VectorFill& gradient, int32_t* width, int32_t* height);
// Makes the gradient's ramp texture (its id stays -1 when none can be made).
void Vector_BuildGradientTexture(VectorFill& gradient);
// One bitmap item's pixels (0xAARRGGBB) by format; empty for a failed decode or a format above 9.
// An alpha plane that inflates short leaves the remaining pixels' alpha as decoded.
std::vector<uint32_t> Vector_DecodeBitmapPixels(int32_t format, int32_t width, int32_t height, const uint8_t* image,
                                                int64_t imageSize, const uint8_t* alpha, int64_t alphaSize,
                                                const uint8_t* palette, int64_t paletteSize, const uint8_t* tables,
                                                int64_t tablesSize, int32_t* outWidth, int32_t* outHeight);

// ---- Loading ----
// Reads size bytes of vector data into the sprite (its kind becomes vector), with the origin
// given; the sprite's vectorFromData marks a sprite of the game data. fromFile: the sprite is
// first cleared (name and index kept) and is not from the game data. False, with the reason in
// error and the sprite unchanged, for data that does not hold together.
bool Vector_Load(CSprite& sprite, const uint8_t* data, int64_t size, int32_t xOrigin, int32_t yOrigin,
                 std::string* error, bool fromFile);

// ---- Drawing (SpriteVectorDraw.cpp) ----
// Anti-aliasing of vector sprites (draw_enable_swf_aa, draw_set_swf_aa_level): off, level 1.
void Vector_SetAntiAlias(bool on);
bool Vector_GetAntiAlias();
// Clamped to 0..1 (a NaN stores 0).
void Vector_SetAntiAliasLevel(float level);
float Vector_GetAntiAliasLevel();
