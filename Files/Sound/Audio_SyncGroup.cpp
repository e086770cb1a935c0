/*
 * Plays groups of Ogg sounds in step by decoding them against one shared frame clock and summing
 * them into blocks for a single OpenAL source. The main thread leaves requests in guarded fields,
 * and RunPass collects them at the start of its next period. A start opens the streams and queues
 * two mixed blocks; later passes refill each block the source has finished. Between the two sides
 * lie the group's mutex, an atomic copy of the clock and the kept message text. A group must be
 * created, given sounds and then started, and its thread has to end before its streams and buffers
 * are freed.
 */
#include "Files/Sound/Audio_SyncGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Timing.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_OggStream.h"
#include "Files/Sound/Audio_Worker.h"
#include "Files/Sound/Sound.h"
#include "Files/Support/Mutex.h"
#include "Files/Support/Thread.h"
#include "host/audio/openal/OpenAl.h"

namespace {

constexpr int kPeriodMs = 16;
// Counts 16-bit values over all the interleaved channels, not frames: a stereo block holds half as
// many frames as this.
constexpr int kMixSamples = kOggBlockBytes / 2;
constexpr size_t kGroupTableGrowth = 8;
// Below this gain a sound counts as silent, and MixBlock saves the cost of decoding it.
constexpr float kAudibleGain = 0.01f;
constexpr int32_t kMixLimit = 32767;

// One sound's place in a group. The main thread writes requestedSound, and the pass copies it to
// sound, so mixing can use sound without holding the mutex.
struct SyncChannel {
  COggStream stream;
  std::vector<int16_t> pcm = std::vector<int16_t>(kMixSamples);
  CSoundAsset* sound = nullptr;           // the thread's
  CSoundAsset* requestedSound = nullptr;  // guarded by the group's mutex
  bool requested = false;                 // guarded
  bool busy = false;                      // guarded
  int32_t blocksPlayed = 0;
  // The gain at which the last mixed block ended, which is where the next block's ramp starts.
  float syncGain = 1.0f;
  // Length in frames, used as the divisor that wraps the group clock, so StartPlaying keeps it at
  // 1 or more.
  int64_t totalSamples = INT64_MAX;
};

// A group is held by pointer and its thread keeps a reference to it, so it must stay at one
// address even when the table of groups grows.
struct SyncGroup {
  std::string message;  // guarded
  bool failed = false;  // guarded
  bool quit = false;    // guarded
  bool threadStarted = false;
  std::vector<std::unique_ptr<SyncChannel>> channels;
  int32_t capacity = 0;
  int32_t soundsAdded = 0;
  int32_t index = 0;
  // The copy of queuedPosition that the main thread may read without the mutex; QueueMixed updates
  // it after each block.
  std::atomic<int64_t> refillPosition{0};
  // The group clock: frames mixed and queued since the last start. Each stream's read position is
  // derived from it, which is what keeps the sounds aligned.
  int64_t queuedPosition = 0;
  int32_t underruns = 0;
  std::unique_ptr<CMutex> mutex;
  std::unique_ptr<CThread> thread;
  bool stopRequested = false, playRequested = false, pauseRequested = false, resumeRequested = false;  // guarded
  bool loop = false;
  // Records what was asked for, not the source's state: Start sets it, Stop clears it, and a pause
  // leaves it true.
  bool playing = false;  // guarded
  std::vector<int16_t> mix[2] = {std::vector<int16_t>(kMixSamples), std::vector<int16_t>(kMixSamples)};
  ALuint buffers[2] = {0, 0};
  ALuint source = 0;
  int currentMix = 0;
  // One more than the highest channel that had a sound at the last start; 0 after a stop, which
  // tells RunPass that a stopped source is meant to be stopped.
  int channelsInUse = 0;
  bool synchronous = false;
};

struct SyncGroupState {
  std::vector<std::unique_ptr<SyncGroup>> groups;
  int32_t debugGroup = -1;
};
SyncGroupState g_sync;

bool Off() { return g_RunOptions.audioOff || !Audio_InUse(); }

// Null for an index out of range as well as for a slot whose group was destroyed, so callers need
// one test only.
SyncGroup* Group(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_sync.groups.size()) ? g_sync.groups[index].get() : nullptr;
}

