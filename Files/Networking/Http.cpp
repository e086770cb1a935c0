/*
 * Runs HTTP requests in the background and hands their results over. Each Http_ starter builds a
 * record and gives it to a thread, where Run performs the transfer. RecordSink feeds status,
 * headers and body into the record, EndBody closes the body with a zero byte, and the body may
 * also go to a file. Setting m_ended is the thread's last act, and the functions at the end, which
 * read the outcome, take the body or move the file into place, rely on that work being finished.
 */
#include "Files/Networking/Http.h"

#include <unistd.h>

#include <cassert>
#include <cstring>

#include "Files/Code/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Networking/HttpThreads.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"

namespace {

// Counts a closing zero, so at most 511 characters of a message are kept.
constexpr size_t kErrorTextChars = 512;

void SetError(HTTP_REQ_CONTEXT_WIN32& request, const std::string& text) {
  request.m_errorText = text.substr(0, kErrorTextChars - 1);
}

// Feeds the request record from the transfer, on the request's thread.
class RecordSink final : public IHttpTransferSink {
 public:
  explicit RecordSink(HTTP_REQ_CONTEXT_WIN32& request) : m_request(request) {}

  // The announced length only marks where the block's growth ends: the server may send less.
  bool OnHeaders(int32_t status, const std::string& rawHeaders, int64_t contentLength) override {
    m_request.m_httpStatus = status;
    m_request.m_rawHeaders = rawHeaders;
    // Stored with release order after the code and headers, so a thread that reads this status
    // with acquire order sees them too.
    m_request.m_status.store(ASYNC_STATUS_IN_PROGRESS, std::memory_order_release);
    // An announced body over the limit is refused before a byte of it is stored, and before the
    // length is narrowed to 32 bits.
    if (contentLength > kHttpMaxBodyBytes) {
      m_request.RefuseBody(contentLength);
      return false;
    }
    // A negative length means none was announced, and m_contentLength then keeps its earlier
    // value.
    if (contentLength >= 0)
      m_request.m_contentLength.store(static_cast<int32_t>(contentLength), std::memory_order_relaxed);
    return true;
  }

  bool OnBody(const uint8_t* data, size_t size) override { return m_request.Append(data, size); }

 private:
  HTTP_REQ_CONTEXT_WIN32& m_request;
};

}  // namespace

// ---- Records ----

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* url, int32_t bufferSize, OnComplete onComplete,
                                               CleanUp cleanUp, void* userData, const void* body, int32_t bodyLength)
    : HTTP_REQ_CONTEXT(url, bodyLength > bufferSize ? bodyLength : bufferSize, onComplete, cleanUp, userData, false) {
  // The base was asked for the larger of buffer size and body length, so the copy fits. The same
  // block later takes the answer: Spec offers it as the body to send, and Append writes from its
  // first byte.
  if (body && bodyLength > 0 && m_data) {
    std::memcpy(m_data, body, static_cast<size_t>(bodyLength));
    m_bodyLength = bodyLength;
  }
}

// A name still held here is a written file that was never moved into place, so it is deleted with
// the record.
HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
  if (!m_fileWritten.empty()) unlink(m_fileWritten.c_str());
}

HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headerText,
                                             int32_t bufferSize, OnComplete onComplete, CleanUp cleanUp, void* userData,
                                             const void* body, int32_t bodyLength)
    : HTTP_REQ_CONTEXT_WIN32(url, bufferSize, onComplete, cleanUp, userData, body, bodyLength),
      m_method(method ? method : ""),
      m_headerText(headerText ? headerText : "") {}

HttpTransferSpec HTTP_REQ_CONTEXT_WIN32::Spec(HttpVerb verb) const {
  HttpTransferSpec spec;
  spec.url = m_url;
  spec.verb = verb;
  spec.body = m_data;
  spec.bodyLength = m_bodyLength;
  return spec;
}

// Adds pointers into this record's own strings, so the record must outlive the transfer and the
// strings must not change meanwhile.
HttpTransferSpec HTTP_REQ_CONTEXT_FULL::Spec(HttpVerb verb) const {
  HttpTransferSpec spec = HTTP_REQ_CONTEXT_WIN32::Spec(verb);
  spec.method = m_method.c_str();
  spec.headerText = m_headerText.c_str();
  return spec;
}

