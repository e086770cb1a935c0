// Physics particles: indices that change only at the next step, groups filling their shapes and
// their slot table, export into buffers, region deletion, motion under gravity and against
// fixtures, the rows without a world or with hostile input, and drawing: with a sprite frame on
// the recording device and on OpenGL, and in the world's debug view.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/RoomWorldFixture.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Physics/Particles/PhysicsParticles.h"
#include "Files/Physics/Physics.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunWorldFixture.h"
#include "Support/BuiltinCall.h"
#include "Support/OpenGLFixture.h"
#include "Support/RecordingGraphics.h"

namespace {

using room_world::Block;
using room_world::Solid;
using run_world::Obj;
using run_world::Placed;
using run_world::Room;

class ParticleReports : public IErrorReporter {
 public:
  std::string ComposeReport(const char* text, bool) override { return text != nullptr ? text : ""; }
  void Show(const char* report, bool) override { texts.emplace_back(report); }
  bool EndGameInsteadOfProcess() override { return true; }
  std::vector<std::string> texts;
};

class PhysicsParticleTest : public room_world::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    int id = -1;
    if (!Code_Function_Find("physics_world_create", &id)) InitPhysicsFunctions();
    m_previous = Error_SetReporter(&m_reports);
  }
  void TearDown() override {
    // The page textures go while their device is still there.
    RoomWorld::TearDown();
    Buffer_DeleteAll();
    Error_SetReporter(m_previous);
    Error_Reset();
    m_recording.reset();
    m_gl.Stop();
  }
  static double Call(const char* name, std::initializer_list<builtin_test::Arg> args) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    const builtin_test::CValue result = Builtin_CallId(id, args, nullptr);
    return result.Kind() == VALUE_REAL ? result.Real() : NAN;
  }
  // A room with a world at scale 0.1, gravity (0, 10) and speed 60; optionally a static box
  // instance of the half size at (x, y).
  // With blocks and sprites, the sprites are read onto a page of the blocks (a device must exist).
  void StartWorld(bool withFloor = false, double floorX = 0, double floorY = 0, double floorHalf = 0,
                  const std::vector<Block>& blocks = {}, const std::vector<DataWriter::SpriteRecord>& sprites = {}) {
    DataWriter::RoomRecord r = Room("rm_particles", withFloor ? std::vector{Placed(0, 100001, floorX, floorY)}
                                                              : std::vector<DataWriter::RoomInstanceRecord>{});
    r.physicsWorld = true;
    r.pixelsToMetres = 0.1f;
    r.speed = 60;
    if (sprites.empty())
      Load({Obj("o_floor")}, {r});
    else
      LoadWithImages({Obj("o_floor")}, {r}, blocks, sprites, {});
    Run_GameStart();
    ASSERT_NE(g_RunRoom->m_physicsWorld, nullptr);
    World().updateSpeed = 60;
    World().SetGravity(0.0f, 10.0f);
    if (withFloor) {
      const auto f = static_cast<int32_t>(Call("physics_fixture_create", {}));
      Call("physics_fixture_set_box_shape", {f, floorHalf, floorHalf});
      Call("physics_fixture_set_density", {f, 0.0});
      Call("physics_fixture_bind", {f, 100001});
      ASSERT_EQ(World().Library().GetBodyCount(), 1);
    }
  }
  static CPhysicsWorld& World() { return *g_RunRoom->m_physicsWorld; }
  static CPhysicsParticles& P() { return World().Particles(); }
  static void Step(int n = 1) {
    for (int i = 0; i < n; ++i) World().Update(60, false);
  }
  static double Create(double x, double y, double flags = 0, double category = 0) {
    return Call("physics_particle_create", {flags, x, y, 0.0, 0.0, 0xFF, 1.0, category});
  }
  static double BoxGroup(double x, double y, double half, double groupFlags = 0, double category = 0) {
    Call("physics_particle_group_begin", {0.0, groupFlags, x, y, 0.0, 0.0, 0.0, 0.0, 0xFF, 1.0, 1.0, category});
    Call("physics_particle_group_box", {half, half, 0.0});
    return Call("physics_particle_group_end", {});
  }
  bool Reported(const std::string& text) const {
    for (const std::string& t : m_reports.texts)
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
  // The particles' exported positions in pixels.
  static std::vector<std::pair<float, float>> Positions() {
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
  std::unique_ptr<CRecordingGraphics> m_recording;
  OpenGLFixture m_gl;

 private:
  IErrorReporter* m_previous = nullptr;
};

TEST_F(PhysicsParticleTest, IndicesChangeOnlyAtTheNextStepAndTheLimitRefusesCreates) {
  StartWorld();
  World().SetGravity(0.0f, 0.0f);
  EXPECT_EQ(Create(10, 10), 0);
  EXPECT_EQ(Create(20, 10), 1);
  EXPECT_EQ(Create(30, 10, 0, 7), 2);
  Call("physics_particle_delete", {1.0});
  EXPECT_EQ(Call("physics_particle_count", {}), 3);
  Step();
  EXPECT_EQ(Call("physics_particle_count", {}), 2);
  EXPECT_EQ(P().Category(1), 7);  // the old particle 2
  EXPECT_NEAR(P().Position(1).x, 3.0f, 1e-5f);

  // Out-of-range indices never reach the arrays.
  for (double bad : {-1.0, 2.0, 2147483647.0, 1e12, double(NAN)}) {
    Call("physics_particle_set_flags", {bad, 8.0});
    Call("physics_particle_delete", {bad});
  }
  EXPECT_EQ(P().Flags(0), 0u);
  EXPECT_EQ(P().Flags(1), 0u);
  Step();
  EXPECT_EQ(P().Count(), 2);
  Call("physics_particle_set_category_flags", {0.0, 16.0});
  EXPECT_EQ(P().Flags(0), 16u);
  EXPECT_EQ(P().Flags(1), 16u);
  Call("physics_particle_set_category_flags", {7.0, 32.0});
  EXPECT_EQ(P().Flags(0), 16u);
  EXPECT_EQ(P().Flags(1), 32u);

  // A limit below the count keeps the particles and refuses new ones.
  Call("physics_particle_set_max_count", {1.0});
  EXPECT_EQ(Create(0, 0), -1);
  EXPECT_EQ(P().Count(), 2);
  Call("physics_particle_set_max_count", {0.0});
  EXPECT_EQ(Create(0, 0), 2);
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
  EXPECT_NEAR(Call("physics_particle_group_get_mass", {0.0}), 5.0625, 1e-5);
  EXPECT_NEAR(Call("physics_particle_group_get_centre_x", {0.0}), 100.0, 1e-3);
  EXPECT_NEAR(Call("physics_particle_group_get_centre_y", {0.0}), 100.0, 1e-3);
  const std::vector<std::pair<float, float>> at = Positions();
  const float grid[] = {92.5f, 100.0f, 107.5f};
  ASSERT_EQ(at.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(at[i].first, grid[i % 3], 1e-3) << i;
    EXPECT_NEAR(at[i].second, grid[i / 3], 1e-3) << i;
  }

  // Slots: 1 and 2 next, a freed 1 taken again; the table grows 1, 3, 6.
  EXPECT_EQ(P().GroupCapacity(), 1);
  EXPECT_EQ(BoxGroup(300, 100, 10), 1);
  EXPECT_EQ(P().GroupCapacity(), 3);
  EXPECT_EQ(BoxGroup(500, 100, 10), 2);
  Call("physics_particle_group_delete", {1.0});
  EXPECT_EQ(BoxGroup(700, 100, 10), 1);
  EXPECT_EQ(BoxGroup(900, 100, 10), 3);
  EXPECT_EQ(P().GroupCapacity(), 6);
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
  EXPECT_EQ(Call("physics_particle_group_count", {1.0}), 9);
  Step();
  EXPECT_EQ(Call("physics_particle_group_count", {1.0}), 0);
  EXPECT_EQ(Call("physics_particle_group_get_mass", {1.0}), 0);
  EXPECT_TRUE(P().GroupExists(1));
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
  Call("physics_particle_group_circle", {20.0, 0.0});
  EXPECT_EQ(Call("physics_particle_group_end", {}), 0);
  EXPECT_EQ(Call("physics_particle_group_end", {}), 1);
  EXPECT_GT(P().GroupCount(0), 0);
  EXPECT_EQ(P().GroupCount(0), P().GroupCount(1));
  // A box of size 0 has half size 1 px: one particle at the centre at this radius.
  Call("physics_particle_set_radius", {0.5});
  Call("physics_particle_group_box", {0.0, 0.0, 0.0});
  const double g = Call("physics_particle_group_end", {});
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
  EXPECT_EQ(Call("physics_particle_get_data", {b, 31.0}), -1);
  EXPECT_EQ(Buffer_Get(b)->GetUsedSize(), used);  // no particles: nothing written
  Call("physics_particle_create", {5.0, 10.0, 20.0, 30.0, -40.0, 0x332211, 0.5, 9.0});
  Create(50, 60, 0, 3);
  EXPECT_EQ(Call("physics_particle_get_data", {b, 2.0 + 16.0}), -1);
  IBuffer* buffer = Buffer_Get(b);
  EXPECT_EQ(buffer->GetPosition(), 0);
  ASSERT_GE(buffer->GetSize(), 24);
  float f[2];
  int32_t cat = 0;
  std::memcpy(f, buffer->GetData() + 12, 8);
  std::memcpy(&cat, buffer->GetData() + 20, 4);
  EXPECT_FLOAT_EQ(f[0], 50.0f);
  EXPECT_FLOAT_EQ(f[1], 60.0f);
  EXPECT_EQ(cat, 3);

  EXPECT_EQ(Call("physics_particle_get_data_particle", {0.0, b, 31.0}), -1);
  uint32_t flags = 0, colour = 0;
  float xyv[4];
  std::memcpy(&flags, buffer->GetData(), 4);
  std::memcpy(xyv, buffer->GetData() + 4, 16);
  std::memcpy(&colour, buffer->GetData() + 20, 4);
  std::memcpy(&cat, buffer->GetData() + 24, 4);
  EXPECT_EQ(flags, 5u);
  EXPECT_FLOAT_EQ(xyv[0], 10.0f);
  EXPECT_FLOAT_EQ(xyv[1], 20.0f);
  EXPECT_NEAR(xyv[2], 30.0f, 1e-4);
  EXPECT_NEAR(xyv[3], -40.0f, 1e-4);
  EXPECT_EQ(colour, 0x7F112233u);
  EXPECT_EQ(cat, 9);

  // A bad range writes nothing; a missing buffer is reported.
  std::memset(buffer->GetData(), 0xAB, 4);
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
  Call("physics_particle_delete_region_circle", {10.0, 100.0, 15.0});    // x 10
  Call("physics_particle_delete_region_box", {70.0, 100.0, 15.0, 5.0});  // x 70 (and not 50, 90)
  const int32_t list = DsList_Create();
  for (int v : {120, 90, 160, 90, 160, 110, 120, 110}) DsList_AddInt64(list, v);  // x 130, 150
  Call("physics_particle_delete_region_poly", {list});
  const int32_t two = DsList_Create();
  for (int v : {0, 0, 300, 0}) DsList_AddInt64(two, v);
  Call("physics_particle_delete_region_poly", {two});
  Call("physics_particle_delete_region_poly", {DsList_Create()});
  Call("physics_particle_delete_region_poly", {9999.0});
  EXPECT_TRUE(Reported("Data structure with index does not exist."));
  EXPECT_EQ(P().Count(), 10);
  Step();
  std::vector<float> xs;
  for (const auto& p : Positions()) xs.push_back(std::round(p.first));
  EXPECT_EQ(xs, (std::vector<float>{30, 50, 90, 110, 170, 190}));
}

TEST_F(PhysicsParticleTest, ALoneParticleFallsExactlyAndAWallParticleStays) {
  StartWorld();
  Create(100, 0);
  Create(500, 0, 4);
  Step(60);
  const int32_t b = Buffer_Create(1, 1, 1);
  Call("physics_particle_get_data", {b, 4.0});
  float v[2];
  std::memcpy(v, Buffer_Get(b)->GetData(), 8);
  EXPECT_NEAR(v[1], 100.0, 100.0 * 1e-4);
  const double fallen = (10.0 / 3600.0) * 1830.0 / 0.1;
  const auto at = Positions();
  EXPECT_NEAR(at[0].second, fallen, fallen * 1e-4);
  EXPECT_EQ(at[1].first, 500.0f);
  EXPECT_EQ(at[1].second, 0.0f);
}

TEST_F(PhysicsParticleTest, PouredParticlesRestOnAStaticBoxAndARigidGroupKeepsItsShape) {
  StartWorld(true, 200, 1200, 1000);  // top at y = 200, wide enough to hold the spread
  Call("physics_particle_set_radius", {5.0});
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
    EXPECT_LT(std::hypot(v[0], v[1]) / 60.0, 1.0) << i;
  }

  const double g = BoxGroup(200, -100, 16, 2);
  const int32_t first = P().GroupFirst(static_cast<int32_t>(g));
  const int32_t n = P().GroupCount(static_cast<int32_t>(g));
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
  EXPECT_GT(P().Position(first).y, -5.0f);  // it fell
}

