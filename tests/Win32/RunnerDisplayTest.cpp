// The runner program on a real X server (the test's own Xvfb): a failed load shows its message
// in a box that a user can see and dismiss (found and dismissed with xdotool), a headless run
// shows none, a run whose X server goes away ends at once, naming the lost display, and Alt+Enter
// switches the window to full screen and back, with and without a window manager.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Support/RunnerProcess.h"
#include "Support/XvfbServer.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// Everything a shell command prints on standard output.
std::string Command(const std::string& command) {
  std::string out;
  if (FILE* const pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// The id of a visible window of that name on the display, "" when there is none. xdotool's own
// name search misses SDL's boxes (their name is UTF-8 only), so every visible window's name is
// read.
std::string FindWindow(const std::string& display, const std::string& name) {
  std::istringstream ids(Command("DISPLAY=" + display + " xdotool search --onlyvisible '.*' 2>/dev/null"));
  for (std::string id; std::getline(ids, id);) {
    if (Command("DISPLAY=" + display + " xdotool getwindowname " + id + " 2>/dev/null") == name + "\n") return id;
  }
  return "";
}

// A container whose size field does not match its length: the load fails before the window.
std::string WriteBrokenGame(const TempFolder& folder) {
  std::vector<uint8_t> bytes = RunnerProcess_MinimalGame();
  bytes[4] ^= 0x10;
  return RunnerProcess_WriteGame(folder, bytes);
}

// The environment of a run on the X server with the SDL window and the dialog window, as a user's
// desktop has it.
std::vector<CRunnerProcess::Variable> OnDisplay(const std::string& display) {
  return {{"DISPLAY", display.c_str()},
          {"QUORVEL_WINDOW", nullptr},
          {"SDL_VIDEODRIVER", nullptr},
          {"QUORVEL_DIALOG", nullptr},
          {"QUORVEL_GPU", "null"}};
}

class RunnerDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server->Start(1024, 768)) << m_server->Error();
    m_display = m_server->Display();
  }

  std::unique_ptr<CXvfbServer> m_server = std::make_unique<CXvfbServer>();
  std::string m_display;
  TempFolder m_folder;
};

TEST_F(RunnerDisplayTest, AFailedLoadShowsItsMessageInABoxAndOnStandardError) {
  ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
  CRunnerProcess runner(m_folder);
  ASSERT_TRUE(runner.Start({"-game", WriteBrokenGame(m_folder)}, OnDisplay(m_display)));
  std::string box;
  ASSERT_TRUE(runner.WaitUntil([&] { return !(box = FindWindow(m_display, "Error")).empty(); }))
      << "no box named \"Error\" appeared:\n"
      << runner.StandardError();
  EXPECT_NE(runner.StandardError().find("MESSAGEBOX: [Error] LOADGAME: the game data's size field says"),
            std::string::npos)
      << runner.StandardError();
  EXPECT_TRUE(runner.Running()) << "the box waits for the user";
  Command("DISPLAY=" + m_display + " xdotool key --window " + box + " Return 2>/dev/null");
  EXPECT_NE(runner.Wait(), -1) << "the run goes on to its end once the box is dismissed";
}

// QUORVEL_DIALOG chooses for the boxes too: with the null back end the load error is said on
// standard error only and the run goes on to its end at once.
TEST_F(RunnerDisplayTest, NullDialogsAnswerTheBoxOfAFailedLoad) {
  CRunnerProcess runner(m_folder);
  std::vector<CRunnerProcess::Variable> environment = OnDisplay(m_display);
  environment.push_back({"QUORVEL_DIALOG", "null"});
  ASSERT_TRUE(runner.Start({"-game", WriteBrokenGame(m_folder)}, environment));
  EXPECT_NE(runner.Wait(), -1) << "the run waits on a box:\n" << runner.StandardError();
  EXPECT_NE(runner.StandardError().find("MESSAGEBOX: no dialog to show it: [Error] LOADGAME: the game data's size"),
            std::string::npos)
      << runner.StandardError();
}

// A stop signal while the box is up closes it and the run ends as after the box; a killed run
// leaves no box behind either (the box is a window of the runner's own process).
TEST_F(RunnerDisplayTest, AStopSignalClosesTheBoxAndNoBoxOutlivesTheRun) {
  ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(signalNumber));
    TempFolder folder;
    CRunnerProcess runner(folder);
    ASSERT_TRUE(runner.Start({"-game", WriteBrokenGame(folder)}, OnDisplay(m_display)));
    ASSERT_TRUE(runner.WaitUntil([&] { return !FindWindow(m_display, "Error").empty(); }))
        << "no box named \"Error\" appeared:\n"
        << runner.StandardError();
    runner.Signal(signalNumber);
    const int status = runner.Wait();
    if (signalNumber == SIGKILL) {
      EXPECT_EQ(status, 128 + SIGKILL);
    } else {
      EXPECT_EQ(status, 1) << "the run ends as a failed load does:\n" << runner.StandardError();
    }
    // The X server takes down the windows of a client that is gone once it sees the connection
    // closed: a box left behind is still there at the end of this generous bound.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(CRunnerProcess::kWatchdogSeconds);
    std::string left;
    while (!(left = Command("DISPLAY=" + m_display + " xdotool search --name Error 2>/dev/null")).empty() &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(left, "") << "a box outlives the run";
    EXPECT_EQ(FindWindow(m_display, "Error"), "");
  }
}