// A group that can take requests: valid, and its thread (or its synchronous pass) running.
SyncGroup* LiveGroup(int32_t index) {
  SyncGroup* const group = Group(index);
  return group && group->mutex && !group->channels.empty() ? group : nullptr;
}

void ClearBusy(SyncGroup& group, SyncChannel& channel) {
  const CMutexLock lock(*group.mutex);
  channel.busy = false;
}

// The flag is raised by the main thread when a sound is added or the group starts, and lowered by
// the pass when the sound ends. It takes the mutex, so it must not be called with the mutex held.
bool Busy(SyncGroup& group, SyncChannel& channel) {
  const CMutexLock lock(*group.mutex);
  return channel.busy;
}

// The first channel's stream sets the layout for the clock, the buffer size and the OpenAL format.
// The floor of 1 keeps the divisions by this value valid.
int FrameSamples(const SyncGroup& group) {
  const int channels = group.channels.empty() ? 1 : std::max(group.channels[0]->stream.Channels(), 1);
  return channels;
}

int64_t BlockFrames(const SyncGroup& group) { return kMixSamples / FrameSamples(group); }

// Decodes one block of the channel at the group position into its PCM; the samples decoded.
int DecodeChannel(SyncGroup& group, SyncChannel& channel) {
  // Each sound wraps at its own length while the clock runs on: at clock 100000 a sound of 44100
  // frames is read from frame 11800.
  const int64_t target = group.queuedPosition % std::max<int64_t>(channel.totalSamples, 1);
  // A stream that was decoded for the previous block is normally in place already. The seek serves
  // one that was skipped while silent or that has wrapped, and brings it back in step with the
  // others.
  if (channel.stream.PcmTell() != target) channel.stream.PcmSeek(target);
  char* const bytes = reinterpret_cast<char*>(channel.pcm.data());
  const int frameBytes = std::max(channel.stream.Channels(), 1) * 2;
  // Rounded down to whole frames, so that a block never ends between the channels of one frame; a
  // stereo frame takes 4 bytes.
  const int wanted = kOggBlockBytes / frameBytes * frameBytes;
  int filled = 0;
  bool rewoundEmpty = false;
  while (filled < wanted) {
    const long got = channel.stream.Read(bytes + filled, wanted - filled);
    // A decoder error ends the block early, but what was decoded before it is still returned and
    // mixed.
    if (got < 0) break;
    if (got > 0) {
      filled += static_cast<int>(got);
      rewoundEmpty = false;
      continue;
    }
    // At the end of the data a looping group rewinds and goes on filling the same block, so the
    // loop has no gap. A second empty read straight after a rewind means there is nothing to
    // decode, and without that test this would spin forever.
    if (!group.loop || rewoundEmpty || channel.stream.RawSeek(0) != 0) break;
    rewoundEmpty = true;
  }
  // Bytes to 16-bit samples, counted over all channels, as SyncGroup_MixLayer expects.
  return filled / 2;
}

void CloseEnded(SyncGroup& group, SyncChannel& channel) {
  channel.stream.Close();
  channel.blocksPlayed = 0;
  ClearBusy(group, channel);
}

// Adds the layers to what mix already holds, so the caller clears it first.
void MixBlock(SyncGroup& group, int16_t* mix) {
  for (int c = 0; c < group.channelsInUse; ++c) {
    SyncChannel& channel = *group.channels[c];
    if (!channel.sound || !channel.stream.IsOpen()) continue;
    // Read once, so that the value ending this ramp is exactly the one that starts the next
    // block's ramp.
    const float to = channel.sound->gain;
    // A sound is skipped only if it is silent at both ends of the block; one fading in or out is
    // still decoded, so its ramp is heard. The clock advances regardless, so a sound made audible
    // again resumes where the others are.
    if ((channel.syncGain < kAudibleGain && to < kAudibleGain) || !Busy(group, channel)) continue;
    ++channel.blocksPlayed;
    const int m = DecodeChannel(group, channel);
    if (m == 0) {
      CloseEnded(group, channel);
      continue;
    }
    SyncGroup_MixLayer(mix, channel.pcm.data(), m, channel.syncGain, to);
    channel.syncGain = to;
  }
}

