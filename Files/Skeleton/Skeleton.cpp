/*
 * Builds a posable skeleton from shared SkeletonData and turns its local pose into world
 * transforms. Skeleton_Create makes bones and slots in the data's order, so an index means the
 * same in both, and then sorts the bones into update groups. Skeleton_UpdateWorldTransform walks
 * those groups and solves one IK constraint between each pair of neighbours. The solvers write
 * only rotationIK, which leaves the animated rotation untouched. The skeleton owns its bones,
 * slots and constraints, but only borrows the data, skins and attachments, which must outlive it.
 */
#include "Files/Skeleton/Skeleton.h"

#include <cmath>

#include "Files/Skeleton/SkeletonModuleState.h"

SkeletonModuleState g_skeletonModule;

namespace {

constexpr float kDegRad = 0.017453292f;
constexpr float kRadDeg = 57.295776f;

// The matrix is mirrored once when exactly one of the flips (y measured against y-down) is set.
bool Mirrored(const Bone* bone) {
  return (bone->worldFlipX != 0) != ((bone->worldFlipY != 0) != g_skeletonModule.yDown);
}

// Takes off or adds a single turn, which suffices for inputs within 540 degrees of zero: 270
// becomes -90.
float WrapOnce(float r) {
  if (r > 180) return r - 360;
  if (r < -180) return r + 360;
  return r;
}

// Points the bone at the target by turning the world direction into a local angle. The parent's
// world rotation and the bone's world position must already be computed. The mix then blends from
// the posed rotation: from 10 towards 50 at 0.5 gives 30.
void IkOneBone(Bone* bone, float tx, float ty, float alpha) {
  const float parentRotation =
      bone->data->inheritRotation != 0 && bone->parent != nullptr ? bone->parent->worldRotation : 0;
  float angle = std::atan2(ty - bone->worldY, tx - bone->worldX) * kRadDeg;
  // In a mirrored space a positive local rotation turns the other way in the world.
  if (Mirrored(bone)) angle = -angle;
  angle -= parentRotation;
  bone->rotationIK = bone->rotation + (angle - bone->rotation) * alpha;
}

// Solves a two-segment chain as a triangle whose sides are the two bone lengths and the distance
// to the target. It works in the parent bone's surrounding space, then converts both angles to
// local rotations and blends them by alpha.
void IkTwoBones(Bone* parent, Bone* child, float tx, float ty, int32_t bend, float alpha) {
  const float childRotation = child->rotation, parentRotation = parent->rotation;
  if (alpha == 0) {
    child->rotationIK = childRotation;
    parent->rotationIK = parentRotation;
    return;
  }
  if (Bone* const grand = parent->parent) {
    float lx, ly;
    Bone_WorldToLocal(grand, tx, ty, &lx, &ly);
    // The target is now relative to the parent bone's origin. Multiplying by the scale puts it in
    // the same units as len1 and len2, which include world scale.
    tx = (lx - parent->x) * grand->worldScaleX;
    ty = (ly - parent->y) * grand->worldScaleY;
  } else {
    tx -= parent->x;
    ty -= parent->y;
  }
  float px = child->x, py = child->y;
  // The child may hang below bones in between. Its origin is then carried through world space into
  // the parent bone's own space, as if attached there directly.
  if (child->parent != parent) {
    float wx, wy;
    Bone_LocalToWorld(child->parent, child->x, child->y, &wx, &wy);
    Bone_WorldToLocal(parent, wx, wy, &px, &py);
  }
  const float cx = px * parent->worldScaleX, cy = py * parent->worldScaleY;
  // The angle by which the child's origin lies off the parent bone's x axis; 0 when it sits on the
  // axis. It is taken out of the parent's angle and put back into the child's.
  const float offset = std::atan2(cy, cx);
  const float len1 = std::sqrt(cx * cx + cy * cy), len2 = child->data->length * child->worldScaleX;
  const float denominator = 2 * len1 * len2;
  // With a segment of almost no length there is no triangle and the division below would blow up.
  // Only the child is turned towards the target; the parent bone keeps the rotationIK it had.
  if (denominator < 0.0001f) {
    child->rotationIK = childRotation + (std::atan2(ty, tx) * kRadDeg - parentRotation - childRotation) * alpha;
    return;
  }
  // Law of cosines for the bend at the joint. Lengths 3 and 4 with the target 5 away give (25 - 9
  // - 16) / 24 = 0, a right angle.
  float cosine = (tx * tx + ty * ty - len1 * len1 - len2 * len2) / denominator;
  // A target out of reach leaves the range of acos: at distance 10 the same bones give 3.125,
  // clamped to 1, a straight chain.
  cosine = cosine < -1 ? -1 : cosine > 1 ? 1 : cosine;
  // The sign of bend selects which of the two mirror-image solutions is used.
  const float childAngle = std::acos(cosine) * static_cast<float>(bend);
  const float adjacent = len1 + len2 * cosine, opposite = len2 * std::sin(childAngle);
  // Direction to the target minus the angle the bent child adds. For lengths 3 and 4, a
  // right-angle bend and a target at (5, 0), this is atan2(-20, 15), about -53 degrees.
  const float parentAngle = std::atan2(ty * adjacent - tx * opposite, tx * adjacent + ty * opposite);
  float r = WrapOnce((parentAngle - offset) * kRadDeg - parentRotation);
  parent->rotationIK = parentRotation + r * alpha;
  r = WrapOnce((childAngle + offset) * kRadDeg - childRotation);
  // The two world rotations cancel for a direct child; otherwise they take out what the bones in
  // between add.
  child->rotationIK = childRotation + (r + parent->worldRotation - child->parent->worldRotation) * alpha;
}

// Sorts bones into one list more than there are constraints. A bone on or below chain j goes into
// list j, to be placed before the solve, and into list j + 1, to be placed again after it. Bones
// under no chain go into list 0 alone. Bones are visited in skeleton order, so each list keeps
// that order.
void UpdateCache(Skeleton* s) {
  const size_t ikCount = s->ikConstraints.size();
  s->boneCache.assign(ikCount + 1, {});
  for (const auto& bone : s->bones) {
    bool placed = false;
    // Climbs from the bone towards the root, so the nearest ancestor on a chain decides the list.
    // If several chains share that ancestor, the first constraint wins.
    for (Bone* walk = bone.get(); walk != nullptr && !placed; walk = walk->parent) {
      for (size_t j = 0; j < ikCount && !placed; ++j) {
        const auto& chain = s->ikConstraints[j]->bones;
        if (chain.empty()) continue;
        // Follows parents from the chain's last bone to its first, so bones lying between the two
        // count as part of the chain.
        for (Bone* up = chain.back();; up = up->parent) {
          if (up == walk) {
            s->boneCache[j].push_back(bone.get());
            s->boneCache[j + 1].push_back(bone.get());
            placed = true;
            break;
          }
          if (up == chain.front() || up->parent == nullptr) break;
        }
      }
    }
    if (!placed) s->boneCache[0].push_back(bone.get());
  }
}

}  // namespace

