// The external-call built-ins as scripts call them: external_define's argument checks with their
// messages, a negative index, and real calls into the test library through every form.
#include <string>

#include "Files/Code/Function.h"
#include "Files/Function/GameCallFixture.h"
#include "Files/Runner/Error.h"

namespace {

using game_call::CallOn;

// Definition faults and real calls take two routes to the built-ins. The fault table builds its
// argument lists by hand and passes them to VM_CallBuiltin, while the call test goes through
// CallOn. A successful definition answers an index as a real, which the call forms then take as
// their first argument; a refused one answers -1 and leaves its reason in the error text. That
// text outlives a single call, so it is cleared around each test and before each table row.
const char* const kLibrary = EXTENSION_TEST_LIBRARY;

class ExternalBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override { Error_Reset(); }
  void TearDown() override { Error_Reset(); }
  static std::string LastError() { return Error_LastText(); }
};

TEST_F(ExternalBuiltinsTest, DefineChecksItsArgumentsAndReportsEachFault) {
  struct Case {
    const char* label;
    int argcount;
    // May differ from argcount: the third row announces 2 arguments but supplies 1 type, which is
    // the mismatch it tests.
    int typesGiven;
    int stringAt;  // -1: reals only
    const char* message;
  };
  const Case cases[] = {
      {"five with a string", 5, 5, 2, "DLL functions with more than 4 arguments cannot have string arguments"},
      {"seventeen", 17, 17, -1, "DLL functions can have at most 16 arguments"},
      {"count not matching", 2, 1, -1, "Wrong number of arguments to external_define()"},
      {"missing library", 0, 0, -1, "Error defining an external function."},
  };
  for (const Case& c : cases) {
    Error_Reset();
    std::vector<builtin_test::CValue> values;
    values.emplace_back(std::string(c.label) == "missing library" ? "/nonexistent/lib.so" : kLibrary);
    values.emplace_back("ext_add");
    values.emplace_back(0.0);  // call type
    values.emplace_back(0.0);  // result type
    values.emplace_back(double(c.argcount));
    for (int i = 0; i < c.typesGiven; ++i) values.emplace_back(i == c.stringAt ? 1.0 : 0.0);
    std::vector<ScriptValue*> pointers;
    // Pointers are taken only once the list is full, because a growing vector moves its elements
    // and would leave earlier pointers dangling.
    for (auto& v : values) pointers.push_back(&v.v);
    game_call::RegisterAreas();
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("external_define", &id));
    builtin_test::CValue result;
    VM_CallBuiltin(nullptr, nullptr, &result.v, static_cast<int>(pointers.size()), id, pointers.data());
    EXPECT_EQ(result.Real(), -1.0) << c.label;
    EXPECT_NE(LastError().find(c.message), std::string::npos) << c.label << ": " << LastError();
  }
}

TEST_F(ExternalBuiltinsTest, CallsReachTheLibraryAndANegativeIndexGivesMinusOne) {
  EXPECT_EQ(CallOn(nullptr, nullptr, "external_call", {-1, 2, 3}).Real(), -1.0);
  // An index that names no definition is checked, never followed.
  EXPECT_EQ(CallOn(nullptr, nullptr, "external_call", {999999, 2, 3}).Real(), 0.0);
  // The largest 32-bit int, where a bounds check that adds 1 to the index would overflow.
  EXPECT_EQ(CallOn(nullptr, nullptr, "external_call0", {2147483647}).Real(), 0.0);
  const double add = CallOn(nullptr, nullptr, "external_define", {kLibrary, "ext_add", 0, 0, 2, 0, 0}).Real();
  ASSERT_GE(add, 0.0) << LastError();
  EXPECT_EQ(CallOn(nullptr, nullptr, "external_call", {add, 2, 3}).Real(), 5.0);
  EXPECT_EQ(CallOn(nullptr, nullptr, "external_call2", {add, 4, 5}).Real(), 9.0);
  // A wrong argument count calls nothing and gives real 0.
  EXPECT_EQ(CallOn(nullptr, nullptr, "external_call1", {add, 4}).Real(), 0.0);
  // The types of the two arguments come first, string then real, and the result type, string,
  // comes last.
  const double greet = CallOn(nullptr, nullptr, "external_define2", {kLibrary, "ext_greet", 1, 0, 1}).Real();
  ASSERT_GE(greet, 0.0) << LastError();
  const builtin_test::CValue text = CallOn(nullptr, nullptr, "external_call2", {greet, "ada", 2});
  EXPECT_EQ(text.Kind(), uint32_t(VALUE_STRING));
  EXPECT_EQ(text.Text(), "ada:2");
  const double sum6 = CallOn(nullptr, nullptr, "external_define6", {kLibrary, "ext_sum6", 0}).Real();
  ASSERT_GE(sum6, 0.0) << LastError();
  // Each argument lands in its own decimal digit, 1 + 20 + 300 + 4000 + 50000 + 600000, so a
  // swapped pair would change the number.
  EXPECT_EQ(CallOn(nullptr, nullptr, "external_call6", {sum6, 1, 2, 3, 4, 5, 6}).Real(), 654321.0);
}

}  // namespace
