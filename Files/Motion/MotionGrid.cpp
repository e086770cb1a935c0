/*
 * Cuts room rectangles into cells and finds routes through the free ones. MPGrid_Create puts each
 * grid in a slot of one table, and the slot number is the index scripts use. FindPath turns both
 * points into cells, lets Flood number the cells outward from the start, has WriteRoute walk those
 * numbers back from the goal, and then wipes them with ForgetDistances. The numbers live in the
 * same cells as the free and blocked marks, so these steps must keep their order. All grids share
 * one search queue, so only one search can run at a time.
 */
#include "Files/Motion/MotionGrid.h"

#include <algorithm>
#include <memory>
#include <new>

#include "Files/Code/Instance.h"
#include "Files/Code/InstanceWorld.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Files/Support/DataStructuresGrid.h"
#include "Files/Support/DataStructuresHandles.h"

namespace {

constexpr float kRouteSpeed = 100.0f;
constexpr uint32_t kDrawBlocked = 255;  // red
constexpr uint32_t kDrawFree = 0x8000;  // green
// Must be a power of two, because Mask() turns the capacity into a bit mask and Grow only doubles
// it.
constexpr size_t kFirstQueueCapacity = 4096;
// The most cells a grid may have: 256 MiB of cells, far beyond any room's needs, so that a script's
// mistaken size is refused rather than filling the machine's memory.
constexpr int64_t kMaxGridCells = int64_t{1} << 26;
constexpr int32_t kSelfSelector = -1;
constexpr int32_t kOtherSelector = -2;

// The search's work queue: a ring of cell numbers whose capacity is a power of two, doubled
// (keeping the waiting entries in order) when a push finds it full, so a search allocates
// nothing once the ring is large enough.
class SearchQueue {
 public:
  // Equal ends mean an empty queue; the ring keeps its memory for the next search.
  void Clear() { m_head = m_tail = 0; }
  void Push(int32_t cell) {
    // One slot always stays unused, since a completely filled ring would look empty: a ring of
    // 4096 holds 4095 cells. The test for a ring without memory comes first because Mask() means
    // nothing for size 0.
    if (m_ring.empty() || ((m_tail + 1) & Mask()) == m_head) Grow();
    m_ring[m_tail] = cell;
    m_tail = (m_tail + 1) & Mask();
  }
  bool Pop(int32_t* cell) {
    if (m_head == m_tail) return false;
    *cell = m_ring[m_head];
    m_head = (m_head + 1) & Mask();
    return true;
  }
  // Swapping with a temporary vector gives the memory back, which clear() would not do.
  void Release() {
    std::vector<int32_t>().swap(m_ring);
    Clear();
  }

