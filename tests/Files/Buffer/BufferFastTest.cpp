// The fast buffer kind: unsigned bytes only, no alignment, -4 for other types and -2 at the end;
// the base class's operations treat it as fixed.
#include "Files/Buffer/Buffer_Fast.h"

#include <gtest/gtest.h>

#include <string>

#include "Support/ValueBuilders.h"

namespace {

using value_test::Real;

// Gives the whole block as decimal numbers with a space between them, so {0, 9} reads "0 9". It
// runs to GetSize, so bytes that no write reached are shown as well.
std::string Bytes(const IBuffer& buffer) {
  std::string text;
  for (int i = 0; i < buffer.GetSize(); ++i) {
    if (i) text += ' ';
    text += std::to_string(buffer.GetData()[i]);
  }
  return text;
}

TEST(BufferFastTest, WritesAndReadsUnsignedBytesWithoutAlignment) {
  Buffer_Fast buffer(4, 8);
  EXPECT_EQ(buffer.GetType(), BUFFER_FAST);
  // The low 8 bits are what is stored: 263 leaves 7 and -1 leaves 255.
  const ScriptValue values[] = {Real(1), Real(255), Real(256 + 7), Real(-1)};
  for (const ScriptValue& value : values) EXPECT_EQ(buffer.Write(BUFFER_U8, &value), 0);
  EXPECT_EQ(Bytes(buffer), "1 255 7 255") << "consecutive bytes, low 8 bits, no padding at alignment 8";
  EXPECT_EQ(buffer.GetPosition(), 4);

  const ScriptValue more = Real(9);
  EXPECT_EQ(buffer.Write(BUFFER_U8, &more), -2) << "at the end";
  EXPECT_EQ(buffer.GetPosition(), 4);

  // The result starts at 123 so that the 0 checked below must have come from the refused read.
  ScriptValue result = Real(123);
  EXPECT_EQ(buffer.Read(BUFFER_U8, &result), -2);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
  EXPECT_EQ(result.real, 0) << "a read at the end gives 0";

  // Position 1 holds the second value written, 255, and reading one byte moves on to 2.
  buffer.Seek(0, 1);
  EXPECT_EQ(buffer.Read(BUFFER_U8, &result), 0);
  EXPECT_EQ(result.real, 255);
  EXPECT_EQ(buffer.GetPosition(), 2);
}

TEST(BufferFastTest, EveryOtherTypeIsRefusedWithoutMovingThePosition) {
  Buffer_Fast buffer(16, 1);
  const ScriptValue value = Real(5);
  for (int type = 0; type <= 14; ++type) {
    if (type == BUFFER_U8) continue;
    // A fresh 77 for each type shows that a refused read still overwrites the result with 0.
    ScriptValue result = Real(77);
    EXPECT_EQ(buffer.Write(type, &value), -4) << "type " << type;
    EXPECT_EQ(buffer.Read(type, &result), -4) << "type " << type;
    EXPECT_EQ(result.real, 0) << "type " << type;
    EXPECT_EQ(buffer.GetPosition(), 0) << "type " << type;
  }
}

TEST(BufferFastTest, PeekAndPokeStayInsideTheBlock) {
  Buffer_Fast buffer(3, 1);
  const ScriptValue value = Real(200);
  buffer.Poke(2, BUFFER_U8, &value);
  // Block offsets are 0 to 2, so 3 and -1 miss on either side. The poke after them has a good
  // offset but a refused type, so byte 0 stays 0.
  buffer.Poke(3, BUFFER_U8, &value);
  buffer.Poke(-1, BUFFER_U8, &value);
  buffer.Poke(0, BUFFER_S8, &value);
  EXPECT_EQ(Bytes(buffer), "0 0 200");

  const struct {
    int offset;
    int type;
    double expected;
  } peeks[] = {{2, BUFFER_U8, 200}, {3, BUFFER_U8, 0}, {-1, BUFFER_U8, 0}, {2, BUFFER_S8, 0}, {2, BUFFER_U16, 0}};
  for (const auto& peek : peeks) {
    ScriptValue result = Real(99);
    buffer.Peek(peek.offset, peek.type, &result);
    EXPECT_EQ(result.real, peek.expected) << "offset " << peek.offset << " type " << peek.type;
  }
}

TEST(BufferFastTest, TheSharedOperationsTreatItAsFixed) {
  Buffer_Fast buffer(4, 1);
  // A seek may go beyond the 4 bytes; it is the write that is refused there.
  EXPECT_EQ(buffer.Seek(0, 10), 10);
  const ScriptValue value = Real(1);
  EXPECT_EQ(buffer.Write(BUFFER_U8, &value), -2) << "past the end of a fixed-size block nothing grows";
  EXPECT_EQ(buffer.GetSize(), 4);
  // From position 10 the sum is -10, which becomes 0.
  EXPECT_EQ(buffer.Seek(1, -20), 0) << "a relative seek clamps at 0, never wraps";

  Buffer_Fast destination(2, 1);
  const ScriptValue fill = Real(9);
  // All four source bytes become 9. The copy then starts at destination offset 1, where one byte
  // is left, so byte 0 keeps its 0.
  buffer.Fill(0, -1, BUFFER_U8, &fill, -1, true);
  buffer.Copy(0, -1, &destination, 1);
  EXPECT_EQ(Bytes(destination), "0 9") << "the copy is cut at the end of the destination";
}

}  // namespace
