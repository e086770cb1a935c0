// HTTP requests on their pool of threads, against servers on 127.0.0.1 that each test starts: the
// pool's limit and waiting order, what goes on the wire, the response's body, headers and
// progress, failures, image downloads into sprites and backgrounds, and the end of a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Networking/Http.h"
#include "Files/Networking/HttpThreads.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/DataStructuresMap.h"
#include "Support/HttpTestServer.h"
#include "Support/ImageFiles.h"
#include "Support/LogCapture.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// What a completed request held when it was delivered.
struct Completed {
  // Matches the number that Http_Get, Http_Post or Http_Request returned. Requests finish in no
  // fixed order, so tests look a result up by this and not by its place in the list.
  int32_t id = -1;
  int32_t httpStatus = 0;
  // The size of the block the body was received into, not the body's length: a body of 300000
  // bytes is expected to leave 300001 here, while body.size() is 300000.
  int32_t dataSize = 0;
  std::string body;
  // Empty when the exchange went through. Otherwise it starts with the step that failed, as in
  // "HttpSendRequest: Couldn't connect to server".
  std::string error;
  std::map<std::string, std::string> headers;
  // Http_Failed's verdict, kept apart from httpStatus because a request that never reached a
  // server still shows 200 there.
  bool failed = false;
};

// Filled by Keep during the steps and read by the tests between them. It outlives a single test,
// so SetUp clears it; otherwise the waits that compare its size with a count would end too early.
std::vector<Completed> g_completed;

// The callback most requests here are started with. It copies the body, error and headers out of
// the request, so tests can check them after the step without touching the request again.
int32_t Keep(HTTP_REQ_CONTEXT* request, void*, int32_t*) {
  Completed done;
  done.id = request->m_id;
  done.httpStatus = request->m_httpStatus;
  done.dataSize = request->m_dataSize;
  // The length comes from m_received, since the block is usually larger than the body and its tail
  // holds nothing that was received.
  done.body.assign(reinterpret_cast<const char*>(request->m_data), static_cast<size_t>(request->m_received.load()));
  // The error text is a member of the derived record. A request of another type would leave error
  // empty rather than break the cast.
  if (auto* http = dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(request)) done.error = http->m_errorText;
  done.failed = Http_Failed(request);
  // A script can destroy the header map while the request runs, so the index is looked up again
  // here and a null answer leaves headers empty.
  if (CDS_Map* map = DsMap_Get(request->m_headerMap)) {
    for (DsMapPair* pair = map->FindFirst(); pair; pair = map->FindNext(pair->key)) {
      // Both sides have to be strings: ScriptValue_GetStringText gives null for a number, and a
      // std::string can't be built from null.
      done.headers[ScriptValue_GetStringText(&pair->key)] = ScriptValue_GetStringText(&pair->value);
    }
  }
  // Appending may move the list's elements, so a pointer obtained from CompletedOf before this
  // point must not be used after it.
  g_completed.push_back(done);
  return 0;  // no event
}

// Null until the request has been delivered, which is why tests wait with StepUntil before they
// dereference the answer. The pointer leads into g_completed and holds until the next delivery.
const Completed* CompletedOf(int32_t id) {
  for (const Completed& done : g_completed) {
    if (done.id == id) return &done;
  }
  return nullptr;
}

// Steps (reap, then the asynchronous pass) until done answers true; false after a minute.
bool StepUntil(const std::function<bool()>& done, const AsyncEventPerformer& perform = nullptr) {
  // The steady clock isn't affected by changes to the system time, so the minute can't shrink or
  // stretch.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // Reaping comes first: it clears threads that have ended and lets waiting requests start, and
    // the pass after it then delivers what is finished. Without the reap, a request waiting for a
    // thread would stay waiting.
    Http_ReapThreads();
    Async_ProcessRequests(perform);
    // Asked after the pass, so it sees what this very step delivered. At least one step therefore
    // runs even when the condition held beforehand.
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool Delivered(int32_t id) { return CompletedOf(id) != nullptr; }

// Reads the live status while a pool thread may be changing it, hence the atomic load. Once the
// request has left the queue the answer is -1, which differs from the waiting states the tests
// compare with.
int32_t StatusOf(int32_t id) {
  HTTP_REQ_CONTEXT* const request = Async_FindRequest(id);
  return request ? request->m_status.load() : -1;
}

// Takes the text between "name: " and the end of that line, matching case exactly. For
// "Content-Length: 4\r\n" the name is found at 0 and the line end at 17, so 17 - 0 - 14 - 2 = 1
// character, "4", is cut from position 16.
std::string Header(const std::string& block, const std::string& name) {
  const size_t at = block.find(name + ": ");
  if (at == std::string::npos) return "<none>";
  return block.substr(at + name.size() + 2, block.find("\r\n", at) - at - name.size() - 2);
}

// Letters that step by 7 through the alphabet, with an extra step after each 251 bytes. Byte 251
// is 'q' where the plain cycle would give 'p', so the text doesn't simply repeat every 26 bytes
// and a lost or doubled piece shows in a comparison.
std::string Pattern(size_t size) {
  std::string body(size, '\0');
  for (size_t at = 0; at < size; ++at) body[at] = static_cast<char>('a' + (at * 7 + at / 251) % 26);
  return body;
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port in address is still 0, which asks the system to pick a free one; getsockname then
  // tells which it was. As listen is not called and the socket is closed, a later connection to
  // that port is refused.
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  close(probe);
  return ntohs(address.sin_port);
}

// A python3 server as a child process: the program's first line of output names its port.
class ChildServer {
 public:
  // Returns once the child has printed its first line, or has ended without one. A failure on the
  // way leaves Port() at 0, so tests check the port before they build a URL.
  explicit ChildServer(const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      const int quiet = open("/dev/null", O_WRONLY);  // its request log
      if (quiet >= 0) dup2(quiet, STDERR_FILENO);
      // Standard output is now a copy of the write end, so both original descriptors can go.
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv;
      // execvp wants pointers to non-const characters but doesn't write through them. The strings
      // belong to arguments, which outlives the call, and the list has to end with a null pointer.
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      // Reached when execvp failed, for example because python3 isn't installed. _exit skips the
      // exit handlers and buffered output the child inherited from the test program, which would
      // otherwise run twice.
      _exit(127);
    }
    // The parent has to drop its own write end: the read below sees the end of the output only
    // when no writer is left, so a child that died at once would otherwise hang the test.
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    // The read end stays open as long as the child may write, because a write to a pipe without a
    // reader fails.
    m_output = out[0];
    // "Serving HTTP on 127.0.0.1 port 41234 (...)" or the bare number.
    const size_t port = line.find("port ");
    // Skips the five characters of "port " when they are there and starts at 0 for the bare
    // number. atoi stops at the first character that is no digit, so "port 41234 (...)" gives
    // 41234 and an empty line gives 0.
    m_port = std::atoi(line.c_str() + (port == std::string::npos ? 0 : port + 5));
  }
  ~ChildServer() {
    // The test for a positive id matters: after a failed pipe or fork it is -1, and kill with -1
    // would signal every process this user may signal.
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      // Waits until the child is really gone, so that no zombie process stays behind for the rest
      // of the run.
      waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0) close(m_output);
  }
  int Port() const { return m_port; }

 private:
  pid_t m_pid = -1;
  int m_output = -1;
  int m_port = 0;
};

