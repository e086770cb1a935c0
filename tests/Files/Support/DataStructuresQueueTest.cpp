// Stacks, queues and priority queues: order, growth, the queue's compaction, copies of full
// storage and first-wins among equal priorities.
#include <gtest/gtest.h>

#include <string>

#include "Support/DataStructuresTestSupport.h"

using namespace ds_test;

namespace {

// The tests fill local containers with small reals or short strings, take values out or copy them,
// and check both the returned value and the cells, indexes or text left behind. Those locals are
// destroyed when the test body ends, so TearDown runs after their destructors. Results of Pop and
// Dequeue are pointers read after the container has already changed, which makes their lifetime
// part of what is checked. An empty container answers null from its pointer-returning calls.
class DataStructuresQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { StartClean(); }
  void TearDown() override { ReleaseAllContainers(); }
  ConsoleRecorder console;
};

// Cells below HeadIndex have been dequeued but still occupy storage, so the description has to
// start at the head.
std::string Live(const CDS_Queue& queue) { return DescribeCells(queue.Cells() + queue.HeadIndex(), queue.Size()); }

TEST_F(DataStructuresQueueTest, StackPopsTheTopAndKeepsItUntilTheNextPush) {
  CDS_Stack stack;
  for (int i = 1; i <= 3; ++i) stack.Push(Real(i));
  const ScriptValue* const popped = stack.Pop();
  ASSERT_NE(popped, nullptr);
  EXPECT_EQ(Describe(*popped), "real 3");
  EXPECT_EQ(Describe(*stack.Top()), "real 2");
  // The popped 3 is still readable through its pointer, yet the count word is 2 and only the reals
  // 1 and 2 follow it.
  EXPECT_EQ(stack.WriteToString(),
            "66000000"
            "02000000"
            "00000000"
            "000000000000F03F"
            "00000000"
            "0000000000000040");
  stack.Push(*Held("four"));
  EXPECT_EQ(Describe(*stack.Top()), "string \"four\"");
  EXPECT_EQ(stack.Capacity(), 16);
  stack.Clear();
  EXPECT_EQ(stack.Pop(), nullptr);
  EXPECT_EQ(stack.Top(), nullptr);
}

// The 17th dequeue of 20 finds the head (17) above 16 and above 20 / 2: the three left move to
// the front, and the dequeued value is still the 17th enqueued.
TEST_F(DataStructuresQueueTest, DequeueCompactsOncePastSixteenAndHalfTheTail) {
  CDS_Queue queue;
  for (int i = 1; i <= 20; ++i) queue.Enqueue(Real(i));
  const struct {
    int dequeues;
    int head;
    int tail;
  } steps[] = {{16, 16, 20}, {1, 0, 3}};
  const ScriptValue* last = nullptr;
  int taken = 0;
  // Sixteen dequeues leave the head at 16, which is not above 16, so nothing moves yet. The next
  // one makes it 17, and cells 17 to 19 move to 0 to 2.
  for (const auto& step : steps) {
    for (int i = 0; i < step.dequeues; ++i) {
      last = queue.Dequeue();
      ++taken;
    }
    EXPECT_EQ(queue.HeadIndex(), step.head) << "after " << taken;
    EXPECT_EQ(queue.TailIndex(), step.tail) << "after " << taken;
  }
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Describe(*last), "real 17");
  EXPECT_EQ(Live(queue), "[real 18, real 19, real 20]");
  EXPECT_EQ(Describe(*queue.Head()), "real 18");
  EXPECT_EQ(Describe(*queue.Tail()), "real 20");
  // A small queue never compacts: its dead front stays below 17 cells.
  CDS_Queue small;
  // Head 9 is above half the tail (10 / 2), so the limit of sixteen alone holds compaction back
  // here.
  for (int i = 0; i < 10; ++i) small.Enqueue(Real(i));
  for (int i = 0; i < 9; ++i) small.Dequeue();
  EXPECT_EQ(small.HeadIndex(), 9);
}

