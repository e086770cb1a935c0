#pragma once
// The running room's tiles grouped for drawing by view: runs of neighbouring tiles of one depth in
// the array's order (the order they are drawn in), and in a long run the tiles bucketed by the
// area their bounds start in, so that a view reaches its own tiles without testing every tile of
// the room. Built from the array as it stands; the room builds it again after any change.
#include <cstdint>
#include <vector>

#include "Files/Room/RoomTile.h"

class CRoomTileCull {
 public:
  struct Run {
    int32_t begin = 0;  // tiles [begin, end) of the array, every one of this depth (same bits)
    int32_t end = 0;
    int32_t firstVisible = 0;  // the first tile of the run marked visible (end when none)
    float depth = 0.0f;
    bool anyVisible = false;  // a tile of the run is marked visible
    int32_t grid = -1;        // its buckets, or -1 when the run is short and walked whole
  };

  void Build(const RoomTile* tiles, int32_t count);
  const std::vector<Run>& Runs() const { return m_runs; }
  int32_t TileCount() const { return m_count; }  // the tiles it was built from

  // The visible tiles of the run whose bounds may meet the rectangle (room units), ascending:
  // every tile whose bounds do is among them; the caller still tests each.
  void Candidates(const RoomTile* tiles, const Run& run, double left, double top, double right, double bottom,
                  std::vector<int32_t>* out) const;

 private:
  struct Grid {
    double originX = 0.0;
    double originY = 0.0;
    double cell = 0.0;  // no tile in the buckets is wider or taller than a cell
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<int32_t> cellStart;  // bucket c holds indices[cellStart[c] .. cellStart[c + 1])
    std::vector<int32_t> indices;    // ascending within a bucket
    std::vector<int32_t> always;     // tiles too large for a cell, or with bounds not finite
  };

  int32_t m_count = 0;
  std::vector<Run> m_runs;
  std::vector<Grid> m_grids;
};
