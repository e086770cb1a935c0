// The project's own dialog window on SDL's offscreen driver: typed text and Enter answer an
// entry, Tab moves to a login's password, and a message answers only OK; a modal dialog ends on
// a stop signal or a close request; the back end the run chooses refuses the offscreen driver.
#include "host/dialog/sdl/SdlDialog.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "Support/DialogPusher.h"
#include "host/dialog/sdl/FileChooser.h"
#include "host/dialog/sdl/SdlEntryDialog.h"
#include "host/window/Window.h"
#include "tools/RunSupport/ScopedEnv.h"

namespace {

// The event is addressed to the dialog's current window, so a dialog must be open before the call.
// It only queues the text; the next Poll handles it. Text longer than SDL's fixed array is cut by
// snprintf, and a failed assertion leaves this helper, not the calling test.
void PushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.windowID = SdlDialog_EntryWindowId();
  std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
  ASSERT_EQ(1, SDL_PushEvent(&event));
}

// Fills both the key symbol and its scancode, as a real key press would, and sends no matching
// key-up.
void PushKey(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = SdlDialog_EntryWindowId();
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  ASSERT_EQ(1, SDL_PushEvent(&event));
}

class SdlDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Any is needed here: the default choice of drivers refuses the offscreen one, as the last
    // test shows.
    m_backend = SdlDialog_MakeBackend(SdlDialogDrivers::Any);
    ASSERT_TRUE(m_backend->Start()) << SDL_GetError();
  }
  // GoogleTest runs this even when an assertion in SetUp failed, so Stop may follow a Start that
  // returned false.
  void TearDown() override { m_backend->Stop(); }
  // The prompt has two lines, which the Copy button's position and the expected box heights count
  // on. Fields not set here keep their defaults.
  DialogRequest Request(DialogKind kind, const char* first = "") {
    DialogRequest request;
    request.kind = kind;
    request.caption = "Game";
    request.prompt = "How much?\nTwo lines";
    request.first = first;
    return request;
  }
  // A member, so the variable is set before SetUp starts the back end; declared first, it is also
  // restored after the back end is destroyed.
  ScopedEnv m_driver{"SDL_VIDEODRIVER", "offscreen"};
  std::unique_ptr<IDialogBackend> m_backend;
};

TEST_F(SdlDialogTest, TypedTextAndEnterAnswerAnEntry) {
  m_backend->Open(Request(DialogKind::Input, "7"));
  ASSERT_NE(0u, SdlDialog_EntryWindowId());
  DialogAnswer answer;
  EXPECT_FALSE(m_backend->Poll(answer));
  // Removes the initial "7"; the two pieces of text that follow then join to "12.5".
  PushKey(SDLK_BACKSPACE);
  PushText("12");
  PushText(".5");
  // This Poll takes in the queued typing but finds no Enter, so the dialog stays open.
  EXPECT_FALSE(m_backend->Poll(answer));
  PushKey(SDLK_RETURN);
  ASSERT_TRUE(m_backend->Poll(answer));
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ("12.5", answer.first);
  EXPECT_EQ(0u, SdlDialog_EntryWindowId()) << "the window closes with its answer";
}

TEST_F(SdlDialogTest, EscapeCancelsAndTabMovesToThePassword) {
  m_backend->Open(Request(DialogKind::Input, "kept"));
  PushKey(SDLK_ESCAPE);
  DialogAnswer answer;
  ASSERT_TRUE(m_backend->Poll(answer));
  EXPECT_FALSE(answer.ok);

  DialogRequest login = Request(DialogKind::Login);
  // The same back end opens a second dialog once the first is answered. "ab" goes to the first
  // field, and after Tab "pw" goes to the second.
  m_backend->Open(login);
  PushText("ab");
  PushKey(SDLK_TAB);
  PushText("pw");
  PushKey(SDLK_RETURN);
  ASSERT_TRUE(m_backend->Poll(answer));
  EXPECT_EQ("ab", answer.first);
  EXPECT_EQ("pw", answer.second);
}

