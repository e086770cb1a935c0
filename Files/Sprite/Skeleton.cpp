/*
 * Bridges sprites and instances to the skeletal runtime: the two loaders build a skeleton aside
 * and hand it to the sprite only once it proves valid. Drawing then goes through the sprite's
 * skeleton, while bounding boxes and collision tests go through a per-instance skeleton that the
 * caller creates from the sprite and must destroy. A missing skeleton is an ordinary state here,
 * answered with false, null, zero or no drawing.
 */
#include "Files/Sprite/Skeleton.h"

#include <memory>

#include "Files/Animation/SkeletonAnimation.h"
#include "Files/Code/Instance.h"
#include "Files/Skeleton/Animation.h"
#include "Files/Skeleton/SkeletonData.h"
#include "Files/Sprite/Sprite.h"

// The delete stands here because this file sees the whole class; deleting through a forward
// declaration would not run its destructor.
void SkeletonSpriteDelete::operator()(CSkeletonSprite* skeleton) const { delete skeleton; }

void Skeleton_LoadSpriteData(CSprite* sprite, const uint8_t* data, uint32_t jsonLength, uint32_t atlasLength,
                             uint32_t imageSize, int32_t pageWidth, int32_t pageHeight) {
  // The three parts lie back to back: with 100 bytes of JSON and 40 of atlas, the atlas starts at
  // data + 100 and the image at data + 140. The lengths are not checked here, so the caller must
  // have done it, as CSprite::LoadFromChunk does.
  auto skeleton = std::make_unique<CSkeletonSprite>();
  skeleton->LoadFromData(data, jsonLength, data + jsonLength, atlasLength, data + jsonLength + atlasLength, imageSize,
                         pageWidth, pageHeight);
  // Ownership moves by release into the sprite's own pointer; a skeleton that is not valid is
  // freed when the local pointer goes out of scope.
  if (skeleton->IsValid()) sprite->skeleton.reset(skeleton.release());
}

bool Skeleton_LoadSprite(CSprite* sprite, const char* path) {
  auto skeleton = std::make_unique<CSkeletonSprite>();
  if (!skeleton->LoadFromFile(path) || !skeleton->IsValid()) return false;
  // Clear comes after the load has succeeded and before the assignments, since it resets the kind,
  // the frame count and the skeleton.
  sprite->Clear();
  sprite->kind = SPRITE_SKELETON;
  sprite->frameCount = kSkeletonFrameCount;
  sprite->skeleton.reset(skeleton.release());
  return true;
}

void Skeleton_DrawSprite(const CSprite& sprite, int32_t frame, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) {
  if (sprite.skeleton) sprite.skeleton->Draw(frame, x, y, xscale, yscale, angle, colour, alpha);
}

void Skeleton_MarkDrawn(CInstance* instance) { SkeletonAnimation_SetDrawnInstance(instance); }

CSkeletonInstance* Skeleton_CreateInstance(const CSprite& sprite) {
  if (!sprite.skeleton || !sprite.skeleton->IsValid()) return nullptr;
  return new CSkeletonInstance(*sprite.skeleton);
}

CSkeletonInstance* Skeleton_CopyInstance(const CSkeletonInstance& source) {
  // The copy starts from the same skeleton data and then takes the source's state.
  auto* const copy = new CSkeletonInstance(CSkeletonSprite());
  copy->CopyFrom(source);
  return copy;
}

void Skeleton_DestroyInstance(CSkeletonInstance* skeleton) { delete skeleton; }

float Skeleton_AnimationDuration(const CSprite& sprite) {
  const SkeletonData* const data = sprite.skeleton ? sprite.skeleton->Data() : nullptr;
  // Both a skeleton without data and data without animations give 0, so animations[0] is read only
  // when it exists.
  return data != nullptr && !data->animations.empty() ? data->animations[0]->duration : 0.0f;
}

bool Skeleton_GetBoundingBox(CSkeletonInstance* skeleton, InstanceBox* box, int frame, float x, float y, float xscale,
                             float yscale, float angle) {
  int32_t rect[4];
  // The box is written only on success; on false the caller's box keeps its old values.
  if (skeleton == nullptr || !skeleton->GetBoundingBox(rect, frame, x, y, xscale, yscale, angle)) return false;
  *box = InstanceBox{rect[0], rect[1], rect[2], rect[3]};
  return true;
}

bool Skeleton_ShapeCollision(CSkeletonInstance* skeleton, int frame, float x, float y, float xscale, float yscale,
                             float angle, SkeletonShape shape, float x1, float y1, float x2, float y2) {
  // A null skeleton meets nothing, as does a shape outside the four cases below.
  if (skeleton == nullptr) return false;
  switch (shape) {
    case SKELETON_SHAPE_POINT:
      return skeleton->CollidePoint(frame, x, y, xscale, yscale, angle, x1, y1);
    case SKELETON_SHAPE_RECTANGLE:
      return skeleton->CollideRectangle(frame, x, y, xscale, yscale, angle, x1, y1, x2, y2);
    case SKELETON_SHAPE_ELLIPSE: {
      // The ellipse test takes whole pixels, so the corners are cut toward zero: 10.9 becomes 10
      // and -0.5 becomes 0.
      const int32_t rect[4] = {static_cast<int32_t>(x1), static_cast<int32_t>(y1), static_cast<int32_t>(x2),
                               static_cast<int32_t>(y2)};
      return skeleton->CollideEllipse(frame, x, y, xscale, yscale, angle, rect);
    }
    case SKELETON_SHAPE_LINE:
      return skeleton->CollideLine(frame, x, y, xscale, yscale, angle, x1, y1, x2, y2);
    default:
      return false;
  }
}

bool Skeleton_SkeletonCollision(CSkeletonInstance* skeleton, int frame, float x, float y, float xscale, float yscale,
                                float angle, CSkeletonInstance* other, int otherFrame, float otherX, float otherY,
                                float otherXScale, float otherYScale, float otherAngle) {
  // Only the first skeleton is checked for null here; the other is handed on as it came.
  return skeleton != nullptr && skeleton->CollideSkeleton(frame, x, y, xscale, yscale, angle, other, otherFrame, otherX,
                                                          otherY, otherXScale, otherYScale, otherAngle);
}

bool Skeleton_SpriteCollision(CSkeletonInstance* skeleton, int frame, float x, float y, float xscale, float yscale,
                              float angle, const CSprite& other, const InstanceBox& otherBox, int otherFrame,
                              float otherX, float otherY, float otherXScale, float otherYScale, float otherAngle) {
  const int32_t rect[4] = {otherBox.left, otherBox.top, otherBox.right, otherBox.bottom};
  return skeleton != nullptr && skeleton->CollideSprite(frame, x, y, xscale, yscale, angle, other, rect, otherFrame,
                                                        otherX, otherY, otherXScale, otherYScale, otherAngle);
}
