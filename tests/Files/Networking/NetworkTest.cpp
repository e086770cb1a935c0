// Sockets, servers and the networking event over loopback: packet assembly, the handshake's
// bytes, the socket table and the event map, the network built-ins, untrusted lengths and a
// server of 1,000 clients. Every socket is one the test makes on 127.0.0.1; peers the engine
// talks to are plain POSIX sockets of the test or the engine's own servers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Crc32.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Socket.h"
#include "Files/Run/RunWorldFixture.h"
#include "Files/Support/DataStructuresMap.h"
#include "Support/LogCapture.h"
#include "Support/LoopbackNetwork.h"
#include "tools/RunSupport/BuiltinCall.h"
#include "tools/RunSupport/FakeClock.h"

// A named namespace: the suites of this folder compile in one batch, whose unnamed namespace
// they would share.
namespace network_test {

using namespace run_world;
using builtin_test::Arg;
using builtin_test::CValue;

constexpr int32_t kOther = 7;
// Bounds of every wait: far beyond what loopback takes, so only a fault reaches them.
constexpr auto kWaitBound = std::chrono::seconds(20);

// One networking event as the handler saw it.
struct NetEvent {
  std::map<std::string, double> reals;
  std::string ip;
  std::vector<uint8_t> payload;  // type 3: the buffer's bytes during the event
  int32_t bufferSize = -1;       // type 3: the buffer's size during the event
  double Get(const char* key) const {
    const auto it = reals.find(key);
    return it == reals.end() ? -999 : it->second;
  }
  int Type() const { return static_cast<int>(Get("type")); }
};

double MapReal(int32_t map, const char* key) {
  CValue k(key);
  const DsMapPair* pair = DsMap_Get(map)->Find(k.v);
  return pair ? pair->value.real : -999;
}

// What runs while a peer of the test waits: the engine's poll, so its servers answer.
std::function<void()> g_pump;
void Pump() {
  if (g_pump) g_pump();
}

// A plain POSIX peer on 127.0.0.1.
struct Peer {
  int fd = -1;
  Peer() = default;
  explicit Peer(int f) : fd(f) {}
  Peer(Peer&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Peer& operator=(Peer&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Peer() {
    if (fd >= 0) close(fd);
  }
  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  static Peer Connect(int port) {
    Peer p(socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in a = Loopback(port);
    EXPECT_EQ(connect(p.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    return p;
  }
  // A listener on a port of the system's choosing.
  static Peer Listen(int* port, int backlog = 5, bool datagram = false, bool reuse = false) {
    Peer p(socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, 0));
    const int on = 1;
    if (reuse) setsockopt(p.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Loopback(0);
    EXPECT_EQ(bind(p.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    if (!datagram) {
      EXPECT_EQ(listen(p.fd, backlog), 0);
    }
    socklen_t length = sizeof a;
    getsockname(p.fd, reinterpret_cast<sockaddr*>(&a), &length);
    *port = ntohs(a.sin_port);
    return p;
  }
  Peer Accept() const {
    pollfd e{fd, POLLIN, 0};
    EXPECT_EQ(poll(&e, 1, 20000), 1);
    return Peer(accept(fd, nullptr, nullptr));
  }
  void Send(const std::vector<uint8_t>& bytes) const {
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Exactly n bytes, or fewer when the peer closed or the bound passed.
  std::vector<uint8_t> Read(size_t n) const {
    std::vector<uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + kWaitBound;
    while (out.size() < n && std::chrono::steady_clock::now() < end) {
      Pump();
      pollfd e{fd, POLLIN, 0};
      if (poll(&e, 1, 1) <= 0) continue;
      uint8_t chunk[4096];
      const ssize_t got = recv(fd, chunk, std::min(sizeof chunk, n - out.size()), 0);
      if (got <= 0) break;
      out.insert(out.end(), chunk, chunk + got);
    }
    return out;
  }
  // True when the peer closed its end (within the bound).
  bool SeesClose() const {
    const auto end = std::chrono::steady_clock::now() + kWaitBound;
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      pollfd e{fd, POLLIN, 0};
      if (poll(&e, 1, 1) <= 0) continue;
      uint8_t byte;
      return recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    }
    return false;
  }
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  size_t at = 0;
  for (uint32_t w : words) {
    net_wire::WriteWord(out.data() + at, w);
    at += 4;
  }
  return out;
}

std::vector<uint8_t> Framed(const std::string& payload) {
  std::vector<uint8_t> out = Words({0xDEADC0DE, 12, static_cast<uint32_t>(payload.size())});
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> Greeting() {
  std::vector<uint8_t> g(net_wire::kGreeting, net_wire::kGreeting + 18);
  return g;
}

const std::vector<uint8_t> kAnswer = Words({0xCAFEBABE, 0xDEADB00B, 16, 0x12345678});

// A port nothing listens on: bound by the test, then closed.
int ClosedPort() {
  int port = 0;
  Peer listener = Peer::Listen(&port);
  return port;
}

class NetworkTest : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    int id = -1;
    if (!Code_Function_Find("network_create_socket", &id)) InitNetworkFunctions();
    if (!Code_Function_Find("buffer_create", &id)) InitBufferFunctions();
    Network_Reset();
    loopback_network::Install();
    DataWriter::ObjectRecord o = Obj("o_net");
    o.events[kOther] = {Runs(kNetworkingEvent, [this](CInstance*, CInstance*) { Record(); })};
    Load({o}, {Room("rm_net", {Placed(0, 100001)})});
    Run_GameStart();
    g_pump = [] { Network_Poll(); };
  }
  void TearDown() override {
    g_pump = nullptr;
    Network_Reset();
    Buffer_DeleteAll();
    RunWorld::TearDown();
  }

  void Record() {
    const int32_t map = Async_LoadMap();
    NetEvent e;
    for (const char* key : {"type", "id", "socket", "buffer", "size", "port", "succeeded"})
      if (const double v = MapReal(map, key); v != -999) e.reals[key] = v;
    CValue ipKey("ip");
    if (const DsMapPair* pair = DsMap_Get(map)->Find(ipKey.v)) e.ip = ScriptValue_GetStringText(&pair->value);
    if (e.Type() == 3) {
      IBuffer* const b = Buffer_Get(static_cast<int32_t>(e.Get("buffer")));
      if (b != nullptr) {
        e.bufferSize = b->GetSize();
        e.payload.assign(b->GetData(), b->GetData() + b->GetSize());
      }
    }
    m_events.push_back(e);
    if (m_onEvent) m_onEvent(m_events.back());
  }

  // Polls the network until the condition holds (false when the bound passed first).
  bool PollUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kWaitBound;
    while (std::chrono::steady_clock::now() < end) {
      Network_Poll();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  bool PollForEvents(size_t count) {
    return PollUntil([&] { return m_events.size() >= count; });
  }
  // Polls until the socket of the slot has taken every byte waiting on it.
  bool PollUntilRead(int32_t id) {
    return PollUntil([&] {
      const NetworkEntry* e = Network_Entry(id);
      return e == nullptr || !e->socket || e->socket->BytesAvailable() == 0;
    });
  }
  int Count(int type) const {
    int n = 0;
    for (const NetEvent& e : m_events) n += e.Type() == type;
    return n;
  }

  static double Call(const char* name, std::initializer_list<Arg> args) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    const CValue r = Builtin_CallId(id, args);
    return r.Kind() == VALUE_REAL ? r.Real() : -999;
  }
  static std::string CallText(const char* name, std::initializer_list<Arg> args) {
    int id = -1;
    Code_Function_Find(name, &id);
    const CValue r = Builtin_CallId(id, args);
    return r.Kind() == VALUE_STRING ? r.Text() : "<not a string>";
  }
  // A fixed buffer holding the bytes.
  static int32_t BufferOf(const std::string& bytes) {
    const int32_t b = Buffer_Create(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
    std::memcpy(Buffer_Get(b)->GetData(), bytes.data(), bytes.size());
    return b;
  }
  static int ServerPort(int32_t id) { return Network_Entry(id)->server->Listener()->m_port; }

  // A raw server and one connected client: the client's slot.
  int32_t RawServerWithClient(int32_t* server, Peer* client) {
    *server = static_cast<int32_t>(Call("network_create_server_raw", {0, 0, 10}));
    *client = Peer::Connect(ServerPort(*server));
    EXPECT_TRUE(PollForEvents(1));
    return static_cast<int32_t>(m_events.back().Get("socket"));
  }

  std::vector<NetEvent> m_events;
  std::function<void(const NetEvent&)> m_onEvent;
};

// ---- Assembly -----------------------------------------------------------------------------

TEST_F(NetworkTest, FramedPacketsAreAssembledAcrossSegmentsAndSplitWithinOne) {
  int32_t server = -1;
  Peer client;
  const int32_t slot = RawServerWithClient(&server, &client);
  ASSERT_EQ(m_events[0].Type(), 1);
  EXPECT_EQ(m_events[0].Get("id"), server);
  EXPECT_EQ(m_events[0].Get("port"), ServerPort(server));
  EXPECT_EQ(m_events[0].ip, "127.0.0.1");
  m_events.clear();

  // Header and two bytes, three bytes, the rest: one event once the last byte is in.
  const std::vector<uint8_t> packet = Framed("0123456789");
  client.Send({packet.begin(), packet.begin() + 14});
  ASSERT_TRUE(PollUntilRead(slot));
  client.Send({packet.begin() + 14, packet.begin() + 17});
  ASSERT_TRUE(PollUntilRead(slot));
  EXPECT_TRUE(m_events.empty());
  client.Send({packet.begin() + 17, packet.end()});
  ASSERT_TRUE(PollForEvents(1));
  EXPECT_EQ(m_events[0].Get("id"), slot);
  EXPECT_EQ(m_events[0].Get("size"), 10);
  EXPECT_EQ(std::string(m_events[0].payload.begin(), m_events[0].payload.end()), "0123456789");

  // Two packets in one segment: two events.
  std::vector<uint8_t> two = Framed("ab");
  const std::vector<uint8_t> second = Framed("cde");
  two.insert(two.end(), second.begin(), second.end());
  client.Send(two);
  ASSERT_TRUE(PollForEvents(3));
  EXPECT_EQ(std::string(m_events[1].payload.begin(), m_events[1].payload.end()), "ab");
  EXPECT_EQ(std::string(m_events[2].payload.begin(), m_events[2].payload.end()), "cde");

  // Five bytes at the start of a packet: a raw piece of five.
  client.Send({'h', 'e', 'l', 'l', 'o'});
  ASSERT_TRUE(PollForEvents(4));
  EXPECT_EQ(m_events[3].Get("size"), 5);
  EXPECT_EQ(std::string(m_events[3].payload.begin(), m_events[3].payload.end()), "hello");
}

// The two kinds of reader a framed stream reaches: a client a raw server accepted, and a script
// socket connected to a peer of the test. Each case gets a fresh connection; the peer's end and
// the engine's slot come back.
enum class Reader { ServersClient, ScriptSocket };
const char* ReaderName(Reader reader) { return reader == Reader::ServersClient ? "server's client" : "script socket"; }

// A framed packet whose payload says which packet it is and is filled to its size.
std::vector<uint8_t> Numbered(int index, size_t size) {
  std::string payload(size, '\0');
  for (size_t i = 0; i < size; ++i) payload[i] = static_cast<char>(index * 7 + i);
  std::snprintf(payload.data(), std::min<size_t>(size, 9), "#%07d", index);
  return Framed(payload);
}

class NetworkStreamTest : public NetworkTest {
 protected:
  int32_t Open(Reader reader, Peer* peer) {
    if (reader == Reader::ServersClient) {
      int32_t server = -1;
      const int32_t slot = RawServerWithClient(&server, peer);
      m_closeAfter = {slot, server};
      m_events.clear();
      return slot;
    }
    int port = 0;
    Peer listener = Peer::Listen(&port);
    const int32_t id = static_cast<int32_t>(Call("network_create_socket", {0}));
    EXPECT_EQ(Call("network_connect_raw", {id, "127.0.0.1", port}), 0);
    *peer = listener.Accept();
    m_closeAfter = {id};
    m_events.clear();
    return id;
  }
  void Close() {
    for (const int32_t id : m_closeAfter) Call("network_destroy", {id});
    m_closeAfter.clear();
  }
  // The packets' payloads as the events delivered them, one line per packet that is not whole
  // or not in its place.
  std::string Mismatches(const std::vector<std::vector<uint8_t>>& packets, int32_t slot) const {
    std::string out;
    size_t at = 0;
    for (const NetEvent& e : m_events) {
      if (e.Type() != 3 || e.Get("id") != slot) continue;
      const std::vector<uint8_t> expected = at < packets.size()
                                                ? std::vector<uint8_t>(packets[at].begin() + 12, packets[at].end())
                                                : std::vector<uint8_t>();
      if (e.payload != expected)
        out += "event " + std::to_string(at) + ": " + std::to_string(e.payload.size()) + " bytes, expected " +
               std::to_string(expected.size()) + "\n";
      ++at;
    }
    if (at != packets.size())
      out += std::to_string(at) + " events for " + std::to_string(packets.size()) + " packets\n";
    return out;
  }
  int DataEvents() const { return Count(3); }

  std::vector<int32_t> m_closeAfter;
  const RunnerLogCapture m_quiet;  // a line per client
};

// 200 KB of framed packets in one write: every packet once, whole and in order, however the
// reads fall across the stream, at both kinds of reader.
TEST_F(NetworkStreamTest, FramedPacketsWrittenBackToBackAreEachDeliveredOnceWholeInOrder) {
  for (const Reader reader : {Reader::ServersClient, Reader::ScriptSocket}) {
    for (const size_t payload : {16u, 1350u, 2033u, 4083u}) {
      SCOPED_TRACE(std::string(ReaderName(reader)) + ", payloads of " + std::to_string(payload));
      Peer peer;
      const int32_t slot = Open(reader, &peer);
      std::vector<std::vector<uint8_t>> packets;
      std::vector<uint8_t> stream;
      for (int i = 0; stream.size() < 200 * 1024; ++i) {
        packets.push_back(Numbered(i, payload));
        stream.insert(stream.end(), packets.back().begin(), packets.back().end());
      }
      // The write may be larger than the system holds: it goes from a thread while the engine
      // polls.
      std::thread writer([&] {
        size_t at = 0;
        while (at < stream.size()) {
          const ssize_t sent = send(peer.fd, stream.data() + at, stream.size() - at, MSG_NOSIGNAL);
          if (sent <= 0) return;
          at += static_cast<size_t>(sent);
        }
      });
      const bool all = PollUntil([&] { return DataEvents() >= static_cast<int>(packets.size()); });
      writer.join();
      EXPECT_TRUE(all) << DataEvents() << " of " << packets.size();
      PollUntilRead(slot);
      EXPECT_EQ(Mismatches(packets, slot), "");
      Close();
    }
  }
}

// A header split at each of its bytes across two writes that have both arrived before the poll
// reads: the packets before, across and after the split arrive once each, whole. The first write
// is short, or 4 KB or 12 KB long, where the reader's first and second takes from the system end;
// and again with a poll's budget ending there, the rest left to the polls after.
TEST_F(NetworkStreamTest, AHeaderSplitAcrossTwoWritesThatHaveBothArrivedIsReadWhole) {
  for (const Reader reader : {Reader::ServersClient, Reader::ScriptSocket}) {
    for (const bool budgetEndsThere : {false, true}) {
      for (int split = 1; split < 12; ++split) {
        for (const size_t firstWrite : {size_t(40), size_t(4096), size_t(12288)}) {
          SCOPED_TRACE(std::string(ReaderName(reader)) + ", split after " + std::to_string(split) +
                       " header bytes, first write of " + std::to_string(firstWrite) +
                       (budgetEndsThere ? ", the budget ending there" : ""));
          Peer peer;
          const int32_t slot = Open(reader, &peer);
          const std::vector<std::vector<uint8_t>> packets = {Numbered(0, firstWrite - 12 - static_cast<size_t>(split)),
                                                             Numbered(1, 300), Numbered(2, 20)};
          std::vector<uint8_t> stream;
          for (const auto& packet : packets) stream.insert(stream.end(), packet.begin(), packet.end());
          peer.Send({stream.begin(), stream.begin() + static_cast<ptrdiff_t>(firstWrite)});
          peer.Send({stream.begin() + static_cast<ptrdiff_t>(firstWrite), stream.end()});
          qxSocket* const socket = Network_Entry(slot)->socket.get();
          const auto end = std::chrono::steady_clock::now() + kWaitBound;
          while (socket->BytesAvailable() < static_cast<int>(stream.size()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          ASSERT_EQ(socket->BytesAvailable(), static_cast<int>(stream.size()));
          g_Network.readBudget = budgetEndsThere ? static_cast<int32_t>(firstWrite) : net_wire::kReadBudget;
          Network_Poll();
          if (budgetEndsThere) {
            EXPECT_TRUE(PollUntilRead(slot));
            Network_Poll();
          }
          EXPECT_EQ(Mismatches(packets, slot), "");
          Close();
        }
      }
    }
  }
}

TEST_F(NetworkTest, ALargePacketGrowsTheBufferOnceAndItsEventBufferLivesOnlyDuringTheEvent) {
  int port = 0;
  Peer listener = Peer::Listen(&port);
  const int32_t id = static_cast<int32_t>(Call("network_create_socket", {0}));
  EXPECT_EQ(id, 0);
  ASSERT_EQ(Call("network_connect_raw", {id, "127.0.0.1", port}), 0);
  Peer peer = listener.Accept();
  const int capacityBefore = Network_Entry(id)->socket->ReceiveCapacity();
  EXPECT_EQ(capacityBefore, 64 * 1024);

  std::string payload(100000, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  peer.Send(Framed(payload));
  const std::vector<uint8_t> expected(payload.begin(), payload.end());
  ASSERT_TRUE(PollForEvents(1));
  EXPECT_EQ(m_events.size(), 1u);
  EXPECT_EQ(Network_Entry(id)->socket->ReceiveCapacity(), 100012);
  EXPECT_EQ(m_events[0].Get("size"), 100000);
  EXPECT_EQ(m_events[0].bufferSize, 100000);
  EXPECT_EQ(m_events[0].payload, expected);
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(m_events[0].Get("buffer"))), nullptr);
  EXPECT_EQ(Async_LoadMap(), -1);
}

TEST_F(NetworkTest, RawBytesWaitingAtOnceOnAServersClientArriveAsOneEvent) {
  int32_t server = -1;
  Peer client;
  const int32_t slot = RawServerWithClient(&server, &client);
  m_events.clear();
  const std::vector<uint8_t> raw(10 * 1024, 'r');
  client.Send(raw);
  qxSocket* const socket = Network_Entry(slot)->socket.get();
  const auto end = std::chrono::steady_clock::now() + kWaitBound;
  while (socket->BytesAvailable() < 10 * 1024 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(PollForEvents(1));
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].Get("size"), 10 * 1024);
  EXPECT_EQ(socket->ReceiveCapacity(), 16 * 1024);  // 4 KB doubled twice
}

TEST_F(NetworkTest, NetworkDebugDumpsWhatIsSent) {
  int port = 0;
  Peer listener = Peer::Listen(&port);
  const int32_t id = static_cast<int32_t>(Call("network_create_socket", {0}));
  ASSERT_EQ(Call("network_connect_raw", {id, "localhost", port}), 0);
  Peer peer = listener.Accept();
  const int32_t buffer = BufferOf("abc");
  RunnerLogCapture log;
  g_RunOptions.networkDebug = true;
  EXPECT_EQ(Call("network_send_packet", {id, buffer, 3}), 15);
  g_RunOptions.networkDebug = false;
  EXPECT_EQ(log.Text(), "WRI : 00000000 ::  61 62 63\t a b c\n");
  EXPECT_EQ(peer.Read(15), Framed("abc"));
}

// ---- Handshake ----------------------------------------------------------------------------

TEST_F(NetworkTest, TheHandshakeBytesAndTheClientLimit) {
  RunnerLogCapture log;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {0, 0, 2}));
  const int port = ServerPort(server);
  Peer first = Peer::Connect(port);
  ASSERT_TRUE(PollUntil([&] { return Network_Entry(server)->server->ClientCount() == 1; }));
  EXPECT_EQ(first.Read(18), Greeting());
  EXPECT_TRUE(m_events.empty());  // not raw: no event before the answer
  first.Send(kAnswer);
  ASSERT_TRUE(PollForEvents(1));
  EXPECT_EQ(first.Read(12), Words({0xDEAFBEAD, 0xF00DBEEB, 12}));
  EXPECT_EQ(m_events[0].Type(), 1);

  Peer second = Peer::Connect(port);
  ASSERT_TRUE(PollUntil([&] { return Network_Entry(server)->server->ClientCount() == 2; }));
  EXPECT_EQ(second.Read(18), Greeting());
  second.Send(kAnswer);
  ASSERT_TRUE(PollForEvents(2));

  log.Clear();
  Peer third = Peer::Connect(port);
  EXPECT_EQ(third.Read(6), (std::vector<uint8_t>{'O', 'Z', ':', 'B', 'Y', 'E'}));
  EXPECT_TRUE(third.SeesClose());
  EXPECT_TRUE(log.Contains("Client Refused: 127.0.0.1\n"));

  // One leaves: its disconnect, then a new client is greeted again.
  const double firstSlot = m_events[0].Get("socket");
  first = Peer();
  ASSERT_TRUE(PollForEvents(3));
  EXPECT_EQ(m_events[2].Type(), 2);
  EXPECT_EQ(m_events[2].Get("socket"), firstSlot);
  Peer fourth = Peer::Connect(port);
  PollUntil([&] { return Network_Entry(server)->server->ClientCount() == 2; });
  EXPECT_EQ(fourth.Read(18), Greeting());
}

TEST_F(NetworkTest, AWrongAnswerOrAnEarlyCloseRaisesNothing) {
  RunnerLogCapture log;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {0, 0, 5}));
  Peer wrong = Peer::Connect(ServerPort(server));
  EXPECT_EQ(wrong.Read(18), Greeting());
  wrong.Send(Words({0xCAFEBABE, 0xDEADB00B, 17, 0}));
  EXPECT_TRUE(PollUntil([&] { return log.Contains("ERROR: login failed\n"); }));
  EXPECT_TRUE(wrong.SeesClose());

  Peer early = Peer::Connect(ServerPort(server));
  EXPECT_EQ(early.Read(18), Greeting());
  early = Peer();
  EXPECT_TRUE(PollUntil([&] { return log.Contains("Disconnected"); }));
  EXPECT_EQ(Network_Entry(server)->server->ClientCount(), 0);
  EXPECT_TRUE(m_events.empty());
}

TEST_F(NetworkTest, ABlockingConnectShakesHandsWithAnEngineServer) {
  RunnerLogCapture log;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {0, 0, 5}));
  const int32_t id = static_cast<int32_t>(Call("network_create_socket", {0}));
  EXPECT_EQ(Call("network_connect", {id, "loop.test", ServerPort(server)}), 0);
  EXPECT_TRUE(log.Contains("Socket Connected.\n"));
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].Type(), 1);
  EXPECT_EQ(m_events[0].Get("id"), server);

