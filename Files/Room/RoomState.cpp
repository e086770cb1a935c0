// The state of a running room in the game save: its settings, backgrounds, views, run-time tiles
// and instances, in the stream's fixed order. Not saved: the clear flags, the creation code, the
// physics settings, the definition and the layers.
#include "Files/Buffer/IBuffer.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Room/Room.h"
#include "Files/Run/SaveStream.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"

namespace {

// The smallest instance record (the fixed items, without slots) bounds how many instances the
// bytes left can hold.
constexpr int64_t kInstanceRecordMinBytes = 63 * 4;
// A tile record is 14 items of 4 bytes, 56 in all, matching the 14 writes per tile in SaveState.
// LoadState divides by it, so a field added to the record must be counted here too.
constexpr int64_t kTileRecordBytes = 14 * 4;

}  // namespace

// Writes plain values with no names or tags, so LoadState can only tell them apart by position.
// Any change to the order, type or number of writes here needs the same change there.
void CRoom::SaveState(IBuffer* buffer) {
  if (m_physicsWorld != nullptr) Error_Show("ERROR: game_save unavailable for rooms using physics", true);
  SaveStream_WriteText(buffer, m_caption.Get());
  SaveStream_WriteS32(buffer, m_width);
  SaveStream_WriteS32(buffer, m_height);
  SaveStream_WriteS32(buffer, m_speed);
  SaveStream_WriteBool(buffer, m_persistent);
  SaveStream_WriteU32(buffer, static_cast<uint32_t>(m_colour));
  SaveStream_WriteBool(buffer, m_showColour);
  // LoadState reads this text and drops it, but it must still be written: without it every later
  // value would be read from the wrong place.
  SaveStream_WriteText(buffer, m_creationCodeText);
  // No count goes before the backgrounds or the views. LoadState loops over its own arrays, so
  // both sides must have the same number of entries.
  for (const RoomBackground& b : m_backgrounds) {
    SaveStream_WriteBool(buffer, b.visible);
    SaveStream_WriteBool(buffer, b.foreground);
    SaveStream_WriteS32(buffer, b.index);
    SaveStream_WriteF32(buffer, b.x);
    SaveStream_WriteF32(buffer, b.y);
    SaveStream_WriteBool(buffer, b.htiled);
    SaveStream_WriteBool(buffer, b.vtiled);
    SaveStream_WriteF32(buffer, b.hspeed);
    SaveStream_WriteF32(buffer, b.vspeed);
    SaveStream_WriteF32(buffer, b.xscale);
    SaveStream_WriteF32(buffer, b.yscale);
    SaveStream_WriteS32(buffer, b.blend);
    SaveStream_WriteF32(buffer, b.alpha);
  }
  SaveStream_WriteBool(buffer, m_viewsEnabled);
  for (const RoomView& v : m_views) {
    SaveStream_WriteBool(buffer, v.visible);
    // The view rectangle is held as floats but stored as whole numbers, so a fraction does not
    // survive: an xview of 10.75 comes back as 10.0.
    SaveStream_WriteS32(buffer, Real_TruncateToInt32(v.xview));
    SaveStream_WriteS32(buffer, Real_TruncateToInt32(v.yview));
    SaveStream_WriteS32(buffer, Real_TruncateToInt32(v.wview));
    SaveStream_WriteS32(buffer, Real_TruncateToInt32(v.hview));
    SaveStream_WriteS32(buffer, v.xport);
    SaveStream_WriteS32(buffer, v.yport);
    SaveStream_WriteS32(buffer, v.wport);
    SaveStream_WriteS32(buffer, v.hport);
    SaveStream_WriteF32(buffer, v.angle);
    SaveStream_WriteS32(buffer, v.hborder);
    SaveStream_WriteS32(buffer, v.vborder);
    SaveStream_WriteS32(buffer, v.hspeed);
    SaveStream_WriteS32(buffer, v.vspeed);
    SaveStream_WriteS32(buffer, v.objectFollowed);
    SaveStream_WriteS32(buffer, v.surfaceId);
  }
  SaveStream_WriteS32(buffer, m_tileCount);
  // Written in array order, which is also the drawing order. LoadState adds the tiles one after
  // another at the end, so each keeps its place.
  for (int32_t i = 0; i < m_tileCount; ++i) {
    const RoomTile& t = m_tiles[i];
    SaveStream_WriteF32(buffer, t.x);
    SaveStream_WriteF32(buffer, t.y);
    SaveStream_WriteS32(buffer, t.background);
    SaveStream_WriteS32(buffer, t.sourceLeft);
    SaveStream_WriteS32(buffer, t.sourceTop);
    SaveStream_WriteS32(buffer, t.width);
    SaveStream_WriteS32(buffer, t.height);
    SaveStream_WriteF32(buffer, t.depth);
    SaveStream_WriteS32(buffer, t.id);
    SaveStream_WriteF32(buffer, t.xscale);
    SaveStream_WriteF32(buffer, t.yscale);
    SaveStream_WriteS32(buffer, t.blend);
    SaveStream_WriteF32(buffer, t.alpha);
    SaveStream_WriteBool(buffer, t.visible);
  }
  // The count must equal the number of instances the walk below visits, because LoadState reads
  // exactly that many records before it takes the next value as the deactivated count.
  SaveStream_WriteS32(buffer, m_active.count);
  for (CInstance* instance = m_active.first; instance != nullptr; instance = instance->m_roomNext) {
    instance->SaveToBuffer(buffer);
  }
  SaveStream_WriteS32(buffer, m_deactivated.count);
  for (CInstance* instance = m_deactivated.first; instance != nullptr; instance = instance->m_roomNext) {
    instance->SaveToBuffer(buffer);
  }
}

