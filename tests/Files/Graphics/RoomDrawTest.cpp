// The room's frame on the recording device with compiled test events: the order of the draw
// events over views, the depth merge of instances, particle systems and tiles, the 3D depth
// ceiling, a room without views, the unbalanced surface stack, the screen clear of the
// clear-display-buffer flag, the application surface's copy and GUI mapping, the GUI events'
// rectangle and surface targets during them, the cursor under a smaller GUI, and version-2
// targets seen through the default camera.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Camera/Camera.h"
#include "Files/Function/Function_Resource_Bodies.h"
#include "Files/Function/Pellux_Platform.h"
#include "Files/Graphics/DisplayGUI.h"
#include "Files/Graphics/GUILayer.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Graphics/RoomWorldFixture.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object.h"
#include "Files/Particle/Particle.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Support/RecordingGraphics.h"
#include "Support/ValueBuilders.h"
#include "Win32/Window.h"

namespace {

using namespace run_world;
using namespace room_world;

constexpr int32_t kDraw = 8;
constexpr uint16_t kViewsOn = 0x1;
constexpr uint16_t kKeepDisplayBuffer = 0x4;

class RoomDrawTest : public RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    m_graphics = std::make_unique<CRecordingGraphics>(640, 480);
    RoomDraw_Reset();
    Display_ResetGUIState();
  }
  void TearDown() override {
    GR_Surface_ClearStack();
    GR_Surface_FreeAll();
    RoomDraw_Reset();
    Display_ResetGUIState();
    g_RunGlobals.applicationSurfaceWidth = g_RunGlobals.applicationSurfaceHeight = -1;
    g_RunGlobals.applicationSurfaceEnabled = true;
    Particle_ResetAll();
    RoomWorld::TearDown();
    m_graphics.reset();
  }

  CRecordingDevice& Device() { return *m_graphics->Device(); }

  // An event that logs "<subtype>:<object>@<view_current>".
  DataWriter::ObjectEventRecord Traces(int32_t subtype) {
    return Runs(subtype, [this, subtype](CInstance* self, CInstance*) {
      m_log.push_back(std::to_string(subtype) + ":" + Object_Name(self->m_objectIndex) + "@" +
                      std::to_string(g_RunGlobals.viewCurrent));
    });
  }
  static DataWriter::ObjectRecord AtDepth(const char* name, int32_t depth) {
    DataWriter::ObjectRecord o = Obj(name);
    o.depth = depth;
    return o;
  }
  // Starts the game on its first room and empties the log and the device's record.
  void Start() {
    Run_GameStart();
    m_log.clear();
    Device().ClearRecord();
  }

  std::unique_ptr<CRecordingGraphics> m_graphics;
};

DataWriter::RoomViewRecord View(int32_t xport, int32_t wport) {
  DataWriter::RoomViewRecord v;
  v.visible = true;
  v.xport = xport;
  v.wport = wport;
  return v;
}

TEST_F(RoomDrawTest, TwoViewsRunBeginDrawAndEndPerViewBetweenOnePreAndPostDrawAndTheGUIEvents) {
  DataWriter::ObjectRecord deep = AtDepth("o_deep", 10);
  for (const int32_t subtype : {76, 72, 0, 73, 77, 74, 64, 75}) deep.events[kDraw].push_back(Traces(subtype));
  DataWriter::ObjectRecord near = AtDepth("o_near", 5);
  near.events[kDraw] = {Traces(0)};
  DataWriter::RoomRecord room = Room("rm_views", {Placed(1, 100001), Placed(0, 100002)});
  room.flags = kViewsOn;
  room.views[0] = View(0, 320);
  room.views[1] = View(320, 320);
  Load({deep, near}, {room});
  Start();

  DrawRoom();
  // view_current is the last view index visited (7) from the end of the views to the frame's end.
  EXPECT_EQ(m_log, (std::vector<std::string>{"76:o_deep@0", "72:o_deep@0", "0:o_deep@0", "0:o_near@0", "73:o_deep@0",
                                             "72:o_deep@1", "0:o_deep@1", "0:o_near@1", "73:o_deep@1", "77:o_deep@7",
                                             "74:o_deep@7", "64:o_deep@7", "75:o_deep@7"}));
  EXPECT_EQ(g_RunGlobals.viewCurrent, 0);
  EXPECT_FALSE(RoomDraw_DrawingGUI());
}

