#pragma once
// The art manifest: which pictures the game's art folder holds, their frame size, frame count
// and origin, read from its line-oriented text file.
#include <string>
#include <vector>

namespace ArtBuild {

enum class ArtKind { Sprite, Background };

struct ArtEntry {
  std::string name;  // the resource name; its source is <name>.svg beside the manifest
  ArtKind kind = ArtKind::Sprite;
  int width = 0;   // one frame, in pixels
  int height = 0;  // one frame, in pixels
  int frames = 1;  // laid out left to right in the source, so it is width x frames wide
  int xOrigin = 0;
  int yOrigin = 0;
};

// Reads the manifest at path. On a fault returns false with "<path>:<line>: <what>" in error;
// entries is then left empty. Blank lines and lines starting with '#' are skipped.
bool ReadManifest(const std::string& path, std::vector<ArtEntry>& entries, std::string& error);

}  // namespace ArtBuild
