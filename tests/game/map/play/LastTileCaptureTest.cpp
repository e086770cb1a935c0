// The exit's chime as it reaches the speakers: the first level on GL under the offscreen driver,
// its sound on OpenAL Soft's loopback device (the silent one) stepped by the game and heard through
// its render sink; every square but one bloomed at once after the start wait and the last a second
// later. The chime must be heard within a frame of the exit opening. The capture's clock is the
// steps': the frames rendered when the opening step plays the chime say where in the capture that
// step is, and nothing the step plays is mixed before the step's own render, so the verdict is the
// same at any machine speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "BoardPlayFixture.h"
#include "Support/RenderedSound.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

using namespace board_play;

namespace {

constexpr int kRate = 44100;
constexpr int kStartWait = 140;      // steps before touches count, as in the path run
constexpr int kLastBloomDelay = 60;  // steps between the first blooms and the last
constexpr size_t kCompared = 2048;   // the samples of a sound's start that are looked for
// A match: the chime is heard over the tail of the last bloom's sound. Its start shifted by a few
// milliseconds still matches at about 0.8.
constexpr double kLeastCorrelation = 0.88;

// The first channel of a 16-bit PCM WAV file's data chunk.
std::vector<float> WaveFirstChannel(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint16_t channels = 1;
  std::vector<float> samples;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, &bytes[at + 4], 4);
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0) std::memcpy(&channels, &bytes[at + 10], 2);
    if (std::memcmp(&bytes[at], "data", 4) == 0) {
      // A capture cut short leaves its length unwritten: the data runs to the end of the file.
      const size_t end = size == 0 || at + 8 + size > bytes.size() ? bytes.size() : at + 8 + size;
      for (size_t i = at + 8; i + 2u * channels <= end; i += 2u * channels) {
        int16_t sample = 0;
        std::memcpy(&sample, &bytes[i], 2);
        samples.push_back(sample);
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

// The sound's start: from its first sample above 1 % of its peak, kCompared samples.
std::vector<float> Start(const std::vector<float>& sound) {
  float peak = 0;
  for (const float x : sound) peak = std::max(peak, std::fabs(x));
  size_t first = 0;
  while (first < sound.size() && std::fabs(sound[first]) < peak / 100) ++first;
  return std::vector<float>(sound.begin() + static_cast<ptrdiff_t>(first),
                            sound.begin() + static_cast<ptrdiff_t>(std::min(sound.size(), first + kCompared)));
}

struct Match {
  size_t at = 0;
  double correlation = -1;
};

// Where in [from, to) of the capture the pattern first matches (normalised cross-correlation at
// least kLeastCorrelation, at the peak of that match), else where it matches best.
Match Find(const std::vector<float>& capture, const std::vector<float>& pattern, size_t from, size_t to) {
  Match best;
  if (pattern.empty() || capture.size() < pattern.size()) return best;
  double patternEnergy = 0;
  for (const float x : pattern) patternEnergy += double(x) * x;
  to = std::min(to, capture.size() - pattern.size());
  double energy = 0;
  for (size_t i = 0; i < pattern.size(); ++i) energy += double(capture[from + i]) * capture[from + i];
  for (size_t at = from; at < to; ++at) {
    if (at > from) {
      energy += double(capture[at + pattern.size() - 1]) * capture[at + pattern.size() - 1] -
                double(capture[at - 1]) * capture[at - 1];
    }
    if (energy <= 1) continue;
    double sum = 0;
    for (size_t i = 0; i < pattern.size(); ++i) sum += double(capture[at + i]) * pattern[i];
    const double correlation = sum / std::sqrt(energy * patternEnergy);
    const bool matched = best.correlation >= kLeastCorrelation;
    if (matched && correlation < best.correlation) break;
    if (correlation > best.correlation) best = {at, correlation};
  }
  return best;
}

// The frames the silent device had rendered when the chime is first handed to audio_play_sound
// (through a double that then plays it); -1 until then.
BuiltinFunctionBody g_playSound = nullptr;
const RenderedSound* g_rendered = nullptr;
double g_chimeMixed = -1;
void TimedPlaySound(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  const double sound = argc > 0 ? ScriptValue_GetReal(&args[0]) : -1;
  if (sound == res::snd_lastTile && g_chimeMixed < 0 && g_rendered) {
    g_chimeMixed = static_cast<double>(g_rendered->Frames());
  }
  g_playSound(result, self, other, argc, args);
}

}  // namespace

TEST(LastTileCaptureTest, TheExitsChimeIsHeardWithinAFrameOfItsOpening) {
  TempFolder folder;
  const std::string wave = folder.At("capture.wav");
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  GameRunOptions options;
  options.gl = true;
  const std::string report = PlayRoom(
      kOpeningLevel,
      [&wave](int step, std::string& out) {
        static std::optional<RenderedSound> sound;
        static std::vector<CInstance*> squares;
        static int bloomStep = -1, openStep = -1;
        CInstance* const exit = GameRun_First(res::obj_exitSquare);
        if (step == 0) {
          g_rendered = &sound.emplace();
          int id = -1;
          Code_Function_Find("audio_play_sound", &id);
          Code_Function_GetInfo(id, nullptr, &g_playSound, nullptr);
          Code_Function_Replace("audio_play_sound", TimedPlaySound);
          for (CInstance* square : GameRun_Instances(res::obj_mapSquare)) {
            if (Slot(square, kSlot_CanBloom) > 0.5) squares.push_back(square);
          }
          CInstance* const heroine = GameRun_First(res::obj_mapPlayer);
          PutGlobal(kGlobal_PlayerID, IdOf(heroine));
          SetSlot(heroine, kSlot_ObjectCarried, kNoone);
          SetSlot(heroine, kSlot_isoObject, kNoone);
          SetSlot(heroine, kSlot_currentState, 0.0);
        }
        if (step == kStartWait) {
          for (size_t i = 0; i + 1 < squares.size(); ++i) SetSlot(squares[i], kSlot_TouchedByPlayer, 1.0);
        }
        if (step == kStartWait + kLastBloomDelay) {
          SetSlot(squares.back(), kSlot_TouchedByPlayer, 1.0);
          bloomStep = step + 1;
        }
        if (bloomStep > 0 && openStep < 0 && Slot(exit, kSlot_Energized) > 0.5) {
          openStep = step;
          char text[160];
          std::snprintf(text, sizeof text,
                        "opened %d step after the last bloom, chime played at sample %.1f, frame %.6f s",
                        openStep - bloomStep, g_chimeMixed, 1.0 / Builtin(exit, "room_speed"));
          out = text;
        }
        // Half a second more for the chime to be captured.
        const bool more = openStep < 0 ? step < 1000 : step < openStep + 30;
        if (!more) {
          if (!sound->WriteWav(wave, kRate)) out = "the capture cannot be written";
          g_rendered = nullptr;
          sound.reset();
        }
        return more;
      },
      options);
  double played = 0, frame = 0;
  int steps = 0;
  ASSERT_EQ(3,
            std::sscanf(report.c_str(), "opened %d step after the last bloom, chime played at sample %lf, frame %lf s",
                        &steps, &played, &frame))
      << report;
  EXPECT_EQ(1, steps);

  const std::vector<float> capture = WaveFirstChannel(wave);
  const std::vector<float> chime = Start(WaveFirstChannel(std::string(GAME_AUDIO_DIR) + "/snd_lastTile.wav"));
  ASSERT_FALSE(capture.empty());
  ASSERT_EQ(kCompared, chime.size());
  ASSERT_GE(played, 0) << "the chime was not played; " << report;
  // Looked for from where the step played it (nothing is mixed before the step's render) as far as
  // a frame on, and its first match taken: the chime repeats a figure a few hundredths of a second
  // in, which can match better.
  const double allowed = frame;
  const Match heard = Find(capture, chime, static_cast<size_t>(played), static_cast<size_t>(played + allowed * kRate));
  ASSERT_GE(heard.correlation, kLeastCorrelation)
      << "the chime is not in the capture within " << allowed << " s of the opening step (best " << heard.correlation
      << "); " << report;
  const double late = (static_cast<double>(heard.at) - played) / kRate;
  const std::string measured =
      report + "; heard " + std::to_string(late) + " s after, correlation " + std::to_string(heard.correlation);
  std::printf("%s\n", measured.c_str());
  RecordProperty("measured", measured);
}