// What objects have of the Draw events is worked out for the frame's walks, and again after a
// change: a parent given in a Draw event gives its GUI event to the child in that frame's GUI
// walk, and a parent taken away by a direct edit between frames is gone from the next frame.
TEST_F(RoomDrawTest, AParentGivenDuringTheFrameGivesItsDrawEventsToTheSameFramesLaterWalks) {
  DataWriter::ObjectRecord parent = AtDepth("o_parent", 0);
  parent.events[kDraw] = {Traces(64)};
  DataWriter::ObjectRecord child = AtDepth("o_child", 0);
  DataWriter::ObjectRecord setter = AtDepth("o_setter", 5);
  bool setParent = true;
  setter.events[kDraw] = {Runs(0, [&setParent](CInstance*, CInstance*) {
    if (!setParent) return;
    ScriptValue result = value_test::Undefined();
    ScriptValue args[2] = {value_test::Real(1), value_test::Real(0)};
    F_ObjectSetParent(result, nullptr, nullptr, 2, args);
  })};
  Load({parent, child, setter}, {Room("rm_parent", {Placed(1, 100001), Placed(2, 100002)})});
  Start();
  DrawRoom();
  EXPECT_EQ(m_log, std::vector<std::string>{"64:o_child@0"});

  m_log.clear();
  CObjectResource* const object = Object_Data(1);
  ASSERT_NE(object, nullptr);
  object->m_parentIndex = -1;
  object->m_parent = nullptr;
  setParent = false;
  DrawRoom();
  EXPECT_EQ(m_log, std::vector<std::string>{}) << "the child has no GUI event of its own";
}

// Instances and tiles merged by depth: at equal depth the instance first. The instance's Draw
// event notes how many triangles the device had drawn: only the tiles draw triangles, two each.
TEST_F(RoomDrawTest, AnInstanceDrawsAfterDeeperTilesAndBeforeTilesOfItsDepthOrNearer) {
  DataWriter::ObjectRecord o = AtDepth("o_inst", 10);
  o.events[kDraw] = {Runs(0, [this](CInstance*, CInstance*) {
    GraphicsFlush();
    uint32_t triangles = 0;
    for (const RecordedDraw& d : Device().Draws()) triangles += d.primitiveCount;
    m_log.push_back(std::to_string(triangles));
  })};
  DataWriter::RoomRecord room = Room("rm_tiles", {Placed(0, 100001)});
  room.showColour = false;
  for (const int32_t depth : {9, 10, 11}) {
    DataWriter::RoomTileRecord tile;
    tile.depth = depth;
    tile.background = 0;
    tile.x = depth * 20;
    room.tiles.push_back(tile);
  }
  LoadWithImages({o}, {room}, {Solid(16, 16, 0xFF00FF00u)}, {}, {BackgroundOn("bg_tile", 0)});
  Start();
  DrawRoom();
  EXPECT_EQ(m_log, std::vector<std::string>{"2"}) << "only the tile at depth 11 comes before the instance";
}

// At one depth an instance, a particle system and a tile, each drawing one sprite-sized quad at an
// x of its own (instance 100, particle 200, tile 20): the quads reach the device instance first,
// then the particle system, then the tile.
TEST_F(RoomDrawTest, AtEqualDepthTheInstanceDrawsBeforeTheParticleSystemAndTheTileLast) {
  DataWriter::ObjectRecord o = AtDepth("o_inst", 10);
  o.sprite = 0;
  DataWriter::RoomRecord room = Room("rm_equal", {Placed(0, 100001, 100, 0)});
  room.showColour = false;
  DataWriter::RoomTileRecord tile;
  tile.depth = 10;
  tile.background = 0;
  tile.x = 20;
  room.tiles.push_back(tile);
  LoadWithImages({o}, {room}, {Solid(16, 16, 0xFF00FF00u)}, {SpriteOn("spr_block", 0, 16, 16)},
                 {BackgroundOn("bg_tile", 0)});
  Start();
  const int32_t system = ParticleSystem_Create();
  ParticleSystem_Depth(system, 10);
  const int32_t type = ParticleType_Create();
  ParticleType_Sprite(type, 0, false, false, false);
  ParticleType_Life(type, 100, 100);
  ParticleSystem_CreateParticles(system, 200, 0, type, 1);
  g_RunGlobals.applicationSurfaceEnabled = false;  // no copy quad after the room's

  DrawRoom();
  std::vector<std::string> order;
  for (const RecordedDraw& d : Device().Draws()) {
    for (size_t at = 0; d.stride > 0 && at + sizeof(float) <= d.vertexBytes.size(); at += d.stride) {
      float x = 0;
      std::memcpy(&x, d.vertexBytes.data() + at, sizeof x);
      const std::string who = x < 50 ? "tile" : x < 150 ? "instance" : "particle";
      if (order.empty() || order.back() != who) order.push_back(who);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"instance", "particle", "tile"}));
}

