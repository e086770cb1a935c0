// The script containers against plain C++ containers doing the same work in the same run: list
// append and indexed read (std::vector), map set and find (std::unordered_map), grid cell read
// and write (a std::vector of width x height cells), the text form of a 10,000-entry map (a
// hand-written writer and reader of the same bytes over std::unordered_map), and the specified
// sorts and walks (insertion sort, map walk by key, grid row sort) against std::stable_sort,
// unordered_map iteration and std::sort. Each benchmark reports engine and plain nanoseconds
// per operation and their ratio (engine / plain; below 1 the container is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Buffer/Crc32.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Support/DataStructuresGrid.h"
#include "Files/Support/DataStructuresList.h"
#include "Files/Support/DataStructuresMap.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kCount = 10000;      // list length, map size
constexpr int kGridSide = 100;     // 100 x 100 cells
constexpr int kSortLength = 1000;  // insertion sort is quadratic: a shorter list

// A 16-byte cell like the engine's, for the plain containers.
struct PlainCell {
  double real;
  uint32_t flags;
  uint32_t kind;
};

constexpr bench::PairNames kNames = {"engine", "plain", "op"};

std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  for (int i = 0; i < kCount; ++i) keys.push_back("key_" + std::to_string(i * 7919));
  return keys;
}

// Script string values of the keys; freed by the caller.
std::vector<ScriptValue> KeyValues(const std::vector<std::string>& keys) {
  std::vector<ScriptValue> values(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    values[i] = bench::Real(0);
    ScriptValue_SetString(&values[i], keys[i].c_str());
  }
  return values;
}

void FreeValues(std::vector<ScriptValue>& values) {
  for (ScriptValue& value : values) ScriptValue_FreeToUndefined(&value);
}

// The kCount keys mapped to their index both ways: a container map and a plain one. The key
// values go with it.
struct FilledMaps {
  std::vector<std::string> keys = Keys();
  std::vector<ScriptValue> keyValues = KeyValues(keys);
  CDS_Map map;
  std::unordered_map<std::string, PlainCell> plain;

  FilledMaps() {
    CRC32_InitTable();
    for (int i = 0; i < kCount; ++i) {
      map.Add(keyValues[i], bench::Real(i));
      plain[keys[i]] = PlainCell{static_cast<double>(i), 0, 0};
    }
  }
  ~FilledMaps() { FreeValues(keyValues); }
  FilledMaps(const FilledMaps&) = delete;
  FilledMaps& operator=(const FilledMaps&) = delete;
};

void BM_ListAppend(benchmark::State& state) {
  bench::Compare(
      state, kNames, kCount,
      [] {
        CDS_List list;
        for (int i = 0; i < kCount; ++i) list.Add(bench::Real(i));
        benchmark::DoNotOptimize(list.Cells());
      },
      [] {
        std::vector<PlainCell> list;
        for (int i = 0; i < kCount; ++i) list.push_back(PlainCell{static_cast<double>(i), 0, 0});
        benchmark::DoNotOptimize(list.data());
      });
}
BENCHMARK(BM_ListAppend)->UseManualTime();

void BM_ListIndexedRead(benchmark::State& state) {
  CDS_List list;
  std::vector<PlainCell> plain;
  for (int i = 0; i < kCount; ++i) {
    list.Add(bench::Real(i));
    plain.push_back(PlainCell{static_cast<double>(i), 0, 0});
  }
  bench::Compare(
      state, kNames, kCount,
      [&] {
        double sum = 0;
        for (int i = 0; i < kCount; ++i) {
          const ScriptValue* const cell = list.GetItem((i * 37) % kCount);
          if (cell) sum += cell->real;
        }
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        double sum = 0;
        for (int i = 0; i < kCount; ++i) {
          const size_t p = static_cast<size_t>((i * 37) % kCount);
          if (p < plain.size()) sum += plain[p].real;
        }
        benchmark::DoNotOptimize(sum);
      });
}
BENCHMARK(BM_ListIndexedRead)->UseManualTime();

// Both sides store new string values (not the keys' own), first adding every key, then over
// the present keys.
void BM_MapSet(benchmark::State& state) {
  CRC32_InitTable();
  const std::vector<std::string> keys = Keys();
  std::vector<ScriptValue> keyValues = KeyValues(keys);
  std::vector<std::string> texts;
  for (int i = 0; i < kCount; ++i) texts.push_back("value_" + std::to_string(i));
  std::vector<ScriptValue> textValues = KeyValues(texts);
  bench::Compare(
      state, kNames, kCount * 2,
      [&] {
        CDS_Map map;
        for (int round = 0; round < 2; ++round) {  // adds, then sets over present keys
          for (int i = 0; i < kCount; ++i) map.Set(keyValues[i], textValues[(i + round) % kCount], nullptr);
        }
        benchmark::DoNotOptimize(map.Size());
      },
      [&] {
        std::unordered_map<std::string, std::string> map;
        for (int round = 0; round < 2; ++round) {
          for (int i = 0; i < kCount; ++i) map[keys[i]] = texts[(i + round) % kCount];
        }
        benchmark::DoNotOptimize(map.size());
      });
  FreeValues(keyValues);
  FreeValues(textValues);
}
BENCHMARK(BM_MapSet)->UseManualTime();

