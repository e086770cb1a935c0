#pragma once
// CDS_Stack: the script stack, last in first out, over a flat array of cells that grows by 16
// and never shrinks while it holds values. A popped value stays in its cell until a later push
// overwrites it, so the built-ins can copy it out after the pop. Main thread only.
#include <cstdint>
#include <string>

#include "Files/Code/ScriptValue.h"

class CDS_Stack {
 public:
  CDS_Stack() = default;
  // Clear, then the object goes.
  virtual ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const ScriptValue& value);
  // The removed top cell (valid until the next push), or null when empty.
  ScriptValue* Pop();
  ScriptValue* Top() const;
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  int32_t Capacity() const { return m_capacity; }
  // Frees every cell (popped ones included) and the array.
  void Clear();
  // Becomes a copy of the source's whole storage; a null source clears.
  void Copy(const CDS_Stack* source);
  // Tag 102, the count, the values from the bottom.
  std::string WriteToString() const;
  // Tags 101 and 102 (false and no change for others); a text whose counts cannot fit it or
  // that ends early gives false and an empty stack.
  bool ReadFromString(const char* text, bool legacy);
  void CollectRefs(uint8_t* marks, int length) const;
  ScriptValue* Cells() const { return m_values; }

 private:
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  ScriptValue* m_values = nullptr;
};
