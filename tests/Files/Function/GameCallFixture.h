#pragma once
// Calls the game-control and miscellaneous built-ins by name as compiled code does
// (VM_CallBuiltin), on a self and an other instance, registering both areas when the table lacks
// them (the world fixtures empty the table after each test).
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Misc.h"
#include "Support/BuiltinCall.h"

namespace game_call {

using builtin_test::Arg;
using builtin_test::CValue;

inline void RegisterAreas() {
  int id = -1;
  if (Code_Function_Find("mp_grid_create", &id) && Code_Function_Find("game_get_speed", &id)) return;
  InitGameFunctions();
  InitMiscFunctions();
}

inline CValue CallOn(CInstance* self, CInstance* other, const char* name, std::initializer_list<Arg> args) {
  RegisterAreas();
  int id = -1;
  EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
  std::vector<ScriptValue*> pointers;
  for (const Arg& a : args) pointers.push_back(a.value);
  CValue result;
  if (id < 0) return result;
  VM_CallBuiltin(self, other, &result.v, static_cast<int>(pointers.size()), id, pointers.data());
  return result;
}

// The real result of a call on self (self also being other).
inline double RealOn(CInstance* self, const char* name, std::initializer_list<Arg> args) {
  const CValue result = CallOn(self, self, name, args);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL)) << name;
  return result.Real();
}

// The real result of a call with real arguments given as a list.
inline double RealOfList(CInstance* self, const char* name, const std::vector<double>& args) {
  RegisterAreas();
  int id = -1;
  EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
  std::vector<CValue> values;
  for (const double a : args) values.emplace_back(a);
  std::vector<ScriptValue*> pointers;
  for (CValue& v : values) pointers.push_back(&v.v);
  CValue result;
  if (id >= 0) VM_CallBuiltin(self, self, &result.v, static_cast<int>(pointers.size()), id, pointers.data());
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL)) << name;
  return result.Real();
}

}  // namespace game_call