// Hands the current mix to OpenAL, moves the clock on by one block and switches to the other mix.
void QueueMixed(SyncGroup& group, ALuint buffer) {
  const CSoundAsset* const first = group.channels[0]->sound;
  // The first stream may have ended and closed while others still play, so the rate falls back to
  // the sound's record and then to 44100.
  const long rate = group.channels[0]->stream.IsOpen() ? group.channels[0]->stream.Rate()
                                                       : (first && first->sampleRate > 0 ? first->sampleRate : 44100);
  const int format = Ogg_AlFormat(FrameSamples(group));
  // alBufferData copies the samples, so the mix can be cleared and reused at once. The size is cut
  // to whole frames to match BlockFrames.
  alBufferData(buffer, format, group.mix[group.currentMix].data(),
               kOggBlockBytes / (FrameSamples(group) * 2) * FrameSamples(group) * 2, static_cast<ALsizei>(rate));
  group.currentMix ^= 1;
  group.queuedPosition += BlockFrames(group);
  group.refillPosition = group.queuedPosition;
  alSourceQueueBuffers(group.source, 1, &buffer);
}

void ClearMix(SyncGroup& group, int which) { std::fill(group.mix[which].begin(), group.mix[which].end(), 0); }

// OpenAL gives back only processed buffers, so the source must be stopped before this call;
// stopping marks all its queued buffers as processed.
void UnqueueAll(ALuint source) {
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  for (ALint i = 0; i < queued; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
  }
}

// Opens every stream in use and queues the first two mixed blocks; false when a stream fails.
bool StartPlaying(SyncGroup& group) {
  ClearMix(group, 0);
  ClearMix(group, 1);
  // Every start begins at frame 0, whatever position the last run reached.
  group.queuedPosition = 0;
  group.channelsInUse = 0;
  // Gaps are allowed: with sounds in channels 0 and 2 the count is 3, and the loops over it skip
  // the empty channel.
  for (int c = 0; c < static_cast<int>(group.channels.size()); ++c) {
    if (group.channels[c]->sound) group.channelsInUse = c + 1;
  }
  for (int c = 0; c < group.channelsInUse; ++c) {
    SyncChannel& channel = *group.channels[c];
    if (!channel.sound) continue;
    std::string error;
    // This is the only place where streams are opened, so a sound added while the group plays is
    // first heard after the next start.
    if (!channel.stream.Open(*channel.sound, &error)) {
      AudioWorker_Say(*group.mutex, group.message, "failed to open stream file!");
      const CMutexLock lock(*group.mutex);
      group.failed = true;
      return false;
    }
    channel.totalSamples = std::max<int64_t>(channel.stream.TotalSamples(), 1);
    // Starting from the sound's present gain gives the first block a level gain instead of a ramp.
    channel.syncGain = channel.sound->gain;
    channel.blocksPlayed = 0;
  }
  group.currentMix = 0;
  // Both blocks are queued before playback begins, so one can be refilled while the other plays.
  MixBlock(group, group.mix[0].data());
  QueueMixed(group, group.buffers[0]);
  MixBlock(group, group.mix[1].data());
  QueueMixed(group, group.buffers[1]);
  // The source was created with gain 0 and stays so until the first start.
  alSourcef(group.source, AL_GAIN, 1.0f);
  alSourcePlay(group.source);
  group.currentMix = 0;
  return true;
}

// Each finished buffer is refilled and put at the back of the queue, so the two take turns. The
// mix is cleared first because MixBlock adds to it.
void Refill(SyncGroup& group) {
  ALint processed = 0;
  alGetSourcei(group.source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(group.source, 1, &buffer);
    ClearMix(group, group.currentMix);
    MixBlock(group, group.mix[group.currentMix].data());
    QueueMixed(group, buffer);
  }
}