  // A framed packet from the script's socket reaches the server's client as data.
  const int32_t buffer = BufferOf("ping");
  EXPECT_EQ(Call("network_send_packet", {id, buffer, 4}), 16);
  ASSERT_TRUE(PollForEvents(2));
  EXPECT_EQ(m_events[1].Get("id"), m_events[0].Get("socket"));
  EXPECT_EQ(std::string(m_events[1].payload.begin(), m_events[1].payload.end()), "ping");
}

TEST_F(NetworkTest, NonBlockingConnectsEndInAResultEvent) {
  EXPECT_EQ(Call("network_set_config", {1, 1}), 0);
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {0, 0, 5}));
  const int32_t good = static_cast<int32_t>(Call("network_create_socket", {0}));
  EXPECT_EQ(Call("network_connect", {good, "127.0.0.1", ServerPort(server)}), 0);
  ASSERT_TRUE(PollUntil([&] { return Count(4) == 1; }));
  const NetEvent* result = nullptr;
  for (const NetEvent& e : m_events)
    if (e.Type() == 4) result = &e;
  EXPECT_EQ(result->Get("succeeded"), 1);
  EXPECT_EQ(result->Get("socket"), good);
  EXPECT_EQ(result->Get("id"), good);
  EXPECT_EQ(Count(1), 1);  // the server saw the answer

  m_events.clear();
  const int32_t refused = static_cast<int32_t>(Call("network_create_socket", {0}));
  EXPECT_EQ(Call("network_connect", {refused, "127.0.0.1", ClosedPort()}), 0);
  ASSERT_TRUE(PollForEvents(1));
  EXPECT_EQ(m_events[0].Type(), 4);
  EXPECT_EQ(m_events[0].Get("succeeded"), 0);

  // A greeting followed by more bytes fails the handshake.
  m_events.clear();
  int port = 0;
  Peer listener = Peer::Listen(&port);
  const int32_t greedy = static_cast<int32_t>(Call("network_create_socket", {0}));
  EXPECT_EQ(Call("network_connect", {greedy, "127.0.0.1", port}), 0);
  Peer peer = listener.Accept();
  std::vector<uint8_t> greeting = Greeting();
  greeting.push_back('x');
  peer.Send(greeting);
  ASSERT_TRUE(PollForEvents(1));
  EXPECT_EQ(m_events[0].Get("succeeded"), 0);
}

