// HTTP requests through the engine against libcurl alone, side by side in one run, both against
// the tests' loopback server: 200 GETs of 1 KB through the pool of eight (the asynchronous pass
// in a tight loop) against the same GETs on 8 plain threads with libcurl's easy interface, and
// one 64 MB body through the engine against libcurl writing into a growing vector; and 200 GETs
// of 64 KB through the "http_get" built-in (its text result and event 62) against the same GETs
// through the pool with an on-complete that only copies the body. "ratio" is engine / plain wall
// time (below 1 the engine is faster). Last, the step that delivers one 60 MiB body to a script as
// text, into a buffer and as a file: the main thread's processor time of that step alone.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Http.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Networking/Http.h"
#include "Files/Networking/HttpThreads.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Support/HttpTestServer.h"
#include "bench/BenchSupport.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

constexpr int kRequests = 200;
constexpr int kPlainThreads = 8;
constexpr size_t kBigBody = 64u << 20;
constexpr size_t kBuiltinBody = 64u << 10;

std::atomic<int> g_done{0};

int32_t Count(HTTP_REQ_CONTEXT*, void*, int32_t*) {
  ++g_done;
  return 0;
}

// The engine's requests, stepped without pause until all are delivered.
void EngineGets(const std::string& url, int count) {
  g_done = 0;
  for (int k = 0; k < count; ++k) Http_Get(url.c_str(), Count, nullptr, nullptr);
  while (g_done < count) {
    Http_ReapThreads();
    Async_ProcessRequests(nullptr);
    // The loop gives up its core at once when a request thread wants it (two cores are shared
    // by the loop, eight request threads and the server's).
    std::this_thread::yield();
  }
}

size_t Append(char* data, size_t size, size_t count, void* out) {
  auto* const body = static_cast<std::vector<char>*>(out);
  body->insert(body->end(), data, data + size * count);
  return size * count;
}

void PlainGet(const std::string& url) {
  std::vector<char> body;
  CURL* const easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(easy);
  curl_easy_cleanup(easy);
}

void PlainGets(const std::string& url, int count) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kPlainThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = t; k < count; k += kPlainThreads) PlainGet(url);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

void BM_HttpSmallGets(benchmark::State& state) {
  HttpTestServer server;
  HttpCannedResponse small;
  small.body.assign(1024, 'x');
  server.Serve("/small", small);
  const std::string url = server.Url("/small");
  bench::Compare(
      state, {"engine", "curl", "get"}, kRequests, [&] { EngineGets(url, kRequests); },
      [&] { PlainGets(url, kRequests); });
  Http_Shutdown();
  Async_ForgetRequests();
}
BENCHMARK(BM_HttpSmallGets)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_HttpBigBody(benchmark::State& state) {
  HttpTestServer server;
  HttpCannedResponse big;
  big.body.assign(kBigBody, 'y');
  server.Serve("/big", big);
  const std::string url = server.Url("/big");
  bench::Compare(
      state, {"engine", "curl", "body"}, 1, [&] { EngineGets(url, 1); }, [&] { PlainGet(url); });
  Http_Shutdown();
  Async_ForgetRequests();
}
BENCHMARK(BM_HttpBigBody)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The floor of the built-in: the body copied out as the text result copies it, no map.
int32_t CopyBody(HTTP_REQ_CONTEXT* request, void*, int32_t*) {
  const std::string body(reinterpret_cast<const char*>(request->m_data),
                         static_cast<size_t>(request->m_received.load()));
  benchmark::DoNotOptimize(body.data());
  ++g_done;
  return 0;
}

void BuiltinGets(const std::string& url, int count) {
  ScriptValue argument = {};
  ScriptValue_InitString(&argument, url.c_str());
  for (int k = 0; k < count; ++k) {
    ScriptValue result = {};
    F_HttpGet(result, nullptr, nullptr, 1, &argument);
  }
  ScriptValue_FreeToUndefined(&argument);
  // Each event's map is built and destroyed by the pass; the list empties as they are delivered.
  while (Async_PendingCount() > 0) {
    Http_ReapThreads();
    Async_ProcessRequests(nullptr);
    std::this_thread::yield();
  }
}