// Holds ca.pem and the .pem and .key pairs named server and stranger that the HTTPS test reads.
const char* const kTlsDir = HTTP_TEST_TLS_DIR;

// python3's file server wrapped in TLS with the given certificate.
const char* const kHttpsServer =
    "import functools, http.server, ssl, sys\n"
    "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
    "server = http.server.HTTPServer(('127.0.0.1', 0), handler)\n"
    "context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
    "context.load_cert_chain(sys.argv[2], sys.argv[3])\n"
    "server.socket = context.wrap_socket(server.socket, server_side=True)\n"
    "print(server.server_address[1], flush=True)\n"
    "server.serve_forever()\n";

// Gives each test its own loopback server and folder. The thread pool, the request queue, the CA
// file and the time-outs belong to the whole process instead, so SetUp and TearDown bring them
// back to a known state.
class HttpThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    // Threads are stopped before the requests are forgotten, here and in TearDown, so that no pool
    // thread is still working on a request when it goes.
    Http_Shutdown();
    Async_ForgetRequests();
    g_completed.clear();
    ASSERT_NE(m_server.Port(), 0);
  }
  void TearDown() override {
    // Held answers are let go first, for the tests that end or fail without releasing them.
    m_server.Release();
    Http_Shutdown();
    Async_ForgetRequests();
    // These two settings are process-wide. Left as the HTTPS or stalled-server test put them, they
    // would also rule the tests that run later.
    HostHttp_SetCaFile(nullptr);
    HostHttp_SetTimeouts(HttpTimeouts{});
  }
  // Starts a GET on this test's server with Keep as its callback and returns the request's id.
  int32_t Get(const std::string& path) { return Http_Get(m_server.Url(path).c_str(), Keep, nullptr, nullptr); }
  void WriteFile(const std::string& name, const std::string& bytes) { m_folder.Write(name, bytes); }

  HttpTestServer m_server;
  TempFolder m_folder;
};

// ---- The pool ----

TEST_F(HttpThreadTest, EightRunAtOnceAndTheOthersWaitInTheirOrder) {
  HttpCannedResponse held;
  held.held = true;
  held.body = "held";
  m_server.Serve("/held", held);
  std::vector<int32_t> ids;
  // Nine GETs, then a POST and a PUT, make eleven requests for eight threads. The last three, one
  // of each kind, have to wait, which shows the separate waiting status of each kind.
  for (int k = 0; k < 9; ++k) ids.push_back(Get("/held"));
  const int32_t post = Http_Post(m_server.Url("/held").c_str(), "a=1", Keep, nullptr, nullptr);
  const int32_t general = Http_Request(m_server.Url("/held").c_str(), "PUT", "", nullptr, Keep, nullptr, nullptr, -1);
  // Eight held answers prove that eight exchanges are under way at the same moment, so the counts
  // and statuses below can't change until the release.
  ASSERT_TRUE(m_server.WaitForHeld(8));
  EXPECT_EQ(Http_RunningCount(), kHttpMaxThreads);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(StatusOf(ids[k]), HTTP_STATUS_OPENED_GET) << k;
  EXPECT_EQ(StatusOf(ids[8]), ASYNC_STATUS_WAIT_GET);
  EXPECT_EQ(StatusOf(post), ASYNC_STATUS_WAIT_POST);
  EXPECT_EQ(StatusOf(general), ASYNC_STATUS_WAIT_REQUEST);
  // Reaps while nothing has ended start nothing.
  Http_ReapThreads();
  EXPECT_EQ(StatusOf(ids[8]), ASYNC_STATUS_WAIT_GET);

  m_server.Release();
  // Eleven deliveries need several rounds: the first eight must end and be reaped before the three
  // waiting requests get their threads.
  ASSERT_TRUE(StepUntil([&] { return g_completed.size() == 11; }));
  // The waiting ones started oldest first, and none was left behind when several threads freed
  // in one reap.
  const std::vector<HttpRecordedRequest> requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 11u);
  for (const Completed& done : g_completed) EXPECT_EQ(done.body, "held");
  EXPECT_EQ(Http_RunningCount(), 0);
}