TEST_F(NetworkTest, ABlockingConnectGivesUpAfterTheTimeOutAndARefusalAtOnce) {
  RunnerLogCapture log;
  // A listener whose queue the test fills answers no further connection.
  int port = 0;
  Peer listener = Peer::Listen(&port, 0);
  std::vector<Peer> fillers;
  for (int i = 0; i < 8; ++i) {
    Peer p(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    const sockaddr_in a = Peer::Loopback(port);
    connect(p.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    fillers.push_back(std::move(p));
  }
  EXPECT_EQ(Call("network_set_config", {0, 300}), 0);
  const int32_t id = static_cast<int32_t>(Call("network_create_socket", {0}));
  EXPECT_EQ(Call("network_connect", {id, "127.0.0.1", port}), -1);
  EXPECT_TRUE(log.Contains("Socket timeout connecting\n")) << log.Text();

  log.Clear();
  EXPECT_EQ(Call("network_set_config", {0, 50000}), 0);
  EXPECT_EQ(Call("network_connect_raw", {id, "127.0.0.1", ClosedPort()}), -1);
  EXPECT_TRUE(log.Contains("Connection refused")) << log.Text();
}

// The limits of a non-blocking connect and handshake are the connect time-out on the engine's
// clock: a peer that never greets, and a listener that never answers, fail once it has passed.
TEST_F(NetworkTest, NonBlockingConnectAndHandshakeGiveUpWhenTheTimeOutPasses) {
  CFakeClock clock(1000000);
  RunnerLogCapture log;
  EXPECT_EQ(Call("network_set_config", {1, 1}), 0);
  EXPECT_EQ(Call("network_set_config", {0, 1000}), 0);
  int port = 0;
  Peer silent = Peer::Listen(&port);
  const int32_t id = static_cast<int32_t>(Call("network_create_socket", {0}));
  EXPECT_EQ(Call("network_connect", {id, "127.0.0.1", port}), 0);
  Peer peer = silent.Accept();
  ASSERT_TRUE(PollUntil([&] { return log.Contains("handshake wait1 0 < 18"); }));
  Network_Poll();
  EXPECT_TRUE(m_events.empty());
  clock.Advance(1500000);
  Network_Poll();
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].Get("succeeded"), 0);
  EXPECT_TRUE(log.Contains("handshake wait1 time_expired"));

  // A listener whose queue is full never answers the connect itself.
  m_events.clear();
  int fullPort = 0;
  Peer full = Peer::Listen(&fullPort, 0);
  std::vector<Peer> fillers;
  for (int i = 0; i < 8; ++i) {
    Peer p(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    const sockaddr_in a = Peer::Loopback(fullPort);
    connect(p.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    fillers.push_back(std::move(p));
  }
  const int32_t waiting = static_cast<int32_t>(Call("network_create_socket", {0}));
  EXPECT_EQ(Call("network_connect_raw", {waiting, "127.0.0.1", fullPort}), 0);
  Network_Poll();
  EXPECT_TRUE(m_events.empty());
  clock.Advance(1500000);
  Network_Poll();
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].Get("socket"), waiting);
  EXPECT_EQ(m_events[0].Get("succeeded"), 0);
}

