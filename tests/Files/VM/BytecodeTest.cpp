// The bytecode interpreter: the chunk readers on containers of the data writer (remapping,
// reference chains, refused code), and units assembled by hand run through VM_Exec: operators,
// variables, the stack instructions, calls and with-blocks, and the error exit.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/Extension/Extension.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/ErrorReporter.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Script/Script.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresMap.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/ObjectModelBuiltins.h"
#include "Files/javascript/Properties.h"
#include "Platform/MemoryManager.h"
#include "Support/GameDataTestSupport.h"
#include "Support/LogCapture.h"
#include "tools/DataWriter/CodeChunks.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

using DataWriter::Assemble;
using DataWriter::CContainer;
using DataWriter::CDataWriter;

std::string g_errors;
void CaptureError(const char* text) { g_errors += std::string(text) + "\n"; }

// The strings the hand-run units push by index.
const std::vector<std::string> kStrings = {"ab", "cd", "1e3", "ozl_Script_test", "i"};

// n values pushed one by one, each after a branch to the next instruction, so that the stack
// deepens across forward branches with no straight line longer than one value; then added up.
std::string ValuesAcrossForwardBranches(int n) {
  std::string source;
  for (int i = 0; i < n; ++i) {
    source += "push.d 1\nconv.d.v\npush.i 1\nbt next" + std::to_string(i) + "\nnext" + std::to_string(i) + ": ";
  }
  source += "push.i 0\nconv.i.v\n";
  for (int i = 0; i < n; ++i) source += "add.v.v\n";
  return source;
}

class BytecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VM_InstallCodeHooks();
    g_errors.clear();
    m_previous = VM_SetRuntimeErrorHandler(CaptureError);
    CDataWriter w;
    w.Chunk("STRG", [](CDataWriter& c) { DataWriter::WriteSTRG(c, kStrings); });
    m_strings = w.Finish();
    const CGameChunk chunk = ChunkOf(m_strings, "STRG");
    VM_SetGameCode(m_strings.data(), static_cast<uint32_t>(m_strings.size()), nullptr, 0, chunk.Payload() + 4,
                   static_cast<uint32_t>(kStrings.size()), 15);
  }
  void TearDown() override {
    VM_SetRuntimeErrorHandler(m_previous);
    VM_SetGameCode(nullptr, 0, nullptr, 0, nullptr, 0, 0);
    Run_ForgetQuit();  // a quit taken here would end the later suites' long loops
  }

  // Runs a unit assembled from source; the result is what it returned (undefined when nothing).
  ScriptValue Run(const std::string& source, QXObjectBase* locals = nullptr, CInstance* self = nullptr) {
    const DataWriter::AssembledCode code = Assemble(source);
    // The stack of every unit run here holds up as the loader's check follows it.
    char problem[160] = "";
    EXPECT_TRUE(VM_CheckStack(code.bytes.data(), static_cast<uint32_t>(code.bytes.size()), 0, problem, sizeof problem))
        << source << "\n"
        << problem;
    CCode unit(-1, 0);
    unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 4, 0, 0);
    unit.m_name = "ozl_Script_test";
    unit.m_localCount = 4;
    ScriptValue result;
    result.i64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    VM_Exec(&unit, self, self, &result, locals, 0, nullptr, 0, nullptr);
    return result;
  }
  double RunReal(const std::string& source, QXObjectBase* locals = nullptr) {
    ScriptValue v = Run(source, locals);
    EXPECT_EQ(v.Kind(), VALUE_REAL) << source << g_errors;
    return v.Kind() == VALUE_REAL ? v.real : NAN;
  }
  std::string RunText(const std::string& source) {
    ScriptValue v = Run(source);
    EXPECT_EQ(v.Kind(), VALUE_STRING) << source << g_errors;
    std::string text = v.Kind() == VALUE_STRING && v.str && v.str->text ? v.str->text : "";
    ScriptValue_Free(&v);
    return text;
  }

  std::vector<uint8_t> m_strings;
  RuntimeErrorHandler m_previous = nullptr;
};

TEST_F(BytecodeTest, OldOpcodesRemapAndSetTakesTheCompareKind) {
  for (uint32_t old = 0x11; old <= 0x16; ++old) {
    const uint32_t word = (old << 24) | 0x00220000u;
    uint8_t bytes[4];
    std::memcpy(bytes, &word, 4);
    Code_RemapOpcodes(bytes, 4);
    uint32_t remapped;
    std::memcpy(&remapped, bytes, 4);
    EXPECT_EQ(remapped >> 24, 0x15u) << old;
    EXPECT_EQ((remapped >> 8) & 0xFF, old - 0x10) << old;
    EXPECT_EQ(remapped & 0x00FF0000u, 0x00220000u);
  }
  // The walk follows each word's own length: the operand of an old push stays as it is.
  const uint32_t push[3] = {0xC0020000u, 0x11000000u, 0x9E000000u};
  uint8_t code[12];
  std::memcpy(code, push, 12);
  Code_RemapOpcodes(code, 12);
  uint32_t after[3];
  std::memcpy(after, code, 12);
  EXPECT_EQ(after[1], 0x11000000u) << "an operand is not an instruction";
  EXPECT_EQ(after[2] >> 24, 0x9Du) << "old 30 is the new exit";
}

TEST_F(BytecodeTest, AnEmptyBufferPreparesOneEntryTablesAndReturnsAtOnce) {
  VMBuffer buffer(nullptr, 0, 0, 0, 0);
  buffer.Prepare();
  ASSERT_NE(buffer.handlers, nullptr);
  EXPECT_EQ(buffer.instructionCount, 0);
  EXPECT_EQ(buffer.indexMap[0], 0);
  ScriptValue untouched = Run("");
  EXPECT_EQ(untouched.Kind(), VALUE_UNDEFINED);
}

TEST_F(BytecodeTest, FrequentFormsGetTheirOwnHandlers) {
  const auto handlerOf = [](const std::string& source) {
    const DataWriter::AssembledCode code = Assemble(source);
    VMBuffer buffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 0, 0, 0);
    buffer.Prepare();
    return buffer.handlers[0];
  };
  EXPECT_NE(handlerOf("pop.v.v local.#100001"), handlerOf("pop.v.v self.#100001")) << "pop.v.v local";
  EXPECT_NE(handlerOf("conv.i.v"), handlerOf("conv.i.d")) << "conv .i to .v";
  EXPECT_NE(handlerOf("call.i #0 0"), handlerOf("call.i #100000 0")) << "built-in and script calls";
  EXPECT_EQ(handlerOf("call.i #499999 1"), handlerOf("call.i #500000 0")) << "script_execute and extensions: DoCall";
  EXPECT_NE(handlerOf("call.i #100000 0"), handlerOf("call.i #500000 0"));
}

TEST_F(BytecodeTest, Operators) {
  struct Case {
    const char* source;
    double real;
  } const reals[] = {
      {"push.i 2147483647\npush.i 1\nadd.i.i\nconv.i.v\nret.v", -2147483648.0},
      {"push.i -7\npush.i 2\nrem.i.i\nconv.i.v\nret.v", -3},
      {"push.i -7\npush.i 2\nmod.i.i\nconv.i.v\nret.v", -1},
      {"push.i -2147483648\npush.i 4\nshr.i.i imm=0x8000\nconv.i.v\nret.v", 0x78000000},
      {"push.i -2147483648\npush.i 1\nshr.i.i imm=0x8000\nconv.i.v\nret.v", 0x40000000},
      {"push.i 1\npush.i 33\nshl.i.i\nconv.i.v\nret.v", 2},
      {"push.d 7.5\npush.i 2\nmul.i.d\nconv.d.v\nret.v", 15},
      {"push.d 1\npush.d 0\ndiv.d.d\nconv.d.v\nret.v", INFINITY},
      {"push.s 2\nconv.s.d\nconv.d.v\nret.v", 1000},
      {"push.f 2.5\nconv.f.d\nconv.d.v\nret.v", 2.5},
      {"push.s 2\nconv.s.i\nconv.i.v\nret.v", 1},
      {"push.s 2\nconv.s.b\nconv.b.v\nret.v", 0},
      {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\nset.d.d eq\nconv.b.v\nret.v", 1},
      {"push.d 0.5\npush.b 1\nset.b.d eq\nconv.b.v\nret.v", 1},
      {"push.s 0\npush.d 1\nset.d.s lt\nconv.b.v\nret.v", 0},
      {"push.s 0\npush.d 1\nset.d.s ne\nconv.b.v\nret.v", 1},
      {"push.s 0\npush.s 1\nset.s.s lt\nconv.b.v\nret.v", 1},
  };
  for (const Case& c : reals) {
    g_errors.clear();
    ScriptValue v = Run(c.source);
    EXPECT_TRUE(v.Kind() == VALUE_REAL || v.Kind() == VALUE_BOOL) << c.source;
    EXPECT_EQ(v.real, c.real) << c.source;
    EXPECT_EQ(g_errors, "") << c.source;
  }
  ScriptValue shifted = Run("push.l 1\npush.l 64\nshl.l.l\nconv.l.v\nret.v");
  EXPECT_EQ(shifted.Kind(), VALUE_INT64);
  EXPECT_EQ(shifted.i64, 0);
  EXPECT_EQ(RunText("push.s 0\npush.s 1\nadd.s.s\nconv.s.v\nret.v"), "abcd");
  EXPECT_EQ(RunText("push.d 3\npush.s 0\nmul.s.d\nconv.s.v\nret.v"), "ababab");
  EXPECT_EQ(RunText("push.d -1\npush.s 0\nmul.s.d\nconv.s.v\nret.v"), "");
  EXPECT_EQ(RunText("push.d 7\npush.s 1\nmul.s.d\nconv.s.v\nret.v"), "cdcdcdcdcdcdcd");
  EXPECT_EQ(RunText("push.d 8388608\npush.s 1\nmul.s.d\nconv.s.v\nret.v").size(), 16777216u) << "the longest";
  g_errors.clear();
  Run("push.d 1e9\npush.s 0\nmul.s.d\nconv.s.v\nret.v");
  EXPECT_EQ(g_errors, "DoMul :: Execution Error\n") << "a repetition past the longest text is not made";
  EXPECT_EQ(RunText("push.i 42\nconv.i.s\nconv.s.v\nret.v"), "42");
  // Values: the kind follows the result, the left operand's flags stay.
  ScriptValue sum = Run("push.i 2\nconv.i.l\nconv.l.v\npush.i 3\nconv.i.v\nadd.v.v\nret.v");
  EXPECT_EQ(sum.Kind(), VALUE_REAL);
  EXPECT_EQ(sum.real, 5);
}

TEST_F(BytecodeTest, OperatorErrorsEndTheRunWithTheirMessage) {
  const struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"push.d 7\npush.d 0.5\nrem.d.d\nret.v", "DoRem :: Divide by zero"},
      {"push.d 5\npush.d 1e-11\nmod.d.d\nret.v", "DoMod :: Divide by zero"},
      {"push.i 5\npush.i 0\ndiv.i.i\nret.v", "DoDiv :: Divide by zero"},
      {"push.i 5\npush.i 0\nmod.i.i\nret.v", "DoMod :: Divide by zero"},
      {"push.i -2147483648\npush.i -1\ndiv.i.i\npush.i 1\nret.v", nullptr},
      {"push.d 1\npush.f 2\nsub.f.d\nret.v", "DoSub:: Execution Error"},
  };
  for (const auto& c : cases) {
    g_errors.clear();
    Run(c.source);
    EXPECT_EQ(g_errors, c.message ? std::string(c.message) + "\n" : "") << c.source;
  }
}

