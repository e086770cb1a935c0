// Calls of function objects and exceptions across the interpreter, in hand-assembled bytecode:
// a script function throwing inside Function.prototype "call", try hooks with their targets, and
// the Arguments object of a short call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Debug/Profiler.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/ForIn.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/Globals.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/ObjectModelBuiltins.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/Startup.h"
#include "tools/DataWriter/CodeChunks.h"

namespace {

// Texts of the runtime errors in the order they were reported. The tests compare exact sizes and
// texts, so one that provokes several errors in turn has to clear the list between them.
std::vector<std::string> g_callErrors;
void CollectCallError(const char* text) { g_callErrors.emplace_back(text); }

// The function object the test built-in calls through Function.prototype "call", and what that
// call answered.
QXObjectBase* g_callee = nullptr;
// -1 means no call has come back yet, 0 that it came back with nothing unwinding, 2 that
// JS_Unwinding was set on return.
int g_callAnswer = -1;

// Calls g_callee through "call" with the global object as this and the built-in's arguments.
void CallThrough(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Slot 0 is the this value that "call" expects, so the built-in's own arguments move up by one;
  // with argc 0 the vector still holds that one element.
  std::vector<ScriptValue> callArgs(1 + argc);
  callArgs[0].kind = VALUE_UNDEFINED;
  for (int i = 0; i < argc; ++i) callArgs[1 + i] = args[i];
  // A built-in receives its this as a CInstance pointer, so the function object to be called
  // travels in that parameter through a cast.
  JS_FunctionCall(result, reinterpret_cast<CInstance*>(g_callee), nullptr, 1 + argc, callArgs.data());
  // The flag has to be read right after the call, while it still tells how that call ended. An
  // exception does not jump over this code: control returns here normally and the walk to a
  // handler goes on after the built-in returns.
  g_callAnswer = JS_Unwinding ? 2 : 0;
  for (ScriptValue& value : callArgs) ScriptValue_Free(&value);
}

// A value the bytecode cannot push itself: 0 null, 1 unset, 2 the string "0x10".
void OddValue(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Without an argument the answer is null, the same as for 0.
  const int which = argc > 0 ? Arg_GetInt32(args, 0) : 0;
  result.i64 = 0;
  result.flags = 0;
  result.kind = which == 1 ? VALUE_UNSET : VALUE_NULL;
  if (which == 2) {
    // Replaces the VALUE_NULL set above, so that the string is stored over an undefined value, as
    // at the other ScriptValue_SetString calls of these tests.
    result.kind = VALUE_UNDEFINED;
    ScriptValue_SetString(&result, "0x10");
  }
}

// Looks the name up and registers it on a miss, so tests can run in any order or alone. The two
// test routines are added one by one; another unknown name brings in the whole built-in set and is
// then looked up again.
int BuiltinId(const char* name) {
  int id = -1;
  if (!Code_Function_Find(name, &id)) {
    if (std::string(name) == "js_test_odd_value") {
      // Code_Function_Add answers one more than the id that "call.i" uses, hence the subtraction.
      id = Code_Function_Add(name, OddValue, 1) - 1;
    } else if (std::string(name) == "js_test_call_through") {
      // Registered with -1 as its argument count; the tests call it with no argument and with one.
      id = Code_Function_Add(name, CallThrough, -1) - 1;
    } else {
      JS_RegisterBuiltins();
      Code_Function_Find(name, &id);
    }
  }
  return id;
}

// "call.i <name> n" with the built-in's id.
std::string Call(const char* name, int argc) {
  // Building the text registers the built-in if needed, so the id in the source is valid by the
  // time the unit is assembled and run.
  return "call.i #" + std::to_string(BuiltinId(name)) + " " + std::to_string(argc) + "\n";
}

std::string PushInt(int value) { return "push.i " + std::to_string(value) + "\nconv.i.v\n"; }

// Fixture that puts the interpreter in object-model mode, collects runtime errors instead of
// passing them to the previous handler, and owns the units a test assembles. The state it touches
// is global, so TearDown has to undo what SetUp and the test body changed.
class Calls : public ::testing::Test {
 protected:
  void SetUp() override {
    VM_InstallCodeHooks();
    g_ObjectModelMode = true;
    g_callErrors.clear();
    // The handler that was installed before is kept so that TearDown can put it back.
    previous_ = VM_SetRuntimeErrorHandler(CollectCallError);
    JS_InitErrors();
    g_callAnswer = -1;
  }
  void TearDown() override {
    VM_SetRuntimeErrorHandler(previous_);
    // A test may end with an uncaught throw, so the thrown value and both flags are reset here;
    // otherwise the next test would start with an exception in progress.
    ScriptValue_FreeToUndefined(&JS_ThrownValue);
    JS_ExceptionPending = false;
    JS_Unwinding = false;
    // The loops take references to the array elements, so the assignment clears the global tables
    // themselves. The next SetUp calls JS_InitErrors again.
    for (QXObjectBase*& prototype : g_JSErrorPrototypes) prototype = nullptr;
    for (QXObjectBase*& constructor : g_JSErrorConstructors) constructor = nullptr;
    g_callee = nullptr;
    // Units go before the assembled code, because a buffer that has not run yet still reads its
    // words from there.
    units_.clear();
    codes_.clear();
    // Collects after the pointers above are cleared, so that none of them is left pointing at a
    // collected object. Object-model mode stays on until the collection and the free list are
    // done.
    VM_CollectGarbage(nullptr);
    QXObjectBase::DeleteFreeList();
    g_ObjectModelMode = false;
  }

