// The event passes inside whole game steps: alarms set to 1 and to 0, an instance made in Begin
// Step getting the Step of the same step, and the keyboard events of steps without and with keys.
#include <string>
#include <vector>

#include "Files/Object/EventWorldFixture.h"

namespace {

using run_world::Placed;
using run_world::Room;

class StepPassesTest : public run_world::RunWorld {
 protected:
  // Plays the game's first room and runs steps, returning each step's log.
  std::vector<std::vector<std::string>> Steps(int count) {
    std::vector<std::vector<std::string>> steps;
    for (int i = 0; i < count; ++i) {
      m_log.clear();
      Frame();
      steps.push_back(m_log);
    }
    return steps;
  }
};

TEST_F(StepPassesTest, AlarmOneFiresTheNextStepAndAlarmZeroNever) {
  auto timer = run_world::Obj("obj_timer");
  timer.events[EVENT_CREATE] = {Runs(0, [](CInstance* self, CInstance*) {
    self->WriteAlarm(0, 1);
    self->WriteAlarm(1, 0);
    self->WriteAlarm(2, 2);
  })};
  timer.events[EVENT_ALARM] = {Logs(0, "alarm 0"), Logs(1, "alarm 1"), Logs(2, "alarm 2")};
  Load({timer}, {Room("rm", {Placed(0, 100001)})});
  Run_GameStart();
  const std::vector<std::vector<std::string>> expected = {{"alarm 0"}, {"alarm 2"}, {}, {}};
  EXPECT_EQ(Steps(4), expected);
}

TEST_F(StepPassesTest, AnInstanceMadeInBeginStepGetsItsStep) {
  auto maker = run_world::Obj("obj_maker");
  maker.events[EVENT_STEP] = {Runs(1, [this](CInstance*, CInstance*) {
    m_log.push_back("begin step");
    Command_Create(1, 0.0f, 0.0f);
  })};
  auto made = run_world::Obj("obj_made");
  made.events[EVENT_CREATE] = {Logs(0, "create made")};
  made.events[EVENT_STEP] = {Logs(0, "step made")};
  Load({maker, made}, {Room("rm", {Placed(0, 100001)})});
  Run_GameStart();
  const std::vector<std::vector<std::string>> steps = Steps(2);
  EXPECT_EQ(steps[0], (std::vector<std::string>{"begin step", "create made", "step made"}));
  EXPECT_EQ(steps[1], (std::vector<std::string>{"begin step", "create made", "step made", "step made"}));
}

// With no key held the no-key subtype of keyboard, key press and key release fires in every step;
// a held punctuation key (186) and a pressed right control key (163) raise their own events.
TEST_F(StepPassesTest, KeyboardEventsOfWholeSteps) {
  auto keys = run_world::Obj("obj_keys");
  keys.events[EVENT_KEYBOARD] = {Logs(0, "no key"), Logs(1, "any key"), Logs(163, "key 163"), Logs(186, "key 186")};
  keys.events[EVENT_KEYPRESS] = {Logs(0, "no press"), Logs(163, "press 163")};
  keys.events[EVENT_KEYRELEASE] = {Logs(0, "no release")};
  Load({keys}, {Room("rm", {Placed(0, 100001)})});
  Run_GameStart();
  const std::vector<std::string> idle = {"no key", "no press", "no release"};
  EXPECT_EQ(Steps(3), (std::vector<std::vector<std::string>>{idle, idle, idle}));

  IO_OnKeyDown(186, 0, true);  // held since before the run: an auto-repeat, never pressed
  IO_OnKeyDown(163, 0, false);
  const std::vector<std::string> keysDown = {"key 163", "press 163", "key 186", "any key", "no release"};
  EXPECT_EQ(Steps(1), std::vector<std::vector<std::string>>{keysDown});
}

}  // namespace
