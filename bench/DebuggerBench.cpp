// The remote debugger's batch reply: a status and 1,000 instances, built by ProcessDebugPacket
// through the typed buffer writes (no link, so nothing is sent), against the floor of the same
// reply's bytes stored four at a time into a preallocated block and its length patched in.
// Reported: microseconds of the thread's processor time per reply on each side (the machine may
// be shared) and their ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debugger.h"
#include "Files/Networking/Socket.h"
#include "Files/Options/GameOptions.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"

namespace {

constexpr int kInstances = 1000;

std::vector<DataWriter::ObjectRecord> BoxObject() {
  Option_SetFlags(0);
  const int32_t sprite = Sprite_AddEmpty();
  CSprite* const data = Sprite_Data(sprite);
  data->width = data->height = 16;
  data->bbox = {0, 0, 15, 15};
  data->frameCount = 1;
  DataWriter::ObjectRecord box;
  box.name = "obj_box";
  box.sprite = sprite;
  return {box};
}

class CCrowd : public bench::CObjectWorld {
 public:
  CCrowd() : CObjectWorld(BoxObject(), nullptr, 0) {
    for (int i = 0; i < kInstances; ++i) ids.push_back(m_room.CreateInstance(i % 640, i / 640, 0)->m_id);
  }
  std::vector<int32_t> ids;
};

void Word(std::vector<uint8_t>& packet, uint32_t v) {
  const auto* b = reinterpret_cast<const uint8_t*>(&v);
  packet.insert(packet.end(), b, b + 4);
}

void BM_DebuggerBatchReply(benchmark::State& state) {
  const CCrowd crowd;
  // {1 status, 7 instances}: the status's echo and flags, then the instance count and ids.
  std::vector<uint8_t> packet;
  for (const uint32_t w : {0xBE11C0DEu, 44u, 0u, 19u, 2u, 1u, 7u, 0u, 7u, static_cast<uint32_t>(kInstances)}) {
    Word(packet, w);
  }
  for (const int32_t id : crowd.ids) Word(packet, static_cast<uint32_t>(id));
  const auto total = static_cast<uint32_t>(packet.size());
  std::memcpy(packet.data() + 8, &total, 4);

  IBuffer reply(net_wire::kDebuggerBufferSize, BUFFER_GROW, 1);
  ProcessDebugPacket(nullptr, &reply, packet.data(), static_cast<int>(packet.size()));
  const std::vector<uint8_t> bytes(reply.GetData(), reply.GetData() + reply.GetPosition());
  std::vector<uint8_t> block(bytes.size());
  double sent = 0;
  bench::CompareCpu(
      state, {"buffer", "direct", "reply"}, 1,
      [&] {
        reply.Seek(0, 0);
        ProcessDebugPacket(nullptr, &reply, packet.data(), static_cast<int>(packet.size()));
        sent += reply.GetPosition();
      },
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
  // The floor is fair only if it stored the reply's bytes, and the last reply its length.
  if (block != bytes || static_cast<size_t>(reply.GetPosition()) != bytes.size()) {
    state.SkipWithError("the floor's bytes are not the reply's");
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes.size());
  benchmark::DoNotOptimize(sent);
}
BENCHMARK(BM_DebuggerBatchReply)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
