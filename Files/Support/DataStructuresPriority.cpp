/*
 * Appends entries unsorted and pays for the order at lookup, when a linear scan over the
 * priorities picks the winner. Index i ties a value to its priority, so whatever adds, moves or
 * removes a cell in one array does the same at that index in the other. The two capacities are
 * tracked apart and may differ. The text form goes through a byte stream turned into hex, and
 * reading replaces the whole content rather than merging with it.
 */
#include "Files/Support/DataStructuresPriority.h"

#include "Files/Code/ScriptObject.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresText.h"

namespace {

constexpr int32_t kPriorityGrowth = 16;
// Smallest encoding of one entry in a text: a priority's and a value's kind words.
constexpr int64_t kMinEntryBytes = 8;

}  // namespace

void DsContainer_Destroy(CDS_Priority* priority) { delete priority; }

CDS_Priority::~CDS_Priority() { Clear(); }

// Both arrays are grown before either cell is written, so a refused growth is logged and adds
// nothing.
void CDS_Priority::Add(const ScriptValue& value, const ScriptValue& priority) {
  if (m_count >= m_valueCapacity || m_count >= m_priorityCapacity) {
    const bool inStorage = (&value >= m_values && &value < m_values + m_valueCapacity) ||
                           (&priority >= m_priorities && &priority < m_priorities + m_priorityCapacity);
    // Growing can move the arrays and leave a reference into them dangling, so such arguments are
    // first copied to locals. The inner Add cannot take this branch again, because the locals lie
    // outside both arrays.
    if (inStorage) {
      ScriptValue heldValue;
      ScriptValue heldPriority;
      DsCell_Zero(&heldValue);
      DsCell_Zero(&heldPriority);
      heldValue = value;
      heldPriority = priority;
      Add(heldValue, heldPriority);
      ScriptValue_FreeToUndefined(&heldValue);
      ScriptValue_FreeToUndefined(&heldPriority);
      return;
    }
    // Growth counts from the entries in use: 16 entries in 16 cells ask for 32, and a queue read
    // from a text with 3 entries asks for 19 on the next Add.
    const int64_t grown = static_cast<int64_t>(m_count) + kPriorityGrowth;
    if (!DsCells_Grow(&m_values, grown) || !DsCells_Grow(&m_priorities, grown)) {
      DS_LogNoRoom(DS_TYPE_PRIORITY, grown);
      return;
    }
    if (grown > m_valueCapacity) m_valueCapacity = static_cast<int32_t>(grown);
    if (grown > m_priorityCapacity) m_priorityCapacity = static_cast<int32_t>(grown);
  }
  DsCell_Store(&m_values[m_count], value);
  DsCell_Store(&m_priorities[m_count], priority);
  ++m_count;
}

// Strict comparisons keep the earlier index on a tie: for priorities 3, 1, 1 a sign of -1 gives
// index 1 and a sign of 1 gives index 0. Callers rule out an empty queue first, as the result
// would still be 0 there.
int32_t CDS_Priority::BestIndex(int sign) const {
  int32_t best = 0;
  for (int32_t i = 1; i < m_count; ++i) {
    const int order = DS_Compare(m_priorities[i], m_priorities[best]);
    if (sign < 0 ? order < 0 : order > 0) best = i;
  }
  return best;
}

ScriptValue* CDS_Priority::FindMin() const { return m_count == 0 ? nullptr : &m_values[BestIndex(-1)]; }

ScriptValue* CDS_Priority::FindMax() const { return m_count == 0 ? nullptr : &m_values[BestIndex(1)]; }

void CDS_Priority::DeleteBest(ScriptValue* out, int sign) {
  DsValue_SetReal(out, 0.0);
  if (m_count == 0) return;
  const int32_t best = BestIndex(sign);
  DsCell_Store(out, m_values[best]);
  // The raw move below releases nothing it overwrites, so the winner's cells are freed first.
  // Removing index 1 from A, B, C, D leaves A, D, C; if the winner is itself the last entry,
  // nothing is moved.
  ScriptValue_FreeToUndefined(&m_values[best]);
  ScriptValue_FreeToUndefined(&m_priorities[best]);
  const int32_t last = m_count - 1;
  // The last entry fills the hole as raw bytes; its old cells keep no reference.
  DsCells_Move(&m_values[best], &m_values[last], best == last ? 0 : 1);
  DsCells_Move(&m_priorities[best], &m_priorities[last], best == last ? 0 : 1);
  DsCell_Zero(&m_values[last]);
  DsCell_Zero(&m_priorities[last]);
  --m_count;
}

