#pragma once
// The one list of pending asynchronous requests: everything that finishes outside the normal flow
// of a step (downloads, dialogs, buffer saves and loads, audio and gamepad news) is a request in
// this list, and the asynchronous pass of every step delivers the complete ones to scripts as an
// "other" event of 60 or above with async_load naming a ds map that describes the result.
//
// Threads: requests are linked under the list's lock, so a worker thread may queue an event
// (Async_QueueEvent) while the main thread walks the list. A request's status, received count
// and content length are atomic: a request thread writes them while the main thread watches.
// Everything else - construction of other requests, the walk, delivery and deletion - belongs
// to the main thread, and so do the ds maps (make an event's map on the main thread).
#include <atomic>
#include <cstdint>
#include <functional>

class CDS_Map;

// Request statuses the asynchronous pass acts on; other values are a producer's own.
enum AsyncRequestStatus : int32_t {
  ASYNC_STATUS_NEW = 1,          // new, or started on a request thread
  ASYNC_STATUS_IN_PROGRESS = 3,  // headers in, body being read: a progress event every step
  ASYNC_STATUS_COMPLETE = 7,     // delivered and deleted by the next pass
  ASYNC_STATUS_WAIT_POST = 8,    // waiting for a free request thread
  ASYNC_STATUS_WAIT_GET = 9,
  ASYNC_STATUS_WAIT_REQUEST = 10,
};

// The asynchronous event numbers (subtypes of the "other" event).
enum AsyncEvent : int32_t {
  ASYNC_EVENT_IMAGE_LOADED = 60,
  ASYNC_EVENT_SOUND_LOADED = 61,
  ASYNC_EVENT_HTTP = 62,
  ASYNC_EVENT_DIALOG = 63,
  ASYNC_EVENT_CLOUD = 67,
  ASYNC_EVENT_NETWORKING = 68,
  ASYNC_EVENT_STEAM = 69,
  ASYNC_EVENT_SOCIAL = 70,
  ASYNC_EVENT_PUSH = 71,
  ASYNC_EVENT_SAVE_LOAD = 72,
  ASYNC_EVENT_AUDIO_RECORDING = 73,
  ASYNC_EVENT_AUDIO_PLAYBACK = 74,
  ASYNC_EVENT_SYSTEM = 75,
};
// An on-complete result below this raises no event (its map is still destroyed).
constexpr int32_t kAsyncFirstEvent = 60;

// One asynchronous request; producers use it as it is or derive from it. Deleted through its
// virtual destructor by the pass that delivers it.
class HTTP_REQ_CONTEXT {
 public:
  // Builds the event map of a complete request into *outMap and returns the event number.
  using OnComplete = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap);
  // Releases what the producer attached, after the event.
  using CleanUp = void (*)(HTTP_REQ_CONTEXT* request);
  // Called by the pass every step before it looks at the status.
  using PerStep = void (*)(HTTP_REQ_CONTEXT* request);

  // Active, status 1, http status 200, content length -1, the next request id; a copy of url
  // (null for none); dataSize > 0 gives a memory-manager block of that many 0xFF bytes; a new
  // empty header map unless withHeaderMap is false (the container tables are the main thread's:
  // events queued by workers go without). Linked at the tail when atTail is set and the list is
  // not empty, else at the head.
  HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, OnComplete onComplete, CleanUp cleanUp, void* userData,
                   bool atTail, bool withHeaderMap = true);
  // Frees the data and the url, and destroys the header map when its slot still holds the map
  // this request made. Does not unlink: the pass unlinks before it deletes.
  virtual ~HTTP_REQ_CONTEXT();
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  // Fills the header map from raw response headers, splitting text in place into lines at runs
  // of CR and LF; a line holding ": " adds (text before the first ": ", the rest) as strings;
  // other lines are skipped. Null does nothing, and so does a map a script has destroyed since.
  // Main thread only (the maps are its own).
  void ReadHeaders(char* text);

  HTTP_REQ_CONTEXT* m_next = nullptr;  // guarded by the list's lock
  bool m_active = true;
  std::atomic<int32_t> m_status{ASYNC_STATUS_NEW};
  OnComplete m_onComplete = nullptr;
  CleanUp m_cleanUp = nullptr;
  PerStep m_perStep = nullptr;
  void* m_userData = nullptr;
  char* m_url = nullptr;
  int32_t m_id = 0;
  int32_t m_httpStatus = 200;
  int32_t m_headerMap = -1;
  uint8_t* m_data = nullptr;
  int32_t m_dataSize = 0;
  std::atomic<int32_t> m_received{0};
  std::atomic<int32_t> m_contentLength{-1};

 private:
  CDS_Map* m_headerMapObject = nullptr;  // the map this request made, for the request thread
  uint32_t m_headerMapGeneration = 0;    // its slot's generation, to recognise it after a script ran
};

