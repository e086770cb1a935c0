#pragma once
// The OpenGL graphics system for one test: Mesa's software renderer behind SDL's offscreen driver,
// or behind the X server named by DISPLAY for the runs that show a real window. A machine where
// it cannot start fails the test; it never skips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/gpu/Device.h"

enum class OpenGLVideo { Offscreen, Display };

// The system, or null after a failure naming what could not start.
inline std::unique_ptr<IGraphicsSystem> OpenGLSystem_Start(OpenGLVideo video = OpenGLVideo::Offscreen) {
  if (video == OpenGLVideo::Offscreen) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  }
  std::unique_ptr<IGraphicsSystem> system = GPU_CreateSystemNamed("gl");
  if (system == nullptr) {
    const char* const display = std::getenv("DISPLAY");
    ADD_FAILURE() << "SDL video with OpenGL could not start"
                  << (video == OpenGLVideo::Display ? std::string(" on ") + (display ? display : "no display") : "");
  }
  return system;
}