 private:
  size_t Mask() const { return m_ring.size() - 1; }
  void Grow() {
    const size_t capacity = m_ring.empty() ? kFirstQueueCapacity : m_ring.size() * 2;
    std::vector<int32_t> ring(capacity);
    size_t count = 0;
    // Pop still reads the old ring here, so the waiting cells come out oldest first and land at
    // the front of the new one. The swap has to wait until the old ring is drained.
    for (int32_t cell = 0; Pop(&cell);) ring[count++] = cell;
    m_ring.swap(ring);
    m_head = 0;
    m_tail = count;
  }
  std::vector<int32_t> m_ring;
  size_t m_head = 0;
  size_t m_tail = 0;
};

// A destroyed grid leaves a null in its slot, so the indices of the others stay valid.
struct MotionGridState {
  std::vector<std::unique_ptr<CGrid>> grids;
  SearchQueue queue;
};
MotionGridState g_grids;

// Neighbour offsets: the four sides (left, right, up, down) in the flood's order.
struct Offset {
  int32_t dh;
  int32_t dv;
};
// The diagonals below refer to these entries by index, so reordering them breaks the corner test.
// The order also decides which of several equally short routes WriteRoute picks.
constexpr Offset kSides[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
// Diagonals in the flood's order, each with the indices in kSides of the two cells beside it.
struct Diagonal {
  Offset offset;
  int sideA;
  int sideB;
};
constexpr Diagonal kFloodDiagonals[] = {{{-1, 1}, 0, 3}, {{-1, -1}, 0, 2}, {{1, 1}, 1, 3}, {{1, -1}, 1, 2}};
// The trace back tries the diagonals in this order.
constexpr Diagonal kTraceDiagonals[] = {{{-1, 1}, 0, 3}, {{1, 1}, 1, 3}, {{-1, -1}, 0, 2}, {{1, -1}, 1, 2}};

bool FitsInt32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// Zero cells are allowed, zero cell sizes are not. The products are taken in 64 bits, so a huge
// size fails the test instead of wrapping round. The cell limit also keeps the cell numbers that
// Flood queues within 32 bits.
bool ValidSize(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight) {
  if (cellWidth <= 0 || cellHeight <= 0 || hcells < 0 || vcells < 0) return false;
  if (static_cast<int64_t>(hcells) * vcells > kMaxGridCells) return false;
  return FitsInt32(left + static_cast<int64_t>(hcells) * cellWidth) &&
         FitsInt32(top + static_cast<int64_t>(vcells) * cellHeight);
}

}  // namespace

CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
    : m_left(left),
      m_top(top),
      m_hcells(hcells),
      m_vcells(vcells),
      m_cellWidth(cellWidth),
      m_cellHeight(cellHeight),
      m_cells(static_cast<size_t>(hcells) * static_cast<size_t>(vcells), kGridCellFree) {}

void CGrid::ClearAll() { std::fill(m_cells.begin(), m_cells.end(), kGridCellFree); }

void CGrid::SetCell(int32_t h, int32_t v, int32_t value) {
  if (Inside(h, v)) At(h, v) = value;
}

int32_t CGrid::GetCell(int32_t h, int32_t v) const { return Inside(h, v) ? At(h, v) : kGridCellBlocked; }

// With origin 0 and 10 cells of 32, pixels 40 to 100 give cells 1 to 3. A span wholly outside
// comes out empty: 400 to 500 gives first 10 and last 9, and -100 to -40 gives first 0 and last
// -1.
CGrid::Range CGrid::Covered(int64_t a, int64_t b, int32_t origin, int32_t cellSize, int32_t cells) {
  // Divisions truncate toward zero, so an edge less than a cell before the grid still reaches
  // its first cell.
  const int64_t first = (std::min(a, b) - origin) / cellSize;
  const int64_t last = (std::max(a, b) - origin) / cellSize;
  // The two limits differ on purpose: first may reach cells and last may fall to -1, which is what
  // makes the callers' loops skip a span outside the grid, or a grid without cells.
  return {static_cast<int32_t>(std::clamp<int64_t>(first, 0, cells)),
          static_cast<int32_t>(std::clamp<int64_t>(last, -1, cells - 1))};
}

// The far edge counts as covered, so x from 0 to 32 over cells of 32 touches columns 0 and 1.
void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  const Range columns = Covered(x1, x2, m_left, m_cellWidth, m_hcells);
  const Range rows = Covered(y1, y2, m_top, m_cellHeight, m_vcells);
  for (int32_t h = columns.first; h <= columns.last; ++h) {
    for (int32_t v = rows.first; v <= rows.last; ++v) At(h, v) = value;
  }
}

// Only ever blocks cells. A moved instance leaves its old cells blocked until they are cleared.
void CGrid::AddInstance(CInstance* instance, bool precise) {
  const InstanceBox box = instance->GetBoundingBox();
  const Range columns = Covered(box.left, box.right, m_left, m_cellWidth, m_hcells);
  const Range rows = Covered(box.top, box.bottom, m_top, m_cellHeight, m_vcells);
  for (int32_t h = columns.first; h <= columns.last; ++h) {
    for (int32_t v = rows.first; v <= rows.last; ++v) {
      if (!precise) {
        At(h, v) = kGridCellBlocked;
        continue;
      }
      // A blocked cell cannot change any more, so the costlier shape test is skipped.
      if (At(h, v) == kGridCellBlocked) continue;
      const float x1 = static_cast<float>(m_left + static_cast<int64_t>(h) * m_cellWidth);
      const float y1 = static_cast<float>(m_top + static_cast<int64_t>(v) * m_cellHeight);
      // The far corner is the cell's own last pixel: a 32 pixel cell at 64 is tested from 64 to
      // 95, leaving pixel 96 to its neighbour.
      if (instance->HitTestRectangle(x1, y1, x1 + static_cast<float>(m_cellWidth - 1),
                                     y1 + static_cast<float>(m_cellHeight - 1), true)) {
        At(h, v) = kGridCellBlocked;
      }
    }
  }
}

