// The display and window built-ins through the registered table: the fixed answers of the
// switches this platform does not have, the mode setters that answer 0, the reset requests that
// act only at the next device reset, and the values that go through to the window.
#include <gtest/gtest.h>

#include <memory>

#include "Files/Code/Array.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Display.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Platform/MemoryManager.h"
#include "Support/BuiltinCall.h"
#include "Support/RecordingGraphics.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"
#include "host/window/null/NullWindow.h"

namespace {

using builtin_test::Call;
using builtin_test::CValue;
using builtin_test::R;
using builtin_test::S;

// Calls the built-ins by name against a null window of 800 x 600. What they change is largely
// global, so TearDown puts the reset countdown, the fullscreen flag and the saved window size back
// before it stops the window.
class WindowBuiltinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int id = -1;
    // The function table outlives a single test, so the functions are registered only if a lookup
    // by name fails.
    if (!Code_Function_Find("window_get_visible", &id)) InitGraphicFunctions();
    auto window = std::make_unique<CNullWindow>();
    // The raw pointer is taken before the move, which leaves the unique_ptr empty. The window
    // layer owns the object from then on, and the tests just look at it through m_window.
    m_window = window.get();
    HostWindow_UseBackend(std::move(window));
    MainWindow_Create(800, 600, MainWindowSettings{});
  }
  void TearDown() override {
    g_DisplayResetCountdown = 0;
    IsFullscreen = false;
    SavedWindowedSize = {-1, -1};
    HostWindow_Stop();
  }
  CNullWindow* m_window = nullptr;
};

TEST_F(WindowBuiltinsTest, SwitchesOfOtherPlatformsAnswerTheirFixedValues) {
  // Visibility is asked to go off and still reads 1; the setters below are given 1 and their
  // getters still read 0. Each setter gets the opposite of the fixed answer, so a stored value
  // would show up.
  Call("window_set_visible", {0});
  EXPECT_EQ(1.0, R("window_get_visible", {}));
  for (const char* setter :
       {"window_set_showborder", "window_set_showicons", "window_set_stayontop", "window_set_sizeable"}) {
    Call(setter, {1});
  }
  for (const char* getter : {"window_get_showborder", "window_get_showicons", "window_get_stayontop",
                             "window_get_sizeable", "display_get_orientation", "display_set_ui_visibility"}) {
    EXPECT_EQ(0.0, R(getter, {})) << getter;
  }
}

TEST_F(WindowBuiltinsTest, ModeSettersAnswerZero) {
  EXPECT_EQ(0.0, R("display_set_size", {1024, 768}));
  EXPECT_EQ(0.0, R("display_set_colordepth", {16}));
  EXPECT_EQ(0.0, R("display_set_frequency", {75}));
  EXPECT_EQ(0.0, R("display_set_all", {1024, 768, 60, 32}));
  EXPECT_EQ(0.0, R("display_test_all", {1024, 768, 60, 32}));
}

TEST_F(WindowBuiltinsTest, DisplayResetActsAtTheNextReset) {
  const CRecordingGraphics graphics(640, 480);
  // Starts with vertical sync and 4 samples already applied by a reset, so the later reset has
  // both settings to change.
  GR_D3D_SetVSync(true);
  Display_SetMultisample(4);
  ASSERT_TRUE(GR_D3D_Reset());
  const uint32_t before = GR_D3D_PresentInterval();
  ASSERT_EQ(uint32_t(DevicePresentInterval::Default), before);

  // The arguments are the antialiasing level, then vertical sync. The call records the request and
  // sets the countdown to 1, while the present interval in use stays as it was.
  Call("display_reset", {3, 0});
  EXPECT_EQ(1, g_DisplayResetCountdown);
  EXPECT_TRUE(GR_D3D_GetVSync()) << "vertical sync stays until the reset";
  EXPECT_EQ(before, GR_D3D_PresentInterval());
  // The device reset is where the request takes effect: sync goes off, the interval becomes
  // immediate, and the requested level of 3 ends as multisample type 0.
  ASSERT_TRUE(GR_D3D_ResetLost());
  EXPECT_FALSE(GR_D3D_GetVSync());
  EXPECT_EQ(0, GR_D3D_GetMultisampleType());
  EXPECT_EQ(uint32_t(DevicePresentInterval::Immediate), GR_D3D_PresentInterval());
}

TEST_F(WindowBuiltinsTest, VertexBufferMethodAndAlternateSync) {
  // TearDown does not restore the batch method or the sync flag, so this test saves and restores
  // both itself.
  const int32_t saved = GR_Batch_GetMethod();
  Call("display_set_windows_vertex_buffer_method", {2});
  EXPECT_EQ(2.0, R("display_get_windows_vertex_buffer_method", {}));
  // An unknown method answers 0 and leaves the earlier choice of 2 in place.
  EXPECT_EQ(0.0, R("display_set_windows_vertex_buffer_method", {3}));
  EXPECT_EQ(2.0, R("display_get_windows_vertex_buffer_method", {})) << "3 names no method";
  GR_Batch_SetMethod(saved);

  const bool savedSync = AlternateSyncMethod;
  // The answer is 0 even though the value is taken, as the getter shows. Changing it also asks for
  // a device reset.
  EXPECT_EQ(0.0, R("display_set_windows_alternate_sync", {1}));
  EXPECT_EQ(1.0, R("display_get_windows_alternate_sync", {}));
  EXPECT_EQ(1, g_DisplayResetCountdown);
  AlternateSyncMethod = savedSync;
}

TEST_F(WindowBuiltinsTest, WindowValuesGoThroughToTheWindow) {
  Call("window_set_caption", {"Caves"});
  EXPECT_EQ("Caves", S("window_get_caption", {}));
  EXPECT_EQ("Caves", m_window->Caption());
  // The top byte is dropped: 0xFF102030 reads back as 0x102030. It is set through one spelling and
  // read through the other, so both must share the same value.
  Call("window_set_colour", {double(0xFF102030u)});
  EXPECT_EQ(double(0x102030), R("window_get_color", {}));
  Call("window_set_fullscreen", {1});
  EXPECT_EQ(1.0, R("window_get_fullscreen", {}));
  // Going fullscreen also requests a device reset, seen as a countdown of 1.
  EXPECT_EQ(1, g_DisplayResetCountdown);
  Call("window_set_position", {25, 35});
  EXPECT_EQ(25.0, R("window_get_x", {}));
  EXPECT_EQ(35.0, R("window_get_y", {}));
  EXPECT_EQ(double(m_window->GetClientSize().width), R("window_get_width", {}));
}

TEST_F(WindowBuiltinsTest, VisibleRectsAreEightRealsPerAdapter) {
  const CValue rects = Call("window_get_visible_rects", {0, 0, 100, 100});
  ASSERT_EQ(uint32_t(VALUE_ARRAY), rects.Kind());
  // The row count is checked first, because an array without rows has no rows[0] to read a length
  // from.
  const int32_t length = rects.v.arr->rowCount > 0 ? rects.v.arr->rows[0].length : 0;
  double* expected = nullptr;
  // The same query made directly gives the expected numbers. It allocates the buffer, which the
  // caller must release with MEM_FREE; the pointer stays null if nothing was allocated.
  const int32_t adapters = Display_GetVisibleRects(0, 0, 100, 100, &expected);
  EXPECT_EQ(8 * adapters, length);
  for (int32_t i = 0; i < length; ++i) EXPECT_EQ(expected[i], Array_FindCell(rects.v.arr, 0, i)->real) << i;
  if (expected) MEM_FREE(expected);
}

}  // namespace
