#pragma once
// The pieces of the room file reader that the record lines and the board grids share: the line
// being read, its words, number and key=value parsing, and the error that names file and line.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/GameData/RoomDescription.h"

namespace GameData::RoomReader {

// One line of a room file, split into words; a quoted text is one word, kept byte for byte
// (quotes removed), from the first double quote to the last one of the line.
struct Line {
  int32_t number = 0;
  std::string text;
  std::vector<std::string> words;
  std::vector<bool> quoted;  // per word: it was a quoted text
};

// A markdown table of the board or its code grid: the header's column numbers, then per row its
// row number and its cells (trimmed).
struct Table {
  std::vector<int32_t> columns;
  struct Row {
    int32_t number = 0;
    int32_t line = 0;
    std::vector<std::string> cells;
  };
  std::vector<Row> rows;
};

// Reading state of one file: where it is, the board letters and suffixes in force, and the board
// block whose code grid comes next.
struct FileState {
  std::filesystem::path file;
  std::map<char, std::string> letters;   // board letter -> object name
  std::map<char, std::string> suffixes;  // suffix letter -> variable it sets
  std::string suffixOrder;               // the suffix letters in the order a cell must give them
  int32_t boardX0 = 0, boardY0 = 0;
  bool boardOpen = false;          // a board was read and its code grid not yet
  Table board;                     // the open board's table
  std::vector<size_t> boardTiles;  // instance indices of the open board, in cell order
  // Instance indices of the last board's tiles by (column, row), for "tileid" lines.
  std::map<std::pair<int32_t, int32_t>, std::vector<size_t>> boardCells;
};

[[noreturn]] void Fail(const FileState& state, int32_t line, const std::string& message);

Line SplitLine(int32_t number, const std::string& text);

// Whole numbers and reals of a word; the word must be all number.
int32_t ParseInt(const FileState& state, const Line& line, std::string_view word);
double ParseReal(const FileState& state, const Line& line, std::string_view word);
uint32_t ParseHex(const FileState& state, const Line& line, std::string_view word);
// "a,b[,c,...]" into exactly count whole numbers.
std::vector<int32_t> ParseInts(const FileState& state, const Line& line, std::string_view word, size_t count);

// The words after the first `skip` as key=value pairs; a key given twice is an error.
std::map<std::string, std::string> ParseKeys(const FileState& state, const Line& line, size_t skip);

// The variables a creation code may set.
bool IsKnownVariable(std::string_view name);

// Reads table lines from lines[next] up to the closing "end" line, leaving next after it.
Table ReadTable(const FileState& state, const std::vector<Line>& lines, size_t& next);

// Board and code grid: the tiles of a board block and then their creation code ids.
void ReadBoard(FileState& state, RoomDescription& room, const std::vector<Line>& lines, size_t& next);
void ReadCodes(FileState& state, RoomDescription& room, const std::vector<Line>& lines, size_t& next);
// "tileid <column> <row> <id>": the instance id of the one tile in that cell of the last board.
void ReadTileId(const FileState& state, RoomDescription& room, const Line& line);

}  // namespace GameData::RoomReader