// Negative distances are refused before the division, which would otherwise round a point just
// left of the grid into column 0. The far edges are outside: with 10 columns of 32 from 0, x 319
// is in column 9 and 320 in none. A grid without cells contains no point, so Flood never divides
// by zero rows.
bool CGrid::CellOf(int32_t x, int32_t y, int32_t* h, int32_t* v) const {
  const int64_t dx = static_cast<int64_t>(x) - m_left;
  const int64_t dy = static_cast<int64_t>(y) - m_top;
  if (dx < 0 || dy < 0 || dx >= static_cast<int64_t>(m_hcells) * m_cellWidth ||
      dy >= static_cast<int64_t>(m_vcells) * m_cellHeight) {
    return false;
  }
  *h = static_cast<int32_t>(dx / m_cellWidth);
  *v = static_cast<int32_t>(dy / m_cellHeight);
  return true;
}

// Breadth-first search; start and goal must be inside and not blocked, and no cell may hold an old
// distance. A cell is numbered when it is queued, so it enters the queue once. Reaching a goal
// three columns to the right along a free row leaves 4 in it.
bool CGrid::Flood(int32_t startH, int32_t startV, int32_t goalH, int32_t goalV, bool allowDiagonals) {
  SearchQueue& queue = g_grids.queue;
  // Counting starts at 1 because 0 means free and not yet reached.
  At(startH, startV) = 1;
  // Column and row are packed into one number: with 20 rows, cell (3, 5) becomes 65, and 65 / 20
  // and 65 % 20 give back 3 and 5.
  queue.Push(startH * m_vcells + startV);
  for (int32_t cell = 0; queue.Pop(&cell);) {
    const int32_t h = cell / m_vcells;
    const int32_t v = cell % m_vcells;
    if (h == goalH && v == goalV) return true;
    const int32_t distance = At(h, v) + 1;
    // All eight neighbours are judged before any is numbered, since numbering a side cell would
    // make it count as closed for the diagonals next to it. Open means unblocked and not yet
    // reached.
    bool open[4];
    for (int i = 0; i < 4; ++i) {
      const int32_t nh = h + kSides[i].dh;
      const int32_t nv = v + kSides[i].dv;
      open[i] = Inside(nh, nv) && At(nh, nv) == kGridCellFree;
    }
    bool openDiagonal[4];
    for (int i = 0; i < 4; ++i) {
      const Diagonal& d = kFloodDiagonals[i];
      const int32_t nh = h + d.offset.dh;
      const int32_t nv = v + d.offset.dv;
      // Only through two open side cells: a diagonal never squeezes past a blocked corner.
      openDiagonal[i] =
          allowDiagonals && open[d.sideA] && open[d.sideB] && Inside(nh, nv) && At(nh, nv) == kGridCellFree;
    }
    for (int i = 0; i < 4; ++i) {
      if (!open[i]) continue;
      At(h + kSides[i].dh, v + kSides[i].dv) = distance;
      queue.Push((h + kSides[i].dh) * m_vcells + v + kSides[i].dv);
    }
    for (int i = 0; i < 4; ++i) {
      if (!openDiagonal[i]) continue;
      const Offset& o = kFloodDiagonals[i].offset;
      At(h + o.dh, v + o.dv) = distance;
      queue.Push((h + o.dh) * m_vcells + v + o.dv);
    }
  }
  return false;
}

