// Compiled code meeting the engine: functions bound by name through a link record, run as code
// units and scripts with self and other, reading and writing instance and global slots, calling
// a built-in, keeping the trace chain, and a run-time error's report naming that chain.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Code.h"
#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Trace.h"
#include "Files/Code/Variable.h"
#include "Files/Runner/Error.h"
#include "Files/Script/Script.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/ValueBuilders.h"

using namespace value_test;

namespace {

// ---- The "compiled game" of this test --------------------------------------------------------

TraceFrame* g_gameTraceHead = nullptr;  // the game's own head, handed over in the link

CompiledGameReference g_refScore = {"score_total", 0};
CompiledGameReference g_refWebgl = {"webgl_enabled", 0};
CompiledGameReference g_refCounter = {"counter", 0};
CompiledGameReference* g_variableRefs[] = {&g_refScore, &g_refWebgl, &g_refCounter, nullptr};
CompiledGameReference g_refAdd = {"test_add", 0};
CompiledGameReference g_refMissing = {"no_such_builtin", 0};
CompiledGameReference* g_builtinRefs[] = {&g_refAdd, &g_refMissing, nullptr};

// What the test functions saw.
struct Seen {
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  double sum = 0;
  double webgl = 0;
  std::string reportAtError;
} g_seen;

// A built-in: the sum of its two arguments.
void TestAdd(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  result.kind = VALUE_REAL;
  result.flags = 0;
  result.real = Arg_GetReal(args, 0) + Arg_GetReal(args, 1);
}

// Script 0 ("ozl_Script_fail"): raises an error through a built-in's argument check.
ScriptValue* ozl_Script_fail(CInstance* self, CInstance* other, ScriptValue* result, int argc, ScriptValue** args) {
  CTraceScope trace("ozl_Script_fail");
  trace.SetLine(3);
  ScriptValue sum = Undefined();
  ScriptValue* addArgs[] = {args[0], args[0]};
  VM_CallBuiltin(self, other, &sum, 2, g_refAdd.id, addArgs);  // args[0] is an array: an error
  return result;
}

// Code unit 1: an object's step event.
void ozl_Object_obj_test_Step_0(CInstance* self, CInstance* other) {
  TraceFrame frame;
  TraceFrame_Push(&frame, "ozl_Object_obj_test_Step_0");
  frame.line = 5;
  g_seen.self = self;
  g_seen.other = other;

  // self.counter += 1 (an instance slot), other.counter = 10
  const int counter = g_refCounter.id - kVariableSlotBase;
  ScriptValue* const mine = self->GetSlot(counter);
  const ScriptValue next = Real(ScriptValue_GetReal(mine) + 1);
  *mine = next;
  const ScriptValue ten = Real(10);
  *other->GetSlot(counter) = ten;

  // global.score_total = test_add(self.counter, 2)
  frame.line = 6;
  ScriptValue two = Real(2);
  ScriptValue sum = Undefined();
  ScriptValue* args[] = {mine, &two};
  VM_CallBuiltin(self, other, &sum, 2, g_refAdd.id, args);
  Variable_Global_Set(g_refScore.id, INT32_MIN, &sum);
  g_seen.sum = sum.real;

  // A built-in variable by id.
  ScriptValue webgl = Undefined();
  Variable_GetValue(self, g_refWebgl.id, INT32_MIN, &webgl);
  g_seen.webgl = webgl.real;

  // fail([1]) through the script table.
  frame.line = 7;
  ScriptValue array = Undefined();
  const ScriptValue one = Real(1);
  Variable_WriteIndexed(&array, &one, 0);
  ScriptArgumentBlock block = {1, &array};
  ScriptValue result = Undefined();
  Script_Run(0, self, other, 1, &result, &block);
  ScriptValue_FreeToUndefined(&result);
  TraceFrame_Pop(&frame);
}

CompiledFunctionEntry g_functions[] = {
    {"ozl_Script_fail", reinterpret_cast<void*>(&ozl_Script_fail)},
    {"ozl_Object_obj_test_Step_0", reinterpret_cast<void*>(&ozl_Object_obj_test_Step_0)},
};

CompiledGameLink g_link = {nullptr, 0, 3, 4, 2, g_variableRefs, g_builtinRefs, g_functions, &g_gameTraceHead};

// The report of the first error as the error routine would make it at that moment.
void CaptureReport(const char* text) {
  if (g_seen.reportAtError.empty()) g_seen.reportAtError = Error_ComposeReport(text, true);
}

// A "SCPT" chunk of one script, "fail", bound to code index 0.
struct OneScript {
  std::vector<uint8_t> data;
  OneScript() {
    const char name[] = "fail";
    data.assign(8, 0);
    data.insert(data.end(), name, name + sizeof name);
    const uint32_t words[] = {8, 0, 1, static_cast<uint32_t>(8 + sizeof name)};
    const size_t at = data.size();
    data.resize(at + sizeof words);
    std::memcpy(&data[at], words, sizeof words);
  }
  bool Load() const {
    const int64_t payload = static_cast<int64_t>(data.size()) - 8;
    return Script_ReadChunk(data.data() + payload, 8, data.data(), static_cast<int64_t>(data.size()));
  }
};

class CompiledCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Code_Variable_Clear();  // names are numbered from the link's references on
    Variable_BuiltIn_Init();
    Code_Function_Add("test_add", TestAdd, 2);
    CompiledGameLink_Attach(&g_link);
    ASSERT_TRUE(m_script.Load());
    CompiledGameLink_Bind(&g_link);
    ASSERT_TRUE(Script_Prepare(nullptr, 0, nullptr));
    Variable_SetGlobalObject(&m_global, g_link.globalSlotCount);
    g_seen = Seen();
  }
  void TearDown() override {
    Code_ClearTable();
    Script_DeleteTable();
    CompiledGameLink_Detach();
    Code_Function_Finish();
    Variable_SetGlobalObject(nullptr, 0);
    Code_Variable_Clear();
    Variable_Finish();
  }

  OneScript m_script;
  QXObjectBase m_global{3, VALUE_UNSET};
};

