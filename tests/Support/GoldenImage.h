#pragma once
// Compares a frame read back from the device with a golden PNG the project keeps: every channel
// within a tolerance on all but a small share of the pixels. GOLDEN_UPDATE=1 rewrites the golden
// picture from the frame; a mismatch writes "<name>-actual.png" and "<name>-difference.png".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Graphics/PageImage.h"
#include "Files/Graphics/PngFile.h"

constexpr int kGoldenChannelTolerance = 2;
constexpr double kGoldenPixelsBeyondAllowed = 0.001;

// 0xAARRGGBB words as bytes R, G, B, A (opaque).
inline std::vector<uint8_t> GoldenImage_Rgba(const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> bytes(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i) {
    bytes[i * 4] = static_cast<uint8_t>(pixels[i] >> 16);
    bytes[i * 4 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    bytes[i * 4 + 2] = static_cast<uint8_t>(pixels[i]);
    bytes[i * 4 + 3] = 0xFF;
  }
  return bytes;
}

// The largest difference of the red, green and blue channels.
inline int GoldenImage_ChannelDifference(uint32_t a, uint32_t b) {
  int largest = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    largest =
        std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  }
  return largest;
}

inline void ExpectMatchesGolden(const std::vector<uint32_t>& frame, int width, int height,
                                const std::string& goldenPath, const std::string& name) {
  if (const char* update = std::getenv("GOLDEN_UPDATE"); update && std::strcmp(update, "1") == 0) {
    ASSERT_TRUE(PngFile_Write(goldenPath.c_str(), GoldenImage_Rgba(frame).data(), width, height));
  }
  std::ifstream in(goldenPath, std::ios::binary);
  const std::vector<uint8_t> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PageImage expected;
  std::string error;
  ASSERT_TRUE(PageImage_Decode(golden.data(), static_cast<int64_t>(golden.size()), &expected, &error))
      << goldenPath << ": " << error;
  ASSERT_EQ(expected.width, width);
  ASSERT_EQ(expected.height, height);
  std::vector<uint32_t> difference(frame.size(), 0xFF000000u);
  int beyond = 0;
  for (size_t i = 0; i < frame.size(); ++i) {
    const int d = GoldenImage_ChannelDifference(frame[i], expected.pixels[i]);
    if (d > kGoldenChannelTolerance) {
      ++beyond;
      difference[i] = 0xFFFF0000u | (static_cast<uint32_t>(std::min(255, d * 4)) << 8);
    }
  }
  const double share = static_cast<double>(beyond) / static_cast<double>(frame.size());
  const std::string actualFile = name + "-actual.png", differenceFile = name + "-difference.png";
  if (share > kGoldenPixelsBeyondAllowed) {
    PngFile_Write(actualFile.c_str(), GoldenImage_Rgba(frame).data(), width, height);
    PngFile_Write(differenceFile.c_str(), GoldenImage_Rgba(difference).data(), width, height);
  }
  EXPECT_LE(share, kGoldenPixelsBeyondAllowed) << beyond << " pixels differ by more than " << kGoldenChannelTolerance
                                               << "; " << actualFile << " and " << differenceFile << " are written";
}

// A PNG file's bytes (what screen_save wrote) against a golden picture; bytes that are no PNG
// (a run's report of why no picture came) fail the test and are shown.
inline void ExpectPngMatchesGolden(const std::string& png, const std::string& goldenPath, const std::string& name) {
  PageImage image;
  std::string error;
  ASSERT_TRUE(
      PageImage_Decode(reinterpret_cast<const uint8_t*>(png.data()), static_cast<int64_t>(png.size()), &image, &error))
      << name << ": " << error << ": " << png.substr(0, 2000);
  const std::vector<uint32_t> frame(image.pixels.get(), image.pixels.get() + image.width * image.height);
  ExpectMatchesGolden(frame, image.width, image.height, goldenPath, name);
}
