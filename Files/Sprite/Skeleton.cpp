#include "Files/Sprite/Skeleton.h"

#include "Files/Support/NotBuilt.h"

namespace {

void SayNotBuilt() { NotBuilt_Say("SKELETON", "skeletal animation", "instances of skeleton sprites get no skeleton"); }

}  // namespace

bool Skeleton_LoadSprite(CSprite&, const char*) {
  SayNotBuilt();
  return false;
}

CSkeletonInstance* Skeleton_CreateInstance(const CSprite&) {
  SayNotBuilt();
  return nullptr;
}

CSkeletonInstance* Skeleton_CopyInstance(const CSkeletonInstance&) {
  SayNotBuilt();
  return nullptr;
}

// No skeleton is ever made, so there is none to free.
void Skeleton_DestroyInstance(CSkeletonInstance*) {}

float Skeleton_AnimationDuration(const CSprite&) {
  SayNotBuilt();
  return 0.0f;
}

bool Skeleton_GetBoundingBox(CSkeletonInstance*, InstanceBox*, int, float, float, float, float, float) {
  SayNotBuilt();
  return false;
}

bool Skeleton_ShapeCollision(CSkeletonInstance*, int, float, float, float, float, float, SkeletonShape, float, float,
                             float, float) {
  SayNotBuilt();
  return false;
}

bool Skeleton_SkeletonCollision(CSkeletonInstance*, int, float, float, float, float, float, CSkeletonInstance*, int,
                                float, float, float, float, float) {
  SayNotBuilt();
  return false;
}

bool Skeleton_SpriteCollision(CSkeletonInstance*, int, float, float, float, float, float, const CSprite&,
                              const InstanceBox&, int, float, float, float, float, float) {
  SayNotBuilt();
  return false;
}