void Skeleton_SetYDown(bool on) { g_skeletonModule.yDown = on; }
bool Skeleton_YDown() { return g_skeletonModule.yDown; }

Skeleton* Skeleton_Create(const SkeletonData* data) {
  if (data == nullptr) return nullptr;
  auto* const s = new Skeleton;
  s->data = data;
  for (const auto& boneData : data->bones) {
    auto bone = std::make_unique<Bone>();
    bone->data = boneData.get();
    bone->skeleton = s;
    // Only bones already made are searched, so the data must list a parent before its children; a
    // bone whose parent is not found is treated as a root.
    for (size_t i = 0; i < s->bones.size() && boneData->parent != nullptr; ++i) {
      if (data->bones[i].get() == boneData->parent) bone->parent = s->bones[i].get();
    }
    bone->x = boneData->x;
    bone->y = boneData->y;
    bone->rotation = bone->rotationIK = boneData->rotation;
    bone->scaleX = boneData->scaleX;
    bone->scaleY = boneData->scaleY;
    bone->flipX = boneData->flipX;
    bone->flipY = boneData->flipY;
    s->bones.push_back(std::move(bone));
  }
  s->root = s->bones.empty() ? nullptr : s->bones[0].get();
  for (const auto& slotData : data->slots) {
    auto slot = std::make_unique<Slot>();
    slot->data = slotData.get();
    for (size_t i = 0; i < data->bones.size(); ++i) {
      if (data->bones[i].get() == slotData->boneData) slot->bone = s->bones[i].get();
    }
    s->drawOrder.push_back(slot.get());
    s->slots.push_back(std::move(slot));
  }
  for (const auto& ikData : data->ikConstraints) {
    auto ik = std::make_unique<IkConstraint>();
    ik->data = ikData.get();
    for (const BoneData* b : ikData->bones) {
      if (Bone* const found = Skeleton_FindBone(s, b->name.c_str())) ik->bones.push_back(found);
    }
    ik->target = ikData->target != nullptr ? Skeleton_FindBone(s, ikData->target->name.c_str()) : nullptr;
    ik->bendDirection = ikData->bendDirection;
    ik->mix = ikData->mix;
    s->ikConstraints.push_back(std::move(ik));
  }
  // Needs the finished bones and constraints, as the lists hold pointers to the bones.
  UpdateCache(s);
  Skeleton_SetSlotsToSetupPose(s);
  return s;
}

