// The pad slots over the SDL input back end with SDL's virtual joysticks: controllers fill the
// four controller slots and read in the slots' units through the script constants, joysticks
// take the joystick slots last in first out, and attaching and detaching queue the pad events.
#include "Files/IO/Gamepad_Class.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"
#include "Files/Run/RunState.h"
#include "Files/Support/DataStructuresMap.h"
#include "host/input/Input.h"
#include "host/input/sdl/SdlInput.h"

namespace {

// These numbers are not indexes into a pad. Each one goes through Gamepad_MapButton or
// Gamepad_MapAxis, together with the slot number, before a pad is asked for it.
constexpr int32_t gp_shoulderlb = 32775, gp_shoulderrb = 32776, gp_padu = 32781, gp_padr = 32784, gp_padd = 32782;
constexpr int32_t gp_face1 = 32769, gp_axislv = 32786;

// "event_type pad_index" of every pad event queued since the last call, in order.
std::vector<std::string> TakePadEvents() {
  std::vector<std::string> events;
  Async_ProcessRequests([&](int32_t eventNumber) {
    CDS_Map* const map = DsMap_Get(Async_LoadMap());
    // Events of other kinds are dropped here, but this walk has taken them off the list all the
    // same.
    if (eventNumber != kGamepadSystemEvent || !map) return;
    std::string text;
    for (const char* name : {"event_type", "pad_index"}) {
      ScriptValue key = {};
      ScriptValue_InitString(&key, name);
      const DsMapPair* const pair = map->Find(key);
      // Freed before the missing-entry check, so both ways out of the loop body release it. The
      // pair found belongs to the map, not to the key.
      ScriptValue_FreeToUndefined(&key);
      // A missing entry leaves its part out of the text, which then fails the caller's comparison.
      if (!pair) continue;
      // Texts get a space after them and numbers do not, so a type of "gamepad discovered" and an
      // index of 0 join to "gamepad discovered 0".
      if (pair->value.Kind() == VALUE_REAL) {
        text += std::to_string(int(pair->value.real));
      } else {
        text += std::string(ScriptValue_GetStringText(&pair->value)) + " ";
      }
    }
    events.push_back(text);
  });
  return events;
}

class GamepadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = SdlInput_MakeBackend();
    ASSERT_TRUE(backend->Start()) << SDL_GetError();
    HostInput_UseBackend(std::move(backend));
    // Set before IO_Init, which acts on these options. With both off, the steps take the state of
    // the devices.
    g_RunOptions.recording = g_RunOptions.playback = false;
    IO_Init();
  }
  void TearDown() override {
    // Counted downwards because SDL moves later device indexes down when one is removed. Going
    // upwards over two devices would detach index 0 and then find nothing at index 1.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) SDL_JoystickDetachVirtual(i);
    IO_End();
    Async_ForgetRequests();
    HostInput_Stop();
  }
  // Attaches a controller and returns its SDL joystick after the step that finds it.
  static SDL_Joystick* AttachController(int* index) {
    *index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    // Attaching alone fills no slot; the step's update finds the device and queues its event.
    IO_Update();
    // This handle is for driving the virtual inputs, and the test that gets it has to close it.
    return SDL_JoystickOpen(*index);
  }
};

TEST_F(GamepadTest, AControllerReadsInTheSlotsUnits) {
  int index = -1;
  SDL_Joystick* const stick = AttachController(&index);
  ASSERT_NE(nullptr, stick) << SDL_GetError();
  EXPECT_EQ(std::vector<std::string>{"gamepad discovered 0"}, TakePadEvents());
  CGamepad* const pad = Gamepad_Slot(0);
  ASSERT_TRUE(pad->IsConnected());
  EXPECT_STREQ("Xbox 360 Controller (XInput STANDARD GAMEPAD)", pad->GetDescription());
  EXPECT_TRUE(XInput_IsLoaded());

  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // fully up
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
  // The values set above reach the slot only with this update. It compares them with the step
  // before, which is how the A button comes out as pressed and not merely down.
  IO_Update();
  // 0.99609375 is 255/256, so a trigger pulled all the way stays one step short of 1. The same
  // trigger also counts as a button that is down.
  EXPECT_FLOAT_EQ(0.99609375f, pad->GetButtonValue(Gamepad_MapButton(0, gp_shoulderlb)));
  EXPECT_FLOAT_EQ(0.99609375f, pad->GetButtonValue(Gamepad_MapButton(0, gp_shoulderrb)));
  EXPECT_TRUE(pad->IsButtonDown(Gamepad_MapButton(0, gp_shoulderlb)));
  EXPECT_TRUE(pad->IsButtonPressed(Gamepad_MapButton(0, gp_face1)));
  EXPECT_TRUE(pad->IsButtonDown(Gamepad_MapButton(0, gp_padu)));
  // Up is negative, and the two ends differ: -32768 reads as -32767/32768, just short of -1, while
  // 32767 below reads as exactly 1.
  EXPECT_FLOAT_EQ(-32767.0f / 32768.0f, pad->GetAxisValue(Gamepad_MapAxis(0, gp_axislv)));

  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 32767);  // fully down
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 0);
  IO_Update();
  EXPECT_FLOAT_EQ(1.0f, pad->GetAxisValue(Gamepad_MapAxis(0, gp_axislv)));
  EXPECT_TRUE(pad->IsButtonReleased(Gamepad_MapButton(0, gp_face1)));

  SDL_JoystickClose(stick);
  ASSERT_EQ(0, SDL_JoystickDetachVirtual(index));
  IO_Update();
  // The slot's object outlives the device, so pad can still be asked after the loss. The update
  // that queues the event also clears the values and the description.
  EXPECT_EQ(std::vector<std::string>{"gamepad lost 0"}, TakePadEvents());
  EXPECT_FALSE(pad->IsConnected());
  EXPECT_EQ(0.0f, pad->GetButtonValue(Gamepad_MapButton(0, gp_shoulderlb))) << "zeroed the same step";
  EXPECT_STREQ("", pad->GetDescription());
}

