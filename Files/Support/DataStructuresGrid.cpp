/*
 * Keeps a two-dimensional grid of script values in one block, row after row, with cell (x, y) at x
 * + y * width. Rectangles and disks are first clipped to the grid by RegionOf and DiskOf, then
 * walked by ForRegion and ForDisk, which hand the cells to a visitor; sums, extremes, searches and
 * bulk writes differ mainly in that visitor. Set, add and multiply go through DsGrid_ApplyOp,
 * which decides how strings and numbers mix. Reset makes the storage for new, resized, copied and
 * loaded grids, and on failure leaves a grid of 0 x 0 that the loops pass over.
 */
#include "Files/Support/DataStructuresGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/Random.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresText.h"
#include "Platform/MemoryManager.h"

namespace {

// Search results: which figure of the first equal cell a search writes.
enum SearchResult { kSearchExists, kSearchX, kSearchY };

// A string value may lack its string object or its text; both read as an empty string.
const char* TextOf(const ScriptValue& value) { return (value.str && value.str->text) ? value.str->text : ""; }

// The cell becomes a real, its flags word kept.
void StoreNumber(ScriptValue* cell, double number) {
  // Saved first, because freeing the old value may change the flags.
  const uint32_t flags = cell->flags;
  ScriptValue_FreeToUndefined(cell);
  cell->kind = VALUE_REAL;
  cell->real = number;
  cell->flags = flags;
}

// Clamps a double bound into the int range before truncation (NaN never reaches here).
int32_t ToIndex(double bound) {
  // Casting a double outside the int range is undefined, so both ends are tested before the cast:
  // 3e9 becomes INT32_MAX.
  if (bound <= -2147483648.0) return INT32_MIN;
  if (bound >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(bound);
}

// Rows [lo, hi] of `rows` by compare(rowA, rowB) (-1, 0, 1). The pivot is set apart in the
// middle part without being compared, so each pass shrinks the range whatever the ordering
// says, and recursion takes the smaller side so the depth stays logarithmic.
template <typename Compare>
void QuickSortRows(int32_t* rows, int64_t lo, int64_t hi, const Compare& compare) {
  while (lo < hi) {
    // Taking the middle row as pivot keeps input that is already sorted from splitting badly. It
    // moves to the front, out of the way of the scan.
    std::swap(rows[lo], rows[lo + (hi - lo) / 2]);
    const int32_t pivot = rows[lo];
    int64_t lt = lo;
    int64_t i = lo + 1;
    int64_t gt = hi;
    // During the scan, rows before lt are smaller than the pivot, lt up to i - 1 are equal, and
    // those after gt are greater. Keys 2 3 1 become 3 2 1 with pivot 3, then 2 3 1, then 2 1 3;
    // the next pass sorts just the first two.
    while (i <= gt) {
      const int order = compare(rows[i], pivot);
      if (order < 0) {
        std::swap(rows[lt++], rows[i++]);
      } else if (order > 0) {
        // i stays put, because the row swapped in from the far end has not been compared yet.
        std::swap(rows[i], rows[gt--]);
      } else {
        // Equal rows gather in the middle and are left out of later passes. They do not keep their
        // earlier order among themselves.
        ++i;
      }
    }
    if (lt - lo < hi - gt) {
      QuickSortRows(rows, lo, lt - 1, compare);
      lo = gt + 1;
    } else {
      QuickSortRows(rows, gt + 1, hi, compare);
      hi = lt - 1;
    }
  }
}

}  // namespace

// Deleting null does nothing, so a null grid may be passed.
void DsContainer_Destroy(CDS_Grid* grid) { delete grid; }

// Set replaces the cell. Add joins two strings, sums two numbers, and lets the new value replace
// the cell when just one of them is a string. Multiply leaves the cell alone if either is a
// string, and an unknown operation changes nothing.
void DsGrid_ApplyOp(ScriptValue* cell, DsGrid_CellOp op, const ScriptValue& value) {
  const bool cellIsString = cell->kind == VALUE_STRING;
  const bool valueIsString = value.kind == VALUE_STRING;
  switch (op) {
    case DS_GRID_OP_SET:
      DsCell_Store(cell, value);
      return;
    case DS_GRID_OP_ADD:
      if (cellIsString && valueIsString) {
        // Joined in full: no length limit cuts the text (or a character) short.
        const std::string joined = std::string(TextOf(*cell)) + TextOf(value);
        // The joined text is a separate copy, so it stays whole while the cell's old string is
        // released, even when value is the cell itself.
        ScriptValue_SetString(cell, joined.c_str());
      } else if (cellIsString || valueIsString) {
        DsCell_Store(cell, value);
      } else {
        // Computed in full before StoreNumber frees the cell, since value may refer to that same
        // cell.
        const double sum = Arg_GetReal(&value, 0) + Arg_GetReal(cell, 0);
        StoreNumber(cell, sum);
      }
      return;
    case DS_GRID_OP_MULTIPLY:
      if (cellIsString || valueIsString) return;
      StoreNumber(cell, Arg_GetReal(&value, 0) * Arg_GetReal(cell, 0));
      return;
    default:
      return;
  }
}

void CDS_Grid::Init(int32_t width, int32_t height) {
  // Reset frees the old cells by the old sides, so all three fields must describe an empty grid
  // before it runs.
  m_cells = nullptr;
  m_width = 0;
  m_height = 0;
  Reset(width, height);
}

void CDS_Grid::Reset(int32_t width, int32_t height) {
  // The product is taken in 64 bits: 70000 x 70000 is 4.9 billion cells, beyond an int32_t.
  const int64_t oldCells = static_cast<int64_t>(m_width) * m_height;
  // The values are released but the block stays, so DsCells_Grow below can work from it.
  for (int64_t i = 0; i < oldCells && m_cells; ++i) ScriptValue_FreeToUndefined(&m_cells[i]);
  if (width < 0 || height < 0) {
    if (g_RunnerLog) g_RunnerLog->Output("DS: [grid] size %d x %d refused, sides taken as 0\n", width, height);
    width = std::max(width, 0);
    height = std::max(height, 0);
  }
  const int64_t cells = static_cast<int64_t>(width) * height;
  if (cells > 0) {
    if (!DsCells_Grow(&m_cells, cells)) {
      if (g_RunnerLog) g_RunnerLog->Output("DS: [grid] cannot make %d x %d cells\n", width, height);
      // With both sides at 0 the branch below frees the block, so a failed reset leaves an empty
      // grid and not sides without cells.
      width = 0;
      height = 0;
    } else {
      for (int64_t i = 0; i < cells; ++i) DsCell_Zero(&m_cells[i]);
    }
  }
  // One zero side is enough to leave no cells, yet the other side is kept: 0 x 5 still reports a
  // height of 5.
  if (width == 0 || height == 0) {
    MEM_FREE(m_cells);
    m_cells = nullptr;
  }
  m_width = width;
  m_height = height;
}

void CDS_Grid::Resize(int32_t width, int32_t height) {
  ScriptValue* const oldCells = m_cells;
  const int32_t oldWidth = m_width;
  const int32_t oldHeight = m_height;
  // The old block is detached first, so that Reset makes a new one and does not release the values
  // about to be copied.
  m_cells = nullptr;
  m_width = 0;
  m_height = 0;
  Reset(width, height);
  // Copies the part both sizes share: going from 4 x 3 to 2 x 5 takes columns 0 to 1 and rows 0 to
  // 2, and the new rows stay zero. If Reset failed, m_width is 0 and nothing is copied.
  for (int32_t x = 0; x < std::min(oldWidth, m_width); ++x) {
    for (int32_t y = 0; y < std::min(oldHeight, m_height); ++y) {
      // The old block is indexed by its old width; the new width would read from the wrong rows.
      DsCell_Store(Cell(x, y), oldCells[x + static_cast<int64_t>(y) * oldWidth]);
    }
  }
  const int64_t count = static_cast<int64_t>(oldWidth) * oldHeight;
  for (int64_t i = 0; i < count && oldCells; ++i) ScriptValue_FreeToUndefined(&oldCells[i]);
  MEM_FREE(oldCells);
}

void CDS_Grid::Copy(const CDS_Grid* source) {
  // Reset would release the very cells that are to be copied.
  if (source == this) return;
  if (!source) {
    Free();
    return;
  }
  Reset(source->m_width, source->m_height);
  // Sides that differ mean Reset could not make the cells, and the grid stays empty.
  if (m_width != source->m_width || m_height != source->m_height) return;
  const int64_t cells = static_cast<int64_t>(m_width) * m_height;
  // One flat loop will do, since equal widths put matching cells at the same index.
  for (int64_t i = 0; i < cells; ++i) DsCell_Store(&m_cells[i], source->m_cells[i]);
}

void CDS_Grid::Clear(const ScriptValue& value) {
  for (int32_t x = 0; x < m_width; ++x) {
    for (int32_t y = 0; y < m_height; ++y) DsCell_Store(Cell(x, y), value);
  }
}

void CDS_Grid::CellOp(int32_t handle, DsGrid_CellOp op, int32_t x, int32_t y, const ScriptValue& value) {
  if (!Inside(x, y)) {
    if (g_MessageConsole) {
      g_MessageConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", handle, x, y,
                               m_width, m_height);
    }
    return;
  }
  DsGrid_ApplyOp(Cell(x, y), op, value);
}

