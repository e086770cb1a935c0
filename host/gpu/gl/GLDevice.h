#pragma once
// The OpenGL 3.3 core backend of the graphics device: the device draws into its own colour
// and depth-stencil buffers in Direct3D's conventions and shows them on an SDL window made
// for OpenGL use (or draws offscreen when given no window).
#include <memory>

#include "host/gpu/Device.h"

// The OpenGL graphics system; null (with the reason on the runner log) when SDL's video cannot start.
std::unique_ptr<IGraphicsSystem> GL_CreateGraphicsSystem();

// Test seam: while set, every draw and clear still goes through OpenGL as in any frame, but the
// rasteriser discards it, so nothing is filled. A long play on a software rasteriser then costs
// what the engine's and the driver's own work costs; a test turns it off for the frames it looks at.
void GL_SetRasterDiscard(bool discard);
