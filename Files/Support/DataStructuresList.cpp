#include "Files/Support/DataStructuresList.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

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

// True when every cell is a finite real or a string with its text: kinds over which the
// containers' comparison is antisymmetric.
bool SortKindsAreOrdered(const ScriptValue* cells, int32_t count) {
  for (int32_t p = 0; p < count; ++p) {
    const uint32_t kind = cells[p].Kind();
    if (kind == VALUE_REAL && std::isfinite(cells[p].real)) continue;
    if (kind == VALUE_STRING && cells[p].str) continue;
    return false;
  }
  return true;
}

// True when some cell carries a mark or a reference. One branch-free pass over the kinds, so
// that freeing plain numbers costs a read of the storage.
bool HoldsAnything(const ScriptValue* cells, int32_t count) {
  uint32_t held = 0;
  for (int32_t p = 0; p < count; ++p) {
    const uint32_t kind = cells[p].kind;
    held |= (kind & kDsNestedMask) | static_cast<uint32_t>(ScriptValue_IsReleasingKind(kind & 0x0000FFFFu));
  }
  return held != 0;
}

bool AllFiniteReals(const ScriptValue* cells, int32_t count) {
  for (int32_t p = 0; p < count; ++p) {
    if (cells[p].Kind() != VALUE_REAL || !std::isfinite(cells[p].real)) return false;
  }
  return true;
}

// True when the order is sorted and, in it, any two neighbouring reals are equal or further
// apart than the epsilon: then no two reals compare equal without being equal, the comparison
// is an order over the cells, and a stable sort's result is the only one it allows.
bool SortedWithRealsApart(const ScriptValue* cells, const std::vector<int32_t>& order, bool ascending) {
  for (size_t i = 1; i < order.size(); ++i) {
    const ScriptValue& a = cells[order[i - 1]];
    const ScriptValue& b = cells[order[i]];
    const int compared = DS_Compare(a, b);
    if (ascending ? compared > 0 : compared < 0) return false;
    if (a.Kind() != VALUE_REAL || b.Kind() != VALUE_REAL || a.real == b.real) continue;
    if (!(std::fabs(a.real - b.real) > g_DsEpsilon)) return false;
  }
  return true;
}

}  // namespace

void DsContainer_Destroy(CDS_List* list) { delete list; }

CDS_List::~CDS_List() {
  ReleaseCells(false);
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

void CDS_List::AddGrowing(const ScriptValue& value) {
  const bool inStorage = &value >= m_values && &value < m_values + m_capacity;
  if (inStorage) {
    const HeldValue held(value);
    Add(held.value);
    return;
  }
  const int32_t growth = std::max(m_capacity / kListGrowthDivisor, kListMinGrowth);
  if (!GrowTo(static_cast<int64_t>(m_length) + growth)) return;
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

void CDS_List::Clear() { ReleaseCells(true); }

void CDS_List::ReleaseCells(bool leaveUndefined) {
  if (!leaveUndefined && !HoldsAnything(m_values, m_length)) {
    m_length = 0;
    return;
  }
  m_emptying = true;
  for (int32_t p = 0; p < m_length; ++p) {
    ScriptValue& cell = m_values[p];
    // Most cells hold neither a mark nor a reference: they only become undefined, which storage
    // about to be freed can skip.
    if ((cell.kind & kDsNestedMask) == 0 && !ScriptValue_IsReleasingKind(cell.kind & 0x0000FFFFu)) {
      if (leaveUndefined) {
        cell.i64 = 0;
        cell.flags = 0;
        cell.kind = VALUE_UNDEFINED;
      }
      continue;
    }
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

void CDS_List::InsertionSort(bool ascending) {
  const int wanted = ascending ? 1 : 0;
  for (int32_t i = 1; i < m_length; ++i) {
    for (int32_t j = i; j >= 1; --j) {
      const int greater = DS_Compare(m_values[j - 1], m_values[j]) > 0 ? 1 : 0;
      if (greater != wanted) break;
      DsCells_Swap(&m_values[j - 1], &m_values[j]);
    }
  }
}

void CDS_List::Sort(bool ascending) {
  if (m_length < 2) return;
  // The insertion sort's order is the only one the list promises. Over finite reals and
  // strings the comparison is an order, and a stable sort gives that same order (descending
  // moves equal elements before each other: a stable sort of the reversed list) in n log n.
  // Anything else (other kinds, reals nearer than the epsilon) keeps the insertion sort.
  if (!SortKindsAreOrdered(m_values, m_length)) {
    InsertionSort(ascending);
    return;
  }
  if (AllFiniteReals(m_values, m_length)) {
    SortReals(ascending);
    return;
  }
  std::vector<int32_t> order(static_cast<size_t>(m_length));
  std::iota(order.begin(), order.end(), 0);
  if (!ascending) std::reverse(order.begin(), order.end());
  const ScriptValue* const cells = m_values;
  std::stable_sort(order.begin(), order.end(), [cells, ascending](int32_t a, int32_t b) {
    const int compared = DS_Compare(cells[a], cells[b]);
    return ascending ? compared < 0 : compared > 0;
  });
  if (!SortedWithRealsApart(m_values, order, ascending)) {
    InsertionSort(ascending);
    return;
  }
  DsCells_Permute(m_values, order.data(), m_length);
}

void CDS_List::SortReals(bool ascending) {
  // Reals that all stand further apart than the epsilon (or are equal) compare as plain numbers.
  std::vector<SortKey> keys(static_cast<size_t>(m_length));
  for (int32_t p = 0; p < m_length; ++p) {
    const int32_t from = ascending ? p : m_length - 1 - p;
    keys[p] = SortKey{m_values[from].real, from};
  }
  if (ascending) {
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) { return a.real < b.real; });
  } else {
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) { return a.real > b.real; });
  }
  std::vector<int32_t> order(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    order[i] = keys[i].from;
    if (i == 0 || keys[i].real == keys[i - 1].real) continue;
    if (!(std::fabs(keys[i].real - keys[i - 1].real) > g_DsEpsilon)) {
      InsertionSort(ascending);
      return;
    }
  }
  DsCells_Permute(m_values, order.data(), m_length);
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
