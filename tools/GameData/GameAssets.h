#pragma once
// The game's built assets as the generator puts them in the data file: the synthesiser's sounds
// (its manifest lists "<name> wav|ogg <file>", the files beside it), the fonts rendered from their
// description, and the art's cut frames (build/<tree>/game_art/<name>/<frame>.png). The generator
// checks that they agree with the resource descriptions and fails naming the file and line.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/GameData/GameDescription.h"
#include "tools/GameFonts/GameFonts.h"

namespace GameData {

// Where the built assets are.
struct AssetSources {
  std::filesystem::path audioManifest;  // the synthesiser's manifest.txt
  std::filesystem::path fontList;       // game/fonts/fonts.txt
  std::filesystem::path artManifest;    // game/art/manifest.txt
  std::filesystem::path artFolder;      // the cut frames, one folder per sprite or background
};

// One sound of the synthesiser's manifest.
struct BuiltSound {
  bool streamed = false;       // "ogg": a track streamed from beside the program
  std::filesystem::path file;  // absolute
};

// The manifest's sounds by name, checked against the descriptions: each described sound is listed
// once with the kind the description gives, and the manifest lists no other. Throws
// DescriptionError "<manifest>:<line>: <message>" (line 0 for a sound the manifest lacks).
std::map<std::string, BuiltSound> ReadSoundManifest(const std::filesystem::path& manifest, const GameDescription& game);

// The fonts of the font list, rendered onto pages from firstPage and entries from firstEntry on,
// checked against the descriptions: the same fonts in the same order, each with the size, weight
// and characters fonts.txt gives. Throws DescriptionError "fonts.txt:<line>: <message>" for a
// disagreement, "<font list>: <message>" for a font that cannot be rendered.
GameFonts::GameFontSet BuildFonts(const GameDescription& game, const std::filesystem::path& fontList, int16_t firstPage,
                                  int32_t firstEntry);

// The whole of a file. Throws DescriptionError naming it when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& file);

}  // namespace GameData
