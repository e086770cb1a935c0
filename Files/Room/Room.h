#pragma once
// Rooms: the levels of the game (size, speed, colours, eight background slots, eight views, the
// definitions of their instances and tiles), read from the "ROOM" chunk into the room table,
// with the room order the game header gives and the two id counters it seeds. One record type
// serves both as a room's definition (kept in the table) and, copied with CRoom::Assign, as the
// running room. What rooms do at run time (instances, tiles, layers, views, stepping) comes with
// the game world. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Resource/OwnedText.h"

class CCode;
class CGameChunk;
class CInstance;
class CRecordReader;

constexpr int kRoomBackgrounds = 8;
constexpr int kRoomViews = 8;
constexpr int32_t kRoomDefaultSpeed = 30;
constexpr int32_t kRoomDefaultWidth = 640;
constexpr int32_t kRoomDefaultHeight = 480;
constexpr int32_t kRoomDefaultColour = 0xC0C0C0;

// One background slot of a room.
struct RoomBackground {
  bool visible = false;
  bool foreground = false;
  int32_t index = -1;
  float x = 0.0f;
  float y = 0.0f;
  bool htiled = true;
  bool vtiled = true;
  float hspeed = 0.0f;
  float vspeed = 0.0f;
  float xscale = 1.0f;
  float yscale = 1.0f;
  int32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
};

// One view of a room.
struct RoomView {
  bool visible = false;
  float xview = 0.0f;
  float yview = 0.0f;
  float wview = 640.0f;
  float hview = 480.0f;
  int32_t xport = 0;
  int32_t yport = 0;
  int32_t wport = 640;
  int32_t hport = 480;
  float angle = 0.0f;
  int32_t hborder = 32;
  int32_t vborder = 32;
  int32_t hspeed = -1;
  int32_t vspeed = -1;
  int32_t objectFollowed = -1;
  int32_t surfaceId = -1;
  int32_t cameraId = -1;  // version-2 mode only
};

// An instance placed in a room (36 bytes in the data; also the record of room_instance_add).
struct RoomInstanceDefinition {
  int32_t x;
  int32_t y;
  int32_t objectIndex;
  int32_t id;
  int32_t creationCode;  // in the data a code index (-1 none); once read, the code unit's number
  float xscale;
  float yscale;
  uint32_t colour;  // low 24 bits blend, top byte alpha x 255
  float rotation;   // degrees
};
static_assert(sizeof(RoomInstanceDefinition) == 36);

// A tile placed in a room (48 bytes in the data; also the record of room_tile_add).
struct RoomTileDefinition {
  int32_t x;
  int32_t y;
  int32_t background;
  int32_t sourceLeft;
  int32_t sourceTop;
  int32_t width;
  int32_t height;
  int32_t depth;
  int32_t id;
  float xscale;
  float yscale;
  uint32_t colour;
};
static_assert(sizeof(RoomTileDefinition) == 48);

// What a room is made from: the speed of its record and its instance and tile definitions.
// Rooms read from the data keep copies of the records, so reading never writes into the game
// data and a second read of the same data (a restart) finds the code indices it wrote them with.
struct RoomDefinition {
  int32_t speed = kRoomDefaultSpeed;
  std::vector<RoomInstanceDefinition> instances;  // empty: none
  std::vector<RoomTileDefinition> tiles;          // empty: none
};

class CRoom {
 public:
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  // Every field back to its default; the definition is forgotten and, when the room owns its
  // creation code, the code is released.
  void Clear();
  // Replaces the name with a copy.
  void SetName(const char* text);
  // Reads the "ROOM" record at container offset at for a game header of format version
  // `version`. False (after the chunk's error) for a record that does not fit the data.
  bool LoadFromChunk(CRecordReader& reader, int64_t at, int version);
  // Gives a room made by room_add its own definition: speed 30, no instances, no tiles.
  void CreateOwnDefinition();
  // Makes this room a copy of source (a null source leaves it cleared). A room that owns its
  // definition gets its own copy of the source's definitions; any other shares them.
  void Assign(const CRoom* source, bool createInstances);

