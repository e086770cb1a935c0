// Starting the level `grid` (room 33: 372 instances, 352 board tiles) against a plain C++ version
// of the same board work on the engine's tile API, in one run. The game's side is the whole
// entry: the instances made, their Create events and creation codes, and Room Start with the
// survey, the neighbours, the projection, the strata, fences and decorations (and the rest of
// the room's Room Start: the controller, the actors). The plain side works on one struct per
// board tile whose settings (position, height, the creation codes' values) were read from the
// game once: Create defaults and settings, the survey into a 16 x 16 table of index lists, four
// neighbours from the table, screen position, depth and tint, the same ground tiles added with
// CRoom::AddRuntimeTile (top face with its blend, foot, 16-pixel bands, fences), and the same
// random draws for the decorations. Counter "ratio": the game's median over the plain median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Graphics/Colour.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "bench/game/GameBench.h"
#include "tools/RunSupport/GameRun.h"

namespace {

using namespace gamebench;

constexpr int kTableSide = 16;
constexpr double kNone = -4;

// What the plain side reads from the game once: a board tile as its creation code left it.
struct TileInput {
  double x, y, elevation, forced;
  bool square, needRail, canBloom, flowerAllowed, shrubAllowed, walkable;
  int face, column, foot;
};

// A board tile of the plain side: the fields the game's Create gives every tile, then its own.
struct PlainTile {
  TileInput in;
  std::array<int, 4> neighbor{-1, -1, -1, -1};
  double isoX = 0, isoY = 0, depth = 0, depthBias = 8;
  uint32_t tint = 0xFFFFFF;
  std::vector<int32_t> tiles;
  bool bloomed = false, touched = false, hasFlower = false, hasShrub = false;
  int grassSprite = -1, flowerSprite = -1, shrubSprite = -1, sprite = -1;
  double grassFrame = 0, grassRate = 0, flowerFrame = 0, flowerRate = 0, shrubFrame = 0, shrubRate = 0;
  double shrubScale = 1, outDist = 0, outDir = 0;
  std::array<int, 4> grassSet{};
};

std::vector<TileInput> ReadBoard() {
  std::vector<TileInput> board;
  const std::vector<CInstance*> squares = GameRun_Instances(res::obj_mapSquare);
  for (CInstance* tile : GameRun_Instances(res::obj_baseTile)) {
    TileInput in{};
    in.square = std::find(squares.begin(), squares.end(), tile) != squares.end();
    in.x = GameRun_BuiltinReal(tile, "xstart");
    in.y = GameRun_BuiltinReal(tile, "ystart");
    in.elevation = GameRun_SlotReal(tile, kSlot_elevation);
    in.forced = GameRun_SlotReal(tile, kSlot_forcedTileIndex);
    in.needRail = GameRun_SlotReal(tile, kSlot_needRail) > 0.5;
    in.canBloom = GameRun_SlotReal(tile, kSlot_CanBloom) > 0.5;
    in.flowerAllowed = GameRun_SlotReal(tile, kSlot_flowerAllowed) > 0.5;
    in.shrubAllowed = GameRun_SlotReal(tile, kSlot_shrubAllowed) > 0.5;
    in.walkable = GameRun_SlotReal(tile, kSlot_Walkable) > 0.5;
    in.face = static_cast<int>(GameRun_SlotReal(tile, kSlot_BackgroundTile));
    in.column = static_cast<int>(GameRun_SlotReal(tile, kSlot_SupportCollumn));
    in.foot = static_cast<int>(GameRun_SlotReal(tile, kSlot_SupportBottom));
    board.push_back(in);
  }
  return board;
}

class CPlainBoard {
 public:
  explicit CPlainBoard(const std::vector<TileInput>& inputs) : m_inputs(inputs) {}

  // The whole start; returns the tiles added (for the caller to take away).
  size_t Start(CRoom* room) {
    m_room = room;
    m_added = 0;
    m_tiles.assign(m_inputs.size(), PlainTile{});
    for (size_t i = 0; i < m_inputs.size(); ++i) {
      m_tiles[i].in = m_inputs[i];
      m_tiles[i].grassSet = {res::spr_isoSquare1, res::spr_isoSquare1, res::spr_isoSquare2, res::spr_isoSquare3};
    }
    Survey();
    for (size_t i = 0; i < m_tiles.size(); ++i) StartTile(static_cast<int>(i));
    return m_added;
  }
  double Bloomable() const { return m_bloomable; }

