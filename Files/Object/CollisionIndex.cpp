/*
 * Keeps instances' rectangles in a tree of bounding boxes, so that a search can skip whole
 * branches it does not touch. An insertion goes down from the root by least growth, and a full
 * node splits, which can pass a new sibling up as far as a new root. A removal goes down by
 * overlap, collects nodes left with too few entries, feeds their contents back through the
 * insertion path and then shortens the root. Emptied nodes return to a free list.
 */
#include "Files/Object/CollisionIndex.h"

#include <algorithm>
#include <cmath>

namespace {

using Node = CRTree::Node;
using Entry = CRTree::Entry;

// Areas are single precision, so a one-pixel box (max == min) has area 0.
float Area(const IndexRect& r) {
  return static_cast<float>(static_cast<int64_t>(r.maxX) - r.minX) *
         static_cast<float>(static_cast<int64_t>(r.maxY) - r.minY);
}

IndexRect Cover(const IndexRect& a, const IndexRect& b) {
  return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

// Reads entry 0 unconditionally, so the node must hold at least one entry.
IndexRect NodeCover(const Node* node) {
  IndexRect cover = node->entries[0].rect;
  for (int i = 1; i < node->count; ++i) cover = Cover(cover, node->entries[i].rect);
  return cover;
}

bool Overlaps(const IndexRect& a, const IndexRect& b) {
  return a.maxX >= b.minX && b.maxX >= a.minX && a.maxY >= b.minY && b.maxY >= a.minY;
}

// The entry of node whose rectangle grows least to cover rect; ties go to the smaller area, then
// to the first.
int ChooseEntry(const Node* node, const IndexRect& rect) {
  int best = 0;
  float bestGrowth = 0.0f;
  float bestArea = 0.0f;
  for (int i = 0; i < node->count; ++i) {
    const float area = Area(node->entries[i].rect);
    const float growth = Area(Cover(node->entries[i].rect, rect)) - area;
    if (i == 0 || growth < bestGrowth || (growth == bestGrowth && area < bestArea)) {
      best = i;
      bestGrowth = growth;
      bestArea = area;
    }
  }
  return best;
}

// One record is shared by all recursion levels of a search, so a visit that returns false ends the
// callers' loops too.
struct SearchWalk {
  IndexVisit visit;
  void* context;
  int count = 0;
  bool stopped = false;
};

// The loop holds references into live nodes, so the visit must not insert into the tree or remove
// from it.
void SearchNode(const Node* node, const IndexRect& rect, SearchWalk& walk) {
  for (int i = 0; i < node->count && !walk.stopped; ++i) {
    const Entry& entry = node->entries[i];
    if (!Overlaps(entry.rect, rect)) continue;
    if (node->level > 0) {
      SearchNode(entry.child, rect, walk);
    } else {
      ++walk.count;
      if (!walk.visit(entry.data, walk.context)) walk.stopped = true;
    }
  }
}

// A segment from its left end: start (xs, ys), dx >= 0.
struct Segment {
  float xs;
  float ys;
  float dx;
  float dy;
};

// Whether the segment may cross r: the x span first, then the y of the segment clipped to r's
// columns. A conservative test: the shape tests decide.
bool SegmentMayCross(const Segment& s, const IndexRect& r) {
  const float minX = static_cast<float>(r.minX);
  const float maxX = static_cast<float>(r.maxX);
  const float minY = static_cast<float>(r.minY);
  const float maxY = static_cast<float>(r.maxY);
  // The max pixel is inclusive, so the far edge lies at max + 1: with maxX = 9, a segment starting
  // at x = 10 misses.
  if (s.xs >= maxX + 1.0f || minX > s.xs + s.dx || maxY + 1.0f <= std::min(s.ys, s.ys + s.dy)) return false;
  // Either clip is only taken when the segment spans the edge, so dx is not 0 there.
  const float ya = s.xs < minX ? s.ys + s.dy * (minX - s.xs) / s.dx : s.ys;
  // A segment from (0, 0) to (10, 10) against columns 4 to 6 gives ya = 4 and yb = 6; with rows 0
  // to 2 both are at least 3, so it is rejected below.
  const float yb = s.xs + s.dx > maxX ? s.ys + s.dy * (maxX - s.xs) / s.dx : s.ys + s.dy;
  if (minY > std::max(s.ys, s.ys + s.dy)) return false;
  if (ya < minY && yb < minY) return false;
  if (ya >= maxY + 1.0f && yb >= maxY + 1.0f) return false;
  return true;
}

void SearchSegmentNode(const Node* node, const Segment& segment, SearchWalk& walk) {
  for (int i = 0; i < node->count && !walk.stopped; ++i) {
    const Entry& entry = node->entries[i];
    if (!SegmentMayCross(segment, entry.rect)) continue;
    if (node->level > 0) {
      SearchSegmentNode(entry.child, segment, walk);
    } else {
      ++walk.count;
      if (!walk.visit(entry.data, walk.context)) walk.stopped = true;
    }
  }
}

}  // namespace

CRTree::CRTree(int chunkNodes) : m_chunkNodes(std::max(1, chunkNodes)) {
  m_root = Take();
  m_root->level = 0;
  // Room for the underfull nodes of one removal: one a level, and trees stay shallow.
  m_reinsert.reserve(32);
}

CRTree::~CRTree() = default;

// Prefers a freed node, then the next unused one of the last chunk. Old entries are not cleared,
// and the caller must set the level.
CRTree::Node* CRTree::Take() {
  Node* node = m_free;
  if (node != nullptr) {
    m_free = node->entries[0].child;
  } else {
    if (m_chunks.empty() || m_used == m_chunkNodes) {
      m_chunks.push_back(std::make_unique<Node[]>(static_cast<size_t>(m_chunkNodes)));
      m_used = 0;
    }
    node = &m_chunks.back()[static_cast<size_t>(m_used++)];
  }
  node->count = 0;
  node->level = -1;
  return node;
}

// The free list is threaded through entry 0's child, so whatever that entry held must be read out
// before the call.
void CRTree::Free(Node* node) {
  node->count = 0;
  node->entries[0].child = m_free;
  m_free = node;
}

void CRTree::Insert(const IndexRect& rect, CInstance* instance) { InsertAt({rect, nullptr, instance}, 0); }

void CRTree::InsertAt(const Entry& entry, int32_t level) {
  Node* sibling = nullptr;
  if (!InsertInto(m_root, entry, level, &sibling)) return;
  // The old root has split: a new root one level up takes both halves, which keeps all leaves at
  // the same depth.
  Node* const root = Take();
  root->level = m_root->level + 1;
  root->count = 2;
  root->entries[0] = {NodeCover(m_root), m_root, nullptr};
  root->entries[1] = {NodeCover(sibling), sibling, nullptr};
  m_root = root;
}

// Inserts entry into the subtree at node on level; true when node split, with the new node in
// *sibling.
bool CRTree::InsertInto(Node* node, const Entry& entry, int32_t level, Node** sibling) {
  // Level 0 reaches a leaf; a higher level hangs a whole subtree, as re-insertion does, at the
  // height it came from.
  if (node->level <= level) return AddEntry(node, entry, sibling);
  const int i = ChooseEntry(node, entry.rect);
  Node* const child = node->entries[i].child;
  Node* childSibling = nullptr;
  if (!InsertInto(child, entry, level, &childSibling)) {
    node->entries[i].rect = Cover(node->entries[i].rect, entry.rect);
    return false;
  }
  // The split moved entries out of the child, so its cover may have shrunk and is taken afresh.
  // The sibling needs an entry here as well, which can split this node in turn.
  node->entries[i].rect = NodeCover(child);
  return AddEntry(node, {NodeCover(childSibling), childSibling, nullptr}, sibling);
}

bool CRTree::AddEntry(Node* node, const Entry& entry, Node** sibling) {
  if (node->count < kMaxEntries) {
    node->entries[node->count++] = entry;
    return false;
  }
  Split(node, entry, sibling);
  return true;
}

void CRTree::Split(Node* node, const Entry& extra, Node** sibling) {
  constexpr int kAll = kMaxEntries + 1;
  // 7 - 2 = 5: a group this large leaves just the minimum for the other.
  constexpr int kMostInGroup = kAll - kMinEntries;
  Entry all[kAll];
  std::copy(node->entries, node->entries + kMaxEntries, all);
  all[kMaxEntries] = extra;
  IndexRect total = all[0].rect;
  for (int i = 1; i < kAll; ++i) total = Cover(total, all[i].rect);

  // Seeds: the pair that would waste the most area together.
  int seed0 = 0;
  int seed1 = 1;
  // Waste can be negative: two equal boxes of area 100 give 100 - 100 - 100 = -100. Starting below
  // minus the total area lets such a pair still be chosen.
  float worst = -Area(total) - 1.0f;
  for (int i = 0; i < kAll - 1; ++i) {
    for (int j = i + 1; j < kAll; ++j) {
      const float waste = Area(Cover(all[i].rect, all[j].rect)) - Area(all[i].rect) - Area(all[j].rect);
      if (waste > worst) {
        worst = waste;
        seed0 = i;
        seed1 = j;
      }
    }
  }
  int group[kAll];
  std::fill(group, group + kAll, -1);
  int counts[2] = {0, 0};
  IndexRect covers[2];
  float areas[2];
  const auto assign = [&](int entry, int g) {
    covers[g] = counts[g] == 0 ? all[entry].rect : Cover(covers[g], all[entry].rect);
    areas[g] = Area(covers[g]);
    group[entry] = g;
    ++counts[g];
  };
  assign(seed0, 0);
  assign(seed1, 1);
  int left = kAll - 2;
  while (left > 0 && counts[0] < kMostInGroup && counts[1] < kMostInGroup) {
    int chosen = -1;
    int chosenGroup = 0;
    float biggest = -1.0f;
    for (int k = 0; k < kAll; ++k) {
      if (group[k] >= 0) continue;
      const float growth0 = Area(Cover(covers[0], all[k].rect)) - areas[0];
      const float growth1 = Area(Cover(covers[1], all[k].rect)) - areas[1];
      // Growths of 5 and 40 give a diff of 35 in favour of group 0; entries with the strongest
      // preference are placed first.
      const float diff = growth1 - growth0;
      const int preferred = diff >= 0.0f ? 0 : 1;
      const float size = std::fabs(diff);
      if (size > biggest || (size == biggest && counts[preferred] < counts[chosenGroup])) {
        chosen = k;
        chosenGroup = preferred;
        biggest = size;
      }
    }
    assign(chosen, chosenGroup);
    --left;
  }
  // The loop stops early at 5 entries against 1, and the last one goes to the smaller group to
  // bring it to two.
  if (left > 0) {
    const int rest = counts[0] >= kMostInGroup ? 1 : 0;
    for (int k = 0; k < kAll; ++k) {
      if (group[k] < 0) assign(k, rest);
    }
  }
  // Group 0 stays in node, so the parent's child pointer remains valid; refilling in place works
  // because all holds copies.
  Node* const other = Take();
  other->level = node->level;
  node->count = 0;
  for (int k = 0; k < kAll; ++k) {
    Node* const target = group[k] == 0 ? node : other;
    target->entries[target->count++] = all[k];
  }
  *sibling = other;
}

// Removes the instance's leaf entry from the subtree, looking only under entries that overlap
// rect; underfull children go to the re-insertion list.
bool CRTree::RemoveFrom(Node* node, const IndexRect& rect, const CInstance* instance) {
  if (node->level == 0) {
    for (int i = 0; i < node->count; ++i) {
      if (node->entries[i].data != instance) continue;
      node->entries[i] = node->entries[--node->count];
      return true;
    }
    return false;
  }
  for (int i = 0; i < node->count; ++i) {
    if (!Overlaps(node->entries[i].rect, rect)) continue;
    Node* const child = node->entries[i].child;
    // Rectangles in one node may overlap, so a miss in one subtree goes on to the next.
    if (!RemoveFrom(child, rect, instance)) continue;
    if (child->count >= kMinEntries) {
      node->entries[i].rect = NodeCover(child);
    } else {
      // The child is listed before its parent's own count is checked, so underfull nodes are
      // listed from the leaves up.
      m_reinsert.push_back(child);
      node->entries[i] = node->entries[--node->count];
    }
    return true;
  }
  return false;
}

bool CRTree::RemoveEntry(const IndexRect& rect, CInstance* instance) {
  if (!RemoveFrom(m_root, rect, instance)) return false;
  // Subtrees stay whole: each entry goes back in at its node's level.
  for (size_t n = 0; n < m_reinsert.size(); ++n) {
    Node* const node = m_reinsert[n];
    for (int i = 0; i < node->count; ++i) InsertAt(node->entries[i], node->level);
    Free(node);
  }
  m_reinsert.clear();
  // Done after the re-insertion, which can give the root more entries. A root with a single child
  // would add a level without narrowing a search.
  while (m_root->level > 0 && m_root->count == 1) {
    Node* const old = m_root;
    m_root = old->entries[0].child;
    Free(old);
  }
  return true;
}

void CRTree::Remove(const IndexRect& rect, CInstance* instance) {
  // An empty root has no cover to retry with. An instance that is not in the tree fails both
  // searches and changes nothing.
  if (RemoveEntry(rect, instance) || m_root->count == 0) return;
  // The stored rectangle is not the one given: every entry lies under the root's cover.
  RemoveEntry(NodeCover(m_root), instance);
}

int CRTree::Search(const IndexRect& rect, IndexVisit visit, void* context) {
  SearchWalk walk{visit, context};
  SearchNode(m_root, rect, walk);
  return walk.count;
}

int CRTree::SearchSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, IndexVisit visit, void* context) {
  // Orders the ends left to right, swapping both coordinates together, because Segment needs dx to
  // be zero or more.
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const Segment segment{static_cast<float>(x1), static_cast<float>(y1),
                        static_cast<float>(static_cast<int64_t>(x2) - x1),
                        static_cast<float>(static_cast<int64_t>(y2) - y1)};
  SearchWalk walk{visit, context};
  SearchSegmentNode(m_root, segment, walk);
  return walk.count;
}

std::unique_ptr<RTree> RTree_Create(int chunkNodes) { return std::make_unique<CRTree>(chunkNodes); }
