// A running room's tiles: one memory-manager array with a count and a capacity that grows
// geometrically from 10, a cached index for look-ups by id, and the operations on a tile layer (the tiles of one
// depth). Depths compare exactly as stored.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Files/Room/Room.h"
#include "Platform/MemoryManager.h"

namespace {

// The first array holds this many records; a full array then doubles. Growing by a fixed step
// made adding n tiles one by one cost n*n/20 record copies. Nothing a game can read shows the
// capacity (no built-in, no file): only the count and the records are seen, and those are the
// same whatever the spare room, so the larger steps keep every result.
constexpr int32_t kTileFirstCapacity = 10;

bool Contains(const RoomTile& t, float x, float y) {
  return x >= t.x && x < t.x + static_cast<float>(t.width) * t.xscale && y >= t.y &&
         y < t.y + static_cast<float>(t.height) * t.yscale;
}

}  // namespace

void CRoom::ReleaseTiles() {
  m_tileCullStale = true;
  MEM_FREE(m_tiles);
  m_tiles = nullptr;
  m_tileCount = 0;
  m_tileCapacity = 0;
  m_tileCacheIndex = -1;
}

void CRoom::ReserveTiles(int32_t capacity) {
  if (capacity <= m_tileCapacity) return;
  MemoryManager::Resize(&m_tiles, static_cast<int64_t>(capacity) * static_cast<int64_t>(sizeof(RoomTile)), __FILE__,
                        __LINE__);
  m_tileCapacity = capacity;
}

int32_t CRoom::FindTileIndex(int32_t id) {
  if (m_tileCacheIndex >= 0 && m_tileCacheIndex < m_tileCount && m_tiles[m_tileCacheIndex].id == id) {
    return m_tileCacheIndex;
  }
  for (int32_t i = 0; i < m_tileCount; ++i) {
    if (m_tiles[i].id == id) {
      m_tileCacheIndex = i;
      return i;
    }
  }
  return -1;
}

int32_t CRoom::AddRuntimeTile(const RoomTile& tile) {
  m_tileCullStale = true;
  if (m_tileCount >= m_tileCapacity) {
    const int64_t doubled = std::max<int64_t>(kTileFirstCapacity, int64_t{2} * m_tileCapacity);
    ReserveTiles(static_cast<int32_t>(std::min<int64_t>(doubled, INT32_MAX)));
  }
  const int32_t index = m_tileCount++;
  m_tiles[index] = tile;
  const int32_t id = Room_LastTileID() + 1;
  Room_SetLastTileID(id);
  m_tiles[index].id = id;
  m_tileCacheIndex = index;
  return index;
}

void CRoom::DeleteRuntimeTile(int32_t index) {
  m_tileCullStale = true;
  if (index < 0 || index >= m_tileCount) return;
  std::memmove(&m_tiles[index], &m_tiles[index + 1], sizeof(RoomTile) * static_cast<size_t>(m_tileCount - index - 1));
  --m_tileCount;
  if (m_tileCount == 0) ReleaseTiles();
}

void CRoom::SortTiles() {
  // Stable insertion sort: already sorted arrays (the usual case at every draw) cost one pass.
  for (int32_t i = 1; i < m_tileCount; ++i) {
    if (m_tiles[i].depth <= m_tiles[i - 1].depth) continue;
    const RoomTile moving = m_tiles[i];
    int32_t j = i;
    while (j > 0 && m_tiles[j - 1].depth < moving.depth) {
      m_tiles[j] = m_tiles[j - 1];
      --j;
    }
    m_tiles[j] = moving;
    m_tileCullStale = true;
  }
}

const CRoomTileCull& CRoom::TileCull() {
  if (m_tileCullStale) {
    m_tileCull.Build(m_tiles, m_tileCount);
    m_tileCullStale = false;
    ++m_tileCullBuild;
  }
  return m_tileCull;
}

void CRoom::HideTileLayer(float depth) {
  m_tileCullStale = true;
  for (int32_t i = 0; i < m_tileCount; ++i) {
    if (m_tiles[i].depth == depth) m_tiles[i].visible = false;
  }
}

void CRoom::ShowTileLayer(float depth) {
  m_tileCullStale = true;
  for (int32_t i = 0; i < m_tileCount; ++i) {
    if (m_tiles[i].depth == depth) m_tiles[i].visible = true;
  }
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
  m_tileCullStale = true;
  for (int32_t i = 0; i < m_tileCount; ++i) {
    if (m_tiles[i].depth != depth) continue;
    m_tiles[i].x += dx;
    m_tiles[i].y += dy;
  }
}

void CRoom::SetTileLayerDepth(float depth, float newDepth) {
  m_tileCullStale = true;
  for (int32_t i = 0; i < m_tileCount; ++i) {
    if (m_tiles[i].depth == depth) m_tiles[i].depth = newDepth;
  }
}

int32_t CRoom::FindTileInLayer(float depth, float x, float y) {
  int32_t best = -1;
  float bestDistance = 0.0f;
  for (int32_t i = 0; i < m_tileCount; ++i) {
    const RoomTile& t = m_tiles[i];
    if (t.depth != depth || !Contains(t, x, y)) continue;
    const float cx = t.x + static_cast<float>(t.width) * t.xscale * 0.5f;
    const float cy = t.y + static_cast<float>(t.height) * t.yscale * 0.5f;
    const float distance = (cx - x) * (cx - x) + (cy - y) * (cy - y);
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

int32_t CRoom::DeleteTileLayer(float depth) {
  m_tileCullStale = true;
  int32_t kept = 0;
  for (int32_t i = 0; i < m_tileCount; ++i) {
    if (m_tiles[i].depth != depth) m_tiles[kept++] = m_tiles[i];
  }
  m_tileCount = kept;
  if (m_tileCount == 0) ReleaseTiles();
  return m_tileCount;
}

int32_t CRoom::DeleteTileLayerAt(float depth, float x, float y) {
  m_tileCullStale = true;
  int32_t kept = 0;
  for (int32_t i = 0; i < m_tileCount; ++i) {
    if (m_tiles[i].depth != depth || !Contains(m_tiles[i], x, y)) m_tiles[kept++] = m_tiles[i];
  }
  m_tileCount = kept;
  if (m_tileCount == 0) ReleaseTiles();
  return m_tileCount;
}
