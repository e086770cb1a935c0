// The HTTP built-ins against a loopback server on 127.0.0.1 that each test starts: the ids they
// answer and the calls they refuse, what goes on the wire, and the text, buffer and file results
// that reach scripts as event 62.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Pellux_Application.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Networking/Http.h"
#include "Files/Networking/HttpThreads.h"
#include "Files/Support/DataStructuresMap.h"
#include "Support/BuiltinCall.h"
#include "Support/HttpTestServer.h"
#include "Support/SaveAreaFixture.h"

// A namespace of its own: the suite's files compile in batches that share unnamed namespaces.
namespace http_builtin_test {

using builtin_test::Arg;
using builtin_test::R;

// A finished request's event 62 as the script saw it.
struct HttpEvent {
  std::vector<std::string> keys;  // in the map's walk order
  std::map<std::string, std::string> text;
  std::map<std::string, double> real;
  std::map<std::string, std::string> headers;  // what "response_headers" named during the event
};

std::string TextOf(const ScriptValue& value) {
  const char* const text = ScriptValue_GetStringText(&value);
  return text ? text : "";
}

HttpEvent ReadEvent(const CDS_Map& map) {
  HttpEvent event;
  for (const DsMapPair* pair = map.FindFirst(); pair; pair = map.FindNext(pair->key)) {
    const std::string key = TextOf(pair->key);
    event.keys.push_back(key);
    if (pair->value.Kind() == VALUE_STRING) {
      event.text[key] = TextOf(pair->value);
    } else {
      event.real[key] = pair->value.real;
    }
  }
  if (event.real.count("response_headers")) {
    if (const CDS_Map* headers = DsMap_Get(static_cast<int32_t>(event.real["response_headers"]))) {
      for (const DsMapPair* pair = headers->FindFirst(); pair; pair = headers->FindNext(pair->key)) {
        event.headers[TextOf(pair->key)] = TextOf(pair->value);
      }
    }
  }
  return event;
}

// The walk order of a map given these keys in this order.
std::vector<std::string> OrderOf(const std::vector<const char*>& keys) {
  CDS_Map map;
  for (const char* key : keys) {
    ScriptValue name = {}, zero = {};
    ScriptValue_InitString(&name, key);
    ScriptValue_SetReal(&zero, 0.0);
    map.Add(name, zero);
    ScriptValue_FreeToUndefined(&name);
  }
  std::vector<std::string> order;
  for (const DsMapPair* pair = map.FindFirst(); pair; pair = map.FindNext(pair->key))
    order.push_back(TextOf(pair->key));
  return order;
}

const std::vector<const char*> kTextKeys = {"id", "url", "result", "http_status", "response_headers", "status"};
const std::vector<const char*> kBufferKeys = {
    "id", "url", "result", "http_status", "response_headers", "contentLength", "sizeDownloaded", "status"};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t at = 0; at < size; ++at) bytes[at] = static_cast<char>((at * 31 + 7) & 0xFF);
  return bytes;
}

class HttpBuiltinTest : public SaveAreaTest {
 protected:
  void SetUp() override {
    SaveAreaTest::SetUp();
    int id = -1;
    if (!Code_Function_Find("http_get", &id)) InitFileFunctions();
    Http_Shutdown();
    Async_ForgetRequests();
    ASSERT_NE(m_server.Port(), 0);
  }
  void TearDown() override {
    m_server.Release();
    Http_Shutdown();
    Async_ForgetRequests();
    Buffer_DeleteAll();
    SaveAreaTest::TearDown();
  }

  std::string Url(const std::string& path) const { return m_server.Url(path); }