// The record behind Async_QueueEvent requests.
struct AsyncQueuedEvent {
  int32_t map;  // -1 once the pass has taken it
  int32_t eventNumber;
  int32_t buffer;         // -1 when none
  uint64_t bufferSerial;  // the buffer that was given, so a reused index is never deleted
};

// Queues a finished event: the next pass performs event eventNumber with async_load = map, then
// destroys the map. Linked at the tail with status 7. Any thread (the map must have been made
// on the main thread and is not touched by the caller afterwards).
HTTP_REQ_CONTEXT* Async_QueueEvent(int32_t map, int32_t eventNumber);
// The same, and the buffer of that index is deleted after the event (when it is still the one
// that was given). Main thread only: it reads the buffer table.
HTTP_REQ_CONTEXT* Async_QueueEventWithBuffer(int32_t map, int32_t buffer, int32_t eventNumber);
// The on-complete and clean-up functions of queued events. The map moves to the pass, so the
// clean-up destroys it only for an event that was never delivered.
int32_t Async_ReturnMapAndEvent(HTTP_REQ_CONTEXT* request, void* record, int32_t* outMap);
void Async_FreeQueuedEvent(HTTP_REQ_CONTEXT* request);

// Performs "other" event eventNumber on every instance whose object has it (the world's part of
// the pass); Async_LoadMap names the event's map meanwhile.
using AsyncEventPerformer = std::function<void(int32_t eventNumber)>;

// The asynchronous pass over the list (main thread, once per step, after the world's own
// polls): from the head, for each active request the per-step function runs first; status 3
// raises event 62 with a progress map {"id", "status" 1, "url", "contentLength",
// "sizeDownloaded"} that is destroyed after it; status 7 unlinks the request, takes its map and
// event number from on-complete, performs the event (60 or above) with async_load = the map,
// destroys the map, runs the clean-up, deletes the request and starts again at the head, so
// events queued meanwhile (at the tail) come out in the same pass.
void Async_ProcessRequests(const AsyncEventPerformer& perform);
// async_load: the map of the event being performed, -1 between events.
int32_t Async_LoadMap();
// Unlinks a request that will never be delivered; the caller deletes it (main thread).
void Async_RemoveRequest(HTTP_REQ_CONTEXT* request);
// Names the map of an event raised outside the pass (the networking events, which run at once
// inside the step's poll); returns the map it replaces, for the caller to put back.
int32_t Async_SetLoadMap(int32_t map);
// The request of that id in the list, or null (main thread).
HTTP_REQ_CONTEXT* Async_FindRequest(int32_t id);
// Requests in the list (main thread; for the pass's callers and tests).
int32_t Async_PendingCount();
// The id the next request will get (taken by none yet).
int32_t Async_NextRequestId();
// Takes the next id for an operation that is not an HTTP request (the Steam services), so their
// ids and the requests' never meet.
int32_t Async_TakeRequestId();
// End of a run: every request still in the list is unlinked, cleaned up and deleted without an
// event. Request threads must have ended first.
void Async_ForgetRequests();
