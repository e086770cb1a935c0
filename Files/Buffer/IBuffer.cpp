/*
 * Keeps bytes in one block and moves typed values, raw bytes and texts in and out of it, for
 * fixed, growing and wrapping buffers. Typed writes pass through Encode and typed reads through
 * Decode, which settle the little-endian layout; the untyped calls and range copies move bytes as
 * they are. Sequential calls share m_position, while Peek, Poke, Fill and the range copies take
 * offsets instead. m_usedSize records how far data reaches, and m_wrapPhase keeps alignment right
 * once a wrap buffer has gone round. Growth ends in ResizeTo, which replaces the block, so data
 * pointers taken earlier go stale.
 */
#include "Files/Buffer/IBuffer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "Platform/MemoryManager.h"

const char* const g_BufferTypeNames[BUFFER_TYPE_COUNT] = {"buffer_fixed", "buffer_grow", "buffer_wrap", "buffer_fast",
                                                          "buffer_vbuffer"};
static_assert(sizeof(g_BufferTypeNames) / sizeof(g_BufferTypeNames[0]) == BUFFER_TYPE_COUNT);

// Texts and unknown codes give 0. Encode then measures a text itself, and Peek takes 0 as a type
// it cannot read.
int Buffer_SizeOfType(int dataType) {
  switch (dataType) {
    case BUFFER_U8:
    case BUFFER_S8:
    case BUFFER_BOOL:
      return 1;
    case BUFFER_U16:
    case BUFFER_S16:
    case BUFFER_F16:
      return 2;
    case BUFFER_U32:
    case BUFFER_S32:
    case BUFFER_F32:
      return 4;
    case BUFFER_F64:
    case BUFFER_U64:
      return 8;
    default:
      return 0;
  }
}

namespace {

// ---------------------------------------------------------------------------------------------
// Value conversions of typed writes (the argument getters' rules, without a built-in's name).

// A whole number of the integer type: reals and bools (and numeric texts) truncated toward zero,
// a non-finite one giving 0; other kinds through the value module's own conversion.
template <typename Int, Int (*Truncate)(double), Int (*Convert)(const ScriptValue*)>
Int ToWhole(const ScriptValue* value) {
  // Finiteness is tested before truncating, so the Truncate functions are not handed a NaN or an
  // infinity.
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return std::isfinite(value->real) ? Truncate(value->real) : 0;
    case VALUE_STRING: {
      const double real = ScriptValue_GetReal(value);
      return std::isfinite(real) ? Truncate(real) : 0;
    }
    default:
      return Convert(value);
  }
}

int32_t ToInt32(const ScriptValue* value) {
  return ToWhole<int32_t, Real_TruncateToInt32, ScriptValue_GetInt32>(value);
}
int64_t ToInt64(const ScriptValue* value) {
  return ToWhole<int64_t, Real_TruncateToInt64, ScriptValue_GetInt64>(value);
}

// Through the 64-bit conversion, so reals up to 2^32 - 1 keep their value.
uint32_t ToUInt32(const ScriptValue* value) { return static_cast<uint32_t>(ToInt64(value)); }

// NaN and infinities become 0, but a finite number too large for a float becomes an infinity of
// its sign: 1e300 gives +infinity. The range tests come before the cast because C++ leaves an
// out-of-range double to float conversion undefined.
float ToFloat(const ScriptValue* value) {
  const double real = ScriptValue_GetReal(value);
  if (!std::isfinite(real)) return 0.0f;
  if (real > FLT_MAX) return HUGE_VALF;
  if (real < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(real);
}

// The threshold depends on the kind: a real must exceed 0.5 (0.5 is false, 0.6 true), a bool need
// only differ from 0, and an integer must be positive, so -1 is false.
bool ToBool(const ScriptValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL:
      return value->real > 0.5;
    case VALUE_BOOL:
      return value->real != 0.0;
    case VALUE_INT32:
      return value->i32 > 0;
    case VALUE_INT64:
      return value->i64 > 0;
    default:
      return ScriptValue_GetReal(value) > 0.5;
  }
}

// Shifting rather than copying memory makes the layout the same on every host: 0x1234 with a count
// of 2 is stored as 34 12. Bytes of the number above count are dropped.
void PutLittleEndian(uint8_t* bytes, uint64_t number, int count) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(number >> (8 * i));
}

// The inverse of PutLittleEndian. The bytes above count stay 0, so Decode casts to the signed type
// to get negative numbers back.
uint64_t GetLittleEndian(const uint8_t* bytes, int count) {
  uint64_t number = 0;
  for (int i = 0; i < count; ++i) number |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return number;
}

// The bytes of a typed value: fixed-width values in `fixed`, texts pointing into the value.
struct EncodedValue {
  uint8_t fixed[8];
  const uint8_t* bytes;
  int64_t count;
};

