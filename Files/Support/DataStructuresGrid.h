#pragma once
// CDS_Grid: the script grid, width x height values addressed by (x, y), rows stored one after
// the other (cell x + y x width). Besides single cells it works on rectangular regions and on
// disks (cells whose integer coordinates lie within a radius of a point): set, add, multiply,
// sums, means, extremes and searches, a region of one grid copied onto another, sorting rows by
// a column and shuffling. Region and disk loops run x outer, y inner, both ascending. Main
// thread only.
#include <cstdint>
#include <string>

#include "Files/Code/ScriptValue.h"
#include "Files/Support/DataStructuresHandles.h"

// The cell operations shared by single cells, regions, disks and grid regions.
enum DsGrid_CellOp : int32_t {
  DS_GRID_OP_NONE = 0,
  DS_GRID_OP_SET = 1,
  DS_GRID_OP_ADD = 2,
  DS_GRID_OP_MULTIPLY = 3,
  DS_GRID_OP_COUNT,
};
inline constexpr const char* kDsGridCellOpNames[DS_GRID_OP_COUNT] = {"none", "set", "add", "multiply"};
static_assert(sizeof(kDsGridCellOpNames) / sizeof(kDsGridCellOpNames[0]) == DS_GRID_OP_COUNT, "one name per op");

// Applies a cell operation: set stores the value; add joins two strings, stores the value when
// exactly one side is a string, else the cell becomes the real value + cell; multiply does
// nothing when either side is a string, else the cell becomes the real value x cell. Numbers are
// read with Arg_GetReal (a kind it refuses is a run-time error naming the running built-in).
void DsGrid_ApplyOp(ScriptValue* cell, DsGrid_CellOp op, const ScriptValue& value);

class CDS_Grid {
 public:
  CDS_Grid() = default;
  ~CDS_Grid() { Free(); }
  CDS_Grid(const CDS_Grid&) = delete;
  CDS_Grid& operator=(const CDS_Grid&) = delete;

  // No cells, then Reset.
  void Init(int32_t width, int32_t height);
  // Frees the old cells; the grid becomes width x height cells of the real 0 (no array when a
  // side is 0). A negative side is taken as 0, and a size the memory manager cannot give
  // leaves a 0 x 0 grid; both are logged.
  void Reset(int32_t width, int32_t height);
  // Reset(0, 0).
  void Free() { Reset(0, 0); }
  // New size keeping the cells that fit; new cells are the real 0.
  void Resize(int32_t width, int32_t height);
  // Becomes a copy of the source; copying a grid onto itself keeps it.
  void Copy(const CDS_Grid* source);
  // Every cell takes the value.
  void Clear(const ScriptValue& value);
  // Cell (x, y) takes the value by the store rule; the caller keeps inside the grid.
  void SetCell(int32_t x, int32_t y, const ScriptValue& value) { DsCell_Store(Cell(x, y), value); }
  // The cell operation on (x, y) when inside; otherwise the debug console gets "Grid %d, index
  // out of bounds writing [%d,%d] - size is [%d,%d]\n" with the handle.
  void CellOp(int32_t handle, DsGrid_CellOp op, int32_t x, int32_t y, const ScriptValue& value);
  void RegionOp(DsGrid_CellOp op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& value);
  void DiskOp(DsGrid_CellOp op, double xc, double yc, double r, const ScriptValue& value);
  // The source region onto this grid with its corner at (xpos, ypos); when the source is this
  // grid and the rectangles overlap, every source cell is read before it is overwritten.
  void GridRegionOp(DsGrid_CellOp op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    int32_t xpos, int32_t ypos);

  // The region sum reads every cell as a number; the mean and both disk figures count only
  // plain reals (kind word 0). Results are reals.
  void GetSum(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMean(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetDiskSum(ScriptValue* out, double xc, double yc, double r) const;
  void GetDiskMean(ScriptValue* out, double xc, double yc, double r) const;
  // A copy of the first greatest (smallest) cell; out untouched when no cell is visited. A mix
  // of strings and numbers prints one warning on the debug console.
  void GetMax(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMin(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetDiskMax(ScriptValue* out, double xc, double yc, double r) const;
  void GetDiskMin(ScriptValue* out, double xc, double yc, double r) const;
  // Real 1 or 0; the x or y of the first equal cell (x outer), or -1.
  void ValueExists(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& v) const;
  void ValueX(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& v) const;
  void ValueY(ScriptValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue& v) const;
  void ValueDiskExists(ScriptValue* out, double xc, double yc, double r, const ScriptValue& v) const;
  void ValueDiskX(ScriptValue* out, double xc, double yc, double r, const ScriptValue& v) const;
  void ValueDiskY(ScriptValue* out, double xc, double yc, double r, const ScriptValue& v) const;

  // Rows reordered by the column's cells (+1 ascending, -1 descending) with an unstable
  // quicksort that stays in bounds for any ordering; the order of equal rows is not defined.
  // Nothing for a column outside the grid.
  void Sort(int32_t column, int direction);
  // width x height x 8 exchanges of two cells drawn through Random_Int (x1, x2, y1, y2).
  void Shuffle();

  // Tag 602, width, height, then the cells column after column.
  std::string WriteToString() const;
  // Tags 601 and 602 (false and no change for others); a text whose size cannot fit it or that
  // ends early gives false and a 0 x 0 grid.
  bool ReadFromString(const char* text, bool legacy);
  void CollectRefs(uint8_t* marks, int length) const;

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
  ScriptValue* Cell(int32_t x, int32_t y) const { return &m_cells[x + static_cast<int64_t>(y) * m_width]; }
  ScriptValue* Cells() const { return m_cells; }

 private:
  struct Region {
    int32_t x0, x1, y0, y1;
  };
  struct Disk {
    int32_t x0, x1, y0, y1;
    double xc, yc, rr;
    bool Contains(int32_t x, int32_t y) const {
      const double dx = x - xc;
      const double dy = y - yc;
      return dx * dx + dy * dy <= rr;
    }
  };
  Region RegionOf(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  Disk DiskOf(double xc, double yc, double r) const;
  // Calls visit(x, y, cell) for each cell of the region / disk in visiting order until it
  // returns false.
  template <typename Visit>
  void ForRegion(const Region& region, Visit&& visit) const;
  template <typename Visit>
  void ForDisk(const Disk& disk, Visit&& visit) const;
  template <typename ForCells>
  void Extreme(ScriptValue* out, int sign, const char* warning, ForCells&& forCells) const;
  template <typename ForCells>
  void Search(ScriptValue* out, int what, const ScriptValue& v, ForCells&& forCells) const;

  ScriptValue* m_cells = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
};
