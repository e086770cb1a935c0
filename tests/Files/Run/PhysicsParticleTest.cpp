// Physics particles: indices that change only at the next step, groups filling their shapes and
// their slot table, export into buffers, region deletion, motion under gravity and against
// fixtures, and the rows without a world or with hostile input.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Physics/Particles/PhysicsParticles.h"
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Run/Run.h"
#include "RunWorld.h"
#include "Support/BuiltinCall.h"

namespace {

using run_world::Obj;
using run_world::Placed;
using run_world::Room;

// Replaces the engine's reporter during a test and keeps each shown report in texts, so the tests
// can check the wording of an error.
class ParticleReports : public IErrorReporter {
 public:
  // The text passes through unaltered, which lets a test compare a whole report; null becomes an
  // empty string because a std::string must not be built from null.
  std::string ComposeReport(const char* text, bool) override { return text != nullptr ? text : ""; }
  void Show(const char* report, bool) override { texts.emplace_back(report); }
  bool EndGameInsteadOfProcess() override { return true; }
  std::vector<std::string> texts;
};

class PhysicsParticleTest : public run_world::RunWorld {
 protected:
  // The physics functions are registered only when the table lacks physics_world_create, so the
  // tests of one program share a single registration.
  void SetUp() override {
    RunWorld::SetUp();
    int id = -1;
    if (!Code_Function_Find("physics_world_create", &id)) InitPhysicsFunctions();
    m_previous = Error_SetReporter(&m_reports);
  }
  // m_reports is a member of the fixture, so the engine must have its former reporter back before
  // the fixture dies. It stays in place while the base ends the game, so a report raised by that
  // teardown still has a living receiver.
  void TearDown() override {
    RunWorld::TearDown();
    Buffer_DeleteAll();
    Error_SetReporter(m_previous);
    Error_Reset();
  }
  // Finds the built-in by name and runs it by id. A result that is not a real comes back as NaN,
  // which equals nothing, so a comparison with an expected number fails.
  static double Call(const char* name, std::initializer_list<builtin_test::Arg> args) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    const builtin_test::CValue result = Builtin_CallId(id, args, nullptr);
    return result.Kind() == VALUE_REAL ? result.Real() : NAN;
  }
  // A room with a world at scale 0.1, gravity (0, 10) and speed 60; optionally a static box
  // instance of the half size at (x, y).
  void StartWorld(bool withFloor = false, double floorX = 0, double floorY = 0, double floorHalf = 0) {
    // The instance is of object 0, the o_floor loaded below, and its id 100001 is the one the
    // fixture is bound to later. Both arms of the conditional must have the same vector type.
    DataWriter::RoomRecord r = Room("rm_particles", withFloor ? std::vector{Placed(0, 100001, floorX, floorY)}
                                                              : std::vector<DataWriter::RoomInstanceRecord>{});
    r.physicsWorld = true;
    // One pixel is 0.1 m. The built-ins take and return pixels while P() answers in metres, so
    // pixel 30 reads as 3.0 through P().Position.
    r.pixelsToMetres = 0.1f;
    r.speed = 60;
    Load({Obj("o_floor")}, {r});
    Run_GameStart();
    // World() dereferences this pointer without a check, so every helper built on it needs the
    // game start to have made the world.
    ASSERT_NE(g_RunRoom->m_physicsWorld, nullptr);
    World().updateSpeed = 60;
    World().SetGravity(0.0f, 10.0f);
    if (withFloor) {
      const auto f = static_cast<int32_t>(Call("physics_fixture_create", {}));
      Call("physics_fixture_set_box_shape", {f, floorHalf, floorHalf});
      Call("physics_fixture_set_density", {f, 0.0});
      Call("physics_fixture_bind", {f, 100001});
      // The room starts with no other body, so a count of 1 shows that the bind gave the floor
      // instance its body.
      ASSERT_EQ(World().Library().GetBodyCount(), 1);
    }
  }
  static CPhysicsWorld& World() { return *g_RunRoom->m_physicsWorld; }
  static CPhysicsParticles& P() { return World().Particles(); }
  // Advances the physics world alone, not the game's step, so no object events run in between.
  // Each round is a sixtieth of a second.
  static void Step(int n = 1) {
    for (int i = 0; i < n; ++i) World().Update(60, false);
  }
  // The arguments run flags, x, y, x and y velocity, colour, alpha, category. The result is the
  // new particle's index, or -1 when the limit refuses it.
  static double Create(double x, double y, double flags = 0, double category = 0) {
    return Call("physics_particle_create", {flags, x, y, 0.0, 0.0, 0xFF, 1.0, category});
  }
  // Begin opens a definition, the box gives it a shape, and end makes the particles and answers
  // the group's slot. The size is half a side in pixels: half 10 at x 100 covers 90 to 110.
  static double BoxGroup(double x, double y, double half, double groupFlags = 0, double category = 0) {
    Call("physics_particle_group_begin", {0.0, groupFlags, x, y, 0.0, 0.0, 0.0, 0.0, 0xFF, 1.0, 1.0, category});
    Call("physics_particle_group_box", {half, half, 0.0});
    return Call("physics_particle_group_end", {});
  }
  // Looks through the whole list, so a match shows that the text was reported at some time in the
  // test, not by which call.
  bool Reported(const std::string& text) const {
    for (const std::string& t : m_reports.texts)
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
  // The particles' exported positions in pixels.
  static std::vector<std::pair<float, float>> Positions() {
    // Mask 2 exports positions alone, two 4-byte floats, so particle i starts at byte 8 * i. The
    // buffer begins with one byte and grows during the export, which is why its data pointer is
    // read only afterwards.
    const int32_t b = Buffer_Create(1, 1, 1);
    Call("physics_particle_get_data", {b, 2.0});
    IBuffer* buffer = Buffer_Get(b);
    std::vector<std::pair<float, float>> out;
    for (int32_t i = 0; i < P().Count(); ++i) {
      float xy[2];
      std::memcpy(xy, buffer->GetData() + 8 * i, 8);
      out.emplace_back(xy[0], xy[1]);
    }
    Buffer_Delete(b);
    return out;
  }

  ParticleReports m_reports;

 private:
  IErrorReporter* m_previous = nullptr;
};

TEST_F(PhysicsParticleTest, IndicesChangeOnlyAtTheNextStepAndTheLimitRefusesCreates) {
  StartWorld();
  World().SetGravity(0.0f, 0.0f);
  EXPECT_EQ(Create(10, 10), 0);
  EXPECT_EQ(Create(20, 10), 1);
  // Category 7 labels this particle, so it can be recognised once its index has changed.
  EXPECT_EQ(Create(30, 10, 0, 7), 2);
  Call("physics_particle_delete", {1.0});
  EXPECT_EQ(Call("physics_particle_count", {}), 3);
  // The deletion only marked particle 1. The step removes it and closes the gap, which moves the
  // old index 2 down to 1.
  Step();
  EXPECT_EQ(Call("physics_particle_count", {}), 2);
  EXPECT_EQ(P().Category(1), 7);  // the old particle 2
  EXPECT_NEAR(P().Position(1).x, 3.0f, 1e-5f);

  // Out-of-range indices never reach the arrays.
  for (double bad : {-1.0, 2.0, 2147483647.0, 1e12, double(NAN)}) {
    // With two particles, 2 is the first index past the end; 1e12 does not fit 32 bits and NaN has
    // no integer value. Flag 8 would show in the checks below if it landed on a particle.
    Call("physics_particle_set_flags", {bad, 8.0});
    Call("physics_particle_delete", {bad});
  }
  EXPECT_EQ(P().Flags(0), 0u);
  EXPECT_EQ(P().Flags(1), 0u);
  // A wrongly accepted deletion would only show in the count after a step.
  Step();
  EXPECT_EQ(P().Count(), 2);
  // Category 0 addresses every particle, so particle 1 is changed too although its category is 7.
  Call("physics_particle_set_category_flags", {0.0, 16.0});
  EXPECT_EQ(P().Flags(0), 16u);
  EXPECT_EQ(P().Flags(1), 16u);
  Call("physics_particle_set_category_flags", {7.0, 32.0});
  EXPECT_EQ(P().Flags(0), 16u);
  // The new flags replace the old ones: 32, not 16 + 32 = 48.
  EXPECT_EQ(P().Flags(1), 32u);

  // A limit below the count keeps the particles and refuses new ones.
  Call("physics_particle_set_max_count", {1.0});
  EXPECT_EQ(Create(0, 0), -1);
  EXPECT_EQ(P().Count(), 2);
  // A limit of 0 means no limit, so the third particle is accepted at index 2.
  Call("physics_particle_set_max_count", {0.0});
  EXPECT_EQ(Create(0, 0), 2);
  // Both refused values leave the settings as they were: the limit still reads 0 and the radius 5
  // pixels.
  Call("physics_particle_set_max_count", {-1.0});
  Call("physics_particle_set_radius", {NAN});
  EXPECT_EQ(Call("physics_particle_get_max_count", {}), 0);
  EXPECT_NEAR(Call("physics_particle_get_radius", {}), 5.0, 1e-5);
  EXPECT_TRUE(Reported("must not be negative"));
  EXPECT_TRUE(Reported("not a finite number"));
}

TEST_F(PhysicsParticleTest, ABoxGroupFillsAGridAndItsSlotsAreReused) {
  StartWorld();
  Call("physics_particle_set_radius", {5.0});
  EXPECT_EQ(BoxGroup(100, 100, 10), 0);
  EXPECT_EQ(Call("physics_particle_group_count", {0.0}), 9);
  // The radius of 5 px makes a diameter of 1 m, and the particles are spaced at three quarters of
  // it, 0.75 m. Each weighs 0.75 * 0.75 = 0.5625, and nine of them 5.0625.
  EXPECT_NEAR(Call("physics_particle_group_get_mass", {0.0}), 5.0625, 1e-5);
  EXPECT_NEAR(Call("physics_particle_group_get_centre_x", {0.0}), 100.0, 1e-3);
  EXPECT_NEAR(Call("physics_particle_group_get_centre_y", {0.0}), 100.0, 1e-3);
  const std::vector<std::pair<float, float>> at = Positions();
  const float grid[] = {92.5f, 100.0f, 107.5f};
  ASSERT_EQ(at.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    // Particles are made row by row from the smallest y, so i % 3 is the column and i / 3 the row.
    // Their spacing of 7.5 px is counted from the group's centre, not from the box's edge.
    EXPECT_NEAR(at[i].first, grid[i % 3], 1e-3) << i;
    EXPECT_NEAR(at[i].second, grid[i / 3], 1e-3) << i;
  }

  // Slots: 1 and 2 next, a freed 1 taken again; the table grows 1, 3, 6.
  EXPECT_EQ(P().GroupCapacity(), 1);
  EXPECT_EQ(BoxGroup(300, 100, 10), 1);
  EXPECT_EQ(P().GroupCapacity(), 3);
  EXPECT_EQ(BoxGroup(500, 100, 10), 2);
  // The slot is free at once, without a step, so the next group takes 1 and the table need not
  // grow. Only the fourth living group exceeds the capacity of 3.
  Call("physics_particle_group_delete", {1.0});
  EXPECT_EQ(BoxGroup(700, 100, 10), 1);
  EXPECT_EQ(BoxGroup(900, 100, 10), 3);
  EXPECT_EQ(P().GroupCapacity(), 6);
  // The step removes the nine particles of the deleted group. In order of creation, groups 0, 2, 1
  // and 3 then start at 0, 9, 18 and 27, so the join below leaves group 1 at 18.
  Step();

  // A join leaves "to" with both ranges in one and "from" free.
  Call("physics_particle_group_join", {0.0, 2.0});
  EXPECT_EQ(Call("physics_particle_group_count", {0.0}), 18);
  EXPECT_EQ(Call("physics_particle_group_count", {2.0}), 0);
  EXPECT_FALSE(P().GroupExists(2));
  EXPECT_EQ(P().GroupFirst(0), 0);
  EXPECT_EQ(P().GroupFirst(1), 18);

  // A group emptied by a region deletion answers 0 after the step and keeps its slot.
  Call("physics_particle_delete_region_circle", {700.0, 100.0, 30.0});
  // The circle covers the whole group around x 700, yet the count stays 9 because region deletion
  // also waits for the step.
  EXPECT_EQ(Call("physics_particle_group_count", {1.0}), 9);
  Step();
  EXPECT_EQ(Call("physics_particle_group_count", {1.0}), 0);
  EXPECT_EQ(Call("physics_particle_group_get_mass", {1.0}), 0);
  EXPECT_TRUE(P().GroupExists(1));
  // The new group gets 2, the slot freed by the join, and not 1, which the empty group still
  // holds.
  EXPECT_EQ(BoxGroup(0, 0, 10), 2);
  for (double bad : {-1.0, 1e9, double(NAN)}) EXPECT_EQ(Call("physics_particle_group_get_centre_x", {bad}), 0);
}

TEST_F(PhysicsParticleTest, GroupShapesCircleReuseZeroBoxAndNoShape) {
  StartWorld();
  Call("physics_particle_set_radius", {5.0});
  // No shape yet: nothing made, -1 and a report.
  Call("physics_particle_group_begin", {0.0, 0.0, 100.0, 100.0, 0.0, 0.0, 0.0, 0.0, 0xFF, 1.0, 1.0, 0.0});
  EXPECT_EQ(Call("physics_particle_group_end", {}), -1);
  EXPECT_EQ(P().Count(), 0);
  // The refused end left the definition open and took no slot: a shape can be added without
  // another begin, and the group gets slot 0.
  Call("physics_particle_group_circle", {20.0, 0.0});
  EXPECT_EQ(Call("physics_particle_group_end", {}), 0);
  // End keeps the definition, so calling it again makes a second group of the same shape.
  EXPECT_EQ(Call("physics_particle_group_end", {}), 1);
  EXPECT_GT(P().GroupCount(0), 0);
  EXPECT_EQ(P().GroupCount(0), P().GroupCount(1));
  // A box of size 0 has half size 1 px: one particle at the centre at this radius.
  Call("physics_particle_set_radius", {0.5});
  Call("physics_particle_group_box", {0.0, 0.0, 0.0});
  const double g = Call("physics_particle_group_end", {});
  // A radius of 0.5 px gives a spacing of 0.75 px. Offsets -0.75, 0 and 0.75 lie within the half
  // size of 1 px on both axes, which makes 3 * 3 particles.
  EXPECT_EQ(P().GroupCount(static_cast<int32_t>(g)), 9);
  // A polygon of two points fails the check and makes nothing.
  Call("physics_particle_group_polygon", {0.0});
  Call("physics_particle_group_add_point", {0.0, 0.0, 0.0});
  Call("physics_particle_group_add_point", {50.0, 0.0, 0.0});
  const int32_t before = P().Count();
  EXPECT_EQ(Call("physics_particle_group_end", {}), -1);
  EXPECT_EQ(P().Count(), before);
}

TEST_F(PhysicsParticleTest, ExportWritesTheChosenFieldsAndKeepsThePosition) {
  StartWorld();
  const int32_t b = Buffer_Create(4, 1, 1);
  const int used = Buffer_Get(b)->GetUsedSize();
  // Mask 31 asks for all five fields: flags 1, position 2, velocity 4, colour 8, category 16. The
  // result is -1 for a successful export as well, so only the buffer shows what happened.
  EXPECT_EQ(Call("physics_particle_get_data", {b, 31.0}), -1);
  EXPECT_EQ(Buffer_Get(b)->GetUsedSize(), used);  // no particles: nothing written
  Call("physics_particle_create", {5.0, 10.0, 20.0, 30.0, -40.0, 0x332211, 0.5, 9.0});
  Create(50, 60, 0, 3);
  EXPECT_EQ(Call("physics_particle_get_data", {b, 2.0 + 16.0}), -1);
  IBuffer* buffer = Buffer_Get(b);
  // The export leaves the buffer's position at 0, so the next one writes over the same bytes and
  // can be read from the start again.
  EXPECT_EQ(buffer->GetPosition(), 0);
  ASSERT_GE(buffer->GetSize(), 24);
  float f[2];
  int32_t cat = 0;
  // Position and category make a record of 8 + 4 = 12 bytes. Particle 1 therefore starts at byte
  // 12, with its category at 20, and the two records end at 24.
  std::memcpy(f, buffer->GetData() + 12, 8);
  std::memcpy(&cat, buffer->GetData() + 20, 4);
  EXPECT_FLOAT_EQ(f[0], 50.0f);
  EXPECT_FLOAT_EQ(f[1], 60.0f);
  EXPECT_EQ(cat, 3);

  EXPECT_EQ(Call("physics_particle_get_data_particle", {0.0, b, 31.0}), -1);
  uint32_t flags = 0, colour = 0;
  float xyv[4];
  // The full record is 28 bytes: flags at 0, position at 4, velocity at 12, colour at 20, category
  // at 24. No step has run since the creation, so gravity has not touched the velocity.
  std::memcpy(&flags, buffer->GetData(), 4);
  std::memcpy(xyv, buffer->GetData() + 4, 16);
  std::memcpy(&colour, buffer->GetData() + 20, 4);
  std::memcpy(&cat, buffer->GetData() + 24, 4);
  EXPECT_EQ(flags, 5u);
  EXPECT_FLOAT_EQ(xyv[0], 10.0f);
  EXPECT_FLOAT_EQ(xyv[1], 20.0f);
  EXPECT_NEAR(xyv[2], 30.0f, 1e-4);
  EXPECT_NEAR(xyv[3], -40.0f, 1e-4);
  // Alpha 0.5 becomes 127, or 0x7F, in the top byte, and red and blue change places: 0x332211 is
  // exported as 0x112233.
  EXPECT_EQ(colour, 0x7F112233u);
  EXPECT_EQ(cat, 9);

  // A bad range writes nothing; a missing buffer is reported.
  std::memset(buffer->GetData(), 0xAB, 4);
  // Index 2 is one past the last particle and no group was ever made, so the marker byte must
  // survive both calls.
  Call("physics_particle_get_data_particle", {2.0, b, 31.0});
  Call("physics_particle_group_get_data", {0.0, b, 31.0});
  EXPECT_EQ(buffer->GetData()[0], 0xAB);
  EXPECT_EQ(Call("physics_particle_get_data", {99.0, 2.0}), -1);
  EXPECT_TRUE(Reported("Illegal Buffer Index"));
}

TEST_F(PhysicsParticleTest, RegionsDeleteExactlyTheParticlesInside) {
  StartWorld();
  World().SetGravity(0.0f, 0.0f);
  Call("physics_particle_set_radius", {1.0});  // far apart: no pushes
  for (int x = 0; x < 10; ++x) Create(10 + 20 * x, 100);
  // The particles stand at x 10, 30, up to 190. The circle ends at 25, short of 30, and the box
  // covers 55 to 85.
  Call("physics_particle_delete_region_circle", {10.0, 100.0, 15.0});    // x 10
  Call("physics_particle_delete_region_box", {70.0, 100.0, 15.0, 5.0});  // x 70 (and not 50, 90)
  const int32_t list = DsList_Create();
  for (int v : {120, 90, 160, 90, 160, 110, 120, 110}) DsList_AddInt64(list, v);  // x 130, 150
  Call("physics_particle_delete_region_poly", {list});
  // Two points, or none, enclose no area: these lists delete nothing, and the unknown list 9999 is
  // reported.
  const int32_t two = DsList_Create();
  for (int v : {0, 0, 300, 0}) DsList_AddInt64(two, v);
  Call("physics_particle_delete_region_poly", {two});
  Call("physics_particle_delete_region_poly", {DsList_Create()});
  Call("physics_particle_delete_region_poly", {9999.0});
  EXPECT_TRUE(Reported("Data structure with index does not exist."));
  EXPECT_EQ(P().Count(), 10);
  Step();
  std::vector<float> xs;
  // Rounding removes the small error of the conversion between metres and pixels, as the lists are
  // compared exactly.
  for (const auto& p : Positions()) xs.push_back(std::round(p.first));
  EXPECT_EQ(xs, (std::vector<float>{30, 50, 90, 110, 170, 190}));
}

TEST_F(PhysicsParticleTest, ALoneParticleFallsExactlyAndAWallParticleStays) {
  StartWorld();
  Create(100, 0);
  // Flag 4 makes the wall particle. It stands 400 px from the other, so neither can push the
  // other.
  Create(500, 0, 4);
  Step(60);
  const int32_t b = Buffer_Create(1, 1, 1);
  Call("physics_particle_get_data", {b, 4.0});
  float v[2];
  std::memcpy(v, Buffer_Get(b)->GetData(), 8);
  EXPECT_NEAR(v[1], 100.0, 100.0 * 1e-4);
  // Velocity grows before the position moves, so step k falls k * 10 / 3600 m. The sum of 1 to 60
  // is 1830, giving 5.083 m or 50.83 px, slightly more than the 50 px of continuous motion.
  const double fallen = (10.0 / 3600.0) * 1830.0 / 0.1;
  const auto at = Positions();
  EXPECT_NEAR(at[0].second, fallen, fallen * 1e-4);
  EXPECT_EQ(at[1].first, 500.0f);
  EXPECT_EQ(at[1].second, 0.0f);
}

TEST_F(PhysicsParticleTest, PouredParticlesRestOnAStaticBoxAndARigidGroupKeepsItsShape) {
  StartWorld(true, 200, 1200, 1000);  // top at y = 200, wide enough to hold the spread
  Call("physics_particle_set_radius", {5.0});
  // Ten rows of twenty, x 150 to 245 and y 100 up to 28. Neighbours stand 5 px apart with a
  // diameter of 10, so they push each other apart from the start.
  for (int i = 0; i < 200; ++i) Create(150 + (i % 20) * 5, 100 - (i / 20) * 8.0);
  Step(300);
  const auto at = Positions();
  ASSERT_EQ(at.size(), 200u);
  const int32_t b = Buffer_Create(1, 1, 1);
  Call("physics_particle_get_data", {b, 4.0});
  for (size_t i = 0; i < at.size(); ++i) {
    EXPECT_LT(at[i].second, 200.0f) << i;
    float v[2];
    std::memcpy(v, Buffer_Get(b)->GetData() + 8 * i, 8);
    // The export is in pixels per second; divided by 60, this asks for less than one pixel of
    // movement a step.
    EXPECT_LT(std::hypot(v[0], v[1]) / 60.0, 1.0) << i;
  }

  // Group flag 2 makes the group rigid. It starts well above the poured particles and falls onto
  // them.
  const double g = BoxGroup(200, -100, 16, 2);
  // The range is read once and used again after the steps, which holds because no particle is
  // deleted and no group joined in between.
  const int32_t first = P().GroupFirst(static_cast<int32_t>(g));
  const int32_t n = P().GroupCount(static_cast<int32_t>(g));
  // Distances between all pairs stay the same when the group moves or turns and change when it
  // deforms, so they test the shape alone.
  auto distances = [&] {
    std::vector<float> d;
    for (int32_t i = first; i < first + n; ++i)
      for (int32_t j = i + 1; j < first + n; ++j) d.push_back(b2Distance(P().Position(i), P().Position(j)));
    return d;
  };
  const std::vector<float> before = distances();
  Step(300);
  const std::vector<float> after = distances();
  for (size_t k = 0; k < before.size(); ++k) EXPECT_NEAR(after[k], before[k], before[k] * 0.01) << k;
  // The first particle began near y -11.5 m, so passing -5 m shows that the shape was kept during
  // a real fall.
  EXPECT_GT(P().Position(first).y, -5.0f);  // it fell
}

TEST_F(PhysicsParticleTest, WithoutAWorldEachRowReportsItsOwnTextAndResultsAreMinusOne) {
  Load({Obj("o_floor")}, {Room("rm_plain", {})});
  Run_GameStart();
  ASSERT_EQ(g_RunRoom->m_physicsWorld, nullptr);
  // The prefix is the text a row really reports, and for several rows it names a different
  // function. The result flag is false for rows whose return value is not checked.
  const struct {
    const char* row;
    std::initializer_list<builtin_test::Arg> args;
    const char* prefix;
    bool result;
  } cases[] = {
      {"physics_particle_create", {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0}, "physics_particle_create()", true},
      {"physics_particle_set_flags", {0.0, 0.0}, "physics_particle_group_delete()", false},
      {"physics_particle_count", {}, "physics_particle_count()", true},
      {"physics_particle_get_data", {0.0, 2.0}, "physics_particle_data()", true},
      {"physics_particle_group_get_ang_vel", {0.0}, "physics_particle_group_get_x()", true},
      {"physics_particle_get_group_flags", {0.0}, "physics_particle_create()", true},
      {"physics_particle_get_radius", {}, "physics_particle_radius()", true},
      {"physics_particle_set_density", {1.0}, "physics_particle_set_radius()", false},
  };
  for (const auto& c : cases) {
    // Cleared for each row, so the count of 1 below belongs to this call alone.
    m_reports.texts.clear();
    const double r = Call(c.row, c.args);
    ASSERT_EQ(m_reports.texts.size(), 1u) << c.row;
    EXPECT_EQ(m_reports.texts[0],
              std::string(c.prefix) + " The current room does not have a physics world representation")
        << c.row;
    if (c.result) EXPECT_EQ(r, -1) << c.row;
  }
}

}  // namespace