// Matters to BUFFER_U32 alone: kWrite converts through 64 bits, kPoke through 32. WriteTyped uses
// kWrite; Poke and Fill use kPoke.
enum class EncodeFor { kWrite, kPoke };

// False for type 7, codes outside 1..13 and a missing text.
bool Encode(int dataType, const ScriptValue* value, EncodeFor use, EncodedValue* out) {
  out->bytes = out->fixed;
  out->count = Buffer_SizeOfType(dataType);
  switch (dataType) {
    case BUFFER_U8:
    case BUFFER_S8:
    case BUFFER_U16:
    case BUFFER_S16:
    case BUFFER_S32:
      // Only the low bytes are kept, with no clamping to the type's range: an int32 of 300 stored
      // as BUFFER_U8 becomes 44, and -1 becomes 255.
      PutLittleEndian(out->fixed, static_cast<uint32_t>(ToInt32(value)), static_cast<int>(out->count));
      return true;
    case BUFFER_U32: {
      const uint32_t number = use == EncodeFor::kWrite ? ToUInt32(value) : static_cast<uint32_t>(ToInt32(value));
      PutLittleEndian(out->fixed, number, 4);
      return true;
    }
    case BUFFER_F32: {
      const float real = ToFloat(value);
      uint32_t bits = 0;
      // The float's bit pattern is moved into an integer first, so that PutLittleEndian can order
      // its bytes independently of the host.
      memcpy(&bits, &real, 4);
      PutLittleEndian(out->fixed, bits, 4);
      return true;
    }
    case BUFFER_F64: {
      const double real = ScriptValue_GetReal(value);
      uint64_t bits = 0;
      memcpy(&bits, &real, 8);
      PutLittleEndian(out->fixed, bits, 8);
      return true;
    }
    case BUFFER_BOOL:
      out->fixed[0] = ToBool(value) ? 1 : 0;
      return true;
    case BUFFER_U64:
      PutLittleEndian(out->fixed, static_cast<uint64_t>(ToInt64(value)), 8);
      return true;
    case BUFFER_STRING:
    case BUFFER_TEXT: {
      const char* text = ScriptValue_GetStringText(value);
      if (!text) return false;
      out->bytes = reinterpret_cast<const uint8_t*>(text);
      // BUFFER_STRING carries its terminating 0 and BUFFER_TEXT does not: "abc" takes 4 bytes as
      // the first and 3 as the second.
      out->count = static_cast<int64_t>(strlen(text)) + (dataType == BUFFER_STRING ? 1 : 0);
      return true;
    }
    default:
      return false;
  }
}

// Whatever the result held is released before its kind is overwritten; afterwards the old contents
// could no longer be found to release them.
void SetReal(ScriptValue* result, double real) {
  ScriptValue_FreeToUndefined(result);
  result->kind = VALUE_REAL;
  result->real = real;
}

// Turns the bytes of a fixed-width type into the result; false for types without a conversion.
bool Decode(int dataType, const uint8_t* bytes, ScriptValue* result) {
  switch (dataType) {
    case BUFFER_U8:
    case BUFFER_BOOL:
      SetReal(result, bytes[0]);
      return true;
    case BUFFER_S8:
      // The cast to the signed type restores the sign: byte 0xFF reads as -1 here and as 255 for
      // BUFFER_U8.
      SetReal(result, static_cast<int8_t>(bytes[0]));
      return true;
    case BUFFER_U16:
      SetReal(result, static_cast<uint16_t>(GetLittleEndian(bytes, 2)));
      return true;
    case BUFFER_S16:
      SetReal(result, static_cast<int16_t>(GetLittleEndian(bytes, 2)));
      return true;
    case BUFFER_U32:
      SetReal(result, static_cast<uint32_t>(GetLittleEndian(bytes, 4)));
      return true;
    case BUFFER_S32:
      SetReal(result, static_cast<int32_t>(GetLittleEndian(bytes, 4)));
      return true;
    case BUFFER_F32: {
      const uint32_t bits = static_cast<uint32_t>(GetLittleEndian(bytes, 4));
      float real = 0;
      memcpy(&real, &bits, 4);
      SetReal(result, real);
      return true;
    }
    case BUFFER_F64: {
      const uint64_t bits = GetLittleEndian(bytes, 8);
      double real = 0;
      memcpy(&real, &bits, 8);
      SetReal(result, real);
      return true;
    }
    case BUFFER_U64:
      ScriptValue_FreeToUndefined(result);
      // Kept as a 64-bit integer because a real holds whole numbers exactly only up to 2^53.
      // Stored numbers of 2^63 and above come back negative.
      result->kind = VALUE_INT64;
      result->i64 = static_cast<int64_t>(GetLittleEndian(bytes, 8));
      return true;
    default:
      return false;
  }
}

