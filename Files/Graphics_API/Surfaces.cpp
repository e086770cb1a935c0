/*
 * Keeps off-screen render targets as records by id and redirects drawing into them. Each record
 * names a texture-table entry, and the draw calls look the record up and pass that texture id on.
 * An index-0 set captures the drawing set-up, pushes the device's target stack and then its own; a
 * reset pops both in the same order and restores, so the two stacks have to move together. The
 * batch is flushed before a target change or a read-back, because queued geometry belongs to the
 * target it was queued for. The application surface's size is mirrored in the run globals.
 */
#include "Files/Graphics_API/Surfaces.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Files/Code/StartupList.h"
#include "Files/Graphics/GUILayer.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr const char* kStackFull =
    "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";

// The drawing set-up an index-0 set saved.
struct SavedTargets {
  int32_t viewport[4];
  int32_t view[4];  // the view area truncated toward zero
  float angle;
  bool mode3D;
  // All four bindings are saved, so a reset also puts back what indexes 1..3 recorded before the
  // set.
  int32_t targets[4];
};

struct SurfaceModule {
  std::map<int32_t, std::unique_ptr<Surface>> table;
  // Only moves forward, even when every surface is freed, so a script's stale id does not come to
  // name a newer surface.
  int32_t nextId = 0;
  int32_t targets[4] = {-1, -1, -1, -1};
  std::vector<SavedTargets> stack;
};
SurfaceModule g_surfaces;

// The process start-up list's slot of the surface table: it starts empty; at exit its records
// go (their render targets went with the device).
[[maybe_unused]] const bool g_startupListed =
    Startup_Register(StartupSlot::Surfaces, nullptr, [] { g_surfaces.table.clear(); });

// The second test matters while no application surface exists: an id with the same bits as the
// marker would otherwise pass for it.
bool IsApplicationSurface(int32_t id) {
  return static_cast<uint32_t>(id) == g_RunGlobals.applicationSurface &&
         g_RunGlobals.applicationSurface != RunGlobals::kApplicationSurfaceNotCreated;
}

void SetApplicationSize(int32_t width, int32_t height) {
  g_RunGlobals.applicationSurfaceWidth = width;
  g_RunGlobals.applicationSurfaceHeight = height;
}

// Skips ids already in the table: with 4 and 5 taken and the counter at 4, it returns 6 and leaves
// the counter at 7.
int32_t NewId() {
  while (g_surfaces.table.count(g_surfaces.nextId)) ++g_surfaces.nextId;
  return g_surfaces.nextId++;
}

Texture* TextureOf(const Surface& surface) { return GR_Texture_Get(surface.textureId); }

// Reads the live state, so it has to run before the new target, viewport and view are set. The
// casts drop fractions: a view at 10.75, -0.5 is saved as 10, 0.
SavedTargets Capture() {
  SavedTargets frame{};
  GR_D3D_GetViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
  const ViewRect2D view = GR_D3D_GetView2D();
  frame.view[0] = static_cast<int32_t>(view.x);
  frame.view[1] = static_cast<int32_t>(view.y);
  frame.view[2] = static_cast<int32_t>(view.width);
  frame.view[3] = static_cast<int32_t>(view.height);
  frame.angle = view.angle;
  frame.mode3D = GR_3D_GetMode();
  std::memcpy(frame.targets, g_surfaces.targets, sizeof frame.targets);
  return frame;
}

// Version-2 games see a target through the default camera, so the active camera matches the
// view; older ones through the plain 2D view.
void SetTargetView(float x, float y, float width, float height, float angle) {
  if (GameHeader_Version2Mode()) {
    SetDefaultCameraView(x, y, width, height, angle);
  } else {
    GR_D3D_SetView2D(x, y, width, height, angle);
  }
}

