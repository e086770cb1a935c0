// The SDL input back end with SDL's virtual joysticks: attaches and detaches reach the handler in
// order, a controller's values come in the slots' units, a plain joystick's hats come as angles.
#include "host/input/sdl/SdlInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/input/null/NullInput.h"

namespace {

// Feeds SDL virtual joysticks to the SDL input back end and checks the events and readings that
// come out. Poll hands attach and detach events to Record, which appends them to this shared list;
// the device id in an event is then used to find the SDL joystick and to ask the back end for a
// reading. Values set on a virtual device need another Poll before they can be read. The last test
// covers the idle null back end.
std::vector<InputDeviceEvent> g_events;
void Record(const InputDeviceEvent& event) { g_events.push_back(event); }

class SdlInputTest : public ::testing::Test {
 protected:
  // The event list outlives each test, so it is emptied before the back end starts and can report
  // anything.
  void SetUp() override {
    g_events.clear();
    m_backend = SdlInput_MakeBackend();
    ASSERT_TRUE(m_backend->Start()) << SDL_GetError();
    ASSERT_TRUE(m_backend->ControllersAvailable());
  }
  void TearDown() override {
    // Goes from the highest index down, because detaching a device moves the ones after it to
    // lower indexes. It runs before Stop, while SDL's joystick list is still available.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) SDL_JoystickDetachVirtual(i);
    m_backend->Stop();
  }
  std::unique_ptr<IInputBackend> m_backend;
};

// Returns SDL's device index, negative on failure. That index serves for detaching and differs in
// kind from the instance id events carry.
int AttachController() {
  return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX,
                                   0);
}

TEST_F(SdlInputTest, AControllerIsReportedReadAndLost) {
  const int index = AttachController();
  ASSERT_GE(index, 0) << SDL_GetError();
  m_backend->Poll(&Record);
  ASSERT_EQ(1u, g_events.size());
  const InputDeviceEvent attached = g_events[0];
  EXPECT_TRUE(attached.attached);
  EXPECT_EQ(InputDeviceKind::Controller, attached.kind);
  EXPECT_EQ(InputControllerType::Gamepad, attached.type);

  // SDL finds only opened joysticks by instance id, so a result that is not null also shows that
  // Poll opened the device.
  SDL_Joystick* const stick = SDL_JoystickFromInstanceID(attached.device);
  ASSERT_NE(nullptr, stick);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // fully up
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTY, 32767);  // fully down
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
  m_backend->Poll(&Record);
  ControllerReading reading;
  ASSERT_TRUE(m_backend->ReadController(attached.device, reading));
  EXPECT_EQ(255, reading.leftTrigger);
  EXPECT_EQ(0, reading.rightTrigger);
  // SDL's Y grows downward and the reading's grows upward. Plain negation of -32768 would give
  // 32768, too large for 16 bits; -1 - v maps it to 32767, and 32767 to -32768, as both checks
  // expect.
  EXPECT_EQ(32767, reading.leftY);
  EXPECT_EQ(-32768, reading.rightY);
  EXPECT_EQ(INPUT_PAD_A | INPUT_PAD_LEFT, reading.buttons);
  JoystickReading asJoystick;
  EXPECT_FALSE(m_backend->ReadJoystick(attached.device, asJoystick)) << "a controller is not read as a joystick";

  g_events.clear();
  ASSERT_EQ(0, SDL_JoystickDetachVirtual(index));
  m_backend->Poll(&Record);
  ASSERT_EQ(1u, g_events.size());
  EXPECT_FALSE(g_events[0].attached);
  EXPECT_EQ(attached.device, g_events[0].device);
  EXPECT_FALSE(m_backend->ReadController(attached.device, reading));
}

TEST_F(SdlInputTest, AJoystickGivesAxesButtonsAndHatAngles) {
  // Three axes, five buttons and two hats. The test sets the last axis and button, so a count that
  // is one short would show.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 5, 2);
  ASSERT_GE(index, 0) << SDL_GetError();
  m_backend->Poll(&Record);
  ASSERT_EQ(1u, g_events.size());
  EXPECT_EQ(InputDeviceKind::Joystick, g_events[0].kind);
  SDL_Joystick* const stick = SDL_JoystickFromInstanceID(g_events[0].device);
  SDL_JoystickSetVirtualAxis(stick, 2, -1000);
  SDL_JoystickSetVirtualButton(stick, 4, 1);
  SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHTUP);
  m_backend->Poll(&Record);
  JoystickReading reading;
  ASSERT_TRUE(m_backend->ReadJoystick(g_events[0].device, reading));
  EXPECT_EQ(3, reading.axisCount);
  EXPECT_EQ(5, reading.buttonCount);
  EXPECT_EQ(-1000, reading.axes[2]);
  EXPECT_EQ(1, reading.buttons[4]);
  // Angles are in hundredths of a degree clockwise from up, so up and right is 45 degrees, or
  // 4500. The untouched second hat has to read as centred, not as 0, which would mean up.
  EXPECT_EQ(4500, reading.hats[0]);
  EXPECT_EQ(kInputHatCentred, reading.hats[1]);
}

TEST_F(SdlInputTest, DevicesChangedBetweenPollsComeDetachedFirstThenInListOrder) {
  const int first = AttachController();
  ASSERT_GE(first, 0);
  m_backend->Poll(&Record);
  ASSERT_EQ(1u, g_events.size());
  const int32_t firstId = g_events[0].device;
  g_events.clear();
  ASSERT_EQ(0, SDL_JoystickDetachVirtual(first));
  // The plain joystick is attached before the controller, so the kinds in the events reveal their
  // order. All three changes happen before a single Poll.
  ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 2, 0), 0);
  ASSERT_GE(AttachController(), 0);
  m_backend->Poll(&Record);
  ASSERT_EQ(3u, g_events.size());
  EXPECT_FALSE(g_events[0].attached);
  EXPECT_EQ(firstId, g_events[0].device);
  EXPECT_EQ(InputDeviceKind::Joystick, g_events[1].kind);
  EXPECT_EQ(InputDeviceKind::Controller, g_events[2].kind);
}

// Start succeeds although there are no devices, so callers can use this back end like a real one
// and simply get false from each read.
TEST(NullInputTest, ReadsIdle) {
  CNullInput input;
  ASSERT_TRUE(input.Start());
  input.Poll(&Record);
  ControllerReading pad;
  EXPECT_FALSE(input.ReadController(0, pad));
  EXPECT_FALSE(input.KeyHeldNow(65));
  EXPECT_FALSE(input.ControllersAvailable());
}

}  // namespace
