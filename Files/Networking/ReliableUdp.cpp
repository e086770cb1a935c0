// Reliable UDP over the engine's UDP sockets (see Network.h for the packet). Main thread only.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Crc32.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Socket.h"
#include "Files/Run/Timing.h"

using net_wire::ReadWord;
using net_wire::WriteWord;

namespace {

constexpr uint32_t kKindPlain = 0;
constexpr uint32_t kKindData = 1;
constexpr uint32_t kKindAck = 2;

bool Elapsed(int64_t since, float seconds) {
  return static_cast<double>(Timing_Time() - since) > static_cast<double>(seconds) * 1e6;
}

IBuffer* PendingBytes(const RelyPending& pending) {
  return Buffer_GetSerial(pending.buffer) == pending.bufferSerial ? Buffer_Get(pending.buffer) : nullptr;
}

void DropPending(std::list<RelyPending>::iterator it) {
  if (PendingBytes(*it) != nullptr) Buffer_Delete(it->buffer);
  g_Network.relyPending.erase(it);
}

bool IsAckTo(const RelyPending& pending, const RelyPeer& peer) {
  return pending.acknowledgement && pending.socket == peer.socket && pending.port == peer.port &&
         pending.host == peer.ip;
}

void DropAcksTo(const RelyPeer& peer) {
  for (auto it = g_Network.relyPending.begin(); it != g_Network.relyPending.end();) {
    const auto next = std::next(it);
    if (IsAckTo(*it, peer)) DropPending(it);
    it = next;
  }
}

void ForgetPeer(std::list<RelyPeer>::iterator it) {
  DropAcksTo(*it);
  g_Network.relyPeers.erase(it);
}

// Sends the packet to the address the host names now, kept in the pending record for the
// acknowledgement's check: 0, or the send's negative result (-4 when the host names none).
int SendPacket(RelyPending& pending, const uint8_t* bytes, int size) {
  char address[sizeof pending.address];
  if (!Socket_ResolveText(pending.host.c_str(), address)) return -4;
  std::memcpy(pending.address, address, sizeof address);
  return pending.socket->SendToAddress(address, pending.port, bytes, size);
}

// Builds {CRC, kind, next number} + body in a fast buffer, sends it and keeps it pending: the
// send's result (0 or negative) and the datagram's size.
int SendNumbered(qxSocket* socket, const char* host, int port, uint32_t kind, const uint8_t* body, int size,
                 int* datagramSize) {
  const uint32_t sequence = g_Network.relySequence++;
  const int total = size + kRelyHeader;
  const int32_t buffer = Buffer_Create(total, BUFFER_FAST, 1);
  IBuffer* const bytes = Buffer_Get(buffer);
  *datagramSize = total;
  if (bytes == nullptr) return -1;
  uint8_t* const data = bytes->GetData();
  WriteWord(data + 4, kind);
  WriteWord(data + 8, sequence);
  if (size > 0) std::memcpy(data + kRelyHeader, body, static_cast<size_t>(size));
  WriteWord(data, CRC32_Bytes(data + 4, total - 4));
  RelyPending pending;
  pending.sequence = sequence;
  pending.buffer = buffer;
  pending.bufferSerial = Buffer_GetSerial(buffer);
  pending.host = host;
  pending.port = port;
  pending.socketId = socket->m_id;
  pending.socket = socket;
  pending.acknowledgement = kind == kKindAck;
  const int sent = SendPacket(pending, data, total);
  pending.sentAt = Timing_Time();
  g_Network.relyPending.push_back(std::move(pending));
  return sent;
}

int PendingCount(const RelyPeer& peer) {
  const int count = peer.tail - peer.head;
  return count < 0 ? count + kRelyRing : count;
}

void FlushAcks(RelyPeer& peer) {
  // At the bound the oldest acknowledgement to the peer is given up; what the peer then sends
  // again is acknowledged again (Track), so nothing it sent stays pending there for ever.
  int pendingAcks = 0;
  for (const RelyPending& pending : g_Network.relyPending) pendingAcks += IsAckTo(pending, peer);
  for (auto it = g_Network.relyPending.begin();
       it != g_Network.relyPending.end() && pendingAcks >= std::max(1, g_Network.relyLimits.acknowledgementsPerPeer);) {
    const auto next = std::next(it);
    if (IsAckTo(*it, peer)) {
      DropPending(it);
      --pendingAcks;
      peer.ackGivenUp = true;
    }
    it = next;
  }
  const int count = PendingCount(peer);
  std::vector<uint8_t> list(static_cast<size_t>(count) * 4);
  for (int i = 0; i < count; ++i) WriteWord(list.data() + i * 4, peer.ring[(peer.head + i) % kRelyRing]);
  int datagramSize = 0;
  SendNumbered(peer.socket, peer.ip.c_str(), peer.port, kKindAck, list.data(), count * 4, &datagramSize);
  peer.head = peer.tail;
  peer.lastAck = Timing_Time();
}

void QueueAck(RelyPeer& peer, uint32_t sequence) {
  peer.ring[peer.tail] = sequence;
  peer.tail = static_cast<uint8_t>((peer.tail + 1) % kRelyRing);
  if (PendingCount(peer) == kRelyRing - 1) FlushAcks(peer);
}

// ---- The replay window: bit n mod kRelyReplayWindow of a peer's window for number n ----

constexpr uint32_t kWindowMask = kRelyReplayWindow - 1;
static_assert((kRelyReplayWindow & kWindowMask) == 0 && kRelyReplayWindow % 64 == 0, "whole words, a power of two");

bool WindowHas(const RelyPeer& peer, uint32_t number) {
  const uint32_t bit = number & kWindowMask;
  return ((peer.window[bit / 64] >> (bit % 64)) & 1u) != 0;
}

void WindowMark(RelyPeer& peer, uint32_t number) {
  const uint32_t bit = number & kWindowMask;
  peer.window[bit / 64] |= uint64_t{1} << (bit % 64);
}

// Clears the bits of count numbers from the first on (fewer than the window), a word at a time.
void WindowClear(RelyPeer& peer, uint32_t first, uint32_t count) {
  uint32_t bit = first & kWindowMask;
  while (count > 0) {
    const uint32_t take = std::min(count, 64 - bit % 64);
    const uint64_t ones = take == 64 ? ~uint64_t{0} : (uint64_t{1} << take) - 1;
    peer.window[bit / 64] &= ~(ones << (bit % 64));
    bit = (bit + take) & kWindowMask;
    count -= take;
  }
}

enum class Arrival { New, Seen, TooOld };

// Numbers compare as a serial number: one up to 2^31 past the highest is ahead of it, so the
// counter's wrap from 2^32 - 1 to 0 moves the window on.
Arrival TakeNumber(RelyPeer& peer, uint32_t number) {
  const int64_t ahead = static_cast<int32_t>(number - peer.highest);
  if (ahead > 0) {
    if (ahead >= kRelyReplayWindow)
      std::fill(std::begin(peer.window), std::end(peer.window), 0);
    else
      WindowClear(peer, peer.highest + 1, static_cast<uint32_t>(ahead));
    peer.highest = number;
  } else if (-ahead >= kRelyReplayWindow) {
    return Arrival::TooOld;
  } else if (WindowHas(peer, number)) {
    return Arrival::Seen;
  }
  WindowMark(peer, number);
  return Arrival::New;
}

// ---- Peers ----

std::list<RelyPeer>::iterator FindPeer(const qxSocket* socket) {
  auto& peers = g_Network.relyPeers;
  return std::find_if(peers.begin(), peers.end(), [socket](const RelyPeer& p) {
    return p.socket == socket && p.port == socket->m_port && p.ip == socket->m_ip;
  });
}

// Makes room at the bound: the longest-idle peer goes, one that never acknowledged anything of
// this program first (a sender that only ever sends, or one whose address was forged, cannot).
void MakeRoomForPeer() {
  auto& peers = g_Network.relyPeers;
  const size_t bound = static_cast<size_t>(std::max(1, g_Network.relyLimits.maxPeers));
  while (peers.size() >= bound) {
    auto leaving = peers.begin();
    for (auto it = peers.begin(); it != peers.end(); ++it)
      if (std::make_pair(it->proven, it->lastNew) < std::make_pair(leaving->proven, leaving->lastNew)) leaving = it;
    ForgetPeer(leaving);
  }
}

RelyPeer& MakePeer(qxSocket* socket, uint32_t first) {
  MakeRoomForPeer();
  RelyPeer made;
  made.ip = socket->m_ip;
  made.port = socket->m_port;
  made.socketId = socket->m_id;
  made.socket = socket;
  made.lastAck = Timing_Time();
  made.highest = first;
  return g_Network.relyPeers.emplace_back(std::move(made));
}

// Records a received number for the sender: its peer when the number is new, else null (a
// duplicate or a number older than the window, each with a console line).
RelyPeer* Track(qxSocket* socket, uint32_t sequence) {
  const auto found = FindPeer(socket);
  RelyPeer& peer = found != g_Network.relyPeers.end() ? *found : MakePeer(socket, sequence);
  switch (TakeNumber(peer, sequence)) {
    case Arrival::TooOld:
      g_RunnerLog->Output("RELY: packet %u from %s:%d is older than the replay window, discarding!\n", sequence,
                          socket->m_ip, socket->m_port);
      return nullptr;
    case Arrival::Seen:
      g_RunnerLog->Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence), socket->m_ip,
                          socket->m_port);
      // Its acknowledgement may have been given up at the bound: the sender would send it for ever.
      if (peer.ackGivenUp) QueueAck(peer, sequence);
      return nullptr;
    case Arrival::New:
      break;
  }
  peer.lastNew = Timing_Time();
  QueueAck(peer, sequence);
  return &peer;
}

}  // namespace

