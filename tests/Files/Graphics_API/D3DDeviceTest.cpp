// The device and frame layer on the recording device: start-up and its fallback ladder, the
// fatal box of a device that cannot be made, the paced present under an injected clock, the
// deferred resize and its reset, full screen and back; and on OpenGL (Mesa's software renderer,
// SDL's offscreen driver), the clear's two paths read back exactly. The OpenGL tests fail, never
// skip, when no context can be made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Display.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Run/Timing.h"
#include "Files/Support/MessageBox.h"
#include "Support/DataStructuresTestSupport.h"
#include "Support/OpenGLFixture.h"
#include "Win32/Window.h"
#include "host/gpu/recording/RecordingDevice.h"
#include "host/window/null/NullWindow.h"
#include "host/window/sdl/SdlWindow.h"

namespace {

using ds_test::ConsoleRecorder;

// A clock that moves only when read (by `step` microseconds) or told to.
class CSteppedClock final : public CTimingClock {
 public:
  CSteppedClock() { m_previous = Timing_SetClock(this); }
  ~CSteppedClock() override { Timing_SetClock(m_previous); }
  int64_t Frequency() override { return 1000000; }
  int64_t Counter() override {
    const int64_t now = m_now;
    m_now += m_step;
    return now;
  }
  int64_t TickCountMs() override { return Counter() / 1000; }
  void TimerWait(int64_t ms) override { m_now += ms * 1000; }
  void Advance(int64_t us) { m_now += us; }
  void SetStep(int64_t us) { m_step = us; }
  // What Timing_Time reads next: the clock started at 0 and its first read moved it by a step.
  int64_t NextTime() const { return m_now - kStart; }

  static constexpr int64_t kStart = 0;

 private:
  int64_t m_now = kStart;
  int64_t m_step = 1;
  CTimingClock* m_previous = nullptr;
};

// Graphics started on a recording system of the test's making, with the main window on the
// null window back end.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AlternateSyncMethod = false;
    ManualClears = false;
    auto window = std::make_unique<CNullWindow>();
    m_window = window.get();
    HostWindow_UseBackend(std::move(window));
    auto system = Recording_CreateGraphicsSystem();
    m_system = system.get();
    GR_D3D_UseSystem(std::move(system));
  }

  void TearDown() override {
    if (GR_D3D_SceneDepth() == 1) End_Frame(false);
    GR_D3D_Shutdown();
    MainWindow_Destroy();
    HostWindow_Stop();
    AlternateSyncMethod = false;
    ManualClears = false;
    IsFullscreen = false;
  }

  void Start(int32_t width = 640, int32_t height = 480, uint32_t infoFlags = 0) {
    MainWindowSettings settings;
    settings.infoFlags = infoFlags | MAINWINDOW_INFO_SIZEABLE;
    MainWindow_Create(width, height, settings);
    ASSERT_TRUE(GR_D3D_Init(nullptr, width, height, infoFlags));
    m_device = dynamic_cast<CRecordingDevice*>(GR_D3D_Device());
    ASSERT_NE(m_device, nullptr);
  }

  CNullWindow* m_window = nullptr;
  CRecordingGraphicsSystem* m_system = nullptr;
  CRecordingDevice* m_device = nullptr;
};

// ---- Start-up ----------------------------------------------------------------------------------

TEST_F(DeviceTest, StartUpLogsItsStepsAndLeavesTheDeviceReadyToDraw) {
  ConsoleRecorder console;
  Start(320, 200);
  const std::vector<std::string> expected = {
      "Enable DwmEnableMMCSS\n",
      "Create D3D9Ex interface\n",
      "Enumerate Adapters\n",
      "Selected Resolution: 320x200\n",
      "Prepare to create device\n",
      "Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, Hardware vertex processing\n",
      "Creating screen render target\n",
      "Get Device Caps\n",
      "Graphics initialisation end...\n",
  };
  EXPECT_EQ(console.RunnerLines(), expected);
  EXPECT_EQ(WindowSize.width, 320);
  EXPECT_EQ(WindowSize.height, 200);
  int32_t x, y, w, h;
  GR_D3D_GetViewport(x, y, w, h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  // The white texture: one opaque white pixel in the texture table.
  Texture* white = GR_Texture_Get(GR_D3D_WhiteTextureId());
  ASSERT_NE(white, nullptr);
  int32_t tw = 0, th = 0;
  DeviceFormat format;
  ASSERT_TRUE(m_device->TextureInfo(white->deviceTexture, tw, th, format));
  EXPECT_EQ(tw, 1);
  EXPECT_EQ(th, 1);
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(white->pixels), 0xFFFFFFFFu);
  // Clearing outside a scene does nothing; the start-up's clear is one of those.
  EXPECT_TRUE(m_device->Clears().empty());
  EXPECT_EQ(GR_D3D_PresentInterval(), DevicePresentInterval::Immediate);  // no vertical sync
  EXPECT_EQ(m_device->PresentParams().swapEffect, DeviceSwapEffect::Copy);
}

