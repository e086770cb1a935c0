/*
 * Turns three sources into one form, m_glyphs, a list of pointers sorted by character that
 * FindIndex searches by halving. Records from the game data are pointed at in place, while glyphs
 * made from sprite frames or a font file live in m_ownGlyphs, which must not grow or be reordered
 * once the pointers are taken. A file font passes through ReadFontFile, OpenFace, MakeFileGlyphs
 * and MakeGlyphCache in that order, each step needing what the one before it left. Its images are
 * made late: GetGlyph asks the cache for one at the first look-up, while measuring goes through
 * FindGlyph and leaves the cache alone.
 */
#include "Files/Font/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "Files/Code/Console.h"
#include "Files/Font/FontTable.h"
#include "Files/Font/GlyphCache.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

namespace {

// The count is the last header field, 4 bytes at offset 40, so the list of glyph offsets starts at
// 44.
constexpr int64_t kRecordHeaderBytes = 44;  // up to the glyph count
constexpr int64_t kKerningPairBytes = 4;
constexpr uint16_t kSpace = 32;
// Widest shift of a sprite font before any glyph is seen.
constexpr int32_t kNoShiftYet = -999;
// The file font's defaults.
constexpr int32_t kFileFontLastCharacter = 255;
constexpr uint32_t kFileFontAntialias = 3;

// FontGlyph keeps UTF-16 code units: characters above them cannot be reached by a line.
constexpr FT_ULong kLastGlyphCharacter = 0xFFFF;

// FontGlyph records are read in place through a cast pointer and the type needs 2-byte alignment,
// so an odd address must be refused.
bool OnTwoByteBoundary(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 1) == 0; }

// Pixels of 26.6 fixed point, rounded up (also for negative values).
int32_t CeilPixels(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }
// Widens before adding, so a huge metric cannot overflow where FT_Pos has 32 bits, as on Windows.
// 65 (just over a pixel) gives 128 >> 6 = 2, and -65 gives -2 >> 6 = -1.
int64_t CeilPixels64(FT_Pos v) { return (int64_t{v} + 63) >> 6; }

void LogFreeTypeError(FT_Error error, const char* what, const char* name = nullptr) {
  if (name) {
    g_RunnerLog->Output("FreeType :: error = %08x(%d) :: %s %s\n", error, error, what, name);
  } else {
    g_RunnerLog->Output("FreeType :: error = %08x(%d) :: %s\n", error, error, what);
  }
}

}  // namespace

// m_fileData holds an untyped block, which delete cannot free, so it goes back through the memory
// manager.
void CFontOZ::BlockRelease::operator()(void* block) const { MemoryManager::Release(block); }

CFontOZ::CFontOZ() { Clear(); }

// Clear runs first because it would reset the name, size and style set here. LoadFreeType runs
// after them because it finds the file by Name() and scales the face by size.
CFontOZ::CFontOZ(const char* file, int32_t fontSize, bool isBold, bool isItalic, int32_t firstCharacter,
                 int32_t lastCharacter) {
  Clear();
  m_name.Set(file);
  size = fontSize;
  bold = isBold;
  italic = isItalic;
  first = std::max(firstCharacter, 0);
  last = std::min(lastCharacter, kFileFontLastCharacter);
  charset = 0;
  antialias = kFileFontAntialias;
  LoadFreeType();
  if (textureId < 0) CreateTexture();
}

