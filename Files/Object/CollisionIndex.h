#pragma once
// The spatial index of the collision code: the bounding boxes of the room's instances in one
// two-dimensional R-tree, searched by the collision pass and the queries when the spatial-index
// collision option (game options flag 0x4000000) is on. With the option off the index is never
// made. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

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

// Guttman's R-tree with the quadratic split: at most 6 and at least 2 entries a node, nodes taken
// from chunks that are kept until the tree goes, so a move (a removal and an insertion) allocates
// nothing once freed nodes exist. Underfull nodes are re-inserted whole at their level.
class CRTree final : public RTree {
 public:
  static constexpr int kMaxEntries = 6;
  static constexpr int kMinEntries = 2;

  struct Node;
  struct Entry {
    IndexRect rect;
    Node* child;      // internal nodes
    CInstance* data;  // leaves
  };
  struct Node {
    int32_t count;
    int32_t level;  // 0 for a leaf; -1 while freshly taken
    Entry entries[kMaxEntries];
  };

  explicit CRTree(int chunkNodes);
  ~CRTree() override;
  CRTree(const CRTree&) = delete;
  CRTree& operator=(const CRTree&) = delete;

  void Insert(const IndexRect& rect, CInstance* instance) override;
  void Remove(const IndexRect& rect, CInstance* instance) override;
  int Search(const IndexRect& rect, IndexVisit visit, void* context) override;
  int SearchSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, IndexVisit visit, void* context) override;
  int32_t RootLevel() const override { return m_root->level; }

  const Node* Root() const { return m_root; }
  // Chunks allocated so far (each of chunkNodes nodes).
  size_t ChunkCount() const { return m_chunks.size(); }

 private:
  Node* Take();
  void Free(Node* node);
  void InsertAt(const Entry& entry, int32_t level);
  bool InsertInto(Node* node, const Entry& entry, int32_t level, Node** sibling);
  bool AddEntry(Node* node, const Entry& entry, Node** sibling);
  void Split(Node* node, const Entry& extra, Node** sibling);
  bool RemoveFrom(Node* node, const IndexRect& rect, const CInstance* instance);
  bool RemoveEntry(const IndexRect& rect, CInstance* instance);

  int m_chunkNodes;
  std::vector<std::unique_ptr<Node[]>> m_chunks;
  int m_used = 0;
  Node* m_free = nullptr;
  Node* m_root = nullptr;
  // Nodes left underfull by the removal under way; kept between removals so none allocates.
  std::vector<Node*> m_reinsert;
};

// Nodes per allocation chunk of the collision code's tree.
constexpr int kRTreeChunkNodes = 1024;

// A new empty tree.
std::unique_ptr<RTree> RTree_Create(int chunkNodes);

// Puts index in place of the collision code's present one (null: none), which is destroyed; the
// instances already in the room are the caller's to insert. Tests install a plain index so.
void Collision_SetIndex(std::unique_ptr<RTree> index);
