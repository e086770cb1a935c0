/*
 * Turns the room chunk into a table of rooms, copies rooms, and answers lookups by index, name and
 * playing order. Room_Load runs LoadFromChunk once per record, which fills the room's settings and
 * a RoomDefinition holding the instances and tiles as data. Assign later copies such a room and,
 * when asked, turns the definition into live instances and tiles. The table, the order and the
 * last ids share one global record, while cameras, layers and the instance id table live outside
 * it and are updated along the way. Backgrounds have to be loaded before the rooms, because
 * stretched room backgrounds take their scale from the image size.
 */
#include "Files/Room/Room.h"

#include <cstdio>
#include <cstring>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Camera/Camera.h"
#include "Files/Code/Code.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/StartupList.h"
#include "Files/Graphics/DisplayGUI.h"
#include "Files/Graphics/GUILayer.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Resource/RecordList.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/ResourceTable.h"

namespace {

// Format versions of the game header that change the record: the physics fields from 6.
constexpr int kVersionPhysics = 6;
// Room format versions from this one on carry layers.
constexpr int16_t kRoomFormatLayers = 2;

// Each size ends just after the last word read from that form of the record: the tile list offset
// at 52 gives 56, the physics scale at 84 gives 88, and the layer list offset at 88 gives 92.
constexpr int64_t kRecordBytes = 56;         // up to the tile list
constexpr int64_t kRecordPhysicsBytes = 88;  // with the physics fields
constexpr int64_t kRecordLayersBytes = 92;   // with the layer list
constexpr int64_t kBackgroundEntryBytes = 40;
constexpr int64_t kViewEntryBytes = 56;

// Room flags.
constexpr uint16_t kRoomFlagViewsEnabled = 0x1;
constexpr uint16_t kRoomFlagClearViewBackground = 0x2;
constexpr uint16_t kRoomFlagKeepDisplayBuffer = 0x4;

// The room table's state in one record: the rooms, the room order and the last ids the data
// gave out.
struct RoomTableState {
  ResourceTable<CRoom> rooms;
  // Room indexes in playing order. This is separate from the table's own order, and an index may
  // stand here more than once.
  std::vector<int32_t> order;
  int32_t lastInstanceId = 0;
  int32_t lastTileId = 0;
};
RoomTableState g_roomTable;

// The list {u32 count, count offsets} at container offset listAt (0: none): the entries' offsets
// in order. False (after the chunk's error) when the list does not fit the data.
bool ReadList(CRecordReader& reader, uint32_t listAt, const char* what, std::vector<uint32_t>* offsets) {
  // An offset of 0 counts as an empty list and succeeds without looking at the reader's state, so
  // a caller that read the offset from a failed reader still has to check Failed() later.
  offsets->clear();
  if (listAt == 0) return true;
  const uint32_t count = reader.U32(listAt);
  // The count is checked against the data before the resize, so a damaged count cannot ask for a
  // huge allocation. If reading the count itself failed, it is 0 and this check still returns
  // false.
  if (!reader.HasList(int64_t{listAt} + 4, count, what)) return false;
  offsets->resize(count);
  for (uint32_t i = 0; i < count; ++i) (*offsets)[i] = reader.U32(int64_t{listAt} + 4 + 4 * i);
  return !reader.Failed();
}

// Copies the fixed-size record at at out of the data into out.
template <typename T>
bool ReadRecord(CRecordReader& reader, uint32_t at, const char* what, T* out) {
  if (!reader.Has(at, sizeof(T), what)) return false;
  // The copy is byte for byte, so T has to be trivially copyable and laid out exactly like the
  // record in the data. Using memcpy also avoids any demand on the record's alignment.
  std::memcpy(out, reader.Chunk().Data() + at, sizeof(T));
  return true;
}

// The process start-up list's slots of the room table: at exit every room is deleted (with its
// name, which the table keeps beside it: the room names' own slot has nothing left to free) and
// the room order's storage freed.
[[maybe_unused]] const bool g_roomsListed =
    Startup_Register(StartupSlot::Rooms, nullptr, [] { g_roomTable.rooms.Clear(); });
[[maybe_unused]] const bool g_roomOrderListed = Startup_Register(StartupSlot::RoomOrder, nullptr, [] {
  g_roomTable.order.clear();
  g_roomTable.order.shrink_to_fit();
});

}  // namespace