  // Assembles the source into a code unit that the fixture owns; the pointer returned is borrowed
  // and ends with the test.
  CCode* Unit(const std::string& source, int argCount = 0) {
    // The buffer reads the words in place until its first run copies them.
    codes_.push_back(std::make_unique<DataWriter::AssembledCode>(DataWriter::Assemble(source)));
    const DataWriter::AssembledCode& code = *codes_.back();
    units_.push_back(std::make_unique<CCode>(-1, 0));
    CCode* const unit = units_.back().get();
    // The 4 locals and the argument count are given to the buffer here and to the unit below, so a
    // change to one needs the same change in the other.
    unit->m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 4, argCount, 0);
    unit->m_name = "ozl_Script_test";
    unit->m_localCount = 4;
    unit->m_argCount = static_cast<uint16_t>(argCount);
    return unit;
  }

  // Runs a unit with no self, no other and no arguments. The result starts as undefined, and a
  // caller that gets a string has to free it.
  ScriptValue Run(CCode* unit) {
    ScriptValue result{};
    result.kind = VALUE_UNDEFINED;
    VM_Exec(unit, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    return result;
  }

  RuntimeErrorHandler previous_ = nullptr;
  // Held by pointer so that an entry keeps its address when the vector grows, as buffers refer to
  // its bytes. It is declared before units_, so implicit destruction also removes the units first.
  std::vector<std::unique_ptr<DataWriter::AssembledCode>> codes_;
  std::vector<std::unique_ptr<CCode>> units_;
};

// The outer unit: a hook {catch, finally} around the call through "call", then 1 returned; at
// the catch target the thrown value is on the stack and is returned after "@@finish_catch@@"; at
// the finally target 2 is returned.
std::string Outer(bool withCatch, bool withFinally) {
  // A first copy of the code up to the catch block, assembled just to measure its length. The
  // hook's targets are not known yet, so zeros stand in for them; this works because PushInt takes
  // the same number of bytes for any value.
  const std::string before = PushInt(0) + PushInt(0) + Call("@@try_hook@@", 2) + "popz.v\n" +
                             Call("js_test_call_through", 0) + "popz.v\n" + Call("@@try_unhook@@", 0) + "popz.v\n" +
                             PushInt(1) + "ret.v\n";
  // Targets are byte offsets from the start of the unit: the catch block starts where the measured
  // part ends, and the finally block right after the catch block.
  const int catchAt = static_cast<int>(DataWriter::Assemble(before).bytes.size());
  const std::string catchBlock = Call("@@finish_catch@@", 0) + "popz.v\nret.v\n";
  const int finallyAt = catchAt + static_cast<int>(DataWriter::Assemble(catchBlock).bytes.size());
  // Both blocks are part of the unit in every variant. A missing handler is expressed by the
  // operand -1 alone, so the offsets stay the same.
  const std::string finallyBlock = PushInt(2) + "ret.v\n";
  // The hook's operands, finally pushed first: argument 0 is the top of the stack.
  return PushInt(withFinally ? finallyAt : -1) + PushInt(withCatch ? catchAt : -1) + Call("@@try_hook@@", 2) +
         "popz.v\n" + Call("js_test_call_through", 0) + "popz.v\n" + Call("@@try_unhook@@", 0) + "popz.v\n" +
         PushInt(1) + "ret.v\n" + catchBlock + finallyBlock;
}

TEST_F(Calls, AThrowInsideAScriptFunctionReachesTheOuterHandler) {
  // The callee throws 5 before it reaches its return of 9, so a 9 would mean that execution went
  // on after the throw.
  g_callee =
      JS_NewScriptFunction(Unit(PushInt(5) + Call("@@throw@@", 1) + "popz.v\n" + PushInt(9) + "ret.v\n"), nullptr);
  const struct {
    bool withCatch, withFinally;
    // What the outer unit returns: 5 is the thrown value from the catch block, 2 comes from the
    // finally block. With both targets set the expected 5 shows that the catch target is taken.
    double returned;
  } cases[] = {{true, true, 5}, {true, false, 5}, {false, true, 2}};
  for (const auto& c : cases) {
    // Reset for each case, so that a 2 left from the case before cannot pass for a call that did
    // not happen.
    g_callAnswer = -1;
    const ScriptValue result = Run(Unit(Outer(c.withCatch, c.withFinally)));
    EXPECT_EQ(g_callAnswer, 2) << "JS_CallObject answers an exception unwinding";
    EXPECT_EQ(ScriptValue_GetReal(&result), c.returned) << c.withCatch << c.withFinally;
    // The unwinding seen by CallThrough must be over once the outer unit has reached its handler
    // and returned.
    EXPECT_FALSE(JS_Unwinding);
    // The streamed text is evaluated only when the expectation fails, which means the list has an
    // entry, so indexing it is valid.
    EXPECT_TRUE(g_callErrors.empty()) << g_callErrors[0];
    // Clears the flag for the next case; the finally block returns without a "@@finish_catch@@" of
    // its own.
    JS_ExceptionPending = false;
  }
}

TEST_F(Calls, AHookWithoutTargetsPassesTheWalkOn) {
  // The callee sets a hook of its own with both targets -1 and then throws 7. That hook is the
  // innermost one, but it offers nowhere to go, so the search must pass it and reach the hook of
  // the calling unit.
  g_callee = JS_NewScriptFunction(Unit(PushInt(-1) + PushInt(-1) + Call("@@try_hook@@", 2) + "popz.v\n" + PushInt(7) +
                                       Call("@@throw@@", 1) + "popz.v\n" + PushInt(0) + "ret.v\n"),
                                  nullptr);
  const ScriptValue result = Run(Unit(Outer(true, false)));
  // The 2 shows that the exception left the callee, and the 7 below that the outer catch block
  // received the value.
  EXPECT_EQ(g_callAnswer, 2);
  EXPECT_EQ(ScriptValue_GetReal(&result), 7);
  EXPECT_TRUE(g_callErrors.empty());
}

TEST_F(Calls, AnUncaughtThrowInsideACallIsReported) {
  g_callee =
      JS_NewScriptFunction(Unit(PushInt(3) + Call("@@throw@@", 1) + "popz.v\n" + PushInt(9) + "ret.v\n"), nullptr);
  const ScriptValue result = Run(Unit(Call("js_test_call_through", 0) + "ret.v\n"));
  // Neither unit sets a hook, so the throw is reported once as a runtime error, with the thrown 3
  // as text at its end.
  ASSERT_EQ(g_callErrors.size(), 1u);
  EXPECT_EQ(g_callErrors[0], "Unable to find a handler for exception 3");
  EXPECT_EQ(g_callAnswer, 0) << "no handler: nothing unwinds";
  (void)result;
}

TEST_F(Calls, AShortCallGetsLengthSlotsAndTheCountAsLength) {
  // The function (declared with three arguments) returns its Arguments object, local 0.
  g_callee = JS_NewScriptFunction(Unit("pushloc.v local.#100000\nret.v\n", 3), nullptr);
  // One argument, 4, goes to a function declared with three. The expected object has "length" 1,
  // the count given, but an element store of 3 slots: 4 in slot 0 and undefined in the missing
  // ones.
  const ScriptValue result = Run(Unit(PushInt(4) + Call("js_test_call_through", 1) + "ret.v\n"));
  ASSERT_EQ(result.Kind(), VALUE_OBJECT);
  QXObjectBase* const arguments = result.obj;
  ScriptValue length;
  JS_Get(arguments, &length, "length");
  EXPECT_EQ(ScriptValue_GetReal(&length), 1);
  // The elements are not in the Arguments object itself: its slot 1 holds a separate store object.
  const ScriptValue* const store = arguments->GetSlot(1);
  ASSERT_EQ(store->Kind(), VALUE_OBJECT);
  EXPECT_EQ(store->obj->SlotCount(), 3);
  EXPECT_EQ(ScriptValue_GetReal(store->obj->GetSlotDirect(0)), 4);
  EXPECT_EQ(store->obj->GetSlotDirect(0)->flags, kAttrAll);
  EXPECT_EQ(store->obj->GetSlotDirect(2)->Kind(), VALUE_UNDEFINED);
  ScriptValue callee;
  JS_Get(arguments, &callee, "callee");
  EXPECT_EQ(callee.obj, g_callee);
}

// add with 1 in bits 8-11: strings join, other primitives add as numbers; an unset operand
// raises ReferenceError and undefined stands in for the sum.
TEST_F(Calls, ObjectModelAdd) {
  // Leaves the string "1" on the stack. In "add.v.s" the suffix names the top operand first: the 2
  // pushed last is .v and the text beneath it .s.
  const std::string textOne = "push.i 1\nconv.i.s\n";
  ScriptValue joined = Run(Unit(textOne + PushInt(2) + "add.v.s imm=0x100\nret.v\n"));
  ASSERT_EQ(joined.Kind(), VALUE_STRING);
  EXPECT_STREQ(ScriptValue_GetStringText(&joined), "12");
  ScriptValue_Free(&joined);
  ScriptValue withNull =
      Run(Unit(PushInt(1) + PushInt(0) + Call("js_test_odd_value", 1) + "add.v.v imm=0x100\nret.v\n"));
  EXPECT_EQ(withNull.Kind(), VALUE_REAL);
  EXPECT_EQ(withNull.real, 1);
  // The form is the digit in bits 8-11: 0x100 is form 1 and joins "1" and 2 to "12", 0x200 is form
  // 2 and adds the same operands to 3.
  ScriptValue numbers = Run(Unit(textOne + PushInt(2) + "add.v.s imm=0x200\nret.v\n"));
  EXPECT_EQ(numbers.real, 3) << "form 2 adds as numbers";
  EXPECT_TRUE(g_callErrors.empty());

  // The unset value is pushed first, so it is the left operand and the message says "before". The
  // unit runs on to its "ret.v" after the report, with undefined in place of the sum.
  const ScriptValue unset =
      Run(Unit(PushInt(1) + Call("js_test_odd_value", 1) + PushInt(2) + "add.v.v imm=0x100\nret.v\n"));
  EXPECT_EQ(unset.Kind(), VALUE_UNDEFINED);
  ASSERT_EQ(g_callErrors.size(), 1u);
  EXPECT_EQ(g_callErrors[0],
            "Unable to find a handler for exception ReferenceError: could not find variable before '+' operator");
}

// The other operators' object-model forms: numbers by ToNumber, bit operators by ToInt32 (shr
// with bit 15 by ToUint32), the unary forms, conv and the comparisons 7 to 15.
TEST_F(Calls, ObjectModelOperators) {
  // Pushes the string "0x10", which ToNumber reads as 16. The cases therefore expect 14 for minus
  // 2, 48 for times 3 and -16 for the negation.
  const std::string hex = PushInt(2) + Call("js_test_odd_value", 1);
  const std::string unset = PushInt(1) + Call("js_test_odd_value", 1);
  const std::string null = PushInt(0) + Call("js_test_odd_value", 1);
  const double inf = std::numeric_limits<double>::infinity();
  // Some rows traced: -7 mod 2 is -1, as the sign follows the dividend; shifting 1 left by 33 uses
  // 33 mod 32 = 1 and gives 2; -1 with bit 15 set is 4294967295, and shifted right by 28 gives 15.
  // In the comparisons bits 8-11 choose the operation, not the "lt": for 1 and 2, 0x700 gives 1
  // and 0x800 gives 0.
  const struct {
    std::string source;
    double expected;
  } cases[] = {
      {hex + PushInt(2) + "sub.v.v imm=0x100\n", 14},
      {hex + PushInt(3) + "mul.v.v imm=0x100\n", 48},
      {PushInt(1) + PushInt(0) + "div.v.v imm=0x100\n", inf},
      {PushInt(-7) + PushInt(2) + "mod.v.v imm=0x100\n", -1},
      {PushInt(5) + PushInt(0) + "mod.v.v imm=0x100\n", std::nan("")},
      {PushInt(6) + PushInt(3) + "and.v.v imm=0x100\n", 2},
      {PushInt(6) + null + "or.v.v imm=0x100\n", 6},
      {PushInt(6) + PushInt(3) + "xor.v.v imm=0x100\n", 5},
      {PushInt(1) + PushInt(33) + "shl.v.v imm=0x100\n", 2},
      {PushInt(1) + PushInt(31) + "shl.v.v imm=0x100\n", -2147483648.0},
      {PushInt(-8) + PushInt(1) + "shr.v.v imm=0x100\n", -4},
      {PushInt(-1) + PushInt(28) + "shr.v.v imm=0x8100\n", 15},
      {hex + "neg.v imm=0x100\n", -16},
      {hex + "neg.v imm=0x200\n", 16},
      {PushInt(5) + "not.v imm=0x200\n", -6},
      {PushInt(0) + "not.v imm=0x100\nconv.b.v\n", 1},
      {hex + "conv.v.d imm=0x200\n", 16},
      {null + "conv.v.b imm=0x100\nconv.b.v\n", 0},
      {PushInt(1) + PushInt(2) + "set.v.v lt imm=0x700\nconv.b.v\n", 1},
      {PushInt(1) + PushInt(2) + "set.v.v lt imm=0x800\nconv.b.v\n", 0},
      {PushInt(1) + PushInt(2) + "set.v.v lt imm=0xA00\nconv.b.v\n", 0},
      {PushInt(2) + PushInt(2) + "set.v.v lt imm=0x900\nconv.b.v\n", 1},
      {hex + PushInt(16) + "set.v.v lt imm=0xC00\nconv.b.v\n", 1},
      {hex + PushInt(16) + "set.v.v lt imm=0xD00\nconv.b.v\n", 0},
      {hex + PushInt(16) + "set.v.v lt imm=0xE00\nconv.b.v\n", 0},
      {hex + PushInt(16) + "set.v.v lt imm=0xF00\nconv.b.v\n", 1},
  };
  for (const auto& c : cases) {
    ScriptValue result = Run(Unit(c.source + "ret.v\n"));
    // Checked before the value is read: numbers and booleans both keep it in the real field, a
    // boolean as 0 or 1, so one expected column serves both.
    ASSERT_TRUE(result.Kind() == VALUE_REAL || result.Kind() == VALUE_BOOL) << c.source;
    // NaN is unequal to itself, so an equality check would fail even on the right result.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(result.real)) << c.source;
    } else {
      EXPECT_EQ(result.real, c.expected) << c.source;
    }
  }
  EXPECT_TRUE(g_callErrors.empty()) << g_callErrors[0];

