// The with-iteration over the running room's instances: all instances and an object's instances
// (with its descendants and the pending tables) in the specified orders, inactive instances never
// visited, self and other during and after the statement.
#include <string>
#include <vector>

#include "Files/Object/EventWorld.h"
#include "Files/Object/WithIterator.h"

namespace {

using namespace event_world;

class WithIterationTest : public EventWorld {
 protected:
  // Runs a with-statement as compiled code does and returns the selves the body saw, checking
  // that other is the caller's self throughout and that both come back afterwards.
  std::vector<CInstance*> With(int32_t selector, CInstance* caller, CInstance* callerOther, int* count = nullptr) {
    CInstance* self = caller;
    CInstance* other = callerOther;
    WithIterator it;
    std::vector<CInstance*> seen;
    const int n = WithIterator_Begin(&it, &self, &other, selector);
    if (count) *count = n;
    if (n > 0) {
      do {
        seen.push_back(self);
        EXPECT_EQ(other, caller);
      } while (WithIterator_Next(&it, &self));
    }
    WithIterator_End(&it, &self, &other);
    EXPECT_EQ(self, caller);
    EXPECT_EQ(other, callerOther);
    EXPECT_EQ(WithList_Count(), 0);
    return seen;
  }
};

TEST_F(WithIterationTest, AllInstancesRunLastFirst) {
  Load({Obj("obj_a"), Obj("obj_b")});
  CInstance* const a = Make(0);
  CInstance* const b = Make(1);
  CInstance* const c = Make(0);
  CInstance* const gone = Make(1);
  gone->m_markedForDestruction = true;
  CInstance* const asleep = Make(0);
  asleep->m_deactivated = true;
  int count = 0;
  EXPECT_EQ(With(kSelectAll, a, b, &count), (std::vector<CInstance*>{c, b, a}));
  EXPECT_EQ(count, 3);

  a->m_markedForDestruction = b->m_markedForDestruction = c->m_deactivated = true;
  EXPECT_TRUE(With(kSelectAll, a, b, &count).empty());
  EXPECT_EQ(count, 0);

  g_RunRoom = nullptr;
  EXPECT_TRUE(With(kSelectAll, a, b, &count).empty());
  EXPECT_EQ(count, 0);
}

// An object's own and descendants' instances in list order, then those of the pending
// object-change table and of the activation table whose own object it is; the body runs them in
// reverse, and an instance found twice runs once, in its last place.
TEST_F(WithIterationTest, AnObjectsInstancesWithThePendingTables) {
  Load({Obj("obj_base"), Obj("obj_kid", 0), Obj("obj_other")});
  CInstance* const x = Make(0);
  CInstance* const kid = Make(1);
  CInstance* const y = Make(0);
  CInstance* const z = Make(2);
  CInstance* const w = Make(2);
  CInstance* const caller = Make(2);
  EXPECT_EQ(With(0, caller, nullptr), (std::vector<CInstance*>{y, kid, x}));
  EXPECT_EQ(With(1, caller, nullptr), std::vector<CInstance*>{kid});

  // z and w have become instances of obj_base but are not on its lists yet; x is also listed.
  z->m_objectIndex = 0;
  w->m_objectIndex = 0;
  PendingChangeTable.Add(z);
  PendingChangeTable.Add(x);
  PendingActivationTable.Add(w);
  EXPECT_EQ(With(0, caller, nullptr), (std::vector<CInstance*>{w, x, z, y, kid}));
  // The descendants' pending instances are not visited.
  z->m_objectIndex = 1;
  EXPECT_EQ(With(0, caller, nullptr), (std::vector<CInstance*>{w, x, y, kid}));
  z->m_objectIndex = 2;
  w->m_objectIndex = 2;
  PendingChangeTable.Clear();
  PendingActivationTable.Clear();

  // Inactive instances are never visited; an unknown object runs nothing.
  y->m_deactivated = true;
  kid->m_markedForDestruction = true;
  EXPECT_EQ(With(0, caller, nullptr), std::vector<CInstance*>{x});
  int count = -5;
  EXPECT_TRUE(With(9, caller, nullptr, &count).empty());
  EXPECT_EQ(count, 0);
  x->m_deactivated = true;
  EXPECT_TRUE(With(0, caller, nullptr, &count).empty());
  EXPECT_EQ(count, 0);
}

// Instance ids and the other selectors over real instances.
TEST_F(WithIterationTest, InstanceIdsAndSelectors) {
  Load({Obj("obj_a")});
  CInstance* const a = Make(0);
  CInstance* const b = Make(0);
  EXPECT_EQ(With(b->m_id, a, nullptr), std::vector<CInstance*>{b});
  b->m_deactivated = true;
  int count = -5;
  EXPECT_TRUE(With(b->m_id, a, nullptr, &count).empty());
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(With(b->m_id + 100, a, nullptr, &count).empty());
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(With(kSelectNoone, a, nullptr, &count).empty());
  EXPECT_EQ(count, -1);
  EXPECT_TRUE(With(-8, a, nullptr, &count).empty());
  EXPECT_EQ(count, 0);
}

// Object_ActiveInstances, which dotted access uses: without collecting once, an instance found in
// the object's list and in a pending table is written each time; family sources also take the
// pending instances of descendants.
TEST_F(WithIterationTest, ActiveInstancesForDottedAccess) {
  Load({Obj("obj_base"), Obj("obj_kid", 0)});
  CInstance* const x = Make(0);
  CInstance* const kid = Make(1);
  PendingChangeTable.Add(x);
  PendingChangeTable.Add(kid);
  CInstance* out[4] = {};
  EXPECT_EQ(Object_ActiveInstances(0, kFromChangedOwn, out, 4), 3);
  EXPECT_EQ(std::vector<CInstance*>(out, out + 3), (std::vector<CInstance*>{x, kid, x}));
  EXPECT_EQ(Object_ActiveInstances(0, kFromChangedFamily, out, 4), 4);
  EXPECT_EQ(Object_ActiveInstances(0, kFromChangedFamily | kCollectOnce, out, 4), 2);
  EXPECT_EQ(std::vector<CInstance*>(out, out + 2), (std::vector<CInstance*>{x, kid}));
  EXPECT_EQ(Object_ActiveInstances(0, kFromChangedOwn, out, 1), 3);  // counts past the capacity
  EXPECT_EQ(out[0], x);
}

}  // namespace
