#pragma once
// A virtual X server of the test's own (Xvfb), for tests that need a real X11 window: started
// on a free display number, stopped when the object goes.
#include <string>

#include <sys/types.h>

class CXvfbServer {
 public:
  CXvfbServer() = default;
  ~CXvfbServer();
  CXvfbServer(const CXvfbServer&) = delete;
  CXvfbServer& operator=(const CXvfbServer&) = delete;

  // Starts a server with one screen of the given size at 24 bits and waits until it accepts
  // clients. False (with the reason in Error()) when Xvfb cannot be started.
  bool Start(int width, int height);
  // Starts a window manager (openbox) on the server and waits until it manages windows: a
  // managed window is framed and placed by it, as on a user's desktop. False (with the reason in
  // Error()) when it cannot be started.
  bool StartWindowManager();
  // The display name for DISPLAY (":N"); empty before Start.
  const std::string& Display() const { return m_display; }
  const std::string& Error() const { return m_error; }

 private:
  pid_t m_pid = -1;
  pid_t m_windowManager = -1;
  std::string m_display;
  std::string m_error;
};
