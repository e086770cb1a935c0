#pragma once
// The engine's sockets and servers: qxSocket is one script socket, server listening socket or
// accepted client, assembling the engine's framed packets (a 12-byte header {0xDEADC0DE, 12,
// payload length} in little-endian words), raw pieces and debugger packets from what it reads,
// sending framed and raw data, and carrying out the client side of a server's handshake.
// qxServer listens on a TCP or UDP port, greets and limits its clients and reads them. Pieces
// reach scripts as networking events (Network.h). Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/net/Net.h"

class IBuffer;
class qxServer;

namespace net_wire {
constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kDebugMagic = 0xBE11C0DE;
constexpr uint32_t kDebugHeaderSize = 44;
constexpr uint32_t kAnswer[3] = {0xCAFEBABE, 0xDEADB00B, 16};
constexpr uint32_t kConfirmation[3] = {0xDEAFBEAD, 0xF00DBEEB, 12};
constexpr char kGreeting[] = "OZ:Varnel-Connect";  // sent with its zero: 18 bytes
constexpr int kGreetingSize = 18;
constexpr char kRefusal[] = "OZ:BYE";  // sent without its zero: 6 bytes
constexpr int kRefusalSize = 6;
// Announced lengths come from the peer: a payload is at most 16 MiB and a debugger packet's total
// lies between its fixed words and 16 MiB, so no announcement makes the engine grow a buffer
// past that or read past what arrived.
constexpr uint32_t kMaxPayload = 16u << 20;
constexpr uint32_t kMinDebugTotal = 16;
constexpr uint32_t kMaxDebugTotal = 16u << 20;
constexpr int kScriptReceiveBuffer = 64 * 1024;
constexpr int kClientReceiveBuffer = 4 * 1024;
constexpr int kDebuggerBufferSize = 128 * 1024;
constexpr int kUdpGrowth = 32 * 1024;
// What one read of a socket takes from the system at most (and the rest of a header it cut, at
// most 11 bytes more): a peer that keeps sending cannot hold a poll, and what it sent beyond this
// waits for the next one. Large enough that a 100,000-byte packet or a few KB of raw stream still
// arrive in one read.
constexpr int kReadBudget = 1 << 20;
// The largest datagram: a receive buffer of this size holds any of them whole.
constexpr int kLargestDatagram = 65535;

uint32_t ReadWord(const uint8_t* bytes);
void WriteWord(uint8_t* bytes, uint32_t value);
}  // namespace net_wire

enum SocketKind : int32_t { SOCKET_TCP = 0, SOCKET_UDP = 1, SOCKET_BLUETOOTH = 2 };
enum ClientState : int32_t { CLIENT_NEW = 0, CLIENT_GREETED = 1, CLIENT_CONNECTED = 2, CLIENT_CLOSED = 3 };

class qxSocket {
 public:
  explicit qxSocket(int32_t kind);
  // A client a server accepted: its handle and a receive buffer of the given size.
  qxSocket(int32_t kind, NetHandle handle, int receiveCapacity);
  ~qxSocket();
  qxSocket(const qxSocket&) = delete;
  qxSocket& operator=(const qxSocket&) = delete;

  // ---- System half ----
  void CreateSystemSocket();
  // Prepares a server's listening socket: 0, or negative after its message.
  int Open();
  // 0, or the failing call's result; both values are kept.
  int SetTimeouts(uint32_t receiveMs, uint32_t sendMs);
  // Binds, and once more with SO_REUSEADDR when the first bind fails.
  int Bind(const NetAddress& address);
  int Listen(int backlog);
  NetHandle Accept(NetAddress* peer);
  // 0 connected (or, in non-blocking mode, connecting), else negative.
  int Connect(const char* host, int port);
  int Receive(void* bytes, int count);
  int BytesAvailable() const { return Net_BytesAvailable(m_handle); }
  int Send(const void* bytes, int count);
  // 0 all sent, -2 the send failed, -3 short, or the lookup's negative result.
  int SendToAddress(const char* host, int port, const void* bytes, int count);
  int SendBroadcast(int port, const void* bytes, int count);
  void Close();
  void Shutdown();

  // ---- Packets ----
  bool ReadTCP(qxServer* server);
  void DeliverHeld(qxServer* server);
  void ReadUDP();
  // Delivers one piece (null bytes: the receive buffer) as a data event.
  void RaiseData(int size, const uint8_t* bytes = nullptr);
  int SendPacket(const void* payload, int size);
  int SendTo(const char* host, int port, const void* payload, int size, bool framed);
  int ReadUpTo(int count);
  int WaitRead(int ms, int count);
  int ConnectWithHandshake(const char* host, int port);
  int HandshakeStep();
  void CheckConnect();

  // Whether a datagram read behind an empty one waits for the next read.
  bool HoldsDatagram() const { return m_heldDatagram >= 0; }
  uint8_t* ReceiveBytes() { return m_receive.data(); }
  int ReceiveCapacity() const { return static_cast<int>(m_receive.size()); }
  void GrowReceive(int capacity);
  bool Gone() const { return m_retired; }
  // Marks the object as out of the table: readers that still hold it stop at their next check.
  void Retire() { m_retired = true; }

