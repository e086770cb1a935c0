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
// received count, content length, http status, raw headers, error text, failure, text length and
// the file written; the main thread reads the rest only once the thread has ended.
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
  // After a whole body, on the request's thread: the NUL after it and its text length. False,
  // with an error and no data, when the block cannot grow by the one byte.
  bool EndBody();

  HttpTransfer m_transfer;
  int32_t m_bodyLength = 0;
  std::string m_errorText;   // empty when none
  std::string m_rawHeaders;  // the final response's, for the reaper to enter into the map
  // The exchange did not end well (the error text says why). What came of the body, if anything,
  // is then not the answer: a body cut short of its Content-Length, or one whose connection was
  // lost or stalled, is kept in the block but never delivered as the result.
  bool m_failed = false;
  // After a whole body: the block holds a NUL after the received bytes, and this is the length of
  // the body as text (up to its first NUL byte).
  int32_t m_textLength = 0;
  // A download into a file: its destination, and the new file beside it that the request's thread
  // wrote the whole body to ("" when none), which the on-complete routine puts in place. One left
  // behind goes with the record.
  std::string m_fileDestination;
  std::string m_fileWritten;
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
// Http_Get for a download into a file at path (resolved in the save area, its folders made): once
// the whole body has come, the request's thread writes it to a new file beside path, so that the
// main thread only renames it (Http_PutFileInPlace) and never writes megabytes in a step.
int32_t Http_GetFile(const char* url, const char* path, HTTP_REQ_CONTEXT::OnComplete onComplete,
                     HTTP_REQ_CONTEXT::CleanUp cleanUp, void* userData);
int32_t Http_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::OnComplete onComplete,
                  HTTP_REQ_CONTEXT::CleanUp cleanUp, void* userData);
// A body length below 0 takes the body as a text of its own length.
int32_t Http_Request(const char* url, const char* method, const char* headerText, const void* body,
                     HTTP_REQ_CONTEXT::OnComplete onComplete, HTTP_REQ_CONTEXT::CleanUp cleanUp, void* userData,
                     int32_t bodyLength);
// True when name begins with "http://" or "https://".
bool Http_IsUrl(const char* name);

// What the on-complete routine of a request made by Http_Get, Http_GetFile, Http_Post or
// Http_Request reads of its answer (main thread, once the request is complete).
// True when the exchange failed (the request's error text says why): a body that did not arrive
// whole is no answer, whatever part of it came.
bool Http_Failed(const HTTP_REQ_CONTEXT* request);
// The bytes of the body, or 0 when the exchange failed.
int32_t Http_BodyBytes(const HTTP_REQ_CONTEXT* request);
// Hands the body over as text without copying it: the data block itself, NUL-terminated at
// *length bytes (the body up to its first NUL byte), which the caller then owns and frees through
// the memory manager; the request keeps no data. Null, with *length 0, when Http_BodyBytes is 0.
char* Http_TakeBodyText(HTTP_REQ_CONTEXT* request, int32_t* length);
// The file that a request of Http_GetFile wrote beside path, renamed over path. False when the
// request wrote none (the exchange failed, or the write did: the body is then still in the data
// block) or the rename failed.
bool Http_PutFileInPlace(HTTP_REQ_CONTEXT* request, const char* path);

// Image downloads (sprite and background adds from a URL). The event map of a finished download:
// "filename" (the URL), "id" (index), "http_status" and "status" (-1 when no data arrived, else
// 0). True when the data is there to decode (HTTP status 200 and some bytes).
bool Http_ImageDownloadMap(HTTP_REQ_CONTEXT* request, int32_t index, int32_t* outMap);
// The kind of image data by its first bytes.
enum class HttpImageKind { None, Jpeg, Gif, Png };
HttpImageKind Http_ImageKind(const uint8_t* data, int32_t size);