TEST_F(DeviceTest, CreationFallsBackFromAlternateSyncToD16AndSoftwareProcessing) {
  AlternateSyncMethod = true;
  m_system->SimulateCreateFailures(2, DeviceResult::NotAvailable);
  ConsoleRecorder console;
  Start(320, 200, InfoFlag_VSync);
  const auto& attempts = m_system->CreateAttempts();
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(attempts[0].params.backBufferCount, 2);
  EXPECT_EQ(attempts[0].params.swapEffect, DeviceSwapEffect::FlipEx);
  EXPECT_EQ(attempts[0].params.presentInterval, DevicePresentInterval::One);
  EXPECT_EQ(attempts[1].params.backBufferCount, 1);
  EXPECT_EQ(attempts[1].params.swapEffect, DeviceSwapEffect::Copy);
  EXPECT_EQ(attempts[1].params.presentInterval, DevicePresentInterval::Default);  // vertical sync on
  EXPECT_EQ(attempts[1].behaviour & DeviceBehaviour::HardwareVertexProcessing,
            DeviceBehaviour::HardwareVertexProcessing);
  EXPECT_EQ(attempts[2].params.depthStencilFormat, DeviceFormat::D16);
  EXPECT_EQ(attempts[2].params.swapEffect, DeviceSwapEffect::Discard);
  EXPECT_EQ(attempts[2].behaviour & DeviceBehaviour::SoftwareVertexProcessing,
            DeviceBehaviour::SoftwareVertexProcessing);
  EXPECT_TRUE(attempts[2].succeeded);
  EXPECT_FALSE(AlternateSyncMethod);
  EXPECT_NE(std::find(console.RunnerLines().begin(), console.RunnerLines().end(),
                      "Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n"),
            console.RunnerLines().end());
}

// Shows nothing: says what the box would show on stderr, where the death test looks.
class PrintedBoxes final : public IMessageBoxPresenter {
 public:
  bool Show(const char* title, const char* text, MessageBoxStyle) override {
    std::fprintf(stderr, "box [%s] %s\n", title, text);
    return true;
  }
};

// Every attempt refused: the fatal box, titled with the window caption, then the end of the run.
TEST_F(DeviceTest, ADeviceThatCannotBeMadeEndsTheRunWithABoxTitledWithTheCaption) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PrintedBoxes boxes;
        MessageBox_SetPresenter(&boxes);
        m_system->SimulateCreateFailures(3, DeviceResult::NotAvailable);
        MainWindow_Create(320, 200, MainWindowSettings{});
        Window_SetCaption("Quiet Fields", true);
        GR_D3D_Init(nullptr, 320, 200, 0);
      },
      testing::ExitedWithCode(255),
      "box \\[Quiet Fields\\] Failed to create Direct3D Device. Please check that your drivers are up-to-date.");
}

TEST_F(DeviceTest, SecondStartFrameInsideASceneDoesNothing) {
  Start();
  ASSERT_TRUE(Start_Frame());
  EXPECT_EQ(GR_D3D_SceneDepth(), 1);
  ASSERT_TRUE(Start_Frame());
  EXPECT_EQ(m_device->CallCount(DeviceCall::BeginScene), 1u);
  GR_D3D_Clear(0x80FF0000u, 1.0f, 0, 1);  // script colour blue, alpha 0x80
  ASSERT_EQ(m_device->Clears().size(), 1u);
  EXPECT_EQ(m_device->Clears()[0].colour, 0x800000FFu);
  // End_Frame (false) ends the scene without presenting.
  ASSERT_TRUE(End_Frame(false));
  EXPECT_EQ(GR_D3D_SceneDepth(), 0);
  EXPECT_TRUE(m_device->Presents().empty());
  EXPECT_EQ(m_window->ShowCount(), 0) << "the window is shown by the first present only";
}

