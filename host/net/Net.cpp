/*
 * Wraps each POSIX socket operation so that callers see plain return values and Winsock codes. A
 * failing system call usually goes through Fail, which translates errno and stores it in the
 * thread's t_lastError for Net_LastError to hand out. Addresses cross the boundary through
 * ToSockaddr and FromSockaddr, the places where ports change byte order. A server goes Net_Create,
 * options, Net_Bind, Net_Listen, Net_Accept; a client goes Net_Create, Net_Connect. Sockets are
 * plain descriptors owned by the caller until Net_Close.
 */
#include "host/net/Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Written only by Fail and never reset by a success, so it has meaning only right after a call has
// reported failure.
thread_local int t_lastError = 0;

struct ErrnoCode {
  int error;
  int code;
};
// The Winsock code each errno stands for, so the engine's error texts print on this system.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},        {EACCES, 10013},       {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},       {ENFILE, 10024},       {EAGAIN, 10035},
    {EINPROGRESS, 10035},  {EALREADY, 10037},     {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},     {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
    {EOPNOTSUPP, 10045},   {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},     {ENETUNREACH, 10051},  {ECONNABORTED, 10053}, {ECONNRESET, 10054},
    {ENOBUFS, 10055},      {EISCONN, 10056},      {ENOTCONN, 10057},     {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065}, {EPIPE, 10058},
};

// Must run directly after the failing call, before anything else can change errno. The fixed -1
// lets callers fail and return in one expression.
int Fail() {
  t_lastError = Net_ErrorOfErrno(errno);
  return -1;
}

// The address bytes are already in wire order and are copied as they are; only the port is
// swapped.
sockaddr_in ToSockaddr(const NetAddress& address) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(address.port);
  std::memcpy(&out.sin_addr, address.ip, 4);
  return out;
}

// A null out is allowed, so callers that do not want the peer can pass none.
void FromSockaddr(const sockaddr_in& in, NetAddress* out) {
  if (out == nullptr) return;
  std::memcpy(out->ip, &in.sin_addr, 4);
  out->port = ntohs(in.sin_port);
}

int SetInt(NetHandle handle, int level, int name, int value) {
  return setsockopt(handle, level, name, &value, sizeof value) == 0 ? 0 : Fail();
}

// Splits the time because tv_usec must stay below one million: 1500 ms becomes 1 s and 500000 us.
// A value of 0 gives a zero timeval, which means no time limit.
int SetTimeout(NetHandle handle, int name, uint32_t ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return setsockopt(handle, SOL_SOCKET, name, &tv, sizeof tv) == 0 ? 0 : Fail();
}

}  // namespace

bool Net_Start() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  // Already at the hard limit: nothing to raise, and that counts as success.
  if (limit.rlim_cur >= limit.rlim_max) return true;
  limit.rlim_cur = limit.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

int Net_LastError() { return t_lastError; }

int Net_ErrorOfErrno(int error) {
  // Tested apart from the table because POSIX lets EWOULDBLOCK differ from EAGAIN.
  if (error == EWOULDBLOCK) return 10035;
  for (const ErrnoCode& entry : kErrnoCodes)
    if (entry.error == error) return entry.code;
  // An errno without a table entry stays recognisable as 10000 plus its number, so 71 gives 10071.
  // Zero stays 0, which Net_TakePendingError needs to report that no error is pending.
  return error == 0 ? 0 : 10000 + error;
}

NetHandle Net_Create(bool datagram) {
  const int handle = socket(AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM, datagram ? IPPROTO_UDP : IPPROTO_TCP);
  if (handle < 0) Fail();
  return handle < 0 ? kNetNone : handle;
}

