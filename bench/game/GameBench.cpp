/*
 * Starts, plays and ends rooms for the game benchmarks, and holds their shared options, failure
 * flag and statistics. A recorded level is unpacked into a temporary folder when it is
 * constructed; each play is then Start, Frame until enough frames are done or it returns false,
 * and Stop. The first error stays in the level and makes later Starts fail. All of this works on
 * the engine's global state, so two plays cannot overlap.
 */
#include "bench/game/GameBench.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "Files/Code/Code.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/IO/IO_MainState.h"
#include "Files/IO/IO_Record.h"
#include "Files/Room/Room.h"
#include "Files/Run/MainLoop.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "tools/RunSupport/GameRun.h"
#include "tools/RunSupport/ReplayRecord.h"
#include "tools/RunSupport/TempFolder.h"

namespace gamebench {

void LeaveRoom() {
  NewRoom = kNewRoomNone;
  Run_RoomEnd(false);
}

double EnterRoomNs(int room) {
  const double ns = CpuNs([room] { Run_RoomStart(room, false); });
  // Cleared outside the timed call, so a room change left pending by the start is dropped.
  NewRoom = kNewRoomNone;
  return ns;
}

// The instances are gathered before the clock starts, so walking the list is not timed and codes
// that change it cannot disturb the walk. With no room the list is empty.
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

// Remembers each code by its index in the room's list, so that list must keep its size and order
// until the destructor has put the codes back.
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

namespace {
// Unpacks a compressed record into a file a piece at a time: a long level's record is tens of
// megabytes, which held whole would stay in the process's peak resident memory. Returns its steps,
// or -1 with the reason in error. Only the record's last block and what follows it are kept, which
// is all its fault check reads (the same bytes' remainder of a block, the same last block).
int UnpackRecord(const std::string& path, const std::string& to, std::string* error) {
  constexpr size_t kBlock = kInputStateBlockBytes;
  std::FILE* const out = std::fopen(to.c_str(), "wb");
  if (out == nullptr) {
    *error = "the record cannot be unpacked into " + to;
    return -1;
  }
  std::string tail;
  size_t total = 0;
  bool written = true;
  const bool read = ReplayRecord_ReadGzPieces(
      path,
      [&](const char* piece, size_t size) {
        written = std::fwrite(piece, 1, size, out) == size;
        total += size;
        tail.append(piece, size);
        // Keeps the last whole block plus the partial one after it: with blocks of 100 bytes and
        // 250 read so far, the last 150 stay, and 150 leaves the same remainder as 250.
        const size_t keep = std::min(tail.size(), kBlock + total % kBlock);
        tail.erase(0, tail.size() - keep);
        return written;
      },
      error);
  // Closing flushes buffered bytes, so a full disk may show only here.
  if (std::fclose(out) != 0) written = false;
  if (!written) {
    *error = "the record cannot be unpacked into " + to;
    return -1;
  }
  if (!read) return -1;
  const std::string fault = ReplayRecord_Fault(tail);
  if (!fault.empty()) {
    *error = path + ": " + fault;
    return -1;
  }
  return static_cast<int>(total / kBlock);
}
}  // namespace

CRecordedLevel::CRecordedLevel(const std::string& name, int room, int draws)
    : m_room(room), m_draws(draws), m_folder(std::make_unique<TempFolder>()) {
  const std::string path = std::string(REPLAY_DIR) + "/" + name + ".rec.gz";
  m_file = m_folder->At(name + ".rec");
  const int steps = UnpackRecord(path, m_file, &m_error);
  if (steps >= 0) m_frames = steps - ReplayRecord_kRoomFrame;
}

// Defaulted here, where TempFolder is a complete type, as unique_ptr needs to delete it.
CRecordedLevel::~CRecordedLevel() = default;

// The old room is left before seeding, so random numbers its ending draws cannot shift the
// sequence. The seed and the m_draws draws must then precede the room's entry, whose codes may
// draw too.
bool CRecordedLevel::Start() {
  if (!m_error.empty()) return false;
  LeaveRoom();
  GameRun_CallReal("random_set_seed", {0});
  for (int n = m_draws; n > 0; --n) GameRun_CallReal("random", {1});
  EnterRoomNs(m_room);
  FILE* const record = std::fopen(m_file.c_str(), "rb");
  // Skips the steps recorded before the room, so the first Frame reads the room's own first step.
  if (!record ||
      std::fseek(record, static_cast<long>(kInputStateBlockBytes) * ReplayRecord_kRoomFrame, SEEK_SET) != 0) {
    if (record) std::fclose(record);
    m_error = "the record cannot be read: " + m_file;
    return false;
  }
  g_io.recordFile = record;
  g_io.playback = true;
  MainLoop_SetWaitingEnabled(false);
  return true;
}

// The flag is tested again after the frame because the game may stop during it; that frame then
// also returns false.
bool CRecordedLevel::Frame() {
  if (g_RunFlag) MainLoop_Frame();
  if (g_RunFlag) return true;
  if (m_error.empty()) m_error = "the game stopped running (it ended or quit) during the play of the record";
  return false;
}

void CRecordedLevel::Stop() {
  IO_CloseRecordFile();
  MainLoop_SetWaitingEnabled(true);
  LeaveRoom();
}

std::string& LevelRecordChoice() {
  static std::string name;
  return name;
}

FrameWindow& LevelFramesChoice() {
  static FrameWindow window;
  return window;
}

// Takes FROM:COUNT in plain digits: "120:60" gives from 120 and count 60, while "120:", "-1:5",
// "5:0" and "1:2x" are refused and leave *window untouched. A count of 0 stays free to mean the
// whole record.
bool ParseFrameWindow(const char* text, FrameWindow* window) {
  const auto whole = [](const char*& at, int* value) {
    if (*at < '0' || *at > '9') return false;
    long long n = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
      n = n * 10 + (*at - '0');
      // Tested at each digit, so n cannot overflow however long the text is.
      if (n > INT_MAX) return false;
    }
    *value = static_cast<int>(n);
    return true;
  };
  FrameWindow read;
  const char* at = text;
  if (!whole(at, &read.from) || *at++ != ':' || !whole(at, &read.count) || *at != '\0' || read.count < 1) return false;
  *window = read;
  return true;
}

namespace {
bool g_anyFailed = false;
}

// SkipWithError does not leave the benchmark's function, so callers return themselves. The flag is
// never cleared, so one failure marks the whole run.
void Fail(benchmark::State& state, const std::string& why) {
  g_anyFailed = true;
  state.SkipWithError(why.c_str());
}

bool AnyFailed() { return g_anyFailed; }

// Sorts its own copy, leaving the caller's order alone. An even count averages the middle two: 4,
// 1, 3, 2 gives 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The scale converts units: with 1e-3, 2500 ns is reported as 2.5 us. No values means no counters,
// rather than zeros.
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
