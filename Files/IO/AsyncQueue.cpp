/*
 * Keeps a linked list of asynchronous requests and turns their state into script events. A request
 * links itself when constructed; Async_ProcessRequests then walks the list, raises progress events
 * for running requests, and unlinks, delivers and deletes finished ones. While an event runs,
 * g_asyncLoad names the map with its data, and that map is destroyed afterwards. Ready-made events
 * enter the same list through the Async_QueueEvent functions. Status and byte counts are atomics,
 * while the links are guarded by ListLock.
 */
#include "Files/IO/AsyncQueue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresMap.h"
#include "Files/Support/Mutex.h"
#include "Platform/MemoryManager.h"

namespace {

// Worker threads link requests while the main thread walks and unlinks them, so every read or
// write of the links goes through this lock. It is never held while a callback runs.
CMutex& ListLock() {
  // Built on first use, so a request made during static initialisation already finds a working
  // lock.
  static CMutex lock("AsyncListMutex");
  return lock;
}
// Head and tail are null together, when the list is empty; Link and Unlink keep it so.
HTTP_REQ_CONTEXT* g_head = nullptr;
HTTP_REQ_CONTEXT* g_tail = nullptr;
std::atomic<int32_t> g_nextRequestId{0};
int32_t g_asyncLoad = -1;

// A tail request on an empty list takes the front path, which sets both ends. Front requests stand
// newest first.
void Link(HTTP_REQ_CONTEXT* request, bool atTail) {
  CMutexLock lock(ListLock());
  if (atTail && g_tail) {
    g_tail->m_next = request;
    g_tail = request;
    return;
  }
  request->m_next = g_head;
  g_head = request;
  if (!g_tail) g_tail = request;
}

// Only takes the request out of the list and frees nothing; a request that is not linked is left
// as it is.
void Unlink(HTTP_REQ_CONTEXT* request) {
  CMutexLock lock(ListLock());
  HTTP_REQ_CONTEXT* previous = nullptr;
  for (HTTP_REQ_CONTEXT* at = g_head; at; previous = at, at = at->m_next) {
    if (at != request) continue;
    (previous ? previous->m_next : g_head) = at->m_next;
    if (g_tail == at) g_tail = previous;
    at->m_next = nullptr;
    return;
  }
}

HTTP_REQ_CONTEXT* Head() {
  CMutexLock lock(ListLock());
  return g_head;
}

HTTP_REQ_CONTEXT* Next(const HTTP_REQ_CONTEXT* request) {
  CMutexLock lock(ListLock());
  return request->m_next;
}

// Destroys the map of a finished event, unless a script destroyed it during the event and the
// slot has been handed to another map since (which may sit at the freed map's address).
void DestroyEventMap(int32_t map, uint32_t generation) {
  if (!g_DsMapTable.Holds(map, generation)) return;
  g_DsMapTable.Release(map);
}

void PerformWithMap(const AsyncEventPerformer& perform, int32_t eventNumber, int32_t map) {
  g_asyncLoad = map;
  if (perform) perform(eventNumber);
  g_asyncLoad = -1;
}

void RaiseProgress(HTTP_REQ_CONTEXT* request, const AsyncEventPerformer& perform) {
  const char* const noText = nullptr;
  // Each of the five pairs is a name, a number and a text; only the url carries text.
  const int32_t map = DsMap_CreateWithPairs(5, "id", double(request->m_id), noText, "status", 1.0, noText, "url", 0.0,
                                            request->m_url ? request->m_url : "", "contentLength",
                                            double(request->m_contentLength.load()), noText, "sizeDownloaded",
                                            double(request->m_received.load()), noText);
  // Noted before the event runs, because afterwards the slot may already belong to another map.
  const uint32_t generation = g_DsMapTable.Generation(map);
  PerformWithMap(perform, ASYNC_EVENT_HTTP, map);
  DestroyEventMap(map, generation);
}

// The completion callback chooses the event and hands over the map. A number below
// kAsyncFirstEvent raises no event, but the map is still destroyed.
void Deliver(HTTP_REQ_CONTEXT* request, const AsyncEventPerformer& perform) {
  g_asyncLoad = -1;
  int32_t map = -1;
  const int32_t eventNumber = request->m_onComplete ? request->m_onComplete(request, request->m_userData, &map) : 0;
  const uint32_t generation = g_DsMapTable.Generation(map);
  if (eventNumber >= kAsyncFirstEvent) PerformWithMap(perform, eventNumber, map);
  DestroyEventMap(map, generation);
  g_asyncLoad = -1;
  // Clean-up comes after the event, so a buffer attached to the request lives through it, and
  // before the delete, because it still reads the request.
  if (request->m_cleanUp) request->m_cleanUp(request);
  delete request;
}

}  // namespace