 private:
  void Survey() {
    m_bloomable = 0;
    m_minX = m_minY = 10000;
    double maxX = 0, maxY = 0, maxRow = 0;
    for (const PlainTile& t : m_tiles) {
      m_bloomable += t.in.square && t.in.canBloom ? 1 : 0;
      maxRow = std::fmax(maxRow, t.in.x + t.in.y);
      m_minX = std::fmin(m_minX, t.in.x);
      maxX = std::fmax(maxX, t.in.x);
      m_minY = std::fmin(m_minY, t.in.y);
      maxY = std::fmax(maxY, t.in.y);
    }
    m_maxRow = maxRow + 64;
    m_ratioX = kTableSide / std::fmax(1, maxX - m_minX);
    m_ratioY = kTableSide / std::fmax(1, maxY - m_minY);
    for (std::vector<int>& cell : m_table) cell.clear();
    for (size_t i = 0; i < m_tiles.size(); ++i) {
      m_table[Cell(Column(m_tiles[i].in.x), Row(m_tiles[i].in.y))].push_back(static_cast<int>(i));
    }
  }
  static int Clamp(double v) { return static_cast<int>(std::fmin(std::fmax(v, 0), kTableSide - 1)); }
  int Column(double x) const { return Clamp(std::floor((x - m_minX) * m_ratioX)); }
  int Row(double y) const { return Clamp(std::floor((y - m_minY) * m_ratioY)); }
  static int Cell(int column, int row) { return row * kTableSide + column; }
  int Scan(int column, int row, double x, double y) const {
    for (const int i : m_table[Cell(column, row)]) {
      if (std::fabs(m_tiles[i].in.x - x) < 4 && std::fabs(m_tiles[i].in.y - y) < 4) return i;
    }
    return -1;
  }
  int Find(double x, double y) const {
    const int column = Column(x), row = Row(y);
    int found = Scan(column, row, x, y);
    for (int dc = -1; dc <= 0 && found < 0; ++dc) {
      for (int dr = -1; dr <= 0 && found < 0; ++dr) {
        if (dc || dr) found = Scan(Clamp(column + dc), Clamp(row + dr), x, y);
      }
    }
    return found;
  }
  void Add(PlainTile& t, int background, double left, double top, double w, double h, double x, double y, double depth,
           bool keep = true) {
    RoomTile tile;
    tile.background = background;
    tile.sourceLeft = static_cast<int32_t>(left);
    tile.sourceTop = static_cast<int32_t>(top);
    tile.width = static_cast<int32_t>(w);
    tile.height = static_cast<int32_t>(h);
    tile.x = static_cast<float>(x);
    tile.y = static_cast<float>(y);
    tile.depth = static_cast<float>(depth);
    const int32_t index = m_room->AddRuntimeTile(tile);
    ++m_added;
    if (keep) t.tiles.push_back(m_room->Tile(index)->id);
  }

  void StartTile(int i) {
    static constexpr double kDx[] = {-16, 0, 16, 0}, kDy[] = {0, -16, 0, 16};
    PlainTile& t = m_tiles[i];
    for (int d = 0; d < 4; ++d) t.neighbor[d] = Find(t.in.x + kDx[d], t.in.y + kDy[d]);
    const double e = t.in.elevation;
    t.isoX = m_originX + t.in.x / 16 * 32 - t.in.y / 16 * 32;
    t.isoY = m_originY + t.in.x / 16 * 16 + t.in.y / 16 * 16 - e * 4;
    t.depth = (m_maxRow - (t.in.x + t.in.y) + t.depthBias) * 512 + (128 - e) * 2;
    t.sprite = res::spr_mapSquare;
    const double p = std::fmod(std::fabs(e + 10), 10);
    t.tint = p < 5 ? Colour_Merge(0xFFFFFF, 0xFFDCE0, static_cast<float>(p / 5))
                   : Colour_Merge(0xFFDCE0, 0xFFFFFF, static_cast<float>((p - 5) / 5));
    Strata(t);
    if (t.in.flowerAllowed) {
      const double r = std::floor(Draw(4));
      t.in.y -= Draw(2);
      t.hasFlower = r < 3;
    }
    if (t.in.shrubAllowed && std::floor(Draw(4)) < 1) {
      const double s = Draw(10);
      t.shrubSprite = s < 3.3 ? res::spr_isoShrub2 : s < 6.6 ? res::spr_isoShrub3 : res::spr_isoShrub;
      const int behind = Find(t.in.x - 16, t.in.y - 16);
      t.shrubScale = behind >= 0 && m_tiles[behind].in.walkable && m_tiles[behind].in.elevation < e + 2
                         ? Draw(10) * 0.01 + 0.65
                         : 1;
      t.hasShrub = true;
    }
  }

