// Physics particles behaving as their flags say, each beside water in the same world and made
// through the built-ins: spring groups keep their bonds' lengths (closer with a stronger group),
// elastic blocks spring back after a blow, viscous neighbours lose their relative speed, powder
// heaps up, tensile particles gather into round drops and solid groups keep other particles out.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "Files/Graphics/RoomWorldFixture.h"
#include "Files/Physics/Particles/PhysicsParticles.h"
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Run/Run.h"
#include "Support/BuiltinCall.h"

namespace {

using run_world::Obj;
using run_world::Placed;
using run_world::Room;

constexpr double kSpring = 8, kElastic = 16, kViscous = 32, kPowder = 64, kTensile = 128;
constexpr double kSolidGroup = 1;
// The default particle radius is half a metre: 5 pixels at the world's scale of 0.1.
constexpr double kDiameter = 10.0;
constexpr double kStride = 0.75 * kDiameter;

struct Point {
  double x, y;
};
double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
CPhysicsWorld& World() { return *g_RunRoom->m_physicsWorld; }
CPhysicsParticles& P() { return World().Particles(); }

class PhysicsParticleBehaviourTest : public room_world::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    int id = -1;
    if (!Code_Function_Find("physics_world_create", &id)) InitPhysicsFunctions();
  }
  static double Call(const char* name, std::initializer_list<builtin_test::Arg> args) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    const builtin_test::CValue result = Builtin_CallId(id, args, nullptr);
    return result.Kind() == VALUE_REAL ? result.Real() : NAN;
  }
  // A room with a world at scale 0.1 and speed 60, gravity (0, 10) or none; with a floor, a static
  // box instance whose top is at y = 200 and which reaches from x = -1800 to 1800.
  void StartWorld(bool gravity, bool floor) {
    DataWriter::RoomRecord r = Room("rm_behaviours", floor ? std::vector{Placed(0, 100001, 0, 2000)}
                                                           : std::vector<DataWriter::RoomInstanceRecord>{});
    r.physicsWorld = true;
    r.pixelsToMetres = 0.1f;
    r.speed = 60;
    Load({Obj("o_floor")}, {r});
    Run_GameStart();
    ASSERT_NE(g_RunRoom->m_physicsWorld, nullptr);
    World().updateSpeed = 60;
    World().SetGravity(0.0f, gravity ? 10.0f : 0.0f);
    if (floor) {
      const auto f = static_cast<int32_t>(Call("physics_fixture_create", {}));
      Call("physics_fixture_set_box_shape", {f, 1800.0, 1800.0});
      Call("physics_fixture_set_density", {f, 0.0});
      Call("physics_fixture_bind", {f, 100001});
    }
  }
  static void Step(int n) {
    for (int i = 0; i < n; ++i) World().Update(60, false);
  }
  // A box group of the flags centred at (x, y) with the half sizes; its slot.
  static int32_t Group(double flags, double groupFlags, double x, double y, double halfWidth, double halfHeight,
                       double strength = 1.0, double vx = 0.0) {
    Call("physics_particle_group_begin", {flags, groupFlags, x, y, 0.0, vx, 0.0, 0.0, 0xFF, 1.0, strength, 0.0});
    Call("physics_particle_group_box", {halfWidth, halfHeight, 0.0});
    return static_cast<int32_t>(Call("physics_particle_group_end", {}));
  }
  static Point At(int32_t i) {
    const b2Vec2 p = P().Position(i);
    return {p.x / World().scale, p.y / World().scale};
  }
  static std::vector<int32_t> Members(int32_t group) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < P().GroupCount(group); ++i) out.push_back(P().GroupFirst(group) + i);
    return out;
  }
  // The pairs of the particles closer than the distance now, with that distance.
  struct Pair {
    int32_t a, b;
    double rest;
  };
  static std::vector<Pair> Pairs(const std::vector<int32_t>& members, double within) {
    std::vector<Pair> out;
    for (size_t i = 0; i < members.size(); ++i)
      for (size_t j = i + 1; j < members.size(); ++j)
        if (Distance(At(members[i]), At(members[j])) < within)
          out.push_back({members[i], members[j], Distance(At(members[i]), At(members[j]))});
    return out;
  }
  // The mean of |length / rest - 1| over the pairs.
  static double Strain(const std::vector<Pair>& pairs) {
    double sum = 0.0;
    for (const Pair& p : pairs) sum += std::fabs(Distance(At(p.a), At(p.b)) / p.rest - 1.0);
    return sum / static_cast<double>(pairs.size());
  }
  // A fixed sequence in [-1, 1).
  static double Jitter(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
  }
  // A block of single particles on a grid a little closer than a diameter, each with a velocity
  // from the same fixed sequence for every block.
  static std::vector<int32_t> JitteredBlock(double flags, double x0, double y0, int side, double speed) {
    std::vector<int32_t> out;
    uint32_t seed = 7;
    for (int row = 0; row < side; ++row) {
      for (int column = 0; column < side; ++column) {
        const double vx = speed * Jitter(seed);
        const double vy = speed * Jitter(seed);
        out.push_back(static_cast<int32_t>(
            Call("physics_particle_create",
                 {flags, x0 + column * 0.9 * kDiameter, y0 + row * 0.9 * kDiameter, vx, vy, 0xFF, 1.0, 0.0})));
      }
    }
    return out;
  }
};

