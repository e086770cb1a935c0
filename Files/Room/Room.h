#pragma once
// Rooms: the levels of the game (size, speed, colours, eight background slots, eight views, the
// definitions of their instances and tiles), read from the "ROOM" chunk into the room table,
// with the room order the game header gives and the two id counters it seeds. One record type
// serves both as a room's definition (kept in the table) and, copied with CRoom::Assign, as the
// running room, which owns its instances (a depth-ordered active list and a deactivated list)
// and its run-time tiles, and writes and reads its state for the game save. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Resource/OwnedText.h"
#include "Files/Room/RoomTile.h"
#include "Files/Room/RoomTileCull.h"

class CCode;
class CPhysicsWorld;
struct CLayer;
struct CRoomLayers;
class CGameChunk;
class CRecordReader;
class IBuffer;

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

// The deactivated instances of a room, in deactivation order, linked through the same fields as
// the active list.
struct DeactivatedList {
  CInstance* first = nullptr;
  CInstance* last = nullptr;
  int32_t count = 0;

  void Append(CInstance* instance);
  void Remove(CInstance* instance);
};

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

  // ---- Instances ------------------------------------------------------------------------------
  // A new instance with the next instance id at (x, y), registered with its object, inserted by
  // depth into the active list and into the instance-id table. No event runs.
  CInstance* CreateInstance(float x, float y, int32_t objectIndex);
  // The same with the depth set before the insertion.
  CInstance* CreateInstanceDepth(float x, float y, float depth, int32_t objectIndex);
  // A new instance at the layer's depth, on that layer.
  CInstance* CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex);
  // Takes the instance out of the id table and of its list (deactivated or active) and deletes it.
  void DeleteInstance(CInstance* instance);
  void DeleteAllInstances();
  void DeleteAllDeactivated();
  // Deletes every active instance marked for destruction (after each pass of the step).
  void RemoveDestroyedInstances();
  // Moves instances whose deactivated flag changed between the active and deactivated lists and
  // their objects' instance lists.
  void ApplyActivation();
  // Takes the room's kept instances out of (or back into) their objects' lists and the id table:
  // a persistent room between visits.
  void DetachInstances();
  void AttachInstances();

  // ---- Per step -------------------------------------------------------------------------------
  // Version-2 mode: the layers' per-step update: each layer's clock and scroll, its backgrounds'
  // and sprites' animation.
  void StepLayers();
  // x += hspeed, y += vspeed for the eight backgrounds.
  void ScrollBackgrounds();

  // ---- Run-time definitions -------------------------------------------------------------------
  // room_instance_add: a new instance definition with the next instance id; returns the id.
  int32_t AddInstanceDefinition(float x, float y, int32_t objectIndex);
  // room_tile_add(_ext): a new tile definition with the next tile id; returns the id, or -1
  // (after "Background does not exist.") when the background does not exist.
  int32_t AddTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                  float depth, float xscale, float yscale, uint32_t colour);
  // room_tile_clear: the tile definitions become an empty list.
  void ClearTileDefinitions();
  // room_instance_clear: the instance definitions become an empty list.
  void ClearInstanceDefinitions();

  // ---- Tiles ------------------------------------------------------------------------------------
  int32_t TileCount() const { return m_tileCount; }
  int32_t TileCapacity() const { return m_tileCapacity; }
  // A writable tile: the tiles count as changed.
  RoomTile* Tile(int32_t index) {
    m_tileCullStale = true;
    return index >= 0 && index < m_tileCount ? &m_tiles[index] : nullptr;
  }
  const RoomTile* Tile(int32_t index) const { return index >= 0 && index < m_tileCount ? &m_tiles[index] : nullptr; }
  // The index of the tile with that id (the cached index first), or -1.
  int32_t FindTileIndex(int32_t id);
  // Appends a copy of tile with the next tile id; returns its index. A full array doubles.
  int32_t AddRuntimeTile(const RoomTile& tile);
  // Removes the tile at index (nothing outside 0..count-1); the array is released when empty.
  void DeleteRuntimeTile(int32_t index);
  // Greatest depth first; tiles of equal depth keep their order.
  void SortTiles();
  // The tiles grouped for drawing by view, built again when they changed since the last call.
  const CRoomTileCull& TileCull();
  // Whether the tiles changed (or the grouping was built again) since TileCull gave that build.
  uint64_t TileCullBuild() const { return m_tileCullBuild; }
  bool TilesChangedSince(uint64_t build) const { return m_tileCullStale || m_tileCullBuild != build; }
  void HideTileLayer(float depth);
  void ShowTileLayer(float depth);
  void ShiftTileLayer(float depth, float dx, float dy);
  void SetTileLayerDepth(float depth, float newDepth);
  // Among the tiles of that depth containing (x, y), the one whose centre is nearest; -1 none.
  int32_t FindTileInLayer(float depth, float x, float y);
  // Remove the tiles of that depth (that contain the point); return the count left.
  int32_t DeleteTileLayer(float depth);
  int32_t DeleteTileLayerAt(float depth, float x, float y);

  // ---- Game save --------------------------------------------------------------------------------
  // Writes the room state (settings, backgrounds, views, tiles, active and deactivated instances).
  void SaveState(IBuffer* buffer);
  // Reads a state written by SaveState into this (cleared) room. With registerInstances the
  // instances join their objects' lists, the id table and their layers. False when the stream
  // ends early or holds an impossible record; the room is then partly read and must be deleted.
  bool LoadState(IBuffer* buffer, bool registerInstances);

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
  CPhysicsWorld* m_physicsWorld = nullptr;  // owned; null for a room without physics
  int32_t m_gravityX = 0;
  int32_t m_gravityY = 0;
  float m_pixelsToMetres = 0.0f;
  int16_t m_formatVersion = 0;  // layers are read from 2 on
  InstanceList m_active;
  DeactivatedList m_deactivated;
  std::vector<int32_t> m_createdInstanceIds;
  int32_t m_runtimeTileCount = 0;  // tiles the definition makes (set by the reader and copies)
  bool m_ownsDefinition = false;
  // Version-2 rooms: the layers, their id maps and element cache (Files/Layer); null until used.
  std::unique_ptr<CRoomLayers> m_layers;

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
  // Run-time tiles: a memory-manager array of capacity records of which count are used.
  RoomTile* m_tiles = nullptr;
  int32_t m_tileCount = 0;
  int32_t m_tileCapacity = 0;
  // Set by everything that changes the tiles (or hands one out writable); TileCull rebuilds.
  bool m_tileCullStale = true;
  CRoomTileCull m_tileCull;
  uint64_t m_tileCullBuild = 0;
  void ReleaseTiles();
  void ReserveTiles(int32_t capacity);
  // A new registered instance with that id in this room (at depth when given, else its object's):
  // physics body, depth order, id table, layer, collision structures. No event runs.
  // Instances made from the room's definition (placeOnLayer false) wait for the room start to
  // bind them to their layers.
  CInstance* MakeInstance(float x, float y, int32_t id, int32_t objectIndex, const float* depth = nullptr,
                          bool placeOnLayer = true);
  // Takes the instance out of the id table, its layer and the pending lists, then deletes it;
  // the caller has unlinked it from its list.
  void DisposeInstance(CInstance* instance);
};

// True when the address lies within the loaded game data (from its start to its end): texts
// there belong to the data and are never released by their users.
bool GameData_Contains(const void* address);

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
// be null with capacity 0) and returns how many there are (0 without a current room).
int Room_ActiveInstances(CInstance** out, int capacity);
