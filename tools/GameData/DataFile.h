#pragma once
// The game's data file as the generator writes it: every chunk of the container from the
// resource descriptions, the laid-out code table and the ordered rooms, with the synthesiser's
// sounds, the art's frames and the rendered fonts. The same inputs give the same bytes.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/GameData/CodeTable.h"
#include "tools/GameData/GameAssets.h"
#include "tools/GameData/GameDescription.h"

namespace GameData {

// The audio groups of the game, group 0 first.
inline constexpr const char* kAudioGroups[] = {"audiogroup_default", "MenuSounds"};

// Resolves names to indices and writes the container. Throws DescriptionError for a room that
// names a resource the descriptions do not have.
std::vector<uint8_t> BuildDataFile(const GameDescription& game, const CodeTable& table,
                                   const std::vector<RoomDescription>& rooms, const AssetSources& assets);

// Copies each streamed track of the synthesiser's manifest into folder as "<name>.ogg"; an
// unchanged copy keeps its time. Throws DescriptionError for a track that cannot be read.
void WriteMusicFiles(const GameDescription& game, const std::filesystem::path& audioManifest,
                     const std::filesystem::path& folder);

}  // namespace GameData
