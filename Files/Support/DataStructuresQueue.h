#pragma once
// CDS_Queue: the script queue, first in first out, over a flat array that never wraps around:
// values are written at the tail and taken at the head, and the live part is moved back to the
// start once the dead front passes both 16 cells and half the tail. Cells outside head..tail - 1
// keep stale contents, which belong to the storage (they are copied and written to text like
// the others). Main thread only.
#include <cstdint>
#include <string>

#include "Files/Code/ScriptValue.h"

// The dead front that Dequeue tolerates before it compacts (also: half the tail).
constexpr int32_t kDsQueueCompactFront = 16;

class CDS_Queue {
 public:
  CDS_Queue() = default;
  // Clear, then the array and the object go.
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const ScriptValue& value);
  // The removed oldest cell (still holding the value until the storage is written again), or
  // null when empty.
  ScriptValue* Dequeue();
  ScriptValue* Head() const;
  ScriptValue* Tail() const;
  int32_t Size() const { return m_tail - m_head; }
  bool Empty() const { return m_head == m_tail; }
  int32_t HeadIndex() const { return m_head; }
  int32_t TailIndex() const { return m_tail; }
  int32_t Capacity() const { return m_capacity; }
  // Head and tail 0, every cell freed; the array stays.
  void Clear();
  // Becomes a copy of the source's whole storage, head and tail; a null source clears.
  void Copy(const CDS_Queue* source);
  // Tag 202, tail, head, capacity, then every cell of the storage.
  std::string WriteToString() const;
  // Tags 201 and 202 (false and no change for others). A text whose counters are not
  // 0 <= head <= tail <= capacity, whose capacity cannot fit it, or that ends early gives false
  // and an empty queue.
  bool ReadFromString(const char* text, bool legacy);
  void CollectRefs(uint8_t* marks, int length) const;
  ScriptValue* Cells() const { return m_values; }

 private:
  int32_t m_tail = 0;
  int32_t m_head = 0;
  int32_t m_capacity = 0;
  ScriptValue* m_values = nullptr;
};
