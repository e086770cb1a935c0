/*
 * Serves canned HTTP responses on a loopback port and records the requests that come in. One
 * thread accepts connections and gives each a detached thread, which answers a single request and
 * closes. Routes, requests and counters are shared under m_lock, and m_changed wakes those who
 * wait for a counter. A byte in the m_wake pipe stops the server and one in m_release lets held
 * answers go; neither byte is ever read, so each thread that polls sees the signal, however late
 * it comes.
 */
#include "Support/HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWaitMilliseconds = 60000;  // the bound of every wait: far beyond any honest run

bool SendAll(int socket, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    // A send may take only part of the text. MSG_NOSIGNAL turns a client that has gone into an
    // error return instead of a SIGPIPE that would end the process.
    const ssize_t n = send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

// Reads a request: the header block, then a body of its Content-Length. False on a close.
bool ReadRequest(int socket, HttpRecordedRequest* request) {
  std::string text;
  char piece[4096];
  size_t headerEnd = std::string::npos;
  // Searches the whole text again after each read, as the blank line may arrive split over two of
  // them.
  while ((headerEnd = text.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = recv(socket, piece, sizeof piece, 0);
    if (n <= 0) return false;
    text.append(piece, static_cast<size_t>(n));
  }
  const size_t lineEnd = text.find("\r\n");
  const std::string line = text.substr(0, lineEnd);
  const size_t space = line.find(' ');
  request->method = line.substr(0, space);
  // What lies between the first and the last space: "GET /a HTTP/1.1" gives "/a".
  request->path = line.substr(space + 1, line.rfind(' ') - space - 1);
  // Keeps the line break of the last header, so the loop below finds an end for every line.
  request->headers = text.substr(lineEnd + 2, headerEnd + 2 - (lineEnd + 2));
  size_t length = 0;
  for (size_t at = 0; at < request->headers.size();) {
    const size_t end = request->headers.find("\r\n", at);
    if (strncasecmp(request->headers.c_str() + at, "Content-Length:", 15) == 0) {
      length = std::strtoul(request->headers.c_str() + at + 15, nullptr, 10);
    }
    at = end + 2;
  }
  // The reads above may have taken in part of the body already; only the rest is still to be
  // received.
  request->body = text.substr(headerEnd + 4);
  while (request->body.size() < length) {
    const ssize_t n = recv(socket, piece, sizeof piece, 0);
    if (n <= 0) return false;
    request->body.append(piece, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

HttpTestServer::HttpTestServer() {
  if (pipe(m_wake) != 0 || pipe(m_release) != 0) return;
  m_listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname then reads back.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listener, 64) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return;
  }
  m_port = ntohs(address.sin_port);
  m_acceptThread = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Set before the wake byte is written, so that a thread woken by it finds the flag up.
    m_stopping = true;
  }
  if (m_wake[1] >= 0) (void)!write(m_wake[1], "x", 1);
  if (m_acceptThread.joinable()) m_acceptThread.join();
  {
    std::unique_lock<std::mutex> lock(m_lock);
    // The detached threads use this object's members and the pipes closed below, so they get time
    // to finish first.
    m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMilliseconds), [&] { return m_connections == 0; });
  }
  if (m_listener >= 0) close(m_listener);
  for (const int fd : {m_wake[0], m_wake[1], m_release[0], m_release[1]}) {
    if (fd >= 0) close(fd);
  }
}

std::string HttpTestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void HttpTestServer::Serve(const std::string& path, const HttpCannedResponse& response) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_routes[path] = response;
}

void HttpTestServer::Release() {
  std::lock_guard<std::mutex> lock(m_lock);
  // One byte is enough for all held answers, those that come later included, as it stays in the
  // pipe.
  if (!m_released) (void)!write(m_release[1], "x", 1);
  m_released = true;
}

bool HttpTestServer::WaitForHeld(int count) {
  std::unique_lock<std::mutex> lock(m_lock);
  // m_held never goes down: the count covers all held answers so far, released or not.
  return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMilliseconds), [&] { return m_held >= count; });
}

bool HttpTestServer::WaitForClientCloses(int count) {
  std::unique_lock<std::mutex> lock(m_lock);
  return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMilliseconds),
                            [&] { return m_clientCloses >= count; });
}