  // Steps (reap, then the asynchronous pass) until count events 62 of finished requests have come
  // since the last call; false after a minute. Progress events are left out.
  bool AwaitEvents(size_t count) {
    const AsyncEventPerformer perform = [&](int32_t number) {
      const CDS_Map* const map = DsMap_Get(Async_LoadMap());
      ASSERT_NE(map, nullptr);
      HttpEvent event = ReadEvent(*map);
      if (event.real.count("http_status")) m_events[static_cast<int32_t>(event.real["id"])] = event;
      EXPECT_EQ(number, ASYNC_EVENT_HTTP);
    };
    const size_t goal = m_events.size() + count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      Http_ReapThreads();
      Async_ProcessRequests(perform);
      if (m_events.size() >= goal) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  const HttpEvent& EventOf(double id) { return m_events[static_cast<int32_t>(id)]; }

  // What the server heard, by path.
  HttpRecordedRequest Heard(const std::string& path) {
    for (const HttpRecordedRequest& request : m_server.Requests()) {
      if (request.path == path) return request;
    }
    return {"<none>", path, "", ""};
  }

  // A buffer of the kind holding the bytes, its position at position.
  static int32_t MakeBuffer(const std::string& bytes, int32_t kind, int32_t position) {
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), kind, 1);
    IBuffer* const buffer = Buffer_Get(index);
    if (!bytes.empty()) std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
    buffer->Seek(0, position);
    return index;
  }

  HttpTestServer m_server;
  std::map<int32_t, HttpEvent> m_events;
};

// ---- Ids and refusals ----

