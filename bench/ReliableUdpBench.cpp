// Reliable UDP against raw datagrams: 10,000 datagrams of 10 bytes from one engine UDP socket to
// another on loopback, each sent with the built-in and followed by one network poll (which reads
// the receiver and runs the reliable timers). The reliable side pays for the CRC, the pending
// copy, the duplicate scan and the acknowledgements (one at once every 254 packets, which frees
// the sender's pending copies); the raw side sends the same bytes with network_send_udp_raw
// through the same sockets. Reported: the time per datagram of each and the ratio.
#include <benchmark/benchmark.h>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Socket.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"
#include "tools/RunSupport/BuiltinCall.h"

namespace {

constexpr int kDatagrams = 10000;

struct SilentConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

int32_t BoundSocket(int* port) {
  int row = -1;
  Code_Function_Find("network_create_socket_ext", &row);
  const int32_t id = static_cast<int32_t>(Builtin_CallId(row, {1, 0}).Real());
  *port = Net_LocalPort(Network_Entry(id)->socket->m_handle);
  return id;
}

void BM_ReliableUdp(benchmark::State& state) {
  int row = -1;
  if (!Code_Function_Find("network_send_udp", &row)) InitNetworkFunctions();
  // The data events need a running room; nothing handles them.
  DataWriter::ObjectRecord quiet;
  quiet.name = "obj_quiet";
  bench::CObjectWorld world({quiet}, nullptr, 0);
  Network_Reset();
  g_Network.seams.bindAddress = NetAddress{{127, 0, 0, 1}, 0};
  int portA = 0;
  int portB = 0;
  const int32_t a = BoundSocket(&portA);
  const int32_t b = BoundSocket(&portB);
  qxSocket* const sender = Network_Entry(a)->socket.get();
  qxSocket* const receiver = Network_Entry(b)->socket.get();
  const int32_t buffer = Buffer_Create(10, BUFFER_FIXED, 1);
  int sendRow = -1;
  int rawRow = -1;
  Code_Function_Find("network_send_udp", &sendRow);
  Code_Function_Find("network_send_udp_raw", &rawRow);
  SilentConsole silent;
  tagIConsole* const saved = g_RunnerLog;
  g_RunnerLog = &silent;

  const auto run = [&](int sendWith, bool reliable) {
    sender->m_reliable = reliable;
    receiver->m_reliable = reliable;
    for (int i = 0; i < kDatagrams; ++i) {
      Builtin_CallId(sendWith, {a, "127.0.0.1", portB, buffer, 10});
      Network_Poll();
    }
  };
  bench::Compare(
      state, {"reliable", "raw", "datagram"}, kDatagrams, [&] { run(sendRow, true); }, [&] { run(rawRow, false); });
  g_RunnerLog = saved;
  Network_Reset();
  Buffer_DeleteAll();
}
BENCHMARK(BM_ReliableUdp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
