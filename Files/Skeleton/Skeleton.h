#pragma once
// A posed copy of a SkeletonData: bones with local and world transforms, slots with their colour
// and current attachment, a draw order, a current skin and the IK constraints. Animations write
// the local values; this turns them into world transforms. Main thread only (the y-down switch
// is one runtime-wide value).
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Skeleton/Extension.h"
#include "Files/Skeleton/SkeletonData.h"

struct Skeleton;

struct Bone : ExtensionAllocated {
  const BoneData* data = nullptr;
  Skeleton* skeleton = nullptr;
  Bone* parent = nullptr;
  float x = 0, y = 0, rotation = 0, rotationIK = 0, scaleX = 1, scaleY = 1;
  int32_t flipX = 0, flipY = 0;
  float m00 = 1, m01 = 0, worldX = 0, m10 = 0, m11 = 1, worldY = 0;
  float worldRotation = 0, worldScaleX = 1, worldScaleY = 1;
  int32_t worldFlipX = 0, worldFlipY = 0;
};

struct Slot : ExtensionAllocated {
  const SlotData* data = nullptr;
  Bone* bone = nullptr;
  float r = 1, g = 1, b = 1, a = 1;
  Attachment* attachment = nullptr;
  std::vector<float> deform;  // mesh-deform values written by ffd timelines (size is the count)
  float attachmentTime = 0;
};

struct IkConstraint : ExtensionAllocated {
  const IkConstraintData* data = nullptr;
  std::vector<Bone*> bones;
  Bone* target = nullptr;
  int32_t bendDirection = 1;
  float mix = 1;
};

struct Skeleton : ExtensionAllocated {
  const SkeletonData* data = nullptr;
  std::vector<std::unique_ptr<Bone>> bones;
  Bone* root = nullptr;
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<Slot*> drawOrder;
  std::vector<std::unique_ptr<IkConstraint>> ikConstraints;
  const Skin* skin = nullptr;
  float r = 1, g = 1, b = 1, a = 1;
  float time = 0;
  int32_t flipX = 0, flipY = 0;
  float x = 0, y = 0;
  std::vector<std::vector<Bone*>> boneCache;  // IK count + 1 lists
};

// The y-axis-down switch: when on, the skeleton's y axis points down the screen.
void Skeleton_SetYDown(bool on);
bool Skeleton_YDown();

Skeleton* Skeleton_Create(const SkeletonData* data);
void Skeleton_Free(Skeleton* skeleton);
void Skeleton_UpdateWorldTransform(Skeleton* skeleton);
void Skeleton_SetSlotsToSetupPose(Skeleton* skeleton);
Bone* Skeleton_FindBone(const Skeleton* skeleton, const char* name);
Slot* Skeleton_FindSlot(const Skeleton* skeleton, const char* name);
int32_t Skeleton_FindSlotIndex(const Skeleton* skeleton, const char* name);
// The current skin's attachment, else the default skin's, else null (null for index -1).
Attachment* Skeleton_GetAttachment(const Skeleton* skeleton, int32_t slotIndex, const char* name);
void Skeleton_SetSkin(Skeleton* skeleton, const Skin* skin);
// Null name: no skin (true); a name no skin has: false and nothing changes.
bool Skeleton_SetSkinByName(Skeleton* skeleton, const char* name);
void Slot_SetAttachment(Slot* slot, Attachment* attachment);

void Bone_WorldToLocal(const Bone* bone, float worldX, float worldY, float* localX, float* localY);
void Bone_LocalToWorld(const Bone* bone, float localX, float localY, float* worldX, float* worldY);
void IkConstraint_Apply(IkConstraint* constraint);
