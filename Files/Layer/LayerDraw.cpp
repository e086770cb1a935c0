/*
 * Draws a room's layers from back to front, sends other draw events to the instances on them, and
 * draws single tilemaps and tiles on request. Both layer walks copy the ids first and look every
 * layer and element up again before use, because layer scripts and instance events run in between
 * and may change the lists. Around each layer the order is shader, begin script, elements, end
 * script, shader reset. Tilemaps and single tiles turn a cell into an image tile through the
 * animation table, then emit a textured quad or, for a trimmed page entry, use the background's
 * general draw.
 */
#include "Files/Layer/LayerDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Layer/Layer.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"
#include "Files/Shader/Shader.h"
#include "Files/Sprite/Skeleton.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Platform/Saturate.h"

namespace {

// The low 19 bits of a cell hold its tile index; bits 28 to 30 say how the tile is turned. A
// tilemap's mask can clear either part.
constexpr uint32_t kCellIndexMask = 0x7FFFF;
constexpr uint32_t kCellMirror = 1u << 28;
constexpr uint32_t kCellFlip = 1u << 29;
constexpr uint32_t kCellRotate = 1u << 30;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// Two separate triangles per tile, so tiles need not touch and empty cells leave no trace in the
// batch.
constexpr int32_t kTileVertices = 6;
// The most tiles one batch allocation takes: the batch's largest allocation in whole tiles.
constexpr int32_t kTilesPerChunk = 65536 / kTileVertices;
constexpr int32_t kTriangleList = 4;
constexpr int32_t kTriangleStrip = 5;

// ---- Walking layers by id --------------------------------------------------------------------

// The room's layer ids, the greatest depth first: the list keeps the smallest depth first, and
// the front layer is drawn last.
std::vector<int32_t> LayerIdsBackToFront(CRoom* room) {
  std::vector<int32_t> ids;
  if (room == nullptr || !room->m_layers) return ids;
  ids.reserve(static_cast<size_t>(std::max(room->m_layers->count, 0)));
  for (CLayer* layer = room->m_layers->last; layer != nullptr; layer = layer->previous) ids.push_back(layer->id);
  return ids;
}

// The ids in list order, which is the drawing order within the layer. An onlyType of 0 takes every
// element, as no element type has that number.
std::vector<int32_t> ElementIds(const CLayer& layer, int32_t onlyType) {
  std::vector<int32_t> ids;
  for (const CLayerElement* e = layer.first; e != nullptr; e = e->next) {
    if (onlyType == 0 || e->type == onlyType) ids.push_back(e->id);
  }
  return ids;
}

// The element of that id when it still sits on the layer of that id.
CLayerElement* ElementOnLayer(CRoom* room, int32_t elementId, int32_t layerId) {
  // An element that a script moved to another layer after the ids were copied fails the layer
  // test, so it is not drawn in the pass of the layer it left.
  CLayer* layer = nullptr;
  CLayerElement* const element = CLayerManager::GetElementFromID(room, elementId, &layer);
  return element != nullptr && layer != nullptr && layer->id == layerId ? element : nullptr;
}

// shader_set of the layer's shader; false when it has none (or it is gone), so nothing to reset.
bool SetLayerShader(int32_t shader) {
  if (shader == -1) return false;
  CShader* const data = Shader_Data(shader);
  if (data == nullptr) return false;
  Shader_SetPending(data);
  // Applying is skipped when the shader is already the current one, as with neighbouring layers
  // that share it. The caller still gets true and must reset it afterwards.
  if (Shader_Pending() != Shader_Current()) Shader_Apply();
  return true;
}

void ResetLayerShader() {
  // What the layer put into the batch must go out while its shader is still set; flushed later, it
  // would be drawn without it.
  GraphicsFlush();
  Shader_SetPending(nullptr);
  if (Shader_Changed()) Shader_Apply();
}

// A drawable instance: it exists, is visible, is neither marked nor deactivated, and has an object.
CInstance* DrawableInstance(const CLayerInstanceElement& element) {
  // The instance is found by its id, not through element.instance, which is filled only while the
  // element is ready.
  CInstance* const instance = Instance_FindById(element.instanceId);
  if (instance == nullptr || !instance->m_visible || !instance->IsActive() || instance->m_object == nullptr)
    return nullptr;
  return instance;
}

// ---- Tile sets -------------------------------------------------------------------------------

// A tile set's animation table at one frame, as the cell loops read it. Tile data is untrusted:
// an entry past the table (or any entry of a negative frame) shows nothing.
class AnimationTable {
 public:
  // Negative sizes from the set count as 0. The frame is stored unsigned, so a negative one
  // becomes huge; m_usable remembers its sign and keeps Tile from using it.
  AnimationTable(const CBackground& set, int64_t frame)
      : m_data(set.tileData),
        m_entries(set.tileData != nullptr ? static_cast<uint64_t>(std::max<int64_t>(set.tileDataEntries, 0)) : 0),
        m_frames(static_cast<uint64_t>(std::max(set.FramesPerTile(), 0))),
        m_frame(static_cast<uint64_t>(frame)),
        m_usable(frame >= 0 && set.FramesPerTile() > 0) {}

