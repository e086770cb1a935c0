// The asynchronous request list and its pass: delivery order, events queued during the pass,
// async_load and the map's end, progress events, the per-step function, requests that are not
// active, the request record, header parsing, buffers handed to queued events, and the end of a
// run.
#include "Files/IO/AsyncQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Crc32.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresMap.h"

namespace {

// One performed event: its number, async_load during it and the map's "tag" value (real).
struct Performed {
  // The map index is kept only as a number. The pass destroys the map after its event, so the tag
  // has to be read while the event runs.
  int32_t eventNumber;
  int32_t map;
  double tag;
};

// The pair of a string key, or null.
const DsMapPair* PairOf(int32_t map, const char* name) {
  // A dead index gives null here, so callers can't tell a missing map from a missing key.
  CDS_Map* const object = DsMap_Get(map);
  if (!object) return nullptr;
  ScriptValue key = {};
  ScriptValue_InitString(&key, name);
  const DsMapPair* const pair = object->Find(key);
  // The key is needed only for the search. The returned pair belongs to the map and must not be
  // used once the map is gone.
  ScriptValue_FreeToUndefined(&key);
  return pair;
}

// -1 stands for a missing map or tag, so tests should tag their maps with other values.
double TagOf(int32_t map) {
  const DsMapPair* const pair = PairOf(map, "tag");
  return pair ? pair->value.real : -1;
}

// Each way of failing gives its own text, so a failed comparison shows which step went wrong. The
// map is tested first because PairOf returns null in both cases.
std::string TextOf(int32_t map, const char* name) {
  if (!DsMap_Get(map)) return "<no map>";
  const DsMapPair* const pair = PairOf(map, name);
  if (!pair) return "<missing>";
  const char* text = ScriptValue_GetStringText(&pair->value);
  return text ? text : "<not text>";
}

// Makes a map with one pair. The null text leaves the value a number, which is how TagOf reads it.
int32_t TaggedMap(double tag) {
  const char* const noText = nullptr;
  return DsMap_CreateWithPairs(1, "tag", tag, noText);
}

// The request list is global and is emptied both before and after each test, so a test that stops
// early leaves nothing for the next one.
class AsyncQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    CRC32_InitTable();
    Async_ForgetRequests();
  }
  void TearDown() override {
    // Requests go first, while the buffers queued with events still exist.
    Async_ForgetRequests();
    Buffer_DeleteAll();
  }

  // Runs one pass, recording every performed event.
  void Pass() {
    // The event is recorded before onEvent runs, so its map and tag are kept even when the test's
    // handler destroys the map.
    Async_ProcessRequests([this](int32_t eventNumber) {
      const int32_t map = Async_LoadMap();
      performed.push_back({eventNumber, map, TagOf(map)});
      if (onEvent) onEvent(eventNumber);
    });
  }

  std::vector<Performed> performed;
  // Optional, and run only from Pass. Tests let it capture their locals by reference, so it must
  // not be called once the test body has ended.
  std::function<void(int32_t)> onEvent;
};

// Queued events keep their order, and queueing alone raises nothing. async_load names a map only
// while an event runs and is -1 before and after the pass.
TEST_F(AsyncQueueTest, QueuedEventsComeOutInTheirOrderInTheNextPassAndTheirMapsEnd) {
  const int32_t first = TaggedMap(1);
  const int32_t second = TaggedMap(2);
  Async_QueueEvent(first, ASYNC_EVENT_SYSTEM);
  Async_QueueEvent(second, ASYNC_EVENT_SAVE_LOAD);
  EXPECT_EQ(Async_PendingCount(), 2);
  EXPECT_EQ(Async_LoadMap(), -1);

  Pass();
  ASSERT_EQ(performed.size(), 2u);
  EXPECT_EQ(performed[0].eventNumber, ASYNC_EVENT_SYSTEM);
  EXPECT_EQ(performed[0].map, first) << "async_load names the event's map during the event";
  EXPECT_EQ(performed[0].tag, 1);
  EXPECT_EQ(performed[1].eventNumber, ASYNC_EVENT_SAVE_LOAD);
  EXPECT_EQ(performed[1].tag, 2);
  EXPECT_EQ(Async_LoadMap(), -1);
  EXPECT_EQ(DsMap_Get(first), nullptr) << "the pass destroys the map after the event";
  EXPECT_EQ(DsMap_Get(second), nullptr);
  EXPECT_EQ(Async_PendingCount(), 0);
}