// ---- CRoom ----

CRoom::CCodeHolder::CCodeHolder(int32_t codeIndex) : code(new CCode(codeIndex, 0)) {}
// Rooms copied from one another share the holder through a shared_ptr, so the code is deleted when
// the last of them lets go. Each room's m_creationCode is a plain pointer into it.
CRoom::CCodeHolder::~CCodeHolder() { delete code; }

// Clear reads the views' camera ids and deletes m_physicsWorld before setting them, so these
// members need valid starting values from their initialisers.
CRoom::CRoom() : m_self(this) { Clear(); }

CRoom::~CRoom() {
  Clear();
  // Clear deleted both lists; nothing can be left, but a room never leaks an instance.
  DeleteAllInstances();
  CLayerManager::CleanRoomLayers(this);
}

// Returns the room to its defaults but keeps its name, m_ownsDefinition and the views' surface
// ids. Room_Duplicate depends on this: it sets the name and the ownership flag before Assign,
// which starts by calling Clear.
void CRoom::Clear() {
  DeleteAllInstances();
  DeleteAllDeactivated();
  ReleaseTiles();
  m_tileCacheIndex = -1;
  m_caption.Set(nullptr);
  m_speed = kRoomDefaultSpeed;
  m_width = kRoomDefaultWidth;
  m_height = kRoomDefaultHeight;
  m_persistent = false;
  m_colour = kRoomDefaultColour;
  m_showColour = true;
  for (RoomBackground& background : m_backgrounds) background = RoomBackground{};
  m_viewsEnabled = false;
  m_clearViewBackground = false;
  m_clearDisplayBuffer = false;
  for (RoomView& view : m_views) {
    // The camera has to go before the view is overwritten, since the view holds the id needed to
    // destroy it.
    if (view.cameraId != -1) g_CameraManager.DestroyCamera(view.cameraId);
    const int32_t surface = view.surfaceId;
    view = RoomView{};
    view.surfaceId = surface;
  }
  m_creationCodeText = "";
  m_creationCode = nullptr;
  m_creationCodeOwner.reset();
  delete m_physicsWorld;
  m_physicsWorld = nullptr;
  m_gravityX = m_gravityY = 0;
  m_pixelsToMetres = 0.0f;
  m_formatVersion = 0;
  m_createdInstanceIds.clear();
  m_runtimeTileCount = 0;
  // Drops this room's share only; other rooms holding the same definition keep it alive.
  m_definition.reset();
  CLayerManager::CleanRoomLayers(this);
}

void CRoom::SetName(const char* text) { m_name.Set(text); }

