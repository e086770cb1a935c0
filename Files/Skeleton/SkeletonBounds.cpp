/*
 * Computes world-space vertices for attachments and runs hit tests against bounding-box polygons.
 * SkeletonBounds_Update takes a snapshot, so it must follow Skeleton_UpdateWorldTransform and be
 * repeated whenever the pose or attachments change. It fills two parallel arrays whose first count
 * entries are live, and the point and segment queries read just those.
 */
#include "Files/Skeleton/SkeletonBounds.h"

#include <algorithm>

namespace {

// Takes the limits in either order, since edges may run in either direction, and includes both
// ends.
bool Between(float v, float a, float b) { return (v >= a && v <= b) || (v >= b && v <= a); }

void Transform(const std::vector<float>& local, const Bone* bone, float x, float y, std::vector<float>* out) {
  out->resize(local.size());
  for (size_t i = 0; i + 1 < local.size(); i += 2) {
    const float vx = local[i], vy = local[i + 1];
    (*out)[i] = vx * bone->m00 + vy * bone->m01 + x + bone->worldX;
    (*out)[i + 1] = vx * bone->m10 + vy * bone->m11 + y + bone->worldY;
  }
}

}  // namespace

void Attachment_ComputeWorldVertices(const Attachment* attachment, float x, float y, const Slot* slot,
                                     std::vector<float>* out) {
  switch (attachment->type) {
    case ATTACHMENT_BOUNDING_BOX:
      Transform(static_cast<const BoundingBoxAttachment*>(attachment)->vertices, slot->bone, x, y, out);
      return;
    case ATTACHMENT_MESH: {
      const auto* const mesh = static_cast<const MeshAttachment*>(attachment);
      // Here deform values are whole positions that replace the mesh's own, used only when the
      // counts agree. For a skinned mesh they are offsets added to each influence.
      Transform(slot->deform.size() == mesh->vertices.size() ? slot->deform : mesh->vertices, slot->bone, x, y, out);
      return;
    }
    case ATTACHMENT_SKINNED_MESH: {
      const auto* const mesh = static_cast<const SkinnedMeshAttachment*>(attachment);
      const auto& bones = slot->bone->skeleton->bones;
      const bool deformed = !slot->deform.empty();
      out->clear();
      // Three cursors move at different rates. In bones, each vertex is a count followed by that
      // many bone indices: 2, 0, 3, 1, 0 means one vertex on bones 0 and 3, then one on bone 0.
      // Each influence takes three weights and two deform values, so that second vertex starts at
      // w = 6 and f = 4.
      size_t b = 0, w = 0, f = 0;
      while (b < mesh->bones.size()) {
        const int32_t n = mesh->bones[b++];
        float wx = 0, wy = 0;
        for (int32_t k = 0; k < n; ++k, w += 3) {
          const Bone* const bone = bones[mesh->bones[b++]].get();
          float vx = mesh->weights[w], vy = mesh->weights[w + 1];
          const float weight = mesh->weights[w + 2];
          if (deformed && f + 1 < slot->deform.size()) {
            vx += slot->deform[f];
            vy += slot->deform[f + 1];
          }
          f += 2;
          wx += (vx * bone->m00 + vy * bone->m01 + bone->worldX) * weight;
          wy += (vx * bone->m10 + vy * bone->m11 + bone->worldY) * weight;
        }
        // The offset is added after the weighted sum, so it applies once however many bones share
        // the vertex.
        out->push_back(wx + x);
        out->push_back(wy + y);
      }
      return;
    }
    default:
      out->clear();
      return;
  }
}

SkeletonBounds* SkeletonBounds_Create() { return new SkeletonBounds; }
void SkeletonBounds_Free(SkeletonBounds* bounds) { delete bounds; }

