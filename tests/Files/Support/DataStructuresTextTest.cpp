// The container text form: byte-exact texts of known containers, round trips of real and string
// cells for every kind, the cells that do not come back as they went, and untrusted texts.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "Files/Code/Array.h"
#include "Files/Support/DataStructuresText.h"
#include "Support/DataStructuresTestSupport.h"

using namespace ds_test;

namespace {

// Container texts are checked from three sides: what the writer produces, what the reader makes of
// fixed texts, and what survives going through both. A text is a string of hex digits that opens
// with a four-byte tag naming the container kind and its format, then counters, then values that
// each start with a kind word. The fixed texts keep writer and reader honest separately, since a
// round trip alone would pass if both shared one mistake. The recorder collects runner output
// during a test, so value kinds that cannot be written or read are checked by their messages too.
class DataStructuresTextTest : public ::testing::Test {
 protected:
  void SetUp() override { StartClean(); }
  void TearDown() override { ReleaseAllContainers(); }
  ConsoleRecorder console;
};

// Texts written out by hand from the byte layouts (tag, counters, kind words, little-endian
// payloads), never produced by the writer under test.
const char kListOneTwo[] = "2E0100000200000000000000000000000000F03F000000000000000000000040";
// The tag 302 is 0x12E, stored low byte first as 2E010000; a count of zero follows and no cells.
const char kEmptyList[] = "2E01000000000000";
const char kStackOne[] = "660000000100000000000000000000000000F03F";
// After tag 402 and count 1 come the key and then its value: kind 1, length 1 and byte 61 for "a",
// then kind 0 and the eight bytes of 1.0.
const char kMapAOne[] = "920100000100000001000000010000006100000000000000000000F03F";
// All priorities come before all values: the real 5 stands first, then the string "x".
const char kPriorityXAtFive[] = "F601000001000000000000000000000000001440010000000100000078";
// Width comes before height, so 02000000 then 01000000 is two columns by one row.
const char kGridOneTwo[] = "5A020000020000000100000000000000000000000000F03F000000000000000000000040";

// The counters are tail 1, head 0 and capacity 16. A queue writes its whole storage and not just
// the live cells, so fifteen unused cells follow, each a zero kind word and eight zero bytes,
// which is the real 0.
std::string QueueAfterOneEnqueueOfOne() {
  std::string text =
      "CA000000"
      "01000000"
      "00000000"
      "10000000"
      "00000000000000000000F03F";
  for (int i = 0; i < 15; ++i) text += "000000000000000000000000";
  return text;
}

TEST_F(DataStructuresTextTest, WrittenTextsMatchTheByteLayouts) {
  CDS_List list;
  // Taken before the first Add, so one list object supplies both the empty and the filled text.
  const std::string emptyList = list.WriteToString();
  list.Add(Real(1));
  list.Add(Real(2));
  CDS_Stack stack;
  stack.Push(Real(1));
  CDS_Map map;
  map.Add(*Held("a"), Real(1));
  CDS_Priority priority;
  priority.Add(*Held("x"), Real(5));
  CDS_Grid grid;
  grid.Init(2, 1);
  grid.SetCell(0, 0, Real(1));
  grid.SetCell(1, 0, Real(2));
  CDS_Queue queue;
  queue.Enqueue(Real(1));

  const struct {
    const char* what;
    std::string written;
    std::string expected;
  } cases[] = {
      {"list [1, 2]", list.WriteToString(), kListOneTwo},
      {"empty list", emptyList, kEmptyList},
      {"stack [1]", stack.WriteToString(), kStackOne},
      {"map {a: 1}", map.WriteToString(), kMapAOne},
      {"priority x at 5", priority.WriteToString(), kPriorityXAtFive},
      {"grid 2 x 1 [1, 2]", grid.WriteToString(), kGridOneTwo},
      {"queue after one enqueue", queue.WriteToString(), QueueAfterOneEnqueueOfOne()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.written, c.expected) << c.what;
}

// A single value has no container tag: its text is the kind word and the payload alone. The
// payload's width depends on the kind: four bytes for an int32, eight for an int64, none for
// undefined, and a bool is stored as a double, so true ends in F03F. The array gives its row
// count, then the row's length, then a complete value for each element.
TEST_F(DataStructuresTextTest, SingleValuesMatchTheByteLayouts) {
  // A one-row array holding the real 0, built through the array module.
  Held array;
  const ScriptValue zero = Real(0);
  Variable_WriteIndexed(array.get(), &zero, 0);
  Held abc("abc");

  const struct {
    const char* what;
    ScriptValue value;
    const char* expected;
  } cases[] = {
      {"string abc", *abc, "0100000003000000616263"},
      {"int32 -1", Int32(-1), "07000000FFFFFFFF"},
      {"undefined", Undefined(), "05000000"},
      {"one-row array of real 0", *array, "020000000100000001000000000000000000000000000000"},
      {"int64 -2", Int64(-2), "0A000000FEFFFFFFFFFFFFFF"},
      {"bool true", Bool(true), "0D000000000000000000F03F"},
  };
  for (const auto& c : cases) {
    // A fresh stream for each case keeps earlier values out of the text being compared.
    CByteStream stream(0);
    WriteValue(&stream, &c.value);
    EXPECT_EQ(DsText_ToHex(stream), c.expected) << c.what;
  }
}

TEST_F(DataStructuresTextTest, HandWrittenTextsReadBack) {
  CDS_List list;
  ASSERT_TRUE(list.ReadFromString(kListOneTwo, false));
  EXPECT_EQ(DescribeCells(list.Cells(), list.Size()), "[real 1, real 2]");
  // Lower-case digits decode the same.
  CDS_Map map;
  std::string lower = kMapAOne;
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_TRUE(map.ReadFromString(lower.c_str(), false));
  const DsMapPair* const pair = map.Find(*Held("a"));
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(Describe(pair->value), "real 1");
  CDS_Grid grid;
  // The grid starts larger than the text describes, so the sizes below show that reading replaces
  // the old dimensions.
  grid.Init(5, 5);
  ASSERT_TRUE(grid.ReadFromString(kGridOneTwo, false));
  EXPECT_EQ(grid.Width(), 2);
  EXPECT_EQ(grid.Height(), 1);
  EXPECT_EQ(Describe(*grid.Cell(1, 0)), "real 2");
}

// Real and string cells (the empty string included) come back from every kind's text.
TEST_F(DataStructuresTextTest, RealAndStringCellsRoundTripInEveryKind) {
  Held hello("hello");
  Held empty("");
  // The accented letter is the two bytes C3 A9, which checks that bytes above 7F survive the trip
  // through hex.
  Held accent("caf\xc3\xa9");
  const ScriptValue values[] = {Real(1.5), *hello, Real(-0.25), *empty, Real(1e300), *accent};
  const std::string expected = DescribeCells(values, 6);

  // Writing and reading are separate functions with their own containers, so nothing but the text
  // can carry the cells across.
  struct Kind {
    const char* name;
    std::function<std::string()> writeFilled;
    std::function<std::string(const std::string&)> readBack;
  };
  const Kind kinds[] = {
      {"list",
       [&] {
         CDS_List list;
         for (const ScriptValue& v : values) list.Add(v);
         return list.WriteToString();
       },
       [](const std::string& text) {
         CDS_List list;
         EXPECT_TRUE(list.ReadFromString(text.c_str(), false));
         return DescribeCells(list.Cells(), list.Size());
       }},
      {"stack",
       [&] {
         CDS_Stack stack;
         for (const ScriptValue& v : values) stack.Push(v);
         return stack.WriteToString();
       },
       [](const std::string& text) {
         CDS_Stack stack;
         EXPECT_TRUE(stack.ReadFromString(text.c_str(), false));
         return DescribeCells(stack.Cells(), stack.Size());
       }},
      {"queue",
       [&] {
         CDS_Queue queue;
         // The extra 99 is dequeued again below, which leaves the head at 1. The text then holds a
         // dead cell in front, and the reader must restore the head as well as the cells.
         queue.Enqueue(Real(99));
         for (const ScriptValue& v : values) queue.Enqueue(v);
         queue.Dequeue();
         return queue.WriteToString();
       },
       [](const std::string& text) {
         CDS_Queue queue;
         EXPECT_TRUE(queue.ReadFromString(text.c_str(), false));
         return DescribeCells(queue.Cells() + queue.HeadIndex(), queue.Size());
       }},
      {"priority",
       [&] {
         CDS_Priority priority;
         // Priorities are the same six cells in reverse, so strings serve as priorities too.
         // Nothing here compares them; they are only stored and written.
         for (int i = 0; i < 6; ++i) priority.Add(values[i], values[5 - i]);
         return priority.WriteToString();
       },
       [](const std::string& text) {
         CDS_Priority priority;
         EXPECT_TRUE(priority.ReadFromString(text.c_str(), false));
         // Values in entry order, and the priorities were the same cells reversed.
         std::string reversed = "[";
         // Walking the priorities from 5 down to 0 undoes the reversal, so the result must equal
         // the values. The closing bracket is added in the comparison.
         for (int i = 5; i >= 0; --i) reversed += (i < 5 ? ", " : "") + Describe(priority.Priorities()[i]);
         EXPECT_EQ(reversed + "]", DescribeCells(priority.Values(), priority.Size()));
         return DescribeCells(priority.Values(), priority.Size());
       }},
      {"grid",
       [&] {
         CDS_Grid grid;
         grid.Init(3, 2);
         // Cells are filled row by row: value 4 goes to column 1 of row 1, which is cell 4 of the
         // storage when the width is 3.
         for (int i = 0; i < 6; ++i) grid.SetCell(i % 3, i / 3, values[i]);
         return grid.WriteToString();
       },
       [](const std::string& text) {
         CDS_Grid grid;
         EXPECT_TRUE(grid.ReadFromString(text.c_str(), false));
         return DescribeCells(grid.Cells(), static_cast<int64_t>(grid.Width()) * grid.Height());
       }},
      {"map",
       [&] {
         CDS_Map map;
         // The keys are the numbers 0 to 5 so that the reader can look values up in order,
         // independent of how the buckets order them.
         for (int i = 0; i < 6; ++i) map.Add(Real(i), values[i]);
         return map.WriteToString();
       },
       [](const std::string& text) {
         CDS_Map map;
         EXPECT_TRUE(map.ReadFromString(text.c_str(), false));
         std::string cells = "[";
         for (int i = 0; i < 6; ++i) {
           const DsMapPair* const pair = map.Find(Real(i));
           cells += (i ? ", " : "") + (pair ? Describe(pair->value) : std::string("missing"));
         }
         return cells + "]";
       }},
  };
  for (const Kind& kind : kinds) EXPECT_EQ(kind.readBack(kind.writeFilled()), expected) << kind.name;
}

TEST_F(DataStructuresTextTest, MarkedCellWritesItsWordAndReadsBackUndefined) {
  CDS_List list;
  ScriptValue marked = Real(3);
  // The mark replaces the kind word, and the writer has no payload form for it. The text therefore
  // ends right after 00000080, and the 3 held by the cell is lost.
  marked.kind = DS_NESTED_MAP;
  list.Add(marked);
  const std::string text = list.WriteToString();
  EXPECT_EQ(text, "2E0100000100000000000080");
  ASSERT_EQ(console.RunnerLines().size(), 1u);
  EXPECT_EQ(console.RunnerLines()[0], "Attempting to WriteValue for unsupported type -2147483648\n");

  CDS_List back;
  ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
  EXPECT_EQ(DescribeCells(back.Cells(), back.Size()), "[undefined]");
  // The recorder still holds the writer's message, so the reader's is looked for at the end.
  EXPECT_EQ(console.RunnerLines().back(), "Attempting to ReadValue for unsupported type -2147483648\n");
}

// Older tags read every value in the older mode: an int32 keeps its word but not its payload,
// whose four bytes are then read as the next value's kind word.
TEST_F(DataStructuresTextTest, OlderStackTagLeavesInt32PayloadForTheNextValue) {
  // Tag 101, count 2, int32 7, real 1.
  const char text[] =
      "65000000"
      "02000000"
      "07000000"
      "07000000"
      "00000000"
      "000000000000F03F";
  CDS_Stack stack;
  // The first 07000000 gives an int32 of 0 and the second, really its payload, gives another. That
  // satisfies the count of 2, and the twelve bytes left over do not make the read fail.
  ASSERT_TRUE(stack.ReadFromString(text, false));
  EXPECT_EQ(DescribeCells(stack.Cells(), stack.Size()), "[int32 0, int32 0]");
  // The same values under the current tag come back whole.
  std::string current = text;
  // Eight hex digits are the four tag bytes; 66 is 102, the stack's current tag.
  current.replace(0, 8, "66000000");
  ASSERT_TRUE(stack.ReadFromString(current.c_str(), false));
  EXPECT_EQ(DescribeCells(stack.Cells(), stack.Size()), "[int32 7, real 1]");
}

// The legacy mode reads a kind word, a real and a text per value, giving the text.
TEST_F(DataStructuresTextTest, LegacyReadGivesEachValueItsText) {
  // Tag 302, count 2; {kind 0, 2.0, "hi"}; {kind 7, 0.0, no text}.
  const char text[] =
      "2E010000"
      "02000000"
      "00000000"
      "0000000000000040"
      "02000000"
      "6869"
      "07000000"
      "0000000000000000"
      "00000000";
  CDS_List list;
  // The second argument selects the legacy layout, as the tag 302 is the same one that current
  // lists use.
  ASSERT_TRUE(list.ReadFromString(text, true));
  // Neither the kind word nor the real affects the result: kind 0 with 2.0 still gives "hi", and
  // kind 7 without a text gives an empty string rather than an int32.
  EXPECT_EQ(DescribeCells(list.Cells(), list.Size()), "[string \"hi\", string \"\"]");
}

TEST_F(DataStructuresTextTest, ForeignTagLeavesTheContainerAlone) {
  CDS_List list;
  list.Add(Real(7));
  // The stack's tag 102 is not a list tag, and the refusal comes before the list is emptied, so
  // its 7 stays.
  EXPECT_FALSE(list.ReadFromString(kStackOne, false));
  EXPECT_EQ(DescribeCells(list.Cells(), list.Size()), "[real 7]");
  CDS_Grid grid;
  grid.Init(1, 1);
  EXPECT_FALSE(grid.ReadFromString(kListOneTwo, false));
  EXPECT_EQ(grid.Width(), 1);
  // A map empties itself whatever the text is.
  CDS_Map map;
  map.Add(Real(1), Real(2));
  EXPECT_FALSE(map.ReadFromString(kListOneTwo, false));
  EXPECT_TRUE(map.Empty());
}

// Texts are untrusted: impossible counts and early ends give false and an empty container,
// never a crash or an allocation the text could not describe.
TEST_F(DataStructuresTextTest, UntrustedTextsGiveFalseAndAnEmptyContainer) {
  // Each reader puts something into its container before reading. An empty result then shows that
  // the failed read cleared the old contents along with any values already decoded, and not that
  // there was nothing to clear.
  struct Reader {
    const char* kind;
    std::function<bool(const char*, std::string*)> read;  // fills `after` with what is left
  };
  const Reader readers[] = {
      {"list",
       [](const char* text, std::string* after) {
         CDS_List list;
         list.Add(Real(5));
         const bool ok = list.ReadFromString(text, false);
         *after = DescribeCells(list.Cells(), list.Size());
         return ok;
       }},
      {"stack",
       [](const char* text, std::string* after) {
         CDS_Stack stack;
         stack.Push(Real(5));
         const bool ok = stack.ReadFromString(text, false);
         *after = DescribeCells(stack.Cells(), stack.Size());
         return ok;
       }},
      {"queue",
       [](const char* text, std::string* after) {
         CDS_Queue queue;
         queue.Enqueue(Real(5));
         const bool ok = queue.ReadFromString(text, false);
         *after = DescribeCells(queue.Cells() + queue.HeadIndex(), queue.Size());
         return ok;
       }},
      {"priority",
       [](const char* text, std::string* after) {
         CDS_Priority priority;
         priority.Add(Real(5), Real(5));
         const bool ok = priority.ReadFromString(text, false);
         *after = DescribeCells(priority.Values(), priority.Size());
         return ok;
       }},
      {"map",
       [](const char* text, std::string* after) {
         CDS_Map map;
         map.Add(Real(5), Real(5));
         const bool ok = map.ReadFromString(text, false);
         *after = map.Empty() ? "[]" : "not empty";
         return ok;
       }},
      {"grid",
       [](const char* text, std::string* after) {
         CDS_Grid grid;
         grid.Init(2, 2);
         const bool ok = grid.ReadFromString(text, false);
         *after = DescribeCells(grid.Cells(), static_cast<int64_t>(grid.Width()) * grid.Height());
         // A grid of 3 by 0 has no cells and would also be described as "[]", so sides that are
         // not zero are appended to make the comparison fail.
         if (grid.Width() != 0 || grid.Height() != 0) {
           *after += " in " + std::to_string(grid.Width()) + " x " + std::to_string(grid.Height());
         }
         return ok;
       }},
  };
  // Most rows break one rule and keep the rest valid. The queue with its head past its tail has
  // tail 1, head 2, capacity 2 and both cells complete, so only the order of the indexes can
  // refuse it. The overflowing grid is 65536 by 65536, whose product is 2 to the 32nd and would
  // wrap to 0 cells in 32 bits. The unfinished string claims ten bytes and supplies one.
  const struct {
    const char* kind;
    const char* what;
    const char* text;
  } cases[] = {
      {"list", "negative count", "2E010000FFFFFFFF"},
      {"list", "count far beyond the text", "2E010000FFFFFF7F00000000"},
      {"list", "text ends inside a value",
       "2E010000"
       "02000000"
       "00000000"
       "000000000000F03F"
       "00000000"
       "0000"},
      {"list", "text ends inside a string", "2E01000001000000010000000A00000061"},
      {"list", "array with impossible rows", "2E010000010000000200000000000080"},
      {"list", "count missing", "2E010000"},
      {"stack", "negative count", "66000000FEFFFFFF"},
      {"stack", "text ends inside a value",
       "66000000"
       "02000000"
       "00000000"
       "0000000000000000"
       "000000"},
      {"queue", "head past tail",
       "CA000000"
       "01000000"
       "02000000"
       "02000000"
       "00000000"
       "0000000000000000"
       "00000000"
       "0000000000000000"},
      {"queue", "tail past capacity",
       "CA000000"
       "05000000"
       "00000000"
       "01000000"
       "00000000"
       "0000000000000000"},
      {"queue", "negative capacity", "CA0000000000000000000000FFFFFFFF"},
      {"queue", "capacity beyond the text", "CA00000000000000000000000000FF7F"},
      {"priority", "negative count", "F6010000FFFFFFFF"},
      {"priority", "priorities without values", "F601000001000000000000000000000000001440"},
      {"map", "negative count", "92010000FFFFFFFF"},
      {"map", "key without a value", "9201000001000000010000000100000061"},
      {"grid", "negative width", "5A020000FFFFFFFF01000000"},
      {"grid", "size overflowing 32 bits", "5A020000000001000000010000000000"},
      {"grid", "text ends inside the cells",
       "5A020000"
       "02000000"
       "01000000"
       "00000000"
       "000000000000F03F"},
      // A side with nothing across it makes no cells, yet each side must still fit the text.
      {"grid", "zero height, width far beyond the text", "5A0200000300003F00000000"},
      {"grid", "zero width, height far beyond the text", "5A020000000000000300003F"},
      {"grid", "largest width, zero height", "5A020000FFFFFF7F00000000"},
  };
  for (const auto& c : cases) {
    for (const Reader& reader : readers) {
      // Comparing through std::string compares the characters rather than the pointers. A case's
      // kind must match a reader's exactly, or no reader runs it.
      if (std::string(reader.kind) != c.kind) continue;
      std::string after;
      EXPECT_FALSE(reader.read(c.text, &after)) << c.kind << ": " << c.what;
      // Checked even when the result above was wrong, so one run reports both halves for each
      // text.
      EXPECT_EQ(after, "[]") << c.kind << ": " << c.what;
    }
  }
  // The recorder spans the whole table, so this asks only that at least one of the refused texts
  // left a message, not that each did.
  EXPECT_FALSE(console.RunnerLines().empty());
}

}  // namespace
