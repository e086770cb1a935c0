// Physics particles settling in a static box: steps of the world's particle module (neighbours
// from a grid of one-diameter cells) against as many small dynamic circle bodies stepped by Box2D
// alone, the way a game fakes a fluid without the module (aim: 10 times as many steps a second).
// Both start from the same grid, spaced one diameter, standing just above the box's floor, and
// settle under gravity; a run is 100 steps after 10 unmeasured ones. The figure is the time of one
// particle-step at 1,000 and 10,000 particles (growth near linear). A third case settles a box of
// the same size filled by six groups side by side, one for each behaviour (spring, elastic,
// viscous, powder, tensile, and a solid group of water), for the step's cost when every pass
// runs. Box2D runs at 1,000 only: at
// 10,000 its continuous collision (each time-of-impact event walks every contact of the pile)
// took over six minutes for the 110 steps of one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Files/Physics/Particles/PhysicsParticles.h"

namespace {

constexpr float kRadius = 0.05f;  // metres: a 1-pixel particle radius is 0.1 m at scale 0.1
constexpr float kDt = 1.0f / 60.0f;
constexpr int32 kIterations = 10;  // the world's default velocity and position iterations
constexpr int kWarmSteps = 10;
constexpr int kSteps = 100;
const b2Vec2 kGravity(0.0f, 10.0f);

// A world holding one static body: the floor and two walls of a box a little wider than a side
// of the grid, the floor half a diameter below the grid's last row.
std::unique_ptr<b2World> BoxWorld(int side) {
  auto world = std::make_unique<b2World>(kGravity);
  const float inner = static_cast<float>(side) * 2.0f * kRadius * 1.2f;
  const float height = (static_cast<float>(side) + 0.5f) * 2.0f * kRadius;
  b2BodyDef def;
  b2Body* const box = world->CreateBody(&def);
  b2PolygonShape part;
  part.SetAsBox(inner / 2 + 1.0f, 0.5f, b2Vec2(inner / 2, height + 0.5f), 0.0f);
  box->CreateFixture(&part, 0.0f);
  part.SetAsBox(0.5f, height / 2, b2Vec2(-0.5f, height / 2), 0.0f);
  box->CreateFixture(&part, 0.0f);
  part.SetAsBox(0.5f, height / 2, b2Vec2(inner + 0.5f, height / 2), 0.0f);
  box->CreateFixture(&part, 0.0f);
  return world;
}

// Grid point i of a side x side square spaced one diameter, its top-left near the box's corner.
b2Vec2 GridPoint(int i, int side) {
  const float d = 2.0f * kRadius;
  return {d * (0.5f + static_cast<float>(i % side)) + 0.1f * d, d * (0.5f + static_cast<float>(i / side))};
}

int Side(int count) { return static_cast<int>(std::lround(std::sqrt(static_cast<double>(count)))); }

void Report(benchmark::State& state, int count) {
  state.counters["particle_step"] = benchmark::Counter(
      static_cast<double>(count) * kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The warm steps untimed, the measured steps timed, the world freed untimed; entered and left
// with the timing paused and running as a benchmark's loop body has it.
void WarmThenTimeSteps(benchmark::State& state, std::unique_ptr<b2World> world, CPhysicsParticles& particles) {
  for (int step = 0; step < kWarmSteps; ++step) {
    world->Step(kDt, kIterations, kIterations);
    particles.Step(kDt, kGravity);
  }
  state.ResumeTiming();
  for (int step = 0; step < kSteps; ++step) {
    world->Step(kDt, kIterations, kIterations);
    particles.Step(kDt, kGravity);
  }
  benchmark::DoNotOptimize(particles.Position(0));
  state.PauseTiming();
  world.reset();
  state.ResumeTiming();
}

// The module: the box world's step (nothing moves in it) and the particles' step, as the
// world's update makes them each sub-step.
void BM_ParticleSettle(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int side = Side(count);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<b2World> world = BoxWorld(side);
    CPhysicsParticles particles(world.get());
    particles.radius = kRadius;
    for (int i = 0; i < count; ++i)
      particles.Create(0, GridPoint(i, side), b2Vec2(0.0f, 0.0f), PhysicsParticleColour{0, 0, 255, 255}, 0);
    WarmThenTimeSteps(state, std::move(world), particles);
  }
  Report(state, count);
}
BENCHMARK(BM_ParticleSettle)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every behaviour at once: six groups side by side fill the grid's square, each made at the
// module's own spacing, closer than the grid's (1,230 and 16,632 particles).
void BM_ParticleMixed(benchmark::State& state) {
  const int side = Side(static_cast<int>(state.range(0)));
  const uint32_t kinds[6][2] = {{PhysicsParticleFlag::kSpring, 0},  {PhysicsParticleFlag::kElastic, 0},
                                {PhysicsParticleFlag::kViscous, 0}, {PhysicsParticleFlag::kPowder, 0},
                                {PhysicsParticleFlag::kTensile, 0}, {0, PhysicsParticleGroupFlag::kSolid}};
  int count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<b2World> world = BoxWorld(side);
    CPhysicsParticles particles(world.get());
    particles.radius = kRadius;
    const float width = static_cast<float>(side) * 2.0f * kRadius;
    for (int k = 0; k < 6; ++k) {
      particles.def.flags = kinds[k][0];
      particles.def.groupFlags = kinds[k][1];
      particles.def.position = b2Vec2(width * (static_cast<float>(k) + 0.5f) / 6.0f + 0.1f * kRadius, width / 2.0f);
      particles.SetBox(width / 12.0f - kRadius, width / 2.0f - kRadius);
      particles.EndGroup();
    }
    count = particles.Count();
    WarmThenTimeSteps(state, std::move(world), particles);
  }
  state.counters["particles"] = count;
  Report(state, count);
}
BENCHMARK(BM_ParticleMixed)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Box2D alone: as many dynamic circles of the particle radius and density 1 in the same box.
void BM_ParticleBox2DCircles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int side = Side(count);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<b2World> world = BoxWorld(side);
    b2CircleShape circle;
    circle.m_radius = kRadius;
    b2Body* first = nullptr;
    for (int i = 0; i < count; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position = GridPoint(i, side);
      b2Body* const body = world->CreateBody(&def);
      body->CreateFixture(&circle, 1.0f);
      if (first == nullptr) first = body;
    }
    for (int step = 0; step < kWarmSteps; ++step) world->Step(kDt, kIterations, kIterations);
    state.ResumeTiming();
    for (int step = 0; step < kSteps; ++step) world->Step(kDt, kIterations, kIterations);
    benchmark::DoNotOptimize(first->GetPosition());
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  Report(state, count);
}
BENCHMARK(BM_ParticleBox2DCircles)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