TEST_F(HttpBuiltinTest, RefusedUrlsGiveMinusOneAndMakeNoRequest) {
  const int32_t map = DsMap_Create();
  const std::string upper = "HTTP://127.0.0.1:" + std::to_string(m_server.Port()) + "/x";
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(m_server.Port()) + "/x";
  for (const std::string& url : {upper, ftp, std::string("127.0.0.1/x"), std::string("")}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(R("http_get", {url}), -1.0);
    EXPECT_EQ(R("http_get_file", {url, "f.txt"}), -1.0);
    EXPECT_EQ(R("http_post_string", {url, "a=1"}), -1.0);
    EXPECT_EQ(R("http_request", {url, "GET", map, "body"}), -1.0);
  }
  EXPECT_EQ(R("http_get", {}), -1.0) << "the url argument missing";
  EXPECT_EQ(R("http_get", {7.0}), -1.0) << "a url that is no string";
  EXPECT_EQ(Async_PendingCount(), 0);
  EXPECT_FALSE(m_log.Contains("not allowing")) << "refused before the file name is looked at: " << m_log.Text();
  // A file name the save area refuses leaves the download nowhere to go.
  EXPECT_EQ(R("http_get_file", {Url("/x"), Outside("f.txt")}), -1.0);
  EXPECT_TRUE(m_log.Contains("Error! not allowing save with filename")) << m_log.Text();
  EXPECT_EQ(Async_PendingCount(), 0);
  DsMap_Destroy(map);
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(HttpBuiltinTest, IdsFollowTheSharedCounterAndEachEventCarriesItsCallsId) {
  m_server.Serve("/a", {});
  const double first = R("http_get", {Url("/a")});
  const double second = R("http_get", {Url("/a")});
  EXPECT_EQ(second, first + 1);
  // cloud_synchronise reads the counter without taking a number.
  builtin_test::CValue synced;
  F_CloudSynchronise(synced.v, nullptr, nullptr, 0, nullptr);
  const double third = R("http_post_string", {Url("/a"), "x"});
  EXPECT_EQ(synced.Real(), second + 1);
  EXPECT_EQ(third, synced.Real());
  ASSERT_TRUE(AwaitEvents(3));
  for (const double id : {first, second, third}) EXPECT_EQ(EventOf(id).real.at("id"), id);
}

// ---- Text results ----

TEST_F(HttpBuiltinTest, ATextResultCarriesTheBodyTheStatusesAndTheHeaderMap) {
  HttpCannedResponse hello;
  hello.headers = "X-Tag: seven\r\n";
  hello.body = "hello there";
  m_server.Serve("/hello", hello);
  m_server.Serve("/empty", {});
  struct Case {
    const char* path;
    std::string result;
    double httpStatus, status;
  };
  const Case cases[] = {
      {"/hello", "hello there", 200, 0},
      {"/empty", "", 200, -1},           // an empty answer is "status" -1 whatever the server said
      {"/missing", "not here", 404, 0},  // the server's 404 page is a body like any other
  };
  std::vector<double> ids;
  for (const Case& c : cases) ids.push_back(R("http_get", {Url(c.path)}));
  ASSERT_TRUE(AwaitEvents(3));
  for (size_t k = 0; k < ids.size(); ++k) {
    SCOPED_TRACE(cases[k].path);
    const HttpEvent& event = EventOf(ids[k]);
    EXPECT_EQ(event.keys, OrderOf(kTextKeys));
    EXPECT_EQ(event.text.at("url"), Url(cases[k].path));
    EXPECT_EQ(event.text.at("result"), cases[k].result);
    EXPECT_EQ(event.real.at("http_status"), cases[k].httpStatus);
    EXPECT_EQ(event.real.at("status"), cases[k].status);
    EXPECT_EQ(event.headers.at("Content-Length"), std::to_string(cases[k].result.size()));
  }
  EXPECT_EQ(EventOf(ids[0]).headers.at("X-Tag"), "seven");
}

// ---- On the wire ----

TEST_F(HttpBuiltinTest, PostStringSendsItsTextAndNothingForANumber) {
  m_server.Serve("/text", {});
  m_server.Serve("/number", {});
  R("http_post_string", {Url("/text"), "name=value&b=2"});
  R("http_post_string", {Url("/number"), 12.0});
  ASSERT_TRUE(AwaitEvents(2));
  EXPECT_EQ(Heard("/text").method, "POST");
  EXPECT_EQ(Heard("/text").body, "name=value&b=2");
  EXPECT_EQ(Heard("/number").method, "POST");
  EXPECT_EQ(Heard("/number").body, "");
}

TEST_F(HttpBuiltinTest, TheHeaderMapGoesAsLinesInTheMapsOrderAndOnlyItsStringPairs) {
  m_server.Serve("/h", {});
  const int32_t map = DsMap_Create();
  DsMap_AddString(map, "X-One", "1");
  DsMap_AddString(map, "X-Two", "two");
  DsMap_AddString(map, "X-Three", "3 three");
  DsMap_AddDouble(map, "X-Number", 4);  // not two strings: skipped
  ScriptValue numberKey = {}, textValue = {};
  ScriptValue_SetReal(&numberKey, 5);
  ScriptValue_InitString(&textValue, "five");
  DsMap_Get(map)->Add(numberKey, textValue);
  ScriptValue_FreeToUndefined(&textValue);
  R("http_request", {Url("/h"), "PUT", map, "abc"});
  ASSERT_TRUE(AwaitEvents(1));
  const HttpRecordedRequest heard = Heard("/h");
  EXPECT_EQ(heard.method, "PUT");
  EXPECT_EQ(heard.body, "abc");
  // Each line where the map's walk puts it.
  size_t last = 0;
  const CDS_Map* const walk = DsMap_Get(map);
  for (const DsMapPair* pair = walk->FindFirst(); pair; pair = walk->FindNext(pair->key)) {
    if (pair->key.Kind() != VALUE_STRING || pair->value.Kind() != VALUE_STRING) continue;
    const std::string line = TextOf(pair->key) + ": " + TextOf(pair->value) + "\r\n";
    const size_t at = heard.headers.find(line);
    ASSERT_NE(at, std::string::npos) << line << " in " << heard.headers;
    EXPECT_GT(at, last) << line;
    last = at;
  }
  EXPECT_EQ(heard.headers.find("X-Number"), std::string::npos);
  EXPECT_EQ(heard.headers.find("five"), std::string::npos);
  DsMap_Destroy(map);
}

// A buffer at a position is sent as the body, counted in bytes, never measured as text; a text
// body goes whole whatever the map's "Content-Length" says.
TEST_F(HttpBuiltinTest, ABodyFromABufferIsItsBytesUpToThePositionOrTheMapsLength) {
  const std::string bytes("a\0b\0cdefgh", 10);
  struct Case {
    const char* path;
    const char* contentLength;  // null: no entry
    bool textBody;
    std::string sent;
  };
  const Case cases[] = {
      {"/five", "5", false, bytes.substr(0, 5)},
      {"/none", nullptr, false, bytes.substr(0, 7)},   // the position (7)
      {"/over", "50", false, bytes},                   // cut to the buffer's size
      {"/negative", "-4", false, bytes.substr(0, 7)},  // counts as none
      {"/zero", "0", false, ""},
      {"/text", "5", true, "the whole text"},
  };
  std::vector<int32_t> maps;
  std::vector<double> ids;
  for (const Case& c : cases) {
    m_server.Serve(c.path, {200, "", std::string("answer of ") + c.path});
    const int32_t map = DsMap_Create();
    if (c.contentLength) DsMap_AddString(map, "Content-Length", c.contentLength);
    maps.push_back(map);
    if (c.textBody) {
      ids.push_back(R("http_request", {Url(c.path), "POST", map, "the whole text"}));
    } else {
      ids.push_back(R("http_request", {Url(c.path), "POST", map, MakeBuffer(bytes, BUFFER_FIXED, 7)}));
    }
  }
  ASSERT_TRUE(AwaitEvents(std::size(cases)));
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].path);
    EXPECT_EQ(Heard(cases[k].path).body, cases[k].sent);
    // A body that was sent leaves the answer as text.
    const HttpEvent& event = EventOf(ids[k]);
    EXPECT_EQ(event.keys, OrderOf(kTextKeys));
    EXPECT_EQ(event.text.at("result"), std::string("answer of ") + cases[k].path);
  }
  for (const int32_t map : maps) DsMap_Destroy(map);
}

