#pragma once
// Skeleton sprites as sprites and instances use them: loading a kind-2 sprite's skeleton, drawing
// it, the per-instance skeleton made for a skeleton sprite, its animation length and bounding
// box, and its collision tests. The work is done by Files/Animation over the skeletal runtime.
// Main thread only.
#include <cstdint>

struct InstanceBox;
class CInstance;
class CSprite;
class CSkeletonInstance;

// Reads a SPRT record's skeleton: the JSON text, the atlas text and one PNG page image, in that
// order from data (lengths as the record gives them). Never changes data. A skeleton that does
// not read leaves the sprite without one.
void Skeleton_LoadSpriteData(CSprite* sprite, const uint8_t* data, uint32_t jsonLength, uint32_t atlasLength,
                             uint32_t imageSize, int32_t pageWidth, int32_t pageHeight);
// Loads a ".json" file (with its ".atlas" and page images beside it, found like other sprite
// files) into the sprite as a kind-2 sprite; false (the sprite untouched) when it does not read.
bool Skeleton_LoadSprite(CSprite* sprite, const char* path);
// Draws a kind-2 sprite: through the instance being drawn when the room or draw_self draws it.
void Skeleton_DrawSprite(const CSprite& sprite, int32_t frame, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha);
// Marks the instance whose own sprite is being drawn (null after the draw).
void Skeleton_MarkDrawn(CInstance* instance);

// A new skeleton for a skeleton sprite, owned by the caller; null for a sprite without one.
CSkeletonInstance* Skeleton_CreateInstance(const CSprite& sprite);
// A copy for instance_copy.
CSkeletonInstance* Skeleton_CopyInstance(const CSkeletonInstance& source);
// Frees a skeleton (null allowed).
void Skeleton_DestroyInstance(CSkeletonInstance* skeleton);
// The sprite's first animation's length in seconds (0 without one).
float Skeleton_AnimationDuration(const CSprite& sprite);
// Poses the skeleton and writes the box of its bounding-box attachments; false when it has none.
bool Skeleton_GetBoundingBox(CSkeletonInstance* skeleton, InstanceBox* box, int frame, float x, float y, float xscale,
                             float yscale, float angle);

enum SkeletonShape : int32_t {
  SKELETON_SHAPE_POINT = 0,      // (x1, y1)
  SKELETON_SHAPE_RECTANGLE = 1,  // corners (x1, y1), (x2, y2)
  SKELETON_SHAPE_ELLIPSE = 2,    // bounding rectangle
  SKELETON_SHAPE_LINE = 3,       // end points
  SKELETON_SHAPE_COUNT
};
inline constexpr const char* kSkeletonShapeNames[] = {"point", "rectangle", "ellipse", "line"};
static_assert(sizeof(kSkeletonShapeNames) / sizeof(kSkeletonShapeNames[0]) == SKELETON_SHAPE_COUNT);

// A bounding-box attachment of the posed skeleton meets the shape.
bool Skeleton_ShapeCollision(CSkeletonInstance* skeleton, int frame, float x, float y, float xscale, float yscale,
                             float angle, SkeletonShape shape, float x1, float y1, float x2, float y2);
// Attachments of two posed skeletons intersect.
bool Skeleton_SkeletonCollision(CSkeletonInstance* skeleton, int frame, float x, float y, float xscale, float yscale,
                                float angle, CSkeletonInstance* other, int otherFrame, float otherX, float otherY,
                                float otherXScale, float otherYScale, float otherAngle);
// An attachment meets a set pixel of the other sprite's mask.
bool Skeleton_SpriteCollision(CSkeletonInstance* skeleton, int frame, float x, float y, float xscale, float yscale,
                              float angle, const CSprite& other, const InstanceBox& otherBox, int otherFrame,
                              float otherX, float otherY, float otherXScale, float otherYScale, float otherAngle);
