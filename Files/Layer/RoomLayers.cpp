// A version-2 room record's layer list, read into the layers and elements of the room's
// definition. Names and tilemap cells are used in place in the game data (cells off a word
// boundary are copied). Every offset, count and cell array is checked against the container: a
// bad one fails the load with the room's name.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Files/Layer/LayerManager.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Platform/MemoryManager.h"

namespace {

// Reads a room's layer list by walking a list of offsets, turning each entry into a pooled layer
// linked into the room, and then handing the bytes after the entry's common fields to one of four
// body readers chosen by the entry's kind. The body readers check a range first, then fill pooled
// elements and add them to that layer. A failed check returns false up the whole chain, so reading
// stops at the first bad record and the layers linked before it stay in the room. The room's size
// and the sprites must be in place beforehand, because stretched backgrounds compute their scale
// from both.
constexpr int64_t kEntryCommonBytes = 36;
// Each size covers the furthest field its reader touches, so one range check stands for all the
// reads that follow it. Here the last field is at 32 and takes 4 bytes, giving 36; reading a
// further field means raising the size too.
constexpr int64_t kBackgroundBytes = 36;
constexpr int64_t kAssetListsBytes = 8;
constexpr int64_t kTilemapHeadBytes = 12;
constexpr int64_t kTileRecordBytes = 48;
constexpr int64_t kSpriteRecordBytes = 40;

// Lives for one call of BuildRoomLayers and keeps the reader by reference, so the reader must
// outlive it.
class CLayerReader {
 public:
  CLayerReader(CRoom* room, CRecordReader& reader) : m_room(room), m_reader(reader) {}

  bool Read(uint32_t listOffset) {
    uint32_t count = 0;
    // Once this passes, the offsets read in the loop are known to lie inside the data; what they
    // point at is checked by Entry.
    if (!List(listOffset, "the layer list", &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      if (!Entry(m_reader.U32(int64_t{listOffset} + 4 + int64_t{4} * i))) return false;
    }
    return true;
  }

 private:
  const char* RoomName() const { return m_room->Name() != nullptr ? m_room->Name() : ""; }

  // Offset 0 is refused because the format uses it for "none", and the upper bound keeps the cast
  // to 32 bits from cutting the offset short.
  bool Need(int64_t at, int64_t bytes, const char* what) {
    if (at > 0 && at <= UINT32_MAX && bytes >= 0 &&
        m_reader.Chunk().InData(static_cast<uint32_t>(at), static_cast<uint64_t>(bytes)))
      return true;
    return m_reader.Fail("room %s: %s at offset %lld (%lld bytes) lies outside the game data", RoomName(), what,
                         static_cast<long long>(at), static_cast<long long>(bytes));
  }
  // A {u32 count, count u32 entries} list.
  bool List(uint32_t at, const char* what, uint32_t* count) {
    // The count itself must be readable before it can size the second check. The sum is done in 64
    // bits, so a huge count cannot wrap round to a small size: a count of 3 asks for 4 + 12 = 16
    // bytes.
    if (!Need(at, 4, what)) return false;
    *count = m_reader.U32(at);
    return Need(at, 4 + int64_t{4} * *count, what);
  }
  // A name in place; 0 is none.
  bool Name(int64_t at, const char** name) {
    const uint32_t offset = m_reader.U32(at);
    *name = nullptr;
    if (offset == 0) return true;
    // Read into a local first, so the caller's name stays null when the lookup fails.
    const char* text = nullptr;
    if (!m_reader.Chunk().String(offset, &text))
      return m_reader.Fail("room %s: a layer name at offset %u lies outside the game data", RoomName(), offset);
    *name = text;
    return true;
  }

  // The top byte is the alpha and the low three bytes are the blend colour: 0x80FFFFFF gives 128 /
  // 255, about 0.5, and a blend of 0xFFFFFF.
  static float Alpha(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }
  static int32_t Blend(uint32_t colour) { return static_cast<int32_t>(colour & 0xFFFFFFu); }

  bool Entry(uint32_t at) {
    if (!Need(at, kEntryCommonBytes, "a layer entry")) return false;
    const char* name = nullptr;
    if (!Name(at, &name)) return false;
    CLayer* const layer = CLayerManager::TakeLayer();
    // The layer borrows this pointer into the game data, or holds null when the entry has no name.
    layer->name = const_cast<char*>(name);
    layer->id = m_reader.I32(at + 4);
    const int32_t kind = m_reader.I32(at + 8);
    layer->depth = m_reader.I32(at + 12);
    layer->x = m_reader.F32(at + 16);
    layer->y = m_reader.F32(at + 20);
    layer->hspeed = m_reader.F32(at + 24);
    layer->vspeed = m_reader.F32(at + 28);
    layer->visible = m_reader.U32(at + 32) != 0;
    // Linked before its elements are read, so a failure midway leaves nothing unowned.
    CLayerManager::InsertLayer(m_room, layer);
    CLayerManager::NoteDataLayerId(layer->id);
    const int64_t body = int64_t{at} + kEntryCommonBytes;
    switch (kind) {
      case 1:
        return Background(layer, body);
      case 2:
        return Instances(layer, body);
      case 3:
        return Assets(layer, body);
      case 4:
        return Tilemap(layer, body);
      default:
        // A layer of another kind stays in the room without elements, and the load goes on.
        return true;
    }
  }

  bool Background(CLayer* layer, int64_t at) {
    if (!Need(at, kBackgroundBytes, "a background layer")) return false;
    auto* const element = static_cast<CLayerBackgroundElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_BACKGROUND));
    auto* const data = new CLayerBackgroundData();
    element->data = data;
    data->visible = m_reader.U32(at) != 0;
    data->foreground = m_reader.U32(at + 4) != 0;
    data->sprite = m_reader.I32(at + 8);
    data->htiled = m_reader.U32(at + 12) != 0;
    data->vtiled = m_reader.U32(at + 16) != 0;
    const bool stretch = m_reader.U32(at + 20) != 0;
    const uint32_t colour = m_reader.U32(at + 24);
    data->blend = Blend(colour);
    data->alpha = Alpha(colour);
    data->imageIndex = m_reader.F32(at + 28);
    data->imageSpeed = m_reader.F32(at + 32);
    // The flag itself is not kept: it becomes a scale that makes the sprite fill the room. A room
    // 1024 wide with a sprite 256 wide gives an xscale of 4. Without a sprite, or with a size of
    // zero, the scale keeps its default.
    if (stretch) {
      if (const CSprite* const sprite = Sprite_Data(data->sprite)) {
        if (sprite->width > 0) data->xscale = static_cast<float>(m_room->m_width) / static_cast<float>(sprite->width);
        if (sprite->height > 0)
          data->yscale = static_cast<float>(m_room->m_height) / static_cast<float>(sprite->height);
      }
    }
    element->name = layer->name;
    CLayerManager::AddElement(m_room, layer, element, false);
    return true;
  }

