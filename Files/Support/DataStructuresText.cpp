/*
 * Turns script values into bytes and back, and those bytes into the hex text that containers save.
 * A value is a kind word followed by a payload that depends on the kind; arrays nest by recursion,
 * with a depth limit. DsTextReader wraps the reading side for containers: it decodes the hex once,
 * then hands out a tag, counters and values in the order they were written. Sizes are checked
 * against the bytes left before memory is allocated for them, and a failed read is remembered
 * until the container asks.
 */
#include "Files/Support/DataStructuresText.h"

#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// Smallest encoding of one value: its kind word.
constexpr int64_t kMinValueBytes = 4;

// The kind word goes out before the kind is examined. An unsupported kind therefore leaves a word
// without payload, which the current read mode consumes the same way, so the values after it stay
// aligned.
void WriteValueAt(CByteStream* stream, const ScriptValue* value, int depth) {
  const uint32_t word = value->kind;
  stream->WriteInt(static_cast<int32_t>(word));
  switch (word) {
    case VALUE_REAL:
    case VALUE_BOOL:
      stream->WriteDouble(value->real);
      return;
    case VALUE_STRING:
      stream->WriteString(value->str ? value->str->text : nullptr);
      return;
    case VALUE_ARRAY: {
      const ValueArray* const array = value->arr;
      // A cycle of arrays would never end: past the depth limit an array is written empty.
      if (!array || depth >= kMaxSavedArrayDepth) {
        if (array && g_RunnerLog) g_RunnerLog->Output("DS: [text] arrays nested too deep, written empty\n");
        stream->WriteInt(0);
        return;
      }
      stream->WriteInt(array->rowCount);
      for (int32_t row = 0; row < array->rowCount; ++row) {
        const ArrayRow& cells = array->rows[row];
        stream->WriteInt(cells.length);
        for (int32_t column = 0; column < cells.length; ++column) WriteValueAt(stream, &cells.cells[column], depth + 1);
      }
      return;
    }
    case VALUE_PTR:
      // The format keeps 32-bit addresses: the low half, sign-extended.
      stream->WriteInt64(static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->ptr))));
      return;
    // Undefined is the kind word alone, 4 bytes, which is why readers can assume no value takes
    // less.
    case VALUE_UNDEFINED:
      return;
    case VALUE_INT32:
      stream->WriteInt(value->i32);
      return;
    case VALUE_INT64:
      stream->WriteInt64(value->i64);
      return;
    default:
      if (g_RunnerLog)
        g_RunnerLog->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(word));
      return;
  }
}

int64_t BytesLeft(const CByteStream* stream) { return stream->GetSize() - stream->GetPosition(); }

bool HasBytes(const CByteStream* stream, int64_t n) { return BytesLeft(stream) >= n; }

// With too few bytes left, say 3, the stream does not advance and out becomes 0, so callers never
// see an unset number. The two readers below follow the same rule with 8 bytes.
bool ReadInt(CByteStream* stream, int32_t* out) {
  if (!HasBytes(stream, 4)) {
    *out = 0;
    return false;
  }
  *out = stream->ReadInt();
  return true;
}

bool ReadDouble(CByteStream* stream, double* out) {
  if (!HasBytes(stream, 8)) {
    *out = 0.0;
    return false;
  }
  *out = stream->ReadDouble();
  return true;
}

bool ReadInt64(CByteStream* stream, int64_t* out) {
  if (!HasBytes(stream, 8)) {
    *out = 0;
    return false;
  }
  *out = stream->ReadInt64();
  return true;
}

