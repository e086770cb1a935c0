#include "Files/Support/DataStructuresStack.h"

#include "Files/Code/Console.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresText.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kStackGrowth = 16;

void LogNoRoom(int64_t cells) {
  if (g_RunnerLog) g_RunnerLog->Output("DS: [stack] cannot grow to %lld cells\n", static_cast<long long>(cells));
}

}  // namespace

void DsContainer_Destroy(CDS_Stack* stack) { delete stack; }

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const ScriptValue& value) {
  if (m_count >= m_capacity) {
    if (&value >= m_values && &value < m_values + m_capacity) {
      ScriptValue held;
      DsCell_Zero(&held);
      held = value;
      Push(held);
      ScriptValue_FreeToUndefined(&held);
      return;
    }
    const int64_t grown = static_cast<int64_t>(m_count) + kStackGrowth;
    if (!DsCells_Grow(&m_values, grown)) {
      LogNoRoom(grown);
      return;
    }
    m_capacity = static_cast<int32_t>(grown);
  }
  DsCell_Store(&m_values[m_count], value);
  ++m_count;
}

ScriptValue* CDS_Stack::Pop() {
  if (m_count == 0) return nullptr;
  --m_count;
  return &m_values[m_count];
}

ScriptValue* CDS_Stack::Top() const { return m_count == 0 ? nullptr : &m_values[m_count - 1]; }

void CDS_Stack::Clear() {
  // Popped cells still hold their values: they are released with the rest.
  for (int32_t i = 0; i < m_capacity; ++i) ScriptValue_FreeToUndefined(&m_values[i]);
  m_count = 0;
  m_capacity = 0;
  MEM_FREE(m_values);
  m_values = nullptr;
}

void CDS_Stack::Copy(const CDS_Stack* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  const int32_t capacity = source->m_capacity;
  if (!DsCells_Grow(&m_values, capacity)) {
    LogNoRoom(capacity);
    return;
  }
  for (int32_t i = capacity; i < m_capacity; ++i) {
    ScriptValue_FreeToUndefined(&m_values[i]);
    DsCell_Zero(&m_values[i]);
  }
  for (int32_t i = 0; i < capacity; ++i) DsCell_Store(&m_values[i], source->m_values[i]);
  m_count = source->m_count;
  m_capacity = capacity;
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
    LogNoRoom(count);
    return false;
  }
  m_count = count;
  m_capacity = count;
  for (int32_t i = 0; i < count; ++i) reader.ReadValue(&m_values[i], mode);
  if (reader.Bad()) {
    DS_LogRefusedText(DS_TYPE_STACK, "text ends before its values");
    Clear();
    return false;
  }
  return true;
}

void CDS_Stack::CollectRefs(uint8_t* marks, int length) const {
  for (int32_t i = 0; i < m_count; ++i) ScriptValue_Mark(&m_values[i], marks, length);
}
