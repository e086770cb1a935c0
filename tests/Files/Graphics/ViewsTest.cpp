// Views: a view following an instance with its borders and speed, clamped to the room; the port
// table the view update fills; the mouse mapped from the window into the room through the view
// under it (plain, turned, over no view, without views) and room points back into the window.
#include "Files/Run/RunWorldFixture.h"

#include <cmath>

#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Views.h"
#include "Files/Graphics/WindowVisible.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Display.h"
#include "Files/Object/EventPasses.h"
#include "Files/Runner/Runner.h"
#include "Win32/Window.h"

namespace {

using namespace run_world;

class ViewsTest : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    m_savedWindow = WindowSize;
    m_savedClient = g_ClientSize;
    SetWindow(640, 480);
  }
  void TearDown() override {
    WindowSize = m_savedWindow;
    g_ClientSize = m_savedClient;
    Window_ClearPorts();
    Window_SetPortScale(1.0f, 1.0f);
    RunWorld::TearDown();
  }
  static void SetWindow(int32_t width, int32_t height) {
    WindowSize = WindowExtent{width, height};
    g_ClientSize = WindowExtent{width, height};
  }

  // A room of the given size whose view 0 shows (0, 0, 640, 480) through a port of the same size
  // and follows object 0 with the given borders and speeds; one instance of object 0.
  void FollowingRoom(int32_t roomWidth, int32_t roomHeight, int32_t border, int32_t speed) {
    DataWriter::RoomRecord room = Room("rm_view", {Placed(0, 100001, 0, 0), Placed(0, 100002, 0, 0)});
    room.width = roomWidth;
    room.height = roomHeight;
    room.flags = 0x1;
    DataWriter::RoomViewRecord& v = room.views[0];
    v.visible = true;
    v.hborder = v.vborder = border;
    v.hspeed = v.vspeed = speed;
    v.objectFollowed = 0;
    Load({Obj("o_player")}, {room});
    Run_GameStart();
    m_player = Instance_FindById(100001);
    ASSERT_NE(m_player, nullptr);
  }
  const RoomView& View() const { return g_RunRoom->m_views[0]; }

  CInstance* m_player = nullptr;
  WindowExtent m_savedWindow{};
  WindowExtent m_savedClient{};
};

TEST_F(ViewsTest, FollowKeepsTheBordersAndIsClampedToTheRoom) {
  FollowingRoom(2000, 1000, 32, -1);
  const struct {
    float x, y;
    float viewX, viewY;
  } moves[] = {
      {100, 100, 0, 0},          // inside the borders: no move
      {700, 100, 92, 0},         // 32 inside the right edge
      {1000.7f, 600, 392, 152},  // x floored; 32 inside the bottom edge
      {300, 300, 268, 152},      // 32 inside the left edge
      {1990, 990, 1360, 520},    // clamped to the room's right and bottom
      {-50, -50, 0, 0},          // clamped to the room's left and top
  };
  for (const auto& m : moves) {
    m_player->MoveTo(m.x, m.y);
    UpdateViews();
    EXPECT_FLOAT_EQ(View().xview, m.viewX) << "player at " << m.x << ", " << m.y;
    EXPECT_FLOAT_EQ(View().yview, m.viewY) << "player at " << m.x << ", " << m.y;
  }
}

TEST_F(ViewsTest, BordersOfHalfTheViewCentreAndTheSpeedLimitsEachUpdate) {
  FollowingRoom(4000, 4000, 320, 4);
  m_player->MoveTo(1000, 1000);
  // Centring wants x = 680, y = 760; each update moves 4 pixels towards it.
  UpdateViews();
  EXPECT_FLOAT_EQ(View().xview, 4.0f);
  EXPECT_FLOAT_EQ(View().yview, 4.0f);
  UpdateViews();
  EXPECT_FLOAT_EQ(View().xview, 8.0f);
  m_player->MoveTo(330, 250);  // wants (10, 10): within one step
  UpdateViews();
  EXPECT_FLOAT_EQ(View().xview, 10.0f);
  EXPECT_FLOAT_EQ(View().yview, 10.0f);
}

