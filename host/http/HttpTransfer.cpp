/*
 * Carries out HTTP requests through a libcurl that is loaded at run time. HostHttp_Start comes
 * first and initialises the library once; the CA file and timeouts in g_http are read when a
 * transfer is prepared. Prepare turns a spec into options on an easy handle, then Perform blocks
 * its thread while the callbacks hand the sink one final header block and the body pieces after
 * it. Abort may come from another thread and meets Perform through m_lock and m_aborted. A session
 * lends its handles to one transfer after another, so connections can be reused.
 */
#include "host/http/HttpTransfer.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Both are long because curl_easy_setopt is variadic and reads its numeric options as long; an int
// there could be misread.
constexpr long kMaxRedirects = 10;
constexpr long kPieceBytes = 32 * 1024;

// What every transfer reads when it is prepared, and whether libcurl has started.
struct HostHttpState {
  std::mutex lock;  // guards the rest
  // While empty, libcurl's own default certificates apply.
  std::string caFile;
  HttpTimeouts timeouts;
  // Set only once global_init has succeeded, so a failed initialisation can be tried again.
  bool started = false;
};
HostHttpState g_http;

// libcurl, and the two dozen libraries it brings with it, load at the first transfer rather than
// with the program: most runs never make one, and loading them all costs every start tens of
// milliseconds. The entry points are looked up once; null when the library or one of them is
// missing, which fails the start of the module with the reason.
struct CurlCalls {
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_reset) easy_reset = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_free) free = nullptr;
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
};

// Why loading failed. LoadCurl writes it during the one-time initialisation in CurlOrNull, so it
// can be read without a lock once that call has returned.
std::string g_curlMissing;

