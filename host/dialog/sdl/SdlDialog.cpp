#include "host/dialog/sdl/SdlDialog.h"

#include <SDL.h>

#include <iterator>

#include "Files/Code/Console.h"
#include "Files/Support/NotBuilt.h"
#include "host/window/sdl/SdlWindow.h"

namespace {

constexpr int kYes = 1;
constexpr int kNo = 0;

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
  bool Start() override { return true; }
  void Stop() override { m_open = false; }

  DialogAnswer RunModal(const DialogRequest& request) override {
    DialogAnswer answer;
    switch (request.kind) {
      case DialogKind::Question:
      case DialogKind::Message:
        answer.ok = ShowButtons(request);
        if (answer.ok && request.kind == DialogKind::Question) answer.first = "1";
        break;
      default:
        NotBuilt_Say("DIALOG", "the text entry and login dialogs", "they are answered as cancelled");
        break;
    }
    return answer;
  }

  void Open(const DialogRequest& request) override {
    m_request = request;
    m_open = true;
  }

  bool Poll(DialogAnswer& answer) override {
    if (!m_open) return false;
    m_open = false;
    answer = RunModal(m_request);
    return true;
  }

 private:
  DialogRequest m_request;
  bool m_open = false;
};

}  // namespace

std::unique_ptr<IDialogBackend> SdlDialog_MakeBackend() { return std::make_unique<CSdlDialog>(); }
