// HTTP requests through the engine against libcurl alone, side by side in one run, both against
// the tests' loopback server: 200 GETs of 1 KB through the pool of eight (the asynchronous pass
// in a tight loop) against the same GETs on 8 plain threads with libcurl's easy interface, and
// one 64 MB body through the engine against libcurl writing into a growing vector; and 200 GETs
// of 64 KB through the "http_get" built-in (its text result and event 62) against the same GETs
// through the pool with an on-complete that only copies the body. "ratio" is engine / plain wall
// time (below 1 the engine is faster).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Http.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Networking/Http.h"
#include "Files/Networking/HttpThreads.h"
#include "Support/HttpTestServer.h"
#include "bench/BenchSupport.h"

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

}  // namespace
