#pragma once
// The system half of the engine's sockets: a thin layer over POSIX sockets that creates, binds,
// connects, polls and closes them and moves bytes, reporting failures as the Winsock codes the
// engine's messages are written for (10035 would-block, 10061 refused, ...). Handles are plain
// descriptors (kNetNone for none). Sends never raise SIGPIPE. Main thread only.
#include <cstdint>

using NetHandle = int;
constexpr NetHandle kNetNone = -1;

// An IPv4 address and port: the address's four bytes in wire order, the port in host order.
struct NetAddress {
  uint8_t ip[4] = {0, 0, 0, 0};
  uint16_t port = 0;
};

// Raises the soft descriptor limit to the hard one (a server of 1,014 clients needs more than
// the usual 1,024). Returns false when the limits could not be read or set.
bool Net_Start();
// The Winsock code of the last failure of this layer on this thread (0 when none). Would-block
// and a non-blocking connect under way (EAGAIN, EWOULDBLOCK, EINPROGRESS) are 10035.
int Net_LastError();
// The Winsock code of an errno value.
int Net_ErrorOfErrno(int error);

// A new stream (TCP) or datagram (UDP) socket, or kNetNone.
NetHandle Net_Create(bool datagram);
// Options; each returns 0 or -1.
int Net_SetNoDelay(NetHandle handle, bool on);
int Net_SetLingerOff(NetHandle handle);
int Net_SetReuseAddress(NetHandle handle, bool on);
int Net_SetBroadcast(NetHandle handle, bool on);
int Net_SetNonBlocking(NetHandle handle, bool on);
int Net_SetReceiveTimeout(NetHandle handle, uint32_t ms);
int Net_SetSendTimeout(NetHandle handle, uint32_t ms);
// The pending error (SO_ERROR) as a Winsock code; reading it clears it. -1 when the query fails.
int Net_TakePendingError(NetHandle handle);

int Net_Bind(NetHandle handle, const NetAddress& address);
int Net_Listen(NetHandle handle, int backlog);
// The accepted descriptor (non-blocking off, as accept gives it) and its peer, or kNetNone.
NetHandle Net_Accept(NetHandle handle, NetAddress* peer);
// 0 connected, else -1 with Net_LastError (10035 for a non-blocking connect under way).
int Net_Connect(NetHandle handle, const NetAddress& address);
// The port the socket is bound to (host order), 0 when unknown.
uint16_t Net_LocalPort(NetHandle handle);

// Bytes read (0 at end of stream, -1 on error).
int Net_Receive(NetHandle handle, void* bytes, int count);
// As Net_Receive, never waiting, even on a blocking socket (10035 when nothing is waiting).
int Net_ReceiveNow(NetHandle handle, void* bytes, int count);
int Net_ReceiveFrom(NetHandle handle, void* bytes, int count, NetAddress* sender);
// As Net_ReceiveFrom, never waiting (10035 when nothing is waiting).
int Net_ReceiveFromNow(NetHandle handle, void* bytes, int count, NetAddress* sender);
// One datagram of a batch read: where it goes and the room there; the read fills in its size and
// sender.
struct NetDatagram {
  void* bytes = nullptr;
  int capacity = 0;
  int size = 0;
  NetAddress sender;
};
// Reads up to count waiting datagrams in one call, never waiting: how many came, or -1 (10035
// when nothing was waiting). Fewer than count means that no more were waiting then.
int Net_ReceiveDatagramsNow(NetHandle handle, NetDatagram* datagrams, int count);
// Bytes sent or -1.
int Net_Send(NetHandle handle, const void* bytes, int count);
int Net_SendTo(NetHandle handle, const void* bytes, int count, const NetAddress& address);
// Bytes waiting to be read (FIONREAD); 0 when the query fails.
int Net_BytesAvailable(NetHandle handle);

// Waits up to timeoutMs (0: a look) for readiness: readable (or closed) when read is set,
// writable (or failed, as a failed connect is reported) when write is set. 1 ready, 0 not, -1
// error.
int Net_Wait(NetHandle handle, bool read, bool write, int timeoutMs);
// Marks in ready[i] whether handles[i] can be read (data, a connection to accept, or the end of
// the stream), waiting up to timeoutMs. Returns how many are ready, or -1.
int Net_PollRead(const NetHandle* handles, int count, bool* ready, int timeoutMs);

// Shuts both directions, then closes; none is ignored.
void Net_Close(NetHandle handle);

// Whether the text is a dotted IPv4 address; its bytes go to out.
bool Net_ParseDotted(const char* text, NetAddress* out);
// The system resolver (IPv4 only): 0 and the first address, or the resolver's error code.
int Net_Resolve(const char* name, NetAddress* out);
// "%d.%d.%d.%d" of the address into text (at least 16 bytes).
void Net_AddressText(const NetAddress& address, char* text);