// The 3D flag comes back as a plain store, without the perspective and depth-test states that
// entering or leaving 3D mode sends. While the GUI layer is drawn the GUI's own viewport and
// projection replace the saved ones, which hold a room view.
void Restore(const SavedTargets& frame) {
  // Only the record of bindings is copied here; the caller has already popped the device's own
  // targets.
  std::memcpy(g_surfaces.targets, frame.targets, sizeof frame.targets);
  GR_3D_StoreMode(frame.mode3D);
  if (RoomDraw_DrawingGUI()) {
    SetGUIView();
    return;
  }
  GR_D3D_SetViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
  SetTargetView(static_cast<float>(frame.view[0]), static_cast<float>(frame.view[1]), static_cast<float>(frame.view[2]),
                static_cast<float>(frame.view[3]), frame.angle);
}

}  // namespace

// Makes the texture for a new or an existing record. On failure the record is erased in both
// cases, so a Surface pointer held across a failed call is dangling.
int32_t GR_Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t kind) {
  Surface* surface = nullptr;
  if (id < 0) {
    auto record = std::make_unique<Surface>();
    record->id = NewId();
    surface = record.get();
    // The raw pointer taken above stays good, since the map takes over the same heap object.
    // std::move is only a cast, so record->id can still be read in this statement.
    g_surfaces.table[record->id] = std::move(record);
  } else {
    surface = GR_Surface_Get(id);
    if (!surface) return -1;
  }
  const int32_t textureId = GR_Texture_Create(width, height, true, false, kind == 1 || kind == 2 ? kind : 0);
  if (textureId < 0) {
    // Asked before the erase, which destroys the record that surface points to.
    if (IsApplicationSurface(surface->id)) SetApplicationSize(1, 1);
    g_surfaces.table.erase(surface->id);
    return -1;
  }
  // The former texture id is overwritten without being freed, so a caller passing an existing id
  // releases that texture first, as GR_Surface_Resize does.
  surface->textureId = textureId;
  surface->width = width;
  surface->height = height;
  if (IsApplicationSurface(surface->id)) SetApplicationSize(width, height);
  return surface->id;
}

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id) {
  return GR_Surface_CreateSpecial(width, height, id, 0);
}

// The table keeps ownership; the pointer is good until the record is erased.
Surface* GR_Surface_Get(int32_t id) {
  const auto found = g_surfaces.table.find(id);
  return found == g_surfaces.table.end() ? nullptr : found->second.get();
}

bool GR_Surface_Exists(int32_t id) { return GR_Surface_Get(id) != nullptr; }

int32_t GR_Surface_GetWidth(int32_t id) {
  // Answered from the run globals without looking at the table, so the size recorded there must be
  // kept in step with the record.
  if (IsApplicationSurface(id)) return g_RunGlobals.applicationSurfaceWidth;
  const Surface* surface = GR_Surface_Get(id);
  return surface ? surface->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id) {
  if (IsApplicationSurface(id)) return g_RunGlobals.applicationSurfaceHeight;
  const Surface* surface = GR_Surface_Get(id);
  return surface ? surface->height : -1;
}

int32_t GR_Surface_Ids(int32_t* out, int32_t capacity) {
  int32_t n = 0;
  for (const auto& [id, surface] : g_surfaces.table) {
    // Counting goes on past the capacity: with 5 surfaces and room for 2, two ids are written and
    // 5 is returned, so a caller can ask for the count first.
    if (n < capacity && out != nullptr) out[n] = id;
    ++n;
  }
  return n;
}

int32_t GR_Surface_GetTexture(int32_t id) {
  const Surface* surface = GR_Surface_Get(id);
  return surface ? surface->textureId : -1;
}