TEST_F(RoomDrawTest, In3DModeInstancesDrawAtTheirDepthButNoDeeperThan11000) {
  DataWriter::ObjectRecord far = AtDepth("o_far", 20000);
  DataWriter::ObjectRecord near = AtDepth("o_near", 50);
  for (DataWriter::ObjectRecord* o : {&far, &near}) {
    o->events[kDraw] = {Runs(
        0, [this](CInstance*, CInstance*) { m_log.push_back(std::to_string(static_cast<int>(GR_3D_GetDepth()))); })};
  }
  Load({far, near}, {Room("rm_3d", {Placed(0, 100001), Placed(1, 100002)})});
  Start();
  GR_3D_SetMode(true);
  DrawRoom();
  EXPECT_EQ(m_log, (std::vector<std::string>{"11000", "50"}));
  EXPECT_TRUE(GR_3D_GetMode()) << "the frame puts 3D mode back";
}

// Draw Begin notes the view and the viewport it was drawn with.
TEST_F(RoomDrawTest, ViewsOffDrawTheWholeRoomOnceIntoTheApplicationSurface) {
  DataWriter::ObjectRecord o = Obj("o_view");
  o.events[kDraw] = {Runs(72, [this](CInstance*, CInstance*) {
    const ViewRect2D v = GR_D3D_GetView2D();
    int32_t x = 0, y = 0, w = 0, h = 0;
    GR_D3D_GetViewport(x, y, w, h);
    m_log.push_back(std::to_string(int(v.x)) + "," + std::to_string(int(v.y)) + "," + std::to_string(int(v.width)) +
                    "," + std::to_string(int(v.height)) + " in " + std::to_string(x) + "," + std::to_string(y) + "," +
                    std::to_string(w) + "," + std::to_string(h));
  })};
  DataWriter::RoomRecord room = Room("rm_small", {Placed(0, 100001)});
  room.width = 320;
  room.height = 240;
  Load({o}, {room});
  Start();
  DrawRoom();
  EXPECT_EQ(m_log, std::vector<std::string>{"0,0,320,240 in 0,0,640,480"});
}

// Ports of no size give a port scale of infinity: the viewport's corner saturates and its size of
// 0 x infinity (NaN) becomes 0, rather than the wrapped values of a plain conversion.
TEST_F(RoomDrawTest, AViewportFromAnInfinitePortScaleSaturates) {
  DataWriter::ObjectRecord o = Obj("o_port");
  o.events[kDraw] = {Runs(72, [this](CInstance*, CInstance*) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    GR_D3D_GetViewport(x, y, w, h);
    m_log.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h));
  })};
  DataWriter::RoomRecord room = Room("rm_flat", {Placed(0, 100001)});
  room.flags = kViewsOn;
  room.views[0] = View(5, 0);
  room.views[0].yport = 7;
  room.views[0].hport = 0;
  Load({o}, {room});
  Start();
  DrawRoom();
  EXPECT_EQ(m_log, std::vector<std::string>{"2147483647,2147483647,0,0"});
}

