#pragma once
// Motion grids: rectangles of the room cut into equal cells, each free (0) or blocked (-1), kept
// in one table addressed by grid index, with a breadth-first search that writes the route between
// two points through free cells into a path. Bad grid indices and cells outside a grid are
// ignored. The search shares one work queue among all grids. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class CPath;

constexpr int32_t kGridCellFree = 0;
constexpr int32_t kGridCellBlocked = -1;

class CGrid {
 public:
  // All cells free; the sizes are the caller's checked ones (MPGrid_Create).
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);

  void ClearAll();
  // Cell (h, v) free or blocked; nothing outside the grid.
  void ClearCell(int32_t h, int32_t v) { SetCell(h, v, kGridCellFree); }
  void AddCell(int32_t h, int32_t v) { SetCell(h, v, kGridCellBlocked); }
  // The cell's value; blocked (-1) outside the grid.
  int32_t GetCell(int32_t h, int32_t v) const;
  // Every cell the room rectangle covers (corners in any order) free or blocked.
  void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { SetRectangle(x1, y1, x2, y2, kGridCellFree); }
  void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { SetRectangle(x1, y1, x2, y2, kGridCellBlocked); }
  // Blocks the cells the instance's box covers; with precise only those its shape meets.
  void AddInstance(CInstance* instance, bool precise);
  // The route from the start to the goal through free cells (diagonal moves never cut a blocked
  // corner) written into path: the start point, the centres of the cells between, the goal point,
  // straight and open. False, with the path untouched, when the start or goal lies outside the
  // grid or on a blocked cell or cannot be reached. Every cell reads as before afterwards.
  bool FindPath(CPath* path, int32_t startX, int32_t startY, int32_t goalX, int32_t goalY, bool allowDiagonals);
  // Every cell as a filled rectangle, blocked red and free green.
  void Draw() const;

  int32_t Left() const { return m_left; }
  int32_t Top() const { return m_top; }
  int32_t HCells() const { return m_hcells; }
  int32_t VCells() const { return m_vcells; }
  int32_t CellWidth() const { return m_cellWidth; }
  int32_t CellHeight() const { return m_cellHeight; }

 private:
  struct Range {
    int32_t first;
    int32_t last;
  };
  bool Inside(int32_t h, int32_t v) const { return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells; }
  int32_t& At(int32_t h, int32_t v) { return m_cells[static_cast<size_t>(h) * m_vcells + v]; }
  int32_t At(int32_t h, int32_t v) const { return m_cells[static_cast<size_t>(h) * m_vcells + v]; }
  void SetCell(int32_t h, int32_t v, int32_t value);
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  // Cells covered from a to b (room pixels) along one axis, limited to the grid; empty when
  // first > last.
  static Range Covered(int64_t a, int64_t b, int32_t origin, int32_t cellSize, int32_t cells);
  // The cell of a room point, false outside the grid's area.
  bool CellOf(int32_t x, int32_t y, int32_t* h, int32_t* v) const;
  bool Flood(int32_t startH, int32_t startV, int32_t goalH, int32_t goalV, bool allowDiagonals);
  void WriteRoute(CPath* path, int32_t startX, int32_t startY, int32_t goalX, int32_t goalY, int32_t goalH,
                  int32_t goalV, bool allowDiagonals) const;
  void ForgetDistances();

  int32_t m_left;
  int32_t m_top;
  int32_t m_hcells;
  int32_t m_vcells;
  int32_t m_cellWidth;
  int32_t m_cellHeight;
  std::vector<int32_t> m_cells;  // cell (h, v) at h * vcells + v
};

// mp_grid_create: a new grid in the lowest empty slot; its index. A cell size of 0 or less, a
// negative cell count, more than 2^26 cells, or an extent beyond 32-bit room coordinates reports
// a non-fatal error and gives -1, which every other grid operation treats as a bad index.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
// mp_grid_destroy: the slot becomes empty (nothing for a bad index).
void MPGrid_Destroy(int32_t id);
// The grid in slot id, null for an index outside the table or an empty slot.
CGrid* MPGrid_Get(int32_t id);
// Slots of the table, empty ones included.
int32_t MPGrid_Count();
// mp_grid_add_instances: -1 self, -2 other, -3 every active instance of the room, an instance id
// that instance when it is active, an object index its active instances and its descendants'.
void MPGrid_AddInstances(CGrid* grid, CInstance* self, CInstance* other, int32_t selector, bool precise);
// mp_grid_to_ds_grid: every cell as a real into the data-structure grid of that handle; reports
// "Invalid source or destination grid" or "Error, grid sizes do not match (mp_grid_to_ds_grid) "
// and copies nothing.
void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid);
// Every grid destroyed, the table and the search queue released (game end, shutdown).
void MotionGrid_FreeAll();