TEST_F(PhysicsParticleBehaviourTest, SpringGroupsKeepTheirBondsAfterFallingAndAStrongerGroupKeepsThemCloser) {
  StartWorld(true, true);
  // Water, springs at the default strength and at twice it, and water made spring after it was
  // made (which makes no bonds): side by side, 10 metres above the floor.
  const int32_t water = Group(0, 0, -600, 80, 30, 30);
  const int32_t spring = Group(kSpring, 0, -200, 80, 30, 30);
  const int32_t strong = Group(kSpring, 0, 200, 80, 30, 30, 2.0);
  const int32_t later = Group(0, 0, 600, 80, 30, 30);
  for (int32_t i : Members(later)) Call("physics_particle_set_flags", {i, kSpring});
  std::vector<std::vector<Pair>> bonds;
  for (int32_t g : {water, spring, strong, later}) {
    bonds.push_back(Pairs(Members(g), kDiameter));
    ASSERT_GT(bonds.back().size(), 60u);
  }
  Step(240);
  for (int32_t g : {water, spring, strong, later})
    EXPECT_GT(P().GroupCentre(g).y / World().scale, 150.0) << "group " << g << " reached the floor";
  const double waterStrain = Strain(bonds[0]);
  const double springStrain = Strain(bonds[1]);
  const double strongStrain = Strain(bonds[2]);
  EXPECT_GT(waterStrain, 0.1);
  EXPECT_LT(springStrain, 0.1);
  EXPECT_LT(strongStrain, springStrain);
  EXPECT_GT(Strain(bonds[3]), 0.1);
}

TEST_F(PhysicsParticleBehaviourTest, BondsAndTrianglesFollowTheirParticlesWhenIndicesChange) {
  StartWorld(false, false);
  const int32_t before = Group(0, 0, -300, 0, 20, 20);
  const int32_t spring = Group(kSpring, 0, 0, 0, 30, 30);
  const int32_t elastic = Group(kElastic, 0, 300, 0, 30, 30);
  const int32_t after = Group(0, 0, 600, 0, 20, 20);
  // The neighbours as places in their group, which keeps its order as its indices change.
  auto shape = [](int32_t g) {
    std::vector<Pair> pairs = Pairs(Members(g), 1.5 * kStride);
    for (Pair& p : pairs) p.a -= P().GroupFirst(g), p.b -= P().GroupFirst(g);
    return pairs;
  };
  auto strain = [](int32_t g, std::vector<Pair> pairs) {
    for (Pair& p : pairs) p.a += P().GroupFirst(g), p.b += P().GroupFirst(g);
    return Strain(pairs);
  };
  const std::vector<Pair> springShape = shape(spring);
  const std::vector<Pair> elasticShape = shape(elastic);
  // Deleting the first group's first particles moves every later index down; joining the last
  // group to the first moves the spring and elastic groups' particles up past it.
  Call("physics_particle_delete", {0.0});
  Call("physics_particle_delete", {1.0});
  Step(1);
  const int32_t springFirst = P().GroupFirst(spring);
  const int32_t moving = P().GroupCount(after);
  Call("physics_particle_group_join", {before, after});
  EXPECT_EQ(P().GroupFirst(spring), springFirst + moving);
  Step(60);
  EXPECT_LT(strain(spring, springShape), 0.02);
  EXPECT_LT(strain(elastic, elasticShape), 0.02);
}