TEST_F(PhysicsParticleTest, WithoutAWorldEachRowReportsItsOwnTextAndResultsAreMinusOne) {
  Load({Obj("o_floor")}, {Room("rm_plain", {})});
  Run_GameStart();
  ASSERT_EQ(g_RunRoom->m_physicsWorld, nullptr);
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
    m_reports.texts.clear();
    const double r = Call(c.row, c.args);
    ASSERT_EQ(m_reports.texts.size(), 1u) << c.row;
    EXPECT_EQ(m_reports.texts[0],
              std::string(c.prefix) + " The current room does not have a physics world representation")
        << c.row;
    if (c.result) {
      EXPECT_EQ(r, -1) << c.row;
    }
  }
}

// ---- Drawing ----

// The textured vertices drawn since the last call.
std::vector<VertexColourUV> QuadVertices(CRecordingDevice& device) {
  GraphicsFlush();
  std::vector<VertexColourUV> out;
  for (const RecordedDraw& draw : device.Draws()) {
    if (draw.kind != PrimitiveKind::TriangleList || draw.stride != sizeof(VertexColourUV)) continue;
    const size_t at = out.size();
    out.resize(at + draw.vertexBytes.size() / sizeof(VertexColourUV));
    std::memcpy(static_cast<void*>(out.data() + at), draw.vertexBytes.data(), draw.vertexBytes.size());
  }
  device.ClearRecord();
  return out;
}