Surface* GR_Surface_ReleaseTexture(int32_t id) {
  Surface* surface = GR_Surface_Get(id);
  if (!surface) return nullptr;
  // Runs before the texture is freed, so that drawing leaves the surface while its render target
  // still exists.
  if (g_surfaces.targets[0] == id) GR_Surface_ResetTarget();
  // Indexes 1..3 pushed nothing: the surface is only unbound there.
  for (int32_t index = 1; index < 4; ++index) {
    if (g_surfaces.targets[index] == id) g_surfaces.targets[index] = -1;
  }
  // The record still holds the freed texture id afterwards. The caller must clear it, as a resize
  // does, or erase the record, as the freeing functions do.
  GR_Texture_Free(surface->textureId);
  return surface;
}

void GR_Surface_Free(int32_t id, bool force) {
  if (!force && IsApplicationSurface(id)) return;
  if (!GR_Surface_Exists(id)) return;
  // Quads already queued may draw from this texture or into it, so they go out before it is
  // released.
  GraphicsFlush();
  GR_Surface_ReleaseTexture(id);
  g_surfaces.table.erase(id);
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
  GraphicsFlush();
  Surface* surface = GR_Surface_ReleaseTexture(id);
  if (!surface) return false;
  // The record is emptied first, so nothing can reach the released texture through it while the
  // new one is made. Success fills the fields again; failure erases the record and makes the
  // result false.
  surface->textureId = -1;
  surface->width = 0;
  surface->height = 0;
  if (IsApplicationSurface(id)) SetApplicationSize(1, 1);
  return GR_Surface_Create(width, height, id) >= 0;
}

void GR_Surface_FreeAll() {
  std::vector<int32_t> ids;
  for (const auto& entry : g_surfaces.table) ids.push_back(entry.first);
  for (const int32_t id : ids) GR_Surface_ReleaseTexture(id);
  g_surfaces.table.clear();
  g_RunGlobals.applicationSurface = RunGlobals::kApplicationSurfaceNotCreated;
}

bool GR_Surface_SetTarget(int32_t index, int32_t id) {
  // The unsigned cast lets one comparison reject negative indexes too: -1 becomes 4294967295,
  // which is above 3.
  if (static_cast<uint32_t>(index) > 3 || !GR_D3D_Device()) return false;
  GraphicsFlush();
  const Surface* surface = GR_Surface_Get(id);
  Texture* texture = surface ? TextureOf(*surface) : nullptr;
  if (!texture || static_cast<int32_t>(g_surfaces.stack.size()) >= kSurfaceStackFrames) return false;
  // Indexes 1..3 save no frame and leave viewport and view alone, so they need no reset of their
  // own; the next index-0 reset brings back the bindings saved with its frame.
  if (index > 0) {
    g_surfaces.targets[index] = id;
    return GR_D3D_SetRenderTarget(index, texture);
  }
  // Taken before the push and before targets[0] changes, so the frame names the previous surface.
  // Setting A and then B saves -1 and then A, and two resets lead back through A to -1.
  const SavedTargets frame = Capture();
  // A refused set changes nothing: no frame is kept for a device level that was not pushed.
  if (!GR_D3D_PushRenderTargets()) {
    Error_Report(kStackFull, false);
    return false;
  }
  g_surfaces.stack.push_back(frame);
  if (!GR_D3D_SetRenderTarget(0, texture)) return false;
  // Drawing coordinates now match the surface's pixels: a 320 x 240 surface gets viewport and view
  // 0, 0, 320, 240 with no rotation.
  GR_D3D_SetViewport(0, 0, surface->width, surface->height);
  SetTargetView(0.0f, 0.0f, static_cast<float>(surface->width), static_cast<float>(surface->height), 0.0f);
  g_surfaces.targets[0] = id;
  return true;
}

bool GR_Surface_ResetTarget() {
  if (!GR_D3D_Device()) return false;
  // Sends what is still queued while the surface is bound; after the pop it would land in the
  // outer target.
  GraphicsFlush();
  if (!GR_D3D_PopRenderTargets()) return false;
  // The device had a level but no frame is saved here, as after GR_Surface_ClearStack. Index 0 is
  // marked unbound, and viewport and view stay as they are.
  if (g_surfaces.stack.empty()) {
    g_surfaces.targets[0] = -1;
    return false;
  }
  const SavedTargets frame = g_surfaces.stack.back();
  g_surfaces.stack.pop_back();
  Restore(frame);
  return true;
}