TEST_F(GamepadTest, TheDeadZoneRescalesAxes) {
  CGamepad pad(kControllerButtons, kControllerAxes);
  // Values inside the zone become 0 and the rest is stretched to start from 0 at its edge: 0.625
  // gives (0.625 - 0.25) / (1 - 0.25) = 0.5, and the sign is kept for -0.625. The value 0.2 lies
  // inside and reads 0.
  pad.deadZone = 0.25f;
  const float buttons[kControllerButtons] = {};
  const float axes[kControllerAxes] = {0.2f, 0.625f, -0.625f, 1.0f};
  pad.Update(buttons, axes);
  EXPECT_EQ(0.0f, pad.GetAxisValue(0));
  EXPECT_FLOAT_EQ(0.5f, pad.GetAxisValue(1));
  EXPECT_FLOAT_EQ(-0.5f, pad.GetAxisValue(2));
  // The flag is combined with the axis index and turns the sign round, so axis 3 at 1.0 reads
  // -1.0.
  EXPECT_FLOAT_EQ(-1.0f, pad.GetAxisValue(3 | kNegateAxis));
  EXPECT_EQ(0.0f, pad.GetAxisValue(4)) << "beyond the axes";
  // Indexes on both sides of the range read as up or as 0 and never reach the arrays. With
  // kAxisAsButton the rest of the number is an axis index, so 99 is held against the axes.
  EXPECT_FALSE(pad.IsButtonDown(-1));
  EXPECT_FALSE(pad.IsButtonDown(kControllerButtons));
  EXPECT_EQ(0.0f, pad.GetButtonValue(kAxisAsButton | 99)) << "an axis-as-button beyond the axes";
}

TEST_F(GamepadTest, AJoystickHatUpRightSetsPadUpAndPadRight) {
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 6, 12, 1);
  ASSERT_GE(index, 0);
  SDL_Joystick* const stick = SDL_JoystickOpen(index);
  // SDL_HAT_RIGHTUP is the right and up bits together, so one hat position has to set two pad
  // buttons. It is set before the first update, so the step that finds the joystick also reads its
  // hat.
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHTUP);
  IO_Update();
  CGamepad* const pad = Gamepad_Slot(4);
  ASSERT_TRUE(pad->IsConnected());
  EXPECT_TRUE(pad->IsButtonDown(Gamepad_MapButton(4, gp_padu)));
  EXPECT_TRUE(pad->IsButtonDown(Gamepad_MapButton(4, gp_padr)));
  EXPECT_FALSE(pad->IsButtonDown(Gamepad_MapButton(4, gp_padd)));
  SDL_JoystickClose(stick);
}

TEST_F(GamepadTest, AJoystickSlotGivenBackIsTheNextHandedOut) {
  // One update after each attach fixes the order: the first joystick takes slot 4 and the second
  // slot 5.
  const int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0);
  IO_Update();
  SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0);
  IO_Update();
  EXPECT_EQ((std::vector<std::string>{"gamepad discovered 4", "gamepad discovered 5"}), TakePadEvents());
  // The removal and the new arrival fall into the same step. The loss has to be handled first, so
  // that slot 4 is free again for the newcomer instead of a slot not used so far.
  ASSERT_EQ(0, SDL_JoystickDetachVirtual(first));
  SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0);
  IO_Update();
  EXPECT_EQ((std::vector<std::string>{"gamepad lost 4", "gamepad discovered 4"}), TakePadEvents());
  EXPECT_TRUE(Gamepad_Slot(5)->IsConnected());

  // Queues a discovery for each connected pad in slot order, though no device has come or gone.
  Gamepad_ReannounceAll();
  EXPECT_EQ((std::vector<std::string>{"gamepad discovered 4", "gamepad discovered 5"}), TakePadEvents());
  // Numbers outside the slots on either side give null, so a slot number from elsewhere needs a
  // null check.
  EXPECT_EQ(nullptr, Gamepad_Slot(12));
  EXPECT_EQ(nullptr, Gamepad_Slot(-1));
}

TEST_F(GamepadTest, ARestartedRunFindsThePadsAgain) {
  // The test holds the joystick subsystem, as a machine holds its pads, across the restart.
  ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK));
  int index = -1;
  SDL_Joystick* const stick = AttachController(&index);
  EXPECT_EQ(std::vector<std::string>{"gamepad discovered 0"}, TakePadEvents());
  // With the test's handle closed, only the subsystem reference taken above keeps the virtual
  // device alive through IO_End.
  SDL_JoystickClose(stick);
  IO_End();
  IO_Init();
  // A device that was there before IO_Init is announced like a new one in the first step, so a
  // restarted run gets its event again.
  IO_Update();
  EXPECT_EQ(std::vector<std::string>{"gamepad discovered 0"}, TakePadEvents());
  EXPECT_TRUE(Gamepad_Slot(0)->IsConnected());
  SDL_JoystickDetachVirtual(index);
  // SDL counts its subsystem users, so this balances the SDL_InitSubSystem above. The device is
  // detached while the subsystem is still held.
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
