// The collision pass in list mode (event order, the solid rule, instances created or destroyed by
// the pass's own events, an object colliding with itself) and the collision and instance queries
// (search orders and filters, place_free against place_empty, nearest and furthest, counting,
// position_destroy and position_change, the move family).
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>

#include "Files/Object/Collision.h"
#include "Files/Object/CollisionIndex.h"
#include "Files/Object/EventWorldFixture.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/Run_Command.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

using namespace event_world;

class CollisionTest : public EventWorld {
 protected:
  void SetUp() override {
    EventWorld::SetUp();
    m_sprite = AddBoxSprite();
    g_InstancesDestroyed = 0;
  }
  void TearDown() override {
    EventWorld::TearDown();
    Sprite_FreeAll();
  }

  // An object drawn with the 16 x 16 sprite.
  DataWriter::ObjectRecord Box(const char* name, bool solid = false, int32_t parent = -100) {
    auto o = Obj(name, parent);
    o.sprite = m_sprite;
    o.solid = solid;
    return o;
  }
  // A collision event with the other object that logs "<self> hits <other>".
  DataWriter::ObjectEventRecord LogsHit(int32_t otherObject) {
    return Runs(otherObject, [this](CInstance* self, CInstance* other) { m_log.push_back(Hit(self, other)); });
  }
  std::string Hit(const CInstance* self, const CInstance* other) const { return Name(self) + " hits " + Name(other); }

  // An instance that moved this step from (xprevious, y) to (x, y).
  CInstance* Moved(int32_t object, float xprevious, float x, float y) {
    CInstance* const instance = Make(object, x, y);
    instance->m_xprevious = xprevious;
    instance->m_yprevious = y;
    return instance;
  }

  int32_t m_sprite = -1;
};

// ---- The pass ---------------------------------------------------------------------------------

TEST_F(CollisionTest, ListModeRunsTheFirstObjectsEventFirstAndOnlyForTouchingPairs) {
  auto a = Box("obj_a");
  auto b = Box("obj_b");
  a.events[EVENT_COLLISION] = {LogsHit(1)};
  b.events[EVENT_COLLISION] = {LogsHit(0)};
  Load({a, b});
  // Made B first, so the room's order is not what decides.
  CInstance* const b1 = Make(1, 8, 0);
  CInstance* const far = Make(1, 100, 100);
  CInstance* const a1 = Make(0, 0, 0);
  HandleCollision();
  EXPECT_EQ(m_log, (std::vector<std::string>{Hit(a1, b1), Hit(b1, a1)}));
  (void)far;
  // A second step meets the same pair again.
  m_log.clear();
  HandleCollision();
  EXPECT_EQ(m_log.size(), 2u);
}

// An object pair where only one side has an event: only that side's event runs.
TEST_F(CollisionTest, OnlyTheSideWithAnEventRuns) {
  auto a = Box("obj_a");
  auto b = Box("obj_b");
  b.events[EVENT_COLLISION] = {LogsHit(0)};
  Load({a, b});
  CInstance* const a1 = Make(0, 0, 0);
  CInstance* const b1 = Make(1, 4, 4);
  HandleCollision();
  EXPECT_EQ(m_log, std::vector<std::string>{Hit(b1, a1)});
}

