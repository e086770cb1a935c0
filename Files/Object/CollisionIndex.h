#pragma once
// The spatial index of the collision code: the bounding boxes of the room's instances in one
// two-dimensional R-tree, searched by the collision pass and the queries when the spatial-index
// collision option (game options flag 0x4000000) is on. With the option off the index is never
// made. The tree itself is not built yet: RTree_Create says so once on stderr and answers null,
// so the collision code finds no index and its spatial paths find nothing. Main thread only.
#include <cstdint>
#include <memory>

class CInstance;

// A rectangle of the index: int32 pixels, max corner inclusive.
struct IndexRect {
  int32_t minX;
  int32_t minY;
  int32_t maxX;
  int32_t maxY;
};

// What a search hands each leaf entry whose rectangle overlaps the search's; false ends the whole
// search.
using IndexVisit = bool (*)(CInstance* instance, void* context);

class RTree {
 public:
  virtual ~RTree() = default;
  virtual void Insert(const IndexRect& rect, CInstance* instance) = 0;
  // Takes the instance's entry out; when rect is no longer the stored one, the whole tree is
  // searched for it.
  virtual void Remove(const IndexRect& rect, CInstance* instance) = 0;
  // Every entry overlapping rect (inclusive edges); returns the number of entries visited.
  virtual int Search(const IndexRect& rect, IndexVisit visit, void* context) = 0;
  // Every entry whose rectangle the segment crosses.
  virtual int SearchSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, IndexVisit visit, void* context) = 0;
  // The level of the root node (0 while the root is a leaf).
  virtual int32_t RootLevel() const = 0;
};

// Nodes per allocation chunk of the collision code's tree.
constexpr int kRTreeChunkNodes = 1024;

// A new empty tree; null while the index is not built (said once on stderr).
std::unique_ptr<RTree> RTree_Create(int chunkNodes);

// Puts index in place of the collision code's present one (null: none), which is destroyed; the
// instances already in the room are the caller's to insert. Tests install a plain index so.
void Collision_SetIndex(std::unique_ptr<RTree> index);
