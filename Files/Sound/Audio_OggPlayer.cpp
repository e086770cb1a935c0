// The Ogg players: four workers, each serving a quarter of the source pool with one channel per
// source, that decode 16384-byte blocks into two OpenAL buffers per source and keep them queued.
// The main thread posts requests under a player's mutex; the worker takes them once a period.
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Code/StartupList.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Timing.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_OggStream.h"
#include "Files/Sound/Audio_Worker.h"
#include "Files/Support/Mutex.h"
#include "Files/Support/Thread.h"
#include "host/audio/openal/OpenAl.h"

namespace {

// Source 9, for example, belongs to player 1 (9 mod 4) as its channel 2 (9 div 4).
constexpr int kPlayerCount = 4;
// A stereo block at 44.1 kHz holds 4096 frames, about 93 ms, so several passes fit into the
// playing time of one block.
constexpr int kPlayerPeriodMs = 16;

// Bits of SOggChannel::request. A play or a stop overwrites the whole byte, while a seek is added
// to whatever is already pending.
enum OggRequest : uint8_t {
  kRequestPlay = 0x01,
  kRequestLoop = 0x02,
  kRequestPaused = 0x04,
  kRequestStop = 0x08,
  kRequestSeek = 0x10,
};

// kEnded means that decoding has nothing more to give while queued blocks may still be sounding;
// Refill closes the channel once its source has stopped.
enum ChannelState : int32_t { kClosed = 0, kPlaying = 1, kLooping = 2, kEnded = 3 };

// One pool source with its decoder and buffers. The stream, the PCM blocks and the state are
// worked on by the player's pass without the lock; the request fields are how the main thread
// reaches it, under the player's mutex.
struct SOggChannel {
  COggStream stream;
  std::unique_ptr<char[]> pcm = std::make_unique<char[]>(2 * kOggBlockBytes);
  // Index, 0 or 1, of the half of pcm that the next DecodeBlock fills.
  int currentBlock = 0;
  ALuint buffers[2] = {0, 0};
  ALuint source = 0;
  int32_t sourceIndex = -1;
  CSoundAsset* sound = nullptr;  // guarded by the player's mutex
  int32_t state = kClosed;
  bool buffersMade = false;
  // Set when a play is posted and cleared when that play ends or fails; Ogg_Tick releases the
  // voice once it is false.
  bool busy = false;  // guarded by the player's mutex
  uint8_t request = 0;
  CSoundAsset* requestedSound = nullptr;
  int32_t listenerMask = 0;
  // Atomic because Ogg_ChannelPosition reads this and openChannels without the mutex while a pass
  // may be writing them.
  std::atomic<int32_t> blocksPlayed{0};
  std::atomic<int32_t> openChannels{0};
  // The start offset in milliseconds, copied under the lock so that the pass can seek after
  // letting go of it.
  int32_t seekMs = 0;
  float startOffset = 0.0f;
};

struct OggPlayer {
  // Text from the pass, added under the mutex and printed by Ogg_Tick.
  std::string message;
  bool quit = false;
  bool started = false;
  std::vector<std::unique_ptr<SOggChannel>> channels;
  int32_t index = -1;
  // The request bytes taken by the current pass, one per channel and in the same order as
  // channels.
  std::vector<uint8_t> snapshot;
  std::unique_ptr<CMutex> mutex;
  std::unique_ptr<CThread> thread;
};

struct OggState {
  std::vector<std::unique_ptr<OggPlayer>> players;
  int32_t sourceCount = 0;
  // The source count rounded down to a multiple of four: with 30 sources, 28 are served and the
  // last two get no channel.
  int32_t sourcesCovered = 0;
  bool synchronous = false;
};
OggState g_ogg;

// The process start-up list's slot of the stream players: none at start; at exit a player a run
// cut short left is stopped and its buffers freed.
[[maybe_unused]] const bool g_startupListed = Startup_Register(StartupSlot::OggPlayer, nullptr, Ogg_Free);

// ---- Messages from the workers: kept, printed by the main thread's tick ----

void ClearBusy(OggPlayer& player, SOggChannel& channel) {
  // Takes the mutex itself, so RunPass calls it only after its own locked block has ended.
  const CMutexLock lock(*player.mutex);
  channel.busy = false;
}

// ---- Decoding ----

int BlockBytes(const COggStream& stream) {
  // Rounds the block down to whole frames, since a buffer must not split one: six channels make
  // 12-byte frames, so 16384 becomes 16380. The floor of one channel keeps the divisor above zero
  // when no stream is open.
  const int frameBytes = std::max(stream.Channels(), 1) * 2;
  return kOggBlockBytes / frameBytes * frameBytes;
}

// Fills the current PCM block and gives it to the buffer; the bytes decoded (0: nothing more).
int DecodeBlock(OggPlayer& player, SOggChannel& channel, ALuint buffer, bool loop) {
  char* const block = channel.pcm.get() + channel.currentBlock * kOggBlockBytes;
  const int wanted = BlockBytes(channel.stream);
  int filled = 0;
  // Set by a rewind and cleared by the next bytes. A second empty read in a row therefore ends the
  // loop; without it a looping stream that yields nothing would spin here forever.
  bool rewoundEmpty = false;
  while (filled < wanted) {
    const long got = channel.stream.Read(block + filled, wanted - filled);
    // An error drops what this block had gathered and returns 0, which the callers treat as the
    // end of the stream.
    if (got < 0) {
      AudioWorker_Say(*player.mutex, player.message, "ov_read error: %ld\n", got);
      channel.currentBlock ^= 1;
      return 0;
    }
    if (got > 0) {
      filled += static_cast<int>(got);
      rewoundEmpty = false;
      continue;
    }
    if (!loop || rewoundEmpty) break;
    // Rewinding inside the block keeps a loop gapless.
    const int rewound = channel.stream.RawSeek(0);
    if (rewound != 0) {
      AudioWorker_Say(*player.mutex, player.message, "ov_raw_seek error %d\n", rewound);
      break;
    }
    rewoundEmpty = true;
  }
  // The last block of a sound may be short and is uploaded at its real length. With nothing
  // decoded the buffer stays as it was, and the callers do not queue it.
  if (filled > 0) {
    alBufferData(buffer, channel.stream.AlFormat(), block, filled, static_cast<ALsizei>(channel.stream.Rate()));
  }
  channel.currentBlock ^= 1;
  return filled;
}

// The source must be stopped first: OpenAL releases only processed buffers, and stopping marks
// every queued one as processed.
void UnqueueAll(ALuint source) {
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  for (ALint i = 0; i < queued; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
  }
}

// Leaves busy alone, because a channel is also closed to make way for a new play that has already
// set it; callers whose sound is over call ClearBusy as well.
void CloseChannel(SOggChannel& channel) {
  if (channel.state == kClosed && !channel.stream.IsOpen()) return;
  alSourceStop(channel.source);
  UnqueueAll(channel.source);
  channel.stream.Close();
  channel.state = kClosed;
  channel.blocksPlayed = 0;
  channel.openChannels = 0;
}

// Decodes the first two blocks, queues them and plays; false when nothing decodes.
bool QueueFirstBlocks(OggPlayer& player, SOggChannel& channel, bool loop) {
  channel.currentBlock = 0;
  if (DecodeBlock(player, channel, channel.buffers[0], loop) == 0) return false;
  // A sound that fits into one block yields 0 here, and only the first buffer is queued. A
  // 20000-byte stereo sound fills 16384 bytes and then 3616.
  const int second = DecodeBlock(player, channel, channel.buffers[1], loop);
  alSourceQueueBuffers(channel.source, second > 0 ? 2 : 1, channel.buffers);
  alSourcePlay(channel.source);
  return true;
}

// Expects a closed channel, which RunPass sees to. When the open or the first decode fails, busy
// is cleared so that the next tick can release the voice.
void OpenAndStart(OggPlayer& player, SOggChannel& channel, bool loop, int32_t seekMs) {
  std::string error;
  if (!channel.sound || !channel.stream.Open(*channel.sound, &error)) {
    if (!error.empty()) AudioWorker_Say(*player.mutex, player.message, "%s", error.c_str());
    ClearBusy(player, channel);
    return;
  }
  channel.state = loop ? kLooping : kPlaying;
  channel.blocksPlayed = 0;
  channel.openChannels = channel.stream.Channels();
  // A source that still holds a directly attached buffer refuses queued ones; attaching buffer 0
  // makes it usable for streaming again.
  alSourcei(channel.source, AL_BUFFER, 0);
  ALenum alError = alGetError();
  if (alError != AL_NO_ERROR) AudioWorker_Say(*player.mutex, player.message, "AL Error %x detaching buffer", alError);
  // Loops are made by rewinding the decoder in DecodeBlock. With AL_LOOPING set, the source would
  // repeat its queue and report no processed buffers, so refilling would stall.
  alSourcei(channel.source, AL_LOOPING, AL_FALSE);
  alError = alGetError();
  if (alError != AL_NO_ERROR)
    AudioWorker_Say(*player.mutex, player.message, "AL Error %x set looping to false", alError);
  // Must come before the first decode, so that the queued blocks already start at the offset.
  if (seekMs > 0) channel.stream.TimeSeek(seekMs);
  if (!QueueFirstBlocks(player, channel, loop)) {
    CloseChannel(channel);
    ClearBusy(player, channel);
  }
}

void SeekChannel(OggPlayer& player, SOggChannel& channel, int32_t seekMs) {
  // Read before the stop, because QueueFirstBlocks always starts the source; a paused one is
  // paused again at the end.
  ALint state = AL_INITIAL;
  alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
  alSourceStop(channel.source);
  // The queued blocks hold audio from the old position, so they are thrown away and the block
  // count restarts from the new one.
  UnqueueAll(channel.source);
  channel.blocksPlayed = 0;
  channel.stream.TimeSeek(seekMs);
  const bool loop = channel.state == kLooping;
  if (!QueueFirstBlocks(player, channel, loop)) {
    CloseChannel(channel);
    ClearBusy(player, channel);
    return;
  }
  alSourcei(channel.source, AL_SAMPLE_OFFSET, 0);
  if (state == AL_PAUSED) alSourcePause(channel.source);
}

// Replaces the channel's played blocks with the next ones (none past its end).
void RefillBlocks(OggPlayer& player, SOggChannel& channel, bool loop) {
  ALint processed = 0;
  alGetSourcei(channel.source, AL_BUFFERS_PROCESSED, &processed);
  // Buffers come off in playing order and go back on the end of the queue, so the sound stays in
  // sequence.
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(channel.source, 1, &buffer);
    ++channel.blocksPlayed;
    // Once ended, the decoder is not asked again. The end usually shows while the other block
    // still plays; that one is unqueued in a later pass and counted too.
    if (channel.state == kEnded || DecodeBlock(player, channel, buffer, loop) == 0) {
      channel.state = kEnded;
      continue;
    }
    alSourceQueueBuffers(channel.source, 1, &buffer);
  }
}

