#include "host/gpu/gl/GLDevice.h"

#include <cstdio>

std::unique_ptr<IGraphicsSystem> GL_CreateGraphicsSystem() {
  static bool said = false;
  if (!said) fprintf(stderr, "GPU: the OpenGL device is not built yet\n");
  said = true;
  return nullptr;
}
