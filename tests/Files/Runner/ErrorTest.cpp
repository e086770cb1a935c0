/*
 * Checks how an error becomes a report, a console line and a dialog, and when it ends the run. The
 * fixture puts a recording dialog and its own console in place of the real ones, so a test can see
 * what would have been shown and logged. Whether an error was fatal shows in two ways: the abort
 * state, and the quit message that RunStopped lets through. Both outlast a single error, as do the
 * options and the current event, so they are reset around each test.
 */
#include "Files/Runner/Error.h"
#include "Files/Runner/ErrorReporter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Code/ErrStreamConsole.h"
#include "Files/Code/Trace.h"
#include "Files/Object/Object.h"
#include "Files/Options/GameOptions.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Support/ErrorDialog.h"
#include "Win32/WinMain.h"

namespace {

const std::string kHashes(92, '#');
const std::string kDashes(92, '-');

// Answers with a fixed choice and records what it was shown.
class CRecordingDialog final : public CErrorDialog {
 public:
  // Copies the text, so a test can look at it after the reporting call has returned.
  ErrorDialogChoice Run(const char* text, bool ignoreAllowed) override {
    shown.push_back({text, ignoreAllowed});
    return answer;
  }
  struct Shown {
    std::string text;
    bool ignoreAllowed;
  };
  std::vector<Shown> shown;
  // Ignore is the default, so a run that stops without a test choosing Abort was stopped by the
  // error code and not by the answer.
  ErrorDialogChoice answer = ErrorDialogChoice::Ignore;
};

class ErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedConsole = g_MessageConsole;
    g_MessageConsole = &m_console;
    m_previousDialog = ErrorDialog_Set(&m_dialog);
    Reset();
  }
  // Reset comes first, while the test's console and dialog are still installed. Only then do the
  // earlier ones go back, before the members they replace are destroyed.
  void TearDown() override {
    Reset();
    ErrorDialog_Set(m_previousDialog);
    g_MessageConsole = m_savedConsole;
  }
  void Reset() {
    Error_Reset();
    Error_SetOccurred(false);
    g_CurrentEvent = CurrentEvent{};
    g_RunOptions.headless = false;
    g_RunOptions.noErrors = false;
    Option_SetFlags(0);
    Option_Init();
    NewRoom = kNewRoomNone;
    g_RunFlag = false;
    ProcessMessages();  // takes any quit posted by a fatal error
    Run_ForgetQuit();
  }
  // Whether a fatal error stopped the run: the quit message ends the frame loop.
  bool RunStopped() {
    // Raised first, so that finding it lowered afterwards can only be the work of ProcessMessages
    // handling a quit. The room must also hold the stop value, so a lowered flag alone is not
    // enough.
    g_RunFlag = true;
    ProcessMessages();
    return !g_RunFlag && NewRoom == kNewRoomStopRun;
  }

  TErrStreamConsole m_console;
  CRecordingDialog m_dialog;
  tagIConsole* m_savedConsole = nullptr;
  CErrorDialog* m_previousDialog = nullptr;
};

TEST_F(ErrorTest, TheReportNamesThePlaceAndTheCallChain) {
  struct Case {
    const char* name;
    CurrentEvent context;
    bool fatal;
    std::string message;
  };
  CurrentEvent step;
  step.type = EVENT_STEP;
  step.objectIndex = 3;
  // The field counts from 0 and the report from 1, so this reads "action number 2". The timeline
  // context leaves the field at its default and reads "action number 1".
  step.action = 1;
  CurrentEvent moment;
  moment.type = kEventTypeTimeline;
  moment.number = 40;
  moment.objectIndex = 2;
  // Shader contexts get a heading of their own, without action or object. It says FATAL ERROR
  // whatever the fatal argument is: this row passes false, the vertex one true.
  CurrentEvent fragment;
  fragment.type = kEventContextShader;
  fragment.shaderName = "sh_glow";
  fragment.fragmentShader = true;
  CurrentEvent vertex = fragment;
  vertex.fragmentShader = false;

  const Case cases[] = {
      {"event", step, false, "ERROR in\naction number 2\nof  Step Event0\nfor object <undefined>:\n\n\nbad value"},
      {"fatal event", step, true,
       "FATAL ERROR in\naction number 2\nof  Step Event0\nfor object <undefined>:\n\n\nbad value"},
      {"timeline moment", moment, false,
       "ERROR in\naction number 1\nat time step40\nof time line <undefined>:\n\n\nbad value"},
      {"fragment shader", fragment, false,
       "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nbad value\n"},
      {"vertex shader", vertex, true,
       "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nbad value\n"},
  };

  // The frames stand for an event that calls a script. The report lists the innermost call first,
  // so the helper pushed last comes above the event.
  TraceFrame event;
  TraceFrame script;
  TraceFrame_Push(&event, "ozl_Object_obj_a_Step_0");
  event.line = 12;
  TraceFrame_Push(&script, "ozl_Script_helper");
  script.line = 3;
  for (const Case& c : cases) {
    g_CurrentEvent = c.context;
    const std::string expected = kHashes + "\n" + c.message + "\n" + kHashes + "\n" + kDashes +
                                 "\ncalled from - ozl_Script_helper (line 3)\n"
                                 "called from - ozl_Object_obj_a_Step_0 (line 12)\n";
    EXPECT_EQ(Error_ComposeReport("bad value", c.fatal), expected) << c.name;
  }
  // Frames come off in the reverse order of their pushing; after this the reports below have no
  // call chain.
  TraceFrame_Pop(&script);
  TraceFrame_Pop(&event);

  g_CurrentEvent = step;
  const std::string huge(40000, 'x');
  const std::string report = Error_ComposeReport(huge.c_str(), false);
  // The cut covers the heading and the message together: between the two '#' rules there are
  // exactly kErrorMessageBytes characters. With the frames gone, nothing follows the '-' rule but
  // its line end.
  EXPECT_EQ(report.size(), kHashes.size() + 1 + kErrorMessageBytes + 1 + kHashes.size() + 1 + kDashes.size() + 1);
  // A null message counts as an empty one: the heading is followed by blank lines only.
  EXPECT_NE(Error_ComposeReport(nullptr, false).find("for object <undefined>:\n\n\n\n"), std::string::npos);
}

