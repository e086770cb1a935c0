#include "Support/SoundDecodeRun.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_OggStream.h"
#include "Files/Sound/SoundAsset.h"
#include "host/audio/AudioDevice.h"
#include "host/audio/mci/Mpg123Mci.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

struct SilentSoundDecodeConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// Decoded PCM read per stream, at most: a small input may describe hours of sound.
constexpr int64_t kMostStreamedBytes = int64_t{4} << 20;

// The silent device and a folder for the MP3 files, opened once for the process.
struct Devices {
  std::unique_ptr<IAudioDevice> audio;
  TempFolder folder;
};

Devices& TheDevices() {
  static Devices* const devices = [] {
    auto* d = new Devices;
    d->audio = AudioDevice_OpenNamed("silent");
    if (!d->audio) {
      std::fprintf(stderr, "the silent audio device does not open\n");
      std::abort();
    }
    return d;
  }();
  return *devices;
}

void Stream(const uint8_t* bytes, size_t size) {
  CSoundAsset sound;
  sound.oggData = bytes;
  sound.oggSize = static_cast<int32_t>(size);
  sound.compressed = true;
  std::string error;
  COggStream stream;
  if (!stream.Open(sound, &error)) return;
  std::vector<char> block(kOggBlockBytes);
  volatile long sink = stream.Channels() + stream.Rate() + stream.AlFormat();
  sink = sink + static_cast<long>(stream.TotalSamples());
  for (int pass = 0; pass < 2; ++pass) {
    int64_t total = 0;
    for (long got; total < kMostStreamedBytes && (got = stream.Read(block.data(), kOggBlockBytes)) > 0;) total += got;
    sink = sink + static_cast<long>(stream.PcmTell());
    // The second pass starts from a seek, as a loop or a track position does.
    stream.PcmSeek(pass == 0 ? 1 : 0);
    stream.TimeSeek(10);
    stream.RawSeek(0);
  }
}

}  // namespace

void SoundDecodeRun_Once(const uint8_t* bytes, size_t size) {
  static SilentSoundDecodeConsole s_silent;
  Devices& devices = TheDevices();
  tagIConsole* const previous = g_RunnerLog;
  g_RunnerLog = &s_silent;
  if (size > 0) {
    {
      CSoundAsset wave;  // kind 101: a WAV image in memory
      wave.audioData = {bytes, static_cast<uint32_t>(size)};
      wave.LoadWave(0, false);
    }
    {
      CSoundAsset ogg;  // kind 103: decoded whole at load
      ogg.audioData = {bytes, static_cast<uint32_t>(size)};
      ogg.decompressAtLoad = true;
      ogg.LoadWave(0, false);
      ogg.compressed = true;
      Ogg_GetLength(ogg);
    }
    Stream(bytes, size);
  }
  const std::string mp3 = devices.folder.At("sound.mp3");
  std::ofstream(mp3, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  Mpg123Mci_DecodeFile(mp3.c_str(), kMostStreamedBytes);
  g_RunnerLog = previous;
}
