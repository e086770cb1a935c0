// Buffer typed access against memcpy of the same bytes in the same run: sequential writes and
// reads of u8 (standard and fast kinds), s32, f64 and zero-ended strings through a fixed buffer
// with alignment 1. Each benchmark reports buffer and plain nanoseconds per value and their ratio
// (buffer / plain; below 1 the buffer is faster).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Files/Buffer/Buffer_Fast.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kValues = 10000;
const char kText[] = "a string of thirty-one bytes...";

constexpr bench::PairNames kNames = {"buffer", "plain", "value"};

// One value's bytes as the plain side writes them.
template <int Type>
void Encode(uint8_t* out, int i) {
  if constexpr (Type == BUFFER_U8) {
    out[0] = static_cast<uint8_t>(i);
  } else if constexpr (Type == BUFFER_S32) {
    const int32_t v = i;
    memcpy(out, &v, 4);
  } else {
    const double v = i * 0.5;
    memcpy(out, &v, 8);
  }
}

// A buffer of that many bytes with alignment 1: the fast kind, or a fixed standard one.
template <bool Fast>
std::unique_ptr<IBuffer> FixedBuffer(int bytes) {
  if constexpr (Fast) {
    return std::make_unique<Buffer_Fast>(bytes, 1);
  } else {
    return std::make_unique<Buffer_Standard>(bytes, BUFFER_FIXED, 1);
  }
}

template <int Type, bool Fast>
void BM_BufferWrite(benchmark::State& state) {
  const int size = Buffer_SizeOfType(Type);
  const std::unique_ptr<IBuffer> buffer = FixedBuffer<Fast>(size * kValues);
  std::vector<ScriptValue> values;
  for (int i = 0; i < kValues; ++i) values.push_back(bench::Real(Type == BUFFER_F64 ? i * 0.5 : i));
  std::vector<uint8_t> plain(static_cast<size_t>(size) * kValues);
  bench::Compare(
      state, kNames, kValues,
      [&] {
        buffer->Seek(0, 0);
        for (const ScriptValue& value : values) buffer->Write(Type, &value);
      },
      [&] {
        uint8_t bytes[8];
        for (int i = 0; i < kValues; ++i) {
          Encode<Type>(bytes, i);
          memcpy(plain.data() + static_cast<size_t>(i) * size, bytes, static_cast<size_t>(size));
        }
      });
}

template <int Type, bool Fast>
void BM_BufferRead(benchmark::State& state) {
  const int size = Buffer_SizeOfType(Type);
  const std::unique_ptr<IBuffer> buffer = FixedBuffer<Fast>(size * kValues);
  std::vector<uint8_t> plain(static_cast<size_t>(size) * kValues, 1);
  ScriptValue result = bench::Real(0);
  double sum = 0;
  bench::Compare(
      state, kNames, kValues,
      [&] {
        // Both sides add into a local: a total the reads could alias would live in memory.
        double total = 0;
        buffer->Seek(0, 0);
        for (int i = 0; i < kValues; ++i) {
          buffer->Read(Type, &result);
          total += result.real;
        }
        sum += total;
      },
      [&] {
        double total = 0;
        for (int i = 0; i < kValues; ++i) {
          double value = 0;
          if constexpr (Type == BUFFER_U8) {
            value = plain[static_cast<size_t>(i)];
          } else if constexpr (Type == BUFFER_S32) {
            int32_t v;
            memcpy(&v, plain.data() + static_cast<size_t>(i) * 4, 4);
            value = v;
          } else {
            memcpy(&value, plain.data() + static_cast<size_t>(i) * 8, 8);
          }
          total += value;
        }
        sum += total;
      });
  benchmark::DoNotOptimize(sum);
}

void BM_BufferWriteString(benchmark::State& state) {
  const size_t bytes = sizeof kText;
  Buffer_Standard buffer(static_cast<int>(bytes * kValues), BUFFER_FIXED, 1);
  ScriptValue text = {};
  ScriptValue_SetString(&text, kText);
  std::vector<uint8_t> plain(bytes * kValues);
  bench::Compare(
      state, kNames, kValues,
      [&] {
        buffer.Seek(0, 0);
        for (int i = 0; i < kValues; ++i) buffer.Write(BUFFER_STRING, &text);
      },
      [&] {
        for (int i = 0; i < kValues; ++i) memcpy(plain.data() + i * bytes, kText, strlen(kText) + 1);
      });
  ScriptValue_FreeToUndefined(&text);
}

void BM_BufferReadString(benchmark::State& state) {
  const size_t bytes = sizeof kText;
  Buffer_Standard buffer(static_cast<int>(bytes * kValues), BUFFER_FIXED, 1);
  for (int i = 0; i < kValues; ++i) memcpy(buffer.GetData() + i * bytes, kText, bytes);
  std::vector<uint8_t> plain(buffer.GetData(), buffer.GetData() + bytes * kValues);
  ScriptValue result = bench::Real(0);
  std::vector<char> copy(bytes);
  bench::Compare(
      state, kNames, kValues,
      [&] {
        buffer.Seek(0, 0);
        for (int i = 0; i < kValues; ++i) buffer.Read(BUFFER_STRING, &result);
      },
      [&] {
        // The plain side makes its own copy of each text, as a script string is one.
        for (int i = 0; i < kValues; ++i) {
          const char* at = reinterpret_cast<const char*>(plain.data() + i * bytes);
          memcpy(copy.data(), at, strlen(at) + 1);
          benchmark::DoNotOptimize(copy.data());
        }
      });
  ScriptValue_FreeToUndefined(&result);
}

BENCHMARK(BM_BufferWrite<BUFFER_U8, false>)->Name("Buffer/write_u8")->UseManualTime();
BENCHMARK(BM_BufferWrite<BUFFER_U8, true>)->Name("Buffer/write_u8_fast")->UseManualTime();
BENCHMARK(BM_BufferWrite<BUFFER_S32, false>)->Name("Buffer/write_s32")->UseManualTime();
BENCHMARK(BM_BufferWrite<BUFFER_F64, false>)->Name("Buffer/write_f64")->UseManualTime();
BENCHMARK(BM_BufferWriteString)->Name("Buffer/write_string")->UseManualTime();
BENCHMARK(BM_BufferRead<BUFFER_U8, false>)->Name("Buffer/read_u8")->UseManualTime();
BENCHMARK(BM_BufferRead<BUFFER_U8, true>)->Name("Buffer/read_u8_fast")->UseManualTime();
BENCHMARK(BM_BufferRead<BUFFER_S32, false>)->Name("Buffer/read_s32")->UseManualTime();
BENCHMARK(BM_BufferRead<BUFFER_F64, false>)->Name("Buffer/read_f64")->UseManualTime();
BENCHMARK(BM_BufferReadString)->Name("Buffer/read_string")->UseManualTime();

}  // namespace
