#pragma once
// HTTP and HTTPS requests, each on one of a pool of eight threads (HttpThreads.h),
// over the platform's HTTP layer (host/http/). A request is a record in the asynchronous list:
// while its body arrives (status 3) the asynchronous pass raises progress events; once its
// thread has ended the reaper marks it complete (status 7) and the pass hands it to its
// on-complete routine, which builds the event's map.
#include <atomic>
#include <cstdint>
#include <string>

#include "Files/IO/AsyncQueue.h"
#include "host/http/HttpTransfer.h"

// Further statuses of an HTTP request: the request has been sent (GET, POST).
enum HttpRequestStatus : int32_t {
  HTTP_STATUS_OPENED_GET = 5,
  HTTP_STATUS_OPENED_POST = 6,
};

// The data block a request starts with; the body grows it as it arrives.
constexpr int32_t kHttpStartBufferBytes = 128 * 1024;
// The longest body a request keeps: a game's downloads fit, and eight requests at once cannot
// make the process hold more than half a GiB. A longer body, or an announcement of one, fails
// the request: no data, with an "InternetReadFile" error.
constexpr int32_t kHttpMaxBodyBytes = 64 << 20;

// A GET or POST request. The body (POST) is the first body-length bytes of the data block, which
// the response then overwrites. The request's thread writes the status (5, 6, 3), the data,
// received count, content length, http status, raw headers and error text; the main thread
// reads the rest only once the thread has ended.
class HTTP_REQ_CONTEXT_WIN32 : public HTTP_REQ_CONTEXT {
 public:
  HTTP_REQ_CONTEXT_WIN32(const char* url, int32_t bufferSize, OnComplete onComplete, CleanUp cleanUp, void* userData,
                         const void* body, int32_t bodyLength);
  ~HTTP_REQ_CONTEXT_WIN32() override;

  // The request thread's work: the whole exchange (on the thread's session's handles, when given),
  // then the ended flag.
  void Run(HttpVerb verb, HttpSession* session = nullptr);
  // Appends a piece of the body, growing the block by half its size for the bytes that came (up to
  // one byte past the announced length, never ahead of the bytes); false, with an
  // "InternetReadFile" error and the body dropped, when it would pass kHttpMaxBodyBytes.
  bool Append(const uint8_t* data, size_t size);
  // Fails the request for a body longer than the limit: the error, the bytes and the block go.
  void RefuseBody(int64_t announced);

  HttpTransfer m_transfer;
  int32_t m_bodyLength = 0;
  std::string m_errorText;   // empty when none
  std::string m_rawHeaders;  // the final response's, for the reaper to enter into the map
  std::atomic<bool> m_ended{false};

 protected:
  virtual HttpTransferSpec Spec(HttpVerb verb) const;
};

// A general request: its method and header text.
class HTTP_REQ_CONTEXT_FULL : public HTTP_REQ_CONTEXT_WIN32 {
 public:
  HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headerText, int32_t bufferSize,
                        OnComplete onComplete, CleanUp cleanUp, void* userData, const void* body, int32_t bodyLength);

  std::string m_method;
  std::string m_headerText;

 protected:
  HttpTransferSpec Spec(HttpVerb verb) const override;
};

// Start a request and give its id, or -1 when none was made (the HTTP layer could not start).
// When eight requests run already it waits (status 9 GET, 8 POST, 10 general) for a free thread.
int32_t Http_Get(const char* url, HTTP_REQ_CONTEXT::OnComplete onComplete, HTTP_REQ_CONTEXT::CleanUp cleanUp,
                 void* userData);
int32_t Http_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::OnComplete onComplete,
                  HTTP_REQ_CONTEXT::CleanUp cleanUp, void* userData);
// A body length below 0 takes the body as a text of its own length.
int32_t Http_Request(const char* url, const char* method, const char* headerText, const void* body,
                     HTTP_REQ_CONTEXT::OnComplete onComplete, HTTP_REQ_CONTEXT::CleanUp cleanUp, void* userData,
                     int32_t bodyLength);
// True when name begins with "http://" or "https://".
bool Http_IsUrl(const char* name);

// Image downloads (sprite and background adds from a URL). The event map of a finished download:
// "filename" (the URL), "id" (index), "http_status" and "status" (-1 when no data arrived, else
// 0). True when the data is there to decode (HTTP status 200 and some bytes).
bool Http_ImageDownloadMap(HTTP_REQ_CONTEXT* request, int32_t index, int32_t* outMap);
// The kind of image data by its first bytes.
enum class HttpImageKind { None, Jpeg, Gif, Png };
HttpImageKind Http_ImageKind(const uint8_t* data, int32_t size);
