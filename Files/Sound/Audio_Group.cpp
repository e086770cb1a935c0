/*
 * Takes audio groups through the cycle unloaded, loading, loaded, unloading. AudioGroup_LoadChunk
 * makes the records and AudioGroup_ListSounds fills their sound lists, which has to come before a
 * load because an empty group is refused. AudioGroup_StartLoad reads the file and binds the sounds
 * to its bytes, then PrepareGroup works through them on the group's thread. That thread never
 * changes the state; AudioGroup_Tick notices that it has ended, or that the last voice of an
 * unloading group is gone, and completes the change.
 */
#include "Files/Sound/Audio_Group.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Code/StartupList.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/SoundAsset.h"
#include "Files/Support/Thread.h"
#include "Platform/MemoryManager.h"

namespace {

// The values index kGroupStateNames, so a new state needs a name at the same place; Count lets the
// assertion below compare the two sizes.
enum class GroupState : int32_t { Unloaded = 0, Loading = 1, Loaded = 2, Unloading = 3, Count };
constexpr const char* kGroupStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
static_assert(std::size(kGroupStateNames) == static_cast<size_t>(GroupState::Count));

constexpr int32_t kAudioGroupLoadEvent = 72;
// Offset of the data table in a group file. The tag "AUDO" is at byte 8 and the chunk length at
// byte 12, so the table starts at 16.
constexpr uint32_t kGroupFileHeaderBytes = 16;

struct FileImageDeleter {
  void operator()(void* p) const { MemoryManager::Release(p); }
};

struct CAudioGroup {
  GroupState state = GroupState::Unloaded;
  int32_t index = 0;
  int32_t soundCount = 0;
  int32_t listed = 0;
  // Sounds finished so far; reset before the thread starts and then counted up by PrepareGroup.
  int32_t prepared = 0;
  int32_t progress = 0;  // guarded by the loading thread's stop mutex while it runs
  // The sounds' audioData points into this memory, so it has to stay until the group is unloaded.
  std::unique_ptr<uint8_t, FileImageDeleter> fileImage;
  std::string name;
  std::unique_ptr<CThread> thread;
  // Plain pointers into the asset table, which owns the sounds; the groups must be freed before
  // that table is.
  std::vector<CSoundAsset*> sounds;
};

struct AudioGroupState {
  std::vector<std::unique_ptr<CAudioGroup>> groups;
  // The assets the groups' sound lists point into, for the loading thread.
  const std::vector<std::unique_ptr<CSoundAsset>>* assets = nullptr;
};
AudioGroupState g_groups;

// The process start-up list's slot of the audio group records: the list starts empty; at exit a
// load still running is waited for and the records go.
[[maybe_unused]] const bool g_startupListed = Startup_Register(StartupSlot::AudioRecords, nullptr, AudioGroup_FreeAll);

CAudioGroup* Group(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_groups.groups.size()) ? g_groups.groups[index].get() : nullptr;
}

void SetState(CAudioGroup& group, GroupState state) {
  group.state = state;
  g_RunnerLog->Output("Audio group %d -> %s\n", group.index, kGroupStateNames[static_cast<int>(state)]);
}

// The loading thread: prepares the group's sounds one after another.
int PrepareGroup(CThread* thread) {
  CAudioGroup& group = *static_cast<CAudioGroup*>(thread->GetUserData());
  for (CSoundAsset* const sound : group.sounds) {
    sound->LoadWave(group.index, true);
    ++group.prepared;
    // Whole percent, rounded down: 1 of 3 sounds gives 33, 3 of 3 gives 100. The divisor is not
    // zero because AudioGroup_StartLoad refuses a group without sounds.
    const int32_t progress = group.prepared * 100 / group.soundCount;
    // Pairs with the lock in ReadProgress, which the main thread may call at the same moment.
    CMutex* const mutex = thread->GetStopMutex();
    if (mutex) mutex->Lock();
    group.progress = progress;
    if (mutex) mutex->Unlock();
  }
  return 0;
}

int32_t ReadProgress(CAudioGroup& group) {
  if (!group.thread) return 0;
  CMutex* const mutex = group.thread->GetStopMutex();
  if (mutex) mutex->Lock();
  const int32_t progress = group.progress;
  if (mutex) mutex->Unlock();
  return progress;
}

// The buffers and the pointers into the file image go first, the image last, so no sound is left
// pointing at released memory.
void FinishUnload(CAudioGroup& group) {
  for (CSoundAsset* const sound : group.sounds) {
    sound->FreeBuffer();
    sound->audioData = {};
  }
  group.fileImage.reset();
  if (group.state != GroupState::Unloaded) SetState(group, GroupState::Unloaded);
}

void FinishLoad(CAudioGroup& group) {
  // The thread has to be done with the sounds before the group counts as loaded, since from then
  // on they can be played.
  group.thread->WaitForExit();
  SetState(group, GroupState::Loaded);
  const int32_t map = DsMap_CreateWithPairs(2, "type", 0.0, "audiogroup_load", "group_id",
                                            static_cast<double>(group.index), static_cast<const char*>(nullptr));
  Async_QueueEvent(map, kAudioGroupLoadEvent);
}

}  // namespace