// A negative announced length means the size is unknown, and the message leaves it out.
void HTTP_REQ_CONTEXT_WIN32::RefuseBody(int64_t announced) {
  SetError(*this, "InternetReadFile: the body" +
                      (announced >= 0 ? " of " + std::to_string(announced) + " bytes" : std::string()) +
                      " is longer than the " + std::to_string(kHttpMaxBodyBytes) + " bytes a request may keep");
  // The count drops to 0 before the block shrinks, so it never promises bytes that the block no
  // longer has.
  m_received.store(0, std::memory_order_release);
  if (m_dataSize > kHttpStartBufferBytes) {
    MemoryManager::Resize(&m_data, kHttpStartBufferBytes, __FILE__, __LINE__);
    m_dataSize = m_data ? kHttpStartBufferBytes : 0;
  }
}

// Adds one piece of the answer, growing the block by half its size until the piece fits. With 1000
// bytes and 2000 needed, it goes to 1500 and then 2250. A size of 1 grows by 1, because half of it
// would be 0 and the loop would not end.
bool HTTP_REQ_CONTEXT_WIN32::Append(const uint8_t* data, size_t size) {
  const int64_t received = m_received.load(std::memory_order_relaxed);
  const int64_t needed = received + static_cast<int64_t>(size);
  // The sum is in 64 bits, so a large piece cannot wrap round and slip under the limit.
  if (needed > kHttpMaxBodyBytes) {
    RefuseBody(-1);
    return false;
  }
  if (needed > m_dataSize) {
    int64_t grown = m_dataSize > 0 ? m_dataSize : 1;
    while (grown < needed) grown += grown / 2 > 0 ? grown / 2 : 1;
    // A body as long as announced ends with the block one byte longer than it.
    const int64_t announced = m_contentLength.load(std::memory_order_relaxed);
    // With 2000 bytes announced, the 2250 from the growth above is cut to 2001. A server that
    // sends more than it announced falls back to growth by half.
    if (announced >= 0 && needed <= announced + 1 && grown > announced + 1) grown = announced + 1;
    // The cap cannot go below what is needed, because needed was held to the same limit above.
    if (grown > kHttpMaxBodyBytes) grown = kHttpMaxBodyBytes;
    MemoryManager::Resize(&m_data, grown, __FILE__, __LINE__);
    // Without a block, size and count must both be 0, as the readers go by them.
    if (!m_data) {
      m_dataSize = 0;
      m_received.store(0, std::memory_order_relaxed);
      SetError(*this, "InternetReadFile: out of memory");
      return false;
    }
    m_dataSize = static_cast<int32_t>(grown);
  }
  std::memcpy(m_data + received, data, size);
  // The count follows the copy, with release order, so a thread that reads it with acquire order
  // finds that many bytes written.
  m_received.store(static_cast<int32_t>(needed), std::memory_order_release);
  return true;
}

// Puts a zero after the body so that it can be used as text. That byte is not counted in
// m_received. An empty body gets none and still succeeds.
bool HTTP_REQ_CONTEXT_WIN32::EndBody() {
  const int32_t received = m_received.load(std::memory_order_relaxed);
  if (!m_data || received <= 0) return true;
  // The block mostly has room past the body (an announced one ends a byte short of its end); a
  // body that filled it exactly grows it by the byte, copied here rather than at delivery.
  if (received >= m_dataSize) {
    MemoryManager::Resize(&m_data, int64_t{received} + 1, __FILE__, __LINE__);
    if (!m_data) {
      m_dataSize = 0;
      m_received.store(0, std::memory_order_relaxed);
      SetError(*this, "InternetReadFile: out of memory");
      return false;
    }
    m_dataSize = received + 1;
  }
  m_data[received] = 0;
  // Text ends at the first zero byte: a body of 5 bytes with a zero in third place has a text
  // length of 2.
  m_textLength = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(m_data), static_cast<size_t>(received)));
  return true;
}

