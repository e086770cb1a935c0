#pragma once
// The engine's graphics on OpenGL for one test: the device started on the OpenGL system at the
// size asked (by default the default window size: later tests of a program map the mouse through
// what the start-up sets), whatever client size a suite before left. Stop, or the end of the
// fixture, hands the system back, so later tests choose their own as they would have. Anything
// the test made on the device goes before Stop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Support/OpenGLSystem.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"

class OpenGLFixture {
 public:
  OpenGLFixture() = default;
  OpenGLFixture(const OpenGLFixture&) = delete;
  OpenGLFixture& operator=(const OpenGLFixture&) = delete;
  ~OpenGLFixture() { Stop(); }

  // The device, or null after a failure naming what could not start. `infoFlags` go to the
  // device's start-up as the runner's would.
  IDevice* Start(int32_t width = 640, int32_t height = 480, uint32_t infoFlags = 0,
                 OpenGLVideo video = OpenGLVideo::Offscreen) {
    m_started = true;
    std::unique_ptr<IGraphicsSystem> system = OpenGLSystem_Start(video);
    if (system == nullptr) return nullptr;
    GR_D3D_UseSystem(std::move(system));
    // The device is made no larger than the client area.
    const WindowExtent clientSize = g_ClientSize;
    g_ClientSize = WindowExtent{width, height};
    const bool made = GR_D3D_Init(nullptr, width, height, infoFlags);
    g_ClientSize = clientSize;
    if (!made) {
      ADD_FAILURE() << "no OpenGL device";
      return nullptr;
    }
    IDevice* const device = GR_D3D_Device();
    if (device == nullptr || std::string(device->BackendName()) != "gl") {
      ADD_FAILURE() << "the device is not OpenGL's";
      return nullptr;
    }
    return device;
  }

  void Stop() {
    if (!m_started) return;
    m_started = false;
    GR_D3D_Shutdown();
    GR_3D_Reset();
    GR_D3D_UseSystem(nullptr);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("LIBGL_ALWAYS_SOFTWARE");
  }

 private:
  bool m_started = false;
};
