// The remote debugger's game-structure message (command 2) of the game's own data, inside the
// linked game after its start-up: every code unit (none with bytecode: the game is compiled),
// the objects with their events, the scripts, the name tables, the rooms' and their instances'
// creation codes and the timelines, built by Debug_SendGameStructure into a reply buffer as the
// debugger makes it (no link, so nothing is sent), against the floor of the same message's bytes
// stored four at a time into a preallocated block and its length patched in. The game's data is
// there only where the game is linked and started, so this sits with the game's benchmarks.
// Reported: microseconds of the thread's processor time per message on each side (the machine
// may be shared), their ratio, the message's bytes and the code units it lists.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Debug/Debugger.h"
#include "Files/Networking/Socket.h"
#include "bench/BenchSupport.h"
#include "bench/game/GameBench.h"

namespace {

void BM_DebuggerGameStructure(benchmark::State& state) {
  IBuffer reply(net_wire::kDebuggerBufferSize, BUFFER_GROW, 1);
  Debug_SendGameStructure(nullptr, &reply);
  const std::vector<uint8_t> bytes(reply.GetData(), reply.GetData() + reply.GetPosition());
  std::vector<uint8_t> block(bytes.size());
  bench::CompareCpu(
      state, {"message", "direct", "message"}, 1, [&] { Debug_SendGameStructure(nullptr, &reply); },
      [&] {
        uint8_t* const out = block.data();
        const uint8_t* const in = bytes.data();
        const size_t n = bytes.size();
        size_t at = 0;
        for (; at + 4 <= n; at += 4) {
          uint32_t w;
          std::memcpy(&w, in + at, 4);
          std::memcpy(out + at, &w, 4);
        }
        for (; at < n; ++at) out[at] = in[at];
        const auto length = static_cast<uint32_t>(n);
        std::memcpy(out + 4, &length, 4);
        benchmark::DoNotOptimize(out);
      });
  // The floor is fair only if it stored the message's bytes, and the last message was the first.
  if (block != bytes || std::vector<uint8_t>(reply.GetData(), reply.GetData() + reply.GetPosition()) != bytes) {
    gamebench::Fail(state, "the floor's bytes are not the message's");
  }
  state.counters["message_bytes"] = static_cast<double>(bytes.size());
  state.counters["code_units"] = Code_ListCount();
  // The entries of the linked code table, beside the units listed: not every entry is made a unit.
  state.counters["compiled_entries"] = Code_CompiledFunctionCount();
}
BENCHMARK(BM_DebuggerGameStructure)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