TEST_F(AsyncQueueTest, AnEventQueuedDuringAnEventComesOutInTheSamePass) {
  Async_QueueEvent(TaggedMap(1), ASYNC_EVENT_DIALOG);
  onEvent = [](int32_t eventNumber) {
    // Only the first event queues another. Since new events are delivered in the same pass,
    // queueing one on every event would keep the pass from ending.
    if (eventNumber == ASYNC_EVENT_DIALOG) Async_QueueEvent(TaggedMap(2), ASYNC_EVENT_SYSTEM);
  };
  Pass();
  ASSERT_EQ(performed.size(), 2u);
  EXPECT_EQ(performed[1].eventNumber, ASYNC_EVENT_SYSTEM);
  EXPECT_EQ(performed[1].tag, 2);
}

// 60 is the lowest number that raises an event. One below it, the request is still used up and its
// map destroyed, so nothing leaks.
TEST_F(AsyncQueueTest, AnEventNumberBelowSixtyRaisesNothingButItsMapStillEnds) {
  const int32_t map = TaggedMap(1);
  Async_QueueEvent(map, 59);
  Pass();
  EXPECT_TRUE(performed.empty());
  EXPECT_EQ(DsMap_Get(map), nullptr);
  EXPECT_EQ(Async_PendingCount(), 0);
}

// The index alone can't show whose map is in the slot. The handler frees the event's map and a new
// one gets the same index, and the pass has to leave that one alone.
TEST_F(AsyncQueueTest, AMapDestroyedByTheEventIsNotDestroyedAgainInAnotherOwnersSlot) {
  const int32_t map = TaggedMap(1);
  Async_QueueEvent(map, ASYNC_EVENT_SYSTEM);
  int32_t replacement = -1;
  onEvent = [&](int32_t) {
    g_DsMapTable.Release(Async_LoadMap());
    replacement = TaggedMap(9);
  };
  Pass();
  ASSERT_EQ(replacement, map) << "the script's new map took the freed slot";
  EXPECT_NE(DsMap_Get(replacement), nullptr);
  // The pass has no claim on the new map, so the test must release it.
  g_DsMapTable.Release(replacement);
}

// A request whose producer drives its status by hand.
struct Probe {
  int perStepCalls = 0;
  int completions = 0;
  int cleanUps = 0;
  std::vector<int32_t> statusAtPerStep;
};

int32_t ProbeComplete(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap) {
  // The completion supplies both the event number, as its return value, and the map for that
  // event. Tagging the map with the request's id lets a test recognise it.
  ++static_cast<Probe*>(userData)->completions;
  *outMap = TaggedMap(request->m_id);
  return ASYNC_EVENT_HTTP;
}

// Only counts the call. The request itself belongs to the list, so neither this function nor the
// tests delete it.
void ProbeCleanUp(HTTP_REQ_CONTEXT* request) { ++static_cast<Probe*>(request->m_userData)->cleanUps; }