void Refill(OggPlayer& player, SOggChannel& channel, bool loop) {
  RefillBlocks(player, channel, loop);
  ALint state = AL_INITIAL;
  alGetSourcei(channel.source, AL_SOURCE_STATE, &state);
  // Playing and paused sources are left as they are, so a pause set directly on the source
  // survives the refill.
  if (state != AL_STOPPED) return;
  if (channel.state == kEnded) {
    CloseChannel(channel);
    ClearBusy(player, channel);
  } else {
    // Stopped without having ended means the queue ran dry before this pass; it has just been
    // refilled, so playback is started again.
    alSourcePlay(channel.source);
  }
}

// One period of a player: take the requests, act on them, refill the open channels. False once
// the player was asked to quit (its channels are closed then).
bool RunPass(OggPlayer& player) {
  bool quit = false;
  {
    // Held only to copy and clear the requests. Decoding and OpenAL calls happen after it, so a
    // caller posting a request does not wait for them.
    const CMutexLock lock(*player.mutex);
    quit = player.quit;
    for (size_t k = 0; k < player.channels.size(); ++k) {
      SOggChannel& channel = *player.channels[k];
      player.snapshot[k] = channel.request;
      channel.sound = channel.requestedSound;
      // Seconds to whole milliseconds: 1.5 becomes 1500.
      channel.seekMs = static_cast<int32_t>(channel.startOffset * 1000.0f);
      channel.request = 0;
    }
  }
  // Requests taken together with the quit are dropped, and every channel is closed by the same
  // thread that used it.
  if (quit) {
    for (const std::unique_ptr<SOggChannel>& channel : player.channels) {
      CloseChannel(*channel);
      ClearBusy(player, *channel);
    }
    return false;
  }
  for (size_t k = 0; k < player.channels.size(); ++k) {
    SOggChannel& channel = *player.channels[k];
    const uint8_t request = player.snapshot[k];
    if (request == 0 && channel.state == kClosed) continue;
    // A new play reuses the source, so the old stream and its queue must be gone before
    // OpenAndStart.
    if ((request & (kRequestPlay | kRequestStop)) && channel.state != kClosed) CloseChannel(channel);
    if (request & kRequestStop) ClearBusy(player, channel);
    if (request & kRequestPlay) {
      // A seek that comes with a play becomes the starting point; only a seek on its own goes
      // through SeekChannel.
      OpenAndStart(player, channel, (request & kRequestLoop) != 0, (request & kRequestSeek) ? channel.seekMs : 0);
    } else if ((request & kRequestSeek) && channel.state != kClosed) {
      SeekChannel(player, channel, channel.seekMs);
    }
    // Also reached by a channel opened just above, and not by one whose start failed, as that is
    // closed again.
    if (channel.state != kClosed) Refill(player, channel, channel.state == kLooping);
  }
  return true;
}