// ---- Buffer results ----

TEST_F(HttpBuiltinTest, AnAnswerGoesIntoABufferAtPositionZeroGrowingIt) {
  HttpCannedResponse big;
  big.body = Pattern(1024);
  m_server.Serve("/big", big);
  const int32_t grow = MakeBuffer("\x01\x02\x03\x04", BUFFER_GROW, 0);
  const int32_t fixed = MakeBuffer(std::string(2048, 'z'), BUFFER_FIXED, 0);
  const double intoGrow = R("http_request", {Url("/big"), "GET", -1.0, grow});
  const double intoFixed = R("http_request", {Url("/big"), "GET", -1.0, fixed});
  ASSERT_TRUE(AwaitEvents(2));
  EXPECT_EQ(Heard("/big").body, "") << "a buffer at position 0 sends nothing";
  for (const auto& [buffer, id] : {std::pair{grow, intoGrow}, std::pair{fixed, intoFixed}}) {
    const HttpEvent& event = EventOf(id);
    EXPECT_EQ(event.keys, OrderOf(kBufferKeys));
    EXPECT_EQ(event.text.at("url"), Url("/big"));
    EXPECT_EQ(event.real.at("result"), 1024);
    EXPECT_EQ(event.real.at("contentLength"), 1024);
    EXPECT_EQ(event.real.at("sizeDownloaded"), 1024);
    EXPECT_EQ(event.real.at("http_status"), 200);
    EXPECT_EQ(event.real.at("status"), 0);
    EXPECT_EQ(event.headers.at("Content-Length"), "1024");
    const IBuffer* const target = Buffer_Get(buffer);
    EXPECT_EQ(target->GetPosition(), 1024);
    ASSERT_GE(target->GetSize(), 1024);
    EXPECT_TRUE(std::memcmp(target->GetData(), big.body.data(), 1024) == 0);
  }
  EXPECT_EQ(Buffer_Get(fixed)->GetData()[1024], 'z') << "the bytes after the answer stay";
}

