/*
 * Keeps a sprite's frames, box, origin and masks, whether they come from a game data record, an
 * image file, pixels or another sprite. Frames either lie on texture pages shared with the game
 * data or are bitmaps the sprite owns, from which it makes its textures and then its own page
 * entries; the ownership flag tells the two apart and decides what is freed. Changes to the frames
 * mostly run through one path: replace the bitmaps, rebuild textures, then entries, then bounds,
 * then masks. That order matters, as each entry stores its texture's id. Vector and skeleton
 * sprites keep their data in separate objects and leave the bitmap lists empty.
 */
#include "Files/Sprite/Sprite.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Files/Code/Console.h"
#include "Files/Graphics/Images.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Skeleton.h"
#include "Files/Sprite/SpriteMask.h"
#include "Files/Sprite/SpriteVector.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int64_t kRecordHeaderBytes = 60;  // +0 name .. +56 frame count
// Found in place of the frame count, it says that a kind word and possibly a playback speed follow
// the header.
constexpr int32_t kExtendedForm = -1;
constexpr int64_t kSkeletonHeaderWords = 6;  // an unread word, then five sizes

bool Starts(const uint8_t* data, int64_t size, std::initializer_list<uint8_t> bytes) {
  // The size is tested first, so data shorter than the signature is never read past its end.
  if (!data || size < static_cast<int64_t>(bytes.size())) return false;
  return std::equal(bytes.begin(), bytes.end(), data);
}

bool NamesASkeleton(const char* path) {
  const size_t length = std::strlen(path);
  // The length test keeps path + length - 5 from pointing before the string; case is ignored, so
  // "A.JSON" counts too.
  return length > 4 && strcasecmp(path + length - 5, ".json") == 0;
}

}  // namespace

CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

void CSprite::FreeOwnedPageEntries() {
  // Entries shared with the game data are only dropped from the list, since other sprites may
  // point at them. An owned entry gives up its handle while it still exists, then is deleted.
  if (pageEntriesOwned) {
    for (CTexturePage* entry : pageEntries) {
      TexturePage_ForgetHandle(entry);
      delete entry;
    }
  }
  pageEntries.clear();
  pageEntriesOwned = 0;
}

void CSprite::FreeTextures() {
  for (int32_t& id : textureIds) {
    if (id >= 0) GR_Texture_Free(id);
    // With the id back at -1, a second call frees nothing twice.
    id = -1;
  }
}

void CSprite::FreeVectorData() { vector.reset(); }

void CSprite::Clear() {
  // Puts the sprite back to an empty bitmap sprite. The name and index go too, so a method that
  // refills a sprite in place saves them first and puts them back, as Assign and CutStrip do.
  FreeVectorData();
  skeleton.reset();
  FreeOwnedPageEntries();
  FreeTextures();
  textureIds.clear();
  frameBitmaps.clear();
  masks.clear();
  masksBuilt = 0;
  frameCount = 0;
  width = 1;
  height = 1;
  bbox = {0, 0, 0, 0};
  transparent = 1;
  smooth = 0;
  preload = 1;
  bboxMode = BBOX_AUTOMATIC;
  precise = 1;
  xOrigin = 0;
  yOrigin = 0;
  name = nullptr;
  index = 0;
  kind = SPRITE_BITMAP;
}

void CSprite::Free() { Clear(); }

int32_t CSprite::BoundingRadius(int32_t w, int32_t h, int32_t xo, int32_t yo) {
  // The radius is the distance from the origin to the farthest of the four corners, rounded up. A
  // 32 x 32 sprite with its origin at 16, 16 has 512 for each corner, whose root 22.6 gives 23;
  // with the origin at 0, 0 the far corner gives 2048, 45.3 and so 46.
  const float fx = static_cast<float>(xo), fy = static_cast<float>(yo);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float squares[4] = {fx * fx + fy * fy, (fw - fx) * (fw - fx) + fy * fy, fx * fx + (fh - fy) * (fh - fy),
                            (fw - fx) * (fw - fx) + (fh - fy) * (fh - fy)};
  // Records may claim any size: a radius beyond the 32-bit range is held at its largest value.
  double radius = 0;
  for (const float square : squares) radius = std::max(radius, std::ceil(static_cast<double>(std::sqrt(square))));
  // Compared as a double before the cast, because converting a value outside the int32_t range is
  // undefined.
  return radius < INT32_MAX ? static_cast<int32_t>(radius) : INT32_MAX;
}