void CDS_Priority::DeleteMin(ScriptValue* out) { DeleteBest(out, -1); }

void CDS_Priority::DeleteMax(ScriptValue* out) { DeleteBest(out, 1); }

// The returned cell lies inside the array, so it must not be kept across a call that may move or
// free the storage, such as Add, Copy or Clear.
ScriptValue* CDS_Priority::FindPriority(const ScriptValue& value) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (DS_Compare(m_values[i], value) == 0) return &m_priorities[i];
  }
  return nullptr;
}

// No reordering follows, since the next lookup scans the priorities afresh. An absent value
// changes nothing, and of equal values only the first gets the new priority.
void CDS_Priority::ChangePriority(const ScriptValue& value, const ScriptValue& priority) {
  ScriptValue* const cell = FindPriority(value);
  if (cell) DsCell_Store(cell, priority);
}

void CDS_Priority::DeleteValue(const ScriptValue& value) {
  for (int32_t i = 0; i < m_count; ++i) {
    if (DS_Compare(m_values[i], value) != 0) continue;
    ScriptValue_FreeToUndefined(&m_values[i]);
    ScriptValue_FreeToUndefined(&m_priorities[i]);
    // The last entry is stored as a copy, so its old cells, now past the count, hold their
    // contents until written again or freed.
    DsCell_Store(&m_values[i], m_values[m_count - 1]);
    DsCell_Store(&m_priorities[i], m_priorities[m_count - 1]);
    --m_count;
    return;
  }
}

void CDS_Priority::Clear() {
  DsCells_FreeAll(&m_values, &m_valueCapacity);
  DsCells_FreeAll(&m_priorities, &m_priorityCapacity);
  m_count = 0;
}

void CDS_Priority::Copy(const CDS_Priority* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  if (DsCells_CopyAll(DS_TYPE_PRIORITY, &m_values, &m_valueCapacity, source->m_values, source->m_valueCapacity) &&
      DsCells_CopyAll(DS_TYPE_PRIORITY, &m_priorities, &m_priorityCapacity, source->m_priorities,
                      source->m_priorityCapacity)) {
    m_count = source->m_count;
  }
}

std::string CDS_Priority::WriteToString() const {
  CByteStream stream(0);
  stream.WriteInt(DS_TAG_PRIORITY);
  stream.WriteInt(m_count);
  // All priorities precede all values, and ReadFromString relies on that order.
  for (int32_t i = 0; i < m_count; ++i) WriteValue(&stream, &m_priorities[i]);
  for (int32_t i = 0; i < m_count; ++i) WriteValue(&stream, &m_values[i]);
  return DsText_ToHex(stream);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
  DsTextReader reader(text);
  const int32_t tag = reader.ReadTag();
  if (tag != DS_TAG_PRIORITY && tag != DS_TAG_PRIORITY_OLD) return false;
  Clear();
  const DsReadMode mode = DsText_ModeFor(legacy, tag == DS_TAG_PRIORITY_OLD);
  int32_t count = 0;
  if (!reader.ReadCount(&count, kMinEntryBytes)) {
    DS_LogRefusedText(DS_TYPE_PRIORITY, "count does not fit the text");
    return false;
  }
  if (!DsCells_Grow(&m_priorities, count) || !DsCells_Grow(&m_values, count)) {
    DS_LogNoRoom(DS_TYPE_PRIORITY, count);
    Clear();
    return false;
  }
  m_priorityCapacity = count;
  m_valueCapacity = count;
  m_count = count;
  // A failed read leaves the reader marked bad, so one check after both loops is enough.
  for (int32_t i = 0; i < count; ++i) reader.ReadValue(&m_priorities[i], mode);
  for (int32_t i = 0; i < count; ++i) reader.ReadValue(&m_values[i], mode);
  if (reader.Bad()) {
    DS_LogRefusedText(DS_TYPE_PRIORITY, "text ends before its values");
    Clear();
    return false;
  }
  return true;
}

// Walks the capacities rather than the count, because DeleteValue can leave references in cells
// past the last entry.
void CDS_Priority::CollectRefs(uint8_t* marks, int length) const {
  for (int32_t i = 0; i < m_valueCapacity; ++i) ScriptValue_Mark(&m_values[i], marks, length);
  for (int32_t i = 0; i < m_priorityCapacity; ++i) ScriptValue_Mark(&m_priorities[i], marks, length);
}