void BM_MapFind(benchmark::State& state) {
  const FilledMaps maps;
  const CDS_Map& map = maps.map;
  const std::unordered_map<std::string, PlainCell>& plain = maps.plain;
  // Looked up with keys made apart from the stored ones, as a script's texts are.
  std::vector<ScriptValue> lookups = KeyValues(maps.keys);
  const std::vector<std::string> plainLookups = Keys();
  bench::Compare(
      state, kNames, kCount,
      [&] {
        double sum = 0;
        for (int i = 0; i < kCount; ++i) {
          const DsMapPair* const pair = map.Find(lookups[(i * 37) % kCount]);
          if (pair) sum += pair->value.real;
        }
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        double sum = 0;
        for (int i = 0; i < kCount; ++i) {
          const auto found = plain.find(plainLookups[(i * 37) % kCount]);
          if (found != plain.end()) sum += found->second.real;
        }
        benchmark::DoNotOptimize(sum);
      });
  FreeValues(lookups);
}
BENCHMARK(BM_MapFind)->UseManualTime();

// A kGridSide square grid both ways. The plain grid checks its bounds against its run-time size,
// as the engine grid does.
struct Grids {
  CDS_Grid grid;
  std::vector<PlainCell> plain = std::vector<PlainCell>(kGridSide * kGridSide);
  int width = kGridSide;
  int height = kGridSide;
  Grids() {
    grid.Init(kGridSide, kGridSide);
    benchmark::DoNotOptimize(width);
    benchmark::DoNotOptimize(height);
  }
};

void BM_GridWrite(benchmark::State& state) {
  Grids grids;
  CDS_Grid& grid = grids.grid;
  std::vector<PlainCell>& plain = grids.plain;
  const int width = grids.width;
  const int height = grids.height;
  bench::Compare(
      state, kNames, kGridSide * kGridSide,
      [&] {
        for (int y = 0; y < kGridSide; ++y) {
          for (int x = 0; x < kGridSide; ++x) {
            if (grid.Inside(x, y)) grid.SetCell(x, y, bench::Real(x + y));
          }
        }
        benchmark::DoNotOptimize(grid.Cells());
      },
      [&] {
        for (int y = 0; y < kGridSide; ++y) {
          for (int x = 0; x < kGridSide; ++x) {
            if (x < width && y < height) plain[x + y * width] = PlainCell{static_cast<double>(x + y), 0, 0};
          }
        }
        benchmark::DoNotOptimize(plain.data());
      });
}
BENCHMARK(BM_GridWrite)->UseManualTime();

void BM_GridRead(benchmark::State& state) {
  Grids grids;
  CDS_Grid& grid = grids.grid;
  std::vector<PlainCell>& plain = grids.plain;
  const int width = grids.width;
  const int height = grids.height;
  for (int y = 0; y < kGridSide; ++y) {
    for (int x = 0; x < kGridSide; ++x) {
      grid.SetCell(x, y, bench::Real(x * y));
      plain[x + y * kGridSide] = PlainCell{static_cast<double>(x * y), 0, 0};
    }
  }
  bench::Compare(
      state, kNames, kGridSide * kGridSide,
      [&] {
        double sum = 0;
        for (int x = 0; x < kGridSide; ++x) {
          for (int y = 0; y < kGridSide; ++y) {
            if (grid.Inside(x, y)) sum += grid.Cell(x, y)->real;
          }
        }
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        double sum = 0;
        for (int x = 0; x < kGridSide; ++x) {
          for (int y = 0; y < kGridSide; ++y) {
            if (x < width && y < height) sum += plain[x + y * width].real;
          }
        }
        benchmark::DoNotOptimize(sum);
      });
}
BENCHMARK(BM_GridRead)->UseManualTime();

// The plain side of the text form: the same bytes (tag, count, string keys, real values) as
// hexadecimal, written and parsed by hand.
void PlainAppendHex(std::string* text, const void* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < n; ++i) {
    text->push_back(kDigits[p[i] >> 4]);
    text->push_back(kDigits[p[i] & 15]);
  }
}