// The first address in the block at a multiple of the alignment (a power of two).
uint8_t* AlignedStart(uint8_t* block, int alignment) {
  const uintptr_t raw = reinterpret_cast<uintptr_t>(block);
  return reinterpret_cast<uint8_t*>((raw + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1));
}

// A wrap buffer's position at or past its size brought back into it. The wrap phase counts the
// bytes wrapped over, so alignment follows the unrolled stream.
int64_t WrapForward(int64_t position, int64_t size, int64_t alignment, int32_t* wrapPhase) {
  // With size 6, alignment 4 and phase 0, position 10 makes one turn: the phase becomes 2 and the
  // position 4. Their sum, 6, has the same remainder by 4 as the unrolled position 10. The size
  // must not be 0.
  const int64_t turns = position / size;
  *wrapPhase = static_cast<int32_t>((*wrapPhase + (turns % alignment) * (size % alignment)) % alignment);
  return position - turns * size;
}

// A request of 5 gives 8; 1, 0 and negative requests give 1. Doubling stops once
// kBufferMaxAlignment is reached. AlignedStart relies on the power of two for its mask.
int RoundUpToPowerOfTwo(int requested) {
  int alignment = 1;
  while (alignment < requested && alignment < kBufferMaxAlignment) alignment <<= 1;
  return alignment;
}

// C++ remainders take the sign of the number, so -1 % 8 is -1; here it gives 7, a usable offset.
// Callers rule out a modulus of 0 first.
int64_t PositiveModulo(int64_t number, int64_t modulus) {
  const int64_t r = number % modulus;
  return r < 0 ? r + modulus : r;
}

}  // namespace

// Offers the truncation rules of typed writes to code outside this unit.
int32_t Buffer_ValueToInt32(const ScriptValue* value) { return ToInt32(value); }

// ---------------------------------------------------------------------------------------------
// Construction

IBuffer::IBuffer(int size, BufferType type, int alignment) : IBuffer() {
  m_type = type;
  m_alignment = RoundUpToPowerOfTwo(alignment);
  const int64_t wanted = std::clamp<int64_t>(size, 0, kBufferMaxSize);
  m_allocatedSize = static_cast<int32_t>(wanted + m_alignment);
  m_rawBlock = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(m_allocatedSize));
  m_data = AlignedStart(m_rawBlock, m_alignment);
  m_size = static_cast<int32_t>(wanted);
  m_usedSize = m_size;
  m_owns = true;
}

// The memory is used from its first byte, with no shift to an aligned address; the alignment then
// concerns positions only. Null memory gives a buffer of size 0. When owns is set the destructor
// releases the memory with MEM_FREE, so it must come from the matching allocator.
IBuffer::IBuffer(void* memory, int size, BufferType type, int alignment, bool owns) : IBuffer() {
  m_type = type;
  m_alignment = RoundUpToPowerOfTwo(alignment);
  m_rawBlock = static_cast<uint8_t*>(memory);
  m_data = m_rawBlock;
  m_size = memory ? std::max(size, 0) : 0;
  m_allocatedSize = m_size;
  m_usedSize = m_size;
  m_owns = owns;
}

// The other two constructors delegate here, so m_scratch holds a valid value before WriteString,
// ReadString or the destructor frees it.
IBuffer::IBuffer() {
  m_scratch.kind = VALUE_REAL;
  m_scratch.flags = 0;
  m_scratch.real = 0;
}

IBuffer::~IBuffer() {
  ScriptValue_FreeToUndefined(&m_scratch);
  // Frees m_rawBlock, not m_data, which may lie some bytes inside the block for alignment.
  if (m_owns) MEM_FREE(m_rawBlock);
}

// ---------------------------------------------------------------------------------------------
// Position, size and used size

void IBuffer::ApplyUsedSize(int64_t end) {
  const int64_t used = std::min<int64_t>(std::max<int64_t>(m_usedSize, end), m_size);
  m_usedSize = static_cast<int32_t>(std::max<int64_t>(used, 0));
}

// Used by CopyRange, which writes straight into the block and so has to report how far it wrote.
void IBuffer::MarkWritten(int64_t end) { ApplyUsedSize(end); }

// Runs before each typed read or write, ahead of their range checks, because padding can push the
// position past the end. A wrap buffer comes back inside its size; in the others the position
// stays beyond it and the caller refuses the access.
void IBuffer::AlignPosition() {
  const int64_t alignment = m_alignment;
  int64_t position = AlignedPosition();
  if (m_type == BUFFER_WRAP && m_size > 0 && position >= m_size) {
    position = WrapForward(position, m_size, alignment, &m_wrapPhase);
  }
  m_position = static_cast<int32_t>(std::min<int64_t>(position, INT32_MAX));
}

// Single-byte form of WrapForward: after a step the position exceeds the last offset by at most
// one, so one turn is enough. With size 6 and alignment 4 the phase moves on by 2 each time.
void IBuffer::StepWrap() {
  if (m_position >= m_size) {
    m_position = 0;
    m_wrapPhase = static_cast<int32_t>((static_cast<int64_t>(m_wrapPhase) + m_size) % m_alignment);
  }
}

