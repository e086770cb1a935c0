// The cost of calling a built-in through the table the way compiled code does (VM_CallBuiltin
// with an id resolved by name), side by side with calling the engine directly:
// - point_in_rectangle with six reals against its C++ function of six floats, which lies in
//   another unit and is not inlined: the whole dispatch, argument copies and conversions against
//   a bare call;
// - place_meeting among 1,000 instances against Command_PlaceMeeting with the same arguments:
//   the dispatch beside a query that walks the room.
// Reported: ns per call of both and their ratio (table / direct).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Function/Function_Shapes.h"
#include "Files/Object/Collision.h"
#include "Files/Options/GameOptions.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"

namespace {

constexpr int kCalls = 1000;
constexpr int kInstances = 1000;

// The game area's built-ins registered for the benchmark's life; the id of one of them.
class CGameTable {
 public:
  CGameTable() { InitGameFunctions(); }
  ~CGameTable() { Code_Function_Finish(); }
  CGameTable(const CGameTable&) = delete;
  CGameTable& operator=(const CGameTable&) = delete;
  static int IdOf(const char* name) {
    int id = -1;
    Code_Function_Find(name, &id);
    return id;
  }
};

// Compiled code's argument block: the values and the pointers to them.
struct Arguments {
  explicit Arguments(std::vector<double> reals) {
    for (const double real : reals) values.push_back(bench::Real(real));
    for (ScriptValue& value : values) pointers.push_back(&value);
  }
  int Count() const { return static_cast<int>(values.size()); }
  std::vector<ScriptValue> values;
  std::vector<ScriptValue*> pointers;
};

void BM_PointInRectangleCall(benchmark::State& state) {
  const CGameTable table;
  const int id = CGameTable::IdOf("point_in_rectangle");
  Arguments args({5, 5, 0, 0, 10, 10});
  ScriptValue result = bench::Real(0);
  // Read again on every call, as the table's arguments are.
  std::vector<float> point = {5, 5, 0, 0, 10, 10};
  double inside = 0;
  bench::Compare(
      state, {"table", "direct", "call"}, kCalls,
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          VM_CallBuiltin(nullptr, nullptr, &result, args.Count(), id, args.pointers.data());
          inside += result.real;
        }
      },
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          benchmark::ClobberMemory();
          inside += Shape_PointInRectangle(point[0], point[1], point[2], point[3], point[4], point[5]);
        }
      });
  benchmark::DoNotOptimize(inside);
}
BENCHMARK(BM_PointInRectangleCall)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One 16 x 16 object, so that every instance has a box.
std::vector<DataWriter::ObjectRecord> BoxObject() {
  Option_SetFlags(0);
  const int32_t sprite = Sprite_AddEmpty();
  CSprite* const data = Sprite_Data(sprite);
  data->width = data->height = 16;
  data->bbox = {0, 0, 15, 15};
  data->frameCount = 1;
  data->precise = 0;
  DataWriter::ObjectRecord box;
  box.name = "obj_box";
  box.sprite = sprite;
  return {box};
}

// 1,000 instances scattered over 640 x 480 by a fixed sequence; the first asks.
class CCrowd : public bench::CObjectWorld {
 public:
  CCrowd() : CObjectWorld(BoxObject(), nullptr, 0) {
    uint32_t seed = 12345;
    const auto next = [&seed](float range) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * range;
    };
    for (int i = 0; i < kInstances; ++i) {
      CInstance* const instance = m_room.CreateInstance(next(640.0f), next(480.0f), 0);
      if (m_self == nullptr) m_self = instance;
    }
  }
  CInstance* Self() const { return m_self; }

 private:
  CInstance* m_self = nullptr;
};

void BM_PlaceMeetingCall(benchmark::State& state) {
  const CGameTable table;
  const CCrowd crowd;
  const int id = CGameTable::IdOf("place_meeting");
  CInstance* const self = crowd.Self();
  // A place clear of every box: the query walks the whole room.
  Arguments args({-100, -100, 0});
  ScriptValue result = bench::Real(0);
  double met = 0;
  bench::Compare(
      state, {"table", "direct", "call"}, 1,
      [&] {
        VM_CallBuiltin(self, self, &result, args.Count(), id, args.pointers.data());
        met += result.real;
      },
      [&] { met += Command_PlaceMeeting(self, -100.0f, -100.0f, 0) ? 1.0 : 0.0; });
  benchmark::DoNotOptimize(met);
}
BENCHMARK(BM_PlaceMeetingCall)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