// A Draw event that sets a surface target and leaves it set: the report every frame, and neither
// the copy of the application surface (the only drawing here) nor the GUI events.
TEST_F(RoomDrawTest, ATargetLeftSetIsReportedEachFrameWithoutTheCopyOrTheGUILayer) {
  const int32_t surface = GR_Surface_Create(8, 8, -1);
  ASSERT_GE(surface, 0);
  bool leaveSet = false;
  DataWriter::ObjectRecord o = Obj("o_target");
  o.events[kDraw] = {Runs(0,
                          [&leaveSet, surface](CInstance*, CInstance*) {
                            GR_Surface_SetTarget(0, surface);
                            if (!leaveSet) GR_Surface_ResetTarget();
                          }),
                     Traces(64)};
  Load({o}, {Room("rm_target", {Placed(0, 100001)})});
  Start();

  DrawRoom();
  EXPECT_EQ(m_log, std::vector<std::string>{"64:o_target@0"});
  EXPECT_EQ(Device().Draws().size(), 1u) << "the copy of the application surface";
  EXPECT_STREQ(Error_LastText(), "");

  leaveSet = true;
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    m_log.clear();
    Device().ClearRecord();
    Error_Reset();
    DrawRoom();
    EXPECT_EQ(m_log, std::vector<std::string>{});
    EXPECT_EQ(Device().Draws().size(), 0u);
    EXPECT_NE(std::string(Error_LastText())
                  .find("Unbalanced surface stack. You MUST use surface_reset_target() for each set."),
              std::string::npos)
        << Error_LastText();
  }
}

// The application surface is made at the first frame, freed by a frame that finds it disabled,
// made again at the remembered size when it comes back, and resized when asked.
TEST_F(RoomDrawTest, TheApplicationSurfaceFollowsItsEnabledFlagRememberedSizeAndResizeRequest) {
  Load({}, {Room("rm_empty")});
  Start();
  RunGlobals& globals = g_RunGlobals;
  const auto surfaceSize = [&globals] {
    const int32_t id = static_cast<int32_t>(globals.applicationSurface);
    if (!GR_Surface_Exists(id)) return std::string("none");
    const Surface* const s = GR_Surface_Get(id);
    return std::to_string(s->width) + "x" + std::to_string(s->height);
  };
  DrawRoom();
  EXPECT_EQ(surfaceSize(), "640x480");
  EXPECT_EQ(g_DefaultWindowSize.width, 640);

  globals.applicationSurfaceEnabled = false;
  DrawRoom();
  EXPECT_EQ(surfaceSize(), "none");
  EXPECT_EQ(globals.applicationSurface, RunGlobals::kApplicationSurfaceNotCreated);

  globals.applicationSurfaceWantedWidth = 320;
  globals.applicationSurfaceWantedHeight = 240;
  globals.applicationSurfaceEnabled = true;
  DrawRoom();
  EXPECT_EQ(surfaceSize(), "320x240");
  EXPECT_EQ(g_DefaultWindowSize.width, 320);

  globals.applicationSurfaceWantedWidth = 200;
  globals.applicationSurfaceWantedHeight = 100;
  globals.applicationSurfaceResizeRequested = true;
  DrawRoom();
  EXPECT_EQ(surfaceSize(), "200x100");
  EXPECT_FALSE(globals.applicationSurfaceResizeRequested);
  globals.applicationSurfaceWantedWidth = globals.applicationSurfaceWantedHeight = -1;
  g_DefaultWindowSize = WindowExtent{640, 480};
}

