// The particle built-ins as compiled code calls them: arguments read as integers, reals and
// booleans, and the answers for missing systems, types and emitters.
#include <initializer_list>
#include <vector>

#include "Files/Code/Function.h"
#include "ParticleFixture.h"
#include "Support/BuiltinCall.h"

namespace {

using builtin_test::CValue;

// Calls the particle built-ins by name and checks both their answers and the module state they
// change. Call looks the name up, wraps each number as a script value and passes pointers to those
// values. Indices travel as reals, so a test casts them back to integers before it looks at a type
// or particle directly.
class ParticleFunctionsTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    int id = -1;
    // Registration outlasts a single test, so one known name is looked up first and the set is
    // registered only when it is missing.
    if (!Code_Function_Find("part_type_create", &id)) InitParticleFunctions();
  }
  // The real answer of a call with real arguments.
  static double Call(const char* name, std::initializer_list<double> reals) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<CValue> values;
    for (const double r : reals) values.emplace_back(r);
    std::vector<ScriptValue*> pointers;
    // Pointers are taken only once the vector is complete; taking them while it grows would leave
    // them dangling after a reallocation.
    for (CValue& v : values) pointers.push_back(&v.v);
    CValue result;
    VM_CallBuiltin(nullptr, nullptr, &result.v, static_cast<int>(pointers.size()), id, pointers.data());
    // -999 stands for an answer that is not a real, and it matches none of the values the tests
    // expect.
    return result.Kind() == VALUE_REAL ? result.Real() : -999;
  }
};

TEST_F(ParticleFunctionsTest, ArgumentsAreReadAsTheirKinds) {
  const double t = Call("part_type_create", {});
  Call("part_type_sprite", {t, 4, 0.4, 0.6, 1});
  const CParticleType& type = *ParticleType_Get(static_cast<int32_t>(t));
  EXPECT_EQ(type.sprite, 4);
  EXPECT_EQ(type.animate, 0) << "0.4 is false";
  EXPECT_EQ(type.stretch, 1) << "0.6 is true";
  EXPECT_EQ(type.random, 1);
  Call("part_type_size", {t, 0.25, 0.5, 0.125, 0.75});
  // 0.125 has an exact single-precision form, so the stored value can be compared without a
  // tolerance.
  EXPECT_EQ(type.sizeIncr, 0.125f);
  Call("part_type_color3", {t, 1, 2, 3});
  Call("part_type_alpha", {t, 0.5, 0.25, 0});
  EXPECT_EQ(type.colours[2], 3);
  EXPECT_EQ(type.alpha2, 0.25f);

  const double s = Call("part_system_create", {});
  Call("part_particles_create_color", {s, 3, 4, t, 0x123456, 2});
  EXPECT_EQ(Call("part_particles_count", {s}), 2);
  EXPECT_EQ(At(static_cast<int32_t>(s), 1).colour, 0x123456u);
}

TEST_F(ParticleFunctionsTest, MissingThingsAnswerZeroOrMinusOne) {
  const double s = Call("part_system_create", {});
  // s is the only system, so s + 1 names none. Counts and existence checks answer 0, but creating
  // an emitter answers -1, because 0 would be a valid emitter index.
  struct Case {
    const char* name;
    std::initializer_list<double> args;
    double answer;
  } const cases[] = {
      {"part_type_exists", {-1}, 0},        {"part_system_exists", {s + 1}, 0}, {"part_emitter_create", {s + 1}, -1},
      {"part_particles_count", {s + 1}, 0}, {"part_emitter_exists", {s, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.name, c.args), c.answer) << c.name;
  Call("part_system_destroy", {s});
  EXPECT_EQ(Call("part_system_exists", {s}), 0);
}

}  // namespace
