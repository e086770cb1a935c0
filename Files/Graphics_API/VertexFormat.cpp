/*
 * Keeps the table of vertex formats and turns each element list into a device declaration. A
 * format is filled through AddElement, then handed to VertexFormat_Register, which gives it a
 * slot, an id and a serial and builds its declaration. Lookups turn the id back into a slot, and
 * the serial tells a format from a later one in the same slot. Deletion and shutdown flush the
 * pending drawing before they release declarations.
 */
#include "Files/Graphics_API/VertexFormat.h"

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/VertexBufferState.h"

namespace {

// Indexed by usage code minus one, so the order must follow VertexUsage: VU_TexCoord is 4 and
// reads entry 3.
constexpr DeclUsage kUsages[VU_Last] = {
    DeclUsage::Position,     DeclUsage::Color, DeclUsage::Normal,  DeclUsage::TexCoord, DeclUsage::BlendWeight,
    DeclUsage::BlendIndices, DeclUsage::PSize, DeclUsage::Tangent, DeclUsage::Binormal, DeclUsage::TessFactor,
    DeclUsage::PositionT,    DeclUsage::Fog,   DeclUsage::Depth,   DeclUsage::Sample};
constexpr DeclType kTypes[VET_Last] = {DeclType::Float1, DeclType::Float2, DeclType::Float3,
                                       DeclType::Float4, DeclType::Color,  DeclType::UByte4};

// The handle is cleared even without a device, so a second call does nothing.
void ReleaseDeclaration(VertexFormat& format) {
  if (!format.declaration) return;
  if (IDevice* device = GR_D3D_Device()) device->ReleaseVertexDeclaration(format.declaration);
  format.declaration = {};
}

}  // namespace

uint32_t VertexFormat_TypeSize(uint32_t type) {
  static constexpr uint32_t kSizes[VET_Last] = {4, 8, 12, 16, 4, 4};
  return type >= VET_Float1 && type <= VET_Last ? kSizes[type - 1] : 0;
}

void VertexFormat::AddElement(uint32_t type, uint32_t usage, uint32_t bit) {
  // The offset is the stride so far, so the append must come before stride grows: a Float3 and
  // then a Colour lie at 0 and 12 and leave a stride of 16.
  elements.push_back(VertexElement{stride, type, usage, bit});
  elementCount = static_cast<int32_t>(elements.size());
  stride += VertexFormat_TypeSize(type);
  mask |= bit;
}

std::vector<DeviceVertexElement> VertexFormat_DeclarationElements(const VertexFormat& format) {
  std::vector<DeviceVertexElement> out;
  for (size_t i = 0; i < format.elements.size(); ++i) {
    const VertexElement& e = format.elements[i];
    uint8_t index = 0;
    for (size_t j = 0; j < i; ++j) index += format.elements[j].usage == e.usage ? 1 : 0;
    // Codes outside the tables fall back to Float1 and Position instead of indexing past the
    // arrays.
    const bool knownType = e.type >= VET_Float1 && e.type <= VET_Last;
    const bool knownUsage = e.usage >= VU_Position && e.usage <= VU_Last;
    out.push_back(DeviceVertexElement{static_cast<uint16_t>(e.offset),
                                      knownType ? kTypes[e.type - 1] : DeclType::Float1,
                                      knownUsage ? kUsages[e.usage - 1] : DeclUsage::Position, index});
  }
  return out;
}

int32_t VertexFormat_Register(std::unique_ptr<VertexFormat> format) {
  size_t slot = 0;
  while (slot < g_vertexBuffers.formats.size() && g_vertexBuffers.formats[slot]) ++slot;
  if (slot == g_vertexBuffers.formats.size()) g_vertexBuffers.formats.emplace_back();
  format->id = static_cast<int32_t>(kVertexFormatIdBit | slot);
  // The first serial is 1, so a holder's initial 0 matches no registered format. Shutdown does not
  // reset the counter, so serials are not reused after it either.
  format->serial = ++g_vertexBuffers.formatRegistrations;
  if (IDevice* device = GR_D3D_Device()) {
    const std::vector<DeviceVertexElement> elements = VertexFormat_DeclarationElements(*format);
    format->declaration = device->CreateVertexDeclaration(elements);
  }
  // The move empties the parameter, so the id is read back through the table.
  g_vertexBuffers.formats[slot] = std::move(format);
  return g_vertexBuffers.formats[slot]->id;
}

VertexFormat* VertexFormat_Get(uint32_t id) {
  if (id < kVertexFormatIdBit) return nullptr;
  const uint32_t slot = id - kVertexFormatIdBit;
  return slot < g_vertexBuffers.formats.size() ? g_vertexBuffers.formats[slot].get() : nullptr;
}

VertexFormat* VertexFormat_GetSame(uint32_t id, uint64_t serial) {
  VertexFormat* format = VertexFormat_Get(id);
  return format && format->serial == serial ? format : nullptr;
}

bool VertexFormat_Delete(uint32_t id) {
  for (std::unique_ptr<VertexFormat>& format : g_vertexBuffers.formats) {
    if (!format || static_cast<uint32_t>(format->id) != id) continue;
    // Batched vertices may still need this declaration, so they are drawn before it goes.
    GraphicsFlush();
    ReleaseDeclaration(*format);
    format.reset();
    return true;
  }
  return false;
}

void VertexFormat_Shutdown() {
  GraphicsFlush();
  for (std::unique_ptr<VertexFormat>& format : g_vertexBuffers.formats) {
    if (format) ReleaseDeclaration(*format);
  }
  g_vertexBuffers.formats.clear();
}