  bool Instances(CLayer* layer, int64_t at) {
    if (!Need(at, 4, "an instance layer")) return false;
    const uint32_t count = m_reader.U32(at);
    if (!Need(at, 4 + int64_t{4} * count, "an instance layer's ids")) return false;
    for (uint32_t i = 0; i < count; ++i) {
      auto* const element = static_cast<CLayerInstanceElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_INSTANCE));
      // Only the id is recorded here; no instance is looked up or made.
      element->instanceId = m_reader.I32(at + 4 + int64_t{4} * i);
      CLayerManager::AddElement(m_room, layer, element, false);
    }
    return true;
  }

  bool Assets(CLayer* layer, int64_t at) {
    if (!Need(at, kAssetListsBytes, "an asset layer")) return false;
    const uint32_t tiles = m_reader.U32(at);
    const uint32_t sprites = m_reader.U32(at + 4);
    uint32_t count = 0;
    // The two lists are independent, and an offset of 0 skips one. Tiles are added before sprites.
    if (tiles != 0) {
      if (!List(tiles, "an asset layer's tile list", &count)) return false;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t t = m_reader.U32(int64_t{tiles} + 4 + int64_t{4} * i);
        if (!Need(t, kTileRecordBytes, "a layer tile")) return false;
        auto* const tile = static_cast<CLayerTileElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_TILE));
        // Set here rather than read from the record.
        tile->visible = true;
        tile->x = static_cast<float>(m_reader.I32(t));
        tile->y = static_cast<float>(m_reader.I32(t + 4));
        tile->background = m_reader.I32(t + 8);
        tile->sourceLeft = m_reader.I32(t + 12);
        tile->sourceTop = m_reader.I32(t + 16);
        tile->width = m_reader.I32(t + 20);
        tile->height = m_reader.I32(t + 24);
        // The reads jump from 24 to 36, passing over the two words between.
        tile->xscale = m_reader.F32(t + 36);
        tile->yscale = m_reader.F32(t + 40);
        const uint32_t colour = m_reader.U32(t + 44);
        tile->blend = Blend(colour);
        tile->alpha = Alpha(colour);
        CLayerManager::AddElement(m_room, layer, tile, false);
      }
    }
    if (sprites != 0) {
      if (!List(sprites, "an asset layer's sprite list", &count)) return false;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t s = m_reader.U32(int64_t{sprites} + 4 + int64_t{4} * i);
        if (!Need(s, kSpriteRecordBytes, "a layer sprite")) return false;
        const char* name = nullptr;
        // Done before an element is taken, so a bad name does not leave a pooled record that
        // belongs to no layer.
        if (!Name(s, &name)) return false;
        auto* const sprite = static_cast<CLayerSpriteElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_SPRITE));
        sprite->name = name;
        sprite->sprite = m_reader.I32(s + 4);
        sprite->x = static_cast<float>(m_reader.I32(s + 8));
        sprite->y = static_cast<float>(m_reader.I32(s + 12));
        sprite->xscale = m_reader.F32(s + 16);
        sprite->yscale = m_reader.F32(s + 20);
        const uint32_t colour = m_reader.U32(s + 24);
        sprite->blend = Blend(colour);
        sprite->alpha = Alpha(colour);
        sprite->imageSpeed = m_reader.F32(s + 28);
        sprite->imageIndex = m_reader.F32(s + 32);
        sprite->angle = m_reader.F32(s + 36);
        CLayerManager::AddElement(m_room, layer, sprite, false);
      }
    }
    return true;
  }

  bool Tilemap(CLayer* layer, int64_t at) {
    if (!Need(at, kTilemapHeadBytes, "a tilemap layer")) return false;
    const int32_t width = m_reader.I32(at + 4);
    const int32_t height = m_reader.I32(at + 8);
    // Tested before the product, since two negative sides would multiply to a positive count: -2 x
    // -3 would pass as 6 cells.
    if (width < 0 || height < 0) return m_reader.Fail("room %s: a tilemap of %d x %d cells", RoomName(), width, height);
    // Four bytes a cell, so 40 x 30 cells take 4800 bytes.
    const int64_t bytes = int64_t{width} * height * 4;
    if (!Need(at + kTilemapHeadBytes, bytes, "a tilemap's cells")) return false;
    // In place: writing a cell changes the loaded data. Cells the data places off a 4-byte
    // boundary cannot be read as words there, so such a tilemap gets a copy of its own.
    uint8_t* const stored = m_reader.Chunk().Data() + at + kTilemapHeadBytes;
    // Stays null for a map without cells, which takes neither branch below.
    uint32_t* cells = nullptr;
    bool owned = false;
    if (bytes > 0 && reinterpret_cast<uintptr_t>(stored) % alignof(uint32_t) == 0) {
      cells = reinterpret_cast<uint32_t*>(stored);
    } else if (bytes > 0) {
      cells = static_cast<uint32_t*>(MEM_ALLOC(bytes));
      // The element is taken only after this last possible failure, so neither it nor the copied
      // cells can be left without an owner.
      if (cells == nullptr) return m_reader.Fail("room %s: no memory for a tilemap's cells", RoomName());
      std::memcpy(cells, stored, static_cast<size_t>(bytes));
      owned = true;
    }
    auto* const map = static_cast<CLayerTilemapElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_TILEMAP));
    map->tileSet = m_reader.I32(at);
    map->width = width;
    map->height = height;
    map->cells = cells;
    // Tells cells allocated here from cells inside the game data, which must not be freed through
    // the element.
    map->ownsCells = owned;
    map->name = layer->name;
    CLayerManager::AddElement(m_room, layer, map, false);
    return true;
  }

  CRoom* m_room;
  CRecordReader& m_reader;
};

}  // namespace

// The pools are filled before the early return, since the reader draws its layers and elements
// from them. A null room or an offset of 0 counts as success with nothing read.
bool CLayerManager::BuildRoomLayers(CRoom* room, CRecordReader& reader, uint32_t listOffset) {
  Init();
  if (room == nullptr || listOffset == 0) return true;
  return CLayerReader(room, reader).Read(listOffset);
}
