#pragma once
// The engine's allocator: every engine and compiled-game allocation goes through here.
// Blocks of up to 128 bytes come from five fixed-size pools (8, 16, 32, 64, 128); larger
// blocks come from the system heap behind a 16-byte header {size, 0xDEADC0DE, 0xBAADB00B, 0}.
// Any thread may call it, and a block may be released by another thread than took it: one
// lock guards the shared free lists, the header registry and the totals; each thread keeps a
// short cache of free cells in front of the shared lists so most pool calls take no lock.
#include <cstddef>
#include <cstdint>

namespace MemoryManager {

constexpr uint32_t kHeaderMagic1 = 0xDEADC0DE;
constexpr uint32_t kHeaderMagic2 = 0xBAADB00B;
constexpr int kHeaderBytes = 16;
constexpr int kLargestPoolCell = 128;

// Starts the allocation log when the command line asks for it, then makes the lock (once).
void Startup();
// Returns null for size 0 (or when size + header overflows 32 bits); zeroed when clear is set.
// The source file and line name the caller; the log keeps them, the allocator does not.
void* Allocate(int64_t size, const char* sourceFile, int line, bool clear);
// Gives a block back; null is ignored. Foreign pointers are handed to the system's free.
void Release(void* p);
// Blocks never shrink; growing moves the contents into a new zeroed block; 0 frees.
// Stops the process for a block the allocator did not give out.
void* Reallocate(void* p, int64_t newSize, const char* sourceFile, int line);
// Reallocate of *pp, stored back into *pp.
void Resize(void** pp, int64_t newSize, const char* sourceFile, int line);
template <typename T>
void Resize(T** pp, int64_t newSize, const char* sourceFile, int line) {
  *pp = static_cast<T*>(Reallocate(*pp, newSize, sourceFile, line));
}
// True for a live header block that this allocator gave out. Safe for any pointer: the
// answer comes from the allocator's own records, never from memory before p.
bool IsOwnBlock(const void* p);
// 8, 16, 32, 64 or 128 when p lies in a chunk of that pool, else 0. Safe for any pointer.
int PoolBlockSize(const void* p);
// Bytes held in header blocks (pool cells are not counted).
int64_t TotalBytes();
int64_t TotalBlocks();
// Logs "Total memory used = %d(0x%08lx) bytes\n" on the runner log.
void PrintTotal();
void Tick();
uint32_t FrameCount();
void DumpStats(const char* title);
void Shutdown();

}  // namespace MemoryManager

// Ends the program after a failed allocation of size bytes: an "Out of Memory!" box unless
// headless, "Out of Memory allocating %lld bytes\n" on standard output, exit status -1.
[[noreturn]] void OutOfMemoryHandler(int64_t size);
// Installs the out-of-memory handler (for the memory manager and the C++ heap) and starts
// the memory manager; the first entry of the start-up list.
void InstallNewHandler();

// Allocation shorthands that name the calling file and line.
#define MEM_ALLOC(size) MemoryManager::Allocate((size), __FILE__, __LINE__, false)
#define MEM_ALLOC_CLEAR(size) MemoryManager::Allocate((size), __FILE__, __LINE__, true)
#define MEM_FREE(p) MemoryManager::Release(p)
