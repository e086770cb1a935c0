// The game's sounds as the engine plays them: the real game runs on OpenAL Soft's loopback device
// (the silent one: a stereo 16-bit mix at 44.1 kHz rendered one game step at a time, heard
// through its render sink, without limiter or dither), its own objects put to sleep, and starts
// every sound with audio_play_sound, one after another with silence between: effects and tracks
// for their first moments (a track that opens quietly until shortly after it is heard), the
// looping effects past two loop points. Each must be found in the capture where it was started,
// matching its decoded start (normalised cross-correlation at least 0.99), the loops must run on
// through their seams without a jump larger than the largest step inside them, and no captured
// sample may be clipped. The tracks are streamed from the copies beside the test program. The
// steps are the capture's clock, so a play lands on the same sample at any machine speed, and
// rendering the same plays again gives the same bytes. The plays are shared among a few games
// running at once, each rendering its own capture. A capture that fails is kept beside the test
// program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tremor/ivorbisfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Sound/Audio_Main.h"
#include "Support/RenderedSound.h"
#include "tools/RunSupport/BuiltinCall.h"
#include "tools/RunSupport/GameRun.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

constexpr int kRate = 44100;
constexpr int kStepsPerSecond = 60;     // the game's speed: a step renders 735 frames
constexpr double kEffectSeconds = 0.6;  // a sound that does not loop plays this long once heard
constexpr double kLoopExtra = 0.2;      // a loop plays two of its lengths and this much more
constexpr int kGapSteps = 6;            // silence between two plays
constexpr int kSettleSteps = 2;         // before the first play
constexpr double kUnheard = 0.08;       // the end of a play left out of the comparison (the stop)
constexpr int kGames = 5;
constexpr double kLeastCorrelation = 0.99;
// How far from the frame it was started at a sound is looked for, in frames: an effect starts at
// once and a stream at the next step's pass, both before the next step is rendered, so a sound
// is where it was started; the search only names a near miss.
constexpr int64_t kSearchFrames = 64;
const std::set<std::string> kLooping = {"snd_catPurr",      "snd_playerLand", "snd_RockTroll",
                                        "snd_chomperMarch", "snd_slugEating", "snd_batFlap"};

struct Sound {
  std::string name;
  std::vector<float> mono;  // decoded, 16-bit sample values
  bool loop = false;
  int steps = 0;  // how long it is played
  double Seconds() const { return static_cast<double>(steps) / kStepsPerSecond; }
};

uint32_t U32At(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// A 16-bit PCM WAV file as mono samples (channels averaged); empty when it is not one. A data
// chunk whose length was never filled in runs to the end of the file. clipped, when given, gets
// the first frame where any channel is at full scale, or -1.
std::vector<float> ReadWav(const std::string& path, int64_t* clipped = nullptr) {
  if (clipped) *clipped = -1;
  const std::string bytes = TempFolder::Read(path);
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return {};
  int channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const size_t length = U32At(bytes, at + 4);
    if (bytes.compare(at, 4, "fmt ") == 0 && at + 24 <= bytes.size()) {
      channels = U16(bytes, at + 10);
      bits = U16(bytes, at + 22);
    } else if (bytes.compare(at, 4, "data") == 0) {
      if (channels < 1 || bits != 16) return {};
      const size_t end = length == 0 || at + 8 + length > bytes.size() ? bytes.size() : at + 8 + length;
      std::vector<float> mono;
      for (size_t p = at + 8; p + 2 * channels <= end; p += 2 * static_cast<size_t>(channels)) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
          const int16_t sample = static_cast<int16_t>(U16(bytes, p + 2 * c));
          if (clipped && *clipped < 0 && (sample >= 32767 || sample <= -32767))
            *clipped = static_cast<int64_t>(mono.size());
          sum += sample;
        }
        mono.push_back(sum / static_cast<float>(channels));
      }
      return mono;
    }
    at += 8 + length + (length & 1);
  }
  return {};
}