TEST_F(BytecodeTest, LocalsStackInstructionsAndTheirErrors) {
  QXObjectBase* locals = QXObjectBase::Acquire(4, VALUE_UNSET, true);
  // pop .i/.l stores a real, .v/.l an int64.
  Run("push.l 5\npop.i.l local.#100000\npush.l 7\npop.v.l local.#100001", locals);
  EXPECT_EQ(locals->GetSlotDirect(0)->Kind(), VALUE_REAL);
  EXPECT_EQ(locals->GetSlotDirect(0)->real, 5);
  EXPECT_EQ(locals->GetSlotDirect(1)->Kind(), VALUE_INT64);
  EXPECT_EQ(locals->GetSlotDirect(1)->i64, 7);
  // dup.i 2 copies the top three integers: 1+2+3 twice.
  EXPECT_EQ(
      RunReal("push.i 1\npush.i 2\npush.i 3\ndup.i 2\nadd.i.i\nadd.i.i\nadd.i.i\nadd.i.i\nadd.i.i\nconv.i.v\nret.v"),
      12);
  // dup.v swap 0x0112: the top value moves below the next two (A B C -> C A B).
  Run("push.i 1\nconv.i.v\npush.i 2\nconv.i.v\npush.i 3\nconv.i.v\ndup.v imm=0x0112\n"
      "pop.v.v local.#100000\npop.v.v local.#100001\npop.v.v local.#100002",
      locals);
  EXPECT_EQ(locals->GetSlotDirect(0)->real, 2);
  EXPECT_EQ(locals->GetSlotDirect(1)->real, 1);
  EXPECT_EQ(locals->GetSlotDirect(2)->real, 3);
  // A string pushed and stored keeps one reference, in the local.
  Run("push.s 0\npop.v.s local.#100003\npush.s 1\npopz.s", locals);
  ASSERT_EQ(locals->GetSlotDirect(3)->Kind(), VALUE_STRING);
  EXPECT_EQ(locals->GetSlotDirect(3)->str->refCount, 1);
  // The pop move form is only the swap.
  EXPECT_EQ(RunReal("push.i 1\npush.i 5\npop.e.i imm=1\npop.i.i local.#100000\nconv.i.v\nret.v", locals), 5);
  EXPECT_EQ(locals->GetSlotDirect(0)->real, 1) << "the swapped top went into the local";
  QXObjectBase::Recycle(locals);

  const struct {
    std::string source;
    std::string message;
  } errors[] = {
      {"pushloc.v local.#100001\nret.v", "local variable " +
                                             std::string(Code_Variable_Name("ozl_Script_test", -7, 100001)) +
                                             "(100001, -2147483648) not set before reading it."},
      {"pushbltn.v builtin.#" + std::to_string(Variable_BuiltIn_Count()) + "\nret.v",
       "DoPushBuiltin :: variable index is out of range " + std::to_string(Variable_BuiltIn_Count()) + " max is " +
           std::to_string(Variable_BuiltIn_Count())},
      {"push.v noone.#100001\nret.v", "Unable to find any instance for object index '-4' name '<undefined>'"},
      {"push.i 31999\nbreak.e imm=0xFFFF\npush.i 32000\nbreak.e imm=0xFFFF", "Array index must be < 32000"},
      {"push.i -1\nbreak.e imm=0xFFFF", "Array index must be +'ve"},
      {"push.i 1\npush.i 2\npop.e.i imm=2", "Pop :: Execution Error - Instruction malformed"},
  };
  for (const auto& e : errors) {
    g_errors.clear();
    Run(e.source);
    EXPECT_EQ(g_errors, e.message + "\n") << e.source;
  }
}

TEST_F(BytecodeTest, BranchesLoopAndPumpEvery4096th) {
  // Sum 1..100 with a backward branch.
  const char* loop =
      "push.i 0\npop.v.i local.#100000\npush.i 1\npop.v.i local.#100001\n"
      "top: pushloc.v local.#100001\npush.i 100\nset.i.v le\nbf done\n"
      "pushloc.v local.#100000\npushloc.v local.#100001\nadd.v.v\npop.v.v local.#100000\n"
      "pushloc.v local.#100001\npush.i 1\nadd.i.v\npop.v.v local.#100001\nb top\n"
      "done: pushloc.v local.#100000\nret.v";
  EXPECT_EQ(RunReal(loop), 5050);
  // A posted quit is seen by the message pump: the 4095th branch leaves it, the 4096th pumps.
  const bool running = g_RunFlag;
  g_RunFlag = true;
  PostQuit();
  VM_SetBranchCount(4094);
  Run("b next\nnext: push.i 0\npopz.i");
  EXPECT_EQ(VM_BranchCount(), 4095u);
  EXPECT_TRUE(g_RunFlag) << "the 4095th branch does not pump";
  Run("b next\nnext: push.i 0\npopz.i");
  EXPECT_FALSE(g_RunFlag) << "the 4096th branch pumps";
  g_RunFlag = running;
}

TEST_F(BytecodeTest, StraightLinePushesPastTheBlockGrowTheStack) {
  // 1,500 values (24,000 bytes) pushed without a branch, then added up: more than the first block.
  std::string source = "push.i 0\nconv.i.v\n";
  for (int i = 0; i < 1500; ++i) source += "push.i 1\nconv.i.v\n";
  for (int i = 0; i < 1500; ++i) source += "add.v.v\n";
  EXPECT_EQ(RunReal(source + "ret.v"), 1500);
}

TEST_F(BytecodeTest, ReferencesCompareByTheirWholePayload) {
  QXObjectBase* locals = QXObjectBase::Acquire(4, VALUE_UNSET, true);
  ScriptValue* a = locals->GetSlotDirect(0);
  ScriptValue* b = locals->GetSlotDirect(1);
  a->kind = b->kind = VALUE_PTR;
  a->flags = b->flags = 0;
  a->i64 = 0x100000010;
  b->i64 = 0x200000010;  // the same low 32 bits
  ScriptValue equal = Run("pushloc.v local.#100000\npushloc.v local.#100001\nset.v.v eq\nconv.b.v\nret.v", locals);
  EXPECT_EQ(equal.real, 0) << "two pointers that share their low word are not equal";
  b->i64 = a->i64;
  equal = Run("pushloc.v local.#100000\npushloc.v local.#100001\nset.v.v eq\nconv.b.v\nret.v", locals);
  EXPECT_EQ(equal.real, 1);
  a->kind = b->kind = VALUE_REAL;
  QXObjectBase::Recycle(locals);
}

TEST_F(BytecodeTest, CallsOfMissingFunctionsNameTheirId) {
  const struct {
    std::string source;
    std::string message;
  } cases[] = {
      {"call.i #" + std::to_string(Code_Function_Count() + 5) + " 0\nret.v",
       "DoCall :: no built-in function with id " + std::to_string(Code_Function_Count() + 5)},
      {"call.i #100000 0\nret.v", "call to non-existent script\n"},
      {"call.i #500077 0\nret.v", "DoCall :: no extension function with id 500077"},
      {"push.i 7\ncall.i #0 0\nret.v", "DoCall :: Execution Engine type error"},
  };
  for (const auto& c : cases) {
    g_errors.clear();
    std::string source = c.source;
    if (source.find("push.i 7\ncall.i") == 0) source = "push.i 7\n.word 0x99000000\nret.v";  // call.d
    Run(source);
    EXPECT_EQ(g_errors, c.message + "\n") << source;
  }
}

TEST_F(BytecodeTest, CollectedErrorsEndTheRunWithoutAReportAndTheUnitFails) {
  const DataWriter::AssembledCode code = Assemble("push.i 1\npush.i 0\ndiv.i.i\npush.i 5\nconv.i.v\nret.v");
  CCode unit(-1, 0);
  unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 0, 0, 0);
  ScriptValue result;
  result.i64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  g_VMErrorCollecting = true;
  const bool ok = Code_Execute(nullptr, nullptr, &unit, &result, 0);
  g_VMErrorCollecting = false;
  EXPECT_FALSE(ok);
  EXPECT_EQ(g_errors, "") << "nothing is reported while errors are collected";
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << "the run ended at the error";
  EXPECT_STREQ(VM_GetErrorText(), "DoDiv :: Divide by zero");
}

CInstance* g_seenSelf = nullptr;
CInstance* g_seenOther = nullptr;
int g_seenCount = 0;
void SeeSelf(ScriptValue& result, CInstance* self, CInstance* other, int, ScriptValue*) {
  g_seenSelf = self;
  g_seenOther = other;
  ++g_seenCount;
  result.real = 0;
  result.flags = 0;
  result.kind = VALUE_REAL;
}

// The object model's with over a value (pushenv with bit 23): the body runs once with the object
// as self and the code's self as other; a value that is no object is reported.
TEST_F(BytecodeTest, AWithOverAnObjectRunsItsBodyOnceWithTheObjectAsSelf) {
  const int see = Code_Function_Add("vm_test_see_self", SeeSelf, 0) - 1;
  QXObjectBase* const locals = QXObjectBase::Acquire(4, VALUE_UNSET, true);
  QXObjectBase* const object = QXObjectBase::Acquire(0, VALUE_UNSET, false);
  ScriptValue* const slot = locals->GetSlotDirect(0);
  slot->obj = object;
  slot->flags = 0;
  slot->kind = VALUE_OBJECT;
  // 0: the object; 8: pushenv to 24; 12: the body; 24: popenv back to 12.
  const std::string with = "pushloc.v local.#100000\n.word 0xBA800004\ncall.i #" + std::to_string(see) +
                           " 0\npopz.v\n.word 0xBB7FFFFD\ncall.i #" + std::to_string(see) +
                           " 0\npopz.v\npush.i 1\nconv.i.v\nret.v";
  g_seenCount = 0;
  EXPECT_EQ(RunReal(with, locals), 1);
  EXPECT_EQ(g_seenCount, 2) << "the body once, then the code after the block";
  EXPECT_EQ(g_seenSelf, nullptr) << "self is the code's own again after the block";
  g_seenCount = 0;
  Run("pushloc.v local.#100000\n.word 0xBA800004\ncall.i #" + std::to_string(see) +
          " 0\npopz.v\n.word 0xBB7FFFFD\nexit.i",
      locals);
  EXPECT_EQ(g_seenCount, 1);
  EXPECT_EQ(reinterpret_cast<QXObjectBase*>(g_seenSelf), object);
  EXPECT_EQ(g_seenOther, nullptr) << "other is the code's self";
  EXPECT_EQ(g_errors, "");
  g_seenCount = 0;
  Run("push.d 1\nconv.d.v\n.word 0xBA800004\ncall.i #" + std::to_string(see) + " 0\npopz.v\n.word 0xBB7FFFFD\nexit.i");
  EXPECT_EQ(g_errors, "FOo\n");
  EXPECT_EQ(g_seenCount, 0);
  slot->kind = VALUE_UNDEFINED;
  QXObjectBase::Recycle(locals);
  QXObjectBase::Recycle(object);
  Code_Function_Finish();
}