  // The image tile a cell shows, 0 for none.
  uint32_t Tile(uint32_t cell) const {
    const uint32_t index = cell & kCellIndexMask;
    if (index == 0 || !m_usable) return 0;
    // Each tile index owns a run of m_frames entries: index 5 with 4 frames at frame 2 reads entry
    // 5 * 4 + 2 = 22, at byte 88. The product is formed in 64 bits and so cannot wrap past the
    // bounds check, and memcpy makes no demand on the alignment of the data.
    const uint64_t entry = index * m_frames + m_frame;
    if (entry >= m_entries) return 0;
    uint32_t tile = 0;
    std::memcpy(&tile, m_data + entry * 4, sizeof tile);
    return tile;
  }

 private:
  const uint8_t* m_data;
  uint64_t m_entries;
  uint64_t m_frames;
  uint64_t m_frame;
  bool m_usable;
};

// These sizes become divisors further on: the tile size in the cell ranges, the columns when a
// tile is located in the image, the frames when a frame is wrapped. Tile sets that fail here must
// not reach that code.
bool Drawable(const CBackground& set) {
  return set.TileWidth() > 0 && set.TileHeight() > 0 && set.TileColumns() > 0 && set.FramesPerTile() > 0;
}

struct TileCorner {
  float u, v;
};

// The texture corners of an image tile, top-left, top-right, bottom-left, bottom-right, with the
// cell's mirror, flip and rotation.
void TileCorners(const TileSetUVs& uv, uint32_t tile, uint32_t cell, uint32_t columns, TileCorner out[4]) {
  // With 5 columns, tile 13 lies in row 2, column 3. The step from tile to tile includes the
  // borders on both sides, while the tile's own extent leaves them out, so borders are never
  // shown.
  const uint32_t row = tile / columns;
  const uint32_t column = tile - row * columns;
  float left = uv.originU + static_cast<float>(column) * uv.stepU;
  float top = uv.originV + static_cast<float>(row) * uv.stepV;
  float right = left + uv.tileU;
  float bottom = top + uv.tileV;
  if ((cell & (kCellMirror | kCellFlip | kCellRotate)) == 0) {
    out[0] = {left, top};
    out[1] = {right, top};
    out[2] = {left, bottom};
    out[3] = {right, bottom};
    return;
  }
  // Mirror and flip act on the unturned image and the rotation follows. The order matters: a
  // mirrored tile that is then rotated looks different from a rotated tile that is then mirrored.
  if (cell & kCellMirror) std::swap(left, right);
  if (cell & kCellFlip) std::swap(top, bottom);
  TileCorner tl{left, top}, tr{right, top}, bl{left, bottom}, br{right, bottom};
  if (cell & kCellRotate) {
    // A quarter turn clockwise: each corner takes the one before it going round.
    const TileCorner oldTl = tl;
    tl = bl;
    bl = br;
    br = tr;
    tr = oldTl;
  }
  out[0] = tl;
  out[1] = tr;
  out[2] = bl;
  out[3] = br;
}

// Tiles into the batch in large allocations; what the last one did not use is given back.
class TileQuads {
 public:
  TileQuads(Texture* texture, float z) : m_texture(texture), m_z(z) {}
  // Allocations are sized for cells that may turn out empty, so a remainder is normal. Only a
  // count is handed back, so the object must end before anything else is added to the batch.
  ~TileQuads() {
    if (m_vertices != nullptr && m_left > 0) GR_ReturnVerts(m_left * kTileVertices);
  }
  TileQuads(const TileQuads&) = delete;
  TileQuads& operator=(const TileQuads&) = delete;

