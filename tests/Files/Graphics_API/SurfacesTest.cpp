// Surfaces on the recording device: ids, the target stack with its saved viewports, the higher
// target indexes, the full stack, failures to make a render target, the built-ins' checks, and the
// 3D flag a reset puts back.
#include "Files/Graphics_API/Surfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Function/Function_Graphics_Surface.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Support/LogCapture.h"
#include "Support/ValueBuilders.h"
#include "host/gpu/recording/RecordingDevice.h"

namespace {

using value_test::Real;

// Tests reach surfaces both through the direct GR_Surface functions and through the script
// built-ins, then compare ids, target stacks, viewports and error text. SetUp gives the system its
// limits, starts the device and opens a frame; TearDown unwinds targets before it frees surfaces,
// so a test may stop with targets still set. Two stacks are watched side by side, the surface
// stack and the device's own render-target stack, because a set or reset has to move both
// together. The viewport is gathered into one comparable value so that a single check covers
// position and size.
struct Viewport {
  int32_t x, y, width, height;
  bool operator==(const Viewport&) const = default;
};

Viewport CurrentViewport() {
  Viewport v{};
  GR_D3D_GetViewport(v.x, v.y, v.width, v.height);
  return v;
}

// The result starts as real 0, so a built-in that writes no result reads as 0.0. Both instance
// pointers are null and only the real field comes back, which suits built-ins that answer with a
// number and need no calling instance.
double Call(BuiltinFunctionBody body, std::vector<ScriptValue> args) {
  ScriptValue result = Real(0);
  body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result.real;
}

class SurfacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto system = Recording_CreateGraphicsSystem();
    DeviceCaps caps;
    // These limits must be set before the system is handed over and the device started. The
    // 9000-pixel sides used below are over 4096 and so fail, and four simultaneous targets leave
    // room for index 1.
    caps.maxTextureWidth = caps.maxTextureHeight = 4096;
    caps.simultaneousRenderTargets = 4;
    system->SetCaps(caps);
    GR_D3D_UseSystem(std::move(system));
    ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
    ASSERT_TRUE(Start_Frame());
    // Starts with no error text, so a later search cannot match a message left by an earlier test.
    Error_SetLastText(nullptr);
  }
  void TearDown() override {
    // Both target stacks are emptied before the surfaces are freed, while the device still exists.
    // The run globals are then put back because one test registers an application surface there,
    // which would otherwise carry over.
    GR_Surface_ClearStack();
    GR_D3D_PopAllRenderTargets();
    GR_Surface_FreeAll();
    g_RunGlobals = RunGlobals{};
    End_Frame(false);
    GR_D3D_Shutdown();
  }

  RunnerLogCapture m_log;
};

// Freeing the second surface leaves its id retired: the next one gets second + 1, not second. The
// texture table behaves differently and hands freed entries out again.
TEST_F(SurfacesTest, IdsFollowCreationAndAreNeverReused) {
  const int32_t first = GR_Surface_Create(8, 8, -1);
  const int32_t second = GR_Surface_Create(8, 8, -1);
  EXPECT_EQ(second, first + 1);
  GR_Surface_Free(second, false);
  EXPECT_FALSE(GR_Surface_Exists(second));
  EXPECT_EQ(GR_Surface_Create(8, 8, -1), second + 1);
}

TEST_F(SurfacesTest, ResetReturnsToThePreviousTargetAndItsViewport) {
  // Taken before any target is set, so the last check compares against the real starting viewport
  // instead of an assumed size.
  const Viewport screen = CurrentViewport();
  const int32_t a = GR_Surface_Create(32, 16, -1);
  const int32_t b = GR_Surface_Create(20, 10, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, a));
  EXPECT_EQ(CurrentViewport(), (Viewport{0, 0, 32, 16}));
  // Setting b on top of a saves a's 32 by 16 viewport. The first reset must bring back a with that
  // viewport, the second the screen.
  ASSERT_TRUE(GR_Surface_SetTarget(0, b));
  EXPECT_EQ(CurrentViewport(), (Viewport{0, 0, 20, 10}));
  ASSERT_TRUE(GR_Surface_ResetTarget());
  EXPECT_EQ(GR_Surface_CurrentTarget(0), a);
  EXPECT_EQ(CurrentViewport(), (Viewport{0, 0, 32, 16}));
  ASSERT_TRUE(GR_Surface_ResetTarget());
  // With the stack empty, -1 means that no surface is the target at index 0.
  EXPECT_EQ(GR_Surface_CurrentTarget(0), -1);
  EXPECT_EQ(CurrentViewport(), screen);
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

