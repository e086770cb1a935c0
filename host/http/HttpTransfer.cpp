#include "host/http/HttpTransfer.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr long kMaxRedirects = 10;
constexpr long kPieceBytes = 32 * 1024;

std::mutex g_moduleLock;
std::string g_caFile;
bool g_started = false;

std::string Fail(const char* operation, CURLcode code) {
  return std::string(operation) + ": " + curl_easy_strerror(code);
}

// The value of header name in a raw block, or null; the name's case does not matter.
const char* FindHeader(const std::string& block, const char* name, size_t* length) {
  const size_t nameLength = std::strlen(name);
  size_t at = 0;
  while (at < block.size()) {
    size_t end = block.find('\n', at);
    if (end == std::string::npos) end = block.size();
    if (end - at > nameLength && strncasecmp(block.c_str() + at, name, nameLength) == 0 &&
        block[at + nameLength] == ':') {
      size_t value = at + nameLength + 1;
      while (value < end && (block[value] == ' ' || block[value] == '\t')) ++value;
      size_t valueEnd = end;
      while (valueEnd > value && (block[valueEnd - 1] == '\r' || block[valueEnd - 1] == ' ')) --valueEnd;
      *length = valueEnd - value;
      return block.c_str() + value;
    }
    at = end + 1;
  }
  return nullptr;
}

// The hosts that never go through a proxy, whatever the environment names: the loopback.
std::string NoProxyList() {
  std::string list = "127.0.0.1,localhost,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* const value = std::getenv(name);
    if (value && *value) return list + "," + value;
  }
  return list;
}

// A general request's header lines, less any Content-Length: the one on the wire is the body's.
void AddHeaderText(curl_slist** list, const char* text) {
  if (!text) return;
  const char* at = text;
  while (*at) {
    while (*at == '\r' || *at == '\n') ++at;
    if (!*at) break;
    const char* end = at;
    while (*end && *end != '\r' && *end != '\n') ++end;
    const std::string line(at, end);
    at = end;
    if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) continue;
    *list = curl_slist_append(*list, line.c_str());
  }
}

}  // namespace

bool HostHttp_Start(std::string* error) {
  std::lock_guard<std::mutex> lock(g_moduleLock);
  if (g_started) return true;
  const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) {
    if (error) *error = Fail("InternetOpen", code);
    return false;
  }
  g_started = true;
  return true;
}

void HostHttp_SetCaFile(const char* path) {
  std::lock_guard<std::mutex> lock(g_moduleLock);
  g_caFile = path ? path : "";
}

HttpSession::~HttpSession() {
  if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
  if (m_easy) curl_easy_cleanup(static_cast<CURL*>(m_easy));
}

HttpTransfer::~HttpTransfer() {
  if (m_easy && !m_session) curl_easy_cleanup(static_cast<CURL*>(m_easy));
  curl_slist_free_all(static_cast<curl_slist*>(m_headers));
}

