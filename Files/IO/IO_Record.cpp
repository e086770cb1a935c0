/*
 * Saves each step's live input as a fixed-size block and loads such blocks back in the same order.
 * A single template, Walk, lists the fields for both directions, so writing and reading cannot
 * drift apart. IO_OpenRecordFile chooses at most one mode, and the step functions do nothing
 * unless their mode is on and the file is open. The recording and playback flags in g_io steer
 * IO_Update.
 */
#include "Files/IO/IO_Record.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Files/Code/Console.h"
#include "Files/IO/IO_MainState.h"
#include "Files/Run/RunState.h"

namespace {

// Walks the block's fields in their order, little-endian, the same way for writing and reading.
template <bool kWrite>
class BlockWalk {
 public:
  using Byte = std::conditional_t<kWrite, uint8_t, const uint8_t>;
  explicit BlockWalk(Byte* block) : m_at(block) {}

  template <class T>
  void Field(T& value) {
    using U = std::make_unsigned_t<T>;
    if constexpr (kWrite) {
      // The unsigned copy gives negative values well-defined shifts. The low byte goes first:
      // 0x1234 is stored as 34 12, whatever the machine's byte order.
      const U bits = U(value);
      for (size_t i = 0; i < sizeof(T); ++i) *m_at++ = uint8_t(bits >> (8 * i));
    } else {
      U bits = 0;
      // The shift widens small types to int; the outer cast brings the result back to the field's
      // width.
      for (size_t i = 0; i < sizeof(T); ++i) bits |= U(U(*m_at++) << (8 * i));
      value = T(bits);
    }
  }
  template <class T, size_t N>
  void Fields(T (&values)[N]) {
    for (T& value : values) Field(value);
  }
  // The three buttons of every device, button 1 first.
  void Buttons(uint8_t (&flags)[kMouseDevices][kMouseButtons + 1]) {
    for (auto& device : flags) {
      for (int button = 1; button <= kMouseButtons; ++button) Field(device[button]);
    }
  }
  size_t Done(const Byte* start) const { return size_t(m_at - start); }

 private:
  Byte* m_at;
};

// The order and widths here are the file format, so a change makes existing recordings unreadable.
// Characters and key numbers take 2060 bytes, key flags 768, button numbers 80, button flags 90,
// wheel flags 20 and positions 16, together 3034.
template <bool kWrite, class Byte>
size_t Walk(Byte* block) {
  BlockWalk<kWrite> walk(block);
  LiveInput& live = g_io.live;
  walk.Field(live.lastChar);
  walk.Fields(live.string);
  walk.Field(live.lastKey);
  walk.Field(live.key);
  walk.Fields(IO_KeyState.down);
  walk.Fields(IO_KeyState.released);
  walk.Fields(IO_KeyState.pressed);
  walk.Fields(live.mouseLastButton);
  walk.Fields(live.mouseButton);
  walk.Buttons(IO_MouseState.down);
  walk.Buttons(IO_MouseState.released);
  walk.Buttons(IO_MouseState.pressed);
  walk.Fields(IO_MouseState.wheelUp);
  walk.Fields(IO_MouseState.wheelDown);
  walk.Field(live.cursorX);
  walk.Field(live.cursorY);
  walk.Field(live.windowMouseX);
  walk.Field(live.windowMouseY);
  return walk.Done(block);
}

}  // namespace

void IO_WriteStateBlock(uint8_t (&block)[kInputStateBlockBytes]) {
  // Builds without assert would otherwise warn about an unused variable.
  [[maybe_unused]] const size_t written = Walk<true>(block);
  assert(written == kInputStateBlockBytes);
}

void IO_ReadStateBlock(const uint8_t (&block)[kInputStateBlockBytes]) {
  [[maybe_unused]] const size_t read = Walk<false>(block);
  assert(read == kInputStateBlockBytes);
  // The block holds only the window position, so device 0 has to be set from it.
  g_io.live.deviceMouseX[0] = g_io.live.windowMouseX;
  g_io.live.deviceMouseY[0] = g_io.live.windowMouseY;
}

void IO_OpenRecordFile() {
  // A repeated start must not leak the file already open.
  IO_CloseRecordFile();
  g_io.recording = g_io.playback = g_io.recordFailed = false;
  const bool playback = g_RunOptions.playback;
  if ((!playback && !g_RunOptions.recording) || g_RunOptions.recordFile.empty()) return;
  const char* const name = g_RunOptions.recordFile.c_str();
  g_io.recordFile = std::fopen(name, playback ? "rb" : "w+b");
  if (!g_io.recordFile) {
    // Fetched before the logging calls, which may change errno.
    const char* const why = std::strerror(errno);
    g_RunnerLog->Output("INPUT: [%s] cannot be opened for %s: %s\n", name, playback ? "playback" : "recording", why);
    // A run meant to replay a record would otherwise go on silently with live input.
    if (playback) std::fprintf(stderr, "INPUT: [%s] cannot be opened for playback: %s\n", name, why);
    return;
  }
  // Has to come before any other operation on the stream. Without a buffer, finished blocks are
  // not held back in memory if the program dies.
  std::setvbuf(g_io.recordFile, nullptr, _IONBF, 0);
  g_io.playback = playback;
  g_io.recording = !playback;
}

void IO_CloseRecordFile() {
  if (g_io.recordFile) std::fclose(g_io.recordFile);
  g_io.recordFile = nullptr;
  g_io.recording = g_io.playback = false;
}

void IO_RecordStep() {
  if (!g_io.recording || !g_io.recordFile) return;
  uint8_t block[kInputStateBlockBytes];
  IO_WriteStateBlock(block);
  if (std::fwrite(block, 1, sizeof block, g_io.recordFile) == sizeof block && std::fflush(g_io.recordFile) == 0) return;
  // A recording with a hole would replay wrongly from there on: stop at the last whole block.
  g_RunnerLog->Output("INPUT: [%s] the input recording cannot be written (%s); recording stops\n",
                      g_RunOptions.recordFile.c_str(), std::strerror(errno));
  // Ends further writes; the file itself stays open until IO_CloseRecordFile.
  g_io.recording = false;
  g_io.recordFailed = true;
}

void IO_PlaybackStep() {
  if (!g_io.playback || !g_io.recordFile) return;
  uint8_t block[kInputStateBlockBytes];
  if (std::fread(block, 1, sizeof block, g_io.recordFile) != sizeof block) {
    // The end, or a block cut short: the input stays as the last whole block left it, and the
    // pending input does not take over.
    std::fclose(g_io.recordFile);
    // playback stays true, so IO_Update keeps choosing this path, and the null file makes later
    // calls return early.
    g_io.recordFile = nullptr;
    return;
  }
  IO_ReadStateBlock(block);
}
