// Writes an Ogg Vorbis file of a sine tone for the audio tests:
//   make_ogg_fixture <file> <channels> <rate> <frames> <tone Hz>
// A program of its own because the encoder (libvorbis) and the engine's decoder (Tremor) export
// the same symbol names and cannot share one process.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace {

bool WritePages(ogg_stream_state& stream, FILE* out, bool flush) {
  ogg_page page;
  while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
    if (std::fwrite(page.header, 1, page.header_len, out) != static_cast<size_t>(page.header_len)) return false;
    if (std::fwrite(page.body, 1, page.body_len, out) != static_cast<size_t>(page.body_len)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: make_ogg_fixture <file> <channels> <rate> <frames> <tone Hz>\n");
    return 2;
  }
  const int channels = std::atoi(argv[2]);
  const long rate = std::atol(argv[3]);
  const long frames = std::atol(argv[4]);
  const double tone = std::atof(argv[5]);
  FILE* const out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, 0.6f) != 0) return 1;
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  ogg_packet header, commentPacket, codePacket;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codePacket);
  bool ok = WritePages(stream, out, true);
  constexpr long kChunk = 1024;
  // The last pass writes 0 frames, which ends the stream and flushes its final blocks.
  for (long at = 0; ok; at += kChunk) {
    const long count = std::max(0L, std::min(kChunk, frames - at));
    if (count > 0) {
      float** const buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (long i = 0; i < count; ++i) {
        const double t = static_cast<double>(at + i) / static_cast<double>(rate);
        const float value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * tone * t));
        for (int c = 0; c < channels; ++c) buffer[c][i] = value;
      }
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(count));
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        ok = ok && WritePages(stream, out, false);
      }
    }
    if (count == 0) break;
  }
  ok = ok && WritePages(stream, out, true);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