// ---- Requests ----

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, OnComplete onComplete, CleanUp cleanUp,
                                   void* userData, bool atTail, bool withHeaderMap)
    : m_onComplete(onComplete), m_cleanUp(cleanUp), m_userData(userData) {
  m_url = VM_StrDup(url);
  m_id = g_nextRequestId.fetch_add(1);
  if (dataSize > 0) {
    m_data = static_cast<uint8_t*>(MEM_ALLOC(dataSize));
    // m_dataSize is set only when the allocation succeeds, so it does not promise bytes that are
    // not there.
    if (m_data) {
      memset(m_data, 0xFF, static_cast<size_t>(dataSize));
      m_dataSize = dataSize;
    }
  }
  if (withHeaderMap) {
    m_headerMap = DsMap_Create();
    m_headerMapObject = g_DsMapTable.Get(m_headerMap);
    m_headerMapGeneration = g_DsMapTable.Generation(m_headerMap);
  }
  // Linked last: from here on the main thread can reach the request, so its fields must be filled
  // by now.
  Link(this, atTail);
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  MEM_FREE(m_data);
  MEM_FREE(m_url);
  if (m_headerMapObject && g_DsMapTable.Holds(m_headerMap, m_headerMapGeneration)) g_DsMapTable.Release(m_headerMap);
  m_headerMap = -1;
}

// Cuts the text in place, so it must be writable and zero-terminated. "A: b" and "C: d" on two
// lines add A with b and C with d.
void HTTP_REQ_CONTEXT::ReadHeaders(char* text) {
  // A script may have destroyed the map meanwhile, and its slot may hold another map now.
  if (!text || !m_headerMapObject || !g_DsMapTable.Holds(m_headerMap, m_headerMapGeneration)) return;
  char* at = text;
  while (*at) {
    while (*at == '\r' || *at == '\n') ++at;
    if (!*at) break;
    char* const line = at;
    while (*at && *at != '\r' && *at != '\n') ++at;
    // Steps past the new terminator so that the scan goes on; at the end of the text it stays on
    // the zero and the loop stops.
    if (*at) *at++ = '\0';
    char* const separator = strstr(line, ": ");
    // Lines without ": " are skipped, such as the status line. Only the first one splits, so a
    // value may contain more.
    if (!separator) continue;
    *separator = '\0';
    m_headerMapObject->AddNamed(line, 0.0, separator + 2);
  }
}

// ---- Queued events ----

namespace {
// On Linux the main thread's id equals the process id.
bool OnMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

HTTP_REQ_CONTEXT* QueueRecord(AsyncQueuedEvent* record) {
  // Every request takes a header map, but the container tables belong to the main thread: an
  // event queued by a worker goes without (it never carries headers).
  auto* const request =
      new HTTP_REQ_CONTEXT(nullptr, 0, Async_ReturnMapAndEvent, Async_FreeQueuedEvent, record, true, OnMainThread());
  // The release store pairs with the acquire load in the pass: whoever reads COMPLETE also sees
  // what was written before it.
  request->m_status.store(ASYNC_STATUS_COMPLETE, std::memory_order_release);
  return request;
}
}  // namespace

HTTP_REQ_CONTEXT* Async_QueueEvent(int32_t map, int32_t eventNumber) {
  return QueueRecord(new AsyncQueuedEvent{map, eventNumber, -1, 0});
}

