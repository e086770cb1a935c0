#pragma once
// World placement of attachments and the bounding polygons of a posed skeleton: the world
// vertices each attachment kind draws or collides with, and the polygons of its bounding-box
// attachments with their axis-aligned box.
#include <cstdint>
#include <vector>

#include "Files/Skeleton/Extension.h"
#include "Files/Skeleton/Skeleton.h"

struct SkeletonBounds : ExtensionAllocated {
  std::vector<const BoundingBoxAttachment*> boundingBoxes;  // one per polygon in use
  std::vector<std::vector<float>> polygons;                 // world x, y pairs, reused between updates
  int32_t count = 0;
  float minX = 2147483648.0f, minY = 2147483648.0f, maxX = -2147483648.0f, maxY = -2147483648.0f;
};

// World corners 1 to 4 of a region on its slot's bone (8 floats), offset by (x, y). Inline, so a
// caller that writes the corners straight out keeps them in registers.
inline void RegionAttachment_ComputeWorldVertices(const RegionAttachment* r, float x, float y, const Bone* bone,
                                                  float* out) {
  for (int i = 0; i < 8; i += 2) {
    const float ox = r->offset[i], oy = r->offset[i + 1];
    out[i] = ox * bone->m00 + oy * bone->m01 + x + bone->worldX;
    out[i + 1] = ox * bone->m10 + oy * bone->m11 + y + bone->worldY;
  }
}
// World x, y pairs of a mesh (its deform values when the slot has a full set), a skinned mesh or
// a bounding box; out is resized to one pair per vertex.
void Attachment_ComputeWorldVertices(const Attachment* attachment, float x, float y, const Slot* slot,
                                     std::vector<float>* out);

SkeletonBounds* SkeletonBounds_Create();
void SkeletonBounds_Free(SkeletonBounds* bounds);
void SkeletonBounds_Update(SkeletonBounds* bounds, const Skeleton* skeleton, bool updateBox);
// Even-odd rule; a point on a right edge counts, one on a left edge does not.
bool SkeletonBounds_PolygonContains(const std::vector<float>& polygon, float x, float y);
// Whether an edge of the polygon crosses the segment (a parallel edge never does).
bool SkeletonBounds_PolygonIntersects(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);
// The first bounding box whose polygon contains the point or meets the segment, or null.
const BoundingBoxAttachment* SkeletonBounds_ContainsPoint(const SkeletonBounds* bounds, float x, float y);
const BoundingBoxAttachment* SkeletonBounds_IntersectsSegment(const SkeletonBounds* bounds, float x1, float y1,
                                                              float x2, float y2);