TEST_F(AsyncQueueTest, TheRequestRecordStartsAsItsProducerExpects) {
  Probe probe;
  // Constructing a request puts it on the list, which owns it from then on. The last argument
  // picks the end: false puts it at the head, true at the tail.
  auto* const empty = new HTTP_REQ_CONTEXT(nullptr, 0, ProbeComplete, ProbeCleanUp, &probe, false);
  auto* const sized = new HTTP_REQ_CONTEXT("http://example.invalid/a", 16, ProbeComplete, ProbeCleanUp, &probe, true);
  EXPECT_TRUE(empty->m_active);
  EXPECT_EQ(empty->m_status.load(), ASYNC_STATUS_NEW);
  EXPECT_EQ(empty->m_httpStatus, 200);
  EXPECT_EQ(empty->m_contentLength.load(), -1);
  EXPECT_EQ(empty->m_received.load(), 0);
  EXPECT_EQ(empty->m_data, nullptr);
  EXPECT_EQ(empty->m_url, nullptr);
  EXPECT_EQ(sized->m_id, empty->m_id + 1);
  // Ids taken by other services come from the same counter, between the requests'.
  const int32_t taken = Async_TakeRequestId();
  EXPECT_EQ(taken, sized->m_id + 1);
  EXPECT_EQ(Async_NextRequestId(), taken + 1);
  EXPECT_STREQ(sized->m_url, "http://example.invalid/a");
  ASSERT_NE(sized->m_data, nullptr);
  ASSERT_EQ(sized->m_dataSize, 16);
  // A sized data block starts out filled with 0xFF rather than zeros, so a producer can't count on
  // a terminating zero it did not write.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(sized->m_data[i], 0xFF) << i;
  EXPECT_NE(DsMap_Get(sized->m_headerMap), nullptr);
  EXPECT_EQ(Async_FindRequest(sized->m_id), sized);
  EXPECT_EQ(Async_FindRequest(-5), nullptr);

  // Neither is complete: the pass leaves both.
  Pass();
  // A new request is neither delivered nor removed, however many passes go by before its producer
  // sets a status.
  EXPECT_TRUE(performed.empty());
  EXPECT_EQ(Async_PendingCount(), 2);

  // Copied out first, because the request no longer exists after the list is emptied.
  const int32_t headerMap = sized->m_headerMap;
  Async_ForgetRequests();
  EXPECT_EQ(probe.cleanUps, 2) << "requests forgotten at the end of a run are cleaned up";
  EXPECT_EQ(probe.completions, 0) << "and never delivered";
  EXPECT_EQ(DsMap_Get(headerMap), nullptr);
}

// The status line has no name and value and adds no entry, so the four lines leave two pairs.
// Names are split from values at the first colon.
TEST_F(AsyncQueueTest, HeadersFillTheHeaderMap) {
  Probe probe;
  auto* const request = new HTTP_REQ_CONTEXT("u", 0, ProbeComplete, ProbeCleanUp, &probe, true);
  char headers[] = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Note: a: b\r\n\r\n";
  request->ReadHeaders(headers);
  // A null header block adds nothing and keeps what was read before.
  request->ReadHeaders(nullptr);
  CDS_Map* const map = DsMap_Get(request->m_headerMap);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Size(), 2);
  EXPECT_EQ(TextOf(request->m_headerMap, "Content-Type"), "text/html");
  EXPECT_EQ(TextOf(request->m_headerMap, "X-Note"), "a: b") << "the value keeps its inner colon";
}

