// Reader of the resource description files of game/data/: each file is split into lines of
// whitespace-separated words ("#" starts a comment line); each kind's reader checks its words.
#include <cctype>
#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tools/GameData/GameDescription.h"

namespace GameData {
namespace {

// Turns the text files of one folder into a GameDescription. ReadGameDescription calls one reader
// per file; each builds a CFileLines, which loads the file and keeps its lines as numbered words,
// then takes the lines in order and checks their words before it stores a record. A fault throws
// DescriptionError where it is found, so a caller gets the full description or none. The order of
// the calls matters for objects, whose names are checked once sprites and objects are both read.
struct WordLine {
  int32_t number = 0;
  std::vector<std::string> words;
};

// Keeps a file's path beside its lines so that each check can name the place of a fault. The
// readers hold references into the lines, so the object has to live as long as their loops.
class CFileLines {
 public:
  explicit CFileLines(std::filesystem::path file) : m_file(std::move(file)) {
    std::ifstream in(m_file);
    if (!in) throw DescriptionError(m_file.string() + ":0: cannot be read");
    std::string text;
    int32_t number = 0;
    while (std::getline(in, text)) {
      // Counted before blank lines and comments are dropped, so the number matches what an editor
      // shows.
      ++number;
      std::istringstream words(text);
      WordLine line{number, {}};
      for (std::string word; words >> word;) line.words.push_back(word);
      // The test for an empty line has to come first, since words[0] does not exist there. A "#"
      // counts as a comment mark at the start of the first word; further along it is an ordinary
      // word.
      if (!line.words.empty() && line.words[0][0] != '#') m_lines.push_back(std::move(line));
    }
  }
  const std::vector<WordLine>& Lines() const { return m_lines; }
  [[noreturn]] void Fail(const WordLine& line, const std::string& message) const {
    throw DescriptionError(m_file.string() + ":" + std::to_string(line.number) + ": " + message);
  }
  // Checks presence, form and range in that order, so a reader may ask for a word without counting
  // first. The result is 64 bits wide, which lets one method serve signed and unsigned 32-bit
  // fields: the callers' limits make their narrowing casts lossless. A value too large even for 64
  // bits is reported as not a number.
  int64_t Number(const WordLine& line, size_t word, int64_t min, int64_t max) const {
    if (word >= line.words.size()) Fail(line, "a number is missing");
    const std::string& text = line.words[word];
    int64_t value = 0;
    // from_chars does not take a "0x" prefix itself, so it is skipped here: "0x8BA" is parsed as
    // "8BA" in base 16 and gives 2234. A bare "0x" is too short to count as hexadecimal and fails
    // at the "x".
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value, hex ? 16 : 10);
    // The end has to be reached as well, otherwise "12px" would pass as 12.
    if (error != std::errc() || end != text.data() + text.size()) Fail(line, "\"" + text + "\" is not a number");
    if (value < min || value > max) {
      Fail(line, text + " is outside " + std::to_string(min) + " to " + std::to_string(max));
    }
    return value;
  }
  // The limits include the line's first word: a sound line "0 snd wav" counts as 3.
  void Count(const WordLine& line, size_t min, size_t max) const {
    if (line.words.size() < min || line.words.size() > max) {
      Fail(line, "expected " + std::to_string(min) + (min == max ? "" : " to " + std::to_string(max)) +
                     " words, found " + std::to_string(line.words.size()));
    }
  }
  // The index of the line's record: the next in order (gaps only when allowed), never repeated.
  int32_t Index(const WordLine& line, int32_t expected, bool gapsAllowed) const {
    const auto index = static_cast<int32_t>(Number(line, 0, 0, 1000000));
    // With gaps allowed, expected is the lowest index still free: after sprite 4 it is 5, so 5 or
    // 9 passes and 4 fails. Without gaps the index has to equal expected, which makes it the
    // record's position in its vector.
    if (index < expected) Fail(line, "index " + std::to_string(index) + " repeats or goes back");
    if (index > expected && !gapsAllowed) Fail(line, "index " + std::to_string(expected) + " is missing");
    return index;
  }

