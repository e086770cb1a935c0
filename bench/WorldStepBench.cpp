// World step: a room of 1,000, 10,000 and 100,000 instances of one object whose Step event moves
// the instance one pixel and whose Alarm 0 event sets the alarm again (each instance's alarm is
// running, so the alarm pass counts every one down), stepped two ways: through the event passes
// alone (Begin Step, alarms, Step, End Step, each walking its event list), and through the whole
// game step (DoAStep: previous positions and animation, every pass with the list updates, motion,
// other events, collisions, removal). The plain alternative calls the same two compiled functions
// on a vector of the same instances (the step function on every one; the alarm function when its
// count reaches 0): the bare work with no event lists, look-ups or dispatch. Reported per size:
// ns per instance-step for each (wall time, and the step's processor time beside it) and the
// ratio to the plain loop. There is no device and the
// application surface is off: the room's drawing walks run, but no surface is made or copied,
// a cost of the frame that does not grow with the instances.
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Debug/Profiler.h"
#include "Files/Object/EventPasses.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Timing.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"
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

// One object "obj_mover" with the two events.
std::vector<DataWriter::ObjectRecord> Objects() {
  DataWriter::ObjectRecord mover;
  mover.name = "obj_mover";
  mover.events[EVENT_STEP] = {{0, {0}}};
  mover.events[EVENT_ALARM] = {{0, {1}}};
  return {mover};
}

class CWorld : public bench::CObjectWorld {
 public:
  explicit CWorld(int count) : CObjectWorld(Objects(), kFunctions, 2) {
    for (int i = 0; i < count; ++i) {
      CInstance* const instance = m_room.CreateInstance(static_cast<float>(i % 640), static_cast<float>(i / 640), 0);
      instance->m_alarm[0] = 1 + i % kAlarmPeriod;
      m_instances.push_back(instance);
    }
  }

  void Passes() {
    HandleStep(kStepBegin);
    HandleAlarm();
    HandleStep(kStepNormal);
    HandleStep(kStepEnd);
  }

  void Step() { DoAStep(); }

  // The game step as the frame loop takes it with the profiler running.
  void ProfiledStep() {
    Profiler::BeginFrame();
    Profiler::BeginStep();
    DoAStep();
    Profiler::EndStep();
    Profiler::EndFrame();
  }

  void Plain() {
    for (CInstance* const instance : m_instances) {
      int32_t& alarm = instance->m_alarm[0];
      if (alarm >= 0) --alarm;
      if (alarm == 0) AlarmEvent(instance, instance);
    }
    for (CInstance* const instance : m_instances) StepEvent(instance, instance);
  }

 private:
  std::vector<CInstance*> m_instances;
};

double ThreadCpuSeconds() { return static_cast<double>(bench::ThreadCpuNs()) * 1e-9; }

// The world stepped kSteps times one way, then by the plain loop; the iteration time is the way
// measured: the passes alone, or the whole game step. Every iteration counts: the counters give
// the mean over all of them with the lowest and highest.
void Measure(benchmark::State& state, void (CWorld::*step)()) {
  const int count = static_cast<int>(state.range(0));
  RunGlobals& globals = g_RunGlobals;
  const bool surfaceWas = globals.applicationSurfaceEnabled;
  globals.applicationSurfaceEnabled = false;
  CWorld world(count);
  bench::IterationSpread measured;
  bench::IterationSpread measuredCpu;
  bench::IterationSpread plain;
  for (auto _ : state) {
    const double cpuBefore = ThreadCpuSeconds();
    const double seconds = bench::SecondsOf(world, step, kSteps);
    measuredCpu.Add(ThreadCpuSeconds() - cpuBefore);
    measured.Add(seconds);
    plain.Add(bench::SecondsOf(world, &CWorld::Plain, kSteps));
    state.SetIterationTime(seconds);
  }
  const double nsPerInstanceStep = 1e9 / (static_cast<double>(count) * kSteps);
  measured.Report(state, "ns_per_instance_step", nsPerInstanceStep);
  measuredCpu.Report(state, "cpu_ns_per_instance_step", nsPerInstanceStep);
  plain.Report(state, "plain_ns_per_instance_step", nsPerInstanceStep);
  state.counters["ratio"] = measured.Sum() / plain.Sum();
  state.counters["steps_per_second"] = kSteps * static_cast<double>(state.iterations()) / measured.Sum();
  globals.applicationSurfaceEnabled = surfaceWas;
}

// The profiler's clock for the profiled step.
class CRunClock final : public IProfilerServices {
 public:
  uint64_t Now() override { return static_cast<uint64_t>(Timing_Time()); }
  bool ResolveDumpPath(const char*, std::string*) override { return false; }
  std::string GameFilePath() override { return ""; }
  int OSType() override { return 0; }
};

// The whole game step with the profiler running against the same without it, in one run: the
// iteration time is the profiled one; "ratio" compares the sums.
void BM_WorldStepDoAStepProfiled(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  RunGlobals& globals = g_RunGlobals;
  const bool surfaceWas = globals.applicationSurfaceEnabled;
  globals.applicationSurfaceEnabled = false;
  CRunClock clock;
  IProfilerServices* const previous = Profiler::InstallServices(&clock);
  CWorld world(count);
  bench::IterationSpread profiled;
  bench::IterationSpread plain;
  for (auto _ : state) {
    Profiler::Init(nullptr, 0);
    Profiler::SetEnabled(true);
    const double seconds = bench::SecondsOf(world, &CWorld::ProfiledStep, kSteps);
    Profiler::Shutdown();
    profiled.Add(seconds);
    plain.Add(bench::SecondsOf(world, &CWorld::Step, kSteps));
    state.SetIterationTime(seconds);
  }
  Profiler::InstallServices(previous);
  const double nsPerInstanceStep = 1e9 / (static_cast<double>(count) * kSteps);
  profiled.Report(state, "ns_per_instance_step", nsPerInstanceStep);
  plain.Report(state, "unprofiled_ns_per_instance_step", nsPerInstanceStep);
  state.counters["ratio"] = profiled.Sum() / plain.Sum();
  globals.applicationSurfaceEnabled = surfaceWas;
}
BENCHMARK(BM_WorldStepDoAStepProfiled)->Arg(10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_WorldStepPasses(benchmark::State& state) { Measure(state, &CWorld::Passes); }
void BM_WorldStepDoAStep(benchmark::State& state) { Measure(state, &CWorld::Step); }
BENCHMARK(BM_WorldStepPasses)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldStepDoAStep)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
