/*
 * Calls the math, conversion, random and array built-ins by name and checks their results, value
 * kinds and error texts. A name is looked up as an id in the registered table, and the call gets
 * pointers to wrapped arguments and writes its result into another wrapped value. A few plain C++
 * entry points, such as Math_Min and Math_Cos, are tested directly beside them. The epsilon, the
 * error state and the random generator outlive a single test, so the first two are put back after
 * use and the generator is seeded before its outputs are compared.
 */
#include "Files/Function/Function_Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "Files/Code/Array.h"
#include "Files/Code/Random.h"
#include "Files/Runner/Error.h"
#include "Support/BuiltinCall.h"
#include "Support/RuntimeErrorCapture.h"

namespace {

using builtin_test::Call;
using builtin_test::CValue;
using builtin_test::R;
using builtin_test::S;

// The args member only refers to its numbers and does not own them. Cases are therefore written
// inside the call to ExpectReals, where the numbers live until the call has ended.
struct MathCase {
  const char* name;
  std::initializer_list<double> args;
  double expected;
};

// Calls each case with real arguments and compares the real result exactly.
void ExpectReals(std::initializer_list<MathCase> cases) {
  for (const MathCase& c : cases) {
    std::vector<CValue> values;
    for (double a : c.args) values.emplace_back(a);
    CValue result;
    builtin_test::RegisterMathOnce();
    int id = -1;
    // A failed assertion returns from this helper, so the cases after it are not run.
    ASSERT_TRUE(Code_Function_Find(c.name, &id)) << c.name;
    std::vector<ScriptValue*> pointers;
    // Pointers are taken only after the last value has been added, because a growing vector moves
    // its elements and would leave earlier pointers dangling.
    for (CValue& v : values) pointers.push_back(&v.v);
    VM_CallBuiltin(nullptr, nullptr, &result.v, int(pointers.size()), id, pointers.data());
    std::string shown = c.name;
    for (double a : c.args) shown += " " + std::to_string(a);
    ASSERT_EQ(result.Kind(), uint32_t(VALUE_REAL)) << shown;
    // The comparison is exact, so a case cannot expect NaN, which equals nothing, and -0 passes
    // for 0.
    EXPECT_EQ(result.Real(), c.expected) << shown;
  }
}

// An array value a = {10, 20, 30} held by the test, as a script variable would hold it.
CValue MakeArray() {
  CValue a;
  for (int i = 0; i < 3; ++i) {
    const CValue cell((i + 1) * 10.0);
    // The first write turns the empty value into an array, and the next two lengthen it.
    Variable_WriteIndexed(&a.v, &cell.v, i);
  }
  return a;
}

TEST(MathTest, RegistersTheTableInOrder) {
  builtin_test::RegisterMathOnce();
  int first = -1, last = -1, string = -1, format = -1, count = -1;
  ASSERT_TRUE(Code_Function_Find("is_bool", &first));
  ASSERT_TRUE(Code_Function_Find("angle_difference", &last));
  ASSERT_TRUE(Code_Function_Find("string", &string));
  ASSERT_TRUE(Code_Function_Find("string_format", &format));
  ASSERT_TRUE(Code_Function_Find("string_count", &count));
  // Ids follow the order of registration, and comparing differences keeps the check independent of
  // where the table starts. A built-in added or removed between these two names changes the 107.
  EXPECT_EQ(last - first, 107);
  EXPECT_EQ(format - string, 3);  // after "int64" and "ptr"
  EXPECT_EQ(count - format, 22);
  int argc = 0;
  Code_Function_GetInfo(last, nullptr, nullptr, &argc);
  EXPECT_EQ(argc, 1);                                          // registered with one, reads two
  Code_Function_GetInfo(first + 18, nullptr, nullptr, &argc);  // "array_get_2D"
  EXPECT_EQ(argc, 2);
}

// Ties round to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2 again. The result of
// round is a 32-bit integer, so 1e10, which does not fit, comes out as the lowest one,
// -2147483648. NaN has the sign -1.
TEST(MathTest, RoundingAndArithmetic) {
  // An even count has no middle, and median takes the upper of the two: 1, 2, 3, 4 gives 3. When
  // the limits of clamp are swapped the last one decides, so 5 between 10 and 0 gives 0. lerp does
  // not limit its amount: 1.5 of the way from 0 to 10 is 15. Expected logarithms are written as
  // the same quotient the built-in must match to the last bit.
  ExpectReals({
      {"round", {0.5}, 0},
      {"round", {1.5}, 2},
      {"round", {-0.5}, 0},
      {"round", {-1.5}, -2},
      {"round", {2.5}, 2},
      {"round", {3.5}, 4},
      {"round", {-2.5}, -2},
      {"round", {2.6}, 3},
      {"round", {1e10}, -2147483648.0},
      {"floor", {-1.5}, -2},
      {"ceil", {-1.5}, -1},
      {"frac", {-1.25}, -0.25},
      {"frac", {3.75}, 0.75},
      {"sign", {-3}, -1},
      {"sign", {0}, 0},
      {"sign", {NAN}, -1},
      {"sign", {2}, 1},
      {"abs", {-4}, 4},
      {"sqr", {-3}, 9},
      {"sqrt", {16}, 4},
      {"exp", {0}, 1},
      {"ln", {1}, 0},
      {"log10", {1000}, 3},
      {"log2", {8}, std::log(8.0) / std::log(2.0)},
      {"power", {2, 10}, 1024},
      {"logn", {2, 8}, std::log(8.0) / std::log(2.0)},
      {"degtorad", {180}, 3.1415927410125732},
      {"radtodeg", {3.1415927410125732}, 180},
      {"mean", {}, 0},
      {"mean", {1, 2, 6}, 3},
      {"median", {1, 2, 3, 4}, 3},
      {"median", {5, 1, 3}, 3},
      {"median", {}, 0},
      {"median", {2, NAN, 1}, 2},
      {"clamp", {5, 10, 0}, 0},
      {"clamp", {5, 0, 10}, 5},
      {"clamp", {-1, 0, 10}, 0},
      {"lerp", {0, 10, 1.5}, 15},
      {"dot_product", {1, 2, 3, 4}, 11},
      {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
  });
}

TEST(MathTest, FloatGroupRoundsThroughFloatAndSnapsToZero) {
  // The nearest float to pi is a little above it, so its sine is a tiny negative number, and the
  // expected 0 holds only because such results are snapped.
  const float pi = 3.14159274f;
  // Angles are in degrees with y pointing down the screen, so a target at (0, 10) lies at 270 and
  // one at (0, -10) at 90. angle_difference wraps into -180 up to but not including 180: 10 - 350
  // is -340, which becomes 20, and 720 - 90 is 630, which becomes -90. Exactly half a turn gives
  // -180 in either order.
  ExpectReals({
      {"sin", {pi}, 0},
      {"sin", {1}, double(std::sin(1.0f))},  // single precision, not the double sine
      {"cos", {0}, 1},
      {"dsin", {180}, 0},
      {"dcos", {90}, 0},
      {"dsin", {30}, double(std::sin(30.0f * pi / 180.0f))},
      {"darctan2", {1, 1}, 45},
      {"darctan2", {-1, 0}, -90},
      {"arctan2", {0, -1}, double(pi)},
      {"darcsin", {1}, 90},
      {"darccos", {1}, 0},
      {"point_distance", {0, 0, 3, 4}, 5},
      {"point_distance", {0, 0, 0.1, 0}, double(0.1f)},
      {"point_distance_3d", {1, 1, 1, 3, 4, 7}, 7},
      {"point_direction", {0, 0, 0, 10}, 270},
      {"point_direction", {0, 0, 10, 0}, 0},
      {"point_direction", {0, 0, 0, -10}, 90},
      {"point_direction", {0, 0, -1, 0}, 180},
      {"point_direction", {0, 0, 0, 0}, 0},
      {"point_direction", {0, 0, 1, -1}, 45},
      {"lengthdir_x", {10, 90}, 0},
      {"lengthdir_y", {10, 90}, -10},
      {"lengthdir_x", {10, 180}, -10},
      {"lengthdir_x", {3, 60}, double(3.0f * std::cos(60.0f * pi / 180.0f))},
      {"angle_difference", {10, 350}, 20},
      {"angle_difference", {350, 10}, -20},
      {"angle_difference", {180, 0}, -180},
      {"angle_difference", {0, 180}, -180},
      {"angle_difference", {720, 90}, -90},
      {"dot_product_normalised", {2, 0, 0, 5}, 0},
      {"dot_product_normalised", {3, 0, 7, 0}, 1},
      {"dot_product_3d_normalised", {0, 0, 2, 0, 0, -9}, -1},
  });
  // A vector of length zero gives NaN here. It stands outside the table because NaN fails an
  // equality check even against itself.
  EXPECT_TRUE(std::isnan(R("dot_product_normalised", {0, 0, 1, 1})));
  // lengthdir results read as exactly 0, not -0, so their text is "0".
  CValue zero = Call("lengthdir_x", {10, 90});
  // The numeric cases above cannot catch this, as -0 equals 0; only the text shows the sign.
  EXPECT_EQ(S("string", {zero}), "0");
}

TEST(MathTest, DomainErrorsAreReportedAndGiveZero) {
  struct Case {
    const char* name;
    double argument;
    const char* message;
  } const cases[] = {
      {"sqrt", -1, "Cannot apply sqrt to negative number."}, {"arcsin", 1.5, "Error in function arcsin()."},
      {"darcsin", -2, "Error in function arcsin()."},        {"arccos", 2, "Error in function arccos()."},
      {"darccos", -1.01, "Error in function arccos()."},
  };
  for (const Case& c : cases) {
    // The text and the flag are cleared before each case, so what is read afterwards was left by
    // this call and not by the one before.
    Error_Reset();
    Error_SetOccurred(false);
    // The degree forms report under the names of the radian ones, so darcsin is expected to name
    // arcsin() in its message.
    EXPECT_EQ(R(c.name, {c.argument}), 0) << c.name;
    EXPECT_TRUE(Error_Occurred()) << c.name;
    EXPECT_NE(std::string(Error_LastText()).find(c.message), std::string::npos) << Error_LastText();
    // The error must be reported without being marked as fatal, and the call still returns 0.
    EXPECT_EQ(std::string(Error_LastText()).find("FATAL"), std::string::npos) << c.name;
  }
  Error_Reset();
  Error_SetOccurred(false);
}

// Each of the ten tests is run on a value of each of the ten kinds, 100 pairs, and must answer 1
// only where the two kinds are the same.
TEST(MathTest, TypeTestsCompareTheKindWord) {
  struct Case {
    const char* name;
    uint32_t kind;
  } const cases[] = {
      {"is_real", VALUE_REAL},           {"is_string", VALUE_STRING}, {"is_ptr", VALUE_PTR},
      {"is_undefined", VALUE_UNDEFINED}, {"is_int32", VALUE_INT32},   {"is_int64", VALUE_INT64},
      {"is_vec3", VALUE_VEC3},           {"is_vec4", VALUE_VEC4},     {"is_matrix", VALUE_MATRIX},
      {"is_bool", VALUE_BOOL},
  };
  for (const Case& test : cases) {
    for (const Case& value : cases) {
      CValue v = value.kind == VALUE_STRING ? CValue("x") : CValue::OfKind(value.kind);
      if (value.kind == VALUE_PTR || value.kind == VALUE_VEC3) v.v.i64 = 0;
      EXPECT_EQ(R(test.name, {v}), test.kind == value.kind ? 1 : 0) << test.name << " of kind " << value.kind;
    }
  }
  CValue array = MakeArray();
  EXPECT_EQ(R("is_array", {array}), 1);
  // A bool stores a number, yet it must not pass as a real.
  CValue truth = CValue::OfKind(VALUE_BOOL, 1);
  EXPECT_EQ(R("is_real", {truth}), 0);
  EXPECT_EQ(R("is_bool", {truth}), 1);
}

TEST(MathTest, MinMaxReturnTheChosenArgumentOfItsOwnKind) {
  CValue ten = CValue::OfKind(VALUE_INT64);
  ten.v.i64 = 10;
  CValue one = CValue::OfKind(VALUE_BOOL, 1);
  // The smaller value is the real 2, so the result is a real; max picks the int64 10 and keeps
  // that kind.
  EXPECT_EQ(Call("min", {ten, 2}).Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(Call("max", {ten, 2}).Kind(), uint32_t(VALUE_INT64));
  // The first of equal values wins.
  EXPECT_EQ(Call("min", {one, 1}).Kind(), uint32_t(VALUE_BOOL));
  EXPECT_EQ(Call("max", {1, one}).Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(R("min", {}), 0);
  EXPECT_EQ(R("max", {3, 9, -1}), 9);
  EXPECT_EQ(R("min3", {3, 9, -1}), -1);
  EXPECT_EQ(Call("max3", {ten, 1, 2}).Kind(), uint32_t(VALUE_INT64));

  // The plain entry points for compiled code.
  CValue a(5.0), b("3"), c(3.0);
  ScriptValue* values[] = {&a.v, &b.v, &c.v};
  CValue result(1.0);
  // The text "3" and the real 3 tie as the smallest, and the earlier one wins, so the result is a
  // string. The next call then replaces that string with a real.
  Math_Min(&result.v, 3, values);
  EXPECT_EQ(result.Text(), "3");
  Math_Max(&result.v, 3, values);
  EXPECT_EQ(result.Real(), 5);
  // With a count of 0 the result is the real 0, whatever the pointer array holds.
  Math_Min(&result.v, 0, values);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(result.Real(), 0);
  // Floating point cannot hold half of pi exactly, so its cosine is not quite 0, and this equality
  // depends on the same snapping as the built-ins.
  EXPECT_EQ(Math_Cos(3.1415926535897931 / 2), 0);
  EXPECT_EQ(Math_Cos(0), 1);
  EXPECT_EQ(Math_Sign(NAN), -1);
  EXPECT_EQ(Math_Abs(-2), 2);
}

// Strings take part through their numeric value and come back as strings.
TEST(MathTest, MinMaxOfStrings) {
  // Compared as text, "10" would come before "2"; the real 2 as the answer shows that the numbers
  // are compared.
  EXPECT_EQ(R("min", {"10", 2}), 2);
  EXPECT_EQ(S("min", {"1", 2}), "1");
  EXPECT_EQ(S("max", {"7", 2, "7"}), "7");
}

// A whole real is written without decimals and any other with two, rounded, so 0.126 gives 0.13.
// 1e20 is whole but far too large for an integer and still gets its two decimals.
TEST(MathTest, Conversions) {
  struct Case {
    double real;
    const char* text;
  } const texts[] = {
      {3.0, "3"},   {2.5, "2.50"},   {-7, "-7"},      {1e20, "100000000000000000000.00"},
      {NAN, "NaN"}, {0.126, "0.13"}, {-0.5, "-0.50"},
  };
  for (const Case& c : texts) EXPECT_EQ(S("string", {c.real}), c.text) << c.real;
  CValue undefined;
  EXPECT_EQ(S("string", {undefined}), "undefined");
  EXPECT_EQ(S("string", {"text"}), "text");
  CValue array = MakeArray();
  EXPECT_EQ(S("string", {array}), "{ { 10,20,30 },  }");

  // Only the leading number of a text is read, and a text without one gives 0.
  EXPECT_EQ(R("real", {"12.5abc"}), 12.5);
  EXPECT_EQ(R("real", {"abc"}), 0);
  // An array is read through its first cell.
  EXPECT_EQ(R("real", {array}), 10);
  const CValue big = Call("int64", {-2.9});
  EXPECT_EQ(big.Kind(), uint32_t(VALUE_INT64));
  // The fraction is cut off towards zero: -2.9 gives -2, where floor would give -3.
  EXPECT_EQ(big.v.i64, -2);
  const CValue pointer = Call("ptr", {"ff"});
  EXPECT_EQ(pointer.Kind(), uint32_t(VALUE_PTR));
  // The text is read as hexadecimal, so ff is 255.
  EXPECT_EQ(pointer.v.i64, 255);
}

TEST(MathTest, Epsilon) {
  const double start = g_MathEpsilon;
  EXPECT_EQ(R("math_get_epsilon", {}), 1e-10);
  struct Case {
    double set;
    double expected;
  } const cases[] = {{1, 1e-10}, {-0.5, 1e-10}, {NAN, 1e-10}, {0, 1e-11}, {0.25, 0.25}, {2, 0.25}};
  for (const Case& c : cases) {
    EXPECT_EQ(Call("math_set_epsilon", {c.set}).Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(R("math_get_epsilon", {}), c.expected) << c.set;
    EXPECT_EQ(g_MathEpsilon, c.expected);
  }
  // The epsilon is a global, so it is put back for the tests that run after this one.
  g_MathEpsilon = start;
}

// Each random built-in draws exactly its number of generator outputs: the same seed replayed
// through Random_Next gives the same results and leaves the generator at the same place.
TEST(MathTest, RandomBuiltinsDrawExactlyTheirOutputs) {
  constexpr double kTwo32 = 4294967296.0;
  // Two outputs make one integer, the first as the low half and the second as the high half.
  // Clearing the top bit keeps it from being negative, so the remainders taken below are not
  // negative either.
  auto int64Of = [](uint32_t low, uint32_t high) { return int64_t((uint64_t(high & 0x7FFFFFFF) << 32) | low); };
  for (int32_t seed : {0, 1234, -99}) {
    Random_SetSeed(seed);
    uint32_t o[12];
    for (uint32_t& output : o) output = Random_Next();
    // This thirteenth output marks where the generator must stand once the built-ins have used the
    // twelve before it.
    const uint32_t after = Random_Next();

    Random_SetSeed(seed);
    EXPECT_EQ(R("random", {10}), 10 * (o[0] / kTwo32));
    // Swapped limits are put in order: the low end is 1 and the span 3.
    EXPECT_EQ(R("random_range", {4, 1}), 1 + (o[1] / kTwo32) * 3);
    EXPECT_EQ(R("irandom", {6}), double(int64Of(o[2], o[3]) % 7));
    // For a negative limit the remainder is taken over 4 values, 0 to 3, and then negated, which
    // gives -3 to 0.
    EXPECT_EQ(R("irandom", {-3}), double(-(int64Of(o[4], o[5]) % 4)));
    EXPECT_EQ(R("irandom", {0}), 0);  // still two outputs: o[6], o[7]
    // The range 2 to 5 holds four integers, so the remainder is by 4 and is added to the lower
    // end.
    EXPECT_EQ(R("irandom_range", {5, 2}), double(2 + int64Of(o[8], o[9]) % 4));
    const CValue chosen = Call("choose", {"a", 1, 2});
    // choose uses one output and takes its remainder by the number of arguments. The arguments are
    // "a", 1 and 2, so for any k above 0 the chosen real equals k itself.
    const uint32_t k = o[10] % 3;
    if (k == 0)
      EXPECT_EQ(chosen.Text(), "a");
    else
      EXPECT_EQ(chosen.Real(), double(k));
    EXPECT_EQ(Math_Random(2), 2 * (o[11] / kTwo32));
    // One output too many or too few in any call above would make this differ from the recorded
    // one.
    EXPECT_EQ(Random_Next(), after) << "seed " << seed;
  }
  EXPECT_EQ(R("choose", {}), 0);
}

TEST(MathTest, RandomRangesIncludeBothEnds) {
  // The fixed seed makes the run repeatable, so seeing every value within 400 draws is not left to
  // chance.
  Random_SetSeed(42);
  std::set<double> irandomNegative, irandomRange;
  for (int i = 0; i < 400; ++i) {
    irandomNegative.insert(R("irandom", {-3}));
    irandomRange.insert(R("irandom_range", {5, 2}));
    const double r = R("random_range", {4, 1});
    // The real range leaves out its upper end, unlike the integer ranges, and with a negative
    // limit it is the limit itself that is left out.
    EXPECT_TRUE(r >= 1 && r < 4) << r;
    const double x = R("random", {-2});
    EXPECT_TRUE(x > -2 && x <= 0) << x;
  }
  EXPECT_EQ(irandomNegative, (std::set<double>{-3, -2, -1, 0}));
  EXPECT_EQ(irandomRange, (std::set<double>{2, 3, 4, 5}));
  std::set<std::string> chosen;
  for (int i = 0; i < 100; ++i) {
    const CValue c = Call("choose", {"s", 1});
    // Both kinds are turned into text so that one set can hold them.
    chosen.insert(c.Kind() == VALUE_STRING ? c.Text() : std::to_string(int(c.Real())));
  }
  EXPECT_EQ(chosen, (std::set<std::string>{"s", "1"}));
}

TEST(MathTest, SeedBuiltins) {
  EXPECT_EQ(R("random_set_seed", {-1}), 0);
  // The seed is read back as an unsigned 32-bit number, so -1 becomes 4294967295.
  EXPECT_EQ(R("random_get_seed", {}), 4294967295.0);
  EXPECT_EQ(R("random_set_seed", {77}), 0);
  EXPECT_EQ(R("random_get_seed", {}), 77);
  const double seed = R("randomize", {});
  // The value returned by randomize is the seed now in force, which lets a run be repeated later.
  EXPECT_EQ(R("random_get_seed", {}), seed);
  EXPECT_EQ(R("random_use_old_version", {1}), 0);
  EXPECT_EQ(R("random_use_old_version", {0}), 0);
}

TEST(MathTest, ArrayReadsAndLengths) {
  RuntimeErrorCapture errors;
  CValue a = MakeArray();
  CValue notArray(3.0);
  EXPECT_EQ(R("array_length_1d", {a}), 3);
  EXPECT_EQ(R("array_length_1d", {notArray}), 0);
  EXPECT_EQ(R("array_length_2d", {a, 0}), 3);
  EXPECT_EQ(R("array_length_2d", {a, -1}), 0);
  // The array has only row 0, so row 1 has length 0, as does the negative row above; neither
  // reports an error.
  EXPECT_EQ(R("array_length_2d", {a, 1}), 0);
  EXPECT_EQ(R("array_height_2d", {a}), 1);
  EXPECT_EQ(R("array_height_2d", {a, 0}), 0);  // only with exactly one argument
  EXPECT_EQ(R("array_get", {a, 1}), 20);
  EXPECT_EQ(Call("array_get", {notArray, 0}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(R("array_get_2D", {a, 0, 2}), 30);
  // A missing cell read by row and column gives 0 without an error, while array_get reports a
  // miss, as the cases below show.
  EXPECT_EQ(R("array_get_2D", {a, 4, 1}), 0);
  EXPECT_EQ(Call("array_get_2D", {a, 0}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_TRUE(errors.Texts().empty()) << errors.Last();

  // The message splits a flat index into row and column by 32000, cutting towards zero: 32001 is
  // [1,1], and -2147483648 is -67108 rows and -27648 columns. The range shows the number of rows
  // and the length of that row, which is -1 where no such row exists. 1e10 does not fit 32 bits
  // and ends as the same lowest integer.
  struct Miss {
    double index;
    const char* message;
  } const misses[] = {
      {7, "array_get :: Index [0,7] out of range [1,3]"},
      {-5, "array_get :: Index [0,-5] out of range [1,3]"},
      {32001, "array_get :: Index [1,1] out of range [1,-1]"},
      // The whole-variable marker of variable access is a cell index like any other here.
      {-2147483648.0, "array_get :: Index [-67108,-27648] out of range [1,-1]"},
      {1e10, "array_get :: Index [-67108,-27648] out of range [1,-1]"},
  };
  for (const Miss& m : misses) {
    errors.Clear();
    EXPECT_EQ(R("array_get", {a, m.index}), 0) << m.index;
    EXPECT_EQ(errors.Last(), m.message);
  }
}

TEST(MathTest, ArrayStoresWriteIntoTheCallersArray) {
  RuntimeErrorCapture errors;
  CValue a = MakeArray();
  // Storing at 4 in an array of three cells lengthens it to five, and the skipped cell 3 is
  // filled.
  EXPECT_EQ(Call("array_set", {a, 4, "x"}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(R("array_length_1d", {a}), 5);
  EXPECT_EQ(R("array_get", {a, 3}), 0);  // the gap is real 0
  EXPECT_EQ(S("array_get", {a, 4}), "x");
  // The pre form returns the value just stored, and the post form returns the one it replaced, so
  // storing 12 over 11 gives 11.
  EXPECT_EQ(R("array_set_pre", {a, 0, 11}), 11);
  EXPECT_EQ(R("array_set_post", {a, 0, 12}), 11);
  EXPECT_EQ(R("array_set_post", {a, 9, 1}), 0);  // no cell before
  EXPECT_EQ(R("array_get", {a, 0}), 12);

  // Row 2 does not exist yet, so the store creates it and the height becomes 3.
  EXPECT_EQ(Call("array_set_2D", {a, 2, 1, 5}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(R("array_height_2d", {a}), 3);
  EXPECT_EQ(R("array_get_2D", {a, 2, 1}), 5);
  // The same cell seen through its flat index, row times 32000 plus column, here 64001.
  EXPECT_EQ(R("array_get", {a, 2 * 32000 + 1}), 5);
  EXPECT_EQ(R("array_set_2D_pre", {a, 2, 1, 6}), 6);
  EXPECT_EQ(R("array_set_2D_post", {a, 2, 1, 7}), 6);
  EXPECT_EQ(R("array_get_2D", {a, 2, 1}), 7);
  EXPECT_TRUE(errors.Texts().empty()) << errors.Last();

  // The caller's own value sees every store.
  ASSERT_EQ(a.Kind(), uint32_t(VALUE_ARRAY));
  // These look at the array's storage directly, without the built-ins. Cell 9 of row 0 holds the 1
  // stored by the post form above.
  EXPECT_EQ(a.v.arr->rowCount, 3);
  EXPECT_EQ(a.v.arr->rows[0].cells[9].real, 1);
}

TEST(MathTest, ArrayStoreErrors) {
  RuntimeErrorCapture errors;
  CValue a = MakeArray();
  CValue notArray(1.0);
  struct Case {
    const char* name;
    // These point at values owned by the test, which are declared before the table and outlive it.
    std::vector<ScriptValue*> args;
    const char* message;
  };
  CValue i0(0.0), v(9.0);
  const Case cases[] = {
      {"array_set", {&notArray.v, &i0.v, &v.v}, "array_set :: argument 0 is not an array"},
      {"array_set", {&a.v, &i0.v}, "array_set :: takes 3 arguments"},
      {"array_set_pre", {&a.v, &i0.v, &v.v, &v.v}, "array_set :: takes 3 arguments"},
      {"array_set_pre", {}, "array_set :: argument 0 is not an array"},
      {"array_set_2D", {&notArray.v, &i0.v, &i0.v, &v.v}, "array_set_2d :: argument 0 is not an array"},
      {"array_set_2D", {&a.v, &i0.v, &i0.v}, "array_set_2d :: takes 4 arguments"},
      {"array_set_2D_pre", {&a.v, &i0.v, &i0.v}, "array_set_2d :: takes 4 arguments"},
      {"array_set_post", {&notArray.v, &i0.v, &v.v}, "trying to index a variable which is not an array"},
  };
  // The array check comes before the count, so a call with no arguments is told that argument 0 is
  // not an array. The pre forms report under the plain names, and the 2D ones write theirs with a
  // small d.
  for (const Case& c : cases) {
    errors.Clear();
    int id = -1;
    ASSERT_TRUE(Code_Function_Find(c.name, &id));
    CValue result;
    // The copy is needed because the table is const and the call takes a pointer to pointers that
    // are not.
    std::vector<ScriptValue*> args = c.args;
    VM_CallBuiltin(nullptr, nullptr, &result.v, int(args.size()), id, args.data());
    EXPECT_EQ(errors.Last(), c.message) << c.name << " with " << args.size();
  }
  // The refused calls on this array carried index 0 and the value 9, so a store that slipped
  // through would show here.
  EXPECT_EQ(R("array_get", {a, 0}), 10);  // nothing was stored
  EXPECT_EQ(notArray.Real(), 1);
}

}  // namespace
