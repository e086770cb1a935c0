#pragma once
// The contact sheet: every frame of every picture on one review image, each picture's cells in
// a row under a label naming it, with its size, frame count and origin.
#include <string>
#include <vector>

#include "tools/ArtBuild/ArtManifest.h"
#include "tools/ArtBuild/Image.h"

namespace ArtBuild {

// Where one frame sits on the sheet.
struct SheetPlace {
  std::string name;
  int frame = 0;
  int x = 0;
  int y = 0;
};

// frames[i] holds the cut frames of entries[i]. Labels are drawn with the TrueType font at
// fontPath, outside the cells. Returns false with a message when the font cannot be used.
bool ComposeContactSheet(const std::vector<ArtEntry>& entries, const std::vector<std::vector<Image>>& frames,
                         const std::string& fontPath, Image& sheet, std::vector<SheetPlace>& places,
                         std::string& error);

}  // namespace ArtBuild
