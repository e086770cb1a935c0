// The menu track as it reaches the speakers: a real-time run on GL under the offscreen driver,
// its sound captured by OpenAL Soft's wave driver and compared with the track's own file.
#include <gtest/gtest.h>
#include <tremor/ivorbisfile.h>

#include <chrono>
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
#include "Support/TempFolder.h"
#include "tests/game/controller/ControllerTestSupport.h"

using namespace controller_test;

namespace {

constexpr int kRate = 44100;
constexpr double kStepSeconds = 1.0 / 60.0;
// The mixer renders on its own thread in periods of its own, and on a loaded machine that thread
// can trail the frame clock: a frame for the clock's side, two for the mixer's period and lag.
constexpr double kAllowedSkewSeconds = 3 * kStepSeconds;
// -60 dBFS of 16-bit samples.
constexpr double kQuietLevel = 32768.0 / 1000.0;
constexpr double kSecondsCompared = 2.0;
// snd_buttonIn, the click that marks the entry: 0.12 s.
constexpr size_t kClickSamples = 5292;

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

TEST(MusicCaptureTest, NothingIsHeardUntilTheMenuTrackStartsAndItPlaysAtSixTenthsOfItsFile) {
  // The capture's clock is the wave driver's: a click played in the step after the menu is
  // entered marks the entry in it. Real-time frames may fall behind 60 a second on a loaded
  // machine, so the silence is compared with the time the frames took.
  const std::string report = GameRun_InChild([] {
    TempFolder folder;
    const std::string wave = folder.At("capture.wav");
    folder.Write("alsoft.conf",
                 "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
                 "period_size = 256\nperiods = 2\n[wave]\nfile = " +
                     wave + "\n");
    setenv("ALSOFT_CONF", folder.At("alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    GameRunOptions options;
    options.gl = true;
    options.audio = "openal";
    options.realClock = true;
    using Clock = std::chrono::steady_clock;
    Clock::time_point entered, started;
    int enteredFrame = 0, startedFrame = 0;
    GameRun_Play(options, [&](int frame) {
      if (frame == 1) GameRun_GoToRoom(res::Main_Menu);
      if (enteredFrame == 0 && GameRun_Room() == res::Main_Menu) {
        enteredFrame = frame;  // the room was entered at the end of this frame
        entered = Clock::now();
        RunScript(kEntry_ozl_Script_PlaySFXAudio, {res::snd_buttonIn, 10.0, 0.0});
      }
      if (enteredFrame != 0 && startedFrame == 0 && GameRun_SlotReal(Music(), kSlot_activeTrack) != gm::kNoone) {
        startedFrame = frame;
        started = Clock::now();
      }
      return startedFrame == 0 || Clock::now() - started < std::chrono::milliseconds(5000);
    });

    const std::vector<int16_t> captured = WaveLeft(wave);
    const std::vector<int16_t> track = OggLeft(BesideTheProgram("mus_vellico_journey.ogg"));
    if (captured.empty()) return std::string("nothing captured");
    if (track.empty()) return std::string("the track's file does not decode");
    const size_t click = FirstAbove(captured, 0, kQuietLevel);
    const size_t clickEnd = click + kClickSamples;
    // The track may open softly: its first sample above the level, scaled by the music volume,
    // is where the capture's sound comes back.
    const size_t trackOnset = FirstAbove(track, 0, kQuietLevel / 0.6);
    const size_t heard = FirstAbove(captured, clickEnd, kQuietLevel);
    const double silence = (static_cast<double>(heard) - static_cast<double>(click + trackOnset)) / kRate;
    const double framesTook = std::chrono::duration<double>(started - entered).count();
    const size_t compared = static_cast<size_t>(kSecondsCompared * kRate);
    const double ratio = Rms(captured, heard, compared) / Rms(track, trackOnset, compared);
    char text[200];
    std::snprintf(
        text, sizeof text,
        "started %d steps after the entry; silent %s; level %s 0.6 within 2%% (silence %.4f s, frames %.4f s, "
        "ratio %.4f)",
        startedFrame - enteredFrame,
        std::fabs(silence - framesTook) <= kAllowedSkewSeconds ? "as long as the steps took" : "not as long as the steps",
        std::fabs(ratio / 0.6 - 1.0) <= 0.02 ? "is" : "is not", silence, framesTook, ratio);
    return std::string(text);
  });
  EXPECT_EQ(report.substr(0, report.find(" (")),
            "started 120 steps after the entry; silent as long as the steps took; level is 0.6 within 2%")
      << report;
  RecordProperty("measured", report);
}
