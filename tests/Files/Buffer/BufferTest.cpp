// The standard buffer: typed round trips, the end-of-block behaviours, alignment, wrap phase,
// peek and poke, seek, resize, copies and fills.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/ScriptValue.h"
#include "Support/ValueBuilders.h"

using namespace value_test;

namespace {

// Integers let the expected bytes be written as plain number lists. The range is the whole block,
// not just the used size, so untouched tails show up as well.
std::vector<int> Bytes(const IBuffer& buffer) {
  return std::vector<int>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// Hands back the status of Write: in these tests 0 is success, -1 a refused type or value and -2 a
// lack of room.
int WriteReal(IBuffer& buffer, int type, double real) {
  const ScriptValue value = Real(real);
  return buffer.Write(type, &value);
}

TEST(BufferTest, TypedRoundTrips) {
  // Integer types narrow the real: 300 is 0x12C, so u8 keeps 0x2C, which is 44, and s32 drops the
  // fraction towards zero. The expected column is always a real, since these types read back as
  // reals even when an int64 was written.
  const struct {
    const char* input;
    int type;
    ScriptValue value;
    double expected;
  } cases[] = {
      {"u8 300 keeps the low byte", BUFFER_U8, Real(300), 44},
      {"s8 -1", BUFFER_S8, Real(-1), -1},
      {"u16 65535", BUFFER_U16, Real(65535), 65535},
      {"s16 -2", BUFFER_S16, Real(-2), -2},
      {"u32 4294967295", BUFFER_U32, Real(4294967295.0), 4294967295.0},
      {"s32 -7.9 truncates", BUFFER_S32, Real(-7.9), -7},
      {"s32 NaN gives 0", BUFFER_S32, Real(std::nan("")), 0},
      {"s32 3e9 gives INT_MIN", BUFFER_S32, Real(3e9), -2147483648.0},
      {"s32 of int64", BUFFER_S32, Int64(-5), -5},
      {"f32 0.5", BUFFER_F32, Real(0.5), 0.5},
      {"f64 0.1", BUFFER_F64, Real(0.1), 0.1},
      {"bool 0.6 is true", BUFFER_BOOL, Real(0.6), 1},
      {"bool 0.4 is false", BUFFER_BOOL, Real(0.4), 0},
  };
  for (const auto& c : cases) {
    // One byte is too small for the wider types, so those cases also pass through growth.
    // Alignment 1 keeps padding out, which is why the position equals the type's size.
    Buffer_Standard buffer(1, BUFFER_GROW, 1);
    ASSERT_EQ(buffer.Write(c.type, &c.value), 0) << c.input;
    EXPECT_EQ(buffer.GetPosition(), Buffer_SizeOfType(c.type)) << c.input;
    buffer.Seek(0, 0);
    ScriptValue result = Undefined();
    ASSERT_EQ(buffer.Read(c.type, &result), 0) << c.input;
    EXPECT_EQ(result.Kind(), VALUE_REAL) << c.input;
    // Exact comparison is sound here: 0.5 is exact in f32, and 0.1 goes through f64 without losing
    // bits.
    EXPECT_EQ(result.real, c.expected) << c.input;
  }
}

TEST(BufferTest, TextAndU64RoundTrips) {
  Buffer_Standard buffer(0, BUFFER_GROW, 1);
  ScriptValue text = String("héllo");
  ASSERT_EQ(buffer.Write(BUFFER_STRING, &text), 0);
  // The accented letter takes two bytes in UTF-8, so the text is six bytes and the closing 0 makes
  // seven.
  EXPECT_EQ(buffer.GetPosition(), 7);
  ASSERT_EQ(buffer.Write(BUFFER_TEXT, &text), 0);
  const ScriptValue big = Int64(int64_t{1} << 40);
  ASSERT_EQ(buffer.Write(BUFFER_U64, &big), 0);
  buffer.Seek(0, 0);
  ScriptValue result = Undefined();
  ASSERT_EQ(buffer.Read(BUFFER_STRING, &result), 0);
  EXPECT_STREQ(ScriptValue_GetStringText(&result), "héllo");
  // BUFFER_TEXT stored the same six bytes without a closing 0, so the u64 begins at 7 + 6 = 13.
  buffer.Seek(0, 7 + 6);
  ASSERT_EQ(buffer.Read(BUFFER_U64, &result), 0);
  EXPECT_EQ(result.Kind(), VALUE_INT64);
  EXPECT_EQ(result.i64, int64_t{1} << 40);
  ScriptValue_FreeToUndefined(&result);
  ScriptValue_FreeToUndefined(&text);

  EXPECT_EQ(buffer.WriteString(nullptr), 0);
  // Writing a null text is accepted and leaves a byte 4 and a closing 0 just before the position,
  // so two bytes back is where it can be read.
  buffer.Seek(1, -2);
  char* missing = buffer.ReadString();
  EXPECT_STREQ(missing, "\x04");
  // The text from ReadString belongs to the caller and has to be released with Code_Free.
  Code_Free(missing);
}

TEST(BufferTest, RefusedTypesAndMissingTexts) {
  Buffer_Standard buffer(16, BUFFER_FIXED, 1);
  const ScriptValue number = Real(1);
  EXPECT_EQ(buffer.Write(BUFFER_F16, &number), -1);
  EXPECT_EQ(buffer.Write(0, &number), -1);
  EXPECT_EQ(buffer.Write(14, &number), -1);
  EXPECT_EQ(buffer.Write(BUFFER_STRING, &number), -1) << "a real is no text";
  // None of the refused writes moved the position, so the read below starts at 0.
  EXPECT_EQ(buffer.GetPosition(), 0);
  ScriptValue result = Undefined();
  // A refused read is not free of effects as a refused write is: it stores 0 in the result and,
  // for this type, still advances.
  EXPECT_EQ(buffer.Read(BUFFER_F16, &result), -1);
  EXPECT_EQ(result.real, 0.0);
  EXPECT_EQ(buffer.GetPosition(), 2) << "type 7 moves past its two bytes";
  EXPECT_EQ(buffer.Read(99, &result), -1);
  EXPECT_EQ(result.real, 0.0);
}

TEST(BufferTest, FixedBufferStopsAtItsEnd) {
  Buffer_Standard buffer(4, BUFFER_FIXED, 1);
  EXPECT_EQ(WriteReal(buffer, BUFFER_S32, 7), 0);
  EXPECT_EQ(buffer.GetPosition(), 4);
  EXPECT_EQ(WriteReal(buffer, BUFFER_U8, 1), -2);
  ScriptValue result = Undefined();
  // The two directions report a full buffer differently: a write returns -2, while a read returns
  // -1 and stores -3 in the result.
  EXPECT_EQ(buffer.Read(BUFFER_U8, &result), -1);
  EXPECT_EQ(result.real, -3.0);
  // Two bytes remain and s32 needs four, so neither direction may handle part of the value.
  buffer.Seek(0, 2);
  EXPECT_EQ(WriteReal(buffer, BUFFER_S32, 7), -2) << "a value that does not fit writes nothing";
  EXPECT_EQ(buffer.Read(BUFFER_S32, &result), -1);
  EXPECT_EQ(result.real, -3.0);
}

TEST(BufferTest, TextReadsStopAtTheUsedSize) {
  uint8_t bytes[4] = {'a', 'b', 'c', 'd'};
  // The buffer works on the test's own array, which has no 0 byte, so only the size can end the
  // text. Starting at 2, it reads two bytes and counts one more for the absent terminator, giving
  // 5.
  Buffer_Standard buffer(bytes, 4, BUFFER_FIXED, 1, false);
  buffer.Seek(0, 2);
  ScriptValue result = Undefined();
  ASSERT_EQ(buffer.Read(BUFFER_STRING, &result), 0);
  EXPECT_STREQ(ScriptValue_GetStringText(&result), "cd");
  EXPECT_EQ(buffer.GetPosition(), 5) << "no 0 byte ended it; the position still passes one";
  ScriptValue_FreeToUndefined(&result);
}

TEST(BufferTest, GrowBufferDoublesAndClearsTheGap) {
  Buffer_Standard small(1, BUFFER_GROW, 1);
  // Doubling from 1 goes 2, 4, 8 for the f64; the next byte needs a size of 9 and doubles it to
  // 16.
  EXPECT_EQ(WriteReal(small, BUFFER_F64, 1.5), 0);
  EXPECT_EQ(small.GetSize(), 8);
  EXPECT_EQ(WriteReal(small, BUFFER_U8, 9), 0);
  EXPECT_EQ(small.GetSize(), 16);
  for (int i = 9; i < 16; ++i) EXPECT_EQ(small.GetData()[i], 0) << "byte " << i;

  Buffer_Standard far(16, BUFFER_GROW, 1);
  // The old bytes are made non-zero and the write lands far beyond them. Byte 1000 needs a size of
  // 1001, which doubling from 16 first reaches at 1024, and the skipped bytes from 16 on must read
  // as 0.
  memset(far.GetData(), 0xAB, 16);
  far.Seek(0, 1000);
  EXPECT_EQ(WriteReal(far, BUFFER_U8, 1), 0);
  EXPECT_EQ(far.GetSize(), 1024);
  for (int i = 16; i < 1000; ++i) ASSERT_EQ(far.GetData()[i], 0) << "byte " << i;
  EXPECT_EQ(far.GetData()[1000], 1);

  Buffer_Standard huge(16, BUFFER_GROW, 1);
  // One byte at this position would need a size of INT32_MAX + 1, which no longer fits in an int.
  huge.Seek(0, INT32_MAX);
  EXPECT_EQ(WriteReal(huge, BUFFER_U8, 1), -2) << "a size past the limit is refused";
}

TEST(BufferTest, AlignmentSkipsPadding) {
  Buffer_Standard buffer(16, BUFFER_FIXED, 4);
  EXPECT_EQ(buffer.GetAlignment(), 4);
  memset(buffer.GetData(), 0xEE, 16);
  buffer.Seek(0, 1);
  // Position 1 is rounded up to 4 before the write. The three skipped bytes keep 0xEE, the value
  // is stored low byte first, and the position stops at 6; the next rounding is left to the next
  // access.
  EXPECT_EQ(WriteReal(buffer, BUFFER_S16, 0x0102), 0);
  EXPECT_EQ(buffer.GetPosition(), 6);
  const std::vector<int> bytes = Bytes(buffer);
  EXPECT_EQ((std::vector<int>(bytes.begin(), bytes.begin() + 6)), (std::vector<int>{0xEE, 0xEE, 0xEE, 0xEE, 2, 1}));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % 4, 0u);
  // An alignment that is no power of two goes up to the next one, so 3 becomes 4, and large ones
  // are capped at 1024.
  Buffer_Standard rounded(4, BUFFER_FIXED, 3);
  EXPECT_EQ(rounded.GetAlignment(), 4);
  Buffer_Standard capped(4, BUFFER_FIXED, 5000);
  EXPECT_EQ(capped.GetAlignment(), 1024);
}

TEST(BufferTest, WrapBufferCarriesItsPhase) {
  // The size is no multiple of the alignment, so aligned places shift with each turn. The phase
  // records that shift, and rounding has to take it into account.
  Buffer_Standard buffer(10, BUFFER_WRAP, 4);
  buffer.Seek(0, 9);
  // Position 9 rounds up to 12, which is 2 after the wrap. From then on aligned places are 2, 6
  // and 10, so the second value follows at 6 without padding. It ends a second turn, 20 bytes in
  // all, which is a multiple of 4, and the phase returns to 0.
  EXPECT_EQ(WriteReal(buffer, BUFFER_S32, 0x04030201), 0);
  EXPECT_EQ(buffer.GetWrapPhase(), 2);
  EXPECT_EQ(buffer.GetPosition(), 6);
  EXPECT_EQ((std::vector<int>(buffer.GetData() + 2, buffer.GetData() + 6)), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(WriteReal(buffer, BUFFER_S32, 0x08070605), 0);
  EXPECT_EQ((std::vector<int>(buffer.GetData() + 6, buffer.GetData() + 10)), (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(buffer.GetPosition(), 0);
  EXPECT_EQ(buffer.GetWrapPhase(), 0);

  Buffer_Standard tiny(3, BUFFER_WRAP, 1);
  // The value is longer than the block: bytes 1, 2, 3 fill it and the 4 overwrites the first. The
  // u16 read from 0 then gives 4 + 2 * 256 = 0x0204.
  EXPECT_EQ(WriteReal(tiny, BUFFER_S32, 0x04030201), 0);
  EXPECT_EQ(Bytes(tiny), (std::vector<int>{4, 2, 3}));
  EXPECT_EQ(tiny.GetPosition(), 1);
  tiny.Seek(0, 0);
  ScriptValue result = Undefined();
  EXPECT_EQ(tiny.Read(BUFFER_U16, &result), 0);
  EXPECT_EQ(result.real, 0x0204);

  Buffer_Standard bytes(2, BUFFER_WRAP, 1);
  bytes.Seek(0, 1);
  EXPECT_EQ(WriteReal(bytes, BUFFER_U8, 5), 0);
  EXPECT_EQ(bytes.GetPosition(), 2) << "a single byte at the end leaves the position at the size";
  // The position of 2 is turned into 0 only now, by the next write.
  EXPECT_EQ(WriteReal(bytes, BUFFER_U8, 6), 0);
  EXPECT_EQ(bytes.GetData()[0], 6);
}

TEST(BufferTest, PeekAndPoke) {
  Buffer_Standard fixed(8, BUFFER_FIXED, 1);
  Buffer_Standard wrap(8, BUFFER_WRAP, 1);
  const ScriptValue pattern = Real(0x0201);
  fixed.Poke(0, BUFFER_S16, &pattern);
  wrap.Poke(0, BUFFER_S16, &pattern);
  // Byte 7 is the low half of the s16 peeked there; on the wrap buffer the high half is byte 0,
  // which holds 1 from the poke.
  wrap.GetData()[7] = 0x03;
  fixed.GetData()[7] = 0x03;
  ScriptValue result = Undefined();
  fixed.Peek(7, BUFFER_S16, &result);
  EXPECT_EQ(result.real, 0.0) << "no room on a fixed buffer";
  wrap.Peek(7, BUFFER_S16, &result);
  EXPECT_EQ(result.real, 0x0103) << "bytes 7 and 0 on a wrap buffer";
  // Offset 15 on eight bytes comes round to 7.
  wrap.Peek(15, BUFFER_U8, &result);
  EXPECT_EQ(result.real, 3.0);
  fixed.Peek(-1, BUFFER_U8, &result);
  EXPECT_EQ(result.real, 0.0);

  const ScriptValue real = Real(-2.75);
  fixed.Poke(0, BUFFER_F64, &real);
  fixed.Peek(0, BUFFER_F64, &result);
  EXPECT_EQ(result.real, -2.75);

  const ScriptValue big = Int64(int64_t{1} << 40);
  // Poke does store all eight bytes, which the Read below confirms; only Peek answers 0 for this
  // type.
  fixed.Poke(0, BUFFER_U64, &big);
  fixed.Peek(0, BUFFER_U64, &result);
  EXPECT_EQ(result.real, 0.0) << "u64 is not peeked";
  fixed.Seek(0, 0);
  EXPECT_EQ(fixed.Read(BUFFER_U64, &result), 0);
  EXPECT_EQ(result.i64, int64_t{1} << 40);

  const ScriptValue unsignedTop = Real(2147483648.0);
  fixed.Poke(0, BUFFER_U32, &unsignedTop);
  EXPECT_EQ((std::vector<int>(fixed.GetData(), fixed.GetData() + 4)), (std::vector<int>{0, 0, 0, 0x80}));
  const ScriptValue ones = Real(0x01010101);
  // Byte 6 is still 0 from the u64 above. A partly written value would have left a 1 there.
  fixed.Poke(6, BUFFER_S32, &ones);
  EXPECT_EQ(fixed.GetData()[6], 0) << "a value past the end writes nothing";
}

TEST(BufferTest, SeekAndResize) {
  Buffer_Standard buffer(3, BUFFER_FIXED, 1);
  // Base 2 counts back from the end: the position is 3 minus the offset, held between 0 and 3. So
  // -5 stops at 3 and 5 stops at 0.
  EXPECT_EQ(buffer.Seek(2, -5), 3);
  EXPECT_EQ(buffer.Seek(2, 5), 0);
  EXPECT_EQ(buffer.Seek(1, -10), 0);
  // Base 7 is unknown and the offset is ignored; taken from the start, it would have given 1.
  EXPECT_EQ(buffer.Seek(7, 1), 0);

  Buffer_Standard wrap(10, BUFFER_WRAP, 4);
  // Base 1 is relative: 23 is two turns plus 3. Going back 5 gives 18, one turn plus 8, and a
  // single turn of 10 bytes leaves a phase of 2.
  EXPECT_EQ(wrap.Seek(1, 23), 3);
  EXPECT_EQ(wrap.GetWrapPhase(), 0) << "two turns of 10 bytes at alignment 4";
  EXPECT_EQ(wrap.Seek(1, -5), 8);
  EXPECT_EQ(wrap.GetWrapPhase(), 2);

  Buffer_Standard resized(8, BUFFER_FIXED, 1);
  resized.GetData()[1] = 7;
  resized.Seek(0, 6);
  // Position 6 lies outside the smaller block and is reset to 0, not clamped to 4. Growing again
  // keeps the surviving bytes, clears the rest and leaves the used size at 4.
  resized.Resize(4);
  EXPECT_EQ(resized.GetPosition(), 0);
  EXPECT_EQ(resized.GetUsedSize(), 4);
  resized.Resize(16);
  EXPECT_EQ(resized.GetData()[1], 7);
  for (int i = 4; i < 16; ++i) EXPECT_EQ(resized.GetData()[i], 0);
  EXPECT_EQ(resized.GetUsedSize(), 4);
}

TEST(BufferTest, UntypedBytes) {
  Buffer_Standard fixed(4, BUFFER_FIXED, 1);
  const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  // The second argument is the element size and the third the count; the result is in bytes.
  EXPECT_EQ(fixed.WriteBytes(six, 1, 6), 4) << "cut to the room left";
  EXPECT_EQ(fixed.WriteBytes(six, 1, 1), 0);
  uint8_t back[8] = {};
  fixed.Seek(0, 1);
  // Eight bytes are asked for and three remain. The result is 3, not cut down to whole two-byte
  // elements.
  EXPECT_EQ(fixed.ReadBytes(back, 2, 4), 3);

  Buffer_Standard wrap(4, BUFFER_WRAP, 1);
  wrap.Seek(0, 3);
  // Six bytes from position 3 pass the start twice: 5 replaces the 1 at byte 3 and 6 replaces the
  // 2 at byte 0.
  EXPECT_EQ(wrap.WriteBytes(six, 2, 3), 6);
  EXPECT_EQ(Bytes(wrap), (std::vector<int>{6, 3, 4, 5}));
  EXPECT_EQ(wrap.GetPosition(), 1);

  Buffer_Standard grow(2, BUFFER_GROW, 1);
  grow.Seek(0, 1);
  EXPECT_EQ(grow.WriteBytes(six, 3, 2), 6);
  EXPECT_EQ(grow.GetSize(), 7) << "grown to exactly what is needed";

  // A producer's appended numbers double a grow buffer, as typed writes do.
  Buffer_Standard appended(2, BUFFER_GROW, 1);
  // Twelve bytes take the size from 2 through 4 and 8 to 16, while position and used size count
  // only what was written.
  for (const uint32_t word : {0x04030201u, 0x08070605u, 0x0C0B0A09u}) appended.PutNumber(word);
  EXPECT_EQ(appended.GetSize(), 16);
  EXPECT_EQ(appended.GetPosition(), 12);
  EXPECT_EQ(appended.GetUsedSize(), 12);
  const std::vector<int> bytes = Bytes(appended);
  EXPECT_EQ(std::vector<int>(bytes.begin(), bytes.begin() + 12),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  appended.PutBytes(six, 0);
  EXPECT_EQ(appended.GetPosition(), 12) << "no bytes, no write";
  // Appended runs go round a wrap buffer as WriteBytes does; a fixed one keeps what fits.
  wrap.Seek(0, 2);
  wrap.PutBytes(six, 3);
  EXPECT_EQ(Bytes(wrap), (std::vector<int>{3, 3, 1, 2}));
  EXPECT_EQ(wrap.GetPosition(), 1);
  fixed.Seek(0, 2);
  // Only the low bytes 8 and 9 fit. Unlike a typed Write, which refuses a value that does not fit,
  // PutNumber stores the part that does.
  fixed.PutNumber(0x0B0A0908u);
  EXPECT_EQ(Bytes(fixed), (std::vector<int>{1, 2, 8, 9}));
  EXPECT_EQ(fixed.GetPosition(), 4);

  // Room for a record stored in place: a grow buffer doubles for it and the position (and used
  // size) moves past it; where the record cannot go in one piece nothing changes.
  uint8_t* const room = appended.AppendRoom(6);
  // GetData is asked again after the call because growing may move the block; an address taken
  // earlier could be stale.
  ASSERT_EQ(room, appended.GetData() + 12);
  EXPECT_EQ(appended.GetSize(), 32);
  EXPECT_EQ(appended.GetPosition(), 18);
  EXPECT_EQ(appended.GetUsedSize(), 18);
  // Even one byte is refused on a wrap buffer, although there is room for it.
  EXPECT_EQ(wrap.AppendRoom(1), nullptr);
  EXPECT_EQ(wrap.GetPosition(), 1);
  fixed.Seek(0, 1);
  EXPECT_EQ(fixed.AppendRoom(4), nullptr);
  EXPECT_EQ(fixed.GetPosition(), 1);
  EXPECT_EQ(fixed.AppendRoom(3), fixed.GetData() + 1);
  EXPECT_EQ(fixed.GetPosition(), 4);
  // Asking for no room also gives null, so null does not by itself mean that the buffer is full.
  EXPECT_EQ(appended.AppendRoom(0), nullptr);
}

TEST(BufferTest, Copies) {
  Buffer_Standard source(8, BUFFER_WRAP, 1);
  for (int i = 0; i < 8; ++i) source.GetData()[i] = static_cast<uint8_t>(i);
  Buffer_Standard fixed(4, BUFFER_FIXED, 1);
  source.Copy(6, 4, &fixed, 0);
  EXPECT_EQ(Bytes(fixed), (std::vector<int>{6, 7, 0, 1}));

  Buffer_Standard sixteen(16, BUFFER_FIXED, 1);
  Buffer_Standard grow(4, BUFFER_GROW, 1);
  // A copy grows the target to just what it needs, 2 + 10 = 12, where a typed write would double.
  sixteen.Copy(0, 10, &grow, 2);
  EXPECT_EQ(grow.GetSize(), 12);

  // Into itself while growing: the source block is replaced under the copy.
  for (int i = 0; i < 12; ++i) grow.GetData()[i] = static_cast<uint8_t>(i + 1);
  // Source and target also overlap at bytes 10 and 11. A plain forward copy would read byte 11
  // after it had been overwritten with 2, so the 12 expected at byte 21 shows that the original
  // bytes were copied.
  grow.Copy(0, 12, &grow, 10);
  EXPECT_EQ(grow.GetSize(), 22);
  EXPECT_EQ(grow.GetData()[10], 1);
  EXPECT_EQ(grow.GetData()[21], 12);

  uint8_t memory[3] = {};
  // Both sides wrap: the source gives 7, 0, 1, 2, 3, and the last two overwrite the start of the
  // three-byte target. The result is the target position after the last byte, 5 - 3 = 2.
  EXPECT_EQ(Buffer_CopyToMemory(memory, 3, source.GetData(), 8, 7, 5, 0, true, true), 2);
  EXPECT_EQ((std::vector<int>(memory, memory + 3)), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(Buffer_CopyFromMemory(&fixed, nullptr, 3, 0, 3, 0, false, false, false), -1);
}

TEST(BufferTest, Fills) {
  Buffer_Standard aligned(10, BUFFER_FIXED, 4);
  memset(aligned.GetData(), 0xEE, 10);
  const ScriptValue value = Real(0x0201);
  // Values start at 0, 4 and 8, as the alignment demands, and the gaps between them are set to 0
  // instead of keeping 0xEE.
  aligned.Fill(0, -1, BUFFER_S16, &value, 0, true);
  EXPECT_EQ(Bytes(aligned), (std::vector<int>{1, 2, 0, 0, 1, 2, 0, 0, 1, 2}));

  Buffer_Standard packed(10, BUFFER_FIXED, 1);
  memset(packed.GetData(), 0xEE, 10);
  const ScriptValue word = Real(0x04030201);
  // Ten bytes hold two whole values. The last two bytes are cleared, not given half a value.
  packed.Fill(0, 10, BUFFER_S32, &word, 0, true);
  EXPECT_EQ(Bytes(packed), (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4, 0, 0}));

  Buffer_Standard slots(8, BUFFER_FIXED, 1);
  memset(slots.GetData(), 0xEE, 8);
  // Each value gets a slot of three bytes, so its fourth byte is cut off. Two slots fill bytes 1
  // to 6 of the range; with the last argument false, the leftover byte 7 keeps 0xEE.
  slots.Fill(1, 7, BUFFER_S32, &word, 3, false);
  EXPECT_EQ(Bytes(slots), (std::vector<int>{0xEE, 1, 2, 3, 1, 2, 3, 0xEE}));

  // One byte from an offset, asked past the end: up to the end, and the used size follows.
  Buffer_Standard bytes(6, BUFFER_GROW, 1);
  const ScriptValue seven = Real(7);
  // A fill does not enlarge even a grow buffer: of the ten bytes asked for, the four from 2 to 5
  // are set and the size stays 6.
  bytes.Fill(2, 10, BUFFER_U8, &seven, 0, true);
  EXPECT_EQ(Bytes(bytes), (std::vector<int>{0, 0, 7, 7, 7, 7}));
  EXPECT_EQ(bytes.GetUsedSize(), 6);
}

}  // namespace