// An Ogg Vorbis file decoded whole with Tremor, channels averaged; empty when it cannot be opened.
std::vector<float> DecodeOgg(const std::filesystem::path& path) {
  FILE* const file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  OggVorbis_File vorbis;
  if (ov_open(file, &vorbis, nullptr, 0) != 0) {
    std::fclose(file);
    return {};
  }
  const int channels = ov_info(&vorbis, -1)->channels;
  std::vector<float> mono;
  char buffer[8192];
  int section = 0;
  for (long got; (got = ov_read(&vorbis, buffer, sizeof buffer, &section)) > 0;) {
    const auto* const samples = reinterpret_cast<const int16_t*>(buffer);
    for (long i = 0; i + channels <= got / 2; i += channels) {
      float sum = 0;
      for (int c = 0; c < channels; ++c) sum += samples[i + c];
      mono.push_back(sum / static_cast<float>(channels));
    }
  }
  ov_clear(&vorbis);
  return mono;
}

// Seconds before a sound is first heard (1 % of its peak): a track that opens quietly plays on
// until there is something to compare.
double Lead(const std::vector<float>& mono) {
  float peak = 0;
  for (const float x : mono) peak = std::max(peak, std::fabs(x));
  size_t first = 0;
  while (first < mono.size() && std::fabs(mono[first]) < peak / 100) ++first;
  return static_cast<double>(first) / kRate;
}

// The game's 45 sounds from the audio build's manifest: effects from their WAV files, tracks
// from the copies beside this program, which the engine streams.
std::vector<Sound> GameSounds(std::string* error) {
  std::istringstream lines(TempFolder::Read(std::string(GAME_AUDIO_DIR) + "/manifest.txt"));
  std::vector<Sound> sounds;
  std::string name, kind, file;
  while (lines >> name >> kind >> file) {
    Sound sound;
    sound.name = name;
    sound.loop = kLooping.count(name) > 0;
    sound.mono = kind == "ogg" ? DecodeOgg(std::filesystem::read_symlink("/proc/self/exe").parent_path() / file)
                               : ReadWav(std::string(GAME_AUDIO_DIR) + "/" + file);
    if (sound.mono.empty()) *error += name + ": " + file + " cannot be decoded\n";
    const double length = static_cast<double>(sound.mono.size()) / kRate;
    const double seconds =
        sound.loop ? 2 * length + kLoopExtra : std::min(length + 0.05, kEffectSeconds + Lead(sound.mono));
    sound.steps = static_cast<int>(std::ceil(seconds * kStepsPerSecond));
    sounds.push_back(std::move(sound));
  }
  return sounds;
}

struct Played {
  std::string name;
  int64_t frame = 0;  // the capture's frames rendered when it was started
};

// Runs the game on the silent device and plays the sounds in turn, step by step; writes the
// capture as name.wav and returns a line per play ("name frame"), or what went wrong.
std::string PlayAll(const std::vector<const Sound*>& plan, const TempFolder& folder, const std::string& name) {
  const std::string conf = name + ".conf";
  folder.Write(conf, "[general]\noutput-limiter = false\ndither = false\nhrtf = false\n");
  const ScopedEnv config{"ALSOFT_CONF", folder.At(conf).c_str()};
  RenderedSound capture;
  int due = 0;
  size_t next = 0;
  double voice = -1;
  std::string report;
  GameRun_Play(GameRunOptions(), [&](int frame) {
    if (frame == 1) {
      // The game's own objects would start sounds of their own.
      Builtin_Call("instance_deactivate_all", {0.0});
      Builtin_Call("audio_stop_all");
      due = frame + kSettleSteps;
      return true;
    }
    if (frame < due) return true;
    if (voice >= 0) {
      Builtin_Call("audio_stop_sound", {voice});
      voice = -1;
      due = frame + kGapSteps;
      return true;
    }
    if (next == plan.size()) return false;
    const Sound& sound = *plan[next++];
    const int index = Audio_Find(sound.name.c_str());
    if (index < 0) {
      report += "no sound " + sound.name + " in the game\n";
      return false;
    }
    voice = Builtin_Call("audio_play_sound", {double(index), 0.0, sound.loop ? 1.0 : 0.0});
    if (voice < 0) report += sound.name + ": audio_play_sound gives no voice\n";
    report += sound.name + " " + std::to_string(capture.Frames()) + "\n";
    due = frame + sound.steps;
    return true;
  });
  if (!capture.WriteWav(folder.At(name + ".wav"), kRate)) report += "the capture cannot be written\n";
  return report;
}

