#pragma once
// The common load of a resource chunk into its table: the payload is {u32 count, count u32 record
// offsets from the container start}; the table gets count slots, a slot whose offset is 0 stays
// empty, and every other slot gets a new object that reads its record, named by the string whose
// offset is the record's first word.
#include <cstdint>
#include <memory>

#include "Files/Resource/RecordReader.h"
#include "Files/Runner/ResourceTable.h"

enum class RecordName { Copied, InTheData };

// read(T& object, CRecordReader& reader, uint32_t recordOffset) -> bool reads one record. False
// after the chunk's error for a malformed chunk; the slots read before the fault stay filled.
template <typename T, typename Read>
bool Resource_LoadRecordList(const CGameChunk& chunk, ResourceTable<T>& table, RecordName names, Read&& read) {
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  CRecordReader reader(chunk);
  table.SetCount(static_cast<int>(count));
  for (uint32_t i = 0; i < count; ++i) {
    const int slot = static_cast<int>(i);
    const uint32_t at = chunk.ListEntry(i);
    if (at == 0) {
      table.Store(slot, nullptr, nullptr);
      continue;
    }
    auto object = std::make_unique<T>();
    const char* const name = reader.TextAt(at);
    if (reader.Failed() || !read(*object, reader, at)) return false;
    if (names == RecordName::InTheData)
      table.StoreBorrowedName(slot, object.release(), name);
    else
      table.Store(slot, object.release(), name);
  }
  return true;
}