TEST_F(BytecodeTest, AClassicArrayReadOutOfRangeNamesTheIndexAndTheBounds) {
  QXObjectBase* const locals = QXObjectBase::Acquire(4, VALUE_UNSET, true);
  ScriptValue* const array = locals->GetSlotDirect(0);
  array->i64 = 0;
  array->flags = 0;
  array->kind = VALUE_UNDEFINED;
  ScriptValue one;
  one.real = 1;
  one.flags = 0;
  one.kind = VALUE_REAL;
  Variable_WriteIndexed(array, &one, 0);
  Run("push.i 5\npush.v local.#100000[]\nret.v", locals);
  EXPECT_EQ(g_errors, "Push :: Execution Error - Variable Index [0,5] out of range [1,1] - -7." +
                          std::string(Code_Variable_Name("ozl_Script_Test", -7, 100000)) + "(100000,5)\n");
  QXObjectBase::Recycle(locals);
}

TEST_F(BytecodeTest, ObjectModelFormsSayOnceAndTheRunGoesOn) {
  testing::internal::CaptureStderr();
  const double value = RunReal(
      "push.d 1\npush.d 2\nsub.d.d imm=0x100\npopz.v\npush.d 1\nneg.d imm=0x100\npopz.v\npush.i 4\nconv.i.v\nret.v");
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(value, 4);
  size_t notices = 0;
  for (size_t at = said.find("object model"); at != std::string::npos; at = said.find("object model", at + 1))
    ++notices;
  EXPECT_LE(notices, 1u) << said;
  EXPECT_EQ(g_errors, "");
}

QXObjectBase* g_memberHolder = nullptr;
void TheMemberHolder(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  result.obj = g_memberHolder;
  result.flags = 0;
  result.kind = VALUE_OBJECT;
}

// The object model's variable forms: -11 the global scope chain, -12 the locals' scope chain
// with declare and delete, -9 a member and -10 an element of an object value, -13 a captured argument, -14 an
// unset value.
TEST_F(BytecodeTest, ObjectModelVariableForms) {
  g_ObjectModelMode = true;
  QXObjectBase* const previousGlobal = Variable_GlobalObject();
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  QXObjectBase* const global = made.obj;
  global->SetPropertyReal("[[Extensible]]", 1.0, 0);
  Variable_SetGlobalObject(global, 0);
  const std::string scoped = std::to_string(Code_Variable_FindOrAdd("bytecodeScoped"));
  const std::string member = std::to_string(Code_Variable_FindOrAdd("bytecodeMember"));
  const auto word = [](uint32_t value) { return ".word " + std::to_string(value) + "\n"; };
  // pop.v with the second type 8 (delete) or 9 (declare), selector immediate -12, slot 100001.
  const std::string deleteLocal = word(0x4585FFF4u) + word(0xA0000000u | 100001u);
  const std::string declareLocal = word(0x4595FFF4u) + word(0xA0000000u | 100001u);

  EXPECT_EQ(RunReal("push.d 5\npop.v.d -11.#" + scoped + "\npush.v -11.#" + scoped + "\nret.v"), 5);
  ASSERT_NE(global->PropertyMap(), nullptr);
  const CVariableNode* const node = global->PropertyMap()->FindByName("bytecodeScoped");
  ASSERT_NE(node, nullptr) << "a new scope variable goes into the global object";
  EXPECT_EQ(node->value.real, 5);

  QXObjectBase* const locals = QXObjectBase::Acquire(4, VALUE_UNSET, true);
  EXPECT_EQ(RunReal("push.d 7\npop.v.d -12.#100001\npush.v -12.#100001\nret.v", locals), 7);
  ScriptValue answer = Run(deleteLocal + "ret.v", locals);
  EXPECT_EQ(answer.Kind(), VALUE_BOOL);
  EXPECT_EQ(answer.real, 1.0) << "the local existed";
  EXPECT_EQ(locals->GetSlotDirect(1)->Kind(), VALUE_UNSET);
  answer = Run(deleteLocal + "ret.v", locals);
  EXPECT_EQ(answer.real, 0.0) << "nothing left to delete";
  Run(declareLocal + "push.i 0\nconv.i.v\nret.v", locals);
  EXPECT_EQ(locals->GetSlotDirect(1)->Kind(), VALUE_UNDEFINED) << "declare makes it undefined";
  // An outer scope's variable is found by name behind the locals.
  QXObjectBase* const outer = QXObjectBase::Acquire(0, VALUE_UNSET, false);
  outer->SetPropertyReal("bytecodeOuter", 11, kAttrAll);
  QXObjectBase* const inner = QXObjectBase::Acquire(4, VALUE_UNSET, true);
  inner->SetOuterScope(outer);
  const std::string outerId = std::to_string(Code_Variable_FindOrAdd("bytecodeOuter"));
  EXPECT_EQ(RunReal("push.v -12.#" + outerId + "\nret.v", inner), 11);

  g_memberHolder = QXObjectBase::Acquire(0, VALUE_UNSET, false);
  g_memberHolder->SetPropertyReal("[[Extensible]]", 1.0, 0);
  JS_SetGetOwnPropertyHook(g_memberHolder, JS_DefaultGetOwnProperty);
  JS_SetDefineOwnPropertyHook(g_memberHolder, JS_DefaultDefineOwnProperty);
  int holder = -1;
  Code_Function_Add("vm_test_member_holder", TheMemberHolder, 0);
  ASSERT_TRUE(Code_Function_Find("vm_test_member_holder", &holder));
  const std::string call = "call.i #" + std::to_string(holder) + " 0\n";
  EXPECT_EQ(RunReal("push.d 3\n" + call + "pop.v.d -9.#" + member + "\n" + call + "push.v -9.#" + member + "\nret.v"),
            3);
  // -10: the element named by ToString of the key below the object.
  const std::string key = "push.d 2\nconv.d.v\n";
  EXPECT_EQ(RunReal("push.d 4\n" + key + call + "pop.v.d -10.#" + member + "\n" + key + call + "push.v -10.#" + member +
                    "\nret.v"),
            4);
  ASSERT_NE(g_memberHolder->PropertyMap()->FindByName("2"), nullptr);
  // popv and pushv (no operand): the element addressed by the stack entries alone.
  const std::string popElement = word(0x0505FFF6u), pushElement = word(0x8005FFF6u);
  EXPECT_EQ(RunReal("push.d 6\n" + key + call + popElement + key + call + pushElement + "ret.v"), 6);
  const std::string deleteElement = word(0x4585FFF6u) + word(0xA0000000u | static_cast<uint32_t>(std::stoul(member)));
  answer = Run(key + call + deleteElement + "ret.v");
  EXPECT_EQ(answer.Kind(), VALUE_BOOL);
  EXPECT_EQ(answer.real, 1.0);
  EXPECT_EQ(g_memberHolder->PropertyMap()->FindByName("2"), nullptr);
  EXPECT_EQ(g_errors, "");
  // A member and an element read of a string property push counted copies: popping them leaves
  // the object's own string as it was.
  g_memberHolder->SetPropertyString("bytecodeMember", "kept", kAttrAll);
  g_memberHolder->SetPropertyString("3", "kept too", kAttrAll);
  SharedString* const kept = JS_InternalProperty(g_memberHolder, "bytecodeMember")->str;
  SharedString* const keptElement = JS_InternalProperty(g_memberHolder, "3")->str;
  const int32_t references = kept->refCount, elementReferences = keptElement->refCount;
  const std::string three = "push.d 3\nconv.d.v\n";
  for (int i = 0; i < 3; ++i) {
    Run(call + "push.v -9.#" + member + "\npopz.v\n" + three + call + "push.v -10.#" + member + "\npopz.v\nexit.i");
  }
  EXPECT_EQ(kept->refCount, references);
  EXPECT_EQ(keptElement->refCount, elementReferences);
  EXPECT_STREQ(ScriptValue_GetStringText(JS_InternalProperty(g_memberHolder, "bytecodeMember")), "kept");
  EXPECT_EQ(g_errors, "");

  // -13: one scope out, its Arguments object's element store, slot 2 (id 0x102).
  QXObjectBase* const store = QXObjectBase::Acquire(3, VALUE_UNDEFINED, true);
  store->GetSlotDirect(2)->real = 8;
  store->GetSlotDirect(2)->kind = VALUE_REAL;
  QXObjectBase* const arguments = QXObjectBase::Acquire(0, VALUE_UNSET, false);
  ScriptValue* const storeSlot = arguments->GetSlot(1);
  storeSlot->obj = store;
  storeSlot->kind = VALUE_OBJECT;
  QXObjectBase* const caller = QXObjectBase::Acquire(4, VALUE_UNSET, true);
  caller->GetSlotDirect(0)->obj = arguments;
  caller->GetSlotDirect(0)->kind = VALUE_OBJECT;
  QXObjectBase* const callee = QXObjectBase::Acquire(4, VALUE_UNSET, true);
  callee->SetOuterScope(caller);
  EXPECT_EQ(RunReal("push.v -13.#258\nret.v", callee), 8);
  EXPECT_EQ(RunReal("push.d 9\npop.v.d -13.#258\npush.v -13.#258\nret.v", callee), 9);
  EXPECT_EQ(store->GetSlotDirect(2)->real, 9);
  EXPECT_EQ(g_errors, "");
  Run("push.v -13.#1282\nret.v", callee);
  EXPECT_NE(g_errors.find("Unable to find any instance for argument scope '2 / 5'"), std::string::npos) << g_errors;
  g_errors.clear();

  EXPECT_EQ(Run("push.v -14.#" + member + "\nret.v").Kind(), VALUE_UNSET) << "-14 is an unset value";
  Variable_SetGlobalObject(previousGlobal, 0);
  g_memberHolder = nullptr;
  VM_CollectGarbage(nullptr);
  g_ObjectModelMode = false;
  QXObjectBase::DeleteFreeList();
}

