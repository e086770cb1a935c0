/*
 * Forks Xvfb, and on request openbox, as child processes and blocks until each reports that it is
 * ready: the server through a pipe, the window manager through a file. Start has to succeed first,
 * since StartWindowManager hands the display name it stored to openbox.
 */
#include "Support/XvfbServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

bool CXvfbServer::Start(int width, int height) {
  int ready[2];
  if (pipe(ready) != 0) {
    m_error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const std::string fd = std::to_string(ready[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  m_pid = fork();
  if (m_pid == 0) {
    close(ready[0]);
    // -displayfd: the server picks a free display and writes its number when it accepts clients.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    // Reached when execlp fails; _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    _exit(127);
  }
  // With the parent's write end closed, a server that dies unheard ends the read below instead of
  // blocking it.
  close(ready[1]);
  if (m_pid < 0) {
    close(ready[0]);
    m_error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  std::string number;
  char c;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  // The pipe closed before any digit came; a server that writes "99" and a newline gives the
  // display ":99".
  if (number.empty()) {
    m_error = "Xvfb did not start (is it installed?)";
    return false;
  }
  m_display = ":" + number;
  return true;
}

bool CXvfbServer::StartWindowManager() {
  if (m_display.empty()) {
    m_error = "no server to manage";
    return false;
  }
  // openbox runs its start-up command once it manages the screen; the command leaves a file.
  const std::string ready = "/tmp/xvfb-wm-ready-" + std::to_string(getpid()) + "-" + m_display.substr(1);
  // A file left under the same name would end the wait below at once.
  std::remove(ready.c_str());
  const std::string startup = "touch " + ready;
  m_windowManager = fork();
  if (m_windowManager == 0) {
    setenv("DISPLAY", m_display.c_str(), 1);
    execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (m_windowManager < 0) {
    m_error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  // A bound only so that a window manager that never starts cannot hang the test.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (access(ready.c_str(), F_OK) != 0) {
    int status = 0;
    // WNOHANG gives 0 while openbox still runs. Its own pid means it has ended and been reaped, so
    // the member goes back to -1 and the destructor does not signal a stale pid.
    if (waitpid(m_windowManager, &status, WNOHANG) == m_windowManager) {
      m_windowManager = -1;
      m_error = "openbox ended at start (is it installed? tools/install-deps)";
      return false;
    }
    if (std::chrono::steady_clock::now() > giveUp) {
      m_error = "openbox did not start managing the screen";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::remove(ready.c_str());
  return true;
}

CXvfbServer::~CXvfbServer() {
  // The window manager goes first, while its server still runs. The test for a positive pid
  // matters, because kill with -1 would signal every process the user may signal.
  if (m_windowManager > 0) {
    kill(m_windowManager, SIGTERM);
    int status = 0;
    waitpid(m_windowManager, &status, 0);
  }
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  int status = 0;
  waitpid(m_pid, &status, 0);
}
