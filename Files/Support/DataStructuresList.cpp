#include "Files/Support/DataStructuresList.h"

#include <algorithm>

#include "Files/Code/Random.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresText.h"
#include "Platform/MemoryManager.h"

namespace {

// Growth of an appending list: an eighth of the capacity, but never fewer than 16 cells.
constexpr int32_t kListMinGrowth = 16;
constexpr int32_t kListGrowthDivisor = 8;
// Growth of Insert and Set: exactly this many cells past the length.
constexpr int32_t kListStepGrowth = 16;

// A value that lives in storage about to move is copied aside first.
struct HeldValue {
  ScriptValue value;
  explicit HeldValue(const ScriptValue& source) {
    DsCell_Zero(&value);
    value = source;
  }
  ~HeldValue() { ScriptValue_FreeToUndefined(&value); }
  HeldValue(const HeldValue&) = delete;
  HeldValue& operator=(const HeldValue&) = delete;
};

}  // namespace

void DsContainer_Destroy(CDS_List* list) { delete list; }

CDS_List::~CDS_List() {
  Clear();
  MEM_FREE(m_values);
}

bool CDS_List::GrowTo(int64_t cells) {
  if (!DsCells_Grow(&m_values, cells)) {
    DS_LogNoRoom(DS_TYPE_LIST, cells);
    return false;
  }
  m_capacity = static_cast<int32_t>(cells);
  return true;
}

void CDS_List::Add(const ScriptValue& value) {
  if (m_length >= m_capacity) {
    const bool inStorage = &value >= m_values && &value < m_values + m_capacity;
    if (inStorage) {
      const HeldValue held(value);
      Add(held.value);
      return;
    }
    const int32_t growth = std::max(m_capacity / kListGrowthDivisor, kListMinGrowth);
    if (!GrowTo(static_cast<int64_t>(m_length) + growth)) return;
  }
  DsCell_Store(&m_values[m_length], value);
  ++m_length;
}

void CDS_List::Insert(int32_t p, const ScriptValue& value) {
  if (p < 0 || p > m_length) return;
  if (&value >= m_values && &value < m_values + m_capacity) {
    const HeldValue held(value);
    Insert(p, held.value);
    return;
  }
  if (m_length >= m_capacity && !GrowTo(static_cast<int64_t>(m_length) + kListStepGrowth)) return;
  DsCells_Move(&m_values[p + 1], &m_values[p], m_length - p);
  DsCell_Zero(&m_values[p]);
  DsCell_Store(&m_values[p], value);
  ++m_length;
}

void CDS_List::Set(int32_t p, const ScriptValue& value, ScriptValue* out) {
  if (p < 0) return;
  const int64_t length = std::max<int64_t>(m_length, static_cast<int64_t>(p) + 1);
  if (length >= m_capacity) {
    if (&value >= m_values && &value < m_values + m_capacity) {
      const HeldValue held(value);
      Set(p, held.value, out);
      return;
    }
    if (!GrowTo(length + kListStepGrowth)) return;
  }
  m_length = static_cast<int32_t>(length);
  ScriptValue& cell = m_values[p];
  if (out) DsCell_Store(out, cell);
  DsCell_Store(&cell, value);
}

void CDS_List::Replace(int32_t p, const ScriptValue& value) {
  if (p < 0 || p >= m_length) return;
  DsCell_Store(&m_values[p], value);
}

void CDS_List::Delete(int32_t p) {
  if (p < 0 || p >= m_length) return;
  ScriptValue_FreeToUndefined(&m_values[p]);
  DsCells_Move(&m_values[p], &m_values[p + 1], m_length - p - 1);
  DsCell_Zero(&m_values[m_length - 1]);
  --m_length;
}

void CDS_List::Clear() {
  m_emptying = true;
  for (int32_t p = 0; p < m_length; ++p) {
    ScriptValue& cell = m_values[p];
    DsNested_DestroyChild(cell);
    cell.kind &= 0x0000FFFFu;
    ScriptValue_FreeToUndefined(&cell);
  }
  m_length = 0;
  m_emptying = false;
}

void CDS_List::Copy(const CDS_List* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  if (!DsCells_CopyAll(DS_TYPE_LIST, &m_values, &m_capacity, source->m_values, source->m_capacity)) return;
  m_length = source->m_length;
}

int32_t CDS_List::FindIndex(const ScriptValue& value) const {
  for (int32_t p = 0; p < m_length; ++p) {
    if (DS_Compare(m_values[p], value) == 0) return p;
  }
  return -1;
}

void CDS_List::Sort(bool ascending) {
  const int wanted = ascending ? 1 : 0;
  for (int32_t i = 1; i < m_length; ++i) {
    for (int32_t j = i; j >= 1; --j) {
      const int greater = DS_Compare(m_values[j - 1], m_values[j]) > 0 ? 1 : 0;
      if (greater != wanted) break;
      DsCells_Swap(&m_values[j - 1], &m_values[j]);
    }
  }
}

void CDS_List::Shuffle() {
  const int64_t rounds = static_cast<int64_t>(m_length) * 8;
  for (int64_t round = 0; round < rounds; ++round) {
    const uint32_t a = Random_Int(m_length);
    const uint32_t b = Random_Int(m_length);
    DsCells_Swap(&m_values[a], &m_values[b]);
  }
}

std::string CDS_List::WriteToString() const {
  CByteStream stream(0);
  stream.WriteInt(DS_TAG_LIST);
  stream.WriteInt(m_length);
  for (int32_t p = 0; p < m_length; ++p) WriteValue(&stream, &m_values[p]);
  return DsText_ToHex(stream);
}

bool CDS_List::ReadFromString(const char* text, bool legacy) {
  DsTextReader reader(text);
  const int32_t tag = reader.ReadTag();
  if (tag != DS_TAG_LIST && tag != DS_TAG_LIST_OLD) return false;
  Clear();
  const DsReadMode mode = DsText_ModeFor(legacy, tag == DS_TAG_LIST_OLD);
  int32_t count = 0;
  if (!reader.ReadCount(&count, 4)) {
    DS_LogRefusedText(DS_TYPE_LIST, "count does not fit the text");
    return false;
  }
  if (count > m_capacity && !DsCells_Grow(&m_values, count)) {
    DS_LogNoRoom(DS_TYPE_LIST, count);
    return false;
  }
  m_capacity = count;
  m_length = count;
  for (int32_t p = 0; p < count; ++p) reader.ReadValue(&m_values[p], mode);
  if (reader.Bad()) {
    DS_LogRefusedText(DS_TYPE_LIST, "text ends before its values");
    Clear();
    return false;
  }
  return true;
}

void CDS_List::CollectRefs(uint8_t* marks, int length) const {
  for (int32_t p = 0; p < m_length; ++p) ScriptValue_Mark(&m_values[p], marks, length);
}