TEST_F(NetworkTest, ABindToAPortInTimeWaitSucceedsOnTheRetry) {
  int port = 0;
  {
    // Linux lets a bind share a port with a connection in TIME_WAIT only when both sides set
    // SO_REUSEADDR: the accepted connection takes it from this listener.
    Peer listener = Peer::Listen(&port, 5, false, true);
    Peer client = Peer::Connect(port);
    Peer accepted = listener.Accept();
    accepted = Peer();  // the listening side closes first, so its port stays in TIME_WAIT
    EXPECT_TRUE(client.SeesClose());
  }
  RunnerLogCapture log;
  const double server = Call("network_create_server", {0, port, 5});
  EXPECT_GE(server, 0) << log.Text();
  EXPECT_TRUE(log.Contains("): Can't bind port\nSetting SO_REUSEADDR and retrying...")) << log.Text();
  EXPECT_FALSE(log.Contains("even with SO_REUSEADDR"));
}

// ---- Table, events and built-ins ------------------------------------------------------------

TEST_F(NetworkTest, AFullTableRefusesAClientWithinTheLimitWithoutCountingIt) {
  RunnerLogCapture log;
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {0, 0, 5}));
  for (int i = 1; i < kNetworkSlots; ++i) ASSERT_EQ(Call("network_create_socket", {0}), i);
  Error_Reset();
  EXPECT_EQ(Call("network_create_socket", {0}), -1);
  EXPECT_NE(std::string(Error_LastText()).find("Cannot allocate any more sockets"), std::string::npos);
  Peer client = Peer::Connect(ServerPort(server));
  EXPECT_EQ(client.Read(6), (std::vector<uint8_t>{'O', 'Z', ':', 'B', 'Y', 'E'}));
  EXPECT_EQ(Network_Entry(server)->server->ClientCount(), 0);
  EXPECT_TRUE(log.Contains("Client Refused: 127.0.0.1\n"));
}

TEST_F(NetworkTest, SlotsAreReusedAndAsyncLoadIsOnlySetDuringEvents) {
  EXPECT_EQ(Call("network_create_socket", {0}), 0);
  EXPECT_EQ(Call("network_create_socket", {1}), 1);
  Call("network_destroy", {0});
  EXPECT_EQ(Call("network_create_socket", {0}), 0);
  EXPECT_EQ(Async_LoadMap(), -1);
  Call("network_destroy", {5000});  // nothing
}

TEST_F(NetworkTest, ClientsOutliveTheirServerAndHandlersMayDestroyWhatRaisedTheirEvent) {
  int32_t server = -1;
  Peer client;
  const int32_t slot = RawServerWithClient(&server, &client);
  m_events.clear();
  Call("network_destroy", {server});
  client.Send(Framed("after"));
  ASSERT_TRUE(PollForEvents(1));
  EXPECT_EQ(m_events[0].Get("id"), slot);
  // Destroying the client closes it and raises no disconnect.
  Call("network_destroy", {slot});
  EXPECT_TRUE(client.SeesClose());
  Network_Poll();
  EXPECT_EQ(m_events.size(), 1u);

  // A handler that destroys its own socket, then one that destroys the server, mid-read.
  m_events.clear();
  int32_t server2 = -1;
  Peer client2;
  const int32_t slot2 = RawServerWithClient(&server2, &client2);
  m_onEvent = [&](const NetEvent& e) {
    if (e.Type() == 3) Call("network_destroy", {e.Get("id")});
  };
  std::vector<uint8_t> two = Framed("one");
  const std::vector<uint8_t> more = Framed("two");
  two.insert(two.end(), more.begin(), more.end());
  client2.Send(two);
  ASSERT_TRUE(PollUntil([&] { return Count(3) >= 1; }));
  EXPECT_EQ(Network_Entry(slot2), nullptr);
  EXPECT_TRUE(client2.SeesClose());

  Peer client3 = Peer::Connect(ServerPort(server2));
  ASSERT_TRUE(PollUntil([&] { return Count(1) >= 2; }));
  m_onEvent = [&](const NetEvent& e) {
    if (e.Type() == 3) Call("network_destroy", {server2});
  };
  client3.Send(two);
  ASSERT_TRUE(PollUntil([&] { return Count(3) >= 2; }));
  EXPECT_EQ(Network_Entry(server2), nullptr);
  m_onEvent = nullptr;
}

TEST_F(NetworkTest, TheEventMapIsRemadeWhenAHandlerDestroyedIt) {
  int32_t server = -1;
  Peer client;
  RawServerWithClient(&server, &client);
  // The handler destroys async_load; the script then makes a map of its own in that index.
  int32_t scriptMap = -1;
  m_onEvent = [&](const NetEvent&) {
    DsMap_Destroy(Async_LoadMap());
    scriptMap = DsMap_Create();
    DsMap_AddDoubleDirect(scriptMap, "mine", 1);
    m_onEvent = nullptr;
  };
  client.Send(Framed("x"));
  ASSERT_TRUE(PollForEvents(2));
  client.Send(Framed("y"));
  ASSERT_TRUE(PollForEvents(3));
  EXPECT_EQ(MapReal(scriptMap, "mine"), 1);
  EXPECT_EQ(std::string(m_events[2].payload.begin(), m_events[2].payload.end()), "y");

  // A reset frees the module's map and leaves the script's.
  const int32_t moduleMap = g_Network.eventMap;
  ASSERT_NE(moduleMap, scriptMap);
  ASSERT_NE(DsMap_Get(moduleMap), nullptr);
  Network_Reset();
  EXPECT_EQ(DsMap_Get(moduleMap), nullptr);
  EXPECT_EQ(MapReal(scriptMap, "mine"), 1);
}

// A handler that deletes the event's buffer and makes one of its own in that index keeps it.
TEST_F(NetworkTest, TheEventBufferIsDeletedOnlyWhileItsIndexStillHoldsIt) {
  int32_t server = -1;
  Peer client;
  RawServerWithClient(&server, &client);
  int32_t mine = -1;
  m_onEvent = [&](const NetEvent& e) {
    const int32_t index = static_cast<int32_t>(e.Get("buffer"));
    Buffer_Delete(index);
    mine = Buffer_Create(8, BUFFER_GROW, 1);
    EXPECT_EQ(mine, index);
    m_onEvent = nullptr;
  };
  client.Send(Framed("x"));
  ASSERT_TRUE(PollForEvents(2));
  EXPECT_NE(Buffer_Get(mine), nullptr);
}

TEST_F(NetworkTest, BuiltinChecksAndMessages) {
  struct Case {
    const char* what;
    std::function<double()> call;
    double expected;
    const char* message;  // "" for none
  };
  const int32_t buffer = BufferOf("0123456789");
  const int32_t free = 7;
  const std::vector<Case> cases = {
      {"max clients 1015",
       [] {
         return Call("network_create_server", {0, 0, 1015});
       },
       -1, "Maximum number of clients for server must be less than 1014 on this platform"},
      {"max clients 0",
       [] {
         return Call("network_create_server", {0, 0, 0});
       },
       -1, "Maximum number of clients for server cannot be less than 1"},
      {"unknown option",
       [] {
         return Call("network_set_config", {7, 0});
       },
       -1, "network_set_config : unknown parameter"},
      {"send to 1024",
       [&] {
         return Call("network_send_packet", {1024, buffer, 3});
       },
       -1, ""},
      {"send to a free id",
       [&] {
         return Call("network_send_packet", {free, buffer, 3});
       },
       -1, ""},
      {"send a missing buffer",
       [] {
         return Call("network_send_raw", {0, 99, 3});
       },
       -1, ""},
      {"port as a string",
       [] {
         return Call("network_connect", {0, "127.0.0.1", "80"});
       },
       -1, "Illegal argument type"},
      {"connect id 1024",
       [] {
         return Call("network_connect", {1024, "127.0.0.1", 80});
       },
       -1, "Illegal socket index"},
      {"connect a free id",
       [&] {
         return Call("network_connect_raw", {free, "127.0.0.1", 80});
       },
       -1, "Illegal socket index"},
      {"reliable on a free id",
       [&] {
         return Call("network_set_config", {2, free});
       },
       -1, ""},
      {"broadcast without buffer",
       [] {
         return Call("network_send_broadcast", {0, 9, 99, 3});
       },
       -1, "Illegal Buffer ID"},
  };
  ASSERT_EQ(Call("network_create_socket", {1}), 0);
  for (const Case& c : cases) {
    Error_Reset();
    EXPECT_EQ(c.call(), c.expected) << c.what;
    const std::string said = Error_LastText();
    if (*c.message == '\0') {
      EXPECT_EQ(said, "") << c.what;
    } else {
      EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
    }
  }
  Error_Reset();
  EXPECT_EQ(Call("network_create_server", {0, 0, 1014}), 1);
  EXPECT_EQ(Call("network_send_packet", {0, buffer, -1}), -1);
}

TEST_F(NetworkTest, DatagramsAndBroadcasts) {
  int port = 0;
  Peer receiver = Peer::Listen(&port, 0, true);
  const int32_t id = static_cast<int32_t>(Call("network_create_socket", {1}));
  const int32_t buffer = BufferOf("0123456789");
  EXPECT_EQ(Call("network_send_udp", {id, "127.0.0.1", port, buffer, 10}), 22);
  EXPECT_EQ(Call("network_send_udp_raw", {id, "loop.test", port, buffer, 10}), 10);
  EXPECT_EQ(Call("network_send_udp_raw", {id, "loop.test", port, buffer, 100}), 10);  // cut to the buffer
  EXPECT_EQ(receiver.Read(22), Framed("0123456789"));

  qxSocket* const socket = Network_Entry(id)->socket.get();
  EXPECT_EQ(socket->m_broadcastHandle, kNetNone);
  EXPECT_EQ(Call("network_send_broadcast", {id, port, buffer, 4}), 4);
  const NetHandle made = socket->m_broadcastHandle;
  EXPECT_NE(made, kNetNone);
  EXPECT_EQ(Call("network_send_broadcast", {id, port, buffer, 4}), 4);
  EXPECT_EQ(socket->m_broadcastHandle, made);

  // A UDP server raises datagrams under its own id with each sender's address.
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {1, 0, 5}));
  EXPECT_EQ(Call("network_send_udp", {id, "127.0.0.1", ServerPort(server), buffer, 10}), 22);
  ASSERT_TRUE(PollForEvents(1));
  EXPECT_EQ(m_events[0].Get("id"), server);
  EXPECT_EQ(m_events[0].Get("size"), 10);
  EXPECT_EQ(m_events[0].ip, "127.0.0.1");
}

