/*
 * Checks how script objects store slots and properties, and how the collector registers, marks and
 * reuses them. A slot lives in an array or, for an object without one, in a pool cell reached
 * through a map made on first use. Properties go to a separate list unless their name has a usable
 * variable slot. Acquire takes an object from the free list or makes one, and enters it in the
 * object table; Recycle empties a plain object, deregisters it and returns it to the list. The
 * value pool is shared between tests, so its use is compared with a count read beforehand.
 */
#include "Files/Code/ScriptObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Support/ValueBuilders.h"

namespace {

using value_test::Real;
using value_test::String;
using value_test::Undefined;

ScriptValue ObjectValue(QXObjectBase* object, uint32_t kind = VALUE_OBJECT) {
  ScriptValue value = Undefined();
  value.kind = kind;
  value.obj = object;
  return value;
}

// Objects of these tests go back to the collector's hands (Recycle) or are deleted at the end;
// the free list is emptied so that every test starts from new objects.
class ScriptObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { QXObjectBase::DeleteFreeList(); }
  void TearDown() override {
    for (QXObjectBase* object : acquired) {
      // An object acquired again after a recycle is in the vector twice. Recycle sets its index to
      // -1, so this check skips the second entry, as well as objects a test has recycled itself.
      // They stay readable until the free list is emptied after the loop.
      if (object->RegistryIndex() >= 0) QXObjectBase::Recycle(object);
    }
    QXObjectBase::DeleteFreeList();
  }
  QXObjectBase* Acquire(int slots, bool withArray) {
    QXObjectBase* const object = QXObjectBase::Acquire(slots, VALUE_UNSET, withArray);
    acquired.push_back(object);
    return object;
  }
  std::vector<QXObjectBase*> acquired;
};

TEST_F(ScriptObjectTest, FirstGetSlotMakesASlotMapOfEightWithAnUnsetCell) {
  QXObjectBase object(4, VALUE_UNSET);
  ASSERT_EQ(object.GetSlotMap(), nullptr);
  const int32_t inUse = g_ValuePool.InUseCount();
  ScriptValue* const slot = object.GetSlot(2);
  ASSERT_NE(object.GetSlotMap(), nullptr);
  EXPECT_EQ(object.GetSlotMap()->Size(), 8);
  EXPECT_EQ(slot->kind, VALUE_UNSET);
  EXPECT_EQ(slot->i64, 0);
  EXPECT_EQ(g_ValuePool.InUseCount(), inUse + 1);

  *slot = Real(5.0);
  EXPECT_EQ(object.GetSlot(2), slot) << "same address on later calls";
  EXPECT_EQ(object.GetSlotDirect(2), slot);
  EXPECT_EQ(g_ValuePool.InUseCount(), inUse + 1);
  // No bound against the slot count on this path; the map grows past its threshold.
  std::vector<ScriptValue*> cells;
  // The map grows from 8 to 64 entries here while the cells stay where they are, because the map
  // holds pointers to pool cells. Growth moves only those pointers, so a caller may keep a slot
  // address across later GetSlot calls.
  for (int index = 0; index < 40; ++index) cells.push_back(object.GetSlot(index));
  EXPECT_EQ(cells[2], slot);
  EXPECT_EQ(slot->real, 5.0);
  for (int index = 0; index < 40; ++index) EXPECT_EQ(object.GetSlot(index), cells[index]) << index;
  EXPECT_EQ(object.GetSlotMap()->Size(), 64);
}

