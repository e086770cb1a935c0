// The allocation log's file: records compared with bytes laid out by hand from the format
// (tag, little-endian length, payload), never with bytes the log itself produced.
#include "Platform/AllocationLog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/MemoryManager.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Little-endian, one byte at a time, as the file format says.
void Put32(Bytes& b, uint32_t v) {
  // The lowest byte goes first: 511 (0x1FF) becomes FF 01 00 00.
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
  b.push_back((v >> 16) & 0xFF);
  b.push_back((v >> 24) & 0xFF);
}
// Adds neither a length nor a terminating NUL, so callers write the length themselves, just before
// the text.
void PutText(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }
// Records hold only the low 32 bits of an address, so a 64-bit pointer loses its upper half here
// just as it does in the log.
uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The record carries no id. The id follows from its place in the file: the first NAME record is
// name 0, the next is name 1, and allocation records refer to names by these numbers.
void PutName(Bytes& b, const std::string& name) {
  PutText(b, "NAME");
  Put32(b, static_cast<uint32_t>(name.size()));
  PutText(b, name);
}
// nameId is the innermost scope's name, or -1 outside any scope, which is stored as FF FF FF FF.
void PutAlloc(Bytes& b, const void* p, uint32_t size, int32_t nameId) {
  PutText(b, "ALLC");
  // The length counts only the payload, six 32-bit words, and leaves out the tag and the length
  // itself.
  Put32(b, 24);
  Put32(b, 0);
  Put32(b, Low32(p));
  Put32(b, size);
  Put32(b, 0);
  Put32(b, static_cast<uint32_t>(nameId));
  Put32(b, 0);  // no interpreter frames
}
// A release has neither size nor name, so a reader can match it with its allocation only by the
// address.
void PutFree(Bytes& b, const void* p) {
  PutText(b, "FREE");
  Put32(b, 8);
  Put32(b, 0);
  Put32(b, Low32(p));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test runs with the log already on. The process id in the path keeps test processes that run
// side by side from writing to one file.
class AllocationLogTest : public testing::Test {
 protected:
  void SetUp() override {
    m_path = testing::TempDir() + "memlog_" + std::to_string(getpid()) + ".bin";
    ASSERT_TRUE(AllocationLog_Start(m_path.c_str()));
  }
  // A test that called Written() has stopped the log already, so a second stop has to do nothing.
  // The stop comes before the removal so that the log is done with the file.
  void TearDown() override {
    AllocationLog_Stop();
    std::remove(m_path.c_str());
  }
  // Stopping pushes out the records still in the buffer; without it the file could be empty or
  // lack its end. It also ends logging for the test, so this belongs after the last logged call.
  Bytes Written() {
    AllocationLog_Stop();
    return ReadFile(m_path);
  }
  std::string m_path;
};

// PushScope writes nothing by itself: "Sprites" appears only after the two allocations made before
// it, right in front of the first one that needs it. The second allocation under "WAD file" reuses
// id 0 with no new NAME record.
TEST_F(AllocationLogTest, TheFirstAllocationInAScopeNamesItThenRecordsIt) {
  MemoryManager::PushScope("WAD file");
  void* first = MEM_ALLOC(200);
  void* second = MEM_ALLOC(12);
  MemoryManager::PushScope("Sprites");
  void* third = MEM_ALLOC(40);
  MemoryManager::PopScope();
  MemoryManager::PopScope();
  void* outside = MEM_ALLOC(8);
  MEM_FREE(first);
  MEM_FREE(second);
  MEM_FREE(third);
  MEM_FREE(outside);

  Bytes expected;
  PutName(expected, "WAD file");
  PutAlloc(expected, first, 200, 0);
  PutAlloc(expected, second, 12, 0);
  PutName(expected, "Sprites");
  PutAlloc(expected, third, 40, 1);
  PutAlloc(expected, outside, 8, -1);
  PutFree(expected, first);
  PutFree(expected, second);
  PutFree(expected, third);
  PutFree(expected, outside);
  EXPECT_EQ(Written(), expected);
}

// Reallocating null is logged as a plain allocation. With an old block, the new block's record
// comes before the old one's release, so a reader sees both alive for a moment.
TEST_F(AllocationLogTest, ReallocationLogsTheNewBlockAndTheRelease) {
  void* p = MemoryManager::Reallocate(nullptr, 20, __FILE__, __LINE__);
  void* q = MemoryManager::Reallocate(p, 100, __FILE__, __LINE__);
  MEM_FREE(q);
  Bytes expected;
  PutAlloc(expected, p, 20, -1);
  PutAlloc(expected, q, 100, -1);
  PutFree(expected, p);
  PutFree(expected, q);
  EXPECT_EQ(Written(), expected);
}

// The whole file is compared, so this also shows that it has no header: a log without records is
// zero bytes long.
TEST_F(AllocationLogTest, NothingIsLoggedForZeroBytesOrNull) {
  EXPECT_EQ(MEM_ALLOC(0), nullptr);
  MEM_FREE(nullptr);
  EXPECT_TRUE(Written().empty());
}

// The limit applies to the formatted text, and the stored length is that of the cut text: 700
// characters give a length of 511 and 511 bytes. A length of 700 would make a reader run past the
// record.
TEST_F(AllocationLogTest, EventsAreCutAt511Bytes) {
  MemoryManager::LogEvent("SwitchRoom to %s", "rm_title");
  const std::string longText(700, 'e');
  MemoryManager::LogEvent("%s", longText.c_str());
  Bytes expected;
  PutText(expected, "EVNT");
  Put32(expected, 22);
  PutText(expected, "SwitchRoom to rm_title");
  PutText(expected, "EVNT");
  Put32(expected, 511);
  PutText(expected, longText.substr(0, 511));
  EXPECT_EQ(Written(), expected);
}

TEST_F(AllocationLogTest, NamesGetIdsInOrderOfFirstUse) {
  // Starts at a value that is no id and not the "unknown" result -1, so the check for 0 proves
  // that LogNameAdd wrote it.
  int id = -2;
  EXPECT_EQ(MemoryManager::LogNameId("alpha"), -1);
  EXPECT_TRUE(MemoryManager::LogNameAdd("alpha", &id));
  EXPECT_EQ(id, 0);
  EXPECT_FALSE(MemoryManager::LogNameAdd("alpha", &id));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(MemoryManager::LogName("beta"), 1);
  EXPECT_EQ(MemoryManager::LogNameId("beta"), 1);
  const std::string copy = "alpha";  // another pointer to the same text
  // Names are matched by their text. Matching by address would give id 2 here and a third NAME
  // record.
  EXPECT_EQ(MemoryManager::LogName(copy.c_str()), 0);
  Bytes expected;
  PutName(expected, "alpha");
  PutName(expected, "beta");
  EXPECT_EQ(Written(), expected);
}

// Of the 33 scopes only scope0 to scope30 keep their names, but the depth still counts all 33.
// Three pops therefore leave 30 scopes with scope29 innermost; if the two unnamed ones were not
// counted, the pops would lead to scope27.
TEST_F(AllocationLogTest, ScopesDeeperThan31KeepTheInnermostKeptName) {
  std::vector<std::string> texts;
  for (int i = 0; i < 33; ++i) texts.push_back("scope" + std::to_string(i));
  for (const std::string& t : texts) MemoryManager::PushScope(t.c_str());
  void* p = MEM_ALLOC(16);
  for (size_t i = 0; i < 3; ++i) MemoryManager::PopScope();  // 30 left
  void* q = MEM_ALLOC(16);
  for (size_t i = 0; i < 30; ++i) MemoryManager::PopScope();
  MemoryManager::PopScope();  // one too many does nothing
  MEM_FREE(p);
  MEM_FREE(q);
  Bytes expected;
  PutName(expected, "scope30");
  PutAlloc(expected, p, 16, 0);
  PutName(expected, "scope29");
  PutAlloc(expected, q, 16, 1);
  PutFree(expected, p);
  PutFree(expected, q);
  EXPECT_EQ(Written(), expected);
}

TEST_F(AllocationLogTest, AFullBufferGoesToTheFileAndNothingIsLost) {
  // 2,100 events of 519 bytes each pass the 1 MiB buffer once.
  const std::string text(511, 'z');
  // 2,100 * 519 = 1,089,900 bytes, which is 41,324 more than 1,048,576, so a part is still in the
  // buffer after the last event.
  constexpr int kEvents = 2100;
  for (int i = 0; i < kEvents; ++i) MemoryManager::LogEvent("%s", text.c_str());
  // Reads the file while the log is still running, to see what the full buffer alone has sent
  // there.
  const size_t onDiskBeforeFlush = ReadFile(m_path).size();
  EXPECT_GT(onDiskBeforeFlush, 0u);
  EXPECT_LT(onDiskBeforeFlush, 1048576u);
  EXPECT_EQ(Written().size(), static_cast<size_t>(kEvents) * 519);
}

TEST(AllocationLogArguments, TheFileIsTheArgumentAfterMemlogUpToItsFirstBlank) {
  // Lengths are given because a string built from a bare literal would end at its first NUL. The
  // first case includes the literal's closing NUL and the second does not, so the last argument
  // may end either way.
  const struct {
    std::string args;  // NUL-separated
    const char* file;  // null: none
  } cases[] = {
      {std::string("game\0-memlog\0out.bin\0-headless", 31), "out.bin"},
      {std::string("game\0-memlog\0my log.bin", 23), "my"},
      {std::string("game\0-memlog", 12), nullptr},
      {std::string("game\0-memlogx\0out.bin", 21), nullptr},
      {std::string("game\0-memlog\0\0", 14), nullptr},
  };
  for (const auto& c : cases) {
    char out[64] = "unchanged";
    const bool found = AllocationLog_FileFromArguments(c.args.data(), c.args.size(), out, sizeof out);
    EXPECT_EQ(found, c.file != nullptr) << c.args;
    if (c.file) {
      EXPECT_STREQ(out, c.file);
    }
  }
  // The output buffer has room for 4,000 characters, so the cut at 2,048 is the function's own
  // limit.
  const std::string longName(3000, 'n');
  const std::string args = std::string("-memlog") + '\0' + longName;
  std::vector<char> out(4000);
  ASSERT_TRUE(AllocationLog_FileFromArguments(args.data(), args.size(), out.data(), out.size()));
  EXPECT_EQ(std::string(out.data()).size(), 2048u);
}

// Run only as the child of the next test, with "-memlog <file>" among its own arguments.
TEST(AllocationLogCommandLine, DISABLED_ChildLogsOneAllocation) {
  // Takes no path: the log has to find "-memlog" in the arguments this process was started with.
  ASSERT_TRUE(AllocationLog_StartFromCommandLine());
  MemoryManager::PushScope("child");
  void* p = MEM_ALLOC(300);
  MemoryManager::PopScope();
  // The parent cannot predict the block's address in another process, so it is passed back as
  // printed text.
  std::printf("address %u\n", Low32(p));
  MEM_FREE(p);
}

TEST(AllocationLogCommandLine, MemlogInTheProgramsArgumentsTurnsTheLogOn) {
  const std::string path = testing::TempDir() + "memlog_child_" + std::to_string(getpid()) + ".bin";
  const std::string output = path + ".out";
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    std::freopen(output.c_str(), "w", stdout);
    // Starts this same test program afresh, since the log reads a process's real arguments. The
    // redirected stdout stays in place across the exec.
    execl("/proc/self/exe", "test", "--gtest_also_run_disabled_tests",
          "--gtest_filter=AllocationLogCommandLine.DISABLED_ChildLogsOneAllocation", "-memlog", path.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if the exec fails. It skips the exit handlers copied from the parent, and the
    // nonzero status fails the check below.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream printed(output);
  std::string line;
  uint32_t address = 0;
  // The test framework prints lines of its own around the address, so they are skipped until one
  // matches.
  while (std::getline(printed, line)) {
    if (std::sscanf(line.c_str(), "address %u", &address) == 1) break;
  }
  Bytes expected;
  PutName(expected, "child");
  // Written out by hand because PutAlloc takes a pointer and only the low 32 bits are known here.
  // The name id is 0, as "child" is the first name in that process.
  PutText(expected, "ALLC");
  Put32(expected, 24);
  Put32(expected, 0);
  Put32(expected, address);
  Put32(expected, 300);
  Put32(expected, 0);
  Put32(expected, 0);
  Put32(expected, 0);
  PutText(expected, "FREE");
  Put32(expected, 8);
  Put32(expected, 0);
  Put32(expected, address);
  // The log writes what its buffer holds when the process ends.
  EXPECT_EQ(ReadFile(path), expected);
  std::remove(path.c_str());
  std::remove(output.c_str());
}

}  // namespace
