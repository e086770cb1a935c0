// The allocator: which pool a request lands in, header blocks, growth, release of every kind
// of pointer, and the out-of-memory exit.
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Console.h"

#if defined(ENGINE_ASAN) || defined(__SANITIZE_ADDRESS__)
// Compiles in the two death tests near the end, which expect a freed pool cell to be guarded.
#define TEST_ASAN 1
#else
#define TEST_ASAN 0
#endif

namespace {

// Mirrors the 16 bytes in front of a header block. size holds the bytes asked for, without the
// header itself.
struct Header {
  uint32_t size, magic1, magic2, zero;
};

// Only meaningful for a header block: in front of a pool cell lie the bytes of its neighbour or of
// the chunk's link. Copying with memcpy avoids reading allocator memory through a foreign type.
Header HeaderBefore(const void* p) {
  Header h;
  std::memcpy(&h, static_cast<const char*>(p) - MemoryManager::kHeaderBytes, sizeof h);
  return h;
}

void* Alloc(int64_t size, bool clear = false) { return MemoryManager::Allocate(size, __FILE__, __LINE__, clear); }

bool AllBytesAre(const void* p, size_t bytes, unsigned char value) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < bytes; ++i) {
    if (b[i] != value) return false;
  }
  return true;
}

TEST(MemoryManager, RequestsUpTo128BytesComeFromTheSmallestFittingPool) {
  const struct {
    // Each pair is the smallest and the largest request of one pool, so a limit that is off by one
    // lands in the wrong cell size.
    int64_t request;
    int cell;
  } cases[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 128}, {128, 128}};
  for (const auto& c : cases) {
    void* p = Alloc(c.request);
    ASSERT_NE(p, nullptr) << c.request;
    EXPECT_EQ(MemoryManager::PoolBlockSize(p), c.cell) << "request " << c.request;
    // Cells are aligned to their own size: a 100-byte request would sit in a 128-byte cell at a
    // multiple of 128.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.cell, 0u) << "request " << c.request;
    EXPECT_FALSE(MemoryManager::IsOwnBlock(p)) << "request " << c.request;
    MemoryManager::Release(p);
  }
}

TEST(MemoryManager, LargerRequestsGetAHeaderBlock) {
  // The totals cover the whole process, so the test compares differences and does not depend on
  // what else is still allocated.
  const int64_t bytesBefore = MemoryManager::TotalBytes();
  const int64_t blocksBefore = MemoryManager::TotalBlocks();
  void* p = Alloc(129);
  ASSERT_NE(p, nullptr);
  const Header h = HeaderBefore(p);
  EXPECT_EQ(h.size, 129u);
  EXPECT_EQ(h.magic1, 0xDEADC0DEu);
  EXPECT_EQ(h.magic2, 0xBAADB00Bu);
  EXPECT_EQ(h.zero, 0u);
  EXPECT_TRUE(MemoryManager::IsOwnBlock(p));
  EXPECT_EQ(MemoryManager::PoolBlockSize(p), 0);
  // The total grows by the request, 129, and not by the 145 bytes that the block takes with its
  // header.
  EXPECT_EQ(MemoryManager::TotalBytes(), bytesBefore + 129);
  EXPECT_EQ(MemoryManager::TotalBlocks(), blocksBefore + 1);
  MemoryManager::Release(p);
  EXPECT_EQ(MemoryManager::TotalBytes(), bytesBefore);
  EXPECT_EQ(MemoryManager::TotalBlocks(), blocksBefore);
}

TEST(MemoryManager, ZeroNegativeAndOversizedRequestsGiveNull) {
  EXPECT_EQ(Alloc(0), nullptr);
  EXPECT_EQ(Alloc(-8), nullptr);
  // The block (request + 16-byte header) must stay below 0xFFFFFFFF.
  EXPECT_EQ(Alloc(int64_t{0xFFFFFFFF} - 16), nullptr);
  // The low 32 bits of this size are all zero, so the size has to be judged before it is narrowed
  // to the header's 32-bit field.
  EXPECT_EQ(Alloc(int64_t{1} << 40), nullptr);
  MemoryManager::Release(nullptr);
}

TEST(MemoryManager, ClearZeroesAReusedCellAndAHeaderBlock) {
  // One size for each route: 24 goes to a 32-byte cell, 128 fills the largest cell and 300 gets a
  // header block.
  for (const int64_t size : {int64_t{24}, int64_t{128}, int64_t{300}}) {
    auto* p = static_cast<unsigned char*>(Alloc(size));
    // Dirties the memory first, so that zeroes found after the second allocation come from the
    // clear flag if the same memory is reused.
    std::memset(p, 0xAB, size);
    MemoryManager::Release(p);
    auto* q = static_cast<unsigned char*>(Alloc(size, true));
    EXPECT_TRUE(AllBytesAre(q, size, 0)) << "size " << size;
    MemoryManager::Release(q);
  }
}