double Correlation(const float* a, const float* b, size_t n) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

struct Match {
  int64_t at = -1;
  double correlation = 0;
};

// Where the template best matches the capture for a start between the sample positions from and
// to, sample by sample.
Match Find(const std::vector<float>& capture, const std::vector<float>& pattern, int64_t from, int64_t to) {
  Match best;
  for (int64_t at = std::max<int64_t>(0, from); at <= to; ++at) {
    if (at + static_cast<int64_t>(pattern.size()) > static_cast<int64_t>(capture.size())) break;
    const double r = Correlation(capture.data() + at, pattern.data(), pattern.size());
    if (r > best.correlation) best = {at, r};
  }
  return best;
}

// What of a sound the capture must show: its start up to shortly before it was stopped; a loop
// repeated over the same time.
std::vector<float> Heard(const Sound& sound) {
  const size_t n = static_cast<size_t>((sound.Seconds() - kUnheard) * kRate);
  std::vector<float> out;
  if (!sound.loop) return std::vector<float>(sound.mono.begin(), sound.mono.begin() + std::min(n, sound.mono.size()));
  for (size_t i = 0; i < n; ++i) out.push_back(sound.mono[i % sound.mono.size()]);
  return out;
}

// Each play of one game's capture, found where it was started.
std::string CheckCapture(const std::vector<float>& capture, const std::vector<Played>& played,
                         const std::vector<Sound>& sounds) {
  std::string report;
  for (const Played& play : played) {
    const auto sound = std::find_if(sounds.begin(), sounds.end(), [&](const Sound& s) { return s.name == play.name; });
    const std::vector<float> heard = Heard(*sound);
    const Match match = Find(capture, heard, play.frame - kSearchFrames, play.frame + kSearchFrames);
    if (match.correlation < kLeastCorrelation) {
      report += play.name + ": correlation " + std::to_string(match.correlation) + " with its start\n";
      continue;
    }
    if (!sound->loop) continue;
    // The jump at each loop point, scaled back by the play's gain, against the largest step
    // inside the sound (and a unit of rounding in the capture).
    double dot = 0, energy = 0, largestStep = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
      dot += static_cast<double>(capture[static_cast<size_t>(match.at) + i]) * heard[i];
      energy += static_cast<double>(heard[i]) * heard[i];
    }
    for (size_t i = 1; i < sound->mono.size(); ++i) {
      largestStep = std::max<double>(largestStep, std::fabs(sound->mono[i] - sound->mono[i - 1]));
    }
    const double gain = dot / energy;
    for (int k = 1; k <= 2; ++k) {
      const size_t seam = static_cast<size_t>(match.at) + k * sound->mono.size();
      const double jump = std::fabs(capture[seam] - capture[seam - 1]);
      if (jump > gain * largestStep + 2) {
        report += play.name + ": a jump of " + std::to_string(jump) + " at loop point " + std::to_string(k) +
                  ", the largest step inside is " + std::to_string(gain * largestStep) + "\n";
      }
    }
  }
  return report;
}

