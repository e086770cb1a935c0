// Steam over the test double of its client library (loaded as the runner loads the real one):
// - a "leaderboard_download" event of 100 entries of 64 detail words each, from the built-in's
//   ask to the event's map in the asynchronous pass (the find done before), against one pass of
//   snprintf and base64 writing the same text into a block made beforehand;
// - a steam_* built-in while Steam is off against a built-in that answers a constant, both
//   through the table with the same argument.
// Reported: ns per event or call of both and their ratio (engine / floor).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Run/WorldServices.h"
#include "Files/Steam/Steam.h"
#include "Files/Support/DataStructuresMap.h"
#include "Files/Support/Digest.h"
#include "bench/BenchSupport.h"
#include "host/steam/FakeSteamControl.h"
#include "host/steam/SteamLoader.h"

// The double is built with the tests; without them there is nothing to load.
#ifdef FAKE_STEAM_API
namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 100;
constexpr int kDetailWords = 64;

// The runner log's lines go nowhere: the download logs one line a result.
struct SilentConsole final : tagIConsole {
  void Output(const char* /*format*/, ...) override {}
};

// The Steam and push built-ins registered, the runner log silenced, a program folder of its own
// and the double chosen as the library, for the benchmark's life; Steam is left off.
class CSteamBench {
 public:
  CSteamBench() {
    m_savedLog = g_RunnerLog;
    g_RunnerLog = &m_silent;
    m_folder = fs::temp_directory_path() / ("steam_bench_" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
    Steam_SetProgramFolder(m_folder.c_str());
    Steam_SetLibraryPath(FAKE_STEAM_API);
    Steam_ForgetFailure();
    InitPushNotificationFunctions();
    InitSteamFunctions();  // the header's application id is 0: Steam stays off
    m_double = dlopen(FAKE_STEAM_API, RTLD_NOW | RTLD_LOCAL);
    if (!m_double) return;
    auto entry = reinterpret_cast<FakeSteam_ControlEntry>(dlsym(m_double, "FakeSteam_Control"));
    if (entry) m_control = entry();
  }
  ~CSteamBench() {
    Steam_Shutdown();
    Async_ForgetRequests();
    Steam_ForgetFailure();
    Steam_SetProgramFolder(nullptr);
    Steam_SetLibraryPath("");
    Code_Function_Finish();
    if (m_double) dlclose(m_double);
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
    g_RunnerLog = m_savedLog;
  }
  CSteamBench(const CSteamBench&) = delete;
  CSteamBench& operator=(const CSteamBench&) = delete;

  FakeSteamControl* Control() const { return m_control; }
  static int IdOf(const char* name) {
    int id = -1;
    Code_Function_Find(name, &id);
    return id;
  }

 private:
  SilentConsole m_silent;
  tagIConsole* m_savedLog = nullptr;
  fs::path m_folder;
  void* m_double = nullptr;
  FakeSteamControl* m_control = nullptr;
};

// Compiled code's argument block: the values and the pointers to them.
struct Arguments {
  explicit Arguments(std::vector<ScriptValue> given) : values(std::move(given)) {
    for (ScriptValue& value : values) pointers.push_back(&value);
  }
  ~Arguments() {
    for (ScriptValue& value : values) ScriptValue_FreeToUndefined(&value);
  }
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  int Count() const { return static_cast<int>(values.size()); }
  std::vector<ScriptValue> values;
  std::vector<ScriptValue*> pointers;
};

ScriptValue Text(const char* text) {
  ScriptValue value = bench::Real(0);
  ScriptValue_SetString(&value, text);
  return value;
}

// The board: entry i is user 1000 + i, "Player <i>", rank i + 1, 64 words of varied bytes.
std::vector<FakeLeaderboardEntry> BoardEntries() {
  std::vector<FakeLeaderboardEntry> entries;
  uint32_t seed = 12345;
  for (int i = 0; i < kEntries; ++i) {
    FakeLeaderboardEntry entry{uint64_t(1000 + i), i + 1, 100000 - 37 * i, {}};
    for (int w = 0; w < kDetailWords; ++w) {
      seed = seed * 1664525u + 1013904223u;
      entry.details.push_back(int32_t(seed));
    }
    entries.push_back(entry);
  }
  return entries;
}

// The floor: the same text in one pass, snprintf for each entry's fields and base64 of its words
// straight after them, into a block made beforehand.
size_t FloorText(char* block, size_t size, const std::vector<FakeLeaderboardEntry>& entries,
                 const std::vector<std::string>& names) {
  char* at = block;
  char* const end = block + size;
  at += std::snprintf(at, size_t(end - at), "{\n\"entries\": [\n");
  for (size_t i = 0; i < entries.size(); ++i) {
    const FakeLeaderboardEntry& entry = entries[i];
    at += std::snprintf(at, size_t(end - at), "{ \"name\":\"%s\" , \"score\":%d , \"rank\":%d, \"data\":\"",
                        names[i].c_str(), entry.score, entry.rank);
    const int64_t bytes = int64_t(sizeof(int32_t) * entry.details.size());
    Base64_Encode(reinterpret_cast<const uint8_t*>(entry.details.data()), bytes, at);
    at += Base64_EncodedSize(bytes) - 1;
    at += std::snprintf(at, size_t(end - at), "\" }%s", i + 1 < entries.size() ? ",\n" : "\n");
  }
  at += std::snprintf(at, size_t(end - at), "]}");
  return size_t(at - block);
}

// The "entries" text of the event being performed.
std::string EntriesText() {
  std::string text;
  DsMap_Get(Async_LoadMap())->ForEach([&](const DsMapPair& pair) {
    if (pair.key.kind == VALUE_STRING && std::strcmp(ScriptValue_GetStringText(&pair.key), "entries") == 0 &&
        pair.value.kind == VALUE_STRING)
      text = ScriptValue_GetStringText(&pair.value);
  });
  return text;
}

void BM_SteamLeaderboardDownloadEvent(benchmark::State& state) {
  const CSteamBench steam;
  FakeSteamControl* const control = steam.Control();
  if (!control) {
    state.SkipWithError("the Steam double did not load");
    return;
  }
  *control = FakeSteamControl{};
  const std::vector<FakeLeaderboardEntry> entries = BoardEntries();
  std::vector<std::string> names;
  for (const FakeLeaderboardEntry& entry : entries) {
    names.push_back("Player " + std::to_string(entry.user - 1000));
    control->personas[entry.user] = names.back();
  }
  control->boards["Best"].entries = entries;
  Steam_InitForAppId(480);
  if (!Steam_Initialised()) {
    state.SkipWithError("Steam did not start over the double");
    return;
  }
  Steam_Tick();  // the statistics arrive

  const int download = CSteamBench::IdOf("steam_download_scores");
  Arguments args({Text("Best"), bench::Real(1), bench::Real(kEntries)});
  ScriptValue result = bench::Real(0);
  int32_t events = 0;
  const auto ask = [&] {
    VM_CallBuiltin(nullptr, nullptr, &result, args.Count(), download, args.pointers.data());
    Steam_Tick();
  };
  // The first ask finds the board; the text is checked against the floor's.
  ask();
  ask();
  std::string engineText;
  Async_ProcessRequests([&](int32_t) { engineText = EntriesText(); });
  std::vector<char> block(size_t(kEntries) * 512 + 64);
  const std::string floorText(block.data(), FloorText(block.data(), block.size(), entries, names));
  if (engineText != floorText) {
    state.SkipWithError("the event's text differs from the floor's");
    return;
  }

  size_t written = 0;
  bench::Compare(
      state, {"event", "floor", "event"}, 1,
      [&] {
        ask();
        Async_ProcessRequests([&](int32_t) { events += Async_LoadMap() >= 0; });
      },
      [&] { written += FloorText(block.data(), block.size(), entries, names); },
      [&] { control->calls.clear(); });  // the double's own record of calls
  ScriptValue_FreeToUndefined(&result);
  benchmark::DoNotOptimize(events);
  benchmark::DoNotOptimize(written);
}
BENCHMARK(BM_SteamLeaderboardDownloadEvent)->UseManualTime()->Unit(benchmark::kMicrosecond);

// steam_get_stat_int while Steam is off (-1, its name not read) against
// push_get_first_local_notification (-1, always): the same one text argument, 1,000 calls.
void BM_SteamOffCall(benchmark::State& state) {
  constexpr int kCalls = 1000;
  const CSteamBench steam;
  if (Steam_Initialised()) {
    state.SkipWithError("Steam is on");
    return;
  }
  const int steamRow = CSteamBench::IdOf("steam_get_stat_int");
  const int constantRow = CSteamBench::IdOf("push_get_first_local_notification");
  Arguments args({Text("kills")});
  ScriptValue result = bench::Real(0);
  double total = 0;
  bench::Compare(
      state, {"steam", "constant", "call"}, kCalls,
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          VM_CallBuiltin(nullptr, nullptr, &result, args.Count(), steamRow, args.pointers.data());
          total += result.real;
        }
      },
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          VM_CallBuiltin(nullptr, nullptr, &result, args.Count(), constantRow, args.pointers.data());
          total += result.real;
        }
      });
  ScriptValue_FreeToUndefined(&result);
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_SteamOffCall)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
#endif
