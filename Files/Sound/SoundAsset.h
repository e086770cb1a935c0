#pragma once
// One playable sound of the audio system: a sound asset read from the game data, or a buffer
// sound, play queue or stream made at run time. It keeps where its audio data lies, its OpenAL
// buffer once prepared, its gain, pitch and sound-level fade, and what is known of its length.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CRecordReader;
class CAudioVoice;

// An entry of an audio data table: the bytes of one WAV or Ogg Vorbis file image, borrowed from
// the game data or a group file.
struct AudioData {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  bool Present() const { return bytes != nullptr; }
};

// The SOND record's size in bytes.
constexpr uint32_t kSoundRecordBytes = 36;

class CSoundAsset {
 public:
  CSoundAsset() = default;
  // Deletes the OpenAL buffer when OpenAL still knows it.
  ~CSoundAsset();
  CSoundAsset(const CSoundAsset&) = delete;
  CSoundAsset& operator=(const CSoundAsset&) = delete;

  // Fills the record from the SOND record at `at` (checked through the reader; false once the
  // reader has failed).
  bool LoadFromChunk(CRecordReader& reader, uint32_t at);
  // Makes the OpenAL buffer of an in-memory sound of `group` (see Audio_Main.h).
  void LoadWave(int group, bool hasGroups);
  // Deletes the OpenAL buffer (it becomes -1).
  void FreeBuffer();
  // Played by the Ogg player (streamed or compressed).
  bool IsOgg() const { return streamed || compressed; }

  std::string fileName;
  // Read by the sync groups' mixing threads while the main thread fades it.
  std::atomic<float> gain{1.0f};
  float pitch = 1.0f;
  AudioData audioData;
  int32_t bufferId = 0;
  int32_t audioDataIndex = 0;
  int32_t alBuffer = -1;  // 0 or -1: none
  float gainStep = 0.0f;
  int32_t fadeTicks = 0;
  bool streamed = false;
  bool compressed = false;
  bool decompressAtLoad = false;
  bool markedForDeletion = false;
  const uint8_t* oggData = nullptr;
  int32_t oggSize = 0;
  std::string resolvedPath;  // empty: not resolved yet
  float length = 0.0f;       // seconds; negative while unknown
  int32_t sampleRate = 0;
  int32_t channels = 1;
  int64_t totalSamples = 0;
  float trackStartOffset = 0.0f;
  int32_t audioGroup = 0;
  int32_t queueFormat = 0;
  int32_t queueChannels = 0;
  CAudioVoice* queueVoice = nullptr;
  bool playQueue = false;
  // A buffer sound's PCM as it was given, so that its OpenAL buffer can be made again on a new
  // device; its OpenAL format and rate.
  std::vector<uint8_t> pcm;
  int32_t pcmFormat = 0;
  int32_t pcmRate = 0;
};