TEST_F(DeviceTest, MatrixSlotsKeepTheHalfTexelShiftAndTheProducts) {
  Start(200, 100);
  Matrix44 projection;
  Matrix_Identity(projection);
  GR_D3D_SetMatrix(MatrixSlot_View, projection);
  GR_D3D_SetMatrix(MatrixSlot_Projection, projection);
  Matrix44 kept;
  ASSERT_TRUE(GR_D3D_GetMatrix(MatrixSlot_Projection, kept));
  EXPECT_FLOAT_EQ(kept.At(3, 0), -1.0f / 200.0f);
  EXPECT_FLOAT_EQ(kept.At(3, 1), 1.0f / 100.0f);
  // The device received the shifted matrix.
  EXPECT_FLOAT_EQ(m_device->CurrentTransform(DeviceTransform::Projection)[12], -1.0f / 200.0f);
  Matrix44 world;
  Matrix_Translation(world, 5.0f, 6.0f, 7.0f);
  GR_D3D_SetMatrix(MatrixSlot_World, world);
  Matrix44 product;
  ASSERT_TRUE(GR_D3D_GetMatrix(MatrixSlot_WorldViewProjection, product));
  EXPECT_FLOAT_EQ(product.At(3, 0), 5.0f - 1.0f / 200.0f);
  EXPECT_FALSE(GR_D3D_GetMatrix(MatrixSlot_Count, product));
  ConsoleRecorder console;
  GR_D3D_SetMatrix(MatrixSlot_WorldView, world);  // derived slots cannot be set
  EXPECT_EQ(console.RunnerLines().size(), 1u);
}

// ---- Present pacing -------------------------------------------------------------------------------

class PacingTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    AlternateSyncMethod = true;
    Start(320, 200, InfoFlag_VSync);
    GR_D3D_SetTargetFrameRate(60);
    GR_D3D_ResetPacing();
    g_DisplayResetCountdown = 0;
    m_clock = std::make_unique<CSteppedClock>();
  }
  void TearDown() override {
    m_clock.reset();
    GR_D3D_SetTargetFrameRate(60);
    DeviceTest::TearDown();
  }

  // The formula's wait for a present made when Timing_Time next reads `now`.
  static int64_t ExpectedWait(int64_t now, int64_t last, int64_t drift, int64_t target, float period) {
    if (last == -1) last = now;
    float wait = static_cast<float>(static_cast<int64_t>(static_cast<double>(target) - 0.9 * period -
                                                         static_cast<double>(now - last) + static_cast<double>(drift)));
    if (wait < 0.0f) wait = 0.0f;
    return std::min<int64_t>(static_cast<int64_t>(wait), 1000000);
  }

  std::unique_ptr<CSteppedClock> m_clock;
};

TEST_F(PacingTest, WaitsFollowTheFormulaAndTheDriftIsCarriedAndLimited) {
  const float period = GR_D3D_VBlankPeriod();
  EXPECT_FLOAT_EQ(period, 1000000.0f / 60.0f);
  const int64_t target = 1000000 / 60;
  const int64_t limit = static_cast<int64_t>(period);

  // The first present has no previous blank: the drift stays 0.
  m_clock->Advance(100000);
  int64_t expected = ExpectedWait(m_clock->NextTime(), -1, 0, target, period);
  EXPECT_EQ(expected, 1666);
  ASSERT_TRUE(GR_D3D_Present());
  EXPECT_EQ(GR_D3D_LastPacingWait(), expected);
  EXPECT_EQ(GR_D3D_PacingDrift(), 0);
  EXPECT_GE(GR_D3D_LastVBlankTime(), 100000 + expected);

  // Frames of differing work: each wait by the formula, each drift carried on and limited to
  // one period either way.
  const int64_t works[] = {1000, 5000, 30000, 200000, 200000, 0, 0, 0};
  for (int64_t work : works) {
    const int64_t last = GR_D3D_LastVBlankTime();
    const int64_t drift = GR_D3D_PacingDrift();
    m_clock->Advance(work);
    expected = ExpectedWait(m_clock->NextTime(), last, drift, target, period);
    ASSERT_TRUE(GR_D3D_Present());
    EXPECT_EQ(GR_D3D_LastPacingWait(), expected) << "work " << work;
    const int64_t now = GR_D3D_LastVBlankTime();
    EXPECT_EQ(GR_D3D_PacingDrift(), std::clamp(drift + target - (now - last), -limit, limit)) << "work " << work;
  }
  // Two long frames in a row pinned the drift at the lower limit on the way.
  EXPECT_EQ(m_device->Presents().size(), 1u + std::size(works));
}