// The new block is obtained and filled before the old one is released, so a refused size or failed
// allocation leaves the buffer as it was. Bytes beyond the old size are 0. Memory that was only
// borrowed is left to its holder.
bool IBuffer::ResizeTo(int64_t newSize) {
  if (newSize < 0 || newSize > kBufferMaxSize) return false;
  const int32_t allocated = static_cast<int32_t>(newSize + m_alignment);
  auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(allocated));
  if (!block) return false;
  uint8_t* const data = AlignedStart(block, m_alignment);
  if (m_data) memcpy(data, m_data, static_cast<size_t>(std::min<int64_t>(m_size, newSize)));
  if (m_owns) MEM_FREE(m_rawBlock);
  m_rawBlock = block;
  m_allocatedSize = allocated;
  m_data = data;
  m_size = static_cast<int32_t>(newSize);
  // The new block is the buffer's own, whoever held the old one.
  m_owns = true;
  // A position that no longer lies inside the block goes back to the start, and the phase with it,
  // since no wrapped stream remains to follow.
  if (m_position >= m_size) {
    m_position = 0;
    m_wrapPhase = 0;
  }
  m_usedSize = std::min(m_usedSize, m_size);
  ApplyUsedSize(m_position);
  return true;
}

void IBuffer::Resize(int newSize) { ResizeTo(newSize); }

// Doubles the size until end fits, so a run of small writes seldom reallocates: size 10 with an
// end of 25 goes 20, then 40. An empty buffer starts from 1 because doubling 0 would never finish.
bool IBuffer::GrowToFit(int64_t end) {
  int64_t newSize = m_size > 0 ? m_size : 1;
  while (end > newSize) newSize *= 2;
  return newSize <= kBufferMaxSize && ResizeTo(newSize);
}

void IBuffer::PutBytesWithoutRoom(const void* bytes, int count) {
  if (count < 1) return;
  const int64_t at = m_position;
  const int64_t end = at + count;
  // The result can be ignored because the next test looks at m_size again. If doubling failed,
  // WriteBytes below still tries a resize to the exact length; it also takes wrap buffers,
  // negative positions and writes that only partly fit.
  if (m_type == BUFFER_GROW && at >= 0 && end > m_size) GrowToFit(end);
  if (m_type != BUFFER_WRAP && at >= 0 && end <= m_size) {
    std::memcpy(m_data + at, bytes, static_cast<size_t>(count));
    m_position = static_cast<int32_t>(end);
    if (m_position > m_usedSize) m_usedSize = m_position;
    return;
  }
  WriteBytes(bytes, 1, count);
}

int IBuffer::Seek(int base, int offset) {
  switch (base) {
    case 0:
      // Not limited to the size: the position may lie past the end, and later accesses decide
      // whether to grow, wrap or refuse.
      m_position = std::max(offset, 0);
      m_wrapPhase = 0;
      break;
    case 1: {
      // An empty wrap buffer has nowhere to wrap to: its position stays where it is.
      if (m_type == BUFFER_WRAP && m_size <= 0) break;
      int64_t position = static_cast<int64_t>(m_position) + offset;
      if (m_type == BUFFER_WRAP) {
        const int64_t alignment = m_alignment;
        if (position < 0) {
          // Rounds up to the whole turns needed to reach 0 or more, and moves the phase back by
          // the size for each. With size 6, alignment 4 and phase 0, position -1 takes one turn:
          // the position becomes 5 and the phase 2, and their sum 7 has remainder 3, as -1 does
          // modulo 4.
          const int64_t turns = (-position + m_size - 1) / m_size;
          const int64_t step = alignment - (m_size % alignment);
          m_wrapPhase = static_cast<int32_t>((m_wrapPhase + (turns % alignment) * step) % alignment);
          position += turns * m_size;
        } else if (position >= m_size) {
          position = WrapForward(position, m_size, alignment, &m_wrapPhase);
        }
      } else {
        position = std::clamp<int64_t>(position, 0, INT32_MAX);
      }
      m_position = static_cast<int32_t>(position);
      break;
    }
    case 2:
      // The offset counts back from the end: 10 in a buffer of 100 gives 90. A negative offset
      // gives the end itself, and one larger than the size gives 0.
      m_position = m_size - std::min(std::max(offset, 0), m_size);
      m_wrapPhase = 0;
      break;
    default:
      break;
  }
  return m_position;
}

// ---------------------------------------------------------------------------------------------
// Typed access

