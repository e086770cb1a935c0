/*
 * Turns a sound record into something playable in two steps. LoadFromChunk reads the fields and
 * sorts the kind into flags; once audioData is set, LoadWave follows those flags to build an
 * OpenAL buffer, keep Ogg bytes for later decoding, or leave a stream to be resolved. The audio
 * bytes are borrowed throughout, so they must outlive the sound.
 */
#include "Files/Sound/SoundAsset.h"

#include "Files/Code/Console.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/WaveImage.h"
#include "host/audio/openal/OpenAl.h"

namespace {

constexpr uint32_t kKindStreamed = 100;
constexpr uint32_t kKindWave = 101;
constexpr uint32_t kKindCompressed = 102;
constexpr uint32_t kKindDecompressAtLoad = 103;

}  // namespace

CSoundAsset::~CSoundAsset() { FreeBuffer(); }

void CSoundAsset::FreeBuffer() {
  // OpenAL may have forgotten the name, so it is asked first; the -1 set below makes a second call
  // harmless.
  if (alBuffer > 0 && alIsBuffer(static_cast<ALuint>(alBuffer))) {
    const ALuint name = static_cast<ALuint>(alBuffer);
    alDeleteBuffers(1, &name);
  }
  alBuffer = -1;
}

bool CSoundAsset::LoadFromChunk(CRecordReader& reader, uint32_t at) {
  if (!reader.Has(at, kSoundRecordBytes, "a sound record")) return false;
  const uint32_t kind = reader.U32(at + 4);
  const char* const file = reader.TextAt(at + 12);
  fileName = file ? file : "";
  gain = reader.F32(at + 20);
  pitch = 1.0f;
  bufferId = 0;
  alBuffer = 0;
  audioGroup = reader.I32(at + 28);
  audioDataIndex = reader.I32(at + 32);
  length = -1.0f;
  // Below 100 the kind is a plain switch: 0 is WAV data, while 1 sets both streamed and
  // compressed.
  if (kind < kKindStreamed) {
    streamed = compressed = kind > 0;
  } else {
    streamed = kind == kKindStreamed;
    compressed = kind == kKindStreamed || kind == kKindCompressed;
    decompressAtLoad = kind == kKindDecompressAtLoad;
  }
  static_cast<void>(kKindWave);  // 101 and every unknown kind: WAV data in memory
  return !reader.Failed();
}

void CSoundAsset::LoadWave(int group, bool hasGroups) {
  if (!audioData.Present()) return;
  if (!hasGroups) {
    audioGroup = 0;
  } else if (audioGroup != group) {
    // A sound of another group stays untouched until LoadWave runs for its own group.
    return;
  }
  if (streamed) {
    resolvedPath.clear();
    return;
  }
  if (decompressAtLoad) {
    oggData = audioData.bytes;
    oggSize = static_cast<int32_t>(audioData.size);
    alBuffer = static_cast<int32_t>(DecompressOgg(*this));
    return;
  }
  if (compressed) {
    oggData = audioData.bytes;
    oggSize = static_cast<int32_t>(audioData.size);
    return;
  }
  if (!WaveImage_SizesFit(audioData.bytes, audioData.size)) {
    g_RunnerLog->Output("AUDIO: [audio data %d] its WAV data declares more bytes than it holds; not loaded\n",
                        audioDataIndex);
    return;
  }
  // Drops an older ALUT error, which would otherwise be blamed on this buffer.
  alutGetError();
  const ALuint buffer = alutCreateBufferFromFileImage(audioData.bytes, static_cast<ALsizei>(audioData.size));
  const bool failed = alutGetError() != ALUT_ERROR_NO_ERROR || alGetError() != AL_NO_ERROR;
  if (!failed && buffer != AL_NONE) alBuffer = static_cast<int32_t>(buffer);
}