// Builds the path from goal to start, the direction in which the distances lead, and reverses it
// at the end. The two end points are the exact pixels asked for. When both lie in one cell the
// loop does not run and the path is just those two points.
void CGrid::WriteRoute(CPath* path, int32_t startX, int32_t startY, int32_t goalX, int32_t goalY, int32_t goalH,
                       int32_t goalV, bool allowDiagonals) const {
  path->Clear();
  path->SetKind(PATH_STRAIGHT);
  path->SetClosed(false);
  path->AddPoint(static_cast<float>(goalX), static_cast<float>(goalY), kRouteSpeed);
  const auto holds = [this](int32_t h, int32_t v, int32_t value) { return Inside(h, v) && At(h, v) == value; };
  int32_t h = goalH;
  int32_t v = goalV;
  while (At(h, v) > 1) {
    const int32_t previous = At(h, v) - 1;
    int32_t nh = h, nv = v;
    // Sides are tried before diagonals, so a straight move wins when both lead to the previous
    // distance.
    for (const Offset& o : kSides) {
      if (holds(h + o.dh, v + o.dv, previous)) {
        nh = h + o.dh;
        nv = v + o.dv;
        break;
      }
    }
    // An unchanged nh and nv means no step has been found, as every offset changes at least one of
    // them. The same test ends this loop at the first diagonal that fits.
    for (int i = 0; allowDiagonals && nh == h && nv == v && i < 4; ++i) {
      const Diagonal& d = kTraceDiagonals[i];
      // The way back takes a diagonal only where the flood could have: both side cells open.
      const bool sidesOpen = GetCell(h + kSides[d.sideA].dh, v + kSides[d.sideA].dv) != kGridCellBlocked &&
                             GetCell(h + kSides[d.sideB].dh, v + kSides[d.sideB].dv) != kGridCellBlocked;
      if (sidesOpen && holds(h + d.offset.dh, v + d.offset.dv, previous)) {
        nh = h + d.offset.dh;
        nv = v + d.offset.dv;
      }
    }
    // Without a neighbour to step to, the walk would repeat this cell for ever.
    if (nh == h && nv == v) break;
    h = nh;
    v = nv;
    // The start cell's centre is left out because the exact start point follows after the loop.
    if (At(h, v) == 1) break;
    // With left 100 and columns 32 wide, column 2 has its centre at 100 + 64 + 16 = 180.
    const int64_t cx = m_left + static_cast<int64_t>(h) * m_cellWidth + m_cellWidth / 2;
    const int64_t cy = m_top + static_cast<int64_t>(v) * m_cellHeight + m_cellHeight / 2;
    path->AddPoint(static_cast<float>(cx), static_cast<float>(cy), kRouteSpeed);
  }
  path->AddPoint(static_cast<float>(startX), static_cast<float>(startY), kRouteSpeed);
  path->Reverse();
}

// Distances are the only positive values, so blocked cells survive. The whole grid is walked,
// however short the search was.
void CGrid::ForgetDistances() {
  for (int32_t& cell : m_cells) {
    if (cell > 0) cell = kGridCellFree;
  }
}

bool CGrid::FindPath(CPath* path, int32_t startX, int32_t startY, int32_t goalX, int32_t goalY, bool allowDiagonals) {
  if (path == nullptr) return false;
  g_grids.queue.Clear();
  int32_t sh = 0, sv = 0, gh = 0, gv = 0;
  if (!CellOf(startX, startY, &sh, &sv) || At(sh, sv) == kGridCellBlocked || !CellOf(goalX, goalY, &gh, &gv) ||
      At(gh, gv) == kGridCellBlocked) {
    return false;
  }
  // Everything that can refuse the search has been checked before this point, so a refusal leaves
  // no distances behind. WriteRoute needs the distances, hence the wipe comes after it.
  const bool found = Flood(sh, sv, gh, gv, allowDiagonals);
  if (found) WriteRoute(path, startX, startY, goalX, goalY, gh, gv, allowDiagonals);
  ForgetDistances();
  // A search that reaches its goal usually stops with cells still waiting in the queue.
  g_grids.queue.Clear();
  return found;
}

