/*
 * Fills a background from a game-data record, an image file or memory, or generated pixels, and
 * draws it. A background's picture comes either from a texture-page entry in the game data or from
 * a bitmap of its own with a texture made from it; each draw method tests the page entry first and
 * otherwise uses the texture id. The run-time makers clear the old state, set flags and size,
 * store the bitmap and end in InitTexture, which remakes the texture. Loaders decode before they
 * clear, so a failed decode leaves the old picture in place.
 */
#include "Files/Background/Background.h"

#include <algorithm>
#include <initializer_list>

#include "Files/Code/Console.h"
#include "Files/Graphics/Images.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int64_t kRecordBytes = 20;          // name, three flags, page entry
// The word at +20 decides whether tile data follows, seven words fill +24 to +51, the word at +52
// is not read, and two more sit at +56 and +60, which ends the fixed part at 64.
constexpr int64_t kVersion2RecordBytes = 64;  // up to the tile data
constexpr int kClearedTileWords = 5;

// Script colours keep blue in the high byte, so this value is blue, not red.
constexpr uint32_t kPlaceholderBlue = 0xFF0000;  // script colour

// A size beyond what the device takes is held at its largest, so a script's size never asks for
// more memory than a texture can use.
void LimitToDevice(int32_t& width, int32_t& height) {
  const int32_t limit = GR_D3D_GetMaxTextureSize();
  if (width <= limit && height <= limit) return;
  g_RunnerLog->Output("Error creating background: image width or height exceeds maximum texture size of %d\n", limit);
  // Each side is held on its own and the proportions may change: with a limit of 8192, 10000 x 100
  // becomes 8192 x 100. Sizes of zero or below pass through unchanged.
  width = std::min(width, limit);
  height = std::min(height, limit);
}

bool Starts(const uint8_t* data, int64_t size, std::initializer_list<uint8_t> bytes) {
  // The length test must come first, because std::equal reads as many bytes as the signature has.
  if (size < static_cast<int64_t>(bytes.size())) return false;
  return std::equal(bytes.begin(), bytes.end(), data);
}

// The file's pixels as a one-frame bitmap, by the decoder its first bytes name; null when none
// reads it.
std::unique_ptr<TBitmap> Decode(const uint8_t* data, int64_t size) {
  int32_t width = 0, height = 0;
  if (Starts(data, size, {0xFF, 0xD8, 0xFF})) {
    if (uint32_t* pixels = ReadJPEG(data, size, &width, &height)) {
      std::unique_ptr<TBitmap> frame = BitmapLoader(pixels, width, height).Frame(0);
      // The decoder's buffer belongs to this function, and the frame has to be built from it
      // before it is freed.
      MEM_FREE(pixels);
      return frame;
    }
  }
  // These four bytes are common to GIF87a and GIF89a.
  if (Starts(data, size, {'G', 'I', 'F', '8'})) {
    if (uint32_t* pixels = ReadGIF(data, size, &width, &height)) {
      std::unique_ptr<TBitmap> frame = BitmapLoader(pixels, width, height).Frame(0);
      MEM_FREE(pixels);
      return frame;
    }
  }
  if (Starts(data, size, {0x89, 'P', 'N', 'G'})) {
    const uint32_t* pixels = PNG_Load(data, size, &width, &height, false);
    std::unique_ptr<TBitmap> frame = pixels ? BitmapLoader(pixels, width, height).Frame(0) : nullptr;
    // PNG pixels are released through PNG_Free rather than MEM_FREE, after the frame is built and
    // also when loading failed.
    PNG_Free();
    return frame;
  }
  return nullptr;
}

}  // namespace

// textureId starts at -1, so the FreeTexture call inside Clear has nothing to free here.
CBackground::CBackground() { Clear(); }

CBackground::~CBackground() { Clear(); }

void CBackground::Clear() {
  bitmap.reset();
  width = height = 0;
  transparent = smooth = preload = 0;
  pageEntry = nullptr;
  FreeTexture();
  for (int i = 0; i < kClearedTileWords; ++i) tileWords[i] = 0;
}

