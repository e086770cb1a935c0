// Cameras: following an instance with borders and speed, clamped to the room; rebuilding after
// the rectangle changed; the manager's ids, active camera and destruction; the plain 2-D rule
// and what applying a camera records; the built-ins' argument errors; cameras of version-2 rooms.
#include "Files/Run/RunWorldFixture.h"

#include "Files/Camera/Camera.h"
#include "Files/Camera/CameraFunctions.h"
#include "Files/Code/Function.h"
#include "Files/Graphics_API/View2D.h"
#include "Support/ValueBuilders.h"

namespace {

using namespace run_world;

// Cameras are driven directly, through the global manager and through the registered built-ins,
// and their rectangles, matrices, ids and error texts are read back. The manager is global, so the
// fixture clears it on both sides of a test; ids then start at 0 again, which lets tests name
// them. Set-up starts a game in a 2000 x 1000 room with one instance, which the following tests
// move before calling Update. A second fixture builds a version-2 game in memory and tracks its
// views' cameras through game start, game end and the freeing of the rooms.
class CameraTest : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    g_CameraManager.Clear();
    DataWriter::RoomRecord room = Room("rm_camera");
    room.width = 2000;
    room.height = 1000;
    Load({Obj("o_target")}, {room});
    Run_GameStart();
    // The instance goes into the running room, so this has to come after Run_GameStart.
    m_target = g_RunRoom->CreateInstance(0, 0, 0);
  }
  void TearDown() override {
    g_CameraManager.Clear();
    RunWorld::TearDown();
  }
  // A camera of 640 x 480 at (0, 0) following the target.
  CCamera* Follower(float border, float speed) {
    // The target is stored as an instance id, not a pointer. A speed of -1 sets no limit, so one
    // Update can cover the whole distance.
    CCamera* const camera = g_CameraManager.CreateCamera();
    camera->m_viewWidth = 640;
    camera->m_viewHeight = 480;
    camera->m_borderX = camera->m_borderY = border;
    camera->m_speedX = camera->m_speedY = speed;
    camera->m_target = m_target->m_id;
    // The matrices are computed from the fields, so this follows the assignments above.
    camera->RebuildAtCentre();
    return camera;
  }
  CInstance* m_target = nullptr;
};

// The rectangle moves just far enough to keep the instance 32 inside its edges. At x 700 the left
// edge becomes 700 + 32 - 640 = 92; going back to x 300 it becomes 300 - 32 = 268. The last move
// asks for 1990 + 32 - 640 = 1382 and is held at 2000 - 640 = 1360.
TEST_F(CameraTest, FollowingKeepsTheBorderAndIsClampedToTheRoom) {
  CCamera* const camera = Follower(32, -1);
  const struct {
    float x, y, viewX, viewY;
  } moves[] = {{700, 100, 92, 0}, {1000, 600, 392, 152}, {300, 300, 268, 152}, {1990, 990, 1360, 520}};
  // The rows depend on their order, since each starts from the rectangle the previous one left. In
  // the third, y 300 already lies within the borders, so viewY stays at 152.
  for (const auto& m : moves) {
    m_target->MoveTo(m.x, m.y);
    camera->Update();
    EXPECT_FLOAT_EQ(camera->m_viewX, m.viewX) << m.x;
    EXPECT_FLOAT_EQ(camera->m_viewY, m.viewY) << m.y;
    // The view matrix looks at the rectangle's centre.
    EXPECT_FLOAT_EQ(-camera->ViewMatrix().m[12], m.viewX + 320.0f);
  }
  // A border of half the view or more centres on the instance.
  camera->m_borderX = 320;
  m_target->MoveTo(1000, 600);
  camera->Update();
  // Centred on the instance: 1000 - 640 / 2 = 680, within the 0 to 1360 the room allows.
  EXPECT_FLOAT_EQ(camera->m_viewX, 680.0f);
}

// The border asks for a left edge of 1000 + 32 - 640 = 392, but a speed of 4 allows only 4 units
// an update, hence 4 and then 8 with the target standing still.
TEST_F(CameraTest, SpeedLimitsEachUpdateAndAViewWiderThanTheRoomGoesNegative) {
  CCamera* const camera = Follower(32, 4);
  m_target->MoveTo(1000, 100);
  camera->Update();
  EXPECT_FLOAT_EQ(camera->m_viewX, 4.0f);
  camera->Update();
  EXPECT_FLOAT_EQ(camera->m_viewX, 8.0f);
  camera->m_speedX = camera->m_speedY = -1;
  camera->m_viewWidth = 2500;
  camera->Update();
  // The right edge is held to the room's, even when that pushes the left edge below 0: 2000 - 2500
  // = -500.
  EXPECT_FLOAT_EQ(camera->m_viewX, 2000.0f - 2500.0f);
}

