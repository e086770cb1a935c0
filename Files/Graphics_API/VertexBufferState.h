#pragma once
// The vertex buffers' module record, shared by the buffers (VertexBuffer.cpp) and their formats
// (VertexFormat.cpp); nothing else includes it.
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Graphics_API/VertexFormat.h"

struct VertexBufferModuleState {
  // The formats come first, so that they are taken down after the buffers made in them.
  // A deleted format leaves its slot empty for the next registration.
  std::vector<std::unique_ptr<VertexFormat>> formats;
  uint64_t formatRegistrations = 0;
  std::vector<std::unique_ptr<VertexBuffer>> buffers;
};
extern VertexBufferModuleState g_vertexBuffers;
