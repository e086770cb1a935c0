#include "Support/NetworkAssemblyRun.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Socket.h"
#include "tools/RunSupport/FakeClock.h"

namespace {

struct SilentNetworkConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// Far beyond what loopback takes: only a fault in the engine reaches it.
constexpr auto kBound = std::chrono::seconds(20);

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "network assembly run: %s\n", what);
  std::abort();
}

// Polls until the condition holds.
template <typename Done>
void PollUntil(Done done, const char* what) {
  const auto end = std::chrono::steady_clock::now() + kBound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) Fail(what);
    Network_Poll();
    poll(nullptr, 0, 0);
  }
}

}  // namespace

void NetworkAssemblyRun_Once(const uint8_t* bytes, size_t size) {
  SilentNetworkConsole silent;
  tagIConsole* const saved = g_RunnerLog;
  g_RunnerLog = &silent;
  Network_Reset();
  g_Network.seams.bindAddress = NetAddress{{127, 0, 0, 1}, 0};
  g_Network.seams.resolve = nullptr;

  const int32_t server = Network_CreateServer(SOCKET_TCP, 0, 4, false);
  if (server < 0) Fail("the server does not start");
  qxServer* const listening = Network_Entry(server)->server.get();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(listening->Listener()->m_port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A few tries: hundreds of runs a second reuse the machine's ports, and a connect now and then
  // meets what is left of an earlier run's connection (seen once in 700,000 runs).
  int client = -1;
  for (int attempt = 0; client < 0; ++attempt) {
    client = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) break;
    const int error = errno;
    close(client);
    client = -1;
    if (attempt == 2) {
      std::fprintf(stderr, "network assembly run: connect: %s\n", std::strerror(error));
      Fail("the client cannot connect");
    }
  }
  PollUntil([&] { return listening->ClientCount() == 1; }, "no client accepted");
  uint8_t greeting[18];
  size_t got = 0;
  while (got < sizeof greeting) {
    const ssize_t n = recv(client, greeting + got, sizeof greeting - got, 0);
    if (n <= 0) Fail("no greeting");
    got += static_cast<size_t>(n);
  }
  // The client's slot: the one the server holds besides its own.
  qxSocket* accepted = nullptr;
  for (int32_t i = 0; i < kNetworkSlots; ++i)
    if (const NetworkEntry* e = Network_Entry(i); e && e->ownedByServer) accepted = e->socket.get();

  // An odd-sized input reads with a small budget, so that polls end at places the input picks.
  if (size % 2 == 1) g_Network.readBudget = static_cast<int32_t>(12 + size % 509);
  int unpolled = 0;  // segments still to send before the next poll
  for (size_t at = 0; at < size;) {
    const size_t length = bytes[at++];
    const size_t take = length < size - at ? length : size - at;
    if (length == 0) {
      ++unpolled;
      continue;
    }
    if (send(client, bytes + at, take, MSG_NOSIGNAL) != static_cast<ssize_t>(take)) break;  // dropped already
    at += take;
    if (unpolled > 0 && at < size) {
      --unpolled;
      continue;
    }
    unpolled = 0;
    PollUntil(
        [&] {
          return listening->ClientCount() == 0 || accepted == nullptr || accepted->Gone() ||
                 accepted->m_handle == kNetNone || accepted->BytesAvailable() == 0;
        },
        "sent bytes were never taken");
    if (listening->ClientCount() == 0) break;
  }
  // A reset rather than a close: a closed connection would hold its port for a minute, and a
  // long fuzzing run would use up the ephemeral ports of the machine.
  const linger reset{1, 0};
  setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(client);
  PollUntil([&] { return listening->ClientCount() == 0; }, "the client never went");

  // The same segments as datagrams (a zero length sends an empty one) to a script socket, reliable
  // for inputs whose size is a multiple of 3, polled once all are sent.
  const int32_t slot = Network_AllocEntry();
  if (slot < 0) Fail("no slot for the datagram socket");
  {
    auto made = std::make_unique<qxSocket>(SOCKET_UDP);
    made->m_id = slot;
    made->GrowReceive(net_wire::kScriptReceiveBuffer);
    made->CreateSystemSocket();
    made->m_reliable = size % 3 == 0;
    if (made->m_handle == kNetNone || made->Bind(NetAddress{{127, 0, 0, 1}, 0}) != 0)
      Fail("the datagram socket cannot bind");
    g_Network.entries[slot].socket = std::move(made);
  }
  qxSocket* const datagrams = Network_Entry(slot)->socket.get();
  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  to.sin_port = htons(Net_LocalPort(datagrams->m_handle));
  for (size_t at = 0; at < size;) {
    const size_t length = bytes[at++];
    const size_t take = length < size - at ? length : size - at;
    sendto(sender, bytes + at, take, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    at += take;
  }
  PollUntil([&] { return !datagrams->HoldsDatagram() && Net_Wait(datagrams->m_handle, true, false, 0) == 0; },
            "sent datagrams were never taken");
  close(sender);
  Network_Reset();
  Buffer_DeleteAll();
  g_RunnerLog = saved;
}

namespace {

// The data packets pending to other ports than this one: no datagram from it may cancel them.
std::vector<uint32_t> DataPendingElsewhere(int port) {
  std::vector<uint32_t> out;
  for (const RelyPending& p : g_Network.relyPending)
    if (!p.acknowledgement && p.port != port) out.push_back(p.sequence);
  return out;
}

bool StillPending(uint32_t sequence) {
  for (const RelyPending& p : g_Network.relyPending)
    if (p.sequence == sequence) return true;
  return false;
}

void CheckBounds(const qxSocket& socket) {
  if (g_Network.relyPeers.size() > static_cast<size_t>(g_Network.relyLimits.maxPeers))
    Fail("more peers than the bound");
  for (const RelyPeer& peer : g_Network.relyPeers) {
    int acks = 0;
    for (const RelyPending& p : g_Network.relyPending)
      acks += p.acknowledgement && p.socket == &socket && p.port == peer.port && p.host == peer.ip;
    if (acks > g_Network.relyLimits.acknowledgementsPerPeer)
      Fail("more acknowledgements pending to a peer than the bound");
  }
}

}  // namespace

void RelyReceiveRun_Once(const uint8_t* bytes, size_t size) {
  SilentNetworkConsole silent;
  tagIConsole* const saved = g_RunnerLog;
  g_RunnerLog = &silent;
  Network_Reset();
  g_Network.seams.resolve = nullptr;
  // Bounds a short input reaches: a few peers, two acknowledgements each, four clock moves.
  g_Network.relyLimits.maxPeers = 6;
  g_Network.relyLimits.acknowledgementsPerPeer = 2;
  g_Network.relyLimits.silenceUs = 6000000;
  CFakeClock clock(1000000);
  {
    qxSocket socket(SOCKET_UDP);
    socket.m_reliable = true;
    std::memcpy(socket.m_ip, "127.0.0.1", 10);
    for (size_t at = 0; at + 2 <= size;) {
      const uint8_t control = bytes[at];
      const size_t length = bytes[at + 1];
      at += 2;
      const int take = static_cast<int>(length < size - at ? length : size - at);
      // A copy of exactly the datagram's size, so a read past its end is caught.
      std::vector<uint8_t> datagram(bytes + at, bytes + at + take);
      at += static_cast<size_t>(take);
      socket.m_port = 9000 + (control & 3) + 4 * ((control >> 6) & 3);
      if (control & 16) {
        Rely_Send(&socket, (control & 32) ? "localhost" : "127.0.0.1", socket.m_port, datagram.data(), take);
      } else {
        const std::vector<uint32_t> elsewhere = DataPendingElsewhere(socket.m_port);
        const int offset = Rely_Receive(&socket, datagram.data(), take);
        if (offset != -1 && (offset < 0 || offset > take)) Fail("a payload offset outside the datagram");
        for (const uint32_t sequence : elsewhere)
          if (!StillPending(sequence)) Fail("a datagram cancelled a packet sent to another port");
      }
      if (control & 8) clock.Advance(1500000);
      if (control & 4) Rely_Tick();
      CheckBounds(socket);
    }
    Rely_Forget(&socket);
  }
  if (!g_Network.relyPending.empty() || !g_Network.relyPeers.empty()) Fail("the socket's packets outlived it");
  Network_Reset();
  Buffer_DeleteAll();
  g_RunnerLog = saved;
}