// Each event notes "<subtype>:<clears so far>". The rooms show no colour, so only the
// clear-display-buffer flag clears the screen.
TEST_F(RoomDrawTest, TheClearDisplayBufferFlagClearsBeforeTheFirstPreDrawOrElseBeforePostDraw) {
  const auto noteClears = [this](int32_t subtype) {
    return Runs(subtype, [this, subtype](CInstance*, CInstance*) {
      m_log.push_back(std::to_string(subtype) + ":" + std::to_string(Device().Clears().size()));
    });
  };
  DataWriter::ObjectRecord pre = Obj("o_pre");
  pre.events[kDraw] = {noteClears(76)};
  DataWriter::ObjectRecord post = Obj("o_post");
  post.events[kDraw] = {noteClears(72), noteClears(77)};
  const auto room = [](const char* name, std::vector<DataWriter::RoomInstanceRecord> instances, uint16_t flags) {
    DataWriter::RoomRecord r = Room(name, std::move(instances));
    r.showColour = false;
    r.flags = flags;
    return r;
  };
  Load({pre, post},
       {room("rm_pre", {Placed(0, 100001), Placed(1, 100002)}, 0), room("rm_post", {Placed(1, 100003)}, 0),
        room("rm_keep", {Placed(1, 100004)}, kKeepDisplayBuffer), room("rm_nosurface", {Placed(1, 100005)}, 0)});
  Start();
  struct Case {
    int32_t room;
    bool surfaceEnabled;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, true, {"76:1", "72:1", "77:1"}},
      {1, true, {"72:0", "77:1"}},
      {2, true, {"72:0", "77:0"}},
      {3, false, {"72:0", "77:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    SwitchRoom(c.room);
    g_RunGlobals.applicationSurfaceEnabled = c.surfaceEnabled;
    DrawRoom();  // the frame that makes the application surface (or frees it)
    m_log.clear();
    Device().ClearRecord();
    DrawRoom();
    EXPECT_EQ(m_log, c.expected);
  }
}

struct Extent {
  float left, top, right, bottom;
};

// The corners of the quads of every draw recorded (24-byte vertices, x and y first).
Extent DrawnExtent(const CRecordingDevice& device) {
  Extent e{1e9f, 1e9f, -1e9f, -1e9f};
  for (const RecordedDraw& d : device.Draws()) {
    for (size_t at = 0; at + 24 <= d.vertexBytes.size(); at += d.stride) {
      float xy[2];
      std::memcpy(xy, d.vertexBytes.data() + at, sizeof xy);
      e = Extent{std::min(e.left, xy[0]), std::min(e.top, xy[1]), std::max(e.right, xy[0]), std::max(e.bottom, xy[1])};
    }
  }
  return e;
}

TEST_F(RoomDrawTest, TheApplicationSurfaceIsCopiedStretchedOrLetterboxed) {
  const int32_t surface = GR_Surface_Create(640, 480, -1);
  ASSERT_GE(surface, 0);
  const WindowExtent backBuffer = WindowSize;
  WindowSize = WindowExtent{1280, 720};
  struct Case {
    bool keepAspect;
    Extent expected;
  };
  for (const Case& c : {Case{true, {160, 0, 1120, 720}}, Case{false, {0, 0, 1280, 720}}}) {
    SCOPED_TRACE(c.keepAspect);
    Device().ClearRecord();
    DrawApplicationSurface(surface, 0, 0, 1280, 720, c.keepAspect, true);
    ASSERT_EQ(Device().Draws().size(), 1u);
    const Extent e = DrawnExtent(Device());
    // The device's half-pixel shift may move the corners by half a pixel.
    EXPECT_NEAR(e.left, c.expected.left, 0.5f);
    EXPECT_NEAR(e.top, c.expected.top, 0.5f);
    EXPECT_NEAR(e.right, c.expected.right, 0.5f);
    EXPECT_NEAR(e.bottom, c.expected.bottom, 0.5f);
    EXPECT_EQ(Device().Draws()[0].RenderState(DeviceRenderState::AlphaBlendEnable), 0u) << "the copy replaces pixels";
  }
  Device().ClearRecord();
  DrawApplicationSurface(-5, 0, 0, 1280, 720, true, true);
  EXPECT_TRUE(Device().Draws().empty()) << "no surface, no copy";
  WindowSize = backBuffer;
}

// During the GUI events a new GUI size takes effect at once, and a surface target set and reset
// comes back to the GUI projection rather than to the 2D view it saved.
TEST_F(RoomDrawTest, TheGUIProjectionHoldsThroughGUISizeChangesAndSurfaceTargets) {
  const int32_t surface = GR_Surface_Create(8, 8, -1);
  ASSERT_GE(surface, 0);
  const auto noteRect = [this](const char* when) {
    m_log.push_back(std::string(when) + " " + std::to_string(VisibleRect.left) + "," + std::to_string(VisibleRect.top) +
                    "," + std::to_string(VisibleRect.right) + "," + std::to_string(VisibleRect.bottom));
  };
  DataWriter::ObjectRecord o = Obj("o_gui");
  o.events[kDraw] = {Runs(64, [&](CInstance*, CInstance*) {
    noteRect("window");
    ScriptValue size[2];
    for (ScriptValue& v : size) {
      v.kind = VALUE_REAL;
      v.real = 0;
    }
    size[0].real = 320;
    size[1].real = 240;
    ScriptValue result;
    result.kind = VALUE_UNDEFINED;
    F_DisplaySetGuiSize(result, nullptr, nullptr, 2, size);
    noteRect("sized");
    GR_Surface_SetTarget(0, surface);
    GR_Surface_ResetTarget();
    noteRect("after a target");
  })};
  Load({o}, {Room("rm_gui", {Placed(0, 100001)})});
  Start();
  DrawRoom();
  EXPECT_EQ(m_log, (std::vector<std::string>{"window 0,0,640,480", "sized 0,0,320,240", "after a target 0,0,320,240"}));
}

// The GUI events each start from the rectangle the GUI projection computed, even after Draw GUI
// Begin set another view (which moves the visible rectangle).
TEST_F(RoomDrawTest, EveryGUIEventStartsFromTheGUIRectangle) {
  const auto noteRect = [this](const char* when) {
    m_log.push_back(std::string(when) + " " + std::to_string(VisibleRect.left) + "," + std::to_string(VisibleRect.top) +
                    "," + std::to_string(VisibleRect.right) + "," + std::to_string(VisibleRect.bottom));
  };
  DataWriter::ObjectRecord o = Obj("o_gui");
  o.events[kDraw] = {Runs(74,
                          [&](CInstance*, CInstance*) {
                            noteRect("begin");
                            GR_D3D_SetView2D(1000, 2000, 50, 50, 0);
                          }),
                     Runs(64, [&](CInstance*, CInstance*) { noteRect("gui"); }),
                     Runs(75, [&](CInstance*, CInstance*) { noteRect("end"); })};
  Load({o}, {Room("rm_gui", {Placed(0, 100001)})});
  Start();
  DrawRoom();
  EXPECT_EQ(m_log, (std::vector<std::string>{"begin 0,0,640,480", "gui 0,0,640,480", "end 0,0,640,480"}));
}

// A target reset inside Draw GUI goes straight back to the GUI's viewport: the viewport the set
// saved (here one the event chose) is not sent first.
TEST_F(RoomDrawTest, AResetDuringTheGUILayerSetsOnlyTheGUIViewport) {
  const int32_t surface = GR_Surface_Create(8, 8, -1);
  ASSERT_GE(surface, 0);
  std::vector<DeviceViewport> sent;
  DataWriter::ObjectRecord o = Obj("o_gui");
  o.events[kDraw] = {Runs(64, [&](CInstance*, CInstance*) {
    GR_D3D_SetViewport(5, 5, 10, 10);
    GR_Surface_SetTarget(0, surface);
    Device().ClearRecord();
    GR_Surface_ResetTarget();
    sent = Device().Viewports();
  })};
  Load({o}, {Room("rm_gui", {Placed(0, 100001)})});
  Start();
  DrawRoom();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].x, 0);
  EXPECT_EQ(sent[0].y, 0);
  EXPECT_EQ(sent[0].width, WindowSize.width);
  EXPECT_EQ(sent[0].height, WindowSize.height);
}

