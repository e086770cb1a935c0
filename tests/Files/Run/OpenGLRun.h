#pragma once
// The engine's graphics on OpenGL for one test: Mesa's software renderer behind SDL's offscreen
// driver, the device started at the default window size (the later tests of the program map the
// mouse through what the start-up sets), whatever client size a suite before left. Stop hands the
// system back, so those tests choose their own as they would have. Anything the test made on the
// device goes before Stop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"

class OpenGLRun {
 public:
  OpenGLRun() = default;
  OpenGLRun(const OpenGLRun&) = delete;
  OpenGLRun& operator=(const OpenGLRun&) = delete;
  ~OpenGLRun() { Stop(); }

  // The device, or null after a failure naming what could not start.
  IDevice* Start() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    m_started = true;
    std::unique_ptr<IGraphicsSystem> system = GPU_CreateSystemNamed("gl");
    if (system == nullptr) {
      ADD_FAILURE() << "SDL video with OpenGL could not start";
      return nullptr;
    }
    GR_D3D_UseSystem(std::move(system));
    // The device is made no larger than the client area.
    const WindowExtent clientSize = g_ClientSize;
    g_ClientSize = WindowExtent{640, 480};
    const bool made = GR_D3D_Init(nullptr, 640, 480, 0);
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
