#pragma once
// Texture pages: the texture-page entry that cuts one image out of a page texture, the readers of
// the game data's "TPAG" and "TXTR" chunks (the page images become textures and every entry's
// page number becomes that texture's id), the textures made from page images and alpha maps, the
// checked handles under which scripts hold entries, and the quad emitters that turn a texture or
// an entry into vertices of the one vertex batch. Main thread only.
//
// Emitters take room coordinates as floats, script colours 0x00BBGGRR with an alpha 0..1 (packed
// by GR_ColourToARGB), angles in radians, and put the current drawing depth into every vertex.
// Each answers false, emitting nothing, for a missing entry or a texture id that is not valid.
#include <cstdint>

class CGameChunk;
struct Texture;

// One "TPAG" record, 22 bytes, used in place inside the game data (the loader patches texture).
struct CTexturePage {
  int16_t sourceX;  // rectangle on the page texture
  int16_t sourceY;
  int16_t sourceWidth;
  int16_t sourceHeight;
  int16_t targetX;  // where the stored rectangle sits inside the full image
  int16_t targetY;
  int16_t targetWidth;  // drawn size of the stored rectangle
  int16_t targetHeight;
  int16_t boundingWidth;  // size of the full image
  int16_t boundingHeight;
  int16_t texture;  // page number in the file; after loading, the texture id
};
static_assert(sizeof(CTexturePage) == 22 && alignof(CTexturePage) == 2, "the record layout of the game data");

// Vertex counts of the emitters: a quad as a triangle list (kQuadVertices, host/gpu/Device.h)
// or as a triangle fan.
constexpr int32_t kFanVertices = 4;

// ---- Reading the game data -------------------------------------------------------------------

// "TPAG": u32 count, count u32 container offsets of entries. Every entry must lie inside the data
// on a 2-byte boundary; otherwise the chunk fails naming the entry. The list is kept for TXTR.
bool TPAG_Load(const CGameChunk& chunk);
// "TXTR": u32 count, count u32 offsets of {u32 flags, u32 offset of the image data}. Each page
// image (PNG or a "RAW " block) becomes a texture, in order; then every kept entry's page number
// is replaced in place by the texture id of that page, and an entry whose page number is outside
// the page list keeps it and "what!!!!\n" goes to the runner log. False (the chunk's error) for
// an entry outside the data or an image that cannot be decoded.
bool TXTR_Load(const CGameChunk& chunk);
// The entry a record names by its container offset, for the readers of sprites, backgrounds and
// fonts: offset 0 gives null (no entry); otherwise the 22 bytes must lie inside the data on a
// 2-byte boundary. False for an offset that does not name such a place.
bool TexturePage_EntryAt(const CGameChunk& chunk, uint32_t offset, CTexturePage** entry);
// Forgets the kept entries, the page textures' ids and the handles (before every chunk walk and
// with the game data). The textures themselves stay in the texture table until it is freed.
void TexturePage_Reset();
// Texture ids of the pages of the last TXTR chunk, by page number.
int32_t TexturePage_PageCount();
int32_t TexturePage_PageTexture(int32_t page);
// The kept "TPAG" entries.
int32_t TexturePage_EntryCount();
CTexturePage* TexturePage_Entry(int32_t index);

// ---- Textures from image data ----------------------------------------------------------------

// A texture of width x height white pixels carrying the alpha map's bytes (rows in order) as
// their alpha. -1, and no entry left behind, when the upload fails or the map is shorter than
// width x height bytes.
int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha, int64_t alphaBytes);

// ---- Entries held by scripts -----------------------------------------------------------------