TEST_F(HttpThreadTest, OneFreedThreadStartsTheOldestWaitingRequest) {
  HttpCannedResponse held;
  held.held = true;
  m_server.Serve("/held", held);
  m_server.Serve("/quick", {});
  // Seven held requests and the quick one fill the eight threads, so the POST and the last GET
  // have to wait.
  for (int k = 0; k < 7; ++k) Get("/held");
  const int32_t quick = Get("/quick");
  const int32_t first = Http_Post(m_server.Url("/quick").c_str(), "x", Keep, nullptr, nullptr);
  const int32_t second = Get("/quick");
  ASSERT_TRUE(m_server.WaitForHeld(7));
  auto* const quickRequest = dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(Async_FindRequest(quick));
  ASSERT_NE(quickRequest, nullptr);
  ASSERT_TRUE(StepUntil([&] { return Delivered(quick); }));
  // The other seven threads are still held, so the single thread that the quick request gave up
  // can serve one of the two waiting requests.
  EXPECT_EQ(StatusOf(second), ASYNC_STATUS_WAIT_GET) << "one thread freed: only the oldest starts";
  EXPECT_TRUE(StepUntil([&] { return Delivered(first); }));
  // Having started is enough here: the request may still be running, already delivered, or gone
  // from the queue, where StatusOf gives -1.
  EXPECT_TRUE(StepUntil([&] { return Delivered(second) || StatusOf(second) != ASYNC_STATUS_WAIT_GET; }));
}

