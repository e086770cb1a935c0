#include "host/dialog/sdl/SdlDialog.h"

#include <SDL.h>

#include <chrono>
#include <iterator>
#include <thread>

#include "Files/Code/Console.h"
#include "host/dialog/sdl/FileChooser.h"
#include "host/dialog/sdl/SdlEntryDialog.h"
#include "host/window/sdl/SdlVideo.h"
#include "host/window/sdl/SdlWindow.h"

namespace {

constexpr int kYes = 1;
constexpr int kNo = 0;
// How often a modal entry dialog looks at its window.
constexpr auto kModalPause = std::chrono::milliseconds(10);

// A question (Yes, No) or a message (OK) as an SDL message box above the main window.
bool ShowButtons(const DialogRequest& request) {
  const bool question = request.kind == DialogKind::Question;
  const SDL_MessageBoxButtonData questionButtons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kYes, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kNo, "No"},
  };
  // Only OK answers a message: Escape gives OK too.
  const SDL_MessageBoxButtonData messageButtons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kYes, "OK"},
  };
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_INFORMATION;
  data.window = SdlWindow_Native();
  data.title = request.caption.c_str();
  data.message = request.prompt.c_str();
  data.numbuttons = question ? int(std::size(questionButtons)) : int(std::size(messageButtons));
  data.buttons = question ? questionButtons : messageButtons;
  int pressed = kNo;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    g_RunnerLog->Output("DIALOG: [sdl] the box cannot be shown: %s\n", SDL_GetError());
    return !question;
  }
  return pressed == kYes;
}

class CSdlDialog final : public IDialogBackend {
 public:
  const char* Name() const override { return "sdl"; }

  bool Start() override {
    if (m_started) return true;
    if (!SdlVideo_Start()) {
      g_RunnerLog->Output("DIALOG: [sdl] cannot start the video subsystem: %s\n", SDL_GetError());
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

  // Questions and messages are the system's boxes; entries and logins the dialog window.
  DialogAnswer RunModal(const DialogRequest& request) override {
    DialogAnswer answer;
    if (request.kind == DialogKind::Question || request.kind == DialogKind::Message) {
      answer.ok = ShowButtons(request);
      if (answer.ok && request.kind == DialogKind::Question) answer.first = "1";
      return answer;
    }
    if (!m_entry.Open(request)) {
      answer.ok = request.kind == DialogKind::Error && !request.ignoreAllowed;
      return answer;
    }
    while (!m_entry.Poll(answer)) std::this_thread::sleep_for(kModalPause);
    return answer;
  }

  // Every asynchronous dialog is the dialog window, driven by the step's polls.
  void Open(const DialogRequest& request) override {
    m_failed = !m_entry.Open(request);
    m_request = request;
  }

  bool Poll(DialogAnswer& answer) override {
    if (m_failed) {
      // No window could be made: answered as cancelled (a message as OK).
      m_failed = false;
      answer = DialogAnswer{};
      answer.ok = m_request.kind == DialogKind::Message;
      return true;
    }
    return m_entry.Poll(answer);
  }

  bool ChooseFile(const FileDialogRequest& request, std::string* path) override {
    return FileChooser_Run(request, path);
  }

 private:
  bool m_started = false;
  bool m_failed = false;
  DialogRequest m_request;
  CSdlEntryDialog m_entry;
};

}  // namespace

std::unique_ptr<IDialogBackend> SdlDialog_MakeBackend() { return std::make_unique<CSdlDialog>(); }
