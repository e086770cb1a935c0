// The event object lists: objects that have or inherit an event, keys above 128, and the
// collision pairs in list and spatial-index mode.
#include <vector>

#include "Files/Object/EventWorldFixture.h"

namespace {

using namespace event_world;

class ObjectListsTest : public EventWorld {};

std::vector<int32_t> List(int32_t type, int32_t subtype) {
  int32_t count = 0;
  const int32_t* items = ObjectLists_Get(type, subtype, &count);
  return count > 0 ? std::vector<int32_t>(items, items + count) : std::vector<int32_t>{};
}

TEST_F(ObjectListsTest, ObjectsThatHaveOrInheritAnEvent) {
  auto parent = Obj("obj_parent");
  parent.events[EVENT_STEP] = {Logs(0, "step")};
  parent.events[EVENT_ALARM] = {Logs(12, "alarm 12")};
  auto child = Obj("obj_child", 0);
  auto other = Obj("obj_other");
  other.events[EVENT_CREATE] = {Logs(0, "create")};
  other.events[EVENT_STEP] = {Logs(2, "end step"), {0, {}}};  // the step event has no code
  other.events[EVENT_DRAW] = {Logs(64, "draw gui")};
  Load({parent, child, other});

  EXPECT_EQ(List(EVENT_STEP, 0), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(List(EVENT_STEP, 2), std::vector<int32_t>{2});
  EXPECT_EQ(List(EVENT_ALARM, 12), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(List(EVENT_CREATE, 0), std::vector<int32_t>{2});
  EXPECT_TRUE(List(EVENT_DRAW, 64).empty());  // only draw subtype 0 is built
  EXPECT_TRUE(List(EVENT_COLLISION, 0).empty());
  EXPECT_TRUE(List(11, 0).empty());
  EXPECT_TRUE(List(EVENT_STEP, 256).empty());

  // A rebuild after a change of parent.
  Object_Data(1)->m_parentIndex = -100;
  Object_Data(1)->m_parent = nullptr;
  ObjectLists_Build();
  EXPECT_EQ(List(EVENT_STEP, 0), std::vector<int32_t>{0});
}

// Every key code the keyboard pass scans has its lists: the shift, ctrl and alt codes 160-165 and
// the punctuation 186-222 too.
TEST_F(ObjectListsTest, KeyListsCoverEveryKeyCode) {
  auto keys = Obj("obj_keys");
  for (const int32_t key : {65, 160, 165, 186, 200, 222, 255}) {
    keys.events[EVENT_KEYBOARD].push_back(Logs(key, "k"));
    keys.events[EVENT_KEYPRESS].push_back(Logs(key, "p"));
    keys.events[EVENT_KEYRELEASE].push_back(Logs(key, "r"));
  }
  auto mouse = Obj("obj_mouse");
  mouse.events[EVENT_OTHER] = {Logs(75, "system")};
  Load({keys, mouse});
  for (const int32_t key : {65, 160, 165, 186, 200, 222, 255}) {
    for (const int32_t type : {EVENT_KEYBOARD, EVENT_KEYPRESS, EVENT_KEYRELEASE}) {
      EXPECT_EQ(List(type, key), std::vector<int32_t>{0}) << type << "," << key;
    }
  }
  EXPECT_EQ(List(EVENT_OTHER, 75), std::vector<int32_t>{1});
}

TEST_F(ObjectListsTest, CollisionPairsInListMode) {
  auto a = Obj("obj_a");           // 0: with b and with itself
  auto b = Obj("obj_b");           // 1: with a
  auto c = Obj("obj_c");           // 2: with b's child, through nothing else
  auto bChild = Obj("obj_bc", 1);  // 3: inherits b's event with a
  a.events[EVENT_COLLISION] = {Logs(1, "a-b"), Logs(0, "a-a")};
  b.events[EVENT_COLLISION] = {Logs(0, "b-a")};
  c.events[EVENT_COLLISION] = {Logs(1, "c-b")};
  Load({a, b, c, bChild});

  int32_t count = 0;
  const CollisionPair* pairs = ObjectLists_CollisionPairs(&count);
  std::vector<std::pair<int32_t, int32_t>> found;
  for (int32_t i = 0; i < count; ++i) {
    found.emplace_back(pairs[i].firstIndex, pairs[i].secondIndex);
    EXPECT_EQ(pairs[i].first, Object_Data(pairs[i].firstIndex));
    EXPECT_EQ(pairs[i].second, Object_Data(pairs[i].secondIndex));
    EXPECT_EQ(pairs[i].active, 1);
  }
  // Events with b also match b's child (3); the child's inherited event with a finds {0, 3}
  // recorded already, as does b's own event with a.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 0}, {0, 1}, {0, 3}, {2, 1}, {2, 3}};
  EXPECT_EQ(found, expected);
  EXPECT_FALSE(ObjectLists_SpatialMode());
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(Object_Data(i)->m_flags & kObjectHasCollisionEvents) << i;
}

TEST_F(ObjectListsTest, SpatialIndexModeMarksObjectsAndRecordsNoPairs) {
  Option_SetFlags(OPTION_SPATIAL_INDEX_COLLISIONS);
  auto a = Obj("obj_a");
  auto b = Obj("obj_b");
  auto quiet = Obj("obj_quiet");
  a.events[EVENT_COLLISION] = {Logs(1, "a-b")};
  Load({a, b, quiet});
  int32_t count = -1;
  ObjectLists_CollisionPairs(&count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(ObjectLists_SpatialMode());
  EXPECT_TRUE(Object_Data(0)->m_flags & kObjectHasCollisionEvents);
  EXPECT_TRUE(Object_Data(1)->m_flags & kObjectHasCollisionEvents);
  EXPECT_FALSE(Object_Data(2)->m_flags & kObjectHasCollisionEvents);

  // Every object using physics: list mode after all.
  Object_FreeAll();
  a.usesPhysics = b.usesPhysics = true;
  Load({a, b});
  ObjectLists_CollisionPairs(&count);
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(ObjectLists_SpatialMode());
}

}  // namespace