// An empty datagram ends a read; the datagrams behind it are still raised, each once, in order.
TEST_F(NetworkTest, DatagramsBehindAnEmptyOneAreNotLost) {
  const int32_t id = static_cast<int32_t>(Call("network_create_socket_ext", {1, 0}));
  ASSERT_GE(id, 0);
  Peer sender(socket(AF_INET, SOCK_DGRAM, 0));
  const sockaddr_in to = Peer::Loopback(Net_LocalPort(Network_Entry(id)->socket->m_handle));
  const std::vector<std::string> datagrams = {"", "a", "", "b", "c", "", "", "d"};
  for (const std::string& d : datagrams)
    ASSERT_EQ(sendto(sender.fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(d.size()));
  EXPECT_TRUE(PollForEvents(4));
  for (int i = 0; i < 5; ++i) Network_Poll();
  std::string raised;
  for (const NetEvent& e : m_events) raised += std::string(e.payload.begin(), e.payload.end()) + ",";
  EXPECT_EQ(raised, "a,b,c,d,");
}

// One process talking to itself: a server's handler answers a script socket's packet, and the
// answer, which waits on a socket that comes later in the table, is delivered in the same poll.
TEST_F(NetworkTest, AReplySentToALaterSocketDuringAPollIsDeliveredInThatPoll) {
  const int32_t server = static_cast<int32_t>(Call("network_create_server_raw", {0, 0, 5}));
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {0}));
  ASSERT_EQ(Call("network_connect_raw", {client, "127.0.0.1", ServerPort(server)}), 0);
  ASSERT_TRUE(PollForEvents(1));
  const int32_t accepted = static_cast<int32_t>(m_events[0].Get("socket"));
  ASSERT_GT(client, server);
  ASSERT_GT(accepted, client);  // read by the server, whose slot comes first
  m_onEvent = [&](const NetEvent& e) {
    if (e.Type() == 3 && e.Get("id") == accepted)
      Call("network_send_packet", {accepted, e.Get("buffer"), e.Get("size")});
  };
  for (const char* word : {"ping", "again"}) {
    SCOPED_TRACE(word);
    m_events.clear();
    EXPECT_EQ(Call("network_send_packet", {client, BufferOf(word), static_cast<double>(std::strlen(word))}),
              static_cast<double>(std::strlen(word) + 12));
    qxSocket* const socket = Network_Entry(accepted)->socket.get();
    const auto end = std::chrono::steady_clock::now() + kWaitBound;
    while (socket->BytesAvailable() < static_cast<int>(std::strlen(word) + 12) &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Network_Poll();
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[0].Get("id"), accepted);
    EXPECT_EQ(m_events[1].Get("id"), client);
    EXPECT_EQ(std::string(m_events[1].payload.begin(), m_events[1].payload.end()), word);
  }
  m_onEvent = nullptr;
}

TEST_F(NetworkTest, ResolveAnswersLocalhostAndDottedTextWithoutTheResolver) {
  EXPECT_EQ(CallText("network_resolve", {"localhost"}), "127.0.0.1");
  EXPECT_EQ(CallText("network_resolve", {"10.1.2.3"}), "10.1.2.3");
  EXPECT_EQ(loopback_network::g_resolverCalls, 0);
  EXPECT_EQ(CallText("network_resolve", {"loop.test"}), "127.0.0.1");
  EXPECT_EQ(CallText("network_resolve", {"nowhere.test"}), "");
  EXPECT_EQ(loopback_network::g_resolverCalls, 2);
}

// QUORVEL_NETWORK's choice: "loopback" keeps a server off every address but 127.0.0.1 and looks
// no name up; an unknown choice keeps the addresses as they were.
TEST_F(NetworkTest, TheLoopbackChoiceListensOnlyOn127001AndLooksNoNameUp) {
  Network_Reset();
  EXPECT_TRUE(Network_ChooseAddresses(nullptr));
  EXPECT_FALSE(Network_ChooseAddresses("everywhere"));
  const auto listening = [](int32_t server) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    EXPECT_EQ(
        getsockname(Network_Entry(server)->server->Listener()->m_handle, reinterpret_cast<sockaddr*>(&address), &size),
        0);
    return std::string(inet_ntoa(address.sin_addr));
  };
  const int32_t anywhere = static_cast<int32_t>(Call("network_create_server", {0, 0, 1}));
  EXPECT_EQ(listening(anywhere), "0.0.0.0");
  Call("network_destroy", {anywhere});

  ASSERT_TRUE(Network_ChooseAddresses("loopback"));
  const int32_t server = static_cast<int32_t>(Call("network_create_server", {0, 0, 1}));
  EXPECT_EQ(listening(server), "127.0.0.1");
  EXPECT_EQ(g_Network.seams.broadcastAddress.ip[0], 127);
  EXPECT_EQ(CallText("network_resolve", {"loop.test"}), "");
  EXPECT_EQ(CallText("network_resolve", {"localhost"}), "127.0.0.1");
  const int32_t client = static_cast<int32_t>(Call("network_create_socket", {0}));
  EXPECT_EQ(Call("network_connect_raw", {client, "127.0.0.1", ServerPort(server)}), 0);
}

// ---- Untrusted input ------------------------------------------------------------------------

TEST_F(NetworkTest, LengthsPastTheLimitsAreRefusedAndTheStreamClosed) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"payload over 16 MiB", Words({0xDEADC0DE, 12, (16u << 20) + 1})},
      {"debugger total below 16", Words({0xBE11C0DE, 44, 15})},
      {"debugger total over 16 MiB", Words({0xBE11C0DE, 44, 0xFFFFFFFF})},
  };
  for (const Case& c : cases) {
    RunnerLogCapture log;
    m_events.clear();
    int32_t server = -1;
    Peer client;
    RawServerWithClient(&server, &client);
    client.Send(c.bytes);
    EXPECT_TRUE(client.SeesClose()) << c.what;
    EXPECT_TRUE(PollUntil([&] { return log.Contains("refused"); })) << c.what;
    EXPECT_EQ(Count(3), 0) << c.what;
    Call("network_destroy", {server});
  }

  // A datagram shorter than its header announces.
  RunnerLogCapture log;
  m_events.clear();
  const int32_t id = static_cast<int32_t>(Call("network_create_socket_ext", {1, 0}));
  ASSERT_GE(id, 0);
  const int port = Net_LocalPort(Network_Entry(id)->socket->m_handle);
  Peer sender(socket(AF_INET, SOCK_DGRAM, 0));
  const std::vector<uint8_t> shortDatagram = Words({0xDEADC0DE, 12, 100, 1});
  const sockaddr_in to = Peer::Loopback(port);
  ASSERT_EQ(sendto(sender.fd, shortDatagram.data(), shortDatagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to),
            16);
  EXPECT_TRUE(PollUntil([&] { return log.Contains("refused"); }));
  EXPECT_TRUE(m_events.empty());
}

