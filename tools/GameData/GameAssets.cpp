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

void CheckFont(const FontDescription& font, const DataWriter::FontRecord& record) {
  const std::string where = "fonts.txt:" + std::to_string(font.sourceLine) + ": " + font.name + ": ";
  // Extra characters are taken to follow the range in ascending order, so the final one is the
  // highest. For 32 to 126 with extras 169 and 8364, last is 8364 and glyphs is 95 + 2 = 97.
  const uint32_t last = font.extra.empty() ? static_cast<uint32_t>(font.last) : font.extra.back();
  const size_t glyphs = static_cast<size_t>(font.last - font.first + 1) + font.extra.size();
  if (record.name != font.name) throw DescriptionError(where + "the font list has " + record.name + " here");
  if (record.size != font.size) {
    throw DescriptionError(where + "renders at size " + std::to_string(record.size) + ", not " +
                           std::to_string(font.size));
  }
  if (record.bold != font.bold) throw DescriptionError(where + "the face's weight is not the one given");
  if (record.first != font.first || record.last != last || record.glyphs.size() != glyphs) {
    throw DescriptionError(where + "renders " + std::to_string(record.glyphs.size()) + " characters " +
                           std::to_string(record.first) + "-" + std::to_string(record.last) + ", not " +
                           std::to_string(glyphs));
  }
}

}  // namespace

GameFonts::GameFontSet BuildFonts(const GameDescription& game, const std::filesystem::path& fontList, int16_t firstPage,
                                  int32_t firstEntry) {
  GameFonts::GameFontSet fonts;
  try {
    fonts = GameFonts::BuildGameFonts(fontList.string(), firstPage, firstEntry);
  } catch (const DataWriter::WriterError& error) {
    // Rethrown as the error type used throughout these sources, with the font list's name in
    // front.
    throw DescriptionError(fontList.string() + ": " + error.what());
  }
  // Checked before the loop so that fonts.records[i] exists for every described font. Fonts are
  // matched by position, so both lists need the same order.
  if (fonts.records.size() != game.fonts.size()) {
    throw DescriptionError(fontList.string() + ": " + std::to_string(fonts.records.size()) +
                           " fonts, fonts.txt describes " + std::to_string(game.fonts.size()));
  }
  for (size_t i = 0; i < game.fonts.size(); ++i) CheckFont(game.fonts[i], fonts.records[i]);
  return fonts;
}

// Opened as binary so that no byte is translated. An empty file gives an empty vector, not an
// error.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DescriptionError(file.string() + ": cannot be read (was the asset built?)");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The result holds exactly the described sounds: unknown, repeated and missing names all throw.
// Callers rely on this when they use at() without a check.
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
    // Blank lines are skipped but still counted, so the line numbers in errors stay right.
    if (!(words >> name)) continue;
    // A fourth word is an error, which also means that a file name cannot contain spaces.
    if (!(words >> kind >> file) || words >> extra || (kind != "wav" && kind != "ogg")) {
      throw DescriptionError(Where(manifest, number) + "expected \"<name> wav|ogg <file>\"");
    }
    const auto found = described.find(name);
    if (found == described.end()) throw DescriptionError(Where(manifest, number) + "sounds.txt has no " + name);
    // A streamed sound must be ogg and an embedded one wav, which is what the file names given in
    // SoundsOf depend on.
    if (found->second != (kind == "ogg")) {
      throw DescriptionError(Where(manifest, number) + name + " is " + kind + " here, " +
                             (found->second ? "ogg" : "wav") + " in sounds.txt");
    }
    // File names are taken relative to the manifest's own folder, not the working directory.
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
