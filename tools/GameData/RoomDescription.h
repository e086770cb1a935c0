#pragma once
// The game's rooms as the generator reads them from game/data/rooms/: one file per room, each
// in the notation of the part of the game it belongs to. The reader resolves the file's own
// notation (board letters, suffixes, cell positions) into plain records; the generator resolves
// resource names to indices, orders the instances and tiles, checks the code ids and writes the
// ROOM chunk and the creation codes from these records.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/DataWriter/WorldChunks.h"

namespace GameData {

// A fault in a description file; what() reads "<file>:<line>: <message>".
class DescriptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One assignment an instance creation code makes to a variable of self, in the code's order.
struct CreationSetting {
  enum class Kind { Real, String, RoomSpeedTimes };
  std::string variable;  // the variable's name ("elevation", "text", "TextGroup", ...)
  Kind kind = Kind::Real;
  double real = 0.0;  // Real: the value; RoomSpeedTimes: the factor n of room_speed x n
  std::string text;   // String: the exact words
};

struct InstanceDescription {
  std::string object;                     // the object's name
  int32_t x = 0, y = 0;                   // room position
  int32_t id = -1;                        // instance id; -1 when the room's Part leaves it to list order
  int32_t codeId = -1;                    // creation code id; -1 none
  std::vector<CreationSetting> settings;  // empty with codeId >= 0: an empty creation code
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
  float rotation = 0.0f;
  int32_t sourceLine = 0;  // where the description gives it, for error messages
};

// A room tile: a piece of a background drawn at a depth.
struct TileDescription {
  DataWriter::RoomTileRecord record;  // background index left to the generator
  std::string background;             // the background's name
  int32_t sourceLine = 0;
};

struct RoomDescription {
  int32_t index = -1;  // place in the room order
  std::string name;
  std::filesystem::path file;
  // Size, speed, colour, flags, views and physics as stored; backgrounds' indices are left to
  // the generator, which resolves backgroundNames (empty: no background in that slot).
  DataWriter::RoomRecord record;
  std::vector<std::string> backgroundNames = std::vector<std::string>(8);
  int32_t roomCodeId = -1;
  std::vector<InstanceDescription> instances;  // list order as the description gives it
  std::vector<TileDescription> tiles;
};

// Reads one room file. Throws DescriptionError naming the file and line.
RoomDescription ReadRoomFile(const std::filesystem::path& file);

// Reads every room file of a folder, in room order (by index); a gap or a repeated index is an
// error.
std::vector<RoomDescription> ReadRoomFolder(const std::filesystem::path& folder);

}  // namespace GameData