TEST_F(SurfacesTest, AHigherIndexTouchesNeitherViewportNorStack) {
  const Viewport screen = CurrentViewport();
  const int32_t id = GR_Surface_Create(32, 16, -1);
  // Goes through the built-in with index 1. Only index 0 saves a viewport and pushes a level, so
  // both depths stay at 0.
  EXPECT_EQ(Call(F_SurfaceSetTargetExt, {Real(1), Real(id)}), 1.0);
  EXPECT_EQ(CurrentViewport(), screen);
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
  EXPECT_EQ(GR_D3D_RenderTargetStackDepth(), 0);
  EXPECT_EQ(GR_Surface_CurrentTarget(1), id);
  // Releasing it unbinds index 1 and pops nothing.
  const int32_t other = GR_Surface_Create(8, 8, -1);
  // Puts one real level on the stack before the release. If freeing the index 1 surface popped a
  // level, the depth would drop from 1 to 0 and other would no longer be the target.
  ASSERT_TRUE(GR_Surface_SetTarget(0, other));
  GR_Surface_Free(id, false);
  EXPECT_EQ(GR_Surface_CurrentTarget(1), -1);
  EXPECT_EQ(GR_Surface_CurrentTarget(0), other);
  EXPECT_EQ(GR_Surface_StackDepth(), 1);
}

TEST_F(SurfacesTest, TheNinthNestedTargetIsRefusedAndChangesNothing) {
  const int32_t id = GR_Surface_Create(16, 16, -1);
  // The same surface is set eight times, since the limit counts nested sets and not distinct
  // surfaces.
  for (int level = 0; level < 8; ++level) ASSERT_TRUE(GR_Surface_SetTarget(0, id)) << level;
  const Viewport before = CurrentViewport();
  EXPECT_FALSE(GR_Surface_SetTarget(0, id));
  EXPECT_NE(std::string(Error_LastText())
                .find("surface stack is full - ensure surface_reset_target() is called for "
                      "each surface_set_target()."),
            std::string::npos)
      << Error_LastText();
  // The refused set must leave both stacks at 8. If only one had moved, later resets would restore
  // a viewport and a target from different levels.
  EXPECT_EQ(GR_Surface_StackDepth(), 8);
  EXPECT_EQ(GR_D3D_RenderTargetStackDepth(), 8);
  EXPECT_EQ(CurrentViewport(), before);
  for (int level = 0; level < 8; ++level) EXPECT_TRUE(GR_Surface_ResetTarget()) << level;
  // Eight resets have emptied the stack, so one more has nothing to restore and returns false.
  EXPECT_FALSE(GR_Surface_ResetTarget());
}

TEST_F(SurfacesTest, ARenderTargetThatCannotBeMadeRemovesItsSurface) {
  const int32_t count = GR_Texture_Count();
  // 9000 is past the 4096 limit set in SetUp. The failure has to undo both the surface and its
  // texture entry, and -1 is the answer.
  EXPECT_EQ(GR_Surface_Create(9000, 10, -1), -1);
  EXPECT_FALSE(GR_Surface_Exists(0));
  EXPECT_EQ(GR_Texture_Count(), count) << "no texture entry left behind";
  EXPECT_EQ(Call(F_SurfaceCreateSpecial, {Real(8), Real(8), Real(1)}), -1.0) << "kind 1 has no format";
}