int IBuffer::WriteTyped(int dataType, const ScriptValue* value) {
  AlignPosition();
  // Only a grow buffer can make room; a position outside the block has none in the others.
  if ((m_position >= m_size || m_position < 0) && m_type != BUFFER_GROW) return -2;
  EncodedValue encoded;
  if (!Encode(dataType, value, EncodeFor::kWrite, &encoded)) return -1;
  const int64_t count = encoded.count;
  const int64_t position = std::max(m_position, 0);
  if (position + count > m_size) {
    if (m_type == BUFFER_GROW) {
      if (!GrowToFit(position + count)) return -2;
    } else if (m_type != BUFFER_WRAP) {
      return -2;
    }
  }
  if (m_type == BUFFER_WRAP) {
    int64_t end = 0;
    // Wrapping is done before each byte but the first, whose position was checked above. With size
    // 4, alignment 1 and position 3, a BUFFER_U16 fills offsets 3 and 0 and leaves the position at
    // 1, while end keeps 4, the furthest byte reached.
    for (int64_t i = 0; i < count; ++i) {
      if (i > 0) StepWrap();
      m_data[m_position] = encoded.bytes[i];
      ++m_position;
      end = std::max<int64_t>(end, m_position);
    }
    // A single byte at the last offset leaves the position at the size; the next aligned
    // access wraps it.
    if (dataType != BUFFER_U8 && dataType != BUFFER_S8) StepWrap();
    ApplyUsedSize(end);
    return 0;
  }
  if (count > 0) memcpy(m_data + position, encoded.bytes, static_cast<size_t>(count));
  m_position = static_cast<int32_t>(position + count);
  ApplyUsedSize(position + count);
  return 0;
}

