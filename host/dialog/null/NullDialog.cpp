/*
 * Gives dialog requests their cancelled answer without showing anything. A modal request gets it
 * straight back; a modeless one stores it in Open for the next Poll to hand out. Both go through
 * Answer, which shares one flag with ChooseFile so that the log line is written once per back end.
 */
#include "host/dialog/null/NullDialog.h"

#include "Files/Code/Console.h"

namespace {

class CNullDialog final : public IDialogBackend {
 public:
  const char* Name() const override { return "null"; }
  bool Start() override { return true; }
  void Stop() override {}
  DialogAnswer RunModal(const DialogRequest& request) override { return Answer(request); }
  void Open(const DialogRequest& request) override {
    m_answer = Answer(request);
    m_open = true;
  }
  bool ChooseFile(const FileDialogRequest&, std::string*) override {
    SayOnce();
    return false;
  }
  bool Poll(DialogAnswer& answer) override {
    if (!m_open) return false;
    // Cleared first, so one Open gives one answered Poll.
    m_open = false;
    answer = m_answer;
    return true;
  }

 private:
  void SayOnce() {
    if (m_said) return;
    m_said = true;
    g_RunnerLog->Output("DIALOG: no display to show dialogs on; each is answered as cancelled\n");
  }

  DialogAnswer Answer(const DialogRequest& request) {
    SayOnce();
    return HostDialog_Cancelled(request);
  }

  bool m_said = false;
  bool m_open = false;
  DialogAnswer m_answer;
};

}  // namespace

std::unique_ptr<IDialogBackend> NullDialog_MakeBackend() { return std::make_unique<CNullDialog>(); }