// A solid and a non-solid touching: both go back before the events; after them both take one step
// of their speed and go back again only when they still touch.
TEST_F(CollisionTest, SolidsGoBackBeforeTheEventsAndAgainWhenTheirStepStillTouches) {
  struct Case {
    const char* name;
    float bounceTo;  // hspeed the event gives the mover (0: leaves it)
    float expectedX;
  };
  const Case cases[] = {
      {"still touching after the step: back again", 0.0f, 0.0f},
      {"the event turned it away: keeps the step", -10.0f, -10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_log.clear();
    auto mover = Box("obj_mover");
    auto wall = Box("obj_wall", true);
    mover.events[EVENT_COLLISION] = {Runs(1, [this, c](CInstance* self, CInstance* other) {
      m_log.push_back("mover at " + std::to_string(static_cast<int>(self->m_x)) + ", wall at " +
                      std::to_string(static_cast<int>(other->m_x)));
      if (c.bounceTo != 0.0f) self->ChangeHSpeed(c.bounceTo);
    })};
    Load({mover, wall});
    CInstance* const m = Moved(0, 0, 10, 0);
    m->ChangeHSpeed(10);
    CInstance* const w = Moved(1, 20, 20, 0);
    HandleCollision();
    EXPECT_EQ(m_log, std::vector<std::string>{"mover at 0, wall at 20"});
    EXPECT_FLOAT_EQ(m->m_x, c.expectedX);
    EXPECT_FLOAT_EQ(w->m_x, 20.0f);
    m_room->DeleteAllInstances();
    ObjectLists_Free();
    Object_FreeAll();
    Object_Init();
  }
}

// Non-solids stay where they are.
TEST_F(CollisionTest, NonSolidsAreNotMoved) {
  auto a = Box("obj_a");
  auto b = Box("obj_b");
  a.events[EVENT_COLLISION] = {LogsHit(1)};
  Load({a, b});
  CInstance* const a1 = Moved(0, 0, 10, 0);
  Make(1, 20, 0);
  HandleCollision();
  EXPECT_EQ(m_log.size(), 1u);
  EXPECT_FLOAT_EQ(a1->m_x, 10.0f);
}

TEST_F(CollisionTest, AnInstanceCreatedByACollisionEventWaitsForTheNextPass) {
  auto a = Box("obj_a");
  auto b = Box("obj_b");
  a.events[EVENT_COLLISION] = {Runs(1, [this](CInstance* self, CInstance* other) {
    m_log.push_back(Hit(self, other));
    if (m_log.size() == 1) Make(0, 2, 2);
  })};
  Load({a, b});
  CInstance* const a1 = Make(0, 0, 0);
  CInstance* const b1 = Make(1, 4, 0);
  HandleCollision();
  EXPECT_EQ(m_log, std::vector<std::string>{Hit(a1, b1)});
  m_log.clear();
  HandleCollision();
  EXPECT_EQ(m_log.size(), 2u);
}

TEST_F(CollisionTest, AnInstanceDestroyedByAnEventMeetsNothingMoreInThePass) {
  auto a = Box("obj_a");
  auto b = Box("obj_b");
  a.events[EVENT_COLLISION] = {Runs(1, [this](CInstance* self, CInstance* other) {
    m_log.push_back(Hit(self, other));
    self->m_markedForDestruction = true;
  })};
  b.events[EVENT_COLLISION] = {Runs(0, [this](CInstance* self, CInstance* other) {
    m_log.push_back(Hit(self, other));
    // The first b destroys the second a before the pass reaches it.
    if (m_log.size() == 2) Instance_FindById(other->m_id + 1)->m_markedForDestruction = true;
  })};
  Load({a, b});
  CInstance* const a1 = Make(0, 0, 0);
  Make(0, 0, 0);
  CInstance* const b1 = Make(1, 4, 0);
  Make(1, 8, 0);
  HandleCollision();
  // a1's event ran with b1, then b1's with a1 (the pair's second event still runs); a1 met no
  // second b and a2 met nothing.
  EXPECT_EQ(m_log, (std::vector<std::string>{Hit(a1, b1), Hit(b1, a1)}));
}

TEST_F(CollisionTest, AnObjectCollidingWithItselfMeetsEveryOrderedPairOnce) {
  auto a = Box("obj_a");
  a.events[EVENT_COLLISION] = {LogsHit(0)};
  Load({a});
  CInstance* const a1 = Make(0, 0, 0);
  CInstance* const a2 = Make(0, 4, 4);
  HandleCollision();
  EXPECT_EQ(m_log, (std::vector<std::string>{Hit(a1, a2), Hit(a2, a1), Hit(a2, a1), Hit(a1, a2)}));
}

TEST_F(CollisionTest, DeactivatedInstancesAreSkipped) {
  auto a = Box("obj_a");
  auto b = Box("obj_b");
  a.events[EVENT_COLLISION] = {LogsHit(1)};
  Load({a, b});
  Make(0, 0, 0)->m_deactivated = true;
  Make(1, 4, 0);
  HandleCollision();
  EXPECT_TRUE(m_log.empty());
}

// ---- Spatial mode, over a plain index ---------------------------------------------------------

// The test backend of the spatial index: every entry in one list, every search a full walk.
class CPlainIndex final : public RTree {
 public:
  explicit CPlainIndex(bool* destroyed = nullptr) : m_destroyed(destroyed) {}
  ~CPlainIndex() override {
    if (m_destroyed != nullptr) *m_destroyed = true;
  }
  void Insert(const IndexRect& rect, CInstance* instance) override { m_entries.emplace_back(rect, instance); }
  void Remove(const IndexRect&, CInstance* instance) override {
    ++removals;
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [instance](const auto& entry) { return entry.second == instance; }),
                    m_entries.end());
  }
  int Search(const IndexRect& r, IndexVisit visit, void* context) override {
    ++searches;
    int visited = 0;
    for (const auto& [e, instance] : std::vector(m_entries)) {
      if (e.maxX < r.minX || r.maxX < e.minX || e.maxY < r.minY || r.maxY < e.minY) continue;
      ++visited;
      if (!visit(instance, context)) break;
    }
    return visited;
  }
  int SearchSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, IndexVisit visit, void* context) override {
    return Search({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}, visit, context);
  }
  int32_t RootLevel() const override { return 0; }

  int searches = 0;
  int removals = 0;

 private:
  bool* m_destroyed;
  std::vector<std::pair<IndexRect, CInstance*>> m_entries;
};

class SpatialCollisionTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    Option_SetFlags(OPTION_SPATIAL_INDEX_COLLISIONS);
    auto index = std::make_unique<CPlainIndex>();
    m_index = index.get();
    Collision_SetIndex(std::move(index));
  }
  void TearDown() override {
    CollisionTest::TearDown();
    Collision_Reset();
    Option_SetFlags(0);
  }
  CPlainIndex* m_index = nullptr;
};

TEST_F(SpatialCollisionTest, APairThatBothMovedIsHandledOnceAndStillInstancesAreNotSearched) {
  auto a = Box("obj_a");
  auto b = Box("obj_b");
  a.events[EVENT_COLLISION] = {LogsHit(1)};
  b.events[EVENT_COLLISION] = {LogsHit(0)};
  Load({a, b});
  int32_t pairs = 0;
  ObjectLists_CollisionPairs(&pairs);
  EXPECT_EQ(pairs, 0);  // spatial mode records no object pairs
  CInstance* const a1 = Make(0, 0, 0);
  CInstance* const b1 = Make(1, 8, 0);
  Make(0, 300, 300);
  HandleCollision();
  ASSERT_EQ(m_log.size(), 2u);
  EXPECT_NE(std::find(m_log.begin(), m_log.end(), Hit(a1, b1)), m_log.end());
  EXPECT_NE(std::find(m_log.begin(), m_log.end(), Hit(b1, a1)), m_log.end());
  EXPECT_EQ(m_index->searches, 3);  // every new instance is a mover once
  // Next step only the touched candidate is searched again; the far instance is not.
  m_log.clear();
  m_index->searches = 0;
  HandleCollision();
  EXPECT_EQ(m_index->searches, 1);
  EXPECT_EQ(m_log.size(), 2u);
  // Moved apart: the mover is searched and meets nothing; then nobody is searched at all.
  b1->MoveTo(200, 0);
  m_log.clear();
  m_index->searches = 0;
  HandleCollision();
  EXPECT_TRUE(m_log.empty());
  m_index->searches = 0;
  HandleCollision();
  EXPECT_EQ(m_index->searches, 0);
}