bool CBackground::LoadFromChunk(CRecordReader& reader, int64_t at) {
  // Clearing first means a record that fails part-way never leaves the previous picture behind.
  Clear();
  if (!reader.Has(at, kRecordBytes, "a background record")) return false;
  transparent = reader.U32(at + 4) != 0;
  smooth = reader.U32(at + 8) != 0;
  preload = reader.U32(at + 12) != 0;
  const uint32_t entryAt = reader.U32(at + 16);
  if (!TexturePage_EntryAt(reader.Chunk(), entryAt, &pageEntry)) {
    return reader.Fail("a background names a texture page entry at offset %u outside the game data", entryAt);
  }
  // The lookup can succeed and still give no entry; the background then stays 0 x 0.
  if (pageEntry) {
    width = pageEntry->boundingWidth;
    height = pageEntry->boundingHeight;
  }
  if (!GameHeader_Version2Mode()) return true;
  // The check above covered only the 20 bytes before this word, so a failed read here is reported
  // through Failed().
  if (reader.I32(at + 20) <= 1) return !reader.Failed();
  if (!reader.Has(at, kVersion2RecordBytes, "a version-2 background record")) return false;
  for (int i = 0; i < kBackgroundTileWords; ++i) tileWords[i] = reader.I32(at + 24 + 4 * i);
  tileWords2[0] = reader.I32(at + 56);
  tileWords2[1] = reader.I32(at + 60);
  // This points into the chunk without copying, so the game data must stay loaded as long as the
  // tile data is used.
  tileData = reader.Chunk().Data() + at + kVersion2RecordBytes;
  // The words are untrusted: drawing reads no entry beyond the data, whatever they claim.
  const int64_t available = (static_cast<int64_t>(reader.Chunk().DataSize()) - (at + kVersion2RecordBytes)) / 4;
  // Negative counts become 0 first, since two negatives would multiply to a positive claim. The
  // product is taken in 64 bits because two large 32-bit counts would overflow.
  const int64_t claimed = int64_t{std::max(TileCount(), 0)} * std::max(FramesPerTile(), 0);
  // The smaller of claim and room wins: 100 tiles of 4 frames claim 400 entries, but 1000
  // remaining bytes hold 250, so 250 is kept. The upper bound is raised to 0 because std::clamp
  // needs it no lower than the lower one.
  tileDataEntries = std::clamp<int64_t>(claimed, 0, std::max<int64_t>(available, 0));
  return true;
}

void CBackground::Assign(const CBackground& other) {
  // Without this test, Clear would wipe the source before anything was copied.
  if (&other == this) return;
  Clear();
  width = other.width;
  height = other.height;
  transparent = other.transparent;
  smooth = other.smooth;
  preload = other.preload;
  pageEntry = other.pageEntry;
  if (other.bitmap) bitmap = std::make_unique<CBitmap32>(*other.bitmap);
  // The texture id is not copied: each background frees its own, so a shared id would be freed
  // twice. A source with only a page entry leaves this one at -1.
  InitTexture();
}

void CBackground::InitTexture() {
  // Freeing first lets this be called again whenever the bitmap changes, without leaking the
  // earlier texture.
  FreeTexture();
  if (!bitmap) return;
  textureId = GR_Texture_CreateFromBitmap(bitmap.get());
  if (preload) GR_Texture_Preload(textureId);
}

void CBackground::FreeTexture() {
  if (textureId >= 0) GR_Texture_Free(textureId);
  // Resetting to -1 makes a repeated call harmless, which the loaders rely on when they free and
  // then reach Clear.
  textureId = -1;
}

int64_t CBackground::GetTexture() const { return pageEntry ? TexturePage_Handle(pageEntry) : textureId; }

