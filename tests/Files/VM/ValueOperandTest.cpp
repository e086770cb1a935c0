// The classic value instructions on whole values: conversion from a value of every kind to every
// typed entry, string compares with a missing text, the discard of an unset value and a store
// whose array index lies outside the array.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Code.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/ObjectModel.h"
#include "Platform/MemoryManager.h"
#include "Support/BytecodeUnitRun.h"
#include "tools/DataWriter/CodeChunks.h"

namespace {

std::string g_errors;
void CaptureError(const char* text) { g_errors += std::string(text) + "\n"; }

// The locals every unit sees, by slot.
enum Local {
  kReal,         // 2.5
  kLargeReal,    // 1234567
  kBool,         // true
  kNumberText,   // "1e3"
  kTrueText,     // "true"
  kInt32,        // -7
  kInt64,        // 2^32 + 5
  kUndefined,    // payload 0
  kNull,         // payload 0
  kArray,        // [1]
  kPointer,      // payload 0
  kObject,       // no object
  kVector,       // a kind no operator reads
  kMissingText,  // a string value without a record
  kNoText,       // a string record without a text
  kEmptyText,    // ""
  kLocalCount
};

void Set(ScriptValue* v, uint32_t kind, int64_t payload) {
  v->i64 = payload;
  v->flags = 0;
  v->kind = kind;
}

// What a run returned, as "<kind> <value>", or the errors it reported.
std::string Describe(const ScriptValue& v) {
  char text[64];
  switch (v.Kind()) {
    case VALUE_REAL:
      std::snprintf(text, sizeof text, "real %.10g", v.real);
      return text;
    case VALUE_BOOL:
      std::snprintf(text, sizeof text, "bool %g", v.real);
      return text;
    case VALUE_INT64:
      std::snprintf(text, sizeof text, "int64 %lld", static_cast<long long>(v.i64));
      return text;
    case VALUE_STRING:
      return std::string("string \"") + (v.str && v.str->text ? v.str->text : "(none)") + "\"";
    default:
      std::snprintf(text, sizeof text, "kind %u", v.Kind());
      return text;
  }
}

class ValueOperandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VM_InstallCodeHooks();
    if (Variable_BuiltIn_Find("argument0") < 0) Variable_BuiltIn_Init();
    g_errors.clear();
    m_previous = VM_SetRuntimeErrorHandler(CaptureError);
    VM_SetGameCode(m_strings.data.data(), static_cast<uint32_t>(m_strings.data.size()), nullptr, 0,
                   reinterpret_cast<const uint8_t*>(m_strings.offsets.data()), 5, 15);
    m_locals = QXObjectBase::Acquire(kLocalCount, VALUE_UNSET, true);
    ScriptValue* const slot = m_locals->GetSlotDirect(0);
    slot[kReal].real = 2.5;
    slot[kReal].flags = 0;
    slot[kReal].kind = VALUE_REAL;
    slot[kLargeReal] = slot[kReal];
    slot[kLargeReal].real = 1234567;
    slot[kBool] = slot[kReal];
    slot[kBool].real = 1;
    slot[kBool].kind = VALUE_BOOL;
    ScriptValue_SetString(&slot[kNumberText], "1e3");
    ScriptValue_SetString(&slot[kTrueText], "true");
    Set(&slot[kInt32], VALUE_INT32, 0);
    slot[kInt32].i32 = -7;
    Set(&slot[kInt64], VALUE_INT64, (int64_t{1} << 32) + 5);
    Set(&slot[kUndefined], VALUE_UNDEFINED, 0);
    Set(&slot[kNull], VALUE_NULL, 0);
    Set(&slot[kArray], VALUE_UNDEFINED, 0);
    Variable_WriteIndexed(&slot[kArray], &slot[kBool], 0);
    Set(&slot[kPointer], VALUE_PTR, 0);
    Set(&slot[kObject], VALUE_OBJECT, 0);
    Set(&slot[kVector], VALUE_VEC3, 0);
    Set(&slot[kMissingText], VALUE_STRING, 0);
    slot[kNoText].kind = VALUE_UNDEFINED;
    ScriptValue_SetString(&slot[kNoText], "");
    MEM_FREE(slot[kNoText].str->text);
    slot[kNoText].str->text = nullptr;
    slot[kNoText].str->length = 0;
    ScriptValue_SetString(&slot[kEmptyText], "");
  }
  void TearDown() override {
    QXObjectBase::Recycle(m_locals);
    // The error objects of the raises, which nothing holds once the thrown value is let go.
    ScriptValue_FreeToUndefined(&JS_ThrownValue);
    JS_ExceptionPending = false;
    JS_Unwinding = false;
    g_ObjectModelMode = true;
    VM_CollectGarbage(nullptr);
    g_ObjectModelMode = false;
    QXObjectBase::DeleteFreeList();
    VM_SetGameCode(nullptr, 0, nullptr, 0, nullptr, 0, 0);
    VM_SetRuntimeErrorHandler(m_previous);
  }

  static std::string Load(int local) { return "pushloc.v local.#" + std::to_string(100000 + local) + "\n"; }

  // Runs the unit in one of the two run loops with the arguments given; returns what it returned
  // and, after it, every error it reported.
  std::string Run(const std::string& source, bool decoded, std::vector<ScriptValue> args = {}) {
    const DataWriter::AssembledCode code = DataWriter::Assemble(source);
    CCode unit(-1, 0);
    unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), kLocalCount, 0, 0);
    unit.m_name = "ozl_Script_Test";
    unit.m_localCount = kLocalCount;
    ScriptValue result;
    Set(&result, VALUE_UNSET, 0);
    g_errors.clear();
    VM_SetDecodedRun(decoded);
    VM_Exec(&unit, nullptr, nullptr, &result, m_locals, static_cast<int>(args.size()), args.data(), 0, nullptr);
    VM_SetDecodedRun(true);
    std::string out = result.Kind() == VALUE_UNSET ? "" : Describe(result);
    ScriptValue_Free(&result);
    if (!g_errors.empty()) out += (out.empty() ? "" : "; ") + g_errors.substr(0, g_errors.size() - 1);
    return out;
  }
  // Both run loops must give the same.
  std::string RunBoth(const std::string& source, std::vector<ScriptValue> args = {}) {
    const std::string words = Run(source, false, args);
    EXPECT_EQ(Run(source, true, args), words) << "the decoded steps against the handlers\n" << source;
    return words;
  }

  bytecode_unit_run::StringTable m_strings;
  QXObjectBase* m_locals = nullptr;
  RuntimeErrorHandler m_previous = nullptr;
};

