// The sizes a WAV or AU image declares, checked against the image before freealut allocates and
// reads them: each chunk up to the sound data and the AU header's offset and size must lie inside.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Sound/WaveImage.h"

namespace {

// Lowest byte first, as RIFF stores its lengths.
std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}
// Highest byte first, as the AU header stores its fields.
std::vector<uint8_t> Be32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Stops at the first zero byte, so ".snd\0\0\0\x18" gives just the four bytes of the tag, which is
// still a header cut short.
std::vector<uint8_t> Text(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }
// A chunk: its tag, the length it declares, and the bytes it has.
std::vector<uint8_t> Chunk(const char* tag, uint32_t declared, size_t has) {
  return Cat({Text(tag), Le32(declared), std::vector<uint8_t>(has, 0x11)});
}
// The RIFF length is written as 0 in each image, so the rows that fit show that this field is not
// what the check goes by.
std::vector<uint8_t> Riff(std::initializer_list<std::vector<uint8_t>> chunks) {
  return Cat({Text("RIFF"), Le32(0), Text("WAVE"), Cat(chunks)});
}
// The tag and five 32-bit fields make a header of 24 bytes. Offset 24 is thus the first position
// allowed for the data, and offset 8 would point back into the header.
std::vector<uint8_t> Au(uint32_t offset, uint32_t size, size_t has) {
  return Cat({Text(".snd"), Be32(offset), Be32(size), Be32(3), Be32(8000), Be32(1), std::vector<uint8_t>(has, 0)});
}

TEST(WaveImage, DeclaredSizesMustLieInsideTheImage) {
  // The rows sit close to the limits: a data chunk of 8 bytes fits when it declares 8 and fails
  // when it declares 9. Chunks after the data are not checked, and the size 0xFFFFFFFF is accepted
  // for AU as unknown.
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    bool fits;
  } cases[] = {
      {"whole", Riff({Chunk("fmt ", 16, 16), Chunk("data", 8, 8)}), true},
      {"data past the end", Riff({Chunk("fmt ", 16, 16), Chunk("data", 0xA4464649, 8)}), false},
      {"data one byte short", Riff({Chunk("fmt ", 16, 16), Chunk("data", 9, 8)}), false},
      {"an unknown chunk past the end", Riff({Chunk("fmt ", 16, 16), Chunk("LIST", 0x7FFFFFFF, 4)}), false},
      {"fmt past the end", Riff({Chunk("fmt ", 0xFFFFFFFF, 16)}), false},
      {"whatever follows the data", Riff({Chunk("data", 4, 4), Chunk("junk", 0xFFFFFFFF, 0)}), true},
      {"no data chunk", Riff({Chunk("fmt ", 16, 16)}), false},
      {"a cut chunk header after the last chunk", Cat({Riff({Chunk("fmt ", 16, 16), Chunk("dat!", 4, 4)}), Text("d")}),
       false},
      {"a format chunk shorter than the format", Riff({Chunk("fmt ", 4, 4), Chunk("data", 4, 4)}), false},
      {"a RIFF header cut short", Text("RIFF\x04"), false},
      {"an AU header cut short", Text(".snd\0\0\0\x18"), false},
      {"AU", Au(24, 4, 4), true},
      {"AU of unknown size", Au(24, 0xFFFFFFFF, 4), true},
      {"AU data past the end", Au(24, 0x40000000, 4), false},
      {"AU offset past the end", Au(0x40000000, 4, 4), false},
      {"AU offset inside its header", Au(8, 4, 4), false},
      {"neither", Text("OggS and more"), true},
  };
  // An image with neither tag passes: true means that no declared size was found wrong, not that
  // the image is a sound.
  for (const auto& c : cases) EXPECT_EQ(WaveImage_SizesFit(c.image.data(), c.image.size()), c.fits) << c.name;
}

}  // namespace
