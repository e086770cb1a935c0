// The menu track as it reaches the speakers: the game on OpenAL Soft's loopback device (the
// silent one), stepped by the game and heard through its render sink, compared with the track's
// own file. The steps fix the capture's clock, so the verdict is the same at any machine speed.
#include <gtest/gtest.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GameRooms.h"
#include "Support/RenderedSound.h"
#include "tests/game/controller/ControllerFixture.h"
#include "tools/RunSupport/TempFolder.h"

using namespace controller_test;

namespace {

constexpr int kRate = 44100;
constexpr double kStepSeconds = 1.0 / 60.0;
// -60 dBFS of 16-bit samples.
constexpr double kQuietLevel = 32768.0 / 1000.0;
constexpr double kSecondsCompared = 2.0;
// snd_buttonIn, the click that marks the entry: 0.12 s.
constexpr size_t kClickSamples = 5292;
// Steps played after the track started: its soft opening and the two seconds compared.
constexpr int kStepsAfterStart = 300;

// The left channel of a 16-bit stereo WAV file's data chunk.
std::vector<int16_t> WaveLeft(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> left;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, &bytes[at + 4], 4);
    if (std::memcmp(&bytes[at], "data", 4) == 0) {
      const size_t end = std::min<size_t>(bytes.size(), at + 8 + size);
      for (size_t i = at + 8; i + 4 <= end; i += 4) {
        int16_t sample = 0;
        std::memcpy(&sample, &bytes[i], 2);
        left.push_back(sample);
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return left;
}

// The left channel of a stereo Ogg Vorbis file.
std::vector<int16_t> OggLeft(const std::string& path) {
  std::vector<int16_t> left;
  FILE* const file = std::fopen(path.c_str(), "rb");
  if (!file) return left;
  OggVorbis_File vorbis;
  if (ov_open(file, &vorbis, nullptr, 0) != 0) {
    std::fclose(file);
    return left;
  }
  std::vector<int16_t> all;
  char buffer[8192];
  int section = 0;
  for (long got; (got = ov_read(&vorbis, buffer, sizeof buffer, &section)) > 0;) {
    const size_t old = all.size();
    all.resize(old + static_cast<size_t>(got) / 2);
    std::memcpy(all.data() + old, buffer, static_cast<size_t>(got));
  }
  ov_clear(&vorbis);
  for (size_t i = 0; i < all.size(); i += 2) left.push_back(all[i]);
  return left;
}

// The game streams its music from files beside the program.
std::string BesideTheProgram(const std::string& name) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  return program.substr(0, program.rfind('/') + 1) + name;
}

size_t FirstAbove(const std::vector<int16_t>& samples, size_t from, double level) {
  for (size_t i = from; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > level) return i;
  }
  return samples.size();
}

double Rms(const std::vector<int16_t>& samples, size_t from, size_t count) {
  double sum = 0.0;
  for (size_t i = from; i < from + count && i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(count));
}

}  // namespace

// The menu entered, a click played in the step after the entry marks it in the capture; the music
// player starts the menu track 120 steps later. The silence between them is exactly those steps'
// samples (within the step that takes a stream's request), and the track plays at the menu's
// music volume, 0.6. Two runs of the same steps render the same bytes.
TEST(MusicCaptureTest, NothingIsHeardUntilTheMenuTrackStartsAndItPlaysAtSixTenthsOfItsFile) {
  const TempFolder folder;
  const auto run = [&folder](const std::string& name) {
    return GameRun_InChild([&folder, name] {
      RenderedSound sound;
      int enteredFrame = 0, startedFrame = 0;
      GameRun_Play(GameRunOptions(), [&](int frame) {
        if (frame == 1) GameRun_GoToRoom(res::Main_Menu);
        if (enteredFrame == 0 && GameRun_Room() == res::Main_Menu) {
          enteredFrame = frame;  // the room was entered at the end of this frame
          RunScript(kEntry_ozl_Script_PlaySFXAudio, {res::snd_buttonIn, 10.0, 0.0});
        }
        if (enteredFrame != 0 && startedFrame == 0 && GameRun_SlotReal(Music(), kSlot_activeTrack) != gm::kNoone) {
          startedFrame = frame;
        }
        return startedFrame == 0 || frame - startedFrame < kStepsAfterStart;
      });
      if (!sound.WriteWav(folder.At(name + ".wav"), kRate)) return std::string("the capture cannot be written");
      return std::to_string(startedFrame - enteredFrame);
    });
  };
  const std::string steps = run("first");
  ASSERT_EQ(steps, "120");
  const std::vector<int16_t> captured = WaveLeft(folder.At("first.wav"));
  const std::vector<int16_t> track = OggLeft(BesideTheProgram("mus_vellico_journey.ogg"));
  ASSERT_FALSE(captured.empty());
  ASSERT_FALSE(track.empty()) << "the track's file does not decode";
  const size_t click = FirstAbove(captured, 0, kQuietLevel);
  const size_t clickEnd = click + kClickSamples;
  // The track may open softly: its first sample above the level, scaled by the music volume, is
  // where the capture's sound comes back.
  const size_t trackOnset = FirstAbove(track, 0, kQuietLevel / 0.6);
  const size_t heard = FirstAbove(captured, clickEnd, kQuietLevel);
  ASSERT_LT(heard, captured.size()) << "the track is not heard";
  const double silence = (static_cast<double>(heard) - static_cast<double>(click + trackOnset)) / kRate;
  EXPECT_NEAR(silence, 120 * kStepSeconds, kStepSeconds) << "silence " << silence << " s";
  const size_t compared = static_cast<size_t>(kSecondsCompared * kRate);
  ASSERT_GE(captured.size(), heard + compared);
  const double ratio = Rms(captured, heard, compared) / Rms(track, trackOnset, compared);
  EXPECT_NEAR(ratio / 0.6, 1.0, 0.02) << "ratio " << ratio;
  const std::string measured = "silence " + std::to_string(silence) + " s, ratio " + std::to_string(ratio);
  std::printf("%s\n", measured.c_str());
  RecordProperty("measured", measured);

  ASSERT_EQ(run("second"), "120");
  EXPECT_TRUE(TempFolder::Read(folder.At("first.wav")) == TempFolder::Read(folder.At("second.wav")))
      << "two runs of the same steps render different bytes";
}
