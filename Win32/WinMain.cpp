#include "Win32/WinMain.h"

#include "host/window/Window.h"

bool g_RunFlag = false;
bool g_RestartFlag = false;
bool g_LaunchedGame = false;
bool g_FirstRun = true;

namespace {

std::string g_commandLine;
std::string g_gameFilePath;
bool g_haveGameFilePath = false;
bool g_quitPosted = false;
CFrameObserver* g_frameObserver = nullptr;

}  // namespace

const std::string& Runner_CommandLine() { return g_commandLine; }

void Runner_SetCommandLine(const std::string& text) { g_commandLine = text; }

const char* Runner_GameFilePath() { return g_haveGameFilePath ? g_gameFilePath.c_str() : nullptr; }

void Runner_SetGameFilePath(const char* path) {
  g_haveGameFilePath = path && *path;
  g_gameFilePath = g_haveGameFilePath ? path : "";
}

void ProcessMessages() {
  if (CWindowBackend* backend = HostWindow_Backend()) backend->PumpMessages();
  if (g_quitPosted) {
    g_quitPosted = false;
    g_RunFlag = false;
  }
}

void PostQuit() { g_quitPosted = true; }

CFrameObserver* WinMain_SetFrameObserver(CFrameObserver* observer) {
  CFrameObserver* const previous = g_frameObserver;
  g_frameObserver = observer;
  return previous;
}
