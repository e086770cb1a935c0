// The game step: the order of its passes over a room that has an event of every kind, a room
// change asked for in Step ending the step, Outside Room once per exit, image animation, the
// motion pass, and the script switch of the draw events.
#include "Files/Function/Function_Registrars.h"
#include "Files/Run/MainLoop.h"
#include "Files/Run/RunWorldFixture.h"
#include "Support/RecordingGraphics.h"
#include "tools/RunSupport/BuiltinCall.h"
#include "tools/RunSupport/FakeClock.h"

namespace {

using namespace run_world;

constexpr int32_t kNoKey = 0, kNoButton = 3;

// Gives each test a fresh world plus one box sprite. The sprite is added after the base SetUp and
// its index is kept in m_sprite. Tests may change its frame count freely because the next test
// adds its own.
class GameStepTest : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    m_sprite = AddBoxSprite();
  }
  int32_t m_sprite = -1;
};

TEST_F(GameStepTest, OneStepRunsThePassesInOrder) {
  // o_all has an event of every kind the step raises; o_wall is what it collides with and
  // o_out stands outside the room. Every event of o_all logs its name.
  DataWriter::ObjectRecord all = Obj("o_all");
  all.sprite = m_sprite;
  // Create prepares the passes that need state. Alarm 0 is set to 1 so it runs out in the first
  // step, the path speed of 1000 far exceeds the 4 px path so its end is reached in one step, and
  // the timeline starts at the index of its one moment.
  all.events[kCreate] = {Runs(0, [](CInstance* self, CInstance*) {
    self->WriteAlarm(0, 1);
    self->StartPath(0, 1000.0f, 1.0f, 0.0f, true, PATH_END_STOP);
    self->m_timelineIndex = 0;
    self->m_timelineRunning = true;
  })};
  all.events[kAlarm] = {Logs(0, "alarm 0")};
  // Listed in a different order from the one expected below, so the log proves the order of the
  // passes rather than the order of the records.
  all.events[kStep] = {Logs(kStepNormal, "step"), Logs(kStepBegin, "begin step"), Logs(kStepEnd, "end step")};
  all.events[kCollision] = {Logs(1, "collision")};
  all.events[kKeyboard] = {Logs(kNoKey, "keyboard: no key")};
  all.events[kMouse] = {Logs(kNoButton, "mouse: no button")};
  all.events[kOther] = {Logs(kAnimationEnd, "animation end"), Logs(kEndOfPath, "end of path")};
  DataWriter::ObjectRecord wall = Obj("o_wall");
  wall.sprite = m_sprite;
  DataWriter::ObjectRecord out = Obj("o_out");
  out.events[kOther] = {Logs(kOutsideRoom, "outside room")};

  DataWriter::PathRecord path;
  path.name = "pth_short";
  path.closed = false;
  path.points = {{0, 0, 100}, {4, 0, 100}};
  DataWriter::TimelineRecord timeline;
  timeline.name = "tl_moment";
  timeline.moments = {{0, {LogCode("timeline moment")}}};

  // The first argument of Placed is an index into the object list: 0 is o_all, 1 is o_wall, 2 is
  // o_out. The wall at 4,4 overlaps o_all, while o_out at -100,-100 has no sprite and is judged by
  // its position.
  Load({all, wall, out},
       {Room("rm_all", {Placed(0, 100001, 0, 0), Placed(1, 100002, 4, 4), Placed(2, 100003, -100, -100)})}, {path},
       {timeline});
  Run_GameStart();
  // Starting the game runs the Create events; clearing here leaves only what the step itself logs.
  m_log.clear();

  DoAStep();
  // End of path follows the Step event because the path moves the instance in the motion pass.
  // Outside Room and collision come after it and so see the new positions, and End Step closes the
  // list.
  EXPECT_EQ(m_log, (std::vector<std::string>{"animation end", "begin step", "timeline moment", "alarm 0",
                                             "keyboard: no key", "mouse: no button", "step", "end of path",
                                             "outside room", "collision", "end step"}));
  EXPECT_EQ(g_StepCounter, 1);
}

// ObserveDraw is a plain function with no captures, so it reaches the test's log through this
// pointer. It must be set before a step draws with the observer installed.
std::vector<std::string>* g_observed = nullptr;
void ObserveDraw(bool starting) { g_observed->push_back(starting ? "draw begins" : "draw ends"); }

