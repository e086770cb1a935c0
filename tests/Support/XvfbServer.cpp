#include "Support/XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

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
    _exit(127);
  }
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
  if (number.empty()) {
    m_error = "Xvfb did not start (is it installed?)";
    return false;
  }
  m_display = ":" + number;
  return true;
}

CXvfbServer::~CXvfbServer() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  int status = 0;
  waitpid(m_pid, &status, 0);
}