bool CSprite::LoadFromChunk(CRecordReader& reader, int64_t at) {
  Clear();
  // One check covers the fixed header, up to and including the frame count at +56; words after it
  // need checks of their own.
  if (!reader.Has(at, kRecordHeaderBytes, "a sprite record")) return false;
  width = reader.I32(at + 4);
  height = reader.I32(at + 8);
  // The record keeps the box as left, right, bottom, top.
  bbox.left = reader.I32(at + 12);
  bbox.right = reader.I32(at + 16);
  bbox.bottom = reader.I32(at + 20);
  bbox.top = reader.I32(at + 24);
  transparent = reader.U32(at + 28) != 0;
  smooth = reader.U32(at + 32) != 0;
  preload = reader.U32(at + 36) != 0;
  bboxMode = reader.I32(at + 40);
  precise = reader.U32(at + 44) != 0;
  xOrigin = reader.I32(at + 48);
  yOrigin = reader.I32(at + 52);
  // Zero or more is a plain bitmap record, -1 the extended form, and other negative values are
  // refused below.
  int32_t count = reader.I32(at + 56);
  // Refused early, because the mask size in ReadBitmapFrames is a product of both and would turn
  // negative.
  if (width < 0 || height < 0) {
    return reader.Fail("a sprite record at offset %lld has the size %d x %d", static_cast<long long>(at), width,
                       height);
  }
  int64_t kindData = at + kRecordHeaderBytes;
  // In the extended form the word at +60 is not read and the kind is at +64. In version 2 mode the
  // speed follows at +68 and the kind's data starts at +72; otherwise the data starts at +68.
  if (count == kExtendedForm) {
    kind = reader.I32(at + 64);
    if (GameHeader_Version2Mode()) {
      playbackSpeed = reader.F32(at + 68);
      kindData = at + 72;
    } else {
      kindData = at + 68;
    }
    // A count of zero makes ReadBitmapFrames take the real count from the kind's data in version 2
    // mode.
    count = 0;
  } else if (count < 0) {
    return reader.Fail("a sprite record at offset %lld has %d frames", static_cast<long long>(at), count);
  }
  // Catches a failed read of the kind or speed, which lie beyond the header checked above.
  if (reader.Failed()) return false;
  frameCount = count;

  // Clear left the kind at SPRITE_BITMAP, so a plain record takes the first case.
  switch (kind) {
    case SPRITE_BITMAP:
      if (!ReadBitmapFrames(reader, kindData)) return false;
      boundingRadius = BoundingRadius(width, height, xOrigin, yOrigin);
      return true;
    case SPRITE_VECTOR: {
      // A word where bitmaps keep their frame count, then the vector data up to the chunk's end.
      if (!reader.Has(kindData, 4, "a vector sprite's data")) return false;
      vectorFromData = 1;
      const int64_t start = kindData + 4;
      const int64_t size = static_cast<int64_t>(reader.Chunk().DataSize()) - start;
      std::string error;
      if (!LoadVectorData(reader.Chunk().Data() + start, size, xOrigin, yOrigin, &error)) {
        return reader.Fail("a vector sprite record at offset %lld: %s", static_cast<long long>(at), error.c_str());
      }
      return true;
    }
    case SPRITE_SKELETON: {
      if (!reader.HasList(kindData, kSkeletonHeaderWords, "a skeleton sprite's sizes")) return false;
      // Summed in 64 bits: three 32-bit lengths could wrap, as 0xFFFFFFFF + 2 would come to 1 and
      // pass the check below.
      const int64_t bytes = int64_t{reader.U32(kindData + 4)} + reader.U32(kindData + 8) + reader.U32(kindData + 12);
      if (!reader.Has(kindData + 4 * kSkeletonHeaderWords, bytes, "a skeleton sprite's data")) return false;
      frameCount = kSkeletonFrameCount;
      // A skeleton that does not read leaves the sprite without one; it draws nothing.
      Skeleton_LoadSpriteData(this, reader.Chunk().Data() + kindData + 4 * kSkeletonHeaderWords,
                              reader.U32(kindData + 4), reader.U32(kindData + 8), reader.U32(kindData + 12),
                              reader.I32(kindData + 16), reader.I32(kindData + 20));
      return true;
    }
    default:
      return reader.Fail("a sprite record at offset %lld is of kind %d", static_cast<long long>(at), kind);
  }
}

