/*
 * Turns ranges of script buffers into playable PCM sounds, feeds such sounds through play queues,
 * and hands captured audio back as new script buffers. Sounds, queues and recorders each sit in a
 * table where the id is the slot index, plus a base for sounds and queues, so freeing one entry
 * empties its slot and never shifts the others. Audio_QueueSound makes a buffer sound and queues
 * it on the queue's single voice; PlayQueue_Tick later unqueues what has played, frees it and
 * raises an event. Recording starts with Audio_GetRecorderCount, which fills the name list that
 * the other recorder calls index.
 */
#include "Files/Sound/Audio_Buffer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Console.h"
#include "Files/Code/StartupList.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Files/Sound/Audio_Main.h"
#include "host/audio/AudioCapture.h"
#include "host/audio/openal/OpenAl.h"

namespace {

constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;
// Rates outside 1000 to 48000 are pulled to the nearer limit without an error, for buffer sounds
// and queues alike.
constexpr int32_t kMinimumRate = 1000;
constexpr int32_t kMaximumRate = 48000;
constexpr size_t kBufferSoundTableGrowth = 16;
constexpr int32_t kQueueVoicePriority = 10;
constexpr int32_t kAudioRecordingEvent = 73;
constexpr int32_t kAudioPlaybackEvent = 74;
constexpr int32_t kCaptureRate = 16000;
// The ring must hold more than the tenth of a second DeliverCapture waits for; at 16000 samples a
// second it leaves ample room for slow ticks.
constexpr int32_t kCaptureRingSamples = 32000;  // two seconds
constexpr int32_t kBufferFast = 3;

struct CRecorder {
  int32_t sampleRate = kCaptureRate;
  int32_t format = AL_FORMAT_MONO16;
  std::string deviceName;
  // Set once the device has started and never cleared: stopping destroys the whole recorder
  // instead.
  bool recording = false;
  std::unique_ptr<IAudioCaptureDevice> device;
};

struct BufferSoundState {
  // Indexed by the recorder number the game holds; empty slots are null and are reused by
  // Audio_StartRecording.
  std::vector<std::unique_ptr<CRecorder>> recorders;
  // A snapshot from the last Audio_GetRecorderCount; device numbers mean positions in it.
  std::vector<std::string> deviceNames;
};
BufferSoundState g_buffers;

// The process start-up list's slots of the recorder table and the recorder name list: both
// start empty; at exit the recorders are destroyed and the list emptied.
[[maybe_unused]] const bool g_startupListed[] = {
    Startup_Register(StartupSlot::AudioRecorders, nullptr, [] { g_buffers.recorders.clear(); }),
    Startup_Register(
        StartupSlot::RecorderNames, [] { g_buffers.deviceNames.clear(); }, [] { g_buffers.deviceNames.clear(); }),
};

bool Off() { return g_RunOptions.audioOff || !Audio_InUse(); }

ALenum FormatOf(int32_t format, int32_t channels) {
  // Only channels 1 is stereo; 0 (mono) and 2 (3d) both hold one channel of data.
  const bool stereo = channels == 1;
  if (format == kFormatU8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
  return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// The slot is only found here, not claimed: it stays null until the caller stores a sound, so a
// second call before that would return the same index.
size_t TakeBufferSoundSlot() {
  std::vector<std::unique_ptr<CSoundAsset>>& table = Audio_BufferSounds();
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) return i;
  }
  const size_t index = table.size();
  // The old size is the first of the 16 new empty entries. Growing moves only the pointers, so
  // CSoundAsset addresses held elsewhere stay good.
  table.resize(index + kBufferSoundTableGrowth);
  return index;
}

// Maps an OpenAL buffer name back to its buffer sound id by a linear search, and gives the script
// buffer the sound was made from. Both are -1 when no buffer sound owns the name.
int32_t BufferSoundOf(ALuint alBuffer, int32_t* scriptBuffer) {
  std::vector<std::unique_ptr<CSoundAsset>>& table = Audio_BufferSounds();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] && table[i]->alBuffer == static_cast<int32_t>(alBuffer)) {
      *scriptBuffer = table[i]->bufferId;
      return kBufferSoundIdBase + static_cast<int32_t>(i);
    }
  }
  *scriptBuffer = -1;
  return -1;
}

