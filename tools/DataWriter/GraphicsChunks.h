#pragma once
// Writers of the chunks of the game's images: texture-page entries ("TPAG"), page images
// ("TXTR"), sprites ("SPRT"), backgrounds ("BGND"), fonts ("FONT") and shaders ("SHDR"), plus
// PNG encoding and "RAW " blocks for page images. Each takes a plain description of the records
// and writes them in the container's layout; a record marked absent leaves its slot's offset 0.
// Written from the layouts alone: no record code is shared with the engine's readers.
//
// Sprites, backgrounds and fonts name their texture-page entries, which the "TPAG" chunk writes
// later in the file: they refer to entries by index through one CPageEntryLinks, which fills the
// references in when "TPAG" places the entries.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/DataWriter/DataWriter.h"

namespace DataWriter {

// ---- Page entries and page images ----

// References to texture-page entries by index across chunks.
class CPageEntryLinks {
 public:
  // Writes a u32 that will hold the container offset of entry index (0 for -1, no entry).
  void Ref(CDataWriter& w, int32_t entry);
  // Entry index now stands at offset: every earlier reference is filled in, later ones are
  // written directly.
  void Place(CDataWriter& w, int32_t entry, uint32_t offset);
  // The offset of a placed entry (0 when not placed yet).
  uint32_t OffsetOf(int32_t entry) const;
  // True when every reference has been filled in.
  bool Resolved() const { return m_pending.empty(); }

