// INI text of 1,000 keys (ten sections of 100) against the plain alternative measured in the same
// run: parsing into the INI's lists against splitting the same text into (key, value) pairs at
// '=' and line ends, and serialising against appending the same bytes to one string. Each reports
// INI and plain nanoseconds per key and their ratio (INI / plain).
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "Files/Base/IniFile.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kSections = 10;
constexpr int kKeysPerSection = 100;
constexpr int kKeys = kSections * kKeysPerSection;

std::string IniText() {
  std::string text;
  for (int s = 0; s < kSections; ++s) {
    text += "[section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < kKeysPerSection; ++k) {
      text += "key" + std::to_string(k) + "=\"" + std::to_string(s * 1000 + k) + ".500000\"\r\n";
    }
  }
  return text;
}

constexpr bench::PairNames kNames = {"ini", "plain", "key"};

void BM_IniParse(benchmark::State& state) {
  const std::string text = IniText();
  bench::Compare(
      state, kNames, kKeys,
      [&] {
        IniFile ini;
        ini.OpenFromString(text.c_str());
        benchmark::DoNotOptimize(ini.FindSection("section0"));
      },
      [&] {
        std::vector<std::pair<std::string, std::string>> pairs;
        size_t at = 0;
        while (at < text.size()) {
          size_t end = text.find('\n', at);
          if (end == std::string::npos) end = text.size();
          const size_t equals = text.find('=', at);
          if (equals != std::string::npos && equals < end) {
            pairs.emplace_back(text.substr(at, equals - at), text.substr(equals + 1, end - equals - 1));
          }
          at = end + 1;
        }
        benchmark::DoNotOptimize(pairs.data());
      });
}
BENCHMARK(BM_IniParse)->UseManualTime();

void BM_IniWrite(benchmark::State& state) {
  IniFile ini;
  ini.OpenFromString(IniText().c_str());
  std::vector<std::string> pieces;
  for (const IniSection& section : ini.Sections()) {
    pieces.push_back("[" + section.name + "]\r\n");
    for (const IniKey& key : section.keys) pieces.push_back(key.name + "=\"" + key.value + "\"\r\n");
  }
  bench::Compare(
      state, kNames, kKeys, [&] { benchmark::DoNotOptimize(ini.Serialize()); },
      [&] {
        std::string text;
        for (const std::string& piece : pieces) text += piece;
        benchmark::DoNotOptimize(text);
      });
}
BENCHMARK(BM_IniWrite)->UseManualTime();

}  // namespace