TEST_F(HttpThreadTest, AGeneralRequestShowsItsOpenedStatusByMethod) {
  HttpCannedResponse held;
  held.held = true;
  m_server.Serve("/held", held);
  struct Case {
    const char* method;
    int32_t status;
  };
  // A PUT stays at the status it was created with even while it runs. GET and POST move on to an
  // opened status of their own.
  const Case cases[] = {{"PUT", ASYNC_STATUS_NEW}, {"GET", HTTP_STATUS_OPENED_GET}, {"POST", HTTP_STATUS_OPENED_POST}};
  std::vector<int32_t> ids;
  for (const Case& c : cases) {
    ids.push_back(Http_Request(m_server.Url("/held").c_str(), c.method, "", nullptr, Keep, nullptr, nullptr, -1));
  }
  // The statuses are read once the server has heard all three requests. The PUT's ASYNC_STATUS_NEW
  // therefore can't mean that it has yet to start.
  ASSERT_TRUE(m_server.WaitForHeld(3));
  for (size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(StatusOf(ids[k]), cases[k].status) << cases[k].method;
  m_server.Release();
  ASSERT_TRUE(StepUntil([&] { return g_completed.size() == 3; }));
  const std::vector<HttpRecordedRequest> requests = m_server.Requests();
  std::vector<std::string> methods;
  for (const HttpRecordedRequest& request : requests) methods.push_back(request.method);
  // The three run on threads of their own and reach the server in no fixed order, so the methods
  // are sorted before they are compared.
  std::sort(methods.begin(), methods.end());
  EXPECT_EQ(methods, (std::vector<std::string>{"GET", "POST", "PUT"}));
}

TEST_F(HttpThreadTest, AQueuedEventWaitsForNoRequestThread) {
  HttpCannedResponse held;
  held.held = true;
  m_server.Serve("/held", held);
  // Occupies the whole pool. If queued events needed a request thread, the dialog's event couldn't
  // come until the release.
  for (int k = 0; k < 8; ++k) Get("/held");
  ASSERT_TRUE(m_server.WaitForHeld(8));
  const char* const noText = nullptr;
  Async_QueueEvent(DsMap_CreateWithPairs(1, "tag", 1.0, noText), ASYNC_EVENT_DIALOG);
  std::vector<int32_t> events;
  // Progress events (62) come too once the answers flow; the dialog's must come once.
  const AsyncEventPerformer perform = [&](int32_t event) {
    if (event != ASYNC_EVENT_HTTP) events.push_back(event);
  };
  Http_ReapThreads();
  Async_ProcessRequests(perform);
  // The second pass shows that the event was used up by the first and isn't raised again.
  Async_ProcessRequests(perform);
  EXPECT_EQ(events, std::vector<int32_t>{ASYNC_EVENT_DIALOG});
  m_server.Release();
  ASSERT_TRUE(StepUntil([&] { return g_completed.size() == 8; }, perform));
  EXPECT_EQ(events, std::vector<int32_t>{ASYNC_EVENT_DIALOG});
}

// ---- On the wire ----

TEST_F(HttpThreadTest, WhatEachKindOfRequestSends) {
  m_server.Serve("/x", {});
  Get("/x");
  Http_Post(m_server.Url("/x").c_str(), "name=value&b=2", Keep, nullptr, nullptr);
  // The last argument counts the body's bytes: 4 of the five in "body!" go out, so the server must
  // hear "body". The 99 in the header text is there to disagree with it.
  Http_Request(m_server.Url("/x").c_str(), "PUT", "X-Case-Kept: yes\r\nContent-Length: 99\r\n", "body!", Keep, nullptr,
               nullptr, 4);
  const int32_t head = Http_Request(m_server.Url("/x").c_str(), "HEAD", nullptr, nullptr, Keep, nullptr, nullptr, -1);
  Http_Request(m_server.Url("/x").c_str(), "DELETE", nullptr, nullptr, Keep, nullptr, nullptr, -1);
  ASSERT_TRUE(StepUntil([&] { return g_completed.size() == 5; }));
  std::map<std::string, HttpRecordedRequest> byMethod;
  // Keying by method works because the five requests use five different methods. The size check
  // below then proves that each arrived, before operator[] could quietly add an empty record for a
  // missing one.
  for (const HttpRecordedRequest& request : m_server.Requests()) byMethod[request.method] = request;
  ASSERT_EQ(byMethod.size(), 5u);
  // A HEAD waits for no body; other methods without one still say so.
  EXPECT_TRUE(CompletedOf(head)->body.empty());
  // The answer to a HEAD may announce a length without sending a body, and that must not count as
  // a body cut short.
  EXPECT_TRUE(CompletedOf(head)->error.empty()) << CompletedOf(head)->error;
  EXPECT_EQ(Header(byMethod["DELETE"].headers, "Content-Length"), "0");
  EXPECT_EQ(byMethod["HEAD"].headers.find("Content-Length"), std::string::npos);
  for (const auto& [method, request] : byMethod) {
    EXPECT_EQ(Header(request.headers, "User-Agent"), "Quorvel HTTP") << method;
    // libcurl can add an Expect header to a request with a body and then wait for the server's
    // go-ahead, so its absence is checked for each method.
    EXPECT_EQ(request.headers.find("Expect:"), std::string::npos) << method;
  }
  // Searched without a colon, so this rules out Accept-Encoding and its like as well as the plain
  // Accept header that libcurl sends by default.
  EXPECT_EQ(byMethod["GET"].headers.find("Accept"), std::string::npos) << byMethod["GET"].headers;
  EXPECT_EQ(Header(byMethod["POST"].headers, "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(Header(byMethod["POST"].headers, "Accept"), "*/*");
  EXPECT_EQ(byMethod["POST"].body, "name=value&b=2");
  EXPECT_EQ(Header(byMethod["PUT"].headers, "X-Case-Kept"), "yes");
  // The length on the wire is the body's, whatever the given header text said.
  EXPECT_EQ(Header(byMethod["PUT"].headers, "Content-Length"), "4");
  EXPECT_EQ(byMethod["PUT"].body, "body");
}

TEST_F(HttpThreadTest, AnHttpUrlOnPort443GoesSecure) {
  // Looks at the URL that Prepare settles on, so no server is needed on the privileged port.
  HttpTransfer transfer;
  std::string error;
  HttpTransferSpec spec;
  spec.url = "http://127.0.0.1:443/a?b=c";
  ASSERT_TRUE(transfer.Prepare(spec, &error)) << error;
  // rfind with position 0 can match at the very start alone, which makes it a test for a prefix.
  EXPECT_EQ(transfer.EffectiveUrl().rfind("https://127.0.0.1:443/a?b=c", 0), 0u) << transfer.EffectiveUrl();
  HttpTransfer plain;
  // The port 8443 ends in the same digits as 443, so this also shows that the number is compared
  // as a whole.
  spec.url = "http://127.0.0.1:8443/";
  ASSERT_TRUE(plain.Prepare(spec, &error));
  EXPECT_EQ(plain.EffectiveUrl().rfind("http://", 0), 0u);
}

// ---- Responses ----

TEST_F(HttpThreadTest, TheBufferGrowsOnceToTheAnnouncedLengthOrByHalves) {
  HttpCannedResponse fixed;
  fixed.body = Pattern(300000);
  m_server.Serve("/fixed", fixed);
  HttpCannedResponse chunked;
  chunked.body = Pattern(1 << 20);
  chunked.chunked = true;
  m_server.Serve("/chunked", chunked);
  const int32_t a = Get("/fixed");
  const int32_t b = Get("/chunked");
  ASSERT_TRUE(StepUntil([&] { return g_completed.size() == 2; }));
  // One byte more than the announced 300000: the block went straight to its final size instead of
  // passing it in steps of a half.
  EXPECT_EQ(CompletedOf(a)->dataSize, 300001);
  EXPECT_TRUE(CompletedOf(a)->body == fixed.body);
  // Repeats the growth rule for a body of unannounced length: add half, rounded down, until
  // 1048576 bytes fit. A block of 1000 bytes, for instance, would go to 1500, 2250 and then 3375.
  int32_t expected = kHttpStartBufferBytes;
  while (expected < (1 << 20)) expected += expected / 2;
  EXPECT_EQ(CompletedOf(b)->dataSize, expected);
  EXPECT_TRUE(CompletedOf(b)->body == chunked.body);
  EXPECT_TRUE(CompletedOf(b)->error.empty()) << CompletedOf(b)->error;
}

// An announced length sizes nothing ahead of the bytes that come: one past the limit fails the
// request at its headers, one within it lets the block grow only as the body arrives.
TEST_F(HttpThreadTest, AnAnnouncedLengthSizesNothingAheadOfTheBytes) {
  struct Case {
    const char* announced;
    std::string body;  // what survives
    const char* error;
  };
  // The limit is 67108864 bytes. The first length is beyond it and fails before a body byte is
  // kept. The second is within it, so the ten bytes that do arrive are kept and the request fails
  // when the connection ends early.
  const Case cases[] = {
      {"2000000000", "", "InternetReadFile: the body of 2000000000 bytes is longer than the 67108864 bytes"},
      {"60000000", "0123456789", "InternetReadFile: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.announced);
    HttpCannedResponse answer;
    // Keeps the server from adding the true length, so the false one in the header text is the one
    // the client sees.
    answer.noContentLength = true;
    answer.headers = std::string("Content-Length: ") + c.announced + "\r\n";
    answer.body = "0123456789";
    m_server.Serve("/short", answer);
    const int32_t id = Get("/short");
    ASSERT_TRUE(StepUntil([&] { return Delivered(id); }));
    // Ten bytes fit into the starting block, so it must still have its first size. A block sized
    // from the announcement would show up here as about 60000000.
    EXPECT_EQ(CompletedOf(id)->dataSize, kHttpStartBufferBytes);
    EXPECT_EQ(CompletedOf(id)->body, c.body);
    EXPECT_EQ(CompletedOf(id)->error.rfind(c.error, 0), 0u) << CompletedOf(id)->error;
  }

  // A body that would pass the limit (chunked, so announced by nobody) stops at the append with
  // nothing kept: the request's result is a failure.
  HTTP_REQ_CONTEXT_WIN32 record("http://127.0.0.1/", 16, nullptr, nullptr, nullptr, nullptr, 0);
  // The record lives on the stack, so it must not stay in the request queue: a later pass would
  // reach an object that no longer exists.
  Async_RemoveRequest(&record);
  const uint8_t piece[16] = {};
  ASSERT_TRUE(record.Append(piece, sizeof piece));
  // Pretends that all but 8 of the allowed bytes have come, so the limit can be tested without
  // moving 64 MiB. The 16 bytes of the next append would pass it by 8.
  record.m_received.store(kHttpMaxBodyBytes - 8);
  EXPECT_FALSE(record.Append(piece, sizeof piece));
  EXPECT_EQ(record.m_received.load(), 0);
  // The block hasn't grown either, so the limit has to be tested before room is made for the new
  // bytes.
  EXPECT_LE(record.m_dataSize, kHttpStartBufferBytes);
  EXPECT_EQ(record.m_errorText.rfind("InternetReadFile: the body is longer than the 67108864 bytes", 0), 0u)
      << record.m_errorText;
}

// Only http and https are spoken: a URL or a redirect to another scheme fails the request before
// anything connects.
TEST_F(HttpThreadTest, OtherSchemesFailTheRequestAlsoAfterARedirect) {
  // The port is closed on purpose: had a connection been tried, the error would read "Couldn't
  // connect to server" instead of "Unsupported protocol".
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(ClosedPort()) + "/file";
  HttpCannedResponse moved;
  moved.status = 302;
  moved.headers = "Location: " + ftp + "\r\n";
  m_server.Serve("/to-ftp", moved);
  const int32_t redirected = Get("/to-ftp");
  // The http_get built-in turns such a URL away itself with -1. Calling Http_Get directly checks
  // that the transfer beneath it refuses the scheme too.
  const int32_t direct = Http_Get(ftp.c_str(), Keep, nullptr, nullptr);
  ASSERT_TRUE(StepUntil([&] { return Delivered(redirected) && Delivered(direct); }));
  for (const int32_t id : {redirected, direct}) {
    EXPECT_EQ(CompletedOf(id)->error, "HttpSendRequest: Unsupported protocol");
    EXPECT_TRUE(CompletedOf(id)->body.empty());
  }
  EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(HttpThreadTest, ProgressEventsComeWhileTheBodyArrives) {
  HttpCannedResponse slow;
  // The server sends half of the body and then waits, so the received count comes to rest at 32768
  // of 65536 bytes and the figures checked below are exact.
  slow.bodyHeld = true;
  slow.body = Pattern(64 * 1024);
  m_server.Serve("/slow", slow);
  const std::string url = m_server.Url("/slow");
  const int32_t id = Http_Get(url.c_str(), Keep, nullptr, nullptr);
  std::vector<std::string> progress;
  const AsyncEventPerformer perform = [&](int32_t event) {
    ASSERT_EQ(event, ASYNC_EVENT_HTTP);
    CDS_Map* const map = DsMap_Get(Async_LoadMap());
    ASSERT_NE(map, nullptr);
    std::string text;
    for (DsMapPair* pair = map->FindFirst(); pair; pair = map->FindNext(pair->key)) {
      // Null for an entry that is no string. Its number is then written without decimals, which
      // gives the "sizeDownloaded=32768;" form searched for below.
      const char* value = ScriptValue_GetStringText(&pair->value);
      text += std::string(ScriptValue_GetStringText(&pair->key)) + "=" +
              (value ? std::string(value) : std::to_string(static_cast<int64_t>(pair->value.real))) + ";";
    }
    progress.push_back(text);
  };
  // No performer is passed, so the events raised by these steps aren't recorded. The lookup is
  // tested for null before the count is read.
  ASSERT_TRUE(StepUntil([&] { return Async_FindRequest(id) && Async_FindRequest(id)->m_received.load() >= 32768; }));
  const size_t before = progress.size();
  Async_ProcessRequests(perform);
  Async_ProcessRequests(perform);
  ASSERT_EQ(progress.size(), before + 2) << "a progress event every step while the status is 3";
  for (const char* key : {"id=", "status=1;", "url=", "contentLength=65536;", "sizeDownloaded=32768;"}) {
    EXPECT_NE(progress.back().find(key), std::string::npos) << key << " in " << progress.back();
  }
  EXPECT_NE(progress.back().find("url=" + url), std::string::npos);
  m_server.Release();
  // The performer is passed again here, so progress events raised after the release go through the
  // same checks.
  ASSERT_TRUE(StepUntil([&] { return Delivered(id); }, perform));
  EXPECT_TRUE(CompletedOf(id)->body == slow.body);
}

TEST_F(HttpThreadTest, ARedirectKeepsOnlyTheFinalResponse) {
  HttpCannedResponse moved;
  moved.status = 302;
  moved.headers = "Location: /final\r\nX-First: yes\r\n";
  moved.body = "moved";
  m_server.Serve("/moved", moved);
  HttpCannedResponse final;
  final.headers = "X-Final: yes\r\n";
  final.body = "the final body";
  m_server.Serve("/final", final);
  const int32_t id = Get("/moved");
  ASSERT_TRUE(StepUntil([&] { return Delivered(id); }));
  // A reference into g_completed, good for the rest of the test because no other request is left
  // to be delivered.
  const Completed& done = *CompletedOf(id);
  EXPECT_EQ(done.httpStatus, 200);
  EXPECT_EQ(done.body, "the final body");
  EXPECT_EQ(done.headers.count("X-Final"), 1u);
  EXPECT_EQ(done.headers.count("X-First"), 0u);
  // 14 is the length of "the final body". The redirect's own body, "moved", would have given 5, so
  // its headers were dropped and not merged.
  EXPECT_EQ(done.headers.at("Content-Length"), "14");
}

// A script may destroy a request's header map while the request runs, and its slot may go to a
// new map: the headers then go nowhere.
TEST_F(HttpThreadTest, HeadersNeverReachAMapThatTookADestroyedOnesSlot) {
  HttpCannedResponse held;
  held.held = true;
  held.headers = "X-Stray: yes\r\n";
  m_server.Serve("/held", held);
  const int32_t id = Get("/held");
  // The map must be destroyed while the request is under way but before its headers arrive, and
  // the held answer keeps that moment open.
  ASSERT_TRUE(m_server.WaitForHeld(1));
  const int32_t headerMap = Async_FindRequest(id)->m_headerMap;
  DsMap_Destroy(headerMap);
  const int32_t other = DsMap_Create();
  // Without the same index the last check would pass for the wrong reason, as an unrelated map is
  // empty anyway.
  ASSERT_EQ(other, headerMap) << "the slot is reused";
  m_server.Release();
  ASSERT_TRUE(StepUntil([&] { return Delivered(id); }));
  EXPECT_EQ(DsMap_Get(other)->Size(), 0);
  DsMap_Destroy(other);
}

TEST_F(HttpThreadTest, AFileFromPythonsServerArrivesIntact) {
  const std::string file = Pattern(1 << 20);
  WriteFile("big.bin", file);
  // -u turns off Python's output buffering, without which the first line could sit in the child
  // while ChildServer waits for it. Port 0 lets the system choose, and that line names the choice.
  ChildServer python(
      {"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", m_folder.Path()});
  ASSERT_GT(python.Port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(python.Port()) + "/big.bin";
  const int32_t id = Http_Get(url.c_str(), Keep, nullptr, nullptr);
  ASSERT_TRUE(StepUntil([&] { return Delivered(id); }));
  EXPECT_EQ(CompletedOf(id)->httpStatus, 200);
  EXPECT_TRUE(CompletedOf(id)->body == file) << CompletedOf(id)->error;
}

TEST_F(HttpThreadTest, HttpsIsVerifiedAgainstTheCaFile) {
  WriteFile("hello.txt", "hello over TLS");
  const std::string dir = kTlsDir;
  HostHttp_SetCaFile((dir + "/ca.pem").c_str());
  // The same server script runs twice and differs in its certificate alone, so the refusal in the
  // second round must come from the verification.
  for (const bool signedByCa : {true, false}) {
    SCOPED_TRACE(signedByCa ? "signed by the CA" : "a stranger's certificate");
    const std::string name = signedByCa ? "server" : "stranger";
    // The three values after the script are its sys.argv[1] to [3]: the folder to serve, the
    // certificate and its key. The child ends with each round of the loop.
    ChildServer tls(
        {"python3", "-u", "-c", kHttpsServer, m_folder.Path(), dir + "/" + name + ".pem", dir + "/" + name + ".key"});
    ASSERT_GT(tls.Port(), 0);
    const std::string url = "https://127.0.0.1:" + std::to_string(tls.Port()) + "/hello.txt";
    const int32_t id = Http_Get(url.c_str(), Keep, nullptr, nullptr);
    ASSERT_TRUE(StepUntil([&] { return Delivered(id); }));
    if (signedByCa) {
      EXPECT_EQ(CompletedOf(id)->body, "hello over TLS") << CompletedOf(id)->error;
    } else {
      // Just the failing step is compared, because the words after it are the TLS library's own.
      EXPECT_EQ(CompletedOf(id)->error.rfind("HttpSendRequest: ", 0), 0u) << CompletedOf(id)->error;
      EXPECT_TRUE(CompletedOf(id)->body.empty());
    }
  }
}

// ---- Failures ----

TEST_F(HttpThreadTest, FailuresCompleteWithTheirErrorText) {
  RunnerLogCapture log;
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  const int32_t refused = Http_Get(closed.c_str(), Keep, nullptr, nullptr);
  ASSERT_TRUE(StepUntil([&] { return Delivered(refused); }));
  // A status of 200 therefore doesn't prove that a server answered; the error text or Http_Failed
  // has to be asked as well.
  EXPECT_EQ(CompletedOf(refused)->httpStatus, 200) << "the status the record was made with";
  EXPECT_EQ(CompletedOf(refused)->error, "HttpSendRequest: Couldn't connect to server");
  EXPECT_TRUE(log.Contains("HttpError:HttpSendRequest: Couldn't connect to server\n")) << log.Text();

  const int32_t bare = Http_Get("http://", Keep, nullptr, nullptr);
  ASSERT_TRUE(StepUntil([&] { return Delivered(bare); }));
  // A URL without a host fails in two steps: the log tells of the first, while the record ends
  // with the text of the later InternetConnect.
  EXPECT_TRUE(log.Contains("InternetCanonicalizeUrl: ")) << log.Text();
  EXPECT_EQ(CompletedOf(bare)->error.rfind("InternetConnect: ", 0), 0u) << CompletedOf(bare)->error;
}

// ---- Stalled servers ----

// A listener on 127.0.0.1 that never accepts. Connections complete in its backlog and hear
// nothing; once the backlog is full (a backlog of 0 holds one), a connection never completes.
class SilentListener {
 public:
  // A failing call leaves the port at 0, which the test checks before it uses the listener. The
  // destructor still closes the socket.
  explicit SilentListener(bool full) {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_socket, full ? 0 : 16) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    m_port = ntohs(address.sin_port);
    // Fill the backlog until a connection hangs; should one only be slow, the requests meant to
    // hang in their handshake hang after it instead, and fail on the other time-out.
    for (int k = 0; full && k < 4; ++k) {
      // Non-blocking, so connect returns at once and poll can measure the handshake. A poll that
      // gives 0 after 200 ms means that the connection hangs, so the backlog is full and the loop
      // stops.
      const int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      // These connections stay open until the destructor, since they are what keeps the backlog
      // full.
      m_clients.push_back(client);
      connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
      pollfd done = {client, POLLOUT, 0};
      if (poll(&done, 1, 200) == 0) break;
    }
  }
  ~SilentListener() {
    for (const int client : m_clients) close(client);
    if (m_socket >= 0) close(m_socket);
  }
  std::string Url(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port) + "/";
  }
  int Port() const { return m_port; }

 private:
  int m_socket = -1;
  int m_port = 0;
  std::vector<int> m_clients;
};

// Eight requests to servers that stall hold every thread of the pool: each fails on its time-out
// (the connection's, or too few bytes a second), and the request waiting behind them is then
// served. A body that keeps coming, however slowly, outlasts the low-speed time-out whole.
TEST_F(HttpThreadTest, StalledServersFailOnTheirTimeOutsAndHoldNoOtherRequest) {
  HttpTimeouts shortened;
  // libcurl measures the speed once a second: a low-speed time-out of one second could end a body
  // whose first bytes came late in that second.
  shortened.connectMs = 500;
  shortened.lowSpeedSeconds = 2;
  // Set before the first request starts, so that the shortened limits hold for all ten. TearDown
  // restores the defaults.
  HostHttp_SetTimeouts(shortened);
  HttpCannedResponse silent;
  silent.held = true;
  m_server.Serve("/silent", silent);
  HttpCannedResponse halfway;
  halfway.bodyHeld = true;
  halfway.body = Pattern(2);  // 1 byte comes, then nothing
  m_server.Serve("/halfway", halfway);
  m_server.Serve("/healthy", {200, "", "healthy"});
  HttpCannedResponse slow;
  slow.body = Pattern(64);  // 16 pieces 200 ms apart: 3 s at 20 bytes a second
  slow.trickleMs = 200;
  m_server.Serve("/slow", slow);
  const SilentListener full(true);
  const SilentListener quiet(false);
  ASSERT_GT(full.Port(), 0);
  ASSERT_GT(quiet.Port(), 0);
  struct Stall {
    std::string url;
    const char* error;
  };
  // The step in the text shows how far each got. The first three never receive a response and fail
  // while sending. The last has its headers and one byte, so it fails while reading the body.
  const Stall stalls[] = {
      {full.Url("http"), "HttpSendRequest: Timeout was reached"},    // no TCP handshake
      {quiet.Url("https"), "HttpSendRequest: Timeout was reached"},  // no answer to the TLS hello
      {m_server.Url("/silent"), "HttpSendRequest: Timeout was reached"},
      {m_server.Url("/halfway"), "InternetReadFile: Timeout was reached"},
  };
  std::vector<int32_t> ids;
  // k % 4 goes through the list twice, so each kind of stall holds two of the eight threads.
  for (int k = 0; k < kHttpMaxThreads; ++k) ids.push_back(Http_Get(stalls[k % 4].url.c_str(), Keep, nullptr, nullptr));
  const int32_t healthy = Get("/healthy");
  const int32_t slowId = Get("/slow");
  EXPECT_EQ(StatusOf(healthy), ASYNC_STATUS_WAIT_GET);
  // The eight stalled requests plus the healthy and the slow one, ten in all.
  ASSERT_TRUE(StepUntil([&] { return g_completed.size() == ids.size() + 2; }));
  EXPECT_EQ(CompletedOf(healthy)->body, "healthy");
  EXPECT_TRUE(CompletedOf(slowId)->body == slow.body) << CompletedOf(slowId)->error;
  EXPECT_FALSE(CompletedOf(slowId)->failed);
  for (int k = 0; k < kHttpMaxThreads; ++k) {
    SCOPED_TRACE(stalls[k % 4].url);
    EXPECT_EQ(CompletedOf(ids[k])->error, stalls[k % 4].error);
    EXPECT_TRUE(CompletedOf(ids[k])->failed);
  }
}

// ---- Image downloads ----

struct ImageEvent {
  std::string filename;
  int32_t id, httpStatus, status;
};

// Adds the background table to the fixture: emptied after the base has been set up, and freed
// before the base is torn down.
class HttpDownloadTest : public HttpThreadTest {
 protected:
  void SetUp() override {
    HttpThreadTest::SetUp();
    Background_Clear();
  }
  void TearDown() override {
    Background_FreeAll();
    HttpThreadTest::TearDown();
  }
  // Steps until an event 60 has come; its map.
  bool AwaitImageEvent(ImageEvent* event) {
    bool seen = false;
    const AsyncEventPerformer perform = [&](int32_t number) {
      // Progress events arrive through the same performer, so other numbers are passed over.
      if (number != ASYNC_EVENT_IMAGE_LOADED) return;
      CDS_Map* const map = DsMap_Get(Async_LoadMap());
      ASSERT_NE(map, nullptr);
      EXPECT_EQ(map->Size(), 4);
      auto value = [&](const char* name) -> const ScriptValue* {
        ScriptValue key = {};
        ScriptValue_InitString(&key, name);
        const DsMapPair* const pair = map->Find(key);
        // The key's string is released as soon as the lookup is done. The value returned belongs
        // to the event's map and is read while the event is still being performed.
        ScriptValue_FreeToUndefined(&key);
        return pair ? &pair->value : nullptr;
      };
      ASSERT_TRUE(value("filename") && value("id") && value("http_status") && value("status"));
      *event = {ScriptValue_GetStringText(value("filename")), static_cast<int32_t>(value("id")->real),
                static_cast<int32_t>(value("http_status")->real), static_cast<int32_t>(value("status")->real)};
      seen = true;
    };
    return StepUntil([&] { return seen; }, perform);
  }
};

TEST_F(HttpDownloadTest, APngBecomesTheBackground) {
  RunnerLogCapture log;
  // 3 by 2 pixels with four 8-bit samples each make the 24 bytes.
  PngLayout layout{3, 2, 6, 8, Bytes(24, 0x80)};
  layout.samples[0] = 0x12;  // the first pixel's red
  const Bytes png = ImageFiles_Png(layout);
  HttpCannedResponse picture;
  picture.body.assign(png.begin(), png.end());
  m_server.Serve("/p.png", picture);
  const int32_t index = Background_Add(m_server.Url("/p.png").c_str(), false, false, false);
  ASSERT_GE(index, 0);
  EXPECT_EQ(Background_Data(index)->width, 0) << "empty until the data arrives";
  ImageEvent event{};
  ASSERT_TRUE(AwaitImageEvent(&event));
  EXPECT_EQ(event.filename, m_server.Url("/p.png"));
  EXPECT_EQ(event.id, index);
  EXPECT_EQ(event.httpStatus, 200);
  EXPECT_EQ(event.status, 0);
  const CBackground* const background = Background_Data(index);
  EXPECT_EQ(background->width, 3);
  EXPECT_EQ(background->height, 2);
  ASSERT_TRUE(background->bitmap);
  // Alpha is in the top byte and the changed red sample, 0x12, in the one below it. The remaining
  // samples are 0x80, so the pixel reads 0x80128080.
  EXPECT_EQ(background->bitmap->Pixel(0, 0), 0x80128080u);
  EXPECT_FALSE(log.Contains("Failed"));
}

TEST_F(HttpDownloadTest, UndecodableDataAndAMissingFileLeaveTheSlotEmpty) {
  RunnerLogCapture log;
  HttpCannedResponse junk;
  junk.body = "not a picture";
  m_server.Serve("/junk", junk);
  const std::string junkUrl = m_server.Url("/junk");
  const int32_t background = Background_Add(junkUrl.c_str(), false, false, false);
  ImageEvent event{};
  ASSERT_TRUE(AwaitImageEvent(&event));
  EXPECT_EQ(event.id, background);
  EXPECT_TRUE(log.Contains("Failed to decode background data in " + junkUrl + "\n")) << log.Text();

  const int32_t sprite = Sprite_Add(junkUrl.c_str(), 1, false, false, false, false, 0, 0);
  ASSERT_GE(sprite, 0);
  ASSERT_TRUE(AwaitImageEvent(&event));
  EXPECT_EQ(event.id, sprite);
  EXPECT_EQ(event.filename, junkUrl);
  // Status tells of the transfer, not of the decoding: the bytes arrived whole, so it is 0
  // although they are no picture.
  EXPECT_EQ(event.status, 0);
  EXPECT_TRUE(log.Contains("Failed to decode data in Sprite_Add " + junkUrl + "\n")) << log.Text();
  EXPECT_TRUE(Sprite_Exists(sprite)) << "the index stays allocated";

  // Drops the two "Failed" lines from above, which would otherwise spoil the check after the 404.
  log.Clear();
  const int32_t missing = Background_Add(m_server.Url("/nothing.png").c_str(), false, false, false);
  ASSERT_TRUE(AwaitImageEvent(&event));
  EXPECT_EQ(event.id, missing);
  EXPECT_EQ(event.httpStatus, 404);
  EXPECT_FALSE(log.Contains("Failed")) << "a 404 decodes nothing";
  EXPECT_TRUE(Background_Exists(missing));
}

// A picture cut short of its announced length is a failed download, never decoded.
TEST_F(HttpDownloadTest, ACutPictureIsAFailedDownload) {
  const Bytes png = ImageFiles_Png(PngLayout{3, 2, 6, 8, Bytes(24, 0x80)});
  HttpCannedResponse cut;
  cut.body.assign(png.begin(), png.end());
  cut.noContentLength = true;
  // The picture itself is sent complete and the announcement is 100 bytes too long. It could be
  // decoded, so the width staying 0 shows that the failed transfer alone kept it out.
  cut.headers = "Content-Length: " + std::to_string(png.size() + 100) + "\r\n";
  m_server.Serve("/cut.png", cut);
  const int32_t index = Background_Add(m_server.Url("/cut.png").c_str(), false, false, false);
  ASSERT_GE(index, 0);
  ImageEvent event{};
  ASSERT_TRUE(AwaitImageEvent(&event));
  EXPECT_EQ(event.id, index);
  // The headers did arrive, so the server's code is still told, while status -1 reports the broken
  // body.
  EXPECT_EQ(event.httpStatus, 200);
  EXPECT_EQ(event.status, -1);
  EXPECT_EQ(Background_Data(index)->width, 0);
}

// ---- The end of a run ----

TEST_F(HttpThreadTest, ShutdownEndsARequestTheServerHolds) {
  HttpCannedResponse held;
  held.held = true;
  m_server.Serve("/held", held);
  Get("/held");
  ASSERT_TRUE(m_server.WaitForHeld(1));
  // The answer is still held at this point, so the call has to break off the exchange rather than
  // wait for it. The server then sees the client close its connection.
  Http_Shutdown();
  EXPECT_EQ(Http_RunningCount(), 0);
  EXPECT_TRUE(m_server.WaitForClientCloses(1));
  Async_ForgetRequests();
  int events = 0;
  // A pass after the queue was emptied has nothing to raise, and Keep must not have run for the
  // request that was cut off.
  Async_ProcessRequests([&](int32_t) { ++events; });
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(g_completed.empty());
}

}  // namespace