// The cell count follows from the chunk size: 128 KiB / 8 gives 16,384 places, and the first one
// holds the link between chunks. 20,000 live cells therefore need at least a second chunk.
TEST(MemoryManager, PoolsGrowBeyondOneChunkWithDistinctCells) {
  // One 8-byte chunk holds 16,383 cells; take more than that.
  constexpr int kCells = 20000;
  std::vector<void*> cells;
  std::set<void*> distinct;
  for (int i = 0; i < kCells; ++i) {
    void* p = Alloc(8);
    // Stops the test before the memset could write through a null or misplaced pointer.
    ASSERT_EQ(MemoryManager::PoolBlockSize(p), 8) << "cell " << i;
    std::memset(p, i & 0xFF, 8);
    cells.push_back(p);
    distinct.insert(p);
  }
  EXPECT_EQ(distinct.size(), cells.size());
  // Runs only after every cell is filled, so a later write that spilled into an earlier cell shows
  // up here.
  for (int i = 0; i < kCells; ++i) {
    EXPECT_TRUE(AllBytesAre(cells[i], 8, i & 0xFF)) << "cell " << i;
  }
  for (void* p : cells) MemoryManager::Release(p);
}

TEST(MemoryManager, CellsGivenBackInBulkAreTakenAgainDistinctAndWhole) {
  // More than the thread's cache keeps: most go back to the pool in batches, and the second
  // round takes them from there. A batch cut at the wrong cell would hand a cell out twice or
  // lose the rest of its chain.
  constexpr int kCells = 40000;
  for (const int size : {8, 16}) {
    std::vector<void*> first;
    for (int i = 0; i < kCells; ++i) first.push_back(Alloc(size));
    // Nothing is released until all 40,000 cells are taken, which piles up far more free cells at
    // once than alternating calls would.
    for (void* p : first) MemoryManager::Release(p);
    std::vector<void*> second;
    std::set<void*> distinct;
    for (int i = 0; i < kCells; ++i) {
      // This round asks for cleared cells although the first wrote nothing into its own: whatever
      // the allocator or earlier tests left in a free cell must be gone.
      void* const p = Alloc(size, true);
      ASSERT_EQ(MemoryManager::PoolBlockSize(p), size) << "cell " << i;
      ASSERT_TRUE(AllBytesAre(p, static_cast<size_t>(size), 0)) << "cell " << i;
      std::memset(p, i & 0xFF, static_cast<size_t>(size));
      second.push_back(p);
      distinct.insert(p);
    }
    EXPECT_EQ(distinct.size(), second.size()) << size;
    for (int i = 0; i < kCells; ++i) {
      EXPECT_TRUE(AllBytesAre(second[i], static_cast<size_t>(size), i & 0xFF)) << "cell " << i;
    }
    for (void* p : second) MemoryManager::Release(p);
  }
}

TEST(MemoryManager, ForeignPointersAreNeitherPoolCellsNorOwnBlocks) {
  int onStack = 0;
  static int inData = 0;
  void* fromMalloc = std::malloc(64);
  char* header = static_cast<char*>(Alloc(256));
  char* cell = static_cast<char*>(Alloc(8));
  // The chunk's first word links chunks; it is no cell. 8-byte chunks are 128 KiB, aligned.
  void* chunkLink = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(cell) & ~uintptr_t{0x1FFFF});
  // Besides memory from elsewhere, the list has near misses: 16 bytes into a block, the header
  // itself and the chunk's link word. The last two values lie at the very bottom and top of the
  // address space, so both queries must answer without reading memory around the pointer.
  const void* pointers[] = {&onStack,
                            &inData,
                            fromMalloc,
                            header + 16,
                            header - 16,
                            chunkLink,
                            reinterpret_cast<void*>(16),
                            reinterpret_cast<void*>(~uintptr_t{0} << 8)};
  for (const void* p : pointers) {
    EXPECT_FALSE(MemoryManager::IsOwnBlock(p)) << p;
    EXPECT_EQ(MemoryManager::PoolBlockSize(p), 0) << p;
  }
  EXPECT_FALSE(MemoryManager::IsOwnBlock(nullptr));
  EXPECT_EQ(MemoryManager::PoolBlockSize(nullptr), 0);
  // A block the system heap gave out is handed back to it.
  MemoryManager::Release(fromMalloc);
  MemoryManager::Release(header);
  MemoryManager::Release(cell);
}