// A text as a new string value; a missing or empty text reads as the empty string. The block
// the stream reads into (terminated, from the memory manager) becomes the string's text.
bool ReadText(CByteStream* stream, ScriptValue* value) {
  char* text = nullptr;
  const bool ok = stream->ReadString(&text);
  value->kind = VALUE_STRING;
  value->flags = 0;
  if (!text) {
    value->str = SharedString_Create("");
    return ok;
  }
  // The record is created without a text so that the block can be handed over instead of copied.
  // If no record could be made, the block is freed here, as nothing else would own it.
  SharedString* const record = SharedString_Create(nullptr);
  if (record) {
    record->text = text;
    record->length = static_cast<int32_t>(std::strlen(text));
  } else {
    MEM_FREE(text);
  }
  value->str = record;
  return ok;
}

// Declared ahead because arrays and values read each other recursively.
bool ReadValueAt(ScriptValue* value, CByteStream* stream, DsReadMode mode, int depth);

// A new array owned by the value: row count, then per row a length and its values.
bool ReadArray(ScriptValue* value, CByteStream* stream, DsReadMode elementMode, int depth) {
  value->kind = VALUE_ARRAY;
  value->flags = 0;
  // The array is attached to the value before anything is read, so a failure at any later step
  // leaves it with an owner, and the container's cleanup can release the part already built.
  value->arr = Array_Create(value);
  if (depth >= kMaxSavedArrayDepth) return false;
  int32_t rows = 0;
  if (!ReadInt(stream, &rows)) return false;
  // A row costs at least its 4-byte length, so 100 bytes left allow at most 25 rows. This bounds
  // the allocation before it is made.
  if (rows < 0 || rows > BytesLeft(stream) / 4) return false;
  if (rows == 0) return true;
  ValueArray* const array = value->arr;
  array->rows = static_cast<ArrayRow*>(MEM_ALLOC_CLEAR(static_cast<int64_t>(rows) * sizeof(ArrayRow)));
  if (!array->rows) return false;
  array->rowCount = rows;
  for (int32_t row = 0; row < rows; ++row) {
    int32_t length = 0;
    if (!ReadInt(stream, &length)) return false;
    if (length < 0 || length > BytesLeft(stream) / kMinValueBytes) return false;
    // The cleared row already stands for an empty one.
    if (length == 0) continue;
    ArrayRow& cells = array->rows[row];
    // Cleared cells are real 0, a safe state for every cell not read yet.
    cells.cells = static_cast<ScriptValue*>(MEM_ALLOC_CLEAR(static_cast<int64_t>(length) * sizeof(ScriptValue)));
    if (!cells.cells) return false;
    // The length is set only after the cells exist, so a row never claims cells it does not have.
    cells.length = length;
    for (int32_t column = 0; column < length; ++column) {
      if (!ReadValueAt(&cells.cells[column], stream, elementMode, depth + 1)) return false;
    }
  }
  return true;
}