// One particle's six vertices: corners top-left, top-right, bottom-right (twice), bottom-left,
// top-left again, with their texture coordinates.
struct Corners {
  float x[4], y[4];
  float uL, vT, uR, vB;
};
void ExpectQuad(const VertexColourUV* v, const Corners& c, uint32_t colour, const char* what) {
  const int corner[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) {
    const int k = corner[i];
    EXPECT_NEAR(v[i].x, c.x[k], 1e-3) << what << " vertex " << i;
    EXPECT_NEAR(v[i].y, c.y[k], 1e-3) << what << " vertex " << i;
    EXPECT_FLOAT_EQ(v[i].u, k == 1 || k == 2 ? c.uR : c.uL) << what << " vertex " << i;
    EXPECT_FLOAT_EQ(v[i].v, k >= 2 ? c.vB : c.vT) << what << " vertex " << i;
    EXPECT_EQ(v[i].colour, colour) << what << " vertex " << i;
  }
}
Corners QuadBox(float x0, float y0, float x1, float y1, float uL, float vT, float uR, float vB) {
  return {{x0, x1, x1, x0}, {y0, y0, y1, y1}, uL, vT, uR, vB};
}

// A sprite of two frames on an 8 x 4 page, origin (1, 2): frame 0 the 4 x 4 block cropped at
// (3, 5), frame 1 the 4 x 2 block with a stored width of 0. Three particles: flags 0, 8 and 16,
// categories 0, 3 and 3.
TEST_F(PhysicsParticleTest, DrawingPlacesOneQuadAParticleBySelectionFrameAndCrop) {
  m_recording = std::make_unique<CRecordingGraphics>();
  ASSERT_NE(m_recording->Device(), nullptr);
  CRecordingDevice& device = *m_recording->Device();
  DataWriter::SpriteRecord dot = SpriteOn("spr_dot", 0, 4, 4);
  dot.frames = {0, 1};
  dot.masks.push_back(dot.masks[0]);
  dot.xOrigin = 1;
  dot.yOrigin = 2;
  StartWorld(false, 0, 0, 0, {Solid(4, 4, 0xFFFFFFFF), Solid(4, 2, 0xFFFFFFFF)}, {dot});
  const double sprite = Sprite_Find("spr_dot");
  CTexturePage* const crop = TexturePage_Entry(0);
  crop->targetX = 3;
  crop->targetY = 5;
  CTexturePage* const empty = TexturePage_Entry(1);
  empty->targetWidth = 0;
  Call("physics_particle_create", {0.0, 100.0, 50.0, 0.0, 0.0, 0x0000FF, 0.5, 0.0});
  Call("physics_particle_create", {8.0, 200.0, 60.0, 0.0, 0.0, 0x00FF00, 1.0, 3.0});
  Call("physics_particle_create", {16.0, 300.0, 70.0, 0.0, 0.0, 0xFF0000, 1.0, 3.0});
  QuadVertices(device);

  // Mask 0 draws only the particle whose flags are 0, in its own colour 0xAARRGGBB.
  const float uR = 0.5f;
  Call("physics_particle_draw", {0.0, 0.0, sprite, 0.0});
  std::vector<VertexColourUV> v = QuadVertices(device);
  ASSERT_EQ(v.size(), 6u);
  ExpectQuad(v.data(), QuadBox(102, 53, 106, 57, 0, 0, uR, 1), 0x7FFF0000u, "mask 0");
  // A mask bit selects its particles beside those of flags 0; a category only its own.
  Call("physics_particle_draw", {8.0, 0.0, sprite, 0.0});
  v = QuadVertices(device);
  ASSERT_EQ(v.size(), 12u);
  ExpectQuad(v.data() + 6, QuadBox(202, 63, 206, 67, 0, 0, uR, 1), 0xFF00FF00u, "mask 8");
  Call("physics_particle_draw", {24.0, 3.0, sprite, 0.0});
  v = QuadVertices(device);
  ASSERT_EQ(v.size(), 12u);
  ExpectQuad(v.data() + 6, QuadBox(302, 73, 306, 77, 0, 0, uR, 1), 0xFF0000FFu, "category 3");
  Call("physics_particle_draw", {0xFFFF, 7.0, sprite, 0.0});
  EXPECT_TRUE(QuadVertices(device).empty());

  // Frames are taken modulo the count, a negative one from the end; a stored width of 0 draws
  // one pixel wide and the shared entry keeps its 0.
  for (double frame : {1.0, 5.0, -1.0}) {
    Call("physics_particle_draw", {0.0, 0.0, sprite, frame});
    v = QuadVertices(device);
    ASSERT_EQ(v.size(), 6u) << frame;
    ExpectQuad(v.data(), QuadBox(99, 48, 100, 50, uR, 0, 1, 0.5f), 0x7FFF0000u, "frame 1");
  }
  EXPECT_EQ(empty->targetWidth, 0);
  Call("physics_particle_draw", {0.0, 0.0, sprite, -2.0});
  EXPECT_NEAR(QuadVertices(device).at(0).x, 102.0f, 1e-3);

  // _ext: offsets scaled, every vertex in the given colour with red and blue exchanged, alpha
  // held to 0..255; turned by 90 degrees an offset (dx, dy) becomes (dy, -dx).
  Call("physics_particle_draw_ext", {0.0, 0.0, sprite, 0.0, 2.0, 3.0, 0.0, 0x112233, 1.5});
  v = QuadVertices(device);
  ASSERT_EQ(v.size(), 6u);
  ExpectQuad(v.data(), QuadBox(104, 59, 112, 71, 0, 0, uR, 1), 0xFF332211u, "ext");
  Call("physics_particle_draw_ext", {0.0, 0.0, sprite, 0.0, 2.0, 3.0, 90.0, 0x112233, -0.5});
  v = QuadVertices(device);
  ASSERT_EQ(v.size(), 6u);
  ExpectQuad(v.data(), Corners{{109, 109, 121, 121}, {46, 38, 38, 46}, 0, 0, uR, 1}, 0x00332211u, "ext turned");

  // A missing sprite draws nothing; a non-finite scale is refused and reported.
  Call("physics_particle_draw", {0.0, 0.0, 99.0, 0.0});
  Call("physics_particle_draw_ext", {0.0, 0.0, sprite, 0.0, double(NAN), 1.0, 0.0, 0xFFFFFF, 1.0});
  EXPECT_TRUE(QuadVertices(device).empty());
  EXPECT_TRUE(Reported("not a finite number"));
}

