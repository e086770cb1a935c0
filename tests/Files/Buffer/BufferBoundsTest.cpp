// Every buffer kind keeps its reads and writes inside its own block, whatever the size and
// wherever a seek left the position: the block sits between guard bytes that must stay as they
// were (and that the address sanitizer watches), and every read gives the block's bytes only.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Fast.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Platform/MemoryManager.h"
#include "Support/ValueBuilders.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define BOUNDS_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define BOUNDS_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define BOUNDS_POISON(p, n) ((void)(p), (void)(n))
#define BOUNDS_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

using namespace value_test;

namespace {

constexpr int kGuardBytes = 64;
constexpr uint8_t kGuardByte = 0xA5;
constexpr uint8_t kBodyByte = 0x11;

// A block of `size` body bytes between two guards.
class Arena {
 public:
  explicit Arena(int size) : m_bytes(static_cast<size_t>(kGuardBytes * 2 + size), kGuardByte), m_size(size) {
    memset(Body(), kBodyByte, static_cast<size_t>(size));
    BOUNDS_POISON(m_bytes.data(), kGuardBytes);
    BOUNDS_POISON(Body() + size, kGuardBytes);
  }
  ~Arena() { BOUNDS_UNPOISON(m_bytes.data(), m_bytes.size()); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  uint8_t* Body() { return m_bytes.data() + kGuardBytes; }
  bool GuardsIntact() {
    BOUNDS_UNPOISON(m_bytes.data(), m_bytes.size());
    bool intact = true;
    for (int i = 0; i < kGuardBytes; ++i) {
      intact = intact && m_bytes[static_cast<size_t>(i)] == kGuardByte && Body()[m_size + i] == kGuardByte;
    }
    BOUNDS_POISON(m_bytes.data(), kGuardBytes);
    BOUNDS_POISON(Body() + m_size, kGuardBytes);
    return intact;
  }

 private:
  std::vector<uint8_t> m_bytes;
  int m_size;
};

// A buffer of a kind whose data is moved into the arena; the arena stays the caller's (a grow
// buffer that grows moves to a block of its own and leaves the arena behind).
template <typename Base>
class Housed : public Base {
 public:
  template <typename... Args>
  Housed(Arena& arena, int size, Args... args) : Base(size, args...) {
    MEM_FREE(this->m_rawBlock);
    this->m_rawBlock = this->m_data = arena.Body();
    this->m_allocatedSize = size;
    this->m_owns = false;
  }
};

std::unique_ptr<IBuffer> MakeHoused(Arena& arena, BufferType kind, int size) {
  if (kind == BUFFER_FAST) return std::make_unique<Housed<Buffer_Fast>>(arena, size, 1);
  return std::make_unique<Housed<Buffer_Standard>>(arena, size, kind, 1);
}

// What a read of each type gives from bytes that are all the body byte.
ScriptValue ReadOfBody(int dataType) {
  Buffer_Standard reference(16, BUFFER_FIXED, 1);
  memset(reference.GetData(), kBodyByte, 15);
  ScriptValue result = Undefined();
  reference.Read(dataType, &result);
  return result;
}

// True when the value is what bytes that are all the body byte give: a text of body bytes only,
// or the type's number.
bool FromBody(const ScriptValue& value, int dataType) {
  if (value.Kind() == VALUE_STRING) {
    for (const char* at = ScriptValue_GetStringText(&value); *at; ++at) {
      if (static_cast<uint8_t>(*at) != kBodyByte) return false;
    }
    return true;
  }
  ScriptValue expected = ReadOfBody(dataType);
  const bool same = value.Kind() == expected.Kind() &&
                    (value.Kind() == VALUE_INT64 ? value.i64 == expected.i64 : value.real == expected.real);
  ScriptValue_FreeToUndefined(&expected);
  return same;
}

// One operation at the position (or at the seek's offset for peek and poke); false when it
// read anything that is not the block's.
using Operation = std::function<bool(IBuffer&, int offset)>;

struct NamedOperation {
  std::string name;
  Operation run;
};

std::vector<NamedOperation> Operations() {
  std::vector<NamedOperation> operations;
  for (int type = BUFFER_U8; type < BUFFER_DATA_TYPE_END; ++type) {
    const bool text = type == BUFFER_STRING || type == BUFFER_TEXT;
    operations.push_back({"write type " + std::to_string(type), [type, text](IBuffer& buffer, int) {
                            ScriptValue value = text ? String("abc") : Real(34);
                            buffer.Write(type, &value);
                            ScriptValue_FreeToUndefined(&value);
                            return true;
                          }});
    operations.push_back({"read type " + std::to_string(type), [type](IBuffer& buffer, int) {
                            ScriptValue result = Undefined();
                            const bool read = buffer.Read(type, &result) == 0 && type != BUFFER_F16;
                            const bool fromBlock = !read || FromBody(result, type);
                            ScriptValue_FreeToUndefined(&result);
                            return fromBlock;
                          }});
    operations.push_back({"poke type " + std::to_string(type), [type, text](IBuffer& buffer, int offset) {
                            ScriptValue value = text ? String("abc") : Real(34);
                            buffer.Poke(offset, type, &value);
                            ScriptValue_FreeToUndefined(&value);
                            return true;
                          }});
    operations.push_back({"peek type " + std::to_string(type), [type](IBuffer& buffer, int offset) {
                            ScriptValue result = Undefined();
                            buffer.Peek(offset, type, &result);
                            const bool nothing = result.Kind() == VALUE_REAL && result.real == 0;
                            const bool fromBlock = nothing || FromBody(result, type);
                            ScriptValue_FreeToUndefined(&result);
                            return fromBlock;
                          }});
  }
  operations.push_back({"write bytes", [](IBuffer& buffer, int) {
                          const uint8_t bytes[3] = {1, 2, 3};
                          buffer.WriteBytes(bytes, 1, 3);
                          return true;
                        }});
  operations.push_back({"read bytes", [](IBuffer& buffer, int) {
                          uint8_t bytes[12] = {};
                          const int64_t read = buffer.ReadBytes(bytes, 1, 12);
                          for (int64_t i = 0; i < read; ++i) {
                            if (bytes[i] != kBodyByte) return false;
                          }
                          return true;
                        }});
  return operations;
}

TEST(BufferBoundsTest, NoKindTouchesMemoryOutsideItsBlockWhereverTheSeekLeavesIt) {
  const std::vector<NamedOperation> operations = Operations();
  for (const BufferType kind : {BUFFER_FIXED, BUFFER_GROW, BUFFER_WRAP, BUFFER_FAST, BUFFER_VBUFFER}) {
    for (const int size : {0, 1, 7}) {
      for (const int base : {0, 1}) {
        for (const int seek : {-4, 0, size, size + 4}) {
          for (const NamedOperation& operation : operations) {
            Arena arena(size);
            const std::unique_ptr<IBuffer> buffer = MakeHoused(arena, kind, size);
            buffer->Seek(base, seek);
            const bool fromBlock = operation.run(*buffer, seek);
            const std::string input = std::string(g_BufferTypeNames[kind]) + " of " + std::to_string(size) +
                                      (base == 0 ? ", seek to " : ", seek by ") + std::to_string(seek) + ", " +
                                      operation.name;
            EXPECT_TRUE(arena.GuardsIntact()) << input << ": a byte outside the block was written";
            EXPECT_TRUE(fromBlock) << input << ": a byte outside the block was read";
          }
        }
      }
    }
  }
}

TEST(BufferBoundsTest, AnEmptyWrapBufferKeepsItsPositionAndRefusesWrites) {
  Buffer_Standard buffer(8, BUFFER_WRAP, 1);
  buffer.Resize(0);
  for (const int offset : {-4, -1, 3, 9}) {
    EXPECT_EQ(buffer.Seek(1, offset), 0) << "relative seek by " << offset;
  }
  const ScriptValue value = Real(7);
  EXPECT_EQ(buffer.Write(BUFFER_U8, &value), -2);
  EXPECT_EQ(buffer.Write(BUFFER_S32, &value), -2);
  ScriptValue result = Undefined();
  EXPECT_EQ(buffer.Read(BUFFER_U8, &result), -1);
  EXPECT_EQ(result.real, -3);
  EXPECT_EQ(buffer.GetUsedSize(), 0);
}

}  // namespace