// Keys that share a home in the map: the later ones sit further on, where only the whole
// look-up finds them; each keeps its own cell, found again without a new one.
TEST_F(ScriptObjectTest, SlotsWhoseKeysShareAHomeKeepTheirOwnCells) {
  QXObjectBase object(64, VALUE_UNSET);
  const int keys[] = {1, 9, 17, 25, 2};  // 1, 9, 17 and 25 share home 2 of 8; 2 is pushed on by them
  std::vector<ScriptValue*> cells;
  for (const int key : keys) {
    cells.push_back(object.GetSlot(key));
    *cells.back() = Real(key);
  }
  // Had five keys made the map grow, their homes would have changed and the collisions this test
  // needs might be gone.
  ASSERT_EQ(object.GetSlotMap()->Size(), 8);
  EXPECT_GT(object.GetSlotMap()->ProbeDistance(object.GetSlotMap()->Find(9)), 0) << "9 is not at its home";
  const int32_t inUse = g_ValuePool.InUseCount();
  for (size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(object.GetSlotDirect(keys[i]), cells[i]) << keys[i];
    EXPECT_EQ(object.GetSlot(keys[i])->real, keys[i]) << keys[i];
    for (size_t j = 0; j < i; ++j) EXPECT_NE(cells[i], cells[j]) << keys[i] << " " << keys[j];
  }
  EXPECT_EQ(g_ValuePool.InUseCount(), inUse) << "found again, not made again";
}

TEST_F(ScriptObjectTest, DestructorGivesCellsBackAndReleasesValues) {
  ScriptValue keeper = String("kept");
  const int32_t inUse = g_ValuePool.InUseCount();
  {
    QXObjectBase object(2, VALUE_UNSET);
    *object.GetSlot(0) = keeper;
    *object.GetSlot(1) = Real(1.0);
    // One reference belongs to keeper and one to slot 0; the destructor drops only the slot's.
    EXPECT_EQ(keeper.str->refCount, 2);
  }
  EXPECT_EQ(keeper.str->refCount, 1);
  EXPECT_EQ(g_ValuePool.InUseCount(), inUse);
  ScriptValue_FreeToUndefined(&keeper);
}