TEST_F(CameraTest, AMovedRectangleTakesEffectAtTheNextUpdate) {
  CCamera* const camera = g_CameraManager.CreateCamera();
  camera->m_viewWidth = 100;
  camera->m_viewHeight = 100;
  camera->RebuildAtCentre();
  camera->m_viewX = 200;
  camera->m_rectangleChanged = true;
  // Changing the fields leaves the matrix alone until Update: it still looks at 0 + 100 / 2 = 50.
  // Afterwards it looks at 200 + 50 = 250.
  EXPECT_FLOAT_EQ(-camera->ViewMatrix().m[12], 50.0f);
  camera->Update();
  EXPECT_FLOAT_EQ(-camera->ViewMatrix().m[12], 250.0f);
  camera->m_viewX = 400;
  camera->Update();  // the flag stays set: every update rebuilds
  EXPECT_FLOAT_EQ(-camera->ViewMatrix().m[12], 450.0f);
}

TEST_F(CameraTest, ManagerIdsActiveCameraAndDestruction) {
  CCamera* const a = g_CameraManager.CreateCamera();
  CCamera* const b = g_CameraManager.CreateCamera();
  EXPECT_EQ(a->m_id, 0);
  EXPECT_EQ(b->m_id, 1);
  g_CameraManager.SetActiveCamera(1);
  EXPECT_EQ(g_CameraManager.GetActiveCamera(), b);
  g_CameraManager.SetActiveCamera(7);  // not a camera: no change
  EXPECT_EQ(g_CameraManager.GetActiveCamera(), b);
  g_CameraManager.DestroyCamera(1);
  // Destroying the active camera leaves none active; the manager does not fall back to camera 0.
  EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
  EXPECT_EQ(g_CameraManager.GetCamera(1), nullptr);
  EXPECT_EQ(g_CameraManager.GetCamera(0), a);
  EXPECT_EQ(g_CameraManager.CreateCamera()->m_id, 2);  // ids are not reused
  CCamera* const clone = g_CameraManager.CloneCamera(0);
  ASSERT_NE(clone, nullptr);
  // Id 1 was destroyed above, so there is nothing to clone and the result is null.
  EXPECT_EQ(g_CameraManager.CloneCamera(1), nullptr);
}

// Applying a plain 2-D camera records its area in VisibleRect, while applying a perspective one
// leaves the record as it was.
TEST_F(CameraTest, PlainTwoDAndApplying) {
  CCamera* const flat = g_CameraManager.CreateCamera();
  flat->m_viewX = 100;
  flat->m_viewY = 50;
  flat->m_viewWidth = 320;
  flat->m_viewHeight = 240;
  flat->RebuildAtCentre();
  EXPECT_TRUE(flat->Is2D());
  flat->ApplyMatrices();
  // The view spans x from 100 to 420. The recorded left edge lies one pixel further out, the right
  // edge at 420.
  EXPECT_EQ(VisibleRect.left, 99);  // the view area, widened to whole pixels
  EXPECT_EQ(VisibleRect.right, 420);

  CCamera* const deep = g_CameraManager.CreateCamera();
  deep->m_viewWidth = 320;
  deep->m_viewHeight = 240;
  deep->BuildPerspectiveView(500, 500);
  EXPECT_FALSE(deep->Is2D());
  // Taken after the flat camera was applied, so the comparison below is against that camera's
  // area.
  const VisibleRectangle before = VisibleRect;
  deep->ApplyMatrices();
  EXPECT_EQ(VisibleRect.left, before.left);
  EXPECT_EQ(VisibleRect.right, before.right);
}

using value_test::Real;

