// A running room's tiles: one memory-manager array with a count and a capacity that grows
// geometrically from 10, a cached index for look-ups by id, and the operations on a tile layer (the tiles of one
// depth). Depths compare exactly as stored.
#include <sys/mman.h>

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

// Large stores and fresh pages. A block of a few MiB is mapped by the system heap on its own and
// unmapped when released, so each growth of a large store meets pages never touched before, and
// the first touch of a 4 KiB page can cost tens of microseconds on a virtual machine (hundreds
// of nanoseconds a tile, the whole cost of adding a tile many times over). A store of at least
// one large page is therefore sized so that its block fills whole 2 MiB pages, which the system
// maps on a large-page bound, and those pages are asked to be large ones: one first touch then
// serves 512 small pages. Only the spare capacity changes, and where the system declines a
// request nothing else does.
constexpr int64_t kLargePage = int64_t{2} << 20;
// What a block's mapping holds besides the block: the memory manager's header and the system
// heap's 32 bytes (its own two words before the block, its rounding after).
constexpr int64_t kMappingOverhead = MemoryManager::kHeaderBytes + 32;

// The capacity to take for at least `wanted` records (within INT32_MAX).
int32_t StoreCapacity(int64_t wanted) {
  const int64_t bytes = wanted * static_cast<int64_t>(sizeof(RoomTile));
  if (bytes < kLargePage) return static_cast<int32_t>(wanted);
  const int64_t pages = (bytes + kMappingOverhead + kLargePage - 1) / kLargePage;
  const int64_t filled = (pages * kLargePage - kMappingOverhead) / static_cast<int64_t>(sizeof(RoomTile));
  return static_cast<int32_t>(std::min<int64_t>(filled, INT32_MAX));
}

// Linux's request to make a range large pages at once (older C headers lack its name); a kernel
// without it refuses it and changes nothing.
#if defined(MADV_COLLAPSE)
constexpr int kCollapseAdvice = MADV_COLLAPSE;
#else
constexpr int kCollapseAdvice = 25;
#endif

// Asks for large pages under a store's block. A block just past a large-page bound starts its
// own mapping: all of its pages are asked for, and the first, which the allocator's headers
// touched before the request could be made, is made a large page at once. Elsewhere only the
// whole large pages inside the block are asked for.
void BackWithLargePages(const void* block, int64_t bytes) {
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t mask = static_cast<uintptr_t>(kLargePage) - 1;
  const uintptr_t offset = start & mask;
  const bool startsMapping = offset <= static_cast<uintptr_t>(kMappingOverhead);
  const uintptr_t end = start + static_cast<uintptr_t>(bytes);
  const uintptr_t first = startsMapping ? start - offset : (start + mask) & ~mask;
  const uintptr_t last = startsMapping ? (end + mask) & ~mask : end & ~mask;
  if (last <= first) return;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  if (startsMapping) madvise(reinterpret_cast<void*>(first), static_cast<size_t>(kLargePage), kCollapseAdvice);
}

// The store moved into a new block of `capacity` records: the count records are copied and the
// old block released. The spare records are never read, so the new block is not cleared (which
// would touch every fresh page of the spare room at once).
RoomTile* MovedStore(RoomTile* tiles, int32_t count, int32_t capacity) {
  const int64_t bytes = static_cast<int64_t>(capacity) * static_cast<int64_t>(sizeof(RoomTile));
  auto* const grown = static_cast<RoomTile*>(MEM_ALLOC(bytes));
  if (grown == nullptr) OutOfMemoryHandler(bytes);
  if (bytes >= kLargePage) BackWithLargePages(grown, bytes);
  if (count > 0) std::memcpy(grown, tiles, sizeof(RoomTile) * static_cast<size_t>(count));
  MEM_FREE(tiles);
  return grown;
}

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
    const int32_t capacity = StoreCapacity(std::max<int64_t>(kTileFirstCapacity, int64_t{2} * m_tileCapacity));
    m_tiles = MovedStore(m_tiles, m_tileCount, capacity);
    m_tileCapacity = capacity;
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
