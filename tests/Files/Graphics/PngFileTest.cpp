// PNG files of pictures (the screen snapshot's writer): what is written decodes to the same
// pixels, and a write that fails part-way leaves the old file as it was.
#include "Files/Graphics/PngFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Files/Graphics/PageImage.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// Bytes R, G, B, A of a 3 x 2 picture, every pixel different.
const std::vector<uint8_t> kPicture = {
    0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x80, 0x00, 0x00, 0xFF, 0x00,
    0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04,
};

// While it lives, no file of the process may grow past limit bytes: a write beyond fails (the
// signal the system sends for it is ignored), as on a full disk.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldSignal = signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, m_old.rlim_max};
    m_set = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_oldSignal);
  }
  bool Set() const { return m_set; }

 private:
  rlimit m_old{};
  sighandler_t m_oldSignal = SIG_DFL;
  bool m_set = false;
};

std::vector<std::string> Listing(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(PngFileTest, WhatIsWrittenDecodesToTheSamePixels) {
  const TempFolder folder;
  const std::string path = folder.At("shot.png");
  ASSERT_TRUE(PngFile_Write(path.c_str(), kPicture.data(), 3, 2));

  const std::string data = TempFolder::Read(path);
  CPageImageDecoder decoder;
  std::string error;
  ASSERT_TRUE(decoder.Open(reinterpret_cast<const uint8_t*>(data.data()), static_cast<int64_t>(data.size()), &error))
      << error;
  ASSERT_EQ(decoder.Width(), 3);
  ASSERT_EQ(decoder.Height(), 2);
  std::vector<uint32_t> pixels(6);
  ASSERT_TRUE(decoder.DecodeInto(pixels.data(), 3, &error)) << error;
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t* const p = &kPicture[i * 4];
    const uint32_t argb = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    EXPECT_EQ(pixels[i], argb) << "pixel " << i;
  }
}

TEST(PngFileTest, AWriteThatFailsLeavesTheOldFileAsItWas) {
  const TempFolder folder;
  const std::string path = folder.At("shot.png");
  const std::string old = "the old picture";
  folder.Write("shot.png", old);
  bool written = true;
  {
    // Room for the old file's size but not for a whole PNG.
    const ScopedFileSizeLimit limit(old.size());
    ASSERT_TRUE(limit.Set());
    written = PngFile_Write(path.c_str(), kPicture.data(), 3, 2);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(TempFolder::Read(path), old);
  EXPECT_EQ(Listing(folder), std::vector<std::string>{"shot.png"});
}

TEST(PngFileTest, NoPictureNoFile) {
  const TempFolder folder;
  const std::string path = folder.At("shot.png");
  EXPECT_FALSE(PngFile_Write(path.c_str(), kPicture.data(), 0, 2));
  EXPECT_FALSE(PngFile_Write(path.c_str(), kPicture.data(), 3, 0));
  EXPECT_FALSE(PngFile_Write(path.c_str(), nullptr, 3, 2));
  EXPECT_EQ(Listing(folder), std::vector<std::string>{});
}

}  // namespace