  // NaN compares false both ways: 1 < NaN is undefined, and so is >= (kind 10).
  const std::string nan = PushInt(0) + PushInt(0) + "div.v.v imm=0x100\n";
  // Zero divided by zero supplies the NaN. Computing >= as the negation of < would give 1 in the
  // second check, so both must answer 0.
  EXPECT_EQ(Run(Unit(PushInt(1) + nan + "set.v.v lt imm=0x700\nconv.b.v\nret.v\n")).real, 0);
  EXPECT_EQ(Run(Unit(PushInt(1) + nan + "set.v.v lt imm=0xA00\nconv.b.v\nret.v\n")).real, 0);

  // Messages without their common prefix, which the loop adds. "before" and "after" name the side
  // of the unset operand: pushed first it is the left one, pushed second the right one.
  const struct {
    std::string source;
    const char* error;
  } errors[] = {
      {unset + PushInt(1) + "sub.v.v imm=0x100\n", "ReferenceError: could not find variable before '-'"},
      {PushInt(1) + unset + "shr.v.v imm=0x100\n", "ReferenceError: could not find variable after '>>'"},
      {unset + "neg.v imm=0x200\n", "ReferenceError: could not find lhs variable in unary - #2"},
      {unset + PushInt(1) + "set.v.v lt imm=0xE00\nconv.b.v\n",
       "ReferenceError: could not find variable before '==='/'!=='"},
      {PushInt(1) + PushInt(1) + "set.v.v lt imm=0xB00\nconv.b.v\n",
       "TypeError: right-hand side of in operator must be an object"},
  };
  for (const auto& e : errors) {
    // Emptied for each case, so that the size of 1 below counts this case's report alone.
    g_callErrors.clear();
    Run(Unit(e.source + "ret.v\n"));
    ASSERT_EQ(g_callErrors.size(), 1u) << e.source;
    EXPECT_EQ(g_callErrors[0], std::string("Unable to find a handler for exception ") + e.error);
    // Drops what the uncaught throw left behind, as TearDown does between tests, so the next case
    // starts without an exception.
    ScriptValue_FreeToUndefined(&JS_ThrownValue);
    JS_ExceptionPending = false;
    JS_Unwinding = false;
  }
  g_callErrors.clear();
}

