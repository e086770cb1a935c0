// Virtual buttons: the INI's key and button texts, a touch held over steps through the frame's
// pointer copy, records past the 32-bit mask, the saved section, and the white rectangles the
// visible ones are drawn as, from GUI coordinates into the window, on the recording device.
#include "Files/IO/VirtualButtons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Constant.h"
#include "Files/Graphics/DisplayGUI.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_MainState.h"
#include "Files/IO/IO_State.h"
#include "Files/Run/RunState.h"
#include "Support/RecordingGraphics.h"
#include "host/input/Input.h"
#include "host/input/null/NullInput.h"

namespace {

// Runs each test on the null input backend with a freshly initialised input layer, so the only
// pointer events are those a test sends itself.
class VirtualButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostInput_UseBackend(NullInput_MakeBackend());
    // An earlier test may have filled the constant table already. The INI test needs it to turn
    // VK_LEFT into 37.
    if (!Constant_Find("vk_left")) Code_Constant_Init();
    g_RunOptions.recording = g_RunOptions.playback = false;
    IO_Init();
    // The saved-section test relies on this: with every record free, the first one allocated is
    // record 0.
    IO_ClearVirtualButtons();
  }
  void TearDown() override {
    IO_End();
    HostInput_Stop();
  }
  // One frame: the pointer record 0 as the mouse left it, copied for the step, then the step.
  static void Frame(bool touching, int x, int y) {
    if (touching) {
      IO_OnMouseDown(1, x, y);
    } else {
      IO_OnMouseUp(1, x, y);
    }
    // The order matters: buttons react to the copied pointer, so a copy taken before the mouse
    // event would show the step where the pointer was one frame ago.
    IO_CopyInputStateToPrevious();
    IO_Update();
  }
  // The words are joined without a separator, so a key both pressed and held reads "pressedheld";
  // an expected "pressed" thus also demands that the key is not reported as held in that step.
  static std::string KeyFlags(int key) {
    return std::string(IO_KeyPressed(key) ? "pressed" : "") + (IO_KeyDown(key) ? "held" : "") +
           (IO_KeyReleased(key) ? "released" : "");
  }
};

TEST_F(VirtualButtonsTest, IniKeysAndButtonsBecomeCodes) {
  const std::map<std::string, std::string> ini = {{"IO_VIRTUAL_BUTTONS/NUM_BUTTONS", "4"},
                                                  {"IO_BUTTON_0/KEY", "VK_LEFT"},
                                                  {"IO_BUTTON_1/KEY", "a"},
                                                  {"IO_BUTTON_2/KEY", "MB_LEFT"},
                                                  {"IO_BUTTON_2/BUTTON", "MB_RIGHT"},
                                                  {"IO_BUTTON_3/X", "5"},
                                                  {"IO_BUTTON_3/W", "10"}};
  // Section and key are joined with '/' to look up the map. A missing entry gives null, as for
  // button 3's KEY; a found one points into the map's own string, which outlives the load.
  IO_LoadVirtualButtonsIni([&ini](const char* section, const char* key) -> const char* {
    const auto found = ini.find(std::string(section) + "/" + key);
    return found == ini.end() ? nullptr : found->second.c_str();
  });
  EXPECT_EQ(37, IO_VirtualButtonAt(0)->key);
  // A single letter gives its own character code with its case kept: 97 for 'a', not 65.
  EXPECT_EQ(97, IO_VirtualButtonAt(1)->key);
  // A mouse button name under KEY gives no key; under BUTTON, MB_RIGHT gives 2.
  EXPECT_EQ(0, IO_VirtualButtonAt(2)->key);
  EXPECT_EQ(2, IO_VirtualButtonAt(2)->button);
  EXPECT_EQ(15, IO_VirtualButtonAt(3)->right);
  EXPECT_EQ(VIRTUAL_BUTTON_IN_USE, IO_VirtualButtonAt(3)->flags) << "in use, not visible";
  EXPECT_EQ(0, IO_VirtualButtonAt(4)->flags);
}

