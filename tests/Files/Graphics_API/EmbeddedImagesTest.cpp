// The embedded image table: textures from its entries, and entries or counts that lie outside it.
#include "Files/Graphics_API/EmbeddedImages.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/Graphics_API/Textures.h"
#include "Support/ImageFiles.h"
#include "Support/LogCapture.h"
#include "Support/RecordingGraphics.h"

namespace {

void Put32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A table of the given images; entry `broken` (if any) points past the table's end.
Bytes Table(const std::vector<Bytes>& images, int broken = -1) {
  Bytes table;
  Put32(table, static_cast<uint32_t>(images.size()));
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    Put32(table, static_cast<uint32_t>(images[i].size()));
    Put32(table, static_cast<int>(i) == broken ? 0xFFFFFFF0u : offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) table.insert(table.end(), image.begin(), image.end());
  return table;
}

class EmbeddedImagesTest : public ::testing::Test {
 protected:
  void TearDown() override { GR_RegisterEmbeddedImages(nullptr, 0); }
  CRecordingGraphics m_graphics;
  RunnerLogCapture m_log;
};

TEST_F(EmbeddedImagesTest, EntriesBecomeTextures) {
  const Bytes table =
      Table({ImageFiles_Png({2, 2, 6, 8, Bytes(16, 0xFF)}), ImageFiles_Png({64, 64, 0, 8, Bytes(4096, 9)})});
  GR_RegisterEmbeddedImages(table.data(), static_cast<uint32_t>(table.size()));
  EXPECT_EQ(GR_EmbeddedImageCount(), 2);
  Texture* second = GR_CreateEmbeddedTexture(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Width(), 64);
  EXPECT_EQ(GR_CreateEmbeddedTexture(2), nullptr) << "past the count";
  EXPECT_EQ(GR_CreateEmbeddedTexture(-1), nullptr);
  GR_D3D_FreeTexture(second);
}

TEST_F(EmbeddedImagesTest, WhatLiesOutsideTheTableIsRefused) {
  const Bytes table = Table({ImageFiles_Png({1, 1, 6, 8, Bytes(4, 1)}), ImageFiles_Png({1, 1, 6, 8, Bytes(4, 2)})}, 1);
  GR_RegisterEmbeddedImages(table.data(), static_cast<uint32_t>(table.size()));
  EXPECT_EQ(GR_CreateEmbeddedTexture(1), nullptr);
  EXPECT_TRUE(m_log.Contains("EMBEDDEDIMAGES: [image 1] lies outside the table"));
  Texture* first = GR_CreateEmbeddedTexture(0);
  EXPECT_NE(first, nullptr);
  GR_D3D_FreeTexture(first);

  Bytes huge;
  Put32(huge, 1000000);
  GR_RegisterEmbeddedImages(huge.data(), static_cast<uint32_t>(huge.size()));
  EXPECT_EQ(GR_EmbeddedImageCount(), 0);
  EXPECT_EQ(GR_CreateEmbeddedTexture(0), nullptr);
}

}  // namespace