void CloseAll(SyncGroup& group) {
  alSourceStop(group.source);
  UnqueueAll(group.source);
  for (const std::unique_ptr<SyncChannel>& channel : group.channels) {
    channel->stream.Close();
    ClearBusy(group, *channel);
  }
}

// One period of the group; false once it ends (failed or asked to quit).
bool RunPass(SyncGroup& group) {
  bool play = false, stop = false, pause = false, resume = false, leave = false;
  {
    // The requests are taken and reset in one short lock. It has to be released before the work
    // below, since mixing and AudioWorker_Say lock the same mutex.
    const CMutexLock lock(*group.mutex);
    std::swap(play, group.playRequested);
    std::swap(stop, group.stopRequested);
    std::swap(pause, group.pauseRequested);
    std::swap(resume, group.resumeRequested);
    leave = group.failed || group.quit;
    for (const std::unique_ptr<SyncChannel>& channel : group.channels) {
      // The new sound is adopted here, between blocks, so it never changes in the middle of a mix.
      if (channel->requested) channel->sound = channel->requestedSound;
      channel->requested = false;
    }
  }
  if (leave) {
    CloseAll(group);
    return false;
  }
  ALint state = AL_INITIAL;
  alGetSourcei(group.source, AL_SOURCE_STATE, &state);
  if (play) {
    // Starting again would refill buffers that are still queued, so the request is dropped with a
    // message and playback goes on.
    if (state == AL_PLAYING) {
      AudioWorker_Say(*group.mutex, group.message, "OggSyncThread already playing, ignoring new play request\n");
      return true;
    }
    if (!StartPlaying(group)) {
      CloseAll(group);
      return false;
    }
    return true;
  }
  if (stop) {
    alSourceStop(group.source);
    UnqueueAll(group.source);
    // Without this the next pass would take the stopped source for one that ran dry, and would
    // restart it.
    group.channelsInUse = 0;
  } else if (group.channelsInUse > 0 && state == AL_STOPPED) {
    // The source played all its blocks before this pass came. Both are refilled and the source is
    // started again, as OpenAL does not resume by itself; the debug listing shows the count as
    // fails.
    Refill(group);
    alSourcePlay(group.source);
    ++group.underruns;
  } else if (state == AL_PLAYING) {
    Refill(group);
  }
  // Both tests use the state read at the start of the pass, so a source restarted just above is
  // not paused in the same pass.
  if (pause && state == AL_PLAYING) alSourcePause(group.source);
  if (resume && state == AL_PAUSED) alSourcePlay(group.source);
  return true;
}

int SyncThread(CThread* thread) {
  SyncGroup& group = *static_cast<SyncGroup*>(thread->GetUserData());
  return AudioWorker_Run(thread, group, kPeriodMs, [](SyncGroup& owner) { return RunPass(owner); });
}

// Clearing the channels also makes LiveGroup reject the group. A second call does no harm, because
// source is 0 by then; a group whose thread did not start goes through here twice.
void FreeResources(SyncGroup& group) {
  for (const std::unique_ptr<SyncChannel>& channel : group.channels) channel->stream.Close();
  group.channels.clear();
  if (group.source != 0) {
    alSourceStop(group.source);
    // The buffers are detached first, since OpenAL refuses to delete a buffer that a source still
    // uses.
    alSourcei(group.source, AL_BUFFER, 0);
    alDeleteSources(1, &group.source);
    alDeleteBuffers(2, group.buffers);
    group.source = 0;
  }
}

void DestroyGroup(size_t index) {
  SyncGroup& group = *g_sync.groups[index];
  if (group.mutex && !group.channels.empty()) {
    {
      // The lock must end before the wait, because the thread needs the mutex to see quit.
      const CMutexLock lock(*group.mutex);
      group.quit = true;
    }
    if (group.thread) {
      group.thread->WaitForExit();
    } else if (group.synchronous) {
      // With no thread to do it, one pass here sees quit and closes the streams.
      RunPass(group);
    }
  }
  // Printed after the thread has ended, so that its last messages are included, and before the
  // text goes away with the group.
  AudioWorker_Print(group.mutex.get(), group.message, group.index);
  FreeResources(group);
  g_sync.groups[index].reset();
}

}  // namespace