  // One tile; cellsLeft counts this cell and those still to visit, the size of a new allocation.
  // False when the batch gives no room (nothing more can be drawn).
  bool Emit(float x0, float y0, float x1, float y1, const TileCorner c[4], int64_t cellsLeft) {
    // For 25000 cells that all show a tile, the allocations are 10922, 10922 and 3156 tiles. Empty
    // cells passed on the way make the later ones smaller, because cellsLeft falls for them too.
    if (m_left == 0) {
      const auto tiles = static_cast<int32_t>(std::clamp<int64_t>(cellsLeft, 1, kTilesPerChunk));
      m_vertices =
          static_cast<VertexColourUV*>(GR_AllocVerts(kTriangleList, m_texture, kLayoutColourUV, tiles * kTileVertices));
      // m_left is still 0 here, so the destructor gives nothing back.
      if (m_vertices == nullptr) return false;
      m_left = tiles;
    }
    VertexColourUV* v = m_vertices;
    v[0] = {x0, y0, m_z, kOpaqueWhite, c[0].u, c[0].v};
    v[1] = {x1, y0, m_z, kOpaqueWhite, c[1].u, c[1].v};
    v[2] = {x0, y1, m_z, kOpaqueWhite, c[2].u, c[2].v};
    // The second triangle reuses the diagonal from top-right to bottom-left: the two are 0-1-2 and
    // 2-1-3 in corner numbers.
    v[3] = v[2];
    v[4] = v[1];
    v[5] = {x1, y1, m_z, kOpaqueWhite, c[3].u, c[3].v};
    m_vertices += kTileVertices;
    --m_left;
    return true;
  }

