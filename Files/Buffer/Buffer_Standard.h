#pragma once
// The standard buffer kinds (fixed, grow, wrap and vbuffer): IBuffer's operations unchanged.
// Engine code makes these directly and deletes them when done.
#include "Files/Buffer/IBuffer.h"

class Buffer_Standard : public IBuffer {
 public:
  // See IBuffer's constructors: a cleared owned block, borrowed memory, or empty (grow).
  Buffer_Standard(int size, BufferType type, int alignment) : IBuffer(size, type, alignment) {}
  Buffer_Standard(void* memory, int size, BufferType type, int alignment, bool owns)
      : IBuffer(memory, size, type, alignment, owns) {}
  Buffer_Standard() = default;
  ~Buffer_Standard() override;
};
