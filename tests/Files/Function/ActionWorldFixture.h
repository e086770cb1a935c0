#pragma once
// The action and resource suites' world: the step tests' small game with a running room whose
// instances the tests make directly, the action and resource built-ins registered, and calls of
// them by name the way compiled code makes them, on a given self.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Object/Object.h"
#include "Files/Run/RunState.h"
#include "Files/Run/RunWorldFixture.h"
#include "Files/Runner/Error.h"
#include "Support/BuiltinCall.h"

namespace action_world {

using builtin_test::Arg;
using builtin_test::CValue;

// Registers the two libraries unless an earlier suite of the program did.
inline void RegisterOnce() {
  int id = -1;
  if (Code_Function_Find("action_move", &id)) return;
  InitActionFunctions();
  InitResourceFunctions();
}

// A call of the built-in with self (and other) as given.
inline CValue CallAs(CInstance* self, const char* name, std::initializer_list<Arg> args) {
  int id = -1;
  EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
  std::vector<ScriptValue*> pointers;
  for (const Arg& a : args) pointers.push_back(a.value);
  CValue result;
  if (id < 0) return result;
  VM_CallBuiltin(self, self, &result.v, static_cast<int>(pointers.size()), id, pointers.data());
  return result;
}

class ActionWorld : public run_world::RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    RegisterOnce();
    g_ArgumentRelative = false;
    g_RunGlobals.lives = -1.0;
    g_RunGlobals.health = 100.0;
    g_RunGlobals.score = 0.0;
    m_room = new CRoom();
    g_RunRoom = m_room;
  }

  void TearDown() override {
    g_RunRoom = nullptr;
    delete m_room;
    g_ArgumentRelative = false;
    RunWorld::TearDown();
  }

  // Reads the objects (no rooms) and builds the event lists.
  void Load(const std::vector<DataWriter::ObjectRecord>& objects,
            const std::vector<DataWriter::RoomRecord>& rooms = {}) {
    RunWorld::Load(objects, rooms);
    ObjectLists_Build();
  }

  CInstance* Make(int32_t objectIndex, float x = 0.0f, float y = 0.0f) {
    return m_room->CreateInstance(x, y, objectIndex);
  }

  // The last error's report, "" when none.
  static std::string LastError() { return Error_LastText(); }

  CRoom* m_room = nullptr;
};

}  // namespace action_world