// Scripts never hold an entry's address: they hold a handle at or above this base, which no
// texture id reaches, and every use looks it up in the handle table.
constexpr int64_t kTexturePageHandleBase = 0x100000;
// The handle of an entry (made on first use); -1 for null.
int64_t TexturePage_Handle(CTexturePage* page);
// The entry of a handle, or null for any number that is not a live handle.
CTexturePage* TexturePage_FromHandle(int64_t handle);
// An entry that is going away (owned by a run-time sprite): its handle stops resolving.
void TexturePage_ForgetHandle(const CTexturePage* page);
// The texture id a script's texture argument stands for: a valid texture id is itself; a live
// page handle gives its entry's texture id; anything else -1.
int32_t TexturePage_ResolveTextureArgument(int64_t value);
// The texture argument of a primitive (2D or 3D), a shape or a vertex submit: -1 is no texture
// (texture -1, no page, no record); a valid texture id is itself (no page); a live page handle
// whose texture exists gives the entry's texture id, the entry and the record. Anything else is
// the run-time error "Illegal texture supplied." and false: a number is never followed.
struct TextureArgument {
  int32_t texture = -1;
  const CTexturePage* page = nullptr;
  Texture* record = nullptr;
};
bool TexturePage_ResolvePrimitiveTexture(int64_t value, TextureArgument* out);

// ---- Corner ids ------------------------------------------------------------------------------

// When on (shader_enable_corner_id), the emitters that support it mark the corners in the lowest
// bits of red and blue: top-left 0/0, top-right 0/1, bottom-right 1/0, bottom-left 1/1.
void GR_SetCornerIdEnabled(bool on);
bool GR_CornerIdEnabled();

// ---- Quad emitters ---------------------------------------------------------------------------

// The radians a turned sprite or background hands its emitter: the angle widened to double, times
// pi (as a float holds it) over 180, narrowed once. Folding pi / 180 into one float first would
// differ in the last bit for many angles.
inline float GR_TurnRadians(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * 3.1415927410125732 / 180.0);
}

// The whole texture at (x, y), unscaled; white with the draw alpha; corner ids.
bool GR_Texture_Draw(int32_t id, float x, float y);
// The entry's page rectangle on four corners (top-left, top-right, bottom-right, bottom-left).
bool GR_TexturePage_DrawQuad(CTexturePage* page, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                             float y4, uint32_t colour, float alpha);
// The entry at (x + target x, y + target y), target size; white with the draw alpha. A target
// width or height of 0 is written as 1 into the entry first.
bool GR_TexturePage_Draw(CTexturePage* page, float x, float y);
// Whole texture scaled about its origin and turned by angle about (x, y). An entry of width or
// height 0 becomes 8 x 8 with reciprocals 0.125 first.
bool GR_Texture_DrawTransformed(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                                float angle, uint32_t colour, float alpha);
bool GR_TexturePage_DrawTransformed(CTexturePage* page, float xOrigin, float yOrigin, float x, float y, float xScale,
                                    float yScale, float angle, uint32_t colour, float alpha);
// A part (left, top, width, height in texture pixels) at (x, y), scaled and turned.
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha);
// A part given in full-image pixels, clipped to the stored rectangle; true without drawing when
// nothing of it is stored.
bool GR_TexturePage_DrawPart(CTexturePage* page, float left, float top, float width, float height, float x, float y,
                             float xScale, float yScale, float angle, uint32_t colour, float alpha);
// As DrawPart with one colour per corner (top-left, top-right, bottom-right, bottom-left).
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha);
bool GR_TexturePage_DrawGeneral(CTexturePage* page, float left, float top, float width, float height, float x, float y,
                                float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                                uint32_t colour3, uint32_t colour4, float alpha);
// One quad of the entry at each of count points (xy holds x, y pairs), all in one triangle list:
// each spans the offsets (left, top)-(right, bottom) from its point, turned by angle about it, in
// colours[i * colourStep] (0xAARRGGBB; a step of 0 gives every quad the first colour). No corner
// ids. Vertices beyond one allocation's limit go in further allocations.
bool GR_TexturePage_DrawAtPoints(const CTexturePage* page, const float* xy, int32_t count, float left, float top,
                                 float right, float bottom, float angle, const uint32_t* colours, int32_t colourStep);
// Copies of the texture over an area, one 4-vertex fan per tile.
bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileAcross, bool tileDown, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, uint32_t colour, float alpha);
// Copies of the entry over the view being drawn (the visible rectangle), all tiles in one
// triangle list. The four area numbers are accepted and not used.
bool GR_TexturePage_DrawTiled(CTexturePage* page, float xOrigin, float yOrigin, float x, float y, float xScale,
                              float yScale, bool tileAcross, bool tileDown, float unusedLeft, float unusedTop,
                              float unusedWidth, float unusedHeight, uint32_t colour, float alpha);