int Rely_Send(qxSocket* socket, const char* host, int port, const uint8_t* payload, int size) {
  if (size < 0) size = 0;
  int datagramSize = 0;
  const int sent = SendNumbered(socket, host, port, kKindData, payload, size, &datagramSize);
  if (sent < 0) return sent;
  return datagramSize <= kRelyHeader ? -4 : datagramSize - kRelyHeader;
}

int Rely_Receive(qxSocket* socket, const uint8_t* datagram, int size) {
  const char* const ip = socket->m_ip;
  const int port = socket->m_port;
  // The header is read only once the datagram holds it: 8 bytes for kind 0, else 12.
  const uint32_t kind = size >= 8 ? ReadWord(datagram + 4) & 0xFF : 0;
  const int header = kind == kKindPlain ? 8 : kRelyHeader;
  if (size < header) {
    g_RunnerLog->Output("RELY: packet of %d bytes from %s:%d is shorter than its header, discarding!\n", size, ip,
                        port);
    return -1;
  }
  if (CRC32_Bytes(datagram + 4, size - 4) != ReadWord(datagram)) {
    g_RunnerLog->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", ip, port);
    return -1;
  }
  switch (kind) {
    case kKindPlain:
      return 8;
    case kKindData:
      return Track(socket, ReadWord(datagram + 8)) != nullptr ? kRelyHeader : -1;
    case kKindAck: {
      RelyPeer* const peer = Track(socket, ReadWord(datagram + 8));
      if (peer == nullptr) return -1;
      std::vector<uint32_t> acknowledged(static_cast<size_t>((size - kRelyHeader) / 4));
      for (size_t i = 0; i < acknowledged.size(); ++i) acknowledged[i] = ReadWord(datagram + kRelyHeader + i * 4);
      std::sort(acknowledged.begin(), acknowledged.end());
      // Only what this socket sent to the sender's address and port: no other peer can cancel it.
      for (auto it = g_Network.relyPending.begin(); it != g_Network.relyPending.end();) {
        const auto next = std::next(it);
        if (it->socket == socket && it->port == port && std::strcmp(it->address, ip) == 0 &&
            std::binary_search(acknowledged.begin(), acknowledged.end(), it->sequence)) {
          DropPending(it);
          peer->proven = true;
        }
        it = next;
      }
      return -1;
    }
    default:
      g_RunnerLog->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip, port);
      return -1;
  }
}