 private:
  std::filesystem::path m_file;
  std::vector<WordLine> m_lines;
};

// Limits an object's depth in both directions.
constexpr int32_t kMaxDepth = 100000000;
constexpr int32_t kMaxImageSide = 4096;  // larger than any page the engine uploads

bool IsName(const std::string& text) {
  // The casts to unsigned char are needed because the character functions are undefined for
  // negative values, which bytes of non-ASCII text can have where char is signed.
  if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) return false;
  for (const char c : text) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

std::string NameAt(const CFileLines& file, const WordLine& line, size_t word) {
  if (word >= line.words.size()) file.Fail(line, "a name is missing");
  if (!IsName(line.words[word])) file.Fail(line, "\"" + line.words[word] + "\" is not a name");
  return line.words[word];
}

// Reads words[word] without a bounds check, so the caller has to count the line's words first, as
// ReadObjects does. An empty result means none.
std::string OptionalName(const CFileLines& file, const WordLine& line, size_t word) {
  return line.words[word] == "-" ? std::string() : NameAt(file, line, word);
}

void ReadHeader(const std::filesystem::path& path, HeaderDescription& header) {
  const CFileLines file(path);
  for (const WordLine& line : file.Lines()) {
    const std::string& key = line.words[0];
    // Joins the words after the key with single spaces, so a value may hold several words but a
    // run of spaces inside it shrinks to one. A key without a value fails the count.
    auto rest = [&] {
      file.Count(line, 2, 64);
      std::string text;
      for (size_t i = 1; i < line.words.size(); ++i) text += (i > 1 ? " " : "") + line.words[i];
      return text;
    };
    if (key == "name") {
      header.name = rest();
    } else if (key == "display") {
      header.displayName = rest();
    } else if (key == "former") {
      // Former names add up, one per line in file order, while a repeated line of another key
      // replaces the earlier value.
      header.formerNames.push_back(rest());
    } else if (key == "config") {
      header.config = rest();
    } else if (key == "version") {
      header.version = static_cast<int32_t>(file.Number(line, 1, 0, 255));
    } else if (key == "major") {
      header.major = static_cast<int32_t>(file.Number(line, 1, 0, INT32_MAX));
    } else if (key == "window") {
      file.Count(line, 3, 3);
      header.windowWidth = static_cast<int32_t>(file.Number(line, 1, 1, kMaxImageSide));
      header.windowHeight = static_cast<int32_t>(file.Number(line, 2, 1, kMaxImageSide));
    } else if (key == "flags") {
      header.flags = static_cast<uint32_t>(file.Number(line, 1, 0, UINT32_MAX));
    } else if (key == "steam") {
      header.steamId = static_cast<int32_t>(file.Number(line, 1, 0, INT32_MAX));
    } else {
      file.Fail(line, "unknown key \"" + key + "\"");
    }
  }
}

// Splits the word at its last underscore and finds the kind's number by its place in
// kEventKindNames: "Alarm_3" gives kind 2, subtype 3. The names therefore have to stay in the
// order of the EventKind values.
EventDescription ReadEvent(const CFileLines& file, const WordLine& line, const std::string& word) {
  const size_t cut = word.rfind('_');
  if (cut == std::string::npos) file.Fail(line, "event \"" + word + "\" is not <kind>_<number>");
  const std::string kind = word.substr(0, cut);
  EventDescription event;
  size_t k = 0;
  while (k < kEventKindNames.size() && kind != kEventKindNames[k]) ++k;
  if (k == kEventKindNames.size()) file.Fail(line, "unknown event kind \"" + kind + "\"");
  event.kind = static_cast<EventKind>(k);
  // Wraps the digits in a line of their own with the same number, so that Number can check them
  // and still report the right place. "Step_" leaves an empty word, which fails as not a number.
  WordLine number{line.number, {word.substr(cut + 1)}};
  event.subtype = static_cast<int32_t>(file.Number(number, 0, 0, 255));
  return event;
}

void ReadObjects(const std::filesystem::path& path, std::vector<ObjectDescription>& objects) {
  const CFileLines file(path);
  for (const WordLine& line : file.Lines()) {
    file.Count(line, 6, 64);
    ObjectDescription object;
    object.index = file.Index(line, static_cast<int32_t>(objects.size()), false);
    object.name = NameAt(file, line, 1);
    object.parent = OptionalName(file, line, 2);
    object.sprite = OptionalName(file, line, 3);
    object.depth = static_cast<int32_t>(file.Number(line, 4, -kMaxDepth, kMaxDepth));
    const std::string& flags = line.words[5];
    if (flags != "-") {
      for (const char c : flags) {
        // An unknown letter also lands on persistent here, but the next line refuses it before
        // anything is set. A flag that is already true means a repeated letter: "vs" sets visible
        // and solid, "vv" fails at the second v.
        bool& flag = c == 'v' ? object.visible : c == 's' ? object.solid : object.persistent;
        if ((c != 'v' && c != 's' && c != 'p') || flag) file.Fail(line, "flags \"" + flags + "\" are not v, s, p");
        flag = true;
      }
    }
    // Kind and subtype together identify an event, so "Alarm_0" and "Alarm_1" can stand side by
    // side. Comparing the parsed pair also catches "Alarm_1" next to "Alarm_01".
    std::set<std::pair<int, int32_t>> seen;
    for (size_t i = 6; i < line.words.size(); ++i) {
      const EventDescription event = ReadEvent(file, line, line.words[i]);
      if (!seen.insert({static_cast<int>(event.kind), event.subtype}).second) {
        file.Fail(line, "event " + line.words[i] + " is listed twice");
      }
      object.events.push_back(event);
    }
    object.sourceLine = line.number;
    objects.push_back(std::move(object));
  }
}

void ReadSprites(const std::filesystem::path& path, std::vector<SpriteDescription>& sprites) {
  const CFileLines file(path);
  for (const WordLine& line : file.Lines()) {
    SpriteDescription sprite;
    // Counts on from the last sprite's index and not from the vector's size, because skipped
    // indices are allowed here. Position and index can therefore differ in this vector.
    sprite.index = file.Index(line, sprites.empty() ? 0 : sprites.back().index + 1, true);
    sprite.name = NameAt(file, line, 1);
    sprite.sourceLine = line.number;
    // The short form "<index> <name> grid" gives no sizes; the record keeps its defaults of 16 by
    // 16 with the origin at 8, 8 and one frame.
    if (line.words.size() == 3 && line.words[2] == "grid") {
      sprite.gridMarker = true;
    } else {
      file.Count(line, 8, 8);
      sprite.width = static_cast<int32_t>(file.Number(line, 2, 1, kMaxImageSide));
      sprite.height = static_cast<int32_t>(file.Number(line, 3, 1, kMaxImageSide));
      sprite.xorigin = static_cast<int32_t>(file.Number(line, 4, -kMaxImageSide, kMaxImageSide));
      sprite.yorigin = static_cast<int32_t>(file.Number(line, 5, -kMaxImageSide, kMaxImageSide));
      sprite.frames = static_cast<int32_t>(file.Number(line, 6, 1, 64));
      const std::string& box = line.words[7];
      if (box != "full" && box != "auto") file.Fail(line, "box \"" + box + "\" is neither full nor auto");
      sprite.fullBox = box == "full";
    }
    sprites.push_back(std::move(sprite));
  }
}

void ReadBackgrounds(const std::filesystem::path& path, std::vector<BackgroundDescription>& backgrounds) {
  const CFileLines file(path);
  for (const WordLine& line : file.Lines()) {
    file.Count(line, 4, 4);
    BackgroundDescription background;
    background.index = file.Index(line, static_cast<int32_t>(backgrounds.size()), false);
    background.name = NameAt(file, line, 1);
    background.sourceLine = line.number;
    background.width = static_cast<int32_t>(file.Number(line, 2, 1, kMaxImageSide));
    background.height = static_cast<int32_t>(file.Number(line, 3, 1, kMaxImageSide));
    backgrounds.push_back(std::move(background));
  }
}

void ReadSounds(const std::filesystem::path& path, std::vector<SoundDescription>& sounds) {
  const CFileLines file(path);
  for (const WordLine& line : file.Lines()) {
    file.Count(line, 3, 3);
    SoundDescription sound;
    sound.index = file.Index(line, static_cast<int32_t>(sounds.size()), false);
    sound.name = NameAt(file, line, 1);
    const std::string& kind = line.words[2];
    if (kind != "wav" && kind != "ogg") file.Fail(line, "kind \"" + kind + "\" is neither wav nor ogg");
    sound.streamed = kind == "ogg";
    sounds.push_back(std::move(sound));
  }
}

void ReadFonts(const std::filesystem::path& path, std::vector<FontDescription>& fonts) {
  const CFileLines file(path);
  for (const WordLine& line : file.Lines()) {
    file.Count(line, 6, 16);
    FontDescription font;
    font.index = file.Index(line, static_cast<int32_t>(fonts.size()), false);
    font.name = NameAt(file, line, 1);
    font.sourceLine = line.number;
    font.size = static_cast<int32_t>(file.Number(line, 2, 1, 200));
    font.bold = file.Number(line, 3, 0, 1) != 0;
    font.first = static_cast<int32_t>(file.Number(line, 4, 0, 0xFFFF));
    // The lower limit is the first character just read, so a range cannot run backwards; one
    // character is a valid range.
    font.last = static_cast<int32_t>(file.Number(line, 5, font.first, 0xFFFF));
    for (size_t i = 6; i < line.words.size(); ++i) {
      // Extra characters have to lie above the range, so none of them repeats one inside it. With
      // a range of 32 to 127, 233 is accepted and 100 is refused.
      font.extra.push_back(static_cast<uint32_t>(file.Number(line, i, font.last + 1, 0xFFFF)));
    }
    fonts.push_back(std::move(font));
  }
}

void ReadTimelines(const std::filesystem::path& path, std::vector<TimelineDescription>& timelines) {
  const CFileLines file(path);
  for (const WordLine& line : file.Lines()) {
    file.Count(line, 3, 256);
    TimelineDescription timeline;
    timeline.index = file.Index(line, static_cast<int32_t>(timelines.size()), false);
    timeline.name = NameAt(file, line, 1);
    for (size_t i = 2; i < line.words.size(); ++i) {
      const auto step = static_cast<int32_t>(file.Number(line, i, 0, INT32_MAX));
      // An equal step is refused too, so each step occurs once in its timeline.
      if (!timeline.steps.empty() && step <= timeline.steps.back()) file.Fail(line, "steps must ascend");
      timeline.steps.push_back(step);
    }
    timelines.push_back(std::move(timeline));
  }
}

void ReadScripts(const std::filesystem::path& path, std::vector<std::string>& scripts) {
  const CFileLines file(path);
  std::set<std::string> seen;
  for (const WordLine& line : file.Lines()) {
    file.Count(line, 1, 1);
    const std::string name = NameAt(file, line, 0);
    if (!seen.insert(name).second) file.Fail(line, "script " + name + " is listed twice");
    scripts.push_back(name);
  }
}

void ReadSlots(const std::filesystem::path& path, GameDescription& game) {
  const CFileLines file(path);
  std::set<int32_t> slots;
  for (const WordLine& line : file.Lines()) {
    const std::string& kind = line.words[0];
    if (kind != "global" && kind != "instance") file.Fail(line, "\"" + kind + "\" is neither global nor instance");
    // Two words give a count, three give a variable its slot.
    if (line.words.size() == 2) {
      (kind == "global" ? game.globalSlots : game.instanceSlots) =
          static_cast<int32_t>(file.Number(line, 1, 1, 100000));
      continue;
    }
    file.Count(line, 3, 3);
    if (kind != "instance") file.Fail(line, "only instance variables are listed by slot");
    // The upper limit comes from the "instance <count>" line, which has to stand above the
    // variables. Before it instanceSlots is 0, the range is 0 to -1 and no slot passes. With a
    // count of 40 the slots run from 0 to 39.
    const auto slot = static_cast<int32_t>(file.Number(line, 1, 0, game.instanceSlots - 1));
    if (!slots.insert(slot).second) file.Fail(line, "slot " + std::to_string(slot) + " is given twice");
    game.instanceVariables.emplace_back(slot, NameAt(file, line, 2));
  }
}

void ReadReferences(const std::filesystem::path& path, std::vector<ReferenceUse>& references) {
  const CFileLines file(path);
  for (const WordLine& line : file.Lines()) {
    file.Count(line, 3, 256);
    const std::string function = NameAt(file, line, 0);
    const std::string& kind = line.words[1];
    if (kind != "variable" && kind != "builtin") file.Fail(line, "\"" + kind + "\" is neither variable nor builtin");
    for (size_t i = 2; i < line.words.size(); ++i) {
      // Each name becomes its own record: "f variable a b" gives two uses, both with f and the
      // same line number.
      references.push_back({function, kind == "builtin", NameAt(file, line, i), line.number});
    }
  }
}

// Every name an object gives must be a resource of its kind.
void CheckObjectNames(const std::filesystem::path& path, const GameDescription& game) {
  // The names are collected in full before any is looked up, so an object may name a parent that
  // stands further down the file.
  std::set<std::string> objects, sprites;
  for (const ObjectDescription& object : game.objects) {
    if (!objects.insert(object.name).second) {
      throw DescriptionError(path.string() + ":" + std::to_string(object.sourceLine) + ": object " + object.name +
                             " is listed twice");
    }
  }
  for (const SpriteDescription& sprite : game.sprites) sprites.insert(sprite.name);
  for (const ObjectDescription& object : game.objects) {
    const std::string at = path.string() + ":" + std::to_string(object.sourceLine) + ": ";
    if (!object.parent.empty() && !objects.count(object.parent))
      throw DescriptionError(at + "no object " + object.parent);
    if (!object.sprite.empty() && !sprites.count(object.sprite))
      throw DescriptionError(at + "no sprite " + object.sprite);
  }
}

}  // namespace

GameDescription ReadGameDescription(const std::filesystem::path& folder) {
  GameDescription game;
  ReadHeader(folder / "game.txt", game.header);
  ReadSprites(folder / "sprites.txt", game.sprites);
  ReadObjects(folder / "objects.txt", game.objects);
  CheckObjectNames(folder / "objects.txt", game);
  ReadBackgrounds(folder / "backgrounds.txt", game.backgrounds);
  ReadSounds(folder / "sounds.txt", game.sounds);
  ReadFonts(folder / "fonts.txt", game.fonts);
  ReadTimelines(folder / "timelines.txt", game.timelines);
  ReadScripts(folder / "scripts.txt", game.scripts);
  ReadSlots(folder / "slots.txt", game);
  ReadReferences(folder / "references.txt", game.references);
  return game;
}

// Searches the list from the start on each call, comparing case as well.
int32_t InstanceSlotOf(const GameDescription& game, const std::string& variable) {
  for (const auto& [slot, name] : game.instanceVariables) {
    if (name == variable) return slot;
  }
  return -1;
}

}  // namespace GameData
