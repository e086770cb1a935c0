#include "Files/Graphics/RoomDraw.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Camera/Camera.h"
#include "Files/Code/Instance.h"
#include "Files/Graphics/GUILayer.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/Views.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/IO/IO_Mouse.h"
#include "Files/Layer/LayerDraw.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Skeleton.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Platform/Saturate.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"

namespace {

// Drawing depths (3D mode and version-2 games): instances, tiles and particle systems draw no
// deeper than the backgrounds behind them, the foregrounds stand in front of everything.
constexpr float kDeepestDrawDepth = 11000.0f;
constexpr float kBackgroundDepth = 12000.0f;
constexpr float kForegroundDepth = -12000.0f;
constexpr float kAfterForegroundDepth = -13000.0f;
// The particle stream is empty once its depth falls to this (the queries answer -1e9 for none).
constexpr float kParticleStreamEnd = -1e8f;
// The cursor is drawn in front of the whole GUI.
constexpr float kCursorDepth = 16000.0f;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr char kUnbalancedStack[] = "Unbalanced surface stack. You MUST use surface_reset_target() for each set.";

struct RoomDrawState {
  bool surfaceInUse = false;
  bool drawingGUI = false;
  std::vector<int32_t> tileCandidates;  // the tiles of a run a view may meet (kept for its memory)
};
RoomDrawState g_roomDraw;

VisibleRectangle BackBufferRect() { return VisibleRectangle{0, 0, WindowSize.width, WindowSize.height}; }

void SetBackBufferView() {
  GR_D3D_SetViewport(0, 0, WindowSize.width, WindowSize.height);
  GR_D3D_SetView2D(0.0f, 0.0f, static_cast<float>(WindowSize.width), static_cast<float>(WindowSize.height), 0.0f);
}

// The default 2D view of a rectangle, or the default camera in version-2 games.
void SetRoomView(float x, float y, float w, float h, float angle) {
  if (GameHeader_Version2Mode())
    SetDefaultCameraView(x, y, w, h, angle);
  else
    GR_D3D_SetView2D(x, y, w, h, angle);
}

void ClearToWindowColour() { GR_Draw_Clear(Window_GetColour()); }

bool Drawable(const CInstance* instance) { return instance->m_visible && instance->IsActive(); }

bool HasEvent(const CInstance* instance, int32_t type, int32_t subtype) {
  const CObjectResource* const object = instance->m_object;
  if (object == nullptr) return false;
  return type == EVENT_DRAW ? object->HasDrawEvent(subtype) : object->HasEvent(type, subtype);
}

// True when some object has the event or inherits it. Asked before a walk of the depth list: a
// walk for an event that no object has would run nothing (the Draw events' answers are kept
// between walks).
bool AnyObjectHasEvent(int32_t type, int32_t subtype) {
  if (type == EVENT_DRAW) return Object_AnyHasDrawEvent(subtype);
  for (int32_t index = 0; index < Object_Count(); ++index) {
    const CObjectResource* const object = Object_Data(index);
    if (object != nullptr && object->HasEvent(type, subtype)) return true;
  }
  return false;
}

// The depth list's greatest depth is at its end.
CInstance* DeepestInstance(const CRoom& room) { return room.m_active.last; }

// The Draw events of the room's other walks (begin, end, pre, post and the GUI layer's).
constexpr int32_t kListedDrawEvents[] = {DRAW_GUI,     DRAW_BEGIN, DRAW_END, DRAW_GUI_BEGIN,
                                         DRAW_GUI_END, DRAW_PRE,   DRAW_POST};

// The event's place among the listed ones, or -1.
int32_t ListedIndex(int32_t type, int32_t subtype) {
  if (type != EVENT_DRAW) return -1;
  const auto* const at = std::find(std::begin(kListedDrawEvents), std::end(kListedDrawEvents), subtype);
  return at == std::end(kListedDrawEvents) ? -1 : static_cast<int32_t>(at - std::begin(kListedDrawEvents));
}

constexpr size_t kListedCount = std::size(kListedDrawEvents);

// For each of those events, the instances of the depth list, in its order from the deepest, whose
// objects have it: a frame walks the list once for each event, and few instances have any (the
// GUI event's instances seldom have the others). Taken from the list again when the list, the
// room or what objects have (Object_EventsStamp, which every change of an instance's object
// moves on too) is not what it was taken from.
struct EventInstances {
  const CRoom* room = nullptr;
  uint32_t changes = 0;
  uint32_t stamp = 0;
  std::vector<CInstance*> instances[kListedCount];
};
EventInstances g_eventInstances;

bool EventInstancesCurrent(const CRoom& room) {
  return g_eventInstances.room == &room && g_eventInstances.changes == room.m_active.changes &&
         g_eventInstances.stamp == Object_EventsStamp();
}

const std::vector<CInstance*>& EventInstancesOf(const CRoom& room, int32_t listed) {
  if (EventInstancesCurrent(room)) return g_eventInstances.instances[listed];
  for (std::vector<CInstance*>& instances : g_eventInstances.instances) instances.clear();
  uint64_t listedBits[2] = {0, 0};
  for (const int32_t subtype : kListedDrawEvents) listedBits[subtype >> 6] |= uint64_t{1} << (subtype & 63);
  for (CInstance* instance = DeepestInstance(room); instance != nullptr; instance = instance->m_roomPrevious) {
    const CObjectResource* const object = instance->m_object;
    if (object == nullptr) continue;
    // Most objects have none of the listed events (a Draw event of their own at most).
    uint64_t mask[2];
    object->DrawEventMask(mask);
    if ((mask[0] & listedBits[0]) == 0 && (mask[1] & listedBits[1]) == 0) continue;
    for (size_t index = 0; index < kListedCount; ++index) {
      const int32_t subtype = kListedDrawEvents[index];
      if (((mask[subtype >> 6] >> (subtype & 63)) & 1u) != 0) g_eventInstances.instances[index].push_back(instance);
    }
  }
  g_eventInstances.room = &room;
  g_eventInstances.changes = room.m_active.changes;
  g_eventInstances.stamp = Object_EventsStamp();
  return g_eventInstances.instances[listed];
}

// Runs the event on every drawable instance with it, from this one toward the list's start.
void WalkFrom(CInstance* instance, int32_t type, int32_t subtype, bool clear, bool& cleared) {
  for (; instance != nullptr; instance = instance->m_roomPrevious) {
    if (!Drawable(instance) || !HasEvent(instance, type, subtype)) continue;
    if (clear && !cleared) {
      ClearToWindowColour();
      cleared = true;
    }
    Perform_Event(instance, instance, type, subtype);
  }
}

// Runs the event on every drawable instance with it; with clear, clears first once. True when
// the clear happened. For the listed events only the listed instances are visited, for as long
// as no event changes the list or what the objects have; after an event that does, the walk
// goes on from that instance through the depth list itself, as a walk of the whole list would.
bool WalkDrawEvent(const VisibleRectangle& rect, int32_t type, int32_t subtype, bool clear) {
  VisibleRect = rect;
  MarkCullRectDirty();
  CRoom* const room = g_RunRoom;
  if (room == nullptr) return false;
  if (Layer_RoomHasLayers(room)) return Layer_PerformDrawEvent(type, subtype, clear, ClearToWindowColour);
  if (!AnyObjectHasEvent(type, subtype)) return false;
  bool cleared = false;
  const int32_t listedIndex = ListedIndex(type, subtype);
  if (listedIndex < 0) {
    WalkFrom(DeepestInstance(*room), type, subtype, clear, cleared);
    return cleared;
  }
  const std::vector<CInstance*>& listed = EventInstancesOf(*room, listedIndex);
  for (size_t index = 0; index < listed.size(); ++index) {
    CInstance* const instance = listed[index];
    if (!Drawable(instance) || !HasEvent(instance, type, subtype)) continue;
    if (clear && !cleared) {
      ClearToWindowColour();
      cleared = true;
    }
    Perform_Event(instance, instance, type, subtype);
    if (!EventInstancesCurrent(*room)) {
      WalkFrom(instance->m_roomPrevious, type, subtype, clear, cleared);
      break;
    }
  }
  return cleared;
}

// ---- Application surface upkeep --------------------------------------------------------------

bool ApplicationSurfaceExists() { return GR_Surface_Exists(static_cast<int32_t>(g_RunGlobals.applicationSurface)); }

void KeepApplicationSurface() {
  RunGlobals& globals = g_RunGlobals;
  if (!globals.applicationSurfaceEnabled) {
    globals.applicationSurfaceWidth = WindowSize.width;
    globals.applicationSurfaceHeight = WindowSize.height;
    if (ApplicationSurfaceExists()) {
      GR_Surface_Free(static_cast<int32_t>(globals.applicationSurface), true);
      globals.applicationSurface = RunGlobals::kApplicationSurfaceNotCreated;
    }
    return;
  }
  if (!g_roomDraw.surfaceInUse && globals.applicationSurfaceWantedWidth > 0 &&
      globals.applicationSurfaceWantedHeight > 0) {
    globals.applicationSurfaceWidth = globals.applicationSurfaceWantedWidth;
    globals.applicationSurfaceHeight = globals.applicationSurfaceWantedHeight;
  }
  // Before the first surface the size is unknown: it starts as the back buffer.
  if (globals.applicationSurfaceWidth <= 0 || globals.applicationSurfaceHeight <= 0) {
    globals.applicationSurfaceWidth = WindowSize.width;
    globals.applicationSurfaceHeight = WindowSize.height;
  }
  if (!ApplicationSurfaceExists()) {
    const int32_t id = GR_Surface_Create(globals.applicationSurfaceWidth, globals.applicationSurfaceHeight, -1);
    globals.applicationSurface = static_cast<uint32_t>(id);
    if (id >= 0) g_DefaultWindowSize = WindowExtent{globals.applicationSurfaceWidth, globals.applicationSurfaceHeight};
  }
  if (globals.applicationSurfaceResizeRequested) {
    globals.applicationSurfaceResizeRequested = false;
    GR_Surface_Resize(static_cast<int32_t>(globals.applicationSurface), globals.applicationSurfaceWantedWidth,
                      globals.applicationSurfaceWantedHeight);
    globals.applicationSurfaceWidth = globals.applicationSurfaceWantedWidth;
    globals.applicationSurfaceHeight = globals.applicationSurfaceWantedHeight;
  }
}

// ---- The depth-merged walk -------------------------------------------------------------------

void SetDrawDepth(float depth) { GR_3D_SetDepth(std::min(depth, kDeepestDrawDepth)); }

void DrawInstance(CInstance* instance, bool setDepth, bool floorFrame) {
  if (setDepth) SetDrawDepth(instance->m_depth);
  // The Draw event runs on the instance's own object: the one the object's mask was worked out
  // with holds it found already (an instance whose record and index disagree looks it up).
  const CObjectResource* const object = instance->m_object;
  if (object != nullptr && object->m_index == instance->m_objectIndex) {
    int32_t found = -1;
    if (CEvent* const event = object->DrawNormalEvent(&found)) {
      Perform_FoundEvent(instance, instance, event, found, EVENT_DRAW, DRAW_NORMAL);
      return;
    }
  } else if (HasEvent(instance, EVENT_DRAW, DRAW_NORMAL)) {
    Perform_Event(instance, instance, EVENT_DRAW, DRAW_NORMAL);
    return;
  }
  const CSprite* const sprite = Sprite_Data(instance->m_spriteIndex);
  if (sprite == nullptr) return;
  const bool plain = instance->m_imageXScale == 1.0f && instance->m_imageYScale == 1.0f &&
                     instance->m_imageAngle == 0.0f && instance->m_imageBlend == kWhite &&
                     instance->m_imageAlpha == 1.0f;
  const int32_t truncated = Saturate_ToInt32(instance->m_imageIndex);
  // A skeleton sprite drawn for its own instance poses that instance's skeleton.
  Skeleton_MarkDrawn(instance);
  if (plain) {
    const int32_t frame = floorFrame ? Saturate_ToInt32(std::floor(instance->m_imageIndex)) : truncated;
    sprite->DrawSimple(frame, instance->m_x, instance->m_y);
  } else {
    sprite->Draw(truncated, instance->m_x, instance->m_y, instance->m_imageXScale, instance->m_imageYScale,
                 instance->m_imageAngle, instance->m_imageBlend, instance->m_imageAlpha);
  }
  Skeleton_MarkDrawn(nullptr);
}

void DrawTile(const RoomTile& tile, const VisibleRectangle& rect, bool setDepth) {
  if (setDepth) SetDrawDepth(tile.depth);
  const CBackground* const background = Background_Data(tile.background);
  if (background == nullptr) return;
  const float x2 = tile.x + static_cast<float>(tile.width) * tile.xscale;
  const float y2 = tile.y + static_cast<float>(tile.height) * tile.yscale;
  const float left = std::min(tile.x, x2), right = std::max(tile.x, x2);
  const float top = std::min(tile.y, y2), bottom = std::max(tile.y, y2);
  if (left > static_cast<float>(rect.right) || top > static_cast<float>(rect.bottom) ||
      right < static_cast<float>(rect.left) || bottom < static_cast<float>(rect.top))
    return;
  background->DrawPart(static_cast<float>(tile.sourceLeft), static_cast<float>(tile.sourceTop),
                       static_cast<float>(tile.width), static_cast<float>(tile.height), tile.x, tile.y, tile.xscale,
                       tile.yscale, static_cast<uint32_t>(tile.blend), tile.alpha);
}

// The first drawable instance from this one toward the list's start; the cursor is told each
// instance looked at.
CInstance* NextDrawable(CInstance* instance, CInstanceLookahead::Cursor& ahead) {
  for (; instance != nullptr; instance = instance->m_roomPrevious) {
    ahead.Reached(instance);
    if (Drawable(instance)) break;
  }
  return instance;
}

int32_t NextVisibleTile(const CRoom& room, int32_t index) {
  while (index < room.TileCount() && !room.Tile(index)->visible) ++index;
  return index;
}

// The next run of tiles from this one that has a tile marked visible.
size_t NextVisibleRun(const std::vector<CRoomTileCull::Run>& runs, size_t run) {
  while (run < runs.size() && !runs[run].anyVisible) ++run;
  return run;
}

// One run of tiles of a depth, in the array's order. Its tiles are drawn one after another
// whatever else the walk holds (they share the depth every choice of the walk compares), so
// only those the view may meet need looking at; the depth a tile sets is the run's own.
void DrawTileRun(const CRoom& room, const CRoomTileCull& cull, const CRoomTileCull::Run& run,
                 const VisibleRectangle& rect, bool setDepth, std::vector<int32_t>* candidates) {
  if (setDepth) SetDrawDepth(run.depth);
  const RoomTile* const tiles = room.TileCount() > 0 ? room.Tile(0) : nullptr;
  cull.Candidates(tiles, run, rect.left, rect.top, rect.right, rect.bottom, candidates);
  for (const int32_t index : *candidates) DrawTile(tiles[index], rect, setDepth);
}

// Which streams the walk merges (the reduced forms skip the tile or particle stream and set the
// depth only in 3D mode).
struct WalkForm {
  bool tiles;
  bool particles;
  bool alwaysSetDepth;
  bool floorFrame;
};

void DrawDepthSorted(CRoom& room, const VisibleRectangle& rect, const WalkForm& form) {
  const bool setDepth = form.alwaysSetDepth || GR_3D_GetMode();
  CInstanceLookahead::Cursor ahead = room.m_active.StartWalk(true, CInstanceLookahead::kLinksLine);
  CInstance* instance = NextDrawable(DeepestInstance(room), ahead);
  // The tiles go by runs of a depth, each culled by the view. Should an event change the tiles
  // during the walk, it goes on over the array tile by tile from where the runs had reached.
  const CRoom& tiles = room;
  const CRoomTileCull* const cull = form.tiles ? &room.TileCull() : nullptr;
  const uint64_t build = room.TileCullBuild();
  size_t run = cull != nullptr ? NextVisibleRun(cull->Runs(), 0) : 0;
  const auto placeOfRun = [&] {
    return run < cull->Runs().size() ? cull->Runs()[run].firstVisible : cull->TileCount();
  };
  int32_t place = cull != nullptr ? placeOfRun() : 0;
  int32_t tile = -1;  // the walk over the array once it left the runs
  float particle = form.particles ? ParticleSystem_MaxDrawDepth() : kParticleNoDepth;
  for (;;) {
    if (cull != nullptr && tile < 0 && room.TilesChangedSince(build)) tile = place;
    const bool byRuns = cull != nullptr && tile < 0;
    bool tileLeft = false;
    float tileDepth = 0.0f;
    if (byRuns) {
      tileLeft = run < cull->Runs().size();
      if (tileLeft) tileDepth = cull->Runs()[run].depth;
    } else if (cull != nullptr) {
      tileLeft = tile < tiles.TileCount();
      if (tileLeft) tileDepth = tiles.Tile(tile)->depth;
    }
    const bool particleLeft = particle > kParticleStreamEnd;
    if (instance == nullptr && !tileLeft && !particleLeft) break;
    if (particleLeft && (instance == nullptr || particle > instance->m_depth) && (!tileLeft || particle >= tileDepth)) {
      if (setDepth) SetDrawDepth(particle);
      ParticleSystem_DrawAtDepth(particle);
      particle = ParticleSystem_NextDepthBelow(particle);
    } else if (instance == nullptr || (tileLeft && tileDepth > instance->m_depth)) {
      if (byRuns) {
        DrawTileRun(tiles, *cull, cull->Runs()[run], rect, setDepth, &g_roomDraw.tileCandidates);
        run = NextVisibleRun(cull->Runs(), run + 1);
        place = placeOfRun();
      } else {
        DrawTile(*tiles.Tile(tile), rect, setDepth);
        tile = NextVisibleTile(tiles, tile + 1);
      }
    } else {
      CInstance* const drawn = instance;
      DrawInstance(drawn, setDepth, form.floorFrame);
      instance = NextDrawable(drawn->m_roomPrevious, ahead);
    }
  }
  GraphicsFlush();
}

void DrawMergedStreams(CRoom& room, const VisibleRectangle& rect) {
  const bool hasTiles = room.TileCount() > 0;
  const bool hasInstances = room.m_active.first != nullptr;
  const bool hasParticles = ParticleSystem_MaxDrawDepth() > kParticleNoDepth;
  if (hasTiles || !hasInstances) {
    DrawDepthSorted(room, rect, WalkForm{true, true, true, true});
  } else if (hasParticles) {
    DrawDepthSorted(room, rect, WalkForm{false, true, false, true});
  } else {
    DrawDepthSorted(room, rect, WalkForm{false, false, false, false});
  }
}

void DrawBackgrounds(const CRoom& room, const VisibleRectangle& rect, bool foregrounds) {
  for (const RoomBackground& slot : room.m_backgrounds) {
    if (!slot.visible || slot.foreground != foregrounds) continue;
    const CBackground* const background = Background_Data(slot.index);
    if (background == nullptr) continue;
    background->DrawTiled(
        slot.x, slot.y, slot.xscale, slot.yscale, slot.htiled, slot.vtiled, static_cast<float>(rect.left),
        static_cast<float>(rect.top), static_cast<float>(Saturate_Sub(rect.right, rect.left)),
        static_cast<float>(Saturate_Sub(rect.bottom, rect.top)), static_cast<uint32_t>(slot.blend), slot.alpha);
  }
}

// The room's drawing into one view's rectangle (DrawTheRoom without its fresh look-ups).
void DrawRoomContents(const VisibleRectangle& rect);

// ---- Views -----------------------------------------------------------------------------------

int32_t PortPixels(int32_t port, float scale) { return Saturate_ToInt32(static_cast<double>(port) * scale); }

void DrawOneView(const RoomView& view) {
  const float scaleX = Window_PortScaleX();
  const float scaleY = Window_PortScaleY();
  bool intoSurface = false;
  if (view.surfaceId != -1 && GR_Surface_Exists(view.surfaceId)) {
    GraphicsFlush();
    intoSurface = GR_Surface_SetTarget(0, view.surfaceId);
    const Surface* const surface = GR_Surface_Get(view.surfaceId);
    GR_D3D_SetViewport(0, 0, surface->width, surface->height);
  } else {
    GR_D3D_SetViewport(PortPixels(view.xport, scaleX), PortPixels(view.yport, scaleY), PortPixels(view.wport, scaleX),
                       PortPixels(view.hport, scaleY));
  }
  CCamera* camera = nullptr;
  if (GameHeader_Version2Mode()) {
    g_CameraManager.SetActiveCamera(view.cameraId);
    camera = g_CameraManager.GetActiveCamera();
    if (camera != nullptr) {
      camera->RunBeginScript();
      camera->ApplyMatrices();
    }
  }
  if (camera == nullptr) GR_D3D_SetView2D(view.xview, view.yview, view.wview, view.hview, view.angle);
  DrawRoomContents(VisibleRect);
  if (intoSurface) GR_Surface_ResetTarget();
  Window_SetPortScale(scaleX, scaleY);
  if (GameHeader_Version2Mode()) {
    if (CCamera* const active = g_CameraManager.GetActiveCamera()) active->RunEndScript();
    g_CameraManager.SetActiveCamera(-1);
  }
}

void DrawViews(CRoom& room) {
  if (!room.m_viewsEnabled) {
    g_RunGlobals.viewCurrent = 0;
    GraphicsFlush();
    float sw = 0.0f, sh = 0.0f;
    Window_AppSurfaceSize(&sw, &sh);
    GR_D3D_SetViewport(0, 0, Saturate_ToInt32(sw), Saturate_ToInt32(sh));
    SetRoomView(0.0f, 0.0f, static_cast<float>(room.m_width), static_cast<float>(room.m_height), 0.0f);
    DrawRoomContents(VisibleRect);
    return;
  }
  if (room.m_clearViewBackground) ClearToWindowColour();
  for (int index = 0; index < kRoomViews; ++index) {
    g_RunGlobals.viewCurrent = index;
    if (room.m_views[index].visible) DrawOneView(room.m_views[index]);
  }
  GraphicsFlush();
}

// ---- GUI layer and cursor --------------------------------------------------------------------

void DrawGUILayer() {
  g_roomDraw.drawingGUI = true;
  SetGUIView();
  // A copy: an event that sets another view moves VisibleRect, and the later GUI events still
  // start from the GUI's rectangle.
  const VisibleRectangle gui = VisibleRect;
  WalkDrawEvent(gui, EVENT_DRAW, DRAW_GUI_BEGIN, false);
  WalkDrawEvent(gui, EVENT_DRAW, DRAW_GUI, false);
  WalkDrawEvent(gui, EVENT_DRAW, DRAW_GUI_END, false);
  g_roomDraw.drawingGUI = false;
}

void DrawCursor() {
  const CSprite* const sprite = Sprite_Data(g_RunGlobals.cursorSprite);
  if (sprite == nullptr) return;
  Matrix44 view;
  Matrix_Translation(view, -static_cast<float>(WindowSize.width) * 0.5f, -static_cast<float>(WindowSize.height) * 0.5f,
                     kCursorDepth);
  GR_D3D_SetMatrix(MatrixSlot_View, view);
  const bool suspended = GR_3D_CullingSuspended();
  GR_3D_SetCullingSuspended(true);
  int32_t x = 0, y = 0;
  IO_GetWindowMouse(0, &x, &y);
  sprite->Draw(g_StepCounter, static_cast<float>(x), static_cast<float>(y), 1.0f, 1.0f, 0.0f, kWhite, 1.0f);
  GR_3D_SetCullingSuspended(suspended);
}

}  // namespace

