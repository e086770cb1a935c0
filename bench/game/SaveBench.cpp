// The saved progress of a finished game (30 levels in the five result tables, six settings)
// against the plain C++ way of making and reading the same bytes, measured in the same run inside
// the linked game: building the text and queueing the save (CreateSavedDataString through
// FileIO_BeginSave) against writing the maps' hexadecimal into one std::string; reading it back
// (ParseSavedDataString, which processes the tables) against a direct parse of the text into hash
// maps. A third figure is the asynchronous pass of the save's step: the write, fsync and rename
// of the file and its event. Run by hand: build/release/bench/game_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/game/GameBench.h"
#include "tests/game/services/SaveFixture.h"

namespace {

using namespace save_test;

constexpr int kFirstLevel = 5;
constexpr int kLevels = 30;
constexpr int kResultTables[] = {kGlobal_pointsTable, kGlobal_timeTable, kGlobal_scoreTable, kGlobal_starTable,
                                 kGlobal_unlockTable};
constexpr int kTables[] = {kGlobal_variableTable, kGlobal_unlockTable, kGlobal_starTable,
                           kGlobal_scoreTable,    kGlobal_timeTable,   kGlobal_pointsTable};
constexpr const char* kKeys[] = {"variablesTableString", "unlockTableString", "starTableString",
                                 "scoreTableString",     "timeTableString",   "pointsTableString"};

using Table = std::vector<std::pair<std::string, double>>;

// Every level finished, in the tables as the game keeps them.
void FinishEveryLevel() {
  for (int level = kFirstLevel; level < kFirstLevel + kLevels; ++level) {
    const gm::Value name = Builtin("room_get_name", {level});
    for (const int table : kResultTables) PutEntry(table, name, table == kGlobal_starTable ? 3.0 : 1000.0 + level);
  }
}

// A table's entries in the map's own order.
Table Entries(int table) {
  Table entries;
  const gm::Value map = Global(table);
  const double size = Builtin("ds_map_size", {map}).Real();
  gm::Value key = Builtin("ds_map_find_first", {map});
  for (double i = 0; i < size; ++i) {
    entries.emplace_back(key.Text(), Builtin("ds_map_find_value", {map, key}).Real());
    key = Builtin("ds_map_find_next", {map, key});
  }
  return entries;
}

void AppendHex(std::string& out, const void* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  const auto* at = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    out += kDigits[at[i] >> 4];
    out += kDigits[at[i] & 15];
  }
}
void AppendInt(std::string& out, int32_t value) { AppendHex(out, &value, 4); }

// The plain way: the same INI text, every map's hexadecimal written straight into one string.
std::string PlainSaveText(const std::vector<Table>& tables) {
  std::string text = "[game]\r\n";
  for (size_t t = 0; t < tables.size(); ++t) {
    text += kKeys[t];
    text += "=\"";
    AppendInt(text, 402);
    AppendInt(text, static_cast<int32_t>(tables[t].size()));
    for (const auto& [key, value] : tables[t]) {
      AppendInt(text, 1);
      AppendInt(text, static_cast<int32_t>(key.size()));
      AppendHex(text, key.data(), key.size());
      AppendInt(text, 0);
      AppendHex(text, &value, 8);
    }
    text += "\"\r\n";
  }
  return text;
}

int Nibble(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }
void ReadHex(const char*& at, void* out, size_t count) {
  auto* bytes = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < count; ++i, at += 2) bytes[i] = static_cast<uint8_t>(Nibble(at[0]) << 4 | Nibble(at[1]));
}

// The plain way back: each line's map text decoded into a hash map.
std::vector<std::unordered_map<std::string, double>> PlainRead(const std::string& text) {
  std::vector<std::unordered_map<std::string, double>> tables;
  for (size_t line = text.find('\n') + 1; line < text.size(); line = text.find('\n', line) + 1) {
    const char* at = text.c_str() + text.find('"', line) + 1;
    int32_t version = 0, count = 0;
    ReadHex(at, &version, 4);
    ReadHex(at, &count, 4);
    auto& table = tables.emplace_back();
    for (int32_t i = 0; i < count; ++i) {
      int32_t kind = 0, length = 0;
      ReadHex(at, &kind, 4);
      ReadHex(at, &length, 4);
      std::string key(static_cast<size_t>(length), '\0');
      ReadHex(at, key.data(), key.size());
      double value = 0;
      ReadHex(at, &kind, 4);
      ReadHex(at, &value, 8);
      table.emplace(std::move(key), value);
    }
  }
  return tables;
}

// The save benchmarks need the progress tables the controller makes, with every level done; the
// first of them sets that up once.
void PrepareOnce() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  StartLikeTheController();
  FinishEveryLevel();
}

void ForgetTheSave() {
  Async_ForgetRequests();
  SetGlobal(kGlobal_fileSaveID, gm::kNoone);
}

void BM_SaveGame(benchmark::State& state) {
  PrepareOnce();
  const std::string engineText = Script(kEntry_ozl_Script_CreateSavedDataString).Text();
  std::vector<Table> tables;
  for (const int table : kTables) tables.push_back(Entries(table));
  if (PlainSaveText(tables) != engineText) gamebench::Fail(state, "the plain text differs from the game's");
  bench::Compare(
      state, {"game", "plain", "save"}, 1, [] { benchmark::DoNotOptimize(Script(kEntry_ozl_Script_FileIO_BeginSave)); },
      [&] { benchmark::DoNotOptimize(PlainSaveText(tables)); }, ForgetTheSave);
  ForgetTheSave();
  state.counters["text_bytes"] = static_cast<double>(engineText.size());
}
BENCHMARK(BM_SaveGame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SaveAsyncPass(benchmark::State& state) {
  PrepareOnce();
  for (auto _ : state) {
    state.PauseTiming();
    Script(kEntry_ozl_Script_FileIO_BeginSave);
    state.ResumeTiming();
    DeliverFileEvents();
  }
}
BENCHMARK(BM_SaveAsyncPass)->Unit(benchmark::kMicrosecond);

void BM_ReadBack(benchmark::State& state) {
  PrepareOnce();
  const std::string text = Script(kEntry_ozl_Script_CreateSavedDataString).Text();
  bench::Compare(
      state, {"game", "plain", "read"}, 1,
      [&] { benchmark::DoNotOptimize(Script(kEntry_ozl_Script_ParseSavedDataString, {text.c_str()})); },
      [&] { benchmark::DoNotOptimize(PlainRead(text)); });
}
BENCHMARK(BM_ReadBack)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
