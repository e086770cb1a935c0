// Joints and the debug view. A chain of 500 dynamic links joined by revolute joints hanging from
// a static body: 300 steps of CPhysicsWorld::Update against the same bodies and joints in a bare
// Box2D world stepped at the same dt and iterations (aim: under 10 % added). And the world's
// debug view of shapes and joints (physics_world_draw_debug(3)) of 1,000 bodies on the null
// device against the same primitive calls made directly (aim: 1.2x).
//
// Both sides of each comparison run in every round, taking turns in short spells, and are timed
// in the thread's processor time (the machine is shared); the figures are the medians of the
// rounds, with the lowest and highest. Each benchmark checks first that its floor does the same work:
// the bare chain ends every step where the engine's does, to the bit, and the direct view sends
// the device the same draws, byte for byte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "bench/BenchWorld.h"
#include "host/gpu/null/NullDevice.h"
#include "host/gpu/recording/RecordingDevice.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

constexpr int kLinks = 500;
constexpr int kSteps = 300;
constexpr int kStepsPerTurn = 10;
constexpr int kChainRounds = 7;
constexpr int kViewLinks = 999;  // and the anchor: 1,000 bodies, 999 joints
constexpr int kViewRounds = 31;
constexpr int kViewsPerRound = 10;
constexpr float kScale = 0.1f;
constexpr int32_t kSpeed = 60;

const CompiledFunctionEntry kFunctions[] = {
    {"ozl_Object_obj_link_Create_0", nullptr},
};