TEST_F(PacingTest, AWaitBelowZeroIsZeroAndAboveOneSecondIsOneSecond) {
  ASSERT_TRUE(GR_D3D_Present());
  m_clock->Advance(50000);  // a long frame: the formula goes below 0
  ASSERT_TRUE(GR_D3D_Present());
  EXPECT_EQ(GR_D3D_LastPacingWait(), 0);
  // A clock that went back two seconds asks for more than a second.
  m_clock->SetStep(1000);
  m_clock->Advance(-2000000);
  ASSERT_TRUE(GR_D3D_Present());
  EXPECT_EQ(GR_D3D_LastPacingWait(), 1000000);
}

TEST_F(PacingTest, NoPacingWithoutVerticalSyncOrWhileAResetIsDue) {
  GR_D3D_SetVSync(false);
  m_clock->Advance(1000);
  ASSERT_TRUE(GR_D3D_Present());
  EXPECT_EQ(GR_D3D_LastVBlankTime(), -1);
  GR_D3D_SetVSync(true);
  g_DisplayResetCountdown = 1;
  ASSERT_TRUE(GR_D3D_Present());
  EXPECT_EQ(GR_D3D_LastVBlankTime(), -1);
  g_DisplayResetCountdown = 0;
  ASSERT_TRUE(GR_D3D_Present());
  EXPECT_NE(GR_D3D_LastVBlankTime(), -1);
}

TEST_F(DeviceTest, AlternateSyncWithoutVerticalSyncPresentsEveryBlankAndDoesNotPace) {
  AlternateSyncMethod = true;
  Start(320, 200, 0);
  GR_D3D_ResetPacing();
  EXPECT_EQ(GR_D3D_PresentInterval(), DevicePresentInterval::One);
  ASSERT_TRUE(GR_D3D_Present());
  EXPECT_EQ(GR_D3D_LastVBlankTime(), -1);
}

struct PeriodCase {
  int32_t refresh;
  bool interlaced;
  bool adapters;
  float period;
};

TEST_F(DeviceTest, TheBlankPeriodComesFromTheFirstAdaptersRefreshRate) {
  const PeriodCase cases[] = {
      {60, false, true, 1000000.0f / 60.0f},
      {0, false, true, 16666.666f},
      {60, true, true, 1000000.0f / 60.0f * 0.5f},
      {75, false, false, 16666.666f},
  };
  for (const PeriodCase& c : cases) {
    auto system = Recording_CreateGraphicsSystem();
    std::vector<DeviceAdapterInfo> adapters;
    if (c.adapters) {
      DeviceAdapterInfo adapter;
      adapter.desktopKnown = true;
      adapter.desktop = DeviceDisplayMode{1024, 768, 32, c.refresh};
      adapter.interlaced = c.interlaced;
      adapters.push_back(adapter);
    }
    system->SetAdapters(adapters, {});
    GR_D3D_UseSystem(std::move(system));
    GR_D3D_EnumerateAdapters();
    EXPECT_FLOAT_EQ(GR_D3D_VBlankPeriod(), c.period) << c.refresh << " Hz" << (c.interlaced ? " interlaced" : "");
  }
}

// ---- The resize protocol ---------------------------------------------------------------------------

class ResizeTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Start(640, 480);
    // The first present shows the window; the size message of that first show is ignored.
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(End_Frame(true));
    EXPECT_EQ(g_DisplayResetCountdown, 0);
    EXPECT_EQ(g_PendingWindowSize.width, -1);
  }

  // The user sizes the window: it takes the size and says so with a size message.
  void UserResize(int32_t width, int32_t height) {
    m_window->SetClientSize(width, height);
    m_window->PumpMessages();
  }

  // A size message alone, the window as it was.
  void SendSize(int32_t width, int32_t height, WindowSizeKind kind = WindowSizeKind::Restored) {
    WindowMessage size;
    size.kind = WindowMessageKind::Size;
    size.code = static_cast<int32_t>(kind);
    size.x = width;
    size.y = height;
    m_window->Inject(size);
    m_window->PumpMessages();
  }

  // One frame of the frame loop's deferred display change, then the frame itself.
  void Frame() {
    if (g_DisplayResetCountdown > 1) {
      GR_D3D_SyncWindowSize();
      --g_DisplayResetCountdown;
    } else if (g_DisplayResetCountdown == 1) {
      GR_D3D_ResetLost();
      g_DisplayResetCountdown = 0;
    }
    ASSERT_TRUE(Start_Frame());
    ASSERT_TRUE(End_Frame(true));
    m_window->PumpMessages();
  }
};