void Skeleton_Free(Skeleton* skeleton) { delete skeleton; }

namespace {

// One bone's world transform from its parent's (inlined into the skeleton's pass over its bones).
[[gnu::always_inline]] inline void WorldTransform(Bone* bone) {
  const Skeleton* const s = bone->skeleton;
  if (const Bone* const parent = bone->parent) {
    bone->worldX = parent->m00 * bone->x + parent->m01 * bone->y + parent->worldX;
    bone->worldY = parent->m10 * bone->x + parent->m11 * bone->y + parent->worldY;
    // Affects only the bone's own scale; its position above has already gone through the parent's
    // scaled matrix.
    if (bone->data->inheritScale != 0) {
      bone->worldScaleX = parent->worldScaleX * bone->scaleX;
      bone->worldScaleY = parent->worldScaleY * bone->scaleY;
    } else {
      bone->worldScaleX = bone->scaleX;
      bone->worldScaleY = bone->scaleY;
    }
    bone->worldRotation =
        bone->data->inheritRotation != 0 ? parent->worldRotation + bone->rotationIK : bone->rotationIK;
    // Flips cancel in pairs: a flipped bone under a flipped parent is unflipped, 1 ^ 1 = 0.
    bone->worldFlipX = parent->worldFlipX ^ bone->flipX;
    bone->worldFlipY = parent->worldFlipY ^ bone->flipY;
  } else {
    // The skeleton's own x and y are not included here; whoever needs final positions adds them,
    // as SkeletonBounds_Update does.
    bone->worldX = s->flipX != 0 ? -bone->x : bone->x;
    // y is negated when exactly one of flipY and the y-down switch is set; both together cancel.
    bone->worldY = (s->flipY != 0) == g_skeletonModule.yDown ? bone->y : -bone->y;
    bone->worldScaleX = bone->scaleX;
    bone->worldScaleY = bone->scaleY;
    bone->worldRotation = bone->rotationIK;
    bone->worldFlipX = s->flipX ^ bone->flipX;
    bone->worldFlipY = s->flipY ^ bone->flipY;
  }
  // The columns are the bone's x and y axes in the world. At 90 degrees, scale 1, no flips and y
  // up, they are (0, 1) and (-1, 0).
  const float c = std::cos(bone->worldRotation * kDegRad), sn = std::sin(bone->worldRotation * kDegRad);
  if (bone->worldFlipX != 0) {
    bone->m00 = -c * bone->worldScaleX;
    bone->m01 = sn * bone->worldScaleY;
  } else {
    bone->m00 = c * bone->worldScaleX;
    bone->m01 = -sn * bone->worldScaleY;
  }
  if ((bone->worldFlipY != 0) != g_skeletonModule.yDown) {
    bone->m10 = -sn * bone->worldScaleX;
    bone->m11 = -c * bone->worldScaleY;
  } else {
    bone->m10 = sn * bone->worldScaleX;
    bone->m11 = c * bone->worldScaleY;
  }
}

}  // namespace

void Bone_WorldToLocal(const Bone* bone, float wx, float wy, float* lx, float* ly) {
  const float dx = wx - bone->worldX, dy = wy - bone->worldY;
  float a = bone->m00, d = bone->m11;
  if (Mirrored(bone)) {
    a = -a;
    d = -d;
  }
  const float det = a * d - bone->m01 * bone->m10;
  const float inverse = det != 0 ? 1 / det : 0;  // a bone scaled to nothing maps everything to its origin
  *lx = dx * a * inverse - dy * bone->m01 * inverse;
  *ly = dy * d * inverse - dx * bone->m10 * inverse;
}

void Bone_LocalToWorld(const Bone* bone, float lx, float ly, float* wx, float* wy) {
  *wx = lx * bone->m00 + ly * bone->m01 + bone->worldX;
  *wy = lx * bone->m10 + ly * bone->m11 + bone->worldY;
}

// The chain's length picks the solver; other lengths, or no target, change nothing. The target
// counts at the world position it holds at this moment.
void IkConstraint_Apply(IkConstraint* ik) {
  if (ik->target == nullptr) return;
  if (ik->bones.size() == 1) {
    IkOneBone(ik->bones[0], ik->target->worldX, ik->target->worldY, ik->mix);
  } else if (ik->bones.size() == 2 && ik->bones[1]->parent != nullptr) {
    IkTwoBones(ik->bones[0], ik->bones[1], ik->target->worldX, ik->target->worldY, ik->bendDirection, ik->mix);
  }
}