CDS_Grid::Region CDS_Grid::RegionOf(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  // The corners may come in either order and both belong to the region. In a grid 5 wide, 7 and 3
  // give columns 3 to 4, while 6 and 9 give 6 to 4, an empty range that the walk skips.
  return Region{std::max(std::min(x1, x2), 0), std::min(std::max(x1, x2), m_width - 1), std::max(std::min(y1, y2), 0),
                std::min(std::max(y1, y2), m_height - 1)};
}

CDS_Grid::Disk CDS_Grid::DiskOf(double xc, double yc, double r) const {
  // Starts with an empty box, 0 to -1 both ways, which is what a NaN bound returns.
  Disk disk{0, -1, 0, -1, xc, yc, r * r};
  // Rounded outwards, so the box may hold cells beyond the circle: centre 2.5 with radius 1 gives
  // columns 1 to 4. ForDisk then tests each cell with Contains.
  const double xLow = std::floor(xc - r);
  const double xHigh = std::ceil(xc + r);
  const double yLow = std::floor(yc - r);
  const double yHigh = std::ceil(yc + r);
  // NaN bounds visit nothing (the disk test could not hold for them anyway).
  if (std::isnan(xLow) || std::isnan(xHigh) || std::isnan(yLow) || std::isnan(yHigh)) return disk;
  // Limited while still double, so a huge or infinite radius ends up as the grid's own edge before
  // it becomes an index.
  disk.x0 = ToIndex(std::max(xLow, 0.0));
  disk.x1 = ToIndex(std::min(xHigh, static_cast<double>(m_width - 1)));
  disk.y0 = ToIndex(std::max(yLow, 0.0));
  disk.y1 = ToIndex(std::min(yHigh, static_cast<double>(m_height - 1)));
  return disk;
}