TEST_F(GameStepTest, TheDrawObserverBracketsTheDrawingOnlyWhileDrawingIsOn) {
  constexpr int32_t kDraw = 8;
  DataWriter::ObjectRecord o = Obj("o_drawn");
  o.events[kStep] = {Logs(kStepEnd, "end step")};
  o.events[kDraw] = {Logs(0, "draw")};
  Load({o}, {Room("rm_drawn", {Placed(0, 100001, 8, 8)})});
  Run_GameStart();
  m_log.clear();
  g_observed = &m_log;
  Run_SetDrawObserver(&ObserveDraw);

  DoAStep();
  // The observer is called on both sides of the Draw event, and the whole drawing comes after End
  // Step.
  EXPECT_EQ(m_log, (std::vector<std::string>{"end step", "draw begins", "draw", "draw ends"}));
  m_log.clear();
  g_DrawingEnabled = false;
  DoAStep();
  // Both globals are put back before the last check, so later tests draw as usual and the observer
  // can't write to a log that is gone.
  g_DrawingEnabled = true;
  Run_SetDrawObserver(nullptr);
  EXPECT_EQ(m_log, (std::vector<std::string>{"end step"}));
}

// The script switch: off, a frame runs its step without Pre-Draw, Draw or Draw GUI and presents
// nothing; on again, both come back.
TEST_F(GameStepTest, DrawEnableDrawEventSwitchesTheDrawEventsAndThePresent) {
  constexpr int32_t kDraw = 8, kPreDraw = 76, kDrawGUI = 64;
  DataWriter::ObjectRecord o = Obj("o_drawn");
  o.events[kStep] = {Logs(kStepEnd, "end step")};
  o.events[kDraw] = {Logs(kPreDraw, "pre-draw"), Logs(0, "draw"), Logs(kDrawGUI, "draw gui")};
  Load({o}, {Room("rm_drawn", {Placed(0, 100001, 8, 8)})});
  const CRecordingGraphics graphics(64, 48);
  ASSERT_NE(graphics.Device(), nullptr);
  const CFakeClock clock(1000000);
  int32_t row = -1;
  // Registers the graphics functions only when the lookup fails, as an earlier test in the same
  // process may have done it already.
  if (!Code_Function_Find("draw_enable_drawevent", &row)) InitGraphicFunctions();
  Run_GameStart();
  Run_EnterMainLoop();
  g_RunFlag = true;
  // Runs one whole frame with the switch set to on and returns how many presents it made. The log
  // and the device's record are cleared after the switch is set, so both cover that frame alone.
  const auto frame = [&](double on) {
    Builtin_Call("draw_enable_drawevent", {on});
    m_log.clear();
    graphics.Device()->ClearRecord();
    MainLoop_Frame();
    return graphics.Device()->Presents().size();
  };
  EXPECT_EQ(frame(0), 0u);
  EXPECT_EQ(m_log, (std::vector<std::string>{"end step"}));
  EXPECT_EQ(frame(1), 1u);
  EXPECT_EQ(m_log, (std::vector<std::string>{"end step", "pre-draw", "draw", "draw gui"}));
  g_RunFlag = false;
}

TEST_F(GameStepTest, RoomGotoInStepEndsTheStep) {
  DataWriter::ObjectRecord o = Obj("o_goto");
  o.events[kStep] = {Runs(kStepNormal,
                          [this](CInstance*, CInstance*) {
                            m_log.push_back("step");
                            Command_RoomGoto(1);
                          }),
                     Logs(kStepEnd, "end step")};
  o.events[kOther] = {Logs(kOutsideRoom, "outside room"), Logs(4, "room start")};
  // The instance stands outside rm_a, so an Outside Room pass after the request would show up in
  // the log.
  Load({o}, {Room("rm_a", {Placed(0, 100001, -50, -50)}), Room("rm_b")});
  Run_GameStart();
  m_log.clear();
  const int32_t steps = g_StepCounter;

  DoAStep();
  // Neither the other events, collisions, End Step nor the step count follow the request.
  EXPECT_EQ(m_log, (std::vector<std::string>{"step"}));
  // Command_RoomGoto only leaves its request in NewRoom. The room changes in ActOnRequest, which
  // also resets NewRoom; rm_b places nothing, so no instance remains.
  EXPECT_EQ(NewRoom, 1);
  EXPECT_EQ(g_StepCounter, steps);
  ActOnRequest();
  EXPECT_EQ(g_RunRoomIndex, 1);
  EXPECT_EQ(NewRoom, kNewRoomNone);
  EXPECT_TRUE(Instances().empty());
}