bool CBackground::LoadFromFile(const char* path, bool removeBackground, bool smoothEdges, bool preloadTexture,
                               bool keepBackground) {
  int64_t size = 0;
  // The table has already found the file (the save area first, then the program's folder).
  void* data = path ? LoadSave_ReadFile(path, &size) : nullptr;
  if (!data) return false;
  // Decoded before anything is freed: a file that cannot be read keeps the old picture.
  const std::unique_ptr<TBitmap> image = Decode(static_cast<const uint8_t*>(data), size);
  MEM_FREE(data);
  if (!image) {
    g_RunnerLog->Output("Failed to decode background data in %s\n", path ? path : "");
    return false;
  }
  FreeTexture();
  CreateFromBitmap(*image, removeBackground, smoothEdges, preloadTexture, keepBackground);
  return true;
}

bool CBackground::LoadFromPNGData(const uint8_t* data, int64_t size, bool removeBackground, bool smoothEdges,
                                  bool preloadTexture, bool keepBackground) {
  // One decoder serves every format: it reads the data by its first bytes.
  const std::unique_ptr<TBitmap> image = data ? Decode(data, size) : nullptr;
  if (!image) return false;
  FreeTexture();
  CreateFromBitmap(*image, removeBackground, smoothEdges, preloadTexture, keepBackground);
  return true;
}

bool CBackground::LoadFromJPEGData(const uint8_t* data, int64_t size, bool removeBackground, bool smoothEdges,
                                   bool preloadTexture, bool keepBackground) {
  // The format in the name is not enforced: GIF bytes passed here still decode as GIF.
  return LoadFromPNGData(data, size, removeBackground, smoothEdges, preloadTexture, keepBackground);
}

bool CBackground::LoadFromGIFData(const uint8_t* data, int64_t size, bool removeBackground, bool smoothEdges,
                                  bool preloadTexture, bool keepBackground) {
  return LoadFromPNGData(data, size, removeBackground, smoothEdges, preloadTexture, keepBackground);
}

bool CBackground::ReadBack() {
  if (bitmap || !pageEntry) return false;
  Texture* texture = GR_Texture_Get(pageEntry->texture);
  uint32_t* pixels = texture ? GR_ReadTexturePixels(texture, pageEntry->sourceX, pageEntry->sourceY,
                                                    pageEntry->sourceWidth, pageEntry->sourceHeight)
                             : nullptr;
  // Nothing has changed up to this point, so after a failed read the background still draws from
  // its page.
  if (!pixels) return false;
  bitmap = std::make_unique<CBitmap32>(CBitmap32::FromPixels(pixels, pageEntry->sourceWidth, pageEntry->sourceHeight));
  MEM_FREE(pixels);
  // While a page entry is set, drawing and GetTexture prefer it; dropping it switches them to the
  // new texture.
  pageEntry = nullptr;
  InitTexture();
  return true;
}

void CBackground::CreateFromBitmap(const TBitmap& image, bool transparentFlag, bool smoothFlag, bool preloadFlag,
                                   bool keepAlpha) {
  // Clear zeroes the flags and size, so it has to run before they are set.
  Clear();
  transparent = transparentFlag;
  smooth = smoothFlag;
  preload = preloadFlag;
  width = image.Width();
  height = image.Height();
  const int32_t limit = GR_D3D_GetMaxTextureSize();
  if (width > limit || height > limit) {
    g_RunnerLog->Output("Error creating background: image width or height exceeds maximum texture size of %d\n", limit);
    // The oversized picture is not scaled or cropped; only its limited size survives, filled with
    // the placeholder colour.
    width = std::min(width, limit);
    height = std::min(height, limit);
    bitmap = std::make_unique<CBitmap32>(width, height, kPlaceholderBlue);
  } else {
    bitmap = std::make_unique<CBitmap32>(image, transparent, smooth, keepAlpha);
  }
  InitTexture();
}

void CBackground::CreateColour(int32_t w, int32_t h, uint32_t colour, bool preloadFlag) {
  Clear();
  preload = preloadFlag;
  // This changes w and h in place, so the size fields and the bitmap both get the limited values.
  LimitToDevice(w, h);
  width = w;
  height = h;
  bitmap = std::make_unique<CBitmap32>(w, h, colour);
  InitTexture();
}

