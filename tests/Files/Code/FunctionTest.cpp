// The built-in function table: registration and growth, name resolution, the dispatcher's
// argument copies, and the argument getters with their exact error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/FunctionRealsEntry.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Script/Script.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/ValueBuilders.h"

using namespace value_test;

namespace {

// The function table and the script table are global. Both are emptied after each test, so the
// first function a test registers has index 0, which many calls below pass as a literal.
class FunctionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Code_Function_Finish();
    Script_DeleteTable();
  }
};

// Two bodies with the same signature, told apart by address, so a test can see which one a table
// row holds.
void Nothing(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {}
void Other(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {}

TEST_F(FunctionTest, GrowthPastFiveHundredKeepsEveryRecordAndIndex) {
  // 501 entries go one past five hundred. Add returns the new count, so a row's index is the
  // result minus one. The argument counts run through -1 to 5 and the bodies alternate, so a
  // record moved to the wrong index would show.
  for (int i = 0; i < 501; ++i) {
    const std::string name = "f" + std::to_string(i);
    EXPECT_EQ(Code_Function_Add(name.c_str(), i % 2 ? Nothing : Other, i % 7 - 1), i + 1);
  }
  // The first row, one in the middle, and the rows on both sides of the five hundred mark.
  for (int i : {0, 250, 499, 500}) {
    const std::string name = "f" + std::to_string(i);
    int id = -2;
    ASSERT_TRUE(Code_Function_Find(name.c_str(), &id));
    EXPECT_EQ(id, i);
    const char* stored = nullptr;
    BuiltinFunctionBody body = nullptr;
    int argc = -99;
    Code_Function_GetInfo(i, &stored, &body, &argc);
    EXPECT_STREQ(stored, name.c_str());
    EXPECT_EQ(body, i % 2 ? Nothing : Other);
    EXPECT_EQ(argc, i % 7 - 1);
  }
}

TEST_F(FunctionTest, GetInfoOutsideTheTableLeavesOutputsAlone) {
  Code_Function_Add("a", Nothing, 1);
  const char* name = "untouched";
  int argc = 42;
  // With one row registered, 1 is the first index past the end and -1 lies before the start. The
  // null output is passed to show that a caller may leave out what it does not need.
  Code_Function_GetInfo(1, &name, nullptr, &argc);
  Code_Function_GetInfo(-1, &name, nullptr, &argc);
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(argc, 42);
}

TEST_F(FunctionTest, FindResolvesFirstRegistrationAndRefusesEmptyNames) {
  Code_Function_Add("dup", Nothing, 0);
  Code_Function_Add("dup", Other, 0);
  // Starting from 7 makes the write visible: a failed lookup stores -1 rather than leaving the
  // caller's old id in place. The last lookup shows that names are matched with their case.
  int id = 7;
  EXPECT_TRUE(Code_Function_Find("dup", &id));
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(Code_Function_Find("", &id));
  EXPECT_EQ(id, -1);
  id = 7;
  EXPECT_FALSE(Code_Function_Find(nullptr, &id));
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(Code_Function_Find("DUP", &id));
  EXPECT_EQ(id, -1);

  // Replacing goes by name and keeps the row: index 0, registered with Nothing, now holds Other.
  Code_Function_Replace("dup", Other);
  BuiltinFunctionBody body = nullptr;
  Code_Function_GetInfo(0, nullptr, &body, nullptr);
  EXPECT_EQ(body, Other);
  Code_Function_Replace("missing", Nothing);  // nothing happens
}

TEST_F(FunctionTest, LongNamesAreCutToTheField) {
  // 80 characters go in and the first 63 come back. Two longer names that agree in those 63 would
  // therefore be stored alike.
  const std::string longName(80, 'n');
  Code_Function_Add(longName.c_str(), Nothing, 0);
  const char* stored = nullptr;
  Code_Function_GetInfo(0, &stored, nullptr, nullptr);
  EXPECT_EQ(std::string(stored), longName.substr(0, 63));
}

// A "SCPT" chunk of the given names, with the game data around it.
struct ScriptData {
  std::vector<uint8_t> data;
  int64_t payloadOffset = 0;
  int64_t payloadSize = 0;

  // Lays out padding, names, records and then the payload, because each part stores offsets into
  // the one before. For "first" and "shared_name" the names start at 8 and 14, the records at 26
  // and 34, and the payload at 42 with 12 bytes: the count 2 and two record offsets.
  explicit ScriptData(const std::vector<const char*>& names) {
    auto put = [&](uint32_t v) {
      const size_t at = data.size();
      // Grows first and then copies through memcpy, since the names before it can end at any byte
      // and leave the number unaligned.
      data.resize(at + 4);
      std::memcpy(&data[at], &v, 4);
    };
    // Eight bytes of padding keep every stored offset above 0.
    data.assign(8, 0);
    std::vector<uint32_t> nameOffsets;
    for (const char* name : names) {
      nameOffsets.push_back(static_cast<uint32_t>(data.size()));
      // The + 1 takes the terminating zero along; a record holds just an offset, with no length
      // for the name.
      data.insert(data.end(), name, name + std::strlen(name) + 1);
    }
    std::vector<uint32_t> records;
    for (size_t i = 0; i < names.size(); ++i) {
      records.push_back(static_cast<uint32_t>(data.size()));
      // A record is two numbers: where its name starts, and the script's index.
      put(nameOffsets[i]);
      put(static_cast<uint32_t>(i));
    }
    payloadOffset = static_cast<int64_t>(data.size());
    put(static_cast<uint32_t>(names.size()));
    for (uint32_t record : records) put(record);
    payloadSize = static_cast<int64_t>(data.size()) - payloadOffset;
  }
  bool Load() const {
    // The whole block goes along with the payload because the offsets in the payload and the
    // records count from the start of the block, not from the payload.
    return Script_ReadChunk(data.data() + payloadOffset, payloadSize, data.data(), static_cast<int64_t>(data.size()));
  }
};

TEST_F(FunctionTest, AScriptNameBeatsABuiltinName) {
  Code_Function_Add("shared_name", Nothing, 0);
  Code_Function_Add("builtin_only", Nothing, 0);
  // shared_name is built-in 0 and script 1. The id expected below is the script base plus 1, so
  // the lookup has to prefer the script even though the built-in was registered first.
  const ScriptData scripts({"first", "shared_name"});
  ASSERT_TRUE(scripts.Load());
  int id = -1;
  EXPECT_TRUE(Code_Function_Find("shared_name", &id));
  EXPECT_EQ(id, kCallIdScriptBase + 1);
  EXPECT_TRUE(Code_Function_Find("builtin_only", &id));
  EXPECT_EQ(id, 1);
  EXPECT_TRUE(Code_Function_Find("first", &id));
  EXPECT_EQ(id, kCallIdScriptBase);
}

// ---- Dispatcher ------------------------------------------------------------------------------

struct CallRecord {
  // Stays -1 until Recorder has run, so a call that never reached the body cannot pass for one
  // with no arguments.
  int argc = -1;
  uint32_t flags[3] = {};
  void* payload[3] = {};
  int32_t stringCount = 0;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
} g_call;

// The argument copies belong to the call, so the body notes their flags, payloads and reference
// count in g_call for the test to check afterwards. It records at most three arguments.
void Recorder(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  // The caller passes in a result that holds a string; the body must find it already reset to
  // undefined.
  EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
  g_call.argc = argc;
  g_call.self = self;
  g_call.other = other;
  for (int i = 0; i < argc && i < 3; ++i) {
    g_call.flags[i] = args[i].flags;
    g_call.payload[i] = args[i].ptr;
  }
  if (argc > 0 && args[0].Kind() == VALUE_STRING) g_call.stringCount = args[0].str->refCount;
  result.kind = VALUE_REAL;
  result.real = 9;
}

TEST_F(FunctionTest, CallBuiltinCopiesArgumentsWithoutReferencesAndMarksThem) {
  Code_Function_Add("recorder", Recorder, -1);
  ScriptValue text = String("shared");
  ScriptValue number = Real(2);
  ScriptValue* args[] = {&text, &number};
  ScriptValue result = String("old result");
  // Made-up addresses that are compared and not followed, which shows that the two pointers pass
  // through in the right order.
  auto* const self = reinterpret_cast<CInstance*>(0x10);
  auto* const other = reinterpret_cast<CInstance*>(0x20);

  // The 2 is the argument count and the 0 the function's index in the table. The call returns the
  // result pointer it was given.
  EXPECT_EQ(VM_CallBuiltin(self, other, &result, 2, 0, args), &result);
  EXPECT_EQ(g_call.argc, 2);
  EXPECT_EQ(g_call.self, self);
  EXPECT_EQ(g_call.other, other);
  EXPECT_EQ(g_call.payload[0], text.ptr);
  EXPECT_EQ(g_call.stringCount, 1);  // the copy took no reference
  EXPECT_NE(g_call.flags[0] & kValueFlagUncountedCopy, 0u);
  EXPECT_NE(g_call.flags[1] & kValueFlagUncountedCopy, 0u);
  EXPECT_EQ(text.flags & kValueFlagUncountedCopy, 0u);  // the caller's value is untouched
  EXPECT_EQ(text.str->refCount, 1);
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  EXPECT_EQ(result.real, 9);
  // The current built-in is set for the length of a call and goes back to what it was, here null.
  EXPECT_EQ(g_CurrentBuiltin, nullptr);
  // Releases the test's own reference, the only one left, as the count of 1 above shows.
  ScriptValue_FreeToUndefined(&text);
}

// Sums its arguments and counts the marked copies among them.
struct SumCall {
  bool argsNull = false;
  int marked = 0;
  double sum = 0;
} g_sum;

void SumMarked(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Starts from zero on each call, because the test below calls this body several times and the
  // record is global.
  g_sum = SumCall();
  g_sum.argsNull = args == nullptr;
  for (int i = 0; i < argc; ++i) {
    g_sum.sum += args[i].real;
    if (args[i].flags & kValueFlagUncountedCopy) ++g_sum.marked;
  }
}

// Short lists are copied into the call's own frame, longer ones onto the stack as needed: every
// length gets all its values, each marked.
TEST_F(FunctionTest, CallBuiltinCopiesArgumentListsOfEveryLength) {
  Code_Function_Add("sum_marked", SumMarked, -1);
  // The values are 1 to argc, so a lost or repeated argument changes the sum: 17 arguments give 17
  // * 18 / 2 = 153.
  for (const int argc : {0, 1, 16, 17, 40}) {
    std::vector<ScriptValue> values;
    for (int i = 0; i < argc; ++i) values.push_back(Real(i + 1));
    std::vector<ScriptValue*> pointers;
    // The addresses are taken in a second loop, after the vector is full; a push_back that grows
    // it would move the values and leave earlier pointers dangling.
    for (ScriptValue& value : values) pointers.push_back(&value);
    ScriptValue result = Undefined();
    VM_CallBuiltin(nullptr, nullptr, &result, argc, 0, pointers.data());
    // A call without arguments hands the body a null list, so a body has to look at argc before it
    // reads args.
    EXPECT_EQ(g_sum.argsNull, argc == 0) << argc;
    EXPECT_EQ(g_sum.marked, argc);
    EXPECT_EQ(g_sum.sum, argc * (argc + 1) / 2.0) << argc;
  }
}

// A row with a reals entry: the body marks its answers (100 + the sum of its two arguments read
// as floats) so that each call shows which of the two ran.
void MarkedSum(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Returning early leaves the result undefined, which is what the one-argument case expects.
  if (argc < 2) return;
  result.kind = VALUE_REAL;
  result.real = 100.0 + Arg_GetFloat(args, 0) + Arg_GetFloat(args, 1);
}
double SumOf(const float* floats) { return floats[0] + floats[1]; }

TEST_F(FunctionTest, ARealsEntryTakesAllRealCallsAndLeavesTheRestToTheBody) {
  // Add returns the count after adding, so the new row's index is one less.
  const int row = Code_Function_Add("marked_sum", MarkedSum, 2) - 1;
  Code_Function_SetRealsEntry(row, Builtin_FloatsEntry<2, SumOf>);
  Code_Function_SetRealsEntry(row + 1, Builtin_FloatsEntry<2, SumOf>);  // past the table: nothing
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<ScriptValue> args;
    uint32_t kind;
    double answer;
  };
  // The answer tells which path ran. Two reals 2 and 3 give 5 from the entry; the same numbers
  // with an Int32 among them give 100 + 2 + 3 = 105 from the body. An infinity or a NaN argument
  // is read as 0, while 1e300 becomes a float infinity.
  const Case cases[] = {
      {{Real(2), Real(3)}, VALUE_REAL, 5},
      {{Real(2), Real(3), Real(50)}, VALUE_REAL, 5},  // the arguments past the row's are not read
      {{Real(inf), Real(nan)}, VALUE_REAL, 0},        // as Arg_GetFloat reads them
      {{Real(1e300), Real(1)}, VALUE_REAL, inf},      // finite, past a float's range
      {{Real(2), Int32(3)}, VALUE_REAL, 105},         // another kind: the body
      {{Bool(1), Real(3)}, VALUE_REAL, 104},
      {{Real(2)}, VALUE_UNDEFINED, 0},  // too few: the body, which returns
  };
  for (const Case& c : cases) {
    std::vector<ScriptValue> args = c.args;
    std::vector<ScriptValue*> pointers;
    for (ScriptValue& arg : args) pointers.push_back(&arg);
    // Whatever the result held is released.
    ScriptValue result = String("old result");
    SharedString* const old = result.str;
    // The extra reference keeps the string alive through the call, so its count can still be read.
    // It goes from 2 to 1 when the call releases the old result, and the test then drops the last
    // one.
    ++old->refCount;
    EXPECT_EQ(VM_CallBuiltin(nullptr, nullptr, &result, static_cast<int>(args.size()), row, pointers.data()), &result);
    EXPECT_EQ(old->refCount, 1);
    SharedString_Release(old);
    EXPECT_EQ(result.Kind(), c.kind) << args.size();
    // The result is an ordinary value and must not carry the mark that the argument copies have.
    EXPECT_EQ(result.flags, 0u);
    // An undefined result has no number to compare.
    if (c.kind == VALUE_REAL) EXPECT_EQ(result.real, c.answer) << args.size();
  }

  // A wrong kind is reported by the body's getter, naming the row.
  RuntimeErrorCapture errors;
  ScriptValue text = String("x");
  ScriptValue two = Real(2);
  ScriptValue* wrong[] = {&two, &text};
  ScriptValue result = Undefined();
  VM_CallBuiltin(nullptr, nullptr, &result, 2, row, wrong);
  // The message counts arguments from 1, so index 1 is named as argument 2. The 1 in brackets is
  // the kind found, a string.
  EXPECT_EQ(errors.Last(), "marked_sum argument 2 incorrect type (1) expecting a Number (QXGF)");
  ScriptValue_FreeToUndefined(&text);

  // A new body drops the entry, which computed the old body's answer.
  Code_Function_Replace("marked_sum", MarkedSum);
  ScriptValue three = Real(3);
  ScriptValue* reals[] = {&two, &three};
  VM_CallBuiltin(nullptr, nullptr, &result, 2, row, reals);
  // 100 + 2 + 3 shows that the body ran; the dropped entry would have given 5.
  EXPECT_EQ(result.real, 105);
}

// ---- Argument getters ------------------------------------------------------------------------

int g_innerIndex = -1;

// Reads its argument just for the message the getter reports when the kind is wrong.
void Inner(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) { Arg_GetReal(args, 0); }

// Reports on its own argument, calls the inner built-in, then reports again.
void Outer(ScriptValue&, CInstance* self, CInstance* other, int, ScriptValue* args) {
  Arg_GetString(args, 1);
  ScriptValue* innerArgs[] = {&args[0]};
  ScriptValue result = Undefined();
  VM_CallBuiltin(self, other, &result, 1, g_innerIndex, innerArgs);
  Arg_GetBool(args, 2);
}

TEST_F(FunctionTest, NestedCallsNameTheInnerBuiltinThenTheOuterAgain) {
  Code_Function_Add("outer_builtin", Outer, 3);
  g_innerIndex = Code_Function_Add("inner_builtin", Inner, 1) - 1;
  RuntimeErrorCapture errors;
  ScriptValue undefinedArg = Undefined();
  ScriptValue realArg = Real(1);
  ScriptValue stringArg = String("x");
  ScriptValue* args[] = {&undefinedArg, &realArg, &stringArg};
  ScriptValue result = Undefined();
  // Each argument has a kind its getter refuses: Outer asks for a string and gets a real (0),
  // Inner asks for a number and gets undefined (5), then Outer asks for a bool and gets a string
  // (1). The third message shows that the inner call put the outer built-in back as the current
  // one.
  VM_CallBuiltin(nullptr, nullptr, &result, 3, 0, args);
  ASSERT_EQ(errors.Texts().size(), 3u);
  EXPECT_EQ(errors.Texts()[0], "outer_builtin argument 2 incorrect type (0) expecting a String (QXGS)");
  EXPECT_EQ(errors.Texts()[1], "inner_builtin argument 1 incorrect type (5) expecting a Number (QXGR)");
  EXPECT_EQ(errors.Texts()[2], "outer_builtin argument 3 incorrect type (1) expecting a Number (QXGB)");
  ScriptValue_FreeToUndefined(&stringArg);
}

// Every getter's message for a kind it refuses, and its neutral value.
TEST_F(FunctionTest, GetterMessagesAreExact) {
  Code_Function_Add("probe", Nothing, -1);
  BuiltinFunction* saved = g_CurrentBuiltin;
  const char* name = nullptr;
  Code_Function_GetInfo(0, &name, nullptr, nullptr);
  // The getters take the name in their messages from the current built-in, and no call is running
  // here to set it. The cast relies on the name lying at the very start of the table record, so
  // the address of one is the address of the other.
  g_CurrentBuiltin = reinterpret_cast<BuiltinFunction*>(const_cast<char*>(name));

  // Index 0 holds a valid number, so a getter that looked at the wrong argument would report
  // nothing and the list of texts would come up short.
  ScriptValue args[2] = {Real(0), Undefined()};
  args[1].kind = VALUE_ARRAY;
  // With no array behind it, the kind alone has to make the getters refuse.
  args[1].ptr = nullptr;
  RuntimeErrorCapture errors;
  EXPECT_EQ(Arg_GetReal(args, 1), 0.0);
  EXPECT_EQ(Arg_GetInt32(args, 1), 0);
  EXPECT_EQ(Arg_GetUInt32(args, 1), 0u);
  EXPECT_EQ(Arg_GetInt64(args, 1), 0);
  EXPECT_EQ(Arg_GetFloat(args, 1), 0.0f);
  EXPECT_FALSE(Arg_GetBool(args, 1));
  EXPECT_EQ(Arg_GetNumberOrPointer(args, 1), -1);
  EXPECT_EQ(Arg_GetString(args, 1), nullptr);
  const std::vector<std::string> expected = {
      "probe argument 2 incorrect type (2) expecting a Number (QXGR)",
      "probe argument 2 incorrect type (2) expecting a Number (QXGI32)",
      "probe argument 2 incorrect type (2) expecting a Number (QXGU32)",
      "probe argument 2 incorrect type expecting a Number",
      "probe argument 2 incorrect type (2) expecting a Number (QXGF)",
      "probe argument 2 incorrect type (2) expecting a Number (QXGB)",
      "probe argument 2 incorrect type (2) expecting a Number or Pointer",
      "probe argument 2 incorrect type (2) expecting a String (QXGS)",
  };
  EXPECT_EQ(errors.Texts(), expected);
  // Put back before the table is emptied, so the global is not left pointing into it.
  g_CurrentBuiltin = saved;
}

TEST_F(FunctionTest, StringGetterGivesObjectsNullWithoutAMessage) {
  ScriptValue args[2] = {String("text"), Undefined()};
  // An object is the exception to the refusals above: the getter still returns null but reports
  // nothing.
  args[1].kind = VALUE_OBJECT;
  args[1].ptr = nullptr;
  RuntimeErrorCapture errors;
  EXPECT_STREQ(Arg_GetString(args, 0), "text");
  EXPECT_EQ(Arg_GetString(args, 1), nullptr);
  EXPECT_TRUE(errors.Texts().empty());
  ScriptValue_FreeToUndefined(&args[0]);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct NumberCase {
  ScriptValue arg;
  int32_t int32;
  uint32_t uint32;
  bool boolean;
};

TEST_F(FunctionTest, NumberGetterEdgeValues) {
  // 3e9 is too large for an int32 and gives INT32_MIN, but fits a uint32. -3e9 wraps by 2^32 to
  // 1294967296. As a bool a number must exceed 0.5, so 0.5 itself is false. A NaN is false as a
  // real but true when the value's kind is bool. The int64 4294967301 is 2^32 + 5 and keeps its
  // low 32 bits, 5.
  const NumberCase cases[] = {
      {Real(-2.7), -2, 4294967294u, false},
      {Real(2.7), 2, 2u, true},
      {Real(kNaN), 0, 0u, false},
      {Real(kInf), 0, 0u, true},
      {Real(-1.0), -1, 4294967295u, false},
      {Real(3e9), INT32_MIN, 3000000000u, true},
      {Real(-3e9), INT32_MIN, static_cast<uint32_t>(-3000000000LL), false},
      {Real(0.5), 0, 0u, false},
      {Real(0.5000001), 0, 0u, true},
      {Bool(kNaN), 0, 0u, true},
      {Bool(0.0), 0, 0u, false},
      {Int32(-5), -5, 4294967291u, false},
      {Int32(1), 1, 1u, true},
      {Int64(4294967301LL), 5, 5u, true},
      {Int64(-1), -1, 4294967295u, false},
  };
  // One capture covers all cases: unusual numbers are converted quietly, and messages are kept for
  // wrong kinds.
  RuntimeErrorCapture errors;
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.arg.Kind()) + " payload " + TextOf(c.arg));
    EXPECT_EQ(Arg_GetInt32(&c.arg, 0), c.int32);
    EXPECT_EQ(Arg_GetUInt32(&c.arg, 0), c.uint32);
    EXPECT_EQ(Arg_GetBool(&c.arg, 0), c.boolean);
  }
  EXPECT_TRUE(errors.Texts().empty());
}

