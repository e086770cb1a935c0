// Reliable UDP against raw datagrams and against plain POSIX: 10,000 datagrams of 10 bytes from
// one engine UDP socket to another on loopback, each sent with the built-in and followed by one
// network poll (which looks at every socket once, reads the receiver, raises its data event and
// runs the reliable timers). The reliable side pays for the CRC, the pending copy, the duplicate
// scan and the acknowledgements (one at once every 254 packets, which frees the sender's pending
// copies); the raw side sends the same bytes with network_send_udp_raw through the same sockets;
// the plain side is two plain UDP sockets on the same loopback and thread, each datagram one
// sendto, one poll over both sockets and one recv. The three take turns to go first in each
// iteration and are timed in the thread's processor time (the machine is shared). Reported: the
// time per datagram of each, "ratio" (reliable / raw), "raw_ratio" and "reliable_ratio" (each /
// plain), and the medians of the iterations' own ratios.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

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

// Two plain UDP sockets on 127.0.0.1: one sends, one receives.
class PlainPair {
 public:
  PlainPair() {
    for (int& fd : m_fds) {
      fd = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    socklen_t length = sizeof m_to;
    getsockname(m_fds[1], reinterpret_cast<sockaddr*>(&m_to), &length);
  }
  ~PlainPair() {
    for (const int fd : m_fds) close(fd);
  }
  void Run() {
    const uint8_t payload[10] = {};
    uint8_t bytes[65536];
    for (int i = 0; i < kDatagrams; ++i) {
      sendto(m_fds[0], payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to);
      pollfd entries[2] = {{m_fds[0], POLLIN, 0}, {m_fds[1], POLLIN, 0}};
      if (poll(entries, 2, 0) <= 0) continue;
      for (const pollfd& entry : entries)
        if (entry.revents != 0) recv(entry.fd, bytes, sizeof bytes, MSG_DONTWAIT);
    }
  }

 private:
  int m_fds[2] = {-1, -1};
  sockaddr_in m_to{};
};

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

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
  PlainPair plain;
  const std::function<void()> sides[3] = {[&] { run(sendRow, true); }, [&] { run(rawRow, false); },
                                          [&] { plain.Run(); }};
  for (const auto& side : sides) side();  // the first run pays for page faults and caches
  double total[3] = {};
  std::vector<double> rawRatios;
  std::vector<double> reliableRatios;
  int first = 0;
  for (auto _ : state) {
    double ns[3] = {};
    for (int turn = 0; turn < 3; ++turn) {
      const int side = (first + turn) % 3;
      ns[side] = bench::CpuTimeNs(sides[side]);
    }
    first = (first + 1) % 3;
    for (int side = 0; side < 3; ++side) total[side] += ns[side];
    reliableRatios.push_back(ns[0] / ns[2]);
    rawRatios.push_back(ns[1] / ns[2]);
    state.SetIterationTime(ns[0] * 1e-9);
  }
  const double datagrams = static_cast<double>(state.iterations()) * kDatagrams;
  state.counters["reliable_ns_per_datagram"] = total[0] / datagrams;
  state.counters["raw_ns_per_datagram"] = total[1] / datagrams;
  state.counters["plain_ns_per_datagram"] = total[2] / datagrams;
  state.counters["ratio"] = total[0] / total[1];
  state.counters["reliable_ratio"] = total[0] / total[2];
  state.counters["raw_ratio"] = total[1] / total[2];
  state.counters["reliable_ratio_median"] = Median(reliableRatios);
  state.counters["raw_ratio_median"] = Median(rawRatios);
  g_RunnerLog = saved;
  Network_Reset();
  Buffer_DeleteAll();
}
BENCHMARK(BM_ReliableUdp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
