// Buffer sounds made from script buffers, play queues and their events 74, and recording on a
// fake capture device with its events 73.
#include <gtest/gtest.h>

#include <map>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Support/DataStructuresMap.h"
#include "Support/AudioTestSupport.h"
#include "host/audio/AudioCapture.h"
#include "host/audio/fake/FakeCapture.h"

namespace {

// Turns script buffers into sounds, plays them through queues and records from a fake microphone,
// checking ids, log lines and asynchronous events. Events wait until DeliverEvents runs the
// asynchronous pass, so the tests tick the game first and collect afterwards. Ids tell the kinds
// apart: buffer sounds start at 100000, play queues at 200000, and voices lie above kVoiceIdBase.
constexpr int32_t kU8 = 1;
// This format takes two bytes a sample where kU8 takes one; the lengths expected below rest on
// that.
constexpr int32_t kS16 = 4;

// Marks the whole size as written, as if a script had filled it; the tests look at sizes and not
// at the samples.
int32_t FilledBuffer(int32_t bytes) {
  const int32_t index = Buffer_Create(bytes, 0, 1);
  Buffer_Get(index)->MarkWritten(bytes);
  return index;
}

using EventMap = std::map<std::string, double>;

// The load map is read inside the callback, while it belongs to the event being delivered, and
// copied so that tests can compare it after the pass. Values are taken as numbers, so this suits
// events without text values.
std::vector<std::pair<int32_t, EventMap>> DeliverEvents() {
  std::vector<std::pair<int32_t, EventMap>> events;
  Async_ProcessRequests([&](int32_t event) {
    EventMap pairs;
    DsMap_Get(Async_LoadMap())->ForEach([&](const DsMapPair& pair) {
      pairs[ScriptValue_GetStringText(&pair.key)] = pair.value.real;
    });
    events.emplace_back(event, pairs);
  });
  return events;
}

class AudioBufferSounds : public ::testing::Test {
 protected:
  // The game is reset by hand because members are destroyed only after this body, which would be
  // after Buffer_DeleteAll. Its sounds hold uses on the buffers, so the buffers must go last.
  ~AudioBufferSounds() override {
    Async_ForgetRequests();
    game.reset();
    Buffer_DeleteAll();
  }
  std::unique_ptr<AudioGame> game = std::make_unique<AudioGame>(AudioGameData{});
};

TEST_F(AudioBufferSounds, LengthsFollowFormatAndChannels) {
  const int32_t buffer = FilledBuffer(32000);
  struct Case {
    int32_t format, channels;
    double seconds;
  };
  // A length of 0 takes the whole buffer. 32000 bytes at 16000 Hz last 32000 / (16000 * 2) = 1 s
  // as 16-bit mono, half that with channels 1 (stereo) and twice that in 8 bits. Channels 2 lasts
  // as long as mono.
  for (const Case c : {Case{kS16, 0, 1.0}, Case{kS16, 1, 0.5}, Case{kU8, 0, 2.0}, Case{kS16, 2, 1.0}}) {
    const int32_t id = Audio_CreateBufferSound(buffer, c.format, 16000, 0, 0, c.channels);
    // The same id each round: the sound freed at the end of the last round gave its slot back.
    EXPECT_EQ(id, 100000) << c.format << "/" << c.channels;
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(id), c.seconds) << c.format << "/" << c.channels;
    EXPECT_EQ(Buffer_Get(buffer)->GetUseCount(), 1);
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    EXPECT_EQ(Buffer_Get(buffer)->GetUseCount(), 0);
  }
  EXPECT_EQ(Audio_FreeBufferSound(100000), 0);
}

TEST_F(AudioBufferSounds, RangesAreCheckedInSixtyFourBitsAndCutToWholeFrames) {
  const int32_t buffer = FilledBuffer(1000);
  struct Case {
    int32_t offset, length;
  };
  // One byte too many, a sum that would wrap negative in 32 bits, a start at the very end, a
  // negative length, and a second sum that would wrap.
  for (const Case c : {Case{0, 1001}, Case{2147483647, 2}, Case{1000, 0}, Case{10, -20}, Case{2, 2147483647}}) {
    // Cleared for each case, or the line of an earlier case would satisfy the check.
    game->Log().Clear();
    EXPECT_EQ(Audio_CreateBufferSound(buffer, kS16, 16000, c.offset, c.length, 0), -1) << c.offset << "/" << c.length;
    EXPECT_TRUE(game->Log().Contains("not enough data in buffer")) << game->Log().Text();
  }
  // The negative offset is accepted. A 16-bit stereo frame is 4 bytes, so a length of 7 is cut to
  // 4. The id is still the first one: the refused calls took no slot.
  const int32_t id = Audio_CreateBufferSound(buffer, kS16, 16000, -5, 7, 1);
  ASSERT_EQ(id, 100000);
  EXPECT_EQ(Audio_GetSound(id)->pcm.size(), 4u);
  EXPECT_EQ(Audio_CreateBufferSound(99, kS16, 16000, 0, 0, 0), -1);
  EXPECT_TRUE(game->Log().Contains("audio_create_buffer_sound: Invalid buffer id: 99\n"));
}

