// Framed echo through a server: 100 loopback clients, each keeping 8 framed 64-byte messages in
// flight, against the engine's server (the network poll, packet assembly, the networking event on
// an instance whose handler echoes the payload with network_send_packet) and against a plain
// POSIX poll() echo server with the same framing. The clients are the same plain sockets for both
// and run on the same thread between the server's turns, so both sides' figures include them.
// Reported: messages a second for each side and the ratio (engine time / plain time per message).
// Beside it, two peers no server should have to fear, each against a raw engine server on
// loopback: 20 clients that each send a header announcing 16 MiB and then nothing, and one client
// that streams 256 MiB as fast as the system takes it. Reported: how much the process's resident
// memory grew and the longest single network poll.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Socket.h"
#include "Files/Support/DataStructuresMap.h"
#include "bench/BenchSupport.h"
#include "bench/BenchWorld.h"
#include "tools/RunSupport/BuiltinCall.h"

namespace {

constexpr int kClients = 100;
constexpr int kInFlight = 8;
constexpr int kPayload = 64;
constexpr int kFrame = kPayload + 12;
constexpr int kMessagesPerIteration = 20000;

struct SilentConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

double MapReal(int32_t map, const char* key) {
  builtin_test::CValue k(key);
  const DsMapPair* pair = DsMap_Get(map)->Find(k.v);
  return pair ? pair->value.real : 0;
}

// The handler: a data event's payload goes back to its sender, framed.
void EchoEvent(CInstance*, CInstance*) {
  const int32_t map = Async_LoadMap();
  if (MapReal(map, "type") != 3) return;
  static int sendRow = -1;
  if (sendRow < 0) Code_Function_Find("network_send_packet", &sendRow);
  Builtin_CallId(sendRow, {MapReal(map, "id"), MapReal(map, "buffer"), MapReal(map, "size")});
}

const CompiledFunctionEntry kFunctions[] = {{"ozl_Object_obj_echo_Other_68", reinterpret_cast<void*>(&EchoEvent)}};

std::vector<DataWriter::ObjectRecord> Objects() {
  DataWriter::ObjectRecord echo;
  echo.name = "obj_echo";
  echo.events[EVENT_OTHER] = {{kNetworkingEvent, {0}}};
  return {echo};
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

std::vector<uint8_t> Message() {
  std::vector<uint8_t> m(kFrame, 'm');
  net_wire::WriteWord(m.data(), net_wire::kPacketMagic);
  net_wire::WriteWord(m.data() + 4, net_wire::kHeaderSize);
  net_wire::WriteWord(m.data() + 8, kPayload);
  return m;
}

// The clients: each counts whole echoes and answers each with a new message.
class Clients {
 public:
  // accepted(n) lets the server take the client just connected (n clients so far).
  Clients(int port, const std::function<void(int)>& accepted) {
    for (int i = 0; i < kClients; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      const sockaddr_in a = Loopback(port);
      connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
      m_fds.push_back(pollfd{fd, POLLIN, 0});
      m_held.push_back(0);
      accepted(i + 1);
    }
  }
  ~Clients() {
    for (const pollfd& p : m_fds) close(p.fd);
  }
  void Start() {
    for (const pollfd& p : m_fds)
      for (int m = 0; m < kInFlight; ++m) send(p.fd, m_message.data(), kFrame, MSG_NOSIGNAL);
  }
  // Reads what came back; returns the whole echoes seen.
  int Turn() {
    int echoed = 0;
    if (poll(m_fds.data(), m_fds.size(), 0) <= 0) return 0;
    for (size_t i = 0; i < m_fds.size(); ++i) {
      if (m_fds[i].revents == 0) continue;
      uint8_t bytes[kFrame * kInFlight];
      const ssize_t got = recv(m_fds[i].fd, bytes, sizeof bytes, MSG_DONTWAIT);
      if (got <= 0) continue;
      m_held[i] += static_cast<int>(got);
      const int whole = m_held[i] / kFrame;
      m_held[i] -= whole * kFrame;
      for (int m = 0; m < whole; ++m) send(m_fds[i].fd, m_message.data(), kFrame, MSG_NOSIGNAL);
      echoed += whole;
    }
    return echoed;
  }
  // Takes the messages still in flight back, so every iteration starts from the same state.
  void Drain(const std::function<void()>& serverTurn) {
    int outstanding = kClients * kInFlight;
    while (outstanding > 0) {
      serverTurn();
      if (poll(m_fds.data(), m_fds.size(), 0) <= 0) continue;
      for (size_t i = 0; i < m_fds.size(); ++i) {
        if (m_fds[i].revents == 0) continue;
        uint8_t bytes[kFrame * kInFlight];
        const ssize_t got = recv(m_fds[i].fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got <= 0) continue;
        m_held[i] += static_cast<int>(got);
        const int whole = m_held[i] / kFrame;
        m_held[i] -= whole * kFrame;
        outstanding -= whole;
      }
    }
  }

 private:
  std::vector<pollfd> m_fds;
  std::vector<int> m_held;
  std::vector<uint8_t> m_message = Message();
};

// The plain server: poll over the listener and every client, whole frames echoed one send each.
class PlainServer {
 public:
  PlainServer() {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(m_listener, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    listen(m_listener, 128);
    socklen_t length = sizeof a;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length);
    m_port = ntohs(a.sin_port);
    m_fds.push_back(pollfd{m_listener, POLLIN, 0});
    m_buffers.emplace_back();
  }
  ~PlainServer() {
    for (const pollfd& p : m_fds) close(p.fd);
  }
  int Port() const { return m_port; }
  int Accepted() const { return static_cast<int>(m_fds.size()) - 1; }
  void Turn() {
    if (poll(m_fds.data(), m_fds.size(), 0) <= 0) return;
    for (size_t i = 0; i < m_fds.size(); ++i) {
      if (m_fds[i].revents == 0) continue;
      if (i == 0) {
        m_fds.push_back(pollfd{accept(m_listener, nullptr, nullptr), POLLIN, 0});
        m_buffers.emplace_back();
        continue;
      }
      std::vector<uint8_t>& held = m_buffers[i];
      uint8_t bytes[16 * 1024];
      const ssize_t got = recv(m_fds[i].fd, bytes, sizeof bytes, MSG_DONTWAIT);
      if (got <= 0) continue;
      held.insert(held.end(), bytes, bytes + got);
      size_t at = 0;
      while (held.size() - at >= 12) {
        const uint32_t length = net_wire::ReadWord(held.data() + at + 8);
        if (held.size() - at < 12 + length) break;
        send(m_fds[i].fd, held.data() + at, 12 + length, MSG_NOSIGNAL);
        at += 12 + length;
      }
      held.erase(held.begin(), held.begin() + static_cast<ptrdiff_t>(at));
    }
  }

 private:
  int m_listener = -1;
  int m_port = 0;
  std::vector<pollfd> m_fds;
  std::vector<std::vector<uint8_t>> m_buffers;
};

// Runs messages through until `count` echoes came back.
void Pump(Clients& clients, const std::function<void()>& serverTurn, int count) {
  clients.Start();
  for (int echoed = 0; echoed < count;) {
    serverTurn();
    echoed += clients.Turn();
  }
}

void BM_NetworkEchoServer(benchmark::State& state) {
  int row = -1;
  if (!Code_Function_Find("network_send_packet", &row)) InitNetworkFunctions();
  bench::CObjectWorld world(Objects(), kFunctions, 1);
  // One instance has the networking event.
  CRoom* const room = g_RunRoom;
  room->CreateInstance(0, 0, 0);
  Network_Reset();
  g_Network.seams.bindAddress = NetAddress{{127, 0, 0, 1}, 0};
  const int32_t server = Network_CreateServer(SOCKET_TCP, 0, kClients, true);
  const int enginePort = Network_Entry(server)->server->Listener()->m_port;
  PlainServer plain;

  // The clients connect one at a time, each taken before the next: the engine accepts one a poll
  // and keeps a backlog of 5.
  SilentConsole silent;
  tagIConsole* const saved = g_RunnerLog;
  g_RunnerLog = &silent;
  Clients engineClients(enginePort, [&](int n) {
    while (Network_Entry(server)->server->ClientCount() < n) Network_Poll();
  });
  g_RunnerLog = saved;
  Clients plainClients(plain.Port(), [&](int n) {
    while (plain.Accepted() < n) plain.Turn();
  });

  const auto engineTurn = [] { Network_Poll(); };
  const auto plainTurn = [&] { plain.Turn(); };
  bench::Compare(
      state, {"engine", "plain", "message"}, kMessagesPerIteration,
      [&] {
        Pump(engineClients, engineTurn, kMessagesPerIteration);
        engineClients.Drain(engineTurn);
      },
      [&] {
        Pump(plainClients, plainTurn, kMessagesPerIteration);
        plainClients.Drain(plainTurn);
      });
  state.counters["engine_messages_per_s"] = 1e9 / state.counters["engine_ns_per_message"];
  state.counters["plain_messages_per_s"] = 1e9 / state.counters["plain_ns_per_message"];
  Network_Reset();
  Buffer_DeleteAll();
}
BENCHMARK(BM_NetworkEchoServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- Hostile peers ----

// The process's resident memory (VmRSS), in bytes.
int64_t ResidentBytes() {
  FILE* const status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long long kb = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmRSS: %lld kB", &kb) == 1) break;
  std::fclose(status);
  return kb * 1024;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A raw engine server on loopback with `count` plain clients accepted, one poll at a time.
class HostileSetup {
 public:
  explicit HostileSetup(int count) : m_world(Objects(), kFunctions, 1) {
    int row = -1;
    if (!Code_Function_Find("network_send_packet", &row)) InitNetworkFunctions();
    Network_Reset();
    g_Network.seams.bindAddress = NetAddress{{127, 0, 0, 1}, 0};
    m_saved = g_RunnerLog;
    g_RunnerLog = &m_silent;
    m_server = Network_CreateServer(SOCKET_TCP, 0, count, true);
    const int port = Network_Entry(m_server)->server->Listener()->m_port;
    for (int i = 0; i < count; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      const sockaddr_in a = Loopback(port);
      connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
      m_fds.push_back(fd);
      while (Network_Entry(m_server)->server->ClientCount() < i + 1) Network_Poll();
    }
    for (int32_t i = 0; i < kNetworkSlots; ++i)
      if (const NetworkEntry* e = Network_Entry(i); e != nullptr && e->ownedByServer)
        m_accepted.push_back(e->socket.get());
  }
  ~HostileSetup() {
    for (const int fd : m_fds)
      if (fd >= 0) close(fd);
    Network_Reset();
    Buffer_DeleteAll();
    g_RunnerLog = m_saved;
  }
  int Fd(int i) const { return m_fds[static_cast<size_t>(i)]; }
  int32_t ClientCount() const { return Network_Entry(m_server)->server->ClientCount(); }
  const std::vector<qxSocket*>& Accepted() const { return m_accepted; }
  // One network poll, timed into the longest so far: in wall time, and in the thread's processor
  // time (the machine is shared: a wait for a core is not the poll's).
  void Poll() {
    const int64_t cpuStart = bench::ThreadCpuNs();
    const auto start = std::chrono::steady_clock::now();
    Network_Poll();
    const auto took = std::chrono::steady_clock::now() - start;
    m_longestCpuNs = std::max(m_longestCpuNs, bench::ThreadCpuNs() - cpuStart);
    m_longest = std::max(m_longest, took);
    m_total += took;
    ++m_polls;
  }
  void Report(benchmark::State& state, int64_t grownBytes) const {
    state.counters["rss_growth_mib"] = static_cast<double>(grownBytes) / (1 << 20);
    state.counters["longest_poll_us"] = Seconds(m_longest) * 1e6;
    state.counters["longest_poll_cpu_us"] = static_cast<double>(m_longestCpuNs) / 1e3;
    state.counters["polls"] = m_polls;
  }
  double TotalSeconds() const { return Seconds(m_total); }

 private:
  bench::CObjectWorld m_world;
  SilentConsole m_silent;
  tagIConsole* m_saved = nullptr;
  int32_t m_server = -1;
  std::vector<int> m_fds;
  std::vector<qxSocket*> m_accepted;
  std::chrono::steady_clock::duration m_longest{};
  std::chrono::steady_clock::duration m_total{};
  int64_t m_longestCpuNs = 0;
  int m_polls = 0;
};

void BM_NetworkAnnouncingClients(benchmark::State& state) {
  constexpr int kAnnouncers = 20;
  for (auto _ : state) {
    HostileSetup setup(kAnnouncers);
    const int64_t before = ResidentBytes();
    std::vector<uint8_t> header(12);
    net_wire::WriteWord(header.data(), net_wire::kPacketMagic);
    net_wire::WriteWord(header.data() + 4, net_wire::kHeaderSize);
    net_wire::WriteWord(header.data() + 8, net_wire::kMaxPayload);
    for (int i = 0; i < kAnnouncers; ++i) send(setup.Fd(i), header.data(), header.size(), MSG_NOSIGNAL);
    // Every header read, then a hundred polls more of clients that send nothing.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto allRead = [&] {
      for (const qxSocket* client : setup.Accepted())
        if (client->m_held < 12) return false;
      return true;
    };
    while (!allRead() && std::chrono::steady_clock::now() < bound) setup.Poll();
    for (int i = 0; i < 100; ++i) setup.Poll();
    setup.Report(state, ResidentBytes() - before);
    state.SetIterationTime(setup.TotalSeconds());
  }
}
BENCHMARK(BM_NetworkAnnouncingClients)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NetworkStreamingClient(benchmark::State& state) {
  constexpr size_t kStreamBytes = size_t{256} << 20;
  for (auto _ : state) {
    HostileSetup setup(1);
    const int64_t before = ResidentBytes();
    // Bytes that never make a header, sent without pause, then the end of the stream.
    std::thread streamer([fd = setup.Fd(0)] {
      std::vector<uint8_t> chunk(64 * 1024);
      uint32_t seed = 12345;
      for (uint8_t& byte : chunk) {
        seed = seed * 1664525 + 1013904223;
        byte = static_cast<uint8_t>(seed >> 24);
      }
      for (size_t sent = 0; sent < kStreamBytes;) {
        const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      shutdown(fd, SHUT_WR);
    });
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (setup.ClientCount() > 0 && std::chrono::steady_clock::now() < bound) setup.Poll();
    const int64_t grown = ResidentBytes() - before;
    streamer.join();
    setup.Report(state, grown);
    state.counters["mib_per_s"] = static_cast<double>(kStreamBytes) / (1 << 20) / setup.TotalSeconds();
    state.SetIterationTime(setup.TotalSeconds());
  }
}
BENCHMARK(BM_NetworkStreamingClient)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