// A value is read as the typed entry of its kind, then converted as that entry is: a real through
// "%g", undefined and null as a bool of their low word, arrays, pointers and other kinds refused.
TEST_F(ValueOperandTest, ConversionFromAValueOfEveryKind) {
  const char* const targets[6] = {"d", "f", "i", "l", "b", "s"};
  const auto refused = [](const std::string& text) { return std::vector<std::string>(6, text); };
  const struct {
    Local source;
    std::vector<std::string> expected;  // to .d, .f, .i, .l, .b, .s
  } rows[] = {
      {kReal, {"real 2.5", "real 2.5", "real 2", "int64 2", "bool 1", "string \"2.5\""}},
      {kLargeReal,
       {"real 1234567", "real 1234567", "real 1234567", "int64 1234567", "bool 1", "string \"1.23457e+06\""}},
      {kBool, {"real 1", "real 1", "real 1", "int64 1", "bool 1", "string \"1\""}},
      {kNumberText, {"real 1000", "real 1000", "real 1", "int64 1", "bool 0", "string \"1e3\""}},
      {kTrueText, {"real 0", "real 0", "real 0", "int64 0", "bool 1", "string \"true\""}},
      {kInt32, {"real -7", "real -7", "real -7", "int64 -7", "bool 0", "string \"-7\""}},
      {kInt64, {"real 4294967301", "real 4294967296", "real 5", "int64 4294967301", "bool 1", "string \"4294967301\""}},
      {kUndefined, {"real 0", "real 0", "real 0", "int64 0", "bool 0", "string \"false\""}},
      {kNull, {"real 0", "real 0", "real 0", "int64 0", "bool 0", "string \"false\""}},
      {kArray, refused("DoConv :1: illegal array use")},
      {kPointer, refused("DoConv :1: illegal pointer use")},
      {kObject, refused("DoConv :1: Malformed variable")},
      {kVector, refused("DoConv :1: Malformed variable")},
  };
  for (const auto& row : rows) {
    for (int t = 0; t < 6; ++t) {
      const std::string source = Load(row.source) + "conv.v." + targets[t] + "\nconv." + targets[t] + ".v\nret.v";
      EXPECT_EQ(RunBoth(source), row.expected[t]) << "local " << row.source << " to ." << targets[t];
    }
  }
  // The texts made from values are new strings: the local keeps its own.
  EXPECT_EQ(RunBoth(Load(kNumberText) + "conv.v.s\npopz.s\n" + Load(kNumberText) + "ret.v"), "string \"1e3\"");
}