TEST_F(VirtualButtonsTest, ATouchHeldForThreeStepsGivesPressedHeldHeldThenReleased) {
  VirtualButton* const b = IO_AllocVirtualButton();
  *b = VirtualButton{VIRTUAL_BUTTON_IN_USE, b->index, 10, 10, 50, 50, 40, 40, 0, 0, 65, 0};
  // Record 40 covers (0, 0) to (100, 100), so the touch at (20, 20) lies inside it too and only
  // its index keeps it from reacting.
  VirtualButton* const far = IO_VirtualButtonAt(40);
  *far = VirtualButton{VIRTUAL_BUTTON_IN_USE, 40, 0, 0, 100, 100, 100, 100, 0, 0, 66, 0};
  std::string seen;
  for (const bool touching : {true, true, true, false, false}) {
    Frame(touching, 20, 20);
    seen += KeyFlags(65) + " ";
    EXPECT_EQ("", KeyFlags(66)) << "a record from index 32 never reacts";
  }
  // One word and a space per frame: the fifth frame adds a space alone, hence the two at the end.
  EXPECT_EQ("pressed held held released  ", seen);
}

TEST_F(VirtualButtonsTest, ASavedGameWithButtonsLoadsThem) {
  VirtualButton* const b = IO_AllocVirtualButton();
  *b = VirtualButton{VIRTUAL_BUTTON_IN_USE | VIRTUAL_BUTTON_VISIBLE, b->index, 1, 2, 4, 6, 3, 4, 7, 8, 65, 0};
  const int32_t index = Buffer_Create(64, 1, 1);
  IBuffer* const buffer = Buffer_Get(index);
  IO_SaveVirtualButtons(buffer);
  IO_ClearVirtualButtons();

  buffer->Seek(0, 0);
  ASSERT_TRUE(IO_LoadVirtualButtons(buffer, true));
  EXPECT_EQ(65, IO_VirtualButtonAt(0)->key);
  EXPECT_EQ(VIRTUAL_BUTTON_IN_USE | VIRTUAL_BUTTON_VISIBLE, IO_VirtualButtonAt(0)->flags);
  EXPECT_EQ(6, IO_VirtualButtonAt(0)->bottom);

  const std::vector<uint8_t> bytes(buffer->GetData(), buffer->GetData() + buffer->GetUsedSize());
  // 8 bytes, then 128 records of 44 bytes each, 5640 in all: records not in use are saved as well.
  ASSERT_EQ(8u + 128u * 44u, bytes.size());
  IO_ClearVirtualButtons();
  buffer->Resize(int32_t(bytes.size()) - 10);  // cut short: nothing changes
  buffer->Seek(0, 0);
  EXPECT_FALSE(IO_LoadVirtualButtons(buffer, true));
  // Record 0 lies whole within the 5630 bytes that remain, yet it stays clear: a short section is
  // not loaded in part.
  EXPECT_EQ(0, IO_VirtualButtonAt(0)->flags);
  Buffer_Delete(index);
}

class VirtualButtonsDrawTest : public VirtualButtonsTest {
 protected:
  void SetUp() override {
    VirtualButtonsTest::SetUp();
    ASSERT_NE(m_graphics.Device(), nullptr);
  }
  void TearDown() override {
    // The size test writes to the global GUI state, which would otherwise carry over into later
    // tests.
    Display_ResetGUIState();
    VirtualButtonsTest::TearDown();
  }

  // A button in use at that record, visible or not, over (x, y) of w by h GUI pixels.
  static void Place(int index, bool visible, int32_t x, int32_t y, int32_t w, int32_t h) {
    VirtualButton* const b = IO_VirtualButtonAt(index);
    ASSERT_NE(b, nullptr);
    b->flags = int16_t(VIRTUAL_BUTTON_IN_USE | (visible ? VIRTUAL_BUTTON_VISIBLE : 0));
    b->x = x;
    b->y = y;
    b->w = w;
    b->h = h;
    b->right = x + w;
    b->bottom = y + h;
  }