// The whole life of a request on its thread. Failures end up in m_failed and m_errorText, and
// every way through reaches m_ended.
void HTTP_REQ_CONTEXT_WIN32::Run(HttpVerb verb, HttpSession* session) {
  const HttpTransferSpec spec = Spec(verb);
  std::string error;
  bool whole = false;
  if (!m_transfer.Prepare(spec, &error, session)) {
    // An address that cannot be read leaves an empty host, to which the connect then fails.
    g_RunnerLog->Output("InternetCanonicalizeUrl: %s\n", error.c_str());
    SetError(*this, "InternetConnect: " + error);
  } else {
    if (verb == HttpVerb::Request) {
      // The comparison is exact, and a method other than these two leaves the status unchanged
      // until the headers arrive.
      if (spec.method && std::strcmp(spec.method, "POST") == 0) m_status.store(HTTP_STATUS_OPENED_POST);
      if (spec.method && std::strcmp(spec.method, "GET") == 0) m_status.store(HTTP_STATUS_OPENED_GET);
    } else {
      m_status.store(HTTP_STATUS_OPENED_GET);
    }
    RecordSink sink(*this);
    whole = m_transfer.Perform(sink, &error);
    // A reason already recorded by RefuseBody or Append is kept, as it says more than the
    // transfer's own error.
    if (!whole && m_errorText.empty()) SetError(*this, error);
  }
  // EndBody runs only for a body that arrived whole, and its own failure also fails the request.
  m_failed = !whole || !EndBody();
  if (!m_failed && !m_fileDestination.empty()) {
    // A failed write leaves m_fileWritten empty, and the on-complete routine writes the body itself.
    const int64_t length = m_received.load(std::memory_order_relaxed);
    bool given = false;
    File_WriteBeside(
        m_fileDestination.c_str(),
        [&](const void** bytes) -> int64_t {
          // The body is handed over in one piece; the second call returns 0 to mark the end.
          if (given) return 0;
          given = true;
          *bytes = m_data;
          return length;
        },
        &m_fileWritten);
  }
  // Must stay last: its release order makes all results above visible to a thread that sees it set
  // with acquire order.
  m_ended.store(true, std::memory_order_release);
}

// ---- Starting requests ----

namespace {

// Each starter calls this before building a record, so when it returns -1 no request exists and
// neither callback is held.
bool StartLayer() {
  std::string error;
  if (HostHttp_Start(&error)) return true;
  g_RunnerLog->Output("%s\n", error.c_str());
  return false;
}

int32_t Start(HTTP_REQ_CONTEXT_WIN32* request, HttpVerb verb) {
  // The id is copied first, because the record is not touched again once the thread has it.
  const int32_t id = request->m_id;
  Http_StartThread(request, verb);
  return id;
}

}  // namespace

int32_t Http_Get(const char* url, HTTP_REQ_CONTEXT::OnComplete onComplete, HTTP_REQ_CONTEXT::CleanUp cleanUp,
                 void* userData) {
  if (!StartLayer()) return -1;
  return Start(new HTTP_REQ_CONTEXT_WIN32(url, kHttpStartBufferBytes, onComplete, cleanUp, userData, nullptr, 0),
               HttpVerb::Get);
}

int32_t Http_GetFile(const char* url, const char* path, HTTP_REQ_CONTEXT::OnComplete onComplete,
                     HTTP_REQ_CONTEXT::CleanUp cleanUp, void* userData) {
  if (!StartLayer()) return -1;
  auto* const request =
      new HTTP_REQ_CONTEXT_WIN32(url, kHttpStartBufferBytes, onComplete, cleanUp, userData, nullptr, 0);
  // A null path becomes an empty one, and the request then acts like Http_Get and writes no file.
  request->m_fileDestination = path ? path : "";
  return Start(request, HttpVerb::Get);
}

// The text is copied into the record, so the caller may free its body as soon as this returns.
int32_t Http_Post(const char* url, const char* body, HTTP_REQ_CONTEXT::OnComplete onComplete,
                  HTTP_REQ_CONTEXT::CleanUp cleanUp, void* userData) {
  if (!StartLayer()) return -1;
  const size_t length = body ? std::strlen(body) : 0;
  if (length > static_cast<size_t>(INT32_MAX)) return -1;
  return Start(new HTTP_REQ_CONTEXT_WIN32(url, kHttpStartBufferBytes, onComplete, cleanUp, userData, body,
                                          static_cast<int32_t>(length)),
               HttpVerb::Post);
}