bool CSprite::ReadBitmapFrames(CRecordReader& reader, int64_t at) {
  // This holds for a plain record with a count of zero as well as for the extended form. The count
  // word is stepped over so that the list starts right after it.
  if (GameHeader_Version2Mode() && frameCount == 0) {
    frameCount = reader.I32(at);
    at += 4;
    if (reader.Failed()) return false;
    if (frameCount < 0) return reader.Fail("a sprite record has %d frames", frameCount);
  }
  // The cast to unsigned relies on negative counts having been refused, here or in LoadFromChunk.
  if (!reader.HasList(at, static_cast<uint32_t>(frameCount), "a sprite's frame list")) return false;
  // The list gets its full length first, so each lookup below can write straight into its slot.
  // The entries stay the game data's: the ownership flag is still 0 from Clear.
  pageEntries.assign(static_cast<size_t>(frameCount), nullptr);
  for (int32_t frame = 0; frame < frameCount; ++frame) {
    const uint32_t offset = reader.U32(at + 4 * int64_t{frame});
    if (!TexturePage_EntryAt(reader.Chunk(), offset, &pageEntries[frame])) {
      return reader.Fail("frame %d of a sprite names a texture page entry at offset %u outside the game data", frame,
                         offset);
    }
  }
  at += 4 * int64_t{frameCount};
  // The number of masks, not the member of the same name, which holds built masks.
  const int32_t masks = reader.I32(at);
  at += 4;
  if (reader.Failed()) return false;
  dataMaskCount = 0;
  dataMasks = nullptr;
  if (masks > 0) {
    // Each mask: height rows of (width + 7) / 8 bytes, one bit per pixel.
    const int64_t maskBytes = int64_t{height} * ((int64_t{width} + 7) / 8);
    // Dividing instead of multiplying keeps a huge count from overflowing the product below. At 33
    // x 10 pixels a row takes 5 bytes and a mask 50, so 1000 bytes of data hold at most 20 masks.
    // Sprites of no area skip the test, which would divide by zero.
    if (maskBytes > 0 && masks > static_cast<int64_t>(reader.Chunk().DataSize()) / maskBytes) {
      return reader.Fail("%d collision masks of %d x %d pixels do not fit in the game data", masks, width, height);
    }
    if (!reader.Has(at, maskBytes * masks, "a sprite's collision masks")) return false;
    dataMaskCount = masks;
    // The masks are not copied: the pointer leads into the chunk, which must outlive the sprite
    // and any sprite assigned from it.
    dataMasks = reader.Chunk().Data() + at;
  }
  return true;
}

void CSprite::Assign(const CSprite& source) {
  // Clear below would wipe the source if it were this same sprite.
  if (&source == this) return;
  // The name and index belong to the destination's place in the table, so the source's are not
  // taken.
  const char* const keptName = name;
  const int32_t keptIndex = index;
  Clear();
  name = keptName;
  index = keptIndex;
  bboxMode = source.bboxMode;
  bbox = source.bbox;
  frameCount = source.frameCount;
  width = source.width;
  height = source.height;
  xOrigin = source.xOrigin;
  yOrigin = source.yOrigin;
  boundingRadius = source.boundingRadius;
  precise = source.precise;
  transparent = source.transparent;
  smooth = source.smooth;
  preload = source.preload;
  // Entries of the game data are shared; entries a sprite owns are never handed to another: the
  // copy makes its own from its own bitmaps.
  if (!source.pageEntriesOwned) pageEntries = source.pageEntries;
  for (const auto& frame : source.frameBitmaps) frameBitmaps.push_back(std::make_unique<CBitmap32>(*frame));
  // Bitmap frames get textures of their own, and page entries unless the game data's are shared.
  if (!frameBitmaps.empty()) {
    // Both calls return early when the entries above were shared. Otherwise textures come first,
    // as entries store their ids, and preload must already be copied because InitTextures reads
    // it.
    InitTextures();
    BuildTexturePageEntries();
  }
  masks = source.masks;
  masksBuilt = source.masksBuilt;
  dataMaskCount = source.dataMaskCount;
  dataMasks = source.dataMasks;
  playbackSpeed = source.playbackSpeed;
  kind = source.kind;
  vectorFromData = source.vectorFromData;
}

// The list must also be non-empty: a cleared sprite has the flag at 0 as well but no pages.
bool CSprite::HasDataPages() const { return !pageEntries.empty() && !pageEntriesOwned; }

