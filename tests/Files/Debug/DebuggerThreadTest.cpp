// The debugger's poll thread: while a modal dialog holds the main thread, the thread serves the
// debugger's packets; the main thread here only waits for the replies.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Debug/Debugger.h"
#include "Files/Function/Function_Interaction.h"
#include "Support/DebuggerClient.h"
#include "Support/DialogPusher.h"
#include "Support/LogCapture.h"
#include "Support/ValueBuilders.h"
#include "host/dialog/Dialog.h"
#include "host/dialog/sdl/SdlDialog.h"
#include "host/window/null/NullWindow.h"
#include "tools/DataWriter/CodeChunks.h"
#include "tools/RunSupport/ScopedEnv.h"

namespace {

using debugger_client::Client;
using debugger_client::Packet;
using debugger_client::Reader;

// The main window is the null back end's, open, so its raises are counted.
class DebuggerThreadTest : public ::testing::Test {
 protected:
  // The window is opened here, before the tests run, so a raise has an open window to count on.
  // ASSERT_TRUE leaves SetUp at once if opening fails.
  void SetUp() override {
    auto window = std::make_unique<CNullWindow>();
    // Taken before the move, which leaves `window` null. From then on the back end's holder owns
    // the object and m_window only borrows it.
    m_window = window.get();
    HostWindow_UseBackend(std::move(window));
    ASSERT_TRUE(m_window->Open(WindowOpenParams{}));
    Debug_Reset();
  }
  void TearDown() override {
    // The debugger is reset while the window back end is still in place, the reverse of the order
    // in SetUp.
    Debug_Reset();
    HostWindow_Stop();
  }
  CNullWindow* m_window = nullptr;
};

TEST_F(DebuggerThreadTest, PollThreadAnswersWhileTheMainThreadWaits) {
  ConsoleRecorder console;
  ASSERT_EQ(Debug_CreateServer(0, 1), 0);
  Client client;
  // TickDebugger is passed because no poll thread runs yet: this thread has to serve the debugger
  // itself for the connection to be made.
  ASSERT_TRUE(client.Connect(Debug_ServerPort(), TickDebugger));

  Debug_StartPollThread();
  client.Send(Packet(1).U32(31).S32(0));
  // The null callback means nothing ticks the debugger on this thread during the wait, so a reply
  // can only come from the poll thread.
  const std::vector<uint8_t> status = client.ReadReply(nullptr);
  // Asks about two ids under the number 7; the reply repeats 1, 7 and the count 2, then gives each
  // id with a value, 0 for both.
  client.Send(Packet(19).S32(1).U32(7).U32(2).U32(900001).U32(900002));
  const std::vector<uint8_t> batch = client.ReadReply(nullptr);
  // Resume from the thread: the window raise waits for the thread's end.
  client.Send(Packet(4));
  // No reply is read for command 4, so this second status request marks its place: packets on one
  // connection arrive in order, and once 32 is answered the resume has been taken in and the raise
  // count can be checked.
  client.Send(Packet(1).U32(32).S32(0));
  const std::vector<uint8_t> after = client.ReadReply(nullptr);
  EXPECT_EQ(m_window->BringToFrontCount(), 0) << "not raised from the poll thread";
  Debug_StopPollThread();
  EXPECT_EQ(m_window->BringToFrontCount(), 1) << "raised once the thread has ended";

  Reader s{status};
  // Skips the four marker bytes. The words after it are the whole reply's length, the command, one
  // word not checked here, and the echoed number.
  s.at = 4;
  EXPECT_EQ(s.U32(), status.size());
  EXPECT_EQ(s.U32(), 1u);
  s.U32();
  EXPECT_EQ(s.U32(), 31u) << "the echo";
  Reader b{batch};
  b.at = 4;
  EXPECT_EQ(b.U32(), batch.size());
  EXPECT_EQ(b.U32(), 19u);
  EXPECT_EQ(b.U32(), 1u);
  EXPECT_EQ(b.U32(), 7u);
  EXPECT_EQ(b.U32(), 2u);
  EXPECT_EQ(b.U32(), 900001u);
  EXPECT_EQ(b.U32(), 0u);
  EXPECT_EQ(b.U32(), 900002u);
  EXPECT_EQ(b.U32(), 0u);
  // Ten words in all, 40 bytes: marker, length, command, 1, 7, the count and two pairs.
  EXPECT_EQ(b.Left(), 0u);
  // Five words, 20 bytes, is just enough to reach the echo.
  ASSERT_GE(after.size(), 20u);
  EXPECT_FALSE(Debug_IsPaused());

  client.Close();
}

// get_string's own dialog window (SDL offscreen) holds the main thread; the debugger is answered
// from the poll thread meanwhile, and the dialog then ends as usual.
TEST_F(DebuggerThreadTest, AGetStringDialogIsServedFromThePollThread) {
  // Set before Start, since SDL reads the variable when its video part starts. Being declared
  // first, it is also destroyed last.
  const ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  std::unique_ptr<IDialogBackend> dialogs = SdlDialog_MakeBackend(SdlDialogDrivers::Any);
  // Started while this test still holds the pointer, so a failure shows SDL's error; the move
  // below leaves `dialogs` null.
  ASSERT_TRUE(dialogs->Start()) << SDL_GetError();
  HostDialog_UseBackend(std::move(dialogs));
  ASSERT_EQ(Debug_CreateServer(0, 1), 0);
  Client client;
  ASSERT_TRUE(client.Connect(Debug_ServerPort(), TickDebugger));
  ASSERT_TRUE(Debug_IsConnected());

  // A watch that would write a global: on the poll thread it is answered without running.
  const int slot = Code_Variable_Find("wran") - kVariableSlotBase;
  QXObjectBase* const previousGlobal = Variable_GlobalObject();
  const int previousSlots = Variable_GlobalSlotCount();
  // Slot numbers begin at 0, so slot + 1 slots are the fewest that include `slot`.
  QXObjectBase* const global = QXObjectBase::Acquire(slot + 1, VALUE_UNSET, true);
  Variable_SetGlobalObject(global, slot + 1);
  // If this ran, the global would hold 9 and the answer would be 1; the checks at the end tell
  // both apart from a refusal.
  const DataWriter::AssembledCode code =
      DataWriter::Assemble("push.i 9\nconv.i.v\npop.v.v global.wran\npush.i 1\nconv.i.v\nret.v");
  debugger_client::Watch watch;
  watch.id = 3;
  watch.code = code.bytes;
  watch.variables = {{"wran", {code.variables.at(0).at}}};

  // Declared outside the block below, so they outlive the pusher whose callback fills them by
  // reference.
  std::vector<uint8_t> status, batch, watched;
  ScriptValue args[2] = {value_test::String("name?"), value_test::String("")};
  ScriptValue result{};
  {
    // Made before F_GetString, which does not return until the dialog ends. The text and the
    // Return key are pushed only after all three replies are read, so each reply came while the
    // dialog was still open.
    const dialog_test::DialogPusher pusher([&](uint32_t window) {
      client.Send(Packet(1).U32(41).S32(0));
      status = client.ReadReply(nullptr);
      client.Send(Packet(19).S32(1).U32(7).U32(1).U32(900001));
      batch = client.ReadReply(nullptr);
      client.Send(debugger_client::WatchRequest({watch}));
      watched = client.ReadReply(nullptr);
      dialog_test::PushTo(window, dialog_test::Text("ok"));
      dialog_test::PushTo(window, dialog_test::Key(SDLK_RETURN));
    });
    F_GetString(result, nullptr, nullptr, 2, args);
  }
  EXPECT_STREQ(ScriptValue_GetStringText(&result), "ok") << "the dialog ended as usual";
  ScriptValue_FreeToUndefined(&result);
  for (ScriptValue& arg : args) ScriptValue_FreeToUndefined(&arg);

  ASSERT_GE(status.size(), 20u) << "answered while the dialog was open";
  Reader s{status};
  s.at = 8;
  EXPECT_EQ(s.U32(), 1u);
  s.U32();
  EXPECT_EQ(s.U32(), 41u);
  // The whole reply, low byte first: the length 32 is eight words, and 900001 is 0x0DBBA1, hence
  // A1 BB 0D 00.
  EXPECT_EQ(batch, (std::vector<uint8_t>{0xDE, 0xC0, 0x11, 0xBE, 32, 0, 0, 0, 19,   0,    0,    0, 1, 0, 0, 0,  //
                                         7,    0,    0,    0,    1,  0, 0, 0, 0xA1, 0xBB, 0x0D, 0, 0, 0, 0, 0}));
  Reader w{watched};
  // Past marker, length and command: the count of answers, then the watch's id 3, its value's kind
  // and its text.
  w.at = 12;
  EXPECT_EQ(w.U32(), 1u);
  EXPECT_EQ(w.U32(), 3u);
  EXPECT_EQ(w.U32(), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_EQ(w.Text(), "Unable to evaluate");
  EXPECT_EQ(global->GetSlotDirect(slot)->Kind(), VALUE_UNSET) << "the watch ran nothing";
  // The earlier global is put back before this one is recycled, so the game's global pointer does
  // not name a recycled object.
  Variable_SetGlobalObject(previousGlobal, previousSlots);
  QXObjectBase::Recycle(global);
  client.Close();
  HostDialog_Stop();
}

}  // namespace