bool CRoom::LoadFromChunk(CRecordReader& reader, int64_t at, int version) {
  Clear();
  // The format version at offset 38 decides the full size, so the shortest form is checked first
  // to make that read valid, and the full size is checked afterwards.
  if (!reader.Has(at, kRecordBytes, "a room record")) return false;
  const bool physicsFields = version >= kVersionPhysics;
  m_formatVersion = reader.I16(at + 38);
  const bool layers = m_formatVersion >= kRoomFormatLayers;
  const int64_t size = layers ? kRecordLayersBytes : physicsFields ? kRecordPhysicsBytes : kRecordBytes;
  if (!reader.Has(at, size, "a room record")) return false;

  m_name.Set(reader.TextAt(at));
  m_caption.Set(reader.TextAt(at + 4));
  m_width = reader.I32(at + 8);
  m_height = reader.I32(at + 12);
  m_speed = reader.I32(at + 16);
  m_persistent = reader.I32(at + 20) != 0;
  m_colour = reader.I32(at + 24);
  m_showColour = reader.I32(at + 28) != 0;
  // This runner always runs compiled code: the room's code is a unit, never a text.
  const int32_t creationCode = reader.I32(at + 32);
  m_creationCodeText = "";
  char problem[256];
  if (!Code_CheckCompiledId(creationCode, CodeIdUse::Unit, problem, sizeof problem)) {
    return reader.Fail("room %s: %s", m_name.Get() ? m_name.Get() : "", problem);
  }
  // An id of -1 stands for no creation code and leaves the null pointer set by Clear.
  if (creationCode != -1) {
    m_creationCodeOwner = std::make_shared<CCodeHolder>(creationCode);
    m_creationCode = m_creationCodeOwner->code;
  }
  const uint16_t flags = reader.U16(at + 36);
  m_viewsEnabled = (flags & kRoomFlagViewsEnabled) != 0;
  m_clearViewBackground = (flags & kRoomFlagClearViewBackground) != 0;
  // This bit is inverted: set means the display buffer is kept. Flags 0x5 turn views on and the
  // buffer clear off, while flags 0 leave views off and the buffer clear on.
  m_clearDisplayBuffer = (flags & kRoomFlagKeepDisplayBuffer) == 0;
  if (physicsFields) {
    const bool physicsOn = reader.I32(at + 56) != 0;
    m_gravityX = Real_TruncateToInt32(reader.F32(at + 76));
    m_gravityY = Real_TruncateToInt32(reader.F32(at + 80));
    m_pixelsToMetres = reader.F32(at + 84);
    if (physicsOn) {
      // The world's update speed comes from the game in version 2 mode and otherwise from the
      // room, so m_speed must have been read by now.
      const int32_t updateSpeed = GameHeader_Version2Mode() ? static_cast<int32_t>(GameHeader_GameSpeed()) : m_speed;
      m_physicsWorld = new CPhysicsWorld(m_pixelsToMetres, updateSpeed);
      m_physicsWorld->SetGravity(static_cast<float>(m_gravityX), static_cast<float>(m_gravityY));
    }
  }

  std::vector<uint32_t> offsets;
  // The data holds eight backgrounds and eight views; entries beyond those have no slot and are
  // not read.
  if (!ReadList(reader, reader.U32(at + 40), "a room's background list", &offsets)) return false;
  for (size_t i = 0; i < offsets.size() && i < kRoomBackgrounds; ++i) {
    const int64_t e = offsets[i];
    // An offset of 0 leaves the slot at the defaults from Clear while the following entries keep
    // their positions.
    if (e == 0) continue;
    if (!reader.Has(e, kBackgroundEntryBytes, "a room background")) return false;
    RoomBackground& b = m_backgrounds[i];
    b.visible = reader.I32(e) != 0;
    b.foreground = reader.I32(e + 4) != 0;
    b.index = reader.I32(e + 8);
    b.x = static_cast<float>(reader.I32(e + 12));
    b.y = static_cast<float>(reader.I32(e + 16));
    b.htiled = reader.I32(e + 20) != 0;
    b.vtiled = reader.I32(e + 24) != 0;
    b.hspeed = static_cast<float>(reader.I32(e + 28));
    b.vspeed = static_cast<float>(reader.I32(e + 32));
    // The record has no blend or alpha, so every background that is read starts white and opaque.
    b.blend = 0xFFFFFF;
    b.alpha = 1.0f;
    // A non-zero last word asks for the image to be stretched over the room: a 320 pixel wide
    // image in a 640 pixel wide room gets xscale 2. The size tests avoid a division by zero, and a
    // missing background keeps its default scale.
    if (reader.I32(e + 36) != 0 && Background_Exists(b.index)) {
      const CBackground* const image = Background_Data(b.index);
      if (image->width > 0) b.xscale = static_cast<float>(m_width) / static_cast<float>(image->width);
      if (image->height > 0) b.yscale = static_cast<float>(m_height) / static_cast<float>(image->height);
    }
  }
  if (!ReadList(reader, reader.U32(at + 44), "a room's view list", &offsets)) return false;
  for (size_t i = 0; i < offsets.size() && i < kRoomViews; ++i) {
    const int64_t e = offsets[i];
    if (e == 0) continue;
    if (!reader.Has(e, kViewEntryBytes, "a room view")) return false;
    RoomView& v = m_views[i];
    v.visible = reader.I32(e) != 0;
    v.xview = static_cast<float>(reader.I32(e + 4));
    v.yview = static_cast<float>(reader.I32(e + 8));
    v.wview = static_cast<float>(reader.I32(e + 12));
    v.hview = static_cast<float>(reader.I32(e + 16));
    v.xport = reader.I32(e + 20);
    v.yport = reader.I32(e + 24);
    v.wport = reader.I32(e + 28);
    v.hport = reader.I32(e + 32);
    v.hborder = reader.I32(e + 36);
    v.vborder = reader.I32(e + 40);
    v.hspeed = reader.I32(e + 44);
    v.vspeed = reader.I32(e + 48);
    v.objectFollowed = reader.I32(e + 52);
    v.angle = 0.0f;
    if (GameHeader_Version2Mode()) {
      // The camera is built from the view's fields, so it can only be made once they are all read.
      // The view keeps its id, and Clear uses that id to destroy it.
      const CameraViewEntry entry = {v.xview,   v.yview,  v.wview,  v.hview,         v.hborder,
                                     v.vborder, v.hspeed, v.vspeed, v.objectFollowed};
      v.cameraId = g_CameraManager.CreateCameraFromView(entry)->m_id;
    }
  }

  // The definition is filled in a local and handed to the room after both lists are read, so a
  // fault in either list leaves m_definition null.
  auto definition = std::make_shared<RoomDefinition>();
  definition->speed = m_speed;
  if (!ReadList(reader, reader.U32(at + 48), "a room's instance list", &offsets)) return false;
  definition->instances.resize(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    RoomInstanceDefinition& d = definition->instances[i];
    if (!ReadRecord(reader, offsets[i], "a room's instance", &d)) return false;
    if (!Code_CheckCompiledId(d.creationCode, CodeIdUse::Unit, problem, sizeof problem)) {
      return reader.Fail("room %s, instance %d: %s", m_name.Get() ? m_name.Get() : "", d.id, problem);
    }
    // From here on creationCode holds the result of Code_AddUnit instead of the id in the data;
    // Assign passes it to Code_GetUnit.
    d.creationCode = Code_AddUnit(d.creationCode, 0);
  }
  if (!ReadList(reader, reader.U32(at + 52), "a room's tile list", &offsets)) return false;
  definition->tiles.resize(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (!ReadRecord(reader, offsets[i], "a room's tile", &definition->tiles[i])) return false;
  }
  m_runtimeTileCount = static_cast<int32_t>(definition->tiles.size());
  m_definition = std::move(definition);

  if (layers && !CLayerManager::BuildRoomLayers(this, reader, reader.U32(at + 88))) return false;
  // Name and caption texts are not checked where they are read. If one lies outside the data,
  // later reads give 0 and the lists come out empty without an error, so this test is needed to
  // refuse the room.
  return !reader.Failed();
}