void CSprite::InitTextures() {
  // Old textures go even when the sprite then turns out to draw from shared pages and needs none.
  FreeTextures();
  if (HasDataPages()) return;
  // Ids run parallel to the bitmaps, so frame f uses textureIds[f].
  textureIds.assign(frameBitmaps.size(), -1);
  for (size_t f = 0; f < frameBitmaps.size(); ++f) {
    textureIds[f] = GR_Texture_CreateFromBitmap(frameBitmaps[f].get());
    if (preload) GR_Texture_Preload(textureIds[f]);
  }
}

void CSprite::BuildTexturePageEntries() {
  // Shared entries must stay as they are; replacing them would lose the frames' place on the
  // pages.
  if (HasDataPages()) return;
  FreeOwnedPageEntries();
  for (size_t f = 0; f < frameBitmaps.size(); ++f) {
    const auto w = static_cast<int16_t>(frameBitmaps[f]->GetWidth());
    const auto h = static_cast<int16_t>(frameBitmaps[f]->GetHeight());
    const int32_t texture = f < textureIds.size() ? textureIds[f] : -1;
    // The entry covers the whole bitmap, with the source and target both at 0, 0. The mask keeps
    // the low 16 bits, so a missing texture's -1 becomes 0xFFFF and is -1 again as int16_t.
    pageEntries.push_back(new CTexturePage{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(texture & 0xFFFF)});
  }
  pageEntriesOwned = 1;
}

bool CSprite::SetFrameBitmaps(std::vector<std::unique_ptr<CBitmap32>> frames) {
  // Every frame is checked before anything changes, so a refusal leaves the sprite as it was; the
  // refused bitmaps are freed with the parameter.
  if (frames.empty()) return false;
  for (const auto& frame : frames) {
    if (!frame || !frame->IsValid() || frame->GetWidth() != frames[0]->GetWidth() ||
        frame->GetHeight() != frames[0]->GetHeight()) {
      return false;
    }
  }
  // This also empties a list of shared entries. Without it HasDataPages would stay true, and
  // InitTextures and BuildTexturePageEntries would return without making anything for the new
  // frames.
  FreeOwnedPageEntries();
  FreeTextures();
  frameBitmaps = std::move(frames);
  frameCount = static_cast<int32_t>(frameBitmaps.size());
  width = frameBitmaps[0]->GetWidth();
  height = frameBitmaps[0]->GetHeight();
  kind = SPRITE_BITMAP;
  // Masks built from the old frames no longer fit; RebuildFrom builds new ones after this returns.
  masks.clear();
  masksBuilt = 0;
  InitTextures();
  BuildTexturePageEntries();
  ComputeBounds();
  return true;
}

SpriteBox CSprite::GetFrameBounds(int32_t frame) const {
  if (frame < 0 || frame >= frameCount) return {0, 0, 0, 0};
  if (kind == SPRITE_VECTOR) {
    if (!vector || static_cast<size_t>(frame) >= vector->frames.size()) return {0, 0, 0, 0};
    const VectorFrame& f = vector->frames[frame];
    return {Vector_WholePixels(f.left), Vector_WholePixels(f.top), Vector_WholePixels(f.right),
            Vector_WholePixels(f.bottom)};
  }
  // Owned entries are passed over: they span the whole bitmap and say nothing of its opaque part,
  // which is taken from the bitmap below.
  if (static_cast<size_t>(frame) < pageEntries.size() && pageEntries[frame] && !pageEntriesOwned) {
    const CTexturePage& page = *pageEntries[frame];
    return {page.targetX, page.targetY, page.targetX + page.sourceWidth, page.targetY + page.sourceHeight};
  }
  if (static_cast<size_t>(frame) < frameBitmaps.size()) {
    const BitmapBounds b = frameBitmaps[frame]->GetOpaqueBounds();
    return {b.left, b.top, b.right, b.bottom};
  }
  return {0, 0, 0, 0};
}

std::unique_ptr<TBitmap> CSprite::GetFrameBitmap(int32_t frame) const {
  // Frames on shared pages have no bitmap, so they give null until ReadBackFrames has fetched
  // them.
  if (kind != SPRITE_BITMAP || frame < 0 || static_cast<size_t>(frame) >= frameBitmaps.size()) return nullptr;
  return frameBitmaps[frame]->ToTBitmap();
}

