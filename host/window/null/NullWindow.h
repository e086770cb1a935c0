#pragma once
// The window back end that needs no window system: a window that exists only as the values
// the engine gave it. Tests inject messages, which the next pump delivers, and read back what
// the engine asked of the window. It plays the messages a window system sends on its own: a
// Size message when the window is first shown and whenever its client size changes, and the
// Destroy message when it is destroyed.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/window/Window.h"

class CNullWindow : public IWindowBackend {
 public:
  // The one display the null back end reports.
  static constexpr WindowExtent kDisplaySize{1920, 1080};
  static constexpr int32_t kDisplayRefreshRate = 60;

  const char* Name() const override { return "null"; }
  bool Start() override { return true; }
  void Stop() override { Destroy(); }

  bool Open(const WindowOpenParams& params) override;
  void Destroy() override;
  bool IsOpen() const override { return m_open; }
  void Show() override;
  void BringToFront() override;
  void SetFrame(WindowFrame frame) override { m_frame = frame; }
  WindowFrame GetFrame() const override { return m_frame; }
  void SetCaption(const char* utf8) override { m_caption = utf8 ? utf8 : ""; }
  void SetClientSize(int32_t width, int32_t height) override;
  WindowExtent GetClientSize() const override { return m_clientSize; }
  void SetPosition(int32_t x, int32_t y) override { m_position = {x, y}; }
  WindowPoint GetPosition() const override { return m_position; }
  void SetClientSizeLimits(WindowExtent minimum, WindowExtent maximum) override;
  WindowFrameMetrics GetFrameMetrics() const override { return {}; }
  void SetCursor(WindowCursor cursor) override { m_cursor = cursor; }
  void SetIcon(const uint32_t* pixels, int32_t width, int32_t height) override;
  void CaptureMouse(bool capture) override;
  void WarpMouse(int32_t x, int32_t y) override;
  WindowPoint GetGlobalMouse() const override { return m_globalMouse; }
  void WarpMouseGlobal(int32_t x, int32_t y) override { m_globalMouse = {x, y}; }
  int PumpMessages() override;

  int GetDisplayCount() const override { return 1; }
  bool GetDisplay(int index, HostDisplayInfo& info) const override;
  std::vector<HostDisplayMode> GetDisplayModes(int index) const override;

  bool ShowMessageBox(const char* title, const char* text, HostMessageBoxIcon icon) override;

  // ---- For tests ----
  // Queues a message for the next pump (also without a window: it is dropped then).
  void Inject(const WindowMessage& message) { m_queue.push_back(message); }
  const std::string& Caption() const { return m_caption; }
  WindowCursor Cursor() const { return m_cursor; }
  // The icon given last (0 x 0 before any) and its pixels.
  WindowExtent IconSize() const { return m_iconSize; }
  const std::vector<uint32_t>& IconPixels() const { return m_icon; }
  bool MouseCaptured() const { return m_captured; }
  int CaptureChanges() const { return m_captureChanges; }  // calls that changed the capture
  int ShowCount() const { return m_showCount; }
  int BringToFrontCount() const { return m_frontCount; }
  WindowExtent MinimumSize() const { return m_minimum; }
  WindowExtent MaximumSize() const { return m_maximum; }
  const std::string& LastMessageBox() const { return m_lastBox; }  // "title: text"

 private:
  void PostSize();

  bool m_open = false;
  bool m_shown = false;
  WindowMessageHandler m_handler = nullptr;
  WindowFrame m_frame = WindowFrame::Fixed;
  std::string m_caption;
  WindowExtent m_clientSize;
  WindowPoint m_position;
  WindowPoint m_globalMouse;
  WindowExtent m_minimum;
  WindowExtent m_maximum;
  WindowCursor m_cursor = WindowCursor::Arrow;
  WindowExtent m_iconSize;
  std::vector<uint32_t> m_icon;
  bool m_captured = false;
  int m_captureChanges = 0;
  int m_showCount = 0;
  int m_frontCount = 0;
  std::string m_lastBox;
  std::deque<WindowMessage> m_queue;
};

std::unique_ptr<IWindowBackend> NullWindow_MakeBackend();
