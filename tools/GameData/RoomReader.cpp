// Reads the room description files: the room record lines, the board blocks (RoomReaderBoard.cpp),
// the other instances and the settings of each creation code, into RoomDescription records.
// Every fault names the file and the line; nothing is guessed.
//
// A file is one line per item; blank lines and lines starting with "#" are skipped.
//   room <index> <name>                  first line; the file is named "<index>_<name>.txt"
//   size <w> <h> | speed <n> | persistent <0|1> | caption "<text>" | colour 0x<rgb> <shown 0|1>
//   flags <n> | roomversion <n> | roomcode <id> | physics <0|1> <gravity x> <gravity y> <px to m>
//   background <slot> <name|-> [visible= foreground= x= y= htiled= vtiled= hspeed= vspeed= stretch=]
//   view <slot> [visible= view=x,y,w,h port=x,y,w,h border=h,v speed=h,v follow=<object index>]
//   tile <background> [at=x,y source=l,t size=w,h depth= id= xscale= yscale= colour=]
//   legend <letter>=<object> ...         the board letters of this file
//   suffix <letter>=<variable> ...       board suffixes; a number after one is its value, else 1
//   board <x0> <y0>                      a markdown table up to "end": the header names the
//                                        columns, each row starts with its row number; cell
//                                        (c, r) stands at (x0 + 16c, y0 + 16r). A cell holds a
//                                        letter, the elevation its code sets, then suffixes;
//                                        "." or nothing is no tile, "/" joins two tiles.
//   codes                                the board's code grid, same shape: "-" no code
//   tileid <column> <row> <id>           the instance id of the one tile in a cell of the last board
//   instance <object> <x> <y> [id= code= xscale= yscale= colour= rotation=]
//   set <code> <variable> <value>        a number, a "text" kept byte for byte, or room_speed*<n>
//   order <code> <variable> ...          the code's own order of its settings
// A code's settings are those of its board cell (elevation, then suffixes), then its "set" lines.
#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/GameData/RoomDescription.h"
#include "tools/GameData/RoomReaderParse.h"

namespace GameData {
namespace RoomReader {

// Reads room files into RoomDescription records. ReadRoomFolder passes each text file to
// ReadRoomFile, which splits it into Lines and hands each line to a reader chosen by its first
// word; the readers fill the one room record. FileState carries what later lines depend on: the
// path for messages, the letters and suffixes, and the board's origin. "set" and "order" lines
// wait in lists until the whole file is read, when AttachSettings joins them to the instances by
// creation code. Fail throws, so the code after a call to it relies on the check having passed.
void Fail(const FileState& state, int32_t line, const std::string& message) {
  throw DescriptionError(state.file.string() + ":" + std::to_string(line) + ": " + message);
}

// Splits the part before the first quote at blanks and takes everything from the first to the last
// quote as one word, so a text keeps its spaces and any quotes inside it. The line set 12 text
// "Say "hi" now" gives four words, the last being Say "hi" now. words and quoted grow together, so
// an index is valid for both.
Line SplitLine(int32_t number, const std::string& text) {
  Line line{number, text, {}, {}};
  const size_t firstQuote = text.find('"');
  // Without a quote firstQuote is npos, and the substring is the whole line.
  const std::string_view plain = std::string_view(text).substr(0, firstQuote);
  size_t pos = 0;
  while (pos < plain.size()) {
    const size_t start = plain.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) break;
    // The last word has no blank after it and the search gives npos; the minimum brings that back
    // to the end of the text, which also ends the loop.
    const size_t end = std::min(plain.find_first_of(" \t", start), plain.size());
    line.words.emplace_back(plain.substr(start, end - start));
    line.quoted.push_back(false);
    pos = end;
  }
  if (firstQuote != std::string::npos) {
    const size_t lastQuote = text.rfind('"');
    // With a single quote in the line both positions are equal, and an empty word stands in for
    // the unclosed text.
    line.words.push_back(lastQuote > firstQuote ? text.substr(firstQuote + 1, lastQuote - firstQuote - 1) : "");
    line.quoted.push_back(true);
    if (lastQuote == firstQuote) line.quoted.back() = false;  // an unclosed text is caught by its reader
  }
  return line;
}

// Takes decimal digits with an optional minus. The whole word has to be used up, so "16px" and
// "1.5" fail, and so does a number beyond 32 bits.
int32_t ParseInt(const FileState& state, const Line& line, std::string_view word) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || word.empty()) {
    Fail(state, line.number, "\"" + std::string(word) + "\" is not a whole number");
  }
  return value;
}