// Returns false at the first value that cannot be read or is out of range, and what was read
// before that stays in the room. ReadRooms therefore loads into a new room, which is thrown away
// with the others when the stream is refused.
bool CRoom::LoadState(IBuffer* buffer, bool registerInstances) {
  std::string text;
  if (!SaveStream_ReadText(buffer, &text)) return false;
  // Must come before the next reads, which use the same string again for the creation code text.
  m_caption.Set(text.empty() ? nullptr : text.c_str());
  uint32_t colour = 0;
  // The operands run left to right and stop at the first failure, so their order is the stream
  // order.
  if (!SaveStream_ReadS32(buffer, &m_width) || !SaveStream_ReadS32(buffer, &m_height) ||
      !SaveStream_ReadS32(buffer, &m_speed) || !SaveStream_ReadBool(buffer, &m_persistent) ||
      !SaveStream_ReadU32(buffer, &colour) || !SaveStream_ReadBool(buffer, &m_showColour) ||
      !SaveStream_ReadText(buffer, &text)) {
    return false;
  }
  m_colour = static_cast<int32_t>(colour);
  // The creation code is not part of the state: a compiled game's room code text is always "".
  m_creationCodeText = "";
  for (RoomBackground& b : m_backgrounds) {
    if (!SaveStream_ReadBool(buffer, &b.visible) || !SaveStream_ReadBool(buffer, &b.foreground) ||
        !SaveStream_ReadS32(buffer, &b.index) || !SaveStream_ReadF32(buffer, &b.x) ||
        !SaveStream_ReadF32(buffer, &b.y) || !SaveStream_ReadBool(buffer, &b.htiled) ||
        !SaveStream_ReadBool(buffer, &b.vtiled) || !SaveStream_ReadF32(buffer, &b.hspeed) ||
        !SaveStream_ReadF32(buffer, &b.vspeed) || !SaveStream_ReadF32(buffer, &b.xscale) ||
        !SaveStream_ReadF32(buffer, &b.yscale) || !SaveStream_ReadS32(buffer, &b.blend) ||
        !SaveStream_ReadF32(buffer, &b.alpha)) {
      return false;
    }
  }
  if (!SaveStream_ReadBool(buffer, &m_viewsEnabled)) return false;
  for (RoomView& v : m_views) {
    int32_t rectangle[4] = {};
    if (!SaveStream_ReadBool(buffer, &v.visible)) return false;
    for (int32_t& r : rectangle) {
      if (!SaveStream_ReadS32(buffer, &r)) return false;
    }
    v.xview = static_cast<float>(rectangle[0]);
    v.yview = static_cast<float>(rectangle[1]);
    v.wview = static_cast<float>(rectangle[2]);
    v.hview = static_cast<float>(rectangle[3]);
    if (!SaveStream_ReadS32(buffer, &v.xport) || !SaveStream_ReadS32(buffer, &v.yport) ||
        !SaveStream_ReadS32(buffer, &v.wport) || !SaveStream_ReadS32(buffer, &v.hport) ||
        !SaveStream_ReadF32(buffer, &v.angle) || !SaveStream_ReadS32(buffer, &v.hborder) ||
        !SaveStream_ReadS32(buffer, &v.vborder) || !SaveStream_ReadS32(buffer, &v.hspeed) ||
        !SaveStream_ReadS32(buffer, &v.vspeed) || !SaveStream_ReadS32(buffer, &v.objectFollowed) ||
        !SaveStream_ReadS32(buffer, &v.surfaceId)) {
      return false;
    }
  }

  int32_t tiles = 0;
  // The count is checked before memory is reserved for it. With 560 bytes left at most 10 tiles
  // are accepted; dividing the bytes left, rather than multiplying the count, cannot overflow.
  if (!SaveStream_ReadS32(buffer, &tiles) || tiles < 0 || tiles > SaveStream_BytesLeft(buffer) / kTileRecordBytes) {
    return false;
  }
  // Drops the old tiles and sets the capacity to 0, so the reserve below makes room for the full
  // count at once and the adds need not grow the array.
  ReleaseTiles();
  if (tiles > 0) ReserveTiles(tiles);
  for (int32_t i = 0; i < tiles; ++i) {
    RoomTile t;
    if (!SaveStream_ReadF32(buffer, &t.x) || !SaveStream_ReadF32(buffer, &t.y) ||
        !SaveStream_ReadS32(buffer, &t.background) || !SaveStream_ReadS32(buffer, &t.sourceLeft) ||
        !SaveStream_ReadS32(buffer, &t.sourceTop) || !SaveStream_ReadS32(buffer, &t.width) ||
        !SaveStream_ReadS32(buffer, &t.height) || !SaveStream_ReadF32(buffer, &t.depth) ||
        !SaveStream_ReadS32(buffer, &t.id) || !SaveStream_ReadF32(buffer, &t.xscale) ||
        !SaveStream_ReadF32(buffer, &t.yscale) || !SaveStream_ReadS32(buffer, &t.blend) ||
        !SaveStream_ReadF32(buffer, &t.alpha) || !SaveStream_ReadBool(buffer, &t.visible)) {
      return false;
    }
    // Added as a new tile, then given its saved id back, so the ids and the counter are as saved.
    const int32_t index = AddRuntimeTile(t);
    m_tiles[index].id = t.id;
    // With the counter at 500, AddRuntimeTile hands out 501 and moves the counter to 501; the tile
    // then gets its saved id and the counter returns to 500. During a restore this is still the
    // running game's counter, which InstallRooms replaces later.
    Room_SetLastTileID(Room_LastTileID() - 1);
  }

  // Pass 0 reads the active instances and pass 1 the deactivated ones, in the order SaveState
  // wrote them.
  for (int list = 0; list < 2; ++list) {
    const bool deactivated = list == 1;
    int32_t count = 0;
    // A record takes at least 252 bytes, so 1000 bytes left allow at most 3 instances. A count of
    // 0 is valid and leaves the list as it is.
    if (!SaveStream_ReadS32(buffer, &count) || count < 0 ||
        count > SaveStream_BytesLeft(buffer) / kInstanceRecordMinBytes) {
      return false;
    }
    for (int32_t i = 0; i < count; ++i) {
      CInstance* const instance = new CInstance(0.0f, 0.0f, 0, 0, false);
      if (!instance->LoadFromBuffer(buffer, registerInstances)) {
        // The instance is in no list yet, so nothing else would free it. Those read earlier are
        // already linked to the room and stay there.
        delete instance;
        return false;
      }
      if (deactivated)
        m_deactivated.Append(instance);
      else
        m_active.InsertByDepth(instance);
      // ReadRooms passes false, since the running world still uses the id table and the stream may
      // yet be refused. InstallRooms enters the current room's instances once the ids have been
      // checked.
      if (registerInstances) {
        Instance_IdTable().Insert(instance->m_id, instance);
        if (GameHeader_Version2Mode()) CLayerManager::AddInstance(this, instance);
      }
    }
  }
  // The buffer now stands just past this room's last instance, where ReadRooms expects the next
  // slot's present flag.
  return true;
}