// The receiving buffer is held by its serial: one deleted meanwhile, whose index went to a new
// buffer, and an index that never named one, get their event with "result" 0 and nothing written.
TEST_F(HttpBuiltinTest, AMissingOrReplacedBufferIsNeverWritten) {
  HttpCannedResponse held;
  held.held = true;
  held.body = "the answer";
  m_server.Serve("/held", held);
  const int32_t gone = MakeBuffer(std::string(16, '\0'), BUFFER_GROW, 0);
  const double replacedId = R("http_request", {Url("/held"), "GET", -1.0, gone});
  const double missingId = R("http_request", {Url("/held"), "GET", -1.0, 40.0});
  ASSERT_TRUE(m_server.WaitForHeld(2));
  Buffer_Delete(gone);
  const int32_t newcomer = MakeBuffer(std::string(16, '.'), BUFFER_GROW, 0);
  ASSERT_EQ(newcomer, gone) << "the index is handed out again";
  m_server.Release();
  ASSERT_TRUE(AwaitEvents(2));
  for (const double id : {replacedId, missingId}) {
    const HttpEvent& event = EventOf(id);
    EXPECT_EQ(event.keys, OrderOf(kBufferKeys));
    EXPECT_EQ(event.real.at("result"), 0);
    EXPECT_EQ(event.real.at("sizeDownloaded"), 10);
    EXPECT_EQ(event.real.at("status"), 0);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Buffer_Get(newcomer)->GetData()), 16), std::string(16, '.'));
  EXPECT_EQ(Buffer_Get(newcomer)->GetPosition(), 0);
  EXPECT_EQ(Buffer_Get(40), nullptr);
}

// ---- Failed exchanges ----

// A port on 127.0.0.1 that nothing listens on.
int UnusedPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  close(probe);
  return ntohs(address.sin_port);
}

// A body cut short of its Content-Length is no answer: every result reports a failed request, as
// for a server that cannot be reached, and nothing is written. A body that ends with the
// connection, announced by no Content-Length, is whole (this one fills the first data block
// exactly).
TEST_F(HttpBuiltinTest, ABodyCutShortIsAFailedRequestInEveryResult) {
  std::string letters(kHttpStartBufferBytes, '\0');
  for (size_t at = 0; at < letters.size(); ++at) letters[at] = static_cast<char>('a' + at % 26);
  HttpCannedResponse cut;
  cut.noContentLength = true;
  cut.headers = "Content-Length: 1000\r\n";
  cut.body = letters.substr(0, 10);
  m_server.Serve("/cut", cut);
  HttpCannedResponse closed;
  closed.noContentLength = true;
  closed.body = letters;
  m_server.Serve("/closed", closed);
  struct Case {
    std::string url;
    std::string body;  // delivered; empty for a failed request
  };
  const Case cases[] = {
      {Url("/cut"), ""},
      {Url("/closed"), letters},
      {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", ""},
  };
  struct Started {
    double text, buffer, file;
    int32_t bufferIndex;
  };
  std::vector<Started> started;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const int32_t buffer = MakeBuffer("....", BUFFER_GROW, 0);
    const std::string file = "got" + std::to_string(k) + ".bin";
    started.push_back({R("http_get", {cases[k].url}), R("http_request", {cases[k].url, "GET", -1.0, buffer}),
                       R("http_get_file", {cases[k].url, file}), buffer});
  }
  ASSERT_TRUE(AwaitEvents(3 * std::size(cases)));
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].url);
    const Case& c = cases[k];
    const double status = c.body.empty() ? -1 : 0;
    const HttpEvent& text = EventOf(started[k].text);
    EXPECT_EQ(text.real.at("status"), status);
    EXPECT_TRUE(text.text.at("result") == c.body) << text.text.at("result").size() << " bytes";

    const HttpEvent& buffer = EventOf(started[k].buffer);
    EXPECT_EQ(buffer.real.at("status"), status);
    EXPECT_EQ(buffer.real.at("result"), double(c.body.size()));
    EXPECT_EQ(buffer.real.at("sizeDownloaded"), double(c.body.size()));
    const IBuffer* const target = Buffer_Get(started[k].bufferIndex);
    const std::string held(reinterpret_cast<const char*>(target->GetData()), c.body.empty() ? 4 : c.body.size());
    EXPECT_TRUE(held == (c.body.empty() ? "...." : c.body));

    const HttpEvent& file = EventOf(started[k].file);
    EXPECT_EQ(file.real.at("status"), status);
    const std::string written = Read(Save("got" + std::to_string(k) + ".bin"));
    EXPECT_TRUE(written == (c.body.empty() ? "<missing>" : c.body)) << written.size() << " bytes";
  }
  EXPECT_EQ(EventOf(started[0].text).real.at("http_status"), 200) << "the server's code is still told";
}