  // Every vertex the buttons were drawn with, and whether any draw was textured.
  std::vector<VertexColourUV> Drawn(bool* textured) {
    std::vector<VertexColourUV> out;
    *textured = false;
    for (const RecordedDraw& draw : m_graphics.Device()->Draws()) {
      EXPECT_EQ(draw.stride, sizeof(VertexColourUV));
      EXPECT_EQ(draw.kind, PrimitiveKind::TriangleList);
      *textured |= static_cast<bool>(draw.textures[0]);
      const size_t at = out.size();
      out.resize(at + draw.vertexBytes.size() / sizeof(VertexColourUV));
      std::memcpy(static_cast<void*>(out.data() + at), draw.vertexBytes.data(),
                  (out.size() - at) * sizeof(VertexColourUV));
    }
    // Emptied so that the next call returns only the vertices drawn after this one.
    m_graphics.Device()->ClearRecord();
    return out;
  }

  CRecordingGraphics m_graphics{640, 480};
};

TEST_F(VirtualButtonsDrawTest, AVisibleButtonIsAWhiteRectangleFromGuiToWindowPixels) {
  // The window is 640 x 480, so a 320 x 240 GUI doubles every coordinate: the rectangle from (10,
  // 20) to (40, 60) becomes (20, 40) to (80, 120). Where the GUI follows the window, the
  // coordinates stay as they are.
  const struct {
    int32_t guiWidth, guiHeight;
    float x0, y0, x1, y1;
  } cases[] = {
      {320, 240, 20, 40, 80, 120},
      {0, 0, 10, 20, 40, 60},    // a size of 0 follows the window
      {-1, -1, 10, 20, 40, 60},  // as does no size
  };
  Place(0, true, 10, 20, 30, 40);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "GUI " << c.guiWidth << " x " << c.guiHeight);
    g_DisplayGUI.width = c.guiWidth;
    g_DisplayGUI.height = c.guiHeight;
    IO_DrawVirtualButtons();
    bool textured = true;
    const std::vector<VertexColourUV> v = Drawn(&textured);
    EXPECT_FALSE(textured);
    // Two triangles that share the diagonal from the top left to the bottom right corner, so both
    // of those corners are listed twice.
    const float corners[6][2] = {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x1, c.y1}, {c.x0, c.y1}, {c.x0, c.y0}};
    ASSERT_EQ(v.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(v[i].x, corners[i][0]) << i;
      EXPECT_EQ(v[i].y, corners[i][1]) << i;
      EXPECT_EQ(v[i].z, 0.5f) << i;
      EXPECT_EQ(v[i].colour, 0xFFFFFFFFu) << i;
      EXPECT_EQ(v[i].u, 0.0f) << i;
      EXPECT_EQ(v[i].v, 0.0f) << i;
    }
  }
}

TEST_F(VirtualButtonsDrawTest, OnlyVisibleButtonsAreDrawnThoseBeyondTheTouchMaskToo) {
  bool textured = false;
  Place(3, false, 0, 0, 5, 5);
  IO_DrawVirtualButtons();
  EXPECT_TRUE(Drawn(&textured).empty()) << "none visible: nothing";
  EXPECT_TRUE(m_graphics.Device()->Draws().empty());

  Place(40, true, 1, 2, 3, 4);
  IO_DrawVirtualButtons();
  const std::vector<VertexColourUV> v = Drawn(&textured);
  ASSERT_EQ(v.size(), 6u) << "record 40 never reacts to touches but is drawn";
  EXPECT_EQ(v[0].x, 1.0f);
  EXPECT_EQ(v[2].y, 6.0f);
}

}  // namespace