// The window's rectangle on the screen as "X,Y WIDTHxHEIGHT", "" when it cannot be read.
std::string WindowRect(const std::string& display, const std::string& id) {
  std::istringstream lines(Command("DISPLAY=" + display + " xdotool getwindowgeometry " + id + " 2>/dev/null"));
  std::string position, size;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Position: ") != std::string::npos) {
      position = line.substr(line.find("Position: ") + 10);
      position = position.substr(0, position.find(' '));
    }
    if (line.find("Geometry: ") != std::string::npos) size = line.substr(line.find("Geometry: ") + 10);
  }
  return position.empty() || size.empty() ? "" : position + " " + size;
}

// The switch is asked for at once and made by the device reset of the next frame: full screen
// covers the whole screen (no frame, nothing off it), and the second switch gives back the
// window's place and size. A window manager frames and places the window itself, and takes a
// window for a full-screen one only when asked the window system's way; without one the window
// is placed by the program.
TEST_F(RunnerDisplayTest, AltEnterSwitchesFullScreenAndBack) {
  ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
  for (const bool managed : {false, true}) {
    SCOPED_TRACE(managed ? "under openbox" : "no window manager");
    if (managed) {
      ASSERT_TRUE(m_server->StartWindowManager()) << m_server->Error();
    }
    TempFolder folder;
    const std::string log = folder.At("runner.log");
    CRunnerProcess runner(folder);
    // The GL device: the null one's desktop is a made-up one, not the X server's screen.
    std::vector<CRunnerProcess::Variable> environment = OnDisplay(m_display);
    environment.push_back({"QUORVEL_GPU", "gl"});
    environment.push_back({"LIBGL_ALWAYS_SOFTWARE", "1"});
    ASSERT_TRUE(runner.Start(
        {"-debugoutput", log, "-game", RunnerProcess_WriteGame(folder, RunnerProcess_MinimalGame())}, environment));
    ASSERT_TRUE(runner.WaitForText(log, "Entering main loop.\n")) << TempFolder::Read(log) << runner.StandardError();
    std::string window;
    ASSERT_TRUE(runner.WaitUntil([&] { return !(window = FindWindow(m_display, "Game")).empty(); }))
        << runner.StandardError();
    const std::string xdotool = "DISPLAY=" + m_display + " xdotool ";
    // Once it has the focus, the window manager (if any) has framed and placed it.
    Command(xdotool + "windowfocus --sync " + window + " 2>/dev/null");
    std::string windowed;
    ASSERT_TRUE(runner.WaitUntil([&] {
      windowed = WindowRect(m_display, window);
      return windowed.size() > 8 && windowed.substr(windowed.size() - 8) == " 800x450";
    })) << windowed;
    for (const std::string& expected : {std::string("0,0 1024x768"), windowed}) {
      SCOPED_TRACE(expected);
      Command(xdotool + "windowfocus --sync " + window + " key alt+Return 2>/dev/null");
      EXPECT_TRUE(runner.WaitUntil([&] { return WindowRect(m_display, window) == expected; }))
          << WindowRect(m_display, window) << "\n"
          << TempFolder::Read(log) << runner.StandardError();
    }
    EXPECT_TRUE(runner.Running());
  }
}

TEST_F(RunnerDisplayTest, AHeadlessRunShowsNoBox) {
  CRunnerProcess runner(m_folder);
  ASSERT_TRUE(runner.Start({"-headless", "-game", WriteBrokenGame(m_folder)}, OnDisplay(m_display)));
  // A box would wait for a user who is not there.
  EXPECT_NE(runner.Wait(), -1) << "the run waits for something";
  EXPECT_NE(runner.StandardError().find("MESSAGEBOX: no window system to show it: [Error] LOADGAME: the game data's"),
            std::string::npos)
      << runner.StandardError();
}

TEST_F(RunnerDisplayTest, ALostXServerEndsTheRunNamingTheDisplay) {
  for (const char* const gpu : {"null", "gl"}) {
    SCOPED_TRACE(gpu);
    if (!m_server) {
      m_server = std::make_unique<CXvfbServer>();
      ASSERT_TRUE(m_server->Start(800, 600)) << m_server->Error();
      m_display = m_server->Display();
    }
    TempFolder folder;
    const std::string log = folder.At("runner.log");
    CRunnerProcess runner(folder);
    std::vector<CRunnerProcess::Variable> environment = OnDisplay(m_display);
    environment.push_back({"QUORVEL_GPU", gpu});
    environment.push_back({"QUORVEL_INPUT", "sdl-pad"});  // a pad attached while the display goes
    environment.push_back({"LIBGL_ALWAYS_SOFTWARE", "1"});
    ASSERT_TRUE(runner.Start(
        {"-debugoutput", log, "-game", RunnerProcess_WriteGame(folder, RunnerProcess_MinimalGame())}, environment));
    ASSERT_TRUE(runner.WaitForText(log, "Entering main loop.\n")) << TempFolder::Read(log) << runner.StandardError();
    ASSERT_NE(TempFolder::Read(log).find("WINDOW: [sdl] chosen\n"), std::string::npos) << TempFolder::Read(log);
    ASSERT_NE(TempFolder::Read(log).find("INPUT: [sdl-pad] chosen by QUORVEL_INPUT\n"), std::string::npos);
    m_server.reset();  // the X server goes away under the running program
    EXPECT_EQ(runner.Wait(), 1) << runner.StandardError();
    EXPECT_NE(runner.StandardError().find("WINDOW: [" + m_display + "] the X display is gone; ending the run\n"),
              std::string::npos)
        << runner.StandardError();
  }
}

}  // namespace
