#include "Files/Graphics_API/VertexBufferContents.h"

#include <algorithm>

#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Graphics_API/VertexFormat.h"

bool VertexBuffer_GetContents(int32_t index, VertexBufferContents* out) {
  const VertexBuffer* buffer = VertexBuffer_Get(index);
  if (!buffer || !out) return false;
  const VertexFormat* format = buffer->Format();
  out->data = buffer->data.empty() ? nullptr : buffer->data.data();
  out->vertexSize = format ? static_cast<int32_t>(format->stride) : 0;
  // Unchecked writers count vertices by elements, not bytes: readers never get more whole
  // vertices than the block holds.
  const size_t held = out->vertexSize > 0 ? buffer->data.size() / size_t(out->vertexSize) : 0;
  out->vertexCount = static_cast<int32_t>(std::min<size_t>(size_t(std::max(buffer->vertexCount, 0)), held));
  out->frozen = buffer->frozen;
  return true;
}
