// Grids: region and disk bounds, cell operations, region copies (onto the grid itself too),
// figures and searches, sorting rows, shuffling through the engine's generator, sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Random.h"
#include "Support/DataStructuresTestSupport.h"
#include "Support/RuntimeErrorCapture.h"

using namespace ds_test;

namespace {

class DataStructuresGridTest : public ::testing::Test {
 protected:
  void SetUp() override { StartClean(); }
  void TearDown() override { ReleaseAllContainers(); }
  ConsoleRecorder console;
};

// Row after row, "/" between rows: "1 2 3/4 5 6". Reals print as integers, strings as text.
std::string Rows(const CDS_Grid& grid) {
  std::string text;
  for (int32_t y = 0; y < grid.Height(); ++y) {
    if (y) text += "/";
    for (int32_t x = 0; x < grid.Width(); ++x) {
      if (x) text += " ";
      const ScriptValue& cell = *grid.Cell(x, y);
      if (cell.Kind() == VALUE_STRING) {
        text += cell.str->text;
      } else if (cell.Kind() == VALUE_REAL) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", cell.real);
        text += number;
      } else {
        text += Describe(cell);
      }
    }
  }
  return text;
}

// A grid whose cell (x, y) holds the real y * width + x + 1.
void Number(CDS_Grid* grid, int32_t width, int32_t height) {
  grid->Init(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) grid->SetCell(x, y, Real(y * width + x + 1));
  }
}