// A header is all a peer needs to send to announce 16 MiB: the buffer grows only for the bytes
// that come, and the packet, once they have all come, is still delivered once at its size.
TEST_F(NetworkTest, AnAnnouncementAloneGrowsNoBufferAndTheWholePacketStillArrivesOnce) {
  constexpr uint32_t kAnnounced = 16u << 20;
  struct Case {
    const char* what;
    std::vector<uint8_t> header;
    int32_t expected;  // the packet's whole length, header included
  };
  const std::vector<Case> cases = {
      {"framed packet", Words({0xDEADC0DE, 12, kAnnounced}), static_cast<int32_t>(kAnnounced + 12)},
      {"debugger packet", Words({0xBE11C0DE, 44, kAnnounced}), static_cast<int32_t>(kAnnounced)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_events.clear();
    int32_t server = -1;
    Peer client;
    const int32_t slot = RawServerWithClient(&server, &client);
    qxSocket* const socket = Network_Entry(slot)->socket.get();
    client.Send(c.header);
    ASSERT_TRUE(PollUntil([&] { return socket->m_held == 12; }));
    EXPECT_EQ(socket->m_expected, c.expected);
    EXPECT_EQ(socket->ReceiveCapacity(), net_wire::kClientReceiveBuffer);
    Call("network_destroy", {server});
    Call("network_destroy", {slot});
  }

  // A script socket (64 KB) is sent the header and, a while later, the rest.
  int port = 0;
  Peer listener = Peer::Listen(&port);
  const int32_t id = static_cast<int32_t>(Call("network_create_socket", {0}));
  ASSERT_EQ(Call("network_connect_raw", {id, "127.0.0.1", port}), 0);
  Peer peer = listener.Accept();
  const timeval sendBound{20, 0};
  setsockopt(peer.fd, SOL_SOCKET, SO_SNDTIMEO, &sendBound, sizeof sendBound);
  qxSocket* const socket = Network_Entry(id)->socket.get();
  m_events.clear();
  std::vector<uint8_t> packet = Words({0xDEADC0DE, 12, kAnnounced});
  packet.resize(kAnnounced + 12);
  for (size_t at = 12; at < packet.size(); ++at) packet[at] = static_cast<uint8_t>(at * 13 + at / 4099);
  peer.Send({packet.begin(), packet.begin() + 12});
  ASSERT_TRUE(PollUntil([&] { return socket->m_held == 12; }));
  EXPECT_EQ(socket->ReceiveCapacity(), net_wire::kScriptReceiveBuffer);
  int largestCapacity = 0;
  bool grewAhead = false;
  std::thread sender([&] {
    size_t at = 12;
    while (at < packet.size()) {
      const ssize_t sent = send(peer.fd, packet.data() + at, packet.size() - at, MSG_NOSIGNAL);
      if (sent <= 0) return;
      at += static_cast<size_t>(sent);
    }
  });
  const bool whole = PollUntil([&] {
    // Between polls the buffer is at most the start or double what it holds.
    if (socket->m_expected > 0 &&
        socket->ReceiveCapacity() > std::max(net_wire::kScriptReceiveBuffer, 2 * socket->m_held))
      grewAhead = true;
    largestCapacity = std::max(largestCapacity, socket->ReceiveCapacity());
    return !m_events.empty();
  });
  sender.join();
  ASSERT_TRUE(whole);
  EXPECT_FALSE(grewAhead);
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(m_events[0].Get("size"), kAnnounced);
  EXPECT_TRUE(m_events[0].payload == std::vector<uint8_t>(packet.begin() + 12, packet.end()));
  EXPECT_EQ(socket->ReceiveCapacity(), static_cast<int>(kAnnounced + 12));
}

// A peer that keeps sending gets at most the budget read from it a poll, and every poll that
// finds its bytes waiting reads some: its server's client is not taken for gone when the budget
// stops a read, a packet longer than the budget still arrives whole and once, and raw bytes
// arrive in pieces, none lost. Datagrams stop once a poll has read the budget.
TEST_F(NetworkTest, APollReadsAtMostTheBudgetFromOneSocketAndItsClientStaysConnected) {
  constexpr int kBudget = 4096;
  g_Network.readBudget = kBudget;
  int32_t server = -1;
  Peer client;
  const int32_t slot = RawServerWithClient(&server, &client);
  qxSocket* const accepted = Network_Entry(slot)->socket.get();
  m_events.clear();
  std::string payload(10000, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 31);
  std::vector<uint8_t> stream = Framed(payload);
  for (size_t i = 0; i < 40000; ++i) stream.push_back(static_cast<uint8_t>('a' + i % 26));
  client.Send(stream);
  const int all = static_cast<int>(stream.size());
  const auto end = std::chrono::steady_clock::now() + kWaitBound;
  while (accepted->BytesAvailable() < all && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(accepted->BytesAvailable(), all);

  std::vector<int> reads;
  for (int waiting = all; waiting > 0 && reads.size() < 100;) {
    Network_Poll();
    const int left = accepted->BytesAvailable();
    reads.push_back(waiting - left);
    waiting = left;
  }
  ASSERT_EQ(reads.size(), static_cast<size_t>((all + kBudget - 1) / kBudget));
  for (const int read : reads) {
    EXPECT_LE(read, kBudget);
    EXPECT_GT(read, 0);
  }
  EXPECT_EQ(Count(2), 0) << "no disconnect";
  EXPECT_EQ(Network_Entry(server)->server->ClientCount(), 1);
  ASSERT_GE(m_events.size(), 2u);
  EXPECT_EQ(m_events[0].Get("size"), 10000);
  EXPECT_TRUE(m_events[0].payload == std::vector<uint8_t>(payload.begin(), payload.end()));
  std::vector<uint8_t> raw;
  for (size_t i = 1; i < m_events.size(); ++i) {
    EXPECT_EQ(m_events[i].Type(), 3);
    EXPECT_LE(m_events[i].Get("size"), kBudget);
    raw.insert(raw.end(), m_events[i].payload.begin(), m_events[i].payload.end());
  }
  EXPECT_TRUE(raw == std::vector<uint8_t>(stream.begin() + 10012, stream.end()));

  // Ten datagrams of 1,000 bytes: a poll stops once it has spent the budget (datagrams are read
  // two at a time).
  m_events.clear();
  const int32_t id = static_cast<int32_t>(Call("network_create_socket_ext", {1, 0}));
  qxSocket* const udp = Network_Entry(id)->socket.get();
  Peer sender(socket(AF_INET, SOCK_DGRAM, 0));
  const sockaddr_in to = Peer::Loopback(Net_LocalPort(udp->m_handle));
  const std::vector<uint8_t> datagram(1000, 'd');
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(sendto(sender.fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              1000);
  Network_Poll();
  EXPECT_GE(m_events.size(), 5u) << "reads until the budget is spent";
  EXPECT_LT(m_events.size(), 10u) << "and then stops";
  ASSERT_TRUE(PollForEvents(10));
  EXPECT_EQ(m_events.size(), 10u);
}

// ---- Scale ----------------------------------------------------------------------------------

TEST_F(NetworkTest, OneServerHoldsAThousandClients) {
  constexpr int kClients = 1000;
  const RunnerLogCapture quiet;  // a line per client
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_GE(limit.rlim_max, rlim_t{2 * kClients + 100})
      << "the hard descriptor limit is too low for this test: raise it (ulimit -Hn) to 2100 or more";
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  const int32_t server = static_cast<int32_t>(Call("network_create_server", {0, 0, 1014}));
  const int port = ServerPort(server);
  std::vector<Peer> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(Peer::Connect(port));
    ASSERT_EQ(clients.back().Read(18).size(), 18u) << "client " << i;
    clients.back().Send(kAnswer);
    ASSERT_TRUE(PollUntil([&] { return Count(1) == i + 1; })) << "client " << i;
  }
  for (int i = 0; i < kClients; ++i) clients[static_cast<size_t>(i)].Send(Framed(std::to_string(i)));
  ASSERT_TRUE(PollUntil([&] { return Count(3) == kClients; }));
  std::map<double, std::string> bySocket;
  for (const NetEvent& e : m_events)
    if (e.Type() == 3) bySocket[e.Get("id")] = std::string(e.payload.begin(), e.payload.end());
  EXPECT_EQ(bySocket.size(), static_cast<size_t>(kClients));
  clients.clear();
  EXPECT_TRUE(PollUntil([&] { return Count(2) == kClients; }));
  EXPECT_EQ(Network_Entry(server)->server->ClientCount(), 0);
}

// ---- Reliable UDP -------------------------------------------------------------------------

// A plain UDP socket of the test between two engine sockets: what one sends to it, it can hand
// to the other, drop, send twice or change, and it can send packets of its own making.
struct Relay {
  Peer socket;
  int port = 0;
  int a = 0;  // the engine sockets' ports
  int b = 0;
  struct Datagram {
    int from = 0;
    std::vector<uint8_t> bytes;
    uint32_t Word(int i) const { return net_wire::ReadWord(bytes.data() + i * 4); }
  };
  Relay() { socket = Peer::Listen(&port, 0, true); }
  // The next datagram, polling the engine meanwhile; from 0 when the bound passed.
  Datagram Next() const {
    Datagram d;
    const auto end = std::chrono::steady_clock::now() + kWaitBound;
    while (std::chrono::steady_clock::now() < end) {
      Pump();
      pollfd e{socket.fd, POLLIN, 0};
      if (poll(&e, 1, 1) <= 0) continue;
      uint8_t bytes[4096];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got = recvfrom(socket.fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (got < 0) break;
      d.from = ntohs(from.sin_port);
      d.bytes.assign(bytes, bytes + got);
      return d;
    }
    return d;
  }
  void SendTo(int to, const std::vector<uint8_t>& bytes) const {
    const sockaddr_in address = Peer::Loopback(to);
    ASSERT_EQ(
        sendto(socket.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address),
        static_cast<ssize_t>(bytes.size()));
  }
  void Forward(const Datagram& d) const { SendTo(d.from == a ? b : a, d.bytes); }
};

// {CRC, kind, number} + payload, the CRC made right.
std::vector<uint8_t> RelyPacket(uint32_t kind, uint32_t sequence, const std::string& payload) {
  std::vector<uint8_t> out = Words({0, kind, sequence});
  out.insert(out.end(), payload.begin(), payload.end());
  net_wire::WriteWord(out.data(), CRC32_Bytes(out.data() + 4, static_cast<int64_t>(out.size()) - 4));
  return out;
}

// An acknowledgement numbered sequence listing the numbers first to last.
std::vector<uint8_t> RelyAck(uint32_t sequence, uint32_t first, uint32_t last) {
  std::string list;
  for (uint32_t n = first; n <= last; ++n) {
    uint8_t word[4];
    net_wire::WriteWord(word, n);
    list.append(reinterpret_cast<const char*>(word), 4);
  }
  return RelyPacket(2, sequence, list);
}

void SendDatagram(int fd, int to, const std::vector<uint8_t>& bytes) {
  const sockaddr_in address = Peer::Loopback(to);
  ASSERT_EQ(sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address),
            static_cast<ssize_t>(bytes.size()));
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

class ReliableUdpTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    m_a = MakeSocket(&m_relay.a);
    m_b = MakeSocket(&m_relay.b);
    m_payload = BufferOf("0123456789");
  }
  int32_t MakeSocket(int* port) {
    const int32_t id = static_cast<int32_t>(Call("network_create_socket_ext", {1, 0}));
    EXPECT_GE(id, 0);
    Call("network_set_config", {2, id});
    *port = Net_LocalPort(Network_Entry(id)->socket->m_handle);
    return id;
  }
  double SendFromA(int size = 10) {
    return Call("network_send_udp", {m_a, "127.0.0.1", m_relay.port, m_payload, size});
  }
  // The next datagram of the kind from the side; others are skipped (resends, the other
  // side's acknowledgements).
  Relay::Datagram NextFrom(int port, uint32_t kind = 2) {
    for (;;) {
      Relay::Datagram d = m_relay.Next();
      if (d.from == 0 || (d.from == port && d.bytes.size() >= 12 && d.Word(1) == kind)) return d;
    }
  }
  bool Pending(int32_t socketId, uint32_t sequence) const {
    for (const RelyPending& p : g_Network.relyPending)
      if (p.socketId == socketId && p.sequence == sequence) return true;
    return false;
  }
  // Sends a plain packet behind what the socket sent to the port and polls until it is raised, so
  // that all before it has been read; its event is taken off the list.
  void ReadUpToMarker(int fd, int to) {
    SendDatagram(fd, to, RelyPacket(0, 0, "mark"));
    ASSERT_TRUE(PollUntil([&] {
      return !m_events.empty() && m_events.back().payload.size() == 8 &&
             std::string(m_events.back().payload.begin() + 4, m_events.back().payload.end()) == "mark";
    }));
    m_events.pop_back();
  }
  // How many of the relay's data packets with these numbers B raises; the engine reads as they
  // go, since a socket's queue holds only a few hundred small datagrams.
  int DeliveredToB(const std::vector<uint32_t>& numbers) {
    m_events.clear();
    for (size_t i = 0; i < numbers.size(); ++i) {
      m_relay.SendTo(m_relay.b, RelyPacket(1, numbers[i], "data"));
      if (i % 32 == 31) EXPECT_TRUE(PollUntilRead(m_b));
    }
    ReadUpToMarker(m_relay.socket.fd, m_relay.b);
    return Count(3);
  }

  CFakeClock m_clock{1000000};
  Relay m_relay;
  int32_t m_a = -1;
  int32_t m_b = -1;
  int32_t m_payload = -1;
};

TEST_F(ReliableUdpTest, ASendIsOneNumberedChecksummedDatagramAndRawSendsStayRaw) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(CRC32_Bytes(abc, 3), 0xCADBBE3Du);

  EXPECT_EQ(SendFromA(), 10);
  const Relay::Datagram first = m_relay.Next();
  ASSERT_EQ(first.bytes.size(), 22u);
  EXPECT_EQ(first.from, m_relay.a);
  EXPECT_EQ(first.Word(0), CRC32_Bytes(first.bytes.data() + 4, 18));
  EXPECT_EQ(first.Word(1), 1u);
  EXPECT_EQ(first.Word(2), 1u);  // the counter starts at 1
  EXPECT_EQ(std::string(first.bytes.begin() + 12, first.bytes.end()), "0123456789");

  EXPECT_EQ(SendFromA(0), -4);
  EXPECT_EQ(m_relay.Next().Word(2), 2u);
  EXPECT_EQ(Call("network_send_udp_raw", {m_a, "127.0.0.1", m_relay.port, m_payload, 10}), 10);
  const Relay::Datagram raw = m_relay.Next();
  EXPECT_EQ(std::string(raw.bytes.begin(), raw.bytes.end()), "0123456789");
  // Every socket draws on the one counter.
  EXPECT_EQ(Call("network_send_udp", {m_b, "127.0.0.1", m_relay.port, m_payload, 3}), 3);
  EXPECT_EQ(m_relay.Next().Word(2), 3u);
}