TEST_F(CompiledCodeTest, ReferencesAreBoundByName) {
  EXPECT_EQ(g_refScore.id, kVariableSlotBase + 0);  // numbered in reference order
  EXPECT_EQ(g_refWebgl.id, Variable_BuiltIn_Find("webgl_enabled"));
  EXPECT_EQ(g_refCounter.id, kVariableSlotBase + 1);
  EXPECT_EQ(g_refAdd.id, 0);
  EXPECT_EQ(g_refMissing.id, -1);
}

TEST_F(CompiledCodeTest, TheAttachedTableIsTheRecordsUntilDetached) {
  EXPECT_EQ(CompiledGameLink_Functions(), g_link.functions);
  CompiledGameLink_Detach();
  EXPECT_EQ(CompiledGameLink_Functions(), nullptr);
}

TEST_F(CompiledCodeTest, AUnitRunsWithSelfAndOtherAndAnErrorReportsTheTraceChain) {
  CInstance self(100001, 0, 4);
  CInstance other(100002, 0, 4);
  const ScriptValue start = Real(41);
  *self.GetSlot(g_refCounter.id - kVariableSlotBase) = start;

  const int unitIndex = Code_AddUnit(1, 0);
  CCode* const unit = Code_GetUnit(unitIndex);
  ASSERT_NE(unit, nullptr);
  EXPECT_STREQ(unit->m_name, "ozl_Object_obj_test_Step_0");

  const RuntimeErrorHandler previous = VM_SetRuntimeErrorHandler(CaptureReport);
  ScriptValue result = Undefined();
  EXPECT_TRUE(Code_Execute(&self, &other, unit, &result, 0));
  VM_SetRuntimeErrorHandler(previous);

  EXPECT_EQ(g_seen.self, &self);
  EXPECT_EQ(g_seen.other, &other);
  EXPECT_EQ(ScriptValue_GetReal(self.GetSlot(g_refCounter.id - kVariableSlotBase)), 42);
  EXPECT_EQ(ScriptValue_GetReal(other.GetSlot(g_refCounter.id - kVariableSlotBase)), 10);
  EXPECT_EQ(g_seen.sum, 44);
  EXPECT_EQ(g_seen.webgl, 1);

  ScriptValue score = Undefined();
  ASSERT_TRUE(Variable_Global_Get(g_refScore.id, INT32_MIN, &score));
  EXPECT_EQ(score.real, 44);
  EXPECT_EQ(m_global.GetSlot(0)->flags, 7u);  // first created by assignment

  const std::string& report = g_seen.reportAtError;
  EXPECT_NE(report.find("FATAL ERROR in\n"), std::string::npos) << report;
  EXPECT_NE(report.find(":\n\n\ntest_add argument 1 incorrect type (2) expecting a Number (QXGR)\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("called from - ozl_Script_fail (line 3)\n"
                        "called from - ozl_Object_obj_test_Step_0 (line 7)\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(g_gameTraceHead, nullptr);  // every frame popped
}

TEST_F(CompiledCodeTest, ScriptRunConsumesItsArgumentsAndRestoresTheEnclosingOnes) {
  ScriptValue outer[2] = {Real(1), Real(2)};
  g_ScriptArgumentCount = 2;
  g_ScriptArguments = outer;
  ScriptValue args[2] = {String("a"), String("b")};
  ScriptArgumentBlock block = {2, args};
  ScriptValue result = Undefined();
  {
    const RuntimeErrorCapture errors;
    EXPECT_TRUE(Script_Run(0, nullptr, nullptr, 2, &result, &block));
  }
  EXPECT_EQ(args[0].Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(args[1].Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(g_ScriptArgumentCount, 2);
  EXPECT_EQ(g_ScriptArguments, outer);
  g_ScriptArgumentCount = 0;
  g_ScriptArguments = nullptr;
  EXPECT_FALSE(Script_Run(1, nullptr, nullptr, 0, &result, nullptr));
  EXPECT_FALSE(Script_Run(-1, nullptr, nullptr, 0, &result, nullptr));
}

TEST_F(CompiledCodeTest, ConstantUnitsAndTheOldExecutionSwitch) {
  CCode unit(-1, 0);
  unit.m_kind = kCodeKindConstant;
  ScriptValue text = String("constant");
  unit.m_constant = text;
  ScriptValue result = Real(3);
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, &unit, &result, 0));
  EXPECT_STREQ(ScriptValue_GetStringText(&result), "constant");
  EXPECT_EQ(text.str->refCount, 3);  // text, the unit's constant, the result

  g_CodeNewExecution = false;
  ScriptValue untouched = Real(5);
  Code_Execute(nullptr, nullptr, &unit, &untouched, 0);
  g_CodeNewExecution = true;
  EXPECT_EQ(untouched.real, 5);
  ScriptValue_FreeToUndefined(&result);
  ScriptValue_FreeToUndefined(&text);
}

TEST_F(CompiledCodeTest, UnitsJoinAndLeaveTheCodeList) {
  const int before = Code_ListCount();
  {
    CCode unit(0, 1);
    EXPECT_EQ(Code_ListHead(), &unit);
    EXPECT_EQ(Code_ListCount(), before + 1);
    EXPECT_EQ(unit.m_kind, kCodeKindFlagged);
    CCode none(-1, 0);  // no code index: not on the list
    EXPECT_EQ(Code_ListCount(), before + 1);
  }
  EXPECT_EQ(Code_ListCount(), before);
  EXPECT_EQ(Code_AddUnit(-1, 0), 0);
  EXPECT_EQ(Code_GetUnit(0), nullptr);
  EXPECT_EQ(Code_GetUnit(1), nullptr);
}

// The plain runner links no code: a game's scripts stay empty as its units do, and the game's
// scripts do not fail to "compile" for want of a table.
TEST(CompiledCodeWithoutTableTest, ScriptsStayEmptyInsteadOfFailingThePreparation) {
  const OneScript script;
  ASSERT_TRUE(script.Load());
  EXPECT_TRUE(Script_Prepare(nullptr, 0, nullptr));
  EXPECT_EQ(Script_At(0)->m_compiled, nullptr);
  Script_DeleteTable();
}

TEST(TraceTest, ChainLinesInnermostFirstAndLinesBelowZeroOmitted) {
  TraceFrame outer;
  TraceFrame_Push(&outer, "outer");
  outer.line = 12;
  TraceFrame builtin;
  TraceFrame_Push(&builtin, "some_builtin");
  builtin.line = -1;
  char text[256] = "";
  Trace_AppendChain(text, sizeof text);
  EXPECT_STREQ(text, "called from - some_builtin\ncalled from - outer (line 12)\n");
  char small[20] = "";
  Trace_AppendChain(small, sizeof small);
  EXPECT_STREQ(small, "called from - some_");
  TraceFrame_Pop(&builtin);
  TraceFrame_Pop(&outer);
  EXPECT_EQ(Trace_Head(), nullptr);
}

}  // namespace