bool AudioGroup_LoadChunk(const CGameChunk& chunk) {
  g_RunnerLog->Output("AudioGroup_Load()\n");
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  AudioGroup_FreeAll();
  CRecordReader reader(chunk);
  for (uint32_t i = 0; i < count; ++i) {
    auto group = std::make_unique<CAudioGroup>();
    group->index = static_cast<int32_t>(i);
    // An entry with offset 0 still gets a record, with an empty name, so that a group's index
    // stays equal to its place in the list.
    const uint32_t at = chunk.ListEntry(i);
    const char* const name = at != 0 ? reader.TextAt(at) : nullptr;
    if (reader.Failed()) return false;
    group->name = name ? name : "";
    g_groups.groups.push_back(std::move(group));
  }
  return true;
}

int32_t AudioGroup_Count() { return static_cast<int32_t>(g_groups.groups.size()); }

void AudioGroup_ListSounds(const std::vector<std::unique_ptr<CSoundAsset>>& assets) {
  g_groups.assets = &assets;
  for (const std::unique_ptr<CAudioGroup>& group : g_groups.groups) {
    group->sounds.clear();
    for (const std::unique_ptr<CSoundAsset>& sound : assets) {
      if (sound && sound->audioGroup == group->index) group->sounds.push_back(sound.get());
    }
    group->soundCount = static_cast<int32_t>(group->sounds.size());
    group->listed = group->soundCount;
  }
}

// Refuses group 0, an unknown index, a group without sounds and any group not in the unloaded
// state. For index 2 the file is "audiogroup2.dat". True means the load has begun, not that it is
// finished.
bool AudioGroup_StartLoad(int32_t index) {
  CAudioGroup* const group = index > 0 ? Group(index) : nullptr;
  if (!group || group->soundCount == 0 || group->state != GroupState::Unloaded) return false;
  char name[128];
  std::snprintf(name, sizeof name, "audiogroup%d.dat", index);
  int64_t size = 0;
  std::unique_ptr<uint8_t, FileImageDeleter> image(static_cast<uint8_t*>(LoadSave_ReadBundleFile(name, &size)));
  if (!image) {
    g_RunnerLog->Output("Failed to load %s\n", name);
    return false;
  }
  uint32_t chunkLength = 0;
  // At least 20 bytes are needed: the 16 of the header and the 4 of the table's count. The size is
  // tested before anything is read from the image.
  if (size >= kGroupFileHeaderBytes + 4) std::memcpy(&chunkLength, image.get() + 12, 4);
  if (size < kGroupFileHeaderBytes + 4 || std::memcmp(image.get() + 8, "AUDO", 4) != 0 || chunkLength == 0) {
    g_RunnerLog->Output("Format error loading %s\n", name);
    return false;
  }
  group->fileImage = std::move(image);
  SetState(*group, GroupState::Loading);
  group->prepared = 0;
  group->progress = 0;
  // Binding is done here, before the thread starts, because the thread prepares what has been
  // bound. The region is the whole file, so the table's offsets count from the file's first byte.
  Audio_WAVs(group->fileImage.get(), 0, static_cast<uint64_t>(size), kGroupFileHeaderBytes, index);
  if (!group->thread) group->thread = std::make_unique<CThread>();
  // If the thread cannot start, the sounds are prepared right here and the call blocks meanwhile.
  // The group stays in the loading state until AudioGroup_Tick finishes it.
  if (!group->thread->Start(PrepareGroup, group, 1)) PrepareGroup(group->thread.get());
  return true;
}

bool AudioGroup_Unload(int32_t index) {
  CAudioGroup* const group = index > 0 ? Group(index) : nullptr;
  if (!group || group->state != GroupState::Loaded) return false;
  // Leaving the loaded state first makes new plays of the group's sounds fail, so no voice can
  // join while Audio_StopGroup winds down the others.
  SetState(*group, GroupState::Unloading);
  Audio_StopGroup(index);
  return true;
}

bool AudioGroup_IsLoaded(int32_t index) {
  if (index == 0) return true;
  const CAudioGroup* const group = Group(index);
  return group && group->state == GroupState::Loaded;
}

double AudioGroup_GetProgress(int32_t index) {
  if (index == 0) return 100.0;
  CAudioGroup* const group = Group(index);
  if (!group) return 0.0;
  if (group->state == GroupState::Loaded) return 100.0;
  if (group->state == GroupState::Loading) return ReadProgress(*group);
  return 0.0;
}

const char* AudioGroup_GetName(int32_t index) {
  const CAudioGroup* const group = Group(index);
  return group ? group->name.c_str() : "<undefined>";
}

void AudioGroup_Tick() {
  // Starts at 1 because group 0 has no load or unload of its own.
  for (size_t i = 1; i < g_groups.groups.size(); ++i) {
    CAudioGroup& group = *g_groups.groups[i];
    if (group.state == GroupState::Unloading && Audio_NoVoiceOfGroupPlaying(group.index)) {
      FinishUnload(group);
    } else if (group.state == GroupState::Loading && group.thread && !group.thread->IsRunning()) {
      FinishLoad(group);
    }
  }
}

void AudioGroup_WaitForLoads() {
  for (const std::unique_ptr<CAudioGroup>& group : g_groups.groups) {
    if (group->thread) group->thread->WaitForExit();
  }
}

void AudioGroup_FreeAll() {
  // PrepareGroup works on a reference to the record, so the threads have to end before the records
  // are deleted.
  AudioGroup_WaitForLoads();
  g_groups.groups.clear();
}
