/*
 * Maps channel counts to OpenAL formats and turns an in-memory Ogg image into one complete OpenAL
 * buffer. DecompressOgg opens a COggStream over the image, sizes a PCM block from the sample
 * total, reads until it is full or the stream gives out, then uploads it in one call. The buffer
 * name is generated only after decoding, so the early returns have none to delete.
 */
#include "Files/Sound/Audio_Ogg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_OggStream.h"
#include "Files/Sound/SoundAsset.h"
#include "Platform/MemoryManager.h"
#include "host/audio/openal/OpenAl.h"

int Ogg_AlFormat(int channels) {
  switch (channels) {
    case 1:
      return AL_FORMAT_MONO16;
    case 2:
      return AL_FORMAT_STEREO16;
    case 4:
      return AL_FORMAT_QUAD16;
    case 6:
      return AL_FORMAT_51CHN16;
    case 7:
      return AL_FORMAT_61CHN16;
    case 8:
      return AL_FORMAT_71CHN16;
    default:
      return 0;
  }
}

uint32_t DecompressOgg(CSoundAsset& sound) {
  if (!sound.oggData || sound.oggSize == 0) return 0;
  const char* const name = sound.fileName.c_str();
  g_RunnerLog->Output("Decoding ogg %s ...\n", name);
  // The image is decoded from memory even when the sound is marked streamed.
  CSoundAsset image;
  image.oggData = sound.oggData;
  image.oggSize = sound.oggSize;
  image.fileName = sound.fileName;
  COggStream stream;
  std::string error;
  if (!stream.Open(image, &error)) {
    if (stream.LastOpenCode() != 0) {
      g_RunnerLog->Output("Error %d opening ogg stream for %s\n", stream.LastOpenCode(), name);
    } else {
      g_RunnerLog->Output("%s", error.c_str());
    }
    return 0;
  }
  // Two bytes per sample and channel: 44100 stereo samples need 176400 bytes. A total of 0 gives 0
  // here and leaves through the allocation error below.
  const int64_t expected = stream.TotalSamples() * stream.Channels() * 2;
  char* const pcm = expected > 0 && expected <= kOggMaxDecodedBytes
                        ? static_cast<char*>(MemoryManager::Allocate(expected, __FILE__, __LINE__, false))
                        : nullptr;
  if (!pcm) {
    g_RunnerLog->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                        static_cast<long long>(expected), name);
    return 0;
  }
  int64_t total = 0;
  // One read may return less than asked for, so the loop advances by what arrived.
  while (total < expected) {
    const long got = stream.Read(pcm + total, static_cast<int>(std::min<int64_t>(expected - total, 1 << 16)));
    if (got == 0) break;
    if (got < 0) {
      g_RunnerLog->Output("ov_read error: %ld\n", got);
      break;
    }
    total += got;
  }
  // A short decode is only logged; the buffer then holds the bytes that did arrive.
  if (total != expected) {
    g_RunnerLog->Output("Ogg unexpected decompressed size: %lld (expected: %lld)\n", static_cast<long long>(total),
                        static_cast<long long>(expected));
  }
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, stream.AlFormat(), pcm, static_cast<ALsizei>(total), static_cast<ALsizei>(stream.Rate()));
  Audio_CheckError("DecompressOgg: alBufferData");
  // alBufferData has copied the samples, so the block can go.
  MemoryManager::Release(pcm);
  return buffer;
}