void Skeleton_UpdateWorldTransform(Skeleton* s) {
  // Relies on at least one list being present, which UpdateCache guarantees even without
  // constraints; an empty cache would wrap the index.
  const size_t last = s->boneCache.size() - 1;
  if (last == 0) {
    // Without constraints the one list is every bone in order, parents first: one pass over
    // the bones themselves does it.
    for (const auto& bone : s->bones) {
      bone->rotationIK = bone->rotation;
      WorldTransform(bone.get());
    }
    return;
  }
  // Starts afresh from the pose, or the last update's solution would carry over into this one.
  for (auto& bone : s->bones) bone->rotationIK = bone->rotation;
  for (size_t i = 0; i <= last; ++i) {
    for (Bone* bone : s->boneCache[i]) WorldTransform(bone);
    // The solver reads the transforms just made from list i; its new rotations reach the matrices
    // when list i + 1 is processed.
    if (i < last) IkConstraint_Apply(s->ikConstraints[i].get());
  }
}

// Restores slot order, colours and attachments but leaves the bones alone. Attachments are looked
// up through the current skin first, so the skin should be chosen beforehand.
void Skeleton_SetSlotsToSetupPose(Skeleton* s) {
  s->drawOrder.clear();
  for (size_t i = 0; i < s->slots.size(); ++i) {
    Slot* const slot = s->slots[i].get();
    s->drawOrder.push_back(slot);
    slot->r = slot->data->r;
    slot->g = slot->data->g;
    slot->b = slot->data->b;
    slot->a = slot->data->a;
    Slot_SetAttachment(slot, slot->data->hasAttachment ? Skeleton_GetAttachment(s, static_cast<int32_t>(i),
                                                                                slot->data->attachmentName.c_str())
                                                       : nullptr);
  }
}

Bone* Skeleton_FindBone(const Skeleton* s, const char* name) {
  for (const auto& bone : s->bones) {
    // The null test comes first because comparing a string with a null pointer is undefined.
    if (name != nullptr && bone->data->name == name) return bone.get();
  }
  return nullptr;
}

Slot* Skeleton_FindSlot(const Skeleton* s, const char* name) {
  const int32_t index = Skeleton_FindSlotIndex(s, name);
  return index >= 0 ? s->slots[index].get() : nullptr;
}

int32_t Skeleton_FindSlotIndex(const Skeleton* s, const char* name) {
  for (size_t i = 0; name != nullptr && i < s->slots.size(); ++i) {
    if (s->slots[i]->data->name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

Attachment* Skeleton_GetAttachment(const Skeleton* s, int32_t slotIndex, const char* name) {
  if (slotIndex < 0) return nullptr;
  if (s->skin != nullptr) {
    if (Attachment* const found = s->skin->GetAttachment(slotIndex, name)) return found;
  }
  return s->data->defaultSkin != nullptr ? s->data->defaultSkin->GetAttachment(slotIndex, name) : nullptr;
}

// Moves the slots over to the new skin. With a skin already set, only slots still showing one of
// its attachments are changed; without one, each slot's setup attachment is looked up. A slot
// keeps its attachment if the new skin has no match, and a null skin changes no slot.
void Skeleton_SetSkin(Skeleton* s, const Skin* skin) {
  if (skin != nullptr) {
    if (s->skin != nullptr) {
      for (const SkinEntry& entry : s->skin->entries) {
        if (entry.slotIndex < 0 || entry.slotIndex >= static_cast<int32_t>(s->slots.size())) continue;
        Slot* const slot = s->slots[entry.slotIndex].get();
        if (slot->attachment != entry.attachment.get()) continue;
        if (Attachment* const now = skin->GetAttachment(entry.slotIndex, entry.name.c_str())) {
          Slot_SetAttachment(slot, now);
        }
      }
    } else {
      for (size_t i = 0; i < s->slots.size(); ++i) {
        const SlotData* const data = s->slots[i]->data;
        if (!data->hasAttachment) continue;
        if (Attachment* const now = skin->GetAttachment(static_cast<int32_t>(i), data->attachmentName.c_str())) {
          Slot_SetAttachment(s->slots[i].get(), now);
        }
      }
    }
  }
  // Set last, because the loop above still needs the old skin's entries.
  s->skin = skin;
}

bool Skeleton_SetSkinByName(Skeleton* s, const char* name) {
  if (name == nullptr) {
    s->skin = nullptr;
    return true;
  }
  const Skin* const skin = SkeletonData_FindSkin(s->data, name);
  if (skin == nullptr) return false;
  Skeleton_SetSkin(s, skin);
  return true;
}

void Slot_SetAttachment(Slot* slot, Attachment* attachment) {
  slot->attachment = attachment;
  // Deform values fit only the mesh they were written for. Setting the same attachment again also
  // drops them and restarts its time.
  slot->deform.clear();
  slot->attachmentTime = slot->bone != nullptr ? slot->bone->skeleton->time : 0;
}