// A position or value outside the block gives -3 in the result and returns -1. A type Decode has
// no case for also returns -1, but leaves the result at 0.
int IBuffer::ReadTyped(int dataType, ScriptValue* result) {
  SetReal(result, 0);
  AlignPosition();
  if (m_position >= m_size || m_position < 0) {
    SetReal(result, -3);
    return -1;
  }
  if (dataType == BUFFER_STRING || dataType == BUFFER_TEXT) {
    // Texts are searched for within the used size, not the whole block, and do not continue round
    // a wrap buffer. Without a terminator the text is everything up to the used size.
    const int64_t available = std::max<int64_t>(static_cast<int64_t>(m_usedSize) - m_position, 0);
    const uint8_t* start = m_data + m_position;
    const void* terminator = available > 0 ? memchr(start, 0, static_cast<size_t>(available)) : nullptr;
    const int64_t length = terminator ? static_cast<const uint8_t*>(terminator) - start : available;
    // The copy supplies the terminating 0 that the bytes in the block may lack.
    const std::string text(reinterpret_cast<const char*>(start), static_cast<size_t>(length));
    ScriptValue_SetString(result, text.c_str());
    m_position = static_cast<int32_t>(std::min<int64_t>(m_position + length + 1, INT32_MAX));
    return 0;
  }
  const int count = Buffer_SizeOfType(dataType);
  if (static_cast<int64_t>(m_position) + count > m_size && m_type != BUFFER_WRAP) {
    SetReal(result, -3);
    return -1;
  }
  uint8_t bytes[8] = {};
  if (m_type == BUFFER_WRAP) {
    for (int i = 0; i < count; ++i) {
      if (i > 0) StepWrap();
      bytes[i] = m_data[m_position];
      ++m_position;
    }
    if (count > 0 && dataType != BUFFER_U8 && dataType != BUFFER_S8) StepWrap();
  } else {
    memcpy(bytes, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
  }
  return Decode(dataType, bytes, result) ? 0 : -1;
}

// Neither aligns nor moves the position. The result is set to 0 first, so every refused read,
// whether for its offset or its type, gives 0.
void IBuffer::Peek(int offset, int dataType, ScriptValue* result) {
  SetReal(result, 0);
  const int count = Buffer_SizeOfType(dataType);
  if (offset < 0 || m_size <= 0 || count == 0 || dataType == BUFFER_F16 || dataType == BUFFER_U64) return;
  uint8_t bytes[8] = {};
  if (m_type == BUFFER_WRAP) {
    int64_t at = offset % m_size;
    for (int i = 0; i < count; ++i) {
      bytes[i] = m_data[at];
      at = (at + 1) % m_size;
    }
  } else {
    // Written as a subtraction on the 64-bit size: a 4-byte value in a buffer of 8 may start at
    // offset 4 but not at 5.
    if (static_cast<int64_t>(offset) > static_cast<int64_t>(m_size) - count) return;
    memcpy(bytes, m_data + offset, static_cast<size_t>(count));
  }
  Decode(dataType, bytes, result);
}

// Leaves the position alone and never grows, even a grow buffer. Outside wrap buffers a value that
// would cross the end is dropped whole.
void IBuffer::Poke(int offset, int dataType, const ScriptValue* value) {
  if (offset < 0 || m_size <= 0) return;
  EncodedValue encoded;
  if (!Encode(dataType, value, EncodeFor::kPoke, &encoded)) return;
  const int64_t count = encoded.count;
  if (m_type == BUFFER_WRAP) {
    int64_t at = offset % m_size;
    for (int64_t i = 0; i < count; ++i) {
      m_data[at] = encoded.bytes[i];
      at = (at + 1) % m_size;
    }
  } else {
    if (static_cast<int64_t>(offset) > static_cast<int64_t>(m_size) - count) return;
    memcpy(m_data + offset, encoded.bytes, static_cast<size_t>(count));
  }
  // In a wrap buffer the sum may exceed the size, and ApplyUsedSize caps it: 4 bytes at offset 6
  // of 8 give 10, so all 8 bytes count as used.
  ApplyUsedSize(static_cast<int64_t>(offset) + count);
}

// ---------------------------------------------------------------------------------------------
// Untyped bytes

int64_t IBuffer::WriteBytes(const void* bytes, int64_t itemSize, int64_t count) {
  // Dividing instead of multiplying keeps the check itself from overflowing, and bounds the total
  // to what an int32 can hold.
  if (!bytes || itemSize < 1 || count < 1 || count > INT32_MAX / itemSize) return 0;
  const int64_t total = itemSize * count;
  const auto* source = static_cast<const uint8_t*>(bytes);
  if (m_type == BUFFER_GROW) {
    const int64_t position = std::max(m_position, 0);
    if (position + total > m_size && !ResizeTo(position + total)) return 0;
    memcpy(m_data + position, source, static_cast<size_t>(total));
    m_position = static_cast<int32_t>(position + total);
    ApplyUsedSize(m_position);
    return total;
  }
  if (m_type == BUFFER_WRAP) {
    if (m_size <= 0) return 0;
    int64_t at = PositiveModulo(m_position, m_size);
    int64_t done = 0;
    while (done < total) {
      const int64_t chunk = std::min<int64_t>(total - done, m_size - at);
      memcpy(m_data + at, source + done, static_cast<size_t>(chunk));
      ApplyUsedSize(at + chunk);
      done += chunk;
      at = (at + chunk) % m_size;
    }
    m_position = static_cast<int32_t>(at);
    return total;
  }
  const int64_t position = std::max(m_position, 0);
  if (position >= m_size) return 0;
  const int64_t written = std::min<int64_t>(total, m_size - position);
  memcpy(m_data + position, source, static_cast<size_t>(written));
  m_position = static_cast<int32_t>(position + written);
  ApplyUsedSize(m_position);
  return written;
}

// Bounded by the size of the block, not by the used size. A wrap buffer always delivers the full
// total, repeating itself if need be: with size 4 and position 2, 6 bytes come from offsets 2, 3,
// 0, 1, 2, 3. Others may deliver fewer.
int64_t IBuffer::ReadBytes(void* destination, int64_t itemSize, int64_t count) {
  if (!destination || itemSize < 1 || count < 1 || count > INT32_MAX / itemSize || m_size <= 0) return 0;
  const int64_t total = itemSize * count;
  auto* target = static_cast<uint8_t*>(destination);
  if (m_type == BUFFER_WRAP) {
    int64_t at = PositiveModulo(m_position, m_size);
    int64_t done = 0;
    while (done < total) {
      const int64_t chunk = std::min<int64_t>(total - done, m_size - at);
      memcpy(target + done, m_data + at, static_cast<size_t>(chunk));
      done += chunk;
      at = (at + chunk) % m_size;
    }
    m_position = static_cast<int32_t>(at);
    return total;
  }
  const int64_t position = std::max(m_position, 0);
  if (position >= m_size) return 0;
  const int64_t read = std::min<int64_t>(total, m_size - position);
  memcpy(target, m_data + position, static_cast<size_t>(read));
  m_position = static_cast<int32_t>(position + read);
  return read;
}

// The caller owns the returned block. An offset past the end is pulled back to the last byte, so
// 100 in a buffer of 10 copies one byte from offset 9; a negative size takes everything from the
// start offset on.
uint8_t* IBuffer::CopyOut(int offset, int size, int* length) const {
  *length = 0;
  if (m_size <= 0) return nullptr;
  const int64_t start = std::clamp(offset, 0, m_size - 1);
  const int64_t room = m_size - start;
  const int64_t bytes = size < 0 ? room : std::min<int64_t>(size, room);
  // At least one byte is requested, so a size of 0 still returns a block and null keeps meaning
  // failure or an empty buffer.
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(bytes > 0 ? bytes : 1));
  if (!block) return nullptr;
  if (bytes > 0) memcpy(block, m_data + start, static_cast<size_t>(bytes));
  *length = static_cast<int>(bytes);
  return block;
}