  void Strata(PlainTile& t) {
    double tx = std::floor(Draw(2)), ty = std::floor(Draw(2));
    if (t.in.forced >= 0 && t.in.forced < 4) {
      tx = static_cast<int>(t.in.forced) % 2;
      ty = static_cast<int>(t.in.forced) / 2;
    }
    Add(t, t.in.face, tx * 66, ty * 36, 66, 36, t.isoX - 33, t.isoY - 18, t.depth + 2);
    RoomTile* const face = m_room->Tile(m_room->FindTileIndex(t.tiles.back()));
    face->blend = static_cast<int32_t>(t.tint);
    double k = 64 + 4 * t.in.elevation;
    const double foot = std::floor(Draw(4));
    double hidden = 64 + 4 * (t.in.elevation - 1);
    for (const int d : {2, 3}) {
      hidden = t.neighbor[d] < 0 ? 0 : std::fmin(hidden, 64 + 4 * m_tiles[t.neighbor[d]].in.elevation);
    }
    if (hidden < k) {
      if (hidden == 0) Add(t, t.in.foot, 2, 1 + 35 * foot, 64, 33, t.isoX - 32, t.isoY + k, t.depth + 3);
      const double height = Background_Exists(t.in.column) ? Background_Data(t.in.column)->height : 0;
      double offset = 0, row = 16;
      hidden = std::fmax(hidden - 16, 0);
      while (k > hidden) {
        const double band = std::fmin(std::fmin(16, k), height - row);
        if (band <= 0) break;
        k -= band;
        Add(t, t.in.column, 0, row, 64, band + 1, t.isoX - 32, t.isoY + offset, t.depth + 3);
        row += band;
        offset += band;
        if (row >= height) row = 0;
      }
    }
    bool rails[4] = {false, false, false, false};
    for (const int d : {2, 3}) {
      if (t.neighbor[d] >= 0) continue;
      const double px = t.in.x + (d == 2 ? 32 : 0), py = t.in.y + (d == 3 ? 32 : 0);
      if (Find(px, py) >= 0) {
        rails[d] = true;
      } else if (px != t.in.x) {
        rails[d] = Find(px, py + 16) >= 0 && Find(px - 16, py + 16) < 0;
      } else {
        rails[d] = Find(px + 16, py) >= 0 && Find(px + 16, py - 16) < 0;
      }
    }
    if (t.in.needRail) {
      for (int d = 0; d < 4; ++d) rails[d] = t.neighbor[d] < 0;
    }
    struct Fence {
      int side, background;
      double dx, dy, depth;
    };
    const Fence fences[] = {{0, res::bkg_fenceDR, -32, -29, 4},
                            {2, res::bkg_fenceDR, 0, -11, -8},
                            {1, res::bkg_fenceDL, 0, -29, 3},
                            {3, res::bkg_fenceDL, -32, -12, -8}};
    for (const Fence& f : fences) {
      if (rails[f.side]) Add(t, f.background, 0, 0, 29, 27, t.isoX + f.dx, t.isoY + f.dy, t.depth + f.depth, false);
    }
  }

  double Draw(double n) { return std::uniform_real_distribution<double>(0, n)(m_random); }

  const std::vector<TileInput>& m_inputs;
  std::vector<PlainTile> m_tiles;
  std::array<std::vector<int>, kTableSide * kTableSide> m_table;
  CRoom* m_room = nullptr;
  size_t m_added = 0;
  double m_bloomable = 0, m_minX = 0, m_minY = 0, m_maxRow = 0, m_ratioX = 1, m_ratioY = 1;
  double m_originX = 2048, m_originY = 0;
  std::mt19937 m_random{12345};
};

void BM_GridStartAgainstPlainBoard(benchmark::State& state) {
  LeaveRoom();
  EnterRoomNs(res::grid);
  const std::vector<TileInput> board = ReadBoard();
  const int gameTiles = g_RunRoom->TileCount();
  CPlainBoard plain(board);
  std::vector<double> game, plainTimes;
  size_t added = 0;
  for (auto _ : state) {
    LeaveRoom();
    const double g = EnterRoomNs(res::grid);
    // The plain side adds its tiles to the same room, after the game's, and takes them away.
    const int before = g_RunRoom->TileCount();
    const double p = CpuNs([&] { added = plain.Start(g_RunRoom); });
    while (g_RunRoom->TileCount() > before) g_RunRoom->DeleteRuntimeTile(g_RunRoom->TileCount() - 1);
    game.push_back(g);
    plainTimes.push_back(p);
    state.SetIterationTime(g * 1e-9);
  }
  state.counters["board_tiles"] = static_cast<double>(board.size());
  state.counters["ground_tiles_game"] = gameTiles;
  state.counters["ground_tiles_plain"] = static_cast<double>(added);
  state.counters["bloomable_plain"] = plain.Bloomable();
  state.counters["bloomable_game"] = GameRun_GlobalReal(kGlobal_mapSquaresTotal);
  ReportSpread(state, "game_ms", game, 1e-6);
  ReportSpread(state, "plain_ms", plainTimes, 1e-6);
  state.counters["ratio"] = Median(game) / Median(plainTimes);
}
BENCHMARK(BM_GridStartAgainstPlainBoard)->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
