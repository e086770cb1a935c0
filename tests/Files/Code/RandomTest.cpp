#include "Files/Code/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "Platform/MemoryManager.h"

namespace {

// WELL512a as published by Panneton, L'Ecuyer and Matsumoto (2006): r = 16 words, m1 = 13,
// m2 = 9, m3 = 5, with the transforms T0 = M3(-16), T1 = M3(-15), T2 = M3(11), T3 = M0,
// T4 = M3(-2), T5 = M3(-18), T6 = M2(-28), T7 = M5(-5, 0xDA442D24). The tempering constant is a
// parameter so that the older mask can be checked against the same recurrence.
class ReferenceWell512a {
 public:
  ReferenceWell512a(const uint32_t (&state)[16], int index, uint32_t mask) : m_index(index), m_mask(mask) {
    for (int i = 0; i < 16; ++i) m_v[i] = state[i];
  }
  void SetMask(uint32_t mask) { m_mask = mask; }

  uint32_t Next() {
    const uint32_t v0 = V(0);
    const uint32_t vm1 = V(13);
    const uint32_t vm2 = V(9);
    const uint32_t vrm1 = V(15);
    const uint32_t z0 = vrm1;
    const uint32_t z1 = Mat0Neg(-16, v0) ^ Mat0Neg(-15, vm1);
    const uint32_t z2 = Mat0Pos(11, vm2);
    const uint32_t newV1 = z1 ^ z2;
    const uint32_t newV0 = Mat0Neg(-2, z0) ^ Mat0Neg(-18, z1) ^ Mat3Neg(-28, z2) ^ Mat4Neg(-5, m_mask, newV1);
    V(0) = newV1;
    V(15) = newV0;
    m_index = (m_index + 15) & 15;
    return m_v[m_index];
  }

 private:
  uint32_t& V(int offset) { return m_v[(m_index + offset) & 15]; }
  static uint32_t Mat0Pos(int t, uint32_t v) { return v ^ (v >> t); }
  static uint32_t Mat0Neg(int t, uint32_t v) { return v ^ (v << -t); }
  static uint32_t Mat3Neg(int t, uint32_t v) { return v << -t; }
  static uint32_t Mat4Neg(int t, uint32_t b, uint32_t v) { return v ^ ((v << -t) & b); }

  uint32_t m_v[16];
  int m_index;
  uint32_t m_mask;
};

ReferenceWell512a ReferenceFromEngine(uint32_t mask = kRandomMask) {
  uint32_t state[16];
  for (int i = 0; i < 16; ++i) state[i] = Random_GetStateWord(i);
  return ReferenceWell512a(state, Random_GetIndex(), mask);
}

class RandomTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Random_UseOldVersion(false);
    Random_SetSeed(0);
  }
};

TEST_F(RandomTest, SeedingSpreadsTheSeedWithSignPropagation) {
  struct Case {
    int32_t seed;
    uint32_t firstWord;
  };
  // 20000 * 214013 + 2531011 wraps to -12176285, whose arithmetic shift keeps the sign bits.
  const Case cases[] = {{0, 38}, {20000, 2147483462u}, {1, (214013u + 2531011u) >> 16}};
  for (const Case& c : cases) {
    EXPECT_EQ(Random_SetSeed(c.seed), c.seed);
    EXPECT_EQ(Random_GetSeed(), c.seed);
    EXPECT_EQ(Random_GetStateWord(0), c.firstWord) << "seed " << c.seed;
    EXPECT_EQ(Random_GetIndex(), 0);
    // Every later word follows from the one before.
    for (int i = 1; i < 16; ++i) {
      const int32_t spread = static_cast<int32_t>(Random_GetStateWord(i - 1) * 214013u + 2531011u);
      EXPECT_EQ(Random_GetStateWord(i), static_cast<uint32_t>(spread >> 16) & 0x7FFFFFFFu) << i;
    }
  }
}

