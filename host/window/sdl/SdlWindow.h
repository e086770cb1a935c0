#pragma once
// The window back end over SDL2. For the other host back ends only (the OpenGL device makes its
// context on the native window); engine modules never include this header.
//
// The window is made for an OpenGL context: before it is created the back end asks SDL for a
// double-buffered 8-bit RGBA colour buffer with a 24-bit depth and an 8-bit stencil buffer (on
// X11 these choose the window's visual, so they cannot wait for the device). The context version
// and profile are the device's to ask for. When the window system cannot give an OpenGL window,
// the window is made without one and says so; a context made on it then fails.
#include <memory>

#include "host/window/Window.h"

struct SDL_Window;

std::unique_ptr<IWindowBackend> SdlWindow_MakeBackend();

// The open window of the SDL back end; null when the SDL back end is not the chosen one or no
// window is open. Valid until HostWindow's Destroy.
SDL_Window* SdlWindow_Native();
// True when the open window was made for OpenGL.
bool SdlWindow_HasOpenGL();