TEST_F(PhysicsParticleBehaviourTest, AnElasticBlockStruckFromOneSideSpringsBackToItsShape) {
  StartWorld(false, false);
  const int32_t elastic = Group(kElastic, 0, 0, 0, 30, 30);
  const int32_t water = Group(0, 0, 0, 300, 30, 30);
  const std::vector<Pair> elasticShape = Pairs(Members(elastic), 1.5 * kStride);
  const std::vector<Pair> waterShape = Pairs(Members(water), 1.5 * kStride);
  // A water ball thrown at each from the left at 40 metres a second.
  Group(0, 0, -60, 0, 8, 8, 1.0, 400.0);
  Group(0, 0, -60, 300, 8, 8, 1.0, 400.0);
  double dent = 0.0;
  for (int i = 0; i < 20; ++i) {
    Step(1);
    dent = std::max(dent, Strain(elasticShape));
  }
  EXPECT_GT(dent, 0.02) << "the blow did not reach the block";
  Step(220);
  EXPECT_LT(Strain(elasticShape), 0.1);
  EXPECT_GT(Strain(waterShape), 0.1);
}

TEST_F(PhysicsParticleBehaviourTest, ViscousNeighboursLoseTheirRelativeSpeedFasterThanWater) {
  StartWorld(false, false);
  const std::vector<int32_t> water = JitteredBlock(0, -200, 0, 10, 20.0);
  const std::vector<int32_t> viscous = JitteredBlock(kViscous, 200, 0, 10, 20.0);
  // The mean relative speed of the pairs that are neighbours at the start.
  const std::vector<Pair> waterPairs = Pairs(water, kDiameter);
  const std::vector<Pair> viscousPairs = Pairs(viscous, kDiameter);
  auto relative = [](const std::vector<Pair>& pairs) {
    double sum = 0.0;
    for (const Pair& p : pairs) sum += (P().Velocity(p.b) - P().Velocity(p.a)).Length();
    return sum / static_cast<double>(pairs.size());
  };
  const double before = relative(waterPairs);
  EXPECT_NEAR(relative(viscousPairs), before, 1e-6);
  Step(10);
  const double waterAfter = relative(waterPairs);
  const double viscousAfter = relative(viscousPairs);
  EXPECT_LT(viscousAfter, 0.75 * waterAfter);
  EXPECT_LT(viscousAfter, 0.5 * before);
}

