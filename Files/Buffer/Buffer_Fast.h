#pragma once
// The fast buffer kind: byte-at-a-time work with unsigned bytes only. Its typed access makes one
// type check, one bound check and one store per call, with no alignment and no used size; every
// other operation (seek, copies, fills, digests, files) is IBuffer's and treats it as fixed.
#include "Files/Buffer/IBuffer.h"

class Buffer_Fast : public IBuffer {
 public:
  // A cleared owned block of size bytes at the given alignment (see IBuffer).
  Buffer_Fast(int size, int alignment) : IBuffer(size, BUFFER_FAST, alignment) {}
  ~Buffer_Fast() override;

  // Real 0, or the byte as a real for type 1 and 0 <= offset < size.
  void Peek(int offset, int dataType, ScriptValue* result) override;
  // Stores the low 8 bits for type 1 and 0 <= offset < size; nothing otherwise.
  void Poke(int offset, int dataType, const ScriptValue* value) override;

 protected:
  // Write and Read of this kind. Write: type 1 only (-4 for any other); -2 at or past the end; else the low 8 bits of
  // the signed 32-bit conversion are stored, the position moves by 1 and the result is 0.
  int WriteTyped(int dataType, const ScriptValue* value) override;
  // Read: the result becomes real 0; -4 for a type other than 1; -2 at or past the end; else the byte
  // as a real, the position moves by 1 and the result is 0.
  int ReadTyped(int dataType, ScriptValue* result) override;
};