TEST_F(ReliableUdpTest, NewPacketsAreRaisedOnceAndBadOnesDroppedWithALine) {
  RunnerLogCapture log;
  const std::string from = "127.0.0.1:" + std::to_string(m_relay.port);
  SendFromA();
  const Relay::Datagram packet = m_relay.Next();
  m_relay.Forward(packet);
  ASSERT_TRUE(PollForEvents(1));
  EXPECT_EQ(m_events[0].Get("id"), m_b);
  EXPECT_EQ(m_events[0].Get("size"), 10);
  EXPECT_EQ(std::string(m_events[0].payload.begin(), m_events[0].payload.end()), "0123456789");

  std::vector<uint8_t> flipped = packet.bytes;
  flipped[15] ^= 0x40;
  std::vector<uint8_t> wrongKind = RelyPacket(7, 60, "x");
  // Each of these raises nothing; the marker after them shows they were read.
  struct Case {
    std::vector<uint8_t> bytes;
    std::string line;
  };
  const std::vector<Case> dropped = {
      {packet.bytes, "Already received packet 1 from " + from + "\n"},
      {flipped, "RELY: crc on incoming packet from " + from + " does not match, discarding!\n"},
      {wrongKind, "RELY: malformed packet from " + from + " (unknown type).  discarding!\n"},
      {Cut(RelyPacket(1, 61, ""), 11), "shorter than its header"},
      {Cut(RelyPacket(0, 0, ""), 7), "shorter than its header"},
      {{1, 2, 3}, "shorter than its header"},
  };
  for (const Case& c : dropped) {
    log.Clear();
    m_events.clear();
    m_relay.SendTo(m_relay.b, c.bytes);
    m_relay.SendTo(m_relay.b, RelyPacket(0, 0, "mark"));  // kind 0: the payload from offset 8
    ASSERT_TRUE(PollForEvents(1));
    ASSERT_EQ(m_events.size(), 1u) << c.line;
    EXPECT_EQ(m_events[0].Get("size"), 8) << c.line;  // the number word and "mark"
    EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
    EXPECT_EQ(std::count(log.Text().begin(), log.Text().end(), '\n'), 1) << log.Text();
  }
  // Only the kind's low byte counts.
  m_events.clear();
  m_relay.SendTo(m_relay.b, RelyPacket(0x101, 62, "hi"));
  ASSERT_TRUE(PollForEvents(1));
  EXPECT_EQ(std::string(m_events[0].payload.begin(), m_events[0].payload.end()), "hi");
}

TEST_F(ReliableUdpTest, ALostAcknowledgementIsMadeGoodByResends) {
  RunnerLogCapture log;
  SendFromA();
  const Relay::Datagram packet = m_relay.Next();
  m_relay.Forward(packet);
  ASSERT_TRUE(PollForEvents(1));
  // No acknowledgement before the interval is over; just after it, one listing the number.
  m_clock.Advance(900000);
  Network_Poll();
  ASSERT_EQ(g_Network.relyPeers.size(), 1u);
  EXPECT_EQ(g_Network.relyPeers.front().tail - g_Network.relyPeers.front().head, 1);  // still waiting
  m_clock.Advance(200000);
  const Relay::Datagram ack = NextFrom(m_relay.b);
  ASSERT_EQ(ack.bytes.size(), 16u);
  EXPECT_EQ(ack.Word(1), 2u);
  EXPECT_EQ(ack.Word(2), 2u);
  EXPECT_EQ(ack.Word(3), 1u);
  // Lost. A sends its packet again, unchanged, once more than 3 s have passed.
  Network_Poll();
  EXPECT_TRUE(Pending(m_a, 1));
  m_clock.Advance(3000000);
  const Relay::Datagram again = NextFrom(m_relay.a, 1);
  EXPECT_EQ(again.bytes, packet.bytes);
  m_relay.Forward(again);
  ASSERT_TRUE(PollUntil([&] { return log.Contains("Already received packet 1 from"); }));
  EXPECT_EQ(m_events.size(), 1u);
  // B's acknowledgement is itself pending and goes out again; it reaches A this time.
  m_clock.Advance(3100000);
  const Relay::Datagram ackAgain = NextFrom(m_relay.b);
  EXPECT_EQ(ackAgain.bytes, ack.bytes);
  m_relay.Forward(ackAgain);
  ASSERT_TRUE(PollUntil([&] { return !Pending(m_a, 1); }));
  // A acknowledges the acknowledgement in turn; B drops it from its list.
  m_clock.Advance(1100000);
  const Relay::Datagram ackOfAck = NextFrom(m_relay.a);
  ASSERT_EQ(ackOfAck.bytes.size(), 16u);
  EXPECT_EQ(ackOfAck.Word(1), 2u);
  EXPECT_EQ(ackOfAck.Word(3), 2u);
  m_relay.Forward(ackOfAck);
  EXPECT_TRUE(PollUntil([&] { return !Pending(m_b, 2); }));
}

TEST_F(ReliableUdpTest, ResendsGoOneAStepOldestFirst) {
  SendFromA();
  SendFromA();
  m_relay.Next();
  m_relay.Next();
  m_clock.Advance(3100000);
  Network_Poll();
  ASSERT_EQ(g_Network.relyPending.size(), 2u);
  EXPECT_EQ(g_Network.relyPending.front().sequence, 2u);  // 1 went out and moved to the end
  EXPECT_EQ(m_relay.Next().Word(2), 1u);
  Network_Poll();
  EXPECT_EQ(m_relay.Next().Word(2), 2u);
  // Both were just sent: the oldest is young, so the pass ends.
  const int64_t sent = g_Network.relyPending.front().sentAt;
  Network_Poll();
  EXPECT_EQ(g_Network.relyPending.front().sentAt, sent);
}

TEST_F(ReliableUdpTest, AFullRingIsAcknowledgedAtOnceInRingOrder) {
  for (int i = 0; i < 254; ++i) {
    ASSERT_EQ(SendFromA(), 10);
    m_relay.Forward(m_relay.Next());
  }
  const Relay::Datagram ack = NextFrom(m_relay.b);
  ASSERT_EQ(ack.bytes.size(), 12u + 254 * 4);
  EXPECT_EQ(ack.Word(1), 2u);
  for (int i = 0; i < 254; ++i) ASSERT_EQ(ack.Word(3 + i), static_cast<uint32_t>(i + 1)) << i;
  m_relay.Forward(ack);
  ASSERT_TRUE(PollUntil([&] { return !Pending(m_a, 254); }));
  for (uint32_t n = 1; n <= 254; ++n) EXPECT_FALSE(Pending(m_a, n)) << n;
  EXPECT_EQ(m_events.size(), 254u);
  // With nothing left to acknowledge, B sends nothing and keeps its time.
  const int64_t acked = g_Network.relyPeers.front().lastAck;
  m_clock.Advance(1100000);
  Network_Poll();
  EXPECT_EQ(g_Network.relyPeers.front().lastAck, acked);
}

