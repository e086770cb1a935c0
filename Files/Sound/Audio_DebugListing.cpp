// The debug overlay's listing of the playing sources (its flag 0x10): one row of debug text per
// playing source, with a box per queued buffer and the play position marked on the first.
#include <cstdint>

#include "Files/Graphics/DebugOverlay.h"
#include "Files/Sound/Audio_Main.h"
#include "Platform/Saturate.h"
#include "host/audio/openal/OpenAl.h"

namespace {

constexpr uint32_t kOutline = 0x0FF00000u;
constexpr uint32_t kText = 0xFFFFFFFFu;
constexpr uint32_t kMarker = 0xFF0000FFu;
constexpr int32_t kRowPitch = 14;
constexpr int32_t kFirstRow = 100;
constexpr int32_t kBoxWidth = 100;
// Five pixels wider than a box, which leaves a gap between neighbours.
constexpr int32_t kBoxPitch = 105;
constexpr int32_t kLabelInset = 40;

struct Columns {
  int32_t narrow, middle, wide;  // the widths of "MMM", "MMMMM" and "MMMMMMMM"
};

// Where in the buffer the source plays, as a pixel 0..100 of its box; 0 for an empty buffer.
int32_t PlayMark(ALint buffer, ALint sampleOffset) {
  ALint size = 0, bits = 0, channels = 0;
  alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
  alGetBufferi(static_cast<ALuint>(buffer), AL_BITS, &bits);
  alGetBufferi(static_cast<ALuint>(buffer), AL_CHANNELS, &channels);
  if (size <= 0) return 0;
  // Samples become bytes, then a share of the box's width. Sample 500 of a 4000-byte 16-bit stereo
  // buffer gives 500 * 100 * 2 * 2 / 4000 = 50. The product is 64-bit so that long buffers do not
  // overflow it.
  return static_cast<int32_t>(int64_t{sampleOffset} * kBoxWidth * (bits / 8) * channels / size);
}

void DrawBuffers(int32_t x, int32_t y, ALint queued, ALint buffer, ALint sampleOffset) {
  for (ALint i = 0; i < queued; ++i) {
    const float left = static_cast<float>(x + i * kBoxPitch);
    DebugDraw_FillRect(left, static_cast<float>(y), kBoxWidth, kRowPitch, 0xFFFFFFFFu);
    // The label is the buffer's place in the queue, not its OpenAL name, and is drawn after the
    // box so that it stays on top.
    DebugDraw_Printf(x + i * kBoxPitch + kLabelInset, y, kOutline, kMarker, "%d", i);
  }
  // Name 0 means that no buffer is attached, so there is no size to measure a position against.
  if (queued > 0 && buffer != 0) {
    DebugDraw_FillRect(static_cast<float>(x + PlayMark(buffer, sampleOffset)), static_cast<float>(y), 1, kRowPitch,
                       kMarker);
  }
}

// Reads all the values first, then prints them left to right, moving x by the width of the column
// just printed. The boxes start where the last column ends.
void DrawSourceRow(ALuint source, int32_t y, const Columns& c) {
  ALint buffer = 0, processed = 0, queued = 0, sampleOffset = 0;
  ALfloat gain = 0.0f;
  alGetSourcei(source, AL_BUFFER, &buffer);
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcef(source, AL_GAIN, &gain);
  alGetSourcei(source, AL_SAMPLE_OFFSET, &sampleOffset);
  int32_t x = 10;
  DebugDraw_Printf(x, y, kOutline, kText, "%d", static_cast<int>(source));
  x += c.middle;
  DebugDraw_Printf(x, y, kOutline, kText, "%d", buffer);
  x += c.middle;
  DebugDraw_Printf(x, y, kOutline, kText, "%d", processed);
  x += c.narrow;
  DebugDraw_Printf(x, y, kOutline, kText, "%d", queued);
  x += c.narrow;
  // Shown as 16.16 fixed point: a gain of 0.5 prints 32768.
  DebugDraw_Printf(x, y, kOutline, kText, "%d", Saturate_ToInt32(gain * 65536.0));
  x += c.wide;
  DebugDraw_Printf(x, y, kOutline, kText, "%08x", static_cast<unsigned>(sampleOffset));
  x += c.wide;
  DrawBuffers(x, y, queued, buffer, sampleOffset);
}

}  // namespace

void Audio_DrawSourceDebug() {
  // Measured once per drawing, so that columns line up across the rows.
  const Columns columns{DebugDraw_TextWidth("MMM", 3), DebugDraw_TextWidth("MMMMM", 5),
                        DebugDraw_TextWidth("MMMMMMMM", 8)};
  int32_t y = kFirstRow;
  for (int32_t i = 0; i < Audio_SourceCount(); ++i) {
    const ALuint source = Audio_SourceName(i);
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) continue;
    DrawSourceRow(source, y, columns);
    // Only playing sources move the row down, so the listing has no gaps: rows sit at 100, 114,
    // 128 and so on.
    y += kRowPitch;
  }
}
