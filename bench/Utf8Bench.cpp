// The UTF-8 routines that text drawing and the string built-ins walk with, against the C
// library doing the same work in a UTF-8 locale. Each benchmark reports the ratio (engine time /
// library time) measured in the same run; below 1 the engine's routine is cheaper.
#include <benchmark/benchmark.h>
#include <locale.h>
#include <uchar.h>

#include <cstring>
#include <string>
#include <string_view>

#include "Files/Support/Utf8.h"
#include "bench/BenchSupport.h"

namespace {

// Dialogue-like text: mostly ASCII with two- and three-byte characters mixed in.
std::string MixedText(size_t bytes) {
  const std::string piece = "The caf\xC3\xA9 costs 5\xE2\x82\xAC, na\xC3\xAFve reader. ";
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

// Both sides decode every character and sum the code points.
void BM_Utf8Decode(benchmark::State& state) {
  const std::string text = MixedText(static_cast<size_t>(state.range(0)));
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  const locale_t previous = uselocale(utf8);
  uint64_t engineSum = 0, librarySum = 0;
  const auto engineWork = [&] {
    uint64_t sum = 0;
    for (const char* p = text.c_str(); *p != '\0';) sum += UTF8_NextChar(&p);
    engineSum = sum;
    benchmark::DoNotOptimize(engineSum);
  };
  const auto libraryWork = [&] {
    uint64_t sum = 0;
    mbstate_t shift{};
    const char* p = text.c_str();
    const char* const end = p + text.size();
    while (p < end) {
      char16_t unit = 0;
      const size_t step = mbrtoc16(&unit, p, size_t(end - p), &shift);
      if (step == 0 || step > 4) break;
      sum += unit;
      p += step;
    }
    librarySum = sum;
    benchmark::DoNotOptimize(librarySum);
  };
  const bench::PairTimes times = bench::TimePair(state, engineWork, libraryWork);
  uselocale(previous);
  freelocale(utf8);
  if (engineSum != librarySum) state.SkipWithError("the two decoders disagree");
  state.counters["ratio"] = times.Ratio();
}
BENCHMARK(BM_Utf8Decode)->Arg(64)->Arg(4096)->UseManualTime();

// The character index of a late match (string_pos): UTF8_IndexOf against a byte search plus a
// character count of the bytes before the match.
void BM_Utf8IndexOf(benchmark::State& state) {
  const std::string text = MixedText(static_cast<size_t>(state.range(0))) + "needle";
  const char* const sub = "needle";
  int engineIndex = 0, libraryIndex = 0;
  const auto engineWork = [&] {
    engineIndex = UTF8_IndexOf(sub, text.c_str());
    benchmark::DoNotOptimize(engineIndex);
  };
  const auto libraryWork = [&] {
    const size_t at = std::string_view(text).find(sub);
    int characters = 0;
    for (size_t i = 0; i < at; ++i) characters += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    libraryIndex = characters;
    benchmark::DoNotOptimize(libraryIndex);
  };
  const bench::PairTimes times = bench::TimePair(state, engineWork, libraryWork);
  if (engineIndex != libraryIndex) state.SkipWithError("the two searches disagree");
  state.counters["ratio"] = times.Ratio();
}
BENCHMARK(BM_Utf8IndexOf)->Arg(64)->Arg(4096)->UseManualTime();

}  // namespace
