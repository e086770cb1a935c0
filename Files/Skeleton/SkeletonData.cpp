/*
 * Holds the shared set-up data's look-ups and turns atlas placement into attachment geometry. The
 * name look-ups all go through one linear search, while a skin is searched by slot and name.
 * TakeRegion copies a region's numbers into an attachment; the offset and UV functions then work
 * from those copies, so it must run before them.
 */
#include "Files/Skeleton/SkeletonData.h"

#include <cmath>

#include "Files/Skeleton/Animation.h"
#include "Files/Skeleton/Atlas.h"

namespace {

constexpr float kDegRad = 0.017453292f;

// A null name or no match gives null and index -1. The index is written on either outcome, so
// callers may pass an uninitialised local.
template <typename T>
T* FindNamed(const std::vector<std::unique_ptr<T>>& list, const char* name, int32_t* index = nullptr) {
  for (size_t i = 0; name != nullptr && i < list.size(); ++i) {
    if (list[i]->name == name) {
      if (index != nullptr) *index = static_cast<int32_t>(i);
      return list[i].get();
    }
  }
  if (index != nullptr) *index = -1;
  return nullptr;
}

}  // namespace

// Defined here, where Animation is a complete type; the header only forward-declares it, and
// deleting the owned animations needs the full definition.
SkeletonData::~SkeletonData() = default;

// The numbers are copied but the region pointer is borrowed, so the region must outlive its use
// through that pointer.
void TexturedAttachment::TakeRegion(const AtlasRegion* from) {
  region = from;
  regionOffsetX = static_cast<float>(from->offsetX);
  regionOffsetY = static_cast<float>(from->offsetY);
  regionWidth = static_cast<float>(from->width);
  regionHeight = static_cast<float>(from->height);
  regionOriginalWidth = static_cast<float>(from->originalWidth);
  regionOriginalHeight = static_cast<float>(from->originalHeight);
  regionU = from->u;
  regionV = from->v;
  regionU2 = from->u2;
  regionV2 = from->v2;
  regionRotate = from->rotate;
}

void Skin::AddAttachment(int32_t slotIndex, const std::string& attachmentName, std::unique_ptr<Attachment> attachment) {
  entries.push_back(SkinEntry{slotIndex, attachmentName, std::move(attachment)});
}

Attachment* Skin::GetAttachment(int32_t slotIndex, const char* attachmentName) const {
  // Searching backwards lets a later entry hide an older one with the same slot and name; the
  // older one stays owned by the skin.
  for (auto it = entries.rbegin(); attachmentName != nullptr && it != entries.rend(); ++it) {
    if (it->slotIndex == slotIndex && it->name == attachmentName) return it->attachment.get();
  }
  return nullptr;
}

BoneData* SkeletonData_FindBone(const SkeletonData* data, const char* name) { return FindNamed(data->bones, name); }
int32_t SkeletonData_FindBoneIndex(const SkeletonData* data, const char* name) {
  int32_t index;
  FindNamed(data->bones, name, &index);
  return index;
}
int32_t SkeletonData_FindSlotIndex(const SkeletonData* data, const char* name) {
  int32_t index;
  FindNamed(data->slots, name, &index);
  return index;
}
Skin* SkeletonData_FindSkin(const SkeletonData* data, const char* name) { return FindNamed(data->skins, name); }
EventData* SkeletonData_FindEvent(const SkeletonData* data, const char* name) { return FindNamed(data->events, name); }
Animation* SkeletonData_FindAnimation(const SkeletonData* data, const char* name) {
  return FindNamed(data->animations, name);
}
int32_t SkeletonData_FindIkConstraintIndex(const SkeletonData* data, const char* name) {
  int32_t index;
  FindNamed(data->ikConstraints, name, &index);
  return index;
}
void SkeletonData_Free(SkeletonData* data) { delete data; }

void RegionAttachment_SetUVs(RegionAttachment* region, float u, float v, float u2, float v2, bool rotate) {
  if (rotate) {
    // Corners follow the order of the offsets: (left, ly), (left, ly2), (right, ly2), (right, ly).
    // A rotated region starts one corner further round.
    region->uvs = {u2, v2, u, v2, u, v, u2, v};
  } else {
    region->uvs = {u, v2, u, v, u2, v, u2, v2};
  }
}

void RegionAttachment_UpdateOffset(RegionAttachment* r) {
  // A region of no uncropped size is stretched over the attachment as it is.
  const float sx = r->regionOriginalWidth != 0 ? r->width / r->regionOriginalWidth * r->scaleX : r->scaleX;
  const float sy = r->regionOriginalHeight != 0 ? r->height / r->regionOriginalHeight * r->scaleY : r->scaleY;
  // Cropped edges are placed inside the full image. With width 50, original width 100, scaleX 1,
  // regionOffsetX 10 and regionWidth 80, sx is 0.5, lx is -25 + 5 = -20 and lx2 is 20.
  const float lx = -r->width / 2 * r->scaleX + r->regionOffsetX * sx;
  const float ly = -r->height / 2 * r->scaleY + r->regionOffsetY * sy;
  const float lx2 = lx + r->regionWidth * sx;
  const float ly2 = ly + r->regionHeight * sy;
  const float c = std::cos(r->rotation * kDegRad), s = std::sin(r->rotation * kDegRad);
  r->offset = {lx * c - ly * s + r->x,   ly * c + lx * s + r->y,   lx * c - ly2 * s + r->x, ly2 * c + lx * s + r->y,
               lx2 * c - ly2 * s + r->x, ly2 * c + lx2 * s + r->y, lx2 * c - ly * s + r->x, ly * c + lx2 * s + r->y};
}

void MeshAttachment_UpdateUVs(const TexturedAttachment* mesh, const std::vector<float>& regionUVs,
                              std::vector<float>* uvs) {
  const float u = mesh->regionU, v = mesh->regionV;
  const float w = mesh->regionU2 - u, h = mesh->regionV2 - v;
  uvs->resize(regionUVs.size());
  for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
    const float a = regionUVs[i], b = regionUVs[i + 1];
    // In a rotated region the axes swap: b runs along u, and a runs backwards along v, from v + h
    // at 0 to v at 1.
    if (mesh->regionRotate) {
      (*uvs)[i] = u + b * w;
      (*uvs)[i + 1] = v + h - a * h;
    } else {
      (*uvs)[i] = u + a * w;
      (*uvs)[i + 1] = v + b * h;
    }
  }
}
