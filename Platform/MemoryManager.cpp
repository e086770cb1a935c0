#include "Platform/MemoryManager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>
#include <thread>

#include "Files/Code/Console.h"
#include "Files/Support/MessageBox.h"
#include "Platform/AllocationLog.h"

#if defined(ENGINE_ASAN) || defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MM_ASAN 1
#define MM_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define MM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define MM_ASAN 0
#define MM_POISON(p, n) ((void)(p), (void)(n))
#define MM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// The lock. It guards the shared free lists, the header registry, the totals and the log, and
// is held for a few dozen instructions at a time (never across a system heap call), so a
// spinlock (one compare-exchange to take, one store to give back) serves better than a system
// mutex. It is recursive because the allocation log, writing under it, may allocate for itself
// and because an out-of-memory exit runs exit handlers that release memory.
class CMemoryLock {
 public:
  void Lock() {
    const uintptr_t me = Self();
    if (m_owner.load(std::memory_order_relaxed) == me) {
      ++m_depth;
      return;
    }
    for (int spins = 0;; ++spins) {
      uintptr_t expected = 0;
      if (m_owner.compare_exchange_weak(expected, me, std::memory_order_acquire, std::memory_order_relaxed)) {
        break;
      }
      if (spins < kSpinsBeforeYield) {
        __builtin_ia32_pause();
      } else {
        std::this_thread::yield();
      }
    }
    m_depth = 1;
  }
  void Unlock() {
    if (--m_depth == 0) m_owner.store(0, std::memory_order_release);
  }

 private:
  // Spins cover the few dozen cycles a holder needs; past that the holder was descheduled.
  static constexpr int kSpinsBeforeYield = 1024;
  static uintptr_t Self() {
    static thread_local char s_mark;
    return reinterpret_cast<uintptr_t>(&s_mark);
  }
  std::atomic<uintptr_t> m_owner{0};
  int m_depth = 0;  // touched only by the holder
};

// Constant-initialised and never destroyed, so allocations during static construction and
// exit find it ready. (It stands for the "MemoryManagerMutex" of the engine's named locks.)
constinit CMemoryLock g_lock;

