/*
 * Pushes and pops at the end of one array, with the count as the only position. Popping just
 * lowers the count, so storage can hold leftover values above the top. Clear and Copy deal with
 * the full capacity, whereas text output and reference marking stop at the count.
 */
#include "Files/Support/DataStructuresStack.h"

#include "Files/Code/ScriptObject.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresText.h"

namespace {

constexpr int32_t kStackGrowth = 16;

}  // namespace

void DsContainer_Destroy(CDS_Stack* stack) { delete stack; }

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const ScriptValue& value) {
  DsCells_Append(DS_TYPE_STACK, &m_values, &m_capacity, &m_count, value, kStackGrowth);
}

// With 3 values the count drops to 2 and cell 2 is returned, which is the very cell the next Push
// writes. The caller must therefore copy the value before pushing.
ScriptValue* CDS_Stack::Pop() {
  if (m_count == 0) return nullptr;
  --m_count;
  return &m_values[m_count];
}

ScriptValue* CDS_Stack::Top() const { return m_count == 0 ? nullptr : &m_values[m_count - 1]; }

void CDS_Stack::Clear() {
  // Popped cells still hold their values: they are released with the rest.
  DsCells_FreeAll(&m_values, &m_capacity);
  m_count = 0;
}

void CDS_Stack::Copy(const CDS_Stack* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  if (!DsCells_CopyAll(DS_TYPE_STACK, &m_values, &m_capacity, source->m_values, source->m_capacity)) return;
  m_count = source->m_count;
}

std::string CDS_Stack::WriteToString() const {
  CByteStream stream(0);
  stream.WriteInt(DS_TAG_STACK);
  stream.WriteInt(m_count);
  for (int32_t i = 0; i < m_count; ++i) WriteValue(&stream, &m_values[i]);
  return DsText_ToHex(stream);
}

bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
  DsTextReader reader(text);
  const int32_t tag = reader.ReadTag();
  if (tag != DS_TAG_STACK && tag != DS_TAG_STACK_OLD) return false;
  Clear();
  const DsReadMode mode = DsText_ModeFor(legacy, tag == DS_TAG_STACK_OLD);
  int32_t count = 0;
  if (!reader.ReadCount(&count, 4)) {
    DS_LogRefusedText(DS_TYPE_STACK, "count does not fit the text");
    return false;
  }
  if (!DsCells_Grow(&m_values, count)) {
    DS_LogNoRoom(DS_TYPE_STACK, count);
    return false;
  }
  // Count and capacity both become the number read, so leftover popped cells of a saved stack do
  // not come back, and the next Push has to grow the array.
  m_count = count;
  m_capacity = count;
  for (int32_t i = 0; i < count; ++i) reader.ReadValue(&m_values[i], mode);
  // Checked once after the loop, because the reader stays bad after a failure; Clear then drops
  // the values already read.
  if (reader.Bad()) {
    DS_LogRefusedText(DS_TYPE_STACK, "text ends before its values");
    Clear();
    return false;
  }
  return true;
}

// Leftover popped cells above the count are not marked.
void CDS_Stack::CollectRefs(uint8_t* marks, int length) const {
  for (int32_t i = 0; i < m_count; ++i) ScriptValue_Mark(&m_values[i], marks, length);
}
