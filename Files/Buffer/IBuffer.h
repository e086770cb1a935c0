#pragma once
// The engine's binary buffer: a block of bytes with a current position, typed reads and writes,
// a behaviour at the end of the block chosen at creation (fixed, grow, wrap), and whole-range
// services. One buffer is used by one thread at a time; nothing here locks.
//
// Offsets and sizes are bytes. A size below 0 means "to the end of the buffer". Nothing here
// prints: results report failures, and no operation touches a byte outside the data block.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Files/Code/ScriptValue.h"

enum BufferType : int32_t {
  BUFFER_FIXED = 0,    // a write or read that does not fit fails
  BUFFER_GROW = 1,     // a write that does not fit doubles the size until it fits
  BUFFER_WRAP = 2,     // the position wraps to 0; values are split across the end
  BUFFER_FAST = 3,     // unsigned bytes only (its own class)
  BUFFER_VBUFFER = 4,  // behaves as fixed
  BUFFER_TYPE_COUNT
};
extern const char* const g_BufferTypeNames[BUFFER_TYPE_COUNT];

// The data types of typed access; the codes are what compiled game code passes.
enum BufferDataType : int32_t {
  BUFFER_U8 = 1,
  BUFFER_S8 = 2,
  BUFFER_U16 = 3,
  BUFFER_S16 = 4,
  BUFFER_U32 = 5,
  BUFFER_S32 = 6,
  BUFFER_F16 = 7,  // two bytes with no conversion: refused by every typed access
  BUFFER_F32 = 8,
  BUFFER_F64 = 9,
  BUFFER_BOOL = 10,
  BUFFER_STRING = 11,  // text and a 0 byte
  BUFFER_U64 = 12,
  BUFFER_TEXT = 13,  // text without a 0 byte; read back as BUFFER_STRING
  BUFFER_DATA_TYPE_END
};

// Bytes of a data type: 0 for the text types and for codes outside 1..13.
int Buffer_SizeOfType(int dataType);
// The signed 32-bit conversion of typed writes: reals truncated toward zero, 0 for NaN and the
// infinities, -2147483648 outside the range; texts parsed as numbers first.
int32_t Buffer_ValueToInt32(const ScriptValue* value);

// The largest size a buffer can take: the block holds size + alignment bytes in a 32-bit count.
constexpr int64_t kBufferMaxSize = INT32_MAX - 1024;
constexpr int kBufferMaxAlignment = 1024;

class IBuffer {
 public:
  // A cleared block of size bytes (a negative size counts as 0) at the given alignment (the
  // smallest power of two not below it, 1 to 1024). The buffer owns the block.
  IBuffer(int size, BufferType type, int alignment);
  // Over borrowed memory: data is the memory itself (not aligned); freed with the buffer only
  // when owns is set (through the memory manager, which hands foreign blocks to free()).
  IBuffer(void* memory, int size, BufferType type, int alignment, bool owns);
  // No data, size 0, grow, alignment 1: the first write or load grows it.
  IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;
  virtual ~IBuffer();