// Goes down a column before moving to the next, and stops as soon as visit returns false. Search
// relies on both.
template <typename Visit>
void CDS_Grid::ForRegion(const Region& region, Visit&& visit) const {
  for (int32_t x = region.x0; x <= region.x1; ++x) {
    for (int32_t y = region.y0; y <= region.y1; ++y) {
      if (!visit(x, y, Cell(x, y))) return;
    }
  }
}

// Same order and same early stop as ForRegion. Cells outside the circle are passed over without
// calling visit, so they cannot end the walk.
template <typename Visit>
void CDS_Grid::ForDisk(const Disk& disk, Visit&& visit) const {
  for (int32_t x = disk.x0; x <= disk.x1; ++x) {
    for (int32_t y = disk.y0; y <= disk.y1; ++y) {
      if (disk.Contains(x, y) && !visit(x, y, Cell(x, y))) return;
    }
  }
}

void CDS_Grid::RegionOp(DsGrid_CellOp op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& value) {
  ForRegion(RegionOf(x1, y1, x2, y2), [&](int32_t, int32_t, ScriptValue* cell) {
    DsGrid_ApplyOp(cell, op, value);
    return true;
  });
}

void CDS_Grid::DiskOp(DsGrid_CellOp op, double xc, double yc, double r, const ScriptValue& value) {
  ForDisk(DiskOf(xc, yc, r), [&](int32_t, int32_t, ScriptValue* cell) {
    DsGrid_ApplyOp(cell, op, value);
    return true;
  });
}

