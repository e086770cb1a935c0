// Runtime services of compiled code: with-statement iteration over the selectors that need no
// room, string concatenation, the in-memory error console and the error report's logging.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Code/ErrStreamConsole.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Locals.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/StrConcat.h"
#include "Files/Code/Trace.h"
#include "Files/Object/WithIterator.h"
#include "Files/Runner/Error.h"
#include "Platform/MemoryManager.h"

namespace {

// These addresses belong to no real object. The tests only compare them, so they suit only
// selectors that are handled without reading through self or other.
auto* const kSelf = reinterpret_cast<CInstance*>(0x1000);
auto* const kOther = reinterpret_cast<CInstance*>(0x2000);

struct WithRun {
  int count = 0;
  std::vector<std::pair<CInstance*, CInstance*>> bodies;  // self and other of each run
  CInstance* selfAfter = nullptr;
  CInstance* otherAfter = nullptr;
};

// Compiles a with-statement the way compiled code does.
WithRun RunWith(int32_t selector) {
  WithRun run;
  CInstance* self = kSelf;
  CInstance* other = kOther;
  WithIterator it;
  run.count = WithIterator_Begin(&it, &self, &other, selector);
  // Begin has already set self to the first instance, so the body runs before the first Next. A
  // count of 0 or -1 has to skip the loop, since do-while would run one body regardless.
  if (run.count > 0) {
    do {
      run.bodies.emplace_back(self, other);
    } while (WithIterator_Next(&it, &self));
  }
  // End is called after the empty results too, and the caller's self and other are expected back
  // for every selector in the table.
  WithIterator_End(&it, &self, &other);
  run.selfAfter = self;
  run.otherAfter = other;
  return run;
}

TEST(WithIteratorTest, SelectorsWithoutTheWorld) {
  struct Case {
    int32_t selector;
    int count;
    std::vector<std::pair<CInstance*, CInstance*>> bodies;
  };
  // Inside a body, other is the caller's self: kSelectSelf therefore gives kSelf twice, and
  // kSelectOther gives kOther with kSelf. Counts of -1 and 0 both run no body, but the table keeps
  // the two results apart.
  const Case cases[] = {
      {kSelectSelf, 1, {{kSelf, kSelf}}},
      {kSelectBuiltin, 1, {{kSelf, kSelf}}},
      {kSelectOther, 1, {{kOther, kSelf}}},
      {kSelectNoone, -1, {}},
      {kSelectGlobal, -1, {}},
      {kSelectLocal, -1, {}},
      {-8, 0, {}},
      {-100, 0, {}},
      {kSelectAll, 0, {}},            // no room yet: no instances
      {7, 0, {}},                     // no object table yet
      {kFirstInstanceId + 5, 0, {}},  // no instance-id table yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("selector " + std::to_string(c.selector));
    const WithRun run = RunWith(c.selector);
    EXPECT_EQ(run.count, c.count);
    EXPECT_EQ(run.bodies, c.bodies);
    EXPECT_EQ(run.selfAfter, kSelf);
    EXPECT_EQ(run.otherAfter, kOther);
  }
}

TEST(WithIteratorTest, NextAfterTheEndStaysAtTheEnd) {
  CInstance* self = kSelf;
  CInstance* other = kOther;
  WithIterator it;
  ASSERT_EQ(WithIterator_Begin(&it, &self, &other, kSelectSelf), 1);
  EXPECT_FALSE(WithIterator_Next(&it, &self));
  // kSelectSelf has a single body, so the first Next has already reached the end; asking again
  // must not restart the iteration.
  EXPECT_FALSE(WithIterator_Next(&it, &self));
  WithIterator_End(&it, &self, &other);
}

TEST(StrConcatTest, NullsAndJoins) {
  EXPECT_EQ(VM_StrConcat(nullptr, nullptr), nullptr);
  const char text[] = "abc";
  char* const copyA = VM_StrConcat(nullptr, text);
  ASSERT_NE(copyA, nullptr);
  // A null operand still yields a new block, so each non-null result can go to MEM_FREE below
  // without touching text.
  EXPECT_NE(copyA, text);
  EXPECT_STREQ(copyA, "abc");
  char* const copyB = VM_StrConcat(text, nullptr);
  EXPECT_STREQ(copyB, "abc");
  char* const joined = VM_StrConcat("left ", "right");
  EXPECT_STREQ(joined, "left right");
  char* const empty = VM_StrConcat("", "");
  EXPECT_STREQ(empty, "");
  for (char* p : {copyA, copyB, joined, empty}) MEM_FREE(p);
}

TEST(LocalsTest, UnsetSlotsInAnArrayAndNoEnclosingScope) {
  QXObjectBase* const locals = VM_NewLocals(3);
  ASSERT_NE(locals, nullptr);
  EXPECT_NE(locals->SlotArray(), nullptr);
  EXPECT_GE(locals->SlotCapacity(), 3);
  EXPECT_EQ(locals->GetSlot(2)->Kind(), VALUE_UNSET);
  EXPECT_EQ(locals->OuterScope(), nullptr);
  EXPECT_GE(locals->RegistryIndex(), 0);
  // Recycle puts the object on the free list, and emptying that list deletes it, so no later test
  // is handed this one.
  QXObjectBase::Recycle(locals);
  QXObjectBase::DeleteFreeList();
}

TEST(ErrStreamConsoleTest, CutsAtTheScratchSizeAndGrows) {
  TErrStreamConsole console;
  EXPECT_EQ(console.Capacity(), 102400);
  EXPECT_STREQ(console.Text(), "");
  const std::string big(20000, 'x');
  console.Output("%s", big.c_str());
  EXPECT_EQ(std::strlen(console.Text()), 16383u);  // the scratch text keeps its NUL

  const std::string line(999, 'y');
  // Each line is 999 characters and a newline, so 100 of them add 100000 to the 16383 already
  // held; 116383 no longer fits in 102400 and forces the growth.
  for (int i = 0; i < 100; ++i) console.Output("%s\n", line.c_str());
  EXPECT_EQ(std::strlen(console.Text()), 16383u + 100u * 1000u);
  EXPECT_GT(console.Capacity(), 102400);
  // Index 16383 is where the NUL of the cut text stood; a 'y' there shows that the next output was
  // joined on without a gap.
  EXPECT_EQ(console.Text()[16383], 'y');
}

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = g_MessageConsole;
    // The global points into this fixture, so TearDown has to put the saved console back before
    // m_console is destroyed.
    g_MessageConsole = &m_console;
    Error_Reset();
  }
  void TearDown() override {
    g_MessageConsole = m_saved;
    Error_Reset();
    Error_SetOccurred(false);
  }
  TErrStreamConsole m_console;
  tagIConsole* m_saved = nullptr;
};

