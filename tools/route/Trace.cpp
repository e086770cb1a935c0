/*
 * Turns environment variables into trace and random-number settings, measures how far the
 * generator has moved since its seed, and draws the board as text. Each setting is read on its
 * first call and kept in a function static, so changing the environment later has no effect. CTry
 * stores a draw count through DrawnBeforeRoom as it enters the room and reads it back for its
 * note.
 */
#include "route/Trace.h"

#include <cstdlib>
#include <string>

#include "Files/Code/Random.h"

namespace route {

long& DrawnBeforeRoom() {
  static long drawn = 0;
  return drawn;
}

std::FILE* Trace() {
  static std::FILE* trace =
      std::getenv("GAME_ROUTE_TRACE") ? std::fopen(std::getenv("GAME_ROUTE_TRACE"), "a") : nullptr;
  return trace;
}

int TraceEvery() {
  // Text that atoi can't read gives 0, which the floor raises to 1, so CTry's `frame %
  // TraceEvery()` never divides by zero.
  static const int every =
      std::max(1, std::atoi(std::getenv("GAME_ROUTE_TRACE_EVERY") ? std::getenv("GAME_ROUTE_TRACE_EVERY") : "20"));
  return every;
}

int Shake() {
  static const int shake =
      std::max(0, std::atoi(std::getenv("GAME_ROUTE_SHAKE") ? std::getenv("GAME_ROUTE_SHAKE") : "0"));
  return shake;
}

bool CountDraws() {
  // Only the variable's presence counts: even GAME_ROUTE_DRAWS=0 turns this on.
  static const bool count = std::getenv("GAME_ROUTE_DRAWS") != nullptr;
  return count;
}

long DrawsSinceSeed(long most) {
  uint32_t words[kRandomStateWords];
  // The state must be copied before reseeding overwrites it. On a match the generator has returned
  // to this state, so counting leaves the game's later draws unchanged.
  for (int i = 0; i < kRandomStateWords; ++i) words[i] = Random_GetStateWord(i);
  const int index = Random_GetIndex();
  Random_SetSeed(Random_GetSeed());
  for (long n = 0; n <= most; ++n) {
    bool same = Random_GetIndex() == index;
    for (int i = 0; same && i < kRandomStateWords; ++i) same = Random_GetStateWord(i) == words[i];
    if (same) return n;
    Random_Next();
  }
  return -1;
}

void TraceMap(std::FILE* trace, const Board& board, int heroineTile) {
  if (board.tiles.empty()) return;
  double left = 1e9, top = 1e9;
  for (const auto& [id, t] : board.tiles) {
    left = std::min(left, t.x);
    top = std::min(top, t.y);
  }
  std::map<std::pair<int, int>, char> cells;
  const auto cellOf = [&](const Tile& t) {
    // Row comes first, so the map sorts top to bottom: with top at 32, a square at y 64 lands in
    // row 2.
    return std::make_pair(static_cast<int>(std::lround((t.y - top) / 16)),
                          static_cast<int>(std::lround((t.x - left) / 16)));
  };
  const auto mark = [&](double tile, char c) {
    if (const Tile* t = board.At(static_cast<int>(tile))) cells[cellOf(*t)] = c;
  };
  for (const auto& [id, t] : board.tiles) {
    // The first match wins, so an unbloomed square that a monster holds shows m, not u.
    cells[cellOf(t)] = !t.walkable ? '#' : board.monsterSquares.count(id) ? 'm' : t.bloomable && !t.bloomed ? 'u' : '.';
  }
  if (CInstance* exit = GameRun_First(res::obj_exitSquare)) mark(IdOf(exit), 'X');
  for (CInstance* cat : GameRun_Instances(res::obj_mapCat)) mark(Real(cat, kSlot_currentTile), 'C');
  for (CInstance* fruit : GameRun_Instances(res::obj_mapBerry)) mark(Real(fruit, kSlot_currentTile), 'F');
  constexpr std::pair<int, char> kLetters[] = {{res::obj_mapAlien, 'c'},   {res::obj_mapBat, 'b'},
                                               {res::obj_mapMarcher, 'o'}, {res::obj_mapJumper, 'j'},
                                               {res::obj_mapMuncher, 's'}, {res::obj_mapBlockHead, 'r'}};
  for (const auto& [object, letter] : kLetters) {
    for (CInstance* monster : GameRun_Instances(object)) {
      if (GameRun_BuiltinReal(monster, "object_index") == object) mark(Real(monster, kSlot_currentTile), letter);
    }
  }
  // Later marks overwrite earlier ones, so she goes last to stay visible on a shared square.
  mark(heroineTile, '@');
  int rows = 0, columns = 0;
  for (const auto& [cell, c] : cells) {
    rows = std::max(rows, cell.first + 1);
    columns = std::max(columns, cell.second + 1);
  }
  for (int r = 0; r < rows; ++r) {
    std::string line(static_cast<size_t>(columns), ' ');
    for (int c = 0; c < columns; ++c) {
      if (const auto found = cells.find({r, c}); found != cells.end()) line[static_cast<size_t>(c)] = found->second;
    }
    std::fprintf(trace, "  |%s| %d\n", line.c_str(), r);
  }
}

}  // namespace route