// The result tells only whether bytes were given. An empty buffer of any kind may grow to take
// them, as a grow buffer does.
bool IBuffer::CopyIn(const void* bytes, int length, int sourceOffset, int size, int destinationOffset) {
  if (!bytes) return false;
  Buffer_CopyFromMemory(this, bytes, length, sourceOffset, size, destinationOffset,
                        m_type == BUFFER_GROW || m_size == 0, m_type == BUFFER_WRAP, false);
  return true;
}

// Goes through the ordinary typed write, with m_scratch as the carrier, so alignment, growth and
// status codes match those of other values. The text is released again straight after.
int IBuffer::WriteString(const char* text) {
  // A missing text travels as the one-character text of byte 4, which readers get back.
  static const char kMissingText[] = "\x04";
  ScriptValue_SetString(&m_scratch, text ? text : kMissingText);
  const int status = Write(BUFFER_STRING, &m_scratch);
  ScriptValue_FreeToUndefined(&m_scratch);
  return status;
}

char* IBuffer::ReadString() {
  Read(BUFFER_STRING, &m_scratch);
  char* copy = nullptr;
  // Duplicated before m_scratch is freed, since the text belongs to it. The caller takes over the
  // copy; null means the read gave no text.
  if (const char* text = ScriptValue_GetStringText(&m_scratch)) copy = VM_StrDup(text);
  ScriptValue_FreeToUndefined(&m_scratch);
  return copy;
}

// ---------------------------------------------------------------------------------------------
// Range copies

namespace {

// Where the bytes go: a buffer (growing, used size) or plain memory.
struct CopyTarget {
  IBuffer* buffer;
  uint8_t* memory;
  int64_t length;
};

// Returns the destination offset after the last byte, or -1 when nothing was copied. A negative
// size means the source's whole length. A wrapping source may supply more bytes than it has by
// repeating; otherwise the size is cut to what follows the offset.
int CopyRange(CopyTarget target, const uint8_t* source, int64_t sourceLength, int64_t sourceOffset, int64_t size,
              int64_t destinationOffset, bool grow, bool destinationWraps, bool sourceWraps) {
  if (!source || sourceLength < 1) return -1;
  if (size < 0) size = sourceLength;
  if (sourceWraps) {
    sourceOffset = PositiveModulo(sourceOffset, sourceLength);
  } else {
    sourceOffset = std::clamp<int64_t>(sourceOffset, 0, sourceLength - 1);
    size = std::min(size, sourceLength - sourceOffset);
  }
  if (size <= 0) return -1;

  // The source may lie inside the destination buffer's own block, which growing replaces:
  // copy it aside first.
  std::string aside;
  if (target.buffer && target.buffer->GetData()) {
    const uint8_t* data = target.buffer->GetData();
    if (source >= data && source < data + target.buffer->GetSize()) {
      // The whole source is kept, not just the wanted range, so the offsets and any wrapping still
      // apply to the copy unchanged.
      aside.assign(reinterpret_cast<const char*>(source), static_cast<size_t>(sourceLength));
      source = reinterpret_cast<const uint8_t*>(aside.data());
    }
  }

  if (grow && target.buffer) {
    destinationOffset = std::max<int64_t>(destinationOffset, 0);
    if (destinationOffset + size > kBufferMaxSize) return -1;
    // Grows to the exact end needed and never shrinks a buffer that is already long enough.
    if (destinationOffset + size > target.buffer->GetSize() && !target.buffer->ResizeTo(destinationOffset + size)) {
      return -1;
    }
  }
  const int64_t destinationLength = target.buffer ? target.buffer->GetSize() : target.length;
  // Fetched only now because ResizeTo may just have replaced the block.
  uint8_t* destination = target.buffer ? target.buffer->GetData() : target.memory;
  if (!grow) {
    if (destinationLength <= 0 || !destination) return -1;
    if (destinationWraps) {
      destinationOffset = PositiveModulo(destinationOffset, destinationLength);
    } else {
      destinationOffset = std::max<int64_t>(destinationOffset, 0);
      if (destinationOffset >= destinationLength) return -1;
      size = std::min(size, destinationLength - destinationOffset);
    }
  }
  while (size > 0) {
    // Each chunk stops at the nearest of three ends. With both sides wrapping, 5 bytes from offset
    // 8 of 10 to offset 6 of 8 go as 2 bytes, then 3 from source offset 0 to destination offset 0,
    // and 3 is returned.
    const int64_t chunk = std::min({destinationLength - destinationOffset, size, sourceLength - sourceOffset});
    memmove(destination + destinationOffset, source + sourceOffset, static_cast<size_t>(chunk));
    if (target.buffer) target.buffer->MarkWritten(destinationOffset + chunk);
    size -= chunk;
    // A copy ending exactly at the destination's end therefore returns 0, not the length.
    destinationOffset = (destinationOffset + chunk) % destinationLength;
    sourceOffset = (sourceOffset + chunk) % sourceLength;
  }
  return static_cast<int>(destinationOffset);
}

}  // namespace

