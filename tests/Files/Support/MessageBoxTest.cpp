// Message boxes go to the chosen window back end; without one, or in a headless run, nothing is
// shown and the caller hears so.
#include "Files/Support/MessageBox.h"

#include <gtest/gtest.h>

#include <memory>

#include "Files/Code/Console.h"
#include "host/window/null/NullWindow.h"

namespace {

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { m_wasHeadless = Console_IsHeadless(); }
  void TearDown() override {
    HostWindow_Stop();
    Console_SetHeadless(m_wasHeadless);
  }
  // A null window back end as the run's choice.
  CNullWindow* UseNullWindow() {
    auto window = std::make_unique<CNullWindow>();
    CNullWindow* const raw = window.get();
    HostWindow_UseBackend(std::move(window));
    return raw;
  }

  bool m_wasHeadless = false;
};

TEST_F(MessageBoxTest, TheChosenBackEndShowsTheBox) {
  Console_SetHeadless(false);
  CNullWindow* const window = UseNullWindow();
  EXPECT_TRUE(MessageBox_Show("Error", "Unable to find game!!: x.win", MessageBoxStyle::Plain));
  EXPECT_EQ(window->LastMessageBox(), "Error: Unable to find game!!: x.win");
  EXPECT_TRUE(MessageBox_Show(nullptr, nullptr, MessageBoxStyle::Topmost));
  EXPECT_EQ(window->LastMessageBox(), ": ");
}

TEST_F(MessageBoxTest, NoBoxWithoutABackEndOrInAHeadlessRun) {
  Console_SetHeadless(false);
  HostWindow_Stop();
  EXPECT_FALSE(MessageBox_Show("Error", "no back end", MessageBoxStyle::Plain));

  CNullWindow* const window = UseNullWindow();
  Console_SetHeadless(true);
  EXPECT_FALSE(MessageBox_Show("Error", "headless", MessageBoxStyle::Topmost));
  EXPECT_EQ(window->LastMessageBox(), "");
}

}  // namespace