TEST_F(SdlDialogTest, AMessageAnswersOnlyOk) {
  m_backend->Open(Request(DialogKind::Message));
  // Escape has nothing to choose in a message: the window must stay open so that the Enter below
  // can still answer it.
  PushKey(SDLK_ESCAPE);
  DialogAnswer answer;
  EXPECT_FALSE(m_backend->Poll(answer));
  PushKey(SDLK_RETURN);
  ASSERT_TRUE(m_backend->Poll(answer));
  EXPECT_TRUE(answer.ok);
}

}  // namespace

namespace {

// Each vector element is one argument, so blanks, semicolons and $( ) in the title and name must
// come through unquoted and unchanged. Only the filter patterns are rewritten, their semicolons
// becoming blanks.
TEST(FileChooserTest, NamesAndPatternsAreSingleArguments) {
  FileDialogRequest request;
  request.save = true;
  request.title = "Save $(touch x)";
  request.directory = "/tmp/my games";
  request.name = "a b;c";
  request.filters = {{"Images", "*.png;*.jpg"}};
  const std::vector<std::string> zenity = FileChooser_Arguments("zenity", request);
  // Here the title and path are joined to their options with an equals sign, and the directory and
  // name meet with one slash between them.
  EXPECT_EQ((std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                      "--title=Save $(touch x)", "--filename=/tmp/my games/a b;c",
                                      "--file-filter=Images | *.png *.jpg"}),
            zenity);
  const std::vector<std::string> kdialog = FileChooser_Arguments("kdialog", request);
  // The order differs from zenity's: the path is a bare argument, the patterns come before the
  // filter's name, and the title is an element of its own.
  EXPECT_EQ((std::vector<std::string>{"kdialog", "--getsavefilename", "/tmp/my games/a b;c", "*.png *.jpg|Images",
                                      "--title", "Save $(touch x)"}),
            kdialog);
}

}  // namespace

namespace {

TEST_F(SdlDialogTest, AnErrorReportCopiesAndAnswersAbortOrIgnoreWhenAllowed) {
  DialogRequest request = Request(DialogKind::Error);
  request.prompt = "line one\nline two";
  request.ignoreAllowed = false;
  m_backend->Open(request);
  PushKey(SDLK_ESCAPE);
  DialogAnswer answer;
  EXPECT_FALSE(m_backend->Poll(answer)) << "no Ignore to choose";
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.windowID = SdlDialog_EntryWindowId();
  click.button.x = 20;                       // the Copy button, first in the button row
  // The sum is 69: by the same sum as heightOf further down, the button row begins at 12 + 40 + 12
  // = 64, so this lands 5 pixels inside it. A change of layout must change both.
  click.button.y = 12 + 2 * 20 + 6 + 6 + 5;  // below the report's two lines
  ASSERT_EQ(1, SDL_PushEvent(&click));
  // Queued behind the click and handled by the same Poll, so Copy has to leave the dialog open for
  // Enter to answer it.
  PushKey(SDLK_RETURN);
  ASSERT_TRUE(m_backend->Poll(answer));
  EXPECT_TRUE(answer.ok) << "Abort";
  std::string copied;
  EXPECT_TRUE(HostWindow_GetClipboardText(&copied));
  EXPECT_EQ("line one\nline two", copied);

  // The same report with Ignore allowed: Escape, which did nothing above, now closes the dialog
  // with ok false.
  request.ignoreAllowed = true;
  m_backend->Open(request);
  PushKey(SDLK_ESCAPE);
  ASSERT_TRUE(m_backend->Poll(answer));
  EXPECT_FALSE(answer.ok) << "Ignore";
}

}  // namespace