int Buffer_CopyFromMemory(IBuffer* destination, const void* source, int sourceLength, int sourceOffset, int size,
                          int destinationOffset, bool grow, bool destinationWraps, bool sourceWraps) {
  if (!destination) return -1;
  return CopyRange({destination, nullptr, 0}, static_cast<const uint8_t*>(source), sourceLength, sourceOffset, size,
                   destinationOffset, grow, destinationWraps, sourceWraps);
}

// Plain memory cannot be enlarged, so grow is passed as false and the copy is cut or wrapped to
// destinationLength.
int Buffer_CopyToMemory(void* destination, int destinationLength, const void* source, int sourceLength,
                        int sourceOffset, int size, int destinationOffset, bool destinationWraps, bool sourceWraps) {
  if (!destination) return -1;
  return CopyRange({nullptr, static_cast<uint8_t*>(destination), destinationLength},
                   static_cast<const uint8_t*>(source), sourceLength, sourceOffset, size, destinationOffset, false,
                   destinationWraps, sourceWraps);
}

// Growing and wrapping follow the kinds of the two buffers, and an empty destination of any kind
// may grow. Copying a buffer onto itself works because CopyRange sets the source aside first.
void IBuffer::Copy(int sourceOffset, int size, IBuffer* destination, int destinationOffset) {
  if (!destination) return;
  Buffer_CopyFromMemory(destination, m_data, m_size, sourceOffset, size, destinationOffset,
                        destination->m_type == BUFFER_GROW || destination->m_size == 0,
                        destination->m_type == BUFFER_WRAP, m_type == BUFFER_WRAP);
}

// ---------------------------------------------------------------------------------------------
// Fill

void IBuffer::Fill(int offset, int size, int dataType, const ScriptValue* value, int valueLength, bool clearGaps) {
  if (m_size <= 0) return;
  EncodedValue encoded;
  if (!Encode(dataType, value, EncodeFor::kPoke, &encoded)) return;
  // A negative size means the buffer's whole size. Only a wrap buffer may be given more than
  // remains after the offset; elsewhere it is cut below.
  int64_t left = size < 0 ? m_size : size;
  int64_t at = offset;
  const bool wraps = m_type == BUFFER_WRAP;
  if (wraps) {
    at = PositiveModulo(at, m_size);
  } else {
    if (at < 0 || at >= m_size) return;
    left = std::min<int64_t>(left, m_size - at);
  }

  // Writes count bytes (from bytes, or zeros / nothing for a gap) at `at`, round the end of a
  // wrap buffer; moves `at` and the used size.
  auto put = [&](const uint8_t* bytes, int64_t count) {
    while (count > 0) {
      const int64_t chunk = std::min<int64_t>(count, m_size - at);
      if (bytes) {
        memcpy(m_data + at, bytes, static_cast<size_t>(chunk));
        bytes += chunk;
      } else if (clearGaps) {
        memset(m_data + at, 0, static_cast<size_t>(chunk));
      }
      // Gaps count as used too, even when their bytes are left untouched.
      ApplyUsedSize(at + chunk);
      count -= chunk;
      at = (at + chunk) % m_size;
    }
  };

  if (valueLength <= 0) {
    const int64_t alignment = m_alignment;
    // One byte over unaligned bytes without wrapping (clearing a buffer): the same bytes at once.
    if (encoded.count == 1 && alignment == 1 && !wraps) {
      memset(m_data + at, encoded.bytes[0], static_cast<size_t>(left));
      ApplyUsedSize(at + left);
      return;
    }
    while (left > 0) {
      // A value is not cut at the end: a remainder too short for it becomes a gap.
      if (left < encoded.count) {
        put(nullptr, left);
        return;
      }
      // With alignment 4 and a 2-byte value, 10 bytes from offset 0 get values at 0, 4 and 8 and
      // gaps at 2 and 6.
      if (at % alignment == 0) {
        put(encoded.bytes, encoded.count);
        left -= encoded.count;
        if (encoded.count == 0) {  // an empty text takes no room: the rest is a gap
          put(nullptr, left);
          return;
        }
      } else {
        const int64_t gap = std::min(alignment - at % alignment, left);
        put(nullptr, gap);
        left -= gap;
      }
    }
    return;
  }
  // A value longer than its slot is cut to its first bytes: a BUFFER_S32 of 0x11223344 in slots of
  // 2 repeats 44 33.
  const int64_t written = std::min<int64_t>(encoded.count, valueLength);
  while (left > 0) {
    if (left < written) {
      put(nullptr, left);
      return;
    }
    put(encoded.bytes, written);
    // The gap is limited to what is left: a 2-byte value in slots of 4 over 10 bytes lands at 0, 4
    // and 8, and the last slot has no gap.
    const int64_t gap = std::min<int64_t>(valueLength - written, left - written);
    put(nullptr, gap);
    left -= written + gap;
    if (written == 0 && gap == 0) return;
  }
}