  NetHandle m_handle = kNetNone;
  NetHandle m_broadcastHandle = kNetNone;
  int32_t m_kind = SOCKET_TCP;
  NetAddress m_peer;
  int32_t m_state = CLIENT_NEW;
  bool m_debugger = false;
  bool m_connecting = false;
  bool m_handshakeWanted = false;
  bool m_handshaking = false;
  bool m_reliable = false;
  int32_t m_handshakeState = 0;
  int64_t m_handshakeTime = 0;
  int64_t m_connectTime = 0;
  IBuffer* m_debuggerBuffer = nullptr;
  int32_t m_id = -1;
  char m_ip[16] = {};
  int32_t m_port = 0;
  uint32_t m_receiveTimeout = 120;
  uint32_t m_sendTimeout = 120;
  int32_t m_expected = 0;
  int32_t m_held = 0;

 private:
  // The packet reader's view of the stream: bytes taken from the system in one receive of all
  // that is waiting (within what is left of the read's budget) and handed out as the reads ask.
  // Only ReadTCP uses them, and it leaves none behind, so the handshake's exact counts of
  // waiting bytes stay the system's and a poll of the system's sockets sees every byte not yet
  // read.
  int StagedWaiting();
  int StagedReceive(uint8_t* bytes, int count);
  // A packet's first 12 bytes, or fewer when no more have come: bytes read into bytes, 0 at the
  // end of the stream, -1 when nothing was waiting.
  int StagedHeader(uint8_t* bytes);

  // Refuses the stream: one console line, the socket closed.
  void DropStream(const char* what, uint32_t announced);
  // A datagram read from the sender: its address becomes the socket's ip and port, and it is
  // raised as data (a reliable socket's only when new, and only its payload).
  void TakeDatagram(const uint8_t* bytes, int size, const NetAddress& sender);
  void Deliver(qxServer* server, int size);

  std::vector<uint8_t> m_receive;
  std::vector<uint8_t> m_send;
  std::vector<uint8_t> m_eventCopy;
  std::vector<uint8_t> m_stage;
  std::vector<uint8_t> m_second;  // a datagram socket's room for the second datagram of a read
  int m_heldDatagram = -1;        // size of the datagram held in m_second for the next read, or -1
  NetAddress m_heldSender;
  int m_stageAt = 0;
  int m_stageEnd = 0;
  bool m_stageEnded = false;  // the last receive found the end of the stream or an error
  int m_budgetLeft = 0;       // bytes the read under way may still take from the system
  bool m_retired = false;
};

// The members of a server: its listening socket and every client, in fixed slots.
class SocketSet {
 public:
  static constexpr int kCapacity = 1024;
  bool Add(qxSocket* socket);
  bool Remove(qxSocket* socket);
  bool Has(const qxSocket* socket) const;
  qxSocket* At(int slot) const { return m_members[slot]; }

 private:
  qxSocket* m_members[kCapacity] = {};
};

class qxServer {
 public:
  explicit qxServer(bool raw);
  ~qxServer();
  qxServer(const qxServer&) = delete;
  qxServer& operator=(const qxServer&) = delete;

  // Listens on the module's bind address, or on bindAddress when given (its port is ignored).
  int Start(int32_t kind, int port, int maxClients, bool debugger, const NetAddress* bindAddress = nullptr);
  void SetId(int32_t id);
  void Poll();
  void OnPacket(qxSocket* client, const uint8_t* bytes, int size);
  bool RemoveClient(qxSocket* client);
  void Shutdown();

  qxSocket* Listener() const { return m_listener.get(); }
  bool HasMember(const qxSocket* socket) const { return m_members.Has(socket); }
  // The member in a slot of the set (0 to 1023), or null.
  qxSocket* Member(int slot) const { return m_members.At(slot); }
  int32_t ClientCount() const { return m_clientCount; }
  bool Gone() const { return m_retired; }
  void Retire() { m_retired = true; }

  int32_t m_id = -1;
  bool m_raw = false;
  int32_t m_kind = SOCKET_TCP;
  int32_t m_maxClients = 1014;

 private:
  void PollTCP();
  void PollUDP();
  void Accept();
  void Disconnect(qxSocket* client);
  // A debugger client has no table slot: the server owns it until it goes.
  void DropDebugClient(qxSocket* client);

  std::unique_ptr<qxSocket> m_listener;
  SocketSet m_members;
  std::vector<std::unique_ptr<qxSocket>> m_debugClients;
  std::vector<uint8_t> m_receive;
  int32_t m_clientCount = 0;
  bool m_retired = false;
};

// Prints the text of the last socket error (Winsock codes) to the main console; other codes
// print nothing.
void Network_LogSocketError();
void Network_LogSocketErrorCode(int code);
// Starts the socket layer once.
void Network_InitWinsock();
// The hex dump of the networking debug switch.
void Network_HexDump(const uint8_t* bytes, int size);
// The host's address (the module's resolver seam answers names), or false; the port is left 0.
bool Socket_LookupHost(const char* host, NetAddress* out);
// The dotted text of the host's address into text (16 bytes), or false.
bool Socket_ResolveText(const char* host, char* text);