void SyncGroup_MixLayer(int16_t* mix, const int16_t* samples, int m, float from, float to) {
  for (int i = 0; i < m; ++i) {
    // The ramp stops one step short of to, and the next block starts there. With m 4, from 0 and
    // to 1 the gains are 0, 0.25, 0.5 and 0.75, so samples of 1000 add 0, 250, 500 and 750.
    const double gain = from + (static_cast<double>(i) / m) * (to - from);
    const int32_t sum = mix[i] + static_cast<int32_t>(std::trunc(gain * samples[i]));
    // The sum is made in 32 bits and then limited: 30000 plus 10000 becomes 32767 rather than
    // wrapping to a negative value.
    mix[i] = static_cast<int16_t>(std::clamp(sum, -kMixLimit, kMixLimit));
  }
}

int32_t Audio_CreateSyncGroup(bool loop) {
  if (Off()) return -1;
  std::vector<std::unique_ptr<SyncGroup>>& groups = g_sync.groups;
  size_t slot = 0;
  while (slot < groups.size() && groups[slot]) ++slot;
  // The new slots are empty, and slot is now the first of them.
  if (slot == groups.size()) groups.resize(groups.size() + kGroupTableGrowth);
  groups[slot] = std::make_unique<SyncGroup>();
  SyncGroup& group = *groups[slot];
  group.index = static_cast<int32_t>(slot);
  group.loop = loop;
  // A group gets a quarter of the source count as its channels: 128 sources would give 32.
  group.capacity = Audio_SourceCount() / 4;
  for (int32_t i = 0; i < group.capacity; ++i) group.channels.push_back(std::make_unique<SyncChannel>());
  alGenSources(1, &group.source);
  alSourcef(group.source, AL_GAIN, 0.0f);
  alGenBuffers(2, group.buffers);
  // The mutex must exist before the thread starts, since the first pass locks it.
  group.mutex = std::make_unique<CMutex>("OggMutex");
  group.synchronous = SoundHardware_RendersOnRequest();
  if (!group.synchronous) {
    group.thread = std::make_unique<CThread>();
    if (!group.thread->Start(SyncThread, &group, 1)) {
      AudioWorker_SayNotStarted(*group.thread);
      group.thread.reset();
      FreeResources(group);
      // Without channels the group takes no request; the next tick frees its slot.
      const CMutexLock lock(*group.mutex);
      group.failed = true;
    }
  }
  group.threadStarted = !group.channels.empty();
  Audio_CheckError("Audio_CreateSyncGroup");
  return group.index;
}

int32_t Audio_PlayInSyncGroup(int32_t index, int32_t soundId) {
  if (Off()) return -1;
  CSoundAsset* const sound = Audio_GetSound(soundId);
  if (!sound) {
    g_RunnerLog->Output("Error: no sound exists for soundid %d\n", soundId);
    return -1;
  }
  if (!sound->IsOgg()) {
    g_RunnerLog->Output("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!AudioGroup_IsLoaded(sound->audioGroup)) {
    g_RunnerLog->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->audioGroup);
    return -1;
  }
  // The path is looked up once and kept in the sound, so later plays of it skip the search.
  if (sound->streamed && sound->resolvedPath.empty()) {
    char path[kResolvedPathBytes];
    if (LoadSave_ResolveBundlePath(path, sizeof path, sound->fileName.c_str()) && LoadSave_FileExists(path)) {
      sound->resolvedPath = path;
    }
  }
  if (sound->streamed && sound->resolvedPath.empty()) {
    AudioWorker_SayNoStreamFile(sound->fileName);
    return -1;
  }
  SyncGroup* const group = Group(index);
  if (!group) return 0;
  if (!LiveGroup(index)) return -1;
  if (group->soundsAdded >= group->capacity) {
    g_RunnerLog->Output("Too many sounds added to sync group, not adding this one.\n");
    return group->soundsAdded;
  }
  const int32_t channel = group->soundsAdded++;
  const CMutexLock lock(*group->mutex);
  // The channel index was reserved above on the main thread alone; the lock covers only the fields
  // that the pass reads.
  SyncChannel& target = *group->channels[channel];
  target.requestedSound = sound;
  target.requested = true;
  target.busy = true;
  target.blocksPlayed = 0;
  return channel;
}