// A -9 member or -10 element whose selector comes off the stack addresses its object (and key)
// entries as the word's own selector does, where the code check follows the selector as a
// constant pushed on every path, through a branch into the access too. Where it cannot follow it,
// the access takes no object entries, and a -9 or -10 found there at run time is an error.
TEST_F(BytecodeTest, ObjectSelectorsTakenFromTheStack) {
  g_ObjectModelMode = true;
  QXObjectBase* const previousGlobal = Variable_GlobalObject();
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  made.obj->SetPropertyReal("[[Extensible]]", 1.0, 0);
  Variable_SetGlobalObject(made.obj, 0);
  g_memberHolder = QXObjectBase::Acquire(0, VALUE_UNSET, false);
  g_memberHolder->SetPropertyReal("[[Extensible]]", 1.0, 0);
  JS_SetGetOwnPropertyHook(g_memberHolder, JS_DefaultGetOwnProperty);
  JS_SetDefineOwnPropertyHook(g_memberHolder, JS_DefaultDefineOwnProperty);
  int holder = -1;
  if (!Code_Function_Find("vm_test_member_holder", &holder))
    Code_Function_Add("vm_test_member_holder", TheMemberHolder, 0);
  ASSERT_TRUE(Code_Function_Find("vm_test_member_holder", &holder));
  const uint32_t id = static_cast<uint32_t>(Code_Variable_FindOrAdd("bytecodeMember"));
  const std::string member = std::to_string(id);
  const std::string object = "call.i #" + std::to_string(holder) + " 0\n";
  const std::string key = "push.d 2\nconv.d.v\n";
  const auto word = [](uint32_t value) { return ".word " + std::to_string(value) + "\n"; };
  // The operand's bit 30 adds 100000 to a selector off the stack: -100009 is then a member.
  const std::string popPast = word(0x45050000u) + word(0xC0000000u | id);
  const std::string pushPast = word(0xC0050000u) + word(0xC0000000u | id);
  const std::string notFollowed = " taken from the stack, whose object entries the code check could not follow\n";
  const struct {
    std::string source;
    double value;       // returned when no error is expected
    std::string error;  // the run's error, empty for none
  } cases[] = {
      {"push.d 3\n" + object + "push.i -9\npop.v.d stack.#" + member + "\n" + object + "push.i -9\npush.v stack.#" +
           member + "\nret.v",
       3, ""},
      {"push.d 4\n" + key + object + "push.i -10\npop.v.d stack.#" + member + "\n" + key + object +
           "push.i -10\npush.v stack.#" + member + "\nret.v",
       4, ""},
      {"push.d 5\n" + object + "push.i -100009\n" + popPast + object + "push.i -100009\n" + pushPast + "ret.v", 5, ""},
      // Each path pushes the selector before the access they meet at.
      {object + "push.i 1\nbt there\npush.i -9\nb access\nthere: push.i -9\naccess: push.v stack.#" + member +
           "\nret.v",
       5, ""},
      // The paths push different selectors: the run takes the one that is -9.
      {object + "push.i 0\nbt there\npush.i -9\nb access\nthere: push.i -1\naccess: push.v stack.#" + member +
           "\nret.v",
       0, "Push :: Execution Error - selector -9" + notFollowed},
      // A selector computed at run time.
      {object + "push.i -9\nconv.i.v\nconv.v.i\npush.v stack.#" + member + "\nret.v", 0,
       "Push :: Execution Error - selector -9" + notFollowed},
      {"push.d 6\n" + key + object + "push.i -10\nconv.i.v\nconv.v.i\npop.v.d stack.#" + member + "\nexit.i", 0,
       "Pop :: Execution Error - selector -10" + notFollowed},
  };
  for (const auto& c : cases) {
    g_errors.clear();
    ScriptValue result = Run(c.source);
    EXPECT_EQ(g_errors, c.error) << c.source;
    if (c.error.empty()) {
      EXPECT_EQ(result.Kind(), VALUE_REAL) << c.source;
      EXPECT_EQ(result.real, c.value) << c.source;
    }
    ScriptValue_Free(&result);
  }
  Variable_SetGlobalObject(previousGlobal, 0);
  g_memberHolder = nullptr;
  VM_CollectGarbage(nullptr);
  g_ObjectModelMode = false;
  QXObjectBase::DeleteFreeList();
}

QXObjectBase* g_keptLocals = nullptr;
void KeepTheLocals(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  g_keptLocals = VM_CurrentLocals();
  VM_KeepLocals(g_keptLocals);
  result.real = 0;
  result.flags = 0;
  result.kind = VALUE_REAL;
}

TEST_F(BytecodeTest, KeptLocalsOutliveTheirExecutionUntilTheLastDrop) {
  const int keep = Code_Function_Add("vm_test_keep_locals", KeepTheLocals, 0) - 1;
  Run("push.i 3\npop.v.i local.#100000\ncall.i #" + std::to_string(keep) + " 0\npopz.v");
  ASSERT_NE(g_keptLocals, nullptr);
  EXPECT_EQ(VM_KeepCount(g_keptLocals), 1);
  EXPECT_EQ(g_keptLocals->GetSlotDirect(0)->real, 3) << "the execution's end left its kept locals";
  const int32_t freeBefore = QXObjectBase::FreeListLength();
  VM_DropLocals(g_keptLocals);
  EXPECT_EQ(VM_KeepCount(g_keptLocals), 0);
  EXPECT_EQ(QXObjectBase::FreeListLength(), freeBefore + 1) << "the last drop recycles them";
  Code_Function_Finish();
}

int g_depth = 0;
CCode* g_nestingUnit = nullptr;
void RunAgain(ScriptValue& result, CInstance* self, CInstance* other, int, ScriptValue*) {
  ++g_depth;
  result.i64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  Code_Execute(self, other, g_nestingUnit, &result, 0);
}

TEST_F(BytecodeTest, NestedExecutionsStopAtTheirBoundAsAStackOverflow) {
  const int id = Code_Function_Add("vm_test_run_again", RunAgain, 0) - 1;
  const DataWriter::AssembledCode code = Assemble("call.i #" + std::to_string(id) + " 0\npopz.v");
  CCode unit(-1, 0);
  unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 0, 0, 0);
  unit.m_name = "ozl_Script_nesting";
  g_nestingUnit = &unit;
  g_depth = 0;
  testing::internal::CaptureStderr();
  ScriptValue result;
  result.kind = VALUE_UNDEFINED;
  Code_Execute(nullptr, nullptr, &unit, &result, 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_depth, kVMExecNestingLimit);
  EXPECT_NE(said.find("Stack overflow..."), std::string::npos) << said;
  EXPECT_NE(said.find("ozl_Script_nesting"), std::string::npos) << said;
  Code_Function_Finish();
}

}  // namespace

namespace {

void CountArguments(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  result.real = argc;
  result.flags = 0;
  result.kind = VALUE_REAL;
}

// A whole bytecode game: a header, scripts, code, variables, functions and strings, loaded
// through the header pre-pass and the full walk.
class BytecodeGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VM_InstallCodeHooks();
    Variable_BuiltIn_Init();
    Code_Function_Add("vm_test_count_arguments", CountArguments, -1);
    LoadGame_ClearError();
    GameHeader_Reset();
    g_errors.clear();
    m_previous = VM_SetRuntimeErrorHandler(CaptureError);
  }
  void TearDown() override {
    VM_SetRuntimeErrorHandler(m_previous);
    FreeGameData();
    Script_DeleteTable();
    LoadGame_ClearError();
    GameHeader_Reset();
    Code_Variable_Clear();
    Code_Function_Finish();
    Variable_Finish();
    g_CodeCompiledMode = true;
    Code_SetBytecodeEntryCount(0);
    Extension_FreeAll();
  }

  // Builds and loads the game; the scripts are bound to their units.
  bool Load(const std::vector<DataWriter::CodeUnit>& units, const std::vector<DataWriter::VariableRecord>& variables,
            const std::vector<std::string>& functions, const std::vector<DataWriter::ScriptRecord>& scripts,
            uint8_t version = 15, const std::vector<DataWriter::LocalNames>& locals = {}) {
    auto layout = std::make_shared<DataWriter::CodeLayout>();
    CContainer c;
    c.Set("GEN8", [version](CDataWriter& w) {
      DataWriter::GameHeader h;
      h.bytecodeVersion = version;
      h.roomOrder = {0};
      DataWriter::WriteGEN8(w, h);
    });
    c.Set("SCPT", [scripts](CDataWriter& w) { DataWriter::WriteSCPT(w, scripts); });
    std::vector<std::string> names = functions;
    for (const auto& variable : variables) names.push_back(variable.name);
    for (const auto& table : locals) {
      names.push_back(table.unitName);
      names.insert(names.end(), table.names.begin(), table.names.end());
    }
    c.Set("CODE", [units, version, layout, names](CDataWriter& w) {
      DataWriter::WriteCODE(w, units, version > 14, layout.get(), names);
    });
    c.Set("VARI", [variables, layout](CDataWriter& w) {
      DataWriter::WriteVARI(w, *layout, variables, DataWriter::VariableCounts{0, 0, 4});
    });
    c.Set("FUNC",
          [functions, layout, locals](CDataWriter& w) { DataWriter::WriteFUNC(w, *layout, functions, locals); });
    c.Set("STRG", [](CDataWriter& w) { DataWriter::WriteSTRG(w, kStrings); });
    if (!m_extensions.empty()) {
      c.Set("EXTN", [this](CDataWriter& w) { DataWriter::WriteEXTN(w, m_extensions); });
    }
    m_bytes = c.Build();
    m_layout = layout;
    const uint32_t size = static_cast<uint32_t>(m_bytes.size());
    if (!GetHeaderInformation(m_bytes.data(), size) || !LoadGameChunks(m_bytes.data(), size)) return false;
    if (!m_extensions.empty()) Extension_Prepare();
    for (int i = 0; i < Script_Count(); ++i) {
      if (Script_At(i)) Script_At(i)->Compile();
    }
    return true;
  }
  ScriptValue RunUnit(int codeIndex) {
    CCode unit(codeIndex, 0);
    ScriptValue result;
    result.i64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    EXPECT_NE(unit.m_bytecode, nullptr);
    Code_Execute(nullptr, nullptr, &unit, &result, 0);
    return result;
  }
  uint32_t OperandAt(size_t unit, uint32_t at) const {
    uint32_t word;
    std::memcpy(&word, m_bytes.data() + m_layout->codeAt[unit] + at + 4, 4);
    return word;
  }

  std::vector<DataWriter::ExtensionPackageRecord> m_extensions;  // written as "EXTN" when any
  std::vector<uint8_t> m_bytes;
  std::shared_ptr<DataWriter::CodeLayout> m_layout;
  RuntimeErrorHandler m_previous = nullptr;
  RunnerLogCapture m_log;
};

const char* const kMain =
    "push.i 0\npop.v.i local.total\npush.i 1\npop.v.i local.i\n"
    "top: pushloc.v local.i\npush.i 100\nset.i.v le\nbf done\n"
    "pushloc.v local.i\npushloc.v local.total\ncall.i add2 2\npop.v.v local.total\n"
    "pushloc.v local.i\npush.i 1\nadd.i.v\npop.v.v local.i\nb top\n"
    "done: pushloc.v local.total\nret.v";
const char* const kAdd2 = "push.v builtin.argument0\npush.v builtin.argument1\nadd.v.v\nret.v";
const char* const kRecurse =
    "push.v builtin.argument0\npush.i 0\nset.i.v le\nbf more\npush.i 0\nconv.i.v\nret.v\n"
    "more: push.v builtin.argument0\npush.i 1\nsub.i.v\ncall.i recurse 1\npush.i 1\nadd.i.v\nret.v";

std::vector<DataWriter::VariableRecord> GameVariables() {
  return {{"total", -7, 0}, {"i", -7, 1}, {"argument0", -6, -6}, {"argument1", -6, -6}};
}