void CRoom::CreateOwnDefinition() {
  m_definition = std::make_shared<RoomDefinition>();
  m_definition->speed = kRoomDefaultSpeed;
  // With this flag set, a later Assign gives the room a separate copy of the source's definition
  // instead of a share in it.
  m_ownsDefinition = true;
}

// Makes this room a copy of source; a null source just clears it. With createInstances the
// definition becomes live instances and tiles. Without it, a room that does not own its definition
// takes over the source's current tiles. In both cases instances already living in the source are
// copied too.
void CRoom::Assign(const CRoom* source, bool createInstances) {
  Clear();
  if (source == nullptr) return;
  m_caption.Set(source->m_caption.Get());
  m_width = source->m_width;
  m_height = source->m_height;
  m_speed = source->m_speed;
  m_persistent = source->m_persistent;
  m_colour = source->m_colour;
  m_showColour = source->m_showColour;
  m_creationCodeText = source->m_creationCodeText;
  m_creationCode = source->m_creationCode;
  m_creationCodeOwner = source->m_creationCodeOwner;
  delete m_physicsWorld;
  // The world is copied rather than shared, because each room deletes its own in Clear.
  m_physicsWorld = source->m_physicsWorld != nullptr ? new CPhysicsWorld(*source->m_physicsWorld) : nullptr;
  m_gravityX = source->m_gravityX;
  m_gravityY = source->m_gravityY;
  m_pixelsToMetres = source->m_pixelsToMetres;
  m_formatVersion = source->m_formatVersion;
  for (int i = 0; i < kRoomBackgrounds; ++i) m_backgrounds[i] = source->m_backgrounds[i];
  m_viewsEnabled = source->m_viewsEnabled;
  m_clearViewBackground = source->m_clearViewBackground;
  m_clearDisplayBuffer = source->m_clearDisplayBuffer;
  for (int i = 0; i < kRoomViews; ++i) {
    const int32_t surface = m_views[i].surfaceId;
    m_views[i] = source->m_views[i];
    m_views[i].surfaceId = surface;
    // The source's camera id must not stay here even when no clone is made, or clearing this room
    // would destroy a camera the source still uses.
    m_views[i].cameraId = -1;
    if (GameHeader_Version2Mode() && source->m_views[i].cameraId != -1) {
      if (const CCamera* const camera = g_CameraManager.CloneCamera(source->m_views[i].cameraId)) {
        m_views[i].cameraId = camera->m_id;
      }
    }
  }
  if (source->m_definition != nullptr) {
    if (m_ownsDefinition) {
      // An owning room gets a deep copy, so changes to its definition do not reach the source; the
      // other branch only adds a share.
      m_definition = std::make_shared<RoomDefinition>(*source->m_definition);
      m_runtimeTileCount = static_cast<int32_t>(m_definition->tiles.size());
    } else {
      m_definition = source->m_definition;
      m_runtimeTileCount = static_cast<int32_t>(m_definition->tiles.size());
    }
  }

  const RoomDefinition* const definition = source->m_definition.get();
  if (createInstances && definition != nullptr) {
    m_runtimeTileCount = static_cast<int32_t>(definition->tiles.size());
    m_createdInstanceIds.clear();
    m_createdInstanceIds.reserve(definition->instances.size());
    for (const RoomInstanceDefinition& d : definition->instances) {
      // Entries without an object make no instance and no entry in m_createdInstanceIds, which can
      // therefore be shorter than the definition's list.
      if (d.objectIndex < 0) continue;
      CInstance* const instance =
          MakeInstance(static_cast<float>(d.x), static_cast<float>(d.y), d.id, d.objectIndex, nullptr, false);
      // The layer whose instance element names it; the room start binds the two.
      if (GameHeader_Version2Mode()) instance->m_layer = CLayerManager::FindLayerOfInstanceId(source, d.id);
      instance->m_creationCode = Code_GetUnit(d.creationCode);
      instance->ChangeImageXScale(d.xscale);
      instance->ChangeImageYScale(d.yscale);
      // The colour word packs alpha in the top byte and blend in the lower three: 0x80FF0000 gives
      // blend 0xFF0000 and alpha 128/255, about 0.5.
      instance->m_imageBlend = d.colour & 0xFFFFFFu;
      instance->m_imageAlpha = static_cast<float>(d.colour >> 24) / 255.0f;
      instance->ChangeImageAngle(d.rotation);
      // Whatever the instance's set-up reports names the object it belongs to.
      g_CurrentEvent.objectIndex = d.objectIndex;
      m_createdInstanceIds.push_back(d.id);
    }
    if (!definition->tiles.empty()) {
      m_tileCullStale = true;
      // The loop below appends without a bounds check, so space for every tile has to be reserved
      // first.
      ReserveTiles(static_cast<int32_t>(definition->tiles.size()));
      for (const RoomTileDefinition& d : definition->tiles) {
        RoomTile& t = m_tiles[m_tileCount++];
        t.x = static_cast<float>(d.x);
        t.y = static_cast<float>(d.y);
        t.background = d.background;
        t.sourceLeft = d.sourceLeft;
        t.sourceTop = d.sourceTop;
        t.width = d.width;
        t.height = d.height;
        t.depth = static_cast<float>(d.depth);
        t.id = d.id;
        t.xscale = d.xscale;
        t.yscale = d.yscale;
        t.blend = static_cast<int32_t>(d.colour & 0xFFFFFFu);
        t.alpha = static_cast<float>(d.colour >> 24) / 255.0f;
        t.visible = true;
      }
    }
  } else if (!m_ownsDefinition && source->m_tileCount > 0) {
    // Reached when no instances are made from a definition. The source's tiles are taken as they
    // are now, including changes made since it was loaded. The byte copy requires RoomTile to stay
    // trivially copyable.
    ReserveTiles(source->m_tileCount);
    m_tileCullStale = true;
    std::memcpy(m_tiles, source->m_tiles, sizeof(RoomTile) * static_cast<size_t>(source->m_tileCount));
    m_tileCount = source->m_tileCount;
  }

  // A running source's own instances (room_assign of a room that has them) are copied too.
  for (const CInstance* s = source->m_active.first; s != nullptr; s = s->m_roomNext) {
    // The copy carries the source instance's id and is entered in the id table under it. It is
    // filled before InsertByDepth chooses its place in the active list.
    CInstance* const copy = new CInstance(s->m_x, s->m_y, s->m_id, s->m_objectIndex, false);
    copy->CopyFrom(*s, true);
    m_active.InsertByDepth(copy);
    Instance_IdTable().Insert(copy->m_id, copy);
  }
  for (const CInstance* s = source->m_deactivated.first; s != nullptr; s = s->m_roomNext) {
    CInstance* const copy = new CInstance(s->m_x, s->m_y, s->m_id, s->m_objectIndex, false);
    copy->CopyFrom(*s, false);
    // Deactivated instances are appended, which keeps the source's order instead of sorting by
    // depth.
    m_deactivated.Append(copy);
    Instance_IdTable().Insert(copy->m_id, copy);
  }
  if (GameHeader_Version2Mode()) CLayerManager::CopyRoomLayers(this, source);
}

