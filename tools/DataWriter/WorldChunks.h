#pragma once
// Writers of the chunks of the game world's definitions and the extensions: objects ("OBJT"),
// rooms ("ROOM"), paths ("PATH"), timelines ("TMLN") and extension packages ("EXTN"). Each takes
// a plain description of the records and writes them in the container's layout; a record marked
// absent leaves its slot's offset 0. Written from the layouts alone: no record code is shared
// with the engine's readers.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/DataWriter/DataWriter.h"

namespace DataWriter {

// ---- "OBJT" ----

// One event of an object: its subtype and the code indices of its actions (the engine reads
// only the first). An action is written as 16 words with the code index in word 8.
struct ObjectEventRecord {
  int32_t subtype = 0;
  std::vector<int32_t> actionCodeIndices = {0};
};

struct ObjectRecord {
  bool present = true;
  std::string name;
  int32_t sprite = -1;
  bool visible = true;
  bool solid = false;
  int32_t depth = 0;
  bool persistent = false;
  int32_t parent = -100;
  int32_t mask = -1;
  // Physics block: written from format version 6; friction, awake and kinematic from 9.
  bool usesPhysics = false;
  bool sensor = false;
  int32_t shapeKind = 1;
  float density = 0.5f;
  float restitution = 0.1f;
  int32_t collisionGroup = 0;
  float linearDamping = 0.1f;
  float angularDamping = 0.1f;
  float friction = 0.2f;
  bool awake = true;
  bool kinematic = false;
  std::vector<std::pair<float, float>> points;
  // Event rows by type (12 rows are written; a row lists its events in the order given).
  std::array<std::vector<ObjectEventRecord>, 12> events;
  // For malformed-data tests: the event type count written (-1: 12).
  int32_t eventTypeCountOverride = -1;
};
void WriteOBJT(CDataWriter& w, const std::vector<ObjectRecord>& objects, uint8_t formatVersion);

// ---- "ROOM" ----

struct RoomBackgroundRecord {
  bool visible = false, foreground = false;
  int32_t index = -1, x = 0, y = 0;
  bool htiled = true, vtiled = true;
  int32_t hspeed = 0, vspeed = 0;
  bool stretch = false;
};

struct RoomViewRecord {
  bool visible = false;
  int32_t xview = 0, yview = 0, wview = 640, hview = 480;
  int32_t xport = 0, yport = 0, wport = 640, hport = 480;
  int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, objectFollowed = -1;
};

struct RoomInstanceRecord {
  int32_t x = 0, y = 0, objectIndex = 0, id = 100001, creationCode = -1;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
  float rotation = 0.0f;
};

struct RoomTileRecord {
  int32_t x = 0, y = 0, background = 0, sourceLeft = 0, sourceTop = 0, width = 16, height = 16;
  int32_t depth = 1000000, id = 10000001;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
};

// A sprite placed on an asset layer.
struct RoomLayerSpriteRecord {
  std::optional<std::string> name;
  int32_t sprite = 0, x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t colour = 0xFFFFFFFF;
  float imageSpeed = 1.0f, imageIndex = 0.0f, angle = 0.0f;
};

// One entry of a version-2 room's layer list; the kind chooses which of the fields below are
// written.
struct RoomLayerRecord {
  std::optional<std::string> name;
  int32_t id = 0;
  int32_t kind = 1;  // 1 background, 2 instances, 3 assets, 4 tilemap
  int32_t depth = 0;
  float x = 0.0f, y = 0.0f, hspeed = 0.0f, vspeed = 0.0f;
  bool visible = true;
  // Kind 1.
  bool backgroundVisible = true, foreground = false;
  int32_t sprite = -1;
  bool htiled = false, vtiled = false, stretch = false;
  uint32_t colour = 0xFFFFFFFF;
  float imageIndex = 0.0f, imageSpeed = 0.0f;
  // Kind 2.
  std::vector<int32_t> instanceIds;
  // Kind 3.
  std::vector<RoomTileRecord> tiles;
  std::vector<RoomLayerSpriteRecord> sprites;
  // Kind 4.
  int32_t tileSet = -1, tilemapWidth = 0, tilemapHeight = 0;
  std::vector<uint32_t> cells;  // width * height, row by row
};

struct RoomRecord {
  bool present = true;
  std::string name;
  std::optional<std::string> caption;  // none: offset 0
  int32_t width = 640, height = 480, speed = 30;
  bool persistent = false;
  int32_t colour = 0xC0C0C0;
  bool showColour = true;
  int32_t creationCode = -1;
  uint16_t flags = 0;  // bit 0 views, bit 1 clear view background, bit 2 keep display buffer
  int16_t roomFormatVersion = 1;
  std::vector<RoomBackgroundRecord> backgrounds = std::vector<RoomBackgroundRecord>(8);
  std::vector<RoomViewRecord> views = std::vector<RoomViewRecord>(8);
  std::vector<RoomInstanceRecord> instances;
  std::vector<RoomTileRecord> tiles;
  // Written from format version 6.
  bool physicsWorld = false;
  float gravityX = 0.0f, gravityY = 10.0f, pixelsToMetres = 0.1f;
  // Written from room format version 2.
  std::vector<RoomLayerRecord> layers;
};
void WriteROOM(CDataWriter& w, const std::vector<RoomRecord>& rooms, uint8_t formatVersion);

// ---- "PATH" ----

struct PathPointRecord {
  float x = 0.0f, y = 0.0f, speed = 100.0f;
};
struct PathRecord {
  bool present = true;
  std::string name;
  int32_t kind = 0;  // 0 straight, 1 smooth
  bool closed = true;
  int32_t precision = 4;
  std::vector<PathPointRecord> points;
  int32_t pointCountOverride = -1;  // malformed-data tests: the count written (-1: the real one)
};
void WritePATH(CDataWriter& w, const std::vector<PathRecord>& paths);

// ---- "TMLN" ----

struct TimelineMomentRecord {
  int32_t step = 0;
  std::vector<int32_t> actionCodeIndices = {0};  // as an object event's actions
};
struct TimelineRecord {
  bool present = true;
  std::string name;
  std::vector<TimelineMomentRecord> moments;
};
void WriteTMLN(CDataWriter& w, const std::vector<TimelineRecord>& timelines);

// ---- "EXTN" ----

struct ExtensionFunctionRecord {
  std::string name;
  int32_t id = 0;
  int32_t convention = 11;
  int32_t returnType = 2;  // 1 string, 2 real
  std::string externalName;
  std::vector<int32_t> argTypes;  // 1 string, 2 real
};
struct ExtensionFileRecord {
  std::string fileName;
  std::string finalName;
  std::string initName;
  int32_t kind = 1;  // 1 library, 4 no library
  std::vector<ExtensionFunctionRecord> functions;
};
struct ExtensionPackageRecord {
  bool present = true;
  std::string name;
  std::string secondText;
  std::string thirdText;
  std::vector<ExtensionFileRecord> files;
};
void WriteEXTN(CDataWriter& w, const std::vector<ExtensionPackageRecord>& packages);

}  // namespace DataWriter
