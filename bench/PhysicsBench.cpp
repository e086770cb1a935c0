// A physics room: 1,000 or 10,000 dynamic 16 x 16 boxes (forty columns of twenty-five, or a
// hundred of a hundred, 4 px apart) piling on a static floor, with collision events against each
// other and the floor. 300 steps of CPhysicsWorld::Update (previous positions, the sub-step with
// the 32-bit filter and the contact stack, the write-back into the instances, the events) against
// the same bodies in a bare Box2D world, made in the same order, stepped at the same dt and
// iterations; after the steps every body of both must stand in the same place, to the bit.
// Reported: ms per 300 steps of both and their ratio (world / bare); the aim is under 1.10.
// And the making of such a world, the room's instances with their bodies, against the same
// bodies made in a bare world: the cost of a body should not grow with the world.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "bench/BenchWorld.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

constexpr int kSteps = 300;
constexpr float kScale = 0.1f;
constexpr int32_t kSpeed = 60;

int64_t g_hits = 0;

void HitEvent(CInstance*, CInstance*) { ++g_hits; }

const CompiledFunctionEntry kFunctions[] = {
    {"ozl_Object_obj_box_Collision_obj_box", reinterpret_cast<void*>(&HitEvent)},
};

// Columns and rows of boxes for a count of them.
struct PileShape {
  int columns;
  int rows;
};
PileShape ShapeFor(int64_t boxes) { return boxes >= 10000 ? PileShape{100, 100} : PileShape{40, 25}; }

// obj_box (dynamic, a collision event with itself and with the floor) and obj_floor (static,
// under every column).
std::vector<DataWriter::ObjectRecord> Objects(int columns) {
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
  const int width = 20 * columns + 100;
  floor.points = {{0, 0}, {width, 0}, {width, 32}, {0, 32}};
  floor.events[EVENT_COLLISION] = {};
  return {box, floor};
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

class CWorld : public bench::CObjectWorld {
 public:
  explicit CWorld(PileShape shape) : CObjectWorld(Objects(shape.columns), kFunctions, 1), m_shape(shape) {}

  // The room's floor and boxes, each with its body.
  void MakeEngineWorld() {
    m_room.m_physicsWorld = new CPhysicsWorld(kScale, kSpeed);
    m_room.CreateInstance(0, 600, 1);
    for (int column = 0; column < m_shape.columns; ++column)
      for (int row = 0; row < m_shape.rows; ++row) m_room.CreateInstance(10 + column * 20, 80 + row * 20, 0);
  }

  // The same bodies in a world of their own, made in the same order (the library lists the
  // newest first) so that both solve their islands alike.
  void CopyToBare() {
    m_bare = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
    std::vector<b2Body*> bodies;
    for (b2Body* body = Engine().GetBodyList(); body != nullptr; body = body->GetNext()) bodies.push_back(body);
    std::reverse(bodies.begin(), bodies.end());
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
      b2Body* const copy = m_bare->CreateBody(&def);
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
        copy->CreateFixture(&fixtureDef);
      }
    }
  }

  // The same boxes and floor made straight in a bare world: what making the room's bodies costs
  // the library alone.
  void MakeBareWorld() {
    m_bare = std::make_unique<b2World>(b2Vec2(0.0f, 10.0f));
    const auto add = [&](b2BodyType type, float x, float y, float width, float height, float density) {
      b2BodyDef def;
      def.type = type;
      def.position.Set(x * kScale, y * kScale);
      b2Body* const body = m_bare->CreateBody(&def);
      b2PolygonShape box;
      box.SetAsBox(width * kScale / 2, height * kScale / 2, b2Vec2(width * kScale / 2, height * kScale / 2), 0.0f);
      b2FixtureDef fixtureDef;
      fixtureDef.shape = &box;
      fixtureDef.density = density;
      body->CreateFixture(&fixtureDef);
    };
    add(b2_staticBody, 0, 600, static_cast<float>(20 * m_shape.columns + 100), 32, 0.0f);
    for (int column = 0; column < m_shape.columns; ++column)
      for (int row = 0; row < m_shape.rows; ++row)
        add(b2_dynamicBody, static_cast<float>(10 + column * 20), static_cast<float>(80 + row * 20), 16, 16, 1.0f);
  }

  void DropWorlds() {
    m_room.DeleteAllInstances();
    delete m_room.m_physicsWorld;
    m_room.m_physicsWorld = nullptr;
    m_bare.reset();
  }

  void StepEngine() { m_room.m_physicsWorld->Update(kSpeed, false); }
  void StepBare() {
    m_bare->Step(1.0f / kSpeed, m_room.m_physicsWorld->iterations, m_room.m_physicsWorld->iterations);
    m_bare->ClearForces();
  }
  b2World& Engine() { return m_room.m_physicsWorld->Library(); }
  b2World& Bare() { return *m_bare; }
  int32_t Bodies() const { return m_shape.columns * m_shape.rows + 1; }

 private:
  PileShape m_shape;
  std::unique_ptr<b2World> m_bare;
};

void BM_PhysicsWorldPile(benchmark::State& state) {
  bench::IterationSpread engine;
  bench::IterationSpread bare;
  int64_t hits = 0;
  for (auto _ : state) {
    CWorld world(ShapeFor(state.range(0)));
    world.MakeEngineWorld();
    world.CopyToBare();
    g_hits = 0;
    const double seconds = bench::SecondsOf(world, &CWorld::StepEngine, kSteps);
    engine.Add(seconds);
    hits += g_hits;
    bare.Add(bench::SecondsOf(world, &CWorld::StepBare, kSteps));
    state.SetIterationTime(seconds);
    if (!SamePlaces(world.Engine(), world.Bare())) {
      state.SkipWithError("the bare world did not step as the engine's did");
      return;
    }
  }
  engine.Report(state, "world_ms", 1e3);
  bare.Report(state, "bare_ms", 1e3);
  state.counters["ratio"] = engine.Sum() / bare.Sum();
  state.counters["events_per_step"] = static_cast<double>(hits) / (static_cast<double>(kSteps) * state.iterations());
}
BENCHMARK(BM_PhysicsWorldPile)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Making the room's floor and boxes with their bodies against making the same bodies in a bare
// world, per body.
void BM_PhysicsWorldSetUp(benchmark::State& state) {
  bench::IterationSpread engine;
  bench::IterationSpread bare;
  CWorld world(ShapeFor(state.range(0)));
  for (auto _ : state) {
    const double engineNs = bench::TimeNs([&] { world.MakeEngineWorld(); });
    const double bareNs = bench::TimeNs([&] { world.MakeBareWorld(); });
    if (world.Engine().GetBodyCount() != world.Bare().GetBodyCount()) {
      state.SkipWithError("the worlds hold different numbers of bodies");
      return;
    }
    world.DropWorlds();
    engine.Add(engineNs / world.Bodies());
    bare.Add(bareNs / world.Bodies());
    state.SetIterationTime(engineNs * 1e-9);
  }
  engine.Report(state, "world_ns_per_body", 1.0);
  bare.Report(state, "bare_ns_per_body", 1.0);
  state.counters["ratio"] = engine.Sum() / bare.Sum();
}
BENCHMARK(BM_PhysicsWorldSetUp)->Arg(1000)->Arg(10000)->UseManualTime()->Iterations(5);

}  // namespace
