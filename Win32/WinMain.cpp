#include "Win32/WinMain.h"

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Files/Code/StartupList.h"
#include "Files/Function/Function_Ini.h"
#include "Files/IO/IO_State.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/MainLoop.h"
#include "Files/Run/Run.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/Runner.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"
#include "host/window/Window.h"

namespace {

constexpr const char* kDefaultGameFile = "data.win";
// The process's status when its last run ended because the game could not be started.
constexpr int kExitGameNotStarted = 1;
constexpr const char* kCrashMessage = "Exception detected during the unit tests!\n";

std::string g_commandLine;
CFrameObserver* g_frameObserver = nullptr;

// "-headless": a crash ends the process with exit code 1 after one line, without a dialog or a
// core dump. Under a sanitizer its own report is worth more, so its handlers stay.
[[noreturn]] void ExitAfterCrash() {
  const ssize_t written = write(STDOUT_FILENO, kCrashMessage, sizeof "Exception detected during the unit tests!\n" - 1);
  (void)written;
  _exit(1);
}

#if !defined(ENGINE_ASAN)
void OnCrashSignal(int) { ExitAfterCrash(); }
#endif

void InstallHeadlessCrashHandlers() {
#if !defined(ENGINE_ASAN)
  for (const int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signalNumber, OnCrashSignal);
#endif
  std::set_terminate([] { ExitAfterCrash(); });
}

std::string DefaultGameFilePath() { return std::string(File_ExecutableDirectory()) + "/" + kDefaultGameFile; }

// The game file noted before the command line is read: "data.win" beside the program.
void NoteDefaultGameFile() {
  const std::string path = DefaultGameFilePath();
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
    Runner_SetGameFilePath(path.c_str());
  }
}

void MakeGameFilePathFull() {
  const char* const path = Runner_GameFilePath();
  if (!path) return;
  char* const current = File_GetCurrentDirectory();
  const std::string full = File_FullPath(current ? current : "/", path);
  MEM_FREE(current);
  Runner_SetGameFilePath(full.c_str());
}

// One pass of the restart loop: one whole run of a game. False when the game never started (its
// data could not be loaded or prepared, or the graphics device did not start).
bool RunOnce() {
  g_RestartFlag = false;
  NoteDefaultGameFile();
  ParseCommandLine(g_commandLine.c_str());
  if (g_RunOptions.headless) InstallHeadlessCrashHandlers();
  MakeGameFilePathFull();

  if (!RunnerInitModules()) return false;
  RunnerStart();
  // A run told to end while it started (a stop signal during a creation code) did start.
  const bool started = g_RunFlag || Run_QuitReceived();
  // The window takes the keyboard focus when it is first shown, with the first present.
  while (g_RunFlag) {
    IO_CopyInputStateToPrevious();
    MainLoop_Frame();
    ProcessMessages();
    if (g_frameObserver) g_frameObserver->AfterFrame();
  }
  // A run told to end may have ended code that would not stop; its game end runs all the same.
  Run_RenewStopGrace();
  Run_GameEnd();
  RunnerFinishRun();
  PostQuit();
  RunnerShutdown();
  RunnerCheckRestart();
  // The scripts' current INI lives on into a restarted game; only the last run writes it.
  if (!g_RestartFlag) File_FinishIni();
  ResetRunGlobals();
  g_FirstRun = false;
  return started;
}

// "--help", "-h" and "--version" are answered before anything starts, so asking how to run the
// program never looks for a game, a display or a file chooser. True when one was answered.
bool AnswerInfoRequest(int argc, const char* const* argv) {
  const CommandLineInfo request = CommandLine_InfoRequest(argc, argv);
  if (request == CommandLineInfo::Usage) {
    CommandLine_WriteUsage(stdout, argc > 0 ? argv[0] : nullptr, DefaultGameFilePath().c_str(),
                           Runner_HasCompiledGame());
  } else if (request == CommandLineInfo::Version) {
    CommandLine_WriteVersion(stdout);
  }
  return request != CommandLineInfo::None;
}

}  // namespace

int WinMain(int argc, const char* const* argv) {
  if (AnswerInfoRequest(argc, argv)) return 0;
  Startup_Run();
  Runner_InstallSeams();
  // A program the game starts and waits for keeps the window answering meanwhile.
  File_SetMessagePump(ProcessMessages);
  g_commandLine = CommandLine_Join(argc, argv);
  // Files named with '@' are tidied into folders in the program's own folder only: the user may
  // start the program from any folder, whose files are not the program's to move.
  MoveAtFiles(File_ExecutableDirectory());
  // Without a display nothing the run does could be seen, and nothing could end it.
  if (!HostWindow_CheckDisplay()) return 1;
  // The last run decides the status: a launched game that fails goes back to its launcher,
  // whose own end then counts.
  bool started = false;
  do {
    started = RunOnce();
  } while (g_RestartFlag);
  return started ? 0 : kExitGameNotStarted;
}

const char* Runner_GameFilePath() { return LoadGame_GameFilePath(); }

void Runner_SetGameFilePath(const char* path) { LoadGame_SetGameFilePath(path); }

void RunnerCheckRestart() {
  PendingLaunch& launch = g_runLoop.launch;
  if (launch.pending) {
    const bool withReturn = !launch.returnPath.empty();
    if (withReturn) {
      const char* const parts[] = {"-game", launch.gamePath.c_str(), "-exit", launch.returnPath.c_str()};
      g_commandLine = CommandLine_Join(4, parts);
      std::printf("%s\n", g_commandLine.c_str());
      g_LaunchedGame = true;
    } else {
      const char* const parts[] = {"-game", launch.gamePath.c_str()};
      g_commandLine = CommandLine_Join(2, parts);
    }
    g_RestartFlag = true;
    File_SetSavePrePend(launch.saveFolder.c_str());
    launch = PendingLaunch{};
    return;
  }
  const char* const exitGame = CommandLine_ExitValue();
  if (exitGame && *exitGame) {
    g_LaunchedGame = false;
    Error_ClearAbort();
    const char* const parts[] = {"-game", exitGame};
    g_commandLine = CommandLine_Join(2, parts);
    g_RestartFlag = true;
    CommandLine_ClearExitValue();
    File_SetSavePrePend("");
    File_SetGameName("");
  }
}

void InitWindowsLibraries() { IO_ClearInputStateBlock(); }

void ShutdownGdiplus() {}

CFrameObserver* WinMain_SetFrameObserver(CFrameObserver* observer) {
  CFrameObserver* const previous = g_frameObserver;
  g_frameObserver = observer;
  return previous;
}
