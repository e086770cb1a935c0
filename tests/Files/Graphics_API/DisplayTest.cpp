// Display adapters and modes from a memory graphics system: the adapter records, the mode
// search, the adapter-vendor check, visible rectangles and the requests for the next reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Display.h"
#include "Platform/MemoryManager.h"
#include "Support/DataStructuresTestSupport.h"
#include "host/gpu/recording/RecordingDevice.h"

namespace {

using ds_test::ConsoleRecorder;

// The work area starts out equal to the whole desktop, at 32 bits and 60 Hz; a test that needs a
// secondary head or a smaller work area changes those fields afterwards.
DeviceAdapterInfo Adapter(const char* description, int32_t width, int32_t height, bool hardware = true) {
  DeviceAdapterInfo a;
  strcpy(a.description, description);
  a.hardware = hardware;
  a.desktopKnown = true;
  a.desktop = DeviceDisplayMode{width, height, 32, 60};
  a.workArea = DeviceRect{0, 0, width, height};
  a.workAreaKnown = true;
  return a;
}

class DisplayTest : public ::testing::Test {
 protected:
  // Installs a fresh recording system and enumerates it. The lists must be set before the system
  // is moved into the device layer, and enumeration comes last because it reads them. The outer
  // index of modes is the system's adapter number, so a skipped adapter still needs its own,
  // possibly empty, list.
  void Use(std::vector<DeviceAdapterInfo> adapters, std::vector<std::vector<DeviceDisplayMode>> modes) {
    auto system = Recording_CreateGraphicsSystem();
    system->SetAdapters(std::move(adapters), std::move(modes));
    GR_D3D_UseSystem(std::move(system));
    GR_D3D_EnumerateAdapters();
  }
  // The adapter list, ManualClears and the vanilla setting are global and would otherwise carry
  // over into the next test.
  void TearDown() override {
    GR_D3D_FreeAdapters();
    GR_D3D_Release();
    ManualClears = false;
    GR_D3D_SetVanillaGraphics(false);
  }
  // Folds a mode into text such as 800x600x32@60, so one string comparison covers four fields and
  // a null result reads as "none".
  static std::string Describe(const DisplayModeInfo* mode) {
    if (!mode) return "none";
    return std::to_string(mode->width) + "x" + std::to_string(mode->height) + "x" + std::to_string(mode->bitsPerPixel) +
           "@" + std::to_string(mode->refreshRate);
  }
};

TEST_F(DisplayTest, ASoftwareAdapterBeforeTheHardwareOneIsNotCounted) {
  Use({Adapter("Software rasteriser", 800, 600, false), Adapter("Display one", 1080, 1920)},
      {{}, {{1080, 1920, 32, 60}, {640, 480, 8, 60}, {640, 480, 16, 60}}});
  ASSERT_EQ(GR_D3D_AdapterCount(), 1);
  const AdapterInfo* first = GR_D3D_Adapter(0);
  EXPECT_STREQ(first->description, "Display one");
  // The ordinal stays the system's number: the software adapter holds 0, so the first counted
  // adapter has ordinal 1.
  EXPECT_EQ(first->ordinal, 1);
  // 1080 wide by 1920 high makes it portrait; comparing the whole value also shows that no other
  // flag is set.
  EXPECT_EQ(first->flags, AdapterFlag_Portrait);
  // 8-bit modes are left out; the mode numbers are the system's.
  ASSERT_EQ(first->modeCount, 2);
  EXPECT_EQ(first->modes[1].bitsPerPixel, 16);
  // The 16-bit mode is third in the system's list, hence number 2, although it sits at index 1
  // once the 8-bit one is dropped.
  EXPECT_EQ(first->modes[1].modeNumber, 2);
  EXPECT_EQ(first->modes[1].adapterOrdinal, 1u);
}

TEST_F(DisplayTest, SecondaryAdaptersJoinTheirMastersGroup) {
  DeviceAdapterInfo secondary = Adapter("Head two", 1024, 768);
  // A group size of 0 together with master ordinal 0 marks this adapter as a further head of the
  // first one.
  secondary.groupSize = 0;
  secondary.masterOrdinal = 0;
  Use({Adapter("Head one", 1024, 768), secondary}, {});
  ASSERT_EQ(GR_D3D_AdapterCount(), 2);
  EXPECT_EQ(GR_D3D_Adapter(1)->flags & AdapterFlag_Secondary, AdapterFlag_Secondary);
  // Pointers are compared, so the links must lead to the very records that GR_D3D_Adapter hands
  // out.
  EXPECT_EQ(GR_D3D_Adapter(1)->master, GR_D3D_Adapter(0));
  EXPECT_EQ(GR_D3D_Adapter(0)->nextInGroup, GR_D3D_Adapter(1));
}

struct ModeCase {
  const char* name;
  std::vector<DeviceDisplayMode> modes;
  int32_t width, height;
  const char* expected;
};

TEST_F(DisplayTest, TheModeSearchPrefersTheClosestFitThenTheNearestArea) {
  // For 800x600, the 600x700 mode wins although it is too narrow: its height is 100 over, against
  // 168 for 1024x768. For 1000x700 (area 700000), 640x480 gives 307200 and 320x240 only 76800, so
  // the first is nearer. With equal areas, depth counts before rate: 16 bits at exactly 60 Hz
  // loses to 32 bits at 59 Hz, which in turn beats 75 Hz.
  const ModeCase cases[] = {
      {"exact in the middle", {{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}}, 800, 600, "800x600x32@60"},
      {"the last mode whose height fitted better than the best full fit",
       {{1024, 768, 32, 60}, {600, 700, 32, 60}},
       800,
       600,
       "600x700x32@60"},
      {"nothing tall enough: nearest area", {{640, 480, 32, 60}, {320, 240, 32, 60}}, 1000, 700, "640x480x32@60"},
      {"an equal area: 32 bits closer to 60 Hz wins",
       {{800, 600, 32, 75}, {800, 600, 32, 59}, {800, 600, 16, 60}},
       2000,
       2000,
       "800x600x32@59"},
      {"no modes", {}, 800, 600, "none"},
  };
  for (const ModeCase& c : cases) {
    Use({Adapter("Display", 1920, 1080)}, {c.modes});
    EXPECT_EQ(Describe(GR_D3D_FindMode(c.width, c.height)), c.expected) << c.name;
  }
}

TEST_F(DisplayTest, AnIntelFirstAdapterSwitchesManualClearsOn) {
  ConsoleRecorder console;
  // The vendor name stands in capitals in the middle of the description, so the match cannot
  // depend on its position.
  Use({Adapter("Mobile INTEL(R) graphics", 1920, 1080)}, {});
  GR_D3D_CheckIntelAdapter();
  EXPECT_TRUE(ManualClears);
  EXPECT_EQ(console.RunnerLines(), std::vector<std::string>{"Switching to manual clears\n"});
  // The switch is put back by hand so that the second check, under vanilla graphics, shows that
  // the same adapter now leaves it off.
  ManualClears = false;
  GR_D3D_SetVanillaGraphics(true);
  GR_D3D_CheckIntelAdapter();
  EXPECT_FALSE(ManualClears);
}

TEST_F(DisplayTest, VisibleRectsClipToEachWorkAreaAndAnEdgeTouchIsNoOverlap) {
  DeviceAdapterInfo right = Adapter("Right", 1024, 768);
  // The work area ends at 740 while the desktop is 768 high, which shows that the result reports
  // the work area.
  right.workArea = DeviceRect{1920, 0, 2944, 740};
  Use({Adapter("Left", 1920, 1080), right}, {});
  double* rects = nullptr;
  // Each adapter yields eight doubles, the overlap and then its work area, so a count of 2 must
  // hold before 16 values are read. The query spans x 1800 to 1920 and the right display starts at
  // 1920: that overlap has no width and comes back as four zeros.
  ASSERT_EQ(Display_GetVisibleRects(1800, 100, 1920, 200, &rects), 2);
  ASSERT_NE(rects, nullptr);
  const std::vector<double> left(rects, rects + 8), second(rects + 8, rects + 16);
  EXPECT_EQ(left, (std::vector<double>{1800, 100, 1920, 200, 0, 0, 1920, 1080}));
  EXPECT_EQ(second, (std::vector<double>{0, 0, 0, 0, 1920, 0, 2944, 740}));
  // The array belongs to the caller and is released through the memory manager.
  MEM_FREE(rects);
}

TEST_F(DisplayTest, DesktopQueriesAndRequestsForTheNextReset) {
  Use({Adapter("Display", 1280, 1024)}, {});
  EXPECT_EQ(Display_GetWidth(), 1280);
  EXPECT_EQ(Display_GetHeight(), 1024);
  EXPECT_EQ(Display_GetColourDepth(), 32);
  EXPECT_EQ(Display_GetFrequency(), 60);
  EXPECT_FALSE(Display_SetAll(800, 600, 60, 32)) << "no exclusive display modes here";
  EXPECT_FALSE(Display_TestAll(800, 600, 60, 32));
  // A sample count of 4 is kept and brings the Discard swap effect, which Direct3D requires for
  // multisampling; 3 is turned into 0, and the effect goes back to Copy.
  Display_SetMultisample(4);
  EXPECT_EQ(GR_D3D_GetMultisampleType(), 4);
  EXPECT_EQ(GR_D3D_DefaultSwapEffect(), DeviceSwapEffect::Discard);
  Display_SetMultisample(3);
  EXPECT_EQ(GR_D3D_GetMultisampleType(), 0);
  EXPECT_EQ(GR_D3D_DefaultSwapEffect(), DeviceSwapEffect::Copy);
}

}  // namespace
