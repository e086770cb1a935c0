// Message boxes are message dialogs of the chosen dialog back end, so the one switch that
// chooses it (QUORVEL_DIALOG) chooses for them too; the null back end, and a headless run, show
// nothing and the caller hears so.
#include "Files/Support/MessageBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Files/Code/Console.h"
#include "host/dialog/Dialog.h"
#include "host/dialog/null/NullDialog.h"

namespace {

// A dialog back end that records the dialogs it is asked to show and answers them at once.
class RecordingDialogs final : public IDialogBackend {
 public:
  explicit RecordingDialogs(std::string* shown) : m_shown(shown) {}
  const char* Name() const override { return "recording"; }
  bool Start() override { return true; }
  void Stop() override {}
  DialogAnswer RunModal(const DialogRequest& request) override {
    *m_shown += std::to_string(int(request.kind)) + " " + request.caption + ": " + request.prompt + "\n";
    return HostDialog_Cancelled(request);
  }
  void Open(const DialogRequest&) override {}
  bool Poll(DialogAnswer&) override { return true; }
  bool ChooseFile(const FileDialogRequest&, std::string*) override { return false; }

 private:
  std::string* m_shown;
};

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { m_wasHeadless = Console_IsHeadless(); }
  void TearDown() override {
    HostDialog_Stop();
    Console_SetHeadless(m_wasHeadless);
  }

  bool m_wasHeadless = false;
  std::string m_shown;
};

const std::string kMessage = std::to_string(int(DialogKind::Message));

TEST_F(MessageBoxTest, TheChosenDialogBackEndShowsTheBox) {
  Console_SetHeadless(false);
  HostDialog_UseBackend(std::make_unique<RecordingDialogs>(&m_shown));
  EXPECT_TRUE(MessageBox_Show("Error", "Unable to find game!!: x.win", MessageBoxStyle::Plain));
  EXPECT_TRUE(MessageBox_Show(nullptr, nullptr, MessageBoxStyle::Topmost));
  EXPECT_EQ(m_shown, kMessage + " Error: Unable to find game!!: x.win\n" + kMessage + " : \n");
}

TEST_F(MessageBoxTest, NoBoxWhereDialogsAreAnsweredByNobodyOrInAHeadlessRun) {
  Console_SetHeadless(false);
  HostDialog_UseBackend(NullDialog_MakeBackend());
  ASSERT_TRUE(HostDialog_Get().Start());
  EXPECT_FALSE(MessageBox_Show("Error", "null dialogs", MessageBoxStyle::Plain));

  HostDialog_UseBackend(std::make_unique<RecordingDialogs>(&m_shown));
  Console_SetHeadless(true);
  EXPECT_FALSE(MessageBox_Show("Error", "headless", MessageBoxStyle::Topmost));
  EXPECT_EQ(m_shown, "");
}

}  // namespace