const CurlCalls* LoadCurl() {
  // RTLD_NOW resolves symbols here, so a broken library fails at load and not in the middle of a
  // transfer. RTLD_LOCAL keeps its symbols out of the lookups of other libraries. The handle is
  // not closed after a success, as the pointers below need the library to stay mapped.
  void* const library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* const reason = dlerror();
    g_curlMissing = reason ? reason : "libcurl.so.4 does not load";
    return nullptr;
  }
  // Static because the returned pointer is used for the rest of the run.
  static CurlCalls calls;
  bool found = true;
  // decltype takes only the type from the curl header and makes no reference to the function, so
  // the program does not need to link libcurl. The cast hides mismatches: the member, the type and
  // the name string must agree on every line. One missing symbol leaves found false to the end.
  calls.easy_cleanup = reinterpret_cast<decltype(&curl_easy_cleanup)>(dlsym(library, "curl_easy_cleanup"));
  found = found && calls.easy_cleanup;
  calls.easy_getinfo = reinterpret_cast<decltype(&curl_easy_getinfo)>(dlsym(library, "curl_easy_getinfo"));
  found = found && calls.easy_getinfo;
  calls.easy_init = reinterpret_cast<decltype(&curl_easy_init)>(dlsym(library, "curl_easy_init"));
  found = found && calls.easy_init;
  calls.easy_reset = reinterpret_cast<decltype(&curl_easy_reset)>(dlsym(library, "curl_easy_reset"));
  found = found && calls.easy_reset;
  calls.easy_setopt = reinterpret_cast<decltype(&curl_easy_setopt)>(dlsym(library, "curl_easy_setopt"));
  found = found && calls.easy_setopt;
  calls.easy_strerror = reinterpret_cast<decltype(&curl_easy_strerror)>(dlsym(library, "curl_easy_strerror"));
  found = found && calls.easy_strerror;
  calls.free = reinterpret_cast<decltype(&curl_free)>(dlsym(library, "curl_free"));
  found = found && calls.free;
  calls.global_init = reinterpret_cast<decltype(&curl_global_init)>(dlsym(library, "curl_global_init"));
  found = found && calls.global_init;
  calls.multi_add_handle = reinterpret_cast<decltype(&curl_multi_add_handle)>(dlsym(library, "curl_multi_add_handle"));
  found = found && calls.multi_add_handle;
  calls.multi_cleanup = reinterpret_cast<decltype(&curl_multi_cleanup)>(dlsym(library, "curl_multi_cleanup"));
  found = found && calls.multi_cleanup;
  calls.multi_info_read = reinterpret_cast<decltype(&curl_multi_info_read)>(dlsym(library, "curl_multi_info_read"));
  found = found && calls.multi_info_read;
  calls.multi_init = reinterpret_cast<decltype(&curl_multi_init)>(dlsym(library, "curl_multi_init"));
  found = found && calls.multi_init;
  calls.multi_perform = reinterpret_cast<decltype(&curl_multi_perform)>(dlsym(library, "curl_multi_perform"));
  found = found && calls.multi_perform;
  calls.multi_poll = reinterpret_cast<decltype(&curl_multi_poll)>(dlsym(library, "curl_multi_poll"));
  found = found && calls.multi_poll;
  calls.multi_remove_handle =
      reinterpret_cast<decltype(&curl_multi_remove_handle)>(dlsym(library, "curl_multi_remove_handle"));
  found = found && calls.multi_remove_handle;
  calls.multi_wakeup = reinterpret_cast<decltype(&curl_multi_wakeup)>(dlsym(library, "curl_multi_wakeup"));
  found = found && calls.multi_wakeup;
  calls.slist_append = reinterpret_cast<decltype(&curl_slist_append)>(dlsym(library, "curl_slist_append"));
  found = found && calls.slist_append;
  calls.slist_free_all = reinterpret_cast<decltype(&curl_slist_free_all)>(dlsym(library, "curl_slist_free_all"));
  found = found && calls.slist_free_all;
  calls.url = reinterpret_cast<decltype(&curl_url)>(dlsym(library, "curl_url"));
  found = found && calls.url;
  calls.url_cleanup = reinterpret_cast<decltype(&curl_url_cleanup)>(dlsym(library, "curl_url_cleanup"));
  found = found && calls.url_cleanup;
  calls.url_get = reinterpret_cast<decltype(&curl_url_get)>(dlsym(library, "curl_url_get"));
  found = found && calls.url_get;
  calls.url_set = reinterpret_cast<decltype(&curl_url_set)>(dlsym(library, "curl_url_set"));
  found = found && calls.url_set;
  if (!found) {
    g_curlMissing = "libcurl.so.4 lacks an entry point";
    return nullptr;
  }
  return &calls;
}

// Null when libcurl cannot be used; the first call loads it (thread-safe).
const CurlCalls* CurlOrNull() {
  // The language runs this initialiser once even when threads race for it. A failure is remembered
  // as well, so a missing library is not looked for again in this run.
  static const CurlCalls* const calls = LoadCurl();
  return calls;
}

// Every handle, list and text of libcurl comes from a loaded library, so its users reach it here.
const CurlCalls& Curl() { return *CurlOrNull(); }

std::string Fail(const char* operation, CURLcode code) {
  // The error texts live in libcurl itself, so without it the load failure has to serve as the
  // reason.
  if (!CurlOrNull()) return std::string(operation) + ": " + g_curlMissing;
  return std::string(operation) + ": " + Curl().easy_strerror(code);
}

// The value of header name in a raw block, or null; the name's case does not matter.
const char* FindHeader(const std::string& block, const char* name, size_t* length) {
  // Goes line by line and returns the first match. The result points into block and is not
  // terminated, so it must be read with *length and before block changes. For "Location: /a" it
  // gives "/a" and length 2; without a match *length is left alone.
  const size_t nameLength = std::strlen(name);
  size_t at = 0;
  while (at < block.size()) {
    size_t end = block.find('\n', at);
    if (end == std::string::npos) end = block.size();
    // The line must be longer than the name, which keeps the colon test inside it. The colon then
    // stops "Content" from matching "Content-Length".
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
  // CURLOPT_NOPROXY replaces what libcurl would read from the environment, so the environment's
  // list is appended here to keep it in force.
  std::string list = "127.0.0.1,localhost,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* const value = std::getenv(name);
    // The first variable that is not empty wins, so NO_PROXY counts only when no_proxy is unset or
    // empty.
    if (value && *value) return list + "," + value;
  }
  return list;
}