void CDS_Grid::GridRegionOp(DsGrid_CellOp op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t xpos, int32_t ypos) {
  if (!source) return;
  // 64-bit, so that offsets near the ends of the int range do not overflow in the sums below.
  int64_t sx0 = std::max(std::min(x1, x2), 0);
  int64_t sx1 = std::min(std::max(x1, x2), source->m_width - 1);
  int64_t sy0 = std::max(std::min(y1, y2), 0);
  int64_t sy1 = std::min(std::max(y1, y2), source->m_height - 1);
  int64_t px = xpos;
  int64_t py = ypos;
  if (px < 0) {
    // What would land left of the grid is cut from the source: with xpos -2, source columns 0 to 4
    // become 2 to 4 and the first lands in column 0.
    sx0 -= px;
    px = 0;
  }
  if (py < 0) {
    sy0 -= py;
    py = 0;
  }
  // Cuts the far side in the same way: for the columns 2 to 4 above and a grid 2 wide, sx1 becomes
  // 2 - 0 + 2 - 1 = 3, which leaves two columns.
  if (sx1 - sx0 + px > m_width - 1) sx1 = m_width - px + sx0 - 1;
  if (sy1 - sy0 + py > m_height - 1) sy1 = m_height - py + sy0 - 1;
  if (sx1 < sx0 || sy1 < sy0) return;
  // Walking away from the destination corner reads every overlapping source cell first.
  const bool columnsDown = sx0 < px;
  const bool rowsDown = sy0 < py;
  for (int64_t i = 0; i <= sx1 - sx0; ++i) {
    // This matters when source is this grid. Moving columns 0 to 2 one to the right copies 2, then
    // 1, then 0; the other way round, column 1 would be overwritten before it was read.
    const int64_t sx = columnsDown ? sx1 - i : sx0 + i;
    for (int64_t j = 0; j <= sy1 - sy0; ++j) {
      const int64_t sy = rowsDown ? sy1 - j : sy0 + j;
      const int64_t dx = px + sx - sx0;
      const int64_t dy = py + sy - sy0;
      if (dx < 0 || dx >= m_width || dy < 0 || dy >= m_height) continue;
      if (sx < 0 || sx >= source->m_width || sy < 0 || sy >= source->m_height) continue;
      DsGrid_ApplyOp(Cell(static_cast<int32_t>(dx), static_cast<int32_t>(dy)), op,
                     *source->Cell(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
    }
  }
}

// Takes the cells through Arg_GetReal whatever their kind, whereas GetMean and the two disk
// versions count just the VALUE_REAL cells. An empty region sums to 0.
void CDS_Grid::GetSum(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0.0;
  ForRegion(RegionOf(x1, y1, x2, y2), [&](int32_t, int32_t, ScriptValue* cell) {
    sum += Arg_GetReal(cell, 0);
    return true;
  });
  DsValue_SetReal(out, sum);
}

void CDS_Grid::GetMean(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0.0;
  int64_t counted = 0;
  ForRegion(RegionOf(x1, y1, x2, y2), [&](int32_t, int32_t, ScriptValue* cell) {
    if (cell->kind == VALUE_REAL) {
      sum += cell->real;
      ++counted;
    }
    return true;
  });
  // Divides by the number of real cells and not by the size of the region: 2, "a" and 4 give 3.
  // With no real cell the mean is 0, which also avoids dividing by zero.
  DsValue_SetReal(out, counted > 0 ? sum / static_cast<double>(counted) : 0.0);
}

void CDS_Grid::GetDiskSum(ScriptValue* out, double xc, double yc, double r) const {
  double sum = 0.0;
  ForDisk(DiskOf(xc, yc, r), [&](int32_t, int32_t, ScriptValue* cell) {
    if (cell->kind == VALUE_REAL) sum += cell->real;
    return true;
  });
  DsValue_SetReal(out, sum);
}

void CDS_Grid::GetDiskMean(ScriptValue* out, double xc, double yc, double r) const {
  double sum = 0.0;
  int64_t counted = 0;
  ForDisk(DiskOf(xc, yc, r), [&](int32_t, int32_t, ScriptValue* cell) {
    if (cell->kind == VALUE_REAL) {
      sum += cell->real;
      ++counted;
    }
    return true;
  });
  DsValue_SetReal(out, counted > 0 ? sum / static_cast<double>(counted) : 0.0);
}

// Shared by the four minimum and maximum functions: forCells supplies the walk over a region or
// disk, and sign chooses the maximum (1) or minimum (-1). The first cell visited starts as best,
// and a tie keeps the earlier one.
template <typename ForCells>
void CDS_Grid::Extreme(ScriptValue* out, int sign, const char* warning, ForCells&& forCells) const {
  const ScriptValue* best = nullptr;
  bool mixed = false;
  forCells([&](int32_t, int32_t, ScriptValue* cell) {
    if (!best) {
      best = cell;
      return true;
    }
    const bool bestIsString = best->kind == VALUE_STRING;
    const bool cellIsString = cell->kind == VALUE_STRING;
    // With runtime checks on, a string against a number counts as mixed either way round. Without
    // them, it counts only when the best so far is not a string and the cell is one.
    if (g_DsRuntimeChecks ? bestIsString != cellIsString : (!bestIsString && cellIsString)) mixed = true;
    const int order = DS_Compare(*best, *cell);
    if (sign > 0 ? order < 0 : order > 0) best = cell;
    return true;
  });
  // With no cell visited, out keeps what the caller put there.
  if (!best) return;
  if (mixed && g_MessageConsole) g_MessageConsole->Output("%s", warning);
  DsCell_Store(out, *best);
}

void CDS_Grid::GetMax(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  const Region region = RegionOf(x1, y1, x2, y2);
  Extreme(out, 1, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n",
          [&](auto&& visit) { ForRegion(region, visit); });
}

void CDS_Grid::GetMin(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  const Region region = RegionOf(x1, y1, x2, y2);
  Extreme(out, -1, "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n",
          [&](auto&& visit) { ForRegion(region, visit); });
}

void CDS_Grid::GetDiskMax(ScriptValue* out, double xc, double yc, double r) const {
  const Disk disk = DiskOf(xc, yc, r);
  Extreme(out, 1, "Warning:: ds_grid_get_disk_max called on grid with mix of strings and numerical values\n",
          [&](auto&& visit) { ForDisk(disk, visit); });
}

void CDS_Grid::GetDiskMin(ScriptValue* out, double xc, double yc, double r) const {
  const Disk disk = DiskOf(xc, yc, r);
  Extreme(out, -1, "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n",
          [&](auto&& visit) { ForDisk(disk, visit); });
}

// Compares cells until the first match, whose false ends the walk. Existence answers 1 or 0, and a
// position answers -1 when nothing matches.
template <typename ForCells>
void CDS_Grid::Search(ScriptValue* out, int what, const ScriptValue& v, ForCells&& forCells) const {
  double result = what == kSearchExists ? 0.0 : -1.0;
  forCells([&](int32_t x, int32_t y, ScriptValue* cell) {
    if (DS_Compare(*cell, v) != 0) return true;
    // The walk goes by columns, so the match with the smallest x wins, then the smallest y. With
    // matches at (2, 0) and (1, 5), ValueX gives 1 and ValueY gives 5, both from the same cell.
    result = what == kSearchExists ? 1.0 : (what == kSearchX ? x : y);
    return false;
  });
  DsValue_SetReal(out, result);
}

void CDS_Grid::ValueExists(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const ScriptValue& v) const {
  const Region region = RegionOf(x1, y1, x2, y2);
  Search(out, kSearchExists, v, [&](auto&& visit) { ForRegion(region, visit); });
}

void CDS_Grid::ValueX(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& v) const {
  const Region region = RegionOf(x1, y1, x2, y2);
  Search(out, kSearchX, v, [&](auto&& visit) { ForRegion(region, visit); });
}

void CDS_Grid::ValueY(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& v) const {
  const Region region = RegionOf(x1, y1, x2, y2);
  Search(out, kSearchY, v, [&](auto&& visit) { ForRegion(region, visit); });
}

void CDS_Grid::ValueDiskExists(ScriptValue* out, double xc, double yc, double r, const ScriptValue& v) const {
  const Disk disk = DiskOf(xc, yc, r);
  Search(out, kSearchExists, v, [&](auto&& visit) { ForDisk(disk, visit); });
}

void CDS_Grid::ValueDiskX(ScriptValue* out, double xc, double yc, double r, const ScriptValue& v) const {
  const Disk disk = DiskOf(xc, yc, r);
  Search(out, kSearchX, v, [&](auto&& visit) { ForDisk(disk, visit); });
}

void CDS_Grid::ValueDiskY(ScriptValue* out, double xc, double yc, double r, const ScriptValue& v) const {
  const Disk disk = DiskOf(xc, yc, r);
  Search(out, kSearchY, v, [&](auto&& visit) { ForDisk(disk, visit); });
}

// Sorts a list of row numbers by the values in the column and moves whole rows afterwards.
// Multiplying by direction turns the order round when it is -1. A column outside the grid, or
// fewer than two rows, changes nothing.
void CDS_Grid::Sort(int32_t column, int direction) {
  if (column < 0 || column >= m_width || m_height < 2) return;
  std::vector<int32_t> rows(static_cast<size_t>(m_height));
  for (int32_t row = 0; row < m_height; ++row) rows[static_cast<size_t>(row)] = row;
  QuickSortRows(rows.data(), 0, m_height - 1,
                [&](int32_t a, int32_t b) { return DS_Compare(*Cell(column, a), *Cell(column, b)) * direction; });
  // Rows move as raw bytes through one copy of all the cells.
  const int64_t cells = static_cast<int64_t>(m_width) * m_height;
  std::vector<ScriptValue> old(static_cast<size_t>(cells));
  // Rows are read from this copy because the grid is overwritten as they are placed. Each row
  // number occurs once in rows, so each value ends up in one place and none needs freeing.
  std::memcpy(static_cast<void*>(old.data()), m_cells, static_cast<size_t>(cells) * sizeof(ScriptValue));
  for (int32_t row = 0; row < m_height; ++row) {
    // rows[row] names the former row that belongs here: values 30, 10, 20 sorted upwards give 1,
    // 2, 0.
    const int32_t from = rows[static_cast<size_t>(row)];
    if (from == row) continue;
    std::memcpy(static_cast<void*>(Cell(0, row)), &old[static_cast<size_t>(static_cast<int64_t>(from) * m_width)],
                static_cast<size_t>(m_width) * sizeof(ScriptValue));
    // Cell(0, from) is passed as the place the row came from; another row's bytes may be there by
    // now.
    DsCells_Rebase(Cell(0, row), m_width, Cell(0, from));
  }
}

void CDS_Grid::Shuffle() {
  // Eight swaps per cell, so a 3 x 2 grid gets 48. A grid without cells gets no rounds, and
  // Random_Int is not asked for a number out of 0.
  const int64_t rounds = static_cast<int64_t>(m_width) * m_height * 8;
  for (int64_t round = 0; round < rounds; ++round) {
    const auto x1 = static_cast<int32_t>(Random_Int(m_width));
    const auto x2 = static_cast<int32_t>(Random_Int(m_width));
    const auto y1 = static_cast<int32_t>(Random_Int(m_height));
    const auto y2 = static_cast<int32_t>(Random_Int(m_height));
    if (x1 != x2 || y1 != y2) DsCells_Swap(Cell(x1, y1), Cell(x2, y2));
  }
}

// Writes tag, width, height and then the cells column by column, although they are stored by row.
// ReadFromString reads in the same order, so the two must change together.
std::string CDS_Grid::WriteToString() const {
  CByteStream stream(0);
  stream.WriteInt(DS_TAG_GRID);
  stream.WriteInt(m_width);
  stream.WriteInt(m_height);
  for (int32_t x = 0; x < m_width; ++x) {
    for (int32_t y = 0; y < m_height; ++y) WriteValue(&stream, Cell(x, y));
  }
  return DsText_ToHex(stream);
}

namespace {
// Every cell of a grid text takes at least its four-byte kind word.
constexpr int64_t kMinCellTextBytes = 4;

// A grid text's sides are checked one by one as well as together: with nothing across it, a
// side makes no cells, yet every later walk over the grid's columns or rows would take that
// long. So each side, like the cell count, must fit both the text and the cell storage.
bool SizeFitsText(int32_t width, int32_t height, int64_t bytesLeft) {
  // With 40 bytes left at most 10 cells can follow, so 5 x 2 passes, while 20 x 0 is refused for
  // its width alone.
  const int64_t fits = std::min(bytesLeft / kMinCellTextBytes, kDsMaxCells);
  return width >= 0 && height >= 0 && width <= fits && height <= fits && static_cast<int64_t>(width) * height <= fits;
}
}  // namespace

// A text with a foreign tag is refused before the grid is touched. Failures after that point leave
// the grid empty, so the old content is lost.
bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
  DsTextReader reader(text);
  const int32_t tag = reader.ReadTag();
  if (tag != DS_TAG_GRID && tag != DS_TAG_GRID_OLD) return false;
  // The reading mode depends on the tag found in the text as well as on the caller's legacy flag.
  const DsReadMode mode = DsText_ModeFor(legacy, tag == DS_TAG_GRID_OLD);
  const int32_t width = reader.ReadInt();
  const int32_t height = reader.ReadInt();
  // Tested before Reset, so a short text that claims huge sides does not lead to a huge
  // allocation.
  if (reader.Bad() || !SizeFitsText(width, height, reader.BytesLeft())) {
    DS_LogRefusedText(DS_TYPE_GRID, "size does not fit the text");
    Free();
    return false;
  }
  Reset(width, height);
  for (int32_t x = 0; x < m_width; ++x) {
    for (int32_t y = 0; y < m_height; ++y) reader.ReadValue(Cell(x, y), mode);
  }
  // Checked once after the loop. A text that ran out part way would leave a half-filled grid, so
  // everything read so far is dropped.
  if (reader.Bad()) {
    DS_LogRefusedText(DS_TYPE_GRID, "text ends before its cells");
    Free();
    return false;
  }
  return true;
}

// Passes every cell to ScriptValue_Mark in storage order, since the position in the grid does not
// matter for marking.
void CDS_Grid::CollectRefs(uint8_t* marks, int length) const {
  const int64_t cells = static_cast<int64_t>(m_width) * m_height;
  for (int64_t i = 0; i < cells; ++i) ScriptValue_Mark(&m_cells[i], marks, length);
}