TEST_F(ViewsTest, AViewWiderThanTheRoomEndsAtANegativeX) {
  FollowingRoom(320, 240, 32, -1);
  m_player->MoveTo(100, 100);
  UpdateViews();
  EXPECT_FLOAT_EQ(View().xview, 320.0f - 640.0f);
  EXPECT_FLOAT_EQ(View().yview, 240.0f - 480.0f);
}

TEST_F(ViewsTest, FollowsTheFirstUsableInstanceOfTheObject) {
  FollowingRoom(2000, 1000, 32, -1);
  m_player->MoveTo(1500, 100);
  Instance_FindById(100002)->MoveTo(700, 100);
  m_player->m_markedForDestruction = true;
  UpdateViews();
  EXPECT_FLOAT_EQ(View().xview, 92.0f);
  // Following -1 leaves the view where it is.
  g_RunRoom->m_views[0].objectFollowed = -1;
  Instance_FindById(100002)->MoveTo(1900, 100);
  UpdateViews();
  EXPECT_FLOAT_EQ(View().xview, 92.0f);
}

TEST_F(ViewsTest, TheUpdateRegistersVisibleViewsAndThePortScale) {
  DataWriter::RoomRecord room = Room("rm_ports");
  room.flags = 0x1;
  room.views[0] = {true, 0, 0, 320, 240, 0, 0, 320, 240, 32, 32, -1, -1, -1};
  room.views[2] = {true, 500, 0, 160, 240, 320, 0, 160, 240, 32, 32, -1, -1, -1};
  Load({Obj("o")}, {room});
  Run_GameStart();
  UpdateViews();
  EXPECT_EQ(Window_ActivePortCount(), 2);
  ASSERT_TRUE(Window_Port(2)->active);
  EXPECT_FLOAT_EQ(Window_Port(2)->viewX, 500.0f);
  EXPECT_FLOAT_EQ(Window_Port(2)->portX, 320.0f);
  EXPECT_FALSE(Window_Port(1)->active);
  // The ports span 480 x 240 of a 640 x 480 surface.
  EXPECT_FLOAT_EQ(Window_PortScaleX(), 640.0f / 480.0f);
  EXPECT_FLOAT_EQ(Window_PortScaleY(), 2.0f);
  // Views switched off: the ports are cleared.
  g_RunRoom->m_viewsEnabled = false;
  UpdateViews();
  EXPECT_EQ(Window_ActivePortCount(), 0);
}

TEST_F(ViewsTest, TheWindowFitsTheRoomOrItsPorts) {
  DataWriter::RoomRecord room = Room("rm_fit");
  room.width = 320;
  room.height = 240;
  Load({Obj("o")}, {room});
  Run_GameStart();
  int32_t savedWidth = 0, savedHeight = 0;
  GR_D3D_GetScreenSize(savedWidth, savedHeight);
  const WindowExtent savedDefault = g_DefaultWindowSize;
  g_DefaultWindowSize = {640, 480};
  Window_FitToRoom();
  int32_t width = 0, height = 0;
  GR_D3D_GetScreenSize(width, height);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(320, 240));
  // Views on: the ports' far edges, at least 8 x 8.
  g_RunRoom->m_viewsEnabled = true;
  RoomView& view = g_RunRoom->m_views[0];
  view.visible = true;
  view.xport = 150;
  view.wport = 50;
  view.yport = 0;
  view.hport = 4;
  Window_FitToRoom();
  GR_D3D_GetScreenSize(width, height);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(200, 8));
  GR_D3D_SetScreenSize(savedWidth, savedHeight);
  g_DefaultWindowSize = savedDefault;
}