TEST_F(BytecodeGameTest, ScriptsCallScriptsThroughPatchedChains) {
  ASSERT_TRUE(Load({{"ozl_Script_main", Assemble(kMain), 2, 0},
                    {"ozl_Script_add2", Assemble(kAdd2)},
                    {"ozl_Script_recurse", Assemble(kRecurse)},
                    {"ozl_Script_run_recursion", Assemble("push.i 10000\nconv.i.v\ncall.i recurse 1\nret.v")},
                    {"ozl_Script_calls", Assemble("push.i 3\nconv.i.v\npush.i 2\nconv.i.v\npush.i 0\nconv.i.v\n"
                                                  "call.i script_execute 3\nret.v")},
                    {"ozl_Script_exits", Assemble("call.i exiter 0\ncall.i offend 0\nadd.v.v\npush.i 9\nconv.i.v\n"
                                                  "push.i 1\nconv.i.v\npush.i 2\nconv.i.v\npush.i 3\nconv.i.v\n"
                                                  "call.i vm_test_count_arguments 3\nadd.v.v\nadd.v.v\nret.v")},
                    {"ozl_Script_exiter", Assemble("push.i 1\npopz.i\nexit.i\npush.i 5\nconv.i.v\nret.v")},
                    {"ozl_Script_offend", Assemble("push.i 5\npopz.i")}},
                   GameVariables(),
                   {"add2", "recurse", "script_execute", "exiter", "offend", "vm_test_count_arguments"},
                   {{"add2", 1}, {"recurse", 2}, {"exiter", 6}, {"offend", 7}}))
      << LoadGame_LastError() << m_log.Text();
  EXPECT_TRUE(m_log.Contains("got 2 instance variables\n")) << "0 instance variables are taken as 2";
  // local.i is referenced five times in the main unit: every operand holds its id.
  int patched = 0;
  for (const DataWriter::CodeReference& reference : m_layout->units[0].code.variables) {
    if (reference.name != "i") continue;
    EXPECT_EQ(OperandAt(0, reference.at) & 0x0FFFFFFF, 100001u) << reference.at;
    ++patched;
  }
  EXPECT_EQ(patched, 5);
  ScriptValue sum = RunUnit(0);
  EXPECT_EQ(sum.Kind(), VALUE_REAL);
  EXPECT_EQ(sum.real, 5050) << g_errors;
  EXPECT_EQ(RunUnit(3).real, 10000) << "a script recursing 10,000 deep";
  EXPECT_EQ(RunUnit(4).real, 5) << "script_execute(add2, 2, 3)";
  // exit and running off the end give 0; the built-in's three arguments left one value above 9.
  EXPECT_EQ(RunUnit(5).real, 12) << g_errors;
  EXPECT_EQ(g_errors, "");
}

void SumArguments(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  result.real = 0;
  for (int i = 0; i < argc; ++i) result.real += args[i].real;
  result.flags = 0;
  result.kind = VALUE_REAL;
}

// A 4-byte entry under values leaves them off a whole word of the processor: each is read, freed
// and written by copy where it lies, and a call's arguments reach the callee on a whole word
// (the stack keeps its layout: the call's result goes where the caller pushed them). Each unit
// ends adding the 7 below to what it made.
TEST_F(BytecodeGameTest, ValuesOffAWholeWordWorkAsAnyOther) {
  Code_Function_Add("vm_test_sum", SumArguments, -1);
  const std::string offset = "push.i 7\n";
  ASSERT_TRUE(Load({{"ozl_Script_add2", Assemble(kAdd2)},
                    // a script's arguments, a copy and its negation in place: 5 - -5
                    {"ozl_Script_calls", Assemble(offset + "push.i 2\nconv.i.v\npush.i 3\nconv.i.v\ncall.i add2 2\n"
                                                           "dup.v 0\nneg.v\nsub.v.v\nadd.v.i\nret.v")},
                    // a built-in's arguments, and a string value freed: 4 + 5
                    {"ozl_Script_builtin", Assemble(offset + "push.i 4\nconv.i.v\npush.i 5\nconv.i.v\n"
                                                             "call.i vm_test_sum 2\npush.s 0\nconv.s.v\npopz.v\n"
                                                             "add.v.i\nret.v")},
                    // a pop into a local, and that local's string compared as a value: 1
                    {"ozl_Script_locals", Assemble(offset + "push.s 1\nconv.s.v\npop.v.v local.total\n"
                                                            "pushloc.v local.total\npush.s 1\nset.s.v eq\nconv.b.v\n"
                                                            "add.v.i\nret.v")}},
                   GameVariables(), {"add2", "vm_test_sum"}, {{"add2", 0}}))
      << LoadGame_LastError() << m_log.Text();
  EXPECT_EQ(RunUnit(1).real, 17) << g_errors;
  EXPECT_EQ(RunUnit(2).real, 16) << g_errors;
  EXPECT_EQ(RunUnit(3).real, 8) << g_errors;
  EXPECT_EQ(g_errors, "");
}

// A called script starts deep in its caller's stack: each call is given the room of the callee's
// deepest stack. Together the two hold 3,000 values (48,000 bytes), far past the block a run
// starts with.
TEST_F(BytecodeGameTest, EachCallHasRoomForItsUnitsDeepestStack) {
  ASSERT_TRUE(Load({{"ozl_Script_main", Assemble(ValuesAcrossForwardBranches(1000) + "call.i deep 0\nadd.v.v\nret.v")},
                    {"ozl_Script_deep", Assemble(ValuesAcrossForwardBranches(2000) + "ret.v")}},
                   {}, {"deep"}, {{"main", 0}, {"deep", 1}}))
      << LoadGame_LastError();
  ScriptValue result = RunUnit(0);
  EXPECT_EQ(g_errors, "");
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  EXPECT_EQ(result.real, 3000);
}

