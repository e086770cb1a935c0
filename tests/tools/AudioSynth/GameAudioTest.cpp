// The game's built sounds as the game reads them: the manifest names all 45; the effects are
// 16-bit mono PCM that is audible, unclipped and centred, and the looping ones join without a
// click; the music opens with the Tremor decoder, starts and ends on silence, and is long
// enough that the game's clamps and waits never cut a jingle.
#include <gtest/gtest.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/RunSupport/TempFolder.h"

namespace {

const std::string kAudioDir = GAME_AUDIO_DIR;
constexpr int kRate = 44100;
// -1 dBFS: the loudest a sample may be.
const double kPeakLimit = 32768.0 * std::pow(10.0, -1.0 / 20.0);

struct Clip {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved

  double Seconds() const { return static_cast<double>(samples.size()) / channels / rate; }
};

double Peak(const std::vector<int16_t>& samples, const size_t from, const size_t to) {
  int peak = 0;
  for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  return peak;
}

double Rms(const std::vector<int16_t>& samples) {
  double sum = 0;
  for (const int16_t s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

uint32_t U32(const std::string& bytes, const size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

uint16_t U16(const std::string& bytes, const size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// A WAV file read strictly: RIFF, a 16-byte PCM "fmt " chunk, then "data" filling the rest.
Clip ReadWav(const std::string& path) {
  const std::string bytes = TempFolder::Read(path);
  Clip clip;
  EXPECT_GE(bytes.size(), 44u) << path;
  if (bytes.size() < 44) return clip;
  EXPECT_EQ(bytes.substr(0, 4), "RIFF") << path;
  EXPECT_EQ(U32(bytes, 4), bytes.size() - 8) << path;
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ") << path;
  EXPECT_EQ(U32(bytes, 16), 16u) << path;
  EXPECT_EQ(U16(bytes, 20), 1) << path << ": not PCM";
  EXPECT_EQ(U16(bytes, 34), 16) << path << ": not 16-bit";
  EXPECT_EQ(bytes.substr(36, 4), "data") << path;
  EXPECT_EQ(U32(bytes, 40), bytes.size() - 44) << path;
  clip.channels = U16(bytes, 22);
  clip.rate = static_cast<int>(U32(bytes, 24));
  clip.samples.resize((bytes.size() - 44) / 2);
  for (size_t i = 0; i < clip.samples.size(); ++i) clip.samples[i] = static_cast<int16_t>(U16(bytes, 44 + 2 * i));
  return clip;
}

// An Ogg Vorbis file decoded whole with Tremor; an empty clip when it cannot be opened.
Clip DecodeOgg(const std::string& path) {
  Clip clip;
  FILE* const file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return clip;
  OggVorbis_File vorbis;
  if (ov_open(file, &vorbis, nullptr, 0) != 0) {
    std::fclose(file);
    return clip;
  }
  const vorbis_info* const info = ov_info(&vorbis, -1);
  clip.channels = info->channels;
  clip.rate = static_cast<int>(info->rate);
  const ogg_int64_t frames = ov_pcm_total(&vorbis, -1);
  char buffer[8192];
  int section = 0;
  for (long got; (got = ov_read(&vorbis, buffer, sizeof buffer, &section)) > 0;) {
    const size_t old = clip.samples.size();
    clip.samples.resize(old + static_cast<size_t>(got) / 2);
    std::memcpy(clip.samples.data() + old, buffer, static_cast<size_t>(got));
  }
  EXPECT_EQ(static_cast<ogg_int64_t>(clip.samples.size()), frames * clip.channels) << path;
  ov_clear(&vorbis);
  return clip;
}

struct Entry {
  std::string kind;
  std::string file;
};

std::map<std::string, Entry> Manifest() {
  std::map<std::string, Entry> entries;
  std::istringstream lines(TempFolder::Read(kAudioDir + "/manifest.txt"));
  std::string name, kind, file;
  while (lines >> name >> kind >> file) entries[name] = {kind, file};
  return entries;
}

// The effects the game plays looping; each must run on from its end into its start.
const char* const kLoopingEffects[] = {"snd_catPurr",      "snd_playerLand", "snd_RockTroll",
                                       "snd_chomperMarch", "snd_slugEating", "snd_batFlap"};

struct TrackLengths {
  const char* name;
  double shortestSeconds;
  double longestSeconds;
};

// The composed lengths: the background tracks loop through a level, the jingles fit the game's
// uses (below).
const TrackLengths kTracks[] = {
    {"mus_vellico_journey", 60, 150}, {"mus_vellico_HappyTune", 60, 150}, {"mus_vellico_BGMPopVer", 60, 150},
    {"mus_vellico_funbgm", 60, 150},  {"mus_vellico_funbgm2", 60, 150},   {"mus_openingJingle", 2.5, 4},
    {"mus_restartJingle", 2, 3},      {"mus_endingJingle", 4, 6},         {"mus_playerDeath", 3, 5},
};

TEST(GameAudioFiles, ManifestListsEveryEffectAsWavAndEveryTrackAsOgg) {
  const std::set<std::string> effects = {
      "snd_RockTroll",      "snd_StepBloom",    "snd_allStars",     "snd_areaBloom",     "snd_areaUnbloom",
      "snd_batAttack",      "snd_batFlap",      "snd_buttonIn",     "snd_buttonInvalid", "snd_buttonOut",
      "snd_catPurr",        "snd_chomperMarch", "snd_elevatorDown", "snd_elevatorUp",    "snd_firstStar",
      "snd_fruitPickup",    "snd_fruitPop",     "snd_lastTile",     "snd_menuDown",      "snd_menuUp",
      "snd_meow1",          "snd_meow2",        "snd_ogreJump",     "snd_ogreLanding",   "snd_ogreWalk",
      "snd_playerJumpDown", "snd_playerJumpUp", "snd_playerLand",   "snd_secondStar",    "snd_slugEating",
      "snd_slugExplode",    "snd_slugRoll",     "snd_stoneDrag",    "snd_thirdStar",     "snd_tone43",
      "snd_tone44"};
  const std::map<std::string, Entry> manifest = Manifest();
  std::set<std::string> listedEffects;
  std::set<std::string> listedTracks;
  for (const auto& [name, entry] : manifest) {
    const bool music = entry.kind == "ogg";
    EXPECT_TRUE(music || entry.kind == "wav") << name << ": kind " << entry.kind;
    EXPECT_EQ(entry.file, name + (music ? ".ogg" : ".wav"));
    EXPECT_FALSE(TempFolder::Read(kAudioDir + "/" + entry.file) == "<missing>") << entry.file;
    (music ? listedTracks : listedEffects).insert(name);
  }
  std::set<std::string> tracks;
  for (const TrackLengths& track : kTracks) tracks.insert(track.name);
  EXPECT_EQ(listedEffects, effects);
  EXPECT_EQ(listedTracks, tracks);
}

TEST(GameAudioFiles, EffectsAreMonoPcmAudibleBelowMinusOneDbfsWithoutOffset) {
  for (const auto& [name, entry] : Manifest()) {
    if (entry.kind != "wav") continue;
    const Clip clip = ReadWav(kAudioDir + "/" + entry.file);
    ASSERT_FALSE(clip.samples.empty()) << name;
    EXPECT_EQ(clip.channels, 1) << name;
    EXPECT_EQ(clip.rate, kRate) << name;
    // Quieter than -40 dBFS over its whole length would be heard as nothing.
    EXPECT_GT(Rms(clip.samples), 32768 * 0.01) << name << " is silent";
    EXPECT_LE(Peak(clip.samples, 0, clip.samples.size()), kPeakLimit) << name << " peaks above -1 dBFS";
    double sum = 0;
    for (const int16_t s : clip.samples) sum += s;
    EXPECT_LE(std::abs(sum / static_cast<double>(clip.samples.size())), 32768 * 0.001) << name << " has an offset";
  }
}

TEST(GameAudioFiles, LoopingEffectsJoinNoHarderThanTheirLargestInnerStep) {
  for (const char* const name : kLoopingEffects) {
    const Clip clip = ReadWav(kAudioDir + "/" + name + ".wav");
    ASSERT_GT(clip.samples.size(), 1u) << name;
    int largestStep = 0;
    for (size_t i = 1; i < clip.samples.size(); ++i) {
      largestStep = std::max(largestStep, std::abs(clip.samples[i] - clip.samples[i - 1]));
    }
    const int seam = std::abs(clip.samples.front() - clip.samples.back());
    EXPECT_LE(seam, largestStep) << name;
  }
}

TEST(GameAudioFiles, BloomStepIsShortAndSoft) {
  // It plays at every bloom, many in a row.
  const Clip clip = ReadWav(kAudioDir + "/snd_StepBloom.wav");
  ASSERT_FALSE(clip.samples.empty());
  EXPECT_LE(clip.Seconds(), 0.2);
  EXPECT_LE(Peak(clip.samples, 0, clip.samples.size()), 32768 * std::pow(10.0, -12.0 / 20.0));
}

TEST(GameAudioFiles, TracksOpenWithTremorAsStereoAndStartAndEndOnSilence) {
  for (const TrackLengths& track : kTracks) {
    const Clip clip = DecodeOgg(kAudioDir + "/" + track.name + ".ogg");
    ASSERT_FALSE(clip.samples.empty()) << track.name << " does not open";
    EXPECT_EQ(clip.channels, 2) << track.name;
    EXPECT_EQ(clip.rate, kRate) << track.name;
    EXPECT_GE(clip.Seconds(), track.shortestSeconds) << track.name;
    EXPECT_LE(clip.Seconds(), track.longestSeconds) << track.name;
    EXPECT_GT(Rms(clip.samples), 32768 * 0.01) << track.name << " is silent";
    // Its first and last 20 ms stay below -50 dBFS, so it starts, ends and loops quietly.
    const size_t edge = static_cast<size_t>(0.02 * kRate) * 2;
    const double quiet = 32768 * std::pow(10.0, -50.0 / 20.0);
    EXPECT_LE(Peak(clip.samples, 0, edge), quiet) << track.name << " starts loud";
    EXPECT_LE(Peak(clip.samples, clip.samples.size() - edge, clip.samples.size()), quiet) << track.name << " ends loud";
  }
}

TEST(GameAudioFiles, TheGameNeverCutsAJingle) {
  const auto seconds = [](const char* name) { return DecodeOgg(kAudioDir + "/" + name + ".ogg").Seconds(); };
  constexpr double kRoomSpeed = 60;
  // A level waits max(1, length x speed - speed) steps after its opening or restart jingle.
  for (const char* const name : {"mus_openingJingle", "mus_restartJingle"}) {
    EXPECT_GE(std::max(1.0, seconds(name) * kRoomSpeed - kRoomSpeed), 60) << name;
  }
  // The ending is held for the jingle's length clamped to 3-7 s; the death for its length less
  // one second clamped to 2-7 s.
  const double ending = seconds("mus_endingJingle");
  EXPECT_EQ(std::clamp(ending, 3.0, 7.0), ending);
  const double death = seconds("mus_playerDeath") - 1;
  EXPECT_EQ(std::clamp(death, 2.0, 7.0), death);
}

}  // namespace
