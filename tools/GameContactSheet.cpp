// Runs the game with its data linked in, in a real window, grows the window and its back buffer
// to the contact sheet's size, draws the sheet the way the game's art test does (every sprite frame and
// background at the art build's places, a line of each font; tools/RunSupport/ContactSheetScene.h)
// straight onto the screen, saves it with screen_save and moves the picture from the game's save
// area to FILE.png. The screen must be at least as large as the sheet:
//
//   xvfb-run -a -s "-screen 0 1280x5700x24" build/release/game_contact_sheet FILE.png
//
// Exit status: 0 when the file is written, 1 when it is not, 2 for a command line it refuses.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Files/Code/CompiledGameLink.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Runner/Runner.h"
#include "Win32/WinMain.h"
#include "Win32/Window.h"
#include "tools/RunSupport/ContactSheetScene.h"

namespace {

constexpr int kStatusNotWritten = 1;
constexpr int kStatusRefused = 2;
// Frames the window may take to reach the sheet's size.
constexpr int kResizeFrames = 120;

class CSheetShot final : public CFrameObserver {
 public:
  CSheetShot(const char* places, const char* file)
      : m_places(places),
        m_file(std::filesystem::absolute(file).lexically_normal().string()),
        m_saveName(std::filesystem::path(file).filename().string()) {
    WinMain_SetFrameObserver(this);
  }
  ~CSheetShot() override { WinMain_SetFrameObserver(nullptr); }
  CSheetShot(const CSheetShot&) = delete;
  CSheetShot& operator=(const CSheetShot&) = delete;

  void AfterFrame() override {
    if (m_done) return;
    if (++m_frame == 1) {
      m_layout = ContactSheet_Layout(m_places);
      if (!m_layout.error.empty()) return Finish("game_contact_sheet: " + m_layout.error + "\n");
      // The back buffer takes the window's new size only with a display reset.
      Builtin_Call("window_set_size", {double(m_layout.width), double(m_layout.height)});
      Builtin_Call("display_reset", {0.0, 0.0});
      return;
    }
    if (g_ClientSize.width != m_layout.width || g_ClientSize.height != m_layout.height) {
      if (m_frame > kResizeFrames) {
        Finish("game_contact_sheet: the window stays " + std::to_string(g_ClientSize.width) + " x " +
               std::to_string(g_ClientSize.height) + "; the screen must hold " + std::to_string(m_layout.width) +
               " x " + std::to_string(m_layout.height) + "\n");
      }
      return;
    }
    GR_D3D_BeginScene();
    GR_D3D_SetViewport(0, 0, m_layout.width, m_layout.height);
    GR_D3D_SetView2D(0.0f, 0.0f, static_cast<float>(m_layout.width), static_cast<float>(m_layout.height), 0.0f);
    ContactSheet_Draw(m_layout);
    Builtin_Call("screen_save", {m_saveName});
    GR_D3D_EndScene();
    Finish(Deliver());
  }
  bool Written() const { return std::filesystem::exists(m_file); }

 private:
  void Finish(const std::string& message) {
    if (!message.empty()) std::fputs(message.c_str(), stderr);
    m_done = true;
    PostQuit();
  }

  // screen_save keeps a script's files inside the save area, so the picture is fetched from there.
  std::string Deliver() const {
    char saved[4096];
    if (!LoadSave_ResolveSavePath(saved, sizeof saved, m_saveName.c_str()) || saved[0] == '\0') {
      return "game_contact_sheet: no save path for " + m_saveName + "\n";
    }
    if (m_file == saved) return "";
    std::error_code error;
    std::filesystem::copy_file(saved, m_file, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return "game_contact_sheet: " + std::string(saved) + " could not be copied: " + error.message() + "\n";
    std::filesystem::remove(saved, error);
    std::printf("game_contact_sheet: %d x %d written to %s\n", m_layout.width, m_layout.height, m_file.c_str());
    return "";
  }

  std::string m_places, m_file, m_saveName;
  ContactSheetLayout m_layout;
  int m_frame = 0;
  bool m_done = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: game_contact_sheet FILE.png\n");
    return kStatusRefused;
  }
  Runner_SetCompiledGame(CompiledGame_FillLink);
  const CSheetShot shot(ART_SHEET_PLACES, argv[1]);
  const char* const args[] = {argv[0]};
  const int status = WinMain(1, args);
  if (!shot.Written()) {
    std::fprintf(stderr, "game_contact_sheet: %s was not written\n", argv[1]);
    return kStatusNotWritten;
  }
  return status;
}
