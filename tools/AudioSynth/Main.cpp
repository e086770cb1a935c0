// audio_synth: renders sounds of the game from their scores into the build tree.
//   audio_synth --instruments <file> (--source <score> --output <folder>/<name>.wav|.ogg)...
// An effect becomes a mono WAV, a music track a stereo Ogg Vorbis file; each output's name must
// be its score's sound name with the extension of its kind. On any failure it says why (file and
// line for a score), leaves none of its output files and exits 1, so the build stops there.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/AudioSynth/Output.h"
#include "tools/AudioSynth/Render.h"
#include "tools/AudioSynth/Score.h"

namespace {

struct Job {
  std::string source;
  std::string output;
};

struct Options {
  std::string instruments;
  std::vector<Job> jobs;
};

bool ReadOptions(const int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--instruments") {
      options.instruments = argv[i + 1];
    } else if (key == "--source") {
      options.jobs.push_back({argv[i + 1], ""});
    } else if (key == "--output" && !options.jobs.empty() && options.jobs.back().output.empty()) {
      options.jobs.back().output = argv[i + 1];
    } else {
      return false;
    }
  }
  if (argc % 2 == 0 || options.instruments.empty() || options.jobs.empty()) return false;
  return std::all_of(options.jobs.begin(), options.jobs.end(), [](const Job& job) { return !job.output.empty(); });
}

void Build(const AudioSynth::Instruments& instruments, const Job& job) {
  using namespace AudioSynth;
  const Sound sound = ReadSound(job.source, instruments);
  const std::filesystem::path output(job.output);
  const std::string extension = sound.kind == SoundKind::Music ? ".ogg" : ".wav";
  if (output.filename().string() != sound.name + extension) {
    throw SourceError(job.source + ": the sound \"" + sound.name + "\" is written as " + sound.name + extension +
                      ", not " + output.filename().string());
  }
  const Samples samples = Render(sound);
  if (sound.kind == SoundKind::Music) {
    WriteOgg(samples, sound.name, job.output);
  } else {
    WriteFileAtomically(job.output, WavImage(samples));
  }
}

}  // namespace

int main(const int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: audio_synth --instruments <file> (--source <score> --output <name>.wav|.ogg)...\n");
    return 2;
  }
  // A stale file from an earlier build must not survive a failed one.
  const auto removeOutputs = [&] {
    std::error_code ignored;
    for (const Job& job : options.jobs) std::filesystem::remove(job.output, ignored);
  };
  removeOutputs();
  std::string current = std::filesystem::path(options.instruments).filename().string();
  try {
    const AudioSynth::Instruments instruments = AudioSynth::ReadInstruments(options.instruments);
    for (const Job& job : options.jobs) {
      current = std::filesystem::path(job.output).filename().string();
      Build(instruments, job);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "AUDIO: [%s] %s\n", current.c_str(), error.what());
    removeOutputs();
    return 1;
  }
  return 0;
}