// The cells a region or disk operation visits, in visiting order, as "x,y" pairs.
std::string Visited(const std::function<void(CDS_Grid&)>& mark) {
  CDS_Grid grid;
  grid.Init(3, 3);
  mark(grid);
  std::string cells;
  for (int32_t x = 0; x < 3; ++x) {
    for (int32_t y = 0; y < 3; ++y) {
      if (grid.Cell(x, y)->real == 0) continue;
      cells += (cells.empty() ? "" : " ") + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return cells;
}

TEST_F(DataStructuresGridTest, RegionAndDiskBounds) {
  const struct {
    const char* what;
    std::function<void(CDS_Grid&)> mark;
    const char* cells;
  } cases[] = {
      {"corners in any order", [](CDS_Grid& g) { g.RegionOp(DS_GRID_OP_SET, 2, 2, 0, 0, Real(1)); },
       "0,0 0,1 0,2 1,0 1,1 1,2 2,0 2,1 2,2"},
      {"wholly outside", [](CDS_Grid& g) { g.RegionOp(DS_GRID_OP_SET, -5, -5, -1, -1, Real(1)); }, ""},
      {"clipped", [](CDS_Grid& g) { g.RegionOp(DS_GRID_OP_SET, 1, 1, 10, 10, Real(1)); }, "1,1 1,2 2,1 2,2"},
      {"disk of radius 0", [](CDS_Grid& g) { g.DiskOp(DS_GRID_OP_SET, 1, 1, 0, Real(1)); }, "1,1"},
      {"disk between cells", [](CDS_Grid& g) { g.DiskOp(DS_GRID_OP_SET, 1.5, 1.5, 1, Real(1)); }, "1,1 1,2 2,1 2,2"},
      {"disk of radius 1", [](CDS_Grid& g) { g.DiskOp(DS_GRID_OP_SET, 1, 1, 1, Real(1)); }, "0,1 1,0 1,1 1,2 2,1"},
      {"disk outside", [](CDS_Grid& g) { g.DiskOp(DS_GRID_OP_SET, -9, -9, 2, Real(1)); }, ""},
      {"disk at NaN", [](CDS_Grid& g) { g.DiskOp(DS_GRID_OP_SET, NAN, 1, 1, Real(1)); }, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Visited(c.mark), c.cells) << c.what;
}

TEST_F(DataStructuresGridTest, CellOperations) {
  Held a("a");
  Held b("b");
  Held three("3");
  const struct {
    const char* what;
    ScriptValue cell;
    DsGrid_CellOp op;
    ScriptValue value;
    const char* expected;
  } cases[] = {
      {"add joins strings", *a, DS_GRID_OP_ADD, *b, "string \"ab\""},
      {"add of a number to a string sets", *a, DS_GRID_OP_ADD, Real(2), "real 2"},
      {"add of a string to a number sets", Real(2), DS_GRID_OP_ADD, *a, "string \"a\""},
      {"add of numbers", Real(3), DS_GRID_OP_ADD, Int32(4), "real 7"},
      {"multiply of numbers", Int64(3), DS_GRID_OP_MULTIPLY, Real(0.5), "real 1.5"},
      {"multiply of a string does nothing", *a, DS_GRID_OP_MULTIPLY, Real(2), "string \"a\""},
      {"multiply by a string does nothing", Real(2), DS_GRID_OP_MULTIPLY, *three, "real 2"},
      {"set", Real(1), DS_GRID_OP_SET, *b, "string \"b\""},
  };
  for (const auto& c : cases) {
    CDS_Grid grid;
    grid.Init(1, 1);
    grid.SetCell(0, 0, c.cell);
    grid.CellOp(0, c.op, 0, 0, c.value);
    EXPECT_EQ(Describe(*grid.Cell(0, 0)), c.expected) << c.what;
  }
  // A long join is kept whole.
  CDS_Grid grid;
  grid.Init(1, 1);
  const std::string long1(900, 'x');
  const std::string long2(900, 'y');
  grid.SetCell(0, 0, *Held(long1.c_str()));
  grid.CellOp(0, DS_GRID_OP_ADD, 0, 0, *Held(long2.c_str()));
  EXPECT_EQ(std::string(grid.Cell(0, 0)->str->text), long1 + long2);
  // Outside: the message and no change.
  grid.CellOp(4, DS_GRID_OP_SET, 1, 0, Real(1));
  ASSERT_EQ(console.MessageLines().size(), 1u);
  EXPECT_EQ(console.MessageLines()[0], "Grid 4, index out of bounds writing [1,0] - size is [1,1]\n");
  // An add of a kind that is no number is the getter's run-time error.
  RuntimeErrorCapture errors;
  grid.SetCell(0, 0, Undefined());
  grid.CellOp(0, DS_GRID_OP_ADD, 0, 0, Real(1));
  EXPECT_NE(errors.Last().find("incorrect type (5)"), std::string::npos) << errors.Last();
}

// The region lands with its corner at (xpos, ypos); when the grid is its own source, the cells
// come out as if copied from a snapshot, whatever the offset.
TEST_F(DataStructuresGridTest, RegionCopyOntoItselfReadsBeforeItWrites) {
  CDS_Grid line;
  line.Init(3, 1);
  const char* const abc[] = {"a", "b", "c"};
  for (int x = 0; x < 3; ++x) line.SetCell(x, 0, *Held(abc[x]));
  line.GridRegionOp(DS_GRID_OP_SET, &line, 0, 0, 1, 0, 1, 0);
  EXPECT_EQ(Rows(line), "a a b");

  for (int32_t xpos = -3; xpos <= 3; ++xpos) {
    for (int32_t ypos = -3; ypos <= 3; ++ypos) {
      CDS_Grid grid;
      Number(&grid, 4, 4);
      CDS_Grid snapshot;
      snapshot.Copy(&grid);
      CDS_Grid expected;
      expected.Copy(&grid);
      expected.GridRegionOp(DS_GRID_OP_ADD, &snapshot, 0, 0, 2, 2, xpos, ypos);
      grid.GridRegionOp(DS_GRID_OP_ADD, &grid, 2, 2, 0, 0, xpos, ypos);
      EXPECT_EQ(Rows(grid), Rows(expected)) << "offset " << xpos << "," << ypos;
    }
  }

  CDS_Grid same;
  Number(&same, 3, 3);
  same.GridRegionOp(DS_GRID_OP_SET, &same, 1, 1, 2, 2, 1, 1);
  EXPECT_EQ(Rows(same), "1 2 3/4 5 6/7 8 9");

  // Row 0 of a 10 x 5 source onto a 10 x 2 grid at (5, 0): only columns 5 to 9 of row 0.
  CDS_Grid source;
  Number(&source, 10, 5);
  CDS_Grid target;
  target.Init(10, 2);
  target.GridRegionOp(DS_GRID_OP_SET, &source, 0, 0, 9, 0, 5, 0);
  EXPECT_EQ(Rows(target), "0 0 0 0 0 1 2 3 4 5/0 0 0 0 0 0 0 0 0 0");
}

TEST_F(DataStructuresGridTest, FiguresAndSearches) {
  CDS_Grid grid;
  grid.Init(3, 2);
  Held x("x");
  Held four("4");
  grid.SetCell(0, 0, Real(3));
  grid.SetCell(1, 0, *x);
  grid.SetCell(2, 0, Real(5));
  grid.SetCell(0, 1, *four);
  grid.SetCell(1, 1, Int32(2));
  grid.SetCell(2, 1, Real(3));

  Held out;
  grid.GetMean(out.get(), 0, 0, 2, 1);  // reals only: 3, 5, 3
  EXPECT_EQ(Describe(*out), "real 3.6666666666666665");
  grid.GetDiskSum(out.get(), 1, 0.5, 5);  // reals only
  EXPECT_EQ(Describe(*out), "real 11");
  grid.GetSum(out.get(), 0, 1, 2, 1);  // "4" read as a number, the int32 widened
  EXPECT_EQ(Describe(*out), "real 9");

  grid.GetMax(out.get(), 0, 0, 2, 0);
  EXPECT_EQ(Describe(*out), "string \"x\"");
  ASSERT_EQ(console.MessageLines().size(), 1u);
  EXPECT_EQ(console.MessageLines()[0],
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
  grid.GetMin(out.get(), 0, 0, 2, 0);
  EXPECT_EQ(Describe(*out), "real 3");
  grid.GetDiskMin(out.get(), 2, 0, 0);  // one plain cell: no warning
  EXPECT_EQ(Describe(*out), "real 5");
  EXPECT_EQ(console.MessageLines().size(), 2u);
  // Checks off: only a string met after a number is a mix.
  g_DsRuntimeChecks = false;
  console.Clear();
  grid.GetMax(out.get(), 1, 0, 2, 0);  // x, then 5
  EXPECT_TRUE(console.MessageLines().empty());
  grid.SetCell(0, 0, Real(3));
  Held untouched(Real(42));
  grid.GetMax(untouched.get(), 5, 5, 9, 9);  // nothing visited: out left alone
  EXPECT_EQ(Describe(*untouched), "real 42");

  // The first equal cell with x outer: (0, 1) before (2, 0).
  CDS_Grid search;
  search.Init(3, 2);
  search.SetCell(2, 0, Real(7));
  search.SetCell(0, 1, Real(7));
  const struct {
    const char* what;
    void (CDS_Grid::*find)(ScriptValue*, int32_t, int32_t, int32_t, int32_t, const ScriptValue&) const;
    double value;
    const char* expected;
  } searches[] = {
      {"exists", &CDS_Grid::ValueExists, 7, "real 1"}, {"x", &CDS_Grid::ValueX, 7, "real 0"},
      {"y", &CDS_Grid::ValueY, 7, "real 1"},           {"absent exists", &CDS_Grid::ValueExists, 8, "real 0"},
      {"absent x", &CDS_Grid::ValueX, 8, "real -1"},
  };
  for (const auto& s : searches) {
    (search.*s.find)(out.get(), 0, 0, 2, 1, Real(s.value));
    EXPECT_EQ(Describe(*out), s.expected) << s.what;
  }
  search.ValueDiskX(out.get(), 2, 0, 0.5, Real(7));
  EXPECT_EQ(Describe(*out), "real 2");
}

TEST_F(DataStructuresGridTest, SortMovesWholeRows) {
  CDS_Grid grid;
  grid.Init(2, 4);
  const double keys[] = {3, 1, 4, 2};
  for (int y = 0; y < 4; ++y) {
    grid.SetCell(0, y, Real(keys[y]));
    grid.SetCell(1, y, Real(keys[y] * 10));
  }
  grid.Sort(0, 1);
  EXPECT_EQ(Rows(grid), "1 10/2 20/3 30/4 40");
  grid.Sort(1, -1);
  EXPECT_EQ(Rows(grid), "4 40/3 30/2 20/1 10");
  grid.Sort(5, 1);
  grid.Sort(-1, 1);
  EXPECT_EQ(Rows(grid), "4 40/3 30/2 20/1 10");
}

// Mixed kinds (no total order), equal keys and arrays that compare unequal even to themselves
// sort in bounds and keep every row.
TEST_F(DataStructuresGridTest, SortOfMixedKindsKeepsEveryRow) {
  Held text("t");
  Held array;
  const ScriptValue one = Real(1);
  Variable_WriteIndexed(array.get(), &one, 0);
  const ScriptValue kinds[] = {Real(1), *text, *array, Undefined(), Int32(1), Real(1), *array, Bool(false)};
  constexpr int kRows = 64;
  for (const int direction : {1, -1}) {
    CDS_Grid grid;
    grid.Init(2, kRows);
    for (int y = 0; y < kRows; ++y) {
      grid.SetCell(0, y, kinds[(y * 5) % 8]);
      grid.SetCell(1, y, Real(y));
    }
    grid.Sort(0, direction);
    std::vector<double> tags;
    for (int y = 0; y < kRows; ++y) tags.push_back(grid.Cell(1, y)->real);
    std::sort(tags.begin(), tags.end());
    for (int y = 0; y < kRows; ++y) EXPECT_EQ(tags[y], y);
  }
}

// x1, x2, y1, y2 through Random_Int, width x height x 8 times; replayed on a plain vector.
TEST_F(DataStructuresGridTest, ShuffleDrawsThroughTheEngineGenerator) {
  constexpr int kWidth = 4;
  constexpr int kHeight = 3;
  CDS_Grid grid;
  Number(&grid, kWidth, kHeight);
  std::vector<double> model;
  for (int i = 0; i < kWidth * kHeight; ++i) model.push_back(i + 1);
  Random_SetSeed(99);
  for (int round = 0; round < kWidth * kHeight * 8; ++round) {
    const uint32_t x1 = Random_Int(kWidth);
    const uint32_t x2 = Random_Int(kWidth);
    const uint32_t y1 = Random_Int(kHeight);
    const uint32_t y2 = Random_Int(kHeight);
    std::swap(model[x1 + y1 * kWidth], model[x2 + y2 * kWidth]);
  }
  const uint32_t next = Random_Next();
  Random_SetSeed(99);
  grid.Shuffle();
  EXPECT_EQ(Random_Next(), next);
  for (int i = 0; i < kWidth * kHeight; ++i) EXPECT_EQ(grid.Cells()[i].real, model[i]) << "cell " << i;
}

TEST_F(DataStructuresGridTest, SizesResizeAndCopies) {
  CDS_Grid grid;
  Number(&grid, 3, 2);
  grid.Resize(2, 3);
  EXPECT_EQ(Rows(grid), "1 2/4 5/0 0");
  grid.Copy(&grid);
  EXPECT_EQ(Rows(grid), "1 2/4 5/0 0");
  CDS_Grid other;
  other.Copy(&grid);
  EXPECT_EQ(Rows(other), "1 2/4 5/0 0");
  other.Clear(*Held("z"));
  EXPECT_EQ(Rows(other), "z z/z z/z z");
  other.Reset(-2, 4);
  EXPECT_EQ(other.Width(), 0);
  EXPECT_EQ(other.Height(), 4);
  EXPECT_EQ(other.Cells(), nullptr);
  other.Reset(0, 0);
  EXPECT_EQ(other.Cells(), nullptr);
}

}  // namespace