// obj_link (a dynamic 8 x 4 box) and obj_anchor (static). Neither has a collision event, so the
// engine's filter keeps every pair of them apart.
std::vector<DataWriter::ObjectRecord> Objects() {
  const int32_t sprite = Sprite_AddEmpty();
  CSprite* const data = Sprite_Data(sprite);
  data->width = 8;
  data->height = 4;
  data->bbox = {0, 0, 7, 3};
  data->frameCount = 1;
  DataWriter::ObjectRecord link;
  link.name = "obj_link";
  link.sprite = sprite;
  link.usesPhysics = true;
  link.density = 1.0f;
  link.points = {{0, 0}, {8, 0}, {8, 4}, {0, 4}};
  DataWriter::ObjectRecord anchor = link;
  anchor.name = "obj_anchor";
  anchor.density = 0.0f;
  return {link, anchor};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// Sets "<name>" (the median), "<name>_min" and "<name>_max", each times scale.
void ReportMedian(benchmark::State& state, const std::string& name, const std::vector<double>& values, double scale) {
  if (values.empty()) return;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  state.counters[name] = Median(values) * scale;
  state.counters[name + "_min"] = *low * scale;
  state.counters[name + "_max"] = *high * scale;
}

// Processor seconds of the calling thread that `count` calls of the work take.
template <typename Work>
double CpuSecondsOf(Work&& work, int count) {
  const int64_t start = bench::ThreadCpuNs();
  for (int i = 0; i < count; ++i) work();
  benchmark::ClobberMemory();
  return static_cast<double>(bench::ThreadCpuNs() - start) * 1e-9;
}

// One round of a comparison: `chunks` turns of `perChunk` calls of each side, the two sides
// taking turns to go first, so that both meet the same spells of the shared machine. Each side's
// time is the sum of its turns.
template <typename Engine, typename Floor>
void Round(int chunks, int perChunk, Engine&& engine, Floor&& floor, std::vector<double>* engineSeconds,
           std::vector<double>* floorSeconds) {
  double e = 0.0;
  double f = 0.0;
  for (int chunk = 0; chunk < chunks; ++chunk) {
    if (chunk % 2 == 0) {
      e += CpuSecondsOf(engine, perChunk);
      f += CpuSecondsOf(floor, perChunk);
    } else {
      f += CpuSecondsOf(floor, perChunk);
      e += CpuSecondsOf(engine, perChunk);
    }
  }
  engineSeconds->push_back(e);
  floorSeconds->push_back(f);
}

std::vector<double> Ratios(const std::vector<double>& engine, const std::vector<double>& floor) {
  std::vector<double> ratios;
  for (size_t i = 0; i < engine.size() && i < floor.size(); ++i) ratios.push_back(engine[i] / floor[i]);
  return ratios;
}

// The bodies and joints of a world (a chain of revolute joints) in a bare library world of their
// own, made in the same order (the library lists the newest first) so that both solve their
// islands alike.
std::unique_ptr<b2World> BareCopy(b2World& from) {
  auto bare = std::make_unique<b2World>(from.GetGravity());
  std::vector<b2Body*> bodies;
  for (b2Body* body = from.GetBodyList(); body != nullptr; body = body->GetNext()) bodies.push_back(body);
  std::reverse(bodies.begin(), bodies.end());
  std::vector<std::pair<b2Body*, b2Body*>> copies;
  for (b2Body* const body : bodies) {
    b2BodyDef def;
    def.type = body->GetType();
    def.position = body->GetPosition();
    def.angle = body->GetAngle();
    def.linearDamping = body->GetLinearDamping();
    def.angularDamping = body->GetAngularDamping();
    def.allowSleep = body->IsSleepingAllowed();
    def.awake = body->IsAwake();
    def.fixedRotation = body->IsFixedRotation();
    def.bullet = body->IsBullet();
    def.gravityScale = body->GetGravityScale();
    b2Body* const copy = bare->CreateBody(&def);
    std::vector<b2Fixture*> fixtures;
    for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
      fixtures.push_back(fixture);
    std::reverse(fixtures.begin(), fixtures.end());
    for (b2Fixture* const fixture : fixtures) {
      b2FixtureDef fixtureDef;
      fixtureDef.shape = fixture->GetShape();
      fixtureDef.density = fixture->GetDensity();
      fixtureDef.friction = fixture->GetFriction();
      fixtureDef.restitution = fixture->GetRestitution();
      fixtureDef.isSensor = fixture->IsSensor();
      fixtureDef.filter = fixture->GetFilterData();
      // The engine's filter keeps these objects apart (no collision event joins them): the
      // library's own filter does the same for fixtures of no category.
      fixtureDef.filter.categoryBits = 0;
      copy->CreateFixture(&fixtureDef);
    }
    copies.emplace_back(body, copy);
  }
  const auto copyOf = [&](b2Body* body) {
    for (const auto& [original, copy] : copies)
      if (original == body) return copy;
    return static_cast<b2Body*>(nullptr);
  };
  std::vector<b2Joint*> joints;
  for (b2Joint* joint = from.GetJointList(); joint != nullptr; joint = joint->GetNext()) joints.push_back(joint);
  std::reverse(joints.begin(), joints.end());
  for (b2Joint* const joint : joints) {
    auto* const revolute = static_cast<b2RevoluteJoint*>(joint);
    b2RevoluteJointDef def;
    def.bodyA = copyOf(joint->GetBodyA());
    def.bodyB = copyOf(joint->GetBodyB());
    def.localAnchorA = revolute->GetLocalAnchorA();
    def.localAnchorB = revolute->GetLocalAnchorB();
    def.referenceAngle = revolute->GetReferenceAngle();
    def.collideConnected = joint->GetCollideConnected();
    bare->CreateJoint(&def);
  }
  return bare;
}

// Whether every body of one world stands where the body made in the same place of the other
// does, to the bit.
bool SamePlaces(b2World& a, b2World& b) {
  if (a.GetBodyCount() != b.GetBodyCount()) return false;
  for (b2Body *p = a.GetBodyList(), *q = b.GetBodyList(); p != nullptr; p = p->GetNext(), q = q->GetNext()) {
    const b2Transform x = p->GetTransform();
    const b2Transform y = q->GetTransform();
    if (std::memcmp(&x, &y, sizeof x) != 0) return false;
  }
  return true;
}

class CChain : public bench::CObjectWorld {
 public:
  explicit CChain(int links) : CObjectWorld(Objects(), kFunctions, 0) {
    CPhysicsWorld* const world = new CPhysicsWorld(kScale, kSpeed);
    m_room.m_physicsWorld = world;
    CInstance* previous = m_room.CreateInstance(0, 0, 1);
    for (int i = 0; i < links; ++i) {
      CInstance* const link = m_room.CreateInstance(static_cast<float>(8 * (i + 1)), 0, 0);
      world->CreateRevoluteJoint(previous->m_physicsBody, link->m_physicsBody,
                                 b2Vec2(static_cast<float>(8 * i + 8) * kScale, 2.0f * kScale), 0, 0, false, 0, 0,
                                 false, false);
      previous = link;
    }
  }

  CPhysicsWorld& World() { return *m_room.m_physicsWorld; }
  void Engine() { World().Update(kSpeed, false); }

  // The world's debug view of shapes and joints, as physics_world_draw_debug(3) draws it.
  void View() { World().DebugDraw(3); }
  // The same primitive calls in the same order, each colour and pixel point worked out here
  // from the engine world's own bodies and joints: 2.4.1's view fills each polygon in its
  // body's colour, then draws each revolute joint as two anchor squares, the turned arm and
  // circle at anchor B, and the three lines from the bodies to the anchors.
  void Direct() {
    const float k = 1.0f / kScale;
    b2World& world = World().Library();
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext()) {
      const b2Transform& xf = body->GetTransform();
      const uint32_t colour = !body->IsEnabled()                    ? m_disabled
                              : body->GetType() == b2_staticBody    ? m_static
                              : body->GetType() == b2_kinematicBody ? m_kinematic
                              : !body->IsAwake()                    ? m_asleep
                                                                    : m_awake;
      for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        const auto* const polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
        b2Vec2 v[b2_maxPolygonVertices];
        for (int32 i = 0; i < polygon->m_count; ++i) v[i] = k * b2Mul(xf, polygon->m_vertices[i]);
        GR_Draw_SetColour(colour);
        for (int32 i = 1; i + 1 < polygon->m_count; ++i)
          GR_Draw_Triangle(v[0].x, v[0].y, v[i].x, v[i].y, v[i + 1].x, v[i + 1].y, false);
      }
    }
    for (b2Joint* joint = world.GetJointList(); joint != nullptr; joint = joint->GetNext()) {
      const auto* const revolute = static_cast<const b2RevoluteJoint*>(joint);
      const b2Transform& xfA = joint->GetBodyA()->GetTransform();
      const b2Transform& xfB = joint->GetBodyB()->GetTransform();
      const b2Vec2 a = b2Mul(xfA, revolute->GetLocalAnchorA());
      const b2Vec2 b = b2Mul(xfB, revolute->GetLocalAnchorB());
      const float angle = joint->GetBodyB()->GetAngle() - joint->GetBodyA()->GetAngle() - revolute->GetReferenceAngle();
      const b2Vec2 arm = b + 0.5f * b2Vec2(cosf(angle), sinf(angle));
      Square(k * a, m_anchorA);
      Square(k * b, m_anchorB);
      GR_Draw_SetColour(m_arm);
      GR_Draw_Line(b.x * k, b.y * k, arm.x * k, arm.y * k);
      GR_Draw_SetColour(m_arm);
      GR_Draw_Ellipse((b.x - 0.5f) * k, (b.y - 0.5f) * k, (b.x + 0.5f) * k, (b.y + 0.5f) * k, true);
      GR_Draw_SetColour(m_link);
      GR_Draw_Line(xfA.p.x * k, xfA.p.y * k, a.x * k, a.y * k);
      GR_Draw_SetColour(m_link);
      GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k);
      GR_Draw_SetColour(m_link);
      GR_Draw_Line(xfB.p.x * k, xfB.p.y * k, b.x * k, b.y * k);
    }
  }

 private:
  // A point of 5 pixels: the filled square that ends one pixel short of its far edges.
  static void Square(b2Vec2 p, uint32_t colour) {
    GR_Draw_SetColour(colour);
    GR_Draw_Rectangle(p.x - 2.5f, p.y - 2.5f, p.x + 2.5f - 1.0f, p.y + 2.5f - 1.0f, false);
  }

  // 2.4.1's colours, as bytes times 256.
  const uint32_t m_disabled = Colour_MakeRGB(128, 128, 76);
  const uint32_t m_static = Colour_MakeRGB(128, 230, 128);
  const uint32_t m_kinematic = Colour_MakeRGB(128, 128, 230);
  const uint32_t m_asleep = Colour_MakeRGB(153, 153, 153);
  const uint32_t m_awake = Colour_MakeRGB(230, 179, 179);
  const uint32_t m_anchorA = Colour_MakeRGB(76, 76, 230);
  const uint32_t m_anchorB = Colour_MakeRGB(102, 102, 102);
  const uint32_t m_arm = Colour_MakeRGB(179, 179, 179);
  const uint32_t m_link = Colour_MakeRGB(128, 204, 204);
};