// The start-up on a global object: global functions W C, "oz" and "global" E, every built-in a
// Function of its registered "length" through "oz", the error kinds and the two prototypes.
TEST_F(Calls, StartupFillsTheGlobalObject) {
  // Called for its side effect: the built-ins have to be registered before JS_Startup, which turns
  // the registered functions into members of "oz".
  BuiltinId("@@typeof@@");
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  QXObjectBase* const global = made.obj;
  // The previous global object is kept and put back at the end, as the new one belongs to this
  // test alone.
  QXObjectBase* const previousGlobal = Variable_GlobalObject();
  Variable_SetGlobalObject(global, 0);
  JS_Startup();
  // Returns the property with its attribute bits, which the checks below compare along with the
  // kind and value.
  const auto own = [](QXObjectBase* object, const char* name) {
    ScriptValue value;
    JS_GetOwnProperty(object, &value, name);
    return value;
  };
  const auto lengthOf = [&own](QXObjectBase* object) {
    const ScriptValue length = own(object, "length");
    return ScriptValue_GetReal(&length);
  };
  for (const char* name : {"isNaN", "isFinite", "parseInt", "parseFloat", "decodeURI"}) {
    const ScriptValue function = own(global, name);
    ASSERT_EQ(function.Kind(), VALUE_OBJECT) << name;
    // Compared for equality, not as a mask, so a function that was also enumerable would fail.
    EXPECT_EQ(function.flags, kAttrWritable | kAttrConfigurable) << name;
    EXPECT_EQ(lengthOf(function.obj), 0) << name;
  }
  const ScriptValue oz = own(global, "oz");
  ASSERT_EQ(oz.Kind(), VALUE_OBJECT);
  EXPECT_EQ(oz.flags, kAttrEnumerable);
  EXPECT_EQ(own(global, "global").obj, global);
  EXPECT_EQ(own(global, "global").flags, kAttrEnumerable);
  // No attribute at all: not writable, not enumerable and not configurable.
  EXPECT_EQ(own(global, "NaN").flags, 0u);

  std::map<std::string, std::pair<BuiltinFunctionBody, int>> registered;  // a later name wins
  for (int i = 0; i < Code_Function_Count(); ++i) {
    const char* name = nullptr;
    BuiltinFunctionBody routine = nullptr;
    int argc = 0;
    Code_Function_GetInfo(i, &name, &routine, &argc);
    // Entries without a name are skipped; assignment by key lets a later entry replace an earlier
    // one of the same name, as only one property of that name can exist on "oz".
    if (name) registered[name] = {routine, argc};
  }
  // With an empty map the loop below would check nothing and still pass.
  ASSERT_FALSE(registered.empty());
  for (const auto& [name, row] : registered) {
    const ScriptValue function = own(oz.obj, name.c_str());
    ASSERT_EQ(function.Kind(), VALUE_OBJECT) << name;
    EXPECT_EQ(function.flags, kAttrEnumerable) << name;
    // The function object must lead back to the very routine that was registered, so the pointers
    // are compared.
    EXPECT_EQ(JS_NativeRoutine(JS_InternalProperty(function.obj, "[[Call_Cpp]]")), row.first) << name;
    // The registered count is expected as it stands, so a routine added with -1 has to show -1 as
    // its "length".
    EXPECT_EQ(lengthOf(function.obj), row.second) << name;
  }

  EXPECT_EQ(own(global, "TypeError").obj, g_JSErrorConstructors[JS_TYPE_ERROR]);
  QXObjectBase* const object = own(global, "Object").obj;
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(lengthOf(object), 1);
  // Slot 0 of a function object holds the prototype object that its instances get; for "Object"
  // that is the shared root, whose own prototype is null.
  EXPECT_EQ(object->GetSlot(0)->obj, g_JSObjectPrototype);
  EXPECT_EQ(JS_PrototypeOf(g_JSObjectPrototype), nullptr);
  EXPECT_EQ(JS_PrototypeOf(g_JSFunctionPrototype), g_JSObjectPrototype);
  EXPECT_EQ(JS_PrototypeOf(global), g_JSObjectPrototype);
  QXObjectBase* const function = own(global, "Function").obj;
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(lengthOf(function), 0);
  EXPECT_EQ(lengthOf(g_JSFunctionPrototype), 0);

  // parseInt through the global object; an unimplemented function throws.
  ScriptValue args[2]{};
  args[0].kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&args[0], "  -0x1F");
  args[1].kind = VALUE_REAL;
  args[1].real = 10;
  ScriptValue parsed{};
  parsed.kind = VALUE_UNDEFINED;
  // One argument means no radix: the blanks are skipped and the 0x prefix selects 16, so the
  // result is -31.
  EXPECT_EQ(JS_CallObject(global, &parsed, own(global, "parseInt").obj, 1, args), 0);
  EXPECT_EQ(parsed.real, -31);
  // With the radix 10 the same text stops at the "x" after a single 0.
  JS_CallObject(global, &parsed, own(global, "parseInt").obj, 2, args);
  EXPECT_EQ(parsed.real, 0);
  // The text has a minus sign, and -0 would pass the equality check above, so the sign bit is
  // tested as well.
  EXPECT_FALSE(std::signbit(parsed.real));
  ScriptValue_Free(&args[0]);
  JS_CallObject(global, &parsed, own(global, "encodeURI").obj, 0, nullptr);
  ASSERT_EQ(g_callErrors.size(), 1u);
  EXPECT_EQ(g_callErrors[0], "Unable to find a handler for exception ReferenceError: unimplemented function");

  Variable_SetGlobalObject(previousGlobal, 0);
  // TearDown clears the error tables but not these three, so they are reset here, before it
  // collects the objects they point at.
  g_JSObjectPrototype = g_JSFunctionPrototype = g_JSBuiltinScope = nullptr;
}

