#pragma once
// One HTTP/1.1 exchange over libcurl, run on the calling thread: the request's thread of the
// engine's pool makes a transfer, prepares it and performs it, and hears the final response's
// headers and the body's pieces through a sink. Another thread may abort it at any time; the
// transfer then returns at once.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// Starts libcurl for the process (once; the main thread's, before any transfer). False, with
// "InternetOpen: <reason>" in error, when it cannot start.
bool HostHttp_Start(std::string* error);
// The CA file that verifies servers' certificates ("" or null: the system's store).
void HostHttp_SetCaFile(const char* path);

// How long a transfer may go without progress before it fails with "Timeout was reached": one
// server that accepts and never answers, or stops in the middle of a body, must not hold a
// thread of the pool for ever. A slow body that keeps moving is never cut.
struct HttpTimeouts {
  // The connection phase: name look-up, TCP and TLS handshakes.
  int64_t connectMs = 30000;
  // Fewer than lowSpeedBytesPerSecond bytes a second, either way, for lowSpeedSeconds (1 or more)
  // once connected: waiting for the answer counts, as does a body that stops.
  int64_t lowSpeedBytesPerSecond = 1;
  int64_t lowSpeedSeconds = 30;
};
// Any thread; transfers prepared afterwards use them. Tests shorten them; HttpTimeouts{} puts the
// defaults back.
void HostHttp_SetTimeouts(const HttpTimeouts& timeouts);

enum class HttpVerb { Get, Post, Request };

// The libcurl handles a thread keeps for the transfers it runs one after another: one easy
// handle, reset for each transfer, and one multi handle with its connection cache. Made on first
// use; the thread that uses them frees them by destroying the session.
class HttpSession {
 public:
  HttpSession() = default;
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

 private:
  friend class HttpTransfer;
  void* m_easy = nullptr;
  void* m_multi = nullptr;
};

struct HttpTransferSpec {
  const char* url = nullptr;
  HttpVerb verb = HttpVerb::Get;
  const char* method = nullptr;      // a general request's method
  const char* headerText = nullptr;  // a general request's extra header lines, CR LF separated
  const uint8_t* body = nullptr;     // POST and general requests
  int64_t bodyLength = 0;
};

class IHttpTransferSink {
 public:
  virtual ~IHttpTransferSink() = default;
  // The final response's header block has ended (redirects are followed first): its status
  // code, its raw header text (status line first) and its Content-Length, -1 when none. False
  // stops the transfer with a write error.
  virtual bool OnHeaders(int32_t status, const std::string& rawHeaders, int64_t contentLength) = 0;
  // A piece of the body; false stops the transfer with a write error.
  virtual bool OnBody(const uint8_t* data, size_t size) = 0;
};

class HttpTransfer {
 public:
  HttpTransfer() = default;
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Parses the URL and makes the easy handle with every option set (or resets the session's, when
  // one is given: the transfer then runs on the session's handles and frees neither). Only http
  // and https are spoken, by the request and by any redirect. False when the URL cannot be parsed
  // or libcurl refuses that restriction: the reason goes into error (libcurl's text).
  bool Prepare(const HttpTransferSpec& spec, std::string* error, HttpSession* session = nullptr);
  // The URL the prepared transfer will fetch (an http URL with port 443 goes as https).
  const std::string& EffectiveUrl() const { return m_url; }
  // The header lines the prepared transfer sends of its own accord, as given to libcurl.
  const std::string& ExtraHeaders() const { return m_headerDump; }
  // Runs the prepared transfer to its end. True on success; else error holds
  // "HttpSendRequest: <reason>" (no final headers yet) or "InternetReadFile: <reason>".
  bool Perform(IHttpTransferSink& sink, std::string* error);
  // Any thread: ends a Perform under way, or makes the next one end at once.
  void Abort();

 private:
  static size_t HeaderCallback(char* text, size_t size, size_t count, void* self);
  static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
  // Hands the final header block to the sink once; false when the sink stopped the transfer.
  bool EndHeaderBlock();

  std::mutex m_lock;  // guards m_multi against Abort
  std::atomic<bool> m_aborted{false};
  void* m_easy = nullptr;
  void* m_multi = nullptr;
  void* m_headers = nullptr;  // curl_slist
  HttpSession* m_session = nullptr;
  std::string m_url;
  std::string m_headerDump;
  std::string m_body;
  std::string m_block;  // the header block being read
  IHttpTransferSink* m_sink = nullptr;
  bool m_headersDone = false;
  bool m_refused = false;  // the sink stopped the transfer at the headers
};
