// The miscellaneous built-ins on a small world: user events, alarms, the game speed, array
// positions of the by-name variables, and debug output.
#include <memory>
#include <string>

#include "Files/Code/Variable.h"
#include "Files/Function/GameCallFixture.h"
#include "Files/Object/EventWorldFixture.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/Error.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Support/LogCapture.h"

namespace {

using namespace event_world;
using game_call::CallOn;
using game_call::RealOn;

// Each test loads its own objects into the event world and calls the built-ins by their script
// names: CallOn runs one for its effect, RealOn hands back its answer as a number.
class MiscFunctionsTest : public EventWorld {
 protected:
  void TearDown() override {
    // The speed lives in the global timing source, which outlives the fixture. Without this reset
    // the 50 or 0 one test sets would still be there for the next.
    g_TimingSource.SetFPS(0.0);
    EventWorld::TearDown();
  }
};

TEST_F(MiscFunctionsTest, UserEventZeroRunsOtherEventTen) {
  auto o = Obj("obj_a");
  o.events[EVENT_OTHER] = {Logs(10, "user 0"), Logs(11, "user 1")};
  Load({o});
  CInstance* const a = Make(0);
  // event_user adds 10 to its argument, so 0 must land on sub-event 10, while event_perform takes
  // the sub-event number as it is and reaches 11 with 11. The order of the log shows which ran
  // first.
  CallOn(a, a, "event_user", {0});
  CallOn(a, a, "event_perform", {EVENT_OTHER, 11});
  EXPECT_EQ(m_log, (std::vector<std::string>{"user 0", "user 1"}));
}

TEST_F(MiscFunctionsTest, AlarmsOutsideTheTwelveAreIgnored) {
  Load({Obj("obj_a")});
  CInstance* const a = Make(0);
  CallOn(a, a, "alarm_set", {3, 5});
  EXPECT_EQ(RealOn(a, "alarm_get", {3}), 5.0);
  // Valid alarms are 0 to 11, so 12 is the first one past the end. The write is dropped without an
  // error, and a read outside the range on either side answers -1.
  CallOn(a, a, "alarm_set", {12, 5});
  EXPECT_EQ(RealOn(a, "alarm_get", {12}), -1.0);
  EXPECT_EQ(RealOn(a, "alarm_get", {-1}), -1.0);
}

TEST_F(MiscFunctionsTest, GameSpeedInFramesOrMicroseconds) {
  // Type 0 counts frames per second and type 1 microseconds per frame, and either can be read
  // whichever was set: 30 frames read back as 1000000 / 30, about 33333.3 microseconds.
  CallOn(nullptr, nullptr, "game_set_speed", {30, 0});
  EXPECT_DOUBLE_EQ(RealOn(nullptr, "game_get_speed", {1}), 1000000.0 / 30.0);
  EXPECT_EQ(RealOn(nullptr, "game_get_speed", {0}), 30.0);
  // The other direction: 20000 microseconds per frame is 1000000 / 20000 = 50 frames per second.
  CallOn(nullptr, nullptr, "game_set_speed", {20000, 1});
  EXPECT_EQ(RealOn(nullptr, "game_get_speed", {0}), 50.0);
  CallOn(nullptr, nullptr, "game_set_speed", {60, 7});  // an unknown type changes nothing
  EXPECT_EQ(RealOn(nullptr, "game_get_speed", {0}), 50.0);
  Error_Reset();
  // A negative speed is refused with an error and the 50 set before stays in force.
  CallOn(nullptr, nullptr, "game_set_speed", {-1, 0});
  EXPECT_NE(std::string(Error_LastText()).find("game_set_speed() - game time can't run backwards"), std::string::npos);
  EXPECT_EQ(RealOn(nullptr, "game_get_speed", {0}), 50.0);
  Error_Reset();
  // Zero is accepted, unlike a negative speed, and is the edge of the conversion: it has to read
  // as 0 in both units, not as the result of a division by zero.
  CallOn(nullptr, nullptr, "game_set_speed", {0, 1});
  EXPECT_EQ(RealOn(nullptr, "game_get_speed", {0}), 0.0);
  EXPECT_EQ(RealOn(nullptr, "game_get_speed", {1}), 0.0);
}

TEST_F(MiscFunctionsTest, ByNameArrayPositionsStopAt32000) {
  struct Case {
    const char* name;
    std::vector<double> positions;
    bool refused;
  };
  // 32000 is the first index refused. The two-dimensional rows put it once in the second position
  // and once in the first, so that both are seen to be checked.
  const Case cases[] = {
      {"variable_global_array_get", {32000}, true},
      {"variable_local_array_get", {32000}, true},
      {"variable_global_array2_get", {0, 32000}, true},
      {"variable_local_array2_get", {32000, 0}, true},
  };
  Load({Obj("obj_a")});
  CInstance* const a = Make(0);
  for (const Case& c : cases) {
    Error_Reset();
    // The values own the arguments and the pointers only refer to them. All values must be in
    // place before the first address is taken, because a growing vector moves its elements.
    std::vector<builtin_test::CValue> values;
    values.emplace_back("misc_test_array");
    for (const double p : c.positions) values.emplace_back(p);
    std::vector<ScriptValue*> pointers;
    for (auto& v : values) pointers.push_back(&v.v);
    game_call::RegisterAreas();
    int id = -1;
    ASSERT_TRUE(Code_Function_Find(c.name, &id));
    builtin_test::CValue result;
    // The built-in is called directly here, since the test needs the kind of the raw result: a
    // refused read must leave it undefined, which a plain number could not show.
    VM_CallBuiltin(a, a, &result.v, static_cast<int>(pointers.size()), id, pointers.data());
    EXPECT_EQ(std::string(Error_LastText()).find("Array index >= 32000") != std::string::npos, c.refused) << c.name;
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED)) << c.name;
  }
  Error_Reset();
}

