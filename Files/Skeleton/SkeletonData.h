#pragma once
// The shared, read-only set-up of a skeleton: bones (parents first), slots in set-up draw order,
// skins with their attachments, inverse-kinematics constraints, events and animations. One
// SkeletonData serves every posed Skeleton made from it and must outlive them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Files/Skeleton/Extension.h"

struct AtlasRegion;
struct Animation;

struct BoneData : ExtensionAllocated {
  std::string name;
  BoneData* parent = nullptr;
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  int32_t flipX = 0, flipY = 0;
  int32_t inheritScale = 1, inheritRotation = 1;
};

struct SlotData : ExtensionAllocated {
  std::string name;
  BoneData* boneData = nullptr;
  std::string attachmentName;  // shown in the set-up pose when hasAttachment
  bool hasAttachment = false;
  float r = 1, g = 1, b = 1, a = 1;
  int32_t additiveBlending = 0;
};

struct IkConstraintData : ExtensionAllocated {
  std::string name;
  std::vector<BoneData*> bones;  // parent first
  BoneData* target = nullptr;
  int32_t bendDirection = 1;
  float mix = 1;
};

struct EventData : ExtensionAllocated {
  std::string name;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  bool hasString = false;
};

enum AttachmentType : int32_t {
  ATTACHMENT_REGION,
  ATTACHMENT_BOUNDING_BOX,
  ATTACHMENT_MESH,
  ATTACHMENT_SKINNED_MESH,
  ATTACHMENT_TYPE_COUNT
};
inline constexpr const char* kAttachmentTypeNames[] = {"region", "boundingbox", "mesh", "skinnedmesh"};
static_assert(sizeof(kAttachmentTypeNames) / sizeof(kAttachmentTypeNames[0]) == ATTACHMENT_TYPE_COUNT);

struct Attachment : ExtensionAllocated {
  std::string name;
  int32_t type = ATTACHMENT_REGION;
  virtual ~Attachment() = default;
};

// What every textured attachment keeps of its atlas region.
struct TexturedAttachment : Attachment {
  std::string path;
  float r = 1, g = 1, b = 1, a = 1;
  const AtlasRegion* region = nullptr;
  float regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
  float regionOriginalWidth = 0, regionOriginalHeight = 0;
  float regionU = 0, regionV = 0, regionU2 = 0, regionV2 = 0;
  bool regionRotate = false;
  void TakeRegion(const AtlasRegion* from);
};

struct RegionAttachment : TexturedAttachment {
  float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 32, height = 32;
  std::array<float, 8> offset{};  // corners 1 to 4 as x, y pairs, relative to the bone
  std::array<float, 8> uvs{};
};

struct BoundingBoxAttachment : Attachment {
  std::vector<float> vertices;  // x, y pairs in bone space
};

struct MeshAttachment : TexturedAttachment {
  std::vector<float> vertices;  // x, y pairs
  std::vector<float> regionUVs, uvs;
  std::vector<int32_t> triangles, edges;
  int32_t hullLength = 0;
  float width = 32, height = 32;
};

struct SkinnedMeshAttachment : TexturedAttachment {
  std::vector<int32_t> bones;  // per vertex: n, then n bone indices
  std::vector<float> weights;  // per influence: x, y, weight
  std::vector<float> regionUVs, uvs;
  std::vector<int32_t> triangles, edges;
  int32_t hullLength = 0;
  float width = 32, height = 32;
};

struct SkinEntry {
  int32_t slotIndex;
  std::string name;
  std::unique_ptr<Attachment> attachment;
};

struct Skin : ExtensionAllocated {
  std::string name;
  std::vector<SkinEntry> entries;  // oldest first; look-ups take the newest match
  void AddAttachment(int32_t slotIndex, const std::string& name, std::unique_ptr<Attachment> attachment);
  Attachment* GetAttachment(int32_t slotIndex, const char* name) const;
};

struct SkeletonData : ExtensionAllocated {
  std::string version, hash;
  float width = 0, height = 0;
  std::vector<std::unique_ptr<BoneData>> bones;
  std::vector<std::unique_ptr<SlotData>> slots;
  std::vector<std::unique_ptr<Skin>> skins;
  Skin* defaultSkin = nullptr;
  std::vector<std::unique_ptr<EventData>> events;
  std::vector<std::unique_ptr<Animation>> animations;
  std::vector<std::unique_ptr<IkConstraintData>> ikConstraints;
  ~SkeletonData();
};

// Look-ups by byte comparison, first in array order; null or -1 when none has the name.
BoneData* SkeletonData_FindBone(const SkeletonData* data, const char* name);
int32_t SkeletonData_FindBoneIndex(const SkeletonData* data, const char* name);
int32_t SkeletonData_FindSlotIndex(const SkeletonData* data, const char* name);
Skin* SkeletonData_FindSkin(const SkeletonData* data, const char* name);
EventData* SkeletonData_FindEvent(const SkeletonData* data, const char* name);
Animation* SkeletonData_FindAnimation(const SkeletonData* data, const char* name);
int32_t SkeletonData_FindIkConstraintIndex(const SkeletonData* data, const char* name);
void SkeletonData_Free(SkeletonData* data);

// Attachment geometry: region corner UVs from its atlas region, its corner offsets from its
// placement, and mesh UVs from their region UVs.
void RegionAttachment_SetUVs(RegionAttachment* region, float u, float v, float u2, float v2, bool rotate);
void RegionAttachment_UpdateOffset(RegionAttachment* region);
void MeshAttachment_UpdateUVs(const TexturedAttachment* mesh, const std::vector<float>& regionUVs,
                              std::vector<float>* uvs);