 private:
  Texture* m_texture;
  float m_z;
  VertexColourUV* m_vertices = nullptr;
  int32_t m_left = 0;
};

// One tile on a trimmed page entry, through the background's general draw.
void DrawGeneralTile(const CBackground& set, const TileSetUVs& uv, uint32_t tile, uint32_t cell, float x0, float y0) {
  const auto columns = static_cast<uint32_t>(set.TileColumns());
  const float tw = static_cast<float>(set.TileWidth()), th = static_cast<float>(set.TileHeight());
  // The source rectangle is measured in the page's scaled pixels. A 16-pixel tile with a border of
  // 2 at scale 0.5 gives w = 8 and b = 1, so column 3 starts at 1 + (8 + 2) * 3 = 31.
  const float w = tw * uv.scaleX, h = th * uv.scaleY;
  const float b = static_cast<float>(set.TileBorderX()) * uv.scaleX;
  const float c = static_cast<float>(set.TileBorderY()) * uv.scaleY;
  const float left = b + (w + 2 * b) * static_cast<float>(tile % columns);
  const float top = c + (h + 2 * c) * static_cast<float>(tile / columns);
  const float mx = (cell & kCellMirror) ? -1.0f : 1.0f;
  const float my = (cell & kCellFlip) ? -1.0f : 1.0f;
  const float hw = tw / 2, hh = th / 2;
  float x, y, angle = 0;
  // Scaling and turning happen about the drawing position, so that position moves to the corner
  // which keeps the result inside the cell. For a 32-pixel tile, rotation alone starts at x0 + 32,
  // y0; mirroring alone starts at x0 + 32 and reaches back to x0.
  if (cell & kCellRotate) {
    angle = -90;
    x = x0 + hh + hh * my;
    y = y0 + hw - hw * mx;
  } else {
    x = x0 + hw - hw * mx;
    y = y0 + hh - hh * my;
  }
  // Dividing by the page scale undoes the scaled source size, so the tile covers its full size in
  // the room again.
  set.DrawGeneral(left, top, w, h, x, y, mx / uv.scaleX, my / uv.scaleY, angle, kOpaqueWhite, kOpaqueWhite,
                  kOpaqueWhite, kOpaqueWhite, 1.0f);
}

// The first cell that reaches the edge: edge 100, origin 0 and 32-pixel tiles give 3, the cell
// from 96 to 127. The difference is taken in 64 bits, since a saturated origin could overflow 32.
// Edges before the map give 0.
int64_t CellRangeStart(int32_t edge, int32_t origin, int32_t tile) {
  return std::max<int64_t>(0, (static_cast<int64_t>(edge) - origin) / tile);
}
// One past the last cell to draw: edge 200 with 32-pixel tiles gives 232 / 32 = 7, so column 6,
// which starts at 192, is the last. An edge left of or above the map gives 0 or less, which makes
// the range empty.
int64_t CellRangeEnd(int32_t edge, int32_t origin, int32_t tile, int32_t cells) {
  return std::min<int64_t>(cells, (static_cast<int64_t>(edge) - origin + tile) / tile);
}

void DrawTilemapAt(const VisibleRectangle& rect, const CLayerTilemapElement& map, float x, float y, float depth) {
  const CBackground* const set = Background_Data(map.tileSet);
  if (set == nullptr || !Drawable(*set) || map.cells == nullptr || map.width <= 0 || map.height <= 0) return;
  const TileSetUVs uv = TileSet_GetUVs(*set);
  if (uv.texture == nullptr) return;
  // A bit must be set in both masks to count. Clearing index bits changes or hides tiles, and
  // clearing the upper bits stops them from being turned.
  const uint32_t mask = map.mask & CLayerManager::GlobalTilemapMask();
  const int32_t tw = set->TileWidth(), th = set->TileHeight();
  const AnimationTable table(*set, map.frame);
  // A texture without quads means a trimmed page entry. Here the whole map is walked, whatever the
  // visible rectangle, and the general draw receives no depth.
  if (!uv.quads) {
    for (int32_t row = 0; row < map.height; ++row) {
      for (int32_t column = 0; column < map.width; ++column) {
        const uint32_t cell = map.cells[static_cast<size_t>(row) * map.width + column] & mask;
        const uint32_t tile = table.Tile(cell);
        if (tile != 0) {
          DrawGeneralTile(*set, uv, tile, cell, x + static_cast<float>(column * tw), y + static_cast<float>(row * th));
        }
      }
    }
    return;
  }
  // The whole-number origin serves only to choose the cells; the vertices keep the fractional
  // position, so slow scrolling stays smooth.
  const int32_t originX = Saturate_ToInt32(x), originY = Saturate_ToInt32(y);
  const int64_t firstColumn = CellRangeStart(rect.left, originX, tw);
  const int64_t endColumn = CellRangeEnd(rect.right, originX, tw, map.width);
  const int64_t firstRow = CellRangeStart(rect.top, originY, th);
  const int64_t endRow = CellRangeEnd(rect.bottom, originY, th, map.height);
  if (firstColumn >= endColumn || firstRow >= endRow) return;
  const int64_t columns = endColumn - firstColumn;
  // Counts empty cells as well, so it is an upper bound on the tiles still to come. The column
  // loop lowers it for skipped cells too, because continue still runs the loop's step.
  int64_t cellsLeft = columns * (endRow - firstRow);
  const auto imageColumns = static_cast<uint32_t>(set->TileColumns());
  TileQuads quads(uv.texture, depth);
  TileCorner corners[4];
  for (int64_t row = firstRow; row < endRow; ++row) {
    const uint32_t* const cells = map.cells + row * map.width;
    const float y0 = y + static_cast<float>(row * th);
    for (int64_t column = firstColumn; column < endColumn; ++column, --cellsLeft) {
      const uint32_t cell = cells[column] & mask;
      const uint32_t tile = table.Tile(cell);
      if (tile == 0) continue;
      TileCorners(uv, tile, cell, imageColumns, corners);
      const float x0 = x + static_cast<float>(column * tw);
      // The batch has no more room, so trying the remaining cells would be pointless; the
      // destructor copes with the failed allocation.
      if (!quads.Emit(x0, y0, x0 + static_cast<float>(tw), y0 + static_cast<float>(th), corners, cellsLeft)) return;
    }
  }
}

void DrawTileAt(const VisibleRectangle&, const CBackground& set, uint32_t cell, int32_t frame, float x, float y,
                float depth) {
  if (!Drawable(set)) return;
  const TileSetUVs uv = TileSet_GetUVs(set);
  if (uv.texture == nullptr) return;
  // Drawable has ruled out 0, so the remainder below is defined. With 4 frames, frame 7 shows
  // frame 3.
  const int32_t frames = set.FramesPerTile();
  // The remainder keeps the sign of frame: a negative frame shows nothing.
  const int64_t animation = frame % frames;
  if (!uv.quads) {
    cell &= CLayerManager::GlobalTilemapMask();
    const uint32_t tile = AnimationTable(set, animation).Tile(cell);
    if (tile != 0) DrawGeneralTile(set, uv, tile, cell, x, y);
    return;
  }
  const uint32_t tile = AnimationTable(set, animation).Tile(cell);
  if (tile == 0) return;
  TileCorner corners[4];
  TileCorners(uv, tile, cell, static_cast<uint32_t>(set.TileColumns()), corners);
  // The count of 1 passed to Emit allocates exactly one tile, so nothing is left to give back.
  TileQuads quads(uv.texture, depth);
  quads.Emit(x, y, x + static_cast<float>(set.TileWidth()), y + static_cast<float>(set.TileHeight()), corners, 1);
}

// ---- Element drawers -------------------------------------------------------------------------

// The whole target in one colour, whatever the view: clip-space corners with every matrix
// identity.
void FillTarget(uint32_t colour, float alpha) {
  Matrix44 world, view, projection, identity;
  GR_D3D_GetMatrix(MatrixSlot_World, world);
  GR_D3D_GetMatrix(MatrixSlot_View, view);
  GR_D3D_GetMatrix(MatrixSlot_Projection, projection);
  Matrix_Identity(identity);
  // The kept projection already carries the half-pixel shift: it must not be applied again when
  // it is put back, nor to the identity.
  const bool halfTexel = HalfTexelOffset;
  HalfTexelOffset = false;
  GR_D3D_SetMatrix(MatrixSlot_World, identity);
  GR_D3D_SetMatrix(MatrixSlot_View, identity);
  GR_D3D_SetMatrix(MatrixSlot_Projection, identity);
  // The cull rectangle follows from the matrices, so it is marked as outdated after they are
  // replaced and again after they are restored.
  MarkCullRectDirty();
  GPUState::Push();
  // With culling off, the winding of the strip does not matter. The push and pop around it keep
  // the change from reaching later drawing.
  GR_SetCulling(false);
  const uint32_t argb = GR_ColourToARGB(colour, alpha);
  static constexpr float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  static constexpr float kUVs[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  const int32_t white = GR_D3D_WhiteTextureId();
  // Under a shader the quad carries the white texture and coordinates, so a shader that multiplies
  // its texture sample by the vertex colour still yields the fill colour. Without a shader, plain
  // coloured vertices are enough.
  if (Shader_Current() != nullptr && GR_Texture_Exists(white)) {
    auto* v = static_cast<VertexColourUV*>(GR_AllocVerts(kTriangleStrip, GR_Texture_Get(white), kLayoutColourUV, 4));
    for (int k = 0; v != nullptr && k < 4; ++k)
      v[k] = {kCorners[k][0], kCorners[k][1], 1.0f, argb, kUVs[k][0], kUVs[k][1]};
  } else {
    auto* v = static_cast<VertexColour*>(GR_AllocVerts(kTriangleStrip, nullptr, kLayoutColour, 4));
    for (int k = 0; v != nullptr && k < 4; ++k) v[k] = {kCorners[k][0], kCorners[k][1], 1.0f, argb};
  }
  GR_D3D_SetMatrix(MatrixSlot_World, world);
  GR_D3D_SetMatrix(MatrixSlot_View, view);
  GR_D3D_SetMatrix(MatrixSlot_Projection, projection);
  HalfTexelOffset = halfTexel;
  MarkCullRectDirty();
  GPUState::Pop();
}

void DrawBackgroundElement(const VisibleRectangle& rect, const CLayer& layer, const CLayerBackgroundElement& element) {
  const CLayerBackgroundData* const data = element.data;
  if (data == nullptr || !data->visible) return;
  const auto blend = static_cast<uint32_t>(data->blend);
  // The tiling starts at the layer's scrolling offset and is given the visible rectangle to cover.
  // When the index names no sprite, the element is a flat colour over the whole target instead.
  if (const CSprite* const sprite = Sprite_Data(data->sprite)) {
    sprite->DrawTiled(Saturate_ToInt32(data->imageIndex), layer.x, layer.y, data->xscale, data->yscale, data->htiled,
                      data->vtiled, static_cast<float>(rect.left), static_cast<float>(rect.top),
                      static_cast<float>(Saturate_Sub(rect.right, rect.left)),
                      static_cast<float>(Saturate_Sub(rect.bottom, rect.top)), blend, data->alpha);
    return;
  }
  FillTarget(blend, data->alpha);
}

void DrawInstanceElement(const CLayerInstanceElement& element) {
  CInstance* const instance = DrawableInstance(element);
  if (instance == nullptr) return;
  // An object's own draw event replaces the default drawing, so the sprite appears only if the
  // event draws it. The instance is not touched after the event, which may have changed it.
  if (instance->m_object->HasEvent(EVENT_DRAW, DRAW_NORMAL)) {
    Perform_Event(instance, instance, EVENT_DRAW, DRAW_NORMAL);
    return;
  }
  const CSprite* const sprite = Sprite_Data(instance->m_spriteIndex);
  if (sprite == nullptr) return;
  // True when no scaling, rotation, blending or transparency applies, so the simpler draw gives
  // the result without them.
  const bool plain = instance->m_imageXScale == 1.0f && instance->m_imageYScale == 1.0f &&
                     instance->m_imageAngle == 0.0f && instance->m_imageBlend == 0xFFFFFF &&
                     instance->m_imageAlpha == 1.0f;
  // A skeleton sprite drawn for its own instance poses that instance's skeleton (its animations on
  // every track), not a passing copy showing the first animation.
  Skeleton_MarkDrawn(instance);
  if (plain) {
    sprite->DrawSimple(Saturate_ToInt32(std::floor(instance->m_imageIndex)), instance->m_x, instance->m_y);
  } else {
    sprite->Draw(Saturate_ToInt32(instance->m_imageIndex), instance->m_x, instance->m_y, instance->m_imageXScale,
                 instance->m_imageYScale, instance->m_imageAngle, instance->m_imageBlend, instance->m_imageAlpha);
  }
  // Ends the link to this instance; otherwise a later skeleton sprite drawn by other code would
  // pose this instance's skeleton.
  Skeleton_MarkDrawn(nullptr);
}

// A tile of a sprite, placed without the layer's offset when it is culled and with it when drawn.
void DrawTilePart(const VisibleRectangle& rect, const CLayer& layer, int32_t spriteIndex, float x, float y,
                  int32_t left, int32_t top, int32_t width, int32_t height, float xscale, float yscale, int32_t blend,
                  float alpha) {
  const CSprite* const sprite = Sprite_Data(spriteIndex);
  if (sprite == nullptr) return;
  // A negative scale puts the far corner before the near one: x = 100, width 32 and xscale -2 give
  // x2 = 36. The tests below therefore use the smaller and larger of each pair.
  const float x2 = x + static_cast<float>(width) * xscale, y2 = y + static_cast<float>(height) * yscale;
  if (std::min(x, x2) > static_cast<float>(rect.right) || std::min(y, y2) > static_cast<float>(rect.bottom) ||
      std::max(x, x2) < static_cast<float>(rect.left) || std::max(y, y2) < static_cast<float>(rect.top))
    return;
  sprite->DrawPart(0, static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                   static_cast<float>(height), x + layer.x, y + layer.y, xscale, yscale, static_cast<uint32_t>(blend),
                   alpha);
}

void DrawOldTilemapElement(const VisibleRectangle& rect, const CLayer& layer, const CLayerOldTilemapElement& element) {
  for (const CLayerTileBlock* block = element.blocksFirst; block != nullptr; block = block->next) {
    // The clamp keeps a wrong count from reading past the block's 32 tiles.
    const int32_t used = std::clamp(block->used, 0, CLayerTileBlock::kTiles);
    for (int32_t i = 0; i < used; ++i) {
      const RoomTile& t = block->tiles[i];
      if (t.visible) {
        // The tile's background field is used as a sprite index here, as it is for single tile
        // elements.
        DrawTilePart(rect, layer, t.background, t.x, t.y, t.sourceLeft, t.sourceTop, t.width, t.height, t.xscale,
                     t.yscale, t.blend, t.alpha);
      }
    }
  }
}

void DrawSpriteElement(const CLayer& layer, const CLayerSpriteElement& element) {
  const CSprite* const sprite = Sprite_Data(element.sprite);
  if (sprite == nullptr) return;
  sprite->Draw(Saturate_ToInt32(element.imageIndex), element.x + layer.x, element.y + layer.y, element.xscale,
               element.yscale, element.angle, static_cast<uint32_t>(element.blend), element.alpha);
}

// The type field alone decides which record the header is cast to, so it must match the record the
// element was made as. Unknown types draw nothing.
void DrawElement(const VisibleRectangle& rect, const CLayer& layer, CLayerElement& element) {
  switch (element.type) {
    case LAYER_ELEMENT_BACKGROUND:
      DrawBackgroundElement(rect, layer, static_cast<const CLayerBackgroundElement&>(element));
      break;
    case LAYER_ELEMENT_INSTANCE:
      DrawInstanceElement(static_cast<const CLayerInstanceElement&>(element));
      break;
    case LAYER_ELEMENT_OLD_TILEMAP:
      DrawOldTilemapElement(rect, layer, static_cast<const CLayerOldTilemapElement&>(element));
      break;
    case LAYER_ELEMENT_SPRITE:
      DrawSpriteElement(layer, static_cast<const CLayerSpriteElement&>(element));
      break;
    case LAYER_ELEMENT_TILEMAP: {
      const auto& map = static_cast<const CLayerTilemapElement&>(element);
      // The element's position is relative to its layer. The depth is the one DrawRoomLayers set
      // for this layer, unless something drawn or run since has changed it.
      DrawTilemapAt(rect, map, map.x + layer.x, map.y + layer.y, GR_3D_GetDepth());
      break;
    }
    case LAYER_ELEMENT_PARTICLE:
      ParticleSystem_DrawElement(static_cast<const CLayerParticleElement&>(element).system);
      break;
    case LAYER_ELEMENT_TILE: {
      const auto& t = static_cast<const CLayerTileElement&>(element);
      if (t.visible) {
        DrawTilePart(rect, layer, t.background, t.x, t.y, t.sourceLeft, t.sourceTop, t.width, t.height, t.xscale,
                     t.yscale, t.blend, t.alpha);
      }
      break;
    }
    default:
      break;
  }
}

// A drawing instance lends its own depth; without one the current drawing depth stays in force.
float DepthOf(const CInstance* self) { return self != nullptr ? self->m_depth : GR_3D_GetDepth(); }

}  // namespace

bool Layer_RoomHasLayers(const CRoom* room) {
  return room != nullptr && room->m_layers && room->m_layers->first != nullptr;
}

// Runs a layer script as if it were an event: while it runs, the current event carries the layer's
// id in the object index along with the given type and subtype. A script of -1 or a missing self
// instance does nothing.
void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t subtype) {
  if (script == -1) return;
  CInstance* self = CLayerManager::LayerScriptInstance();
  if (GameHeader_ObjectModelMode()) self = reinterpret_cast<CInstance*>(Variable_GlobalObject());
  if (self == nullptr) return;
  // Scripts can run inside another event, so its values are kept and put back. Only the three
  // fields set here are restored; a change the script makes to any other field remains.
  const CurrentEvent saved = g_CurrentEvent;
  g_CurrentEvent.objectIndex = layerId;
  g_CurrentEvent.type = type;
  g_CurrentEvent.number = subtype;
  ScriptValue result;
  // The result starts as a valid undefined value, so freeing it is right even when the script
  // returns nothing.
  result.kind = VALUE_UNDEFINED;
  result.flags = 0;
  result.i64 = 0;
  Script_Run(script, self, self, 0, &result, nullptr);
  ScriptValue_FreeToUndefined(&result);
  g_CurrentEvent.objectIndex = saved.objectIndex;
  g_CurrentEvent.type = saved.type;
  g_CurrentEvent.number = saved.number;
}

