/*
 * Serves values in arrival order from one array by moving two indices: Enqueue writes at the tail,
 * Dequeue advances the head. Dequeue also compacts, so the array does not grow forever under
 * steady traffic. Copying, text output and reference marking work on the whole capacity, not just
 * the live range.
 */
#include "Files/Support/DataStructuresQueue.h"

#include "Files/Code/ScriptObject.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresText.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kQueueGrowth = 16;

}  // namespace

void DsContainer_Destroy(CDS_Queue* queue) { delete queue; }

CDS_Queue::~CDS_Queue() {
  Clear();
  MEM_FREE(m_values);
}

// The tail acts as the fill count, so cells freed up before the head are not reused until Dequeue
// compacts.
void CDS_Queue::Enqueue(const ScriptValue& value) {
  DsCells_Append(DS_TYPE_QUEUE, &m_values, &m_capacity, &m_tail, value, kQueueGrowth);
}

ScriptValue* CDS_Queue::Dequeue() {
  if (m_head == m_tail) return nullptr;
  const int32_t taken = m_head;
  m_head = taken + 1;
  // With tail 40, the dequeue that moves the head from 20 to 21 compacts: 19 live values go from
  // cells 21..39 to 0..18, while the result stays in cell 20. At head 20 it would not, as 20 is
  // not above 40 / 2.
  if (m_head > kDsQueueCompactFront && m_head > m_tail / 2) {
    // Every cell written here lies below `taken`, so the dequeued value stays in place.
    const int32_t live = m_tail - m_head;
    for (int32_t i = 0; i < live; ++i) DsCell_Store(&m_values[i], m_values[m_head + i]);
    m_tail -= m_head;
    m_head = 0;
  }
  return &m_values[taken];
}

ScriptValue* CDS_Queue::Head() const { return m_head == m_tail ? nullptr : &m_values[m_head]; }

ScriptValue* CDS_Queue::Tail() const { return m_head == m_tail ? nullptr : &m_values[m_tail - 1]; }

void CDS_Queue::Clear() {
  m_tail = 0;
  m_head = 0;
  for (int32_t i = 0; i < m_capacity; ++i) ScriptValue_FreeToUndefined(&m_values[i]);
}

void CDS_Queue::Copy(const CDS_Queue* source) {
  if (!source) {
    Clear();
    return;
  }
  if (source == this) return;
  if (!DsCells_CopyAll(DS_TYPE_QUEUE, &m_values, &m_capacity, source->m_values, source->m_capacity)) return;
  m_tail = source->m_tail;
  m_head = source->m_head;
}

std::string CDS_Queue::WriteToString() const {
  CByteStream stream(0);
  stream.WriteInt(DS_TAG_QUEUE);
  stream.WriteInt(m_tail);
  stream.WriteInt(m_head);
  stream.WriteInt(m_capacity);
  for (int32_t i = 0; i < m_capacity; ++i) WriteValue(&stream, &m_values[i]);
  return DsText_ToHex(stream);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
  DsTextReader reader(text);
  const int32_t tag = reader.ReadTag();
  if (tag != DS_TAG_QUEUE && tag != DS_TAG_QUEUE_OLD) return false;
  Clear();
  const DsReadMode mode = DsText_ModeFor(legacy, tag == DS_TAG_QUEUE_OLD);
  const int32_t tail = reader.ReadInt();
  const int32_t head = reader.ReadInt();
  int32_t capacity = 0;
  reader.ReadCount(&capacity, 4);
  // Tail equal to capacity is valid (a full array), and so is head equal to tail (an empty queue).
  if (reader.Bad() || head < 0 || head > tail || tail > capacity) {
    DS_LogRefusedText(DS_TYPE_QUEUE, "head, tail and capacity do not fit the text");
    return false;
  }
  if (capacity > m_capacity) {
    if (!DsCells_Grow(&m_values, capacity)) {
      DS_LogNoRoom(DS_TYPE_QUEUE, capacity);
      return false;
    }
  } else {
    // The kept array may be larger than the capacity taken over below; cells beyond it drop out of
    // later walks, so they are zeroed now.
    for (int32_t i = capacity; i < m_capacity; ++i) DsCell_Zero(&m_values[i]);
  }
  m_capacity = capacity;
  for (int32_t i = 0; i < capacity; ++i) reader.ReadValue(&m_values[i], mode);
  if (reader.Bad()) {
    DS_LogRefusedText(DS_TYPE_QUEUE, "text ends before its values");
    Clear();
    return false;
  }
  // The indices are set only once all cells are read, so the queue counts as empty until then.
  m_tail = tail;
  m_head = head;
  return true;
}

void CDS_Queue::CollectRefs(uint8_t* marks, int length) const {
  for (int32_t i = 0; i < m_capacity; ++i) ScriptValue_Mark(&m_values[i], marks, length);
}