// ---- File results ----

TEST_F(HttpBuiltinTest, ADownloadMakesItsFoldersFirstThenWritesTheWholeFile) {
  HttpCannedResponse held;
  held.held = true;
  held.body = Pattern(3000);
  m_server.Serve("/file", held);
  const double id = R("http_get_file", {Url("/file"), "a/b/c.txt"});
  ASSERT_TRUE(m_server.WaitForHeld(1));
  EXPECT_TRUE(Directory_Exists(Save("a/b").c_str())) << "while the server still holds the answer";
  EXPECT_EQ(Read(Save("a/b/c.txt")), "<missing>");
  m_server.Release();
  ASSERT_TRUE(AwaitEvents(1));
  const HttpEvent& event = EventOf(id);
  EXPECT_EQ(event.keys, OrderOf(kTextKeys));
  EXPECT_EQ(event.text.at("result"), Save("a/b/c.txt"));
  EXPECT_EQ(event.real.at("status"), 0);
  EXPECT_EQ(event.real.at("http_status"), 200);
  EXPECT_TRUE(Read(Save("a/b/c.txt")) == held.body);
}

TEST_F(HttpBuiltinTest, ADownloadThatCannotBeWrittenHasStatusMinusOne) {
  HttpCannedResponse body;
  body.body = "data";
  m_server.Serve("/file", body);
  std::string folder = Save("taken");
  ASSERT_TRUE(Directory_CreateTree(folder.data()));
  const double id = R("http_get_file", {Url("/file"), "taken"});
  ASSERT_GE(id, 0);
  ASSERT_TRUE(AwaitEvents(1));
  EXPECT_EQ(EventOf(id).real.at("status"), -1);
  EXPECT_EQ(EventOf(id).text.at("result"), Save("taken"));
  EXPECT_TRUE(Directory_Exists(Save("taken").c_str()));
}

// What a request holds for its result (a path, a buffer's serial) goes with it when the run ends
// before the answer: the leak check of the sanitizer tree sees to the rest. A download whose body
// came but was never delivered leaves nothing in the save area either.
TEST_F(HttpBuiltinTest, RequestsForgottenAtTheEndOfARunRaiseNoEvent) {
  HttpCannedResponse held;
  held.held = true;
  m_server.Serve("/held", held);
  m_server.Serve("/arrived", {200, "", "the whole body"});
  R("http_get_file", {Url("/held"), "kept.txt"});
  R("http_request", {Url("/held"), "GET", -1.0, MakeBuffer("....", BUFFER_GROW, 0)});
  const double arrived = R("http_get_file", {Url("/arrived"), "arrived.txt"});
  ASSERT_TRUE(m_server.WaitForHeld(2));
  const auto* const request = dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(Async_FindRequest(static_cast<int32_t>(arrived)));
  ASSERT_NE(request, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!request->m_ended.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Http_Shutdown();
  Async_ForgetRequests();
  ASSERT_TRUE(AwaitEvents(0));
  EXPECT_TRUE(m_events.empty());
  EXPECT_EQ(Read(Save("kept.txt")), "<missing>");
  EXPECT_EQ(Read(Save("arrived.txt")), "<missing>");
  EXPECT_TRUE(std::filesystem::is_empty(Save(""))) << "no new file left beside the destination";
}

}  // namespace http_builtin_test