TEST_F(CameraTest, BuiltInsCheckTheirArguments) {
  Camera_AddFunctions();
  // Finds a built-in by name and calls its body directly with no self or other. The declared
  // argument count is fetched but not enforced, so wrong counts reach the built-in's own checks.
  // The result starts as 0, which is what a body that writes nothing would return.
  const auto call = [](const char* name, std::vector<ScriptValue> args) {
    ScriptValue result = Real(0);
    int index = -1;
    BuiltinFunctionBody function = nullptr;
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    const char* found = nullptr;
    int argc = 0;
    Code_Function_GetInfo(index, &found, &function, &argc);
    if (function != nullptr) function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result.real;
  };
  const double id = call("camera_create", {});
  EXPECT_EQ(id, 0.0);
  EXPECT_EQ(call("camera_create", {Real(1)}), -1.0);
  // Error_LastText gives the latest error, so each text is checked before the next failing call.
  EXPECT_NE(std::string(Error_LastText()).find("camera_create() - doesn't take any arguments"), std::string::npos);
  EXPECT_EQ(call("camera_create_view", {Real(0), Real(0), Real(10)}), -1.0);
  EXPECT_NE(std::string(Error_LastText()).find("camera_create_view() - must have at least 4 arguments"),
            std::string::npos);
  const double view =
      call("camera_create_view", {Real(10), Real(20), Real(300), Real(200), Real(0), Real(-1), Real(3)});
  // The two refused calls made no camera, or this id would be higher than 1.
  EXPECT_EQ(view, 1.0);
  // The seventh argument is the horizontal speed. The vertical one was left out and reads as -1,
  // no limit.
  EXPECT_EQ(call("camera_get_view_speed_x", {Real(view)}), 3.0);
  EXPECT_EQ(call("camera_get_view_speed_y", {Real(view)}), -1.0);

  ScriptValue text = value_test::String("x");
  call("camera_set_view_pos", {Real(view), text, Real(1)});
  EXPECT_NE(std::string(Error_LastText()).find("camera_set_view_pos() - parameter has wrong type"), std::string::npos);
  call("camera_set_view_target", {Real(view), text});
  EXPECT_NE(std::string(Error_LastText()).find("camera_set_view_target() - parameter wrong type"), std::string::npos);
  call("camera_destroy", {});
  EXPECT_NE(std::string(Error_LastText()).find("camera_destroy() - wrong number of arguments"), std::string::npos);
  // The argument lists held plain copies without a reference, so the text is released once, after
  // its last use.
  ScriptValue_FreeToUndefined(&text);

  call("camera_set_view_pos", {Real(view), Real(40), Real(50)});
  EXPECT_EQ(call("camera_get_view_x", {Real(view)}), 40.0);
  EXPECT_EQ(call("camera_get_view_x", {Real(99)}), -1.0);  // no such camera
  call("camera_destroy", {Real(view)});
  EXPECT_EQ(call("camera_get_view_x", {Real(view)}), -1.0);
  // Undoes Camera_AddFunctions, so the function table does not carry over into other tests.
  Code_Function_Finish();
}

// CameraTest's set-up already loads and starts a game; this test needs to load its own data, so it
// builds on RunWorld directly.
class VersionTwoRoomTest : public RunWorld {};

TEST_F(VersionTwoRoomTest, ViewsGetCamerasAndCopiesGetTheirOwn) {
  // A version-2 header: major version 2.
  DataWriter::CDataWriter w;
  DataWriter::GameHeader header;
  header.bytecodeVersion = 15;
  header.major = 2;
  header.roomOrder = {0};
  DataWriter::RoomRecord room = Room("rm_v2");
  room.flags = 0x1;
  room.views[0] = {true, 10, 20, 300, 200, 0, 0, 300, 200, 32, 32, -1, -1, -1};
  w.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
  w.Chunk("ROOM", [&](DataWriter::CDataWriter& c) { DataWriter::WriteROOM(c, {room}, 15); });
  std::vector<uint8_t> data = w.Finish();
  // The header goes first, because it decides version-2 mode and the room loader gives views
  // cameras in that mode.
  ASSERT_TRUE(GEN8_Load(ChunkOf(data, "GEN8")));
  ASSERT_TRUE(GameHeader_Version2Mode());
  // Emptied before the rooms load, so that the count of 8 below covers the room's cameras alone.
  g_CameraManager.Clear();
  ASSERT_TRUE(Room_Load(ChunkOf(data, "ROOM")));
  const int32_t definitionCamera = Room_Data(0)->m_views[0].cameraId;
  ASSERT_NE(g_CameraManager.GetCamera(definitionCamera), nullptr);
  EXPECT_FLOAT_EQ(g_CameraManager.GetCamera(definitionCamera)->m_viewX, 10.0f);
  // Every view entry of the record gets one, shown or not.
  EXPECT_EQ(g_CameraManager.Count(), 8);

  Run_GameStart();
  const int32_t running = g_RunRoom->m_views[0].cameraId;
  // The running room's view has a camera of its own with the same rectangle, so changes during
  // play do not reach the definition's camera.
  EXPECT_NE(running, definitionCamera);
  ASSERT_NE(g_CameraManager.GetCamera(running), nullptr);
  EXPECT_FLOAT_EQ(g_CameraManager.GetCamera(running)->m_viewWidth, 300.0f);
  EXPECT_NE(g_CameraManager.WorkingInstance(), nullptr);
  Run_GameEnd();
  // Game end destroys the running room's camera. The definition's cameras belong to the loaded
  // rooms and go with Room_FreeAll.
  EXPECT_EQ(g_CameraManager.GetCamera(running), nullptr);
  EXPECT_EQ(g_CameraManager.WorkingInstance(), nullptr);
  Room_FreeAll();
  EXPECT_EQ(g_CameraManager.Count(), 0);
}

}  // namespace
