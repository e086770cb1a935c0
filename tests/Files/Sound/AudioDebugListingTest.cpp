// The debug overlay's listing of the playing sources, drawn on the recording device: a row per
// playing source with a white box per queued buffer and the play position marked on the first;
// stopped sources are not listed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics_API/EmbeddedImageData.h"
#include "Files/Graphics_API/EmbeddedImages.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Support/AudioTestSupport.h"
#include "Support/RecordingGraphics.h"

namespace {

// The filled rectangles of the listing (untextured four-vertex strips), by vertex colour.
std::vector<VertexColourUV> Strips(const CRecordingDevice& device, uint32_t colour) {
  std::vector<VertexColourUV> corners;
  for (const RecordedDraw& d : device.Draws()) {
    if (d.kind != PrimitiveKind::TriangleStrip) continue;
    const size_t count = d.vertexBytes.size() / sizeof(VertexColourUV);
    // One draw may hold several rectangles, four vertices each; a remainder shorter than four is
    // ignored.
    for (size_t i = 0; i + 4 <= count; i += 4) {
      VertexColourUV first;
      // Copied out because the recorded bytes need not be aligned for the vertex type. The vertex
      // taken is the second of each four, the same corner every time, so distances between
      // rectangles can be compared.
      std::memcpy(&first, d.vertexBytes.data() + (i + 1) * sizeof(VertexColourUV), sizeof first);
      if (first.colour == colour) corners.push_back(first);
    }
  }
  return corners;
}

// Sets up the overlay on a recording device for one test. The member is built before the
// constructor body and destroyed after the destructor body, so the device is there for both. The
// images are registered before the overlay is initialised and withdrawn after it is reset.
class ListingGraphics {
 public:
  ListingGraphics() {
    GR_RegisterEmbeddedImages(g_EmbeddedImageTable, g_EmbeddedImageTableSize);
    // Clears whatever an earlier test left in the overlay before it is initialised again.
    DebugOverlay_Reset();
    DebugOverlay_Init();
  }
  ~ListingGraphics() {
    DebugOverlay_Reset();
    GR_RegisterEmbeddedImages(nullptr, 0);
  }
  // Flushes first, since vertices still waiting in the batch have not reached the recorded draws.
  const CRecordingDevice& Device() {
    GraphicsFlush();
    return *m_graphics.Device();
  }

 private:
  CRecordingGraphics m_graphics;
};

TEST(AudioDebugListing, ARowPerPlayingSourceWithItsBufferBox) {
  DataWriter::SoundRecord s;
  s.name = "snd_tone";
  s.kind = 101;
  s.audioDataIndex = 0;
  AudioGameData data;
  data.sounds = {s};
  // One second of audio, played looping below, so the sources left running are still playing after
  // the tick.
  data.audioData = {Audio_WaveImage(1, 44100, 44100)};
  AudioGame game(data);
  ListingGraphics graphics;

  const int32_t first = Audio_PlaySimpleSound(0, 5, 1);
  ASSERT_GT(Audio_PlaySimpleSound(0, 5, 1), 0);
  ASSERT_GT(Audio_PlaySimpleSound(0, 5, 1), 0);
  Audio_StopSound(first);
  game.Tick();
  Audio_DrawSourceDebug();

  const std::vector<VertexColourUV> boxes = Strips(graphics.Device(), 0xFFFFFFFFu);
  ASSERT_EQ(boxes.size(), 2u) << "the stopped source is not listed";
  EXPECT_EQ(boxes[0].y, 100.0f);
  // 100 + 14 = 114: the rows follow without a gap where the stopped source would have been.
  EXPECT_EQ(boxes[1].y, 114.0f) << "rows 14 pixels apart";
  EXPECT_EQ(boxes[0].x, boxes[1].x);
  const std::vector<VertexColourUV> marks = Strips(graphics.Device(), 0xFF0000FFu);
  ASSERT_EQ(marks.size(), 2u);
  // The mark lies within the 100 pixels of its buffer's box.
  EXPECT_GE(marks[0].x, boxes[0].x);
  EXPECT_LT(marks[0].x, boxes[0].x + 100);
}

TEST(AudioDebugListing, TheSyncGroupShowsItsQueuedBuffersAndNothingForAnInvalidGroup) {
  TempFolder fixtures;
  const std::string path = fixtures.At("layer.ogg");
  // Runs the fixture program to write a stereo file of 44100 frames at 44100 Hz, one second. Leak
  // detection is turned off for that process alone.
  const std::string command =
      std::string("ASAN_OPTIONS=detect_leaks=0 ") + MAKE_OGG_FIXTURE + " '" + path + "' 2 44100 44100 441";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  DataWriter::SoundRecord s;
  s.name = "snd_layer";
  s.kind = 102;
  AudioGameData data;
  data.sounds = {s};
  data.audioData = {std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
  AudioGame game(data);
  ListingGraphics graphics;
  const int32_t group = Audio_CreateSyncGroup(false);
  ASSERT_EQ(Audio_PlayInSyncGroup(group, 0), 0);
  SyncGroup_Start(group);
  game.Tick(2);

  // An id no group has. This case comes first because the device keeps its recorded draws: boxes
  // from a valid group would still be there and fail the empty check.
  SyncGroup_SetDebugGroup(group + 7);
  SyncGroup_DrawDebug();
  EXPECT_TRUE(Strips(graphics.Device(), 0xFFFFFFFFu).empty()) << "an invalid group has only its count line";

  SyncGroup_SetDebugGroup(group);
  SyncGroup_DrawDebug();
  const std::vector<VertexColourUV> boxes = Strips(graphics.Device(), 0xFFFFFFFFu);
  ASSERT_EQ(boxes.size(), 2u) << "the group queues two mix buffers";
  // Boxes of one group share a row, 100 pixels wide with a gap of 5.
  EXPECT_EQ(boxes[1].x - boxes[0].x, 105.0f);
  EXPECT_EQ(boxes[0].y, 114.0f);
  // One mark for two boxes: the play position is drawn on a single buffer.
  EXPECT_EQ(Strips(graphics.Device(), 0xFF0000FFu).size(), 1u);
  // The debug group is a global setting, so it is cleared before the group it names is destroyed,
  // and no later test draws it.
  SyncGroup_SetDebugGroup(-1);
  SyncGroup_Destroy(group);
}

}  // namespace