// A general request's header lines, less any Content-Length: the one on the wire is the body's.
void AddHeaderText(curl_slist** list, const char* text) {
  // Splits at runs of CR and LF, so blank lines vanish: "A: 1", an empty line and "B: 2" give two
  // headers.
  if (!text) return;
  const char* at = text;
  while (*at) {
    while (*at == '\r' || *at == '\n') ++at;
    if (!*at) break;
    const char* end = at;
    while (*end && *end != '\r' && *end != '\n') ++end;
    const std::string line(at, end);
    // Moved on before the test below; otherwise a skipped Content-Length line would be read again
    // without end.
    at = end;
    if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) continue;
    *list = Curl().slist_append(*list, line.c_str());
  }
}

}  // namespace

bool HostHttp_Start(std::string* error) {
  // Held through loading and global_init, so simultaneous callers wait and then find the work
  // done.
  std::lock_guard<std::mutex> lock(g_http.lock);
  if (g_http.started) return true;
  if (!CurlOrNull()) {
    if (error) *error = "InternetOpen: " + g_curlMissing;
    return false;
  }
  const CURLcode code = Curl().global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) {
    if (error) *error = Fail("InternetOpen", code);
    return false;
  }
  g_http.started = true;
  return true;
}

// Takes effect for transfers prepared afterwards; null goes back to libcurl's default.
void HostHttp_SetCaFile(const char* path) {
  std::lock_guard<std::mutex> lock(g_http.lock);
  g_http.caFile = path ? path : "";
}

// Transfers already prepared keep the limits they were given.
void HostHttp_SetTimeouts(const HttpTimeouts& timeouts) {
  std::lock_guard<std::mutex> lock(g_http.lock);
  g_http.timeouts = timeouts;
}

// Must run after the session's last transfer is finished, since transfers borrow these handles
// without owning them.
HttpSession::~HttpSession() {
  if (m_multi) Curl().multi_cleanup(static_cast<CURLM*>(m_multi));
  if (m_easy) Curl().easy_cleanup(static_cast<CURL*>(m_easy));
}

HttpTransfer::~HttpTransfer() {
  // Perform clears m_easy, so it is still set only when the transfer was prepared but not run. A
  // session's handle is left for the session to free.
  if (m_easy && !m_session) Curl().easy_cleanup(static_cast<CURL*>(m_easy));
  // libcurl keeps a pointer to this list and no copy, so it has to live until the transfer is
  // over.
  if (m_headers) Curl().slist_free_all(static_cast<curl_slist*>(m_headers));
}

