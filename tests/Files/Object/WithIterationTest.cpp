// The with-iteration over the running room's instances: all instances and an object's instances
// (with its descendants and the pending tables) in the specified orders, inactive instances never
// visited, self and other during and after the statement.
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Object/EventWorldFixture.h"
#include "Files/Object/WithIterator.h"
#include "Files/VM/VM.h"
#include "tools/DataWriter/CodeChunks.h"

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

// The interpreter's with-blocks (pushenv and popenv): two instances run in the order found, three
// or more the last first and then backwards; a break-out popenv frees the block; self and other
// come back after the block either way.
std::vector<CInstance*> g_bodySelves;
void NoteSelf(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  g_bodySelves.push_back(self);
  result.i64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
}

TEST_F(WithIterationTest, TheInterpretersWithBlocks) {
  Load({Obj("obj_a"), Obj("obj_b"), Obj("obj_c")});
  const int note = Code_Function_Add("vm_note_self", NoteSelf, 0) - 1;
  VM_InstallCodeHooks();
  const auto run = [&](int32_t target, bool breakOut, CInstance* caller) {
    const std::string call = "call.i #" + std::to_string(note) + " 0\npopz.v\n";
    const std::string source = "push.i " + std::to_string(target) + "\npushenv over\nbody: " + call +
                               (breakOut ? ".word 0xBBF00000\nb after\n" : "") + "over: popenv body\nafter: " + call;
    const DataWriter::AssembledCode code = DataWriter::Assemble(source);
    CCode unit(-1, 0);
    unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 0, 0, 0);
    unit.m_name = "ozl_Script_with";
    g_bodySelves.clear();
    VM_Exec(&unit, caller, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr);
    return g_bodySelves;
  };
  CInstance* const a = Make(0);
  CInstance* const b = Make(0);
  CInstance* const c = Make(1);
  CInstance* const d = Make(1);
  CInstance* const e = Make(1);
  for (int k = 0; k < 4; ++k) Make(2);
  CInstance* const j = Make(2);
  CInstance* const caller = Make(2);
  caller->m_deactivated = true;  // not one of object 2's instances
  EXPECT_EQ(run(0, false, caller), (std::vector<CInstance*>{a, b, caller}));
  EXPECT_EQ(run(1, false, caller), (std::vector<CInstance*>{e, d, c, caller}));
  EXPECT_EQ(run(static_cast<int32_t>(a->m_id), false, caller), (std::vector<CInstance*>{a, caller}));
  EXPECT_EQ(run(-4, false, caller), std::vector<CInstance*>{caller}) << "noone skips the body";
  // Five instances, left after the first: the block is freed (the leak check would say).
  EXPECT_EQ(run(2, true, caller), (std::vector<CInstance*>{j, caller}));
  EXPECT_EQ(WithList_Count(), 0);
}

}  // namespace