 private:
  std::map<int32_t, uint32_t> m_placed;
  std::map<int32_t, std::vector<Slot>> m_pending;
};

// One "TPAG" record (22 bytes of i16).
struct TexturePageEntry {
  int16_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
  int16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
  int16_t boundingWidth = 0, boundingHeight = 0;
  int16_t page = 0;  // page number in the "TXTR" list
};
// {u32 count, count offsets}, then the entries back to back on a 4-byte boundary. links (may be
// null) learns where each entry went.
void WriteTPAG(CDataWriter& w, const std::vector<TexturePageEntry>& entries, CPageEntryLinks* links);

// One page image: its flags word and its data (PNG or a "RAW " block).
struct TexturePageImage {
  uint32_t flags = 0;
  std::vector<uint8_t> data;
};
// {u32 count, count offsets of {u32 flags, u32 offset of the image}}, then the entries, then the
// images (each on a 4-byte boundary).
void WriteTXTR(CDataWriter& w, const std::vector<TexturePageImage>& pages);

// PNG data of width x height pixels 0xAARRGGBB (rows top first). Throws WriterError when libpng
// refuses.
std::vector<uint8_t> EncodePng(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
// A "RAW " block: kind 0 takes pixels 0xAARRGGBB and stores bytes R, G, B, A; kind 1 takes 16-bit
// words (alpha bits 0-3, red 4-7, green 8-11, blue 12-15) in the low halves of pixels.
std::vector<uint8_t> MakeRawBlock(int32_t width, int32_t height, uint32_t kind, const std::vector<uint32_t>& pixels);

// ---- Page packing ----

// One image to put on a page: width x height pixels 0xAARRGGBB, rows top first.
struct PageImageSource {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
// A page and the entries of its images, in the order given.
struct PackedPage {
  TexturePageImage image;
  std::vector<TexturePageEntry> entries;
};
// Puts the images on one PNG page (left to right in shelves, one transparent pixel apart). The
// transparent border of each image is trimmed: its entry's target offset says where the kept
// rectangle sits in the full image, its bounding size is the full image's. A wholly transparent
// image keeps one pixel. Entries name page number `page`.
PackedPage PackPage(const std::vector<PageImageSource>& images, int16_t page);
// How PackPages lays images out: each image's kept rectangle is surrounded by `edge` pixels that
// repeat its outermost pixels (so filtering at its border samples the image itself, never a
// neighbour), and no page is wider or taller than maxSide.
struct PagePacking {
  int32_t edge = 2;
  int32_t maxSide = 2048;
};
// Puts the images on pages in shelves as wide as a page, in the order given, trimming them as
// PackPage does; the entries of page k name page firstPage + k and list its images in order.
// Throws WriterError for an image that does not fit on a page with its edge.
std::vector<PackedPage> PackPages(const std::vector<PageImageSource>& images, int16_t firstPage,
                                  const PagePacking& packing);

// ---- "SPRT" ----

// A collision mask packed from a frame's pixels (0xAARRGGBB): solid where alpha is above the
// tolerance, height rows of (width + 7) / 8 bytes, the first pixel in the most significant bit.
std::vector<uint8_t> PackMask(int32_t width, int32_t height, const std::vector<uint32_t>& pixels, uint8_t tolerance);

struct SpriteRecord {
  bool present = true;
  std::string name;
  int32_t width = 1, height = 1;
  int32_t bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
  bool transparent = true, smooth = false, preload = true;
  int32_t bboxMode = 0;
  bool precise = true;
  int32_t xOrigin = 0, yOrigin = 0;
  // The extended form: frame count -1, then an unread word, the kind and (version-2 data) the
  // playback speed.
  bool extended = false;
  int32_t kind = 0;
  float playbackSpeed = 30.0f;
  // Kind 0: the page entries of the frames (-1: no entry) and the masks, each height rows of
  // (width + 7) / 8 bytes.
  std::vector<int32_t> frames;
  std::vector<std::vector<uint8_t>> masks;
  // Kinds 1 and 2: the kind data after the header, as bytes.
  std::vector<uint8_t> kindData;
  // For malformed-data tests: the frame count written in place of frames.size().
  std::optional<int32_t> frameCountOverride;
};
// version2: the header's major version is 2 or more (the record then carries the playback speed
// of the extended form, and a frame count word where the frame count is 0).
void WriteSPRT(CDataWriter& w, const std::vector<SpriteRecord>& sprites, CPageEntryLinks& links, bool version2);
// The kind data of a skeleton sprite (kind 2): an unread word, the JSON, atlas and image sizes,
// the page's width and height, then the JSON text, the atlas text and the PNG page, stored as
// they are.
std::vector<uint8_t> SkeletonKindData(const std::string& json, const std::string& atlas,
                                      const std::vector<uint8_t>& png, int32_t pageWidth, int32_t pageHeight);

// ---- "BGND" ----

struct BackgroundRecord {
  bool present = true;
  std::string name;
  bool transparent = false, smooth = false, preload = false;
  int32_t pageEntry = -1;
  // Version-2 data: the word at +20, and when it is above 1 the tile-set words and the tile data.
  int32_t version2Word = 0;
  std::array<int32_t, 7> tileWords{};
  int32_t unread52 = 0;
  std::array<int32_t, 2> tileWords2{};
  std::vector<uint8_t> tileData;
};
void WriteBGND(CDataWriter& w, const std::vector<BackgroundRecord>& backgrounds, CPageEntryLinks& links, bool version2);

// ---- "FONT" ----

struct FontGlyphRecord {
  uint16_t character = 0;
  int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
  std::vector<std::pair<int16_t, int16_t>> kerning;
};

struct FontRecord {
  bool present = true;
  std::string name;
  std::string typeface;
  int32_t size = 12;
  bool bold = false, italic = false;
  uint16_t first = 32;
  uint8_t charset = 0;
  uint8_t antialiasPlusOne = 0;  // 0: not given
  uint32_t last = 127;
  int32_t pageEntry = -1;
  float xScale = 1.0f, yScale = 1.0f;
  std::vector<FontGlyphRecord> glyphs;
};
// The records, then the 256-entry character table as the chunk's last 512 bytes (entry c of
// characterTable; a table with fewer entries is padded with the identity).
void WriteFONT(CDataWriter& w, const std::vector<FontRecord>& fonts, CPageEntryLinks& links,
               const std::vector<uint16_t>& characterTable);
// The game's table: 0..127 to themselves, 128..255 to '?'.
std::vector<uint16_t> DefaultFontCharacterTable();

// Characters first to last, both included. A whole range keeps every character, also those the
// face lacks, which then show the face's missing-glyph image (a data font's fixed range, e.g. the
// control characters 127-159 of a Latin-1 font, still has a glyph for each code).
struct FontCharacterRange {
  uint16_t first = 32, last = 127;
  bool whole = false;
};
// A font rendered from a font file: its record, its page image and the one page entry covering
// that image whole (no trim, so the glyph rectangles stay exact).
struct RenderedFont {
  FontRecord record;  // name empty and page entry -1: the caller sets both
  TexturePageImage image;
  TexturePageEntry entry;
};
// Renders the characters of the ranges that the font file has (others are left out, except in a
// whole range) at size
// pixels with FreeType, each glyph in a cell of its own on one PNG page (shelves at most 1024
// pixels wide, one transparent pixel apart), white with the coverage in alpha. Metrics as the
// engine gives a font file's glyphs: width = ceil(outline width), height from the line's top to
// the glyph's bottom, shift = ceil(advance), offset = ceil(left bearing), in whole pixels; the
// bitmap's top row sits ceil(ascender - top bearing) below the cell's top, and what falls outside
// the cell is cut off. The record's typeface is the face's family, bold and italic its style's;
// first and last the lowest and highest character given. The entry names page `page`. Throws
// WriterError for a file FreeType cannot open or size, and for glyphs that do not fit one page of
// 2048 x 2048.
RenderedFont RenderFontFile(const std::string& path, int32_t size, const std::vector<FontCharacterRange>& ranges,
                            int16_t page);

// ---- "SHDR" ----

struct ShaderRecord {
  bool present = true;
  std::string name;
  int32_t type = 1;
  // Four {vertex, fragment} pairs; an empty text is written as no text (offset 0).
  std::array<std::string, 8> texts;
  std::vector<std::string> attributes;
  // The extended form (type bit 31): version, then with version > 0 four data blocks and with
  // version >= 2 two further blocks (their offsets at 20+n and 22+n, unread words between).
  bool extended = false;
  int32_t version = 0;
  std::array<std::vector<uint8_t>, 4> blocks;
  std::array<std::vector<uint8_t>, 2> furtherBlocks;
};
void WriteSHDR(CDataWriter& w, const std::vector<ShaderRecord>& shaders);

}  // namespace DataWriter