void SkeletonBounds_Update(SkeletonBounds* bounds, const Skeleton* skeleton, bool updateBox) {
  const size_t slots = skeleton->slots.size();
  // The arrays only grow, so entries beyond count can be left over from an earlier update.
  if (bounds->polygons.size() < slots) {
    bounds->polygons.resize(slots);
    bounds->boundingBoxes.resize(slots, nullptr);
  }
  // Starts inside out so that the first vertex replaces all four limits. With updateBox off, or no
  // vertices, min stays above max.
  bounds->minX = bounds->minY = 2147483648.0f;
  bounds->maxX = bounds->maxY = -2147483648.0f;
  bounds->count = 0;
  for (const auto& slot : skeleton->slots) {
    const Attachment* const attachment = slot->attachment;
    if (attachment == nullptr || attachment->type != ATTACHMENT_BOUNDING_BOX) continue;
    // Indexed by count, not by slot, so slots without a bounding box leave no gaps.
    bounds->boundingBoxes[bounds->count] = static_cast<const BoundingBoxAttachment*>(attachment);
    std::vector<float>& polygon = bounds->polygons[bounds->count];
    Attachment_ComputeWorldVertices(attachment, skeleton->x, skeleton->y, slot.get(), &polygon);
    if (updateBox) {
      for (size_t i = 0; i + 1 < polygon.size(); i += 2) {
        bounds->minX = std::min(bounds->minX, polygon[i]);
        bounds->minY = std::min(bounds->minY, polygon[i + 1]);
        bounds->maxX = std::max(bounds->maxX, polygon[i]);
        bounds->maxY = std::max(bounds->maxY, polygon[i + 1]);
      }
    }
    ++bounds->count;
  }
}

bool SkeletonBounds_PolygonContains(const std::vector<float>& p, float x, float y) {
  // Drops an unpaired last value: 7 floats count as 6.
  const size_t n = p.size() & ~size_t{1};
  if (n == 0) return false;
  bool inside = false;
  for (size_t i = 0, prev = n - 2; i < n; prev = i, i += 2) {
    const float vx = p[i], vy = p[i + 1], px = p[prev], py = p[prev + 1];
    // One end must be below y and the other at or above it. A corner exactly at y is thus not
    // counted twice, level edges are skipped and the divisor is never 0.
    if ((vy < y && py >= y) || (py < y && vy >= y)) {
      // Counts edges crossed to the left of the point; an odd number means inside. For a square
      // from 0 to 4, point (2, 2) passes one edge and (5, 2) passes two.
      if (vx + (y - vy) / (py - vy) * (px - vx) < x) inside = !inside;
    }
  }
  return inside;
}

// Tests for a crossing with the outline, so a segment lying wholly inside gives false.
bool SkeletonBounds_PolygonIntersects(const std::vector<float>& p, float x1, float y1, float x2, float y2) {
  const size_t n = p.size() & ~size_t{1};
  if (n == 0) return false;
  const float det1 = x1 * y2 - y1 * x2, w12 = x1 - x2, h12 = y1 - y2;
  // Starting from the last vertex includes the edge that closes the polygon.
  float x3 = p[n - 2], y3 = p[n - 1];
  for (size_t i = 0; i < n; i += 2) {
    const float x4 = p[i], y4 = p[i + 1];
    const float det2 = x3 * y4 - y3 * x4, w34 = x3 - x4, h34 = y3 - y4;
    const float det3 = w12 * h34 - h12 * w34;
    // Zero means the two lines are parallel and have no single meeting point.
    if (det3 != 0) {
      const float x = (det1 * w34 - w12 * det2) / det3;
      const float y = (det1 * h34 - h12 * det2) / det3;
      // The point lies on both infinite lines; it counts only if it also falls within both
      // segments.
      if (Between(x, x3, x4) && Between(x, x1, x2) && Between(y, y3, y4) && Between(y, y1, y2)) return true;
    }
    x3 = x4;
    y3 = y4;
  }
  return false;
}

// Where polygons overlap, the first in slot order wins, whatever the draw order.
const BoundingBoxAttachment* SkeletonBounds_ContainsPoint(const SkeletonBounds* bounds, float x, float y) {
  for (int32_t i = 0; i < bounds->count; ++i) {
    if (SkeletonBounds_PolygonContains(bounds->polygons[i], x, y)) return bounds->boundingBoxes[i];
  }
  return nullptr;
}

const BoundingBoxAttachment* SkeletonBounds_IntersectsSegment(const SkeletonBounds* bounds, float x1, float y1,
                                                              float x2, float y2) {
  for (int32_t i = 0; i < bounds->count; ++i) {
    if (SkeletonBounds_PolygonIntersects(bounds->polygons[i], x1, y1, x2, y2)) return bounds->boundingBoxes[i];
  }
  return nullptr;
}