namespace {

using dialog_test::DialogPusher;
using dialog_test::Key;
using dialog_test::Text;

TEST_F(SdlDialogTest, AModalDialogIsAnsweredByEventsPushedFromAnotherThread) {
  DialogAnswer answer;
  {
    // RunModal holds this thread until there is an answer, so the pusher has to exist before the
    // call. The block ends its life before the next dialog gets a pusher of its own.
    const DialogPusher pusher({Text("12"), Text(".5"), Key(SDLK_RETURN)});
    answer = m_backend->RunModal(Request(DialogKind::Input));
  }
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ("12.5", answer.first);
  {
    // Questions are the dialog window too: Enter is Yes.
    const DialogPusher pusher({Key(SDLK_RETURN)});
    answer = m_backend->RunModal(Request(DialogKind::Question));
  }
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ("1", answer.first);
}

// SDL copies the event into its queue, so passing the address of a parameter is enough.
void PushEvent(SDL_Event event) { SDL_PushEvent(&event); }

// Runs each of the four endings against each of the six dialogs. Every run must return the
// cancelled answer with no text and leave no dialog window behind.
TEST_F(SdlDialogTest, AStopSignalOrACloseRequestEndsAModalDialogAsCancelled) {
  struct Ending {
    const char* name;
    // Receives the dialog window's id; only the last ending uses it.
    std::function<void(uint32_t)> act;
    // Also the expected result of HostWindow_TakeStopRequest: a signal leaves a stop request
    // behind, a pushed event does not.
    bool isSignal;
  };
  const Ending endings[] = {
      {"SIGTERM", [](uint32_t) { std::raise(SIGTERM); }, true},
      {"SIGINT", [](uint32_t) { std::raise(SIGINT); }, true},
      {"quit event",
       [](uint32_t) {
         SDL_Event quit{};
         quit.type = SDL_QUIT;
         PushEvent(quit);
       },
       false},
      {"main window closed",
       [](uint32_t dialogWindow) {
         SDL_Event close{};
         close.type = SDL_WINDOWEVENT;
         close.window.event = SDL_WINDOWEVENT_CLOSE;
         // An id that is not the dialog's own, so the close request counts as one for another
         // window.
         close.window.windowID = dialogWindow + 1000;
         PushEvent(close);
       },
       false},
  };
  struct Case {
    DialogKind kind;
    bool ignoreAllowed;
    bool ok;  // the cancelled answer
  };
  // A dialog with a way to decline ends with ok false. A message, or an error without Ignore, has
  // a single answer, so even a cancelled one reports ok true.
  const Case cases[] = {
      {DialogKind::Input, false, false},  {DialogKind::Question, false, false}, {DialogKind::Login, false, false},
      {DialogKind::Message, false, true}, {DialogKind::Error, true, false},     {DialogKind::Error, false, true},
  };
  for (const Ending& ending : endings) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << ending.name << ", kind " << int(c.kind) << ", ignore " << c.ignoreAllowed);
      // Without the handlers, raising SIGTERM or SIGINT would end the test process itself.
      HostWindow_CatchStopSignals();
      // Starting with text in the field shows that a cancelled entry gives back an empty string,
      // not what stood there.
      DialogRequest request = Request(c.kind, "typed");
      request.ignoreAllowed = c.ignoreAllowed;
      DialogAnswer answer;
      {
        const DialogPusher pusher(ending.act);
        answer = m_backend->RunModal(request);
      }
      EXPECT_EQ(c.ok, answer.ok);
      EXPECT_EQ("", answer.first);
      EXPECT_EQ(0u, SdlDialog_EntryWindowId());
      // The request is left for the window's pump, which ends the run through its Close.
      EXPECT_EQ(ending.isSignal, HostWindow_TakeStopRequest());
      // Events left over from this run would otherwise reach the next dialog and could end it
      // early.
      SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
  }
  // Puts the default actions back, so that later tests in this process can be stopped in the usual
  // way.
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) std::signal(number, SIG_DFL);
}

// Ten pixels a character, twenty for one outside ASCII.
int Advance(uint32_t code) { return code < 0x80 ? 10 : 20; }

