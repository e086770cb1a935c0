// World step: a room of 1,000, 10,000 and 100,000 instances of one object whose Step event moves
// the instance one pixel and whose Alarm 0 event sets the alarm again (each instance's alarm is
// running, so the alarm pass counts every one down), stepped two ways: through the event passes
// alone (Begin Step, alarms, Step, End Step, each walking its event list), and through the whole
// game step (DoAStep: previous positions and animation, every pass with the list updates, motion,
// other events, collisions, removal). The plain alternative calls the same two compiled functions
// on a vector of the same instances (the step function on every one; the alarm function when its
// count reaches 0): the bare work with no event lists, look-ups or dispatch. Reported per size:
// ns per instance-step for each and the ratio to the plain loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Instance.h"
#include "Files/Object/EventPasses.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/GameHeader.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

constexpr int32_t kAlarmPeriod = 30;
constexpr int kSteps = 20;

void StepEvent(CInstance* self, CInstance*) { self->MoveTo(self->m_x + 1.0f, self->m_y); }
void AlarmEvent(CInstance* self, CInstance*) { self->m_alarm[0] = kAlarmPeriod; }

const CompiledFunctionEntry kFunctions[] = {
    {"ozl_Object_obj_mover_Step_0", reinterpret_cast<void*>(&StepEvent)},
    {"ozl_Object_obj_mover_Alarm_0", reinterpret_cast<void*>(&AlarmEvent)},
};

// The chunk with that tag in a container built by the writer.
CGameChunk Chunk(std::vector<uint8_t>& data, const char* tag) {
  for (size_t at = 8; at + 8 <= data.size();) {
    uint32_t length = 0;
    std::memcpy(&length, &data[at + 4], 4);
    const uint32_t size = static_cast<uint32_t>(data.size());
    if (std::memcmp(&data[at], tag, 4) == 0) return CGameChunk(tag, data.data(), size, static_cast<uint32_t>(at + 8), length);
    at += 8 + length;
  }
  return CGameChunk(tag, data.data(), static_cast<uint32_t>(data.size()), static_cast<uint32_t>(data.size()), 0);
}

// One object "obj_mover" with the two events, read into the object table; the lists built.
class CWorld {
 public:
  explicit CWorld(int count) {
    DataWriter::CDataWriter w;
    DataWriter::GameHeader header;
    w.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
    DataWriter::ObjectRecord mover;
    mover.name = "obj_mover";
    mover.events[EVENT_STEP] = {{0, {0}}};
    mover.events[EVENT_ALARM] = {{0, {1}}};
    w.Chunk("OBJT", [&](DataWriter::CDataWriter& c) { DataWriter::WriteOBJT(c, {mover}, header.bytecodeVersion); });
    m_data = w.Finish();
    Code_SetCompiledFunctions(kFunctions, 2);
    GEN8_Load(Chunk(m_data, "GEN8"));
    Object_Init();
    Object_Load(Chunk(m_data, "OBJT"));
    ObjectLists_Build();
    g_RunRoom = &m_room;
    NewRoom = kNewRoomNone;
    for (int i = 0; i < count; ++i) {
      CInstance* const instance = m_room.CreateInstance(static_cast<float>(i % 640), static_cast<float>(i / 640), 0);
      instance->m_alarm[0] = 1 + i % kAlarmPeriod;
      m_instances.push_back(instance);
    }
  }
  ~CWorld() {
    g_RunRoom = nullptr;
    m_room.DeleteAllInstances();
    ObjectLists_Free();
    Object_FreeAll();
    Code_SetCompiledFunctions(nullptr, 0);
    GameHeader_Reset();
  }

  void Passes() {
    HandleStep(kStepBegin);
    HandleAlarm();
    HandleStep(kStepNormal);
    HandleStep(kStepEnd);
  }

  void Step() { DoAStep(); }

  void Plain() {
    for (CInstance* const instance : m_instances) {
      int32_t& alarm = instance->m_alarm[0];
      if (alarm >= 0) --alarm;
      if (alarm == 0) AlarmEvent(instance, instance);
    }
    for (CInstance* const instance : m_instances) StepEvent(instance, instance);
  }

 private:
  std::vector<uint8_t> m_data;
  CRoom m_room;
  std::vector<CInstance*> m_instances;
};

double SecondsOf(CWorld& world, void (CWorld::*step)()) {
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < kSteps; ++s) (world.*step)();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The world stepped kSteps times one way, then by the plain loop; the iteration time is the way
// measured: the passes alone, or the whole game step.
void Measure(benchmark::State& state, void (CWorld::*step)()) {
  const int count = static_cast<int>(state.range(0));
  CWorld world(count);
  double measured = 0;
  double plain = 0;
  for (auto _ : state) {
    measured = SecondsOf(world, step);
    plain = SecondsOf(world, &CWorld::Plain);
    state.SetIterationTime(measured);
  }
  const double instanceSteps = static_cast<double>(count) * kSteps;
  state.counters["ns_per_instance_step"] = measured * 1e9 / instanceSteps;
  state.counters["plain_ns_per_instance_step"] = plain * 1e9 / instanceSteps;
  state.counters["ratio"] = measured / plain;
  state.counters["steps_per_second"] = kSteps / measured;
}

void BM_WorldStepPasses(benchmark::State& state) { Measure(state, &CWorld::Passes); }
void BM_WorldStepDoAStep(benchmark::State& state) { Measure(state, &CWorld::Step); }
BENCHMARK(BM_WorldStepPasses)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldStepDoAStep)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