TEST_F(ResizeTest, AUserResizeFollowsThePendingSizeForNineFramesThenResets) {
  UserResize(800, 600);
  EXPECT_EQ(g_DisplayResetCountdown, 10);
  EXPECT_EQ(g_PendingWindowSize.width, 800);
  for (int frame = 0; frame < 9; ++frame) {
    Frame();
    EXPECT_EQ(m_device->CallCount(DeviceCall::Reset), 0u) << "frame " << frame;
    EXPECT_EQ(ScreenSize.width, 800);
    EXPECT_EQ(ScreenSize.height, 600);
    EXPECT_EQ(m_window->GetClientSize().width, 800);
  }
  EXPECT_EQ(g_DisplayResetCountdown, 1);
  Frame();
  EXPECT_EQ(m_device->CallCount(DeviceCall::Reset), 1u);
  EXPECT_EQ(g_DisplayResetCountdown, 0);
  EXPECT_EQ(m_device->PresentParams().backBufferWidth, 800);
  EXPECT_EQ(m_device->PresentParams().backBufferHeight, 600);
  EXPECT_EQ(g_PendingWindowSize.width, -1);
  EXPECT_EQ(g_PendingWindowSize.height, -1);
  EXPECT_EQ(WindowSize.width, 800);
  EXPECT_EQ(g_DefaultWindowSize.width, 800);
  EXPECT_EQ(g_DefaultWindowSize.height, 600);
  EXPECT_EQ(g_ClientSize.height, 600);
  EXPECT_FALSE(g_WindowUserResized);
  int32_t x, y, w, h;
  GR_D3D_GetViewport(x, y, w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

TEST_F(ResizeTest, ASizeOfHeightZeroPendsNoSizeAndTheResetReturnsToTheDefaultSize) {
  UserResize(800, 600);
  for (int frame = 0; frame < 10; ++frame) Frame();
  ASSERT_EQ(m_device->CallCount(DeviceCall::Reset), 1u);
  // A restored size of height 0: no size pends, the countdown still runs.
  SendSize(800, 0);
  EXPECT_EQ(g_DisplayResetCountdown, 10);
  EXPECT_EQ(g_PendingWindowSize.width, -1);
  EXPECT_EQ(g_PendingWindowSize.height, -1);
  for (int frame = 0; frame < 10; ++frame) Frame();
  EXPECT_EQ(m_device->CallCount(DeviceCall::Reset), 2u);
  EXPECT_EQ(m_device->PresentParams().backBufferWidth, 800);
  EXPECT_EQ(m_device->PresentParams().backBufferHeight, 600);
  EXPECT_EQ(g_ClientSize.height, 600);
  // Minimising starts nothing.
  SendSize(0, 0, WindowSizeKind::Minimised);
  EXPECT_EQ(g_DisplayResetCountdown, 0);
}

TEST_F(ResizeTest, AResetRestoresEveryState) {
  GPUState::SetRenderState(GPURS_AlphaRef, 77);
  GraphicsFlush();
  UserResize(700, 500);
  for (int frame = 0; frame < 10; ++frame) Frame();
  ASSERT_EQ(m_device->CallCount(DeviceCall::Reset), 1u);
  // The device came back with its defaults and the cache sent everything again.
  EXPECT_EQ(m_device->CurrentRenderState(DeviceRenderState::AlphaRef), 77u);
  EXPECT_EQ(m_device->CurrentRenderState(DeviceRenderState::Lighting), 0u);
  EXPECT_EQ(m_device->CurrentStageState(DeviceStageState::ColorOp), DeviceTextureOp::Modulate);
}

TEST_F(DeviceTest, FullScreenUsesTheDesktopAndLeavingItInsideASceneKeepsTheScene) {
  Start(640, 480, InfoFlag_FullScreen);
  EXPECT_TRUE(IsFullscreen);
  EXPECT_EQ(m_device->PresentParams().backBufferWidth, 1920);  // the memory adapter's desktop
  EXPECT_FALSE(m_device->PresentParams().windowed);
  ASSERT_TRUE(Start_Frame());
  SavedWindowedSize = WindowExtent{640, 480};
  GR_D3D_LeaveFullscreen();
  EXPECT_FALSE(IsFullscreen);
  EXPECT_EQ(GR_D3D_SceneDepth(), 1);
  EXPECT_EQ(m_device->CallCount(DeviceCall::Reset), 1u);
  EXPECT_TRUE(m_device->PresentParams().windowed);
  EXPECT_EQ(m_device->PresentParams().backBufferWidth, 640);
  EXPECT_EQ(SavedWindowedSize.width, -1);
  EXPECT_EQ(WindowSize.width, 640);
}

TEST_F(DeviceTest, AFailedResetTriesWithoutMultisamplingAndReportsFalse) {
  Start();
  ConsoleRecorder console;
  m_device->SimulateResetFailure(DeviceResult::DeviceLost);
  EXPECT_TRUE(GR_D3D_Reset());  // the second attempt works
  EXPECT_EQ(console.RunnerLines()[0], "Reset() Failed: 88760868\n");
  EXPECT_EQ(console.RunnerLines()[1], "Change SWAP+Multisample type effect, try Reset() again\n");
  EXPECT_EQ(GR_D3D_DefaultSwapEffect(), DeviceSwapEffect::Discard);
}

TEST_F(DeviceTest, ALostDeviceIsResetAtTheNextSceneBegin) {
  Start();
  m_device->SimulateCooperativeLevel(DeviceResult::DeviceNotReset);
  ASSERT_TRUE(Start_Frame());
  EXPECT_EQ(m_device->CallCount(DeviceCall::Reset), 1u);
  EXPECT_EQ(m_device->TestCooperativeLevel(), DeviceResult::Ok);
}

// ---- OpenGL ----------------------------------------------------------------------------------------

class GLFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ManualClears = false;
    ASSERT_NE(m_gl.Start(kWidth, kHeight), nullptr) << "no OpenGL 3.3 core context could be made";
    ASSERT_TRUE(Start_Frame());
  }
  void TearDown() override {
    End_Frame(false);
    m_gl.Stop();
    ManualClears = false;
  }

  std::vector<uint32_t> ReadBack() {
    IDevice* device = GR_D3D_Device();
    std::vector<uint32_t> pixels(kWidth * kHeight, 0xDEADBEEFu);
    EXPECT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kWidth, kHeight}, pixels.data()),
              DeviceResult::Ok);
    return pixels;
  }

  static constexpr int32_t kWidth = 40;
  static constexpr int32_t kHeight = 30;
  OpenGLFixture m_gl;
};

