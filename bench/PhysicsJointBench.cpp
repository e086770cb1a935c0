// Joints and the debug view. A chain of 500 dynamic links joined by revolute joints hanging from
// a static body: 300 steps of CPhysicsWorld::Update against the same bodies and joints in a bare
// Box2D world stepped at the same dt and iterations (aim: under 10 % added). And the world's
// debug view of the shapes of 1,000 bodies on the null device against the same primitive calls
// made directly (aim: 1.2x).
#include <benchmark/benchmark.h>

#include <memory>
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
#include "tools/DataWriter/WorldChunks.h"

namespace {

constexpr int kLinks = 500;
constexpr int kSteps = 300;
constexpr float kScale = 0.1f;
constexpr int32_t kSpeed = 60;

const CompiledFunctionEntry kFunctions[] = {
    {"ozl_Object_obj_link_Create_0", nullptr},
};

// obj_link (a dynamic 8 x 4 box) and obj_anchor (static).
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
    // The same bodies and joints in a world of their own.
    m_bare = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
    std::vector<std::pair<b2Body*, b2Body*>> copies;
    for (b2Body* body = world->Library().GetBodyList(); body != nullptr; body = body->GetNext()) {
      b2BodyDef def;
      def.type = body->GetType();
      def.position = body->GetPosition();
      def.angle = body->GetAngle();
      b2Body* const copy = m_bare->CreateBody(&def);
      for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        b2FixtureDef fixtureDef;
        fixtureDef.shape = fixture->GetShape();
        fixtureDef.density = fixture->GetDensity();
        fixtureDef.filter = fixture->GetFilterData();
        copy->CreateFixture(&fixtureDef);
      }
      copies.emplace_back(body, copy);
    }
    const auto copyOf = [&](b2Body* body) {
      for (const auto& [from, to] : copies)
        if (from == body) return to;
      return static_cast<b2Body*>(nullptr);
    };
    for (b2Joint* joint = world->Library().GetJointList(); joint != nullptr; joint = joint->GetNext()) {
      auto* const revolute = static_cast<b2RevoluteJoint*>(joint);
      b2RevoluteJointDef def;
      def.bodyA = copyOf(joint->GetBodyA());
      def.bodyB = copyOf(joint->GetBodyB());
      def.localAnchorA = revolute->GetLocalAnchorA();
      def.localAnchorB = revolute->GetLocalAnchorB();
      def.referenceAngle = revolute->GetReferenceAngle();
      m_bare->CreateJoint(&def);
    }
  }

  void Engine() { m_room.m_physicsWorld->Update(kSpeed, false); }
  void Bare() {
    m_bare->Step(1.0f / kSpeed, m_room.m_physicsWorld->iterations, m_room.m_physicsWorld->iterations);
    m_bare->ClearForces();
  }

  // The debug view of the shapes (2.4.1 fills each polygon once), and the same primitive calls
  // with the colour and the pixel points worked out directly.
  void View() { m_room.m_physicsWorld->DebugDraw(1); }
  void Direct() {
    const float k = 1.0f / kScale;
    for (b2Body* body = m_bare->GetBodyList(); body != nullptr; body = body->GetNext()) {
      const b2Transform& xf = body->GetTransform();
      for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        const auto* const polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
        b2Vec2 v[b2_maxPolygonVertices];
        for (int32 i = 0; i < polygon->m_count; ++i) v[i] = k * b2Mul(xf, polygon->m_vertices[i]);
        GR_Draw_SetColour(Colour_MakeRGB(230, 179, 179));
        for (int32 i = 1; i + 1 < polygon->m_count; ++i)
          GR_Draw_Triangle(v[0].x, v[0].y, v[i].x, v[i].y, v[i + 1].x, v[i + 1].y, false);
      }
    }
  }

 private:
  std::unique_ptr<b2World> m_bare;
};

void BM_PhysicsJointChain(benchmark::State& state) {
  bench::IterationSpread engine;
  bench::IterationSpread bare;
  for (auto _ : state) {
    CChain chain(kLinks);
    const double seconds = bench::SecondsOf(chain, &CChain::Engine, kSteps);
    engine.Add(seconds);
    bare.Add(bench::SecondsOf(chain, &CChain::Bare, kSteps));
    state.SetIterationTime(seconds);
  }
  engine.Report(state, "world_ms", 1e3);
  bare.Report(state, "bare_ms", 1e3);
  state.counters["ratio"] = engine.Sum() / bare.Sum();
}
BENCHMARK(BM_PhysicsJointChain)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PhysicsDebugView(benchmark::State& state) {
  GR_D3D_UseSystem(Null_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, 640, 480, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  GR_Draw_Init();
  Start_Frame();
  bench::IterationSpread view;
  bench::IterationSpread direct;
  for (auto _ : state) {
    CChain chain(999);
    // The batch's first growth is taken by neither side.
    chain.View();
    chain.Direct();
    const double seconds = bench::SecondsOf(chain, &CChain::View, 20);
    view.Add(seconds);
    direct.Add(bench::SecondsOf(chain, &CChain::Direct, 20));
    state.SetIterationTime(seconds);
  }
  End_Frame(false);
  GR_D3D_Shutdown();
  view.Report(state, "view_ms", 1e3);
  direct.Report(state, "direct_ms", 1e3);
  state.counters["ratio"] = view.Sum() / direct.Sum();
}
BENCHMARK(BM_PhysicsDebugView)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