void DrawRoomLayers(const VisibleRectangle& rect) {
  CRoom* const room = g_RunRoom;
  for (const int32_t id : LayerIdsBackToFront(room)) {
    const CLayer* layer = CLayerManager::GetLayerFromID(room, id);
    if (layer == nullptr || !layer->visible) continue;
    // The depth is set before the begin script, so whatever that script draws lands at the layer's
    // depth too.
    GR_3D_SetDepth(CLayerManager::DrawDepthForced() ? static_cast<float>(CLayerManager::ForcedDrawDepth())
                                                    : static_cast<float>(layer->depth));
    // Read before the begin script, which may delete the layer. The end script then still runs and
    // the shader is still reset, so both stay paired with what was started.
    const int32_t endScript = layer->endScript;
    const bool shaderSet = SetLayerShader(layer->shader);
    Layer_RunScript(id, layer->beginScript, EVENT_DRAW, DRAW_NORMAL);
    // The begin script may have removed the layer, which would leave the old pointer dangling.
    if ((layer = CLayerManager::GetLayerFromID(room, id)) != nullptr) {
      for (const int32_t elementId : ElementIds(*layer, 0)) {
        CLayerElement* const element = ElementOnLayer(room, elementId, id);
        // The layer is taken from the element just found, not from the pointer above, which an
        // earlier element's event may have made stale.
        if (element != nullptr) DrawElement(rect, *element->layer, *element);
      }
    }
    Layer_RunScript(id, endScript, EVENT_DRAW, DRAW_NORMAL);
    if (shaderSet) ResetLayerShader();
  }
  // Sends out what the last layer left in the batch, so that state changed after this call does
  // not affect it.
  GraphicsFlush();
}

