#pragma once
// A sprite: one image asset of one or more frames of equal size, with an origin, a bounding box
// and radius, packed collision masks and the flags that say how its textures are made. Sprites
// of the game data read their "SPRT" record here and draw from texture-page entries inside the
// data. Main thread only.
//
// Here: the record reader (bitmap, vector and skeleton sprites; a skeleton's data goes to the
// skeleton runtime, Skeleton.h), vector sprites from records and ".qxs" files (SpriteVector.h),
// the bounds, copies, the texture handles, frames held as bitmaps with their textures and page
// entries, sprites made from grabbed images, merged or given another's alpha, sprites loaded from
// image files, skeleton files and data, frames read back from texture pages, and the unpacked
// masks (SpriteMask.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Files/Platform/Bitmap32.h"

class CRecordReader;
class TBitmap;
struct CTexturePage;
struct VectorSprite;
class CSkeletonSprite;
// Frees a kind-2 sprite's skeleton (Skeleton.cpp), so that this header needs no skeleton type.
struct SkeletonSpriteDelete {
  void operator()(CSkeletonSprite* skeleton) const;
};

// One unpacked collision mask: width x height bytes, 1 = solid.
struct SpriteMask {
  std::vector<uint8_t> bytes;
};

enum SpriteKind : int32_t { SPRITE_BITMAP = 0, SPRITE_VECTOR = 1, SPRITE_SKELETON = 2, SPRITE_KIND_COUNT };
inline constexpr const char* kSpriteKindNames[] = {"bitmap", "vector", "skeleton"};
static_assert(sizeof(kSpriteKindNames) / sizeof(kSpriteKindNames[0]) == SPRITE_KIND_COUNT);

enum SpriteBBoxMode : int32_t { BBOX_AUTOMATIC = 0, BBOX_FULL = 1, BBOX_MANUAL = 2, BBOX_MODE_COUNT };
inline constexpr const char* kSpriteBBoxModeNames[] = {"automatic", "full image", "manual"};
static_assert(sizeof(kSpriteBBoxModeNames) / sizeof(kSpriteBBoxModeNames[0]) == BBOX_MODE_COUNT);

// The frame count a skeleton sprite carries: a marker, not a count.
constexpr int32_t kSkeletonFrameCount = 0x7FFFFFFF;
constexpr float kDefaultPlaybackSpeed = 30.0f;

struct SpriteBox {
  int32_t left, top, right, bottom;  // frame pixels, all inclusive
};

