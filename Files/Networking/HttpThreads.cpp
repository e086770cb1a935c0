#include "Files/Networking/HttpThreads.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Networking/Http.h"
#include "Files/Support/Thread.h"

namespace {

// One request thread. It is made when a request finds no idle one and lives to the end of the
// run, running the requests handed to it one after another with the same libcurl handles:
// making a thread, a multi handle and an easy handle for each request cost more than a small
// request's exchange.
struct Worker {
  CThread thread;
  std::mutex lock;
  std::condition_variable wake;
  HTTP_REQ_CONTEXT_WIN32* request = nullptr;  // handed over, not yet taken; guarded by lock
  HttpVerb verb = HttpVerb::Get;              // guarded by lock
  bool quit = false;                          // guarded by lock

  ~Worker() { Quit(); }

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

struct RunningEntry {
  Worker* worker = nullptr;
  HTTP_REQ_CONTEXT_WIN32* request = nullptr;
};

struct WaitingEntry {
  HTTP_REQ_CONTEXT_WIN32* request;
  HttpVerb verb;
};

RunningEntry g_running[kHttpMaxThreads];
int32_t g_runningCount = 0;
// Every thread made in this run, and those of them running no request.
std::vector<std::unique_ptr<Worker>> g_workers;
std::vector<Worker*> g_idle;
// Oldest first. Only HTTP requests wait here: dialogs and queued events never do.
std::deque<WaitingEntry> g_waiting;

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
  Worker* worker = nullptr;
  if (!g_idle.empty()) {
    worker = g_idle.back();
    g_idle.pop_back();
  } else {
    auto made = std::make_unique<Worker>();
    if (!made->thread.Start(&WorkerThread, made.get(), 1)) {
      g_RunnerLog->Output("Create Http Thread: error %u\n", made->thread.GetLastError());
      RemoveRequest(request);
      return true;
    }
    worker = made.get();
    g_workers.push_back(std::move(made));
  }
  g_running[g_runningCount].worker = worker;
  g_running[g_runningCount].request = request;
  ++g_runningCount;
  worker->Hand(request, verb);
  return true;
}

}  // namespace

bool Http_StartThread(HTTP_REQ_CONTEXT_WIN32* request, HttpVerb verb) {
  if (g_runningCount >= kHttpMaxThreads) {
    request->m_status.store(WaitingStatus(verb), std::memory_order_release);
    g_waiting.push_back({request, verb});
    return false;
  }
  return Launch(request, verb);
}

void Http_StartQueued() {
  if (g_waiting.empty() || g_runningCount >= kHttpMaxThreads) return;
  const WaitingEntry next = g_waiting.front();
  g_waiting.pop_front();
  next.request->m_status.store(ASYNC_STATUS_NEW, std::memory_order_release);
  Launch(next.request, next.verb);
}

void Http_ReapThreads() {
  for (int32_t at = 0; at < g_runningCount; ++at) {
    HTTP_REQ_CONTEXT_WIN32* const request = g_running[at].request;
    // The ended flag is the request's last write by its thread, which then waits for the next.
    if (!request->m_ended.load(std::memory_order_acquire)) continue;
    g_idle.push_back(g_running[at].worker);
    if (!request->m_errorText.empty()) g_RunnerLog->Output("HttpError:%s\n", request->m_errorText.c_str());
    // Headers go into the map here, on the main thread that owns the maps.
    if (!request->m_rawHeaders.empty()) request->ReadHeaders(request->m_rawHeaders.data());
    request->m_status.store(ASYNC_STATUS_COMPLETE, std::memory_order_release);
    g_running[at] = g_running[g_runningCount - 1];
    g_running[g_runningCount - 1] = RunningEntry{};
    --g_runningCount;
  }
  // Every free thread takes a waiting request, also one freed by a thread that could not start.
  while (!g_waiting.empty() && g_runningCount < kHttpMaxThreads) Http_StartQueued();
}

void Http_Shutdown() {
  for (int32_t at = 0; at < g_runningCount; ++at) g_running[at].request->m_transfer.Abort();
  // Each thread ends its aborted request at once, then itself.
  for (const std::unique_ptr<Worker>& worker : g_workers) worker->Quit();
  for (int32_t at = 0; at < g_runningCount; ++at) g_running[at] = RunningEntry{};
  g_workers.clear();
  g_idle.clear();
  g_runningCount = 0;
  g_waiting.clear();
}

int32_t Http_RunningCount() { return g_runningCount; }