// While the request is in progress, each pass raises an event with a map the pass builds itself,
// and the completion function is not called. Once complete, the request raises its own event and
// leaves the list.
TEST_F(AsyncQueueTest, ProgressEventsEveryStepThenOneCompletion) {
  Probe probe;
  auto* const request = new HTTP_REQ_CONTEXT("http://x/y", 0, ProbeComplete, ProbeCleanUp, &probe, true);
  request->m_perStep = [](HTTP_REQ_CONTEXT* r) {
    auto* const p = static_cast<Probe*>(r->m_userData);
    // Runs once per pass, including the one that completes the request: two progress passes and
    // one completion make three calls, the last seeing the complete status.
    ++p->perStepCalls;
    p->statusAtPerStep.push_back(r->m_status.load());
  };
  const int32_t id = request->m_id;
  request->m_contentLength = 100;
  request->m_received = 40;
  // Set after the two sizes, so they are in place once the request counts as in progress.
  request->m_status = ASYNC_STATUS_IN_PROGRESS;

  std::vector<std::string> progress;
  // The map is turned into text during the event, since it is gone when Pass returns. Numbers are
  // cut to integers, so 100.0 reads as contentLength=100.
  onEvent = [&](int32_t eventNumber) {
    const int32_t map = Async_LoadMap();
    CDS_Map* const object = DsMap_Get(map);
    ASSERT_NE(object, nullptr);
    std::string keys;
    object->ForEach([&](const DsMapPair& pair) {
      const char* key = ScriptValue_GetStringText(&pair.key);
      keys += std::string(key ? key : "?") + "=";
      const char* text = ScriptValue_GetStringText(&pair.value);
      keys += text ? text : std::to_string(int64_t(pair.value.real));
      keys += " ";
    });
    progress.push_back(keys);
  };
  Pass();
  Pass();
  ASSERT_EQ(performed.size(), 2u) << "one progress event each step";
  EXPECT_EQ(performed[0].eventNumber, ASYNC_EVENT_HTTP);
  EXPECT_EQ(DsMap_Get(performed[0].map), nullptr) << "the progress map ends with its event";
  // Searched for one at a time, so the order in which the map yields its pairs does not matter.
  for (const char* key : {"id=", "status=1", "url=http://x/y", "contentLength=100", "sizeDownloaded=40"}) {
    EXPECT_NE(progress[0].find(key), std::string::npos) << key << " in " << progress[0];
  }
  EXPECT_NE(progress[0].find("id=" + std::to_string(id)), std::string::npos);
  EXPECT_EQ(probe.completions, 0);

  request->m_status = ASYNC_STATUS_COMPLETE;
  Pass();
  // The completing pass adds one event, not a progress event as well: 2 + 1 = 3.
  ASSERT_EQ(performed.size(), 3u);
  EXPECT_EQ(performed[2].tag, id) << "the completion's own map";
  EXPECT_EQ(probe.completions, 1);
  EXPECT_EQ(probe.cleanUps, 1);
  EXPECT_EQ(probe.perStepCalls, 3);
  EXPECT_EQ(probe.statusAtPerStep.back(), ASYNC_STATUS_COMPLETE);
  EXPECT_EQ(Async_PendingCount(), 0);
}

// An inactive request is skipped entirely, even when complete: no per-step call and no delivery.
// It stays on the list without holding up the event behind it.
TEST_F(AsyncQueueTest, AnInactiveRequestIsPassedOver) {
  Probe probe;
  auto* const request = new HTTP_REQ_CONTEXT(nullptr, 0, ProbeComplete, ProbeCleanUp, &probe, true);
  request->m_perStep = [](HTTP_REQ_CONTEXT* r) { ++static_cast<Probe*>(r->m_userData)->perStepCalls; };
  request->m_status = ASYNC_STATUS_COMPLETE;
  request->m_active = false;
  Async_QueueEvent(TaggedMap(5), ASYNC_EVENT_SYSTEM);
  Pass();
  ASSERT_EQ(performed.size(), 1u);
  EXPECT_EQ(performed[0].tag, 5);
  EXPECT_EQ(probe.perStepCalls, 0);
  EXPECT_EQ(Async_PendingCount(), 1);

  // Nothing was lost while it was inactive, and the next pass delivers the completion.
  request->m_active = true;
  Pass();
  EXPECT_EQ(probe.completions, 1);
}

// The event was queued first, but the request is added at the head and so is delivered before it.
TEST_F(AsyncQueueTest, RequestsAtTheHeadComeOutBeforeOlderOnesAtTheTail) {
  Async_QueueEvent(TaggedMap(1), ASYNC_EVENT_SYSTEM);
  Probe probe;
  auto* const head = new HTTP_REQ_CONTEXT(nullptr, 0, ProbeComplete, ProbeCleanUp, &probe, false);
  head->m_status = ASYNC_STATUS_COMPLETE;
  Pass();
  ASSERT_EQ(performed.size(), 2u);
  EXPECT_EQ(performed[0].eventNumber, ASYNC_EVENT_HTTP);
  EXPECT_EQ(performed[1].tag, 1);
}