int PlayerThread(CThread* thread) {
  OggPlayer& player = *static_cast<OggPlayer*>(thread->GetUserData());
  return AudioWorker_Run(thread, player, kPlayerPeriodMs, [](OggPlayer& owner) { return RunPass(owner); });
}

void FreeChannels(OggPlayer& player) {
  for (const std::unique_ptr<SOggChannel>& channel : player.channels) {
    // Closing empties the source's queue first; OpenAL refuses to delete buffers that are still
    // attached to a source.
    CloseChannel(*channel);
    if (channel->buffersMade) alDeleteBuffers(2, channel->buffers);
  }
  player.channels.clear();
}

// Starts player p on the first request for one of its sources; false when it cannot start.
bool StartPlayer(int p) {
  OggPlayer& player = *g_ogg.players[p];
  if (player.started) return true;
  const int32_t channelCount = g_ogg.sourcesCovered / kPlayerCount;
  // The second test checks the player's last source: with 32 sources, player 3 has 8 channels and
  // ends at 3 + 4 * 7 = 31.
  if (channelCount <= 0 || p + kPlayerCount * (channelCount - 1) >= g_ogg.sourceCount) return false;
  for (int32_t k = 0; k < channelCount; ++k) {
    auto channel = std::make_unique<SOggChannel>();
    channel->sourceIndex = p + kPlayerCount * k;
    channel->source = Audio_SourceName(channel->sourceIndex);
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, channel->buffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    channel->buffersMade = true;
    player.channels.push_back(std::move(channel));
  }
  player.snapshot.assign(player.channels.size(), 0);
  player.mutex = std::make_unique<CMutex>("OggMutex");
  player.index = p;
  player.quit = false;
  // The thread comes last because its first pass already uses the channels, the snapshot and the
  // mutex.
  if (!g_ogg.synchronous) {
    player.thread = std::make_unique<CThread>();
    if (!player.thread->Start(PlayerThread, &player, 1)) {
      AudioWorker_SayNotStarted(*player.thread);
      player.thread.reset();
      // Empties the channel list, so a later request can try the start again from nothing.
      FreeChannels(player);
      return false;
    }
  }
  player.started = true;
  return true;
}

