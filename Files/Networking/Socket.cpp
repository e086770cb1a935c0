/*
 * Does the byte-level work of a socket: error logging, host lookup, connecting, framing what is
 * sent and cutting what arrives into packets. TCP bytes go from the system into m_stage, then into
 * m_receive until a packet is complete, and on through Deliver to the server or to RaiseData,
 * which hands the payload to an event in a buffer of its own. Datagrams skip the stage and go
 * through TakeDatagram. Handlers may close or retire the socket during an event, so the read loops
 * test for that before going on. With g_Network.nonBlocking set, Connect just starts the attempt,
 * and CheckConnect must be called repeatedly to finish it and any handshake.
 */
#include "Files/Networking/Socket.h"

#include <cctype>
#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Timing.h"

// Reads the lowest byte first, whatever the host's byte order or the pointer's alignment: 0c 00 00
// 00 gives 12. Four readable bytes are the caller's duty. The casts come before the shifts, so a
// high top byte can't overflow a signed int.
uint32_t net_wire::ReadWord(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The inverse of ReadWord: 0x01020304 is written as 04 03 02 01.
void net_wire::WriteWord(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

using namespace net_wire;

namespace {

struct SocketErrorText {
  int code;
  const char* text;
};
constexpr SocketErrorText kSocketErrorTexts[] = {
    {10004, "Error (WSAEINTR): interrupted system call\n"},
    {10009, "Error (WSAEBADF): bad file number\n"},
    {10013, "Error (WSAEACCES): permission denied\n"},
    {10014, "Error (WSAEFAULT): bad address\n"},
    {10022, "Error (WSAEINVAL): invalid argument\n"},
    {10024, "Error (WSAEMFILE): too many open files\n"},
    {10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {10036, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {10037, "Error (WSAEALREADY): operation already in progress\n"},
    {10038, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {10039, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {10040, "Error (WSAEDESTADDRREQ): message too long\n"},
    {10041, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {10042, "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"},
    {10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {10045, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
    {10108, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"},
};

// The size is tested first, so a short piece gives false without being read past its end.
bool IsWords(const uint8_t* bytes, int size, const uint32_t (&words)[3]) {
  return size >= 12 && ReadWord(bytes) == words[0] && ReadWord(bytes + 4) == words[1] &&
         ReadWord(bytes + 8) == words[2];
}

// The packet reader's stage starts small (a server may hold a thousand clients) and doubles,
// up to the largest, each time one receive fills it.
constexpr int kStageFirstSize = 4 * 1024;
constexpr int kStageLargestSize = 64 * 1024;

// Whole milliseconds, rounded down: 1999 microseconds count as 1.
int64_t ElapsedMs(int64_t sinceUs) { return (Timing_Time() - sinceUs) / 1000; }

}  // namespace

// A code that isn't in the table logs nothing.
void Network_LogSocketErrorCode(int code) {
  for (const SocketErrorText& entry : kSocketErrorTexts)
    if (entry.code == code) g_RunnerLog->Output("%s", entry.text);
}

void Network_LogSocketError() { Network_LogSocketErrorCode(Net_LastError()); }

// The flag makes later calls return at once, so each server can ask for the start without
// checking.
void Network_InitWinsock() {
  if (g_Network.winsockStarted) return;
  Net_Start();
  g_Network.winsockStarted = true;
}

// Logs 16 bytes a line as offset, hex and characters, so 20 bytes make two lines, the second with
// 4. Bytes that aren't letters or digits show as dots.
void Network_HexDump(const uint8_t* bytes, int size) {
  for (int line = 0; line < size; line += 16) {
    const int end = line + 16 < size ? line + 16 : size;
    // A full line needs 12 characters for the offset, 48 for hex, 1 tab and 32 for characters: 93
    // and the terminator, within the 128 here.
    char text[16 * 6 + 32];
    int at = std::snprintf(text, sizeof text, "%08x :: ", line);
    for (int i = line; i < end; ++i) at += std::snprintf(text + at, sizeof text - at, " %02x", bytes[i]);
    at += std::snprintf(text + at, sizeof text - at, "\t");
    for (int i = line; i < end; ++i)
      at += std::snprintf(text + at, sizeof text - at, " %c", std::isalnum(bytes[i]) ? bytes[i] : '.');
    g_RunnerLog->Output("%s\n", text);
  }
}

// Tries dotted text first and the resolver second; with no resolver set, a name fails with -1. The
// port comes out as 0, so callers fill it in afterwards. g_Network.lastResult changes only when
// the text wasn't dotted.
bool Socket_LookupHost(const char* host, NetAddress* out) {
  if (host == nullptr) return false;
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  *out = NetAddress{};
  if (Net_ParseDotted(host, out)) return true;
  g_Network.lastResult = g_Network.seams.resolve ? g_Network.seams.resolve(host, out) : -1;
  out->port = 0;
  return g_Network.lastResult == 0;
}

bool Socket_ResolveText(const char* host, char* text) {
  NetAddress address;
  if (!Socket_LookupHost(host, &address)) return false;
  Net_AddressText(address, text);
  return true;
}

// ---- qxSocket: the system half -------------------------------------------------------------

qxSocket::qxSocket(int32_t kind) : m_kind(kind) { g_Network.lastResult = 0; }

// Takes over an open handle: the destructor closes it, so the caller must not.
qxSocket::qxSocket(int32_t kind, NetHandle handle, int receiveCapacity) : qxSocket(kind) {
  m_handle = handle;
  m_receive.resize(static_cast<size_t>(receiveCapacity));
}

qxSocket::~qxSocket() { Shutdown(); }

// Grows and never shrinks. The bytes held are kept, but they may move, so pointers into m_receive
// taken earlier are no longer valid.
void qxSocket::GrowReceive(int capacity) {
  if (capacity > ReceiveCapacity()) m_receive.resize(static_cast<size_t>(capacity));
}

void qxSocket::CreateSystemSocket() { m_handle = Net_Create(m_kind == SOCKET_UDP); }

int qxSocket::Open() {
  if (m_kind != SOCKET_TCP && m_kind != SOCKET_UDP) return -1;
  // A handle that is already there is kept, so Open can also set the options on a socket made by
  // CreateSystemSocket.
  if (m_handle == kNetNone) m_handle = Net_Create(m_kind == SOCKET_UDP);
  if (m_handle == kNetNone) {
    g_RunnerLog->Output("Error: Can't create socket\n");
    return -1;
  }
  if (m_kind == SOCKET_TCP) {
    if (const int result = Net_SetNoDelay(m_handle, true); result != 0) {
      g_RunnerLog->Output("Error (0x%8x): Could not set socket option\n", Net_LastError());
      return result;
    }
    if (const int result = Net_SetLingerOff(m_handle); result != 0) {
      g_RunnerLog->Output("Error (0x%08x): Could not set socket option\n", Net_LastError());
      return result;
    }
  }
  // Failing to go non-blocking is logged but doesn't fail Open, unlike the options above.
  if (Net_SetNonBlocking(m_handle, true) != 0) g_RunnerLog->Output("Error: Can't put socket into ASYNC mode\n");
  return SetTimeouts(m_receiveTimeout, m_sendTimeout);
}

int qxSocket::SetTimeouts(uint32_t receiveMs, uint32_t sendMs) {
  // Stored before they are applied, so a later Open on a new handle uses the same values.
  m_receiveTimeout = receiveMs;
  m_sendTimeout = sendMs;
  if (const int result = Net_SetReceiveTimeout(m_handle, receiveMs); result != 0) return result;
  return Net_SetSendTimeout(m_handle, sendMs);
}

int qxSocket::Bind(const NetAddress& address) {
  // The first try is made without address reuse, so a port already taken shows up in the log. The
  // option has to be set before the bind it is meant to affect, hence the second call.
  int result = Net_Bind(m_handle, address);
  if (result == 0) return 0;
  g_RunnerLog->Output("Error (0x%8x): Can't bind port\n", Net_LastError());
  g_RunnerLog->Output("Setting SO_REUSEADDR and retrying...");
  Net_SetReuseAddress(m_handle, true);
  result = Net_Bind(m_handle, address);
  if (result != 0) g_RunnerLog->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", Net_LastError());
  return result;
}

int qxSocket::Listen(int backlog) {
  const int result = Net_Listen(m_handle, backlog);
  if (result != 0) g_RunnerLog->Output("Error: Can't listen to socket\n");
  return result;
}

NetHandle qxSocket::Accept(NetAddress* peer) {
  const NetHandle accepted = Net_Accept(m_handle, peer);
  if (accepted == kNetNone) Network_LogSocketError();
  return accepted;
}

// Returns 0 once connected or, with g_Network.nonBlocking, once the attempt is under way;
// CheckConnect then reports the outcome. A failed lookup returns before a handle is made.
int qxSocket::Connect(const char* host, int port) {
  NetAddress address;
  if (!Socket_LookupHost(host, &address)) return -1;
  address.port = static_cast<uint16_t>(port);
  Net_AddressText(address, m_ip);
  m_port = port;
  if (m_handle == kNetNone) m_handle = Net_Create(false);
  if (m_handle == kNetNone) return -1;
  Net_SetNoDelay(m_handle, true);
  if (const int result = Net_SetNonBlocking(m_handle, true); result != 0)
    g_RunnerLog->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(result));
  int result = Net_Connect(m_handle, address);
  // The error code is fetched at once, before another socket call can replace it.
  const int code = result == 0 ? 0 : Net_LastError();
  g_Network.lastResult = result;
  // 10035, would block, is the normal answer of a connect in progress on a non-blocking socket, so
  // it isn't a failure.
  if (result != 0 && code != 10035) {
    g_RunnerLog->Output("Error (0x%8x): Could not set socket option\n", code);
    Close();
    return result;
  }
  if (g_Network.nonBlocking) {
    m_connecting = true;
    m_connectTime = Timing_Time();
    return 0;
  }
  // A refused or failed connect shows as ready with its error pending: it ends now with that
  // error's text; only a connect that gets no answer waits out the time-out.
  // A negative time-out would wait for ever: it is no wait at all.
  const int ready = Net_Wait(m_handle, false, true, g_Network.connectTimeoutMs > 0 ? g_Network.connectTimeoutMs : 0);
  if (ready == 1) {
    const int pending = Net_TakePendingError(m_handle);
    if (pending == 0) {
      // Non-blocking mode served to bound the wait; once connected, the socket goes back to
      // blocking.
      Net_SetNonBlocking(m_handle, false);
      return 0;
    }
    Network_LogSocketErrorCode(pending);
    Close();
    return -1;
  }
  g_RunnerLog->Output("Socket timeout connecting\n");
  Close();
  return -1;
}

int qxSocket::Receive(void* bytes, int count) { return Net_Receive(m_handle, bytes, count); }

// Counts attempts, failed ones included. The result may be less than count, so callers compare the
// two.
int qxSocket::Send(const void* bytes, int count) {
  ++g_Network.sends;
  return Net_Send(m_handle, bytes, count);
}

// Gives 0 when all bytes went, -2 on a send error, -3 on a short send and -4 when the host can't
// be found.
int qxSocket::SendToAddress(const char* host, int port, const void* bytes, int count) {
  NetAddress address;
  if (!Socket_LookupHost(host, &address)) return -4;
  address.port = static_cast<uint16_t>(port);
  ++g_Network.sends;
  const int sent = Net_SendTo(m_handle, bytes, count, address);
  if (sent < 0) return -2;
  return sent < count ? -3 : 0;
}

// Broadcasts go through a UDP handle of their own, made on first use, so this works on a TCP
// socket too. Close leaves that handle open; Shutdown closes it.
int qxSocket::SendBroadcast(int port, const void* bytes, int count) {
  if (m_broadcastHandle == kNetNone) {
    m_broadcastHandle = Net_Create(true);
    if (m_broadcastHandle == kNetNone) return -1;
    Net_SetBroadcast(m_broadcastHandle, true);
  }
  NetAddress address = g_Network.seams.broadcastAddress;
  address.port = static_cast<uint16_t>(port);
  ++g_Network.sends;
  const int sent = Net_SendTo(m_broadcastHandle, bytes, count, address);
  if (sent < 0) return -2;
  return sent < count ? -3 : 0;
}

// Clearing the handle makes a second Close do nothing, which matters as error paths may close a
// socket that is closed already. The buffers stay until Shutdown.
void qxSocket::Close() {
  if (m_handle == kNetNone) return;
  Net_Close(m_handle);
  m_handle = kNetNone;
}

void qxSocket::Shutdown() {
  m_receive = {};
  m_eventCopy = {};
  m_send = {};
  Close();
  Net_Close(m_broadcastHandle);
  m_broadcastHandle = kNetNone;
  // The socket owns the reply buffer that the server attached to it.
  if (m_debuggerBuffer != nullptr) {
    delete m_debuggerBuffer;
    m_debuggerBuffer = nullptr;
  }
}

// ---- qxSocket: packets ----------------------------------------------------------------------

void qxSocket::DropStream(const char* what, uint32_t announced) {
  g_RunnerLog->Output("NETWORK: [socket %d] %s announcing %u bytes refused; connection closed\n", m_id, what,
                      announced);
  // With a length that can't be accepted, the start of the next packet is unknown, so the stream
  // can't go on. The part already held is thrown away.
  Close();
  m_expected = 0;
  m_held = 0;
}

void qxSocket::Deliver(qxServer* server, int size) {
  if (server != nullptr)
    server->OnPacket(this, m_receive.data(), size);
  else
    RaiseData(size);
}

// Returns the unread bytes in the stage and refills it only when it is empty, so unread bytes
// aren't overwritten. Zero may mean a closed socket, a spent budget, an ended stream or nothing
// waiting; m_stageEnded tells the end from the rest.
int qxSocket::StagedWaiting() {
  if (m_stageAt < m_stageEnd) return m_stageEnd - m_stageAt;
  m_stageAt = m_stageEnd = 0;
  if (m_handle == kNetNone || m_stageEnded || m_budgetLeft <= 0) return 0;
  if (m_stage.empty()) m_stage.resize(kStageFirstSize);
  const int stageSize = static_cast<int>(m_stage.size());
  // With a stage of 4096 and a budget of 1000, the read asks for 1000. That doesn't fill the
  // stage, so the stage won't double.
  const int size = stageSize < m_budgetLeft ? stageSize : m_budgetLeft;
  const int got = Net_ReceiveNow(m_handle, m_stage.data(), size);
  if (got > 0) {
    m_stageEnd = got;
    m_budgetLeft -= got;
    if (got == stageSize && stageSize < kStageLargestSize) m_stage.resize(static_cast<size_t>(stageSize) * 2);
  } else if (got == 0 || Net_LastError() != 10035) {
    // A read of 0 bytes is the peer's close, and an error other than would block ends the stream
    // as well. The flag stops further reads in this poll.
    m_stageEnded = true;
  }
  return m_stageEnd;
}

// Answers like a non-blocking receive: 0 when the stream has ended, -1 when nothing is there now.
// It copies no more than the stage holds, so it may give fewer bytes than asked while more are
// waiting.
int qxSocket::StagedReceive(uint8_t* bytes, int count) {
  const int waiting = StagedWaiting();
  const int take = count < waiting ? count : waiting;
  if (take <= 0) return m_stageEnded ? 0 : -1;
  std::memcpy(bytes, m_stage.data() + m_stageAt, static_cast<size_t>(take));
  m_stageAt += take;
  return take;
}

int qxSocket::StagedHeader(uint8_t* bytes) {
  // If the stage has 5 bytes left, this gives 5 and the loop asks for the other 7 from a refilled
  // stage.
  int got = StagedReceive(bytes, 12);
  while (got > 0 && got < 12) {
    // The stage or the budget may end inside a header whose rest has come: the rest is read all
    // the same (at most 11 bytes past the budget), so that only a start of fewer than 12 bytes
    // that is all the peer has sent so far is taken for raw.
    if (m_budgetLeft <= 0) m_budgetLeft = 12 - got;
    const int more = StagedReceive(bytes + got, 12 - got);
    if (more <= 0) break;
    got += more;
  }
  return got;
}

// Returns whether bytes were read; the server takes false for a lost client. m_expected is 0
// between packets, the full size with header inside a packet and -1 for raw bytes, while m_held
// counts what m_receive has so far. Both outlast the call, so a packet cut off by the poll goes on
// in the next one.
bool qxSocket::ReadTCP(qxServer* server) {
  bool read = false;
  m_stageEnded = false;
  m_budgetLeft = g_Network.readBudget;
  while (!m_retired && m_handle != kNetNone) {
    if (m_expected == 0) {
      if (StagedWaiting() <= 0) break;
      // Written before any growth check, so the receive buffer must already have room for 12
      // bytes.
      const int got = StagedHeader(m_receive.data());
      if (got <= 0) break;
      read = true;
      if (got < 12) {
        m_expected = -1;
        m_held = got;
      } else if (ReadWord(m_receive.data()) == kPacketMagic && ReadWord(m_receive.data() + 4) == kHeaderSize) {
        const uint32_t length = ReadWord(m_receive.data() + 8);
        // The length is compared while unsigned, before the header is added and the sum becomes
        // signed.
        if (length > kMaxPayload) {
          DropStream("packet", length);
          return false;
        }
        m_expected = static_cast<int32_t>(length + kHeaderSize);
        m_held = 12;
      } else if (ReadWord(m_receive.data()) == kDebugMagic && ReadWord(m_receive.data() + 4) == kDebugHeaderSize) {
        const uint32_t total = ReadWord(m_receive.data() + 8);
        if (total < kMinDebugTotal || total > kMaxDebugTotal) {
          DropStream("debugger packet", total);
          return false;
        }
        // The debugger's length counts its header already, unlike the payload length above, so
        // nothing is added.
        m_expected = static_cast<int32_t>(total);
        m_held = 12;
      } else {
        m_expected = -1;
        m_held = 12;
      }
    }
    // A packet that is complete with its header alone skips the read and is delivered at once.
    if (!(m_expected > 0 && m_held >= m_expected)) {
      // Stopped by the budget, what was read counts as read: the peer is still there.
      if (StagedWaiting() <= 0) break;
      // The buffer grows only for bytes that have come, doubling and never past a packet's
      // announced length, so an announcement alone commits nothing: a packet longer than the
      // buffer ends with the buffer at exactly its length.
      if (m_held >= ReceiveCapacity()) {
        // For a packet of 10000 bytes and a buffer of 4096, the steps are 8192 and then 10000, as
        // 16384 is cut back.
        int grown = ReceiveCapacity() * 2;
        if (m_expected > 0 && grown > m_expected) grown = m_expected;
        GrowReceive(grown);
      }
      // Reading stops at the packet's end, so the first bytes of the next packet stay in the
      // stage.
      const int end = m_expected > 0 && m_expected < ReceiveCapacity() ? m_expected : ReceiveCapacity();
      const int got = StagedReceive(m_receive.data() + m_held, end - m_held);
      if (got <= 0) break;
      m_held += got;
      read = true;
    }
    if (m_expected > 0 && m_held >= m_expected) {
      const int size = m_expected;
      // Cleared before the delivery, so handlers and the next turn of the loop find the socket
      // between packets.
      m_expected = 0;
      m_held = 0;
      Deliver(server, size);
    }
  }
  // Raw bytes have no length, so all that this poll gathered goes out as one piece: 12, then 300,
  // then 50 make 362. An unfinished framed packet stays held.
  if (!m_retired && m_expected <= 0 && m_held > 0) DeliverHeld(server);
  return read;
}

void qxSocket::DeliverHeld(qxServer* server) {
  const int size = m_held;
  m_expected = 0;
  m_held = 0;
  Deliver(server, size);
}

void qxSocket::ReadUDP() {
  if (m_heldDatagram >= 0) {
    // The datagram read behind an empty one, whose read ended the last poll's.
    const int size = m_heldDatagram;
    // Marked as taken before the handler runs, so it can't be delivered twice. It goes out ahead
    // of new reads, which keeps the order and frees m_second for them.
    m_heldDatagram = -1;
    TakeDatagram(m_second.data(), size, m_heldSender);
  }
  int budget = g_Network.readBudget;
  while (!m_retired && m_handle != kNetNone && budget > 0) {
    if (ReceiveCapacity() < kLargestDatagram) {
      // A buffer that may be too small asks for the size first and reads one datagram.
      const int waiting = BytesAvailable();
      if (waiting <= 0) break;
      if (waiting > ReceiveCapacity()) GrowReceive(ReceiveCapacity() + kUdpGrowth);
      NetAddress sender;
      const int got = Net_ReceiveFromNow(m_handle, m_receive.data(), ReceiveCapacity(), &sender);
      if (got <= 0) break;
      budget -= got;
      TakeDatagram(m_receive.data(), got, sender);
      continue;
    }
    // One that holds any datagram reads two at a time, with no count first: a read that brings
    // fewer shows that nothing more was waiting without a call of its own.
    if (m_second.empty()) m_second.resize(kLargestDatagram);
    NetDatagram datagrams[2];
    datagrams[0].bytes = m_receive.data();
    datagrams[0].capacity = ReceiveCapacity();
    datagrams[1].bytes = m_second.data();
    datagrams[1].capacity = static_cast<int>(m_second.size());
    const int got = Net_ReceiveDatagramsNow(m_handle, datagrams, 2);
    if (got <= 0) break;
    for (int i = 0; i < got; ++i) {
      // A handler may have closed the socket.
      if (m_retired || m_handle == kNetNone) return;
      // An empty datagram ends the read as a read of nothing does; one read behind it waits for
      // the next poll (it is in m_second).
      if (datagrams[i].size <= 0) {
        if (i == 0 && got == 2 && datagrams[1].size > 0) {
          m_heldDatagram = datagrams[1].size;
          m_heldSender = datagrams[1].sender;
        }
        return;
      }
      budget -= datagrams[i].size;
      TakeDatagram(static_cast<const uint8_t*>(datagrams[i].bytes), datagrams[i].size, datagrams[i].sender);
    }
    if (got < 2) break;
  }
}

void qxSocket::TakeDatagram(const uint8_t* bytes, int size, const NetAddress& sender) {
  Net_AddressText(sender, m_ip);
  m_port = sender.port;
  if (m_reliable) {
    // The offset is where the payload starts: 12 in a datagram of 50 leaves 38 bytes. A negative
    // offset, or one past the end, raises no event.
    const int offset = Rely_Receive(this, bytes, size);
    if (offset >= 0 && offset <= size) RaiseData(size - offset, bytes + offset);
  } else {
    RaiseData(size, bytes);
  }
}

// Without a pointer the bytes are taken from the start of m_receive, which is how Deliver calls it
// when there is no server.
void qxSocket::RaiseData(int size, const uint8_t* bytes) {
  if (bytes == nullptr) bytes = m_receive.data();
  if (g_RunOptions.networkDebug) {
    g_RunnerLog->Output("RCV : ");
    Network_HexDump(bytes, size);
  }
  if (static_cast<int>(m_eventCopy.size()) < size) m_eventCopy.resize(static_cast<size_t>(size));
  if (size > 0) std::memcpy(m_eventCopy.data(), bytes, static_cast<size_t>(size));
  const uint8_t* payload = m_eventCopy.data();
  int payloadSize = size;
  if (size >= 12 && ReadWord(payload) == kPacketMagic && ReadWord(payload + 4) == kHeaderSize) {
    const uint32_t announced = ReadWord(payload + 8);
    // A piece shorter than its header says is refused rather than read past its end.
    if (announced > static_cast<uint32_t>(size - 12)) {
      g_RunnerLog->Output("NETWORK: [socket %d] piece of %d bytes announcing %u refused\n", m_id, size, announced);
      return;
    }
    // Just the announced bytes are passed on: a piece of 112 announcing 40 gives those 40 and
    // ignores the other 60.
    payload += 12;
    payloadSize = static_cast<int>(announced);
  }
  const int32_t buffer = Buffer_Create(payloadSize, BUFFER_FIXED, 1);
  IBuffer* const target = Buffer_Get(buffer);
  if (target == nullptr) return;
  if (payloadSize > 0) std::memcpy(target->GetData(), payload, static_cast<size_t>(payloadSize));
  // A handler may delete the buffer, and its number may then be given to another. The serial shows
  // whether it is still the same buffer, so only that one is deleted here.
  const uint64_t serial = Buffer_GetSerial(buffer);
  // The handler may change or free the socket, so it gets a copy of the address, and no member is
  // used after the event.
  const std::string ip = m_ip;
  Network_RaiseDataEvent(m_id, buffer, payloadSize, ip.c_str(), m_port);
  if (Buffer_GetSerial(buffer) == serial) Buffer_Delete(buffer);
}

int qxSocket::SendPacket(const void* payload, int size) {
  if (g_RunOptions.networkDebug) {
    g_RunnerLog->Output("WRI : ");
    Network_HexDump(static_cast<const uint8_t*>(payload), size);
  }
  // Header and payload are joined in one buffer and go out in a single Send. The result counts the
  // header, so a payload of 100 sent in full gives 112.
  if (static_cast<int>(m_send.size()) < size + 12) m_send.resize(static_cast<size_t>(size) + 12);
  WriteWord(m_send.data(), kPacketMagic);
  WriteWord(m_send.data() + 4, kHeaderSize);
  WriteWord(m_send.data() + 8, static_cast<uint32_t>(size));
  if (size > 0) std::memcpy(m_send.data() + 12, payload, static_cast<size_t>(size));
  return Send(m_send.data(), size + 12);
}

int qxSocket::SendTo(const char* host, int port, const void* payload, int size, bool framed) {
  const int header = framed ? 12 : 0;
  if (static_cast<int>(m_send.size()) < size + header) m_send.resize(static_cast<size_t>(size + header));
  if (framed) {
    WriteWord(m_send.data(), kPacketMagic);
    WriteWord(m_send.data() + 4, kHeaderSize);
    WriteWord(m_send.data() + 8, static_cast<uint32_t>(size));
  }
  if (size > 0) std::memcpy(m_send.data() + header, payload, static_cast<size_t>(size));
  const int result = SendToAddress(host, port, m_send.data(), size + header);
  // SendToAddress gives 0 for success, which becomes the number of bytes sent: 112 for a framed
  // payload of 100, or 100 unframed. Its negative codes pass through.
  return result < 0 ? result : size + header;
}

// Gives 0 for nothing waiting and for a failed read alike. With 300 bytes waiting and a count of
// 12, it reads 12 and leaves the rest in the system.
int qxSocket::ReadUpTo(int count) {
  const int waiting = BytesAvailable();
  if (waiting <= 0) return 0;
  if (waiting > ReceiveCapacity()) GrowReceive(waiting + 16 * 1024);
  const int want = waiting < count ? waiting : count;
  const int got = Receive(m_receive.data(), want);
  return got < 0 ? 0 : got;
}

// Returns with the first bytes that come, which may be fewer than count, or with 0 at the
// time-out. Even a time-out of 0 gets one read.
int qxSocket::WaitRead(int ms, int count) {
  const int64_t start = Timing_Time();
  for (;;) {
    if (m_handle == kNetNone || m_retired) return 0;
    const int got = ReadUpTo(count);
    if (got > 0) return got;
    // Servers in this program are polled during the wait, so one of them can answer this very
    // connection. Their handlers may close this socket, hence the test at the top of the loop.
    Network_PollServers();
    if (ElapsedMs(start) > ms) return 0;
    // A short wait on the socket itself, so the loop does not spin while the peer answers.
    Net_Wait(m_handle, true, false, 1);
  }
}

int qxSocket::ConnectWithHandshake(const char* host, int port) {
  if (const int result = Connect(host, port); result != 0) return result;
  if (g_Network.nonBlocking) {
    // CheckConnect sees this flag once the connection stands and runs the handshake from there.
    m_handshakeWanted = true;
    return 0;
  }
  if (ReceiveCapacity() < kGreetingSize) GrowReceive(kScriptReceiveBuffer);
  if (WaitRead(5000, kGreetingSize) == kGreetingSize &&
      std::memcmp(m_receive.data(), kGreeting, sizeof kGreeting) == 0) {
    // 16 bytes go out with the last four zero; the server compares the first 12.
    uint8_t answer[16] = {};
    for (int i = 0; i < 3; ++i) WriteWord(answer + 4 * i, kAnswer[i]);
    Send(answer, 16);
    if (WaitRead(5000, 12) >= 12 && IsWords(m_receive.data(), 12, kConfirmation)) {
      g_RunnerLog->Output("Socket Connected.\n");
      return 0;
    }
  }
  Close();
  return -1;
}

// Takes one step without waiting and returns 0 for failure, 1 to be called again and 2 when the
// handshake is done. State 1 waits for the greeting and state 3 for the confirmation. State 0
// starts the clock and ignores expired, which is worked out from a time not yet set.
int qxSocket::HandshakeStep() {
  const bool expired = ElapsedMs(m_handshakeTime) > g_Network.connectTimeoutMs;
  switch (m_handshakeState) {
    case 0:
      m_handshakeTime = Timing_Time();
      g_RunnerLog->Output("handshake start %lld\n", static_cast<long long>(m_handshakeTime));
      m_handshakeState = 1;
      return 1;
    case 1: {
      const int waiting = BytesAvailable();
      g_RunnerLog->Output("handshake wait1 peek %d\n", waiting);
      if (expired && waiting == 0) {
        g_RunnerLog->Output("handshake wait1 time_expired %lld %lld\n", static_cast<long long>(m_handshakeTime),
                            static_cast<long long>(Timing_Time()));
        Close();
        return 0;
      }
      if (!expired && waiting < kGreetingSize) {
        g_RunnerLog->Output("handshake wait1 %d < %d\n", waiting, kGreetingSize);
        return 1;
      }
      // Reached with too many bytes, or with too few after the time-out; either ends the attempt.
      if (waiting != kGreetingSize) {
        Close();
        return 0;
      }
      if (ReceiveCapacity() < kGreetingSize) GrowReceive(kScriptReceiveBuffer);
      const int got = Receive(m_receive.data(), kGreetingSize);
      g_RunnerLog->Output("handshake wait1 read %d\n", got);
      if (got < kGreetingSize || std::memcmp(m_receive.data(), kGreeting, sizeof kGreeting) != 0) {
        Close();
        return 0;
      }
      uint8_t answer[16] = {};
      for (int i = 0; i < 3; ++i) WriteWord(answer + 4 * i, kAnswer[i]);
      Send(answer, 16);
      // The clock starts again, so the confirmation gets a full time-out of its own.
      m_handshakeTime = Timing_Time();
      m_handshakeState = 3;
      return 1;
    }
    case 3: {
      const int waiting = BytesAvailable();
      g_RunnerLog->Output("handshake wait2 peek %d\n", waiting);
      if (expired && waiting == 0) {
        Close();
        return 0;
      }
      if (waiting != 12) return 1;
      const int got = Receive(m_receive.data(), 12);
      if (got < 12 || !IsWords(m_receive.data(), 12, kConfirmation)) {
        Close();
        return 0;
      }
      g_RunnerLog->Output("Socket Connected.\n");
      return 2;
    }
    default:
      return 1;
  }
}

// Moves a started connect along by one look and raises one result event per attempt. When a
// handshake is wanted, a finished connect raises nothing yet and falls through to the second part
// in the same call.
void qxSocket::CheckConnect() {
  if (m_connecting) {
    if (m_handle != kNetNone && Net_Wait(m_handle, false, true, 0) == 1) {
      // The pending error is read once: poll reports a failed connect as writable, and a
      // cleared error must not be taken for a success on a later look.
      const int pending = Net_TakePendingError(m_handle);
      m_connectTime = 0;
      m_connecting = false;
      if (pending != 0) {
        Close();
        Network_RaiseConnectResult(m_id, false);
      } else if (m_handshakeWanted) {
        m_handshakeState = 0;
        m_handshaking = true;
      } else {
        Network_RaiseConnectResult(m_id, true);
      }
    } else if (m_handle == kNetNone || ElapsedMs(m_connectTime) > g_Network.connectTimeoutMs) {
      // Reached when the time-out has passed or the socket was closed in the meantime; both count
      // as a failed connect.
      m_connectTime = 0;
      m_connecting = false;
      Close();
      Network_RaiseConnectResult(m_id, false);
    }
    // The event above may have retired the socket, and then the handshake must not go on.
    if (m_retired) return;
  }
  if (m_handshaking) {
    const int step = HandshakeStep();
    if (step == 0) {
      m_connectTime = 0;
      m_connecting = false;
      Close();
      m_handshaking = false;
      Network_RaiseConnectResult(m_id, false);
    } else if (step == 2) {
      // Cleared before the event, so a new attempt begun by the handler keeps its own flag.
      m_handshaking = false;
      Network_RaiseConnectResult(m_id, true);
    }
  }
}