void FloorGets(const std::string& url, int count) {
  g_done = 0;
  for (int k = 0; k < count; ++k) Http_Get(url.c_str(), CopyBody, nullptr, nullptr);
  while (g_done < count) {
    Http_ReapThreads();
    Async_ProcessRequests(nullptr);
    std::this_thread::yield();
  }
}

void BM_HttpBuiltinGets(benchmark::State& state) {
  HttpTestServer server;
  HttpCannedResponse body;
  body.body.assign(kBuiltinBody, 'z');
  server.Serve("/body", body);
  const std::string url = server.Url("/body");
  bench::Compare(
      state, {"builtin", "pool", "get"}, kRequests, [&] { BuiltinGets(url, kRequests); },
      [&] { FloorGets(url, kRequests); });
  Http_Shutdown();
  Async_ForgetRequests();
}
BENCHMARK(BM_HttpBuiltinGets)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- Delivering one large body ----

constexpr size_t kDeliveredBody = 60u << 20;

enum class BodyResult { Text, Buffer, File };

ScriptValue TextValue(const std::string& text) {
  ScriptValue value = {};
  ScriptValue_InitString(&value, text.c_str());
  return value;
}

// Starts the built-in for the result; the request's id.
int32_t StartDelivery(BodyResult kind, const std::string& url, int32_t buffer) {
  ScriptValue args[4] = {TextValue(url), TextValue(kind == BodyResult::File ? "big.bin" : "GET"), bench::Real(-1),
                         bench::Real(buffer)};
  ScriptValue result = {};
  if (kind == BodyResult::Text) F_HttpGet(result, nullptr, nullptr, 1, args);
  if (kind == BodyResult::File) F_HttpGetFile(result, nullptr, nullptr, 2, args);
  if (kind == BodyResult::Buffer) F_HttpRequest(result, nullptr, nullptr, 4, args);
  ScriptValue_FreeToUndefined(&args[0]);
  ScriptValue_FreeToUndefined(&args[1]);
  return static_cast<int32_t>(result.real);
}

// Each iteration downloads the body untimed, stepping (progress events) until the request's
// thread has ended, then times the one step that reaps it and raises its event 62 (the map made,
// the event performed with no instance to run it, the map destroyed).
void BM_HttpBigBodyDelivery(benchmark::State& state) {
  const auto kind = static_cast<BodyResult>(state.range(0));
  TempFolder root;
  root.Write("app/.keep", "");
  root.Write("data/.keep", "");
  ScopedEnv dataHome("XDG_DATA_HOME", root.At("data").c_str());
  LoadSave_ResetForTest();
  File_OverrideExecutablePathForTest(root.At("app/runner").c_str());
  File_SetGameFilePath(root.At("app/game.win").c_str());
  File_SetGameName("BenchGame");
  HttpTestServer server;
  HttpCannedResponse big;
  big.body.assign(kDeliveredBody, 'y');
  server.Serve("/big", big);
  const std::string url = server.Url("/big");
  bench::IterationSpread cpu;
  for (auto _ : state) {
    const int32_t buffer = kind == BodyResult::Buffer ? Buffer_Create(1, BUFFER_GROW, 1) : -1;
    const int32_t id = StartDelivery(kind, url, buffer);
    auto* const request = dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(Async_FindRequest(id));
    if (!request) {
      state.SkipWithError("no request was made");
      break;
    }
    while (!request->m_ended.load()) {
      Async_ProcessRequests(nullptr);
      std::this_thread::yield();
    }
    const double ns = bench::CpuTimeNs([] {
      Http_ReapThreads();
      Async_ProcessRequests(nullptr);
    });
    if (Async_FindRequest(id)) {
      state.SkipWithError("the request was not delivered in one step");
      break;
    }
    cpu.Add(ns);
    state.SetIterationTime(ns * 1e-9);
    if (buffer >= 0) Buffer_Delete(buffer);
  }
  cpu.Report(state, "delivery_cpu_ms", 1e-6);
  Http_Shutdown();
  Async_ForgetRequests();
  LoadSave_ResetForTest();
  File_OverrideExecutablePathForTest(nullptr);
}
BENCHMARK(BM_HttpBigBodyDelivery)
    ->ArgName("text0_buffer1_file2")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
