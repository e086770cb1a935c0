// gamedata: the build's generator of the game's data file and generated sources.
//   gamedata DESCRIPTIONS ROOMS GAME_SOURCES OUTPUT AUDIO_MANIFEST FONT_LIST ART_MANIFEST ART_FOLDER
//            [MUSIC_FOLDER]
// Reads the resource descriptions (DESCRIPTIONS, game/data/) and the room descriptions (ROOMS),
// lays out the code table, and writes OUTPUT/data.win and OUTPUT/src/ (the table, the
// references header and the assembler file that links the data in); files whose text has not
// changed are left alone. The data file holds the built assets: the synthesiser's effects
// (AUDIO_MANIFEST), the fonts of FONT_LIST and the art's cut frames (ART_FOLDER, as ART_MANIFEST
// lists them). The streamed tracks are copied to MUSIC_FOLDER (default OUTPUT). Exit status 0
// when written, 1 for a fault in a description or an asset (printed as "<file>:<line>: <message>").
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "tools/DataWriter/DataWriter.h"
#include "tools/GameData/CodeTable.h"
#include "tools/GameData/DataFile.h"
#include "tools/GameData/GameDescription.h"
#include "tools/GameData/GameSources.h"

namespace {

constexpr int kStatusFault = 1;
constexpr int kStatusUsage = 2;

int Generate(const std::filesystem::path& descriptions, const std::filesystem::path& roomFolder,
             const std::filesystem::path& gameSources, const std::filesystem::path& output,
             const GameData::AssetSources& assets, const std::filesystem::path& music) {
  const auto start = std::chrono::steady_clock::now();
  const GameData::GameDescription game = GameData::ReadGameDescription(descriptions);
  std::vector<GameData::RoomDescription> rooms = GameData::ReadRoomFolder(roomFolder);
  const GameData::CodeTable table = GameData::BuildCodeTable(game, rooms);
  const std::vector<uint8_t> data = GameData::BuildDataFile(game, table, rooms, assets);
  const std::filesystem::path dataFile = std::filesystem::absolute(output / "data.win");
  GameData::WriteIfChanged(dataFile, std::string(data.begin(), data.end()));
  const GameData::GeneratedFiles files =
      GameData::GenerateSources(game, table, rooms, GameData::ScanGameSources(gameSources), dataFile, data.size());
  for (const auto& [name, text] : files) GameData::WriteIfChanged(output / "src" / name, text);
  GameData::WriteMusicFiles(game, assets.audioManifest, music);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("gamedata: %zu rooms, %zu table entries, %zu bytes of data in %lld ms\n", rooms.size(),
              table.entries.size(), data.size(), static_cast<long long>(ms.count()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9 && argc != 10) {
    std::fprintf(stderr,
                 "usage: gamedata DESCRIPTIONS ROOMS GAME_SOURCES OUTPUT AUDIO_MANIFEST FONT_LIST ART_MANIFEST "
                 "ART_FOLDER [MUSIC_FOLDER]\n");
    return kStatusUsage;
  }
  try {
    const GameData::AssetSources assets{argv[5], argv[6], argv[7], argv[8]};
    return Generate(argv[1], argv[2], argv[3], argv[4], assets, argc == 10 ? argv[9] : argv[4]);
  } catch (const GameData::DescriptionError& error) {
    std::fprintf(stderr, "%s\n", error.what());
  } catch (const DataWriter::WriterError& error) {
    std::fprintf(stderr, "gamedata: %s\n", error.what());
  } catch (const std::filesystem::filesystem_error& error) {
    std::fprintf(stderr, "gamedata: %s\n", error.what());
  }
  return kStatusFault;
}