class CLockHold {
 public:
  CLockHold() { g_lock.Lock(); }
  ~CLockHold() { g_lock.Unlock(); }
  CLockHold(const CLockHold&) = delete;
  CLockHold& operator=(const CLockHold&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Pools. A chunk is one block from the system heap: a pointer-sized link to the previous
// chunk of the chain, then the cells from the first multiple of the cell size. The cell counts
// make every chunk exactly a power of two, so chunks are allocated aligned to their own size
// and the chunk of any address is found by masking.
struct PoolSpec {
  int cellBytes;
  int cellsPerChunk;
};
constexpr PoolSpec kPools[] = {
    {8, 16383}, {16, 16383}, {32, 8191}, {64, 8191}, {128, 4095},
};
constexpr int kPoolCount = static_cast<int>(sizeof kPools / sizeof kPools[0]);
static_assert(kPoolCount == 5);

constexpr size_t CellOffset(int cellBytes) {
  return cellBytes > static_cast<int>(sizeof(void*)) ? static_cast<size_t>(cellBytes) : sizeof(void*);
}
constexpr size_t ChunkBytes(const PoolSpec& spec) {
  return CellOffset(spec.cellBytes) + static_cast<size_t>(spec.cellBytes) * spec.cellsPerChunk;
}
constexpr bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }
static_assert(IsPowerOfTwo(ChunkBytes(kPools[0])) && IsPowerOfTwo(ChunkBytes(kPools[1])) &&
              IsPowerOfTwo(ChunkBytes(kPools[2])) && IsPowerOfTwo(ChunkBytes(kPools[3])) &&
              IsPowerOfTwo(ChunkBytes(kPools[4])));

// The address map: for every 128 KiB granule of the 47-bit user address space, which pool
// (index + 1) owns the chunk covering it. Chunks are at least one granule and aligned to
// their size, so a granule belongs to one chunk at most.
constexpr int kGranuleShift = 17;
static_assert((size_t{1} << kGranuleShift) == ChunkBytes(kPools[0]));
constexpr int kAddressBits = 47;
constexpr int kLeafBits = 15;
constexpr int kTopBits = kAddressBits - kGranuleShift - kLeafBits;
constexpr size_t kTopEntries = size_t{1} << kTopBits;
constexpr size_t kLeafEntries = size_t{1} << kLeafBits;

// A thread's cache gives cells back in whole batches of this many and takes a batch at a time
// (see RefillCache); at most kMaxBatches of them wait in a pool, the rest join its free list.
constexpr int kBatchCells = 256;
constexpr int kMaxBatches = 1024;

struct Pool {
  char* lastChunk = nullptr;  // head of the chunk chain (each links to the one before)
  void* freeList = nullptr;
  // Batches given back by thread caches: each a chain of kBatchCells cells ending in null.
  void* batches[kMaxBatches] = {};
  int batchCount = 0;
  int64_t used = 0;  // cells outside the free list and the batches (in use or in a thread's cache)
  int64_t free = 0;  // cells on the free list and in the batches
};

constinit Pool g_pools[kPoolCount] = {};
// Written under the lock when a chunk is made; read without it by Release, which only asks
// about cells whose chunk was mapped before they were handed out.
constinit std::atomic<std::atomic<uint8_t>*> g_addressMap[kTopEntries] = {};

// Size to pool index: sizes 1..8 -> 0, 9..16 -> 1, 17..32 -> 2, 33..64 -> 3, 65..128 -> 4.
int PoolIndexForSize(int64_t size) {
  if (size <= 8) return 0;
  return 64 - __builtin_clzll(static_cast<uint64_t>(size - 1)) - 3;
}

// Each pool's chunk size less one, and the offset of its first cell, by pool index.
constexpr uintptr_t kChunkMasks[] = {ChunkBytes(kPools[0]) - 1, ChunkBytes(kPools[1]) - 1, ChunkBytes(kPools[2]) - 1,
                                     ChunkBytes(kPools[3]) - 1, ChunkBytes(kPools[4]) - 1};
constexpr uintptr_t kCellOffsets[] = {CellOffset(kPools[0].cellBytes), CellOffset(kPools[1].cellBytes),
                                      CellOffset(kPools[2].cellBytes), CellOffset(kPools[3].cellBytes),
                                      CellOffset(kPools[4].cellBytes)};

// Which pool's chunk covers p, or -1. Reads only the side map, never the memory at p.
int PoolIndexOf(const void* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  if (a >> kAddressBits) return -1;
  const uintptr_t granule = a >> kGranuleShift;
  const std::atomic<uint8_t>* leaf = g_addressMap[granule >> kLeafBits].load(std::memory_order_acquire);
  if (!leaf) return -1;
  const int index = static_cast<int>(leaf[granule & (kLeafEntries - 1)].load(std::memory_order_relaxed)) - 1;
  if (index < 0) return -1;
  // The link word at the chunk's start is not a cell: an address within the first cell offset
  // of its chunk is none of the pool's.
  return (a & kChunkMasks[index]) >= kCellOffsets[index] ? index : -1;
}

bool MapChunk(const char* chunk, size_t chunkBytes, int poolIndex) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(chunk) >> kGranuleShift;
  const uintptr_t last = (reinterpret_cast<uintptr_t>(chunk) + chunkBytes - 1) >> kGranuleShift;
  if ((reinterpret_cast<uintptr_t>(chunk) + chunkBytes - 1) >> kAddressBits) return false;
  for (uintptr_t g = first; g <= last; ++g) {
    std::atomic<std::atomic<uint8_t>*>& slot = g_addressMap[g >> kLeafBits];
    std::atomic<uint8_t>* leaf = slot.load(std::memory_order_relaxed);
    if (!leaf) {
      // calloc'd zero bytes are valid atomics holding 0 ("no pool").
      leaf = static_cast<std::atomic<uint8_t>*>(std::calloc(kLeafEntries, sizeof(std::atomic<uint8_t>)));
      if (!leaf) return false;
      slot.store(leaf, std::memory_order_release);
    }
    leaf[g & (kLeafEntries - 1)].store(static_cast<uint8_t>(poolIndex + 1), std::memory_order_relaxed);
  }
  return true;
}