void QueuePlaybackEvent(int32_t queueId, int32_t buffer, bool shutdown) {
  // Each entry is a key, a number and a string; a null string makes the value the number.
  const char* const none = nullptr;
  const int32_t map =
      DsMap_CreateWithPairs(3, "queue_id", static_cast<double>(queueId), none, "buffer_id", static_cast<double>(buffer),
                            none, "queue_shutdown", shutdown ? 1.0 : 0.0, none);
  Async_QueueEvent(map, kAudioPlaybackEvent);
}

// Unqueues the source's processed buffers, freeing their buffer sounds; events for a queue.
void ReleaseProcessed(ALuint source, int32_t queueId, bool reportEvents, bool shutdown) {
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer = 0;
    // Processed buffers come off the head of the queue one at a time, so events follow playing
    // order. Unqueuing must come before the sound is freed, as OpenAL refuses to delete a buffer
    // that is still on a source.
    alSourceUnqueueBuffers(source, 1, &buffer);
    int32_t scriptBuffer = -1;
    // The script buffer's id is read before the free, which destroys the asset that holds it; the
    // event below still needs it.
    const int32_t sound = BufferSoundOf(buffer, &scriptBuffer);
    if (sound >= 0) Audio_FreeBufferSound(sound);
    if (reportEvents) QueuePlaybackEvent(queueId, scriptBuffer, shutdown);
  }
}

// Play queue ids fill the half-open range from kPlayQueueIdBase up to kStreamIdBase, so the test
// needs no table lookup.
bool IsPlayQueueId(int32_t id) { return id >= kPlayQueueIdBase && id < kStreamIdBase; }

CSoundAsset* PlayQueue(int32_t id) { return IsPlayQueueId(id) ? Audio_GetSound(id) : nullptr; }

// The slot must be occupied. It is emptied rather than erased, which keeps the indices of the
// other recorders valid.
void FreeRecorder(size_t index) {
  CRecorder& recorder = *g_buffers.recorders[index];
  recorder.device->Stop();
  g_buffers.recorders[index].reset();
}

void DeliverCapture(int32_t index, CRecorder& recorder) {
  const int32_t samples = recorder.device->AvailableSamples();
  // Waits until more than a tenth of a second is ready, so events come in chunks. At 16000 a
  // second, 1600 samples still wait, while 1601 are delivered as 3202 bytes.
  if (static_cast<double>(samples) / recorder.sampleRate <= 0.1) return;
  const int32_t bytes = samples * 2;
  const int32_t buffer = Buffer_Create(bytes, kBufferFast, 0);
  IBuffer* const target = Buffer_Get(buffer);
  if (!target) return;
  recorder.device->TakeSamples(reinterpret_cast<int16_t*>(target->GetData()), samples);
  // The samples are written straight into the buffer's memory, so its used size has to be set by
  // hand, bounded by its real size.
  target->MarkWritten(std::min(bytes, target->GetSize()));
  const char* const none = nullptr;
  const int32_t map =
      DsMap_CreateWithPairs(3, "buffer_id", static_cast<double>(buffer), none, "channel_index",
                            static_cast<double>(index), none, "data_len", static_cast<double>(bytes), none);
  Async_QueueEventWithBuffer(map, buffer, kAudioRecordingEvent);
}

}  // namespace