TEST_F(SurfacesTest, ResizingTheApplicationSurfaceIsARequest) {
  const int32_t app = GR_Surface_Create(320, 180, -1);
  // Registering the id here is what turns a resize into a request; the same built-in resizes an
  // ordinary surface at once.
  g_RunGlobals.applicationSurface = static_cast<uint32_t>(app);
  g_RunGlobals.applicationSurfaceWidth = 320;
  g_RunGlobals.applicationSurfaceHeight = 180;
  // One size has a zero side and the other a side past 4096. Each must be refused with 0.
  for (const auto& size : {std::pair{0.0, 100.0}, std::pair{100.0, 9000.0}}) {
    // Cleared on each round, so the second size cannot pass on the message left by the first.
    Error_SetLastText(nullptr);
    EXPECT_EQ(Call(F_SurfaceResize, {Real(app), Real(size.first), Real(size.second)}), 0.0);
    EXPECT_NE(std::string(Error_LastText()).find("Invalid surface dimensions"), std::string::npos);
  }
  // Success is reported although only the wanted size changes: 640 is stored while the width still
  // reads 320.
  EXPECT_EQ(Call(F_SurfaceResize, {Real(app), Real(640), Real(360)}), 1.0);
  EXPECT_TRUE(g_RunGlobals.applicationSurfaceResizeRequested);
  EXPECT_EQ(g_RunGlobals.applicationSurfaceWantedWidth, 640);
  EXPECT_EQ(Call(F_SurfaceGetWidth, {Real(app)}), 320.0) << "not resized yet";
  Call(F_SurfaceFree, {Real(app)});
  EXPECT_TRUE(GR_Surface_Exists(app)) << "scripts cannot free it";
}

TEST_F(SurfacesTest, ResizeGivesANewTargetUnderTheSameId) {
  const int32_t id = GR_Surface_Create(16, 16, -1);
  EXPECT_EQ(Call(F_SurfaceResize, {Real(id), Real(40), Real(30)}), 1.0);
  EXPECT_EQ(GR_Surface_GetWidth(id), 40);
  EXPECT_EQ(GR_Surface_GetHeight(id), 30);
  // No surface was created with id + 1, so the resize returns 0 and sets an error text.
  EXPECT_EQ(Call(F_SurfaceResize, {Real(id + 1), Real(40), Real(30)}), 0.0);
  EXPECT_NE(std::string(Error_LastText()).find("Surface does not exist"), std::string::npos);
}

TEST_F(SurfacesTest, DrawingAMissingSurfaceIsReportedOnce) {
  // This test creates no surface, so id 5 names nothing and the draw ends in an error text.
  Call(F_DrawSurfacePart, {Real(5), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0)});
  EXPECT_NE(std::string(Error_LastText()).find("Trying to use non-existing surface."), std::string::npos);
}

// The set saved 2D mode; 3D mode was entered inside. The reset stores the flag back without the
// perspective switch and the depth test that entering or leaving the mode would send.
TEST_F(SurfacesTest, AResetStoresThe3DFlagWithoutSendingItsStates) {
  const int32_t a = GR_Surface_Create(32, 16, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, a));
  GR_3D_SetMode(true);
  // Flushed before the depth test is read, so that the value compared later is the one in force in
  // 3D mode.
  GraphicsFlush();
  const int32_t depthTest = GPUState::GetRenderState(GPURS_ZEnable);
  ASSERT_EQ(depthTest, 1);
  auto* device = static_cast<CRecordingDevice*>(GR_D3D_Device());
  // Empties the record, so that the loop below sees only states sent from the reset onwards.
  device->ClearRecord();
  ASSERT_TRUE(GR_Surface_ResetTarget());
  // Pushes out anything still pending; a depth-test change caused by the reset would then show up
  // in the record.
  GraphicsFlush();
  EXPECT_FALSE(GR_3D_GetMode());
  EXPECT_TRUE(GR_GetPerspective()) << "perspective views stay as the 3D mode left them";
  EXPECT_EQ(GPUState::GetRenderState(GPURS_ZEnable), depthTest);
  for (const RecordedState& state : device->RenderStatesSent()) {
    EXPECT_NE(state.state, static_cast<uint32_t>(DeviceRenderState::ZEnable)) << device->Describe();
  }
  // The mode flag is now off while perspective and the depth test are still on, so the 3D state is
  // reset before the next test.
  GR_3D_Reset();
}

}  // namespace
