// External library calls against a small shared library built for the tests: definitions with
// their limits, every form of call, "-ext", releasing a library, and the callback registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/ScriptValue.h"
#include "Files/Extension/ExternalCall.h"
#include "Support/DataStructuresTestSupport.h"
#include "Support/GameDataTestSupport.h"

namespace {

using ds_test::Real;

// DLL_Define and DLL_Invoke are driven directly here, with arrays of script values instead of
// built-in calls. A definition gives an index, or -1 when refused, and an invocation writes its
// answer into a value the test owns. Definitions are not cleared between tests, so expectations
// are relative to an earlier index or to DLL_Count. The library's own call counter shows whether a
// call really reached it.
const char* const kExtensionLibrary = EXTENSION_TEST_LIBRARY;

// Owns script values (strings are counted) for one call.
struct Args {
  std::vector<ScriptValue> values;
  Args& real(double v) {
    values.push_back(Real(v));
    return *this;
  }
  Args& text(const char* t) {
    ScriptValue value = Real(0);
    // The string's reference is left to the element pushed below; the local is not freed, and the
    // destructor releases it once.
    ScriptValue_SetString(&value, t);
    values.push_back(value);
    return *this;
  }
  ~Args() {
    for (ScriptValue& v : values) ScriptValue_FreeToUndefined(&v);
  }
};

struct Result {
  // Starts at -1 so that an answer of real 0 must have been written by the call.
  ScriptValue value = Real(-1);
  ~Result() { ScriptValue_FreeToUndefined(&value); }
};

// Reads the library's counter through an ordinary definition and call. ext_count does not count
// itself, so reading leaves the number unchanged, but each use adds one more definition to the
// table.
double CallCount() {
  const int index = DLL_Define(kExtensionLibrary, "ext_count", 0, 0, nullptr, EXTERNAL_REAL);
  Result r;
  DLL_Invoke(index, 0, nullptr, &r.value);
  return r.value.real;
}

class ExternalCallTest : public ::testing::Test {
 protected:
  // The switch outlives the test, so it is turned back here in case a test ends before doing so
  // itself.
  void TearDown() override { DLL_SetCallsDisabled(false); }
};

TEST_F(ExternalCallTest, PlainExportIsFoundAndCalled) {
  const int kinds[] = {EXTERNAL_REAL, EXTERNAL_REAL};
  const int index = DLL_Define(kExtensionLibrary, "ext_add", 1, 2, kinds, EXTERNAL_REAL);
  ASSERT_GE(index, 0);
  EXPECT_FALSE(DLL_IsDecorated(index));
  Args args;
  args.real(1.5).real(2.25);
  Result r;
  DLL_Invoke(index, 2, args.values.data(), &r.value);
  EXPECT_EQ(r.value.Kind(), VALUE_REAL);
  // 1.5, 2.25 and their sum are exact in binary, so plain equality is enough.
  EXPECT_EQ(r.value.real, 3.75);

  // The same function again: a second index on the library already open.
  const int again = DLL_Define(kExtensionLibrary, "ext_add", 1, 2, kinds, EXTERNAL_REAL);
  EXPECT_EQ(again, index + 1);
  DLL_Invoke(again, 2, args.values.data(), &r.value);
  EXPECT_EQ(r.value.real, 3.75);
}

TEST_F(ExternalCallTest, EveryFormOfCall) {
  Result r;
  {
    const int kinds[] = {EXTERNAL_STRING, EXTERNAL_REAL, EXTERNAL_STRING, EXTERNAL_REAL};
    const int index = DLL_Define(kExtensionLibrary, "ext_mixed", 0, 4, kinds, EXTERNAL_REAL);
    Args args;
    args.text("abc").real(10).text("hello").real(100);
    DLL_Invoke(index, 4, args.values.data(), &r.value);
    // The text lengths 3 and 5 plus the reals 10 and 100 give 118; an argument passed in the wrong
    // place would spoil the sum.
    EXPECT_EQ(r.value.real, 3 + 10 + 5 + 100);
  }
  {
    const int kinds[] = {EXTERNAL_STRING, EXTERNAL_REAL};
    const int index = DLL_Define(kExtensionLibrary, "ext_greet", 0, 2, kinds, EXTERNAL_STRING);
    Args args;
    args.text("hi").real(2.5);
    DLL_Invoke(index, 2, args.values.data(), &r.value);
    ASSERT_EQ(r.value.Kind(), VALUE_STRING);
    EXPECT_STREQ(ScriptValue_GetStringText(&r.value), "hi:2.5");
    // A real where a string is defined passes a null text.
    Args wrong;
    wrong.real(1).real(2);
    DLL_Invoke(index, 2, wrong.values.data(), &r.value);
    // The "(null)" is written by ext_greet itself when its name pointer is null; the real 2 still
    // arrives in second place.
    EXPECT_STREQ(ScriptValue_GetStringText(&r.value), "(null):2");
  }
  {
    const int index = DLL_Define(kExtensionLibrary, "ext_null", 0, 0, nullptr, EXTERNAL_STRING);
    DLL_Invoke(index, 0, nullptr, &r.value);
    EXPECT_EQ(r.value.Kind(), VALUE_STRING);
    // A null returned by the library keeps the string kind with no text behind it, so readers of
    // such a result must allow for a null pointer.
    EXPECT_EQ(ScriptValue_GetStringText(&r.value), nullptr);
  }
  {
    // With no kinds given the parameters count as numbers, which is why six pass the limit of four
    // that applies once a string is among them.
    const int index = DLL_Define(kExtensionLibrary, "ext_sum6", 0, 6, nullptr, EXTERNAL_REAL);
    ASSERT_GE(index, 0);
    Args args;
    args.real(1).real(2).real(3).real(4).real(5).real(6);
    DLL_Invoke(index, 6, args.values.data(), &r.value);
    EXPECT_EQ(r.value.real, 654321.0);
  }
  {
    const int index = DLL_Define(kExtensionLibrary, "ext_sum16", 0, 16, nullptr, EXTERNAL_REAL);
    ASSERT_GE(index, 0);
    Args args;
    for (int i = 1; i <= 16; ++i) args.real(i);
    DLL_Invoke(index, 16, args.values.data(), &r.value);
    // 1 to 16 add up to 16 * 17 / 2 = 136. This proves that all sixteen arrive, though not their
    // order; the six-argument case covers order.
    EXPECT_EQ(r.value.real, 136.0);
  }
}

TEST_F(ExternalCallTest, DefinitionLimits) {
  RunnerLogCapture log;
  EXPECT_EQ(DLL_Define(kExtensionLibrary, "ext_sum16", 0, 17, nullptr, EXTERNAL_REAL), -1);
  EXPECT_TRUE(log.Contains("ERROR :: DLL_Define :: function ext_sum16 has too many parameters (limit 16) - has 17\n"));
  const int kinds[] = {EXTERNAL_REAL, EXTERNAL_REAL, EXTERNAL_REAL, EXTERNAL_REAL, EXTERNAL_STRING};
  const int before = DLL_Count();
  // The export exists, so the refusal comes from the signature alone: five parameters, the last of
  // them a string.
  EXPECT_EQ(DLL_Define(kExtensionLibrary, "ext_sum6", 0, 5, kinds, EXTERNAL_REAL), -1);
  EXPECT_TRUE(log.Contains(
      "ERROR :: DLL_Define :: function ext_sum6 has more than 4 parameters and they are not all numbers\n"));
  // A refused definition must not use up an index.
  EXPECT_EQ(DLL_Count(), before);
  EXPECT_EQ(DLL_Define(kExtensionLibrary, "no_such_export", 0, 0, nullptr, EXTERNAL_REAL), -1);
  EXPECT_EQ(DLL_Define("/no/such/library.so", "ext_add", 0, 0, nullptr, EXTERNAL_REAL), -1);
  EXPECT_EQ(DLL_Count(), before);
}

TEST_F(ExternalCallTest, CallsThatDoNothing) {
  const int kinds[] = {EXTERNAL_REAL, EXTERNAL_REAL};
  const int index = DLL_Define(kExtensionLibrary, "ext_add", 0, 2, kinds, EXTERNAL_REAL);
  Args args;
  // Three values are supplied so that the call with argc 3 stays inside the array.
  args.real(1).real(2).real(3);
  Result r;
  const double calls = CallCount();
  for (int argc : {1, 3}) {
    // Put back to -1 each round, or the 0 from the previous round would pass for a new answer.
    r.value = Real(-1);
    DLL_Invoke(index, argc, args.values.data(), &r.value);
    EXPECT_EQ(r.value.real, 0.0) << argc << " arguments";
  }
  DLL_Invoke(-1, 0, nullptr, &r.value);
  EXPECT_EQ(r.value.real, 0.0);
  // The count is the first index past the last definition.
  DLL_Invoke(DLL_Count(), 0, nullptr, &r.value);
  EXPECT_EQ(r.value.real, 0.0);

  // "-ext": nothing is called and every call answers real 0.
  DLL_SetCallsDisabled(true);
  r.value = Real(-1);
  DLL_Invoke(index, 2, args.values.data(), &r.value);
  EXPECT_EQ(r.value.Kind(), VALUE_REAL);
  EXPECT_EQ(r.value.real, 0.0);
  // Must come before CallCount, which itself goes through DLL_Invoke and would read 0 while calls
  // are disabled.
  DLL_SetCallsDisabled(false);
  EXPECT_EQ(CallCount(), calls);
}

TEST_F(ExternalCallTest, FreedLibraryIsLoadedAgainByANewDefinition) {
  const int kinds[] = {EXTERNAL_REAL, EXTERNAL_REAL};
  const int index = DLL_Define(kExtensionLibrary, "ext_add", 0, 2, kinds, EXTERNAL_REAL);
  DLL_Free(kExtensionLibrary);
  Args args;
  args.real(1).real(2);
  Result r;
  // The old index outlives its library and answers real 0 instead of jumping into unloaded code.
  DLL_Invoke(index, 2, args.values.data(), &r.value);
  EXPECT_EQ(r.value.real, 0.0);
  const int again = DLL_Define(kExtensionLibrary, "ext_add", 0, 2, kinds, EXTERNAL_REAL);
  ASSERT_GE(again, 0);
  DLL_Invoke(again, 2, args.values.data(), &r.value);
  EXPECT_EQ(r.value.real, 3.0);
}

TEST_F(ExternalCallTest, RegisterCallbacksIsCalledAtDefinition) {
  // No DLL_Invoke follows for this index: the definition alone must hand over the entry points.
  // Otherwise ext_make_map finds none stored and returns -1, failing the last check.
  ASSERT_GE(DLL_Define(kExtensionLibrary, "ext_RegisterCallbacks", 0, 4, nullptr, EXTERNAL_REAL), 0);
  const int index = DLL_Define(kExtensionLibrary, "ext_make_map", 0, 0, nullptr, EXTERNAL_REAL);
  Result r;
  DLL_Invoke(index, 0, nullptr, &r.value);
  EXPECT_GE(r.value.real, 0.0);  // a map index made through the handed-over entry point
}

TEST(EnvironmentTest, GetVariable) {
  setenv("QUORVEL_EXTERNAL_TEST", "v\xC3\xA4lue", 1);
  char* const value = Environment_GetVariable("QUORVEL_EXTERNAL_TEST");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "v\xC3\xA4lue");
  // The returned text belongs to the caller and goes back through VM_Free.
  VM_Free(value);
  unsetenv("QUORVEL_EXTERNAL_TEST");
  EXPECT_EQ(Environment_GetVariable("QUORVEL_EXTERNAL_TEST"), nullptr);
}

}  // namespace
