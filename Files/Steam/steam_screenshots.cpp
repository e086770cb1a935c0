// Screenshots: the game takes over Steam's screenshot key (a request is kept until the script
// asks) and adds screenshot files to the user's library.
#include <memory>

#include "Files/Code/Console.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Steam/SteamContext.h"
#include "Files/Steam/SteamModules.h"
#include "Files/Steam/SteamState.h"

namespace {

// Turns Steam's screenshot request into a flag that the script polls, and hands image files over
// to the Steam library. Steam_Screenshots_Init sets up the watcher and hooks the key,
// SteamScreenshots_Requested uses up the flag, and the script then saves its own image and passes
// it to SteamScreenshots_Send. Sending does not depend on a request, so a script can add a picture
// at any time.
constexpr size_t kScreenshotPathBytes = 1024;

constexpr ScreenshotsModule& g_screenshots = g_steamModule.screenshots;

}  // namespace

void Steam_Screenshots_Init() {
  // The watcher comes before the hook, so a listener exists by the time Steam starts passing
  // requests on.
  g_screenshots.watcher = std::make_unique<ScreenshotCallbacks>();
  if (ISteamScreenshots* screenshots = Steam_Context().screenshots) screenshots->HookScreenshots(true);
}

void Steam_Screenshots_Shutdown() { g_screenshots.watcher.reset(); }

double SteamScreenshots_Requested() {
  if (!g_screenshots.watcher || !g_screenshots.watcher->requested) return 0.0;
  // Reading uses the request up: the first poll gives 1.0, the next 0.0 until the key is pressed
  // again.
  g_screenshots.watcher->requested = false;
  return 1.0;
}

double SteamScreenshots_Send(const char* file, int32_t width, int32_t height) {
  const char* name = file ? file : "";
  char path[kScreenshotPathBytes] = {};
  // A file in the save area hides one of the same name in the bundle.
  const bool found = (LoadSave_SaveFileExists(name) && LoadSave_ResolveSavePath(path, sizeof path, name)) ||
                     (LoadSave_BundleFileExists(name) && LoadSave_ResolveBundlePath(path, sizeof path, name));
  if (!found) {
    g_RunnerLog->Output("steam_send_screenshot: failed to find file %s\n", name);
    return -1.0;
  }
  ISteamScreenshots* screenshots = Steam_Context().screenshots;
  if (!screenshots) return -1.0;
  // The result is Steam's screenshot handle, or -1.0 from the checks above.
  return double(screenshots->AddScreenshotToLibrary(path, nullptr, width, height));
}
