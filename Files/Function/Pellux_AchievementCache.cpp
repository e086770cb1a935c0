/*
 * Keeps a persistent first-in, first-out queue of posts and feeds it to a service one at a time.
 * Additions and removals rewrite the whole save file, so the disk copy follows the list in memory.
 * The tick drives a small state machine: it posts the head, waits for the service's answer, then
 * removes the record or moves it to the back. The answer only changes the state; the queue work it
 * calls for happens on the next tick. Registration has to come before a service is set, because it
 * clears the service pointer.
 */
#include "Files/Function/Pellux_AchievementCache.h"

#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Mutex.h"
#include "Platform/MemoryManager.h"

namespace {

struct AchievementRecord {
  uint32_t kind;
  std::string name;
  uint32_t value;
};

// The post cycle of the tick.
enum AchievementState {
  ACHIEVEMENT_IDLE,
  ACHIEVEMENT_WAITING,
  ACHIEVEMENT_ACCEPTED,
  ACHIEVEMENT_FAILED,
  ACHIEVEMENT_PAUSING,
  ACHIEVEMENT_STATE_COUNT
};

std::list<AchievementRecord> g_queue;
// Meaningful only while g_hasCurrent is true. List iterators survive appends and splices, so
// records may be added while a post is in flight.
std::list<AchievementRecord>::iterator g_current;
bool g_hasCurrent = false;
// Set by every change of the queue, cleared by a write.
bool g_changed = false;
// While the file is read its records are already on disk: adding them writes nothing.
bool g_loading = false;
AchievementState g_state = ACHIEVEMENT_IDLE;
int g_pauseTicks = 0;
IAchievementService* g_service = nullptr;
std::unique_ptr<CMutex> g_lock;
std::string g_fileName;

// Functions that hold this lock call others that take it again, such as Add calling Write, so the
// mutex must allow re-entry by its owner.
CMutex& Lock() {
  if (!g_lock) g_lock = std::make_unique<CMutex>("comsachievementcache");
  return *g_lock;
}

void PutU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Each byte is widened to unsigned before shifting, so a top byte of 128 or more cannot overflow a
// signed int.
uint32_t GetU32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Unlinks the current record, rewrites the file and starts the pause before the next post.
void DropCurrent() {
  g_queue.erase(g_current);
  g_hasCurrent = false;
  g_changed = true;
  AchievementCache_Write();
}

}  // namespace

const char* AchievementCache_FileName() {
  if (g_fileName.empty()) g_fileName = std::string(kAchievementUserPrefix) + kAchievementCacheName;
  return g_fileName.c_str();
}

void AchievementCache_Register() {
  Lock().Init("comsachievementcache");
  // The queue must be empty here, or the load below would return without reading.
  g_queue.clear();
  g_hasCurrent = false;
  g_changed = false;
  g_state = ACHIEVEMENT_IDLE;
  g_pauseTicks = 0;
  AchievementCache_Load();
  g_service = nullptr;
}

void AchievementCache_Load() {
  if (!g_queue.empty()) return;
  int64_t size = 0;
  auto* data = static_cast<uint8_t*>(LoadSave_ReadSaveFile(AchievementCache_FileName(), &size));
  if (!data) return;
  g_loading = true;
  int64_t at = 0;
  while (at < size) {
    if (size - at < 4) break;
    const uint32_t kind = GetU32(data + at);
    const auto* name = reinterpret_cast<const char*>(data + at + 4);
    // The search for the terminator is bounded by the bytes left, so an unterminated name ends the
    // loop instead of reading past the buffer.
    const void* zero = memchr(name, 0, static_cast<size_t>(size - at - 4));
    if (!zero) break;
    const int64_t nameBytes = static_cast<const char*>(zero) - name;
    // For the name "ab" at offset 0, the value starts at 4 + 2 + 1 = 7 and the next record at 11.
    const int64_t valueAt = at + 4 + nameBytes + 1;
    if (size - valueAt < 4) break;
    AchievementCache_Add(kind, name, GetU32(data + valueAt));
    at = valueAt + 4;
  }
  g_loading = false;
  MEM_FREE(data);
}