void CGrid::Draw() const {
  for (int32_t h = 0; h < m_hcells; ++h) {
    for (int32_t v = 0; v < m_vcells; ++v) {
      const float x1 = static_cast<float>(m_left + static_cast<int64_t>(h) * m_cellWidth);
      const float y1 = static_cast<float>(m_top + static_cast<int64_t>(v) * m_cellHeight);
      const uint32_t colour = At(h, v) == kGridCellBlocked ? kDrawBlocked : kDrawFree;
      GR_Draw_RectangleColour(x1, y1, x1 + static_cast<float>(m_cellWidth), y1 + static_cast<float>(m_cellHeight),
                              colour, colour, colour, colour, false);
    }
  }
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight) {
  if (!ValidSize(left, top, hcells, vcells, cellWidth, cellHeight)) {
    Error_Report("Invalid grid size (mp_grid_create)", false);
    return -1;
  }
  std::unique_ptr<CGrid> grid;
  try {
    // The grid is built before a slot is chosen, so running out of memory leaves the table as it
    // was.
    grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellWidth, cellHeight);
  } catch (const std::bad_alloc&) {
    Error_Report("Not enough memory for the grid (mp_grid_create)", false);
    return -1;
  }
  auto& grids = g_grids.grids;
  // After destroying grid 1 of 0, 1 and 2, the next grid gets index 1 again, so an index kept from
  // before then names the new grid.
  const auto empty = std::find(grids.begin(), grids.end(), nullptr);
  if (empty != grids.end()) {
    *empty = std::move(grid);
    return static_cast<int32_t>(empty - grids.begin());
  }
  grids.push_back(std::move(grid));
  return static_cast<int32_t>(grids.size() - 1);
}

void MPGrid_Destroy(int32_t id) {
  if (MPGrid_Get(id) != nullptr) g_grids.grids[static_cast<size_t>(id)].reset();
}

// The pointer lasts until the grid is destroyed; a growing table moves only the slots, not the
// grids.
CGrid* MPGrid_Get(int32_t id) {
  if (id < 0 || static_cast<size_t>(id) >= g_grids.grids.size()) return nullptr;
  return g_grids.grids[static_cast<size_t>(id)].get();
}

int32_t MPGrid_Count() { return static_cast<int32_t>(g_grids.grids.size()); }

void MPGrid_AddInstances(CGrid* grid, CInstance* self, CInstance* other, int32_t selector, bool precise) {
  if (grid == nullptr) return;
  // Every kind of selector goes through this filter, so a null self or other and inactive
  // instances are skipped.
  const auto add = [grid, precise](CInstance* instance) {
    if (instance != nullptr && instance->IsActive()) grid->AddInstance(instance, precise);
  };
  if (selector == kSelfSelector) {
    add(self);
  } else if (selector == kOtherSelector) {
    add(other);
  } else if (selector == kFilterAll) {
    for (CInstance* i = g_RunRoom != nullptr ? g_RunRoom->m_active.first : nullptr; i != nullptr; i = i->m_roomNext) {
      add(i);
    }
  } else if (selector >= kFirstInstanceId) {
    add(Instance_FindById(selector));
  } else if (const CObjectResource* const object = selector >= 0 ? Object_Data(selector) : nullptr) {
    for (auto* node = object->m_instancesWithDescendants.Head(); node != nullptr; node = node->next) add(node->item);
  }
}

void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid) {
  const CGrid* const grid = MPGrid_Get(id);
  int32_t count = 0;
  CDS_Grid** const dsGrids = DS_GetGrids(&count);
  CDS_Grid* const target = dsGrid >= 0 && dsGrid < count && dsGrids != nullptr ? dsGrids[dsGrid] : nullptr;
  if (grid == nullptr || target == nullptr) {
    Error_Report("Invalid source or destination grid", false);
    return;
  }
  // Both sizes must match exactly before the first cell is written, so the target is never partly
  // filled.
  if (target->Width() != grid->HCells() || target->Height() != grid->VCells()) {
    Error_Report("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
    return;
  }
  for (int32_t h = 0; h < grid->HCells(); ++h) {
    for (int32_t v = 0; v < grid->VCells(); ++v) {
      ScriptValue cell;
      // The cell is zeroed before its number is set, so no other field goes in undefined. A free
      // cell arrives as 0 and a blocked one as -1.
      DsCell_Zero(&cell);
      cell.real = grid->GetCell(h, v);
      target->SetCell(h, v, cell);
    }
  }
}

// Unlike single destroys, this empties the table itself, so new indices start from 0 again.
void MotionGrid_FreeAll() {
  g_grids.grids.clear();
  g_grids.queue.Release();
}
