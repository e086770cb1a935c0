/*
 * Moves single unsigned bytes between script values and the block. WriteTyped and ReadTyped share
 * the position and advance it only after a successful transfer, while Peek and Poke work from a
 * given offset and leave the position alone.
 */
#include "Files/Buffer/Buffer_Fast.h"

namespace {
constexpr int kFastWrongType = -4;
constexpr int kFastAtEnd = -2;

// A result that holds no reference is simply overwritten.
void SetReal(ScriptValue* result, double real) {
  if (ScriptValue_IsReleasingKind(result->Kind())) ScriptValue_FreeToUndefined(result);
  result->flags = 0;
  result->kind = VALUE_REAL;
  result->real = real;
}
}  // namespace

Buffer_Fast::~Buffer_Fast() = default;

int Buffer_Fast::WriteTyped(int dataType, const ScriptValue* value) {
  if (dataType != BUFFER_U8) return kFastWrongType;
  if (m_position < 0 || m_position >= m_size) return kFastAtEnd;
  // The cast keeps the low 8 bits, so 300 is stored as 44 and -1 as 255.
  m_data[m_position] = static_cast<uint8_t>(Buffer_ValueToInt32(value));
  ++m_position;
  return 0;
}

int Buffer_Fast::ReadTyped(int dataType, ScriptValue* result) {
  if (dataType != BUFFER_U8 || m_position < 0 || m_position >= m_size) {
    SetReal(result, 0);
    // The type is judged before the bound, so a wrong type at the end gives -4, not -2.
    return dataType != BUFFER_U8 ? kFastWrongType : kFastAtEnd;
  }
  SetReal(result, m_data[m_position]);
  ++m_position;
  return 0;
}

void Buffer_Fast::Peek(int offset, int dataType, ScriptValue* result) {
  SetReal(result, 0);
  if (dataType == BUFFER_U8 && offset >= 0 && offset < m_size) SetReal(result, m_data[offset]);
}

void Buffer_Fast::Poke(int offset, int dataType, const ScriptValue* value) {
  if (dataType == BUFFER_U8 && offset >= 0 && offset < m_size) {
    m_data[offset] = static_cast<uint8_t>(Buffer_ValueToInt32(value));
  }
}