// An unset value (the object model's "no value" selector pushes one) is refused by the conversion
// and by the discard with a ReferenceError that no handler takes.
TEST_F(ValueOperandTest, AnUnsetValueIsAReferenceError) {
  const struct {
    std::string code;
    std::string error;
  } cases[] = {
      {"conv.v.d", "DoConv :1: Could not find variable"},
      {"conv.v.b", "DoConv :1: Could not find variable"},
      {"conv.v.s", "DoConv :1: Could not find variable"},
      {"popz.v", "DoPopNull : Could not find variable"},
  };
  for (const auto& c : cases) {
    const std::string run = RunBoth("push.v -14.#100000\n" + c.code + "\npush.i 1\nconv.i.v\nret.v");
    EXPECT_NE(run.find("ReferenceError"), std::string::npos) << c.code << ": " << run;
    EXPECT_NE(run.find(c.error), std::string::npos) << c.code << ": " << run;
  }
  // A set value is discarded without a word.
  EXPECT_EQ(RunBoth(Load(kUndefined) + "popz.v\n" + Load(kReal) + "ret.v"), "real 2.5");
}

// Strings compare by their bytes; a missing text (no record, or a record without a text) equals
// the empty text and counts as greater than any other.
TEST_F(ValueOperandTest, AMissingTextComparesGreaterThanAnyOtherText) {
  const char* const kinds[6] = {"lt", "le", "eq", "ne", "ge", "gt"};
  const struct {
    Local left, right;
    const char* expected;  // lt le eq ne ge gt
  } rows[] = {
      {kMissingText, kNumberText, "000111"}, {kNumberText, kMissingText, "110100"}, {kNoText, kTrueText, "000111"},
      {kTrueText, kNoText, "110100"},        {kMissingText, kEmptyText, "011010"},  {kEmptyText, kNoText, "011010"},
      {kMissingText, kNoText, "011010"},     {kNumberText, kTrueText, "110100"},
  };
  for (const auto& row : rows) {
    std::string got;
    for (const char* kind : kinds) {
      const std::string run = RunBoth(Load(row.left) + Load(row.right) + "set.v.v " + kind + "\nconv.b.v\nret.v");
      got += run == "bool 1" ? "1" : run == "bool 0" ? "0" : "(" + run + ")";
    }
    EXPECT_EQ(got, row.expected) << "locals " << row.left << " and " << row.right;
  }
}

// A store into an array cell whose index the array cannot have reports the index pair and the
// array's bounds and writes no cell; an index in range grows the array as ever.
TEST_F(ValueOperandTest, AStoreOutsideTheArrayNamesTheIndexAndTheBounds) {
  const std::string array = "local.#" + std::to_string(100000 + kArray) + "[]\n";
  const std::string where = " - -7.<unknown variable>(" + std::to_string(100000 + kArray) + ",";
  const struct {
    std::string source;
    std::string error;
  } cases[] = {
      // Value last into a local (its own handler), value last of a typed entry, value first.
      {"push.i 5\nconv.i.v\npush.i -1\npop.v.v " + array, "[0,-1] out of range [1,1]" + where + "-1)"},
      {"push.i 5\npush.i -32000\npop.v.i " + array, "[-1,0] out of range [1,-1]" + where + "-32000)"},
      {"push.i -32001\npush.i 5\npop.i.i " + array, "[-1,-1] out of range [1,-1]" + where + "-32001)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunBoth(c.source + "push.i 1\nconv.i.v\nret.v"), "Pop :: Execution Error - Variable Index " + c.error)
        << c.source;
    const ScriptValue& cells = *m_locals->GetSlotDirect(kArray);
    ASSERT_EQ(cells.Kind(), VALUE_ARRAY);
    EXPECT_EQ(cells.arr->rowCount, 1) << c.source;
    EXPECT_EQ(cells.arr->rows[0].length, 1) << c.source;
  }
  EXPECT_EQ(RunBoth("push.i 5\nconv.i.v\npush.i 32001\npop.v.v " + array + "push.i 32001\npush.v " + array + "ret.v"),
            "real 5");
}

}  // namespace