TEST_F(BytecodeGameTest, RunawayRecursionEndsAsAStackOverflowAndTheExecutionReturns) {
  ASSERT_TRUE(Load({{"ozl_Script_forever", Assemble("push.i 1\nconv.i.v\ncall.i forever 1\nret.v")},
                    {"ozl_Script_start", Assemble("call.i forever 0\npopz.v\npush.i 5\nconv.i.v\nret.v")}},
                   {}, {"forever"}, {{"forever", 0}}))
      << LoadGame_LastError();
  testing::internal::CaptureStderr();
  ScriptValue result = RunUnit(1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Stack overflow..."), std::string::npos) << said;
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << "the execution ended at the overflow, with no result";
  EXPECT_EQ(g_errors, "");
  // The next execution starts afresh.
  testing::internal::CaptureStderr();
  RunUnit(1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Stack overflow..."), std::string::npos);
}

// A built-in variable the engine lacks ends the load as an unknown function does.
TEST_F(BytecodeGameTest, AnUnknownBuiltInVariableIsReportedByName) {
  struct LaunchedGame final : IErrorReporter {
    std::string shown;
    std::string ComposeReport(const char* text, bool) override { return text; }
    void Show(const char* report, bool) override { shown += report; }
    bool EndGameInsteadOfProcess() override { return true; }
  } launched;
  IErrorReporter* const previous = Error_SetReporter(&launched);
  const bool loaded = Load({{"ozl_Script_lost", Assemble("push.v builtin.vm_no_such_builtin\nret.v")}},
                           {{"vm_no_such_builtin", -6, -6}}, {}, {});
  Error_SetReporter(previous);
  Error_Reset();
  EXPECT_TRUE(loaded) << LoadGame_LastError();
  EXPECT_EQ(launched.shown, "Error on load\nUnable to find variable vm_no_such_builtin\n");
}

TEST_F(BytecodeGameTest, AnUnsetLocalIsNamedFromTheUnitsLocalNameTable) {
  ASSERT_TRUE(Load({{"ozl_Script_unset", Assemble("push.i 1\npop.v.i local.total\npushloc.v local.i\nret.v"), 2, 0}},
                   GameVariables(), {}, {}, 15, {{"ozl_Script_unset", {"total", "i"}}}))
      << LoadGame_LastError();
  RunUnit(0);
  EXPECT_EQ(g_errors, "local variable i(100001, -2147483648) not set before reading it.\n");
}

TEST_F(BytecodeGameTest, OlderLayoutRemapsAndResolvesByName) {
  ASSERT_TRUE(
      Load({{"ozl_Script_old", Assemble("push.i 3\npop.v.i self.#0\npush.i 3\npush.i 3\nset.i.i eq\nconv.b.v\nret.v")}},
           {}, {}, {}, 14))
      << LoadGame_LastError();
  uint32_t word;
  std::memcpy(&word, m_bytes.data() + m_layout->codeAt[0] + 32, 4);
  EXPECT_EQ(word >> 24, 0x15u) << "the old compare became set";
  EXPECT_EQ((word >> 8) & 0xFF, 3u);
}

// A game launched by another game that names a function the engine lacks: the report is shown,
// the launched game's end requested (the process goes on), and the other entries still load.
TEST_F(BytecodeGameTest, ALaunchedGameWithAMissingFunctionEndsItselfAndLoadsTheOtherEntries) {
  struct LaunchedGame final : IErrorReporter {
    std::string shown;
    std::string ComposeReport(const char* text, bool) override { return text; }
    void Show(const char* report, bool) override { shown += report; }
    bool EndGameInsteadOfProcess() override { return true; }
  } launched;
  IErrorReporter* const previous = Error_SetReporter(&launched);
  const bool loaded =
      Load({{"ozl_Script_counts", Assemble("push.i 1\nconv.i.v\ncall.i vm_test_count_arguments 1\nret.v")},
            {"ozl_Script_lost", Assemble("call.i nowhere 0\nret.v")}},
           {}, {"nowhere", "vm_test_count_arguments"}, {});
  Error_SetReporter(previous);
  Error_Reset();
  EXPECT_TRUE(loaded) << LoadGame_LastError();
  EXPECT_NE(launched.shown.find("Error on load\nUnable to find function nowhere\n"), std::string::npos)
      << launched.shown;
  EXPECT_EQ(RunUnit(0).real, 1) << "the entry after the missing one is patched";
  EXPECT_EQ(g_errors, "");
}

// Call ids from 500000 are extension functions: 500000 is function 0, here one of a file without
// a library, whose call does nothing; past the last function the call is refused by its id.
TEST_F(BytecodeGameTest, CallIdsFrom500000AreExtensionFunctions) {
  DataWriter::ExtensionFileRecord file;
  file.fileName = "helpers.gml";
  file.kind = 4;
  file.functions = {{"ext_nothing", 0}};
  m_extensions = {{true, "package", "", "", {file}}};
  ASSERT_TRUE(Load({{"ozl_Script_first", Assemble("call.i #500000 0\npopz.v\npush.i 4\nconv.i.v\nret.v")},
                    {"ozl_Script_past", Assemble("call.i #500001 0\nret.v")}},
                   {}, {}, {}))
      << LoadGame_LastError();
  ASSERT_EQ(Extension_HighestId(), 0);
  EXPECT_EQ(RunUnit(0).real, 4);
  EXPECT_EQ(g_errors, "");
  RunUnit(1);
  EXPECT_EQ(g_errors, "DoCall :: no extension function with id 500001\n");
}

TEST_F(BytecodeGameTest, UntrustedCodeIsRefusedWithTheUnitAndOffset) {
  // Refused code ends the load with its report; a launched game ends itself instead of the
  // process, which lets the cases run here.
  struct LaunchedGame final : IErrorReporter {
    std::string shown;
    std::string ComposeReport(const char* text, bool) override { return text; }
    void Show(const char* report, bool) override { shown += report; }
    bool EndGameInsteadOfProcess() override { return true; }
  } launched;
  IErrorReporter* const previous = Error_SetReporter(&launched);
  const struct {
    std::string source;
    std::vector<DataWriter::VariableRecord> variables;
    const char* problem;
  } cases[] = {
      {".word 0xB6000002\n.word 0xC0020000 7", {}, "branch target off an instruction start at offset 0"},
      {"push.i 1\npush.s 9", {}, "string index past the string table at offset 8"},
      {".word 0x9E020000\n.word 0xC0020000", {}, "code past its length at offset 4"},
      {"push.i 1\npop.v.i self.x", {{"x", -1, 0}}, nullptr},
      {"push.i 1\npop.v.i local.#100004", {}, "local variable id past its table at offset 8"},
      {"pushglb.v global.#100000\npopz.v", {}, "global variable id past its table at offset 0"},
      // A branch word without its branch-form bit still jumps by its field.
      {".word 0x16000005", {}, "branch target off an instruction start at offset 0"},
      {".word 0x06000040\n.word 0x9D0F0000", {}, "stack underflow at offset 0"},
      {"dup.v 3\npopz.v", {}, "stack underflow at offset 0"},
      {"push.i 1\nconv.i.l\npopz.s", {}, "an entry used as a string that is none"},
      {"push.i 1\nconv.i.v\npush.i 2\nconv.i.v\npop.e.l imm=2\npopz.l\npopz.v", {}, "entries moved in parts"},
      {"push.i 1\nconv.i.v\npush.i 2\nconv.i.v\ncall.i vm_test_count_arguments 3\npopz.v", {}, "stack underflow"},
      {"top: push.i 1\nb top", {}, "stack depth differs where paths meet"},
      {"push.i 1\nconv.i.v\npush.i 2\nconv.i.v\n.word 0x1BF00000\nexit.i", {}, "an entry used as a with-record"},
  };
  for (const auto& c : cases) {
    LoadGame_ClearError();
    DataWriter::AssembledCode code;
    if (c.source.find(".word") == 0) {
      const DataWriter::AssembledCode words = Assemble(c.source);
      code = words;
    } else {
      code = Assemble(c.source);
    }
    launched.shown.clear();
    if (c.problem) {
      EXPECT_FALSE(Load({{"ozl_Script_bad", code}}, c.variables, {"vm_test_count_arguments"}, {})) << c.source;
      EXPECT_NE(std::string(LoadGame_LastError()).find(std::string("ozl_Script_bad: ") + c.problem), std::string::npos)
          << LoadGame_LastError();
      EXPECT_EQ(launched.shown.find(std::string("Error on load\ncode unit ozl_Script_bad: ") + c.problem), 0u)
          << launched.shown;
    } else {
      EXPECT_TRUE(Load({{"ozl_Script_good", code}}, c.variables, {}, {})) << c.source << LoadGame_LastError();
      EXPECT_EQ(launched.shown, "");
    }
    FreeGameData();
    Script_DeleteTable();
  }
  // A chain that leads off the code: the first reference points at the unit's second word.
  LoadGame_ClearError();
  DataWriter::AssembledCode code = Assemble("push.i 1\npop.v.i self.x");
  code.variables[0].at = 4;
  EXPECT_FALSE(Load({{"ozl_Script_chain", code}}, {{"x", -1, 0}}, {}, {}));
  EXPECT_NE(std::string(LoadGame_LastError()).find("the references of x reach offset"), std::string::npos)
      << LoadGame_LastError();
  Error_SetReporter(previous);
  Error_Reset();
}

// Code the check accepts where paths meet at one depth with entries of different kinds: the
// kinds are checked where the entry is used.
TEST_F(BytecodeTest, PathsThatMeetAgreeOnTheDepthAndKindsAreCheckedAtTheirUse) {
  const struct {
    const char* source;
    const char* problem;  // null: accepted
  } cases[] = {
      // A conditional expression: a string on one path, a value on the other, both the same size
      // only as values.
      {"push.i 1\nbf other\npush.s 0\nconv.s.v\nb done\nother: push.d 2\nconv.d.v\ndone: ret.v", nullptr},
      // A switch keeps its value across the cases and drops it with popz at the end.
      {"push.d 2\nconv.d.v\ndup.v 0\npush.d 2\nset.d.v eq\nbt hit\nb end\nhit: push.i 7\npopz.i\n"
       "end: popz.v\npush.i 1\nconv.i.v\nret.v",
       nullptr},
      // With-blocks keep their record across the body and the loop back.
      {"push.i -1\npushenv end\nbody: push.i 1\npopz.i\nend: popenv body\npush.i 1\nconv.i.v\nret.v", nullptr},
      // Eight bytes that are a real on one path and a string on the other: fine to drop as
      // bytes, refused as a string.
      {"push.i 1\nbf other\npush.s 0\nb done\nother: push.d 2\ndone: popz.d\npush.i 1\nconv.i.v\nret.v", nullptr},
      {"push.i 1\nbf other\npush.s 0\nb done\nother: push.d 2\ndone: popz.s", "an entry used as a string"},
      {"push.i 1\nbf other\npush.i 2\nother: ret.v", "stack depth differs where paths meet"},
  };
  for (const auto& c : cases) {
    const DataWriter::AssembledCode code = Assemble(c.source);
    char problem[160] = "";
    const bool accepted =
        VM_CheckCode(code.bytes.data(), static_cast<uint32_t>(code.bytes.size()), 5, 4, -1, problem, sizeof problem);
    EXPECT_EQ(accepted, c.problem == nullptr) << c.source << "\n" << problem;
    if (c.problem) EXPECT_NE(std::string(problem).find(c.problem), std::string::npos) << problem;
  }
  // The accepted ones run to their end.
  EXPECT_EQ(RunText(cases[0].source), "ab");
  EXPECT_EQ(RunReal(cases[1].source), 1);
  EXPECT_EQ(RunReal(cases[2].source), 1);
  EXPECT_EQ(g_errors, "");
}

// Paths that meet with different depths are compared from the top of the stack: what both hold
// may be used after the join, nothing below it; a loop that comes round deeper is still refused.
// The deepest stack a unit reaches, across forward branches too, is room its run is given.
TEST_F(BytecodeTest, PathsOfDifferentDepthsMeetFromTheTopAndTheDeepestStackHasRoom) {
  const struct {
    std::string source;
    double value;         // NAN: the unit returns nothing
    const char* problem;  // null: accepted, and runs to its end without an error
  } cases[] = {
      {"push.i 1\nbt j\npush.i 7\nj: exit.i", NAN, nullptr},
      {"push.i 1\nbt j\npush.i 7\nj: push.i 2\nconv.i.v\nret.v", 2, nullptr},
      {ValuesAcrossForwardBranches(80) + "ret.v", 80, nullptr},
      // 32,000 bytes: past the block a run starts with.
      {ValuesAcrossForwardBranches(2000) + "ret.v", 2000, nullptr},
      {"push.i 1\nbt j\npush.i 7\nj: popz.i\nexit.i", NAN,
       "stack depth differs where paths meet, and an entry below the part they share is read at offset 20"},
      // The top entries differ: a value on one path, a number on the other.
      {"push.i 1\nconv.i.v\npush.i 1\nbt j\npush.i 7\nj: ret.v", NAN, "an entry used as a value that is none"},
      // One way round the loop leaves an entry more each time.
      {"top: push.i 1\nbt skip\npush.i 7\nskip: push.i 0\nbt top\nexit.i", NAN,
       "stack depth differs where paths meet at offset 0"},
      // A stack this deep carried across this many branch targets would cost the check work that
      // grows with the square of the unit: it stops.
      {ValuesAcrossForwardBranches(6000) + "ret.v", NAN, "stack too deep across too many branch targets to check"},
  };
  for (const auto& c : cases) {
    const DataWriter::AssembledCode code = Assemble(c.source);
    char problem[160] = "";
    const bool accepted =
        VM_CheckCode(code.bytes.data(), static_cast<uint32_t>(code.bytes.size()), 5, 4, -1, problem, sizeof problem);
    EXPECT_EQ(accepted, c.problem == nullptr) << c.source.substr(0, 200) << "\n" << problem;
    if (c.problem) {
      EXPECT_NE(std::string(problem).find(c.problem), std::string::npos) << problem;
      continue;
    }
    g_errors.clear();
    ScriptValue result = Run(c.source);
    EXPECT_EQ(g_errors, "") << c.source.substr(0, 200);
    if (std::isnan(c.value)) {
      EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    } else {
      EXPECT_EQ(result.Kind(), VALUE_REAL);
      EXPECT_EQ(result.real, c.value);
    }
    ScriptValue_Free(&result);
  }
}

// A unit is checked again as it will run, when it is first prepared: the game data it was made
// from may have changed since the load checked it. One the check refuses is never run.
TEST_F(BytecodeTest, AUnitIsCheckedAsItWillRunAndOneRefusedIsNotRun) {
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"popz.v\nexit.i", "code unit ozl_Script_test refused: stack underflow at offset 0\n"},
      {"push.i 1\nbt j\npush.i 7\nj: popz.i\npush.i 1\nconv.i.v\nret.v",
       "code unit ozl_Script_test refused: stack depth differs where paths meet, and an entry below the part they "
       "share is read at offset 20\n"},
  };
  for (const auto& c : cases) {
    g_errors.clear();
    const DataWriter::AssembledCode code = Assemble(c.source);
    CCode unit(-1, 0);
    unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 4, 0, 0);
    unit.m_name = "ozl_Script_test";
    unit.m_localCount = 4;
    ScriptValue result;
    result.i64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    VM_Exec(&unit, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ(g_errors, c.error) << c.source;
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << "nothing ran";
  }
}

int ObjectModelBuiltin(const char* name) {
  int id = -1;
  if (!Code_Function_Find(name, &id)) {
    JS_RegisterBuiltins();
    Code_Function_Find(name, &id);
  }
  return id;
}

// A try hook resumes the run at its target with the thrown value on the stack, on paths the
// load's check never followed from the entry: the target is checked as a start of its own when
// the hook is installed, and one the check refuses ends the run with its reason before anything
// runs there. Each unit: a hook {catch, no finally}, a throw of 5, then 1 returned; the catch
// code follows.
TEST_F(BytecodeTest, ATryHooksTargetIsCheckedAsAStartWithTheThrownValue) {
  const std::string hook = "call.i #" + std::to_string(ObjectModelBuiltin("@@try_hook@@")) + " 2\npopz.v\n";
  const std::string thrown = "push.i 5\nconv.i.v\ncall.i #" + std::to_string(ObjectModelBuiltin("@@throw@@")) +
                             " 1\npopz.v\npush.i 1\nconv.i.v\nret.v\n";
  const auto unit = [&](int catchAt) {
    return "push.i -1\nconv.i.v\npush.i " + std::to_string(catchAt) + "\nconv.i.v\n" + hook + thrown;
  };
  const int catchAt = static_cast<int>(Assemble(unit(0)).bytes.size());
  const int afterHook = static_cast<int>(Assemble("push.i -1\nconv.i.v\npush.i 0\nconv.i.v\n" + hook).bytes.size());
  const struct {
    int target;
    const char* catchCode;
    const char* error;  // null: the catch code returns the thrown value
  } cases[] = {
      {catchAt, "ret.v", nullptr},
      // Drops the thrown value, then takes the frame's record below it as entries: a word of -1
      // as a string.
      {catchAt, "popz.v\npopz.v\npopz.l\npopz.s\nexit.i",
       "@@try_hook@@ :: catch target refused: stack underflow at offset"},
      // The operand word of the push of 5.
      {afterHook + 4, "ret.v",
       "@@try_hook@@ :: catch target refused: handler target off an instruction start at offset"},
      {4096, "ret.v", "@@try_hook@@ :: catch target refused: handler target outside the code at offset 4096"},
      {-8, "ret.v", "@@try_hook@@ :: catch target refused: handler target outside the code at offset -8"},
      // The code after the hook, which the entry's path reaches with nothing on the stack.
      {afterHook, "ret.v", "@@try_hook@@ :: catch target refused: stack depth differs where paths meet"},
  };
  for (const auto& c : cases) {
    g_errors.clear();
    const std::string source = unit(c.target) + c.catchCode;
    ScriptValue result = Run(source);
    if (!c.error) {
      EXPECT_EQ(g_errors, "") << source;
      EXPECT_EQ(result.Kind(), VALUE_REAL);
      EXPECT_EQ(result.real, 5) << "the catch code returns the thrown value";
    } else {
      EXPECT_EQ(g_errors.find(c.error), 0u) << source << "\n" << g_errors;
      EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << "the run ended at the hook";
    }
    ScriptValue_Free(&result);
    ScriptValue_FreeToUndefined(&JS_ThrownValue);
    JS_ExceptionPending = false;
    JS_Unwinding = false;
  }
}

