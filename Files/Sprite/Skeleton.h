#pragma once
// Skeleton sprites as instances use them: the per-instance skeleton made for a skeleton sprite,
// its animation length and bounding box, and its collision tests. Not built yet: skeletal
// animation comes with the sprite subsystem; until then no skeleton is ever made (the first
// request says so once on stderr), so instances of skeleton sprites behave as sprites without
// frames. Main thread only.
#include <cstdint>

struct InstanceBox;
class CSprite;
class CSkeletonInstance;

// Makes the sprite a skeleton sprite from a ".json" skeleton file and the atlas beside it; false,
// the sprite unchanged, when it cannot (always, while skeletons are not built).
bool Skeleton_LoadSprite(CSprite& sprite, const char* path);
// A new skeleton for a skeleton sprite, owned by the caller; null while skeletons are not built.
CSkeletonInstance* Skeleton_CreateInstance(const CSprite& sprite);
// A copy for instance_copy; null while skeletons are not built.
CSkeletonInstance* Skeleton_CopyInstance(const CSkeletonInstance& source);
// Frees a skeleton (null allowed).
void Skeleton_DestroyInstance(CSkeletonInstance* skeleton);
// The sprite's animation length in seconds (0 while skeletons are not built).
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