  // Typed write at the (aligned) position. Returns 0 written, -1 for type 7, a code outside
  // 1..13 or a missing text, -2 when there is no room (fixed, vbuffer, or a grow buffer that
  // would pass kBufferMaxSize).
  int Write(int dataType, const ScriptValue* value) {
    return WriteStraight(dataType, value) ? 0 : WriteTyped(dataType, value);
  }
  // Typed read at the (aligned) position into result. Returns 0; -1 with result real -3 when
  // the value lies past the end; -1 with result real 0 for an unsupported type.
  int Read(int dataType, ScriptValue* result) {
    return ReadStraight(dataType, result) ? 0 : ReadTyped(dataType, result);
  }
  // base 0 from the start, 1 relative, 2 back from the end; returns the new position.
  virtual int Seek(int base, int offset);
  // Typed access at an offset; neither aligns nor moves the position. Peek gives real 0 for
  // anything it cannot read (and for types 7, 11, 12, 13).
  virtual void Peek(int offset, int dataType, ScriptValue* result);
  virtual void Poke(int offset, int dataType, const ScriptValue* value);
  // Whole-file and codec services (the file area, base64 and digests).
  virtual bool Save(const char* fileName, int offset, int size);
  virtual bool Load(const char* fileName, int sourceOffset, int size, int destinationOffset);
  virtual void Base64Encode(ScriptValue* result, int offset, int size);
  virtual bool Base64Decode(const char* text, int destinationOffset, int size);
  virtual void MD5(ScriptValue* result, int offset, int size);
  virtual void SHA1(ScriptValue* result, int offset, int size);
  // New cleared block of newSize (0 to kBufferMaxSize; others are refused) keeping the first
  // bytes; a position at or past the new size goes back to 0. The buffer owns the new block.
  virtual void Resize(int newSize);
  // Copies a range of this buffer into destination (grows a grow or empty destination, wraps
  // round a wrap one). The two may be the same buffer.
  virtual void Copy(int sourceOffset, int size, IBuffer* destination, int destinationOffset);
  // Covers a range with copies of a value: aligned with padding (valueLength <= 0) or in slots
  // of valueLength bytes; gaps are zeroed when clearGaps is set.
  virtual void Fill(int offset, int size, int dataType, const ScriptValue* value, int valueLength, bool clearGaps);
  virtual void GetSurface(int surface, int ignored, int offset, int rowGap);
  virtual void SetSurface(int surface, int offset, int ignored);

  uint8_t* GetData() const { return m_data; }
  int GetSize() const { return m_size; }
  int GetUsedSize() const { return m_usedSize; }
  int GetPosition() const { return m_position; }
  int GetAlignment() const { return m_alignment; }
  int GetWrapPhase() const { return m_wrapPhase; }
  BufferType GetType() const { return static_cast<BufferType>(m_type); }
  bool OwnsData() const { return m_owns; }
  // For producers that fill the data through GetData: the used-size rule with offset end.
  void MarkWritten(int64_t end);
  void AddUse() { ++m_inUseCount; }
  void DropUse() { --m_inUseCount; }
  int GetUseCount() const { return m_inUseCount; }

  // Untyped, unaligned write of itemSize * count bytes at the position, like a file write;
  // returns the bytes written (0 for missing bytes or a product below 1).
  int64_t WriteBytes(const void* bytes, int64_t itemSize, int64_t count);
  // WriteBytes of a run of bytes for producers that append field after field: a grow buffer
  // without room doubles as a typed write does (WriteBytes grows to the exact size, which a run
  // of small appends would pay a copy each), and where the bytes fit at the position (wrap
  // buffers aside) they go straight in, with no call. Nothing happens for a count below 1.
  void PutBytes(const void* bytes, int count) {
    const int64_t at = m_position;
    if (m_type != BUFFER_WRAP && at >= 0 && count > 0 && at + count <= m_size) {
      std::memcpy(m_data + at, bytes, static_cast<size_t>(count));
      m_position = static_cast<int32_t>(at + count);
      if (m_position > m_usedSize) m_usedSize = m_position;
      return;
    }
    PutBytesWithoutRoom(bytes, count);
  }
  // PutBytes of one fixed-width number.
  template <typename T>
  void PutNumber(T number) {
    PutBytes(&number, static_cast<int>(sizeof number));
  }
  // Room for count bytes at the position, for producers that store a record in place rather
  // than build it elsewhere and copy it in: made as PutBytes makes it (a grow buffer doubles),
  // then the position (and used size) moves past it and its start comes back. The caller stores
  // every one of the bytes at once. Null, with nothing changed, where PutBytes would not put
  // them in one piece: a wrap buffer, no room, a count below 1.
  uint8_t* AppendRoom(int count) {
    const int64_t at = m_position;
    const int64_t end = at + count;
    if (m_type == BUFFER_WRAP || at < 0 || count < 1) return nullptr;
    if (end > m_size && (m_type != BUFFER_GROW || !GrowToFit(end))) return nullptr;
    m_position = static_cast<int32_t>(end);
    if (m_position > m_usedSize) m_usedSize = m_position;
    return m_data + at;
  }
  // The reading twin: wrap buffers read round the end; the others stop at the end.
  int64_t ReadBytes(void* destination, int64_t itemSize, int64_t count);
  // A new memory-manager block with a copy of a range (never wraps); *length receives its
  // size. Null with length 0 for an empty buffer.
  uint8_t* CopyOut(int offset, int size, int* length) const;
  // Copies a range of bytes in at destinationOffset (grows a grow or empty buffer, wraps a wrap
  // buffer); true when bytes were given.
  bool CopyIn(const void* bytes, int length, int sourceOffset, int size, int destinationOffset);
  // Write of type 11 through the scratch value. A null text stores the one-byte text "\x04".
  int WriteString(const char* text);
  // Read of type 11; a new memory-manager copy of the text (the caller frees it), or null.
  char* ReadString();