// One game of a round: how it ended, what it played and its capture; what failed, or "".
std::string CheckGame(const std::string& name, int status, size_t planned, const std::vector<Sound>& sounds,
                      const TempFolder& folder) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return name + " ended badly:\n" + TempFolder::Read(folder.At(name + ".err"));
  }
  std::vector<Played> played;
  std::istringstream lines(TempFolder::Read(folder.At(name + ".plays")));
  Played play;
  std::string report;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    if (fields >> play.name >> play.frame) {
      played.push_back(play);
    } else {
      report += line + "\n";
    }
  }
  if (played.size() != planned) report += "not every sound was played\n";
  int64_t clipped = -1;
  const std::vector<float> capture = ReadWav(folder.At(name + ".wav"), &clipped);
  if (capture.empty()) return name + ": no capture\n" + TempFolder::Read(folder.At(name + ".err"));
  if (clipped >= 0) report += "a clipped sample at " + std::to_string(static_cast<double>(clipped) / kRate) + " s\n";
  report += CheckCapture(capture, played, sounds);
  if (report.empty()) return "";
  std::filesystem::copy_file(folder.At(name + ".wav"), "sound-capture-" + name + ".wav",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(folder.At(name + ".plays"), "sound-capture-" + name + ".plays",
                             std::filesystem::copy_options::overwrite_existing);
  return name + " (sound-capture-" + name + ".wav and .plays are written):\n" + report;
}

// Plays each plan in a game of its own, all at once, and waits for them; their exit statuses.
std::vector<int> PlayGames(const std::vector<std::vector<const Sound*>>& plans, const std::vector<std::string>& names,
                           const TempFolder& folder) {
  std::vector<pid_t> games;
  std::fflush(nullptr);
  for (size_t game = 0; game < plans.size(); ++game) {
    const std::string& name = names[game];
    const pid_t child = fork();
    if (child == 0) {
      // The engine's log stays out of the test's output.
      std::freopen(folder.At(name + ".log").c_str(), "w", stdout);
      std::freopen(folder.At(name + ".err").c_str(), "w", stderr);
      folder.Write(name + ".plays", PlayAll(plans[game], folder, name));
      std::fflush(nullptr);
      std::_Exit(0);
    }
    games.push_back(child);
  }
  std::vector<int> statuses(plans.size(), 0);
  for (size_t game = 0; game < plans.size(); ++game) waitpid(games[game], &statuses[game], 0);
  return statuses;
}

}  // namespace

TEST(SoundCaptureTest, EverySoundPlaysThroughTheEngineAsDecodedAndTheLoopsRunOnWithoutASeam) {
  std::string error;
  const std::vector<Sound> sounds = GameSounds(&error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(sounds.size(), 45u);
  // The longest plays first, each to the game with the least to play so far.
  std::vector<const Sound*> order;
  for (const Sound& sound : sounds) order.push_back(&sound);
  std::sort(order.begin(), order.end(), [](const Sound* a, const Sound* b) { return a->steps > b->steps; });
  std::vector<std::vector<const Sound*>> plans(kGames);
  std::vector<int> load(kGames, 0);
  for (const Sound* sound : order) {
    const size_t least = static_cast<size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    plans[least].push_back(sound);
    load[least] += sound->steps + kGapSteps;
  }
  // The first game's plays are rendered twice, by a further game beside the others.
  std::vector<std::string> names;
  for (size_t game = 0; game < plans.size(); ++game) names.push_back("game" + std::to_string(game));
  std::vector<std::vector<const Sound*>> games = plans;
  games.push_back(plans[0]);
  names.push_back("again0");

  const TempFolder folder;
  const std::vector<int> statuses = PlayGames(games, names, folder);
  // Each capture is checked on a thread of its own: the searches take longer than the plays in
  // an unoptimised build.
  std::vector<std::future<std::string>> checks;
  for (size_t game = 0; game < plans.size(); ++game) {
    checks.push_back(std::async(std::launch::async, [&, game] {
      return CheckGame(names[game], statuses[game], plans[game].size(), sounds, folder);
    }));
  }
  for (std::future<std::string>& check : checks) EXPECT_EQ(check.get(), "");
  EXPECT_TRUE(WIFEXITED(statuses.back()) && WEXITSTATUS(statuses.back()) == 0)
      << TempFolder::Read(folder.At("again0.err"));
  EXPECT_EQ(TempFolder::Read(folder.At("again0.plays")), TempFolder::Read(folder.At("game0.plays")));
  EXPECT_TRUE(TempFolder::Read(folder.At("again0.wav")) == TempFolder::Read(folder.At("game0.wav")))
      << "two renders of the same plays give different bytes";
}