// Each entry works out the objects' Draw events afresh: what they have may have been changed in
// ways that do not say so (a test's or a debugger's direct edits) since the last draw.
void PerformDrawEvent(const VisibleRectangle& rect, int32_t type, int32_t subtype) {
  Object_EventsChanged();
  WalkDrawEvent(rect, type, subtype, false);
}

void DrawTheRoom(const VisibleRectangle& rect) {
  Object_EventsChanged();
  DrawRoomContents(rect);
}

namespace {

void DrawRoomContents(const VisibleRectangle& rect) {
  VisibleRect = rect;
  MarkCullRectDirty();
  CRoom* const room = g_RunRoom;
  if (room == nullptr) return;
  // Depth and stencil are cleared whenever anything is; the colour only when the room shows one.
  const bool clearDepth = GR_3D_GetMode() || GameHeader_Version2Mode();
  if (clearDepth || room->m_showColour) {
    const uint32_t colour = kOpaque | (static_cast<uint32_t>(room->m_colour) & kWhite);
    const uint32_t target = room->m_showColour ? DeviceClear::Target : 0u;
    GR_D3D_Clear(colour, 1.0f, 0, target | DeviceClear::ZBuffer | DeviceClear::Stencil);
  }
  WalkDrawEvent(rect, EVENT_DRAW, DRAW_BEGIN, false);
  if (Layer_RoomHasLayers(room)) {
    DrawRoomLayers(rect);
  } else {
    GR_3D_SetDepth(kBackgroundDepth);
    DrawBackgrounds(*room, rect, false);
    DrawMergedStreams(*room, rect);
    GR_3D_SetDepth(kForegroundDepth);
    DrawBackgrounds(*room, rect, true);
    GR_3D_SetDepth(kAfterForegroundDepth);
  }
  WalkDrawEvent(rect, EVENT_DRAW, DRAW_END, false);
}

}  // namespace