std::vector<HttpRecordedRequest> HttpTestServer::Requests() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_requests;
}

void HttpTestServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // A full wait with no connection and no wake byte also ends the accept thread.
    if (poll(fds, 2, kWaitMilliseconds) <= 0) return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stopping) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int connection = accept(m_listener, nullptr, nullptr);
    if (connection < 0) continue;
    // Counted before its thread starts, so the destructor, which joins the accept thread first,
    // cannot miss a connection.
    ++m_connections;
    std::thread([this, connection] {
      Answer(connection);
      close(connection);
      // Notified under the lock: the server cannot go before this thread lets go of it.
      std::lock_guard<std::mutex> done(m_lock);
      --m_connections;
      m_changed.notify_all();
    }).detach();
  }
}

void HttpTestServer::Answer(int socket) {
  HttpRecordedRequest request;
  if (!ReadRequest(socket, &request)) return;
  HttpCannedResponse response;
  response.status = 404;
  response.body = "not here";
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_requests.push_back(request);
    const auto found = m_routes.find(request.path);
    if (found != m_routes.end()) response = found->second;
    // Raised under the same lock that recorded the request, so after WaitForHeld the request is in
    // Requests() too.
    if (response.held) ++m_held;
  }
  m_changed.notify_all();
  if (response.held) {
    // Until the test releases the answer, or the client gives up the connection.
    pollfd fds[3] = {{socket, POLLIN, 0}, {m_release[0], POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(fds, 3, kWaitMilliseconds) <= 0) return;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char byte;
      // A readable socket can mean data or a close; recv tells them apart by returning 0 for a
      // close, and MSG_DONTWAIT keeps it from blocking.
      if (recv(socket, &byte, 1, MSG_DONTWAIT) <= 0) {
        {
          std::lock_guard<std::mutex> lock(m_lock);
          ++m_clientCloses;
        }
        m_changed.notify_all();
        return;
      }
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_stopping) return;
  }
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
  // The extra headers go in as they are, so each of their lines must bring its own line break.
  head += "Connection: close\r\n" + response.headers;
  // Checked first, so a chunked response ignores trickleMs and bodyHeld.
  if (response.chunked) {
    head += "Transfer-Encoding: chunked\r\n\r\n";
    if (!SendAll(socket, head)) return;
    constexpr size_t kChunk = 16 * 1024;
    // Each chunk is preceded by its size in hex: a body of 40000 bytes goes out as 4000, 4000 and
    // 1c40. An empty body sends just the closing zero chunk.
    for (size_t at = 0; at < response.body.size(); at += kChunk) {
      const std::string chunk = response.body.substr(at, kChunk);
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
      if (!SendAll(socket, size + chunk + "\r\n")) return;
    }
    SendAll(socket, "0\r\n\r\n");
    return;
  }
  // Without a length, the client learns where the body ends from the close of the connection.
  if (!response.noContentLength) head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (response.trickleMs > 0) {
    if (!SendAll(socket, head + "\r\n")) return;
    constexpr size_t kTricklePiece = 4;
    for (size_t at = 0; at < response.body.size(); at += kTricklePiece) {
      pollfd wake = {m_wake[0], POLLIN, 0};
      // The poll is also the pause between pieces: a timeout returns 0 and sending goes on. Ten
      // bytes go out as 4, 4 and 2, with two pauses.
      if (at > 0 && poll(&wake, 1, response.trickleMs) != 0) return;  // the server stops
      if (!SendAll(socket, response.body.substr(at, kTricklePiece))) return;
    }
    return;
  }
  if (!response.bodyHeld) {
    SendAll(socket, head + "\r\n" + response.body);
    return;
  }
  // The header already gives the full length, so the client keeps waiting for the rest. Of 5
  // bytes, 2 go out now and 3 after the release.
  const size_t half = response.body.size() / 2;
  if (!SendAll(socket, head + "\r\n" + response.body.substr(0, half))) return;
  pollfd fds[2] = {{m_release[0], POLLIN, 0}, {m_wake[0], POLLIN, 0}};
  if (poll(fds, 2, kWaitMilliseconds) <= 0 || (fds[1].revents & POLLIN)) return;
  SendAll(socket, response.body.substr(half));
}