  const char* Name() const { return m_name.Get(); }
  const char* Caption() const { return m_caption.Get(); }
  const RoomDefinition* Definition() const { return m_definition.get(); }

  int32_t m_tileCacheIndex = -1;
  CRoom* m_self;
  COwnedText m_caption;
  int32_t m_speed = kRoomDefaultSpeed;
  int32_t m_width = kRoomDefaultWidth;
  int32_t m_height = kRoomDefaultHeight;
  bool m_persistent = false;
  int32_t m_colour = kRoomDefaultColour;
  bool m_showColour = true;
  RoomBackground m_backgrounds[kRoomBackgrounds];
  bool m_viewsEnabled = false;
  bool m_clearViewBackground = false;
  bool m_clearDisplayBuffer = false;
  RoomView m_views[kRoomViews];
  const char* m_creationCodeText = "";
  CCode* m_creationCode = nullptr;
  bool m_physicsWorld = false;
  int32_t m_gravityX = 0;
  int32_t m_gravityY = 0;
  float m_pixelsToMetres = 0.0f;
  int16_t m_formatVersion = 0;  // layers are read from 2 on
  std::vector<int32_t> m_createdInstanceIds;
  int32_t m_runtimeTileCount = 0;
  bool m_ownsDefinition = false;

 private:
  COwnedText m_name;
  std::shared_ptr<RoomDefinition> m_definition;  // null when none
  // The creation code of a room read from the data; every copy of the room shares it, so it
  // lives as long as any of them.
  struct CCodeHolder {
    explicit CCodeHolder(int32_t codeIndex);
    ~CCodeHolder();
    CCode* code;
  };
  std::shared_ptr<CCodeHolder> m_creationCodeOwner;
};

// ---- The room table ----

// Forgets the rooms, their names and the room order (before the chunk walk) and returns the GUI
// display settings to their defaults.
void Room_ResetTables();
// The counters the header seeds: the highest instance id and tile id handed out so far.
void Room_SetLastInstanceID(int32_t value);
void Room_SetLastTileID(int32_t value);
int32_t Room_LastInstanceID();
int32_t Room_LastTileID();
// Replaces the room order with the header's list of count room indices.
void Room_LoadOrder(const int32_t* order, int count);
// The "ROOM" reader: payload {u32 count, count u32 record offsets (0: no room)}. False after the
// chunk's error for a malformed chunk.
bool Room_Load(const CGameChunk& chunk);
// The start-up step: nothing to prepare; true.
bool Room_Prepare();
int32_t Room_Count();
bool Room_Exists(int32_t index);
const char* Room_Name(int32_t index);  // "<undefined>" for no room
// The first existing room whose name equals name byte for byte, or -1.
int Room_Find(const char* name);
CRoom* Room_Data(int32_t index);  // null for no room
// The room order: its length and entry i (-1 outside it).
int Room_OrderCount();
int32_t Room_OrderEntry(int i);
// The first and last entries of the room order; -1 for an empty order.
int32_t Room_First();
int32_t Room_Last();
// The entry before the first appearance / after the last appearance of room in the order; -1
// when the order has fewer than 2 entries or the room is not in it.
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
// A new room "__newroom<index>" with its own empty definition at the end (not in the order).
int32_t Room_Add();
// A new room at the end copied from source with its own definition; -1 when source does not
// exist.
int32_t Room_Duplicate(int32_t source);
// Replaces dest with a new room made from source (with instances); the name stays. False
// unless both exist.
bool Room_Assign(int32_t dest, int32_t source);
// Destroys every room, the order and every name (shutdown).
void Room_FreeAll();

// Writes the current room's active instances in list order into out (up to capacity; out may
// be null with capacity 0) and returns how many there are. Not built yet: the running room
// comes with the game world; until then this says so once on stderr and finds nothing.
int Room_ActiveInstances(CInstance** out, int capacity);
