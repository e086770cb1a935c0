#pragma once
// Stand-in images for the game's sprites and backgrounds: plain images of the exact sizes
// the descriptions give (map-grid markers wholly transparent), packed onto texture pages. The
// pixels depend only on the names and sizes, so two runs give the same pages.
#include <cstdint>
#include <vector>

#include "tools/DataWriter/GraphicsChunks.h"
#include "tools/GameData/GameDescription.h"

namespace GameData {

struct StandInArt {
  std::vector<DataWriter::TexturePageImage> pages;
  std::vector<DataWriter::TexturePageEntry> entries;  // every page's entries, numbered across pages
  std::vector<DataWriter::SpriteRecord> sprites;      // by index; gaps are absent records
  std::vector<DataWriter::BackgroundRecord> backgrounds;
};

StandInArt MakeStandInArt(const GameDescription& game);

}  // namespace GameData