class CSprite {
 public:
  // An empty sprite: no frames, kind bitmap, playback speed 30, then cleared.
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Reads the "SPRT" record at container offset at (its first word, the name, is the table's).
  // False after the chunk's error for a record that does not fit the data, a negative size
  // or frame count, or a frame offset that does not name a texture-page entry.
  bool LoadFromChunk(CRecordReader& reader, int64_t at);
  // Frees what the sprite owns and resets it: no frames, size 1 x 1, box 0, transparent,
  // preload, precise, automatic box, origin 0, no name, index 0, kind bitmap. The packed masks
  // and the playback speed keep their values.
  void Clear();
  // Releases the sprite's resources before it is destroyed (the same as Clear).
  void Free();
  // A copy of source: sizes, flags, origin, box, frames (page entries are shared, never owned
  // by the copy), packed masks, kind and playback speed; index and name stay.
  void Assign(const CSprite& source);

  // Texture ids of frames held as bitmaps (one per bitmap, preloaded when the sprite asks); a
  // sprite of the game data draws from its page entries and has none.
  void InitTextures();
  void FreeTextures();
  // Page entries of its own for frames held as bitmaps (the whole bitmap on its texture); nothing
  // for sprites of the game data.
  void BuildTexturePageEntries();
  // Frames as bitmaps (sprites made at run time): the sprite takes them, its frame count and
  // size become theirs (all must share the first one's size), and textures, page entries and
  // bounds are made again. False, changing nothing, for none or frames of different sizes.
  bool SetFrameBitmaps(std::vector<std::unique_ptr<CBitmap32>> frames);
  // Opaque bounds of a frame: page entries give their stored rectangle, bitmaps their opaque
  // pixels; {0, 0, 0, 0} outside the frames.
  SpriteBox GetFrameBounds(int32_t frame) const;
  // A copy of a frame bitmap in PNG byte order, owned by the caller; null without one.
  std::unique_ptr<TBitmap> GetFrameBitmap(int32_t frame) const;

  // What a script gets for a frame: -1 for a vector sprite or no frames; the frame index is
  // taken modulo the frame count; the page entry's handle when the frames are on pages, else
  // the frame's texture id.
  int64_t GetTexture(int32_t frame) const;

  // The page entry a frame draws from, the frame taken modulo the frame count (a negative one
  // counting from the end); null without frames or without an entry for it.
  CTexturePage* FramePage(int32_t frame) const;

  // Stores the box only in the manual mode.
  void SetBoundingBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // A mode above 2 or equal to the present one does nothing; else stores it and recomputes.
  void SetBBoxMode(int32_t mode);
  // The radius, and unless the mode is manual the box: full image (or not transparent): the
  // whole frame; no frames: 0; otherwise from the frames' opaque pixels.
  void ComputeBounds();
  // Largest distance from the origin to a frame corner, each rounded up (single precision).
  static int32_t BoundingRadius(int32_t width, int32_t height, int32_t xOrigin, int32_t yOrigin);

  // ---- Drawing (SpriteDraw.cpp) ----
  // Frames are taken modulo the frame count; a sprite without frames draws nothing. Angles in
  // degrees, colours script colours 0x00BBGGRR, alpha 0..1. Bitmap frames go to the quad
  // emitters through their page entry (or their texture id without one); a refused draw logs
  // "Error attempting to draw sprite %s". Vector and skeleton frames reach their renderers.
  // Scaled, turned and tinted about the origin at (x, y); culled by the radius times the larger
  // scale (not in 3D mode).
  void Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
            float alpha) const;
  // Unscaled at (x - origin), white with the draw alpha; culled by the radius.
  void DrawSimple(int32_t frame, float x, float y) const;
  // A part of the frame at (x, y), scaled from there; never culled.
  void DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, float alpha) const;
  // A part turned about (x, y) with one colour per corner; culled by the radius scaled per axis.
  void DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y, float xscale,
                   float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                   float alpha) const;
  // The frame's top-left at (x, y), filling width x height; nothing for a size of 0 or less.
  void DrawStretched(int32_t frame, float x, float y, float width, float height, uint32_t colour, float alpha) const;
  // Copies over the area (page entries tile over the visible rectangle instead).
  void DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool across, bool down, float areaLeft,
                 float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const;
  // The stored rectangle mapped onto four points (top-left, top-right, bottom-right, bottom-left).
  void DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, float alpha) const;

  // ---- Sprites made or changed at run time ----
  // The image converted into a frame bitmap: transparent removes the background colour (and
  // smooth then softens the edges); keepAlpha keeps the image's own alpha, else it is opaque.
  // After each change the sprite makes its textures, page entries, bounds and precise masks again.
  //
  // The sprite cleared (its name and index kept) and made one frame of the image with the flags
  // and origin given and an automatic box. An image the bitmap cannot take leaves it empty.
  void CreateFromBitmap(const TBitmap& image, bool separateMasks, bool transparentFlag, bool smoothFlag,
                        bool preloadFlag, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
  // One more frame, resized (nearest neighbour) to the sprite's size; a sprite without frames
  // takes the image's size. Frames kept on the game data's pages are dropped: the sprite's
  // frames are then its bitmaps.
  void AddFromBitmap(const TBitmap& image, bool transparentFlag, bool smoothFlag, bool keepAlpha);
  // The other's frames appended, each copied and resized to this sprite's size (a sprite without
  // frames takes the other's size); a sprite merged with itself gains its own frames once. Both
  // must hold their frames as bitmaps: otherwise "sprite_merge() requires the destination (or
  // source) sprite to have been duplicated" is reported and nothing changes.
  void Merge(const CSprite& other);
  // Each frame's alpha limited by the brightness of the other's frame i modulo its frame count;
  // textures and page entries are made again, bounds and masks kept. Nothing when the other has
  // no frames; frames on the game data's pages are reported ("sprite_set_alpha_from_sprite()
  // requires the destination (or source) sprite to have been duplicated") and nothing changes.
  void SetAlphaFromSprite(const CSprite& other);

  // ---- Vector sprites (SpriteVector.h) ----
  // Reads vector data (size bytes) into the sprite as it stands (a record's fields kept where the
  // data does not set them); false, with the reason in error and the sprite unchanged, for data
  // that does not hold together.
  bool LoadVectorData(const uint8_t* data, int64_t size, int32_t xOrigin, int32_t yOrigin, std::string* error);
  // A ".qxs" file at a path the sprite table has resolved: once its data holds together the
  // sprite is cleared (name and index kept) and loaded, not marked as coming from the game data.
  // False, the sprite unchanged, with one log line naming the file, for an unreadable file or
  // bad data.
  bool LoadVectorFile(const char* path, int32_t xOrigin, int32_t yOrigin);
  // Frees the vector data and its textures.
  void FreeVectorData();
  // One frame of the vector data (frame taken modulo the frame count) at (x, y), turned about
  // the origin; nothing without data or frames.
  void DrawVector(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                  float angle, uint32_t colour, float alpha) const;

  // ---- Sprites loaded from image files and data ----
  // An image file at a path the sprite table has resolved, cut side by side into frames. A name
  // ending in ".json" is tried as a skeleton sprite first. The data is decoded as JPEG or GIF by
  // its first bytes, and as PNG otherwise or when that decode fails. False, the sprite cleared
  // or unchanged, when the file cannot be read or no decoder takes it. keepBackground keeps the
  // image's own alpha (the alpha loaders); otherwise transparent removes the background colour.
  bool LoadFromFile(const char* path, int32_t frames, bool separateMasks, bool transparent, bool smooth, bool preload,
                    int32_t xOrigin, int32_t yOrigin, bool keepBackground);
  // The same from image data in memory (downloads), one decoder each; false when it gives no
  // pixels, the sprite then unchanged.
  bool LoadFromJPEGData(const uint8_t* data, int64_t size, int32_t frames, bool separateMasks, bool transparent,
                        bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin, bool keepBackground);
  bool LoadFromGIFData(const uint8_t* data, int64_t size, int32_t frames, bool separateMasks, bool transparent,
                       bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin, bool keepBackground);
  bool LoadFromPNGData(const uint8_t* data, int64_t size, int32_t frames, bool separateMasks, bool transparent,
                       bool smooth, bool preload, int32_t xOrigin, int32_t yOrigin, bool keepBackground);
  // One of the in-memory loaders above, through its decoder.
  bool LoadFromDecoded(uint32_t* (*decode)(const uint8_t*, int64_t, int32_t*, int32_t*), const uint8_t* data,
                       int64_t size, int32_t frames, bool separateMasks, bool transparent, bool smooth, int32_t xOrigin,
                       int32_t yOrigin, bool keepBackground);
  // Decoded pixels (0xAARRGGBB, rows top first) made into the sprite's frames with the origin
  // and precise flag given, an automatic box and preloaded textures; always true.
  bool LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool separateMasks,
                      bool transparent, bool smooth, int32_t xOrigin, int32_t yOrigin, bool keepAlpha);
  // The sprite cleared (name and index kept) and the image cut into frames side by side: a count
  // below 1 gives one frame, one above the width one frame per column; columns right of the last
  // whole frame are dropped. Textures and page entries are left to the caller.
  void LoadStrip(const TBitmap* image, bool transparent, bool smooth, int32_t frames, bool keepAlpha);
  // Frame bitmaps read back from the texture pages of a sprite of the game data: each frame the
  // size of its full image, transparent outside the entry's stored rectangle. False for a
  // vector or skeleton sprite, one without page entries, or when a texture cannot be read (the
  // frames read so far stay); the caller then keeps drawing from the shared entries.
  bool ReadBackFrames();
  // ---- Fields (the table and the neighbouring modules read them) ----
  int32_t bboxMode = BBOX_AUTOMATIC;
  SpriteBox bbox{};
  int32_t frameCount = 0;
  int32_t width = 1;
  int32_t height = 1;
  int32_t xOrigin = 0;
  int32_t yOrigin = 0;
  int32_t boundingRadius = 0;
  uint8_t precise = 1;
  uint8_t transparent = 1;
  uint8_t smooth = 0;
  uint8_t preload = 1;
  uint8_t pageEntriesOwned = 0;
  std::vector<std::unique_ptr<CBitmap32>> frameBitmaps;  // frames held as bitmaps (run-time sprites)
  std::vector<int32_t> textureIds;                       // one per frame bitmap; -1 none
  std::vector<CTexturePage*> pageEntries;                // one per frame; null for a frame without one
  const char* name = nullptr;                            // the table's copy of the name
  int32_t index = 0;
  int32_t dataMaskCount = 0;  // packed masks in the game data (not owned)
  const uint8_t* dataMasks = nullptr;
  float playbackSpeed = kDefaultPlaybackSpeed;
  int32_t kind = SPRITE_BITMAP;
  uint8_t vectorFromData = 0;
  std::unique_ptr<VectorSprite> vector;                             // the vector root of a kind-1 sprite
  std::unique_ptr<CSkeletonSprite, SkeletonSpriteDelete> skeleton;  // the skeleton of a kind-2 sprite
  // Unpacked from the packed masks on the first test that needs them, also on a const sprite.
  mutable std::vector<SpriteMask> masks;
  mutable uint8_t masksBuilt = 0;

 private:
  // The frame index taken modulo the frame count.
  int32_t ChooseFrame(int32_t frame) const;
  // The frame's page entry, or null (then its texture id is drawn).
  CTexturePage* PageOf(int32_t frame) const;
  int32_t TextureOf(int32_t frame) const;
  void DrawRefused() const;
  // Tiles of a vector frame over the area (SpriteDraw.cpp).
  void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool across, bool down,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                       float alpha) const;
  // Frames on page entries of the game data (never owned).
  bool HasDataPages() const;
  // Every frame is held as a bitmap (none for a sprite without frames).
  bool FramesAreBitmaps() const;
  // Takes the frames as its own and makes the precise masks again; false, changing nothing, as
  // SetFrameBitmaps.
  bool RebuildFrom(std::vector<std::unique_ptr<CBitmap32>> frames);
  bool ReadBitmapFrames(CRecordReader& reader, int64_t at);
  // LoadStrip's work once the strip is pixels 0xAARRGGBB, rows top first (none loads no frames).
  void CutStrip(const uint32_t* strip, int32_t stripWidth, int32_t stripHeight, bool transparent, bool smooth,
                int32_t frames);
  void FreeOwnedPageEntries();
};
