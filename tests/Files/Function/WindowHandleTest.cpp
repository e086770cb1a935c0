// window_handle and window_device: handles of the main window and the graphics device while they
// exist (never addresses), 0 otherwise.
#include <gtest/gtest.h>

#include <memory>

#include "Files/Function/GameCallFixture.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Win32/Window.h"
#include "host/gpu/recording/RecordingDevice.h"
#include "host/window/null/NullWindow.h"

namespace {

using game_call::CallOn;

// The handle a call gives: its kind must be a pointer value.
int64_t Handle(const char* name) {
  const builtin_test::CValue result = CallOn(nullptr, nullptr, name, {});
  EXPECT_EQ(uint32_t(VALUE_PTR), result.Kind()) << name;
  return result.v.i64;
}

TEST(WindowHandleTest, TheWindowAndTheDeviceAreHandlesWhileTheyExist) {
  HostWindow_UseBackend(std::make_unique<CNullWindow>());
  GR_D3D_UseSystem(Recording_CreateGraphicsSystem());
  EXPECT_EQ(0, Handle("window_handle"));
  EXPECT_EQ(0, Handle("window_device"));
  MainWindow_Create(64, 48, MainWindowSettings{});
  EXPECT_EQ(1, Handle("window_handle"));
  EXPECT_EQ(0, Handle("window_device"));
  ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
  EXPECT_EQ(1, Handle("window_device"));
  GR_D3D_Shutdown();
  EXPECT_EQ(0, Handle("window_device"));
  MainWindow_Destroy();
  EXPECT_EQ(0, Handle("window_handle"));
  HostWindow_Stop();
}

}  // namespace