// The player and channel serving a pool source; null when the player cannot start.
SOggChannel* ChannelFor(int source, OggPlayer** player) {
  if (source < 0 || source >= g_ogg.sourcesCovered || g_ogg.players.empty()) return nullptr;
  const int p = source % kPlayerCount;
  if (!StartPlayer(p)) return nullptr;
  *player = g_ogg.players[p].get();
  return (*player)->channels[source / kPlayerCount].get();
}

// Like ChannelFor but never starts a player, for calls that have nothing to do when no sound was
// ever requested there.
SOggChannel* StartedChannelFor(int source, OggPlayer** player) {
  if (source < 0 || source >= g_ogg.sourcesCovered || g_ogg.players.empty()) return nullptr;
  OggPlayer& candidate = *g_ogg.players[source % kPlayerCount];
  if (!candidate.started) return nullptr;
  *player = &candidate;
  return candidate.channels[source / kPlayerCount].get();
}

// Sets quit, lets a last pass close the channels (on the worker, or here when there is no thread),
// and only then frees them, since that pass still uses them.
void StopPlayer(OggPlayer& player) {
  if (!player.started) return;
  {
    const CMutexLock lock(*player.mutex);
    player.quit = true;
  }
  if (player.thread) {
    player.thread->WaitForExit();
  } else {
    RunPass(player);
  }
  FreeChannels(player);
  player.thread.reset();
  player.started = false;
}

