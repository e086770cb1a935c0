#pragma once
// The pool of HTTP request threads: at most eight requests run at once, each on a thread of the
// pool, which runs one request after another until the end of the run; the others wait in their
// order. Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "host/http/HttpTransfer.h"

class HTTP_REQ_CONTEXT_WIN32;

// The most requests that run at once.
constexpr int32_t kHttpMaxThreads = 8;

// One thread of the pool (HttpThreads.cpp); deleting it waits for its thread to end.
struct HttpWorker;
struct HttpWorkerDelete {
  void operator()(HttpWorker* worker) const;
};

// The pool, kept in the networking module's state record (Network.h): the requests running on a
// thread, every thread made in this run and those of them running no request, and the requests
// waiting, oldest first (only HTTP requests wait here: dialogs and queued events never do).
struct HttpPoolState {
  struct Running {
    HttpWorker* worker = nullptr;
    HTTP_REQ_CONTEXT_WIN32* request = nullptr;
  };
  struct Waiting {
    HTTP_REQ_CONTEXT_WIN32* request;
    HttpVerb verb;
  };
  Running running[kHttpMaxThreads];
  int32_t runningCount = 0;
  std::vector<std::unique_ptr<HttpWorker, HttpWorkerDelete>> workers;
  std::vector<HttpWorker*> idle;
  std::deque<Waiting> waiting;
};

// Hands the request to an idle thread or a new one, or, with eight running, sets its waiting
// status and queues it (false). A thread that cannot be made logs "Create Http Thread: ...", and
// the request is unlinked and deleted without an event (true).
bool Http_StartThread(HTTP_REQ_CONTEXT_WIN32* request, HttpVerb verb);
// Once a step, from the asynchronous pass: every request whose thread has ended its work frees
// the thread, logs "HttpError:%s\n" when it carries an error, gets its header map filled and is
// marked complete; a freed thread starts the oldest waiting request.
void Http_ReapThreads();
// The oldest waiting request gets a thread (status 1).
void Http_StartQueued();
// End of a run: every running transfer is aborted and every thread of the pool joined; the
// waiting requests are forgotten by the pool (the asynchronous list deletes them). No request
// thread outlives it.
void Http_Shutdown();
// Requests running on threads now.
int32_t Http_RunningCount();
