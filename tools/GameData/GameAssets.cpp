// The built assets: reading the synthesiser's manifest and the files it names.
#include "tools/GameData/GameAssets.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace GameData {
namespace {

std::string Where(const std::filesystem::path& file, int line) {
  return file.string() + ":" + std::to_string(line) + ": ";
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DescriptionError(file.string() + ": cannot be read (was the asset built?)");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, BuiltSound> ReadSoundManifest(const std::filesystem::path& manifest,
                                                    const GameDescription& game) {
  std::ifstream in(manifest);
  if (!in) throw DescriptionError(Where(manifest, 0) + "cannot be read (was game_audio built?)");
  std::map<std::string, bool> described;
  for (const SoundDescription& sound : game.sounds) described[sound.name] = sound.streamed;
  std::map<std::string, BuiltSound> sounds;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    std::istringstream words(line);
    std::string name, kind, file, extra;
    if (!(words >> name)) continue;
    if (!(words >> kind >> file) || words >> extra || (kind != "wav" && kind != "ogg")) {
      throw DescriptionError(Where(manifest, number) + "expected \"<name> wav|ogg <file>\"");
    }
    const auto found = described.find(name);
    if (found == described.end()) throw DescriptionError(Where(manifest, number) + "sounds.txt has no " + name);
    if (found->second != (kind == "ogg")) {
      throw DescriptionError(Where(manifest, number) + name + " is " + kind + " here, " +
                             (found->second ? "ogg" : "wav") + " in sounds.txt");
    }
    if (!sounds.emplace(name, BuiltSound{kind == "ogg", manifest.parent_path() / file}).second) {
      throw DescriptionError(Where(manifest, number) + name + " is listed twice");
    }
  }
  for (const SoundDescription& sound : game.sounds) {
    if (!sounds.contains(sound.name)) throw DescriptionError(Where(manifest, 0) + "no sound " + sound.name);
  }
  return sounds;
}

}  // namespace GameData