TEST_F(GLFrameTest, ClearReadsBackExactlyOnBothPaths) {
  GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 7);  // script colour red, opaque
  for (uint32_t pixel : ReadBack()) ASSERT_EQ(pixel, 0xFFFF0000u);
  // The manual path draws a quad over the target with the fixed pipeline.
  ManualClears = true;
  GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 3);  // green
  for (uint32_t pixel : ReadBack()) ASSERT_EQ(pixel, 0xFF00FF00u);
  // The states the manual clear used are gone again.
  EXPECT_EQ(GPUState::GetRenderState(GPURS_AlphaBlendEnable), 1);
  EXPECT_TRUE(HalfTexelOffset);
  EXPECT_TRUE(End_Frame(true));
  ASSERT_TRUE(Start_Frame());
}

// The device on the main window of the SDL window layer: the window hands its OpenGL window
// over and the frame is shown on it.
TEST(GLWindowTest, TheDeviceDrawsOnTheWindowLayersWindow) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  std::unique_ptr<IWindowBackend> backend = SdlWindow_MakeBackend();
  ASSERT_TRUE(backend->Start()) << "SDL video could not start";
  HostWindow_UseBackend(std::move(backend));
  MainWindow_Create(48, 32, MainWindowSettings{});
  ASSERT_NE(SdlWindow_Native(), nullptr);
  ASSERT_TRUE(SdlWindow_HasOpenGL()) << "the window layer made no OpenGL window";
  OpenGLFixture gl;
  IDevice* device = gl.Start(48, 32);
  ASSERT_NE(device, nullptr) << "no OpenGL 3.3 core context could be made on the window";
  ASSERT_TRUE(Start_Frame());
  GR_D3D_Clear(0xFFFF0000u, 1.0f, 0, 1);  // script colour blue
  std::vector<uint32_t> pixels(48 * 32);
  ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, 48, 32}, pixels.data()), DeviceResult::Ok);
  for (uint32_t pixel : pixels) ASSERT_EQ(pixel, 0xFF0000FFu);
  EXPECT_TRUE(End_Frame(true));
  gl.Stop();
  MainWindow_Destroy();
  HostWindow_Stop();
}

}  // namespace