TEST(ValuePoolTest, GrowsOneChunkAtATimeAndHandsOutAlignedCells) {
  ValuePool pool;
  EXPECT_EQ(pool.ChunkCount(), 0);
  ScriptValue* const first = pool.Take();
  EXPECT_EQ(pool.ChunkCount(), 1);
  EXPECT_EQ(pool.FreeCount(), ValuePool::kCellsPerChunk - 1);
  EXPECT_EQ(pool.InUseCount(), 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
  EXPECT_TRUE(pool.Owns(first));
  ScriptValue outside;
  EXPECT_FALSE(pool.Owns(&outside));

  std::vector<ScriptValue*> cells{first};
  for (int i = 1; i < ValuePool::kCellsPerChunk; ++i) cells.push_back(pool.Take());
  EXPECT_EQ(pool.ChunkCount(), 1);
  EXPECT_EQ(pool.FreeCount(), 0);
  // The last cell taken lies kCellsPerChunk - 1 after the first, as a new chunk hands its cells
  // out by rising address. Cells that were given back return in stack order instead.
  EXPECT_EQ(cells.back(), first + ValuePool::kCellsPerChunk - 1) << "one chunk holds them all";
  cells.back()->kind = VALUE_REAL;  // the last cell is writable (fits in the chunk)
  ScriptValue* const next = pool.Take();
  EXPECT_EQ(pool.ChunkCount(), 2);
  EXPECT_FALSE(next >= first && next < first + ValuePool::kCellsPerChunk);

  pool.Give(cells[10]);
  EXPECT_EQ(pool.Take(), cells[10]) << "last in, first out";
  cells.push_back(next);
  // cells[10] was given and taken again, so the vector lists each outstanding cell exactly once.
  // Both chunks stay with the pool even when nothing is in use.
  for (ScriptValue* cell : cells) pool.Give(cell);
  EXPECT_EQ(pool.InUseCount(), 0);
  EXPECT_EQ(pool.FreeCount(), 2 * ValuePool::kCellsPerChunk);
}

TEST(GCObjectTableTest, GrowsFrom128To192AndPlacesAtOrAfterTheLastIndex) {
  GCObjectTable table;
  std::vector<std::unique_ptr<QXObjectBase>> owned;
  std::vector<QXObjectBase*> objects;
  for (int i = 0; i < 200; ++i) {
    owned.push_back(std::make_unique<QXObjectBase>(0, VALUE_UNSET));
    objects.push_back(owned.back().get());
  }
  for (int i = 0; i < 128; ++i) ASSERT_EQ(table.Add(objects[i]), i);
  EXPECT_EQ(table.Capacity(), 128);
  table.Remove(10);
  EXPECT_EQ(table.LastIndex(), 10);
  EXPECT_EQ(table.Add(objects[128]), 10) << "a freed entry is reused first";
  // Full again: grow to 192 and scan on from the last index (10) to the first free entry.
  EXPECT_EQ(table.Add(objects[129]), 128);
  EXPECT_EQ(table.Capacity(), 192);
  EXPECT_EQ(table.Count(), 129);
  EXPECT_EQ(table.At(128), objects[129]);
  EXPECT_EQ(table.At(150), nullptr) << "new entries are cleared";
  // The scan wraps from the end to the start.
  for (int i = 130; i < 193; ++i) table.Add(objects[i]);
  // The 63 adds above filled entries 129 to 191, so the table is full again without having grown.
  EXPECT_EQ(table.LastIndex(), 191);
  table.Remove(3);
  // Remove moves the last index to the entry it frees, so 191 has to go second: the next scan then
  // starts at 191, and the one after it must wrap to find 3.
  table.Remove(191);
  EXPECT_EQ(table.Add(objects[193]), 191);
  EXPECT_EQ(table.Add(objects[194]), 3) << "from 191, past the end, round to 3";
}

TEST_F(ScriptObjectTest, AcquireRegistersAndRecycleDeregisters) {
  QXObjectBase* const object = Acquire(3, true);
  const int32_t index = object->RegistryIndex();
  ASSERT_GE(index, 0);
  EXPECT_EQ(g_GCObjectTable.At(index), object);
  EXPECT_EQ(object->SlotCount(), 3);
  ASSERT_NE(object->SlotArray(), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(object->GetSlot(i)->kind, VALUE_UNSET);
  EXPECT_EQ(object->GetSlot(1), object->SlotArray() + 1);

  QXObjectBase::Recycle(object);
  EXPECT_EQ(object->RegistryIndex(), -1);
  EXPECT_EQ(g_GCObjectTable.At(index), nullptr);
  EXPECT_EQ(QXObjectBase::FreeListLength(), 1);
  EXPECT_EQ(Acquire(3, true), object) << "the recycled object is taken first";
  EXPECT_EQ(object->RegistryIndex(), index) << "its freed entry is reused first";
}

TEST_F(ScriptObjectTest, RecycleEmptiesTheObjectAndKeepsItsSlotArray) {
  QXObjectBase* const object = Acquire(2, true);
  QXObjectBase* const mapped = Acquire(2, false);
  ScriptValue keeper = String("shared");
  *object->GetSlot(0) = keeper;
  ScriptValue* const array = object->SlotArray();
  QXObjectBase* const outer = Acquire(0, false);
  object->SetOuterScope(outer);
  QXObjectBase::Recycle(object);
  EXPECT_EQ(keeper.str->refCount, 1) << "slot values are freed";
  EXPECT_EQ(object->SlotArray(), array);
  // Recycling leaves the values undefined, not unset; it is the next Acquire that sets the slots
  // it hands out to VALUE_UNSET.
  EXPECT_EQ(object->SlotArray()[0].kind, VALUE_UNDEFINED);
  EXPECT_EQ(object->OuterScope(), nullptr);
  ScriptValue_FreeToUndefined(&keeper);

  const int32_t inUse = g_ValuePool.InUseCount();
  *mapped->GetSlot(7) = Real(1.0);
  *mapped->GetSlot(9) = Real(2.0);
  // This object has no array, so slots 7 and 9 each take a pool cell although its slot count is 2.
  // Recycling gives the cells back and drops the map, whereas an array is kept.
  EXPECT_EQ(g_ValuePool.InUseCount(), inUse + 2);
  QXObjectBase::Recycle(mapped);
  EXPECT_EQ(g_ValuePool.InUseCount(), inUse);
  EXPECT_EQ(mapped->GetSlotMap(), nullptr);
}

TEST_F(ScriptObjectTest, AcquireOfARecycledObjectGrowsItsCapacityAndNeverShrinksIt) {
  QXObjectBase* const object = Acquire(2, true);
  QXObjectBase::Recycle(object);
  ASSERT_EQ(Acquire(6, true), object);
  EXPECT_EQ(object->SlotCount(), 6);
  EXPECT_EQ(object->SlotCapacity(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(object->GetSlot(i)->kind, VALUE_UNSET) << i;
  *object->GetSlot(5) = Real(5.0);

  QXObjectBase::Recycle(object);
  ASSERT_EQ(Acquire(3, true), object);
  EXPECT_EQ(object->SlotCount(), 3);
  EXPECT_EQ(object->SlotCapacity(), 6) << "the larger array stays";
  // Slot 5 lies past the new count of 3, so Acquire leaves it as the recycle did instead of
  // setting it to unset.
  EXPECT_EQ(object->SlotArray()[5].kind, VALUE_UNDEFINED) << "freed by the recycle";
}

// A recycled object keeps its slot array; a caller asking for no array but more slots still
// gets an array that holds them, since GetSlot indexes whatever array the object has.
TEST_F(ScriptObjectTest, AcquireWithoutArrayStillGrowsAKeptArray) {
  QXObjectBase* const object = Acquire(2, true);
  QXObjectBase::Recycle(object);
  ASSERT_EQ(Acquire(8, false), object);
  EXPECT_EQ(object->SlotCapacity(), 8);
  // Slots 2 to 7 lie past the first array of 2, so these writes rely on Acquire having replaced
  // it.
  for (int i = 0; i < 8; ++i) *object->GetSlot(i) = Real(i);
  EXPECT_EQ(object->GetSlot(7), object->SlotArray() + 7);
}

// An array made for a recycled object covers its whole capacity, so a later, larger Acquire
// within that capacity never reads past the array.
TEST_F(ScriptObjectTest, AnArrayMadeLaterCoversTheKeptCapacity) {
  QXObjectBase* const object = Acquire(10, false);
  QXObjectBase::Recycle(object);
  // The object has a capacity of 10 but no array yet. Asking for 4 slots makes one, which has to
  // hold 10 rather than 4: the later Acquire of 8 is within the capacity and relies on that size.
  ASSERT_EQ(Acquire(4, true), object);
  QXObjectBase::Recycle(object);
  ASSERT_EQ(Acquire(8, true), object);
  EXPECT_EQ(object->SlotCapacity(), 10);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(object->GetSlot(i)->kind, VALUE_UNSET) << i;
}

// An object that is not plain, because its kind is OBJECT_ACCESSOR, and that counts its own
// destruction. It calls Register itself since it does not come from Acquire, which does this for
// plain objects.
class AccessorPair : public QXObjectBase {
 public:
  explicit AccessorPair(int* deaths) : QXObjectBase(2, VALUE_UNSET), m_deaths(deaths) {
    SetKind(OBJECT_ACCESSOR);
    Register();
  }
  ~AccessorPair() override { ++*m_deaths; }

 private:
  int* m_deaths;
};

TEST_F(ScriptObjectTest, RecycleDeletesObjectsThatAreNotPlain) {
  int deaths = 0;
  AccessorPair* const pair = new AccessorPair(&deaths);
  // The index is read now because Recycle deletes the object, and pair cannot be used afterwards.
  const int32_t index = pair->RegistryIndex();
  ASSERT_GE(index, 0);
  QXObjectBase::Recycle(pair);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(g_GCObjectTable.At(index), nullptr);
  EXPECT_EQ(QXObjectBase::FreeListLength(), 0);
}

TEST_F(ScriptObjectTest, MarkVisitsReachableObjectsOncePerPass) {
  // The graph reaches its objects through different holders: an array slot, map cells, an accessor
  // value and a property.
  QXObjectBase* const root = Acquire(2, true);
  QXObjectBase* const inArray = Acquire(0, false);
  QXObjectBase* const inMap = Acquire(0, false);
  QXObjectBase* const accessor = Acquire(0, false);
  QXObjectBase* const inProperty = Acquire(0, false);
  QXObjectBase* const unreachable = Acquire(0, false);
  *root->GetSlot(1) = ObjectValue(inArray);
  *inArray->GetSlot(40) = ObjectValue(inMap);
  *inMap->GetSlot(0) = ObjectValue(root);  // a cycle back to the root
  *inMap->GetSlot(1) = ObjectValue(accessor, VALUE_ACCESSOR);
  inArray->SetPropertyObject("child", inProperty, 0);

  // A new pass number makes older stamps stale. Mark stamps each object it visits and stops at one
  // already stamped with this pass, which ends the cycle back to the root.
  ++g_CollectorPass;
  std::vector<uint8_t> marks(g_GCObjectTable.Capacity(), 0);
  root->Mark(marks.data(), static_cast<int>(marks.size()));
  for (QXObjectBase* object : {root, inArray, inMap, accessor, inProperty}) {
    EXPECT_EQ(marks[object->RegistryIndex()], 1) << object->RegistryIndex();
    EXPECT_EQ(object->PassStamp(), g_CollectorPass);
  }
  EXPECT_EQ(marks[unreachable->RegistryIndex()], 0);

  std::fill(marks.begin(), marks.end(), 0);
  // The root already carries this pass's stamp, so the walk ends there and the cleared marks stay
  // 0.
  root->Mark(marks.data(), static_cast<int>(marks.size()));
  EXPECT_EQ(std::count(marks.begin(), marks.end(), 1), 0) << "a second call in the pass does nothing";

  // An index at or past the given length is not written.
  ++g_CollectorPass;
  root->Mark(marks.data(), 0);
  EXPECT_EQ(std::count(marks.begin(), marks.end(), 1), 0);
  EXPECT_EQ(inArray->PassStamp(), g_CollectorPass) << "the walk still goes on";
}

TEST_F(ScriptObjectTest, PropertySettersStoreKindPayloadAndAttributes) {
  QXObjectBase* const object = Acquire(0, false);
  QXObjectBase* const other = Acquire(0, false);
  object->SetPropertyReal("r", 2.5, 7);
  object->SetPropertyInt("i", -3, 1);
  object->SetPropertyBool("b", true, 2);
  object->SetPropertyString("s", "text", 3);
  object->SetPropertyObject("o", other, 4);
  object->SetPropertyNull("n", 5);
  int hook = 0;
  object->SetPropertyPointer("p", &hook, 6);

  const CVariableList* const map = object->PropertyMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Count(), 7);
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t flags;
  };
  // Integers and booleans are stored as reals, -3 as -3.0 and true as 1.0, so three of the setters
  // give VALUE_REAL. The flags are the attributes passed to each setter.
  for (const Case& c :
       {Case{"r", VALUE_REAL, 7}, Case{"i", VALUE_REAL, 1}, Case{"b", VALUE_REAL, 2}, Case{"s", VALUE_STRING, 3},
        Case{"o", VALUE_OBJECT, 4}, Case{"n", VALUE_NULL, 5}, Case{"p", VALUE_PTR, 6}}) {
    const CVariableNode* const node = map->FindByName(c.name);
    ASSERT_NE(node, nullptr) << c.name;
    EXPECT_EQ(node->value.Kind(), c.kind) << c.name;
    EXPECT_EQ(node->value.flags, c.flags) << c.name;
  }
  EXPECT_EQ(map->FindByName("r")->value.real, 2.5);
  EXPECT_EQ(map->FindByName("i")->value.real, -3.0);
  EXPECT_EQ(map->FindByName("b")->value.real, 1.0);
  EXPECT_STREQ(ScriptValue_GetStringText(&map->FindByName("s")->value), "text");
  EXPECT_EQ(map->FindByName("o")->value.obj, other);
  EXPECT_EQ(map->FindByName("p")->value.ptr, &hook);
  EXPECT_EQ(object->FindOrAddProperty("s"), &map->FindByName("s")->value) << "found, not added";
  EXPECT_TRUE(object->IsExtensible()) << "no \"[[Extensible]]\" property";
}

struct OwnedThing : CScriptOwnedObject {
  explicit OwnedThing(int* deaths) : deaths(deaths) {}
  ~OwnedThing() override { ++*deaths; }
  int* deaths;
};

TEST_F(ScriptObjectTest, SettersFreeTheOldValueButSetPropertyOverwritesAllButStringsAndArrays) {
  QXObjectBase* const object = Acquire(0, false);
  int deaths = 0;
  ScriptValue* const slot = object->FindOrAddProperty("x");
  slot->kind = VALUE_PTR;
  slot->flags = kValueFlagOwnsPointer;
  OwnedThing* const thing = new OwnedThing(&deaths);
  slot->ptr = static_cast<CScriptOwnedObject*>(thing);

  ScriptValue text = String("abc");
  object->SetProperty("x", &text, 9);
  EXPECT_EQ(deaths, 0) << "SetProperty overwrites an owning pointer without deleting";
  // SetProperty overwrote the slot's pointer without deleting the object, so the test does it and
  // then clears the count that the destructor raised.
  delete thing;
  deaths = 0;
  EXPECT_EQ(text.str->refCount, 2);
  EXPECT_EQ(slot->flags, 9u);

  // Setting the same string again takes the count from 2 to 1 as the slot lets go, then back to 2.
  // The string survives the release because text still holds a reference.
  object->SetProperty("x", &text, 1);
  EXPECT_EQ(text.str->refCount, 2) << "the old reference went before the new came";
  object->SetPropertyReal("x", 1.0, 0);
  EXPECT_EQ(text.str->refCount, 1);

  slot->kind = VALUE_PTR;
  slot->flags = kValueFlagOwnsPointer;
  slot->ptr = static_cast<CScriptOwnedObject*>(new OwnedThing(&deaths));
  object->SetPropertyNull("x", 0);
  EXPECT_EQ(deaths, 1) << "the other setters free an owning pointer";
  ScriptValue_FreeToUndefined(&text);
}

TEST_F(ScriptObjectTest, FindOrAddPropertyUsesTheVariableSlotsOfItsNames) {
  Code_Variable_SetTableSizes(4, 4);
  // The last argument is the slot; -1 and -5 set the instance names apart from the global one.
  Code_Variable_Define("inst_a", -1, 1);
  Code_Variable_Define("inst_far", -1, 3);
  Code_Variable_Define("glob_a", -5, 2);
  QXObjectBase* const object = Acquire(2, true);
  EXPECT_EQ(object->FindOrAddProperty("inst_a"), object->GetSlot(1));
  // The object has 2 slots, so slot 1 is used directly, while a name with slot 3 falls back to the
  // property list.
  EXPECT_NE(object->FindOrAddProperty("inst_far"), object->GetSlot(1)) << "slot 3 is past the slot count";
  EXPECT_NE(object->PropertyMap()->FindByName("inst_far"), nullptr);
  object->FindOrAddProperty("glob_a");
  EXPECT_NE(object->PropertyMap()->FindByName("glob_a"), nullptr) << "instances do not see global names";

  QXObjectBase* const global = Acquire(3, true);
  QXObjectBase* const previousGlobal = Variable_GlobalObject();
  const int previousCount = Variable_GlobalSlotCount();
  // A global name resolves to its slot only on the object set as the global one, and slot 2 is
  // within the 3 slots given here.
  Variable_SetGlobalObject(global, 3);
  EXPECT_EQ(global->FindOrAddProperty("glob_a"), global->GetSlot(2));
  EXPECT_EQ(global->PropertyMap(), nullptr) << "nothing added";
  // The previous global goes back before TearDown recycles this object, so the variable code is
  // not left holding a recycled one. Clearing the names then keeps later tests from having
  // properties resolved to slots.
  Variable_SetGlobalObject(previousGlobal, previousCount);
  Code_Variable_Clear();
}

}  // namespace