HTTP_REQ_CONTEXT* Async_QueueEventWithBuffer(int32_t map, int32_t buffer, int32_t eventNumber) {
  // Serial 0 means there is no such buffer, and the record then holds -1. Otherwise the serial
  // lets clean-up leave alone a different buffer that has since taken the index.
  const uint64_t serial = buffer >= 0 ? Buffer_GetSerial(buffer) : 0;
  return QueueRecord(new AsyncQueuedEvent{map, eventNumber, serial != 0 ? buffer : -1, serial});
}

int32_t Async_ReturnMapAndEvent(HTTP_REQ_CONTEXT* request, void* record, int32_t* outMap) {
  auto* const queued = static_cast<AsyncQueuedEvent*>(record);
  if (!queued) return 0;
  if (outMap) *outMap = queued->map;
  queued->map = -1;  // the pass owns it now
  return queued->eventNumber;
}

void Async_FreeQueuedEvent(HTTP_REQ_CONTEXT* request) {
  auto* const queued = static_cast<AsyncQueuedEvent*>(request->m_userData);
  if (!queued) return;
  // The map is still here only when the request was dropped undelivered, as Async_ForgetRequests
  // does.
  if (queued->map >= 0) g_DsMapTable.Release(queued->map);
  if (queued->buffer >= 0 && Buffer_GetSerial(queued->buffer) == queued->bufferSerial) Buffer_Delete(queued->buffer);
  delete queued;
  request->m_userData = nullptr;
}

// ---- The pass ----

void Async_ProcessRequests(const AsyncEventPerformer& perform) {
  HTTP_REQ_CONTEXT* request = Head();
  while (request) {
    if (request->m_active) {
      if (request->m_perStep) request->m_perStep(request);
      const int32_t status = request->m_status.load(std::memory_order_acquire);
      if (status == ASYNC_STATUS_IN_PROGRESS && request->m_onComplete) {
        RaiseProgress(request, perform);
      } else if (status == ASYNC_STATUS_COMPLETE) {
        // Unlinked before its callbacks run, so a search or a nested pass started from the event
        // cannot find it again.
        Unlink(request);
        Deliver(request, perform);
        // Callbacks may have removed other requests, so no saved pointer is trusted and the walk
        // starts over. Running requests ahead of this one are therefore stepped again in the same
        // pass.
        request = Head();
        continue;
      }
    }
    // Read after the callbacks, so requests appended by them are still reached in this pass.
    request = Next(request);
  }
}

int32_t Async_LoadMap() { return g_asyncLoad; }

// Neither cleans up nor deletes: the request is the caller's to dispose of.
void Async_RemoveRequest(HTTP_REQ_CONTEXT* request) { Unlink(request); }
// Returns the previous map so that the caller can put it back.
int32_t Async_SetLoadMap(int32_t map) {
  const int32_t previous = g_asyncLoad;
  g_asyncLoad = map;
  return previous;
}

HTTP_REQ_CONTEXT* Async_FindRequest(int32_t id) {
  CMutexLock lock(ListLock());
  for (HTTP_REQ_CONTEXT* at = g_head; at; at = at->m_next) {
    if (at->m_id == id) return at;
  }
  return nullptr;
}

// Only peeks, so two calls may return the same id; Async_TakeRequestId uses one up.
int32_t Async_NextRequestId() { return g_nextRequestId.load(); }
int32_t Async_TakeRequestId() { return g_nextRequestId.fetch_add(1); }

int32_t Async_PendingCount() {
  CMutexLock lock(ListLock());
  int32_t count = 0;
  for (const HTTP_REQ_CONTEXT* at = g_head; at; at = at->m_next) ++count;
  return count;
}

// Drops requests without calling their completion callbacks, so no events are raised. The list is
// detached under the lock and freed outside it, because the clean-up callbacks must not run while
// it is held.
void Async_ForgetRequests() {
  HTTP_REQ_CONTEXT* request = nullptr;
  {
    CMutexLock lock(ListLock());
    request = g_head;
    g_head = g_tail = nullptr;
  }
  while (request) {
    HTTP_REQ_CONTEXT* const next = request->m_next;
    request->m_next = nullptr;
    if (request->m_cleanUp) request->m_cleanUp(request);
    delete request;
    request = next;
  }
}