void BM_PhysicsJointChain(benchmark::State& state) {
  std::vector<double> world;
  std::vector<double> bare;
  for (auto _ : state) {
    for (int round = 0; round < kChainRounds; ++round) {
      // The world made first is placed a little better in memory (two bare worlds made one
      // after the other differ by a few per cent): each side is made first in turn.
      std::unique_ptr<b2World> copy;
      if (round % 2 == 1) {
        CChain first(kLinks);
        copy = BareCopy(first.World().Library());
      }
      CChain chain(kLinks);
      if (copy == nullptr) copy = BareCopy(chain.World().Library());
      const int32_t iterations = chain.World().iterations;
      const auto stepBare = [&] {
        copy->Step(1.0f / kSpeed, iterations, iterations);
        copy->ClearForces();
      };
      Round(
          kSteps / kStepsPerTurn, kStepsPerTurn, [&] { chain.Engine(); }, stepBare, &world, &bare);
      if (!SamePlaces(chain.World().Library(), *copy)) {
        state.SkipWithError("the bare world did not step as the engine's did");
        return;
      }
    }
    state.SetIterationTime(Median(world));
  }
  ReportMedian(state, "world_ms", world, 1e3);
  ReportMedian(state, "bare_ms", bare, 1e3);
  ReportMedian(state, "ratio", Ratios(world, bare), 1.0);
}
BENCHMARK(BM_PhysicsJointChain)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// What the device was sent since the last call: kinds and vertex bytes in order, a list's draws
// that follow one another of the same kind joined (where the batch breaks them depends on where
// in its ring it stands).
std::vector<std::pair<PrimitiveKind, std::vector<uint8_t>>> DrawsSent(CRecordingDevice& device) {
  GraphicsFlush();
  std::vector<std::pair<PrimitiveKind, std::vector<uint8_t>>> draws;
  for (const RecordedDraw& draw : device.Draws()) {
    const bool list = draw.kind == PrimitiveKind::PointList || draw.kind == PrimitiveKind::LineList ||
                      draw.kind == PrimitiveKind::TriangleList;
    if (list && !draws.empty() && draws.back().first == draw.kind) {
      draws.back().second.insert(draws.back().second.end(), draw.vertexBytes.begin(), draw.vertexBytes.end());
    } else {
      draws.emplace_back(draw.kind, draw.vertexBytes);
    }
  }
  device.ClearRecord();
  return draws;
}

