#include "Files/Room/RoomTileCull.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Runs shorter than this are walked whole: a walk of a few tiles costs less than a look-up.
constexpr int32_t kGridFrom = 64;
// Tiles larger than this (room units) are kept apart and tested at every draw: one huge tile
// must not make every bucket huge.
constexpr double kLargestBucketedTile = 1024.0;
// The smallest bucket side (room units): smaller tiles share buckets.
constexpr double kSmallestCell = 64.0;

struct Bounds {
  double left, top, right, bottom;
};

// The tile's bounds as the draw tests them (a negative scale turns the tile about its corner).
Bounds BoundsOf(const RoomTile& tile) {
  const float x2 = tile.x + static_cast<float>(tile.width) * tile.xscale;
  const float y2 = tile.y + static_cast<float>(tile.height) * tile.yscale;
  return {std::min(tile.x, x2), std::min(tile.y, y2), std::max(tile.x, x2), std::max(tile.y, y2)};
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int32_t ClampCell(double at, int32_t cells) {
  if (!(at > 0.0)) return 0;
  if (at >= static_cast<double>(cells - 1)) return cells - 1;
  return static_cast<int32_t>(at);
}

}  // namespace

void CRoomTileCull::Build(const RoomTile* tiles, int32_t count) {
  m_count = count;
  m_runs.clear();
  m_grids.clear();
  for (int32_t i = 0; i < count;) {
    Run run;
    run.begin = i;
    run.depth = tiles[i].depth;
    run.firstVisible = -1;
    int32_t visible = 0;
    while (i < count && SameBits(tiles[i].depth, run.depth)) {
      if (tiles[i].visible && visible++ == 0) run.firstVisible = i;
      ++i;
    }
    run.end = i;
    if (run.firstVisible < 0) run.firstVisible = run.end;
    run.anyVisible = visible > 0;
    if (visible >= kGridFrom) {
      Grid grid;
      std::vector<int32_t> bucketed;
      double minLeft = INFINITY, minTop = INFINITY, maxLeft = -INFINITY, maxTop = -INFINITY, extent = 0.0;
      for (int32_t t = run.begin; t < run.end; ++t) {
        if (!tiles[t].visible) continue;
        const Bounds b = BoundsOf(tiles[t]);
        const double width = b.right - b.left, height = b.bottom - b.top;
        if (!std::isfinite(width) || !std::isfinite(height) || width > kLargestBucketedTile ||
            height > kLargestBucketedTile) {
          grid.always.push_back(t);
          continue;
        }
        bucketed.push_back(t);
        minLeft = std::min(minLeft, b.left);
        minTop = std::min(minTop, b.top);
        maxLeft = std::max(maxLeft, b.left);
        maxTop = std::max(maxTop, b.top);
        extent = std::max({extent, width, height});
      }
      grid.originX = bucketed.empty() ? 0.0 : minLeft;
      grid.originY = bucketed.empty() ? 0.0 : minTop;
      grid.cell = std::max(kSmallestCell, extent);
      const auto span = [&](double low, double high) {
        return bucketed.empty() ? 1.0 : std::floor((high - low) / grid.cell) + 1.0;
      };
      // A sparse run (tiles far apart) gets larger buckets, so their count stays near the tiles'.
      while (span(minLeft, maxLeft) * span(minTop, maxTop) > 4.0 * static_cast<double>(bucketed.size()) + 1024.0)
        grid.cell *= 2.0;
      grid.columns = static_cast<int32_t>(span(minLeft, maxLeft));
      grid.rows = static_cast<int32_t>(span(minTop, maxTop));
      const auto cellOf = [&](int32_t t) {
        const Bounds b = BoundsOf(tiles[t]);
        const int32_t column = ClampCell((b.left - grid.originX) / grid.cell, grid.columns);
        const int32_t row = ClampCell((b.top - grid.originY) / grid.cell, grid.rows);
        return static_cast<size_t>(row) * static_cast<size_t>(grid.columns) + static_cast<size_t>(column);
      };
      // A counting sort keeps each bucket in the array's order.
      grid.cellStart.assign(static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows) + 1, 0);
      for (const int32_t t : bucketed) ++grid.cellStart[cellOf(t) + 1];
      for (size_t c = 1; c < grid.cellStart.size(); ++c) grid.cellStart[c] += grid.cellStart[c - 1];
      grid.indices.resize(bucketed.size());
      std::vector<int32_t> next(grid.cellStart.begin(), grid.cellStart.end() - 1);
      for (const int32_t t : bucketed) grid.indices[static_cast<size_t>(next[cellOf(t)]++)] = t;
      run.grid = static_cast<int32_t>(m_grids.size());
      m_grids.push_back(std::move(grid));
    }
    m_runs.push_back(run);
  }
}

void CRoomTileCull::Candidates(const RoomTile* tiles, const Run& run, double left, double top, double right,
                               double bottom, std::vector<int32_t>* out) const {
  out->clear();
  if (run.grid < 0) {
    for (int32_t t = run.begin; t < run.end; ++t) {
      if (tiles[t].visible) out->push_back(t);
    }
    return;
  }
  const Grid& grid = m_grids[static_cast<size_t>(run.grid)];
  out->insert(out->end(), grid.always.begin(), grid.always.end());
  // A tile meeting the rectangle starts at most a cell before it; one more cell each way covers
  // the rounding of the divisions.
  const double firstColumn = std::floor((left - grid.originX) / grid.cell) - 2.0;
  const double lastColumn = std::floor((right - grid.originX) / grid.cell) + 1.0;
  const double firstRow = std::floor((top - grid.originY) / grid.cell) - 2.0;
  const double lastRow = std::floor((bottom - grid.originY) / grid.cell) + 1.0;
  if (!(lastColumn >= 0.0 && firstColumn < grid.columns && lastRow >= 0.0 && firstRow < grid.rows)) {
    std::sort(out->begin(), out->end());
    return;
  }
  const int32_t c0 = ClampCell(firstColumn, grid.columns), c1 = ClampCell(lastColumn, grid.columns);
  const int32_t r0 = ClampCell(firstRow, grid.rows), r1 = ClampCell(lastRow, grid.rows);
  for (int32_t row = r0; row <= r1; ++row) {
    const size_t base = static_cast<size_t>(row) * static_cast<size_t>(grid.columns);
    const auto from = grid.indices.begin() + grid.cellStart[base + static_cast<size_t>(c0)];
    const auto to = grid.indices.begin() + grid.cellStart[base + static_cast<size_t>(c1) + 1];
    out->insert(out->end(), from, to);
  }
  std::sort(out->begin(), out->end());
}
