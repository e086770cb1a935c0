#include "host/dialog/sdl/SdlDialog.h"

#include <SDL.h>

#include <chrono>
#include <thread>

#include "Files/Code/Console.h"
#include "host/dialog/sdl/FileChooser.h"
#include "host/dialog/sdl/SdlEntryDialog.h"
#include "host/window/Window.h"
#include "host/window/sdl/SdlVideo.h"

namespace {

// How often a modal dialog looks at its window and at the stop request.
constexpr auto kModalPause = std::chrono::milliseconds(10);

class CSdlDialog final : public IDialogBackend {
 public:
  explicit CSdlDialog(SdlDialogDrivers drivers) : m_drivers(drivers) {}

  const char* Name() const override { return "sdl"; }

  bool Start() override {
    if (m_started) return true;
    if (!SdlVideo_Start()) {
      g_RunnerLog->Output("DIALOG: [sdl] cannot start the video subsystem: %s\n", SDL_GetError());
      return false;
    }
    // A dialog where nobody sees it would wait for ever.
    if (m_drivers == SdlDialogDrivers::Shown && SdlVideo_ShowsNobody()) {
      g_RunnerLog->Output("DIALOG: [sdl] the %s video driver shows nobody a dialog\n", SDL_GetCurrentVideoDriver());
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    m_started = true;
    return true;
  }

  void Stop() override {
    if (!m_started) return;
    m_entry.Close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    m_started = false;
  }

  // Waits on the dialog window; a stop signal or a close request (left for the window's pump,
  // which then ends the run) answers it as cancelled.
  DialogAnswer RunModal(const DialogRequest& request) override {
    if (StopAsked() || !m_entry.Open(request)) return HostDialog_Cancelled(request);
    DialogAnswer answer;
    while (!m_entry.Poll(answer)) {
      if (StopAsked() || m_entry.CloseRequested()) {
        m_entry.Close();
        g_RunnerLog->Output("DIALOG: [sdl] a stop signal or a close request answers the dialog as cancelled\n");
        return HostDialog_Cancelled(request);
      }
      std::this_thread::sleep_for(kModalPause);
    }
    return answer;
  }

  // Every asynchronous dialog is the dialog window, driven by the step's polls.
  void Open(const DialogRequest& request) override {
    m_failed = !m_entry.Open(request);
    m_request = request;
  }

  bool Poll(DialogAnswer& answer) override {
    if (m_failed) {
      // No window could be made: answered as cancelled.
      m_failed = false;
      answer = HostDialog_Cancelled(m_request);
      return true;
    }
    return m_entry.Poll(answer);
  }

  bool ChooseFile(const FileDialogRequest& request, std::string* path) override {
    return FileChooser_Run(request, path);
  }

 private:
  static bool StopAsked() { return HostWindow_StopPending(); }

  const SdlDialogDrivers m_drivers;
  bool m_started = false;
  bool m_failed = false;
  DialogRequest m_request;
  CSdlEntryDialog m_entry;
};

}  // namespace

std::unique_ptr<IDialogBackend> SdlDialog_MakeBackend(SdlDialogDrivers drivers) {
  return std::make_unique<CSdlDialog>(drivers);
}