// Free cells are poisoned for AddressSanitizer; their first word, the free-list link, is
// opened only for the moment it is read or written.
void* ReadLink(void* cell) {
  void* next;
  MM_UNPOISON(cell, sizeof next);
  std::memcpy(&next, cell, sizeof next);
  MM_POISON(cell, sizeof next);
  return next;
}
void WriteLink(void* cell, void* next) {
  MM_UNPOISON(cell, sizeof next);
  std::memcpy(cell, &next, sizeof next);
  MM_POISON(cell, sizeof next);
}

// A new chunk with every cell on the free list; an exhausted system heap ends the program.
void GrowPool(int poolIndex) {
  const PoolSpec& spec = kPools[poolIndex];
  const size_t chunkBytes = ChunkBytes(spec);
  char* chunk = static_cast<char*>(std::aligned_alloc(chunkBytes, chunkBytes));
  if (!chunk || !MapChunk(chunk, chunkBytes, poolIndex)) {
    OutOfMemoryHandler(static_cast<int64_t>(chunkBytes));
  }
  Pool& pool = g_pools[poolIndex];
  std::memcpy(chunk, &pool.lastChunk, sizeof pool.lastChunk);
  std::memset(chunk + sizeof(void*), 'x', chunkBytes - sizeof(void*));
  pool.lastChunk = chunk;
  char* const cells = chunk + CellOffset(spec.cellBytes);
  // Link the cells in address order so the first allocations walk the chunk forwards.
  void* next = pool.freeList;
  for (int i = spec.cellsPerChunk - 1; i >= 0; --i) {
    char* const cell = cells + static_cast<size_t>(i) * spec.cellBytes;
    std::memcpy(cell, &next, sizeof next);
    next = cell;
  }
  pool.freeList = next;
  pool.free += spec.cellsPerChunk;
  MM_POISON(cells, static_cast<size_t>(spec.cellBytes) * spec.cellsPerChunk);
}

// Under the lock.
void* PoolTake(int poolIndex) {
  Pool& pool = g_pools[poolIndex];
  if (!pool.freeList) {
    if (pool.batchCount > 0) {
      pool.freeList = pool.batches[--pool.batchCount];
    } else {
      GrowPool(poolIndex);
    }
  }
  void* const cell = pool.freeList;
  pool.freeList = ReadLink(cell);
  MM_UNPOISON(cell, kPools[poolIndex].cellBytes);
  --pool.free;
  ++pool.used;
  return cell;
}

[[gnu::noinline, gnu::cold, noreturn]] void ReleasedInsideCell(const void* cell, int cellBytes) {
  std::fprintf(stderr, "MEMORY: [%p] released inside a %d-byte pool cell\n", cell, cellBytes);
  std::abort();
}

// A released pointer must be the start of a cell that is in use.
void CheckReleasedCell(int poolIndex, const void* cell) {
  const int cellBytes = kPools[poolIndex].cellBytes;
  // Chunks and their cell areas are aligned to the cell size, so every cell is too.
  if ((reinterpret_cast<uintptr_t>(cell) & (cellBytes - 1)) != 0) ReleasedInsideCell(cell, cellBytes);
#if MM_ASAN
  if (__asan_address_is_poisoned(cell)) {
    std::fprintf(stderr, "MEMORY: [%p] %d-byte pool cell released twice\n", cell, cellBytes);
    std::abort();
  }
#else
  (void)cellBytes;
#endif
}

// Under the lock.
void PoolGive(int poolIndex, void* cell) {
  CheckReleasedCell(poolIndex, cell);
  Pool& pool = g_pools[poolIndex];
  MM_POISON(cell, kPools[poolIndex].cellBytes);
  WriteLink(cell, pool.freeList);
  pool.freeList = cell;
  ++pool.free;
  --pool.used;
}

