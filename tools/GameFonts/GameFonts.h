#pragma once
// The game's fonts from their description (game/fonts/fonts.txt): reads the list of fonts and
// renders each one with the data writer's FreeType path into a "FONT" record, the page entry that
// covers its glyph image and that image as a page of its own. The generator of the game's data
// appends the entries to its "TPAG" list and the pages to its "TXTR" list.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/DataWriter/GraphicsChunks.h"

namespace GameFonts {

// One line of the description.
struct FontSource {
  std::string name;                // the resource name, e.g. "font0"
  std::vector<std::string> files;  // candidates in order of preference; the first that exists is used
  int32_t size = 0;                // pixels
  std::vector<DataWriter::FontCharacterRange> ranges;  // all whole: every character gets a glyph
};

// The fonts of a description file, in its order. Blank lines and lines starting with '#' are
// skipped. Throws DataWriter::WriterError naming the file and line for a file that cannot be
// read, a line without name, file, size and at least one range, a size outside 1-1000, a range
// that is malformed, empty or beyond U+FFFF, or a name given twice.
std::vector<FontSource> ReadFontList(const std::string& path);

// The rendered fonts: records[i] names page entry firstEntry + i, and entries[i] covers
// pages[i] whole, which is page firstPage + i of the data file.
struct GameFontSet {
  std::vector<DataWriter::FontRecord> records;
  std::vector<DataWriter::TexturePageEntry> entries;
  std::vector<DataWriter::TexturePageImage> pages;
};

// Renders every font of the description file at path. Throws DataWriter::WriterError when the
// description is refused, when none of a font's files exists, or when FreeType cannot render
// one; the message names the font. The same description and font files give the same bytes.
GameFontSet BuildGameFonts(const std::string& path, int16_t firstPage, int32_t firstEntry);

}  // namespace GameFonts