// Sends nothing; it only readies the handle. Call it once per transfer, as the header list and
// dump of an earlier call are not cleared. A session passed in must outlive the transfer. The
// error text has no operation name in front, unlike the one from Perform.
bool HttpTransfer::Prepare(const HttpTransferSpec& spec, std::string* error, HttpSession* session) {
  if (!CurlOrNull()) {
    if (error) *error = g_curlMissing;
    return false;
  }
  CURLU* const url = Curl().url();
  // A failed allocation, a null address and an unparsable one all end as the same malformed-URL
  // error.
  bool parsed = url && spec.url && Curl().url_set(url, CURLUPART_URL, spec.url, 0) == CURLUE_OK;
  char* scheme = nullptr;
  char* port = nullptr;
  if (parsed) {
    // Secure transport goes by the port as well as by the scheme.
    Curl().url_get(url, CURLUPART_SCHEME, &scheme, 0);
    // Without flags this yields only a port written in the address and otherwise leaves port null.
    // So plain http with no port stays http, while http with :443 becomes https on 443.
    Curl().url_get(url, CURLUPART_PORT, &port, 0);
    if (scheme && port && strcasecmp(scheme, "http") == 0 && std::strcmp(port, "443") == 0) {
      Curl().url_set(url, CURLUPART_SCHEME, "https", 0);
    }
    char* full = nullptr;
    // The address is put together again from its parts, so m_url carries the changed scheme.
    parsed = Curl().url_get(url, CURLUPART_URL, &full, 0) == CURLUE_OK;
    if (parsed) m_url = full;
    Curl().free(full);
  }
  // curl_free accepts null, so parts that were not found need no test.
  Curl().free(scheme);
  Curl().free(port);
  Curl().url_cleanup(url);
  if (!parsed) {
    if (error) *error = Curl().easy_strerror(CURLE_URL_MALFORMAT);
    return false;
  }

  CURL* easy = nullptr;
  // The handle is a new one owned by this transfer, the session's existing one, or a new one given
  // to the session.
  if (!session) {
    easy = Curl().easy_init();
  } else if (session->m_easy) {
    easy = static_cast<CURL*>(session->m_easy);
    Curl().easy_reset(easy);  // every option back to its default; the caches stay
  } else {
    easy = Curl().easy_init();
    session->m_easy = easy;
  }
  if (!easy) {
    if (error) *error = Curl().easy_strerror(CURLE_FAILED_INIT);
    return false;
  }
  // Stored before the options are set, so that a failure further down still leaves the handle to
  // its owner for release.
  m_easy = easy;
  m_session = session;
  m_headersDone = false;
  m_refused = false;
  // Only the web's own schemes, for the request and for every redirect: a server's Location
  // must not lead the engine to files, mail or anything else libcurl speaks. A library that
  // cannot be told so is not used.
  for (const CURLoption option : {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR}) {
    if (const CURLcode code = Curl().easy_setopt(easy, option, "http,https"); code != CURLE_OK) {
      if (error)
        *error = std::string("the protocols cannot be limited to http and https: ") + Curl().easy_strerror(code);
      return false;
    }
  }
  curl_slist* headers = nullptr;
  // A GET asks for no types; POST and general requests take anything.
  headers = Curl().slist_append(headers, spec.verb == HttpVerb::Get ? "Accept:" : "Accept: */*");
  // Stops libcurl from sending "Expect: 100-continue" and waiting for the server's go-ahead before
  // a larger body.
  headers = Curl().slist_append(headers, "Expect:");
  if (spec.verb == HttpVerb::Post)
    headers = Curl().slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  if (spec.verb == HttpVerb::Request) AddHeaderText(&headers, spec.headerText);
  m_headers = headers;
  // The dump holds the list as given to libcurl, so the bare "Accept:" and "Expect:" appear in it
  // though they are not sent.
  for (const curl_slist* at = headers; at; at = at->next) m_headerDump += std::string(at->data) + "\r\n";

  Curl().easy_setopt(easy, CURLOPT_URL, m_url.c_str());
  Curl().easy_setopt(easy, CURLOPT_USERAGENT, "Quorvel HTTP");
  Curl().easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  Curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, kPieceBytes);
  // Keeps libcurl from using signals for timeouts, which would disturb a program with several
  // threads.
  Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 demands that the certificate names the host being contacted; the option above checks its
  // chain.
  Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string noProxy = NoProxyList();
  // libcurl copies string options, so noProxy may go out of scope before Perform. The header list
  // and the body are exceptions.
  Curl().easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
  {
    std::lock_guard<std::mutex> lock(g_http.lock);
    if (!g_http.caFile.empty()) Curl().easy_setopt(easy, CURLOPT_CAINFO, g_http.caFile.c_str());
    const HttpTimeouts& timeouts = g_http.timeouts;
    // At least 1, because 0 means something else to libcurl: its default connect timeout here, and
    // no stall check for the two options below.
    Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<int64_t>(timeouts.connectMs, 1)));
    Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT,
                       static_cast<long>(std::max<int64_t>(timeouts.lowSpeedBytesPerSecond, 1)));
    // A transfer fails after staying below the speed limit for this many seconds. No limit on
    // total time is set, so a long download may go on while data flows.
    Curl().easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<int64_t>(timeouts.lowSpeedSeconds, 1)));
  }
  Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::HeaderCallback);
  // The handle now holds this object's address, so the object must stay where it is until Perform
  // returns.
  Curl().easy_setopt(easy, CURLOPT_HEADERDATA, this);
  Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::WriteCallback);
  Curl().easy_setopt(easy, CURLOPT_WRITEDATA, this);
  // A plain GET needs nothing here, as it is what a new or reset handle does.
  if (spec.verb != HttpVerb::Get) {
    // The body is copied: the caller's block may be regrown for the response. Every method but
    // GET and HEAD sends one, if only "Content-Length: 0". A general request without a method
    // is a GET.
    const int64_t length = spec.body ? spec.bodyLength : 0;
    const char* method = spec.verb == HttpVerb::Post ? "POST" : spec.method && *spec.method ? spec.method : "GET";
    const bool bodiless = std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
    // A PUT with no data goes in and announces length 0; a GET with no data stays out; a GET with
    // 5 bytes goes in and sends them.
    if (spec.verb == HttpVerb::Post || length > 0 || !bodiless) {
      m_body.assign(reinterpret_cast<const char*>(spec.body ? spec.body : reinterpret_cast<const uint8_t*>("")),
                    static_cast<size_t>(length));
      // The explicit size lets the body contain zero bytes; without it libcurl would measure the
      // data with strlen.
      Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
      // Only the pointer is kept, so m_body must not change until the transfer is over.
      Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, m_body.data());
    }
    if (std::strcmp(method, "HEAD") == 0 && length == 0) {
      Curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);  // no body follows the answer's headers
    } else if (std::strcmp(method, "GET") == 0 && length == 0) {
      Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (spec.verb == HttpVerb::Request) {
      // Replaces only the method word. The body option has already put the handle in POST mode, so
      // a PUT is sent as a POST under another name.
      Curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method);
    }
  }
  return true;
}