// The event takes charge of the buffer it was given. As the index can be freed and reused before
// delivery, the pass has to tell the original buffer from a later one.
TEST_F(AsyncQueueTest, AQueuedEventDeletesItsBufferUnlessTheIndexWentToAnotherBuffer) {
  const int32_t given = Buffer_Create(8, 0, 1);
  Async_QueueEventWithBuffer(TaggedMap(1), given, ASYNC_EVENT_AUDIO_RECORDING);
  Pass();
  EXPECT_EQ(Buffer_Get(given), nullptr) << "the event's buffer goes after the event";

  const int32_t first = Buffer_Create(8, 0, 1);
  Async_QueueEventWithBuffer(TaggedMap(2), first, ASYNC_EVENT_AUDIO_RECORDING);
  Buffer_Delete(first);
  const int32_t other = Buffer_Create(8, 0, 1);
  // This has to hold for the last check to mean anything, so the test stops here if the index was
  // not reused.
  ASSERT_EQ(other, first) << "the freed index is handed out again";
  Pass();
  EXPECT_NE(Buffer_Get(other), nullptr) << "a buffer that only took the index is left alone";
}

// Emptying the list frees the maps of waiting events too, although no event is raised for them.
TEST_F(AsyncQueueTest, AQueuedEventThatIsNeverDeliveredFreesItsMap) {
  const int32_t map = TaggedMap(1);
  Async_QueueEvent(map, ASYNC_EVENT_SYSTEM);
  Async_ForgetRequests();
  EXPECT_EQ(DsMap_Get(map), nullptr);
}

// Moves the map in the slot out and hands it back through a new allocation: the slot's next
// tenant sits at the old tenant's address, as it does whenever the allocator reuses the block.
int32_t RehouseAtTheSameAddress(int32_t map) {
  CDS_Map* const object = g_DsMapTable.slots[map];
  // Emptying the slot without destroying the map makes it free, so the allocation below can hand
  // out the same index. Index and address then both match the old tenant, and only something that
  // changes with the allocation can tell the two apart.
  g_DsMapTable.slots[map] = nullptr;
  const int32_t index = g_DsMapTable.Allocate();
  g_DsMapTable.slots[index] = object;
  return index;
}

// Comparing the map's address as well as its index would not be enough here, since both are the
// same for the new map.
TEST_F(AsyncQueueTest, ANewMapAtTheFreedMapsAddressSurvivesTheEvent) {
  const int32_t map = TaggedMap(1);
  Async_QueueEvent(map, ASYNC_EVENT_SYSTEM);
  int32_t replacement = -1;
  onEvent = [&](int32_t) { replacement = RehouseAtTheSameAddress(Async_LoadMap()); };
  Pass();
  ASSERT_EQ(replacement, map);
  EXPECT_NE(DsMap_Get(replacement), nullptr) << "the script's map is not the event's";
  g_DsMapTable.Release(replacement);
}

TEST_F(AsyncQueueTest, AProgressMapReplacedAtTheSameAddressSurvivesTheEvent) {
  Probe probe;
  auto* const request = new HTTP_REQ_CONTEXT("http://x/y", 0, ProbeComplete, ProbeCleanUp, &probe, true);
  request->m_status = ASYNC_STATUS_IN_PROGRESS;
  int32_t replacement = -1;
  onEvent = [&](int32_t) { replacement = RehouseAtTheSameAddress(Async_LoadMap()); };
  Pass();
  // The request is still in progress after the pass, so it is dropped by hand. That clean-up must
  // not touch the replacement either.
  Async_ForgetRequests();
  // The pass makes the progress map itself, so its index is not known beforehand. This only
  // confirms that the event ran and the replacement was made.
  ASSERT_GE(replacement, 0);
  EXPECT_NE(DsMap_Get(replacement), nullptr);
  g_DsMapTable.Release(replacement);
}

TEST_F(AsyncQueueTest, AHeaderMapReplacedAtTheSameAddressOutlivesTheRequest) {
  Probe probe;
  auto* const request = new HTTP_REQ_CONTEXT("u", 0, ProbeComplete, ProbeCleanUp, &probe, true);
  // The request still stores this index, which now names a map it did not make.
  const int32_t replacement = RehouseAtTheSameAddress(request->m_headerMap);
  ASSERT_EQ(replacement, request->m_headerMap);
  Async_ForgetRequests();
  EXPECT_NE(DsMap_Get(replacement), nullptr) << "the request destroys only the header map it made";
  g_DsMapTable.Release(replacement);
}

}  // namespace
