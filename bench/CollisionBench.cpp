// Collision pass in list mode: a room of 1,000 moving instances, 500 of obj_a and 500 of obj_b
// (16 x 16 boxes scattered over 640 x 480), whose objects have collision events for each other,
// so the one recorded pair tests every a against every b each step. Each step moves every
// instance by its speed (wrapping at the room's edges) and runs HandleCollision. The plain
// alternative does the same moves on a vector of the instances and tests the same pairs with a
// bare box overlap of the boxes computed from the positions, calling the event functions for the
// touching pairs: the work without the pair list, the instance lists, the skips, the shape test
// or the dispatch. Reported: ns per instance-step of both and their ratio (pass / plain).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Object/Collision.h"
#include "Files/Options/GameOptions.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "bench/BenchWorld.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

constexpr int kInstancesPerObject = 500;
constexpr int kSteps = 20;
constexpr float kRoomWidth = 640.0f;
constexpr float kRoomHeight = 480.0f;
constexpr int32_t kBoxSize = 16;

int64_t g_hits = 0;

void HitEvent(CInstance*, CInstance*) { ++g_hits; }

const CompiledFunctionEntry kFunctions[] = {
    {"ozl_Object_obj_a_Collision_obj_b", reinterpret_cast<void*>(&HitEvent)},
    {"ozl_Object_obj_b_Collision_obj_a", reinterpret_cast<void*>(&HitEvent)},
};

float Wrap(float value, float size) { return value >= size ? value - size : value < 0.0f ? value + size : value; }

// obj_a and obj_b on one 16 x 16 sprite, each with a collision event with the other.
std::vector<DataWriter::ObjectRecord> Objects() {
  Option_SetFlags(0);
  const int32_t sprite = Sprite_AddEmpty();
  CSprite* const data = Sprite_Data(sprite);
  data->width = data->height = kBoxSize;
  data->bbox = {0, 0, kBoxSize - 1, kBoxSize - 1};
  data->frameCount = 1;
  data->precise = 0;
  DataWriter::ObjectRecord a;
  a.name = "obj_a";
  a.sprite = sprite;
  a.events[EVENT_COLLISION] = {{1, {0}}};
  DataWriter::ObjectRecord b;
  b.name = "obj_b";
  b.sprite = sprite;
  b.events[EVENT_COLLISION] = {{0, {1}}};
  return {a, b};
}

class CWorld : public bench::CObjectWorld {
 public:
  CWorld() : CObjectWorld(Objects(), kFunctions, 2) {
    // A fixed scatter: positions and speeds from a small linear congruential sequence.
    uint32_t seed = 12345;
    const auto next = [&seed](float range) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * range;
    };
    for (int i = 0; i < 2 * kInstancesPerObject; ++i) {
      CInstance* const instance = m_room.CreateInstance(next(kRoomWidth), next(kRoomHeight), i % 2);
      instance->ChangeHSpeed(next(4.0f) - 2.0f);
      instance->ChangeVSpeed(next(4.0f) - 2.0f);
      (i % 2 == 0 ? m_a : m_b).push_back(instance);
    }
  }

  void Move(std::vector<CInstance*>& instances) {
    for (CInstance* const instance : instances) {
      instance->m_xprevious = instance->m_x;
      instance->m_yprevious = instance->m_y;
      instance->MoveTo(Wrap(instance->m_x + instance->m_hspeed, kRoomWidth),
                       Wrap(instance->m_y + instance->m_vspeed, kRoomHeight));
    }
  }

  void Pass() {
    Move(m_a);
    Move(m_b);
    HandleCollision();
  }

  void Plain() {
    Move(m_a);
    Move(m_b);
    const auto box = [](const CInstance* instance) {
      const int32_t left = static_cast<int32_t>(std::nearbyint(instance->m_x));
      const int32_t top = static_cast<int32_t>(std::nearbyint(instance->m_y));
      return InstanceBox{left, top, left + kBoxSize - 1, top + kBoxSize - 1};
    };
    m_boxesA.clear();
    m_boxesB.clear();
    for (const CInstance* const instance : m_a) m_boxesA.push_back(box(instance));
    for (const CInstance* const instance : m_b) m_boxesB.push_back(box(instance));
    for (size_t i = 0; i < m_a.size(); ++i) {
      const InstanceBox& p = m_boxesA[i];
      for (size_t j = 0; j < m_b.size(); ++j) {
        const InstanceBox& q = m_boxesB[j];
        if (p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom) {
          HitEvent(m_a[i], m_b[j]);
          HitEvent(m_b[j], m_a[i]);
        }
      }
    }
  }

 private:
  std::vector<CInstance*> m_a;
  std::vector<CInstance*> m_b;
  std::vector<InstanceBox> m_boxesA;
  std::vector<InstanceBox> m_boxesB;
};

// Every iteration counts: the counters give the mean over all of them with the lowest and
// highest.
void BM_CollisionListMode(benchmark::State& state) {
  CWorld world;
  bench::IterationSpread pass;
  bench::IterationSpread plain;
  int64_t passHits = 0;
  int64_t plainHits = 0;
  for (auto _ : state) {
    g_hits = 0;
    const double seconds = bench::SecondsOf(world, &CWorld::Pass, kSteps);
    pass.Add(seconds);
    passHits += g_hits;
    g_hits = 0;
    plain.Add(bench::SecondsOf(world, &CWorld::Plain, kSteps));
    plainHits += g_hits;
    state.SetIterationTime(seconds);
  }
  const double nsPerInstanceStep = 1e9 / (2.0 * kInstancesPerObject * kSteps);
  const double steps = static_cast<double>(kSteps) * static_cast<double>(state.iterations());
  pass.Report(state, "pass_ns_per_instance_step", nsPerInstanceStep);
  plain.Report(state, "plain_ns_per_instance_step", nsPerInstanceStep);
  state.counters["ratio"] = pass.Sum() / plain.Sum();
  state.counters["pass_events_per_step"] = static_cast<double>(passHits) / steps;
  state.counters["plain_events_per_step"] = static_cast<double>(plainHits) / steps;
}
BENCHMARK(BM_CollisionListMode)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