int32_t Http_Request(const char* url, const char* method, const char* headerText, const void* body,
                     HTTP_REQ_CONTEXT::OnComplete onComplete, HTTP_REQ_CONTEXT::CleanUp cleanUp, void* userData,
                     int32_t bodyLength) {
  if (!StartLayer()) return -1;
  // A negative length asks for the body to be measured as zero-terminated text. A length of 0 or
  // more is taken as given, so binary data may contain zero bytes.
  if (bodyLength < 0) {
    const size_t length = body ? std::strlen(static_cast<const char*>(body)) : 0;
    if (length > static_cast<size_t>(INT32_MAX)) return -1;
    bodyLength = static_cast<int32_t>(length);
  }
  if (!body) bodyLength = 0;
  return Start(new HTTP_REQ_CONTEXT_FULL(url, method, headerText, kHttpStartBufferBytes, onComplete, cleanUp, userData,
                                         body, bodyLength),
               HttpVerb::Request);
}

bool Http_IsUrl(const char* name) {
  return name && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

namespace {

// Every request that reaches these is one of Http_Get, Http_GetFile, Http_Post or Http_Request.
HTTP_REQ_CONTEXT_WIN32& HttpOf(HTTP_REQ_CONTEXT* request) {
  // The type is checked only in builds with asserts; elsewhere the cast relies on the rule above.
  assert(dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(request));
  return *static_cast<HTTP_REQ_CONTEXT_WIN32*>(request);
}
const HTTP_REQ_CONTEXT_WIN32& HttpOf(const HTTP_REQ_CONTEXT* request) {
  return HttpOf(const_cast<HTTP_REQ_CONTEXT*>(request));
}

}  // namespace

bool Http_Failed(const HTTP_REQ_CONTEXT* request) { return HttpOf(request).m_failed; }

// A failed request counts as 0 bytes even when part of its body arrived.
int32_t Http_BodyBytes(const HTTP_REQ_CONTEXT* request) {
  if (Http_Failed(request) || !request->m_data) return 0;
  return request->m_received.load(std::memory_order_acquire);
}

// Hands the block to the caller, who then owns it. The record forgets it, so a second call gives
// null. The length is that of the text up to its first zero byte, which can be less than the bytes
// received.
char* Http_TakeBodyText(HTTP_REQ_CONTEXT* request, int32_t* length) {
  *length = 0;
  if (Http_BodyBytes(request) <= 0) return nullptr;
  *length = HttpOf(request).m_textLength;
  char* const text = reinterpret_cast<char*>(request->m_data);
  request->m_data = nullptr;
  request->m_dataSize = 0;
  request->m_received.store(0, std::memory_order_relaxed);
  return text;
}

bool Http_PutFileInPlace(HTTP_REQ_CONTEXT* request, const char* path) {
  std::string written;
  // Taking the name out of the record keeps its destructor from deleting the file, and makes a
  // second call return false.
  written.swap(HttpOf(request).m_fileWritten);
  // The new file is removed when it cannot be renamed.
  return !written.empty() && File_PutInPlace(written, path);
}

// ---- Image downloads ----

bool Http_ImageDownloadMap(HTTP_REQ_CONTEXT* request, int32_t index, int32_t* outMap) {
  // A picture cut short is never decoded.
  const bool arrived = Http_BodyBytes(request) > 0;
  const char* const noText = nullptr;
  // Each of the 4 pairs is a key, a number and a text. The map is made for failed downloads too,
  // with status -1. A 404 page with a body gives status 0 but still returns false below, since
  // only code 200 counts as a picture.
  const int32_t map = DsMap_CreateWithPairs(4, "filename", 0.0, request->m_url ? request->m_url : "", "id",
                                            double(index), noText, "http_status", double(request->m_httpStatus), noText,
                                            "status", arrived ? 0.0 : -1.0, noText);
  if (outMap) *outMap = map;
  return arrived && request->m_httpStatus == 200;
}

// Goes by the first bytes, not by name or headers, and checks the size before reading them. The
// four letters GIF8 cover both GIF87a and GIF89a.
HttpImageKind Http_ImageKind(const uint8_t* data, int32_t size) {
  if (!data) return HttpImageKind::None;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return HttpImageKind::Jpeg;
  if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) return HttpImageKind::Gif;
  if (size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0) return HttpImageKind::Png;
  return HttpImageKind::None;
}
