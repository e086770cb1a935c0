// Virtual buttons: the INI's key and button texts, a touch held over steps through the frame's
// pointer copy, records past the 32-bit mask, and the saved section.
#include "Files/IO/VirtualButtons.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Constant.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_MainState.h"
#include "Files/IO/IO_State.h"
#include "Files/Run/RunState.h"
#include "host/input/Input.h"
#include "host/input/null/NullInput.h"

namespace {

class VirtualButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostInput_UseBackend(NullInput_MakeBackend());
    if (!Constant_Find("vk_left")) Code_Constant_Init();
    g_RunOptions.recording = g_RunOptions.playback = false;
    IO_Init();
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
    IO_CopyInputStateToPrevious();
    IO_Update();
  }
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
  IO_LoadVirtualButtonsIni([&ini](const char* section, const char* key) -> const char* {
    const auto found = ini.find(std::string(section) + "/" + key);
    return found == ini.end() ? nullptr : found->second.c_str();
  });
  EXPECT_EQ(37, IO_VirtualButtonAt(0)->key);
  EXPECT_EQ(97, IO_VirtualButtonAt(1)->key);
  EXPECT_EQ(0, IO_VirtualButtonAt(2)->key);
  EXPECT_EQ(2, IO_VirtualButtonAt(2)->button);
  EXPECT_EQ(15, IO_VirtualButtonAt(3)->right);
  EXPECT_EQ(VIRTUAL_BUTTON_IN_USE, IO_VirtualButtonAt(3)->flags) << "in use, not visible";
  EXPECT_EQ(0, IO_VirtualButtonAt(4)->flags);
}

TEST_F(VirtualButtonsTest, ATouchHeldForThreeStepsGivesPressedHeldHeldThenReleased) {
  VirtualButton* const b = IO_AllocVirtualButton();
  *b = VirtualButton{VIRTUAL_BUTTON_IN_USE, b->index, 10, 10, 50, 50, 40, 40, 0, 0, 65, 0};
  VirtualButton* const far = IO_VirtualButtonAt(40);
  *far = VirtualButton{VIRTUAL_BUTTON_IN_USE, 40, 0, 0, 100, 100, 100, 100, 0, 0, 66, 0};
  std::string seen;
  for (const bool touching : {true, true, true, false, false}) {
    Frame(touching, 20, 20);
    seen += KeyFlags(65) + " ";
    EXPECT_EQ("", KeyFlags(66)) << "a record from index 32 never reacts";
  }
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
  ASSERT_EQ(8u + 128u * 44u, bytes.size());
  IO_ClearVirtualButtons();
  buffer->Resize(int32_t(bytes.size()) - 10);  // cut short: nothing changes
  buffer->Seek(0, 0);
  EXPECT_FALSE(IO_LoadVirtualButtons(buffer, true));
  EXPECT_EQ(0, IO_VirtualButtonAt(0)->flags);
  Buffer_Delete(index);
}

}  // namespace
