#include "Files/Networking/HttpThreads.h"

#include <deque>
#include <memory>
#include <utility>

#include "Files/Code/Console.h"
#include "Files/Networking/Http.h"
#include "Files/Support/Thread.h"

namespace {

struct RunningEntry {
  std::unique_ptr<CThread> thread;
  HTTP_REQ_CONTEXT_WIN32* request = nullptr;
};

struct WaitingEntry {
  HTTP_REQ_CONTEXT_WIN32* request;
  HttpVerb verb;
};

RunningEntry g_running[kHttpMaxThreads];
int32_t g_runningCount = 0;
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

template <HttpVerb kVerb>
int RequestThread(CThread* thread) {
  static_cast<HTTP_REQ_CONTEXT_WIN32*>(thread->GetUserData())->Run(kVerb);
  return 0;
}

CThread::Function RoutineOf(HttpVerb verb) {
  switch (verb) {
    case HttpVerb::Get:
      return &RequestThread<HttpVerb::Get>;
    case HttpVerb::Post:
      return &RequestThread<HttpVerb::Post>;
    case HttpVerb::Request:
      return &RequestThread<HttpVerb::Request>;
  }
  return &RequestThread<HttpVerb::Get>;
}

// Removes a request whose thread could not start: it never raises an event.
void RemoveRequest(HTTP_REQ_CONTEXT_WIN32* request) {
  Async_RemoveRequest(request);
  if (request->m_cleanUp) request->m_cleanUp(request);
  delete request;
}

bool Launch(HTTP_REQ_CONTEXT_WIN32* request, HttpVerb verb) {
  auto thread = std::make_unique<CThread>();
  if (!thread->Start(RoutineOf(verb), request, 1)) {
    g_RunnerLog->Output("Create Http Thread: error %u\n", thread->GetLastError());
    RemoveRequest(request);
    return true;
  }
  g_running[g_runningCount].thread = std::move(thread);
  g_running[g_runningCount].request = request;
  ++g_runningCount;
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
    if (!request->m_ended.load(std::memory_order_acquire)) continue;
    // The ended flag is the thread's last act: the join returns at once.
    g_running[at].thread->WaitForExit();
    if (!request->m_errorText.empty()) g_RunnerLog->Output("HttpError:%s\n", request->m_errorText.c_str());
    // Headers go into the map here, on the main thread that owns the maps.
    if (!request->m_rawHeaders.empty()) request->ReadHeaders(request->m_rawHeaders.data());
    request->m_status.store(ASYNC_STATUS_COMPLETE, std::memory_order_release);
    g_running[at] = std::move(g_running[g_runningCount - 1]);
    g_running[g_runningCount - 1] = RunningEntry{};
    --g_runningCount;
  }
  // Every free thread takes a waiting request, also one freed by a thread that could not start.
  while (!g_waiting.empty() && g_runningCount < kHttpMaxThreads) Http_StartQueued();
}

void Http_Shutdown() {
  for (int32_t at = 0; at < g_runningCount; ++at) g_running[at].request->m_transfer.Abort();
  for (int32_t at = 0; at < g_runningCount; ++at) {
    g_running[at].thread->WaitForExit();
    g_running[at] = RunningEntry{};
  }
  g_runningCount = 0;
  g_waiting.clear();
}

int32_t Http_RunningCount() { return g_runningCount; }