// ---------------------------------------------------------------------------------------------
// Thread caches. Taking the lock costs more than a free-list pop, so each thread keeps a short
// list of free cells per pool and goes to the shared lists (under the lock) only in batches.
// Cells carry no owner: a cell released on another thread simply joins that thread's cache.
// While the allocation log is on, every call takes the lock so the records keep their order.
// A thread that takes and gives back batches of a thousand blocks (a frame's worth of small
// strings, say) should find them all in its cache: trips to the shared lists then stay rare even
// with other threads doing the same, at the price of up to kCacheMaxCells idle cells per pool
// and thread.
constexpr int kCacheRefillCells = kBatchCells;  // one trip to the shared list serves this many takes
constexpr int kCacheMaxCells = 2048;            // a cache this full gives half back

struct ThreadCache {
  void* head[kPoolCount];
  int count[kPoolCount];
  bool flushHookSet;
  bool closed;  // the thread is ending: its cells went back, the shared lists serve it now
};
constinit thread_local ThreadCache t_cache = {};

// Moves count cells from the front of one list to the front of another (free cells, links
// read and written through the poison). Returns the new head of the source list.
void* MoveCells(void* from, int count, void** to) {
  for (int i = 0; i < count && from; ++i) {
    void* const cell = from;
    from = ReadLink(cell);
    WriteLink(cell, *to);
    *to = cell;
  }
  return from;
}

void FlushThreadCache() {
  ThreadCache& cache = t_cache;
  CLockHold hold;
  for (int i = 0; i < kPoolCount; ++i) {
    MoveCells(cache.head[i], cache.count[i], &g_pools[i].freeList);
    g_pools[i].free += cache.count[i];
    g_pools[i].used -= cache.count[i];
    cache.head[i] = nullptr;
    cache.count[i] = 0;
  }
  cache.closed = true;
}

struct ThreadCacheFlusher {
  ~ThreadCacheFlusher() { FlushThreadCache(); }
};

[[gnu::noinline]] void SetFlushHook(ThreadCache& cache) {
  // Its destructor runs when the thread ends and hands the cached cells back.
  static thread_local ThreadCacheFlusher s_flusher;
  (void)&s_flusher;
  cache.flushHookSet = true;
}

// Fills an empty cache list from the shared one: a whole batch when a cache gave one back, so
// that no cell is read here (cells given back in bulk, by a collection say, have long left the
// processor's caches, and walking them one link at a time would wait on every one in turn).
[[gnu::noinline]] void RefillCache(ThreadCache& cache, int poolIndex) {
  if (!cache.flushHookSet) SetFlushHook(cache);
  CLockHold hold;
  Pool& pool = g_pools[poolIndex];
  if (pool.batchCount > 0) {
    cache.head[poolIndex] = pool.batches[--pool.batchCount];
  } else {
    for (int moved = 0; moved < kCacheRefillCells; ++moved) {
      if (!pool.freeList) GrowPool(poolIndex);
      pool.freeList = MoveCells(pool.freeList, 1, &cache.head[poolIndex]);
    }
  }
  cache.count[poolIndex] += kCacheRefillCells;
  pool.free -= kCacheRefillCells;
  pool.used += kCacheRefillCells;
}

// Gives the cells freed last back, in whole batches while the pool has room for them: they were
// just written, so finding each batch's end costs little.
[[gnu::noinline]] void DrainCache(ThreadCache& cache, int poolIndex) {
  int give = cache.count[poolIndex] - kCacheMaxCells / 2;
  CLockHold hold;
  Pool& pool = g_pools[poolIndex];
  while (give >= kBatchCells && pool.batchCount < kMaxBatches) {
    void* const first = cache.head[poolIndex];
    void* last = first;
    for (int i = 1; i < kBatchCells; ++i) last = ReadLink(last);
    cache.head[poolIndex] = ReadLink(last);
    WriteLink(last, nullptr);
    pool.batches[pool.batchCount++] = first;
    cache.count[poolIndex] -= kBatchCells;
    pool.free += kBatchCells;
    pool.used -= kBatchCells;
    give -= kBatchCells;
  }
  cache.head[poolIndex] = MoveCells(cache.head[poolIndex], give, &pool.freeList);
  cache.count[poolIndex] -= give;
  pool.free += give;
  pool.used -= give;
}