// Position j is both the character's place in the map and its frame. The map "AB" over a sprite of
// 5 frames gives A frame 0, B frame 1 and an added space with number 2, which is not drawn because
// drawing skips spaces. The number travels in width, so the later sort does not lose it.
CFontOZ::CFontOZ(int32_t spriteIndex, const char* characterMap, bool proportional, int32_t separation) {
  Clear();
  const CSprite* const source = Sprite_Exists(spriteIndex) ? Sprite_Data(spriteIndex) : nullptr;
  if (!source) return;
  sprite = spriteIndex;

  std::vector<uint16_t> characters;
  bool hasSpace = false;
  for (const char* p = characterMap; p && *p;) {
    const uint16_t c = UTF8_NextChar(&p);
    characters.push_back(c);
    hasSpace = hasSpace || c == kSpace;
  }
  const int64_t frames = std::max(source->frameCount, 0);
  // Characters beyond the last frame get no glyph: "ABCD" over 2 frames maps only A and B.
  const int64_t mapped = std::min<int64_t>(static_cast<int64_t>(characters.size()), frames);
  const int64_t count = mapped + (hasSpace ? 0 : 1);

  m_ownGlyphs.reserve(static_cast<size_t>(count));
  int32_t widestShift = kNoShiftYet;
  for (int64_t j = 0; j < count; ++j) {
    const bool added = j == mapped;
    int32_t left = 0;
    int32_t right = source->width;
    const CTexturePage* const entry =
        static_cast<size_t>(j) < source->pageEntries.size() ? source->pageEntries[static_cast<size_t>(j)] : nullptr;
    // Proportional glyphs advance by the used part of the frame instead of its full width. With
    // targetX 3, targetWidth 7 and separation 1, left is 3 and right 10, so shift is 1 + 10 - 3 =
    // 8 and offset -3 pulls the frame back until its used part starts at the pen.
    if (j < frames && proportional && entry) {
      left = entry->targetX;
      right = left + entry->targetWidth;
    }
    FontGlyph glyph{};
    glyph.character = added ? kSpace : characters[static_cast<size_t>(j)];
    glyph.width = static_cast<int16_t>(j);
    glyph.height = static_cast<int16_t>(source->height);
    glyph.shift = static_cast<int16_t>(separation + right - left);
    glyph.offset = static_cast<int16_t>(-left);
    if (!added && glyph.character != kSpace) widestShift = std::max<int32_t>(widestShift, glyph.shift);
    m_ownGlyphs.push_back(glyph);
  }
  // Has to come before the sort, while the added space is still the last element. It advances as
  // far as the widest mapped character.
  if (!hasSpace) m_ownGlyphs.back().shift = static_cast<int16_t>(widestShift);
  lineHeight = source->height;

  std::stable_sort(m_ownGlyphs.begin(), m_ownGlyphs.end(),
                   [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
  // Pointers are taken only after the vector has its final size and order; a later push_back could
  // move the glyphs and leave these dangling.
  for (const FontGlyph& glyph : m_ownGlyphs) m_glyphs.push_back(&glyph);
  first = m_ownGlyphs.front().character;
  last = first + static_cast<int32_t>(m_ownGlyphs.size());
}

// m_face is a raw pointer and textureId a plain number, so the members' own destructors would
// release neither.
CFontOZ::~CFontOZ() { Clear(); }

void CFontOZ::Clear() {
  m_name.Adopt(nullptr);
  m_glyphs.clear();
  m_ownGlyphs.clear();
  // textureId can still hold the glyph cache's id after this call; FreeTexture below resets it.
  ForgetFileFont();
  FreeTexture();
  alphaMap.clear();
  xScale = yScale = 1.0f;
  size = 12;
  bold = italic = 0;
  first = 32;
  last = 128;
  sprite = -1;
  edgeExpansion = 0.0f;
  lineHeight = 0;
}

// Each block is checked against the data before it is read, and the glyphs stay where they are, so
// the chunk must outlive the font. A failure part way can leave some glyphs and metrics filled in,
// but no name, since that is set last.
bool CFontOZ::LoadFromChunk(CRecordReader& reader, int64_t at) {
  Clear();
  if (!reader.Has(at, kRecordHeaderBytes, "a font record")) return false;
  const char* const typeface = reader.TextAt(at + 4);
  const uint32_t itemAt = reader.U32(at + 28);
  if (!TexturePage_EntryAt(reader.Chunk(), itemAt, &pageItem)) {
    return reader.Fail("a font names a texture page entry at offset %u outside the game data", itemAt);
  }
  size = reader.I32(at + 8);
  bold = reader.U32(at + 12) != 0;
  italic = reader.U32(at + 16) != 0;
  // Bits 0-15 the first character, 16-23 the character set, 24-31 the antialiasing level + 1.
  const uint32_t range = reader.U32(at + 20);
  // A zero byte leaves the field as it was, which is why the antialiasing level is stored plus
  // one. 0x04000041 gives first 65, an unchanged charset and antialias 3.
  if ((range >> 16) & 0xFF) charset = (range >> 16) & 0xFF;
  if (range >> 24) antialias = (range >> 24) - 1;
  first = static_cast<int32_t>(range & 0xFFFF);
  last = reader.I32(at + 24);
  textureWidth = pageItem ? pageItem->sourceWidth : 0;
  textureHeight = pageItem ? pageItem->sourceHeight : 0;
  xScale = reader.F32(at + 32);
  yScale = reader.F32(at + 36);
  const uint32_t glyphs = reader.U32(at + 40);
  // Checked before the reserve, so a damaged count fails here instead of asking for a huge
  // allocation.
  if (!reader.HasList(at + kRecordHeaderBytes, glyphs, "a font's glyph list")) return false;
  m_glyphs.reserve(glyphs);
  for (uint32_t i = 0; i < glyphs; ++i) {
    const uint32_t glyphAt = reader.U32(at + kRecordHeaderBytes + 4 * int64_t{i});
    if (!reader.Has(glyphAt, sizeof(FontGlyph), "a font glyph")) return false;
    const auto* const glyph = reinterpret_cast<const FontGlyph*>(reader.Chunk().Data() + glyphAt);
    if (!OnTwoByteBoundary(glyph))
      return reader.Fail("the font glyph at offset %u is not on a 2-byte boundary", glyphAt);
    // A negative count is refused first, as it would make the length negative. Three pairs need 12
    // bytes after the 16-byte record.
    if (glyph->kerningCount < 0 || !reader.Has(int64_t{glyphAt} + sizeof(FontGlyph),
                                               kKerningPairBytes * glyph->kerningCount, "a glyph's kerning")) {
      return reader.Fail("the font glyph at offset %u has %d kerning pairs", glyphAt, glyph->kerningCount);
    }
    // Kept in list order without a sort, so look-up relies on the data listing its characters in
    // ascending order.
    m_glyphs.push_back(glyph);
    lineHeight = std::max<int32_t>(lineHeight, glyph->height);
  }
  if (reader.Failed()) return false;
  m_name.Set(typeface);
  return true;
}

void CFontOZ::CreateTexture() {
  // A file font's texture is its glyph cache's, which still draws into it.
  if (m_cache) return;
  FreeTexture();
  const char* const name = Name();
  if (sprite != -1 || !name || !*name || alphaMap.empty()) return;
  textureId =
      GR_Texture_CreateFromAlpha(textureWidth, textureHeight, alphaMap.data(), static_cast<int64_t>(alphaMap.size()));
}

void CFontOZ::FreeTexture() {
  // The glyph cache must not draw into a freed texture: it goes with it (the glyphs then draw
  // nothing).
  m_cells.clear();
  m_cache.reset();
  if (GR_Texture_Exists(textureId)) GR_Texture_Free(textureId);
  textureId = -1;
}

// A miss searches once more for the fallback glyph, and a miss of that one returns -1, so the
// recursion is at most one level deep. With 32, 65 and 66 in the list, 67 is compared with 65,
// then 66, then falls back. An empty list skips the loop. Among duplicates, the one returned
// depends on where the halving lands.
int32_t CFontOZ::FindIndex(uint16_t character) const {
  int32_t low = 0;
  int32_t high = GlyphCount() - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const uint16_t found = m_glyphs[static_cast<size_t>(middle)]->character;
    if (found == character) return middle;
    if (found < character)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return character == kFontMissingGlyph ? -1 : FindIndex(kFontMissingGlyph);
}

const FontGlyph* CFontOZ::FindGlyph(uint16_t character) const {
  const int32_t index = FindIndex(character);
  return index < 0 ? nullptr : m_glyphs[static_cast<size_t>(index)];
}

const FontGlyph* CFontOZ::GetGlyph(uint16_t character) {
  const int32_t index = FindIndex(character);
  if (index < 0) return nullptr;
  const size_t i = static_cast<size_t>(index);
  // No cells means there is no glyph cache, either because this is no file font or because
  // FreeTexture dropped it, so m_cache must not be used past this line when they are empty.
  if (m_cells.empty()) return m_glyphs[i];
  // A file font's glyphs are its own, in the order of m_glyphs.
  FontGlyph& glyph = m_ownGlyphs[i];
  // Both at -1 marks a glyph without an image in the cache, as MakeFileGlyphs leaves it. The
  // hand-made space has 0, 0, so it is not sent to the cache and its cell stays null.
  if (glyph.x == -1 && glyph.y == -1) m_cells[i] = m_cache->CacheGlyph(&glyph, GR_Batch_FrameCounter());
  if (m_cells[i]) m_cells[i]->frameLastUsed = GR_Batch_FrameCounter();
  return &glyph;
}

int32_t CFontOZ::GetShift(uint16_t character) const {
  const FontGlyph* const glyph = FindGlyph(character);
  return glyph ? glyph->shift : 0;
}

int32_t CFontOZ::TextWidth(const uint16_t* text) const {
  int32_t width = 0;
  for (const uint16_t* c = text; c && *c; ++c) width += GetShift(*c);
  return width;
}

int32_t CFontOZ::TextHeight(const uint16_t*) const { return lineHeight; }

// Expects a cleared font with its name and size set, because MakeFileGlyphs appends to the glyph
// lists.
void CFontOZ::LoadFreeType() {
  if (!ReadFontFile() || !OpenFace()) return;
  MakeFileGlyphs();
  // The earlier steps clean up after their own failures, but by now glyphs exist too. Left in
  // place without a cache, they would be measured yet have no image.
  if (!MakeGlyphCache()) {
    m_glyphs.clear();
    m_ownGlyphs.clear();
    ForgetFileFont();
  }
}

bool CFontOZ::ReadFontFile() {
  const char* const name = Name();
  void* data = nullptr;
  // A file in the save area hides one of the same name in the bundle, even if reading it then
  // fails.
  if (name && LoadSave_SaveFileExists(name)) {
    data = LoadSave_ReadSaveFile(name, &m_fileSize);
  } else if (name && LoadSave_BundleFileExists(name)) {
    data = LoadSave_ReadBundleFile(name, &m_fileSize);
  }
  if (!data) {
    g_RunnerLog->Output("FreeType :: unable to find font file %s\n", name ? name : "");
    return false;
  }
  m_fileData.reset(data);
  return true;
}

bool CFontOZ::OpenFace() {
  FT_Face face = nullptr;
  // FreeType does not copy the memory it is given, so m_fileData must stay allocated until
  // FT_Done_Face.
  FT_Error error = FT_New_Memory_Face(Font_FreeTypeLibrary(), static_cast<const FT_Byte*>(m_fileData.get()),
                                      static_cast<FT_Long>(m_fileSize), 0, &face);
  if (error) {
    LogFreeTypeError(error, "Unable to open font file", Name());
    ForgetFileFont();
    return false;
  }
  // Stored before the next steps, so that ForgetFileFont can release the face if one of them
  // fails.
  m_face = face;
  // The size is in 1/64 points, and a resolution of 0 means 72 dpi, where a point is a pixel: size
  // 12 passes 768 and gives 12 pixels per em.
  error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 0, 0);
  if (error) {
    LogFreeTypeError(error, "Unable to set font pixel size");
    ForgetFileFont();
    return false;
  }
  // The codes listed from the charmap are compared with UTF-16 text, so they must be Unicode.
  error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (error) {
    LogFreeTypeError(error, "Unable to select unicode font character map");
    ForgetFileFont();
    return false;
  }
  return true;
}

void CFontOZ::MakeFileGlyphs() {
  FT_Face const face = m_face;
  FontGlyph space{};
  space.character = kSpace;
  // FreeType returns 0 for success, hence the negation. On failure the space keeps a shift of 0.
  if (!FT_Load_Glyph(face, FT_Get_Char_Index(face, kSpace), FT_LOAD_DEFAULT))
    space.shift = static_cast<int16_t>(CeilPixels(face->glyph->advance.x));
  m_ownGlyphs.push_back(space);

  const FT_Pos ascender = face->size->metrics.ascender;
  m_cellNeedWidth = m_cellNeedHeight = 1;
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
    if (c > kLastGlyphCharacter) continue;
    FontGlyph glyph{};
    glyph.character = static_cast<uint16_t>(c);
    glyph.x = glyph.y = -1;
    // A glyph that fails to load keeps zero metrics but still gets its entry, so its character
    // does not fall back to U+25AF.
    if (!FT_Load_Glyph(face, index, FT_LOAD_DEFAULT)) {
      const FT_Glyph_Metrics& metrics = face->glyph->metrics;
      glyph.width = static_cast<int16_t>(CeilPixels(metrics.width));
      // Height runs from the top of the line, not of the ink, down to the ink's bottom. With
      // ascender 640, horiBearingY 448 and height 576 the sum is 768, or 12 pixels: 3 of gap and 9
      // of ink.
      glyph.height = static_cast<int16_t>(CeilPixels(metrics.height - metrics.horiBearingY + ascender));
      glyph.shift = static_cast<int16_t>(CeilPixels(face->glyph->advance.x));
      glyph.offset = static_cast<int16_t>(CeilPixels(metrics.horiBearingX));
      // What its image takes in a cache cell: its advance or its ink (a pixel more for an edge
      // off the grid) across, and down to the ink's bottom from the line's top.
      m_cellNeedWidth =
          std::max({m_cellNeedWidth, CeilPixels64(face->glyph->advance.x), CeilPixels64(metrics.width) + 1});
      m_cellNeedHeight =
          std::max(m_cellNeedHeight, CeilPixels64(ascender - metrics.horiBearingY) + CeilPixels64(metrics.height) + 1);
    }
    m_ownGlyphs.push_back(glyph);
  }
  // If the charmap has a space of its own, character 32 has two entries, and the stable sort keeps
  // the hand-made one in front.
  std::stable_sort(m_ownGlyphs.begin(), m_ownGlyphs.end(),
                   [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
  for (const FontGlyph& glyph : m_ownGlyphs) m_glyphs.push_back(&glyph);
  lineHeight = CeilPixels(face->size->metrics.height);
}

bool CFontOZ::MakeGlyphCache() {
  const int64_t limit = std::min<int64_t>(GR_D3D_GetMaxTextureSize(), kGlyphCacheLargestSide);
  // The face's size metrics are what the file claims. They make the cells while the texture
  // they ask for is no larger than the one the charmap's glyphs need; a font claiming larger
  // glyphs than it has gets cells and a texture for the glyphs it has.
  const FT_Size_Metrics& metrics = m_face->size->metrics;
  // Clamps in 64 bits before narrowing, so an absurd metric cannot wrap to a small or negative
  // side.
  const auto cellSide = [limit](int64_t pixels) { return static_cast<int32_t>(std::clamp<int64_t>(pixels, 0, limit)); };
  int32_t cellWidth = cellSide(CeilPixels64(metrics.max_advance));
  int32_t cellHeight = cellSide(CeilPixels64(metrics.height));
  int64_t side = GlyphCache_Side(cellWidth, cellHeight, limit);
  // Capped at the claimed cell, so this second choice can only shrink it: a claim of 12 x 16 with
  // a need of 15 x 14 gives 12 x 14.
  const int32_t neededWidth = std::min(cellWidth, cellSide(m_cellNeedWidth));
  const int32_t neededHeight = std::min(cellHeight, cellSide(m_cellNeedHeight));
  const int64_t neededSide = GlyphCache_Side(neededWidth, neededHeight, limit);
  if (neededSide < side) {
    cellWidth = neededWidth;
    cellHeight = neededHeight;
    side = neededSide;
  }
  if (side > limit) {
    g_RunnerLog->Output(
        "FreeType :: font %s at size %d needs a glyph cache larger than the largest it may have (%lld)\n", Name(), size,
        static_cast<long long>(limit));
    return false;
  }
  auto cache = std::make_unique<CGlyphCache>();
  if (!cache->Init(static_cast<int32_t>(side), static_cast<int32_t>(side), cellWidth, cellHeight, m_face)) {
    g_RunnerLog->Output("FreeType :: font %s: its glyph cache texture cannot be made\n", Name());
    return false;
  }
  m_cache = std::move(cache);
  // One empty cell per glyph, in the order of m_glyphs, which for a file font is also that of
  // m_ownGlyphs; GetGlyph uses one index for all three.
  m_cells.assign(m_glyphs.size(), nullptr);
  textureId = m_cache->TextureId();
  edgeExpansion = 0.0f;
  return true;
}

// Each member is left empty or null, so it can run again, as when Clear follows a failed load.
void CFontOZ::ForgetFileFont() {
  // The cells point at the glyphs and the face at the file data: they go first.
  m_cells.clear();
  m_cache.reset();
  if (m_face) FT_Done_Face(m_face);
  m_face = nullptr;
  m_fileData.reset();
  m_fileSize = 0;
}

int64_t CFontOZ::GetTexture() const { return pageItem ? TexturePage_Handle(pageItem) : textureId; }