// Frees marked streams that no busy channel refers to. The slot is set to null and not erased, so
// the other entries keep their indexes.
void FreeDeletedStreams() {
  std::vector<std::unique_ptr<CSoundAsset>>& streams = Audio_Streams();
  for (size_t i = streams.size(); i-- > 0;) {
    CSoundAsset* const stream = streams[i].get();
    if (!stream || !stream->markedForDeletion) continue;
    int busy = 0;
    for (const std::unique_ptr<OggPlayer>& player : g_ogg.players) {
      if (!player->started) continue;
      const CMutexLock lock(*player->mutex);
      for (const std::unique_ptr<SOggChannel>& channel : player->channels) {
        // Both pointers count: until the pass takes a new play, sound is still the one being
        // decoded while requestedSound is already the next.
        if (channel->busy && (channel->sound == stream || channel->requestedSound == stream)) ++busy;
      }
    }
    if (busy == 0) streams[i].reset();
  }
}

}  // namespace

void Ogg_Init(int sources, bool synchronous) {
  // Stops the players of an earlier setup before the source counts they were built from change.
  Ogg_Free();
  g_ogg.sourceCount = sources;
  g_ogg.sourcesCovered = kPlayerCount * (sources / kPlayerCount);
  g_ogg.synchronous = synchronous;
  for (int p = 0; p < kPlayerCount; ++p) g_ogg.players.push_back(std::make_unique<OggPlayer>());
}

void Ogg_Free() {
  for (const std::unique_ptr<OggPlayer>& player : g_ogg.players) StopPlayer(*player);
  g_ogg.players.clear();
}

int Ogg_PlaySound(int source, CSoundAsset& sound, bool loop, float startOffset, int32_t listenerMask) {
  if (sound.streamed && sound.resolvedPath.empty()) {
    AudioWorker_SayNoStreamFile(sound.fileName);
    return -1;
  }
  OggPlayer* player = nullptr;
  SOggChannel* const channel = ChannelFor(source, &player);
  if (!channel) return -1;
  const CMutexLock lock(*player->mutex);
  // Replaces any request not yet taken, so a stop followed by a play within one period results in
  // the play alone.
  channel->request = kRequestPlay | (loop ? kRequestLoop : 0) | (startOffset > 0 ? kRequestSeek : 0);
  channel->listenerMask = listenerMask;
  channel->startOffset = std::max(startOffset, 0.0f);
  channel->requestedSound = &sound;
  // Set under the same lock as the request, so Ogg_Tick cannot take the voice for finished before
  // the pass has seen the play.
  channel->busy = true;
  channel->blocksPlayed = 0;
  return source / kPlayerCount;
}

void Ogg_Stop(int source) {
  OggPlayer* player = nullptr;
  SOggChannel* const channel = ChannelFor(source, &player);
  if (!channel) return;
  const CMutexLock lock(*player->mutex);
  channel->request = kRequestStop;
}

void Ogg_Pause(int source) {
  OggPlayer* player = nullptr;
  SOggChannel* const channel = StartedChannelFor(source, &player);
  const ALuint name = Audio_SourceName(source);
  ALint state = AL_INITIAL;
  alGetSourcei(name, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) {
    alSourcePause(name);
  } else if (state != AL_PAUSED && channel) {
    const CMutexLock lock(*player->mutex);
    if (channel->request & kRequestPlay) channel->request |= kRequestPaused;
  }
}

