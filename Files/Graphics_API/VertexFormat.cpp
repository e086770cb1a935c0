#include "Files/Graphics_API/VertexFormat.h"

#include "Files/Support/NotBuilt.h"

VertexFormat* VertexFormat_Get(uint32_t id) {
  if (id >= kVertexFormatIdBit)
    NotBuilt_Say("VERTEXFORMAT", "the script vertex format table", "format ids name no format");
  return nullptr;
}