int64_t CSprite::GetTexture(int32_t frame) const {
  if (kind == SPRITE_VECTOR || frameCount <= 0) return -1;
  // The frame wraps both ways: with 4 frames, 5 gives 1, and -1 gives a remainder of -1, raised to
  // 3.
  int32_t f = frame % frameCount;
  if (f < 0) f += frameCount;
  // The result is of two sorts: a page entry's handle for shared pages, a texture id for the
  // sprite's own textures, and -1 when there is neither.
  if (!pageEntries.empty() && !pageEntriesOwned) {
    return static_cast<size_t>(f) < pageEntries.size() ? TexturePage_Handle(pageEntries[f]) : -1;
  }
  return static_cast<size_t>(f) < textureIds.size() ? textureIds[f] : -1;
}

void CSprite::SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // In the other modes the box is derived by ComputeBounds, so a box given by hand is ignored.
  if (bboxMode == BBOX_MANUAL) bbox = {left, top, right, bottom};
}

void CSprite::SetBBoxMode(int32_t mode) {
  // As unsigned, a negative mode becomes a huge number, so one comparison refuses both ends of the
  // range.
  if (static_cast<uint32_t>(mode) > BBOX_MANUAL || mode == bboxMode) return;
  bboxMode = mode;
  ComputeBounds();
}

void CSprite::ComputeBounds() {
  // Done before the mode is looked at, as a manual box still needs a radius that follows the size
  // and origin.
  boundingRadius = BoundingRadius(width, height, xOrigin, yOrigin);
  if (bboxMode == BBOX_MANUAL) return;
  // Edges are inclusive, so a 32 pixel wide sprite runs from 0 to 31. An opaque sprite gets the
  // full box in automatic mode too.
  if (bboxMode == BBOX_FULL || !transparent) {
    bbox = {0, 0, width - 1, height - 1};
    return;
  }
  if (frameCount == 0) {
    bbox = {0, 0, 0, 0};
    return;
  }
  if (kind == SPRITE_VECTOR) {
    // The timeline's bounds; a sprite without vector data keeps its box.
    if (vector) {
      bbox = {Vector_WholePixels(vector->left), Vector_WholePixels(vector->top), Vector_WholePixels(vector->right),
              Vector_WholePixels(vector->bottom)};
    }
    return;
  }
  // Widened by the opaque pixels of each frame bitmap; frames on pages have none.
  bbox = {width - 1, height - 1, 0, 0};
  // The box starts inside out, 31, 31, 0, 0 for a 32 x 32 sprite, so the first frame's edges
  // replace it. Frames opaque over columns 4 to 10 and 8 to 20 together give 4 to 20.
  for (const auto& frame : frameBitmaps) {
    const BitmapBounds b = frame->GetOpaqueBounds();
    bbox.left = std::min(bbox.left, b.left);
    bbox.top = std::min(bbox.top, b.top);
    bbox.right = std::max(bbox.right, b.right);
    bbox.bottom = std::max(bbox.bottom, b.bottom);
  }
}

// An empty sprite passes, with zero on both sides. Frames still on shared pages, or only partly
// read back, do not.
bool CSprite::FramesAreBitmaps() const { return frameBitmaps.size() == static_cast<size_t>(frameCount); }

bool CSprite::RebuildFrom(std::vector<std::unique_ptr<CBitmap32>> frames) {
  if (!SetFrameBitmaps(std::move(frames))) return false;
  // Masks come last because they need the new frames in place.
  Sprite_BuildPreciseMasks(*this);
  return true;
}

void CSprite::CreateFromBitmap(const TBitmap& image, bool separateMasks, bool transparentFlag, bool smoothFlag,
                               bool preloadFlag, int32_t x, int32_t y, bool keepAlpha) {
  const char* const keptName = name;
  const int32_t keptIndex = index;
  Clear();
  name = keptName;
  index = keptIndex;
  // The settings go in before the frame: RebuildFrom reads preload for the textures, and
  // transparent, the mode and the origin for the bounds.
  precise = separateMasks;
  transparent = transparentFlag;
  smooth = smoothFlag;
  preload = preloadFlag;
  xOrigin = x;
  yOrigin = y;
  bboxMode = BBOX_AUTOMATIC;
  std::vector<std::unique_ptr<CBitmap32>> frames;
  frames.push_back(std::make_unique<CBitmap32>(image, transparentFlag, smoothFlag, keepAlpha));
  RebuildFrom(std::move(frames));
}

