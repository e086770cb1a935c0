// Writes an MP3 file of a sine tone for the legacy music tests:
//   make_mp3_fixture <file> <rate> <frames> <tone Hz>
// A program of its own so that the tests link no encoder.
#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_mp3_fixture <file> <rate> <frames> <tone Hz>\n");
    return 2;
  }
  const int rate = std::atoi(argv[2]);
  const int frames = std::atoi(argv[3]);
  const double tone = std::atof(argv[4]);
  lame_global_flags* const lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, 2);
  lame_set_brate(lame, 128);
  if (lame_init_params(lame) < 0) return 1;
  std::vector<short> pcm(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const double value = 0.5 * std::sin(2 * std::numbers::pi * tone * i / rate);
    pcm[2 * i] = pcm[2 * i + 1] = static_cast<short>(value * 32767);
  }
  std::vector<unsigned char> mp3(static_cast<size_t>(1.25 * frames + 7200 + 8192));
  int bytes = lame_encode_buffer_interleaved(lame, pcm.data(), frames, mp3.data(), static_cast<int>(mp3.size()));
  if (bytes < 0) return 1;
  const int flushed = lame_encode_flush(lame, mp3.data() + bytes, static_cast<int>(mp3.size()) - bytes);
  if (flushed < 0) return 1;
  bytes += flushed;
  lame_close(lame);
  FILE* const out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  const bool ok = std::fwrite(mp3.data(), 1, static_cast<size_t>(bytes), out) == static_cast<size_t>(bytes);
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