TEST_F(GameStepTest, OutsideRoomFiresOncePerExit) {
  DataWriter::ObjectRecord o = Obj("o_walker");
  o.sprite = m_sprite;
  o.events[kOther] = {Logs(kOutsideRoom, "outside")};
  Load({o}, {Room("rm", {Placed(0, 100001, 10, 10)})});
  Run_GameStart();
  CInstance* const walker = Instance_FindById(100001);
  ASSERT_NE(walker, nullptr);

  // eventsAfter is a running total, since the log is never cleared. Leaving at -40 makes it 1, and
  // -60 and -80 add nothing. Coming back to 20 arms the event again, so 700 makes it 2, and after
  // 100 the exit at -17 makes it 3.
  const struct {
    float x;
    size_t eventsAfter;
  } steps[] = {{10, 0}, {-40, 1}, {-60, 1}, {-80, 1}, {20, 1}, {700, 2}, {800, 2}, {100, 2}, {-17, 3}};
  for (const auto& step : steps) {
    walker->MoveTo(step.x, 10);
    DoAStep();
    EXPECT_EQ(m_log.size(), step.eventsAfter) << "at x " << step.x;
  }
}

TEST_F(GameStepTest, AnimationWrapsOnceWithAnimationEnd) {
  DataWriter::ObjectRecord o = Obj("o_anim");
  o.events[kOther] = {Logs(kAnimationEnd, "end")};
  Load({o}, {Room("rm", {Placed(0, 100001)})});
  Run_GameStart();
  CInstance* const i = Instance_FindById(100001);
  ASSERT_NE(i, nullptr);

  // Without a sprite the frame count is 0: every step ends the animation.
  DoAStep();
  DoAStep();
  EXPECT_EQ(m_log.size(), 2u);

  // A sprite of three frames: 2.5 + 1 wraps once to 0.5; -0.5 wraps to 2.5.
  Sprite_Data(m_sprite)->frameCount = 3;
  i->ChangeSpriteIndex(m_sprite);
  m_log.clear();
  // The last case shows that a wrap takes off the frame count once and is no modulo: 1 + 7 = 8,
  // less 3 is 5, still past the last frame, with a single event. A modulo would give 2.
  const struct {
    float index, speed, after;
    size_t events;
  } cases[] = {{0.0f, 1.0f, 1.0f, 0}, {2.5f, 1.0f, 0.5f, 1}, {0.5f, -1.0f, 2.5f, 1}, {1.0f, 7.0f, 5.0f, 1}};
  // Adds up the expected events, because the log keeps growing from case to case.
  size_t events = 0;
  for (const auto& c : cases) {
    i->m_imageIndex = c.index;
    i->m_imageSpeed = c.speed;
    // Calls the image pass alone, so no other pass of a step can touch the index or the log.
    Run_AnimateImage(i);
    events += c.events;
    EXPECT_FLOAT_EQ(i->m_imageIndex, c.after) << "from " << c.index << " by " << c.speed;
    EXPECT_EQ(m_log.size(), events) << "from " << c.index << " by " << c.speed;
  }
}

TEST_F(GameStepTest, MotionMovesByTheSpeedsAndRecordsPreviousPositions) {
  DataWriter::ObjectRecord o = Obj("o_mover");
  o.events[kCreate] = {Runs(0, [](CInstance* self, CInstance*) {
    self->ChangeHSpeed(3.0f);
    self->ChangeVSpeed(-2.0f);
  })};
  Load({o}, {Room("rm", {Placed(0, 100001, 10, 20)})});
  Run_GameStart();
  CInstance* const i = Instance_FindById(100001);
  ASSERT_NE(i, nullptr);
  DoAStep();
  DoAStep();
  // Two steps from 10,20 at 3,-2 give 16,16. The previous position is the one after the first
  // step, 13,18, not the starting point.
  EXPECT_FLOAT_EQ(i->m_x, 16.0f);
  EXPECT_FLOAT_EQ(i->m_y, 16.0f);
  EXPECT_FLOAT_EQ(i->m_xprevious, 13.0f);
  EXPECT_FLOAT_EQ(i->m_yprevious, 18.0f);
}