// The cursor is drawn in window pixels, which the GUI's rectangle does not describe: with a GUI of
// 640 x 360 in a 1280 x 720 window, the cursor at (1200, 700) is outside that rectangle and drawn.
TEST_F(RoomDrawTest, TheCursorShowsOutsideASmallerGUI) {
  const WindowExtent backBuffer = WindowSize;
  WindowSize = WindowExtent{1280, 720};
  LoadWithImages({}, {Room("rm_cursor")}, {Solid(8, 8, 0xFFFF0000u)}, {SpriteOn("spr_cursor", 0, 8, 8)}, {});
  Start();
  g_DisplayGUI.width = 640;
  g_DisplayGUI.height = 360;
  g_RunGlobals.cursorSprite = 0;
  IO_SetPendingMousePosition(1200, 700);
  IO_Update();
  DrawRoom();
  GraphicsFlush();
  bool drawn = false;
  for (const RecordedDraw& draw : Device().Draws()) {
    VertexColourUV first{};
    if (draw.vertexBytes.size() < sizeof first) continue;
    std::memcpy(static_cast<void*>(&first), draw.vertexBytes.data(), sizeof first);
    if (first.x == 1200 && first.y == 700) drawn = true;
  }
  EXPECT_TRUE(drawn) << Device().Describe();
  g_RunGlobals.cursorSprite = -1;
  WindowSize = backBuffer;
}