TEST_F(SpatialCollisionTest, QueriesOverTheIndexAnswerAsTheListsDo) {
  Load({Box("obj_self"), Box("obj_thing"), Box("obj_wall", true)});
  CInstance* const self = Make(0, 100, 100);
  CInstance* const thing = Make(1, 0, 0);
  Make(2, 0, 50);
  EXPECT_TRUE(Command_PlaceFree(self, 0, 0));
  EXPECT_FALSE(Command_PlaceEmpty(self, 0, 0));
  EXPECT_FALSE(Command_PlaceFree(self, 0, 50));
  EXPECT_TRUE(Command_PlaceEmpty(self, 300, 300));
  EXPECT_EQ(Collision_ChooseSearch(1), COLLISION_SEARCH_INDEX);
  EXPECT_EQ(Collision_ChooseSearch(kFilterAll), COLLISION_SEARCH_LIST);
  EXPECT_EQ(Collision_ChooseSearch(55), COLLISION_SEARCH_MISSING);
  EXPECT_EQ(Command_InstancePlace(self, 4, 4, 1), thing);
  EXPECT_EQ(Command_InstancePlace(self, 4, 4, 0), nullptr);
  EXPECT_EQ(Command_CollisionRectangle(self, 2, 2, 3, 3, 1, false, false), thing);
  EXPECT_EQ(Command_CollisionLine(self, -5, 5, 5, 5, 1, false, false), thing);
  EXPECT_EQ(Command_CollisionRectangle(self, 2, 2, 3, 3, kFilterAll, false, false), thing);
  // A moved instance's entry follows it.
  thing->MoveTo(400, 400);
  EXPECT_EQ(Command_CollisionRectangle(self, 2, 2, 3, 3, 1, false, false), nullptr);
  EXPECT_EQ(Command_CollisionRectangle(self, 401, 401, 402, 402, 1, false, false), thing);
}

// ---- Spatial mode over the engine's own tree -------------------------------------------------

class RealIndexCollisionTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    Collision_Reset();
    Option_SetFlags(OPTION_SPATIAL_INDEX_COLLISIONS);
  }
  void TearDown() override {
    CollisionTest::TearDown();
    Collision_Reset();
    Option_SetFlags(0);
  }
};

TEST_F(RealIndexCollisionTest, APairThatBothMovedIsHandledOnceAndObjectsWithoutTheFlagStayOut) {
  auto a = Box("obj_a");
  auto b = Box("obj_b");
  auto hidden = Box("obj_hidden");
  a.events[EVENT_COLLISION] = {LogsHit(1)};
  b.events[EVENT_COLLISION] = {LogsHit(0)};
  Load({a, b, hidden});
  Object_Data(2)->m_flags &= ~kObjectCollisionsEnabled;
  CInstance* const a1 = Make(0, 0, 0);
  CInstance* const b1 = Make(1, 8, 0);
  Make(2, 4, 4);
  HandleCollision();
  // b1, searched after the newest, finds a1; a1's own search then skips b1 by its stamp.
  EXPECT_EQ(m_log, (std::vector<std::string>{Hit(b1, a1), Hit(a1, b1)}));
  // The unflagged instance is invisible to index searches, the flagged ones are found.
  EXPECT_EQ(Command_CollisionRectangle(nullptr, 4, 4, 5, 5, 2, false, false), nullptr);
  EXPECT_EQ(Command_CollisionRectangle(nullptr, 9, 4, 10, 5, 1, false, false), b1);
}

