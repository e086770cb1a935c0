#pragma once
// Script vertex formats: layouts that scripts describe element by element and that the vertex
// batch and script vertex buffers draw through a device declaration. Not built yet: this is the
// interface the vertex batch needs; the table is always empty and the first lookup says so once
// on stderr. Main thread only.
#include <cstdint>

#include "host/gpu/Device.h"

// Bit 24 marks a format id; the low bits are the slot in the format table.
constexpr uint32_t kVertexFormatIdBit = 0x1000000;

struct VertexFormat {
  int32_t id = 0;  // kVertexFormatIdBit | slot; 0 until the format is ended
  int32_t elementCount = 0;
  DeclarationHandle declaration;  // none when the device refused it
  uint32_t mask = 0;              // OR of the element bits
  uint32_t stride = 0;            // bytes per vertex; 0 while the format has no element
};

// The format of an id; null below kVertexFormatIdBit, past the table or for an empty slot.
VertexFormat* VertexFormat_Get(uint32_t id);
