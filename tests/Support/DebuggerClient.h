#pragma once
// The remote debugger's side of a test: a loopback TCP client (127.0.0.1 only) that answers the
// server's greeting, sends debugger packets and reads their replies. The game side is served by
// whatever the test pumps between reads (TickDebugger, a pause loop on another thread); every
// wait is bounded by a generous deadline, never by a verdict on speed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace debugger_client {

// A request packet: the four header words, then fields; Bytes() fills the total length.
struct Packet {
  std::vector<uint8_t> data;
  explicit Packet(uint32_t command) { U32(0xBE11C0DE).U32(44).U32(0).U32(command); }
  Packet& U32(uint32_t v) { return Raw(&v, 4); }
  Packet& S32(int32_t v) { return Raw(&v, 4); }
  Packet& U64(uint64_t v) { return Raw(&v, 8); }
  Packet& F64(double v) { return Raw(&v, 8); }
  Packet& Text(const std::string& text) {
    U32(static_cast<uint32_t>(text.size() + 1));
    return Raw(text.c_str(), text.size() + 1);
  }
  Packet& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = data;
    const auto total = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + 8, &total, 4);
    return out;
  }
};

// One watch of command 10: its code and the places the game fills in (variable and function
// ids at position + 4, the string push at position - 4).
struct Watch {
  uint32_t id = 0;
  std::string text;
  std::vector<uint8_t> code;
  std::vector<std::pair<std::string, std::vector<uint32_t>>> variables, functions;
  std::vector<std::string> strings;
  std::vector<uint32_t> stringReferences;
};
inline Packet WatchRequest(const std::vector<Watch>& watches) {
  Packet p(10);
  p.U32(static_cast<uint32_t>(watches.size()));
  const auto groups = [&p](const std::vector<std::pair<std::string, std::vector<uint32_t>>>& list) {
    p.U32(static_cast<uint32_t>(list.size()));
    for (const auto& [name, positions] : list) {
      p.Text(name).U32(static_cast<uint32_t>(positions.size()));
      for (const uint32_t at : positions) p.U32(at);
    }
  };
  for (const Watch& w : watches) {
    p.U32(w.id).Text(w.text).U32(static_cast<uint32_t>(w.code.size())).Raw(w.code.data(), w.code.size());
    groups(w.variables);
    groups(w.functions);
    p.U32(static_cast<uint32_t>(w.strings.size()));
    for (const std::string& text : w.strings) p.Text(text);
    p.U32(static_cast<uint32_t>(w.stringReferences.size()));
    for (const uint32_t at : w.stringReferences) p.U32(at);
  }
  return p;
}

// Reads little-endian fields of a reply in order.
struct Reader {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  uint32_t U32() {
    uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  uint64_t U64() {
    uint64_t v = 0;
    if (at + 8 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 8);
    at += 8;
    return v;
  }
  std::string Text() {
    const uint32_t n = U32();
    std::string text;
    if (n > 0 && at + n <= bytes.size()) text.assign(reinterpret_cast<const char*>(bytes.data() + at), n - 1);
    at += n;
    return text;
  }
  size_t Left() const { return at <= bytes.size() ? bytes.size() - at : 0; }
};

class Client {
 public:
  using Pump = std::function<void()>;
  ~Client() { Close(); }

  // Connects to 127.0.0.1:port and completes the handshake, pumping the game between reads.
  bool Connect(int port, const Pump& pump) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    std::vector<uint8_t> greeting;
    if (!ReadExactly(18, pump, &greeting) || std::memcmp(greeting.data(), "OZ:Varnel-Connect", 18) != 0) return false;
    const uint32_t answer[3] = {0xCAFEBABE, 0xDEADB00B, 16};
    SendRaw(answer, sizeof answer);
    std::vector<uint8_t> confirmation;
    return ReadExactly(12, pump, &confirmation);
  }

  void Send(const Packet& packet) {
    const std::vector<uint8_t> bytes = packet.Bytes();
    SendRaw(bytes.data(), bytes.size());
  }
  void SendRaw(const void* bytes, size_t count) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
      const ssize_t sent = ::send(m_fd, p, count, MSG_NOSIGNAL);
      if (sent <= 0) return;
      p += sent;
      count -= static_cast<size_t>(sent);
    }
  }

  // One reply: the 12-byte header, then the rest its total-length word announces (the whole
  // reply, header included). Empty when it did not come.
  std::vector<uint8_t> ReadReply(const Pump& pump) {
    std::vector<uint8_t> reply;
    if (!ReadExactly(12, pump, &reply)) return {};
    uint32_t total = 0;
    std::memcpy(&total, reply.data() + 4, 4);
    if (total < 12 || total > (64u << 20)) return reply;
    std::vector<uint8_t> rest;
    if (total > 12 && !ReadExactly(total - 12, pump, &rest)) return {};
    reply.insert(reply.end(), rest.begin(), rest.end());
    return reply;
  }

  // Bytes waiting now (after the caller's pumps).
  int Waiting() const {
    int n = 0;
    ::ioctl(m_fd, FIONREAD, &n);
    return n;
  }

  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

  bool ReadExactly(size_t count, const Pump& pump, std::vector<uint8_t>* out) {
    out->clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out->size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (pump) pump();
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      uint8_t chunk[65536];
      const size_t want = count - out->size() < sizeof chunk ? count - out->size() : sizeof chunk;
      const ssize_t got = ::recv(m_fd, chunk, want, 0);
      if (got <= 0) return false;
      out->insert(out->end(), chunk, chunk + got);
    }
    return true;
  }

 private:
  int m_fd = -1;
};

}  // namespace debugger_client