// Fills a block with 1, 2, 3, ... so a copy can be recognised.
void FillCounting(void* p, size_t bytes) {
  auto* b = static_cast<unsigned char*>(p);
  // Values wrap after 255, so byte 255 of a block would be 0. The largest fill in this file is 200
  // bytes, which keeps every copied byte distinct from zeroed memory.
  for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<unsigned char>(i + 1);
}
bool IsCounting(const void* p, size_t bytes) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < bytes; ++i) {
    if (b[i] != static_cast<unsigned char>(i + 1)) return false;
  }
  return true;
}

TEST(MemoryManager, ReallocateKeepsBlocksThatAreLargeEnough) {
  void* cell = Alloc(24);  // a 32-byte cell
  EXPECT_EQ(MemoryManager::Reallocate(cell, 32, __FILE__, __LINE__), cell);
  void* block = Alloc(200);
  EXPECT_EQ(MemoryManager::Reallocate(block, 150, __FILE__, __LINE__), block);
  // Shrinking in place leaves the header alone: size still says 200, which is the block's capacity
  // and not the latest request.
  EXPECT_EQ(HeaderBefore(block).size, 200u);
  MemoryManager::Release(cell);
  MemoryManager::Release(block);
}

TEST(MemoryManager, ReallocateGrowsIntoANewZeroedBlockWithTheOldContents) {
  // A pool cell is copied whole, whatever was first asked for. For 24 -> 33 the old cell has 32
  // bytes, all 32 are carried over, and the single byte after them must be zero in the new 64-byte
  // cell.
  const struct {
    int64_t from, to;
    int copied;   // bytes the old block held
    int newPool;  // 0 for a header block
  } cases[] = {{24, 33, 32, 64}, {8, 100, 8, 128}, {100, 200, 128, 0}, {200, 300, 200, 0}};
  for (const auto& c : cases) {
    void* old = Alloc(c.from);
    FillCounting(old, c.copied);
    // The old block is handed over here and must not be released again; afterwards its pointer
    // serves only for comparing addresses.
    auto* grown = static_cast<unsigned char*>(MemoryManager::Reallocate(old, c.to, __FILE__, __LINE__));
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(static_cast<void*>(grown), old) << c.from << " -> " << c.to;
    EXPECT_EQ(MemoryManager::PoolBlockSize(grown), c.newPool) << c.from << " -> " << c.to;
    EXPECT_TRUE(IsCounting(grown, c.copied)) << c.from << " -> " << c.to;
    EXPECT_TRUE(AllBytesAre(grown + c.copied, c.to - c.copied, 0)) << c.from << " -> " << c.to;
    // Pool cells have no header, so the size is read back only for the two cases that end in a
    // header block.
    if (c.newPool == 0) {
      EXPECT_EQ(HeaderBefore(grown).size, static_cast<uint32_t>(c.to));
    }
    MemoryManager::Release(grown);
  }
}

TEST(MemoryManager, ReallocateOfNullAllocatesAZeroedBlock) {
  EXPECT_EQ(MemoryManager::Reallocate(nullptr, 0, __FILE__, __LINE__), nullptr);
  auto* p = static_cast<unsigned char*>(MemoryManager::Reallocate(nullptr, 40, __FILE__, __LINE__));
  EXPECT_EQ(MemoryManager::PoolBlockSize(p), 64);
  // Checks all 64 bytes of the cell, not just the 40 requested: the zeroing covers the unused tail
  // as well.
  EXPECT_TRUE(AllBytesAre(p, 64, 0));
  MemoryManager::Release(p);
}

TEST(MemoryManager, ResizeToZeroFreesTheBlock) {
  // A freed cell is the next one its pool hands out.
  void* cell = Alloc(16);
  // Resize writes null through the pointer it is given, so the address has to be saved beforehand.
  void* const cellAddress = cell;
  MemoryManager::Resize(&cell, 0, __FILE__, __LINE__);
  EXPECT_EQ(cell, nullptr);
  void* again = Alloc(16);
  EXPECT_EQ(again, cellAddress);
  MemoryManager::Release(again);

  // For a header block the test relies on the block count instead of on the address being reused.
  const int64_t blocksBefore = MemoryManager::TotalBlocks();
  char* block = static_cast<char*>(Alloc(500));
  MemoryManager::Resize(&block, 0, __FILE__, __LINE__);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(MemoryManager::TotalBlocks(), blocksBefore);
}