TEST_F(ReliableUdpTest, ADestroyedSocketsPacketsAndPeersGoWithIt) {
  SendFromA();
  m_relay.Forward(m_relay.Next());
  ASSERT_TRUE(PollForEvents(1));
  Call("network_destroy", {m_a});
  Call("network_destroy", {m_b});
  EXPECT_TRUE(g_Network.relyPending.empty());
  EXPECT_TRUE(g_Network.relyPeers.empty());
  // A new socket in the old slot sends nothing of the old one's.
  int port = 0;
  ASSERT_EQ(MakeSocket(&port), m_a);
  m_clock.Advance(10000000);
  Network_Poll();
  Network_Poll();
  Call("network_send_udp_raw", {m_a, "127.0.0.1", m_relay.port, m_payload, 4});
  const Relay::Datagram next = m_relay.Next();
  EXPECT_EQ(std::string(next.bytes.begin(), next.bytes.end()), "0123");
}

TEST_F(ReliableUdpTest, OnlyTheAddressAndPortAPacketWentToAcknowledgeIt) {
  int forgerPort = 0;
  const Peer forger = Peer::Listen(&forgerPort, 0, true);
  uint32_t ackNumber = 5000;
  // The host is kept as the script gave it; the address it names is the one that counts.
  for (const char* host : {"127.0.0.1", "localhost", "loop.test"}) {
    SCOPED_TRACE(host);
    const uint32_t first = g_Network.relySequence;
    const uint32_t last = first + 14;
    for (int i = 0; i < 15; ++i) ASSERT_EQ(Call("network_send_udp", {m_a, host, m_relay.port, m_payload, 10}), 10);
    for (int i = 0; i < 15; ++i) ASSERT_NE(m_relay.Next().from, 0);
    // From another port of the same address: nothing is cancelled.
    SendDatagram(forger.fd, m_relay.a, RelyAck(++ackNumber, first, last));
    ReadUpToMarker(forger.fd, m_relay.a);
    for (uint32_t n = first; n <= last; ++n) EXPECT_TRUE(Pending(m_a, n)) << n;
    // From the port they went to: all of them.
    m_relay.SendTo(m_relay.a, RelyAck(++ackNumber, first, last));
    ASSERT_TRUE(PollUntil([&] { return !Pending(m_a, last); }));
    for (uint32_t n = first; n <= last; ++n) EXPECT_FALSE(Pending(m_a, n)) << n;
  }
}

TEST_F(ReliableUdpTest, AReplayedNumberIsRefusedWithinTheWindowAndAnythingOlderThanIt) {
  RunnerLogCapture log;
  std::vector<uint32_t> first300;
  for (uint32_t n = 1; n <= 300; ++n) first300.push_back(n);
  EXPECT_EQ(DeliveredToB(first300), 300);
  EXPECT_EQ(DeliveredToB(first300), 0);
  EXPECT_TRUE(log.Contains("Already received packet 300 from 127.0.0.1:" + std::to_string(m_relay.port)));
  // A number far ahead moves the window: what lies a window or more below it is refused unseen,
  // what lies inside it is still taken once.
  const uint32_t highest = 300 + kRelyReplayWindow + 10;
  EXPECT_EQ(DeliveredToB({highest}), 1);
  log.Clear();
  EXPECT_EQ(DeliveredToB(first300), 0);
  EXPECT_TRUE(log.Contains("RELY: packet 1 from 127.0.0.1:" + std::to_string(m_relay.port) +
                           " is older than the replay window, discarding!\n"))
      << log.Text();
  EXPECT_EQ(DeliveredToB({highest - kRelyReplayWindow}), 0);
  EXPECT_EQ(DeliveredToB({highest - kRelyReplayWindow + 1}), 1);
  EXPECT_EQ(DeliveredToB({highest - kRelyReplayWindow + 1}), 0);
  // The record lapses once the sender has sent no new number for the silence: a sender that
  // restarts with its counter back at 1 is served again from then on.
  EXPECT_EQ(DeliveredToB({1}), 0);
  m_clock.Advance(g_Network.relyLimits.silenceUs + 1000000);
  Network_Poll();
  EXPECT_TRUE(g_Network.relyPeers.empty());
  EXPECT_EQ(DeliveredToB({1}), 1);
}

TEST_F(ReliableUdpTest, AFloodFromThousandsOfPortsIsBoundedAndThePeerInTouchStillServed) {
  // The victim: the relay, in touch with B both ways. B has a data packet pending to it, and
  // it has acknowledged B's acknowledgement.
  m_relay.SendTo(m_relay.b, RelyPacket(1, 1, "v1"));
  ASSERT_TRUE(PollForEvents(1));
  const uint32_t data = g_Network.relySequence;
  ASSERT_EQ(Call("network_send_udp", {m_b, "127.0.0.1", m_relay.port, m_payload, 10}), 10);
  m_relay.Next();
  m_clock.Advance(1100000);
  const Relay::Datagram ack = NextFrom(m_relay.b);
  ASSERT_EQ(ack.bytes.size(), 16u);
  m_relay.SendTo(m_relay.b, RelyAck(2, ack.Word(2), ack.Word(2)));
  ASSERT_TRUE(PollUntil([&] { return !Pending(m_b, ack.Word(2)); }));

  // Each port sends one valid data packet and is gone.
  constexpr int kPorts = 2000;
  for (int i = 0; i < kPorts; ++i) {
    int port = 0;
    const Peer flooder = Peer::Listen(&port, 0, true);
    SendDatagram(flooder.fd, m_relay.b, RelyPacket(1, 1, "flood"));
    if (i % 32 == 31) ASSERT_TRUE(PollUntilRead(m_b));
  }
  ReadUpToMarker(m_relay.socket.fd, m_relay.b);
  EXPECT_GT(Count(3), kPorts / 2);
  EXPECT_EQ(g_Network.relyPeers.size(), static_cast<size_t>(g_Network.relyLimits.maxPeers));
  auto isVictim = [&](const RelyPeer& p) { return p.socketId == m_b && p.port == m_relay.port; };
  EXPECT_EQ(std::count_if(g_Network.relyPeers.begin(), g_Network.relyPeers.end(), isVictim), 1);
  m_clock.Advance(1100000);
  Network_Poll();
  EXPECT_LE(g_Network.relyPending.size(), static_cast<size_t>(g_Network.relyLimits.maxPeers) + 2);

  // The victim is still served: a new packet is raised, an old one is not raised again.
  m_events.clear();
  m_relay.SendTo(m_relay.b, RelyPacket(1, 1, "v1"));
  m_relay.SendTo(m_relay.b, RelyPacket(1, 3, "v3"));
  ReadUpToMarker(m_relay.socket.fd, m_relay.b);
  ASSERT_EQ(m_events.size(), 1u);
  EXPECT_EQ(std::string(m_events[0].payload.begin(), m_events[0].payload.end()), "v3");
  // Once the flood has been silent for the silence, what was pending to it is given up and its
  // peers forgotten; the victim, heard since, keeps its peer, and B's data packet its resends.
  m_clock.Advance(g_Network.relyLimits.silenceUs / 2);
  m_relay.SendTo(m_relay.b, RelyPacket(1, 4, "v4"));
  ReadUpToMarker(m_relay.socket.fd, m_relay.b);
  m_clock.Advance(g_Network.relyLimits.silenceUs / 2 + 1000000);
  Network_Poll();
  ASSERT_EQ(g_Network.relyPeers.size(), 1u);
  EXPECT_TRUE(isVictim(g_Network.relyPeers.front()));
  for (const RelyPending& p : g_Network.relyPending) EXPECT_EQ(p.port, m_relay.port) << p.sequence;
  EXPECT_TRUE(Pending(m_b, data));
  m_clock.Advance(3100000);
  for (int i = 0; i < 4; ++i) {
    const Relay::Datagram resent = NextFrom(m_relay.b, 1);
    ASSERT_NE(resent.from, 0);
    if (resent.Word(2) == data) return;
  }
  ADD_FAILURE() << "B's data packet was not resent";
}

TEST_F(ReliableUdpTest, AcknowledgementsToAPeerThatNeverAnswersAreBoundedAndMadeGoodWhenItSendsAgain) {
  // B's acknowledgements as they first go out (resends of older ones are passed over).
  uint32_t newest = 0;
  auto nextNewAck = [&] {
    for (;;) {
      const Relay::Datagram d = NextFrom(m_relay.b);
      if (d.from == 0 || d.Word(2) > newest) {
        newest = d.Word(2);
        return d;
      }
    }
  };
  // The relay sends B a new packet every second and acknowledges nothing.
  for (uint32_t n = 1; n <= 10; ++n) {
    m_relay.SendTo(m_relay.b, RelyPacket(1, n, "x"));
    ASSERT_TRUE(PollForEvents(n));
    m_clock.Advance(1100000);
    const Relay::Datagram ack = nextNewAck();
    ASSERT_EQ(ack.bytes.size(), 16u);
    ASSERT_EQ(ack.Word(3), n);
  }
  EXPECT_EQ(g_Network.relyPending.size(), static_cast<size_t>(g_Network.relyLimits.acknowledgementsPerPeer));
  // The acknowledgement of 1 was given up, so the relay would send 1 for ever: B acknowledges it
  // again, and does not raise it again.
  m_relay.SendTo(m_relay.b, RelyPacket(1, 1, "x"));
  ReadUpToMarker(m_relay.socket.fd, m_relay.b);
  EXPECT_EQ(m_events.size(), 10u);
  m_clock.Advance(1100000);
  const Relay::Datagram again = nextNewAck();
  ASSERT_EQ(again.bytes.size(), 16u);
  EXPECT_EQ(again.Word(3), 1u);
}

}  // namespace network_test
