// A small reader of room files for the generator's own test rooms, until the reader of the
// game's room notation joins it. One statement a line ("#" starts a comment line):
//   room INDEX NAME WIDTH HEIGHT CODE      the room record and its creation code id
//   colour VALUE                           background colour (shown)
//   background SLOT NAME [visible] [stretch]
//   view SLOT WIDTH HEIGHT                 an enabled view and port at (0, 0)
//   instance OBJECT X Y [id=N] [code=N] [scale=S]
//   set VARIABLE real VALUE | set VARIABLE speed N | set VARIABLE text WORDS...
//                                          a setting of the last instance's creation code; the
//                                          words of a text run to the end of the line as written
//   tile BACKGROUND X Y LEFT TOP WIDTH HEIGHT DEPTH
#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "tools/GameData/RoomDescription.h"

namespace GameData {
namespace {

// Turns a folder of line-based room files into room descriptions ordered by index. ReadRoomFile
// wraps a line in CRoomLine, which splits it into words and converts them, and ReadStatement picks
// the action from the first word and writes straight into the room being built. Order matters
// within a file: a "set" line applies to the instance added last, so it must follow that instance.
// ReadRoomFolder then requires the indices to run from 0 without gap or repeat. Refused input
// throws DescriptionError with the file and a line number, so no partly read room is returned.
class CRoomLine {
 public:
  // The words are split from m_text, not from the parameter, which has been moved from by then.
  // The whole line is kept beside its words because Rest needs the original spacing, which the
  // split loses.
  CRoomLine(const std::filesystem::path& file, int32_t number, std::string text)
      : m_file(file), m_number(number), m_text(std::move(text)) {
    std::istringstream in(m_text);
    for (std::string word; in >> word;) m_words.push_back(word);
  }
  const std::vector<std::string>& Words() const { return m_words; }
  int32_t Number() const { return m_number; }
  [[noreturn]] void Fail(const std::string& message) const {
    throw DescriptionError(m_file.string() + ":" + std::to_string(m_number) + ": " + message);
  }
  // Index 0 is the statement's own name. Because a missing word throws here, the statement code
  // can ask for fixed positions without checking the word count first.
  const std::string& Word(size_t i) const {
    if (i >= m_words.size()) Fail("a word is missing");
    return m_words[i];
  }
  // The whole word must be consumed: "1.5x" parses as 1.5 but stops before the x and is refused.
  // An empty text is refused too. from_chars ignores the locale, so the decimal sign is a point on
  // every machine.
  double Real(const std::string& text) const {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) Fail("\"" + text + "\" is not a number");
    return value;
  }
  // Parses into 64 bits so that unsigned 32-bit values can be told from overflow, then keeps the
  // low 32 bits. Both -1 and 0xFFFFFFFF are therefore accepted and give -1, while 0x100000000 is
  // refused.
  int32_t Int(const std::string& text) const {
    int64_t value = 0;
    const bool hex = text.rfind("0x", 0) == 0;
    // from_chars does not take a "0x" prefix even in base 16, so it is stepped over here. A bare
    // "0x" leaves no digits and fails below.
    const char* first = text.data() + (hex ? 2 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value, hex ? 16 : 10);
    if (error != std::errc() || end != text.data() + text.size() || value < INT32_MIN || value > UINT32_MAX) {
      Fail("\"" + text + "\" is not a number");
    }
    return static_cast<int32_t>(value);
  }
  // The text after the first n words, exactly as written (one separating blank dropped).
  std::string Rest(size_t n) const {
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
      // Each pass skips the blanks before a word and then the word itself, leaving at on the blank
      // after it. If the nth word ends the line there is no such blank, and the text counts as
      // missing.
      at = m_text.find_first_not_of(" \t", at);
      at = m_text.find_first_of(" \t", at);
      if (at == std::string::npos) Fail("a text is missing");
    }
    // Only the one blank at position at is dropped. With n = 3, "set a text  b c" gives " b c":
    // the second blank before b belongs to the text.
    return m_text.substr(at + 1);
  }

 private:
  std::filesystem::path m_file;
  int32_t m_number;
  std::string m_text;
  std::vector<std::string> m_words;
};

void ReadInstance(const CRoomLine& line, RoomDescription& room) {
  InstanceDescription instance;
  instance.object = line.Word(1);
  instance.x = line.Int(line.Word(2));
  instance.y = line.Int(line.Word(3));
  // The optional fields may come in any order, and a field given twice keeps its last value.
  for (size_t i = 4; i < line.Words().size(); ++i) {
    const std::string& word = line.Words()[i];
    const size_t equals = word.find('=');
    // Without an equals sign the whole word becomes the key and the value is empty, so a bare "id"
    // is refused by Int as not a number.
    const std::string key = word.substr(0, equals), value = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (key == "id") {
      instance.id = line.Int(value);
    } else if (key == "code") {
      instance.codeId = line.Int(value);
    } else if (key == "scale") {
      instance.xscale = instance.yscale = static_cast<float>(line.Real(value));
    } else {
      line.Fail("unknown instance field \"" + word + "\"");
    }
  }
  instance.sourceLine = line.Number();
  room.instances.push_back(std::move(instance));
}

