#include "Files/Graphics_API/VertexBufferContents.h"

#include "Files/Support/NotBuilt.h"

bool VertexBuffer_GetContents(int32_t /*index*/, VertexBufferContents* /*out*/) {
  NotBuilt_Say("VERTEXBUFFER", "the script vertex buffer table", "no vertex buffer exists");
  return false;
}
