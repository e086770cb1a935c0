// A physics room: 1,000 dynamic 16 x 16 boxes (forty columns of twenty-five, 4 px apart) piling
// on a static floor, with collision events against each other and the floor. 300 steps of
// CPhysicsWorld::Update (previous positions, the sub-step with the 32-bit filter and the contact
// stack, the write-back into the instances, the events) against the same bodies in a bare Box2D
// world stepped at the same dt and iterations. Reported: ms per 300 steps of both and their
// ratio (world / bare); the aim is under 1.10.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "bench/BenchWorld.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr int kSteps = 300;
constexpr float kScale = 0.1f;
constexpr int32_t kSpeed = 60;

int64_t g_hits = 0;

void HitEvent(CInstance*, CInstance*) { ++g_hits; }

const CompiledFunctionEntry kFunctions[] = {
    {"ozl_Object_obj_box_Collision_obj_box", reinterpret_cast<void*>(&HitEvent)},
};

// obj_box (dynamic, a collision event with itself and with the floor) and obj_floor (static).
std::vector<DataWriter::ObjectRecord> Objects() {
  const int32_t sprite = Sprite_AddEmpty();
  CSprite* const data = Sprite_Data(sprite);
  data->width = data->height = 16;
  data->bbox = {0, 0, 15, 15};
  data->frameCount = 1;
  DataWriter::ObjectRecord box;
  box.name = "obj_box";
  box.sprite = sprite;
  box.usesPhysics = true;
  box.density = 1.0f;
  box.points = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
  box.events[EVENT_COLLISION] = {{0, {0}}, {1, {0}}};
  DataWriter::ObjectRecord floor = box;
  floor.name = "obj_floor";
  floor.density = 0.0f;
  floor.points = {{0, 0}, {900, 0}, {900, 32}, {0, 32}};
  floor.events[EVENT_COLLISION] = {};
  return {box, floor};
}

class CWorld : public bench::CObjectWorld {
 public:
  CWorld() : CObjectWorld(Objects(), kFunctions, 1) {
    m_room.m_physicsWorld = new CPhysicsWorld(kScale, kSpeed);
    m_room.CreateInstance(0, 600, 1);
    for (int column = 0; column < kColumns; ++column)
      for (int row = 0; row < kRows; ++row) m_room.CreateInstance(10 + column * 20, 80 + row * 20, 0);
    // The same bodies in a world of their own.
    m_bare = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
    for (b2Body* body = m_room.m_physicsWorld->Library().GetBodyList(); body != nullptr; body = body->GetNext()) {
      b2BodyDef def;
      def.type = body->GetType();
      def.position = body->GetPosition();
      def.angle = body->GetAngle();
      def.linearDamping = body->GetLinearDamping();
      def.angularDamping = body->GetAngularDamping();
      b2Body* const copy = m_bare->CreateBody(&def);
      for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
        b2FixtureDef fixtureDef;
        fixtureDef.shape = fixture->GetShape();
        fixtureDef.density = fixture->GetDensity();
        fixtureDef.friction = fixture->GetFriction();
        fixtureDef.restitution = fixture->GetRestitution();
        copy->CreateFixture(&fixtureDef);
      }
    }
  }

  void Engine() { m_room.m_physicsWorld->Update(kSpeed, false); }
  void Bare() {
    m_bare->Step(1.0f / kSpeed, m_room.m_physicsWorld->iterations, m_room.m_physicsWorld->iterations);
    m_bare->ClearForces();
  }

 private:
  std::unique_ptr<b2World> m_bare;
};

void BM_PhysicsWorldPile(benchmark::State& state) {
  bench::IterationSpread engine;
  bench::IterationSpread bare;
  int64_t hits = 0;
  for (auto _ : state) {
    CWorld world;
    g_hits = 0;
    const double seconds = bench::SecondsOf(world, &CWorld::Engine, kSteps);
    engine.Add(seconds);
    hits += g_hits;
    bare.Add(bench::SecondsOf(world, &CWorld::Bare, kSteps));
    state.SetIterationTime(seconds);
  }
  engine.Report(state, "world_ms", 1e3);
  bare.Report(state, "bare_ms", 1e3);
  state.counters["ratio"] = engine.Sum() / bare.Sum();
  state.counters["events_per_step"] = static_cast<double>(hits) / (static_cast<double>(kSteps) * state.iterations());
}
BENCHMARK(BM_PhysicsWorldPile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