  // Grows (or shrinks) to exactly newSize; used by the copies into grow buffers.
  bool ResizeTo(int64_t newSize);

 protected:
  // Every case of Write and Read: a kind with typed access of its own replaces these.
  virtual int WriteTyped(int dataType, const ScriptValue* value);
  virtual int ReadTyped(int dataType, ScriptValue* result);
  // The position moved up to the alignment (wrap buffers not yet brought round).
  int64_t AlignedPosition() const {
    if (m_alignment == 1) return m_position;  // the common case, and the shorter chain
    const int64_t alignment = m_alignment;
    return ((static_cast<int64_t>(m_position) + m_wrapPhase + alignment - 1) & ~(alignment - 1)) - m_wrapPhase;
  }
  // Fixed-width values in fixed, grow and vbuffer buffers, and bytes in fast ones, when they
  // fit at the position (aligned, but for fast buffers): one bounds check and the bytes straight
  // through the position (this machine is little-endian, as the buffer's byte order is). False
  // leaves everything to the typed access: other types, kinds, buffers, values that do not fit.
  bool WriteStraight(int dataType, const ScriptValue* value) {
    if (m_type == BUFFER_WRAP || value->Kind() != VALUE_REAL) return false;
    const bool fast = m_type == BUFFER_FAST;  // unaligned bytes, no used size
    const int64_t at = fast ? m_position : AlignedPosition();
    const int count = fast && dataType != BUFFER_U8 ? 0 : StraightWidth(dataType);
    if (count == 0 || at < 0 || at + count > m_size) return false;
    uint8_t* const bytes = m_data + at;
    const double real = value->real;
    // Reals become whole numbers as the typed write makes them: truncated, 0 when not finite.
    const int32_t whole = std::isfinite(real) ? Real_TruncateToInt32(real) : 0;
    switch (dataType) {
      case BUFFER_U8:
      case BUFFER_S8:
        bytes[0] = static_cast<uint8_t>(whole);
        break;
      case BUFFER_U16:
      case BUFFER_S16:
        StoreBytes(bytes, static_cast<uint16_t>(whole));
        break;
      case BUFFER_S32:
        StoreBytes(bytes, static_cast<uint32_t>(whole));
        break;
      default:
        StoreBytes(bytes, real);
        break;
    }
    m_position = static_cast<int32_t>(at + count);
    if (!fast && m_position > m_usedSize) m_usedSize = m_position;
    return true;
  }
  bool ReadStraight(int dataType, ScriptValue* result) {
    // A result holding a reference is released by the typed read.
    if (m_type == BUFFER_WRAP || ScriptValue_IsReleasingKind(result->Kind())) return false;
    const bool fast = m_type == BUFFER_FAST;
    const int64_t at = fast ? m_position : AlignedPosition();
    const int count = fast && dataType != BUFFER_U8 ? 0 : StraightWidth(dataType);
    if (count == 0 || at < 0 || at + count > m_size) return false;
    const uint8_t* const bytes = m_data + at;
    double real = 0;
    switch (dataType) {
      case BUFFER_U8:
        real = bytes[0];
        break;
      case BUFFER_S8:
        real = static_cast<int8_t>(bytes[0]);
        break;
      case BUFFER_U16:
        real = LoadBytes<uint16_t>(bytes);
        break;
      case BUFFER_S16:
        real = LoadBytes<int16_t>(bytes);
        break;
      case BUFFER_S32:
        real = LoadBytes<int32_t>(bytes);
        break;
      default:
        real = LoadBytes<double>(bytes);
        break;
    }
    result->flags = 0;
    result->kind = VALUE_REAL;
    result->real = real;
    m_position = static_cast<int32_t>(at + count);
    return true;
  }
  // Bytes of the types the straight paths take (u8, s8, u16, s16, s32, f64), else 0.
  static int StraightWidth(int dataType) {
    switch (dataType) {
      case BUFFER_U8:
      case BUFFER_S8:
        return 1;
      case BUFFER_U16:
      case BUFFER_S16:
        return 2;
      case BUFFER_S32:
        return 4;
      case BUFFER_F64:
        return 8;
      default:
        return 0;
    }
  }
  template <typename T>
  static T LoadBytes(const uint8_t* at) {
    T number;
    std::memcpy(&number, at, sizeof number);
    return number;
  }
  template <typename T>
  static void StoreBytes(uint8_t* at, T number) {
    std::memcpy(at, &number, sizeof number);
  }

