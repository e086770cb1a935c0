#pragma once
// CDS_Priority: the script priority queue, values with priorities (any script value, ordered
// by the value ordering) in two parallel arrays in no sorted order. Minimum and maximum scan
// every entry and the first of equal priorities wins; a deletion moves the last entry into the
// hole. Main thread only.
#include <cstdint>
#include <string>

#include "Files/Code/ScriptValue.h"

class CDS_Priority {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const ScriptValue& value, const ScriptValue& priority);
  // The value cell of the entry with the smallest (largest) priority, or null when empty.
  ScriptValue* FindMin() const;
  ScriptValue* FindMax() const;
  // out first becomes the real 0 (the result for an empty queue), then a copy of the removed
  // entry's value.
  void DeleteMin(ScriptValue* out);
  void DeleteMax(ScriptValue* out);
  // The priority cell of the first entry whose value compares equal, or null.
  ScriptValue* FindPriority(const ScriptValue& value) const;
  void ChangePriority(const ScriptValue& value, const ScriptValue& priority);
  // Removes the first entry whose value compares equal; the last entry takes its place.
  void DeleteValue(const ScriptValue& value);
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  // Frees every cell of both arrays and the arrays.
  void Clear();
  void Copy(const CDS_Priority* source);
  // Tag 502, the count, the priorities, then the values.
  std::string WriteToString() const;
  // Tags 501 and 502 (false and no change for others); a text whose count cannot fit it or
  // that ends early gives false and an empty queue.
  bool ReadFromString(const char* text, bool legacy);
  void CollectRefs(uint8_t* marks, int length) const;
  ScriptValue* Values() const { return m_values; }
  ScriptValue* Priorities() const { return m_priorities; }

 private:
  int32_t BestIndex(int sign) const;
  void DeleteBest(ScriptValue* out, int sign);

  int32_t m_count = 0;
  int32_t m_valueCapacity = 0;
  ScriptValue* m_values = nullptr;
  int32_t m_priorityCapacity = 0;
  ScriptValue* m_priorities = nullptr;
};