int Net_SetNoDelay(NetHandle handle, bool on) { return SetInt(handle, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

// A zeroed linger turns SO_LINGER off: close returns at once and the system still tries to deliver
// unsent data.
int Net_SetLingerOff(NetHandle handle) {
  linger value{};
  return setsockopt(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0 : Fail();
}

int Net_SetReuseAddress(NetHandle handle, bool on) { return SetInt(handle, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
int Net_SetBroadcast(NetHandle handle, bool on) { return SetInt(handle, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

int Net_SetNonBlocking(NetHandle handle, bool on) {
  // The current flags are read first so that only O_NONBLOCK changes and the others survive.
  const int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0) return Fail();
  return fcntl(handle, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0 ? 0 : Fail();
}

// A receive that runs out of time fails with EAGAIN, so it reports 10035 just as a non-blocking
// socket does.
int Net_SetReceiveTimeout(NetHandle handle, uint32_t ms) { return SetTimeout(handle, SO_RCVTIMEO, ms); }
int Net_SetSendTimeout(NetHandle handle, uint32_t ms) { return SetTimeout(handle, SO_SNDTIMEO, ms); }

// Tells how a non-blocking connect ended once Net_Wait reports the socket writable: 0 means
// connected.
int Net_TakePendingError(NetHandle handle) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Fail();
  return Net_ErrorOfErrno(error);
}

int Net_Bind(NetHandle handle, const NetAddress& address) {
  const sockaddr_in in = ToSockaddr(address);
  return bind(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0 ? 0 : Fail();
}

int Net_Listen(NetHandle handle, int backlog) { return listen(handle, backlog) == 0 ? 0 : Fail(); }

NetHandle Net_Accept(NetHandle handle, NetAddress* peer) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  const int accepted = accept(handle, reinterpret_cast<sockaddr*>(&in), &length);
  if (accepted < 0) {
    Fail();
    return kNetNone;
  }
  FromSockaddr(in, peer);
  return accepted;
}

int Net_Connect(NetHandle handle, const NetAddress& address) {
  const sockaddr_in in = ToSockaddr(address);
  return connect(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0 ? 0 : Fail();
}

// Gives the port the system chose after a bind to port 0. A failure returns 0 and leaves
// Net_LastError alone.
uint16_t Net_LocalPort(NetHandle handle) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  if (getsockname(handle, reinterpret_cast<sockaddr*>(&in), &length) != 0) return 0;
  return ntohs(in.sin_port);
}

// count must not be negative, as the cast would turn it into a huge size.
int Net_Receive(NetHandle handle, void* bytes, int count) {
  const ssize_t got = recv(handle, bytes, static_cast<size_t>(count), 0);
  return got < 0 ? Fail() : static_cast<int>(got);
}

int Net_ReceiveNow(NetHandle handle, void* bytes, int count) {
  // MSG_DONTWAIT applies to this one call and leaves the socket's own blocking mode unchanged.
  const ssize_t got = recv(handle, bytes, static_cast<size_t>(count), MSG_DONTWAIT);
  return got < 0 ? Fail() : static_cast<int>(got);
}

namespace {

// For datagrams a result of 0 is an empty datagram, not an end of stream. The sender is written
// only on success.
int ReceiveFrom(NetHandle handle, void* bytes, int count, NetAddress* sender, int flags) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  const ssize_t got =
      recvfrom(handle, bytes, static_cast<size_t>(count), flags, reinterpret_cast<sockaddr*>(&in), &length);
  if (got < 0) return Fail();
  FromSockaddr(in, sender);
  return static_cast<int>(got);
}

}  // namespace

int Net_ReceiveFrom(NetHandle handle, void* bytes, int count, NetAddress* sender) {
  return ReceiveFrom(handle, bytes, count, sender, 0);
}

int Net_ReceiveFromNow(NetHandle handle, void* bytes, int count, NetAddress* sender) {
  return ReceiveFrom(handle, bytes, count, sender, MSG_DONTWAIT);
}

int Net_ReceiveDatagramsNow(NetHandle handle, NetDatagram* datagrams, int count) {
  constexpr int kMost = 8;
  // Keeps the fixed arrays in bounds: a request for 20 reads at most 8.
  if (count > kMost) count = kMost;
  mmsghdr messages[kMost] = {};
  iovec pieces[kMost] = {};
  sockaddr_in senders[kMost] = {};
  for (int i = 0; i < count; ++i) {
    pieces[i] = iovec{datagrams[i].bytes, static_cast<size_t>(datagrams[i].capacity)};
    // The headers point into pieces and senders, so those arrays must live until the results are
    // copied out.
    messages[i].msg_hdr.msg_iov = &pieces[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_name = &senders[i];
    messages[i].msg_hdr.msg_namelen = sizeof senders[i];
  }
  const int got = recvmmsg(handle, messages, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
  if (got < 0) return Fail();
  // Entries from got onward keep their old size and sender.
  for (int i = 0; i < got; ++i) {
    datagrams[i].size = static_cast<int>(messages[i].msg_len);
    FromSockaddr(senders[i], &datagrams[i].sender);
  }
  return got;
}

int Net_Send(NetHandle handle, const void* bytes, int count) {
  // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE; with it the call
  // fails with EPIPE, reported as 10058. A stream may take fewer bytes than count, so the caller
  // must send the rest.
  const ssize_t sent = send(handle, bytes, static_cast<size_t>(count), MSG_NOSIGNAL);
  return sent < 0 ? Fail() : static_cast<int>(sent);
}

int Net_SendTo(NetHandle handle, const void* bytes, int count, const NetAddress& address) {
  const sockaddr_in in = ToSockaddr(address);
  const ssize_t sent = sendto(handle, bytes, static_cast<size_t>(count), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&in), sizeof in);
  return sent < 0 ? Fail() : static_cast<int>(sent);
}

int Net_BytesAvailable(NetHandle handle) {
  int waiting = 0;
  if (handle == kNetNone || ioctl(handle, FIONREAD, &waiting) != 0) return 0;
  return waiting;
}

int Net_Wait(NetHandle handle, bool read, bool write, int timeoutMs) {
  pollfd entry{handle, static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
  const int ready = poll(&entry, 1, timeoutMs);
  if (ready < 0) return Fail();
  // poll reports errors and hang-ups even when not asked for, so any revents bit counts as ready;
  // this is how a failed connect ends the wait.
  return ready > 0 && entry.revents != 0 ? 1 : 0;
}

int Net_PollRead(const NetHandle* handles, int count, bool* ready, int timeoutMs) {
  // The usual handful of sockets is polled from the stack: the network poll runs every step.
  constexpr int kOnStack = 64;
  pollfd onStack[kOnStack];
  std::vector<pollfd> onHeap;
  pollfd* entries = onStack;
  // 64 handles fit on the stack; the 65th moves the whole set to the heap.
  if (count > kOnStack) {
    onHeap.resize(static_cast<size_t>(count));
    entries = onHeap.data();
  }
  for (int i = 0; i < count; ++i) entries[i] = pollfd{handles[i], POLLIN, 0};
  const int result = poll(entries, static_cast<nfds_t>(count), timeoutMs);
  if (result < 0) return Fail();
  // poll skips negative descriptors, so a kNetNone entry comes out false. When poll fails, ready
  // is left untouched.
  for (int i = 0; i < count; ++i) ready[i] = entries[i].revents != 0;
  return result;
}

void Net_Close(NetHandle handle) {
  if (handle == kNetNone) return;
  // Ends the connection even if another descriptor still refers to the socket, which close alone
  // would not do.
  shutdown(handle, SHUT_RDWR);
  close(handle);
}

// Only the address bytes are written; the port in out keeps its value. Short forms such as "10.1"
// are refused.
bool Net_ParseDotted(const char* text, NetAddress* out) {
  in_addr parsed{};
  if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1) return false;
  std::memcpy(out->ip, &parsed, 4);
  return true;
}

int Net_Resolve(const char* name, NetAddress* out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  const int error = getaddrinfo(name, nullptr, &hints, &found);
  // Resolver codes are returned directly and do not go through Net_LastError. An empty list
  // without an error becomes EAI_NONAME.
  if (error != 0 || found == nullptr) return error != 0 ? error : EAI_NONAME;
  FromSockaddr(*reinterpret_cast<const sockaddr_in*>(found->ai_addr), out);
  out->port = 0;
  freeaddrinfo(found);
  return 0;
}

void Net_AddressText(const NetAddress& address, char* text) {
  // Written by hand: every datagram read names its sender, and a formatted print costs more than
  // the read's own work.
  char* at = text;
  for (int i = 0; i < 4; ++i) {
    const int byte = address.ip[i];
    if (byte >= 100) *at++ = static_cast<char>('0' + byte / 100);
    // The test is on the whole byte, not the digit, so 207 keeps its middle zero: 2, then 20 % 10
    // = 0, then 7.
    if (byte >= 10) *at++ = static_cast<char>('0' + byte / 10 % 10);
    *at++ = static_cast<char>('0' + byte % 10);
    if (i < 3) *at++ = '.';
  }
  *at = '\0';
}
