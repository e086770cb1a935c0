// The start-up list: slots run in their fixed order whatever the order they were filled in,
// and are torn down in reverse. Modules fill their own slots as they are built, so the tests
// use whichever slots are still empty.
#include "Files/Code/StartupList.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

// Checks that start-up callbacks run in slot order, are torn down in reverse, and can be
// registered or removed only while the list is not started. The callbacks append to this shared
// trace, which the tests compare as text. The fixture collects the empty slots before a test and
// empties them again afterwards, because the list is global.
std::string g_trace;

// Scans the slots in ascending order, so a lower index in the result also means an earlier start.
std::vector<StartupSlot> EmptySlots() {
  std::vector<StartupSlot> slots;
  for (int i = 0; i < static_cast<int>(StartupSlot::Count); ++i) {
    if (!Startup_IsFilled(static_cast<StartupSlot>(i))) slots.push_back(static_cast<StartupSlot>(i));
  }
  return slots;
}

class StartupListTest : public testing::Test {
 protected:
  void SetUp() override {
    g_trace.clear();
    m_empty = EmptySlots();
    ASSERT_GE(m_empty.size(), 3u);
  }
  void TearDown() override {
    // Teardown has to come first: a slot cannot be unregistered while the list is started, and its
    // callback would stay behind for the next test.
    Startup_Teardown();
    for (const StartupSlot slot : m_empty) Startup_Unregister(slot);
  }
  std::vector<StartupSlot> m_empty;
};

TEST_F(StartupListTest, SlotsStartInOrderAndTearDownInReverse) {
  // Filled last slot first on purpose.
  ASSERT_TRUE(Startup_Register(
      m_empty[2], [] { g_trace += "+third "; }, [] { g_trace += "-third "; }));
  ASSERT_TRUE(Startup_Register(
      m_empty[1], [] { g_trace += "+second "; }, nullptr));
  ASSERT_TRUE(Startup_Register(m_empty[0], nullptr, [] { g_trace += "-first "; }));

  // Cleared so that a handler found after the run must have been installed by it.
  std::set_new_handler(nullptr);
  Startup_Run();
  EXPECT_NE(std::get_new_handler(), nullptr) << "the new handler comes first";
  // The first slot has no start callback and the second no teardown, so each is simply passed over
  // in that direction.
  EXPECT_EQ(g_trace, "+second +third ");
  Startup_Run();  // once only
  EXPECT_EQ(g_trace, "+second +third ");
  EXPECT_TRUE(Startup_HasRun());

  g_trace.clear();
  Startup_Teardown();
  EXPECT_EQ(g_trace, "-third -first ");
  Startup_Teardown();  // once only
  EXPECT_EQ(g_trace, "-third -first ");
  EXPECT_FALSE(Startup_HasRun());
}

TEST_F(StartupListTest, ASlotIsFilledOnceAndNotAfterTheListRan) {
  const auto nothing = [] {};
  const StartupSlot slot = m_empty[0];
  EXPECT_TRUE(Startup_IsFilled(StartupSlot::NewHandler));
  EXPECT_FALSE(Startup_Register(StartupSlot::NewHandler, nothing, nullptr)) << "the engine's own";
  EXPECT_FALSE(Startup_Register(slot, nullptr, nullptr)) << "an empty entry";
  EXPECT_TRUE(Startup_Register(slot, nothing, nullptr));
  EXPECT_TRUE(Startup_IsFilled(slot));
  EXPECT_FALSE(Startup_Register(slot, nothing, nullptr));
  EXPECT_FALSE(Startup_Register(StartupSlot::Count, nothing, nullptr));
  Startup_Run();
  // This slot is still empty; it is refused only because the list has already run.
  EXPECT_FALSE(Startup_Register(m_empty[1], nothing, nullptr));
  EXPECT_FALSE(Startup_Unregister(slot)) << "while started";
  Startup_Teardown();
  EXPECT_TRUE(Startup_Unregister(slot));
  EXPECT_FALSE(Startup_IsFilled(slot));
  EXPECT_FALSE(Startup_Unregister(StartupSlot::NewHandler)) << "the engine's own";
}

TEST(StartupList, SlotNames) {
  EXPECT_STREQ(Startup_SlotName(StartupSlot::NewHandler), "new handler");
  EXPECT_STREQ(Startup_SlotName(StartupSlot::RandomSeed), "random seed");
  EXPECT_STREQ(Startup_SlotName(StartupSlot::PhysicsTable2), "physics table 2");
  // Count is no slot, so it gets a placeholder name.
  EXPECT_STREQ(Startup_SlotName(StartupSlot::Count), "?");
}

}  // namespace