TEST_F(PhysicsParticleBehaviourTest, PouredPowderStandsInAHeapWhereWaterLiesFlat) {
  StartWorld(true, true);
  // Two spouts 60 metres apart drop a particle each every fourth step, a little to either side.
  uint32_t seed = 11;
  for (int k = 0; k < 200; ++k) {
    const double dx = 2.0 * Jitter(seed);
    Call("physics_particle_create", {0.0, -300 + dx, 150.0, 0.0, 0.0, 0xFF, 1.0, 1.0});
    Call("physics_particle_create", {kPowder, 300 + dx, 150.0, 0.0, 0.0, 0xFF, 1.0, 2.0});
    Step(4);
  }
  Step(300);
  // Height above the floor and the half width holding nine tenths of the heap.
  auto measure = [](int32_t category, double centre, double* height, double* halfWidth) {
    std::vector<double> across;
    double top = 200.0;
    for (int32_t i = 0; i < P().Count(); ++i) {
      if (P().Category(i) != category) continue;
      top = std::min(top, At(i).y);
      across.push_back(std::fabs(At(i).x - centre));
    }
    std::sort(across.begin(), across.end());
    *height = 200.0 - top;
    *halfWidth = across[across.size() * 9 / 10];
  };
  double waterHeight = 0, waterWidth = 0, powderHeight = 0, powderWidth = 0;
  measure(1, -300, &waterHeight, &waterWidth);
  measure(2, 300, &powderHeight, &powderWidth);
  EXPECT_GT(powderHeight, 1.3 * waterHeight);
  EXPECT_LT(powderWidth, 0.75 * waterWidth);
  EXPECT_GT(powderHeight / powderWidth, 2.0 * (waterHeight / waterWidth));
}

// Clusters of the particles (joined where closer than a diameter): how many, and the mean ratio of
// the radius of gyration of those of three or more to a disc's of their area (a particle's area is
// a grid cell's).
void Clusters(const std::vector<int32_t>& block, int* count, double* roundness) {
  std::vector<int> label(block.size(), -1);
  int clusters = 0;
  double ratios = 0.0;
  int measured = 0;
  for (size_t s = 0; s < block.size(); ++s) {
    if (label[s] >= 0) continue;
    std::vector<size_t> members{s};
    label[s] = clusters;
    for (size_t k = 0; k < members.size(); ++k)
      for (size_t t = 0; t < block.size(); ++t)
        if (label[t] < 0 &&
            (P().Position(block[members[k]]) - P().Position(block[t])).Length() / World().scale < kDiameter) {
          label[t] = clusters;
          members.push_back(t);
        }
    ++clusters;
    if (members.size() < 3) continue;
    b2Vec2 centre(0, 0);
    for (size_t m : members) centre += P().Position(block[m]);
    centre *= 1.0f / static_cast<float>(members.size());
    double spread = 0.0;
    for (size_t m : members) spread += (P().Position(block[m]) - centre).LengthSquared();
    const double gyration = std::sqrt(spread / members.size()) / World().scale;
    const double discRadius = std::sqrt(members.size() * kStride * kStride / M_PI);
    ratios += gyration / (discRadius / std::sqrt(2.0));
    ++measured;
  }
  *count = clusters;
  *roundness = measured > 0 ? ratios / measured : 0.0;
}

TEST_F(PhysicsParticleBehaviourTest, TensileParticlesGatherIntoFewerRounderDropsThanWater) {
  StartWorld(false, false);
  const std::vector<int32_t> water = JitteredBlock(0, -300, 0, 12, 3.0);
  const std::vector<int32_t> tensile = JitteredBlock(kTensile, 300, 0, 12, 3.0);
  Step(300);
  int waterCount = 0, tensileCount = 0;
  double waterRound = 0, tensileRound = 0;
  Clusters(water, &waterCount, &waterRound);
  Clusters(tensile, &tensileCount, &tensileRound);
  EXPECT_LT(tensileCount, waterCount);
  EXPECT_LT(tensileRound, waterRound);
}