TEST_F(GameStepTest, InstancesDestroyedBeforeTheRemovalStillAnimateAndMove) {
  // o_mover moves 3 right and 2 up a step and shows frame after frame of four; #100002 destroys
  // itself in Begin Step. #100001 is destroyed before the step, as a Draw event would after the
  // step's removal. o_watch reads both in End Step, the last pass before the removal.
  Sprite_Data(m_sprite)->frameCount = 4;
  DataWriter::ObjectRecord mover = Obj("o_mover");
  mover.sprite = m_sprite;
  mover.events[kCreate] = {Runs(0, [](CInstance* self, CInstance*) {
    self->ChangeHSpeed(3.0f);
    self->ChangeVSpeed(-2.0f);
  })};
  mover.events[kStep] = {Runs(kStepBegin, [](CInstance* self, CInstance*) {
    if (self->m_id == 100002) Command_Destroy(self);
  })};
  struct Seen {
    // An image index of -1 can't pass the checks below, so they fail if o_watch never ran.
    float imageIndex = -1.0f, x = 0.0f, y = 0.0f;
  };
  Seen before, during;
  // The End Step lambda captures these by reference because the instances don't exist until the
  // game starts. They must be filled in before the step runs.
  CInstance* early = nullptr;
  CInstance* late = nullptr;
  DataWriter::ObjectRecord watch = Obj("o_watch");
  watch.events[kStep] = {Runs(kStepEnd, [&](CInstance*, CInstance*) {
    before = {early->m_imageIndex, early->m_x, early->m_y};
    during = {late->m_imageIndex, late->m_x, late->m_y};
  })};
  Load({mover, watch}, {Room("rm", {Placed(0, 100001, 10, 20), Placed(0, 100002, 10, 20), Placed(1, 100003)})});
  Run_GameStart();
  early = Instance_FindById(100001);
  late = Instance_FindById(100002);
  ASSERT_NE(early, nullptr);
  ASSERT_NE(late, nullptr);
  // Destroying marks the instance but leaves it in the room until the step's removal, which is why
  // early can still be read in End Step.
  Command_Destroy(early);

  DoAStep();
  // One step from frame 0 at 10,20 gives frame 1 at 13,18 for both, whether destroyed before the
  // step or during it. Four frames keep the index from wrapping.
  for (const Seen& seen : {before, during}) {
    EXPECT_FLOAT_EQ(seen.imageIndex, 1.0f);
    EXPECT_FLOAT_EQ(seen.x, 13.0f);
    EXPECT_FLOAT_EQ(seen.y, 18.0f);
  }
  EXPECT_EQ(Instance_FindById(100001), nullptr);
  EXPECT_EQ(Instance_FindById(100002), nullptr);
}

TEST_F(GameStepTest, DestroyedInstancesLeaveAfterThePassAndDepthChangesResort) {
  DataWriter::ObjectRecord o = Obj("o_thing");
  o.events[kStep] = {Runs(kStepBegin, [](CInstance* self, CInstance*) {
    if (self->m_id == 100001) Command_Destroy(self);
    if (self->m_id == 100003) {
      // Writing m_depth doesn't reorder the room by itself. The instance must also go into
      // PendingDepthTable, which the step works through and empties.
      self->m_depth = -10.0f;
      PendingDepthTable.Add(self);
    }
  })};
  Load({o}, {Room("rm", {Placed(0, 100001), Placed(0, 100002), Placed(0, 100003)})});
  Run_GameStart();
  EXPECT_EQ(Instances(), (std::vector<std::string>{"o_thing#100001", "o_thing#100002", "o_thing#100003"}));
  DoAStep();
  // #100003 now comes first because the list runs from lower depth to higher and it moved to -10.
  // #100001 is gone from both the list and the id lookup.
  EXPECT_EQ(Instances(), (std::vector<std::string>{"o_thing#100003", "o_thing#100002"}));
  EXPECT_EQ(Instance_FindById(100001), nullptr);
  EXPECT_EQ(PendingDepthTable.Count(), 0);
}

}  // namespace