TEST_F(ErrorTest, AnIgnoredErrorLetsTheGameGoOn) {
  Error_Report("bad value", false);
  ASSERT_EQ(m_dialog.shown.size(), 1u);
  EXPECT_TRUE(m_dialog.shown[0].ignoreAllowed);
  EXPECT_TRUE(Error_Occurred());
  // The current event has not changed since the error, so composing the report again must give the
  // same text.
  EXPECT_EQ(std::string(Error_LastText()), Error_ComposeReport("bad value", false));
  EXPECT_EQ(std::string(m_console.Text()), "ERROR!!! :: " + std::string(Error_LastText()) + "\n");
  EXPECT_FALSE(Error_AbortUnderWay());
  EXPECT_FALSE(RunStopped());
}

TEST_F(ErrorTest, AbortOnAllErrorsShowsAbortOnlyAndStopsTheRun) {
  // The error is reported as not fatal and the dialog answers Ignore, yet the run stops: the
  // option alone makes it fatal and takes the choice away.
  Option_SetFlags(OPTION_ABORT_ON_ALL_ERRORS);
  Error_Report("bad value", false);
  ASSERT_EQ(m_dialog.shown.size(), 1u);
  EXPECT_FALSE(m_dialog.shown[0].ignoreAllowed);
  EXPECT_TRUE(Error_AbortUnderWay());
  EXPECT_TRUE(RunStopped());
}

TEST_F(ErrorTest, ChoosingAbortMakesTheErrorFatal) {
  m_dialog.answer = ErrorDialogChoice::Abort;
  Error_Report("bad value", false);
  EXPECT_TRUE(Error_AbortUnderWay());
  EXPECT_TRUE(RunStopped());
}

TEST_F(ErrorTest, HeadlessShowsNoDialog) {
  g_RunOptions.headless = true;
  // Without a dialog nobody can choose, so the fatal argument decides: the first error lets the
  // run go on, the second stops it.
  Error_Report("first", false);
  EXPECT_TRUE(m_dialog.shown.empty());
  EXPECT_TRUE(Error_Occurred());
  EXPECT_FALSE(RunStopped());
  Error_Report("second", true);
  EXPECT_TRUE(m_dialog.shown.empty());
  EXPECT_TRUE(RunStopped());
}

TEST_F(ErrorTest, NoErrorsKeepsTheDialogAwayAfterTheOptionsAreReset) {
  // This switch lives in the run options, which Option_Init leaves alone, so it still holds after
  // the game's options are set again.
  g_RunOptions.noErrors = true;
  Option_Init();  // every chunk walk sets the game's errors-shown option again
  Error_Report("bad value", false);
  EXPECT_TRUE(m_dialog.shown.empty());
  EXPECT_TRUE(Error_Occurred());
}

TEST_F(ErrorTest, ASecondErrorDuringAnAbortIsNeitherLoggedNorShown) {
  Error_Report("first", true);
  const std::string afterFirst = m_console.Text();
  EXPECT_NE(afterFirst.find("FATAL ERROR in"), std::string::npos);
  // The abort begun by the first error silences both ways in, Error_Report and Error_Show. The
  // single dialog counted below belongs to that first error.
  Error_Report("second", false);
  Error_Show("third", false);
  EXPECT_EQ(std::string(m_console.Text()), afterFirst);
  EXPECT_EQ(m_dialog.shown.size(), 1u);
}

TEST_F(ErrorTest, DialogText) {
  struct Case {
    const char* name;
    const char* text;
    const char* body;
  };
  // Two line-end characters in a row, CR or LF in either order or the same one twice, make one
  // line end, written as CR LF. A third starts another, so three LF give two line ends and with
  // them an empty line.
  const Case cases[] = {
      {"CR LF", "a\r\nb", "a\r\nb"},
      {"LF CR", "a\n\rb", "a\r\nb"},
      {"LF LF is one line end", "a\n\nb", "a\r\nb"},
      {"three LF: an empty line", "a\n\n\nb", "a\r\n\r\nb"},
      {"lone CR", "a\rb", "a\r\nb"},
      {"tab", "a\tb", "a       b"},
      {"last line end kept once", "a\n", "a\r\n"},
      {"empty", "", ""},
  };
  // Each text, even an empty one, is preceded by a line end, a rule of 43 underscores and another
  // line end.
  const std::string head = "\r\n" + std::string(43, '_') + "\r\n";
  for (const Case& c : cases) EXPECT_EQ(Error_DialogText(c.text), head + c.body) << c.name;
}

TEST_F(ErrorTest, TheDialogGetsTheFormattedTextInTheErrorForm) {
  Error_CreateForm();
  Error_ShowDialog("line one\nline two", true);
  ASSERT_EQ(m_dialog.shown.size(), 1u);
  EXPECT_EQ(m_dialog.shown[0].text, Error_DialogText("line one\nline two"));
  // The form holds the same formatted text that the dialog was given, not the raw message.
  EXPECT_EQ(Error_Form().text, m_dialog.shown[0].text);
  EXPECT_TRUE(Error_Form().ignoreAllowed);
}

}  // namespace