TEST_F(CollisionTest, MoreThan250DestructionsInOneStepRebuildTheIndex) {
  Option_SetFlags(OPTION_SPATIAL_INDEX_COLLISIONS);
  Load({Box("obj_a")});
  bool replaced = false;
  for (const int32_t destroyed : {250, 251}) {
    SCOPED_TRACE(destroyed);
    Collision_Reset();
    replaced = false;
    auto index = std::make_unique<CPlainIndex>(&replaced);
    CPlainIndex* const plain = index.get();
    Collision_SetIndex(std::move(index));
    for (int32_t i = 0; i < destroyed; ++i) Make(0, 0, 0)->m_markedForDestruction = true;
    CInstance* const survivor = Make(0, 100, 100);
    g_InstancesDestroyed = destroyed;
    m_room->RemoveDestroyedInstances();
    EXPECT_EQ(replaced, destroyed > 250);
    if (!replaced) {
      EXPECT_EQ(plain->removals, destroyed);
    }
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 101, 101, 102, 102, 0, false, false), survivor);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 1, 1, 2, 2, 0, false, false), nullptr);
    m_room->DeleteAllInstances();
  }
  Collision_Reset();
  Option_SetFlags(0);
}

TEST_F(CollisionTest, SpatialModeMeetsTheSamePairsAsListModeStepByStep) {
  auto a = Box("obj_a");
  auto b = Box("obj_b");
  using Events = std::set<std::pair<int32_t, int32_t>>;
  std::vector<Events> steps;
  int32_t firstId = 0;
  const auto records = [&](int32_t other) {
    return Runs(other, [&](CInstance* self, CInstance* who) {
      steps.back().insert({self->m_id - firstId, who->m_id - firstId});
    });
  };
  a.events[EVENT_COLLISION] = {records(1)};
  b.events[EVENT_COLLISION] = {records(0)};
  Load({a, b});
  std::map<uint32_t, std::vector<Events>> byMode;
  for (const uint32_t mode : {0u, static_cast<uint32_t>(OPTION_SPATIAL_INDEX_COLLISIONS)}) {
    Option_SetFlags(mode);
    ObjectLists_Build();
    Collision_Reset();
    steps.clear();
    std::mt19937 random(7);
    std::vector<CInstance*> instances;
    for (int i = 0; i < 40; ++i) {
      instances.push_back(Make(i % 2, static_cast<float>(random() % 160), static_cast<float>(random() % 160)));
      if (i == 0) firstId = instances[0]->m_id;
    }
    for (int step = 0; step < 200; ++step) {
      steps.emplace_back();
      // Every instance moves every step: 1 to 4 pixels either way on each axis, wrapping.
      const auto delta = [&random] { return static_cast<float>((random() % 4 + 1) * (random() % 2 ? 1 : -1)); };
      for (CInstance* const instance : instances) {
        const float x = std::fmod(instance->m_x + delta() + 160.0f, 160.0f);
        const float y = std::fmod(instance->m_y + delta() + 160.0f, 160.0f);
        instance->m_xprevious = instance->m_x;
        instance->m_yprevious = instance->m_y;
        instance->MoveTo(x, y);
      }
      HandleCollision();
    }
    byMode[mode] = steps;
    m_room->DeleteAllInstances();
  }
  Collision_Reset();
  Option_SetFlags(0);
  const std::vector<Events>& list = byMode[0];
  const std::vector<Events>& spatial = byMode[OPTION_SPATIAL_INDEX_COLLISIONS];
  ASSERT_EQ(list.size(), 200u);
  size_t met = 0;
  for (size_t step = 0; step < list.size(); ++step) {
    EXPECT_EQ(spatial[step], list[step]) << "step " << step;
    met += list[step].size();
  }
  EXPECT_GT(met, 400u);  // the instances crowd, so the comparison is not of empty sets
}

// ---- Queries ------------------------------------------------------------------------------------

TEST_F(CollisionTest, PlaceFreeIgnoresNonSolidsThatPlaceEmptySees) {
  Load({Box("obj_self"), Box("obj_thing"), Box("obj_wall", true)});
  CInstance* const self = Make(0, 100, 100);
  Make(1, 0, 0);
  Make(2, 0, 50);
  struct Case {
    float x, y;
    bool free, empty;
  } const cases[] = {
      {0, 0, true, false},     // a non-solid only
      {0, 50, false, false},   // a solid
      {200, 200, true, true},  // nothing
      {100, 100, true, true},  // itself only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    EXPECT_EQ(Command_PlaceFree(self, c.x, c.y), c.free);
    EXPECT_EQ(Command_PlaceEmpty(self, c.x, c.y), c.empty);
    EXPECT_EQ(Command_PositionFree(self, c.x, c.y, kFilterAll, false), c.free);
    EXPECT_EQ(Command_PositionFree(self, c.x, c.y, kFilterAll, true), c.empty);
    // The instance is back where it was.
    EXPECT_FLOAT_EQ(self->m_x, 100.0f);
    EXPECT_FLOAT_EQ(self->m_y, 100.0f);
  }
}