// Names a for-in iterator value yields, through the three compiler-facing rows.
std::vector<std::string> ForInNames(QXObjectBase* object) {
  std::vector<std::string> names;
  ScriptValue target{};
  target.kind = VALUE_OBJECT;
  target.obj = object;
  ScriptValue iterator{};
  iterator.kind = VALUE_UNDEFINED;
  F_JS_ForInIterator(iterator, nullptr, nullptr, 1, &target);
  EXPECT_EQ(iterator.Kind(), VALUE_ITERATOR);
  ScriptValue name{};
  name.kind = VALUE_UNDEFINED;
  // The bound turns an iterator that does not end into a failed comparison instead of a test that
  // hangs.
  for (int guard = 0; guard < 100; ++guard) {
    F_JS_ForInIteratorGetNext(name, nullptr, nullptr, 1, &iterator);
    // The end is signalled by a name that is not a string.
    if (name.Kind() != VALUE_STRING) break;
    names.emplace_back(ScriptValue_GetStringText(&name));
  }
  ScriptValue_Free(&name);
  ScriptValue unused{};
  F_JS_ForInIteratorDelete(unused, nullptr, nullptr, 1, &iterator);
  return names;
}

TEST_F(Calls, ForInVisitsEachNameOnceAndSkipsHiddenOnes) {
  // "x" on the object and on its prototype comes once; "y" of the prototype comes after the
  // object's own; a non-enumerable and an internal name never come.
  QXObjectBase* const prototype = JS_NewPlainObjectRaw();
  prototype->SetPropertyReal("x", 1, kAttrAll);
  prototype->SetPropertyReal("y", 2, kAttrAll);
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  // The link is an internal property with no attributes, one of the names the loop must not yield.
  object->SetPropertyObject("[[Prototype]]", prototype, 0);
  object->SetPropertyReal("x", 3, kAttrAll);
  // Writable but without the enumerable bit, which is what hides it.
  object->SetPropertyReal("hidden", 4, kAttrWritable);
  EXPECT_EQ(ForInNames(object), (std::vector<std::string>{"x", "y"}));

  // A slot-map object whose slot 1 holds a three-element store: its elements come as "0", "1",
  // "2" before its named properties.
  QXObjectBase* const array = QXObjectBase::Acquire(2, VALUE_UNSET, false);
  QXObjectBase* const store = QXObjectBase::Acquire(3, VALUE_UNDEFINED, true);
  // The elements need the enumerable bit too, or the loop would pass over them like "hidden"
  // above.
  for (int i = 0; i < 3; ++i) store->GetSlotDirect(i)->flags = kAttrAll;
  ScriptValue* const slot = array->GetSlot(1);
  slot->obj = store;
  slot->flags = 0;
  slot->kind = VALUE_OBJECT;
  array->SetPropertyReal("named", 1, kAttrAll);
  EXPECT_EQ(ForInNames(array), (std::vector<std::string>{"0", "1", "2", "named"}));

  // A primitive is iterated as its wrapper, which has no enumerable names: no iteration, no error.
  ScriptValue number{};
  number.kind = VALUE_REAL;
  number.real = 5;
  ScriptValue iterator{};
  iterator.kind = VALUE_UNDEFINED;
  F_JS_ForInIterator(iterator, nullptr, nullptr, 1, &number);
  ASSERT_EQ(iterator.Kind(), VALUE_ITERATOR);
  ScriptValue name{};
  F_JS_ForInIteratorGetNext(name, nullptr, nullptr, 1, &iterator);
  EXPECT_EQ(name.Kind(), VALUE_UNDEFINED);
  ScriptValue unused{};
  F_JS_ForInIteratorDelete(unused, nullptr, nullptr, 1, &iterator);
  EXPECT_TRUE(g_callErrors.empty()) << g_callErrors[0];

  // A number where the iterator belongs. The message lacks the "Unable to find a handler" prefix,
  // so this is a direct runtime error and not a thrown exception.
  F_JS_ForInIteratorDelete(unused, nullptr, nullptr, 1, &number);
  ASSERT_EQ(g_callErrors.size(), 1u);
  EXPECT_EQ(g_callErrors[0],
            "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
}

// apply spreads an object's "length" elements; a second argument that is no object throws.
TEST_F(Calls, ApplyTakesItsArgumentsFromAnObject) {
  // The function returns its Arguments object, whose element store shows what it was given.
  QXObjectBase* const function = JS_NewScriptFunction(Unit("pushloc.v local.#100000\nret.v\n"), nullptr);
  QXObjectBase* const list = JS_NewPlainObjectRaw();
  list->SetPropertyReal("length", 2, kAttrAll);
  list->SetPropertyReal("0", 7, kAttrAll);
  list->SetPropertyString("1", "eight", kAttrAll);
  // Remembers the string object and its reference count before the call, to tell a shared string
  // from a duplicate afterwards.
  SharedString* const eight = JS_InternalProperty(list, "1")->str;
  const int32_t references = eight->refCount;
  ScriptValue args[2]{};
  args[0].kind = VALUE_UNDEFINED;
  args[1].kind = VALUE_OBJECT;
  args[1].obj = list;
  ScriptValue result{};
  result.kind = VALUE_UNDEFINED;
  JS_FunctionApply(result, reinterpret_cast<CInstance*>(function), nullptr, 2, args);
  ASSERT_EQ(result.Kind(), VALUE_OBJECT);
  const ScriptValue* const store = result.obj->GetSlot(1);
  ASSERT_EQ(store->Kind(), VALUE_OBJECT);
  // The function declares no parameters, so the two slots come from the list's "length" of 2.
  ASSERT_EQ(store->obj->SlotCount(), 2);
  ASSERT_EQ(store->obj->GetSlotDirect(1)->Kind(), VALUE_STRING);
  EXPECT_EQ(store->obj->GetSlotDirect(1)->str, eight);
  // The reads of the list are views: the argument store's copy is counted, nothing else changed.
  EXPECT_EQ(eight->refCount, references + 1);

  args[1].kind = VALUE_REAL;
  args[1].real = 3;
  JS_FunctionApply(result, reinterpret_cast<CInstance*>(function), nullptr, 2, args);
  ASSERT_EQ(g_callErrors.size(), 1u);
  EXPECT_EQ(g_callErrors[0],
            "Unable to find a handler for exception TypeError: Second argument to Function.prototype.apply is not an "
            "object");
}

// Getter of the test variable: answers the id of the instance it is given, so the value read shows
// which object arrived as this. Without an instance it returns false and leaves the result
// untouched.
bool InstanceIdGet(CInstance* instance, int32_t, ScriptValue* result) {
  if (instance == nullptr) return false;
  result->real = instance->m_id;
  result->flags = 0;
  result->kind = VALUE_REAL;
  return true;
}

// A member read (this.name) looks in the object itself and along its prototypes, hooks or none:
// an instance, which has no lookup hooks, gives its built-in variable through the accessor pair
// in its map, with the instance as this.
TEST_F(Calls, AMemberReadFindsWhatAnObjectWithoutHooksHolds) {
  Variable_BuiltIn_Add("callsTestInstanceId", InstanceIdGet, nullptr, false);
  const int builtin = Variable_BuiltIn_Find("callsTestInstanceId");
  ASSERT_GE(builtin, 0);
  const std::string inherited = std::to_string(Code_Variable_FindOrAdd("callsTestInherited"));
  // Created with the id 100123 that the getter should answer, and deleted by hand at the end of
  // the test.
  CInstance* const instance = new CInstance(0, 0, 100123, -1, false);
  QXObjectBase* const prototype = QXObjectBase::Acquire(0, VALUE_UNSET, false);
  prototype->SetPropertyReal("callsTestInherited", 4, kAttrAll);
  QXObjectBase* const derived = QXObjectBase::Acquire(0, VALUE_UNSET, false);
  derived->SetPropertyObject("[[Prototype]]", prototype, 0);
  const struct {
    QXObjectBase* self;
    std::string member;
    double expected;
  } cases[] = {{instance, "#" + std::to_string(builtin), 100123}, {derived, "#" + inherited, 4}};
  for (const auto& c : cases) {
    // The member is read from the object that "@@This@@" leaves on the stack, not from a named
    // variable scope.
    CCode* const unit = Unit(Call("@@This@@", 0) + "push.v -9." + c.member + "\nret.v\n");
    ScriptValue result{};
    result.kind = VALUE_UNDEFINED;
    // VM_Exec takes instances, so the plain object is passed through a cast; the same object
    // serves as self and other.
    CInstance* const self = reinterpret_cast<CInstance*>(c.self);
    VM_Exec(unit, self, self, &result, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ(result.Kind(), VALUE_REAL) << c.member;
    EXPECT_EQ(ScriptValue_GetReal(&result), c.expected) << c.member;
    ScriptValue_Free(&result);
  }
  EXPECT_TRUE(g_callErrors.empty());
  delete instance;
}

// new of a script function runs its body on a new object behind the function's prototype, with
// the arguments after the constructor; instanceof then finds that prototype.
TEST_F(Calls, NewOfAScriptFunctionAndItsInstances) {
  const std::string member = std::to_string(Code_Variable_FindOrAdd("constructedMember"));
  // this.constructedMember = arguments.length; the body's return is dropped.
  QXObjectBase* const function = JS_NewScriptFunction(
      Unit("pushloc.v local.#100000\npush.v -9.#" + std::to_string(Code_Variable_FindOrAdd("length")) + "\n" +
               Call("@@This@@", 0) + "pop.v.v -9.#" + member + "\n" + PushInt(3) + "ret.v\n",
           1),
      nullptr);
  // A second function with a prototype object of its own, for the negative instanceof check.
  QXObjectBase* const other = JS_NewScriptFunction(Unit(PushInt(0) + "ret.v\n"), nullptr);
  ScriptValue args[3]{};
  args[0].kind = VALUE_OBJECT;
  args[0].obj = function;
  args[1].kind = args[2].kind = VALUE_REAL;
  args[1].real = 8;
  args[2].real = 9;
  ScriptValue made{};
  made.kind = VALUE_UNDEFINED;
  JS_New(made, nullptr, nullptr, 3, args);
  ASSERT_EQ(made.Kind(), VALUE_OBJECT);
  // The new object is linked to the object in slot 0 of the constructor.
  EXPECT_EQ(JS_PrototypeOf(made.obj), function->GetSlot(0)->obj);
  ScriptValue read;
  JS_Get(made.obj, &read, "constructedMember");
  // The constructor declares one parameter but was given 8 and 9, so arguments.length is 2; the
  // first of the three arguments is the constructor itself.
  EXPECT_EQ(ScriptValue_GetReal(&read), 2) << "the constructor saw the two arguments after itself";

  // instanceof takes the constructor first and the tested value second. Only the constructor is
  // exchanged for the second check, so the answer changes from 1 to 0 on the same object.
  ScriptValue test[2] = {args[0], made};
  ScriptValue answer{};
  JS_InstanceOf(answer, nullptr, nullptr, 2, test);
  EXPECT_EQ(answer.Kind(), VALUE_BOOL);
  EXPECT_EQ(answer.real, 1.0);
  test[0].obj = other;
  JS_InstanceOf(answer, nullptr, nullptr, 2, test);
  EXPECT_EQ(answer.real, 0.0);
  EXPECT_TRUE(g_callErrors.empty()) << g_callErrors[0];
}

// A script getter runs under a profiler mark of its code unit, as every script call does.
TEST_F(Calls, AScriptGetterRunsUnderItsUnitsProfilerMark) {
  CCode* const unit = Unit(PushInt(9) + "ret.v\n");
  // A recognisable index: it forms the low part of the profiler key searched for below.
  unit->m_codeIndex = 4321;
  QXObjectBase* const pair = JS_NewAccessorPair();
  // Slot 0 of the pair is the getter. The property "p" holds the pair, and reading it must run the
  // function and answer its 9.
  ScriptValue* const getter = pair->GetSlotDirect(0);
  getter->obj = JS_NewScriptFunction(unit, nullptr);
  getter->kind = VALUE_ACCESSOR;
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  object->SetPropertyObject("p", pair, kAttrAll);

  Profiler::Init(nullptr, 0);
  Profiler::SetEnabled(true);
  Profiler::BeginFrame();
  ScriptValue read;
  JS_Get(object, &read, "p");
  bool marked = false;
  uint32_t key = 0;
  uint64_t calls = 0, time = 0;
  for (int i = 0; Profiler::GetNode(i, &key, &calls, &time); ++i) {
    // The key has the mark's kind from bit 28 up and the code index below it. The getter ran once,
    // so the call count must be exactly 1.
    if (key == (static_cast<uint32_t>(Profiler::kCodeUnit) << 28 | 4321u)) marked = calls == 1;
  }
  // Read before the frame ends, so that a mark left open by the getter would still show as a depth
  // above 0.
  const int depth = Profiler::GetStats().markDepth;
  Profiler::EndFrame();
  Profiler::Shutdown();
  // Takes the made-up index off the unit before TearDown destroys it.
  unit->m_codeIndex = -1;
  EXPECT_EQ(ScriptValue_GetReal(&read), 9);
  EXPECT_TRUE(marked) << "one call under the unit's mark";
  EXPECT_EQ(depth, 0) << "the mark is closed";
}

TEST_F(Calls, HooksOutsideAnExecutionDoNothing) {
  VM_PushTryHook(0, -1);
  VM_PopTryHook();
  // One more pop than there were pushes: with no execution running, this must be harmless too, and
  // there is no handler to unwind to.
  VM_PopTryHook();
  EXPECT_FALSE(VM_UnwindToHandler());
}

}  // namespace
