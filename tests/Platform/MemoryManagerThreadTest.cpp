// The allocator from several threads: cells taken on one thread and released on another, and
// the allocation log's records from a worker thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/AllocationLog.h"
#include "Platform/MemoryManager.h"

namespace {

TEST(MemoryManagerThreads, CellsMayBeReleasedByAnotherThread) {
  constexpr int kThreads = 4;
  constexpr int kBlocksPerThread = 4000;
  // Sized before the threads start: each one appends to its own inner vector, so no lock is
  // needed.
  std::vector<std::vector<unsigned char*>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &made] {
      for (int i = 0; i < kBlocksPerThread; ++i) {
        // Sizes run from 1 to 300: thread 0 takes 1, 38, 75 and so on. 37 shares no factor with
        // 300, so 300 successive blocks cover every size.
        const int64_t size = 1 + (i * 37 + t) % 300;  // pools and header blocks mixed
        auto* p = static_cast<unsigned char*>(MEM_ALLOC(size));
        std::memset(p, t + 1, size);
        // Replaces the first fill byte with the size's low byte, 44 for 300; the check below
        // therefore starts its fill comparison at byte 1.
        p[0] = static_cast<unsigned char>(size & 0xFF);
        made[t].push_back(p);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  threads.clear();
  // Each thread checks and releases the blocks of its neighbour.
  std::vector<int> bad(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &made, &bad] {
      const int owner = (t + 1) % kThreads;
      for (int i = 0; i < kBlocksPerThread; ++i) {
        unsigned char* p = made[owner][i];
        // Must repeat the formula of the allocating loop, with the owner's number in place of t.
        const int64_t size = 1 + (i * 37 + owner) % 300;
        if (p[0] != static_cast<unsigned char>(size & 0xFF)) ++bad[t];
        for (int64_t b = 1; b < size; ++b) {
          if (p[b] != owner + 1) {
            ++bad[t];
            break;
          }
        }
        MEM_FREE(p);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
}

TEST(MemoryManagerThreads, AWorkerAllocationCarriesNoScopeAndNoFrames) {
  const std::string path = testing::TempDir() + "memlog_worker_" + std::to_string(getpid()) + ".bin";
  ASSERT_TRUE(AllocationLog_Start(path.c_str()));
  // The scope is open on the main thread while the worker allocates, yet the record must not name
  // it.
  MemoryManager::PushScope("main only");
  void* p = nullptr;
  std::thread worker([&p] { p = MEM_ALLOC(300); });
  worker.join();
  MemoryManager::PopScope();
  // Stopping before the release keeps the file to the single allocation record.
  AllocationLog_Stop();
  MemoryManager::Release(p);

  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::remove(path.c_str());
  const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
  // The length of 24 counts the six 32-bit little-endian words after it. The address keeps only
  // its low 32 bits, and 0x2C, 0x01 is 0x012C, or 300.
  const std::vector<unsigned char> expected = {
      'A',
      'L',
      'L',
      'C',
      24,
      0,
      0,
      0,  //
      0,
      0,
      0,
      0,  //
      static_cast<unsigned char>(address),
      static_cast<unsigned char>(address >> 8),
      static_cast<unsigned char>(address >> 16),
      static_cast<unsigned char>(address >> 24),
      0x2C,
      0x01,
      0,
      0,  // 300
      0,
      0,
      0,
      0,  //
      0xFF,
      0xFF,
      0xFF,
      0xFF,  // no name
      0,
      0,
      0,
      0,  // no frames
  };
  EXPECT_EQ(bytes, expected);
}

}  // namespace
