#pragma once
// The OpenGL 3.3 core backend of the graphics device: the device draws into its own colour
// and depth-stencil buffers in Direct3D's conventions and shows them on an SDL window made
// for OpenGL use (or draws offscreen when given no window).
#include <memory>

#include "host/gpu/Device.h"

// The OpenGL graphics system; null (with the reason on the runner log) when SDL's video cannot start.
std::unique_ptr<IGraphicsSystem> GL_CreateGraphicsSystem();
