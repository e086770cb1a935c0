// The R-tree of the spatial index: the split of a full root, removal with re-insertion and the
// tree's shrinking, removal of an entry whose box changed, inclusive edges, and a long random
// run of inserts, moves and removals checked against a linear scan of the same boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "Files/Object/CollisionIndex.h"

namespace {

// Entries are never looked through: any distinct addresses serve as instances.
class Slots {
 public:
  explicit Slots(size_t count) : m_bytes(count) {}
  CInstance* operator[](size_t i) { return reinterpret_cast<CInstance*>(&m_bytes[i]); }
  size_t IndexOf(const CInstance* instance) const {
    return static_cast<size_t>(reinterpret_cast<const char*>(instance) - m_bytes.data());
  }

 private:
  std::vector<char> m_bytes;
};

bool Collect(CInstance* instance, void* context) {
  static_cast<std::vector<CInstance*>*>(context)->push_back(instance);
  return true;
}

std::vector<CInstance*> Found(CRTree& tree, const IndexRect& rect) {
  std::vector<CInstance*> found;
  const int count = tree.Search(rect, Collect, &found);
  EXPECT_EQ(count, static_cast<int>(found.size()));
  std::sort(found.begin(), found.end());
  return found;
}

// Every leaf entry under node, and checks that each parent rectangle is its child's cover.
void Walk(const CRTree::Node* node, std::vector<CInstance*>& leaves) {
  for (int i = 0; i < node->count; ++i) {
    const CRTree::Entry& e = node->entries[i];
    if (node->level == 0) {
      leaves.push_back(e.data);
      continue;
    }
    const CRTree::Node* const child = e.child;
    ASSERT_EQ(child->level, node->level - 1);
    ASSERT_GE(child->count, CRTree::kMinEntries);
    IndexRect cover = child->entries[0].rect;
    for (int k = 1; k < child->count; ++k) {
      const IndexRect& r = child->entries[k].rect;
      cover = {std::min(cover.minX, r.minX), std::min(cover.minY, r.minY), std::max(cover.maxX, r.maxX),
               std::max(cover.maxY, r.maxY)};
    }
    EXPECT_EQ(e.rect.minX, cover.minX);
    EXPECT_EQ(e.rect.minY, cover.minY);
    EXPECT_EQ(e.rect.maxX, cover.maxX);
    EXPECT_EQ(e.rect.maxY, cover.maxY);
    Walk(child, leaves);
  }
}

IndexRect Box(int32_t x, int32_t y, int32_t size = 16) { return {x, y, x + size - 1, y + size - 1}; }

TEST(SpatialIndexTest, TheSeventhInsertSplitsTheRootIntoTwoChildrenOfAtLeastTwo) {
  Slots slots(7);
  CRTree tree(16);
  for (size_t i = 0; i < 6; ++i) tree.Insert(Box(static_cast<int32_t>(i) * 100, 0), slots[i]);
  EXPECT_EQ(tree.RootLevel(), 0);
  EXPECT_EQ(tree.Root()->count, 6);
  tree.Insert(Box(600, 0), slots[6]);
  ASSERT_EQ(tree.RootLevel(), 1);
  ASSERT_EQ(tree.Root()->count, 2);
  EXPECT_GE(tree.Root()->entries[0].child->count, 2);
  EXPECT_GE(tree.Root()->entries[1].child->count, 2);
  std::vector<CInstance*> leaves;
  Walk(tree.Root(), leaves);
  EXPECT_EQ(leaves.size(), 7u);
}

TEST(SpatialIndexTest, RemovalFromATwoEntryLeafReinsertsTheSurvivorAndShrinksTheTree) {
  Slots slots(7);
  CRTree tree(16);
  // Two far clusters split into a leaf of 2 and a leaf of 5.
  for (size_t i = 0; i < 5; ++i) tree.Insert(Box(static_cast<int32_t>(i) * 20, 0), slots[i]);
  tree.Insert(Box(5000, 5000), slots[5]);
  tree.Insert(Box(5020, 5000), slots[6]);
  ASSERT_EQ(tree.RootLevel(), 1);
  const CRTree::Node* const a = tree.Root()->entries[0].child;
  const CRTree::Node* const b = tree.Root()->entries[1].child;
  ASSERT_EQ(std::min(a->count, b->count), 2);
  tree.Remove(Box(5000, 5000), slots[5]);
  // The survivor went back in beside the other five and the root, left with one child, gave way.
  EXPECT_EQ(tree.RootLevel(), 0);
  EXPECT_EQ(tree.Root()->count, 6);
  EXPECT_EQ(Found(tree, {5000, 5000, 6000, 6000}), std::vector<CInstance*>{slots[6]});
  EXPECT_TRUE(Found(tree, Box(5000, 5000, 1)).empty());
}

TEST(SpatialIndexTest, AChangedBoxIsStillRemovedAndEdgesAreInclusive) {
  Slots slots(40);
  CRTree tree(8);
  for (size_t i = 0; i < 40; ++i)
    tree.Insert(Box(static_cast<int32_t>(i % 8) * 40, static_cast<int32_t>(i / 8) * 40), slots[i]);
  ASSERT_GE(tree.RootLevel(), 1);
  // Slot 9 is stored at (40, 40); its removal names a box far away.
  tree.Remove(Box(2000, 2000), slots[9]);
  EXPECT_TRUE(Found(tree, Box(40, 40)).empty());
  std::vector<CInstance*> leaves;
  Walk(tree.Root(), leaves);
  EXPECT_EQ(leaves.size(), 39u);
  // Touching only the last pixel column and row of slot 0 (0..15).
  EXPECT_EQ(Found(tree, {15, 15, 20, 20}), std::vector<CInstance*>{slots[0]});
  EXPECT_TRUE(Found(tree, {16, 16, 20, 20}).empty());
  // Removing what is not there changes nothing.
  tree.Remove(Box(0, 0), slots[9]);
  leaves.clear();
  Walk(tree.Root(), leaves);
  EXPECT_EQ(leaves.size(), 39u);
  // A visitor that stops at once ends the search with a count of 1.
  EXPECT_EQ(tree.Search(
                {0, 0, 400, 400}, [](CInstance*, void*) { return false; }, nullptr),
            1);
}

// The segment test of the index, written out here on its own: the span in x from the left end,
// then the segment's y clipped to the box's columns.
bool SegmentMayCross(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const IndexRect& r) {
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const float xs = static_cast<float>(x1), ys = static_cast<float>(y1);
  const float dx = static_cast<float>(x2 - x1), dy = static_cast<float>(y2 - y1);
  const float minX = static_cast<float>(r.minX), maxX = static_cast<float>(r.maxX);
  const float minY = static_cast<float>(r.minY), maxY = static_cast<float>(r.maxY);
  if (xs >= maxX + 1 || minX > xs + dx || maxY + 1 <= std::min(ys, ys + dy)) return false;
  const float ya = xs < minX ? ys + dy * (minX - xs) / dx : ys;
  const float yb = xs + dx > maxX ? ys + dy * (maxX - xs) / dx : ys + dy;
  return !(minY > std::max(ys, ys + dy) || (ya < minY && yb < minY) || (ya >= maxY + 1 && yb >= maxY + 1));
}

TEST(SpatialIndexTest, RandomInsertsMovesAndRemovalsAnswerAsALinearScan) {
  constexpr size_t kSlots = 600;
  Slots slots(kSlots);
  std::vector<bool> present(kSlots, false);
  std::vector<IndexRect> boxes(kSlots);
  CRTree tree(64);
  std::mt19937 random(42);
  const auto coordinate = [&random] { return static_cast<int32_t>(random() % 2000) - 500; };
  const auto randomBox = [&] {
    const int32_t x = coordinate(), y = coordinate();
    return IndexRect{x, y, x + static_cast<int32_t>(random() % 60), y + static_cast<int32_t>(random() % 60)};
  };
  for (int op = 0; op < 10000; ++op) {
    const size_t i = random() % kSlots;
    const unsigned kind = random() % 4;
    if (!present[i]) {
      boxes[i] = randomBox();
      tree.Insert(boxes[i], slots[i]);
      present[i] = true;
    } else if (kind == 0) {
      tree.Remove(boxes[i], slots[i]);
      present[i] = false;
    } else {
      // A move; now and then under a stale box, as a missed update would leave it.
      const IndexRect old = kind == 1 ? randomBox() : boxes[i];
      tree.Remove(old, slots[i]);
      boxes[i] = randomBox();
      tree.Insert(boxes[i], slots[i]);
    }
    if (op % 50 != 0) continue;
    const IndexRect query = {coordinate(), coordinate(), 0, 0};
    const IndexRect q = {query.minX, query.minY, query.minX + static_cast<int32_t>(random() % 300),
                         query.minY + static_cast<int32_t>(random() % 300)};
    std::vector<CInstance*> expected;
    for (size_t k = 0; k < kSlots; ++k) {
      const IndexRect& e = boxes[k];
      if (present[k] && e.maxX >= q.minX && q.maxX >= e.minX && e.maxY >= q.minY && q.maxY >= e.minY)
        expected.push_back(slots[k]);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(Found(tree, q), expected) << "search after operation " << op;

    const int32_t x1 = coordinate(), y1 = coordinate(), x2 = coordinate(), y2 = coordinate();
    expected.clear();
    for (size_t k = 0; k < kSlots; ++k) {
      if (present[k] && SegmentMayCross(x1, y1, x2, y2, boxes[k])) expected.push_back(slots[k]);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<CInstance*> found;
    const int count = tree.SearchSegment(x1, y1, x2, y2, Collect, &found);
    EXPECT_EQ(count, static_cast<int>(found.size()));
    std::sort(found.begin(), found.end());
    ASSERT_EQ(found, expected) << "segment after operation " << op;
  }
  std::vector<CInstance*> leaves;
  Walk(tree.Root(), leaves);
  EXPECT_EQ(leaves.size(), static_cast<size_t>(std::count(present.begin(), present.end(), true)));
  EXPECT_EQ(std::set<CInstance*>(leaves.begin(), leaves.end()).size(), leaves.size());
}

}  // namespace