// The range includes the first byte and excludes the end: with data at 0x1000 and 0x200 bytes
// long, 0x11FF is inside and 0x1200 is not. Without loaded data the answer is false.
bool GameData_Contains(const void* address) {
  const uint8_t* const start = LoadGame_Data();
  if (start == nullptr || address == nullptr) return false;
  const uint8_t* const at = static_cast<const uint8_t*>(address);
  return at >= start && at < start + LoadGame_DataSize();
}

// ---- The room table ----

void Room_ResetTables() {
  // Rooms go before the cameras, because clearing a room destroys its views' cameras by id. The
  // default camera is set up after the camera manager is emptied, or it would be removed again.
  // The last instance and tile ids are left alone.
  g_roomTable.rooms.Clear();
  // The rooms' reader makes the views' cameras; the table starts empty with it.
  g_CameraManager.Clear();
  if (GameHeader_Version2Mode()) InitDefaultCamera();
  g_roomTable.order.clear();
  g_roomTable.order.shrink_to_fit();
  Display_ResetGUIState();
}

void Room_SetLastInstanceID(int32_t value) { g_roomTable.lastInstanceId = value; }
void Room_SetLastTileID(int32_t value) { g_roomTable.lastTileId = value; }
int32_t Room_LastInstanceID() { return g_roomTable.lastInstanceId; }
int32_t Room_LastTileID() { return g_roomTable.lastTileId; }

