#pragma once
// The event tests' world: the step tests' small game (objects written by the data writer, whose
// events run compiled test functions, and a log of what ran) with the event built-ins registered
// and called from those functions through ids bound by name in a test CompiledGameLink, and a
// running room whose instances the tests make directly.
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Function.h"
#include "Files/Object/EventPasses.h"
#include "Files/Run/RunWorldFixture.h"

namespace event_world {

using run_world::Behaviour;
using run_world::g_behaviours;

// The built-ins the test events call, bound by name.
inline CompiledGameReference g_refEventPerform = {"event_perform", -1};
inline CompiledGameReference g_refEventUser = {"event_user", -1};
inline CompiledGameReference g_refEventInherited = {"event_inherited", -1};
inline CompiledGameReference g_refEventPerformObject = {"event_perform_object", -1};
inline CompiledGameReference* g_builtinRefs[] = {&g_refEventPerform, &g_refEventUser, &g_refEventInherited,
                                                 &g_refEventPerformObject, nullptr};
inline CompiledGameReference* g_variableRefs[] = {nullptr};
inline CompiledGameLink g_link = {
    nullptr, 0, 0, 0, run_world::kCodeSlots, g_variableRefs, g_builtinRefs, run_world::g_functions.data(), nullptr};

// Compiled code's call of a bound built-in with real arguments.
inline void CallBuiltin(CInstance* self, CInstance* other, const CompiledGameReference& ref,
                        std::initializer_list<double> args) {
  std::vector<ScriptValue> values;
  for (const double a : args) {
    ScriptValue v;
    v.kind = VALUE_REAL;
    v.flags = 0;
    v.real = a;
    values.push_back(v);
  }
  std::vector<ScriptValue*> pointers;
  for (ScriptValue& v : values) pointers.push_back(&v);
  ScriptValue result;
  result.kind = VALUE_UNDEFINED;
  result.flags = 0;
  result.i64 = 0;
  VM_CallBuiltin(self, other, &result, static_cast<int>(values.size()), ref.id, pointers.data());
}

// An object record with a name and a parent (-100: none).
inline DataWriter::ObjectRecord Obj(const char* name, int32_t parent = -100, bool persistent = false) {
  DataWriter::ObjectRecord o = run_world::Obj(name, persistent);
  o.parent = parent;
  return o;
}

class EventWorld : public run_world::RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    Code_Function_Add("event_perform", F_EventPerform, 2);
    Code_Function_Add("event_user", F_EventUser, 1);
    Code_Function_Add("event_inherited", F_EventInherited, 0);
    Code_Function_Add("event_perform_object", F_EventPerformObject, 3);
    CompiledGameLink_Attach(&g_link);
    CompiledGameLink_Bind(&g_link);
    m_room = new CRoom();
    g_RunRoom = m_room;
  }

  void TearDown() override {
    g_RunRoom = nullptr;
    delete m_room;
    PendingChangeTable.Clear();
    CompiledGameLink_Detach();
    Code_Function_Finish();
    RunWorld::TearDown();
  }

  // Reads the objects (no rooms) and builds the event lists.
  void Load(const std::vector<DataWriter::ObjectRecord>& objects) {
    RunWorld::Load(objects, {});
    ObjectLists_Build();
  }

  // A new instance of the object in the running room.
  CInstance* Make(int32_t objectIndex, float x = 0.0f, float y = 0.0f) {
    return m_room->CreateInstance(x, y, objectIndex);
  }

  CRoom* m_room = nullptr;
};

}  // namespace event_world