TEST_F(ViewsTest, APortReachingPastTheIntRangeAsksForTheWholeScreen) {
  // Ports as a saved game may restore them: their far edges lie beyond int32.
  DataWriter::RoomRecord room = Room("rm_far");
  room.flags = 0x1;
  room.views[0].visible = true;
  Load({Obj("o")}, {room});
  Run_GameStart();
  int32_t savedWidth = 0, savedHeight = 0;
  GR_D3D_GetScreenSize(savedWidth, savedHeight);
  RoomView& view = g_RunRoom->m_views[0];
  view.xport = INT32_MAX - 10;
  view.wport = 100;
  view.yport = 200;
  view.hport = INT32_MAX;
  Window_FitToRoom();
  int32_t width = 0, height = 0;
  GR_D3D_GetScreenSize(width, height);
  GR_D3D_SetScreenSize(savedWidth, savedHeight);
  // The largest size, cut to the screen's when there is one.
  const int32_t screenWidth = Display_GetWidth();
  const int32_t screenHeight = Display_GetHeight();
  EXPECT_EQ(width, screenWidth > 0 ? screenWidth : INT32_MAX);
  EXPECT_EQ(height, screenHeight > 0 ? screenHeight : INT32_MAX);
}

// Two rooms' worth of mapping cases on a room with the given views (registered by hand).
struct PortSpec {
  int index;
  float portX, portY, portWidth, portHeight, viewX, viewY, viewWidth, viewHeight, angle;
};

class MouseMappingTest : public ViewsTest {
 protected:
  void RoomWithViews(int32_t windowWidth, int32_t windowHeight, const std::vector<PortSpec>& ports) {
    DataWriter::RoomRecord room = Room("rm_mouse");
    room.width = 2000;
    room.height = 2000;
    room.flags = ports.empty() ? 0 : 0x1;
    for (const PortSpec& p : ports) room.views[p.index].visible = true;
    Load({Obj("o")}, {room});
    Run_GameStart();
    SetWindow(windowWidth, windowHeight);
    Window_ClearPorts();
    for (const PortSpec& p : ports) {
      Window_SetPort(p.index, p.portX, p.portY, p.portWidth, p.portHeight, p.viewX, p.viewY, p.viewWidth, p.viewHeight,
                     p.angle, -1, -1);
    }
    Window_SetPortScale(1.0f, 1.0f);
  }
  static std::pair<int32_t, int32_t> Map(float x, float y) {
    int32_t rx = -12345, ry = -12345;
    Window_RoomMouse(x, y, &rx, &ry);
    return {rx, ry};
  }
};

TEST_F(MouseMappingTest, ThroughOneView) {
  RoomWithViews(640, 480, {{0, 0, 0, 640, 480, 100, 50, 320, 240, 0}});
  EXPECT_EQ(Map(64, 48), std::make_pair(132, 74));
  EXPECT_EQ(Map(1, 1), std::make_pair(100, 50));  // 100.5 and 50.5 round to even
  int32_t wx = 0, wy = 0;
  Window_RoomToWindow(0, 132, 74, &wx, &wy);
  EXPECT_EQ(std::make_pair(wx, wy), std::make_pair(64, 48));
}

TEST_F(MouseMappingTest, ThroughTheViewUnderTheMouseOrTheLowestPortWhenNone) {
  RoomWithViews(600, 200, {{0, 0, 0, 200, 200, 0, 0, 200, 200, 0}, {1, 400, 0, 200, 200, 1000, 0, 200, 200, 0}});
  EXPECT_EQ(Map(450, 20), std::make_pair(1050, 20));
  EXPECT_EQ(Map(150, 20), std::make_pair(150, 20));
  // Between the two ports: view 0's result.
  EXPECT_EQ(Map(300, 100), std::make_pair(300, 100));
}

TEST_F(MouseMappingTest, ThroughATurnedView) {
  RoomWithViews(200, 200, {{0, 0, 0, 200, 200, 0, 0, 200, 200, 90}});
  EXPECT_EQ(Map(150, 100), std::make_pair(100, 150));
  EXPECT_EQ(Map(100, 100), std::make_pair(100, 100));
}

TEST_F(MouseMappingTest, WithoutViewsTheRoomIsScaledToTheWindow) {
  RoomWithViews(640, 480, {});
  g_RunRoom->m_width = 320;
  g_RunRoom->m_height = 240;
  EXPECT_EQ(Map(64, 48), std::make_pair(32, 24));
  // Without a room the window point is the room point.
  CRoom* const room = g_RunRoom;
  g_RunRoom = nullptr;
  EXPECT_EQ(Map(64.7f, 48.2f), std::make_pair(64, 48));
  g_RunRoom = room;
  // A window of no size: 0 / 0 is NaN and gives 0; beyond it the result holds at the end.
  SetWindow(0, 0);
  EXPECT_EQ(Map(0, 0), std::make_pair(0, 0));
  EXPECT_EQ(Map(64, -48), std::make_pair(INT32_MAX, INT32_MIN));
}