// libcurl hands over one header line per call, and any return other than the full length makes it
// fail the transfer.
size_t HttpTransfer::HeaderCallback(char* text, size_t size, size_t count, void* self) {
  auto* const transfer = static_cast<HttpTransfer*>(self);
  const size_t length = size * count;
  if (transfer->m_aborted.load(std::memory_order_relaxed)) return 0;
  // A status line starts a new answer, so after a redirect or an interim reply m_block holds just
  // the latest block.
  if (length >= 5 && std::strncmp(text, "HTTP/", 5) == 0) transfer->m_block.clear();
  transfer->m_block.append(text, length);
  // An empty line, ended by CRLF or a bare LF, closes the block.
  if ((length == 2 && text[0] == '\r' && text[1] == '\n') || (length == 1 && text[0] == '\n')) {
    if (!transfer->EndHeaderBlock()) return 0;
  }
  return length;
}

// Decides whether the finished block is the final answer and, if so, shows it to the sink. False
// stops the transfer. Perform and WriteCallback call it as well, for answers whose blank line did
// not settle the matter.
bool HttpTransfer::EndHeaderBlock() {
  if (m_refused) return false;
  long status = 0;
  Curl().easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status < 200) return true;  // an interim answer: the real one follows
  size_t length = 0;
  // A redirect counts only with a Location to follow: a 302 without one is final and goes to the
  // sink, as does a 304.
  const bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
                        FindHeader(m_block, "Location", &length) && length > 0;
  // m_headersDone keeps OnHeaders to one call, even if trailers after a chunked body end in
  // another blank line.
  if (redirect || m_headersDone) return true;
  // -1 tells the sink that the length is unknown.
  int64_t contentLength = -1;
  if (const char* value = FindHeader(m_block, "Content-Length", &length)) {
    char* end = nullptr;
    const std::string digits(value, length);
    const long long parsed = std::strtoll(digits.c_str(), &end, 10);
    // The whole text must be a number: "120" gives 120, while "12a" leaves -1.
    if (end && *end == '\0' && parsed >= 0 && !digits.empty()) contentLength = parsed;
  }
  m_headersDone = true;
  m_refused = !m_sink->OnHeaders(static_cast<int32_t>(status), m_block, contentLength);
  return !m_refused;
}

