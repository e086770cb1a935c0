// Collision pass in list mode: a room of 1,000 moving instances, 500 of obj_a and 500 of obj_b
// (16 x 16 boxes scattered over 640 x 480), whose objects have collision events for each other,
// so the one recorded pair tests every a against every b each step. Each step moves every
// instance by its speed (wrapping at the room's edges) and runs HandleCollision. The plain
// alternative does the same moves on a vector of the instances and tests the same pairs with a
// bare box overlap of the boxes computed from the positions, calling the event functions for the
// touching pairs: the work without the pair list, the instance lists, the skips, the shape test
// or the dispatch. Reported: ns per instance-step of both and their ratio (pass / plain).
//
// Spatial mode: 10,000 instances (and 1,000 for growth), two objects of half each, 16 x 16 boxes
// moving 2 px a step in fixed random directions and wrapping in a 4096 x 4096 room, stepped with
// the spatial-index option on, beside the same crowd in list mode and the plain loop over the box
// pairs. The R-tree alone: 10,000 boxes, a 64 x 64 search against a linear scan of the same
// boxes, and a move (removal and insertion) with the count of node chunks it allocated.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Object/Collision.h"
#include "Files/Object/CollisionIndex.h"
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

// ---- Spatial mode --------------------------------------------------------------------------

constexpr float kCrowdRoom = 4096.0f;
constexpr float kCrowdSpeed = 2.0f;
constexpr int kCrowdSteps = 10;

// A fixed scatter from a small linear congruential sequence.
class CScatter {
 public:
  float Next(float range) {
    m_seed = m_seed * 1664525u + 1013904223u;
    return static_cast<float>(m_seed >> 8) / static_cast<float>(1u << 24) * range;
  }

 private:
  uint32_t m_seed = 12345;
};

class CCrowd : public bench::CObjectWorld {
 public:
  CCrowd(int count, bool spatial) : CObjectWorld(Objects(), kFunctions, 2) {
    Option_SetFlags(spatial ? static_cast<uint32_t>(OPTION_SPATIAL_INDEX_COLLISIONS) : 0u);
    ObjectLists_Build();
    CScatter scatter;
    for (int i = 0; i < count; ++i) {
      CInstance* const instance = m_room.CreateInstance(scatter.Next(kCrowdRoom), scatter.Next(kCrowdRoom), i % 2);
      const float angle = scatter.Next(6.2831853f);
      instance->ChangeHSpeed(kCrowdSpeed * std::cos(angle));
      instance->ChangeVSpeed(kCrowdSpeed * std::sin(angle));
      m_all.push_back(instance);
    }
  }
  ~CCrowd() {
    Collision_Reset();
    Option_SetFlags(0);
  }
  CCrowd(const CCrowd&) = delete;
  CCrowd& operator=(const CCrowd&) = delete;

  void Move() {
    for (CInstance* const instance : m_all) {
      instance->m_xprevious = instance->m_x;
      instance->m_yprevious = instance->m_y;
      instance->MoveTo(Wrap(instance->m_x + instance->m_hspeed, kCrowdRoom),
                       Wrap(instance->m_y + instance->m_vspeed, kCrowdRoom));
    }
  }
  void Pass() {
    Move();
    HandleCollision();
  }
  // Every a against every b over boxes computed from the positions.
  void Plain() {
    Move();
    m_boxes.clear();
    for (const CInstance* const instance : m_all) {
      const int32_t left = static_cast<int32_t>(std::nearbyint(instance->m_x));
      const int32_t top = static_cast<int32_t>(std::nearbyint(instance->m_y));
      m_boxes.push_back({left, top, left + kBoxSize - 1, top + kBoxSize - 1});
    }
    for (size_t i = 0; i < m_all.size(); i += 2) {
      const InstanceBox& p = m_boxes[i];
      for (size_t j = 1; j < m_all.size(); j += 2) {
        const InstanceBox& q = m_boxes[j];
        if (p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom) {
          HitEvent(m_all[i], m_all[j]);
          HitEvent(m_all[j], m_all[i]);
        }
      }
    }
  }

 private:
  std::vector<CInstance*> m_all;
  std::vector<InstanceBox> m_boxes;
};