TEST(MemoryManager, PrintTotalReportsHeaderBytesOnly) {
  // Returns the printed total after checking that its decimal and hexadecimal forms agree; it
  // stays -1 when the text doesn't parse.
  auto totalPrinted = [] {
    testing::internal::CaptureStdout();
    MemoryManager::PrintTotal();
    const std::string text = testing::internal::GetCapturedStdout();
    long long decimal = -1;
    unsigned long hex = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "Total memory used = %lld(0x%lx) bytes\n", &decimal, &hex), 2) << text;
    EXPECT_EQ(static_cast<unsigned long>(decimal), hex) << text;
    return decimal;
  };
  const long long before = totalPrinted();
  void* block = Alloc(200);
  std::vector<void*> cells;
  for (int i = 0; i < 10; ++i) cells.push_back(Alloc(16));
  // The ten 16-byte cells add nothing to the total; only the 200 bytes of the header block do.
  EXPECT_EQ(totalPrinted(), before + 200);
  MemoryManager::Release(block);
  for (void* p : cells) MemoryManager::Release(p);
}

TEST(MemoryManager, TickCountsFrames) {
  const uint32_t before = MemoryManager::FrameCount();
  MemoryManager::Tick();
  MemoryManager::Tick();
  EXPECT_EQ(MemoryManager::FrameCount(), before + 2);
}

using MemoryManagerDeathTest = testing::Test;

TEST_F(MemoryManagerDeathTest, ReallocatingAForeignBlockStopsTheProcess) {
  int onStack = 0;
  // A death test matches its pattern against standard error only, so the child redirects its
  // standard output there before making the call.
  EXPECT_DEATH(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);  // the runner log prints on standard output
        MemoryManager::Reallocate(&onStack, 64, __FILE__, __LINE__);
      },
      "Why are we reallocing a block that we didn't alloc\\?!");
}

#if TEST_ASAN
// The request gets a 64-byte cell, and offset 40 lies inside the 48 bytes asked for, so only the
// release makes the write wrong. volatile keeps the compiler from dropping a store nobody reads.
TEST_F(MemoryManagerDeathTest, TouchingAFreedCellIsCaught) {
  EXPECT_DEATH(
      {
        auto* p = static_cast<volatile char*>(Alloc(48));
        MemoryManager::Release(const_cast<char*>(p));
        p[40] = 1;
      },
      "use-after-poison");
}

TEST_F(MemoryManagerDeathTest, ReleasingACellTwiceIsCaught) {
  EXPECT_DEATH(
      {
        void* p = Alloc(8);
        MemoryManager::Release(p);
        MemoryManager::Release(p);
      },
      "8-byte pool cell released twice");
}
#endif

// Runs fn in a child whose standard output is captured; returns the exit status and the text.
template <typename Fn>
std::pair<int, std::string> RunInChild(Fn fn) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {-1, ""};
  // Text still buffered at the fork would be copied into the child and flushed into the pipe at
  // its exit, spoiling exact comparisons.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    fn();
    // Reached only when fn returns instead of exiting; 99 differs from the 255 the tests expect,
    // and _exit skips the exit handlers inherited from the test program.
    _exit(99);
  }
  // While the parent holds the write end open, the read loop below would never see the end of the
  // stream.
  close(pipeFds[1]);
  std::string text;
  char buffer[256];
  // Drains the pipe before waiting, so a child with much output can't block on a full pipe.
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST(OutOfMemory, HeadlessRunPrintsTheSizeAndExitsWithMinusOne) {
  const auto [status, text] = RunInChild([] {
    Console_SetHeadless(true);
    // Needs more than 32 bits, so a size narrowed on its way to the message would print another
    // number.
    OutOfMemoryHandler(123456789012LL);
  });
  EXPECT_EQ(status, 255);  // exit(-1)
  EXPECT_EQ(text, "Out of Memory allocating 123456789012 bytes\n");
}

TEST_F(MemoryManagerDeathTest, WindowedRunAsksForTheMessageBoxFirst) {
  // Set outside the death statement, so the mode also stays changed in the test process.
  Console_SetHeadless(false);
  EXPECT_EXIT(OutOfMemoryHandler(64), testing::ExitedWithCode(255), "MESSAGEBOX: .*Out of Memory!");
}

TEST(OutOfMemory, InstallNewHandlerRoutesTheCppHeapToTheHandler) {
  InstallNewHandler();
  const std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  // Calls the handler directly, with no need to exhaust memory. A new-handler receives no size, so
  // only the start of the message is compared.
  const auto [status, text] = RunInChild([handler] {
    Console_SetHeadless(true);
    handler();
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(text.rfind("Out of Memory allocating ", 0), 0u) << text;
}

}  // namespace