void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preloadFlag) {
  Clear();
  preload = preloadFlag;
  LimitToDevice(w, h);
  width = w;
  height = h;
  bitmap = std::make_unique<CBitmap32>(CBitmap32::Gradient(w, h, colour1, colour2, kind));
  InitTexture();
}

void CBackground::SetAlphaFromBackground(const CBackground& other) {
  // A background still drawn from a texture page has no bitmap; ReadBack gives it one.
  if (!bitmap || !other.bitmap) {
    g_RunnerLog->Output("Both bitmaps need to be duplicated first\n");
    return;
  }
  bitmap->SetAlphaFromBitmap(*other.bitmap);
  // The texture was made from the bitmap's earlier pixels, so it must be remade for the new alpha
  // to show.
  InitTexture();
}

void CBackground::Draw(float x, float y) const {
  if (pageEntry) {
    GR_TexturePage_Draw(pageEntry, x, y);
  } else {
    GR_Texture_Draw(textureId, x, y);
  }
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                          float alpha) const {
  const float radians = GR_TurnRadians(angle);
  if (pageEntry) {
    GR_TexturePage_DrawTransformed(pageEntry, 0.0f, 0.0f, x, y, xscale, yscale, radians, colour, alpha);
  } else {
    GR_Texture_DrawTransformed(textureId, 0.0f, 0.0f, x, y, xscale, yscale, radians, colour, alpha);
  }
}

void CBackground::DrawStretched(float x, float y, float wantedWidth, float wantedHeight, uint32_t colour,
                                float alpha) const {
  // Beyond skipping empty results, this keeps the divisions below from dividing by zero.
  if (wantedWidth <= 0 || wantedHeight <= 0 || width <= 0 || height <= 0) return;
  // A 64 x 32 background stretched to 128 x 16 gets scales of 2 and 0.5.
  const float xscale = wantedWidth / static_cast<float>(width), yscale = wantedHeight / static_cast<float>(height);
  if (pageEntry) {
    GR_TexturePage_DrawTransformed(pageEntry, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
  } else {
    GR_Texture_DrawTransformed(textureId, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
  }
}

void CBackground::DrawPart(float left, float top, float partWidth, float partHeight, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha) const {
  if (pageEntry) {
    // The 0.0f before the colour is the rotation; DrawGeneral is the variant that takes an angle.
    GR_TexturePage_DrawPart(pageEntry, left, top, partWidth, partHeight, x, y, xscale, yscale, 0.0f, colour, alpha);
  } else {
    GR_Texture_DrawPart(textureId, left, top, partWidth, partHeight, x, y, xscale, yscale, 0.0f, colour, alpha);
  }
}

void CBackground::DrawGeneral(float left, float top, float partWidth, float partHeight, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                              uint32_t colour4, float alpha) const {
  // The angle is converted once, because both branches pass radians on.
  const float radians = GR_TurnRadians(angle);
  if (pageEntry) {
    GR_TexturePage_DrawGeneral(pageEntry, left, top, partWidth, partHeight, x, y, xscale, yscale, radians, colour1,
                               colour2, colour3, colour4, alpha);
  } else {
    GR_Texture_DrawGeneral(textureId, left, top, partWidth, partHeight, x, y, xscale, yscale, radians, colour1, colour2,
                           colour3, colour4, alpha);
  }
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool across, bool down, float areaLeft,
                            float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const {
  if (pageEntry) {
    // The two zeros are the origin, keeping x and y at the image's top-left corner as in DrawExt.
    GR_TexturePage_DrawTiled(pageEntry, 0.0f, 0.0f, x, y, xscale, yscale, across, down, areaLeft, areaTop, areaWidth,
                             areaHeight, colour, alpha);
  } else {
    GR_Texture_DrawTiled(textureId, 0.0f, 0.0f, x, y, xscale, yscale, across, down, areaLeft, areaTop, areaWidth,
                         areaHeight, colour, alpha);
  }
}