void ReadSetting(const CRoomLine& line, RoomDescription& room) {
  // The emptiness test must come first, as back() on an empty list is undefined. A code id below
  // zero means the instance has no creation code to hold settings.
  if (room.instances.empty() || room.instances.back().codeId < 0) line.Fail("a setting needs an instance with a code");
  CreationSetting setting;
  setting.variable = line.Word(1);
  const std::string& kind = line.Word(2);
  if (kind == "real") {
    setting.real = line.Real(line.Word(3));
  } else if (kind == "speed") {
    setting.kind = CreationSetting::Kind::RoomSpeedTimes;
    setting.real = line.Int(line.Word(3));
  } else if (kind == "text") {
    setting.kind = CreationSetting::Kind::String;
    // Skips "set", the variable and "text"; the words cannot be joined again instead, since their
    // spacing would be lost.
    setting.text = line.Rest(3);
  } else {
    line.Fail("unknown setting kind \"" + kind + "\"");
  }
  room.instances.back().settings.push_back(std::move(setting));
}

void ReadStatement(const CRoomLine& line, RoomDescription& room) {
  const std::string& what = line.Word(0);
  if (what == "room") {
    room.index = line.Int(line.Word(1));
    room.name = line.Word(2);
    room.record.width = line.Int(line.Word(3));
    room.record.height = line.Int(line.Word(4));
    room.roomCodeId = line.Int(line.Word(5));
  } else if (what == "colour") {
    room.record.colour = line.Int(line.Word(1));
  } else if (what == "background") {
    const int32_t slot = line.Int(line.Word(1));
    // Checked while still signed: cast to size_t first, -1 would become a huge index.
    if (slot < 0 || slot >= 8) line.Fail("background slot outside 0 to 7");
    room.backgroundNames[static_cast<size_t>(slot)] = line.Word(2);
    auto& background = room.record.backgrounds[static_cast<size_t>(slot)];
    for (size_t i = 3; i < line.Words().size(); ++i) {
      if (line.Words()[i] == "visible")
        background.visible = true;
      else if (line.Words()[i] == "stretch")
        background.stretch = true;
      else
        line.Fail("unknown background flag \"" + line.Words()[i] + "\"");
    }
  } else if (what == "view") {
    const int32_t slot = line.Int(line.Word(1));
    if (slot < 0 || slot >= 8) line.Fail("view slot outside 0 to 7");
    auto& view = room.record.views[static_cast<size_t>(slot)];
    view.visible = true;
    // View and port get the same size, so the view is shown unscaled.
    view.wview = view.wport = line.Int(line.Word(2));
    view.hview = view.hport = line.Int(line.Word(3));
  } else if (what == "instance") {
    ReadInstance(line, room);
  } else if (what == "set") {
    ReadSetting(line, room);
  } else if (what == "tile") {
    TileDescription tile;
    tile.background = line.Word(1);
    tile.record.x = line.Int(line.Word(2));
    tile.record.y = line.Int(line.Word(3));
    tile.record.sourceLeft = line.Int(line.Word(4));
    tile.record.sourceTop = line.Int(line.Word(5));
    tile.record.width = line.Int(line.Word(6));
    tile.record.height = line.Int(line.Word(7));
    tile.record.depth = line.Int(line.Word(8));
    tile.record.id = 0;
    tile.sourceLine = line.Number();
    room.tiles.push_back(std::move(tile));
  } else {
    line.Fail("unknown statement \"" + what + "\"");
  }
}

}  // namespace

RoomDescription ReadRoomFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw DescriptionError(file.string() + ":0: cannot be read");
  RoomDescription room;
  room.file = file;
  int32_t number = 0;
  for (std::string text; std::getline(in, text);) {
    // Counted before blank and comment lines are skipped, so the numbers in messages match the
    // file's real lines.
    ++number;
    const CRoomLine line(file, number, text);
    // The emptiness test guards the access to the first word. Words hold at least one character,
    // so a "#" is also found after leading blanks.
    if (line.Words().empty() || line.Words()[0][0] == '#') continue;
    ReadStatement(line, room);
  }
  // An index still below zero shows that no room statement set one. A negative index written in
  // the file is refused the same way.
  if (room.index < 0) throw DescriptionError(file.string() + ":0: no room statement");
  return room;
}

std::vector<RoomDescription> ReadRoomFolder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    if (item.path().extension() == ".txt") files.push_back(item.path());
  }
  // Directory order is unspecified; sorting the paths makes the file whose error is reported first
  // the same on each run.
  std::sort(files.begin(), files.end());
  std::vector<RoomDescription> rooms;
  for (const auto& file : files) rooms.push_back(ReadRoomFile(file));
  std::sort(rooms.begin(), rooms.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  for (size_t i = 0; i < rooms.size(); ++i) {
    // After the sort, position i must hold index i. Indices 0, 1, 1 fail at position 2 as a repeat
    // because 1 is below 2; indices 0, 1, 3 fail there as a gap.
    if (rooms[i].index != static_cast<int32_t>(i)) {
      throw DescriptionError(rooms[i].file.string() + ":1: room index " + std::to_string(rooms[i].index) +
                             (rooms[i].index < static_cast<int32_t>(i) ? " repeats" : " leaves a gap"));
    }
  }
  return rooms;
}

}  // namespace GameData