// A cell from this thread's cache, or null when the caller must go to the shared list.
void* CacheTake(int poolIndex) {
  ThreadCache& cache = t_cache;
  if (cache.closed) return nullptr;
  if (!cache.head[poolIndex]) RefillCache(cache, poolIndex);
  void* const cell = cache.head[poolIndex];
  cache.head[poolIndex] = ReadLink(cell);
  --cache.count[poolIndex];
  // Cells freed in a batch (a collected object's strings, say) come back scattered: the next
  // cell's miss overlaps the caller's use of this one.
  if (cache.head[poolIndex] != nullptr) __builtin_prefetch(cache.head[poolIndex], 1);
  MM_UNPOISON(cell, kPools[poolIndex].cellBytes);
  return cell;
}

// False when the caller must go to the shared list.
bool CacheGive(int poolIndex, void* cell) {
  ThreadCache& cache = t_cache;
  if (cache.closed) return false;
  if (!cache.flushHookSet) SetFlushHook(cache);
  CheckReleasedCell(poolIndex, cell);
  MM_POISON(cell, kPools[poolIndex].cellBytes);
  WriteLink(cell, cache.head[poolIndex]);
  cache.head[poolIndex] = cell;
  if (++cache.count[poolIndex] >= kCacheMaxCells) DrainCache(cache, poolIndex);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Header blocks. The registry of live header blocks answers "is this ours?" without reading
// memory before a foreign pointer. Keys are stored inverted so the leak checker does not take
// the registry for a reference that keeps a forgotten block alive.
struct alignas(16) BlockHeader {
  uint32_t size;
  uint32_t magic1;
  uint32_t magic2;
  uint32_t zero;
};
static_assert(sizeof(BlockHeader) == MemoryManager::kHeaderBytes);

class CBlockRegistry {
 public:
  bool Contains(const void* block) const { return m_slots && m_slots[Find(Key(block))] != 0; }
  bool Insert(const void* block) {
    if ((m_count + 1) * 2 > m_capacity && !Grow()) return false;
    const uintptr_t key = Key(block);
    m_slots[Find(key)] = key;
    ++m_count;
    return true;
  }
  bool Erase(const void* block) {
    if (!m_slots) return false;
    size_t hole = Find(Key(block));
    if (m_slots[hole] == 0) return false;
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    const size_t mask = m_capacity - 1;
    for (size_t next = (hole + 1) & mask; m_slots[next] != 0; next = (next + 1) & mask) {
      const size_t home = Home(m_slots[next]);
      const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
      if (movable) {
        m_slots[hole] = m_slots[next];
        hole = next;
      }
    }
    m_slots[hole] = 0;
    --m_count;
    return true;
  }

 private:
  static uintptr_t Key(const void* block) { return ~reinterpret_cast<uintptr_t>(block); }
  size_t Home(uintptr_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (m_capacity - 1);
  }
  size_t Find(uintptr_t key) const {
    size_t i = Home(key);
    while (m_slots[i] != 0 && m_slots[i] != key) i = (i + 1) & (m_capacity - 1);
    return i;
  }
  bool Grow() {
    const size_t capacity = m_capacity ? m_capacity * 2 : kInitialSlots;
    auto* slots = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
    if (!slots) return false;
    uintptr_t* const old = m_slots;
    const size_t oldCapacity = m_capacity;
    m_slots = slots;
    m_capacity = capacity;
    for (size_t i = 0; i < oldCapacity; ++i) {
      if (old[i]) m_slots[Find(old[i])] = old[i];
    }
    std::free(old);
    return true;
  }
  static constexpr size_t kInitialSlots = 256;
  uintptr_t* m_slots = nullptr;
  size_t m_capacity = 0;
  size_t m_count = 0;
};

constinit CBlockRegistry g_blocks;
constinit int64_t g_headerBytes = 0;
constinit int64_t g_headerBlocks = 0;
std::atomic<uint32_t> g_frameCount{0};

// Header blocks live on the system heap. Its default returns freed pages at the top of the heap
// to the kernel at once and maps blocks from 128 KiB on their own; a container that grows by an
// eighth then touches fresh pages on every growth, and page faults cost more than the copy.
// Keeping freed pages and heap-allocating blocks up to a few MiB turns those into reuse.
#if defined(__GLIBC__) && !MM_ASAN
constexpr int kHeapTrimBytes = 64 << 20;
constexpr int kHeapMapBytes = 8 << 20;
const bool g_heapTuned = [] {
  mallopt(M_TRIM_THRESHOLD, kHeapTrimBytes);
  mallopt(M_MMAP_THRESHOLD, kHeapMapBytes);
  return true;
}();
#endif

// The largest request whose block (request + header) still fits below 0xFFFFFFFF.
constexpr int64_t kLargestHeaderRequest = int64_t{0xFFFFFFFE} - MemoryManager::kHeaderBytes;

BlockHeader* HeaderBefore(const void* p) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<uintptr_t>(p) - sizeof(BlockHeader));
}