bool AchievementCache_Add(uint32_t kind, const char* name, uint32_t value) {
  CMutexLock hold(Lock());
  // With 2048 records queued one more still fits, making 2049; the next is refused.
  if (static_cast<int>(g_queue.size()) > kAchievementQueueLimit) return false;
  g_queue.push_back(AchievementRecord{kind, name ? name : "", value});
  g_changed = true;
  if (!g_loading) AchievementCache_Write();
  return true;
}

void AchievementCache_Write() {
  CMutexLock hold(Lock());
  // An empty queue is still written when g_changed is set, which is why DropCurrent sets it before
  // calling here.
  if (g_queue.empty() && !g_changed) return;
  std::vector<uint8_t> bytes;
  for (const AchievementRecord& record : g_queue) {
    PutU32(&bytes, record.kind);
    bytes.insert(bytes.end(), record.name.begin(), record.name.end());
    bytes.push_back(0);
    PutU32(&bytes, record.value);
  }
  LoadSave_WriteSaveFileReporting("ACHIEVEMENTS", AchievementCache_FileName(), bytes.data(), int64_t(bytes.size()));
  g_changed = false;
}

void AchievementCache_Tick() {
  CMutexLock hold(Lock());
  if (!g_service || g_queue.empty()) return;
  switch (g_state) {
    case ACHIEVEMENT_IDLE: {
      g_current = g_queue.begin();
      g_hasCurrent = true;
      // Set before the post, so an answer given from inside the service call is not ignored or
      // overwritten.
      g_state = ACHIEVEMENT_WAITING;
      const AchievementRecord& record = *g_current;
      if (record.kind == kAchievementPostAchievement) {
        g_service->PostAchievement(record.name.c_str(), record.value);
      } else if (record.kind == kAchievementPostScore || record.kind == kAchievementPostScoreAlternate) {
        g_service->PostScore(record.name.c_str(), record.value);
      } else {
        DropCurrent();
        g_pauseTicks = kAchievementRetryTicks;
        g_state = ACHIEVEMENT_PAUSING;
      }
      break;
    }
    case ACHIEVEMENT_WAITING:
      break;
    case ACHIEVEMENT_ACCEPTED:
      DropCurrent();
      g_state = ACHIEVEMENT_IDLE;
      break;
    case ACHIEVEMENT_FAILED:
      // Relinks the node without copying it; a lone record simply stays where it is.
      g_queue.splice(g_queue.end(), g_queue, g_current);
      g_changed = true;
      AchievementCache_Write();
      g_hasCurrent = false;
      g_pauseTicks = kAchievementRetryTicks;
      g_state = ACHIEVEMENT_PAUSING;
      break;
    case ACHIEVEMENT_PAUSING:
      // Counts down only on ticks that have a service and a non-empty queue, since the early
      // return above freezes it otherwise.
      if (g_pauseTicks > 0) --g_pauseTicks;
      if (g_pauseTicks == 0) g_state = ACHIEVEMENT_IDLE;
      break;
    case ACHIEVEMENT_STATE_COUNT:
      break;
  }
}

void AchievementCache_SetService(IAchievementService* service) {
  CMutexLock hold(Lock());
  g_service = service;
}

bool AchievementCache_Available() { return g_service != nullptr; }

void AchievementCache_PostFinished(bool accepted) {
  CMutexLock hold(Lock());
  // An answer outside the waiting state, such as a second one for the same post, is ignored.
  if (g_state == ACHIEVEMENT_WAITING && g_hasCurrent) g_state = accepted ? ACHIEVEMENT_ACCEPTED : ACHIEVEMENT_FAILED;
}

int AchievementCache_Count() {
  CMutexLock hold(Lock());
  return static_cast<int>(g_queue.size());
}
