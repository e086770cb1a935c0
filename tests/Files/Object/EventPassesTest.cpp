// The per-step event passes driven one by one: alarms, instances made or destroyed during a pass,
// the keyboard pass with and without keys (keys above 128 included), the other events of the room
// and its views, timelines, and the asynchronous events' exceptions.
#include <string>
#include <vector>

#include "Files/Graphics/WindowVisible.h"
#include "Files/Object/EventWorldFixture.h"
#include "Files/Timeline/Timeline.h"

namespace {

using namespace event_world;

class EventPassesTest : public EventWorld {
 protected:
  // Logs "<text> <instance id>".
  DataWriter::ObjectEventRecord LogsId(int32_t subtype, const std::string& text) {
    return Runs(subtype, [this, text](CInstance* self, CInstance*) { m_log.push_back(text + " " + Name(self)); });
  }
};

// An alarm set to 1 fires in the next alarm pass; one set to 0 never fires and stops (-1); the
// alarms of an object without that alarm event are not counted down.
TEST_F(EventPassesTest, AlarmsCountDownAndFireAtZero) {
  auto timer = Obj("obj_timer");
  timer.events[EVENT_ALARM] = {LogsId(0, "alarm 0"), LogsId(11, "alarm 11")};
  auto plain = Obj("obj_plain");
  Load({timer, plain});
  CInstance* const one = Make(0);
  CInstance* const zero = Make(0);
  CInstance* const three = Make(0);
  CInstance* const untouched = Make(1);
  one->m_alarm[0] = 1;
  zero->m_alarm[0] = 0;
  three->m_alarm[11] = 3;
  untouched->m_alarm[0] = 1;

  std::vector<std::vector<std::string>> passes;
  for (int pass = 0; pass < 4; ++pass) {
    m_log.clear();
    HandleAlarm();
    passes.push_back(m_log);
  }
  const std::vector<std::vector<std::string>> expected = {
      {"alarm 0 " + Name(one)}, {}, {"alarm 11 " + Name(three)}, {}};
  EXPECT_EQ(passes, expected);
  EXPECT_EQ(zero->m_alarm[0], -1);
  EXPECT_EQ(one->m_alarm[0], -1);
  EXPECT_EQ(untouched->m_alarm[0], 1);
}

// An instance made in Begin Step gets the Step of the same game step; one made in Step does not
// get that Step; an instance destroyed earlier in the pass is skipped.
TEST_F(EventPassesTest, InstancesMadeOrDestroyedDuringAPass) {
  CInstance* victim = nullptr;
  auto maker = Obj("obj_maker");
  maker.events[EVENT_STEP] = {
      Runs(1, [this](CInstance*, CInstance*) { Make(1, 5.0f); }),
      Runs(0,
           [this, &victim](CInstance* self, CInstance*) {
             m_log.push_back("step " + Name(self));
             Make(1, 6.0f);
             victim->m_markedForDestruction = true;
           }),
  };
  auto made = Obj("obj_made");
  made.events[EVENT_STEP] = {Runs(0, [this](CInstance* self, CInstance*) {
    m_log.push_back("step made at " + std::to_string(static_cast<int>(self->m_x)));
  })};
  Load({maker, made});
  const std::string makerName = "step " + Name(Make(0));
  victim = Make(1, 9.0f);

  HandleStep(kStepBegin);
  HandleStep(kStepNormal);
  const std::vector<std::string> expected = {makerName, "step made at 5"};
  EXPECT_EQ(m_log, expected);

  // The next step: the instance made in Step gets its Step now.
  m_log.clear();
  victim = Make(1, 7.0f);
  HandleStep(kStepNormal);
  EXPECT_EQ(m_log, (std::vector<std::string>{makerName, "step made at 5", "step made at 6"}));
}

// A long object list (long enough that the pass takes its instances from the list's order array)
// is walked in list order with each instance once, whether the list changes during the pass or
// not: an instance made in Step (appended to the list) does not get that Step, and the rest of
// the list after it still does, once each; the next pass sees the new order.
TEST_F(EventPassesTest, LongListsAreWalkedInOrderWhenTheyChangeDuringAPass) {
  constexpr int kCount = 3000;
  constexpr int kMakerAt = 1000;
  std::vector<CInstance*> stepped;
  std::vector<CInstance*> made;
  auto walker = Obj("obj_walker");
  walker.events[EVENT_STEP] = {Runs(0, [&](CInstance* self, CInstance*) {
    stepped.push_back(self);
    if (stepped.size() == kMakerAt || stepped.size() == kMakerAt + 2) made.push_back(Make(0));
  })};
  Load({walker});
  std::vector<CInstance*> instances;
  for (int i = 0; i < kCount; ++i) instances.push_back(Make(0));

  for (int pass = 0; pass < 3; ++pass) {
    stepped.clear();
    HandleStep(kStepNormal);
    std::vector<CInstance*> expected = instances;
    EXPECT_EQ(stepped, expected) << "pass " << pass;
    instances.insert(instances.end(), made.begin(), made.end());
    made.clear();
  }
}

// The keyboard pass: with no key, subtype 0 of keyboard, key press and key release fires every
// step; keys above 128 raise their own events like any other.
TEST_F(EventPassesTest, KeyboardPass) {
  auto keys = Obj("obj_keys");
  for (const int32_t type : {EVENT_KEYBOARD, EVENT_KEYPRESS, EVENT_KEYRELEASE}) {
    const std::string name = type == EVENT_KEYBOARD ? "key" : type == EVENT_KEYPRESS ? "press" : "release";
    for (const int32_t key : {0, 1, 65, 160, 165, 186, 200, 222}) {
      keys.events[type].push_back(Logs(key, name + " " + std::to_string(key)));
    }
  }
  Load({keys});
  Make(0);

  struct Case {
    const char* name;
    std::vector<int32_t> held, pressed, released;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"no key", {}, {}, {}, {"key 0", "press 0", "release 0"}},
      {"no key again", {}, {}, {}, {"key 0", "press 0", "release 0"}},
      {"left shift held", {160}, {}, {}, {"key 160", "key 1", "press 0", "release 0"}},
      {"right alt pressed", {}, {165}, {}, {"key 165", "press 165", "key 1", "press 1", "release 0"}},
      {"punctuation",
       {186},
       {222},
       {200},
       {"key 186", "release 200", "key 222", "press 222", "key 1", "press 1", "release 1"}},
      {"codes below 8 are never scanned", {1, 7}, {}, {}, {"key 0", "press 0", "release 0"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    IO_ClearKeyAndMouseState();
    for (const int32_t key : k.held) IO_KeyState.down[key] = 1;
    for (const int32_t key : k.pressed) IO_KeyState.pressed[key] = 1;
    for (const int32_t key : k.released) IO_KeyState.released[key] = 1;
    m_log.clear();
    HandleKeyboard();
    EXPECT_EQ(m_log, k.events);
  }
}

// Outside Room fires once per exit; Intersect Boundary in every step while any part is out;
// outside-view and boundary-view events only for visible views while views are enabled.
TEST_F(EventPassesTest, OtherEventsOfTheRoomAndItsViews) {
  auto walker = Obj("obj_walker");
  walker.events[EVENT_OTHER] = {Logs(0, "outside room"),    Logs(1, "boundary"),         Logs(40, "outside view 0"),
                                Logs(41, "outside view 1"), Logs(50, "boundary view 0"), Logs(51, "boundary view 1")};
  Load({walker});
  CInstance* const w = Make(0, 10.0f, 10.0f);  // no sprite: the instance is a point

  const float path[] = {10.0f, -5.0f, -6.0f, 640.0f, 641.0f, 700.0f};
  std::vector<std::vector<std::string>> steps;
  for (const float x : path) {
    w->MoveTo(x, 10.0f);
    m_log.clear();
    HandleOther();
    steps.push_back(m_log);
  }
  const std::vector<std::vector<std::string>> expected = {{}, {"outside room", "boundary"}, {"boundary"},
                                                          {}, {"outside room", "boundary"}, {"boundary"}};
  EXPECT_EQ(steps, expected);

  m_room->m_viewsEnabled = true;
  m_room->m_views[0].visible = true;
  m_room->m_views[0].xview = 0.0f;
  m_room->m_views[0].wview = 100.0f;
  m_room->m_views[0].hview = 100.0f;
  m_room->m_views[1].visible = false;
  struct Case {
    float x;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {50.0f, {}},
      {100.0f, {}},  // the rectangle includes its right edge
      {100.5f, {"outside view 0", "boundary view 0"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.x);
    w->MoveTo(k.x, 10.0f);
    m_log.clear();
    HandleOther();
    EXPECT_EQ(m_log, k.events);
  }
  m_room->m_viewsEnabled = false;
  m_log.clear();
  HandleOther();
  EXPECT_TRUE(m_log.empty());
}

TEST_F(EventPassesTest, AViewReachingPastTheIntRangeEndsAtItsEnd) {
  // A view as a saved game may restore it: from 1.9e9 to 2.9e9, beyond int32. Its right edge is
  // held at the end of the range, so a point at 2e9 is inside it.
  auto watcher = Obj("obj_watcher");
  watcher.events[EVENT_OTHER] = {Logs(40, "outside view 0"), Logs(50, "boundary view 0")};
  Load({watcher});
  CInstance* const w = Make(0, 2.0e9f, 10.0f);
  m_room->m_viewsEnabled = true;
  RoomView& view = m_room->m_views[0];
  view.visible = true;
  view.xview = 1.9e9f;
  view.wview = 1.0e9f;
  view.yview = 0.0f;
  view.hview = 100.0f;
  m_log.clear();
  HandleOther();
  EXPECT_TRUE(m_log.empty()) << m_log.front();
  w->MoveTo(1.0e9f, 10.0f);
  HandleOther();
  EXPECT_EQ(m_log, (std::vector<std::string>{"outside view 0", "boundary view 0"}));
}

// Mouse enter and leave follow the instances' mouse-over states: a new instance under the mouse
// gets Mouse Enter in its first handled step, one elsewhere nothing; leaving gives Mouse Leave
// once. No mouse event at all while the window is not visible.
TEST_F(EventPassesTest, MouseEnterAndLeave) {
  const int32_t sprite = Sprite_AddEmpty();
  CSprite* const data = Sprite_Data(sprite);
  data->width = data->height = 16;
  data->bbox = {0, 0, 15, 15};
  data->frameCount = 1;
  auto hover = Obj("obj_hover");
  hover.sprite = sprite;
  hover.events[EVENT_MOUSE] = {LogsId(10, "enter"), LogsId(11, "leave"), LogsId(3, "no button")};
  Load({hover});
  HandleMouse();
  const float mouseX = static_cast<float>(EventPasses_MouseX());
  const float mouseY = static_cast<float>(EventPasses_MouseY());
  CInstance* const under = Make(0, mouseX - 4.0f, mouseY - 4.0f);
  CInstance* const away = Make(0, mouseX + 100.0f, mouseY);

  // The update takes instances made before its pass began: in a step, passes run before it.
  HandleStep(kStepBegin);
  m_log.clear();
  HandleMouseEnterLeave();
  EXPECT_EQ(m_log, std::vector<std::string>{"enter " + Name(under)});
  m_log.clear();
  HandleMouseEnterLeave();
  EXPECT_TRUE(m_log.empty());
  under->MoveTo(mouseX + 50.0f, mouseY);
  away->MoveTo(mouseX - 8.0f, mouseY - 8.0f);
  m_log.clear();
  HandleMouseEnterLeave();
  EXPECT_EQ(m_log, (std::vector<std::string>{"enter " + Name(away), "leave " + Name(under)}));

  m_log.clear();
  Window_SetVisible(false);
  HandleMouse();
  Window_SetVisible(true);
  EXPECT_TRUE(m_log.empty());
  HandleMouse();
  EXPECT_EQ(m_log, std::vector<std::string>{"no button " + Name(away)});  // only under the cursor
}

// Timelines: speed -1 from position 10 over moments at 0, 5 and 10 performs nothing on the way to
// 9; a looping timeline with speed 1 restarts at 0 in the step after it passes its last moment.
TEST_F(EventPassesTest, TimelinePass) {
  Load({Obj("obj_clock")});
  DataWriter::CDataWriter w;
  std::vector<DataWriter::TimelineRecord> timelines(1);
  for (const int32_t step : {0, 5, 10}) {
    timelines[0].moments.push_back(
        {step, {Code([this, step](CInstance*, CInstance*) { m_log.push_back("moment " + std::to_string(step)); })}});
  }
  w.Chunk("TMLN", [&](DataWriter::CDataWriter& c) { DataWriter::WriteTMLN(c, timelines); });
  std::vector<uint8_t> data = w.Finish();
  TimeLine_Init();
  ASSERT_TRUE(TimeLine_Load(ChunkOf(data, "TMLN")));

  CInstance* const i = Make(0);
  i->m_timelineIndex = 0;
  i->m_timelineRunning = true;
  i->m_timelineSpeed = -1.0f;
  i->m_timelinePosition = 10.0f;
  HandleTimelines();
  EXPECT_TRUE(m_log.empty());
  EXPECT_EQ(i->m_timelinePosition, 9.0f);
  EXPECT_EQ(i->m_timelinePrevPosition, 10.0f);

  i->m_timelineSpeed = 1.0f;
  i->m_timelinePosition = 0.0f;
  i->m_timelineLoop = true;
  std::vector<float> positions;
  for (int step = 0; step < 12; ++step) {
    HandleTimelines();
    positions.push_back(i->m_timelinePosition);
  }
  EXPECT_EQ(m_log, (std::vector<std::string>{"moment 0", "moment 5", "moment 10", "moment 0"}));
  EXPECT_EQ(positions, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}));

  // Not running: nothing moves.
  i->m_timelineRunning = false;
  HandleTimelines();
  EXPECT_EQ(i->m_timelinePosition, 1.0f);
}

// Asynchronous events run without the room-change gate; 68 (networking) and numbers without a
// meaning are not performed by the pass.
TEST_F(EventPassesTest, AsynchronousEvents) {
  auto listener = Obj("obj_listener");
  for (const int32_t n : {62, 65, 68, 72}) listener.events[EVENT_OTHER].push_back(Logs(n, std::to_string(n)));
  Load({listener});
  Make(0);
  NewRoom = 4;
  for (const int32_t n : {62, 65, 68, 72}) PerformAsyncEvent(n);
  EXPECT_EQ(m_log, (std::vector<std::string>{"62", "72"}));
}

}  // namespace