TEST_F(ErrorReportTest, LogsTheReportWithTheChainAndKeepsTheLastError) {
  TraceFrame frame;
  TraceFrame_Push(&frame, "ozl_Script_test");
  frame.line = 9;
  Error_Report("something broke", false);
  // The frame lives on this test's stack, so it has to leave the trace chain before the function
  // returns.
  TraceFrame_Pop(&frame);

  const std::string hashes(92, '#');
  const std::string dashes(92, '-');
  // Outside any event the report names the default event context (create, object -1).
  const std::string report = hashes + "\nERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\n" +
                             "something broke\n" + hashes + "\n" + dashes +
                             "\ncalled from - ozl_Script_test (line 9)\n";
  EXPECT_EQ(std::string(m_console.Text()), "ERROR!!! :: " + report + "\n");
  EXPECT_EQ(std::string(Error_LastText()), report);
  EXPECT_TRUE(Error_Occurred());
  EXPECT_FALSE(Error_AbortUnderWay());
}

TEST_F(ErrorReportTest, AFatalErrorStopsFurtherReports) {
  Error_Report("first", true);
  const std::string afterFirst = m_console.Text();
  EXPECT_NE(afterFirst.find("FATAL ERROR in"), std::string::npos);
  EXPECT_TRUE(Error_AbortUnderWay());
  Error_Report("second", false);
  EXPECT_EQ(std::string(m_console.Text()), afterFirst);
}

}  // namespace