size_t HttpTransfer::WriteCallback(char* data, size_t size, size_t count, void* self) {
  auto* const transfer = static_cast<HttpTransfer*>(self);
  const size_t length = size * count;
  if (transfer->m_aborted.load(std::memory_order_relaxed)) return 0;
  // Makes sure the sink has had its headers before the first piece of body.
  if (!transfer->m_headersDone && !transfer->EndHeaderBlock()) return 0;
  if (transfer->m_refused) return 0;
  // Returning 0 for a piece that is not empty is how the sink's refusal stops libcurl.
  return transfer->m_sink->OnBody(reinterpret_cast<const uint8_t*>(data), length) ? length : 0;
}

// Blocks until the transfer ends and calls the sink on this thread. True means that the exchange
// completed, so a 404 is a success here and the sink judges the status. It runs once per Prepare,
// because the handle is given up at the end.
bool HttpTransfer::Perform(IHttpTransferSink& sink, std::string* error) {
  CURL* const easy = static_cast<CURL*>(m_easy);
  if (!easy) {
    if (error) *error = Fail("HttpSendRequest", CURLE_FAILED_INIT);
    return false;
  }
  m_sink = &sink;
  CURLM* multi = nullptr;
  {
    // Shares the lock with Abort, which leaves two cases: Abort came first and no multi handle is
    // set up, or m_multi is published and Abort can wake it.
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_aborted.load()) {
      if (!m_session) {
        multi = Curl().multi_init();
      } else {
        // Created at the session's first transfer and then kept, since the multi handle holds the
        // open connections.
        if (!m_session->m_multi) m_session->m_multi = Curl().multi_init();
        multi = static_cast<CURLM*>(m_session->m_multi);
      }
      m_multi = multi;
    }
  }
  // Stands unless libcurl reports a finished transfer, so an abort before the start ends with this
  // code.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  if (multi) {
    Curl().multi_add_handle(multi, easy);
    int running = 1;
    while (running && !m_aborted.load()) {
      if (Curl().multi_perform(multi, &running) != CURLM_OK) break;
      // Sleeps until a socket is ready, a wakeup arrives or a second has passed; the loop then
      // looks at m_aborted again.
      if (running) Curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    int queued = 0;
    // Read before the handle is removed, because removal discards its pending messages.
    while (CURLMsg* message = Curl().multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    // An abort wins even if the transfer finished at the same moment.
    if (m_aborted.load()) result = CURLE_ABORTED_BY_CALLBACK;
    Curl().multi_remove_handle(multi, easy);
    {
      // Cleared under the lock before the cleanup below, so Abort cannot wake a multi handle that
      // is being destroyed.
      std::lock_guard<std::mutex> lock(m_lock);
      m_multi = nullptr;
    }
    if (!m_session) Curl().multi_cleanup(multi);
  }
  // A headerless answer that ended well still ends its (empty) header block.
  if (result == CURLE_OK && !m_headersDone) EndHeaderBlock();
  // The easy handle goes with the thread that used it, or stays in its session for the next.
  if (!m_session) Curl().easy_cleanup(easy);
  // Keeps the destructor from freeing the handle a second time and makes another Perform fail at
  // its first test.
  m_easy = nullptr;
  if (result == CURLE_OK) return true;
  // The operation named shows how far it got: sending the request, or reading the body once the
  // headers were complete.
  if (error) *error = Fail(m_headersDone ? "InternetReadFile" : "HttpSendRequest", result);
  return false;
}

// May be called at any time while the object lives. The flag is not reset, so an abort before
// Perform keeps the transfer from starting.
void HttpTransfer::Abort() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_aborted.store(true);
  // Wakes after the flag is set, so the loop sees it at once. If Perform is not waiting at that
  // moment, its next poll returns immediately.
  if (m_multi) Curl().multi_wakeup(static_cast<CURLM*>(m_multi));
}
