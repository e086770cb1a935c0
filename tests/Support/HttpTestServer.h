#pragma once
// A small HTTP/1.1 server for the request tests: it listens on 127.0.0.1 at a port the system
// picks, answers each connection on a thread of its own with the canned response of its path
// (fixed or chunked bodies, redirects, answers held until the test releases them, bodies that
// trickle), closes the connection after the answer and records every request. Unknown paths get a
// 404. Its every wait is bounded.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpCannedResponse {
  int status = 200;
  std::string headers;  // further header lines, each ending in CR LF
  std::string body;
  bool chunked = false;   // the body goes in 16 KB chunks
  bool held = false;      // the headers wait for Release (or the client's close)
  bool bodyHeld = false;  // the headers and the body's first half go, the rest waits for Release
  bool noContentLength = false;
  int trickleMs = 0;  // above 0: the body goes 4 bytes at a time, this many milliseconds apart
};

struct HttpRecordedRequest {
  std::string method;
  std::string path;
  std::string headers;  // the header lines as they came, CR LF separated
  std::string body;
};

class HttpTestServer {
 public:
  // Listens at once; Port() is 0 when that failed.
  HttpTestServer();
  // Releases held answers, closes every connection and joins its threads.
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  int Port() const { return m_port; }
  std::string Url(const std::string& path) const;
  void Serve(const std::string& path, const HttpCannedResponse& response);

  // Held answers go out.
  void Release();
  // Waits (bounded) until count requests are held; false when they did not come.
  bool WaitForHeld(int count);
  // Waits (bounded) until count held connections have been closed by their clients.
  bool WaitForClientCloses(int count);
  std::vector<HttpRecordedRequest> Requests();

 private:
  void AcceptLoop();
  void Answer(int socket);

  int m_listener = -1;
  int m_port = 0;
  int m_wake[2] = {-1, -1};     // readable once the server stops
  int m_release[2] = {-1, -1};  // readable once held answers may go
  std::thread m_acceptThread;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::map<std::string, HttpCannedResponse> m_routes;
  std::vector<HttpRecordedRequest> m_requests;
  int m_connections = 0;  // answering threads still running (they run detached)
  int m_held = 0;
  int m_clientCloses = 0;
  bool m_released = false;
  bool m_stopping = false;
};