// A finally that throws again finds its own hook, which nothing popped, and runs again: no b, bt
// or bf runs in that loop, so the jump to a handler counts as a branch and the bound ends it.
TEST_F(BytecodeTest, AJumpToAHandlerCountsAsABranch) {
  const auto call = [](const char* name, int count) {
    return "call.i #" + std::to_string(ObjectModelBuiltin(name)) + " " + std::to_string(count) + "\n";
  };
  const auto unit = [&](int finallyAt) {
    return "push.i " + std::to_string(finallyAt) + "\nconv.i.v\npush.i -1\nconv.i.v\n" + call("@@try_hook@@", 2) +
           "popz.v\npush.d 1\nconv.d.v\n" + call("@@throw@@", 1) + "popz.v\nexit.i\n";
  };
  const std::string rethrow = "popz.v\n" + call("@@finish_finally@@", 0) + "popz.v\nexit.i";
  const std::string source = unit(static_cast<int>(Assemble(unit(0)).bytes.size())) + rethrow;
  VM_SetBranchCount(0);
  VM_SetBranchBudget(5000);
  ScriptValue result = Run(source);
  VM_SetBranchBudget(0);
  EXPECT_NE(g_errors.find("Execution ended: too many branches"), std::string::npos) << g_errors;
  EXPECT_EQ(VM_BranchCount(), 8192u) << "the bound is looked at on every 4096th branch";
  ScriptValue_Free(&result);
  ScriptValue_FreeToUndefined(&JS_ThrownValue);
  JS_ExceptionPending = false;
  JS_Unwinding = false;
}

// ---- Disassembly and debug information ----

TEST_F(BytecodeTest, DisassemblyLinesKeepTheirColumns) {
  TextLog out;
  const int added = Code_Function_Count() > 5 ? 0 : 6 - Code_Function_Count();
  for (int i = 0; i < added; ++i) Code_Function_Add(("vm_test_named_" + std::to_string(i)).c_str(), nullptr, 0);
  const char* name5 = nullptr;
  Code_Function_GetInfo(5, &name5, nullptr, nullptr);
  ASSERT_NE(name5, nullptr);
  struct Case {
    std::vector<uint32_t> words;
    int32_t at;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{0x840F0005u}, 0, "00000000 : 05000f84" + std::string(17, ' ') + "push.i.e  \n"},
      {{0, 0, 0, 0, 0xB67FFFFEu},
       16,
       "00000010 : feff7fb6" + std::string(17, ' ') + "b" + std::string(9, ' ') + "0x00000008\n"},
      {{0xD9020000u, 5}, 0, "00000000 : 000002d905000000         call.i    " + std::string(name5) + "\n"},
      {{0xD9020000u, 100003}, 0, "00000000 : 000002d9a3860100         call.i    100003\n"},
      {{0xC0040000u, 1}, 0, "00000000 : 000004c001000000         push.b    true\n"},
      {{0xC0040000u, 0}, 0, "00000000 : 000004c000000000         push.b    false\n"},
      {{0xC0040000u, 2}, 0, "00000000 : 000004c002000000         push.b    false\n"},
      {{0x0C520000u}, 0, "00000000 : 0000520c" + std::string(17, ' ') + "add.i.v   \n"},
  };
  for (const Case& c : cases) {
    out.Clear();
    const int next = VM_DisassembleOne("ozl_Script_test", c.words.data(), c.at, &out);
    EXPECT_EQ(out.Text(), c.line);
    EXPECT_EQ(next, c.at + VM_InstructionLength(c.words[c.at / 4]));
  }
  // A whole unit, one line an instruction.
  const DataWriter::AssembledCode code = Assemble("push.i 7\npush.s 1\nadd.v.v\nret.v");
  VMBuffer buffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 0, 0, 0);
  out.Clear();
  VM_Disassemble("ozl_Script_test", &buffer, &out);
  EXPECT_NE(out.Text().find("push.s    \"cd\"\n"), std::string::npos) << out.Text();
  EXPECT_EQ(std::count(out.Text().begin(), out.Text().end(), '\n'), 4) << out.Text();
  if (added) Code_Function_Finish();
}

TEST_F(BytecodeTest, LineNumbersAndSourceLines) {
  const std::string text = "one\ntwo\r\nthree\n#line other 20\nfirst\nsecond\n" + std::string(300, 'x');
  const auto at = [&](const char* part) { return VMDebugPair{0, static_cast<int32_t>(text.find(part))}; };
  const VMDebugPair one = at("one"), three = at("three"), second = at("second"), first = at("first");
  EXPECT_EQ(Code_GetLineNumber(&one, text.c_str(), nullptr), 1);
  EXPECT_EQ(Code_GetLineNumber(&three, text.c_str(), nullptr), 3);
  EXPECT_EQ(Code_GetLineNumber(&first, text.c_str(), nullptr), 20);
  char* file = nullptr;
  EXPECT_EQ(Code_GetLineNumber(&second, text.c_str(), &file), 21);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file, "other");
  std::free(file);
  EXPECT_EQ(Code_GetLineNumber(nullptr, text.c_str(), nullptr), -1);
  const VMDebugPair negative{0, -1};
  EXPECT_EQ(Code_GetLineNumber(&negative, text.c_str(), nullptr), -1);

  EXPECT_STREQ(Code_GetSourceLineText(nullptr, text.c_str()), "<unknown source line>");
  EXPECT_STREQ(Code_GetSourceLineText(&three, text.c_str()), "three");
  const VMDebugPair two = at("two");
  EXPECT_STREQ(Code_GetSourceLineText(&two, text.c_str()), "two") << "stops at the carriage return";
  const VMDebugPair past{0, 100000};
  EXPECT_EQ(std::string(Code_GetSourceLineText(&past, text.c_str())), std::string(255, 'x'))
      << "a position past the text is its last line, cut at 255 bytes";
  const std::string accented = "\xC3\xA9t\xC3\xA9\nnext";
  const VMDebugPair next{0, 4};  // characters, not bytes
  EXPECT_STREQ(Code_GetSourceLineText(&next, accented.c_str()), "next");
  const VMDebugPair onFirst{0, 2};
  EXPECT_STREQ(Code_GetSourceLineText(&onFirst, accented.c_str()), "\xC3\xA9t\xC3\xA9") << "stops at the line feed";

  const std::vector<int32_t> pairs = {4, 0, 12, 5, 20, 9};
  VMBuffer lines(nullptr, static_cast<int32_t>(4 * pairs.size()), 0, 0, 0);
  lines.words = static_cast<uint32_t*>(MemoryManager::Allocate(4 * pairs.size(), __FILE__, __LINE__, true));
  std::memcpy(lines.words, pairs.data(), 4 * pairs.size());
  EXPECT_EQ(Code_FindDebugPosition(&lines, 0), nullptr);
  EXPECT_EQ(Code_FindDebugPosition(nullptr, 8), nullptr);
  EXPECT_EQ(Code_FindDebugPosition(&lines, 4)->position, 0);
  EXPECT_EQ(Code_FindDebugPosition(&lines, 19)->position, 5);
  EXPECT_EQ(Code_FindDebugPosition(&lines, 1000)->position, 9);
}

std::string g_report;
void ComposeAReport(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  g_report = Error_ComposeReport("boom", false);
  result.real = 0;
  result.flags = 0;
  result.kind = VALUE_REAL;
}

// Loads a debug side file for the game and hands its tables to the interpreter.
struct SideFile {
  explicit SideFile(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
    LoadDebugFile(data.data(), static_cast<uint32_t>(data.size()));
  }
  std::vector<uint8_t> data;
};

TEST_F(BytecodeGameTest, ReportsNameTheUnitAndTheSourceLineFromTheSideFile) {
  Code_Function_Add("vm_test_report", ComposeAReport, 0);
  IErrorReporter* const previous = Error_SetReporter(nullptr);
  Error_InstallReporter();
  // Three lines of source; each assembly line below is one source line.
  const char* const reporting = "push.i 1\npopz.i\ncall.i vm_test_report 0\nret.v";
  const std::string source = "a = 1;\n\xC3\xA9 = 2;\nvm_test_report();\n";
  ASSERT_TRUE(Load({{"ozl_Object_o_Step_0_12", Assemble(reporting)},
                    {"ozl_Script_plain", Assemble(reporting)},
                    {"ozl_Script_lines", Assemble(reporting)}},
                   {}, {"vm_test_report"}, {}))
      << LoadGame_LastError();
  DataWriter::UnitDebugInfo withLines{{{0, 0}, {8, 7}, {12, 14}, {20, 14}}, source};
  DataWriter::UnitDebugInfo none;
  none.present = false;
  SideFile side(DataWriter::WriteDebugFile({withLines, none, withLines}, {"inst_a"}));
  ASSERT_EQ(LoadGame_DebugInstanceNames().count, 1u);

  struct Case {
    int unit;
    const char* where;
    const char* action;
  };
  const Case cases[] = {
      {0, "\n at ozl_Object_o_Step_0_12 (line 3) - vm_test_report();\n", "action number 12\n"},
      {1, "\nat ozl_Script_plain\n", "action number 1\n"},
      {2, "\n at ozl_Script_lines (line 3) - vm_test_report();\n", "action number 1\n"},
  };
  for (const Case& c : cases) {
    g_report.clear();
    CCode unit(c.unit, 0);
    EXPECT_EQ(unit.m_debugLines != nullptr, c.unit != 1);
    Code_Execute(nullptr, nullptr, &unit, nullptr, 0);
    EXPECT_NE(g_report.find(c.where), std::string::npos) << g_report;
    EXPECT_NE(g_report.find(c.action), std::string::npos) << g_report;
  }
  // Outside any execution the report names no unit.
  EXPECT_EQ(Error_ComposeReport("boom", false).find(" at "), std::string::npos);
  Error_SetReporter(previous);
}

