#include "bench/game/GameBench.h"

#include <time.h>

#include <algorithm>

#include "Files/Code/Code.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"

namespace gamebench {

int64_t ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void LeaveRoom() {
  NewRoom = kNewRoomNone;
  Run_RoomEnd(false);
}

double EnterRoomNs(int room) {
  const double ns = CpuNs([room] { Run_RoomStart(room, false); });
  NewRoom = kNewRoomNone;
  return ns;
}

double RunCreationCodesNs() {
  std::vector<CInstance*> coded;
  for (CInstance* instance = g_RunRoom ? g_RunRoom->m_active.first : nullptr; instance;
       instance = instance->m_roomNext) {
    if (instance->m_creationCode) coded.push_back(instance);
  }
  return CpuNs([&coded] {
    for (CInstance* instance : coded) {
      ScriptValue result;
      result.kind = VALUE_UNDEFINED;
      result.flags = 0;
      result.i64 = 0;
      Code_ExecuteAndReport(instance, instance, instance->m_creationCode, &result, 0);
      ScriptValue_FreeToUndefined(&result);
    }
  });
}

namespace {
// The room's instance definitions, as read from the game data. The benchmark changes only the
// code ids, and gives them back.
std::vector<RoomInstanceDefinition>* Instances(int room) {
  CRoom* const data = Room_Data(room);
  const RoomDefinition* const definition = data ? data->Definition() : nullptr;
  return definition ? &const_cast<RoomDefinition*>(definition)->instances : nullptr;
}
}  // namespace

CCodesOff::CCodesOff(int room) : m_room(room) {
  std::vector<RoomInstanceDefinition>* const instances = Instances(room);
  if (!instances) return;
  for (size_t i = 0; i < instances->size(); ++i) {
    RoomInstanceDefinition& d = (*instances)[i];
    if (!Code_GetUnit(d.creationCode)) continue;  // no code, or an empty one
    m_kept.emplace_back(i, d.creationCode);
    d.creationCode = -1;
  }
}

CCodesOff::~CCodesOff() {
  std::vector<RoomInstanceDefinition>* const instances = Instances(m_room);
  for (const auto& [index, code] : m_kept) (*instances)[index].creationCode = code;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void ReportSpread(benchmark::State& state, const std::string& name, std::vector<double> values, double scale) {
  if (values.empty()) return;
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (const double v : values) sum += v;
  const size_t n = values.size();
  const double median = Median(values);
  state.counters[name] = sum / static_cast<double>(n) * scale;
  state.counters[name + "_min"] = values.front() * scale;
  state.counters[name + "_med"] = median * scale;
  state.counters[name + "_max"] = values.back() * scale;
}

}  // namespace gamebench
