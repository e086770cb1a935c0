/*
 * Plays the part of a window without any window system: calls change members, and some also bump
 * counters. Size messages wait in m_queue until PumpMessages hands them to the handler given to
 * Open; Destroy alone calls the handler directly. Without a handler the window still works, but
 * its messages are dropped.
 */
#include "host/window/null/NullWindow.h"

#include <algorithm>

bool CNullWindow::Open(const WindowOpenParams& params) {
  if (m_open) return false;  // one window at a time, as on the window system
  m_open = true;
  m_shown = false;
  m_handler = params.handler;
  m_frame = params.frame;
  m_caption = params.caption ? params.caption : "";
  m_clientSize = {std::max(params.clientWidth, 1), std::max(params.clientHeight, 1)};
  if (params.frame == WindowFrame::FullScreen) m_clientSize = kDisplaySize;
  // Needs the final client size, so it follows the full-screen override. A window 100 pixels wider
  // than the display gets x = -50.
  m_position = params.centred ? WindowPoint{(kDisplaySize.width - m_clientSize.width) / 2,
                                            (kDisplaySize.height - m_clientSize.height) / 2}
                              : WindowPoint{params.x, params.y};
  m_queue.clear();
  return true;
}

void CNullWindow::Destroy() {
  if (!m_open) return;
  // Cleared before the handler runs, so a Destroy called from inside it returns at once, and a
  // window it opens there stays open.
  m_open = false;
  m_captured = false;
  m_queue.clear();
  WindowMessage destroy;
  destroy.kind = WindowMessageKind::Destroy;
  if (m_handler) m_handler(destroy);
}

void CNullWindow::PostSize() {
  WindowMessage size;
  size.kind = WindowMessageKind::Size;
  size.code = int32_t(WindowSizeKind::Restored);
  size.x = m_clientSize.width;
  size.y = m_clientSize.height;
  m_queue.push_back(size);
}

void CNullWindow::Show() {
  if (!m_open) return;
  ++m_showCount;
  // Only the first Show after Open reports the size; later ones are just counted.
  if (!m_shown) PostSize();
  m_shown = true;
}

void CNullWindow::BringToFront() {
  if (!m_open) return;
  ++m_frontCount;
  Show();
}

void CNullWindow::SetClientSize(int32_t width, int32_t height) {
  const WindowExtent wanted{std::max(width, 1), std::max(height, 1)};
  // An unchanged size queues nothing, so a handler that answers each Size by asking for the same
  // size does not keep the pump running.
  if (!m_open || (wanted.width == m_clientSize.width && wanted.height == m_clientSize.height)) return;
  m_clientSize = wanted;
  PostSize();
}

void CNullWindow::SetClientSizeLimits(WindowExtent minimum, WindowExtent maximum) {
  m_minimum = minimum;
  m_maximum = maximum;
}

void CNullWindow::CaptureMouse(bool capture) {
  if (capture != m_captured) ++m_captureChanges;
  m_captured = capture;
}

void CNullWindow::SetIcon(const uint32_t* pixels, int32_t width, int32_t height) {
  const bool valid = pixels != nullptr && width > 0 && height > 0;
  m_iconSize = valid ? WindowExtent{width, height} : WindowExtent{};
  // An invalid icon gives an empty range, which clears the old one.
  m_icon.assign(pixels, valid ? pixels + size_t(width) * size_t(height) : pixels);
}

void CNullWindow::WarpMouse(int32_t x, int32_t y) { m_globalMouse = {m_position.x + x, m_position.y + y}; }

int CNullWindow::PumpMessages() {
  int delivered = 0;
  // Taking the request uses it up, so it is tested last: without an open window and a handler it
  // stays pending for a later pump.
  if (m_open && m_handler && HostWindow_TakeStopRequest()) {
    WindowMessage close;
    close.kind = WindowMessageKind::Close;
    m_queue.push_front(close);
  }
  // A handler may queue more (a resize asked for while handling one); they go out in this pump.
  while (!m_queue.empty()) {
    // Copied out before the pop, because the handler may change or clear the queue.
    const WindowMessage message = m_queue.front();
    m_queue.pop_front();
    if (!m_open || !m_handler) continue;
    m_handler(message);
    ++delivered;
  }
  return delivered;
}

bool CNullWindow::GetDisplay(int index, HostDisplayInfo& info) const {
  if (index != 0) return false;
  info = HostDisplayInfo{};
  info.bounds = {0, 0, kDisplaySize.width, kDisplaySize.height};
  info.workArea = info.bounds;
  info.bitsPerPixel = 32;
  info.refreshRate = kDisplayRefreshRate;
  return true;
}

std::vector<HostDisplayMode> CNullWindow::GetDisplayModes(int index) const {
  if (index != 0) return {};
  return {{kDisplaySize.width, kDisplaySize.height, 32, kDisplayRefreshRate},
          {1280, 720, 32, kDisplayRefreshRate},
          {1024, 768, 32, kDisplayRefreshRate},
          {800, 600, 32, kDisplayRefreshRate},
          {640, 480, 32, kDisplayRefreshRate}};
}

bool CNullWindow::ShowMessageBox(const char* title, const char* text, HostMessageBoxIcon /*icon*/) {
  // Nothing waits here; the box is only recorded, "Error" and "Disk full" as "Error: Disk full".
  m_lastBox = std::string(title ? title : "") + ": " + (text ? text : "");
  return true;
}

std::unique_ptr<IWindowBackend> NullWindow_MakeBackend() { return std::make_unique<CNullWindow>(); }