TEST_F(CollisionTest, FiltersNameAllAnObjectWithItsDescendantsOrOneInstance) {
  Load({Box("obj_base"), Box("obj_child", false, 0), Box("obj_other")});
  CInstance* const self = Make(2, 0, 0);
  CInstance* const child = Make(1, 4, 0);
  CInstance* const base = Make(0, 8, 0);
  struct Case {
    const char* name;
    int32_t filter;
    bool notMe;
    CInstance* expected;
  } const cases[] = {
      {"all, self included", kFilterAll, false, self},
      {"all, not me", kFilterAll, true, child},
      {"the base object finds its child's instance first (oldest)", 0, false, child},
      {"the child object", 1, false, child},
      {"an id", base->m_id, false, base},
      {"self's id, not me", self->m_id, true, nullptr},
      {"self's id", self->m_id, false, self},
      {"an object that does not exist", 57, false, nullptr},
      {"an id that does not exist", 199999, false, nullptr},
      {"noone", kFilterNoone, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Command_CollisionPoint(self, 10, 5, c.filter, true, c.notMe), c.expected);
    EXPECT_EQ(Command_CollisionRectangle(self, 9, 4, 12, 6, c.filter, false, c.notMe), c.expected);
    EXPECT_EQ(Command_CollisionLine(self, 10, 0, 10, 10, c.filter, false, c.notMe), c.expected);
    EXPECT_EQ(Command_CollisionEllipse(self, 9, 4, 12, 6, c.filter, false, c.notMe), c.expected);
  }
  // The point lies in nobody's box.
  EXPECT_EQ(Command_CollisionPoint(self, 500, 500, kFilterAll, false, false), nullptr);
  EXPECT_EQ(Command_InstancePosition(10, 5, 0), child);
  EXPECT_TRUE(Command_PositionOccupied(10, 5, 2));
  EXPECT_FALSE(Command_PositionOccupied(30, 5, kFilterAll));
}

TEST_F(CollisionTest, InstancePlaceTestsSelfAtThePlaceAndNeverFindsItself) {
  Load({Box("obj_self"), Box("obj_thing")});
  CInstance* const self = Make(0, 0, 0);
  CInstance* const thing = Make(1, 40, 0);
  EXPECT_EQ(Command_InstancePlace(self, 30, 0, kFilterAll), thing);
  EXPECT_EQ(Command_InstancePlace(self, 30, 0, 1), thing);
  EXPECT_EQ(Command_InstancePlace(self, 0, 0, kFilterAll), nullptr);
  EXPECT_EQ(Command_InstancePlace(self, 0, 0, 0), nullptr);
  EXPECT_FALSE(Command_PlaceMeeting(self, 30, 0, 7));
  EXPECT_TRUE(Command_PlaceMeeting(self, 30, 0, thing->m_id));
  EXPECT_FALSE(Command_PositionFree(self, 30, 0, 1, false));
  EXPECT_TRUE(Command_PositionFree(self, 0, 0, 1, false));
  EXPECT_FLOAT_EQ(self->m_x, 0.0f);
}