// The system heap call happens outside the lock; the registry and the totals change under it.
[[gnu::noinline]] void* HeaderTake(int64_t size, bool clear) {
  if (size > kLargestHeaderRequest) return nullptr;
  const size_t total = static_cast<size_t>(size) + MemoryManager::kHeaderBytes;
  auto* header = static_cast<BlockHeader*>(clear ? std::calloc(1, total) : std::malloc(total));
  if (!header) OutOfMemoryHandler(size);
  *header = BlockHeader{static_cast<uint32_t>(size), MemoryManager::kHeaderMagic1, MemoryManager::kHeaderMagic2, 0};
  CLockHold hold;
  if (!g_blocks.Insert(header)) OutOfMemoryHandler(size);
  g_headerBytes += size;
  ++g_headerBlocks;
  if (AllocationLog_IsOn()) AllocationLog_WriteAlloc(header + 1, size);
  return header + 1;
}

// Under the lock: the header of a live header block, else null.
const BlockHeader* HeaderOf(const void* p) {
  const BlockHeader* header = HeaderBefore(p);
  return g_blocks.Contains(header) ? header : nullptr;
}

// A pool cell taken under the lock (the log is on, or this thread's cache is closed).
[[gnu::noinline]] void* PoolTakeShared(int poolIndex, int64_t size, bool clear) {
  CLockHold hold;
  void* const cell = PoolTake(poolIndex);
  if (clear) std::memset(cell, 0, kPools[poolIndex].cellBytes);
  if (AllocationLog_IsOn()) AllocationLog_WriteAlloc(cell, size);
  return cell;
}

// Any pointer but null. The "FREE" record comes first, whoever owns the block.
[[gnu::noinline]] void ReleaseShared(void* p) {
  BlockHeader* header = nullptr;
  {
    CLockHold hold;
    if (AllocationLog_IsOn()) AllocationLog_WriteFree(p);
    const int poolIndex = PoolIndexOf(p);
    if (poolIndex >= 0) {
      PoolGive(poolIndex, p);
      return;
    }
    header = HeaderBefore(p);
    if (g_blocks.Erase(header)) {
      g_headerBytes -= header->size;
      --g_headerBlocks;
    } else {
      header = nullptr;
    }
  }
  // Ours: back to the system heap; not ours: a block the system heap gave out directly.
  std::free(header ? static_cast<void*>(header) : p);
}

}  // namespace

// =============================================================================================