TEST_F(PhysicsParticleBehaviourTest, ParticlesPouredOntoASolidGroupStayOutsideIt) {
  StartWorld(true, true);
  const int32_t plain = Group(0, 0, -300, 170, 60, 30);
  const int32_t solid = Group(0, kSolidGroup, 300, 170, 60, 30);
  uint32_t seed = 5;
  for (int k = 0; k < 150; ++k) {
    const double dx = 20.0 * Jitter(seed);
    Call("physics_particle_create", {0.0, -300 + dx, 0.0, 0.0, 0.0, 0xFF, 1.0, 1.0});
    Call("physics_particle_create", {0.0, 300 + dx, 0.0, 0.0, 0.0, 0xFF, 1.0, 2.0});
    Step(3);
  }
  Step(200);
  // A poured particle is inside a group where the group's particles lie within two diameters of
  // it on every side (a quarter turn each).
  auto inside = [](int32_t group, int32_t category) {
    int n = 0;
    for (int32_t i = 0; i < P().Count(); ++i) {
      if (P().Category(i) != category) continue;
      bool sides[4] = {false, false, false, false};
      for (int32_t k : Members(group)) {
        const double dx = At(k).x - At(i).x, dy = At(k).y - At(i).y;
        if (std::hypot(dx, dy) >= 2.0 * kDiameter) continue;
        sides[std::fabs(dx) > std::fabs(dy) ? (dx > 0 ? 0 : 1) : (dy > 0 ? 2 : 3)] = true;
      }
      n += sides[0] && sides[1] && sides[2] && sides[3];
    }
    return n;
  };
  EXPECT_GT(inside(plain, 1), 2);
  EXPECT_EQ(inside(solid, 2), 0);
}

// A grain lying on the floor gets no gravity while it lies there; its mark must stay with it as
// indices change and go when it stops being powder, or some other particle hangs in the air.
TEST_F(PhysicsParticleBehaviourTest, OnlyAGrainThatLiesOnTheFloorGoesWithoutGravity) {
  struct Case {
    const char* name;
    // Acts once the grains lie on the floor; the particles that must then move (by category), and
    // which way: 1 down, -1 up (the world's gravity turned over).
    std::function<void()> act;
    int32_t category;
    double way;
  };
  const std::vector<Case> cases = {
      {"water made in mid-air after a grain's deletion",
       [] {
         Call("physics_particle_delete", {0.0});
         Call("physics_particle_create", {0.0, 500.0, 20.0, 0.0, 0.0, 0xFF, 1.0, 1.0});
       },
       1, 1.0},
      {"water made in mid-air, then joined by the grains' group",
       [] {
         Call("physics_particle_group_begin", {0.0, 0.0, 500.0, 20.0, 0.0, 0.0, 0.0, 0.0, 0xFF, 1.0, 1.0, 1.0});
         Call("physics_particle_group_circle", {2.0, 0.0});  // one particle
         const auto water = static_cast<int32_t>(Call("physics_particle_group_end", {}));
         Call("physics_particle_group_join", {water, 0.0});
       },
       1, 1.0},
      {"grains made water, gravity turned over",
       [] {
         for (int32_t i = 0; i < P().Count(); ++i) Call("physics_particle_set_flags", {i, 0.0});
         World().SetGravity(0.0f, -10.0f);
       },
       2, -1.0},
      {"a category of grains made water, gravity turned over",
       [] {
         Call("physics_particle_set_category_flags", {2.0, 0.0});
         World().SetGravity(0.0f, -10.0f);
       },
       2, -1.0},
  };
  // A grain on the floor is marked every other step (marked, it does not move, so the next step
  // finds it touching nothing): each case is tried after an even and an odd number of steps.
  for (const Case& c : cases) {
    for (const int settle : {120, 121}) {
      SCOPED_TRACE(testing::Message() << c.name << ", after " << settle << " steps");
      StartWorld(true, true);
      // One row of grains, every one of them on the floor once they have fallen.
      Call("physics_particle_group_begin", {kPowder, 0.0, 0.0, 170.0, 0.0, 0.0, 0.0, 0.0, 0xFF, 1.0, 1.0, 2.0});
      Call("physics_particle_group_box", {20.0, 2.0, 0.0});
      ASSERT_EQ(Call("physics_particle_group_end", {}), 0);
      Step(settle);
      c.act();
      Step(1);  // the deletion and the join take their indices here
      std::vector<std::pair<int32_t, double>> before;
      for (int32_t i = 0; i < P().Count(); ++i)
        if (P().Category(i) == c.category) before.emplace_back(i, At(i).y);
      ASSERT_FALSE(before.empty());
      Step(30);
      for (const auto& [i, y] : before) EXPECT_GT(c.way * (At(i).y - y), 5.0) << "particle " << i << " at " << y;
    }
  }
}

}  // namespace