TEST_F(CollisionTest, NearestAndFurthestKeepTheFirstAmongEqualDistances) {
  Load({Box("obj_a"), Box("obj_b")});
  CInstance* const left = Make(0, -10, 0);
  CInstance* const right = Make(0, 10, 0);
  CInstance* const far1 = Make(1, 0, 50);
  CInstance* const far2 = Make(1, 0, -50);
  EXPECT_EQ(Command_InstanceNearest(0, 0, 0), left);
  EXPECT_EQ(Command_InstanceNearest(0, 0, kFilterAll), left);
  EXPECT_EQ(Command_InstanceNearest(9, 0, kFilterAll), right);
  EXPECT_EQ(Command_InstanceFurthest(0, 0, kFilterAll), far1);
  EXPECT_EQ(Command_InstanceFurthest(0, 0, 1), far1);
  EXPECT_EQ(Command_InstanceFurthest(0, 0, 0), left);
  EXPECT_EQ(Command_InstanceNearest(0, 0, right->m_id), nullptr);
  EXPECT_EQ(Command_InstanceNearest(0, 0, 9), nullptr);
  far1->m_markedForDestruction = true;
  EXPECT_EQ(Command_InstanceFurthest(0, 0, kFilterAll), far2);
}

TEST_F(CollisionTest, InstanceNumberCountsDescendantsAndInstancesChangedIntoTheObject) {
  Load({Box("obj_base"), Box("obj_child", false, 0), Box("obj_other")});
  Make(0);
  Make(1);
  Make(1)->m_markedForDestruction = true;
  CInstance* const other = Make(2);
  Make(2)->m_deactivated = true;
  EXPECT_EQ(Command_InstanceNumber(0), 2);
  EXPECT_EQ(Command_InstanceNumber(1), 1);
  EXPECT_EQ(Command_InstanceNumber(2), 1);
  EXPECT_EQ(Command_InstanceNumber(kFilterAll), 3);
  EXPECT_EQ(Command_InstanceNumber(other->m_id), 1);
  EXPECT_EQ(Command_InstanceNumber(99), 0);
  EXPECT_EQ(Command_InstanceNumber(kFilterNoone), 0);
  other->ChangeObject(1);
  EXPECT_EQ(Command_InstanceNumber(1), 2);
}

TEST_F(CollisionTest, PositionDestroyRunsEachDestroyEventOnce) {
  auto a = Box("obj_a");
  a.events[EVENT_DESTROY] = {Runs(0, [this](CInstance* self, CInstance*) {
    m_log.push_back("destroy " + Name(self));
    // A Destroy event that makes a new instance on the point does not make the call endless.
    Make(0, 0, 0);
  })};
  Load({a});
  CInstance* const a1 = Make(0, 0, 0);
  CInstance* const a2 = Make(0, 100, 0);
  Command_PositionDestroy(5, 5);
  EXPECT_EQ(m_log, std::vector<std::string>{"destroy " + Name(a1)});
  EXPECT_TRUE(a1->m_markedForDestruction);
  EXPECT_FALSE(a2->m_markedForDestruction);
  EXPECT_EQ(g_InstancesDestroyed, 1);
}

TEST_F(CollisionTest, PositionChangeIntoAMissingObjectReportsAndChangesNothing) {
  Load({Box("obj_a"), Box("obj_b")});
  CInstance* const a1 = Make(0, 0, 0);
  Command_PositionChange(5, 5, 12, false);
  EXPECT_NE(std::string(Error_LastText()).find("Asking to change into non-existing object: 12"), std::string::npos);
  EXPECT_EQ(a1->m_objectIndex, 0);
  Command_PositionChange(5, 5, 1, false);
  EXPECT_EQ(a1->m_objectIndex, 1);
}

