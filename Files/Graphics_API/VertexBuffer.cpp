#include "Files/Graphics_API/VertexBuffer.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() {
  NotBuilt_Say("VERTEXBUFFER", "the script vertex buffer table", "there are none to free or check");
}
}  // namespace

void VertexBuffer_FreeAll() { SayNotBuilt(); }
void Vertex_SetRuntimeChecks(bool /*checked*/) { SayNotBuilt(); }
