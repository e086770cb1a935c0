#pragma once
// Script vertex formats: layouts that scripts describe element by element, registered in one
// table under ids, each with the device declaration the vertex batch and script vertex buffers
// draw through. Elements lie in the order added, packed without padding. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/gpu/Device.h"

// Bit 24 marks a format id; the low bits are the slot in the format table.
constexpr uint32_t kVertexFormatIdBit = 0x1000000;
// One bit per element in a 32-bit mask.
constexpr int32_t kVertexFormatMaxElements = 32;

// Element types 1..6: one to four floats, a colour (4 bytes, 0xAARRGGBB), four unsigned bytes.
enum VertexElementType : uint32_t {
  VET_Float1 = 1,
  VET_Float2,
  VET_Float3,
  VET_Float4,
  VET_Colour,
  VET_UByte4,
  VET_Last = VET_UByte4
};
// Usage codes 1..14 (6 and 7 declare blend indices and point size, the two usages the others
// leave out).
enum VertexUsage : uint32_t {
  VU_Position = 1,
  VU_Colour,
  VU_Normal,
  VU_TexCoord,
  VU_BlendWeight,
  VU_BlendIndices,
  VU_PSize,
  VU_Tangent,
  VU_Binormal,
  VU_TessFactor,
  VU_PositionT,
  VU_Fog,
  VU_Depth,
  VU_Sample,
  VU_Last = VU_Sample
};

// Bytes of an element type; 0 outside 1..6.
uint32_t VertexFormat_TypeSize(uint32_t type);

struct VertexElement {
  uint32_t offset = 0;  // bytes from the vertex start
  uint32_t type = 0;    // VertexElementType
  uint32_t usage = 0;   // VertexUsage
  uint32_t bit = 0;     // 1 << position in the format
};

struct VertexFormat {
  int32_t id = 0;  // kVertexFormatIdBit | slot; 0 until the format is registered
  // Counts registrations: ids are reused, so a holder that must notice its format was deleted
  // keeps the serial beside the id.
  uint64_t serial = 0;
  int32_t elementCount = 0;
  std::vector<VertexElement> elements;
  DeclarationHandle declaration;  // none when the device refused it (or there is no device)
  uint32_t mask = 0;              // OR of the element bits
  uint32_t stride = 0;            // bytes per vertex; 0 while the format has no element

  // Appends an element at offset = stride; stride and mask grow by it.
  void AddElement(uint32_t type, uint32_t usage, uint32_t bit);
};

// The device elements of a format: stream order, the usage index counting the earlier
// elements of the same usage (two texture coordinates are TexCoord 0 and 1).
std::vector<DeviceVertexElement> VertexFormat_DeclarationElements(const VertexFormat& format);
// Takes the lowest empty slot (or one more), sets the id, builds the declaration on the current
// device and returns the id.
int32_t VertexFormat_Register(std::unique_ptr<VertexFormat> format);
// The format of an id; null below kVertexFormatIdBit, past the table or for an empty slot.
VertexFormat* VertexFormat_Get(uint32_t id);
// The format of an id while it is still the registration of that serial, else null.
VertexFormat* VertexFormat_GetSame(uint32_t id, uint64_t serial);
// Flushes the batch, releases the declaration and frees the format; false for an unknown id.
bool VertexFormat_Delete(uint32_t id);
// Shutdown: flushes the batch and deletes every format; the table is empty again.
void VertexFormat_Shutdown();