void CSprite::AddFromBitmap(const TBitmap& image, bool transparentFlag, bool smoothFlag, bool keepAlpha) {
  auto frame = std::make_unique<CBitmap32>(image, transparentFlag, smoothFlag, keepAlpha);
  // An image that does not convert leaves the sprite unchanged.
  if (!frame->IsValid()) return;
  // The first frame sets the sprite's size; later ones are resized to it.
  if (frameCount == 0) {
    width = frame->GetWidth();
    height = frame->GetHeight();
  }
  frame->Resize(width, height);
  std::vector<std::unique_ptr<CBitmap32>> frames;
  // The kept frames are copied, not moved, so they survive if the new list is refused.
  for (const auto& kept : frameBitmaps) frames.push_back(std::make_unique<CBitmap32>(*kept));
  frames.push_back(std::move(frame));
  RebuildFrom(std::move(frames));
}

void CSprite::Merge(const CSprite& other) {
  if (!FramesAreBitmaps()) {
    Error_Report("sprite_merge() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (!other.FramesAreBitmaps()) {
    Error_Report("sprite_merge() requires the source sprite to have been duplicated", false);
    return;
  }
  if (other.frameBitmaps.empty()) return;
  // An empty destination takes the source's size; otherwise the added frames are stretched or cut
  // to the destination's by Resize.
  const int32_t w = frameCount == 0 ? other.width : width;
  const int32_t h = frameCount == 0 ? other.height : height;
  // Copied before anything changes: the other may be this sprite.
  std::vector<std::unique_ptr<CBitmap32>> frames;
  for (const auto& kept : frameBitmaps) frames.push_back(std::make_unique<CBitmap32>(*kept));
  for (const auto& added : other.frameBitmaps) {
    frames.push_back(std::make_unique<CBitmap32>(*added));
    frames.back()->Resize(w, h);
  }
  RebuildFrom(std::move(frames));
}

void CSprite::SetAlphaFromSprite(const CSprite& other) {
  // With the equal counts required below, this also makes sure there is a source frame, so the
  // modulo never divides by zero.
  if (other.frameCount <= 0) return;
  if (!FramesAreBitmaps()) {
    Error_Report("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (!other.FramesAreBitmaps()) {
    Error_Report("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
    return;
  }
  const size_t sources = other.frameBitmaps.size();
  // Source frames repeat in turn: 5 frames with 2 sources use 0, 1, 0, 1, 0.
  for (size_t f = 0; f < frameBitmaps.size(); ++f)
    frameBitmaps[f]->SetAlphaFromBitmap(*other.frameBitmaps[f % sources]);
  // The textures were made from the bitmaps before the change, and new textures bring new ids for
  // the entries.
  InitTextures();
  BuildTexturePageEntries();
}

bool CSprite::LoadVectorData(const uint8_t* data, int64_t size, int32_t x, int32_t y, std::string* error) {
  return Vector_Load(*this, data, size, x, y, error, false);
}

bool CSprite::LoadVectorFile(const char* path, int32_t x, int32_t y) {
  int64_t size = 0;
  // The table has already found the file (the save area first, then the program's folder).
  void* const data = path ? LoadSave_ReadFile(path, &size) : nullptr;
  if (!data) {
    g_RunnerLog->Output("sprite_add: the vector sprite file %s cannot be read\n", path ? path : "");
    return false;
  }
  std::string error;
  const bool loaded = Vector_Load(*this, static_cast<const uint8_t*>(data), size, x, y, &error, true);
  // The file's buffer belongs to this method and is freed whether or not the data was accepted.
  MEM_FREE(data);
  if (!loaded) g_RunnerLog->Output("sprite_add: the vector sprite file %s is refused: %s\n", path, error.c_str());
  return loaded;
}

// ---- Sprites loaded from image files and data ------------------------------------------------

bool CSprite::LoadFromFile(const char* path, int32_t frames, bool separateMasks, bool transparentFlag, bool smoothFlag,
                           bool preloadFlag, int32_t x, int32_t y, bool keepBackground) {
  if (!path) return false;
  // A ".json" file that does not load as a skeleton goes on to the image decoders below.
  if (NamesASkeleton(path) && Skeleton_LoadSprite(this, path)) {
    frameCount = kSkeletonFrameCount;
    kind = SPRITE_SKELETON;
    return true;
  }
  int64_t size = 0;
  // The table has already found the file (the save area first, then the program's folder).
  void* const file = LoadSave_ReadFile(path, &size);
  if (!file) return false;
  const auto* const data = static_cast<const uint8_t*>(file);
  bool loaded = false;
  // The type is told by the leading bytes, not by the file's extension; "GIF8" begins both GIF
  // versions, 87a and 89a.
  if (Starts(data, size, {0xFF, 0xD8, 0xFF})) {
    loaded = LoadFromJPEGData(data, size, frames, separateMasks, transparentFlag, smoothFlag, preloadFlag, x, y,
                              keepBackground);
  } else if (Starts(data, size, {'G', 'I', 'F', '8'})) {
    loaded = LoadFromGIFData(data, size, frames, separateMasks, transparentFlag, smoothFlag, preloadFlag, x, y,
                             keepBackground);
  }
  // PNG is the last word: data that only looked like a JPEG or GIF may still be one.
  if (!loaded) {
    loaded = LoadFromPNGData(data, size, frames, separateMasks, transparentFlag, smoothFlag, preloadFlag, x, y,
                             keepBackground);
  }
  MEM_FREE(file);
  return loaded;
}

// A decoder that hands back pixels of the memory manager's, which the sprite copies and frees.
bool CSprite::LoadFromDecoded(uint32_t* (*decode)(const uint8_t*, int64_t, int32_t*, int32_t*), const uint8_t* data,
                              int64_t size, int32_t frames, bool separateMasks, bool transparentFlag, bool smoothFlag,
                              int32_t x, int32_t y, bool keepBackground) {
  int32_t w = 0, h = 0;
  uint32_t* const pixels = data ? decode(data, size, &w, &h) : nullptr;
  if (!pixels) return false;
  // The pixels are copied into frames, so the decoder's buffer can be freed straight after.
  LoadFromPixels(pixels, w, h, frames, separateMasks, transparentFlag, smoothFlag, x, y, keepBackground);
  MEM_FREE(pixels);
  return true;
}

// The unnamed flag is the caller's preload setting; it has no effect, as LoadFromPixels sets
// preload to 1.
bool CSprite::LoadFromJPEGData(const uint8_t* data, int64_t size, int32_t frames, bool separateMasks,
                               bool transparentFlag, bool smoothFlag, bool, int32_t x, int32_t y, bool keepBackground) {
  return LoadFromDecoded(ReadJPEG, data, size, frames, separateMasks, transparentFlag, smoothFlag, x, y,
                         keepBackground);
}

bool CSprite::LoadFromGIFData(const uint8_t* data, int64_t size, int32_t frames, bool separateMasks,
                              bool transparentFlag, bool smoothFlag, bool, int32_t x, int32_t y, bool keepBackground) {
  return LoadFromDecoded(ReadGIF, data, size, frames, separateMasks, transparentFlag, smoothFlag, x, y, keepBackground);
}

bool CSprite::LoadFromPNGData(const uint8_t* data, int64_t size, int32_t frames, bool separateMasks,
                              bool transparentFlag, bool smoothFlag, bool, int32_t x, int32_t y, bool keepBackground) {
  int32_t w = 0, h = 0;
  const uint32_t* const pixels = data ? PNG_Load(data, size, &w, &h, false) : nullptr;
  if (pixels) LoadFromPixels(pixels, w, h, frames, separateMasks, transparentFlag, smoothFlag, x, y, keepBackground);
  // The pixels belong to the PNG loader, so they are released only after the frames are cut, and
  // on failure too. The return below tests the pointer without reading through it.
  PNG_Free();
  return pixels != nullptr;
}

bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t w, int32_t h, int32_t frames, bool separateMasks,
                             bool transparentFlag, bool smoothFlag, int32_t x, int32_t y, bool keepAlpha) {
  // The strip straight from the pixels, as LoadStrip would make it from their image: kept as they
  // are, or made opaque with the background removed (and the edges smoothed) when transparent.
  // Pixels kept as they are are cut into frames straight from the decoder's: no copy of the whole.
  if (keepAlpha) {
    CutStrip(pixels, w, h, transparentFlag, smoothFlag, frames);
  } else {
    CBitmap32 strip = CBitmap32::FromPixels(pixels, w, h);
    if (strip.IsValid()) {
      uint32_t* const bits = strip.GetBits();
      // Sets alpha to 255 and leaves the colour: 0x00102030 becomes 0xFF102030. Only then does
      // RemoveBack decide what is transparent.
      for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) bits[i] |= 0xFF000000u;
      if (transparentFlag) {
        strip.RemoveBack();
        if (smoothFlag) strip.SmoothEdges();
      }
    }
    CutStrip(strip.IsValid() ? strip.GetBits() : nullptr, w, h, transparentFlag, smoothFlag, frames);
  }
  // These follow CutStrip because it clears the sprite, and precede the bounds and masks, which
  // depend on them.
  xOrigin = x;
  yOrigin = y;
  precise = separateMasks;
  bboxMode = BBOX_AUTOMATIC;
  preload = 1;
  InitTextures();
  BuildTexturePageEntries();
  ComputeBounds();
  Sprite_BuildPreciseMasks(*this);
  return true;
}

void CSprite::LoadStrip(const TBitmap* image, bool transparentFlag, bool smoothFlag, int32_t frames, bool keepAlpha) {
  // When alpha is kept the image is converted with both flags off, yet CutStrip still records the
  // flags in the sprite. Textures, entries and bounds are left to the caller.
  const CBitmap32 strip = !image      ? CBitmap32()
                          : keepAlpha ? CBitmap32(*image, false, false, true)
                                      : CBitmap32(*image, transparentFlag, smoothFlag, false);
  CutStrip(strip.IsValid() ? strip.GetBits() : nullptr, strip.GetWidth(), strip.GetHeight(), transparentFlag,
           smoothFlag, frames);
}

void CSprite::CutStrip(const uint32_t* strip, int32_t stripWidth, int32_t stripHeight, bool transparentFlag,
                       bool smoothFlag, int32_t frames) {
  const char* const keptName = name;
  const int32_t keptIndex = index;
  // The strip must not point into this sprite's own bitmaps, as they are freed here. A strip
  // refused below leaves an empty sprite with its name, index and flags.
  Clear();
  name = keptName;
  index = keptIndex;
  transparent = transparentFlag;
  smooth = smoothFlag;
  if (!strip || stripWidth < 1 || stripHeight < 1) {
    g_RunnerLog->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  // More frames than columns would make frames no pixel wide: one frame per column at most.
  const int32_t count = std::clamp(frames, 1, stripWidth);
  // The division drops the remainder: 100 columns in 3 frames give 33 each, starting at 0, 33 and
  // 66, and the last column is unused. Asking for 8 frames of a 3 column strip gives 3, and for 0
  // gives 1.
  width = stripWidth / count;
  height = stripHeight;
  for (int32_t f = 0; f < count; ++f) {
    frameBitmaps.push_back(std::make_unique<CBitmap32>(
        CBitmap32::FromPixels(strip, stripWidth, stripHeight, f * width, 0, width, height)));
  }
  frameCount = count;
}

bool CSprite::ReadBackFrames() {
  // Frames are appended below, so bitmap f matches frame f only when the bitmap list starts empty.
  if (kind != SPRITE_BITMAP || pageEntries.empty() || frameCount <= 0) return false;
  // Each frame joins the bitmaps as it is read, so a failure keeps the frames read before it.
  for (int32_t f = 0; f < frameCount; ++f) {
    const CTexturePage* const entry = static_cast<size_t>(f) < pageEntries.size() ? pageEntries[f] : nullptr;
    Texture* const texture = entry ? GR_Texture_Get(entry->texture) : nullptr;
    uint32_t* const read =
        texture ? GR_ReadTexturePixels(texture, entry->sourceX, entry->sourceY, entry->sourceWidth, entry->sourceHeight)
                : nullptr;
    if (!read) return false;
    // The full image, transparent black around the stored rectangle; entries are untrusted data,
    // so the rectangle is clipped to the image.
    const int32_t w = entry->boundingWidth, h = entry->boundingHeight;
    // The size comes from the entry, so it is checked before memory is taken for it; the pixels
    // already read are freed on this way out.
    if (!Image_SizeAllowed(w, h)) {
      MEM_FREE(read);
      return false;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0u);
    for (int32_t row = 0; row < entry->sourceHeight; ++row) {
      const int32_t ty = entry->targetY + row;
      // With targetY at -2, rows 0 and 1 are skipped and row 2 lands on the image's first row;
      // columns are clipped the same way.
      if (ty < 0 || ty >= h) continue;
      for (int32_t column = 0; column < entry->sourceWidth; ++column) {
        const int32_t tx = entry->targetX + column;
        if (tx >= 0 && tx < w) pixels[static_cast<size_t>(ty) * w + tx] = read[row * entry->sourceWidth + column];
      }
    }
    MEM_FREE(read);
    auto frame = std::make_unique<CBitmap32>(CBitmap32::FromPixels(pixels.data(), w, h));
    if (!frame->IsValid()) return false;
    frameBitmaps.push_back(std::move(frame));
  }
  return true;
}