// With the shapes flag the world's debug view draws one outlined circle of the particle radius
// around each particle, in its red, green and blue.
TEST_F(PhysicsParticleTest, TheDebugViewOutlinesEachParticleInItsColour) {
  m_recording = std::make_unique<CRecordingGraphics>();
  ASSERT_NE(m_recording->Device(), nullptr);
  CRecordingDevice& device = *m_recording->Device();
  GR_Draw_Init();
  StartWorld();
  Call("physics_particle_set_radius", {5.0});
  Call("physics_particle_create", {0.0, 100.0, 50.0, 0.0, 0.0, 0x0000FF, 0.25, 0.0});
  Call("physics_particle_create", {0.0, 200.0, 80.0, 0.0, 0.0, 0x00FF00, 1.0, 0.0});
  GR_Draw_SetAlpha(1.0f);
  GraphicsFlush();
  device.ClearRecord();
  Call("physics_world_draw_debug", {2.0});  // joints only: no particles
  GraphicsFlush();
  EXPECT_TRUE(device.Draws().empty());
  Call("physics_world_draw_debug", {1.0});
  GraphicsFlush();
  const float ox = PrimitivePixelOffset[0], oy = PrimitivePixelOffset[1];
  const struct {
    float x, y;
    uint32_t rgb;
  } want[] = {{100, 50, 0xFF0000}, {200, 80, 0x00FF00}};
  ASSERT_EQ(device.Draws().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const RecordedDraw& draw = device.Draws()[i];
    EXPECT_EQ(draw.kind, PrimitiveKind::LineStrip);
    std::vector<VertexColour> v(draw.vertexBytes.size() / sizeof(VertexColour));
    std::memcpy(static_cast<void*>(v.data()), draw.vertexBytes.data(), v.size() * sizeof(VertexColour));
    ASSERT_GT(v.size(), 4u);
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const VertexColour& p : v) {
      EXPECT_EQ(p.colour & 0xFFFFFFu, want[i].rgb) << i;
      left = std::min(left, p.x - ox);
      right = std::max(right, p.x - ox);
      top = std::min(top, p.y - oy);
      bottom = std::max(bottom, p.y - oy);
    }
    EXPECT_NEAR(left, want[i].x - 5, 0.05) << i;
    EXPECT_NEAR(right, want[i].x + 5, 0.05) << i;
    EXPECT_NEAR(top, want[i].y - 5, 0.05) << i;
    EXPECT_NEAR(bottom, want[i].y + 5, 0.05) << i;
  }
}

