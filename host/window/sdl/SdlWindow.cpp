#include "host/window/sdl/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "Files/Code/Console.h"
#include "host/window/WindowImages.h"
#include "host/window/sdl/SdlEvents.h"
#include "host/window/sdl/SdlVideo.h"
#include "host/window/x11/X11Display.h"

namespace {

// SDL's system cursors for the engine's cursor table; SDL has no up arrow and no help cursor,
// which are drawn from the window's own images (the arrow entries stand in when those cannot
// be made). The none entry is never made: it hides the cursor. Application starting is SDL's
// arrow with the wait sign.
constexpr SDL_SystemCursor kSdlCursors[] = {
    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
    SDL_SYSTEM_CURSOR_SIZENESW,  SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_WAIT,   SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_SIZEALL};
static_assert(std::size(kSdlCursors) == size_t(WindowCursor::Count));

// SDL cannot switch a maximum size off once set; this stands for "no limit" (beyond any display).
constexpr int kNoSizeLimit = 1 << 15;

// The window an event is about (0 for events of no window): another window of the program (a
// dialog) takes its own events, and they are not the main window's messages.
uint32_t EventWindowId(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return event.key.windowID;
    case SDL_TEXTINPUT:
      return event.text.windowID;
    case SDL_MOUSEMOTION:
      return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return event.button.windowID;
    case SDL_MOUSEWHEEL:
      return event.wheel.windowID;
    case SDL_WINDOWEVENT:
      return event.window.windowID;
    default:
      return 0;
  }
}

class CSdlWindow;
CSdlWindow* g_openWindow = nullptr;  // the SDL back end's open window, for SdlWindow_Native

class CSdlWindow final : public IWindowBackend {
 public:
  ~CSdlWindow() override { Stop(); }

  const char* Name() const override { return "sdl"; }

