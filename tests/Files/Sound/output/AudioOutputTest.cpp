// What reaches the speakers, through OpenAL Soft's loopback device (the silent one) stepped by the
// test and heard through its render sink: a looping stream runs on across its loop points, gains
// multiply, and a voice is heard again after its device was lost and reopened. The steps are the
// clock, so what is heard does not depend on the machine's speed. One smoke test plays through
// the wave driver in real time (legacy MP3 music) and checks only that sound reached its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Files/Sound/Sound.h"
#include "Files/Sound/Sound_Main.h"
#include "Support/AudioTestSupport.h"
#include "Support/RenderedSound.h"
#include "host/audio/AudioDevice.h"
#include "host/audio/Mci.h"

namespace {

constexpr int kRate = 44100;

// Runs a fixture maker writing into the folder and returns what it made.
std::vector<uint8_t> MakeFixture(const TempFolder& folder, const char* program, const std::string& arguments) {
  const std::string path = folder.At("fixture");
  const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 ") + program + " '" + path + "' " + arguments;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t FirstAbove(const std::vector<int16_t>& samples, size_t from, int level) {
  for (size_t i = from; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > level) return i;
  }
  return samples.size();
}

// The median magnitude of the burst that starts after `from`, and where it ends.
double BurstLevel(const std::vector<int16_t>& samples, size_t from, size_t* end) {
  const size_t start = FirstAbove(samples, from, 50);
  size_t stop = start;
  while (stop < samples.size() && std::abs(samples[stop]) > 50) ++stop;
  *end = stop;
  if (stop - start < 1000) return 0;
  std::vector<int> middle;
  for (size_t i = start + (stop - start) / 4; i < stop - (stop - start) / 4; ++i)
    middle.push_back(std::abs(samples[i]));
  std::nth_element(middle.begin(), middle.begin() + static_cast<std::ptrdiff_t>(middle.size() / 2), middle.end());
  return middle[middle.size() / 2];
}

// What a looping stream's output shows between its start and three loop points later, and what
// a clean one shows.
struct LoopedStream {
  static constexpr int kLeastPeak = 8000;
  static constexpr int kMostQuiet = 4;
  int peak = 0;
  int longestQuiet = 0;  // the longest run of near-silent samples
  int largestStep = 0;   // the largest change from one sample to the next
  double slope = 0;      // the steepest a clean 440 Hz tone of that peak gets
  double MostStep() const { return slope * 1.25 + 200; }
  bool Clean() const { return peak > kLeastPeak && longestQuiet <= kMostQuiet && largestStep <= MostStep(); }
};

