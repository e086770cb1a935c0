#pragma once
// The achievement cache: achievement and score posts that the platform's achievement service has
// not confirmed yet wait in a queue that outlives the program, kept in the save area as
// "playerachievementcache.dat" (records {u32 kind, name and a 0 byte, u32 value}, little-endian,
// no header). A per-step tick hands the queue's head to the service, drops it once accepted and
// moves it to the back, after a pause, when it failed. This platform has no achievement service:
// unless one is set the tick does nothing and the queue holds only what the file held.
//
// Loading and the shutdown write run on the main thread; the tick and the service's answer take
// the lock "comsachievementcache".
#include <cstdint>

// Kinds of queued posts; others are dropped by the tick.
constexpr uint32_t kAchievementPostAchievement = 1;
constexpr uint32_t kAchievementPostScore = 2;
constexpr uint32_t kAchievementPostScoreAlternate = 3;
// A record is refused while the queue holds more than this many.
constexpr int kAchievementQueueLimit = 2048;
// Ticks between a failed post (or a dropped record) and the next post.
constexpr int kAchievementRetryTicks = 600;
// The file's name in the save area: the user prefix and the cache's own name.
constexpr const char* kAchievementUserPrefix = "player";
constexpr const char* kAchievementCacheName = "achievementcache.dat";

// A platform's achievement service. A post ends later with AchievementCache_PostFinished.
class IAchievementService {
 public:
  virtual ~IAchievementService() = default;
  virtual void PostAchievement(const char* name, uint32_t value) = 0;
  virtual void PostScore(const char* name, uint32_t value) = 0;
};

// The registrar's part (every run): makes the lock, empties the queue, reads the file and clears
// the availability flag (the service is forgotten).
void AchievementCache_Register();
// Reads the file into an empty queue (nothing when the queue holds records); a record cut off by
// the end of the file is dropped.
void AchievementCache_Load();
// Queues a post at the tail and writes the file; false when the queue is full.
bool AchievementCache_Add(uint32_t kind, const char* name, uint32_t value);
// Writes the queue to the file when it holds records, or an empty file when records left it since
// the last write (so an accepted post is not sent again on the next run); nothing otherwise.
// A failed write is logged with the file's name and the reason.
void AchievementCache_Write();
// One step of the post cycle; nothing unless a service is set and the queue holds records.
void AchievementCache_Tick();
// Sets the platform's service (null: none); availability follows it.
void AchievementCache_SetService(IAchievementService* service);
bool AchievementCache_Available();
// The service's answer to the post in flight: accepted or failed.
void AchievementCache_PostFinished(bool accepted);
// Queued records (tests and the platform built-ins).
int AchievementCache_Count();
// The file's name as the save area knows it: "playerachievementcache.dat".
const char* AchievementCache_FileName();