  bool Start() override {
    if (m_started) return true;
    // The window procedure decides what closing the window means; SDL must not end the run
    // behind its back when the last window closes.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (!SdlVideo_Start()) {
      g_RunnerLog->Output("WINDOW: [sdl] cannot start the video subsystem: %s\n", SDL_GetError());
      return false;
    }
    m_started = true;
    g_RunnerLog->Output("WINDOW: [sdl] video driver %s\n", SDL_GetCurrentVideoDriver());
    return true;
  }

  void Stop() override {
    if (!m_started) return;
    Destroy();
    for (SDL_Cursor*& cursor : m_cursors) {
      if (cursor) SDL_FreeCursor(cursor);
      cursor = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    m_started = false;
  }

  bool Open(const WindowOpenParams& params) override {
    if (!m_started || m_window) {
      g_RunnerLog->Output("WINDOW: [sdl] cannot open a window: %s\n", m_window ? "one is open already" : "not started");
      return false;
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    uint32_t flags = SDL_WINDOW_HIDDEN | FrameFlags(params.frame);
    int x = params.centred ? int(SDL_WINDOWPOS_CENTERED_DISPLAY(0)) : params.x;
    int y = params.centred ? int(SDL_WINDOWPOS_CENTERED_DISPLAY(0)) : params.y;
    int width = std::max(params.clientWidth, 1);
    int height = std::max(params.clientHeight, 1);
    const char* const caption = params.caption ? params.caption : "";
    m_window = SDL_CreateWindow(caption, x, y, width, height, flags | SDL_WINDOW_OPENGL);
    m_openGL = m_window != nullptr;
    if (m_openGL) SdlVideo_KeepGraphicsDriversLoaded();
    if (!m_window) {
      g_RunnerLog->Output("WINDOW: [sdl] no OpenGL window (%s); making one without\n", SDL_GetError());
      m_window = SDL_CreateWindow(caption, x, y, width, height, flags);
    }
    if (!m_window) {
      g_RunnerLog->Output("WINDOW: [sdl] cannot create the window: %s\n", SDL_GetError());
      return false;
    }
    m_handler = params.handler;
    m_frame = params.frame;
    m_askedSize = {width, height};
    if (params.frame == WindowFrame::FullScreen) {
      // Made as a window first, whose place and size it goes back to on leaving full screen.
      m_frame = WindowFrame::Fixed;
      SetFrame(WindowFrame::FullScreen);
    }
    g_openWindow = this;
    SDL_StartTextInput();
    return true;
  }

  void Destroy() override {
    if (!m_window) return;
    SDL_StopTextInput();
    SDL_CaptureMouse(SDL_FALSE);
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
    m_openGL = false;
    if (g_openWindow == this) g_openWindow = nullptr;
    WindowMessage destroy;
    destroy.kind = WindowMessageKind::Destroy;
    if (m_handler) m_handler(destroy);
  }

  bool IsOpen() const override { return m_window != nullptr; }

  void Show() override {
    if (m_window) SDL_ShowWindow(m_window);
  }

  void BringToFront() override {
    if (!m_window) return;
    SDL_ShowWindow(m_window);
    if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(m_window);
    SDL_RaiseWindow(m_window);
    // Topmost and back makes window managers that refuse a plain raise put it on top.
    SDL_SetWindowAlwaysOnTop(m_window, SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(m_window, SDL_FALSE);
  }

  // Full screen covers the display the window is on. Under a window manager it is SDL's desktop
  // full screen: the manager is asked the window system's way (a frameless window of the screen's
  // size is not a full-screen one to it: it frames or moves it), and SDL gives back the window's
  // place and size on leaving. A bare X server has nobody to ask: the window itself is made
  // frameless and laid over the display, and put back where it was.
  void SetFrame(WindowFrame frame) override {
    const bool wasFullScreen = m_frame == WindowFrame::FullScreen;
    m_frame = frame;
    if (!m_window) return;
    if (frame == WindowFrame::FullScreen) {
      if (wasFullScreen) return;
      SDL_Rect desktop;
      const int display = std::max(SDL_GetWindowDisplayIndex(m_window), 0);
      if (SDL_GetDisplayBounds(display, &desktop) != 0) return;
      m_askedSize = {desktop.w, desktop.h};
      m_placedFullScreen = !X11Display_WindowManaged(m_window);
      if (m_placedFullScreen) {
        SDL_GetWindowPosition(m_window, &m_windowed.x, &m_windowed.y);
        SDL_GetWindowSize(m_window, &m_windowed.w, &m_windowed.h);
        SDL_SetWindowBordered(m_window, SDL_FALSE);
        SDL_SetWindowResizable(m_window, SDL_FALSE);
        SDL_SetWindowPosition(m_window, desktop.x, desktop.y);
        SDL_SetWindowSize(m_window, desktop.w, desktop.h);
      } else if (SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        g_RunnerLog->Output("WINDOW: [sdl] cannot switch to full screen: %s\n", SDL_GetError());
      }
      SDL_RaiseWindow(m_window);
      return;
    }
    SDL_SetWindowBordered(m_window, frame == WindowFrame::Borderless ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(m_window, frame == WindowFrame::Sizeable ? SDL_TRUE : SDL_FALSE);
    if (!wasFullScreen) return;
    if (m_placedFullScreen) {
      m_askedSize = {m_windowed.w, m_windowed.h};
      SDL_SetWindowSize(m_window, m_windowed.w, m_windowed.h);
      SDL_SetWindowPosition(m_window, m_windowed.x, m_windowed.y);
      m_placedFullScreen = false;
      return;
    }
    SDL_SetWindowFullscreen(m_window, 0);
    int width = 0, height = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    m_askedSize = {width, height};
  }

  WindowFrame GetFrame() const override { return m_frame; }

  void SetCaption(const char* utf8) override {
    if (m_window) SDL_SetWindowTitle(m_window, utf8 ? utf8 : "");
  }

  void SetClientSize(int32_t width, int32_t height) override {
    if (!m_window) return;
    m_askedSize = {std::max(width, 1), std::max(height, 1)};
    SDL_SetWindowSize(m_window, m_askedSize.width, m_askedSize.height);
  }

  WindowExtent GetClientSize() const override {
    WindowExtent size;
    if (m_window) SDL_GetWindowSize(m_window, &size.width, &size.height);
    return size;
  }

  void SetPosition(int32_t x, int32_t y) override {
    if (m_window) SDL_SetWindowPosition(m_window, x, y);
  }

  WindowPoint GetPosition() const override {
    WindowPoint position;
    if (m_window) SDL_GetWindowPosition(m_window, &position.x, &position.y);
    return position;
  }

  void SetClientSizeLimits(WindowExtent minimum, WindowExtent maximum) override {
    if (!m_window) return;
    SDL_SetWindowMinimumSize(m_window, std::max(minimum.width, 1), std::max(minimum.height, 1));
    SDL_SetWindowMaximumSize(m_window, maximum.width > 0 ? maximum.width : kNoSizeLimit,
                             maximum.height > 0 ? maximum.height : kNoSizeLimit);
  }

  WindowFrameMetrics GetFrameMetrics() const override {
    WindowFrameMetrics metrics;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (m_window && SDL_GetWindowBordersSize(m_window, &top, &left, &bottom, &right) == 0) {
      metrics.captionHeight = std::max(top - bottom, 0);
      metrics.borderWidth = left;
      metrics.borderHeight = bottom;
    }
    return metrics;
  }

  void SetCursor(WindowCursor cursor) override {
    const size_t index = size_t(cursor);
    if (index >= size_t(WindowCursor::Count)) return;
    if (cursor == WindowCursor::None) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    if (!m_cursors[index]) m_cursors[index] = MakeCursor(cursor);
    if (m_cursors[index]) SDL_SetCursor(m_cursors[index]);
    SDL_ShowCursor(SDL_ENABLE);
  }

  void SetIcon(const uint32_t* pixels, int32_t width, int32_t height) override {
    if (!m_window || !pixels || width <= 0 || height <= 0) return;
    SDL_Surface* const surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                                    width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
      g_RunnerLog->Output("WINDOW: [sdl] cannot make the icon: %s\n", SDL_GetError());
      return;
    }
    SDL_SetWindowIcon(m_window, surface);
    SDL_FreeSurface(surface);
  }

  void CaptureMouse(bool capture) override {
    // Not every video driver captures (offscreen, dummy); the button messages still pair up.
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
  }

  // The cursor is the user's while another window has the focus.
  void WarpMouse(int32_t x, int32_t y) override {
    if (HasFocus()) SDL_WarpMouseInWindow(m_window, x, y);
  }

  WindowPoint GetGlobalMouse() const override {
    WindowPoint point;
    SDL_GetGlobalMouseState(&point.x, &point.y);
    return point;
  }

  void WarpMouseGlobal(int32_t x, int32_t y) override {
    if (HasFocus()) SDL_WarpMouseGlobal(x, y);
  }

  bool ForAnotherWindow(const SDL_Event& event) const {
    const uint32_t id = EventWindowId(event);
    return id != 0 && m_window && id != SDL_GetWindowID(m_window);
  }

  int PumpMessages() override {
    int delivered = 0;
    if (m_window && m_handler && HostWindow_TakeStopRequest()) {
      WindowMessage close;
      close.kind = WindowMessageKind::Close;
      m_handler(close);
      ++delivered;
    }
    SDL_Event event;
    WindowMessage messages[kSdlMaxMessagesPerEvent];
    while (SDL_PollEvent(&event)) {
      if (!m_window || !m_handler || ForAnotherWindow(event)) continue;
      const int count = SdlEvents_Translate(event, Context(ResizedNext(event)), messages);
      for (int i = 0; i < count && m_window; ++i) {
        m_handler(messages[i]);
        ++delivered;
      }
    }
    return delivered;
  }

  int GetDisplayCount() const override { return m_started ? std::max(SDL_GetNumVideoDisplays(), 0) : 0; }

  bool GetDisplay(int index, HostDisplayInfo& info) const override {
    if (index < 0 || index >= GetDisplayCount()) return false;
    info = HostDisplayInfo{};
    SDL_Rect bounds, usable;
    SDL_DisplayMode mode;
    if (SDL_GetDisplayBounds(index, &bounds) != 0 || SDL_GetDesktopDisplayMode(index, &mode) != 0) {
      g_RunnerLog->Output("WINDOW: [sdl] display %d cannot be read: %s\n", index, SDL_GetError());
      return false;
    }
    if (SDL_GetDisplayUsableBounds(index, &usable) != 0) usable = bounds;
    info.bounds = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    info.workArea = {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
    info.bitsPerPixel = int32_t(SDL_BITSPERPIXEL(mode.format));
    info.refreshRate = mode.refresh_rate;
    if (const char* name = SDL_GetDisplayName(index)) std::snprintf(info.name, sizeof info.name, "%s", name);
    return true;
  }

  std::vector<HostDisplayMode> GetDisplayModes(int index) const override {
    std::vector<HostDisplayMode> modes;
    if (index < 0 || index >= GetDisplayCount()) return modes;
    const int count = SDL_GetNumDisplayModes(index);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(index, i, &mode) != 0) continue;
      modes.push_back({mode.w, mode.h, int32_t(SDL_BITSPERPIXEL(mode.format)), mode.refresh_rate});
    }
    return modes;
  }

  bool ShowMessageBox(const char* title, const char* text, HostMessageBoxIcon icon) override {
    const uint32_t flags = icon == HostMessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                           : icon == HostMessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                                 : SDL_MESSAGEBOX_INFORMATION;
    // SDL would try its X11 box on such a driver, which reads the driver's display as an X one.
    if (SdlVideo_ShowsNobody()) {
      g_RunnerLog->Output("WINDOW: [sdl] the %s video driver shows nobody a message box\n",
                          SDL_GetCurrentVideoDriver());
      return false;
    }
    if (SDL_ShowSimpleMessageBox(flags, title ? title : "", text ? text : "", m_window) != 0) {
      g_RunnerLog->Output("WINDOW: [sdl] cannot show a message box: %s\n", SDL_GetError());
      return false;
    }
    return true;
  }

  SDL_Window* Native() const { return m_window; }
  bool HasOpenGL() const { return m_openGL; }

 private:
  static uint32_t FrameFlags(WindowFrame frame) {
    switch (frame) {
      case WindowFrame::Sizeable:
        return SDL_WINDOW_RESIZABLE;
      case WindowFrame::Borderless:
        return SDL_WINDOW_BORDERLESS;
      case WindowFrame::FullScreen:  // made by SetFrame once the window is there
        return 0;
      default:
        return 0;
    }
  }

  bool HasFocus() const { return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS) != 0; }

  // True when the event is a size change and the window's resized event is queued right after it.
  static bool ResizedNext(const SDL_Event& event) {
    if (event.type != SDL_WINDOWEVENT || event.window.event != SDL_WINDOWEVENT_SIZE_CHANGED) return false;
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return false;
    return next.type == SDL_WINDOWEVENT && next.window.event == SDL_WINDOWEVENT_RESIZED &&
           next.window.windowID == event.window.windowID;
  }

  static SDL_Cursor* MakeCursor(WindowCursor cursor) {
    const WindowImage image = WindowImages_Cursor(cursor);
    if (image.width > 0) {
      SDL_Surface* const surface =
          SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(image.pixels.data()), image.width, image.height, 32,
                                             image.width * 4, SDL_PIXELFORMAT_ARGB8888);
      SDL_Cursor* const made = surface ? SDL_CreateColorCursor(surface, image.hotX, image.hotY) : nullptr;
      if (surface) SDL_FreeSurface(surface);
      if (made) return made;
    }
    return SDL_CreateSystemCursor(kSdlCursors[size_t(cursor)]);
  }

  SdlEventContext Context(bool resizedNext) const {
    SdlEventContext context;
    context.fullScreen = m_frame == WindowFrame::FullScreen;
    context.resizedNext = resizedNext;
    context.askedSize = m_askedSize;
    context.modifiers = uint16_t(SDL_GetModState());
    context.buttons = SDL_GetMouseState(nullptr, nullptr);
    context.windowPosition = GetPosition();
    context.clientSize = GetClientSize();
    context.maximised = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED) != 0;
    return context;
  }

  bool m_started = false;
  SDL_Window* m_window = nullptr;
  bool m_openGL = false;
  WindowMessageHandler m_handler = nullptr;
  WindowFrame m_frame = WindowFrame::Fixed;
  WindowExtent m_askedSize{-1, -1};  // the client size the program asked for last
  bool m_placedFullScreen = false;   // full screen is the window laid over the display (no manager)
  SDL_Rect m_windowed{0, 0, 1, 1};   // ... and the window's place and client size before it
  SDL_Cursor* m_cursors[size_t(WindowCursor::Count)] = {};
};

}  // namespace

std::unique_ptr<IWindowBackend> SdlWindow_MakeBackend() { return std::make_unique<CSdlWindow>(); }

SDL_Window* SdlWindow_Native() { return g_openWindow ? g_openWindow->Native() : nullptr; }

bool SdlWindow_HasOpenGL() { return g_openWindow && g_openWindow->HasOpenGL(); }
