// Program entry of the plain runner and of the game: the game hands the engine its compiled code
// and linked data through its link record; the plain runner has none and reads "data.win" or the
// "-game" file.
#include <csignal>

#include "Win32/WinMain.h"
#include "host/window/Window.h"

#ifdef ENGINE_COMPILED_GAME
#include "Files/Code/CompiledGameLink.h"
#include "Files/Runner/Runner.h"

// Weak until the compiled game defines its filler: the game program then starts as the plain
// runner does.
[[gnu::weak]] CompiledGameLink* CompiledGame_FillLink(CompiledGameLink* link);
#endif

#if defined(ENGINE_ASAN)
// The display's D-Bus connection (SDL's screen saver and input method hooks) keeps a buffer of the
// system's D-Bus library for the life of the process, which LeakSanitizer reports at every exit
// of a run in a window. That library's blocks alone are not counted.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

int main(int argc, char** argv) {
  // Ctrl+C, a kill and a closed terminal end the run through its shutdown, as closing the
  // window does.
  HostWindow_CatchStopSignals();
  // A write to a connection whose other end is gone (the X server, a pipe to a child) comes back
  // as an error its caller reports; by default the process would die of SIGPIPE, silently, before
  // the lost display's handler could name it.
  std::signal(SIGPIPE, SIG_IGN);
#ifdef ENGINE_COMPILED_GAME
  if (CompiledGame_FillLink) Runner_SetCompiledGame(CompiledGame_FillLink);
#endif
  return WinMain(argc, argv);
}
