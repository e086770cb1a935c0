#include "Files/Networking/HttpThreads.h"

#include <condition_variable>
#include <mutex>

#include "Files/Code/Console.h"
#include "Files/Networking/Http.h"
#include "Files/Networking/Network.h"
#include "Files/Support/Thread.h"

// One request thread. It is made when a request finds no idle one and lives to the end of the
// run, running the requests handed to it one after another with the same libcurl handles:
// making a thread, a multi handle and an easy handle for each request cost more than a small
// request's exchange.
struct HttpWorker {
  CThread thread;
  std::mutex lock;
  std::condition_variable wake;
  HTTP_REQ_CONTEXT_WIN32* request = nullptr;  // handed over, not yet taken; guarded by lock
  HttpVerb verb = HttpVerb::Get;              // guarded by lock
  bool quit = false;                          // guarded by lock

  ~HttpWorker() { Quit(); }

  void Hand(HTTP_REQ_CONTEXT_WIN32* next, HttpVerb nextVerb) {
    {
      std::lock_guard<std::mutex> hold(lock);
      request = next;
      verb = nextVerb;
    }
    wake.notify_one();
  }

  // Ends the thread once it has run what it was handed; returns when it has ended.
  void Quit() {
    {
      std::lock_guard<std::mutex> hold(lock);
      quit = true;
    }
    wake.notify_one();
    thread.WaitForExit();
  }
};

void HttpWorkerDelete::operator()(HttpWorker* worker) const { delete worker; }

namespace {

using Worker = HttpWorker;

int WorkerThread(CThread* thread) {
  auto* const worker = static_cast<Worker*>(thread->GetUserData());
  HttpSession session;  // made and freed on this thread
  for (;;) {
    HTTP_REQ_CONTEXT_WIN32* request = nullptr;
    HttpVerb verb = HttpVerb::Get;
    {
      std::unique_lock<std::mutex> hold(worker->lock);
      worker->wake.wait(hold, [worker] { return worker->request || worker->quit; });
      if (!worker->request) return 0;
      request = worker->request;
      verb = worker->verb;
      worker->request = nullptr;
    }
    // Its ended flag is the last the thread touches of the request: the reaper may then delete it.
    request->Run(verb, &session);
  }
}

HttpPoolState& Pool() { return g_Network.http; }

int32_t WaitingStatus(HttpVerb verb) {
  switch (verb) {
    case HttpVerb::Get:
      return ASYNC_STATUS_WAIT_GET;
    case HttpVerb::Post:
      return ASYNC_STATUS_WAIT_POST;
    case HttpVerb::Request:
      return ASYNC_STATUS_WAIT_REQUEST;
  }
  return ASYNC_STATUS_WAIT_GET;
}

// Removes a request whose thread could not start: it never raises an event.
void RemoveRequest(HTTP_REQ_CONTEXT_WIN32* request) {
  Async_RemoveRequest(request);
  if (request->m_cleanUp) request->m_cleanUp(request);
  delete request;
}

bool Launch(HTTP_REQ_CONTEXT_WIN32* request, HttpVerb verb) {
  HttpPoolState& pool = Pool();
  Worker* worker = nullptr;
  if (!pool.idle.empty()) {
    worker = pool.idle.back();
    pool.idle.pop_back();
  } else {
    std::unique_ptr<Worker, HttpWorkerDelete> made(new Worker);
    if (!made->thread.Start(&WorkerThread, made.get(), 1)) {
      g_RunnerLog->Output("Create Http Thread: error %u\n", made->thread.GetLastError());
      RemoveRequest(request);
      return true;
    }
    worker = made.get();
    pool.workers.push_back(std::move(made));
  }
  pool.running[pool.runningCount].worker = worker;
  pool.running[pool.runningCount].request = request;
  ++pool.runningCount;
  worker->Hand(request, verb);
  return true;
}

}  // namespace

bool Http_StartThread(HTTP_REQ_CONTEXT_WIN32* request, HttpVerb verb) {
  HttpPoolState& pool = Pool();
  if (pool.runningCount >= kHttpMaxThreads) {
    request->m_status.store(WaitingStatus(verb), std::memory_order_release);
    pool.waiting.push_back({request, verb});
    return false;
  }
  return Launch(request, verb);
}

void Http_StartQueued() {
  HttpPoolState& pool = Pool();
  if (pool.waiting.empty() || pool.runningCount >= kHttpMaxThreads) return;
  const HttpPoolState::Waiting next = pool.waiting.front();
  pool.waiting.pop_front();
  next.request->m_status.store(ASYNC_STATUS_NEW, std::memory_order_release);
  Launch(next.request, next.verb);
}

void Http_ReapThreads() {
  HttpPoolState& pool = Pool();
  for (int32_t at = 0; at < pool.runningCount; ++at) {
    HTTP_REQ_CONTEXT_WIN32* const request = pool.running[at].request;
    // The ended flag is the request's last write by its thread, which then waits for the next.
    if (!request->m_ended.load(std::memory_order_acquire)) continue;
    pool.idle.push_back(pool.running[at].worker);
    if (!request->m_errorText.empty()) g_RunnerLog->Output("HttpError:%s\n", request->m_errorText.c_str());
    // Headers go into the map here, on the main thread that owns the maps.
    if (!request->m_rawHeaders.empty()) request->ReadHeaders(request->m_rawHeaders.data());
    request->m_status.store(ASYNC_STATUS_COMPLETE, std::memory_order_release);
    pool.running[at] = pool.running[pool.runningCount - 1];
    pool.running[pool.runningCount - 1] = HttpPoolState::Running{};
    --pool.runningCount;
  }
  // Every free thread takes a waiting request, also one freed by a thread that could not start.
  while (!pool.waiting.empty() && pool.runningCount < kHttpMaxThreads) Http_StartQueued();
}

void Http_Shutdown() {
  HttpPoolState& pool = Pool();
  for (int32_t at = 0; at < pool.runningCount; ++at) pool.running[at].request->m_transfer.Abort();
  // Each thread ends its aborted request at once, then itself.
  for (const auto& worker : pool.workers) worker->Quit();
  for (int32_t at = 0; at < pool.runningCount; ++at) pool.running[at] = HttpPoolState::Running{};
  pool.workers.clear();
  pool.idle.clear();
  pool.runningCount = 0;
  pool.waiting.clear();
}

int32_t Http_RunningCount() { return Pool().runningCount; }
