// The game's fonts from their description: reading the list and rendering each font.
#include "tools/GameFonts/GameFonts.h"

#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/DataWriter/DataWriter.h"

namespace GameFonts {

namespace {

// Larger sizes would make glyph images beyond what a page entry's 16-bit fields can hold.
constexpr int32_t kLargestSize = 1000;
constexpr uint32_t kLastCharacter = 0xFFFF;  // glyph records hold UTF-16 code units

// A whole number of the given base filling the text, or -1.
int64_t WholeNumber(const std::string& text, int base) {
  // Eight characters at most keep the value far inside 64 bits in base 10 and 16.
  if (text.empty() || text.size() > 8) return -1;
  size_t used = 0;
  int64_t value = -1;
  try {
    value = std::stoll(text, &used, base);
  } catch (const std::exception&) {
    return -1;
  }
  // stoll would also take leading blanks and a sign, so the first character must be a digit of
  // some base; "+5" and " 5" are refused here.
  const bool digitsOnly = std::isxdigit(static_cast<unsigned char>(text[0])) != 0;
  // stoll stops quietly at the first character it cannot use, so "12px" gives 12 with used = 2,
  // and the length comparison refuses it.
  return used == text.size() && digitsOnly ? value : -1;
}

// "first-last" in decimal or "U+XXXX"; false when malformed, empty or beyond U+FFFF.
bool ParseRange(const std::string& text, DataWriter::FontCharacterRange& range) {
  // A text of neither form leaves both at -1 and is refused by the test below.
  int64_t first = -1, last = -1;
  if (text.rfind("U+", 0) == 0) {
    // A single character is a range of one: "U+00E9" gives 233 for both ends.
    first = last = WholeNumber(text.substr(2), 16);
  } else if (const size_t dash = text.find('-'); dash != std::string::npos) {
    first = WholeNumber(text.substr(0, dash), 10);
    last = WholeNumber(text.substr(dash + 1), 10);
  }
  // One test covers failed numbers as well: in "32-x" last is -1, which is below first. It also
  // refuses "126-32", and it must come before the casts to 16 bits, which would cut larger values
  // short.
  if (first < 0 || last < first || last > kLastCharacter) return false;
  range = {static_cast<uint16_t>(first), static_cast<uint16_t>(last), true};
  return true;
}

// Keeps the order, which is the order of preference, and drops empty pieces, so "a||b" gives two
// files.
std::vector<std::string> SplitFiles(const std::string& text) {
  std::vector<std::string> files;
  std::istringstream in(text);
  std::string file;
  while (std::getline(in, file, '|')) {
    if (!file.empty()) files.push_back(file);
  }
  return files;
}

// One line's font; throws with the reason alone (the caller adds where).
FontSource ParseLine(const std::string& line) {
  std::istringstream in(line);
  FontSource font;
  std::string files, size;
  in >> font.name >> files >> size;
  font.files = SplitFiles(files);
  // Words are read in order and a failed read leaves its string empty, so a missing name or file
  // shows up as an empty size. A file word made only of separators is caught by the first half.
  if (font.files.empty() || size.empty()) throw DataWriter::WriterError("expected: name file size ranges");
  const int64_t pixels = WholeNumber(size, 10);
  // Text that is no number arrives as -1 and is refused along with sizes out of range.
  if (pixels < 1 || pixels > kLargestSize) throw DataWriter::WriterError("size \"" + size + "\" is not 1 to 1000");
  font.size = static_cast<int32_t>(pixels);
  for (std::string text; in >> text;) {
    DataWriter::FontCharacterRange range;
    if (!ParseRange(text, range)) throw DataWriter::WriterError("range \"" + text + "\" is not first-last or U+XXXX");
    font.ranges.push_back(range);
  }
  if (font.ranges.empty()) throw DataWriter::WriterError("font " + font.name + " has no range");
  return font;
}

// The result refers into font.files, so it is valid only as long as the font. Relative paths are
// looked up from the working directory.
const std::string& ExistingFile(const FontSource& font) {
  for (const std::string& file : font.files) {
    if (std::filesystem::is_regular_file(file)) return file;
  }
  std::string tried;
  for (const std::string& file : font.files) tried += " " + file;
  throw DataWriter::WriterError("no font file found among" + tried);
}

}  // namespace

std::vector<FontSource> ReadFontList(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw DataWriter::WriterError("GameFonts: cannot read " + path);
  std::vector<FontSource> fonts;
  std::set<std::string> names;
  int32_t number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // The carriage return counts as blank, so an empty line of a file with Windows line ends is
    // still skipped.
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string where = "GameFonts: " + path + ":" + std::to_string(number) + ": ";
    try {
      // Added before its name is checked for a repeat; that does no harm, as the throw discards
      // the whole list.
      fonts.push_back(ParseLine(line));
    } catch (const DataWriter::WriterError& error) {
      throw DataWriter::WriterError(where + error.what());
    }
    if (!names.insert(fonts.back().name).second)
      throw DataWriter::WriterError(where + fonts.back().name + " given twice");
  }
  return fonts;
}

GameFontSet BuildGameFonts(const std::string& path, int16_t firstPage, int32_t firstEntry) {
  GameFontSet set;
  for (const FontSource& font : ReadFontList(path)) {
    // Each font adds exactly one page, so the count so far gives the next number: with firstPage
    // 3, the second font gets page 4.
    const int16_t page = static_cast<int16_t>(firstPage + set.pages.size());
    DataWriter::RenderedFont rendered;
    try {
      rendered = DataWriter::RenderFontFile(ExistingFile(font), font.size, font.ranges, page);
    } catch (const DataWriter::WriterError& error) {
      // Only rendering and the file search are wrapped here; errors from ReadFontList already
      // carry their own prefix and pass through unchanged.
      throw DataWriter::WriterError("GameFonts: [" + font.name + "] " + error.what());
    }
    rendered.record.name = font.name;
    // Read before this font's entry is appended, so it is the place that entry will take: with
    // firstEntry 100, the third font gets 102.
    rendered.record.pageEntry = firstEntry + static_cast<int32_t>(set.entries.size());
    set.records.push_back(std::move(rendered.record));
    set.entries.push_back(rendered.entry);
    set.pages.push_back(std::move(rendered.image));
  }
  return set;
}

}  // namespace GameFonts