void Room_LoadOrder(const int32_t* order, int count) {
  // A null list or a count of 0 or less empties the order.
  g_roomTable.order.assign(order, order + (count > 0 && order != nullptr ? count : 0));
}

bool Room_Load(const CGameChunk& chunk) {
  const int version = GameHeader_BytecodeVersion();
  // The table and the room each keep their own copy of the name, both read from the record's first
  // word.
  return Resource_LoadRecordList(
      chunk, g_roomTable.rooms, RecordName::Copied,
      [version](CRoom& room, CRecordReader& reader, uint32_t at) { return room.LoadFromChunk(reader, at, version); });
}

bool Room_Prepare() { return true; }

int32_t Room_Count() { return g_roomTable.rooms.Count(); }
bool Room_Exists(int32_t index) { return g_roomTable.rooms.Exists(index); }
const char* Room_Name(int32_t index) { return g_roomTable.rooms.Name(index); }
int Room_Find(const char* name) { return g_roomTable.rooms.Find(name); }
CRoom* Room_Data(int32_t index) { return g_roomTable.rooms.Data(index); }

int Room_OrderCount() { return static_cast<int>(g_roomTable.order.size()); }

int32_t Room_OrderEntry(int i) {
  return i >= 0 && static_cast<size_t>(i) < g_roomTable.order.size() ? g_roomTable.order[static_cast<size_t>(i)] : -1;
}