TEST(SdlDialogWrapTest, LinesBreakAtBlanksThenAfterPathSeparatorsThenAnywhere) {
  // With Advance, 100 pixels hold ten ASCII characters. "three four" is exactly ten and fits,
  // while "one two three" would need 130 and breaks, losing its blank. "/usr/share/" needs 110, so
  // it breaks after a slash, which stays on its line. Twenty-five letters without a break split
  // 10, 10, 5.
  const struct {
    const char* text;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"one two three four", 100, {"one two", "three four"}},
      {"Unable to find game!!: /usr/share/games/nimbrel/data.win",
       100,
       {"Unable to", "find", "game!!:", "/usr/", "share/", "games/", "nimbrel/", "data.win"}},
      {"abcdefghijklmnopqrstuvwxy", 100, {"abcdefghij", "klmnopqrst", "uvwxy"}},
      {"line one\r\nline two\rthree\n\nend", 1000, {"line one", "line two", "three", "", "end"}},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9",
       100,
       {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9 \xc3\xa9"}},
      {"W", 5, {"W"}},
      {"", 100, {""}},
  };
  // Widths go by character, not byte: five accented letters of 20 pixels fill a line. CR LF counts
  // as one break and a blank line is kept. A character wider than the limit still gets its line,
  // and empty text gives one empty line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.lines, SdlDialog_WrapText(c.text, c.width, Advance));
  }
}

// The box is as wide and as high as its text wants, from its four buttons' width up to the
// screen; a text wider than the screen breaks at word boundaries, and one longer scrolls.
TEST_F(SdlDialogTest, TheBoxTakesTheSizeOfItsTextUpToTheScreen) {
  SDL_Rect screen{};
  ASSERT_EQ(0, SDL_GetDisplayBounds(0, &screen)) << SDL_GetError();
  std::string folder = "/home/player";
  while (folder.size() < 3000) folder += "/a folder of the games";
  // Sixty letters without a blank or slash, so the box must widen to keep them on one line.
  const std::string wide(60, 'w');
  // The box's height for a number of lines: the text, the buttons, the margins.
  const auto heightOf = [](int lines) { return 12 + lines * 20 + 6 + 6 + 28 + 12; };
  const struct {
    const char* what;
    DialogKind kind;
    std::string prompt;
    bool wider;  // than the narrowest box
    int lines;   // shown at once; 0 for more than three, up to the screen
  } cases[] = {
      {"short", DialogKind::Message, "How much?\nTwo lines", false, 2},
      {"one long word", DialogKind::Message, "Unable to find game!!: " + wide, true, 1},
      {"a path past the screen", DialogKind::Message, "Unable to find game!!: " + folder + "/data.win", true, 0},
      {"a long report", DialogKind::Error, std::string(400, '\n'), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DialogRequest request = Request(c.kind);
    request.prompt = c.prompt;
    // No case answers its dialog, so each later Open replaces one still showing; TearDown stops
    // the last.
    m_backend->Open(request);
    SDL_Window* const window = SDL_GetWindowFromID(SdlDialog_EntryWindowId());
    ASSERT_NE(window, nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(c.wider, w > 420) << w;
    // The narrowest box, 420 pixels, wins over a screen narrower than that.
    EXPECT_LE(w, std::max(screen.w, 420));
    if (c.lines > 0) {
      EXPECT_EQ(h, heightOf(c.lines));
    } else {
      // The exact height depends on the screen, so only its bounds are checked: above three lines'
      // 124 pixels, and no higher than the screen.
      EXPECT_GT(h, heightOf(3));
      EXPECT_LE(h, screen.h);
    }
  }
}

TEST(SdlDialogDriversTest, TheRunsBackEndRefusesADriverThatShowsNobodyItsWindows) {
  const ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  EXPECT_FALSE(SdlDialog_MakeBackend()->Start());
  // Starts under the same variable, which shows that the refusal above comes from the choice of
  // drivers and not from a driver that cannot run.
  const std::unique_ptr<IDialogBackend> forTests = SdlDialog_MakeBackend(SdlDialogDrivers::Any);
  ASSERT_TRUE(forTests->Start()) << SDL_GetError();
  forTests->Stop();
}

}  // namespace