void Ogg_Resume(int source) {
  OggPlayer* player = nullptr;
  SOggChannel* const channel = StartedChannelFor(source, &player);
  const ALuint name = Audio_SourceName(source);
  ALint state = AL_INITIAL;
  alGetSourcei(name, AL_SOURCE_STATE, &state);
  if (state == AL_PAUSED) {
    alSourcePlay(name);
  } else if (state != AL_PLAYING && channel) {
    const CMutexLock lock(*player->mutex);
    channel->request &= static_cast<uint8_t>(~kRequestPaused);
  }
}

void Ogg_SetTrackPos(int source, float position) {
  OggPlayer* player = nullptr;
  SOggChannel* const channel = ChannelFor(source, &player);
  if (!channel) return;
  const CMutexLock lock(*player->mutex);
  // Added to the pending bits, so a position set right after a play becomes that play's starting
  // point.
  channel->request |= kRequestSeek;
  channel->startOffset = position;
}

bool Ogg_ChannelPosition(int source, OggChannelPosition* out) {
  OggPlayer* player = nullptr;
  const SOggChannel* const channel = StartedChannelFor(source, &player);
  if (!channel) return false;
  out->blocksPlayed = channel->blocksPlayed;
  out->channels = channel->openChannels;
  const CMutexLock lock(*player->mutex);
  out->startOffset = channel->startOffset;
  return true;
}

void Ogg_GetLength(CSoundAsset& sound) {
  if (sound.streamed && sound.resolvedPath.empty()) {
    // A streamed sound's path is looked up once and kept; Ogg_PlaySound refuses such a sound while
    // its path is empty.
    char path[kResolvedPathBytes];
    LoadSave_ResolveBundlePath(path, sizeof path, sound.fileName.c_str());
    if (path[0] && LoadSave_FileExists(path)) {
      sound.resolvedPath = path;
    } else {
      g_RunnerLog->Output("can't find file for %s at %s\n", sound.fileName.c_str(), path);
      return;
    }
  }
  COggStream stream;
  std::string error;
  // A failed open leaves the sound's fields unchanged.
  if (!stream.Open(sound, &error)) return;
  const int64_t total = stream.TotalSamples();
  sound.totalSamples = total;
  sound.sampleRate = static_cast<int32_t>(stream.Rate());
  sound.channels = stream.Channels();
  // Samples are counted per channel, so 132300 at 44100 Hz is 3 seconds whatever the layout.
  sound.length = total > 0 && stream.Rate() > 0 ? static_cast<float>(static_cast<double>(total) / stream.Rate()) : 0;
}

void Ogg_Tick(const std::vector<std::unique_ptr<CAudioVoice>>& voices) {
  for (const std::unique_ptr<OggPlayer>& player : g_ogg.players) {
    if (!player->started) continue;
    AudioWorker_Print(player->mutex.get(), player->message, player->index);
    for (const std::unique_ptr<SOggChannel>& channel : player->channels) {
      // Channels are stored in rising source order, so the first one beyond the voices ends the
      // search.
      if (channel->sourceIndex >= static_cast<int32_t>(voices.size())) break;
      CAudioVoice& voice = *voices[channel->sourceIndex];
      if (!voice.active || !voice.streamed) continue;
      bool busy = false;
      {
        const CMutexLock lock(*player->mutex);
        busy = channel->busy;
      }
      if (!busy) Audio_ReleaseVoice(voice);
    }
  }
  // Runs after the finished voices have been released.
  FreeDeletedStreams();
}

void Ogg_RunPlayers() {
  if (!g_ogg.synchronous) return;
  for (const std::unique_ptr<OggPlayer>& player : g_ogg.players) {
    if (player->started) RunPass(*player);
  }
}

void Ogg_RefillPlayers() {
  if (!g_ogg.synchronous) return;
  for (const std::unique_ptr<OggPlayer>& player : g_ogg.players) {
    if (!player->started) continue;
    for (const std::unique_ptr<SOggChannel>& channel : player->channels) {
      // Ended channels are skipped here; RunPass unqueues their last blocks and closes them.
      if (channel->state == kPlaying || channel->state == kLooping) {
        RefillBlocks(*player, *channel, channel->state == kLooping);
      }
    }
  }
}
