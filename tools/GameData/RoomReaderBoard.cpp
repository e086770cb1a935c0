// The board grids of a room file: the kind-and-elevation table, whose cells name a tile by its
// board letter with the elevation and suffix settings of its creation code, and the code grid
// that follows it cell for cell with each tile's creation code id.
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/GameData/RoomReaderParse.h"

namespace GameData::RoomReader {
namespace {

constexpr int32_t kCellSize = 16;  // room units between neighbouring board cells

// A room position from a board's origin and a cell number; one that leaves the 32-bit range of
// the room record is a fault of the file, not a wrapped position.
int32_t CellPosition(const FileState& state, int32_t line, int32_t origin, int32_t cell) {
  const int64_t position = int64_t{origin} + int64_t{kCellSize} * cell;
  if (position < INT32_MIN || position > INT32_MAX) Fail(state, line, "board cell lies outside the room's range");
  return static_cast<int32_t>(position);
}

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

std::vector<std::string> SplitCells(const std::string& text) {
  std::string body = Trim(text);
  if (!body.empty() && body.front() == '|') body.erase(0, 1);
  if (!body.empty() && body.back() == '|') body.pop_back();
  std::vector<std::string> cells;
  size_t start = 0;
  while (true) {
    const size_t bar = body.find('|', start);
    cells.push_back(Trim(body.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return cells;
}

// The parts of a cell that hold more than one tile, joined by "/"; an empty cell or a lone dot
// holds none.
std::vector<std::string> CellTiles(const std::string& cell) {
  if (cell.empty() || cell == ".") return {};
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t slash = cell.find('/', start);
    parts.push_back(cell.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

bool IsSeparator(const std::vector<std::string>& cells) {
  for (const std::string& cell : cells) {
    if (cell.empty() || cell.find_first_not_of("-: ") != std::string::npos) return false;
  }
  return true;
}

// Reads the digits (with an optional leading minus) at pos; returns false when there are none.
bool ReadNumber(const FileState& state, const Line& line, const std::string& text, size_t& pos, int32_t& value) {
  const size_t start = pos;
  if (pos < text.size() && text[pos] == '-') ++pos;
  const size_t digits = pos;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos == digits) {
    pos = start;
    return false;
  }
  value = ParseInt(state, line, std::string_view(text).substr(start, pos - start));
  return true;
}

InstanceDescription ParseTile(const FileState& state, const Line& line, const std::string& token) {
  const auto letter = state.letters.find(token[0]);
  if (letter == state.letters.end()) Fail(state, line.number, "unknown board letter in \"" + token + "\"");
  InstanceDescription tile;
  tile.object = letter->second;
  tile.sourceLine = line.number;
  size_t pos = 1;
  int32_t elevation = 0;
  if (ReadNumber(state, line, token, pos, elevation)) {
    tile.settings.push_back({"elevation", CreationSetting::Kind::Real, static_cast<double>(elevation), {}});
  }
  size_t lastSuffix = std::string::npos;  // place in the suffix line of the cell's last suffix
  while (pos < token.size()) {
    const auto suffix = state.suffixes.find(token[pos]);
    if (suffix == state.suffixes.end()) Fail(state, line.number, "unknown suffix in board cell \"" + token + "\"");
    // Suffixes stand in the order of the suffix line, each once: "L-5ug1" is a slip, not a cell.
    const size_t place = state.suffixOrder.find(token[pos]);
    if (lastSuffix != std::string::npos && place <= lastSuffix) {
      Fail(state, line.number, "suffixes out of order in board cell \"" + token + "\"");
    }
    lastSuffix = place;
    ++pos;
    int32_t value = 1;
    ReadNumber(state, line, token, pos, value);
    tile.settings.push_back({suffix->second, CreationSetting::Kind::Real, static_cast<double>(value), {}});
  }
  return tile;
}

void CheckSameShape(const FileState& state, const Table& board, const Table& codes, int32_t line) {
  if (codes.columns != board.columns || codes.rows.size() != board.rows.size()) {
    Fail(state, line, "code grid does not match the board's rows and columns");
  }
  for (size_t r = 0; r < codes.rows.size(); ++r) {
    if (codes.rows[r].number != board.rows[r].number) {
      Fail(state, codes.rows[r].line,
           "code grid row " + std::to_string(codes.rows[r].number) + " stands where the board has row " +
               std::to_string(board.rows[r].number));
    }
  }
}

// The code ids of one code grid cell: "-" a tile without code, a number its code.
std::vector<int32_t> CellCodes(const FileState& state, const Line& line, const std::string& cell) {
  std::vector<int32_t> codes;
  for (const std::string& part : CellTiles(cell)) {
    codes.push_back(part == "-" ? -1 : ParseInt(state, line, part));
  }
  return codes;
}

}  // namespace

Table ReadTable(const FileState& state, const std::vector<Line>& lines, size_t& next) {
  Table table;
  bool header = true;
  for (; next < lines.size(); ++next) {
    const Line& line = lines[next];
    if (!line.words.empty() && line.words[0] == "end") {
      ++next;
      if (header) Fail(state, line.number, "table without a header row");
      return table;
    }
    if (line.text.find('|') == std::string::npos) Fail(state, line.number, "table row expected");
    std::vector<std::string> cells = SplitCells(line.text);
    if (IsSeparator(cells)) continue;
    if (header) {
      for (size_t i = 1; i < cells.size(); ++i) table.columns.push_back(ParseInt(state, line, cells[i]));
      header = false;
      continue;
    }
    if (cells.size() != table.columns.size() + 1) {
      Fail(
          state, line.number,
          "row has " + std::to_string(cells.size() - 1) + " cells, the header " + std::to_string(table.columns.size()));
    }
    Table::Row row;
    row.number = ParseInt(state, line, cells[0]);
    row.line = line.number;
    row.cells.assign(cells.begin() + 1, cells.end());
    table.rows.push_back(std::move(row));
  }
  Fail(state, lines.empty() ? 0 : lines.back().number, "table not closed by \"end\"");
}

void ReadBoard(FileState& state, RoomDescription& room, const std::vector<Line>& lines, size_t& next) {
  if (state.boardOpen) Fail(state, lines[next - 1].number, "board without its code grid before it");
  const Table table = ReadTable(state, lines, next);
  state.boardTiles.clear();
  state.boardCells.clear();
  for (const Table::Row& row : table.rows) {
    const Line line{row.line, {}, {}, {}};
    for (size_t c = 0; c < row.cells.size(); ++c) {
      for (const std::string& token : CellTiles(row.cells[c])) {
        InstanceDescription tile = ParseTile(state, line, token);
        tile.x = CellPosition(state, row.line, state.boardX0, table.columns[c]);
        tile.y = CellPosition(state, row.line, state.boardY0, row.number);
        state.boardTiles.push_back(room.instances.size());
        state.boardCells[{table.columns[c], row.number}].push_back(room.instances.size());
        room.instances.push_back(std::move(tile));
      }
    }
  }
  state.board = table;
  state.boardOpen = true;
}

void ReadCodes(FileState& state, RoomDescription& room, const std::vector<Line>& lines, size_t& next) {
  const int32_t codesLine = lines[next - 1].number;
  if (!state.boardOpen) Fail(state, codesLine, "code grid without a board before it");
  const Table table = ReadTable(state, lines, next);
  CheckSameShape(state, state.board, table, codesLine);
  size_t tile = 0;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const Table::Row& row = table.rows[r];
    const Line line{row.line, {}, {}, {}};
    for (size_t c = 0; c < row.cells.size(); ++c) {
      const std::vector<int32_t> codes = CellCodes(state, line, row.cells[c]);
      if (codes.size() != CellTiles(state.board.rows[r].cells[c]).size()) {
        Fail(state, row.line, "code cell \"" + row.cells[c] + "\" does not match the board's tiles there");
      }
      for (const int32_t code : codes) room.instances[state.boardTiles[tile++]].codeId = code;
    }
  }
  state.boardOpen = false;
}

void ReadTileId(const FileState& state, RoomDescription& room, const Line& line) {
  if (line.words.size() != 4) Fail(state, line.number, "\"tileid\" takes a column, a row and an id");
  const int32_t column = ParseInt(state, line, line.words[1]);
  const int32_t row = ParseInt(state, line, line.words[2]);
  const auto cell = state.boardCells.find({column, row});
  if (cell == state.boardCells.end() || cell->second.size() != 1) {
    Fail(state, line.number, "the last board has not one tile in cell (" + line.words[1] + ", " + line.words[2] + ")");
  }
  InstanceDescription& tile = room.instances[cell->second.front()];
  if (tile.id >= 0)
    Fail(state, line.number, "the tile in cell (" + line.words[1] + ", " + line.words[2] + ") has an id");
  tile.id = ParseInt(state, line, line.words[3]);
}

}  // namespace GameData::RoomReader