void Rely_Tick() {
  const int64_t now = Timing_Time();
  for (auto it = g_Network.relyPeers.begin(); it != g_Network.relyPeers.end();) {
    const auto next = std::next(it);
    if (now - it->lastNew > g_Network.relyLimits.silenceUs)
      ForgetPeer(it);
    else if (PendingCount(*it) > 0 && Elapsed(it->lastAck, kRelyAckInterval))
      FlushAcks(*it);
    it = next;
  }
  if (g_Network.relyPending.empty()) return;
  const auto oldest = g_Network.relyPending.begin();
  if (!Elapsed(oldest->sentAt, kRelyResendInterval)) return;
  const IBuffer* const bytes = PendingBytes(*oldest);
  if (bytes == nullptr) {
    // Its copy went with a wholesale buffer clear-out: nothing is left to send.
    DropPending(oldest);
    return;
  }
  SendPacket(*oldest, bytes->GetData(), bytes->GetSize());
  oldest->sentAt = Timing_Time();
  g_Network.relyPending.splice(g_Network.relyPending.end(), g_Network.relyPending, oldest);
}

void Rely_Forget(const qxSocket* socket) {
  for (auto it = g_Network.relyPending.begin(); it != g_Network.relyPending.end();) {
    const auto next = std::next(it);
    if (it->socket == socket) DropPending(it);
    it = next;
  }
  g_Network.relyPeers.remove_if([socket](const RelyPeer& peer) { return peer.socket == socket; });
}

void Rely_Reset() {
  while (!g_Network.relyPending.empty()) DropPending(g_Network.relyPending.begin());
  g_Network.relyPeers.clear();
  g_Network.relySequence = 1;
  g_Network.relyLimits = RelyLimits{};
}
