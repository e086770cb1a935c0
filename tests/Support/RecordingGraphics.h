#pragma once
// The engine's graphics started on the recording device for one test: the device made by
// GR_D3D_Init at the given size, a scene begun, the record emptied; the batch, the 3D state and
// the device are shut down again when the object goes, and the window's client size it set is
// put back, so that a later suite's start-up does not take this test's size. Main thread only.
#include <vector>

#include "Win32/Window.h"
#include "host/gpu/recording/RecordingDevice.h"

struct Texture;

class CRecordingGraphics {
 public:
  explicit CRecordingGraphics(int width = 640, int height = 480);
  ~CRecordingGraphics();
  CRecordingGraphics(const CRecordingGraphics&) = delete;
  CRecordingGraphics& operator=(const CRecordingGraphics&) = delete;

  // The recording device (null when the start-up failed: the constructor has said so).
  CRecordingDevice* Device() const { return m_device; }
  // A 1 x 1 texture of the given 0xAARRGGBB colour, freed with the object.
  Texture* MakeTexture(uint32_t argb);

 private:
  CRecordingDevice* m_device = nullptr;
  WindowExtent m_clientSizeBefore = g_ClientSize;
  std::vector<Texture*> m_textures;
};
