// The audio tick with a full pool on OpenAL Soft's null driver against the same OpenAL calls in
// a plain loop, and Ogg Vorbis decoding through the player's block path and DecompressOgg
// against Tremor alone.
#include <tremor/ivorbisfile.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Options/OptionFlags.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_OggStream.h"
#include "Files/Sound/Sound.h"
#include "host/audio/openal/OpenAl.h"

namespace {

// BM_AudioTick plays this many streams and kEmitterVoices positioned sounds, 20 voices together,
// before it tops up the pool with plain sounds.
constexpr int kStreams = 4;
constexpr int kEmitterVoices = 16;
// Sets both the length of the tone file and the numerator of the real_time_factor counters, so the
// two stay in step.
constexpr int kSeconds = 30;

// A folder of the benchmark's own with a tone of `seconds` seconds as "tone.ogg".
std::string ToneFolder(int seconds) {
  // The first call fixes the length: later calls return the same folder whatever `seconds` they
  // pass. Every caller here passes kSeconds.
  static std::string folder;
  if (!folder.empty()) return folder;
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/audio_bench_XXXXXX";
  folder = mkdtemp(pattern);
  // The length goes over as a sample count: 30 seconds give 30 * 44100 = 1323000.
  const std::string command =
      std::string(MAKE_OGG_FIXTURE) + " " + folder + "/tone.ogg 2 44100 " + std::to_string(seconds * 44100) + " 440";
  if (std::system(command.c_str()) != 0) std::abort();
  return folder;
}

std::vector<uint8_t> ToneImage() {
  std::ifstream in(ToneFolder(kSeconds) + "/tone.ogg", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The audio system on the null driver, started once for the whole run.
void StartAudio() {
  static bool started = false;
  if (started) return;
  started = true;
  // Both variables have to be in the environment before Sound_StartUp, as OpenAL Soft picks its
  // driver from ALSOFT_DRIVERS when it initialises.
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("QUORVEL_AUDIO", "openal", 1);
  Option_SetFlags(OPTION_NEW_AUDIO);
  File_SetGameFilePath((ToneFolder(kSeconds) + "/game.win").c_str());
  Sound_StartUp();
}

// A read position in bytes that it does not own; the image must outlive it. ReadMemory and
// SeekMemory keep `at` between 0 and `size`.
struct MemoryCursor {
  const uint8_t* image;
  long size;
  long at;
};

// Returns bytes where fread returns items; the two agree for a size of 1. At the end of the image
// it returns 0, which Tremor takes as the end of the file.
size_t ReadMemory(void* out, size_t size, size_t count, void* cursor) {
  MemoryCursor& c = *static_cast<MemoryCursor*>(cursor);
  const long n = std::min(static_cast<long>(size * count), c.size - c.at);
  if (n <= 0) return 0;
  std::memcpy(out, c.image + c.at, static_cast<size_t>(n));
  c.at += n;
  return static_cast<size_t>(n);
}
int SeekMemory(void* cursor, ogg_int64_t offset, int origin) {
  MemoryCursor& c = *static_cast<MemoryCursor*>(cursor);
  const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? c.at : c.size;
  // Landing exactly on the end is allowed, since Tremor seeks there to learn the length: with a
  // size of 100, SEEK_END and offset 0 give 100, while offset 1 fails and leaves the cursor where
  // it was.
  if (base + offset < 0 || base + offset > c.size) return -1;
  c.at = static_cast<long>(base + offset);
  return 0;
}
long TellMemory(void* cursor) { return static_cast<MemoryCursor*>(cursor)->at; }

// Tremor alone: open from memory and read everything into one buffer.
void TremorAlone(const std::vector<uint8_t>& image, std::vector<char>& pcm) {
  MemoryCursor cursor{image.data(), static_cast<long>(image.size()), 0};
  OggVorbis_File file;
  ov_open_callbacks(&cursor, &file, nullptr, 0, {ReadMemory, SeekMemory, nullptr, TellMemory});
  size_t at = 0;
  int section = 0;
  for (;;) {
    // Keeps room for a full read. An empty vector grows to 65536; after a read of 4096 bytes only
    // 61440 are left, so it grows to 196608. The caller's vector keeps its size, so Compare's
    // untimed first run pays for the growth.
    if (pcm.size() - at < 65536) pcm.resize(pcm.size() * 2 + 65536);
    // ov_read may return far less than asked for, so only 0 (the end) or a negative error stops
    // the loop.
    const long got = ov_read(&file, pcm.data() + at, 65536, &section);
    if (got <= 0) break;
    at += static_cast<size_t>(got);
  }
  ov_clear(&file);
}

}  // namespace

void BM_AudioTick(benchmark::State& state) {
  StartAudio();
  const int32_t buffer = Buffer_Create(88200, 0, 1);
  Buffer_Get(buffer)->MarkWritten(88200);
  const int32_t sound = Audio_CreateBufferSound(buffer, 4, 44100, 0, 0, 0);
  const int32_t stream = Audio_CreateStream("tone.ogg");
  for (int i = 0; i < kStreams; ++i) Audio_PlaySimpleSound(stream, 1, 1);
  for (int i = 0; i < kEmitterVoices; ++i) {
    const int32_t emitter = Audio_CreateEmitter();
    Audio_SetEmitterPosition(emitter, i, 0, 0);
    Audio_PlaySound(emitter, sound, 1, 1);
  }
  while (static_cast<int32_t>(Audio_Voices().size()) < Audio_SourceCount()) Audio_PlaySimpleSound(sound, 1, 1);
  bench::Compare(
      state, {"tick", "plain", "frame"}, 1, [] { Audio_Tick(); },
      [] {
        // One gain write and one state query per source, played or not.
        for (int32_t i = 0; i < Audio_SourceCount(); ++i) {
          const ALuint source = Audio_SourceName(i);
          alSourcef(source, AL_GAIN, 1.0f);
          ALint playing = 0;
          alGetSourcei(source, AL_SOURCE_STATE, &playing);
          benchmark::DoNotOptimize(playing);
        }
      });
  // 16.667e6 ns is one frame at 60 a second, so a tick of 166670 ns reports 1 percent. The key
  // must match the names given to Compare, or the lookup would make a new counter of 0.
  state.counters["share_of_frame_percent"] = state.counters["tick_ns_per_frame"] / 16.667e6 * 100;
  // StartAudio's system lives on for later benchmarks, so the voices must not stay behind.
  Audio_StopAll(true);
}
BENCHMARK(BM_AudioTick)->UseManualTime();

void BM_OggBlockPath(benchmark::State& state) {
  const std::vector<uint8_t> image = ToneImage();
  CSoundAsset sound;
  sound.compressed = true;
  // The asset only points into `image`, which therefore stays alive and unchanged through the
  // comparison.
  sound.oggData = image.data();
  sound.oggSize = static_cast<int32_t>(image.size());
  std::vector<char> block(kOggBlockBytes), pcm;
  bench::Compare(
      state, {"blocks", "tremor", "file"}, 1,
      [&] {
        // A new stream each run puts the cost of opening on this side too, as TremorAlone also
        // opens the file each time.
        COggStream stream;
        std::string error;
        stream.Open(sound, &error);
        for (;;) {
          int filled = 0;
          while (filled < kOggBlockBytes) {
            const long got = stream.Read(block.data() + filled, kOggBlockBytes - filled);
            if (got <= 0) break;
            filled += static_cast<int>(got);
          }
          // A block left short marks the end. If the sound fills its last block exactly, one more
          // pass reads nothing and stops here.
          if (filled < kOggBlockBytes) break;
        }
      },
      [&] { TremorAlone(image, pcm); });
  // Seconds of sound decoded per second of work: 150 ms for the 30-second file gives 200.
  state.counters["real_time_factor"] = kSeconds / (state.counters["blocks_ns_per_file"] * 1e-9);
}
BENCHMARK(BM_OggBlockPath)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OggDecompress(benchmark::State& state) {
  // DecompressOgg hands back an OpenAL buffer, so the audio system has to be running first.
  StartAudio();
  const std::vector<uint8_t> image = ToneImage();
  CSoundAsset sound;
  sound.oggData = image.data();
  sound.oggSize = static_cast<int32_t>(image.size());
  std::vector<char> pcm;
  bench::Compare(
      state, {"decompress", "tremor", "file"}, 1,
      [&] {
        ALuint buffer = DecompressOgg(sound);
        // Deleted inside the timed work, so that buffers don't pile up over the iterations; its
        // cost counts towards the engine's side.
        alDeleteBuffers(1, &buffer);
      },
      [&] { TremorAlone(image, pcm); });
  state.counters["real_time_factor"] = kSeconds / (state.counters["decompress_ns_per_file"] * 1e-9);
}
BENCHMARK(BM_OggDecompress)->UseManualTime()->Unit(benchmark::kMillisecond);