// Sends one draw event to the instances on the visible layers, in the same order as
// DrawRoomLayers; other kinds of element are passed over and no depth is set. The result tells
// whether clearFirst was called.
bool Layer_PerformDrawEvent(int32_t type, int32_t subtype, bool clear, void (*clearFirst)()) {
  CRoom* const room = g_RunRoom;
  bool cleared = false;
  for (const int32_t id : LayerIdsBackToFront(room)) {
    const CLayer* layer = CLayerManager::GetLayerFromID(room, id);
    if (layer == nullptr || !layer->visible) continue;
    const int32_t endScript = layer->endScript;
    const bool shaderSet = SetLayerShader(layer->shader);
    Layer_RunScript(id, layer->beginScript, type, subtype);
    if ((layer = CLayerManager::GetLayerFromID(room, id)) != nullptr) {
      for (const int32_t elementId : ElementIds(*layer, LAYER_ELEMENT_INSTANCE)) {
        const auto* const element = static_cast<CLayerInstanceElement*>(ElementOnLayer(room, elementId, id));
        CInstance* const instance = element != nullptr ? DrawableInstance(*element) : nullptr;
        if (instance == nullptr || !instance->m_object->HasEvent(type, subtype)) continue;
        // The clearing waits for the first instance that handles the event, so nothing is cleared
        // when none does, and it happens at most once across all layers.
        if (clear && !cleared && clearFirst != nullptr) {
          clearFirst();
          cleared = true;
        }
        Perform_Event(instance, instance, type, subtype);
      }
    }
    Layer_RunScript(id, endScript, type, subtype);
    if (shaderSet) ResetLayerShader();
  }
  return cleared;
}