void BM_CollisionSpatialMode(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  bench::IterationSpread spatial;
  bench::IterationSpread list;
  bench::IterationSpread plain;
  int64_t spatialHits = 0;
  int64_t listHits = 0;
  for (auto _ : state) {
    double seconds = 0.0;
    {
      CCrowd crowd(count, true);
      g_hits = 0;
      seconds = bench::SecondsOf(crowd, &CCrowd::Pass, kCrowdSteps);
      spatial.Add(seconds);
      spatialHits += g_hits;
    }
    {
      CCrowd crowd(count, false);
      g_hits = 0;
      list.Add(bench::SecondsOf(crowd, &CCrowd::Pass, kCrowdSteps));
      listHits += g_hits;
      plain.Add(bench::SecondsOf(crowd, &CCrowd::Plain, kCrowdSteps));
    }
    state.SetIterationTime(seconds);
  }
  const double nsPerInstanceStep = 1e9 / (static_cast<double>(count) * kCrowdSteps);
  spatial.Report(state, "spatial_ns_per_instance_step", nsPerInstanceStep);
  list.Report(state, "list_ns_per_instance_step", nsPerInstanceStep);
  plain.Report(state, "plain_ns_per_instance_step", nsPerInstanceStep);
  state.counters["list_over_spatial"] = list.Sum() / spatial.Sum();
  state.counters["plain_over_spatial"] = plain.Sum() / spatial.Sum();
  // The first step of each crowd differs (every instance is new, so every one is a mover in
  // spatial mode), so events are compared per crowd, not per step.
  state.counters["spatial_events"] = static_cast<double>(spatialHits);
  state.counters["list_events"] = static_cast<double>(listHits);
}
BENCHMARK(BM_CollisionSpatialMode)
    ->Arg(10000)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// ---- The R-tree alone ----------------------------------------------------------------------

constexpr int kTreeEntries = 10000;
constexpr int kTreeQueries = 2000;

bool CountVisit(CInstance*, void* context) {
  ++*static_cast<int64_t*>(context);
  return true;
}

void BM_RTreeSearchAndMove(benchmark::State& state) {
  std::vector<char> slots(kTreeEntries);
  std::vector<IndexRect> boxes;
  CScatter scatter;
  CRTree tree(kRTreeChunkNodes);
  for (int i = 0; i < kTreeEntries; ++i) {
    const int32_t x = static_cast<int32_t>(scatter.Next(kCrowdRoom));
    const int32_t y = static_cast<int32_t>(scatter.Next(kCrowdRoom));
    boxes.push_back({x, y, x + kBoxSize - 1, y + kBoxSize - 1});
    tree.Insert(boxes.back(), reinterpret_cast<CInstance*>(&slots[i]));
  }
  std::vector<IndexRect> queries;
  for (int q = 0; q < kTreeQueries; ++q) {
    const int32_t x = static_cast<int32_t>(scatter.Next(kCrowdRoom));
    const int32_t y = static_cast<int32_t>(scatter.Next(kCrowdRoom));
    queries.push_back({x, y, x + 63, y + 63});
  }
  bench::IterationSpread search;
  bench::IterationSpread scan;
  bench::IterationSpread move;
  int64_t treeFound = 0;
  int64_t scanFound = 0;
  const size_t chunksBefore = tree.ChunkCount();
  for (auto _ : state) {
    const double seconds = bench::TimeNs([&] {
                             for (const IndexRect& q : queries) tree.Search(q, CountVisit, &treeFound);
                           }) *
                           1e-9;
    search.Add(seconds);
    scan.Add(bench::TimeNs([&] {
               for (const IndexRect& q : queries) {
                 for (const IndexRect& e : boxes) {
                   if (e.maxX >= q.minX && q.maxX >= e.minX && e.maxY >= q.minY && q.maxY >= e.minY) ++scanFound;
                 }
               }
             }) *
             1e-9);
    move.Add(bench::TimeNs([&] {
               for (int i = 0; i < kTreeEntries; ++i) {
                 IndexRect& box = boxes[static_cast<size_t>(i)];
                 CInstance* const entry = reinterpret_cast<CInstance*>(&slots[static_cast<size_t>(i)]);
                 tree.Remove(box, entry);
                 const int32_t dx = (i % 3) - 1;
                 const int32_t dy = ((i / 3) % 3) - 1;
                 box = {box.minX + dx, box.minY + dy, box.maxX + dx, box.maxY + dy};
                 tree.Insert(box, entry);
               }
             }) *
             1e-9);
    state.SetIterationTime(seconds);
  }
  search.Report(state, "search_ns", 1e9 / kTreeQueries);
  scan.Report(state, "scan_ns", 1e9 / kTreeQueries);
  move.Report(state, "move_ns", 1e9 / kTreeEntries);
  state.counters["scan_over_search"] = scan.Sum() / search.Sum();
  state.counters["found_equal"] = treeFound == scanFound ? 1.0 : 0.0;
  state.counters["chunks_added_by_moves"] = static_cast<double>(tree.ChunkCount() - chunksBefore);
}
BENCHMARK(BM_RTreeSearchAndMove)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

}  // namespace