void SyncGroup_Start(int32_t index) {
  SyncGroup* const group = LiveGroup(index);
  if (!group || group->soundsAdded == 0) return;
  const CMutexLock lock(*group->mutex);
  if (group->failed) return;
  // A sound that ended in an earlier run has lost its busy flag, and MixBlock would skip it.
  for (int32_t c = 0; c < group->soundsAdded; ++c) group->channels[c]->busy = true;
  group->playRequested = true;
  group->playing = true;
}

void SyncGroup_Stop(int32_t index) {
  SyncGroup* const group = LiveGroup(index);
  if (!group) return;
  const CMutexLock lock(*group->mutex);
  group->stopRequested = true;
  group->playing = false;
}

void SyncGroup_Pause(int32_t index) {
  SyncGroup* const group = LiveGroup(index);
  if (!group) return;
  const CMutexLock lock(*group->mutex);
  group->pauseRequested = true;
}

void SyncGroup_Resume(int32_t index) {
  SyncGroup* const group = LiveGroup(index);
  if (!group) return;
  const CMutexLock lock(*group->mutex);
  group->resumeRequested = true;
}

bool SyncGroup_IsPlaying(int32_t index) {
  if (Off()) return false;
  SyncGroup* const group = LiveGroup(index);
  if (!group) return false;
  const CMutexLock lock(*group->mutex);
  return group->playing;
}

double SyncGroup_TrackPos(int32_t index) {
  SyncGroup* const group = LiveGroup(index);
  if (!group) return -1.0;
  ALint offset = 0;
  alGetSourcei(group->source, AL_SAMPLE_OFFSET, &offset);
  CSoundAsset* first = nullptr;
  {
    const CMutexLock lock(*group->mutex);
    first = group->channels[0]->requestedSound;
  }
  int32_t rate = 44100;
  if (first) {
    // The length query is made for its effect on the sound's record. The rate is tested again
    // after it, and 44100 stands if it is still unknown.
    if (first->sampleRate <= 0) Ogg_GetLength(*first);
    if (first->sampleRate > 0) rate = first->sampleRate;
  }
  // Both terms are in frames, so the result is in seconds: 11025 plus 33075 at 44100 Hz gives 1.0.
  return static_cast<double>(offset + group->refillPosition) / rate;
}

void SyncGroup_Destroy(int32_t index) {
  if (Group(index)) DestroyGroup(static_cast<size_t>(index));
}

bool SyncGroup_Exists(int32_t index) { return Group(index) != nullptr; }

void SyncGroup_SetDebugGroup(int32_t group) { g_sync.debugGroup = group; }

void SyncGroup_Tick() {
  for (size_t i = 0; i < g_sync.groups.size(); ++i) {
    SyncGroup* const group = g_sync.groups[i].get();
    if (!group) continue;
    AudioWorker_Print(group->mutex.get(), group->message, group->index);
    bool failed = false;
    {
      // The flag is copied out so that the lock is gone before DestroyGroup, which locks, and then
      // frees, the same mutex.
      const CMutexLock lock(*group->mutex);
      failed = group->failed;
    }
    if (failed) DestroyGroup(i);
  }
}

void SyncGroup_RunPasses() {
  for (const std::unique_ptr<SyncGroup>& group : g_sync.groups) {
    if (group && group->synchronous && !group->channels.empty()) RunPass(*group);
  }
}

void SyncGroup_Refill() {
  for (const std::unique_ptr<SyncGroup>& group : g_sync.groups) {
    if (!group || !group->synchronous || group->channels.empty() || group->channelsInUse == 0) continue;
    ALint state = AL_INITIAL;
    alGetSourcei(group->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) Refill(*group);
  }
}