TEST_F(AudioBufferSounds, TheTableGrowsBySixteenAndFreedSlotsAreReused) {
  const int32_t buffer = FilledBuffer(64);
  // The seventeenth sound overflows the first sixteen slots, hence a table of 32.
  for (int i = 0; i < 17; ++i) ASSERT_EQ(Audio_CreateBufferSound(buffer, kS16, 16000, 0, 0, 0), 100000 + i);
  EXPECT_EQ(Audio_BufferSounds().size(), 32u);
  EXPECT_EQ(Audio_FreeBufferSound(100003), 1);
  // The freed slot 3 is taken before the unused slots from 17 on.
  EXPECT_EQ(Audio_CreateBufferSound(buffer, kS16, 16000, 0, 0, 0), 100003);
}

TEST_F(AudioBufferSounds, QueuedBuffersAreReportedOncePlayedAndTheRestWhenTheQueueIsFreed) {
  const int32_t queue = Audio_CreatePlayQueue(kS16, 16000, 0);
  ASSERT_EQ(queue, 200000);
  std::vector<int32_t> buffers;
  for (int i = 0; i < 3; ++i) buffers.push_back(FilledBuffer(3200));  // 0.1 s each
  int32_t voice = -1;
  for (const int32_t buffer : buffers) voice = Audio_QueueSound(queue, buffer, 0, 0);
  ASSERT_GT(voice, kVoiceIdBase);
  // Playing the queue gives a new voice id; a second play while it runs is refused.
  EXPECT_EQ(Audio_PlaySimpleSound(queue, 1, 0), voice + 1);
  EXPECT_EQ(Audio_PlaySimpleSound(queue, 1, 0), -1);
  // Three buffers of 3200 bytes at 16000 Hz, two bytes a sample, last 0.3 s; the ticks must
  // outlast that.
  game->Tick(25);
  const auto played = DeliverEvents();
  ASSERT_EQ(played.size(), 3u);
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(played[i].first, 74);
    const EventMap expected = {{"queue_id", queue}, {"buffer_id", buffers[i]}, {"queue_shutdown", 0}};
    EXPECT_EQ(played[i].second, expected) << i;
  }
  // Either no table was ever made or its first slot is empty: queued buffers leave no buffer sound
  // behind.
  EXPECT_TRUE(Audio_BufferSounds().empty() || !Audio_BufferSounds()[0]);

  for (int i = 0; i < 2; ++i) Audio_QueueSound(queue, buffers[i], 0, 0);
  // Neither buffer has been played out, so freeing the queue reports both, with queue_shutdown at
  // 1.
  EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
  const auto shut = DeliverEvents();
  ASSERT_EQ(shut.size(), 2u);
  for (const auto& event : shut) {
    EXPECT_EQ(event.second.at("queue_shutdown"), 1);
    EXPECT_EQ(event.second.at("queue_id"), queue);
  }
  EXPECT_EQ(Audio_FreePlayQueue(queue), 0);
}

TEST_F(AudioBufferSounds, CapturedAudioBeyondATenthOfASecondBecomesOneEvent) {
  auto owned = std::make_unique<CFakeCaptureSystem>(std::vector<std::string>{"Fake Microphone"});
  // Taken before the move, so the test can feed the device after ownership has passed on. It must
  // not be used after the last line of the test.
  CFakeCaptureSystem& capture = *owned;
  AudioCapture_Install(std::move(owned));
  ASSERT_EQ(Audio_GetRecorderCount(), 1);
  EXPECT_EQ(Audio_GetRecorderInfo(1), -1);
  EXPECT_TRUE(game->Log().Contains("audio_get_recorder_info: device 1 no longer attached\n"));
  const int32_t recorder = Audio_StartRecording(0);
  ASSERT_EQ(recorder, 0);
  EXPECT_EQ(Audio_StartRecording(0), -1);
  EXPECT_TRUE(game->Log().Contains("audio_start_recording: device 0 already recording\n"));
  capture.Feed("Fake Microphone", 1600);
  // 1600 samples are exactly a tenth of a second at 16000 Hz, and the limit must be passed, not
  // just reached. The 100 that follow make 1700 samples of two bytes, the 3400 bytes of the single
  // event.
  game->Tick();
  EXPECT_TRUE(DeliverEvents().empty());
  capture.Feed("Fake Microphone", 100);
  game->Tick();
  const auto events = DeliverEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, 73);
  EXPECT_EQ(events[0].second.at("data_len"), 3400);
  EXPECT_EQ(events[0].second.at("channel_index"), 0);
  // The buffer lives only while its event is delivered; a script that wants the audio must copy it
  // there.
  EXPECT_EQ(Buffer_Get(static_cast<int32_t>(events[0].second.at("buffer_id"))), nullptr);
  EXPECT_EQ(Audio_StopRecording(recorder), 0);
  EXPECT_FALSE(capture.IsOpen("Fake Microphone"));
  EXPECT_EQ(Audio_StopRecording(recorder), -1);
  AudioCapture_Install(nullptr);
}

}  // namespace