TEST_F(FunctionTest, WideGettersConvertEveryNumberKind) {
  // -(2^40) does not fit an int32, so passing through one on the way would show; a double holds it
  // exactly.
  const ScriptValue int64 = Int64(-(1LL << 40));
  EXPECT_EQ(Arg_GetInt64(&int64, 0), -(1LL << 40));
  EXPECT_EQ(Arg_GetReal(&int64, 0), -1099511627776.0);
  const ScriptValue int32 = Int32(-7);
  EXPECT_EQ(Arg_GetInt64(&int32, 0), -7);
  const ScriptValue nan = Real(kNaN);
  EXPECT_EQ(Arg_GetInt64(&nan, 0), 0);
  EXPECT_EQ(Arg_GetFloat(&nan, 0), 0.0f);
  const ScriptValue real = Real(1.1);
  EXPECT_EQ(Arg_GetFloat(&real, 0), 1.1f);
  ScriptValue pointer = Undefined();
  pointer.kind = VALUE_PTR;
  pointer.i64 = 0x1234567890LL;
  // The low 32 bits of 0x1234567890 remain.
  EXPECT_EQ(Arg_GetNumberOrPointer(&pointer, 0), 0x34567890);
  const ScriptValue truncated = Real(-7.9);
  // Cut toward zero: -7.9 gives -7, where rounding down or to the nearest would give -8.
  EXPECT_EQ(Arg_GetNumberOrPointer(&truncated, 0), -7);
}

}  // namespace