// A global object and instances with a few variable slots, the built-in variables registered
// and the run-time name list empty, so the first new names take the first slots.
class VariablesByNameTest : public MiscFunctionsTest {
 protected:
  static constexpr int kSlots = 8;
  void SetUp() override {
    MiscFunctionsTest::SetUp();
    Variable_BuiltIn_Init();
    // New names are numbered from the first slot after this, which keeps the few names a test
    // makes within the kSlots slots of each object.
    Code_Variable_Clear();
    m_global = std::make_unique<CInstance>(0, 0, kSlots);
    // The runtime gets a bare pointer; the fixture remains the owner.
    Variable_SetGlobalObject(m_global.get(), kSlots);
    // This comes before a test makes its instances, so that they are created with room for the
    // variables.
    Instance_SetVariableSlotCount(kSlots);
  }
  void TearDown() override {
    MiscFunctionsTest::TearDown();
    // The runtime lets go of the global object before it is destroyed, so it never holds a pointer
    // to freed memory.
    Variable_SetGlobalObject(nullptr, 0);
    m_global.reset();
    Instance_SetVariableSlotCount(0);
    Code_Variable_Clear();
    Variable_BuiltIn_Clear();
  }
  std::unique_ptr<CInstance> m_global;
};

TEST_F(VariablesByNameTest, LocalFormsReadAndWriteTheCallersVariablesAndBuiltIns) {
  Load({Obj("obj_a")});
  CInstance* const a = Make(0, 12, 34);
  // Asking whether a name exists is not enough to give the caller that variable; only the set
  // below does.
  EXPECT_EQ(RealOn(a, "variable_local_exists", {"hp"}), 0.0);
  CallOn(a, a, "variable_local_set", {"hp", 7});
  EXPECT_EQ(RealOn(a, "variable_local_exists", {"hp"}), 1.0);
  EXPECT_EQ(RealOn(a, "variable_local_get", {"hp"}), 7.0);
  // x is a built-in, so it is read from the instance's position, the 12 given to Make, and the
  // write below must reach m_x itself.
  EXPECT_EQ(RealOn(a, "variable_local_get", {"x"}), 12.0);
  CallOn(a, a, "variable_local_set", {"x", 40});
  EXPECT_EQ(a->m_x, 40.0f);
  // 31999 is the highest index allowed, one below the 32000 refused above. The write also creates
  // the array, as grid did not exist before.
  CallOn(a, a, "variable_local_array2_set", {"grid", 1, 31999, 5});
  EXPECT_EQ(RealOn(a, "variable_local_array2_get", {"grid", 1, 31999}), 5.0);
}

TEST_F(VariablesByNameTest, GlobalFormsUseTheGlobalObjectAndBuiltInAccessors) {
  Load({Obj("obj_a")});
  CInstance* const a = Make(0);
  EXPECT_EQ(RealOn(a, "variable_global_exists", {"gold"}), 0.0);
  CallOn(a, a, "variable_global_set", {"gold", 3});
  EXPECT_EQ(RealOn(a, "variable_global_exists", {"gold"}), 1.0);
  // Read with no calling instance, which shows that the global forms do not depend on one.
  EXPECT_EQ(RealOn(nullptr, "variable_global_get", {"gold"}), 3.0);
  EXPECT_EQ(RealOn(a, "variable_local_exists", {"gold"}), 0.0);  // not the caller's
  CallOn(a, a, "variable_global_array_set", {"list", 2, 9});
  EXPECT_EQ(RealOn(a, "variable_global_array_get", {"list", 2}), 9.0);
  // A one-dimensional array is row 0 of a two-dimensional one, so [0, 2] is the same cell as [2].
  EXPECT_EQ(RealOn(a, "variable_global_array2_get", {"list", 0, 2}), 9.0);
  CallOn(a, a, "variable_global_set", {"score", 12});
  EXPECT_EQ(RealOn(a, "variable_global_get", {"score"}), 12.0);
  EXPECT_EQ(RealOn(a, "variable_global_exists", {"score"}), 1.0);
  // The score goes back to 0 so that a later test does not meet the 12.
  CallOn(a, a, "variable_global_set", {"score", 0});
}

TEST_F(MiscFunctionsTest, DebugMessagesPrintTheirTextOnTheDebugConsole) {
  const ConsoleRecorder recorder;
  CallOn(nullptr, nullptr, "show_debug_message", {"hello"});
  CallOn(nullptr, nullptr, "show_debug_message", {2.5});
  const std::vector<std::string> expected = {"hello\n", "2.50\n"};
  // This has to stop the test when it fails: the next line steps back two lines from the end. Only
  // those last two are compared, so messages printed earlier do no harm.
  ASSERT_GE(recorder.MessageLines().size(), 2u);
  EXPECT_EQ(std::vector<std::string>(recorder.MessageLines().end() - 2, recorder.MessageLines().end()), expected);
}

}  // namespace