int32_t Room_First() { return g_roomTable.order.empty() ? -1 : g_roomTable.order.front(); }
int32_t Room_Last() { return g_roomTable.order.empty() ? -1 : g_roomTable.order.back(); }

// Searches from the front, starting at the second entry because the first has no predecessor. If a
// room is listed twice, its earliest place after the first entry counts: in 3, 5, 3, 7 the room
// before 3 is 5.
int32_t Room_Previous(int32_t room) {
  const int n = Room_OrderCount();
  if (n < 2) return -1;
  for (int i = 1; i < n; ++i) {
    if (g_roomTable.order[static_cast<size_t>(i)] == room) return g_roomTable.order[static_cast<size_t>(i - 1)];
  }
  return -1;
}

// Searches from the back, starting one before the end because the last entry has no successor. The
// latest such place counts: in 3, 5, 3, 7 the room after 3 is 7.
int32_t Room_Next(int32_t room) {
  const int n = Room_OrderCount();
  if (n < 2) return -1;
  for (int i = n - 2; i >= 0; --i) {
    if (g_roomTable.order[static_cast<size_t>(i)] == room) return g_roomTable.order[static_cast<size_t>(i + 1)];
  }
  return -1;
}

int32_t Room_Add() {
  char name[32];
  // The number is the table's count before the room is added, so a table of 12 gives __newroom12.
  // The new room is not entered in the room order.
  std::snprintf(name, sizeof name, "__newroom%d", g_roomTable.rooms.Count());
  CRoom* const room = new CRoom();
  room->SetName(name);
  room->CreateOwnDefinition();
  return g_roomTable.rooms.Append(room, name);
}

int32_t Room_Duplicate(int32_t source) {
  if (!Room_Exists(source)) return -1;
  char name[32];
  std::snprintf(name, sizeof name, "__newroom%d", g_roomTable.rooms.Count());
  CRoom* const room = new CRoom();
  room->SetName(name);
  // This has to be set before Assign, which reads it to choose between copying and sharing the
  // definition.
  room->m_ownsDefinition = true;
  room->Assign(Room_Data(source), false);
  return g_roomTable.rooms.Append(room, name);
}

// The destination keeps its index and name but gets a new CRoom object, so pointers to the old one
// must not be used afterwards. Assigning a room to itself works, since the copy is finished before
// the old room is replaced.
bool Room_Assign(int32_t dest, int32_t source) {
  if (!Room_Exists(dest) || !Room_Exists(source)) return false;
  CRoom* const room = new CRoom();
  room->SetName(Room_Data(dest)->Name());
  // The copy shares the source's definition; its instances are made when the room is entered.
  // Making them here would leave live instances in a room that never runs, on their objects'
  // lists and in the id table, where the passes and the with-iteration would find them.
  room->Assign(Room_Data(source), false);
  // The name is copied before the old room and its name are released.
  g_roomTable.rooms.Store(dest, room, Room_Name(dest));
  return true;
}

void Room_FreeAll() {
  g_roomTable.rooms.Clear();
  g_roomTable.order.clear();
  g_roomTable.order.shrink_to_fit();
  g_StepCounter = 0;
}

// Returns the number of active instances in the running room, not the number written: with 10
// instances and a capacity of 4, four are stored and 10 is returned. A null out just counts them.
int Room_ActiveInstances(CInstance** out, int capacity) {
  if (g_RunRoom == nullptr) return 0;
  int i = 0;
  for (CInstance* instance = g_RunRoom->m_active.first; instance != nullptr; instance = instance->m_roomNext, ++i) {
    if (out != nullptr && i < capacity) out[i] = instance;
  }
  return i;
}
