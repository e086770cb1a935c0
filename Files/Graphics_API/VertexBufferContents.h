#pragma once
// What other modules read of a script vertex buffer: its bytes, vertex count, frozen flag and
// vertex size (the buffer built-ins copy vertices into binary buffers through it).
#include <cstdint>

struct VertexBufferContents {
  const uint8_t* data = nullptr;
  int32_t vertexCount = 0;
  bool frozen = false;
  int32_t vertexSize = 0;  // bytes per vertex of its format; 0 when it has no format
};

// Fills out for the vertex buffer of the index; false (out untouched) when there is none.
bool VertexBuffer_GetContents(int32_t index, VertexBufferContents* out);