// Version-2 games set a surface target's view, and the view a reset restores, through the default
// camera, which becomes the active one.
TEST_F(RoomDrawTest, Version2TargetsSetTheirViewsThroughTheDefaultCamera) {
  DataWriter::CDataWriter w;
  DataWriter::GameHeader header;
  header.bytecodeVersion = 15;
  header.major = 2;
  w.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
  std::vector<uint8_t> data = w.Finish();
  ASSERT_TRUE(GEN8_Load(ChunkOf(data, "GEN8")));
  ASSERT_TRUE(GameHeader_Version2Mode());
  g_CameraManager.Clear();
  InitDefaultCamera();
  const int32_t surface = GR_Surface_Create(32, 16, -1);
  ASSERT_GE(surface, 0);
  GR_D3D_SetView2D(5, 6, 64, 48, 0);
  const auto activeView = [] {
    const CCamera* const camera = g_CameraManager.GetActiveCamera();
    if (camera == nullptr) return std::string("no camera");
    return std::string(camera->m_id == GUI_DefaultCameraId() ? "default " : "other ") +
           std::to_string(static_cast<int>(camera->m_viewX)) + "," + std::to_string(static_cast<int>(camera->m_viewY)) +
           "," + std::to_string(static_cast<int>(camera->m_viewWidth)) + "," +
           std::to_string(static_cast<int>(camera->m_viewHeight));
  };
  g_CameraManager.SetActiveCamera(-1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
  EXPECT_EQ(activeView(), "default 0,0,32,16");
  g_CameraManager.SetActiveCamera(-1);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(activeView(), "default 5,6,64,48");
  g_CameraManager.SetActiveCamera(-1);
  g_CameraManager.Clear();
}

// Version-2 games see a room without view cameras through the default camera.
TEST_F(RoomDrawTest, TheDefaultCameraTakesTheViewItIsGivenAndBecomesActive) {
  g_CameraManager.Clear();
  SetDefaultCameraView(10, 20, 100, 50, 0);
  EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr) << "no default camera yet: nothing happens";
  InitDefaultCamera();
  ASSERT_NE(g_CameraManager.GetCamera(GUI_DefaultCameraId()), nullptr);
  SetDefaultCameraView(10, 20, 100, 50, 0);
  const CCamera* const camera = g_CameraManager.GetActiveCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->m_id, GUI_DefaultCameraId());
  EXPECT_EQ(camera->m_viewX, 10.0f);
  EXPECT_EQ(camera->m_viewY, 20.0f);
  EXPECT_EQ(camera->m_viewWidth, 100.0f);
  EXPECT_EQ(camera->m_viewHeight, 50.0f);
  g_CameraManager.SetActiveCamera(-1);
  g_CameraManager.Clear();
}

// The GUI rectangle the back buffer shows for a 1280 x 720 window whose application surface fills
// it. A scale of 0 gives infinite or NaN edges, which saturate (NaN as 0).
TEST_F(RoomDrawTest, TheGUILayerScalesToTheApplicationSurfaceAndItsEdgesSaturate) {
  const WindowExtent backBuffer = WindowSize;
  WindowSize = WindowExtent{1280, 720};
  struct Case {
    const char* name;
    int32_t width, height;
    bool maximise;
    float scale;
    float expectedScale;
    VisibleRectangle expected;
  };
  const Case cases[] = {
      {"640 x 360", 640, 360, false, 1.0f, 2.0f, {0, 0, 640, 360}},
      {"the window's size", -1, -1, false, 1.0f, 1.0f, {0, 0, 1280, 720}},
      {"a GUI of 0 x 0", 0, 0, false, 1.0f, INFINITY, {0, 0, 0, 0}},
      {"maximised at scale 0", -1, -1, true, 0.0f, 0.0f, {0, 0, INT32_MAX, INT32_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Display_ResetGUIState();
    g_DisplayGUI.width = c.width;
    g_DisplayGUI.height = c.height;
    g_DisplayGUI.maximise = c.maximise;
    g_DisplayGUI.scaleX = g_DisplayGUI.scaleY = c.scale;
    const GUIMatrices gui = GetGUIMatrices();
    EXPECT_EQ(gui.scaleX, c.expectedScale);
    EXPECT_EQ(gui.scaleY, c.expectedScale);
    SetGUIView();
    EXPECT_EQ(VisibleRect.left, c.expected.left);
    EXPECT_EQ(VisibleRect.top, c.expected.top);
    EXPECT_EQ(VisibleRect.right, c.expected.right);
    EXPECT_EQ(VisibleRect.bottom, c.expected.bottom);
  }
  WindowSize = backBuffer;
}

}  // namespace