bool ReadValueAt(ScriptValue* value, CByteStream* stream, DsReadMode mode, int depth) {
  // The old content is released first, so the cell must hold a valid value on entry, not raw
  // memory. It also stays undefined if the kind word cannot be read.
  ScriptValue_FreeToUndefined(value);
  int32_t wordRead = 0;
  if (!ReadInt(stream, &wordRead)) return false;
  const auto word = static_cast<uint32_t>(wordRead);

  if (mode == DS_READ_LEGACY) {
    // Every legacy value is a kind word, a real and a text; it reads back as the text.
    double unused = 0.0;
    if (!ReadDouble(stream, &unused)) return false;
    return ReadText(stream, value);
  }

  // Clears the whole payload, so kinds that fill only part of it, such as int32, or carry none
  // leave no old bytes behind.
  value->i64 = 0;
  value->flags = 0;
  if (mode == DS_READ_OLDER) {
    switch (word) {
      case VALUE_REAL:
        value->kind = VALUE_REAL;
        return ReadDouble(stream, &value->real);
      case VALUE_STRING:
        return ReadText(stream, value);
      case VALUE_ARRAY:
        return ReadArray(value, stream, DS_READ_OLDER, depth);
      default:
        // Older texts carry no payload for other kinds: the word stays, the payload is zero.
        value->kind = word;
        return true;
    }
  }

  switch (word) {
    case VALUE_REAL:
    case VALUE_BOOL:
      value->kind = word;
      return ReadDouble(stream, &value->real);
    case VALUE_STRING:
      return ReadText(stream, value);
    case VALUE_ARRAY:
      return ReadArray(value, stream, DS_READ_CURRENT, depth);
    case VALUE_PTR: {
      int64_t address = 0;
      const bool ok = ReadInt64(stream, &address);
      value->kind = VALUE_PTR;
      // Cutting to 32 bits drops the sign extension added on writing: 0x80001000 is stored as
      // 0xFFFFFFFF80001000 and comes back as 0x80001000.
      value->ptr = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(address)));
      return ok;
    }
    case VALUE_UNDEFINED:
      value->kind = VALUE_UNDEFINED;
      return true;
    case VALUE_INT32:
      value->kind = VALUE_INT32;
      return ReadInt(stream, &value->i32);
    case VALUE_INT64:
      value->kind = VALUE_INT64;
      return ReadInt64(stream, &value->i64);
    default:
      if (g_RunnerLog) g_RunnerLog->Output("Attempting to ReadValue for unsupported type %d\n", wordRead);
      // Only the kind word has been consumed, and the read counts as a success, so one unknown
      // kind does not make the container refuse its text.
      value->kind = VALUE_UNDEFINED;
      return true;
  }
}

}  // namespace

void WriteValue(CByteStream* stream, const ScriptValue* value) { WriteValueAt(stream, value, 0); }

bool ReadValue(ScriptValue* value, CByteStream* stream, DsReadMode mode) { return ReadValueAt(value, stream, mode, 0); }

// Covers the bytes up to the current position, so the stream must still stand at the end of what
// was written. The high half of a byte comes first: 0x1F gives "1F".
std::string DsText_ToHex(const CByteStream& stream) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int64_t length = stream.GetPosition();
  std::string text;
  if (length <= 0) return text;
  text.resize(static_cast<size_t>(length) * 2);
  const uint8_t* const bytes = stream.GetData();
  for (int64_t i = 0; i < length; ++i) {
    text[static_cast<size_t>(2 * i)] = kDigits[bytes[i] >> 4];
    text[static_cast<size_t>(2 * i + 1)] = kDigits[bytes[i] & 15];
  }
  return text;
}

// A null or empty text leaves the stream empty, and ReadTag then returns 0.
DsTextReader::DsTextReader(const char* text) {
  if (text && *text) m_stream.FromHex(text);
  m_stream.SetPosition(0);
}

// A missing tag does not mark the reader bad; the caller simply gets 0 and rejects it as an
// unknown tag. The :: is needed because the member ReadInt hides the free function.
int32_t DsTextReader::ReadTag() {
  int32_t tag = 0;
  ::ReadInt(&m_stream, &tag);
  return tag;
}

int32_t DsTextReader::ReadInt() {
  int32_t value = 0;
  if (!::ReadInt(&m_stream, &value)) m_bad = true;
  return value;
}

bool DsTextReader::ReadCount(int32_t* count, int64_t minBytesEach) {
  *count = ReadInt();
  // With 20 bytes left and 8 per entry, a count of 2 passes and 3 is refused. An earlier failed
  // read also refuses the count, even if this one was read well. Dividing the bytes left, rather
  // than multiplying the count, cannot overflow.
  if (m_bad || *count < 0 || *count > BytesLeft() / minBytesEach) {
    m_bad = true;
    *count = 0;
    return false;
  }
  return true;
}

// Returns nothing, so callers can loop over their cells and test Bad once. After a failure the
// loop goes on, and whatever it still reads must be discarded.
void DsTextReader::ReadValue(ScriptValue* value, DsReadMode mode) {
  if (!::ReadValue(value, &m_stream, mode)) m_bad = true;
}
