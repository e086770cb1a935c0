// The start-up list: slots run in their fixed order whatever the order they were filled in,
// and are torn down in reverse.
#include "Files/Code/StartupList.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

std::string g_trace;

class StartupListTest : public testing::Test {
 protected:
  void SetUp() override { g_trace.clear(); }
  void TearDown() override {
    Startup_Teardown();
    for (const StartupSlot slot : {StartupSlot::GlobalVariables, StartupSlot::RandomSeed,
                                   StartupSlot::PhysicsTable2, StartupSlot::Surfaces}) {
      Startup_Unregister(slot);
    }
  }
};

TEST_F(StartupListTest, SlotsStartInOrderAndTearDownInReverse) {
  // Filled out of order on purpose.
  ASSERT_TRUE(Startup_Register(StartupSlot::PhysicsTable2, [] { g_trace += "+physics "; },
                               [] { g_trace += "-physics "; }));
  ASSERT_TRUE(Startup_Register(StartupSlot::RandomSeed, [] { g_trace += "+random "; }, nullptr));
  ASSERT_TRUE(Startup_Register(StartupSlot::GlobalVariables, nullptr, [] { g_trace += "-globals "; }));

  std::set_new_handler(nullptr);
  Startup_Run();
  EXPECT_NE(std::get_new_handler(), nullptr) << "the new handler comes first";
  EXPECT_EQ(g_trace, "+random +physics ");
  Startup_Run();  // once only
  EXPECT_EQ(g_trace, "+random +physics ");
  EXPECT_TRUE(Startup_HasRun());

  g_trace.clear();
  Startup_Teardown();
  EXPECT_EQ(g_trace, "-physics -globals ");
  Startup_Teardown();  // once only
  EXPECT_EQ(g_trace, "-physics -globals ");
  EXPECT_FALSE(Startup_HasRun());
}

TEST_F(StartupListTest, ASlotIsFilledOnceAndNotAfterTheListRan) {
  const auto nothing = [] {};
  EXPECT_FALSE(Startup_Register(StartupSlot::NewHandler, nothing, nullptr)) << "the engine's own";
  EXPECT_FALSE(Startup_Register(StartupSlot::Surfaces, nullptr, nullptr)) << "an empty entry";
  EXPECT_TRUE(Startup_Register(StartupSlot::Surfaces, nothing, nullptr));
  EXPECT_FALSE(Startup_Register(StartupSlot::Surfaces, nothing, nullptr));
  EXPECT_FALSE(Startup_Register(StartupSlot::Count, nothing, nullptr));
  Startup_Run();
  EXPECT_FALSE(Startup_Register(StartupSlot::RandomSeed, nothing, nullptr));
  EXPECT_FALSE(Startup_Unregister(StartupSlot::Surfaces)) << "while started";
  Startup_Teardown();
  EXPECT_TRUE(Startup_Unregister(StartupSlot::Surfaces));
  EXPECT_FALSE(Startup_Unregister(StartupSlot::NewHandler)) << "the engine's own";
}

TEST(StartupList, SlotNames) {
  EXPECT_STREQ(Startup_SlotName(StartupSlot::NewHandler), "new handler");
  EXPECT_STREQ(Startup_SlotName(StartupSlot::RandomSeed), "random seed");
  EXPECT_STREQ(Startup_SlotName(StartupSlot::PhysicsTable2), "physics table 2");
  EXPECT_STREQ(Startup_SlotName(StartupSlot::Count), "?");
}

}  // namespace
