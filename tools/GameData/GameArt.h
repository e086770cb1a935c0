#pragma once
// The game's sprites and backgrounds from the art build's cut frames
// (<art folder>/<name>/<frame>.png), packed onto texture pages by the data writer's packer. The
// descriptions (sprites.txt, backgrounds.txt) and the art's manifest must agree on each
// picture's size, origin and frame count; the map-grid markers stay transparent. The same
// frames give the same pages.
#include <cstdint>
#include <vector>

#include "tools/DataWriter/GraphicsChunks.h"
#include "tools/GameData/GameAssets.h"
#include "tools/GameData/GameDescription.h"

namespace GameData {

struct GameArt {
  std::vector<DataWriter::TexturePageImage> pages;
  std::vector<DataWriter::TexturePageEntry> entries;  // every page's entries, numbered across pages
  std::vector<DataWriter::SpriteRecord> sprites;      // by index; gaps are absent records
  std::vector<DataWriter::BackgroundRecord> backgrounds;
};

// Throws DescriptionError "<file>:<line>: <message>" for a description the art's manifest does
// not match (or a picture it lacks), for a manifest that cannot be read, and for a frame that
// cannot be read or is not of the described size (naming the frame's file).
GameArt BuildGameArt(const GameDescription& game, const AssetSources& assets);

}  // namespace GameData