bool HttpTransfer::Prepare(const HttpTransferSpec& spec, std::string* error, HttpSession* session) {
  CURLU* const url = curl_url();
  bool parsed = url && spec.url && curl_url_set(url, CURLUPART_URL, spec.url, 0) == CURLUE_OK;
  char* scheme = nullptr;
  char* port = nullptr;
  if (parsed) {
    // Secure transport goes by the port as well as by the scheme.
    curl_url_get(url, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(url, CURLUPART_PORT, &port, 0);
    if (scheme && port && strcasecmp(scheme, "http") == 0 && std::strcmp(port, "443") == 0) {
      curl_url_set(url, CURLUPART_SCHEME, "https", 0);
    }
    char* full = nullptr;
    parsed = curl_url_get(url, CURLUPART_URL, &full, 0) == CURLUE_OK;
    if (parsed) m_url = full;
    curl_free(full);
  }
  curl_free(scheme);
  curl_free(port);
  curl_url_cleanup(url);
  if (!parsed) {
    if (error) *error = curl_easy_strerror(CURLE_URL_MALFORMAT);
    return false;
  }

  CURL* easy = nullptr;
  if (!session) {
    easy = curl_easy_init();
  } else if (session->m_easy) {
    easy = static_cast<CURL*>(session->m_easy);
    curl_easy_reset(easy);  // every option back to its default; the caches stay
  } else {
    easy = curl_easy_init();
    session->m_easy = easy;
  }
  if (!easy) {
    if (error) *error = curl_easy_strerror(CURLE_FAILED_INIT);
    return false;
  }
  m_easy = easy;
  m_session = session;
  curl_slist* headers = nullptr;
  // A GET asks for no types; POST and general requests take anything.
  headers = curl_slist_append(headers, spec.verb == HttpVerb::Get ? "Accept:" : "Accept: */*");
  headers = curl_slist_append(headers, "Expect:");
  if (spec.verb == HttpVerb::Post)
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  if (spec.verb == HttpVerb::Request) AddHeaderText(&headers, spec.headerText);
  m_headers = headers;
  for (const curl_slist* at = headers; at; at = at->next) m_headerDump += std::string(at->data) + "\r\n";

  curl_easy_setopt(easy, CURLOPT_URL, m_url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Quorvel HTTP");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kPieceBytes);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string noProxy = NoProxyList();
  curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
  {
    std::lock_guard<std::mutex> lock(g_moduleLock);
    if (!g_caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, g_caFile.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::HeaderCallback);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::WriteCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  if (spec.verb != HttpVerb::Get) {
    // The body is copied: the caller's block may be regrown for the response. Every method but
    // GET and HEAD sends one, if only "Content-Length: 0". A general request without a method
    // is a GET.
    const int64_t length = spec.body ? spec.bodyLength : 0;
    const char* method = spec.verb == HttpVerb::Post ? "POST" : spec.method && *spec.method ? spec.method : "GET";
    const bool bodiless = std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
    if (spec.verb == HttpVerb::Post || length > 0 || !bodiless) {
      m_body.assign(reinterpret_cast<const char*>(spec.body ? spec.body : reinterpret_cast<const uint8_t*>("")),
                    static_cast<size_t>(length));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_body.data());
    }
    if (std::strcmp(method, "HEAD") == 0 && length == 0) {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);  // no body follows the answer's headers
    } else if (std::strcmp(method, "GET") == 0 && length == 0) {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (spec.verb == HttpVerb::Request) {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    }
  }
  return true;
}

size_t HttpTransfer::HeaderCallback(char* text, size_t size, size_t count, void* self) {
  auto* const transfer = static_cast<HttpTransfer*>(self);
  const size_t length = size * count;
  if (transfer->m_aborted.load(std::memory_order_relaxed)) return 0;
  if (length >= 5 && std::strncmp(text, "HTTP/", 5) == 0) transfer->m_block.clear();
  transfer->m_block.append(text, length);
  if ((length == 2 && text[0] == '\r' && text[1] == '\n') || (length == 1 && text[0] == '\n')) {
    transfer->EndHeaderBlock();
  }
  return length;
}

void HttpTransfer::EndHeaderBlock() {
  long status = 0;
  curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return;  // an interim answer: the real one follows
  size_t length = 0;
  const bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
                        FindHeader(m_block, "Location", &length) && length > 0;
  if (redirect || m_headersDone) return;
  int64_t contentLength = -1;
  if (const char* value = FindHeader(m_block, "Content-Length", &length)) {
    char* end = nullptr;
    const std::string digits(value, length);
    const long long parsed = std::strtoll(digits.c_str(), &end, 10);
    if (end && *end == '\0' && parsed >= 0 && !digits.empty()) contentLength = parsed;
  }
  m_headersDone = true;
  m_sink->OnHeaders(static_cast<int32_t>(status), m_block, contentLength);
}

size_t HttpTransfer::WriteCallback(char* data, size_t size, size_t count, void* self) {
  auto* const transfer = static_cast<HttpTransfer*>(self);
  const size_t length = size * count;
  if (transfer->m_aborted.load(std::memory_order_relaxed)) return 0;
  if (!transfer->m_headersDone) transfer->EndHeaderBlock();
  return transfer->m_sink->OnBody(reinterpret_cast<const uint8_t*>(data), length) ? length : 0;
}

bool HttpTransfer::Perform(IHttpTransferSink& sink, std::string* error) {
  CURL* const easy = static_cast<CURL*>(m_easy);
  if (!easy) {
    if (error) *error = Fail("HttpSendRequest", CURLE_FAILED_INIT);
    return false;
  }
  m_sink = &sink;
  CURLM* multi = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_aborted.load()) {
      if (!m_session) {
        multi = curl_multi_init();
      } else {
        if (!m_session->m_multi) m_session->m_multi = curl_multi_init();
        multi = static_cast<CURLM*>(m_session->m_multi);
      }
      m_multi = multi;
    }
  }
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  if (multi) {
    curl_multi_add_handle(multi, easy);
    int running = 1;
    while (running && !m_aborted.load()) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    if (m_aborted.load()) result = CURLE_ABORTED_BY_CALLBACK;
    curl_multi_remove_handle(multi, easy);
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_multi = nullptr;
    }
    if (!m_session) curl_multi_cleanup(multi);
  }
  // A headerless answer that ended well still ends its (empty) header block.
  if (result == CURLE_OK && !m_headersDone) EndHeaderBlock();
  // The easy handle goes with the thread that used it, or stays in its session for the next.
  if (!m_session) curl_easy_cleanup(easy);
  m_easy = nullptr;
  if (result == CURLE_OK) return true;
  if (error) *error = Fail(m_headersDone ? "InternetReadFile" : "HttpSendRequest", result);
  return false;
}

void HttpTransfer::Abort() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_aborted.store(true);
  if (m_multi) curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}
