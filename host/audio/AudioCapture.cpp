/*
 * Hands out the capture system in use, an installed one ahead of an OpenAL one made on first need.
 */
#include "host/audio/AudioCapture.h"

#include "host/audio/openal/OpenAlCapture.h"

namespace {

struct CaptureState {
  std::unique_ptr<IAudioCaptureSystem> installed;
  std::unique_ptr<IAudioCaptureSystem> openal;
};
CaptureState g_capture;

}  // namespace

IAudioCaptureSystem& AudioCapture_System() {
  if (g_capture.installed) return *g_capture.installed;
  // Kept once made, so later calls without an installed system share it.
  if (!g_capture.openal) g_capture.openal = OpenAlCapture_Make();
  return *g_capture.openal;
}

void AudioCapture_Install(std::unique_ptr<IAudioCaptureSystem> system) { g_capture.installed = std::move(system); }
