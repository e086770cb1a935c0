// The error dialog of error reports is the host's dialog window: Copy, Abort and Ignore answer
// it for real on SDL's offscreen driver; the back end a run chooses there asks nobody and answers
// at once as cancelled.
#include "Files/Support/ErrorDialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Support/DialogPusher.h"
#include "host/dialog/Dialog.h"
#include "host/dialog/sdl/SdlDialog.h"
#include "host/window/Window.h"
#include "host/window/sdl/SdlWindow.h"
#include "tools/RunSupport/ScopedEnv.h"

namespace {

using dialog_test::ClickErrorCopy;
using dialog_test::DialogPusher;
using dialog_test::Key;

class ErrorDialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    HostDialog_Stop();
    HostWindow_Stop();
  }
  const ScopedEnv m_driver{"SDL_VIDEODRIVER", "offscreen"};
  const ScopedEnv m_choice{"QUORVEL_DIALOG", nullptr};
};

constexpr const char* kReport = "\r\n___\r\nERROR in\r\naction number 1";

TEST_F(ErrorDialogTest, TheDialogWindowAnswersAbortIgnoreAndCopiesTheReport) {
  std::unique_ptr<IDialogBackend> dialogs = SdlDialog_MakeBackend(SdlDialogDrivers::Any);
  ASSERT_TRUE(dialogs->Start()) << SDL_GetError();
  HostDialog_UseBackend(std::move(dialogs));
  {
    const DialogPusher pusher({ClickErrorCopy(4), Key(SDLK_RETURN)});
    EXPECT_EQ(ErrorDialogChoice::Abort, ErrorDialog_Run(kReport, true));
  }
  std::string copied;
  EXPECT_TRUE(HostWindow_GetClipboardText(&copied));
  EXPECT_EQ(kReport, copied);
  {
    const DialogPusher pusher({Key(SDLK_ESCAPE)});
    EXPECT_EQ(ErrorDialogChoice::Ignore, ErrorDialog_Run(kReport, true));
  }
  {
    // Without Ignore, Escape does nothing; only Abort ends it.
    const DialogPusher pusher({Key(SDLK_ESCAPE), Key(SDLK_RETURN)});
    EXPECT_EQ(ErrorDialogChoice::Abort, ErrorDialog_Run(kReport, false));
  }
}

TEST_F(ErrorDialogTest, UnderTheOffscreenDriverNobodyIsAskedAndTheGameGoesOnWhenItMay) {
  std::unique_ptr<IWindowBackend> window = SdlWindow_MakeBackend();
  ASSERT_TRUE(window->Start()) << SDL_GetError();
  HostWindow_UseBackend(std::move(window));
  HostDialog_Stop();
  EXPECT_EQ(ErrorDialogChoice::Ignore, ErrorDialog_Run(kReport, true));
  EXPECT_EQ(ErrorDialogChoice::Abort, ErrorDialog_Run(kReport, false));
  EXPECT_STREQ("null", HostDialog_Get().Name());
}

}  // namespace