TEST_F(MouseMappingTest, APillarboxedSurfaceOffsetsTheMouse) {
  // A 4:3 application surface in a 16:9 window keeps its aspect (header flag 0x10): drawn
  // 960 wide, centred.
  RoomWithViews(1280, 720, {{0, 0, 0, 640, 480, 0, 0, 640, 480, 0}});
  g_RunGlobals.applicationSurfaceWidth = 640;
  g_RunGlobals.applicationSurfaceHeight = 480;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  EXPECT_EQ((std::vector<int32_t>{left, top, right, bottom}), (std::vector<int32_t>{160, 0, 1120, 720}));
  // The window point (640, 360) is the surface's centre: 960 window pixels hold 640 surface ones.
  EXPECT_EQ(Map(640, 360), std::make_pair(320, 240));
  // A view that is not registered answers the rectangle's left offset.
  EXPECT_EQ(Window_ViewMouseGetX(5), 160);
  EXPECT_EQ(Window_ViewMouseGetY(5), 160);
  g_RunGlobals.applicationSurfaceWidth = -1;
  g_RunGlobals.applicationSurfaceHeight = -1;
}

TEST_F(MouseMappingTest, PortsAtTheEndsOfTheIntRangeGiveHeldResults) {
  // A port as a saved game may restore it: its top at -2^31, so the mouse lies 2^31 + 10 below.
  RoomWithViews(640, 480, {{0, 0, -2147483648.0f, 640, 480, 0, 0, 640, 480, 0}});
  int32_t rx = 7, ry = 9;
  Window_ViewMouse(0, 10, 10, &rx, &ry);
  EXPECT_EQ(std::make_pair(rx, ry), std::make_pair(10, INT32_MAX));
  // A view whose left edge is beyond the range, and one at NaN.
  RoomWithViews(640, 480, {{0, 0, 0, 640, 480, 3.0e9f, 0, 640, 480, 0}});
  Window_ViewMouse(0, 10, 10, &rx, &ry);
  EXPECT_EQ(std::make_pair(rx, ry), std::make_pair(INT32_MAX, 10));
  RoomWithViews(640, 480, {{0, 0, 0, 640, 480, std::nanf(""), 0, 640, 480, 0}});
  Window_ViewMouse(0, 10, 10, &rx, &ry);
  EXPECT_EQ(std::make_pair(rx, ry), std::make_pair(0, 10));
}

TEST_F(MouseMappingTest, TheMousePassKeepsTheHeldResults) {
  // Views as a saved game may restore them, beyond either end of the int32 range: the pass stores
  // the held ends (the mapping's INT32_MAX comes back as the real 2^31, one past the range).
  Window_SetVisible(true);
  for (const float viewX : {3.0e9f, -3.0e9f}) {
    RoomWithViews(640, 480, {{0, 0, 0, 640, 480, viewX, -viewX, 640, 480, 0}});
    HandleMouse();
    const int32_t high = viewX > 0 ? INT32_MAX : INT32_MIN;
    const int32_t low = viewX > 0 ? INT32_MIN : INT32_MAX;
    EXPECT_EQ(std::make_pair(EventPasses_MouseX(), EventPasses_MouseY()), std::make_pair(high, low))
        << "view at " << viewX;
  }
}

TEST_F(MouseMappingTest, PortsThatCannotMapLeaveTheOutputs) {
  RoomWithViews(640, 480, {{0, 0, 0, 0, 480, 0, 0, 640, 480, 0}});
  int32_t rx = 7, ry = 9;
  Window_ViewMouse(0, 10, 10, &rx, &ry);   // width 0
  Window_ViewMouse(5, 10, 10, &rx, &ry);   // not registered
  Window_ViewMouse(40, 10, 10, &rx, &ry);  // beyond the table
  EXPECT_EQ(std::make_pair(rx, ry), std::make_pair(7, 9));
}

}  // namespace
