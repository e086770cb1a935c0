// Every built-in of the game-control and miscellaneous areas called as a careless script would:
// with no arguments and with a string in every position, on an instance of a small world. None
// may read past its arguments or crash; wrong kinds are reported as run-time errors.
#include <set>
#include <string>
#include <vector>

#include "Files/Function/GameCallFixture.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Object/EventWorldFixture.h"
#include "Support/LogCapture.h"
#include "Support/RuntimeErrorCapture.h"

namespace {

using namespace event_world;

// Rows that write files of the save area from their string: left to the save tests.
const std::set<std::string> kWritesFiles = {"game_save", "game_load"};
// Arguments given to the rows that take any number.
constexpr int kAnyCount = 6;

class GameMiscEveryRowTest : public EventWorld {
 protected:
  void TearDown() override {
    MotionGrid_FreeAll();
    NewRoom = kNewRoomNone;
    EventWorld::TearDown();
  }
};

TEST_F(GameMiscEveryRowTest, NoArgumentsAndStringsEverywhereAreSurvived) {
  Load({Obj("obj_a"), Obj("obj_b")});
  CInstance* const self = Make(0, 10, 10);
  CInstance* const other = Make(1, 50, 50);
  const ConsoleRecorder quiet;
  const RuntimeErrorCapture errors;
  const int first = Code_Function_Count();
  InitGameFunctions();
  InitMiscFunctions();
  const int last = Code_Function_Count();
  ASSERT_EQ(last - first, 94 + 102);
  for (int index = first; index < last; ++index) {
    const char* name = nullptr;
    int argc = 0;
    Code_Function_GetInfo(index, &name, nullptr, &argc);
    SCOPED_TRACE(name);
    builtin_test::CValue none;
    VM_CallBuiltin(self, other, &none.v, 0, index, nullptr);
    if (kWritesFiles.count(name) != 0) continue;
    const int count = argc < 0 ? kAnyCount : argc;
    std::vector<builtin_test::CValue> strings;
    for (int i = 0; i < count; ++i) strings.emplace_back("text");
    std::vector<ScriptValue*> pointers;
    for (auto& value : strings) pointers.push_back(&value.v);
    builtin_test::CValue result;
    VM_CallBuiltin(self, other, &result.v, count, index, pointers.data());
    NewRoom = kNewRoomNone;
  }
}

}  // namespace