void SyncGroup_FreeAll() {
  for (size_t i = 0; i < g_sync.groups.size(); ++i) {
    if (g_sync.groups[i]) DestroyGroup(i);
  }
  g_sync.groups.clear();
}

namespace {

constexpr uint32_t kDebugOutline = 0xFF000000u;
constexpr uint32_t kDebugText = 0xFFFFFFFFu;
constexpr int32_t kDebugRowPitch = 14;

// The colour of a channel's line by the state of the group's source.
uint32_t ListingColour(ALint state, const CSoundAsset& sound) {
  // While the group plays, a sound too quiet to hear gets a colour of its own.
  if (state == AL_PLAYING) return sound.gain <= kAudibleGain ? 0xff0000ffu : 0xff00ff00u;
  if (state == AL_PAUSED) return 0xffff0000u;
  if (state == AL_STOPPED) return 0xffff00ffu;
  return 0xff00ffffu;
}

// A 100-pixel box per buffer queued on the group's source, the first marked at the play
// position; returns the row below them.
int32_t DrawQueuedBuffers(const SyncGroup& group, int32_t y) {
  ALint queued = 0, sampleOffset = 0;
  alGetSourcei(group.source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(group.source, AL_SAMPLE_OFFSET, &sampleOffset);
  for (ALint i = 0; i < queued; ++i) DebugDraw_FillRect(10.0f + i * 105, y, 100, kDebugRowPitch, 0xFFFFFFFFu);
  if (queued > 0) {
    // Turns the offset from frames into a percentage of a block, which is also pixels in the
    // 100-pixel box: half a block gives 50. The clamp keeps the mark inside the first box.
    const int64_t mark = int64_t{sampleOffset} * 100 * 2 * FrameSamples(group) / kOggBlockBytes;
    DebugDraw_FillRect(10.0f + static_cast<float>(std::clamp<int64_t>(mark, 0, 99)), y, 1, kDebugRowPitch, 0xFF0000FFu);
  }
  y += kDebugRowPitch;
  DebugDraw_Printf(10, y, kDebugOutline, kDebugText, "%d buffers queued", queued);
  return y + kDebugRowPitch;
}

}  // namespace

// Reads only what the main thread owns or what is guarded, never the mixing thread's streams:
// the added sounds' records (their length, channels and rate as the sound knows them) and the
// group's refill position.
void SyncGroup_DrawDebug() {
  const int32_t slots = static_cast<int32_t>(g_sync.groups.size());
  if (g_sync.debugGroup == -1) return;
  SyncGroup* const group = LiveGroup(g_sync.debugGroup);
  if (!group) {
    DebugDraw_Printf(10, 100, kDebugOutline, kDebugText, "Audio Sync Count %d", slots);
    return;
  }
  DebugDraw_Printf(10, 100, kDebugOutline, kDebugText, "Audio Sync Count %d Debug %d, %d channels, %d fails", slots,
                   g_sync.debugGroup, group->soundsAdded, group->underruns);
  int32_t y = DrawQueuedBuffers(*group, 100 + kDebugRowPitch);
  ALint state = AL_INITIAL;
  alGetSourcei(group->source, AL_SOURCE_STATE, &state);
  // Loaded once, so that all rows are worked out from the same clock value.
  const int64_t position = group->refillPosition.load();
  for (int32_t c = 0; c < group->soundsAdded; ++c) {
    const CSoundAsset* sound = nullptr;
    {
      const CMutexLock lock(*group->mutex);
      sound = group->channels[c]->requestedSound;
    }
    // At least 1, because the position is wrapped by it below.
    const int64_t length = sound ? std::max<int64_t>(sound->totalSamples, 1) : 1;
    DebugDraw_Printf(10, y, kDebugOutline, sound ? ListingColour(state, *sound) : 0xff00ffffu,
                     "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", c,
                     sound ? sound->fileName.c_str() : "NULL", static_cast<long long>(sound ? sound->totalSamples : 0),
                     sound ? sound->channels : 0, sound ? sound->sampleRate : 0, static_cast<long long>(length),
                     static_cast<long long>(position % length));
    y += kDebugRowPitch;
  }
}