// Whether the direct calls draw what the view draws: one of each on the recording device.
bool DirectDrawsTheView(CChain& chain) {
  GR_D3D_UseSystem(Recording_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, 640, 480, 0)) return false;
  auto* const device = dynamic_cast<CRecordingDevice*>(GR_D3D_Device());
  GR_Draw_Init();
  Start_Frame();
  bool same = device != nullptr;
  if (same) {
    DrawsSent(*device);
    chain.View();
    const auto view = DrawsSent(*device);
    chain.Direct();
    same = !view.empty() && view == DrawsSent(*device);
  }
  End_Frame(false);
  GR_D3D_Shutdown();
  return same;
}

void BM_PhysicsDebugView(benchmark::State& state) {
  CChain chain(kViewLinks);
  if (!DirectDrawsTheView(chain)) {
    state.SkipWithError("the direct calls do not draw what the view draws");
    return;
  }
  GR_D3D_UseSystem(Null_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  GR_Draw_Init();
  Start_Frame();
  std::vector<double> view;
  std::vector<double> direct;
  for (auto _ : state) {
    // The batch's first growth is taken by neither side.
    chain.View();
    chain.Direct();
    for (int round = 0; round < kViewRounds; ++round) {
      Round(
          kViewsPerRound, 1, [&] { chain.View(); }, [&] { chain.Direct(); }, &view, &direct);
    }
    state.SetIterationTime(Median(view) / kViewsPerRound);
  }
  End_Frame(false);
  GR_D3D_Shutdown();
  ReportMedian(state, "view_ms", view, 1e3 / kViewsPerRound);
  ReportMedian(state, "direct_ms", direct, 1e3 / kViewsPerRound);
  ReportMedian(state, "ratio", Ratios(view, direct), 1.0);
}
BENCHMARK(BM_PhysicsDebugView)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