TEST_F(RandomTest, OutputsMatchThePublishedGeneratorAndReplayForASeed) {
  for (const int32_t seed : {0, 20000, -1, INT_MAX}) {
    Random_SetSeed(seed);
    ReferenceWell512a reference = ReferenceFromEngine();
    std::vector<uint32_t> first;
    for (int i = 0; i < 1000; ++i) {
      first.push_back(Random_Next());
      ASSERT_EQ(first.back(), reference.Next()) << "seed " << seed << " output " << i;
    }
    Random_SetSeed(seed);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(Random_Next(), first[i]) << "replay of seed " << seed;
  }
}

// The older mask differs from the published one only in bit 2, and the recurrence masks a
// value shifted left by 5, whose low five bits are always 0: the two masks give the same
// sequence. The switch still takes effect from the next output without reseeding.
TEST_F(RandomTest, OldVersionMaskTakesEffectFromTheNextOutput) {
  Random_SetSeed(1234);
  for (int i = 0; i < 37; ++i) Random_Next();
  ReferenceWell512a oldReference = ReferenceFromEngine(kRandomOldMask);
  ReferenceWell512a newReference = ReferenceFromEngine(kRandomMask);
  Random_UseOldVersion(true);
  EXPECT_EQ(Random_GetSeed(), 1234) << "no reseeding";
  for (int i = 0; i < 500; ++i) {
    const uint32_t output = Random_Next();
    ASSERT_EQ(output, oldReference.Next()) << i;
    ASSERT_EQ(output, newReference.Next()) << i;
  }
  Random_UseOldVersion(false);
  ReferenceWell512a back = ReferenceFromEngine();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Random_Next(), back.Next()) << i;
}

TEST_F(RandomTest, RealStaysInItsHalfOpenRange) {
  Random_SetSeed(7);
  for (int i = 0; i < 20000; ++i) {
    const double unit = Random_Real(1.0);
    ASSERT_GE(unit, 0.0);
    ASSERT_LT(unit, 1.0);
    const double negative = Random_Real(-10.0);
    ASSERT_GT(negative, -10.0);
    ASSERT_LE(negative, 0.0);
  }
  EXPECT_EQ(Random_Real(0.0), 0.0);
  Random_SetSeed(3);
  ReferenceWell512a reference = ReferenceFromEngine();
  EXPECT_EQ(Random_Real(1.0), reference.Next() / 4294967296.0);
  EXPECT_EQ(Random_Real(6.0), 6.0 * (reference.Next() / 4294967296.0));
}

TEST_F(RandomTest, IntUsesTheMagnitudeOfItsRange) {
  struct Case {
    int32_t n;
    uint32_t modulus;  // 0: the defined result of an empty range
  };
  const Case cases[] = {{6, 6}, {-6, 6}, {1, 1}, {INT_MAX, INT_MAX}, {INT_MIN, 0x80000000u}, {0, 0}};
  for (const Case& c : cases) {
    Random_SetSeed(99);
    ReferenceWell512a reference = ReferenceFromEngine();
    for (int i = 0; i < 200; ++i) {
      const uint32_t expected = c.modulus == 0 ? 0 : reference.Next() % c.modulus;
      if (c.modulus == 0) reference.Next();
      ASSERT_EQ(Random_Int(c.n), expected) << "n " << c.n << " draw " << i;
    }
  }
}

TEST(CommonTextTest, WideToNarrowKeepsTheLowByteOfEachUnit) {
  const uint16_t text[] = {'H', 'i', 0x0142, 0x00E9, 0};
  char* const narrow = Common_WideToNarrow(text);
  ASSERT_NE(narrow, nullptr);
  EXPECT_STREQ(narrow, "Hi\x42\xE9");
  MEM_FREE(narrow);
  const uint16_t empty[] = {0};
  char* const none = Common_WideToNarrow(empty);
  EXPECT_STREQ(none, "");
  MEM_FREE(none);
  EXPECT_EQ(Common_WideToNarrow(nullptr), nullptr);
}

}  // namespace