std::string PlainWrite(const std::unordered_map<std::string, PlainCell>& map) {
  std::string text;
  const int32_t header[2] = {402, static_cast<int32_t>(map.size())};
  PlainAppendHex(&text, header, sizeof header);
  for (const auto& [key, cell] : map) {
    const int32_t keyHeader[2] = {1, static_cast<int32_t>(key.size())};
    PlainAppendHex(&text, keyHeader, sizeof keyHeader);
    PlainAppendHex(&text, key.data(), key.size());
    const int32_t kind = 0;
    PlainAppendHex(&text, &kind, sizeof kind);
    PlainAppendHex(&text, &cell.real, sizeof cell.real);
  }
  return text;
}

uint8_t HexDigit(char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); }

std::unordered_map<std::string, double> PlainRead(const std::string& text) {
  std::vector<uint8_t> bytes(text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
  size_t at = 0;
  const auto take = [&](void* out, size_t n) {
    if (at + n <= bytes.size()) std::memcpy(out, &bytes[at], n);
    at += n;
  };
  int32_t header[2] = {};
  take(header, sizeof header);
  std::unordered_map<std::string, double> map;
  for (int32_t i = 0; i < header[1]; ++i) {
    int32_t keyHeader[2] = {};
    take(keyHeader, sizeof keyHeader);
    std::string key(static_cast<size_t>(std::max(keyHeader[1], 0)), '\0');
    take(key.data(), key.size());
    int32_t kind = 0;
    double value = 0;
    take(&kind, sizeof kind);
    take(&value, sizeof value);
    map.emplace(std::move(key), value);
  }
  return map;
}

void BM_MapTextWrite(benchmark::State& state) {
  const FilledMaps maps;
  bench::Compare(
      state, kNames, kCount, [&] { benchmark::DoNotOptimize(maps.map.WriteToString()); },
      [&] { benchmark::DoNotOptimize(PlainWrite(maps.plain)); });
}
BENCHMARK(BM_MapTextWrite)->UseManualTime();

void BM_MapTextRead(benchmark::State& state) {
  const FilledMaps maps;
  const std::string text = maps.map.WriteToString();
  const std::string plainText = PlainWrite(maps.plain);
  bench::Compare(
      state, kNames, kCount,
      [&] {
        CDS_Map map;
        map.ReadFromString(text.c_str(), false);
        benchmark::DoNotOptimize(map.Size());
      },
      [&] { benchmark::DoNotOptimize(PlainRead(plainText).size()); });
}
BENCHMARK(BM_MapTextRead)->UseManualTime();

// The specified walks and sorts: measured and reported, not held to a figure.
void BM_MapWalkByKey(benchmark::State& state) {
  const FilledMaps maps;
  const CDS_Map& map = maps.map;
  const std::unordered_map<std::string, PlainCell>& plain = maps.plain;
  bench::Compare(
      state, kNames, kCount,
      [&] {
        int walked = 0;
        for (const DsMapPair* pair = map.FindFirst(); pair; pair = map.FindNext(pair->key)) ++walked;
        benchmark::DoNotOptimize(walked);
      },
      [&] {
        int walked = 0;
        for (const auto& entry : plain) walked += entry.second.kind == 0;
        benchmark::DoNotOptimize(walked);
      });
}
BENCHMARK(BM_MapWalkByKey)->UseManualTime();

void BM_ListSort(benchmark::State& state) {
  std::vector<double> numbers;
  for (int i = 0; i < kSortLength; ++i) numbers.push_back((i * 7919) % kSortLength);
  bench::Compare(
      state, kNames, kSortLength,
      [&] {
        CDS_List list;
        for (const double n : numbers) list.Add(bench::Real(n));
        list.Sort(true);
        benchmark::DoNotOptimize(list.Cells());
      },
      [&] {
        std::vector<PlainCell> list;
        for (const double n : numbers) list.push_back(PlainCell{n, 0, 0});
        std::stable_sort(list.begin(), list.end(),
                         [](const PlainCell& a, const PlainCell& b) { return a.real < b.real; });
        benchmark::DoNotOptimize(list.data());
      });
}
BENCHMARK(BM_ListSort)->UseManualTime();

void BM_GridSort(benchmark::State& state) {
  bench::Compare(
      state, kNames, kGridSide,
      [&] {
        CDS_Grid grid;
        grid.Init(kGridSide, kGridSide);
        for (int y = 0; y < kGridSide; ++y) grid.SetCell(0, y, bench::Real((y * 7919) % kGridSide));
        grid.Sort(0, 1);
        benchmark::DoNotOptimize(grid.Cells());
      },
      [&] {
        std::vector<std::vector<PlainCell>> rows(kGridSide, std::vector<PlainCell>(kGridSide, PlainCell{0, 0, 0}));
        for (int y = 0; y < kGridSide; ++y) rows[y][0].real = (y * 7919) % kGridSide;
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0].real < b[0].real; });
        benchmark::DoNotOptimize(rows.data());
      });
}
BENCHMARK(BM_GridSort)->UseManualTime();

}  // namespace