// Checks all arguments before taking a slot or an OpenAL name, so a refused call leaves nothing
// behind. The bytes are copied, so later writes to the script buffer do not change the sound.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
  if (format != kFormatU8 && format != kFormatS16) {
    Error_Show("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  IBuffer* const source = Buffer_Get(buffer);
  if (!source) {
    g_RunnerLog->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
    return -1;
  }
  const int64_t used = source->GetUsedSize();
  if (used == 0) {
    g_RunnerLog->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
    return -1;
  }
  rate = std::clamp(rate, kMinimumRate, kMaximumRate);
  if (channels < 0 || channels > 2) {
    Error_Show("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  // A negative offset counts as 0.
  const int64_t start = std::max(offset, 0);
  // In 64 bits: an offset and a length near the limits of i32 must not wrap into range.
  if (length < 0 || start >= used || used < start + length) {
    g_RunnerLog->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                        offset, length);
    return -1;
  }
  const int32_t bytesPerSample = format == kFormatU8 ? 1 : 2;
  const int32_t soundChannels = channels == 1 ? 2 : 1;
  const int64_t frameBytes = int64_t{bytesPerSample} * soundChannels;
  // A length of 0 means everything from the offset on. The count is rounded down to whole frames:
  // 1003 bytes of 16-bit stereo, at 4 bytes a frame, give 1000.
  const int64_t bytes = (length == 0 ? used - start : length) / frameBytes * frameBytes;
  const size_t slot = TakeBufferSoundSlot();
  auto sound = std::make_unique<CSoundAsset>();
  const uint8_t* const data = source->GetData() + start;
  sound->pcm.assign(data, data + bytes);
  sound->pcmFormat = FormatOf(format, channels);
  sound->pcmRate = rate;
  ALuint alBuffer = 0;
  alGenBuffers(1, &alBuffer);
  Audio_CheckError("Audio_CreateBufferSound(1)");
  alBufferData(alBuffer, sound->pcmFormat, sound->pcm.data(), static_cast<ALsizei>(bytes), rate);
  Audio_CheckError("Audio_CreateBufferSound(2)");
  sound->alBuffer = static_cast<int32_t>(alBuffer);
  sound->channels = soundChannels;
  // Seconds: bytes to frames to time. 1000 bytes at 4 a frame are 250 frames, which last 0.25 at a
  // rate of 1000.
  sound->length = static_cast<float>(static_cast<double>(bytes) / frameBytes / rate);
  sound->bufferId = buffer;
  // Counts this sound as a user of the script buffer; Audio_FreeBufferSound drops the use again
  // through bufferId.
  source->AddUse();
  Audio_BufferSounds()[slot] = std::move(sound);
  return kBufferSoundIdBase + static_cast<int32_t>(slot);
}

int32_t Audio_FreeBufferSound(int32_t id) {
  std::vector<std::unique_ptr<CSoundAsset>>& table = Audio_BufferSounds();
  // Subtracting in 64 bits keeps a very negative id from wrapping round into the table's range.
  const int64_t index = int64_t{id} - kBufferSoundIdBase;
  if (index < 0 || index >= static_cast<int64_t>(table.size()) || !table[index]) return 0;
  // Voices playing the sound are stopped while the asset still exists, since the reset below
  // destroys it.
  for (const std::unique_ptr<CAudioVoice>& voice : Audio_Voices()) {
    if (voice->soundId == id) Audio_StopVoice(voice.get(), true);
  }
  if (IBuffer* const buffer = Buffer_Get(table[index]->bufferId)) buffer->DropUse();
  table[index].reset();
  return 1;
}

// Creates only the record; the voice is taken when the first sound is queued. The lowest empty
// slot is used, so the id of a freed queue can come back for a new one.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
  if (channels < 0 || channels > 2) {
    Error_Show("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  rate = std::max(rate, kMinimumRate);
  if (format != kFormatU8 && format != kFormatS16) {
    Error_Show("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  std::vector<std::unique_ptr<CSoundAsset>>& table = Audio_PlayQueues();
  size_t slot = 0;
  while (slot < table.size() && table[slot]) ++slot;
  if (slot == table.size()) table.emplace_back();
  auto queue = std::make_unique<CSoundAsset>();
  queue->playQueue = true;
  queue->queueFormat = format;
  queue->sampleRate = std::min(rate, kMaximumRate);
  // Kept as the script's 0 to 2, not as a channel count, because Audio_CreateBufferSound receives
  // it later and does its own mapping.
  queue->queueChannels = channels;
  queue->alBuffer = 0;
  queue->length = 0.0f;
  table[slot] = std::move(queue);
  const int32_t id = kPlayQueueIdBase + static_cast<int32_t>(slot);
  g_RunnerLog->Output("create queue %d\n", id);
  return id;
}

// Wraps the range in a new buffer sound of the queue's format and appends it to the source's
// queue. The source is not started here. The sound lives until ReleaseProcessed finds it played.
int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length) {
  if (Off()) return -1;
  CSoundAsset* const queue = PlayQueue(queueId);
  if (!queue) {
    g_RunnerLog->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
    return -1;
  }
  const int32_t soundId =
      Audio_CreateBufferSound(buffer, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
  CSoundAsset* const sound = soundId >= 0 ? Audio_GetSound(soundId) : nullptr;
  if (!sound) {
    g_RunnerLog->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
    return -1;
  }
  // First sound of this queue: take a voice and set up its source. Later sounds reuse it, which is
  // what makes them play one after another.
  if (!queue->queueVoice) {
    CAudioVoice* const voice = Audio_AllocVoice(queueId, kQueueVoicePriority);
    if (!voice) return -1;
    Audio_TakeVoice(*voice, queueId, kQueueVoicePriority, 0);
    voice->listenerMask = Audio_DefaultListenerMask();
    const ALuint source = Audio_SourceName(voice->sourceIndex);
    alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    alSourcef(source, AL_GAIN, queue->gain);
    alSourcef(source, AL_PITCH, queue->pitch);
    // Relative to the listener, at position zero, the queue is heard the same wherever the
    // listener moves.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    queue->queueVoice = voice;
  }
  const ALuint source = Audio_SourceName(queue->queueVoice->sourceIndex);
  if (sound->alBuffer > 0) {
    const ALuint name = static_cast<ALuint>(sound->alBuffer);
    alSourceQueueBuffers(source, 1, &name);
    if (alGetError() != AL_NO_ERROR) g_RunnerLog->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    // A looping source never reports its buffers as processed, so they would never be released and
    // no event would come.
    alSourcei(source, AL_LOOPING, AL_FALSE);
  }
  // The check above cleared any earlier error, so when a buffer was queued this one reports only
  // the looping call.
  if (alGetError() != AL_NO_ERROR)
    g_RunnerLog->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  return queue->queueVoice->voiceId;
}

void Audio_ReleaseQueuedBuffers(CAudioVoice* voice, int32_t queueId, bool shutdown) {
  if (!voice) return;
  // The voice decides whether events are sent: a voice playing something other than a play queue
  // has its buffers released silently.
  ReleaseProcessed(Audio_SourceName(voice->sourceIndex), queueId, IsPlayQueueId(voice->soundId), shutdown);
}

void PlayQueue_ReleaseProcessed(CAudioVoice& voice, bool shutdown) {
  if (!IsPlayQueueId(voice.soundId)) return;
  Audio_ReleaseQueuedBuffers(&voice, voice.soundId, shutdown);
}

void PlayQueue_Tick() {
  std::vector<std::unique_ptr<CSoundAsset>>& table = Audio_PlayQueues();
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) continue;
    const int32_t id = kPlayQueueIdBase + static_cast<int32_t>(i);
    // A queue that has no voice gives null here, which the callee ignores.
    Audio_ReleaseQueuedBuffers(Audio_FindQueueVoice(id), id, false);
  }
}

// Everything still queued is reported with queue_shutdown 1 before the voice goes, so the script
// learns that it may reuse those buffers.
int32_t Audio_FreePlayQueue(int32_t id) {
  std::vector<std::unique_ptr<CSoundAsset>>& table = Audio_PlayQueues();
  const int64_t index = int64_t{id} - kPlayQueueIdBase;
  if (index < 0 || index >= static_cast<int64_t>(table.size()) || !table[index]) return 0;
  CAudioVoice* const voice = table[index]->queueVoice;
  if (voice) {
    const ALuint source = Audio_SourceName(voice->sourceIndex);
    // Played and stopped, every queued buffer counts as processed.
    alSourcePlay(source);
    alSourceStop(source);
    ReleaseProcessed(source, id, true, true);
    // Stopped only after its buffers are unqueued and freed, while the queue record still exists.
    Audio_StopVoice(voice, true);
  }
  table[index].reset();
  return 1;
}

int32_t Audio_GetRecorderCount() {
  // Replaces the whole list, so a device number from an earlier call may now mean another device.
  g_buffers.deviceNames = AudioCapture_System().DeviceNames();
  return static_cast<int32_t>(g_buffers.deviceNames.size());
}

int32_t Audio_GetRecorderInfo(int32_t device) {
  const int32_t count = static_cast<int32_t>(g_buffers.deviceNames.size());
  if (device < 0 || device > count) {
    g_RunnerLog->Output("audio_get_recorder_info: device %d not available\n", device);
    return -1;
  }
  // One past the end gets its own message. Before the first Audio_GetRecorderCount the list is
  // empty, so device 0 ends here.
  if (device == count) {
    g_RunnerLog->Output("audio_get_recorder_info: device %d no longer attached\n", device);
    return -1;
  }
  const char* const none = nullptr;
  // The number beside "name" is ignored in favour of the string. Format 4 is kFormatS16 and
  // channels 0 is mono, in the script's own numbering.
  return DsMap_CreateWithPairs(5, "name", 0.0, g_buffers.deviceNames[device].c_str(), "index",
                               static_cast<double>(device), none, "data_format", 4.0, none, "sample_rate",
                               static_cast<double>(kCaptureRate), none, "channels", 0.0, none);
}

// Takes a device number but returns a recorder index, the value Audio_StopRecording expects and
// events carry as channel_index. The two can differ.
int32_t Audio_StartRecording(int32_t device) {
  const int32_t count = static_cast<int32_t>(g_buffers.deviceNames.size());
  if (device < 0 || device > count) {
    g_RunnerLog->Output("audio_start_recording: device %d out of range\n", device);
    return -1;
  }
  if (device == count) {
    g_RunnerLog->Output("audio_start_recording: device %d not available\n", device);
    return -1;
  }
  const std::string& name = g_buffers.deviceNames[device];
  std::vector<std::unique_ptr<CRecorder>>& recorders = g_buffers.recorders;
  size_t slot = recorders.size();
  for (size_t i = 0; i < recorders.size(); ++i) {
    // Matched by name, not number, because the device list may have been read again in another
    // order since the recorder was opened.
    if (recorders[i] && recorders[i]->deviceName == name) slot = i;
  }
  // The table's size stands for "not found". The device is opened before a slot is chosen, so a
  // failure leaves the table as it was.
  if (slot == recorders.size()) {
    std::unique_ptr<IAudioCaptureDevice> capture = AudioCapture_System().Open(name, kCaptureRate, kCaptureRingSamples);
    if (!capture) {
      g_RunnerLog->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
      return -1;
    }
    slot = 0;
    while (slot < recorders.size() && recorders[slot]) ++slot;
    if (slot == recorders.size()) recorders.emplace_back();
    recorders[slot] = std::make_unique<CRecorder>();
    recorders[slot]->deviceName = name;
    recorders[slot]->device = std::move(capture);
  }
  CRecorder& recorder = *recorders[slot];
  if (recorder.recording) {
    g_RunnerLog->Output("audio_start_recording: device %d already recording\n", device);
    return -1;
  }
  recorder.device->Start();
  recorder.recording = true;
  return static_cast<int32_t>(slot);
}

int32_t Audio_StopRecording(int32_t index) {
  std::vector<std::unique_ptr<CRecorder>>& recorders = g_buffers.recorders;
  if (index < 0 || index >= static_cast<int32_t>(recorders.size()) || !recorders[index] ||
      !recorders[index]->recording) {
    g_RunnerLog->Output("audio_stop_recording : recorder %d is not currently recording\n", index);
    return -1;
  }
  // Samples captured since the last delivery are discarded with the device.
  FreeRecorder(static_cast<size_t>(index));
  return 0;
}

void Recorder_Tick() {
  std::vector<std::unique_ptr<CRecorder>>& recorders = g_buffers.recorders;
  for (size_t i = 0; i < recorders.size(); ++i) {
    // The slot index goes out with the data, so events can be matched to the recorder that
    // Audio_StartRecording returned.
    if (recorders[i] && recorders[i]->recording) DeliverCapture(static_cast<int32_t>(i), *recorders[i]);
  }
}

// Stops each device before its recorder is destroyed, then drops the slots too, so numbering
// starts again at 0.
void Recorder_FreeAll() {
  for (size_t i = 0; i < g_buffers.recorders.size(); ++i) {
    if (g_buffers.recorders[i]) FreeRecorder(i);
  }
  g_buffers.recorders.clear();
}