// Has three outcomes: no texture, so nothing can be drawn; a texture with quads set and all
// coordinates filled; or a texture and scale alone, for a trimmed page entry that needs the
// general draw.
TileSetUVs TileSet_GetUVs(const CBackground& set) {
  TileSetUVs uv;
  const float tw = static_cast<float>(set.TileWidth()), th = static_cast<float>(set.TileHeight());
  const float bx = static_cast<float>(set.TileBorderX()), by = static_cast<float>(set.TileBorderY());
  if (GR_Texture_Exists(set.textureId)) {
    // A tile set made at run time: its whole texture, which may be larger than the image (sides
    // rounded up to a power of two), so the texture's own size turns pixels into coordinates.
    const TextureEntry* const entry = GR_Texture_Entry(set.textureId);
    const float iw = entry->inverseWidth, ih = entry->inverseHeight;
    uv.texture = GR_Texture_Get(set.textureId);
    // A 16-pixel tile with a border of 2 on a 256-pixel texture gives tileU = 16 / 256 = 0.0625
    // and a step of 20 / 256 = 0.078125.
    uv.tileU = tw * iw;
    uv.tileV = th * ih;
    uv.borderU = uv.originU = bx * iw;
    uv.borderV = uv.originV = by * ih;
    uv.stepU = 2 * uv.borderU + uv.tileU;
    uv.stepV = 2 * uv.borderV + uv.tileV;
    uv.quads = true;
    return uv;
  }
  const CTexturePage* const page = set.pageEntry;
  // The target size is a divisor for the scale below, so an entry without one counts as having no
  // texture.
  if (page == nullptr || !GR_Texture_Exists(page->texture) || page->targetWidth <= 0 || page->targetHeight <= 0)
    return uv;
  const TextureEntry* const entry = GR_Texture_Entry(page->texture);
  uv.texture = GR_Texture_Get(page->texture);
  // The page's scale is what it stored over what that part of the image measures. Against the
  // bounding size (the same for an entry that is not trimmed) a trimmed entry's cut would count
  // as a shrink, and each tile would be drawn narrower, from the wrong texels.
  uv.scaleX = static_cast<float>(page->sourceWidth) / static_cast<float>(page->targetWidth);
  uv.scaleY = static_cast<float>(page->sourceHeight) / static_cast<float>(page->targetHeight);
  const bool trimmed = page->targetX != 0 || page->targetY != 0 || page->targetWidth != page->boundingWidth ||
                       page->targetHeight != page->boundingHeight;
  if (trimmed) return uv;
  uv.tileU = tw * uv.scaleX * entry->inverseWidth;
  uv.tileV = th * uv.scaleY * entry->inverseHeight;
  uv.borderU = bx * uv.scaleX * entry->inverseWidth;
  uv.borderV = by * uv.scaleY * entry->inverseHeight;
  // The source position is already in page pixels and takes no scale, unlike the border. At x =
  // 512 on a 1024-pixel page, with a border of 2 at scale 0.5, the origin is 0.5 + 1 / 1024.
  uv.originU = static_cast<float>(page->sourceX) * entry->inverseWidth + uv.borderU;
  uv.originV = static_cast<float>(page->sourceY) * entry->inverseHeight + uv.borderV;
  uv.stepU = 2 * uv.borderU + uv.tileU;
  uv.stepV = 2 * uv.borderV + uv.tileV;
  uv.quads = true;
  return uv;
}

// The given position is used as it stands: neither the element's own offset nor that of its layer
// is added.
void Tilemap_Draw(const CLayerTilemapElement* tilemap, float x, float y, CInstance* self) {
  if (tilemap != nullptr) DrawTilemapAt(VisibleRect, *tilemap, x, y, DepthOf(self));
}

// An index without a tile set draws nothing.
void Tile_Draw(int32_t tileSet, uint32_t cell, int32_t frame, float x, float y, CInstance* self) {
  if (const CBackground* const set = Background_Data(tileSet)) {
    DrawTileAt(VisibleRect, *set, cell, frame, x, y, DepthOf(self));
  }
}