  uint8_t* m_rawBlock = nullptr;
  int32_t m_allocatedSize = 0;
  uint8_t* m_data = nullptr;
  int32_t m_size = 0;
  int32_t m_alignment = 1;
  int32_t m_type = BUFFER_GROW;
  int32_t m_position = 0;
  int32_t m_usedSize = 0;
  int32_t m_wrapPhase = 0;
  int32_t m_inUseCount = 0;
  ScriptValue m_scratch;
  bool m_owns = true;

 private:
  void AlignPosition();
  // A grow buffer's room for `end` bytes: the size doubles (repeatedly) until they fit, so a
  // long run of small writes costs a few copies, not one per write.
  bool GrowToFit(int64_t end);
  // PutBytes where the bytes do not go straight in: a grow buffer doubles first; what still
  // does not fit (and every wrap buffer) goes through WriteBytes.
  void PutBytesWithoutRoom(const void* bytes, int count);
  // Advances a wrap buffer's position by one byte after a byte at the last offset.
  void StepWrap();
  void ApplyUsedSize(int64_t end);
};

// Copies size bytes (below 0: the whole source) from source[sourceOffset] into destination at
// destinationOffset, growing, wrapping or cutting as asked. Returns the destination offset after
// the copy, or -1 when nothing can be copied.
int Buffer_CopyFromMemory(IBuffer* destination, const void* source, int sourceLength, int sourceOffset, int size,
                          int destinationOffset, bool grow, bool destinationWraps, bool sourceWraps);
// The same between two plain memory ranges (no growing, no used size).
int Buffer_CopyToMemory(void* destination, int destinationLength, const void* source, int sourceLength,
                        int sourceOffset, int size, int destinationOffset, bool destinationWraps, bool sourceWraps);

// What a buffer's surface operations need from above the buffers: the surfaces. The engine
// installs them at start-up; without them the operations say once that there are none.
// (Files go through FileAccess.h.)
class IBufferServices {
 public:
  virtual ~IBufferServices() = default;
  virtual void GetSurface(IBuffer& buffer, int surface, int offset, int rowGap) = 0;
  virtual void SetSurface(IBuffer& buffer, int surface, int offset) = 0;
};
// Installs the services (null: none); returns the ones they replace. Not owned.
IBufferServices* IBuffer_SetServices(IBufferServices* services);

// Writes length bytes as the file fileName in the save area (replacing an old one only once the
// new one is complete). A failure is logged on the runner log with the name and the reason:
// "BUFFER: [name] cannot be written: reason". True when written. (The engine's file layer.)
bool Buffer_WriteSaveFile(const char* fileName, const void* bytes, int64_t length);
// That log line for a save-area file whose write failed with errno error (0: not known).
void Buffer_ReportUnwrittenSaveFile(const char* fileName, int error);