TEST_F(DataStructuresQueueTest, CopyOfAFullQueueKeepsTheLastCell) {
  CDS_Queue source;
  // Sixteen values fill the storage exactly: tail equals capacity and the last value sits in cell
  // 15, which a copy short by one would lose.
  for (int i = 1; i <= 16; ++i) source.Enqueue(Real(i));
  ASSERT_EQ(source.Capacity(), 16);
  CDS_Queue copy;
  copy.Enqueue(*Held("old"));
  copy.Copy(&source);
  EXPECT_EQ(copy.Size(), 16);
  EXPECT_EQ(Describe(*copy.Tail()), "real 16");
  copy.Copy(&copy);
  EXPECT_EQ(copy.Size(), 16);
  copy.Copy(nullptr);
  EXPECT_TRUE(copy.Empty());
  EXPECT_EQ(copy.Dequeue(), nullptr);
}

TEST_F(DataStructuresQueueTest, PriorityFirstOfEqualPrioritiesWins) {
  Held a("a");
  Held b("b");
  Held c("c");
  CDS_Priority queue;
  queue.Add(*a, Real(5));
  queue.Add(*b, Real(1));
  queue.Add(*c, Real(1));
  // b at index 1 and c at index 2 tie at priority 1, and the lower index is taken.
  EXPECT_EQ(Describe(*queue.FindMin()), "string \"b\"");
  EXPECT_EQ(Describe(*queue.FindMax()), "string \"a\"");
  Held out;
  queue.DeleteMin(out.get());
  EXPECT_EQ(Describe(*out), "string \"b\"");
  // c, the last entry, filled b's place at index 1 and is now the minimum.
  EXPECT_EQ(Describe(queue.Values()[1]), "string \"c\"");
  EXPECT_EQ(Describe(*queue.FindMin()), "string \"c\"");
  queue.DeleteMax(out.get());
  EXPECT_EQ(Describe(*out), "string \"a\"");
  queue.DeleteMin(out.get());
  EXPECT_TRUE(queue.Empty());
  queue.DeleteMin(out.get());
  EXPECT_EQ(Describe(*out), "real 0");  // empty: the real 0
  EXPECT_EQ(queue.FindMin(), nullptr);
}

TEST_F(DataStructuresQueueTest, PriorityValueOperationsActOnTheFirstMatch) {
  CDS_Priority queue;
  const double values[] = {7, 8, 7, 9};
  // Each priority equals its entry's index, so a priority read later tells which entry it came
  // from.
  for (int i = 0; i < 4; ++i) queue.Add(Real(values[i]), Real(i));
  EXPECT_EQ(Describe(*queue.FindPriority(Real(7))), "real 0");
  queue.ChangePriority(Real(7), Real(-1));
  EXPECT_EQ(Describe(*queue.FindMin()), "real 7");
  EXPECT_EQ(Describe(queue.Priorities()[2]), "real 2");  // the second 7 kept its priority
  queue.DeleteValue(Real(7));
  // Entry 0 is removed and the last entry, 9 at priority 3, takes its place. Both arrays must move
  // together, or values would pair with the wrong priorities.
  EXPECT_EQ(DescribeCells(queue.Values(), queue.Size()), "[real 9, real 8, real 7]");
  EXPECT_EQ(DescribeCells(queue.Priorities(), queue.Size()), "[real 3, real 1, real 2]");
  EXPECT_EQ(queue.FindPriority(Real(10)), nullptr);
  // For a value that is not present neither call changes the size.
  queue.ChangePriority(Real(10), Real(0));
  queue.DeleteValue(Real(10));
  EXPECT_EQ(queue.Size(), 3);

  CDS_Priority copy;
  copy.Copy(&queue);
  EXPECT_EQ(copy.WriteToString(), queue.WriteToString());
  for (int i = 0; i < 40; ++i) copy.Add(Real(i), Real(i));  // growth past the copied storage
  EXPECT_EQ(copy.Size(), 43);
}

}  // namespace