void DrawRoom() {
  Object_RecheckDrawEvents();
  KeepApplicationSurface();
  RunGlobals& globals = g_RunGlobals;
  g_roomDraw.surfaceInUse = globals.applicationSurfaceEnabled;
  const bool inUse = g_roomDraw.surfaceInUse;
  const bool version2 = GameHeader_Version2Mode();
  const bool mode3D = GR_3D_GetMode();
  if (version2) GR_3D_StoreMode(false);

  GR_D3D_SetViewport(0, 0, WindowSize.width, WindowSize.height);
  SetRoomView(0.0f, 0.0f, static_cast<float>(WindowSize.width), static_cast<float>(WindowSize.height), 0.0f);
  Window_SetPortScale(1.0f, 1.0f);
  CRoom* const room = g_RunRoom;
  const bool clearFirst = room != nullptr && room->m_clearDisplayBuffer && inUse;
  const bool cleared = WalkDrawEvent(BackBufferRect(), EVENT_DRAW, DRAW_PRE, clearFirst);
  const bool clearLater = clearFirst && !cleared;
  if (version2) GR_3D_StoreMode(mode3D);

  const int32_t surface = static_cast<int32_t>(globals.applicationSurface);
  const bool intoSurface = inUse && GR_Surface_SetTarget(0, surface);
  UpdateViews();
  if (room != nullptr) {
    if (!Layer_RoomHasLayers(room)) room->SortTiles();
    DrawViews(*room);
  }
  if (intoSurface) GR_Surface_ResetTarget();

  const bool modeAfterViews = GR_3D_GetMode();
  GR_3D_StoreMode(false);
  SetBackBufferView();
  const float scaleX = Window_PortScaleX();
  const float scaleY = Window_PortScaleY();
  Window_SetPortScale(1.0f, 1.0f);
  if (clearLater) ClearToWindowColour();
  WalkDrawEvent(BackBufferRect(), EVENT_DRAW, DRAW_POST, false);

  if (GR_Surface_StackDepth() != 0) {
    Error_Show(kUnbalancedStack, false);
    return;
  }
  Window_SetPortScale(scaleX, scaleY);
  if (globals.applicationSurfaceDrawEnabled && inUse) {
    DrawApplicationSurface(surface, 0.0f, 0.0f, static_cast<float>(WindowSize.width),
                           static_cast<float>(WindowSize.height), GR_D3D_KeepAspect(), true);
  }
  const bool perspective = GR_GetPerspective();
  GR_3D_StoreMode(modeAfterViews);
  GR_3D_SetMode(false);
  GR_3D_SetDepth(0.0f);
  DrawGUILayer();
  DrawCursor();
  GR_3D_SetMode(modeAfterViews);
  GR_SetPerspective(perspective);
  globals.viewCurrent = 0;
}

bool RoomDraw_DrawingGUI() { return g_roomDraw.drawingGUI; }
void RoomDraw_Reset() {
  g_roomDraw = RoomDrawState{};
  g_eventInstances = EventInstances{};
}