// A real run on OpenGL: a box group of nine particles drawn with a 4 x 4 white frame in red
// between Start_Frame and End_Frame reads back as exactly nine red 4 x 4 squares at the
// particles' positions on the clear colour.
TEST_F(PhysicsParticleTest, ParticlesDrawOnOpenGLAsNineExactSquares) {
  constexpr int kSide = 160;
  IDevice* const device = m_gl.Start();
  ASSERT_NE(device, nullptr);
  GR_Draw_Init();
  StartWorld(false, 0, 0, 0, {Solid(4, 4, 0xFFFFFFFF)}, {SpriteOn("spr_dot", 0, 4, 4)});
  Call("physics_particle_set_radius", {8.0});
  Call("physics_particle_group_begin", {0.0, 0.0, 100.0, 100.0, 0.0, 0.0, 0.0, 0.0, 0x0000FF, 1.0, 1.0, 0.0});
  Call("physics_particle_group_box", {16.0, 16.0, 0.0});
  ASSERT_EQ(Call("physics_particle_group_end", {}), 0);
  ASSERT_EQ(P().Count(), 9);

  std::vector<uint32_t> frame(kSide * kSide, 0);
  ASSERT_TRUE(Start_Frame());
  GR_Draw_Clear(0xFF402010u);
  GR_Draw_SetAlpha(1.0f);
  Call("physics_particle_draw", {0.0, 0.0, Sprite_Find("spr_dot"), 0.0});
  GraphicsFlush();
  ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kSide, kSide}, frame.data()),
            DeviceResult::Ok);
  End_Frame(false);

  const uint32_t clear = frame[0] & 0xFFFFFFu;
  EXPECT_NE(clear, 0xFF0000u);
  int wrong = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const auto inSquare = [](int p) { return (p >= 88 && p < 92) || (p >= 100 && p < 104) || (p >= 112 && p < 116); };
      const uint32_t want = inSquare(x) && inSquare(y) ? 0xFF0000u : clear;
      const uint32_t got = frame[static_cast<size_t>(y * kSide + x)] & 0xFFFFFFu;
      if (got != want && ++wrong <= 10) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
