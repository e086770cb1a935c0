#pragma once
// CDS_List: the script list, an ordered growable sequence of values addressed by position from 0,
// and the container that most often owns nested lists and maps through marks. Cells past the
// length keep what they last held (fresh storage reads as the real 0). Main thread only.
#include <cstdint>
#include <string>

#include "Files/Code/ScriptValue.h"
#include "Files/Support/DataStructuresHandles.h"

class CDS_List {
 public:
  CDS_List() = default;
  // Clear (destroying marked children), then the storage is freed.
  virtual ~CDS_List();
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  // Appends; storage grows by an eighth of the capacity, at least 16 cells.
  void Add(const ScriptValue& value) {
    if (m_length >= m_capacity) {
      AddGrowing(value);
      return;
    }
    DsCell_Store(&m_values[m_length], value);
    ++m_length;
  }
  // Inserts before position p (p = length appends); nothing for p < 0 or p > length.
  void Insert(int32_t p, const ScriptValue& value);
  // Stores at p, extending the list to p + 1 when p is at or past the length. The out value,
  // when given, first receives the cell's old contents. Nothing for p < 0 or when the storage
  // cannot grow that far.
  void Set(int32_t p, const ScriptValue& value, ScriptValue* out);
  // Stores at p only when 0 <= p < length.
  void Replace(int32_t p, const ScriptValue& value);
  // Removes position p (its marked child stays alive); nothing outside the list.
  void Delete(int32_t p);
  // Frees every element, destroying marked children; capacity and storage stay.
  void Clear();
  // Becomes a cell-for-cell copy of the source's storage, marks included (so both lists claim
  // the same children). A null source clears; the list itself changes nothing.
  void Copy(const CDS_List* source);
  // The cell at p, or null outside 0..length - 1.
  ScriptValue* GetItem(int32_t p) const { return (p >= 0 && p < m_length) ? &m_values[p] : nullptr; }
  int32_t Size() const { return m_length; }
  bool Empty() const { return m_length == 0; }
  int32_t Capacity() const { return m_capacity; }
  // First position whose element compares equal (containers' epsilon), or -1.
  int32_t FindIndex(const ScriptValue& value) const;
  // The order of an insertion sort by the value ordering: stable ascending; descending moves
  // each element before every element that compares smaller or equal.
  void Sort(bool ascending);
  // length x 8 swaps of two positions drawn through Random_Int.
  void Shuffle();
  // Tag 302, the count, the elements from position 0.
  std::string WriteToString() const;
  // Tags 301 and 302; any other tag gives false and leaves the list alone. A text whose counts
  // cannot fit it, or that ends early, gives false and an empty list.
  bool ReadFromString(const char* text, bool legacy);
  // Elements 0 to length - 1 to the object model's collector.
  void CollectRefs(uint8_t* marks, int length) const;

  // True while Clear runs: a mark leading back here must not destroy this list.
  bool IsEmptying() const { return m_emptying; }
  ScriptValue* Cells() const { return m_values; }

 private:
  // Grows the storage to `cells` cells and sets the capacity; false when it cannot.
  bool GrowTo(int64_t cells);
  // Clear; cells that hold nothing to release become undefined only when asked.
  void ReleaseCells(bool leaveUndefined);
  // Add when the storage is full.
  void AddGrowing(const ScriptValue& value);
  // The quadratic sort itself, for the orders a faster sort cannot reproduce.
  void InsertionSort(bool ascending);
  // Sort of a list that holds only finite reals.
  void SortReals(bool ascending);
  struct SortKey {
    double real;
    int32_t from;
  };

  int32_t m_length = 0;
  int32_t m_capacity = 0;
  ScriptValue* m_values = nullptr;
  bool m_emptying = false;
};
