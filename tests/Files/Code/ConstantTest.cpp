// Named constants: the built-in set, case-insensitive finding against case-sensitive
// resolution, shadowing, and definitions from text.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Constant.h"
#include "Files/Code/ScriptValue.h"
#include "Support/ValueBuilders.h"

namespace {

std::string g_message;

// Builds the constant table before each test and takes it down afterwards, so an entry added by
// one test does not change the count or the lookups of the next.
class ConstantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Code_Constant_Init();
    // A lambda converts to a plain function pointer only when it captures nothing, which is why
    // the text goes to the global g_message.
    m_previous = Constant_SetMessageSink([](const char* text) { g_message = text; });
    g_message.clear();
  }
  void TearDown() override {
    Constant_SetMessageSink(m_previous);
    Code_Constant_Finish();
  }
  ConstantMessageSink m_previous = nullptr;
};

// Returns -999 for a name that is not found; no constant expected in these tests has that value.
double Found(const char* name) {
  const ScriptValue* value = Constant_Find(name);
  return value ? value->real : -999;
}

TEST_F(ConstantTest, BuiltinSetAndItsValues) {
  EXPECT_EQ(Constant_Count(), 414);
  struct Case {
    const char* name;
    double value;
  };
  const Case cases[] = {
      {"self", -1},
      {"local", -7},
      {"pi", static_cast<double>(3.14159265358979f)},
      {"c_ltgray", 12632256},
      {"c_orange", 4235519},
      {"bm_inv_dest_colour", 10},
      {"vk_printscreen", 44},
      {"vk_lshift", 160},
      {"vk_ralt", 165},
      {"vk_f12", 123},
      {"vk_numpad9", 105},
      {"gp_face1", 32769},
      {"gp_axisrv", 32788},
      {"ev_joystick2_button8", 43},
      {"ev_user15", 25},
      {"cr_size_nesw", -6},
      {"pt_shape_snow", 13},
      {"ef_snow", 11},
      {"phy_joint_angle", 8},
      {"ugc_match_ControllerBindings", 11},
      {"timezone_utc", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Found(c.name), c.value);
  }
  EXPECT_EQ(Constant_Find("bm_inv_dest_color"), nullptr);
  // The stored pi went through a float: widened again it is about 3.14159274, some 8.7e-8 above
  // the double.
  EXPECT_NE(Found("pi"), 3.141592653589793);
}

TEST_F(ConstantTest, FindIgnoresCaseButResolveDoesNot) {
  EXPECT_EQ(Found("C_RED"), 255);
  ScriptValue out = value_test::Undefined();
  // A failed resolve still writes its output: the undefined value becomes the real -1.
  EXPECT_FALSE(Constant_Resolve("C_RED", &out));
  EXPECT_EQ(out.Kind(), VALUE_REAL);
  EXPECT_EQ(out.real, -1);
  EXPECT_TRUE(Constant_Resolve("c_red", &out));
  EXPECT_EQ(out.real, 255);
}

TEST_F(ConstantTest, ANewerEntryShadowsTheOlder) {
  // Adding a name that exists makes a further entry, 414 + 1 = 415, and both lookups then give the
  // newer one.
  Constant_AddReal("c_red", 7);
  EXPECT_EQ(Constant_Count(), 415);
  EXPECT_EQ(Found("c_red"), 7);
  ScriptValue out = value_test::Undefined();
  EXPECT_TRUE(Constant_Resolve("c_red", &out));
  EXPECT_EQ(out.real, 7);
}

TEST_F(ConstantTest, DefineTrimsAndChecksTheName) {
  EXPECT_FALSE(Constant_Define("  9lives \t", "3"));
  EXPECT_EQ(g_message, "Constant name 9lives  is not valid.");
  // The bytes C2 A0 are a no-break space in UTF-8. They are trimmed like the plain blanks, so the
  // entry is found as speed_x.
  EXPECT_TRUE(Constant_Define(" speed_x \xC2\xA0", "12"));
  EXPECT_EQ(Found("speed_x"), 0);  // the value text is not evaluated
  EXPECT_FALSE(Constant_Define("   ", "1"));
  const char* const pairs[] = {"good_one", "1", "bad-one", "2", "never", "3"};
  // The 3 counts pairs, not strings. Work stops at bad-one: good_one before it stays defined and
  // never is not reached.
  EXPECT_FALSE(Code_Constant_Prepare(pairs, 3));
  EXPECT_EQ(Found("good_one"), 0);
  EXPECT_EQ(Constant_Find("never"), nullptr);
}

TEST(ConstantNameTest, Validity) {
  for (const char* valid : {"a", "_", "A9", "_x_1"}) EXPECT_TRUE(Constant_IsValidName(valid)) << valid;
  for (const char* invalid : {"", "9a", "a-b", "a b", "\xC3\xA9"})
    EXPECT_FALSE(Constant_IsValidName(invalid)) << invalid;
  EXPECT_FALSE(Constant_IsValidName(nullptr));
}

}  // namespace
