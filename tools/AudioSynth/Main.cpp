// audio_synth: renders one sound of the game from its score into the build tree.
//   audio_synth --instruments <file> --source <score> --output <folder>/<name>.wav|.ogg
// An effect becomes a mono WAV, a music track a stereo Ogg Vorbis file; the output's name must be
// the score's sound name with the extension of its kind. On any failure it says why (file and
// line for a score), leaves no output file and exits 1, so the build stops there.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/AudioSynth/Output.h"
#include "tools/AudioSynth/Render.h"
#include "tools/AudioSynth/Score.h"

namespace {

struct Options {
  std::string instruments;
  std::string source;
  std::string output;
};

bool ReadOptions(const int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--instruments")
      options.instruments = argv[i + 1];
    else if (key == "--source")
      options.source = argv[i + 1];
    else if (key == "--output")
      options.output = argv[i + 1];
    else
      return false;
  }
  return argc % 2 == 1 && !options.instruments.empty() && !options.source.empty() && !options.output.empty();
}

void Build(const Options& options) {
  using namespace AudioSynth;
  const Instruments instruments = ReadInstruments(options.instruments);
  const Sound sound = ReadSound(options.source, instruments);
  const std::filesystem::path output(options.output);
  const std::string extension = sound.kind == SoundKind::Music ? ".ogg" : ".wav";
  if (output.filename().string() != sound.name + extension) {
    throw SourceError(options.source + ": the sound \"" + sound.name + "\" is written as " + sound.name + extension +
                      ", not " + output.filename().string());
  }
  const Samples samples = Render(sound);
  if (sound.kind == SoundKind::Music)
    WriteOgg(samples, sound.name, options.output);
  else
    WriteFileAtomically(options.output, WavImage(samples));
}

}  // namespace

int main(const int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: audio_synth --instruments <file> --source <score> --output <name>.wav|.ogg\n");
    return 2;
  }
  // A stale file from an earlier build must not survive a failed one.
  std::error_code ignored;
  std::filesystem::remove(options.output, ignored);
  try {
    Build(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "AUDIO: [%s] %s\n", std::filesystem::path(options.output).filename().c_str(), error.what());
    return 1;
  }
  return 0;
}