// from_chars ignores the locale, so the decimal sign is a point on every machine.
double ParseReal(const FileState& state, const Line& line, std::string_view word) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || word.empty()) {
    Fail(state, line.number, "\"" + std::string(word) + "\" is not a number");
  }
  return value;
}

// Demands the "0x" prefix, so that a decimal number written by mistake is not read as hexadecimal:
// "100" fails where "0x100" gives 256. More than 32 bits fail as well.
uint32_t ParseHex(const FileState& state, const Line& line, std::string_view word) {
  uint32_t value = 0;
  const bool prefixed = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  const std::string_view digits = prefixed ? word.substr(2) : word;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (!prefixed || error != std::errc() || end != digits.data() + digits.size()) {
    Fail(state, line.number, "\"" + std::string(word) + "\" is not a hexadecimal number (0x...)");
  }
  return value;
}

// Splits at commas: "0,0,800,450" with a count of 4 gives those four numbers in order. An empty
// piece, as in "1,,2", fails in ParseInt before the count is looked at.
std::vector<int32_t> ParseInts(const FileState& state, const Line& line, std::string_view word, size_t count) {
  std::vector<int32_t> values;
  size_t start = 0;
  while (true) {
    const size_t comma = word.find(',', start);
    // The last piece has no comma after it; passing npos on as the length takes the rest of the
    // word.
    values.push_back(
        ParseInt(state, line, word.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (values.size() != count) {
    Fail(state, line.number, "\"" + std::string(word) + "\" needs " + std::to_string(count) + " numbers");
  }
  return values;
}

// Cuts each word at its first "=", so a value may contain further ones. An empty value passes here
// and is left to whoever reads it. The map sorts by key, so the order of the line is lost.
std::map<std::string, std::string> ParseKeys(const FileState& state, const Line& line, size_t skip) {
  std::map<std::string, std::string> keys;
  for (size_t i = skip; i < line.words.size(); ++i) {
    const size_t equals = line.words[i].find('=');
    if (equals == std::string::npos || equals == 0)
      Fail(state, line.number, "\"" + line.words[i] + "\" is not key=value");
    if (!keys.emplace(line.words[i].substr(0, equals), line.words[i].substr(equals + 1)).second) {
      Fail(state, line.number, "\"" + line.words[i].substr(0, equals) + "\" given twice");
    }
  }
  return keys;
}

// Both suffix and "set" lines are checked against this list, with case counted, so a new variable
// has to be added here before a room file can use it.
bool IsKnownVariable(std::string_view name) {
  static constexpr std::string_view kVariables[] = {"elevation", "RegenTime", "needRail",        "PowerGroup",
                                                    "text",      "DefaultUp", "TouchedByPlayer", "TriggerTextGroup",
                                                    "SpawnTime", "textDelay", "TextGroup"};
  return std::find(std::begin(kVariables), std::end(kVariables), name) != std::end(kVariables);
}

namespace {

// Takes the keys a line may give, in turn; any key left over is an error.
class KeyReader {
 public:
  // skip is the number of leading words that are not key=value. The reader keeps references to
  // state and line, so it must not outlive them.
  KeyReader(const FileState& state, const Line& line, size_t skip)
      : state_(state), line_(line), keys_(ParseKeys(state, line, skip)) {}

  // Any number other than 0 counts as true. A missing key gives the fallback, as in the other
  // getters.
  bool Flag(const std::string& key, bool fallback) { return Take(key) ? Int(*taken_) != 0 : fallback; }
  int32_t Int(const std::string& key, int32_t fallback) { return Take(key) ? Int(*taken_) : fallback; }
  float Real(const std::string& key, float fallback) {
    return Take(key) ? static_cast<float>(ParseReal(state_, line_, *taken_)) : fallback;
  }
  uint32_t Hex(const std::string& key, uint32_t fallback) {
    return Take(key) ? ParseHex(state_, line_, *taken_) : fallback;
  }
  // Leaves out untouched and returns false when the key is missing; otherwise it replaces the
  // whole vector, which lets a caller reuse one vector for several keys.
  bool Ints(const std::string& key, size_t count, std::vector<int32_t>& out) {
    if (!Take(key)) return false;
    out = ParseInts(state_, line_, *taken_, count);
    return true;
  }
  // Has to follow the last getter, because a key counts as unknown simply by still being in the
  // map. If several are left, the alphabetically first is named.
  void Finish() const {
    if (!keys_.empty()) Fail(state_, line_.number, "unknown key \"" + keys_.begin()->first + "\"");
  }

 private:
  bool Take(const std::string& key) {
    const auto it = keys_.find(key);
    if (it == keys_.end()) return false;
    // Copied before the erase, which destroys the string in the map. taken_ then points at this
    // member and its text holds until the next key is taken.
    value_ = it->second;
    taken_ = &value_;
    keys_.erase(it);
    return true;
  }
  int32_t Int(const std::string& word) const { return ParseInt(state_, line_, word); }

  const FileState& state_;
  const Line& line_;
  std::map<std::string, std::string> keys_;
  std::string value_;
  const std::string* taken_ = nullptr;
};

// count includes the line's keyword, so "size" is checked against 3 and the message speaks of 2
// values.
void NeedWords(const FileState& state, const Line& line, size_t count) {
  if (line.words.size() != count) {
    Fail(state, line.number, "\"" + line.words[0] + "\" takes " + std::to_string(count - 1) + " values");
  }
}

void NeedWordsAtLeast(const FileState& state, const Line& line, size_t count) {
  if (line.words.size() < count) {
    Fail(state, line.number, "\"" + line.words[0] + "\" takes at least " + std::to_string(count - 1) + " values");
  }
}

// The result is used directly as an index into the room's slots, so this check is what keeps a bad
// number from reaching past them.
int32_t Slot(const FileState& state, const Line& line, const std::string& word) {
  const int32_t slot = ParseInt(state, line, word);
  if (slot < 0 || slot > 7) Fail(state, line.number, "slot " + word + " is outside 0 to 7");
  return slot;
}

void ReadBackground(const FileState& state, const Line& line, RoomDescription& room) {
  NeedWordsAtLeast(state, line, 3);
  const int32_t slot = Slot(state, line, line.words[1]);
  // The name replaces the earlier one outright, while the keys below fall back to what the record
  // already holds. A second line for the same slot therefore changes just the keys it gives.
  room.backgroundNames[slot] = line.words[2] == "-" ? "" : line.words[2];
  DataWriter::RoomBackgroundRecord& bg = room.record.backgrounds[slot];
  KeyReader keys(state, line, 3);
  bg.visible = keys.Flag("visible", bg.visible);
  bg.foreground = keys.Flag("foreground", bg.foreground);
  bg.x = keys.Int("x", bg.x);
  bg.y = keys.Int("y", bg.y);
  bg.htiled = keys.Flag("htiled", bg.htiled);
  bg.vtiled = keys.Flag("vtiled", bg.vtiled);
  bg.hspeed = keys.Int("hspeed", bg.hspeed);
  bg.vspeed = keys.Int("vspeed", bg.vspeed);
  bg.stretch = keys.Flag("stretch", bg.stretch);
  keys.Finish();
}

void ReadView(const FileState& state, const Line& line, RoomDescription& room) {
  NeedWordsAtLeast(state, line, 2);
  // Refers to the view inside the room, so the assignments below write straight into the record.
  DataWriter::RoomViewRecord& view = room.record.views[Slot(state, line, line.words[1])];
  KeyReader keys(state, line, 2);
  view.visible = keys.Flag("visible", view.visible);
  std::vector<int32_t> v;
  // The numbers stand in the order x, y, width, height, and Ints has checked that there are four
  // before they are indexed.
  if (keys.Ints("view", 4, v)) view.xview = v[0], view.yview = v[1], view.wview = v[2], view.hview = v[3];
  if (keys.Ints("port", 4, v)) view.xport = v[0], view.yport = v[1], view.wport = v[2], view.hport = v[3];
  if (keys.Ints("border", 2, v)) view.hborder = v[0], view.vborder = v[1];
  if (keys.Ints("speed", 2, v)) view.hspeed = v[0], view.vspeed = v[1];
  view.objectFollowed = keys.Int("follow", view.objectFollowed);
  keys.Finish();
}

void ReadTileLine(const FileState& state, const Line& line, RoomDescription& room) {
  NeedWordsAtLeast(state, line, 2);
  TileDescription tile;
  tile.background = line.words[1];
  tile.sourceLine = line.number;
  // An alias into the tile being built. Keys that are left out keep the values a new record starts
  // with, and the tile is moved into the room after the last use of the alias.
  DataWriter::RoomTileRecord& t = tile.record;
  KeyReader keys(state, line, 2);
  std::vector<int32_t> v;
  if (keys.Ints("at", 2, v)) t.x = v[0], t.y = v[1];
  if (keys.Ints("source", 2, v)) t.sourceLeft = v[0], t.sourceTop = v[1];
  if (keys.Ints("size", 2, v)) t.width = v[0], t.height = v[1];
  t.depth = keys.Int("depth", t.depth);
  t.id = keys.Int("id", t.id);
  t.xscale = keys.Real("xscale", t.xscale);
  t.yscale = keys.Real("yscale", t.yscale);
  t.colour = keys.Hex("colour", t.colour);
  keys.Finish();
  room.tiles.push_back(std::move(tile));
}

void ReadInstance(const FileState& state, const Line& line, RoomDescription& room) {
  NeedWordsAtLeast(state, line, 4);
  InstanceDescription instance;
  instance.object = line.words[1];
  instance.x = ParseInt(state, line, line.words[2]);
  instance.y = ParseInt(state, line, line.words[3]);
  instance.sourceLine = line.number;
  KeyReader keys(state, line, 4);
  // -1 stands for no id given, and for no creation code on the next line. The settings stay empty
  // here; AttachSettings adds them by code once the file is read.
  instance.id = keys.Int("id", -1);
  instance.codeId = keys.Int("code", -1);
  instance.xscale = keys.Real("xscale", 1.0f);
  instance.yscale = keys.Real("yscale", 1.0f);
  instance.colour = keys.Hex("colour", 0xFFFFFFFF);
  instance.rotation = keys.Real("rotation", 0.0f);
  keys.Finish();
  room.instances.push_back(std::move(instance));
}

// "legend S=obj_mapSquare ..." and "suffix r=needRail ...": the notation of the file's boards. A
// suffix line also fixes the order in which a cell gives its suffixes: the order of the line.
void ReadLetters(const FileState& state, const Line& line, std::map<char, std::string>& into, bool variables) {
  // ParseKeys refuses a letter given twice on one line, but a letter from an earlier line takes
  // the new name.
  for (const auto& [key, value] : ParseKeys(state, line, 1)) {
    if (key.size() != 1 || value.empty()) Fail(state, line.number, "\"" + key + "\" must be one letter with a name");
    if (variables && !IsKnownVariable(value)) Fail(state, line.number, "unknown variable \"" + value + "\"");
    into[key[0]] = value;
  }
}

// Goes through the line's words again because the map behind ReadLetters is sorted: "suffix
// r=needRail g=PowerGroup" gives "rg", where the map would give g first. It has to run after
// ReadLetters, which has made sure that each word starts with its one letter.
std::string SuffixOrder(const Line& line) {
  std::string order;
  for (size_t i = 1; i < line.words.size(); ++i) order += line.words[i].front();
  return order;
}

// A "set" line kept until the end of the file, since the instance with its code may stand further
// down. The line number is kept for faults found then.
struct PendingSetting {
  int32_t code = -1;
  int32_t line = 0;
  CreationSetting setting;
};

// "order <code> <variable>...": the order in which a code makes its settings, where it differs
// from the file's (board settings first, then "set" lines).
struct PendingOrder {
  int32_t code = -1;
  int32_t line = 0;
  std::vector<std::string> variables;
};

// Does not check the names of the variables; ApplyOrder does so by looking for them among the
// settings the code really has.
PendingOrder ReadOrder(const FileState& state, const Line& line) {
  NeedWordsAtLeast(state, line, 3);
  PendingOrder order{ParseInt(state, line, line.words[1]), line.number, {}};
  order.variables.assign(line.words.begin() + 2, line.words.end());
  return order;
}

// Builds the new list by looking up each named variable in turn: settings elevation, text with the
// order "text elevation" become text, elevation. Faults are reported at the "order" line and not
// at the instance.
void ApplyOrder(const FileState& state, InstanceDescription& owner, const PendingOrder& order) {
  std::vector<CreationSetting> sorted;
  for (const std::string& variable : order.variables) {
    const auto it = std::find_if(owner.settings.begin(), owner.settings.end(),
                                 [&](const CreationSetting& s) { return s.variable == variable; });
    if (it == owner.settings.end())
      Fail(state, order.line, "creation code " + std::to_string(order.code) + " does not set \"" + variable + "\"");
    // Copied and not moved, because the next names are still searched for in the old list.
    sorted.push_back(*it);
  }
  if (sorted.size() != owner.settings.size()) {
    Fail(state, order.line,
         "the order of creation code " + std::to_string(order.code) + " must name each of its settings once");
  }
  owner.settings = std::move(sorted);
}

PendingSetting ReadSet(const FileState& state, const Line& line) {
  NeedWords(state, line, 4);
  PendingSetting pending;
  pending.code = ParseInt(state, line, line.words[1]);
  pending.line = line.number;
  CreationSetting& s = pending.setting;
  s.variable = line.words[2];
  if (!IsKnownVariable(s.variable)) Fail(state, line.number, "unknown variable \"" + s.variable + "\"");
  // Ties the form to the variable: "text" needs quotes and the others refuse them. An unclosed
  // text is marked as not quoted by SplitLine, so it is caught here as well.
  if ((s.variable == "text") != line.quoted[3]) {
    Fail(state, line.number, "\"" + s.variable + "\" takes " + (s.variable == "text" ? "a quoted text" : "a number"));
  }
  const std::string& value = line.words[3];
  // The prefix that marks a multiple of the room speed: "room_speed*1.5" is stored as
  // RoomSpeedTimes with the factor 1.5, and the product is not worked out here.
  constexpr std::string_view kRoomSpeed = "room_speed*";
  if (line.quoted[3]) {
    s.kind = CreationSetting::Kind::String;
    s.text = value;
  } else if (value.rfind(kRoomSpeed, 0) == 0) {
    s.kind = CreationSetting::Kind::RoomSpeedTimes;
    s.real = ParseReal(state, line, std::string_view(value).substr(kRoomSpeed.size()));
  } else {
    // The kind is not set because a new setting starts as Real.
    s.real = ParseReal(state, line, value);
  }
  return pending;
}

void ReadRoomLine(const FileState& state, const Line& line, RoomDescription& room) {
  NeedWords(state, line, 3);
  // The index also serves as the sign that the "room" line was read: it starts at -1, which is why
  // a negative index is refused below.
  if (room.index >= 0) Fail(state, line.number, "a second \"room\" line");
  room.index = ParseInt(state, line, line.words[1]);
  if (room.index < 0) Fail(state, line.number, "negative room index");
  room.name = line.words[2];
  room.record.name = room.name;
}

// The lines of the room record that take plain values.
bool ReadRecordLine(const FileState& state, const Line& line, RoomDescription& room) {
  const std::string& key = line.words[0];
  DataWriter::RoomRecord& r = room.record;
  if (key == "size") {
    NeedWords(state, line, 3);
    r.width = ParseInt(state, line, line.words[1]);
    r.height = ParseInt(state, line, line.words[2]);
  } else if (key == "speed") {
    NeedWords(state, line, 2);
    r.speed = ParseInt(state, line, line.words[1]);
  } else if (key == "persistent") {
    NeedWords(state, line, 2);
    r.persistent = ParseInt(state, line, line.words[1]) != 0;
  } else if (key == "colour") {
    NeedWords(state, line, 3);
    r.colour = static_cast<int32_t>(ParseHex(state, line, line.words[1]));
    r.showColour = ParseInt(state, line, line.words[2]) != 0;
  } else if (key == "caption") {
    NeedWords(state, line, 2);
    // Tells a real caption from a bare word and from an unclosed text, both of which SplitLine
    // marks as not quoted. The quotes are needed even for a single word.
    if (!line.quoted[1]) Fail(state, line.number, "the caption is a quoted text");
    r.caption = line.words[1];
  } else if (key == "flags") {
    NeedWords(state, line, 2);
    r.flags = static_cast<uint16_t>(ParseInt(state, line, line.words[1]));
  } else if (key == "roomversion") {
    NeedWords(state, line, 2);
    r.roomFormatVersion = static_cast<int16_t>(ParseInt(state, line, line.words[1]));
  } else if (key == "roomcode") {
    NeedWords(state, line, 2);
    room.roomCodeId = ParseInt(state, line, line.words[1]);
    // The id is kept in both places, in the room and in its record, so a change to one has to be
    // made to the other.
    r.creationCode = room.roomCodeId;
  } else if (key == "physics") {
    NeedWords(state, line, 5);
    r.physicsWorld = ParseInt(state, line, line.words[1]) != 0;
    r.gravityX = static_cast<float>(ParseReal(state, line, line.words[2]));
    r.gravityY = static_cast<float>(ParseReal(state, line, line.words[3]));
    r.pixelsToMetres = static_cast<float>(ParseReal(state, line, line.words[4]));
  } else {
    // Tells ReadRoomFile that the keyword is not one of these, so it goes on to its other readers;
    // the room is unchanged at this point.
    return false;
  }
  return true;
}

// Gives each creation code its settings: board settings stay first, "set" lines follow in
// file order. Checks that codes are unique and that settings reach an instance with a code.
void AttachSettings(const FileState& state, RoomDescription& room, const std::vector<PendingSetting>& pending,
                    const std::vector<PendingOrder>& orders) {
  // Holds pointers into room.instances, so no instance may be added or removed while the map is in
  // use.
  std::map<int32_t, InstanceDescription*> byCode;
  std::set<int32_t> ids;
  for (InstanceDescription& instance : room.instances) {
    if (instance.codeId < -1) Fail(state, instance.sourceLine, "creation code id below -1");
    // Instances without a code are left out of the map, so any number of them can share -1.
    if (instance.codeId >= 0 && !byCode.emplace(instance.codeId, &instance).second) {
      Fail(state, instance.sourceLine, "creation code " + std::to_string(instance.codeId) + " given twice");
    }
    // At this point the settings can only come from a board cell, as the "set" lines are added
    // further down.
    if (instance.codeId < 0 && !instance.settings.empty()) {
      Fail(state, instance.sourceLine, "a tile with settings but no creation code");
    }
    // An id of -1 is skipped here, since it means that none was given.
    if (instance.id >= 0 && !ids.insert(instance.id).second) {
      Fail(state, instance.sourceLine, "instance id " + std::to_string(instance.id) + " given twice");
    }
  }
  for (const PendingSetting& p : pending) {
    const auto it = byCode.find(p.code);
    if (it == byCode.end()) Fail(state, p.line, "no instance has creation code " + std::to_string(p.code));
    // The list already holds the board's settings, so this refuses both a second "set" line for a
    // variable and one that repeats what the board cell sets, such as its elevation.
    for (const CreationSetting& earlier : it->second->settings) {
      if (earlier.variable == p.setting.variable) {
        Fail(state, p.line, "creation code " + std::to_string(p.code) + " sets \"" + p.setting.variable + "\" twice");
      }
    }
    it->second->settings.push_back(p.setting);
  }
  // Runs after every "set" line has been attached, because ApplyOrder compares against the
  // complete list. An "order" line may therefore stand above the "set" lines it covers.
  for (const PendingOrder& order : orders) {
    const auto it = byCode.find(order.code);
    if (it == byCode.end()) Fail(state, order.line, "no instance has creation code " + std::to_string(order.code));
    ApplyOrder(state, *it->second, order);
  }
}

std::vector<Line> ReadLines(const FileState& state) {
  // Opened in binary mode so that line ends arrive the same on each platform; the loop below
  // strips the carriage return itself, along with trailing blanks.
  std::ifstream in(state.file, std::ios::binary);
  if (!in) Fail(state, 0, "cannot open the file");
  std::vector<Line> lines;
  std::string text;
  int32_t number = 0;
  while (std::getline(in, text)) {
    // Skipped lines are counted too, so that messages give the line's true place in the file.
    ++number;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.pop_back();
    const size_t first = text.find_first_not_of(" \t");
    // Looks at the first character that is not a blank, so an indented "#" line is a comment as
    // well.
    if (first == std::string::npos || text[first] == '#') continue;
    lines.push_back(SplitLine(number, text));
  }
  return lines;
}

}  // namespace
}  // namespace RoomReader

// Makes one pass over the lines and leaves the checks that need the whole file to the end. The
// state is local, so legends and suffixes do not carry over from one room file to the next.
RoomDescription ReadRoomFile(const std::filesystem::path& file) {
  using namespace RoomReader;
  FileState state;
  state.file = file;
  const std::vector<Line> lines = ReadLines(state);
  RoomDescription room;
  room.file = file;
  // Set before the lines are read, so that a caption line replaces it.
  room.record.caption = std::string();
  std::vector<PendingSetting> pending;
  std::vector<PendingOrder> orders;
  // The loop has no step of its own: next moves past a line as it is taken. ReadBoard and
  // ReadCodes are given it already pointing at the line after their keyword.
  for (size_t next = 0; next < lines.size();) {
    const Line& line = lines[next++];
    const std::string& key = line.words.empty() ? line.text : line.words[0];
    // Makes sure that every other reader works on a room that already has its index and name.
    if (key != "room" && room.index < 0) Fail(state, line.number, "the file must start with its \"room\" line");
    // ReadRecordLine does its work inside the condition below, which is why the branch that
    // follows it is empty.
    if (key == "room") {
      ReadRoomLine(state, line, room);
    } else if (ReadRecordLine(state, line, room)) {
    } else if (key == "background") {
      ReadBackground(state, line, room);
    } else if (key == "view") {
      ReadView(state, line, room);
    } else if (key == "tile") {
      ReadTileLine(state, line, room);
    } else if (key == "legend") {
      ReadLetters(state, line, state.letters, false);
    } else if (key == "suffix") {
      ReadLetters(state, line, state.suffixes, true);
      state.suffixOrder = SuffixOrder(line);
    } else if (key == "board") {
      NeedWords(state, line, 3);
      // The origin reaches ReadBoard through the state, so both parts have to be set before the
      // call.
      state.boardX0 = ParseInt(state, line, line.words[1]);
      state.boardY0 = ParseInt(state, line, line.words[2]);
      ReadBoard(state, room, lines, next);
    } else if (key == "codes") {
      NeedWords(state, line, 1);
      ReadCodes(state, room, lines, next);
    } else if (key == "tileid") {
      ReadTileId(state, room, line);
    } else if (key == "instance") {
      ReadInstance(state, line, room);
    } else if (key == "set") {
      pending.push_back(ReadSet(state, line));
    } else if (key == "order") {
      orders.push_back(ReadOrder(state, line));
    } else {
      Fail(state, line.number, "unknown line \"" + key + "\"");
    }
  }
  if (room.index < 0) Fail(state, lines.empty() ? 0 : lines.back().number, "no \"room\" line");
  // The list cannot be empty here, because the "room" line has been read, so taking its last line
  // is sound.
  if (state.boardOpen) Fail(state, lines.back().number, "board without its code grid");
  // Has to come after the loop, when the list of instances no longer grows.
  AttachSettings(state, room, pending, orders);
  return room;
}

// Reads the files, then checks the set as a whole: file names against contents, then repeated
// indices, then gaps.
std::vector<RoomDescription> ReadRoomFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // The error code keeps the constructor from throwing its own exception, so an unreadable folder
  // is reported as a DescriptionError like the other faults.
  std::filesystem::directory_iterator entries(folder, error);
  if (error) throw DescriptionError(folder.string() + ":0: cannot read the folder: " + error.message());
  std::vector<std::filesystem::path> files;
  for (const auto& entry : entries) {
    // Other files and subfolders are passed over without a message.
    if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  // A folder is listed in no fixed order; sorting makes the first reported fault the same on each
  // run. It does not give the room order, as "10_" sorts before "2_"; the map below does that.
  std::sort(files.begin(), files.end());
  std::map<int32_t, RoomDescription> byIndex;
  for (const auto& file : files) {
    RoomDescription room = ReadRoomFile(file);
    // Room 3 named "Menu" has to be in "3_Menu.txt"; "03_Menu.txt" is refused, because the index
    // is compared as text without leading zeros.
    const std::string expected = std::to_string(room.index) + "_" + room.name + ".txt";
    if (file.filename() != expected) {
      throw DescriptionError(file.string() + ":0: the file of room " + std::to_string(room.index) + " \"" + room.name +
                             "\" must be named \"" + expected + "\"");
    }
    // Copied first because the next line moves the room away, and the message still needs the
    // index.
    const int32_t index = room.index;
    if (const auto [it, added] = byIndex.emplace(index, std::move(room)); !added) {
      throw DescriptionError(file.string() + ":0: room index " + std::to_string(index) + " is also given by " +
                             it->second.file.string());
    }
  }
  std::vector<RoomDescription> rooms;
  for (auto& [index, room] : byIndex) {
    // The map runs in ascending order, so each index has to equal the number of rooms taken so
    // far. With 0, 1 and 3 the check fails at 3, when two rooms are stored, and names room 2 as
    // missing. An index is thus also the room's position in the result.
    if (index != static_cast<int32_t>(rooms.size())) {
      throw DescriptionError(room.file.string() + ":0: room " + std::to_string(rooms.size()) +
                             " is missing before room " + std::to_string(index));
    }
    rooms.push_back(std::move(room));
  }
  return rooms;
}

}  // namespace GameData