TEST_F(CollisionTest, MoveContactStopsBeforeTheSolidOrAfterAThousandSteps) {
  Load({Box("obj_self"), Box("obj_wall", true)});
  CInstance* const self = Make(0, 0, 0);
  CInstance* const wall = Make(1, 100, 0);
  Command_MoveContact(self, 0, 0, false);
  EXPECT_FLOAT_EQ(self->m_x, 84.0f);  // at 85 its box (85..100) would reach the wall's
  // Already touching: no move at all.
  self->MoveTo(90, 0);
  Command_MoveContact(self, 180, 0, false);
  EXPECT_FLOAT_EQ(self->m_x, 90.0f);
  // A maximum distance; then none with nothing in the way: 1000 steps.
  self->MoveTo(0, 200);
  Command_MoveContact(self, 270, 2.5f, false);  // 2.5 rounds to 2
  EXPECT_FLOAT_EQ(self->m_y, 202.0f);
  Command_MoveContact(self, 270, -1, false);
  EXPECT_FLOAT_EQ(self->m_y, 1202.0f);
  // A non-solid is an obstacle only for the "all" form.
  wall->m_solid = false;
  self->MoveTo(0, 0);
  Command_MoveContact(self, 0, 0, false);
  EXPECT_FLOAT_EQ(self->m_x, 1000.0f);
  self->MoveTo(0, 0);
  Command_MoveContact(self, 0, 0, true);
  EXPECT_FLOAT_EQ(self->m_x, 84.0f);
  // A huge distance in an empty direction ends where a step stops changing the position.
  self->MoveTo(-16000000.0f, 300);
  Command_MoveContact(self, 180, 1e12f, false);
  EXPECT_EQ(self->m_x - 1.0f, self->m_x);
}

TEST_F(CollisionTest, MoveOutsideReturnsAtOnceWhenFreeAndStepsOutOtherwise) {
  Load({Box("obj_self"), Box("obj_wall", true)});
  CInstance* const self = Make(0, 200, 0);
  Make(1, 100, 0);
  EXPECT_TRUE(Command_MoveOutside(self, 180, 0, false));
  EXPECT_FLOAT_EQ(self->m_x, 200.0f);
  self->MoveTo(110, 0);
  EXPECT_TRUE(Command_MoveOutside(self, 0, 0, false));
  EXPECT_FLOAT_EQ(self->m_x, 116.0f);
  self->MoveTo(110, 0);
  EXPECT_FALSE(Command_MoveOutside(self, 0, 3, false));
  EXPECT_FLOAT_EQ(self->m_x, 113.0f);
}

TEST_F(CollisionTest, MoveBounceReversesTheBlockedComponent) {
  Load({Box("obj_self"), Box("obj_wall", true)});
  CInstance* const self = Make(0, 84, 0);  // its box (84..99) is one pixel short of the wall's
  CInstance* const wall = Make(1, 100, 0);
  self->ChangeHSpeed(3);
  self->ChangeVSpeed(0);
  Command_MoveBounce(self, false, false);
  EXPECT_FLOAT_EQ(self->m_hspeed, -3.0f);
  EXPECT_FLOAT_EQ(self->m_vspeed, 0.0f);
  // A corner: both free alone, blocked together.
  wall->MoveTo(100, 20);
  self->ChangeHSpeed(8);
  self->ChangeVSpeed(8);
  Command_MoveBounce(self, false, false);
  EXPECT_FLOAT_EQ(self->m_hspeed, -8.0f);
  EXPECT_FLOAT_EQ(self->m_vspeed, -8.0f);
  // Nothing in the way: no change.
  wall->MoveTo(500, 500);
  Command_MoveBounce(self, false, false);
  EXPECT_FLOAT_EQ(self->m_hspeed, -8.0f);
}

TEST_F(CollisionTest, AdvancedBounceReflectsOffAWallAndLeavesFreeMotionAlone) {
  Load({Box("obj_self"), Box("obj_wall", true)});
  CInstance* const self = Make(0, 80, 100);
  CInstance* const wall = Make(1, 100, 0);
  wall->m_imageYScale = 20;  // a tall wall: 16 x 320
  wall->MarkBoxDirty();
  self->ChangeSpeed(5);
  self->ChangeDirection(0);
  Command_MoveBounce(self, true, false);
  EXPECT_NEAR(self->m_direction, 180.0f, 0.001f);
  // Moving away from the wall: free on both sides, nothing changes.
  self->ChangeDirection(90);
  self->MoveTo(20, 100);
  Command_MoveBounce(self, true, false);
  EXPECT_NEAR(self->m_direction, 90.0f, 0.001f);
}

}  // namespace