int32_t GR_Surface_CurrentTarget(int32_t index) {
  return static_cast<uint32_t>(index) < 4 ? g_surfaces.targets[index] : -1;
}

int32_t GR_Surface_StackDepth() { return static_cast<int32_t>(g_surfaces.stack.size()); }
void GR_Surface_PopTarget() { GR_Surface_ResetTarget(); }

// Forgets this module's frames and bindings only; the device's target stack is not touched.
void GR_Surface_ClearStack() {
  g_surfaces.stack.clear();
  for (int32_t& target : g_surfaces.targets) target = -1;
}

void GR_Surface_Draw(int32_t id, float x, float y) {
  if (const Surface* surface = GR_Surface_Get(id)) GR_Texture_Draw(surface->textureId, x, y);
}

void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha) {
  if (const Surface* surface = GR_Surface_Get(id)) {
    GR_Texture_DrawTransformed(surface->textureId, 0.0f, 0.0f, x, y, xscale, yscale, angle * kDegreesToRadians, colour,
                               alpha);
  }
}

void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
  const Surface* surface = GR_Surface_Get(id);
  // Rejects empty areas and also guards the divisions below, since a record being resized has size
  // 0 x 0.
  if (!surface || width <= 0 || height <= 0 || surface->width <= 0 || surface->height <= 0) return;
  // The scale is the wanted size over the surface's own: 128 x 64 stretched to 256 x 32 gives 2
  // and 0.5.
  GR_Texture_DrawTransformed(surface->textureId, 0.0f, 0.0f, x, y, width / static_cast<float>(surface->width),
                             height / static_cast<float>(surface->height), 0.0f, colour, alpha);
}

// The result tells whether the surface exists, not whether anything was drawn.
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha) {
  const Surface* surface = GR_Surface_Get(id);
  if (!surface) return false;
  GR_Texture_DrawPart(surface->textureId, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
  return true;
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha) {
  if (const Surface* surface = GR_Surface_Get(id)) {
    // Callers give degrees and the texture calls take radians: 90 becomes about 1.5708.
    GR_Texture_DrawGeneral(surface->textureId, left, top, width, height, x, y, xscale, yscale,
                           angle * kDegreesToRadians, colour1, colour2, colour3, colour4, alpha);
  }
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool across, bool down,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                          float alpha) {
  if (const Surface* surface = GR_Surface_Get(id)) {
    GR_Texture_DrawTiled(surface->textureId, 0.0f, 0.0f, x, y, xscale, yscale, across, down, areaLeft, areaTop,
                         areaWidth, areaHeight, colour, alpha);
  }
}

TBitmap* GR_Surface_GetBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!GR_D3D_Device()) return nullptr;
  // Drawing still queued for the surface has to reach it before its pixels are read.
  GraphicsFlush();
  const Surface* surface = GR_Surface_Get(id);
  Texture* texture = surface ? TextureOf(*surface) : nullptr;
  if (!texture) return nullptr;
  uint32_t* pixels = GR_D3D_ReadTexturePixels(texture, x, y, width, height);
  if (!pixels) return nullptr;
  TBitmap* bitmap = TBitmap_Create();
  bitmap->SetFormat(kBitmapFormat32);
  bitmap->SetSize(width, height);
  uint8_t* rows = bitmap->Lock(0, nullptr, nullptr);
  // Copies the rows as one block of 4 bytes a pixel, so 10 x 5 pixels are 200 bytes. The buffer
  // read back is released here, while the bitmap passes to the caller.
  std::memcpy(rows, pixels, static_cast<size_t>(width) * height * 4);
  MEM_FREE(pixels);
  return bitmap;
}