#ifdef AUDIO_WAVE_SMOKE
// The one real-time play: OpenAL Soft's wave driver mixes on its own thread into a file. OpenAL
// Soft reads its drivers and configuration at its first device of the process, so this suite
// comes before any other in the program (and is built only where it runs: the optimised tree). The MP3
// is decoded on a thread of the MCI layer, so the test waits, with a generous bound, until its
// sound reaches the file, and checks only that it did.
class WaveOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new TempFolder();
    s_wave = s_folder->At("output.wav");
    s_folder->Write("alsoft.conf",
                    "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\n"
                    "sample-type = int16\nperiod_size = 256\nperiods = 2\n[wave]\nfile = " +
                        s_wave + "\n");
    setenv("ALSOFT_CONF", s_folder->At("alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }

  // The left channel of the wave file the device is writing (its data runs to the file's end
  // until the device closes).
  static std::vector<int16_t> LeftChannel() {
    std::ifstream in(s_wave, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
      uint32_t size = 0;
      std::memcpy(&size, &bytes[at + 4], 4);
      if (std::memcmp(&bytes[at], "data", 4) == 0) {
        std::vector<int16_t> left;
        const size_t end = size == 0 ? bytes.size() : std::min(bytes.size(), at + 8 + size);
        for (size_t i = at + 8; i + 4 <= end; i += 4) {
          int16_t sample = 0;
          std::memcpy(&sample, &bytes[i], 2);
          left.push_back(sample);
        }
        return left;
      }
      at += 8 + size + (size & 1);
    }
    return {};
  }

  static inline TempFolder* s_folder = nullptr;
  static inline std::string s_wave;
};

TEST_F(WaveOutput, LegacyMp3MusicIsDecodedIntoTheOutput) {
  constexpr auto kBound = std::chrono::seconds(60);
  Mci_Install(nullptr);
  {
    AudioGameData data;
    data.newAudio = false;
    DataWriter::SoundRecord music;
    music.name = "mus_title";
    music.kind = 1;
    music.extension = ".mp3";
    music.fileName = "title.mp3";
    music.audioGroup = 1;
    music.audioDataIndex = -1;
    data.sounds = {music};
    AudioGame game(data, "openal");
    const std::vector<uint8_t> mp3 = MakeFixture(*s_folder, MAKE_MP3_FIXTURE, "44100 44100 440");
    game.Folder().Write("title.mp3", std::string(mp3.begin(), mp3.end()));
    ASSERT_TRUE(Sound_Play(0, false));
    const auto until = std::chrono::steady_clock::now() + kBound;
    for (;;) {
      game.Tick();
      const std::vector<int16_t> left = LeftChannel();
      if (FirstAbove(left, 0, 4000) < left.size() || std::chrono::steady_clock::now() > until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }
  const std::vector<int16_t> left = LeftChannel();
  EXPECT_LT(FirstAbove(left, 0, 4000), left.size());
}
#endif

// Games on the silent device, heard through the render sink.
class StepOutput : public ::testing::Test {
 protected:
  RenderedSound m_sound;
  TempFolder m_folder;
};

TEST_F(StepOutput, ALoopingStreamRunsOnAcrossItsLoopPoints) {
  // The stream is refilled between the slices of each step, so it never runs dry: no quiet run,
  // and no jump at a loop point. At 5 steps a second a step mixes 8820 frames, more than the two
  // blocks a refill queues. Played alone and in a looping sync group (mixed by the group).
  struct Case {
    int speed;
    bool syncGroup;
  };
  for (const Case& c : {Case{60, false}, Case{5, false}, Case{5, true}}) {
    const int speed = c.speed;
    SCOPED_TRACE("game speed " + std::to_string(speed) + (c.syncGroup ? ", sync group" : ""));
    m_sound.Clear();
    {
      AudioGameData data;
      DataWriter::SoundRecord music;
      music.name = "mus_loop";
      music.kind = 100;
      music.fileName = "loop.ogg";
      data.sounds = {music};
      AudioGame game(data, "silent", speed);
      // 0.25 s of a 440 Hz tone: 110 whole periods, so the loop point needs no jump.
      const std::vector<uint8_t> ogg = MakeFixture(m_folder, MAKE_OGG_FIXTURE, "2 44100 11025 440");
      game.Folder().Write("loop.ogg", std::string(ogg.begin(), ogg.end()));
      if (c.syncGroup) {
        const int32_t group = Audio_CreateSyncGroup(true);
        ASSERT_GE(Audio_PlayInSyncGroup(group, 0), 0);
        SyncGroup_Start(group);
        game.Tick(speed * 5 / 4);  // a second and a quarter
        EXPECT_TRUE(SyncGroup_IsPlaying(group));
      } else {
        const int32_t voice = Audio_PlaySimpleSound(0, 1, 1);
        ASSERT_GT(voice, kVoiceIdBase);
        game.Tick(speed * 5 / 4);
        EXPECT_TRUE(Audio_IsPlaying(voice));
      }
    }
    const std::vector<int16_t> left = m_sound.Left();
    const size_t start = FirstAbove(left, 0, 1000);
    ASSERT_GT(left.size(), start + kRate * 9 / 10);
    const size_t from = start + kRate / 20;
    const size_t to = start + kRate * 85 / 100;  // three loop points and more
    LoopedStream stream;
    for (size_t i = from; i < to; ++i) stream.peak = std::max(stream.peak, std::abs(static_cast<int>(left[i])));
    stream.slope = stream.peak * 2 * M_PI * 440 / kRate;
    int quietRun = 0;
    for (size_t i = from; i < to; ++i) {
      quietRun = std::abs(left[i]) < 100 ? quietRun + 1 : 0;
      stream.longestQuiet = std::max(stream.longestQuiet, quietRun);
      stream.largestStep = std::max(stream.largestStep, std::abs(left[i + 1] - left[i]));
    }
    EXPECT_GT(stream.peak, LoopedStream::kLeastPeak);
    EXPECT_LE(stream.longestQuiet, LoopedStream::kMostQuiet);
    EXPECT_LE(stream.largestStep, stream.MostStep()) << "peak " << stream.peak;
  }
}

TEST_F(StepOutput, SoundAndVoiceGainsOfAHalfGiveAQuarterOfTheAmplitude) {
  {
    AudioGameData data;
    DataWriter::SoundRecord wave;
    wave.name = "snd_level";
    data.sounds = {wave};
    data.audioData = {Audio_WaveImage(1, kRate, kRate / 5, 16000)};
    AudioGame game(data, "silent");
    Audio_PlaySimpleSound(0, 1, 0);
    game.Tick(25);
    Audio_SetSoundGain(0, 0.5f, 0);
    const int32_t voice = Audio_PlaySimpleSound(0, 1, 0);
    Audio_SetSoundGain(voice, 0.5f, 0);
    game.Tick(25);
  }
  const std::vector<int16_t> left = m_sound.Left();
  size_t end = 0;
  const double full = BurstLevel(left, 0, &end);
  const double quarter = BurstLevel(left, end, &end);
  ASSERT_GT(full, 1000);
  EXPECT_NEAR(quarter / full, 0.25, 0.02) << full << " " << quarter;
}

TEST_F(StepOutput, ALoopingVoiceIsHeardAgainAfterItsDeviceWasLost) {
  {
    AudioGameData data;
    DataWriter::SoundRecord wave;
    wave.name = "snd_hum";
    data.sounds = {wave};
    data.audioData = {Audio_WaveImage(1, kRate, kRate / 10, 12000)};
    AudioGame game(data, "silent");
    ASSERT_GT(Audio_PlaySimpleSound(0, 1, 1), kVoiceIdBase);
    game.Tick(10);
    SoundHardware_Device()->SimulateLoss();
    // What is heard from here on is the reopened device's own.
    m_sound.Clear();
    game.Tick(20);
    EXPECT_TRUE(game.Log().Contains("AUDIO: [silent] the device is open again\n")) << game.Log().Text();
  }
  const std::vector<int16_t> left = m_sound.Left();
  size_t end = 0;
  EXPECT_GT(BurstLevel(left, 0, &end), 4000);
}

}  // namespace
