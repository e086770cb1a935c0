// The support routines of the platform services: CSV files read into grids (quoting, line ends,
// widths, where the file is read from) and the '#' line-break rule of message texts.
#include "Files/Support/Support_Various.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Function/Function_Data_Structures.h"
#include "Support/DataStructuresTestSupport.h"
#include "Support/SaveAreaFixture.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The container clean-up nests inside the save area's own: containers start after it and are
// released before it, so a test's grids are gone by the time the base class tears down.
class CsvTest : public SaveAreaTest {
 protected:
  void SetUp() override {
    SaveAreaTest::SetUp();
    ds_test::StartClean();
  }
  void TearDown() override {
    ds_test::ReleaseAllContainers();
    SaveAreaTest::TearDown();
  }
  // The cells of a grid row by row; a cell that is not a string shows as "<kind N>".
  static Rows Cells(int32_t handle) {
    int32_t count = 0;
    CDS_Grid** grids = DS_GetGrids(&count);
    Rows rows;
    // A negative, out-of-range or empty slot gives no rows, so a failed load (-1) shows up as a
    // mismatch in the comparison instead of an access outside the table.
    if (handle < 0 || handle >= count || !grids[handle]) return rows;
    const CDS_Grid* grid = grids[handle];
    for (int32_t y = 0; y < grid->Height(); ++y) {
      rows.emplace_back();
      for (int32_t x = 0; x < grid->Width(); ++x) {
        const ScriptValue* cell = grid->Cell(x, y);
        // A string cell whose text comes back null also takes the "<kind N>" form, because
        // std::string must not be built from a null pointer.
        const char* text = cell->Kind() == VALUE_STRING ? ScriptValue_GetStringText(cell) : nullptr;
        rows.back().push_back(text ? text : "<kind " + std::to_string(cell->Kind()) + ">");
      }
    }
    return rows;
  }
};

TEST_F(CsvTest, FieldsAndLines) {
  // An empty field and an unwritten cell differ: the middle line of "a\n\nb\n" gives the string
  // "", while the missing second field of "c" leaves a cell of kind 0. A final line end opens no
  // further row, so "a,b\nc\n" has height 2.
  const struct {
    const char* what;
    std::string text;
    Rows expected;
  } kCases[] = {
      {"a word, a quoted comma, a doubled quote",
       "word,\"with, comma\",\"say \"\"hi\"\"\"\n",
       {{"word", "with, comma", "say \"hi\""}}},
      {"the last line without a line end", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"CR, LF and CR LF end lines", "1\r2\n3\r\n4\n", {{"1"}, {"2"}, {"3"}, {"4"}}},
      {"fields beyond the first line's width are dropped", "a,b\nc,d,e\n", {{"a", "b"}, {"c", "d"}}},
      {"short lines leave their other cells", "a,b\nc\n", {{"a", "b"}, {"c", "<kind 0>"}}},
      {"nothing is trimmed or converted", " 1 , 2.5\n", {{" 1 ", " 2.5"}}},
      {"an empty line in the middle", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
      {"a quote inside a field is kept", "ab\"c,d\n", {{"ab\"c", "d"}}},
  };
  for (const auto& c : kCases) {
    // Each case ships its text under the same name. The grids are not destroyed in the loop;
    // TearDown releases them together.
    Ship("table.csv", c.text);
    const int32_t grid = CSV_Load("table.csv");
    ASSERT_GE(grid, 0) << c.what;
    EXPECT_EQ(Cells(grid), c.expected) << c.what;
  }
}

TEST_F(CsvTest, ReadsTheSaveAreaFirstAndFailsWhenMissing) {
  Ship("t.csv", "shipped\n");
  EXPECT_EQ(Cells(CSV_Load("t.csv")), (Rows{{"shipped"}}));
  // The shipped file is still there, so the second load shows that the saved one wins and that the
  // file is read again on each call.
  Saved("t.csv", "saved\n");
  EXPECT_EQ(Cells(CSV_Load("t.csv")), (Rows{{"saved"}}));
  EXPECT_EQ(CSV_Load("missing.csv"), -1);
  EXPECT_EQ(CSV_Load(Outside("x.csv").c_str()), -1);
}

TEST(HashToNewline, Rule) {
  // The count is in characters of the result, not bytes: "\xC3\xA9#" becomes three bytes but
  // counts 2. A backslash is dropped only before '#'; elsewhere it stays.
  const struct {
    const char* text;
    const char* expected;
    int characters;
  } kCases[] = {
      {"a#b", "a\rb", 3}, {"a\\#b", "a#b", 3}, {"##", "\r\r", 2}, {"\\x\\", "\\x\\", 3}, {"\xC3\xA9#", "\xC3\xA9\r", 2},
      {"", "", 0},
  };
  for (const auto& c : kCases) {
    // The text is rewritten in place, so each literal is copied first. The listed results never
    // outgrow their input: '#' becomes one '\r', and "\\#" shrinks to one character.
    std::string text = c.text;
    EXPECT_EQ(String_HashToNewline(text.data()), c.characters) << c.text;
    EXPECT_STREQ(text.c_str(), c.expected) << c.text;
  }
  EXPECT_EQ(String_HashToNewline(nullptr), 0);
}

}  // namespace