namespace MemoryManager {

void LockForLog() { g_lock.Lock(); }
void UnlockForLog() { g_lock.Unlock(); }

void Startup() {
  // The lock is constant-initialised; only the log waits for the command line.
  AllocationLog_StartFromCommandLine();
}

void* Allocate(int64_t size, const char* /*sourceFile*/, int /*line*/, bool clear) {
  if (size <= 0) return nullptr;
  if (size > kLargestPoolCell) return HeaderTake(size, clear);
  const int poolIndex = PoolIndexForSize(size);
  if (!AllocationLog_IsOn()) {
    if (void* const cell = CacheTake(poolIndex)) {
      if (clear) std::memset(cell, 0, kPools[poolIndex].cellBytes);
      return cell;
    }
  }
  return PoolTakeShared(poolIndex, size, clear);
}

void Release(void* p) {
  if (!p) return;
  if (!AllocationLog_IsOn()) {
    const int poolIndex = PoolIndexOf(p);
    if (poolIndex >= 0 && CacheGive(poolIndex, p)) return;
  }
  ReleaseShared(p);
}

void* Reallocate(void* p, int64_t newSize, const char* sourceFile, int line) {
  if (!p) return Allocate(newSize, sourceFile, line, true);
  int64_t oldSize = 0;
  {
    CLockHold hold;
    const int poolIndex = PoolIndexOf(p);
    if (poolIndex >= 0) {
      oldSize = kPools[poolIndex].cellBytes;
    } else if (const BlockHeader* header = HeaderOf(p)) {
      oldSize = header->size;
    } else {
      g_RunnerLog->Output("Why are we reallocing a block that we didn't alloc?!\n");
      std::fflush(stdout);
      std::abort();
    }
  }
  // The block is the caller's from here on: only its owner may move or free it.
  // Shrinking to nothing frees the block: keeping it would leak it behind a null result.
  if (newSize <= 0) {
    Release(p);
    return nullptr;
  }
  if (oldSize >= newSize) return p;  // blocks never shrink; the header keeps its size
  // Only the bytes the old contents do not cover need clearing.
  auto* const grown = static_cast<char*>(Allocate(newSize, sourceFile, line, false));
  if (!grown) return nullptr;  // too large: the old block stays valid for the caller
  std::memcpy(grown, p, static_cast<size_t>(oldSize));
  const int64_t cleared = newSize > kLargestPoolCell ? newSize : kPools[PoolIndexForSize(newSize)].cellBytes;
  std::memset(grown + oldSize, 0, static_cast<size_t>(cleared - oldSize));
  Release(p);
  return grown;
}

void Resize(void** pp, int64_t newSize, const char* sourceFile, int line) {
  *pp = Reallocate(*pp, newSize, sourceFile, line);
}

bool IsOwnBlock(const void* p) {
  if (!p) return false;
  CLockHold hold;
  return HeaderOf(p) != nullptr;
}

int PoolBlockSize(const void* p) {
  if (!p) return 0;
  CLockHold hold;
  const int index = PoolIndexOf(p);
  return index >= 0 ? kPools[index].cellBytes : 0;
}

int64_t TotalBytes() {
  CLockHold hold;
  return g_headerBytes;
}

int64_t TotalBlocks() {
  CLockHold hold;
  return g_headerBlocks;
}

void PrintTotal() {
  const int64_t bytes = TotalBytes();
  g_RunnerLog->Output("Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(bytes),
                      static_cast<unsigned long>(bytes));
}

void Tick() { g_frameCount.fetch_add(1, std::memory_order_relaxed); }

uint32_t FrameCount() { return g_frameCount.load(std::memory_order_relaxed); }

void DumpStats(const char* /*title*/) {}

void Shutdown() {}

}  // namespace MemoryManager

// =============================================================================================
// Out of memory: one place ends the program, whether the engine's allocator or the C++ heap
// ran dry.

void OutOfMemoryHandler(int64_t size) {
  if (!Console_IsHeadless()) {
    MessageBox_Show("Fatal Memory Error", "Out of Memory!", MessageBoxStyle::Topmost);
  }
  std::printf("Out of Memory allocating %lld bytes\n", static_cast<long long>(size));
  std::fflush(stdout);
  std::exit(-1);
}

namespace {
// operator new does not tell its handler the size it wanted.
void NewHandler() { OutOfMemoryHandler(0); }
}  // namespace

void InstallNewHandler() {
  std::set_new_handler(NewHandler);
  MemoryManager::Startup();
}
