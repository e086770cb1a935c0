// Reliable UDP over the engine's UDP sockets (see Network.h for the packet). Main thread only.
#include <cstring>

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
  const int sent = socket->SendToAddress(host, port, data, total);
  RelyPending pending;
  pending.sequence = sequence;
  pending.buffer = buffer;
  pending.bufferSerial = Buffer_GetSerial(buffer);
  pending.host = host;
  pending.port = port;
  pending.socketId = socket->m_id;
  pending.socket = socket;
  pending.sentAt = Timing_Time();
  g_Network.relyPending.push_back(std::move(pending));
  return sent;
}

int PendingCount(const RelyPeer& peer) {
  const int count = peer.tail - peer.head;
  return count < 0 ? count + kRelyRing : count;
}

void FlushAcks(RelyPeer& peer) {
  const int count = PendingCount(peer);
  std::vector<uint8_t> list(static_cast<size_t>(count) * 4);
  for (int i = 0; i < count; ++i) WriteWord(list.data() + i * 4, peer.ring[(peer.head + i) % kRelyRing]);
  int datagramSize = 0;
  SendNumbered(peer.socket, peer.ip.c_str(), peer.port, kKindAck, list.data(), count * 4, &datagramSize);
  peer.head = peer.tail;
  peer.lastAck = Timing_Time();
}

// Records a received number for the sender: false for a duplicate.
bool Track(qxSocket* socket, uint32_t sequence) {
  RelyPeer* peer = nullptr;
  for (RelyPeer& candidate : g_Network.relyPeers) {
    if (candidate.socket == socket && candidate.port == socket->m_port && candidate.ip == socket->m_ip) {
      peer = &candidate;
      break;
    }
  }
  if (peer == nullptr) {
    RelyPeer made;
    made.ip = socket->m_ip;
    made.port = socket->m_port;
    made.socketId = socket->m_id;
    made.socket = socket;
    made.lastAck = Timing_Time();
    peer = &g_Network.relyPeers.emplace_back(std::move(made));
  } else {
    // Every cell, old numbers included: a late copy of an acknowledged packet is still a copy.
    for (const uint32_t seen : peer->ring) {
      if (seen != sequence) continue;
      g_RunnerLog->Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence), socket->m_ip,
                          socket->m_port);
      return false;
    }
  }
  peer->ring[peer->tail] = sequence;
  peer->tail = static_cast<uint8_t>((peer->tail + 1) % kRelyRing);
  if (PendingCount(*peer) == kRelyRing - 1) FlushAcks(*peer);
  return true;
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
      return Track(socket, ReadWord(datagram + 8)) ? kRelyHeader : -1;
    case kKindAck: {
      if (!Track(socket, ReadWord(datagram + 8))) return -1;
      const int count = (size - kRelyHeader) / 4;
      for (int i = 0; i < count; ++i) {
        const uint32_t acknowledged = ReadWord(datagram + kRelyHeader + i * 4);
        for (auto it = g_Network.relyPending.begin(); it != g_Network.relyPending.end();) {
          const auto next = std::next(it);
          if (it->sequence == acknowledged) DropPending(it);
          it = next;
        }
      }
      return -1;
    }
    default:
      g_RunnerLog->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip, port);
      return -1;
  }
}

void Rely_Tick() {
  for (RelyPeer& peer : g_Network.relyPeers)
    if (PendingCount(peer) > 0 && Elapsed(peer.lastAck, kRelyAckInterval)) FlushAcks(peer);
  if (g_Network.relyPending.empty()) return;
  const auto oldest = g_Network.relyPending.begin();
  if (!Elapsed(oldest->sentAt, kRelyResendInterval)) return;
  const IBuffer* const bytes = PendingBytes(*oldest);
  if (bytes == nullptr) {
    // Its copy went with a wholesale buffer clear-out: nothing is left to send.
    DropPending(oldest);
    return;
  }
  oldest->socket->SendToAddress(oldest->host.c_str(), oldest->port, bytes->GetData(), bytes->GetSize());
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
}