TEST_F(BytecodeGameTest, FaultySideFileEntriesLeaveTheUnitWithoutDebugInformation) {
  ASSERT_TRUE(Load({{"ozl_Script_a", Assemble("push.i 1\npopz.i\nret.v")}}, {}, {}, {})) << LoadGame_LastError();
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> lines;
    const char* why;
  };
  const Case cases[] = {
      {{{0, 0}, {8, 3}}, nullptr},
      {{{8, 0}, {0, 3}}, "its line table is out of order"},
      {{{0, 0}, {400, 3}}, "its line table runs past the code"},
      {{{0, 0}, {8, 40}}, "a source position lies past the text"},
  };
  for (const Case& c : cases) {
    m_log.Clear();
    SideFile side(DataWriter::WriteDebugFile({{c.lines, "x = 1;\ny = 2;"}}));
    CCode unit(0, 0);
    EXPECT_EQ(unit.m_debugLines != nullptr, c.why == nullptr) << (c.why ? c.why : "good");
    if (c.why) {
      EXPECT_TRUE(m_log.Contains(std::string("Debug information of code entry 0 ignored: ") + c.why + "\n"))
          << m_log.Text();
    } else {
      EXPECT_STREQ(unit.m_source, "x = 1;\ny = 2;");
    }
  }
  // A pair count that runs past the chunk.
  std::vector<uint8_t> bytes = DataWriter::WriteDebugFile({{{{0, 0}}, "x"}});
  const std::vector<uint8_t> pattern = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const auto where = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  ASSERT_NE(where, bytes.end());
  *where = 0xF0;
  m_log.Clear();
  SideFile side(bytes);
  CCode unit(0, 0);
  EXPECT_EQ(unit.m_debugLines, nullptr);
  EXPECT_TRUE(m_log.Contains("its line table runs past its chunk")) << m_log.Text();
}

// ---- The value collector ----

ScriptValue ObjectValue(QXObjectBase* object) {
  ScriptValue v;
  v.obj = object;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}
void Hold(QXObjectBase* holder, int slot, QXObjectBase* held) { *holder->GetSlotDirect(slot) = ObjectValue(held); }

TEST_F(BytecodeTest, TheCollectorFreesWhatNothingReachableHolds) {
  const uint32_t pass = g_CollectorPass;
  EXPECT_FALSE(VM_CollectGarbage(nullptr));
  EXPECT_EQ(g_CollectorPass, pass) << "outside object-model mode the pass does nothing";

  g_ObjectModelMode = true;
  QXObjectBase* const global = QXObjectBase::Acquire(2, VALUE_UNDEFINED, true);
  QXObjectBase* const previousGlobal = Variable_GlobalObject();
  const int previousSlots = Variable_GlobalSlotCount();
  Variable_SetGlobalObject(global, 2);
  QXObjectBase* const fromGlobal = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
  QXObjectBase* const chained = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
  Hold(global, 0, fromGlobal);
  Hold(fromGlobal, 0, chained);
  // Two objects holding only each other, and one held only by an unreachable object.
  QXObjectBase* const cycleA = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
  QXObjectBase* const cycleB = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
  Hold(cycleA, 0, cycleB);
  Hold(cycleB, 0, cycleA);
  QXObjectBase* const lost = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
  QXObjectBase* const heldByLost = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
  Hold(lost, 0, heldByLost);
  // One held only by a map's value.
  QXObjectBase* const inMap = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
  const int32_t mapIndex = g_DsMapTable.Allocate();
  g_DsMapTable.slots[mapIndex] = new CDS_Map();
  ScriptValue key;
  key.real = 1;
  key.flags = 0;
  key.kind = VALUE_REAL;
  ASSERT_TRUE(g_DsMapTable.Get(mapIndex)->Add(key, ObjectValue(inMap)));

  EXPECT_FALSE(VM_CollectGarbage(global));
  EXPECT_TRUE(VM_CollectGarbage(cycleA)) << "the object form only asks";
  EXPECT_EQ(cycleA->RegistryIndex() >= 0, true);
  const int before = g_GCObjectTable.Count();
  EXPECT_FALSE(VM_CollectGarbage(nullptr));
  EXPECT_EQ(g_GCObjectTable.Count(), before - 4);
  for (QXObjectBase* gone : {cycleA, cycleB, lost, heldByLost}) EXPECT_LT(gone->RegistryIndex(), 0);
  for (QXObjectBase* kept : {global, fromGlobal, chained, inMap}) EXPECT_GE(kept->RegistryIndex(), 0);

  ASSERT_TRUE(g_DsMapTable.Get(mapIndex)->Delete(key));
  VM_CollectGarbage(nullptr);
  EXPECT_LT(inMap->RegistryIndex(), 0) << "freed at the pass after its entry went";
  EXPECT_GE(chained->RegistryIndex(), 0);

  g_DsMapTable.Release(mapIndex);
  Variable_SetGlobalObject(previousGlobal, previousSlots);
  VM_CollectGarbage(nullptr);
  g_ObjectModelMode = false;
  QXObjectBase::DeleteFreeList();
}

TEST_F(BytecodeTest, TheSweepEmptiesLostObjectsOfEveryLayoutAndKeepsRunsOfReachableOnes) {
  g_ObjectModelMode = true;
  QXObjectBase* const global = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
  QXObjectBase* const previousGlobal = Variable_GlobalObject();
  const int previousSlots = Variable_GlobalSlotCount();
  Variable_SetGlobalObject(global, 1);
  // A reachable chain long enough to fill whole runs of the mark bytes, with lost objects
  // registered between its links.
  ScriptValue text;
  text.kind = VALUE_UNDEFINED;
  ScriptValue_InitString(&text, "shared");
  std::vector<QXObjectBase*> chain, lost;
  QXObjectBase* link = global;
  for (int i = 0; i < 40; ++i) {
    QXObjectBase* const next = QXObjectBase::Acquire(2, VALUE_UNDEFINED, true);
    Hold(link, 0, next);
    chain.push_back(next);
    link = next;
    if (i % 10 != 9) continue;
    // Slots in an array, one holding a counted copy of the shared text.
    QXObjectBase* const arrayed = QXObjectBase::Acquire(2, VALUE_UNDEFINED, true);
    *arrayed->GetSlotDirect(1) = text;
    // Slots in a map, and a named property.
    QXObjectBase* const mapped = QXObjectBase::Acquire(0, VALUE_UNSET, false);
    *mapped->GetSlotDirect(3) = text;
    QXObjectBase* const named = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
    named->SetPropertyString("name", "text", 0);
    Hold(named, 0, arrayed);
    lost.insert(lost.end(), {arrayed, mapped, named});
  }
  EXPECT_EQ(text.str->refCount, 9);
  const int before = g_GCObjectTable.Count();
  const int32_t freeBefore = QXObjectBase::FreeListLength();
  VM_CollectGarbage(nullptr);
  EXPECT_EQ(g_GCObjectTable.Count(), before - static_cast<int>(lost.size()));
  EXPECT_EQ(QXObjectBase::FreeListLength(), freeBefore + static_cast<int32_t>(lost.size()));
  EXPECT_EQ(text.str->refCount, 1) << "every lost copy of the text is released";
  for (QXObjectBase* kept : chain) EXPECT_GE(kept->RegistryIndex(), 0);
  for (QXObjectBase* gone : lost) {
    EXPECT_LT(gone->RegistryIndex(), 0);
    EXPECT_EQ(gone->GetSlotMap(), nullptr);
    if (gone->SlotArray() != nullptr) {
      for (int32_t i = 0; i < gone->SlotCapacity(); ++i) EXPECT_EQ(gone->SlotArray()[i].Kind(), VALUE_UNDEFINED);
    }
    EXPECT_EQ(gone->PropertyMap()->Count(), 0);
  }
  ScriptValue_Free(&text);
  Variable_SetGlobalObject(previousGlobal, previousSlots);
  VM_CollectGarbage(nullptr);
  g_ObjectModelMode = false;
  QXObjectBase::DeleteFreeList();
}

// Runs work on a thread of a 256 KB stack, and waits for it.
void OnASmallStack(void (*work)()) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  reinterpret_cast<void (*)()>(argument)();
                  return nullptr;
                },
                reinterpret_cast<void*>(work)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TEST_F(BytecodeTest, TheMarkFollowsALongChainOffTheNativeStack) {
  // Marked by recursion, a chain this long overflowed a small native stack many times over.
  g_ObjectModelMode = true;
  QXObjectBase* const global = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
  QXObjectBase* const previousGlobal = Variable_GlobalObject();
  const int previousSlots = Variable_GlobalSlotCount();
  Variable_SetGlobalObject(global, 1);
  constexpr int kLinks = 50000;
  QXObjectBase* link = global;
  for (int i = 0; i < kLinks; ++i) {
    QXObjectBase* const next = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
    Hold(link, 0, next);
    link = next;
  }
  const int before = g_GCObjectTable.Count();
  OnASmallStack([] { VM_CollectGarbage(nullptr); });
  EXPECT_EQ(g_GCObjectTable.Count(), before) << "the whole chain is reachable";
  EXPECT_GE(link->RegistryIndex(), 0);
  ScriptValue undefined;
  undefined.i64 = 0;
  undefined.flags = 0;
  undefined.kind = VALUE_UNDEFINED;
  *global->GetSlotDirect(0) = undefined;
  OnASmallStack([] { VM_CollectGarbage(nullptr); });
  EXPECT_EQ(g_GCObjectTable.Count(), before - kLinks) << "cut from the global object, all of it goes";
  Variable_SetGlobalObject(previousGlobal, previousSlots);
  VM_CollectGarbage(nullptr);
  g_ObjectModelMode = false;
  QXObjectBase::DeleteFreeList();
}

TEST_F(BytecodeTest, InstancesOfTheCurrentRoomAndOfKeptRoomsAreRoots) {
  g_ObjectModelMode = true;
  CRoom current;
  CRoom* const previousRoom = g_RunRoom;
  Run_ResetRoomSlots(2);
  g_RunRoom = &current;
  auto* const kept = new CRoom();  // the slot table's from here on
  Run_SetRoomSlot(1, kept);
  CInstance* const here = current.CreateInstance(0, 0, -1);
  CInstance* const away = kept->CreateInstance(0, 0, -1);
  QXObjectBase* const heldHere = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
  QXObjectBase* const heldAway = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
  Hold(here, 0, heldHere);
  Hold(away, 0, heldAway);
  VM_CollectGarbage(nullptr);
  EXPECT_GE(heldHere->RegistryIndex(), 0);
  EXPECT_GE(heldAway->RegistryIndex(), 0) << "a persistent room's instance keeps its objects while away";
  EXPECT_GE(away->RegistryIndex(), 0);
  // A room neither current nor kept is no root; its instance is unreachable, yet the sweep
  // leaves it to the room.
  g_RunRoom = nullptr;
  VM_CollectGarbage(nullptr);
  EXPECT_GE(here->RegistryIndex(), 0) << "instances are their rooms' to delete";
  EXPECT_LT(heldHere->RegistryIndex(), 0);
  EXPECT_GE(heldAway->RegistryIndex(), 0);
  current.DeleteAllInstances();
  Run_ResetRoomSlots(0);
  g_RunRoom = previousRoom;
  VM_CollectGarbage(nullptr);
  g_ObjectModelMode = false;
  QXObjectBase::DeleteFreeList();
}

}  // namespace
