// Timeline moments at run time: look-ups by position, script moments added, replaced and removed,
// the timeline built-ins, and running a moment (the current event while it runs, script and event
// moments, the room-change gate, and a moment that clears or deletes its own timeline).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Object/Object.h"
#include "Files/Run/Run.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Script/Script.h"
#include "Files/Timeline/Timeline.h"
#include "Support/GameDataTestSupport.h"
#include "Support/ValueBuilders.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

std::vector<std::string> g_ran;
// What a moment does besides logging: set per test.
void (*g_extra)() = nullptr;

std::string Current(const char* what) {
  return std::string(what) + " " + std::to_string(g_CurrentEvent.objectIndex) + "/" +
         std::to_string(g_CurrentEvent.type) + "/" + std::to_string(g_CurrentEvent.number);
}

void MomentCode(CInstance* self, CInstance*) {
  g_ran.push_back(Current("event") + " self " + std::to_string(self->m_id));
  if (g_extra != nullptr) g_extra();
}

ScriptValue* MomentScript(CInstance* self, CInstance*, ScriptValue* result, int argc, ScriptValue**) {
  g_ran.push_back(Current("script") + " self " + std::to_string(self->m_id) + " args " + std::to_string(argc));
  if (g_extra != nullptr) g_extra();
  return result;
}

const CompiledFunctionEntry g_functions[] = {
    {"ozl_Timeline_moment", reinterpret_cast<void*>(&MomentCode)},
    {"ozl_Script_moment", reinterpret_cast<void*>(&MomentScript)},
};
CompiledGameReference* g_noRefs[] = {nullptr};
CompiledGameLink g_link = {nullptr, 0, 0, 0, 2, g_noRefs, g_noRefs, g_functions, nullptr};

using value_test::Real;

// Calls a timeline built-in body with real arguments; returns its real result (or -999 when it
// left the result undefined).
double Call(void (*body)(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*), std::vector<double> args) {
  std::vector<ScriptValue> values;
  for (const double a : args) values.push_back(Real(a));
  ScriptValue result = value_test::Undefined();
  body(result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
  return result.kind == VALUE_REAL ? result.real : -999;
}

std::vector<int32_t> Steps(const CTimeLine& timeline) {
  std::vector<int32_t> steps;
  for (int32_t i = 0; i < timeline.GetCount(); ++i) steps.push_back(timeline.GetTime(i));
  return steps;
}

class TimelineMomentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_RunOptions.headless = true;
    Error_Reset();
    NewRoom = kNewRoomNone;
    g_CurrentEvent = CurrentEvent();
    g_ran.clear();
    g_extra = nullptr;
    TimeLine_Init();
    LoadGame_ClearError();
    CompiledGameLink_Attach(&g_link);
  }
  void TearDown() override {
    TimeLine_FreeAll();
    Script_DeleteTable();
    CompiledGameLink_Detach();
    NewRoom = kNewRoomNone;
    g_extra = nullptr;
  }

  // The timelines (moments' actions run code index 0) and one script "scr_moment" (code index 1).
  void Load(const std::vector<DataWriter::TimelineRecord>& timelines) {
    DataWriter::CDataWriter w;
    w.Chunk("SCPT", [](DataWriter::CDataWriter& c) { DataWriter::WriteSCPT(c, {{"scr_moment", 1}}); });
    w.Chunk("TMLN", [&](DataWriter::CDataWriter& c) { DataWriter::WriteTMLN(c, timelines); });
    m_data = w.Finish();
    const CGameChunk scripts = ChunkOf(m_data, "SCPT");
    ASSERT_TRUE(Script_ReadChunk(scripts.Payload(), scripts.Length(), scripts.Data(), scripts.DataSize()));
    ASSERT_TRUE(Script_Prepare(nullptr, 0, nullptr));
    ASSERT_TRUE(TimeLine_Load(ChunkOf(m_data, "TMLN")));
  }
  // A timeline of event moments at the steps.
  static DataWriter::TimelineRecord Moments(std::vector<int32_t> steps) {
    DataWriter::TimelineRecord t;
    t.name = "tl";
    for (const int32_t step : steps) t.moments.push_back({step, {0}});
    return t;
  }

  std::vector<uint8_t> m_data;
  CInstance m_self{100007, 0, 0};
};

TEST_F(TimelineMomentTest, MomentLookUpsByPosition) {
  Load({Moments({0, 10, 20}), Moments({})});
  const CTimeLine& t = *TimeLine_Data(0);
  struct Case {
    double position;
    int32_t atOrAfter, atOrBefore;
  } const cases[] = {{10, 1, 1}, {10.5, 2, 1}, {25, 3, 2}, {9.99, 1, 0}, {-1, 0, -1}, {0, 0, 0}, {20, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(t.FirstMomentAtOrAfter(c.position), c.atOrAfter);
    EXPECT_EQ(t.LastMomentAtOrBefore(c.position), c.atOrBefore);
  }
  EXPECT_EQ(t.FindMoment(10), 1);
  EXPECT_EQ(t.FindMoment(11), -1);
  const CTimeLine& empty = *TimeLine_Data(1);
  EXPECT_EQ(empty.FirstMomentAtOrAfter(5), 0);
  EXPECT_EQ(empty.LastMomentAtOrBefore(5), -1);
  EXPECT_EQ(empty.FindMoment(0), -1);
}

TEST_F(TimelineMomentTest, AddingAndDeletingMomentsKeepsTheStepsInOrder) {
  struct Case {
    const char* name;
    void (*edit)(CTimeLine&);
    std::vector<int32_t> steps;
  } const cases[] = {
      {"add between", [](CTimeLine& t) { t.AddMoment(15, 0); }, {0, 10, 15, 20}},
      {"add after", [](CTimeLine& t) { t.AddMoment(30, 0); }, {0, 10, 20, 30}},
      {"add before", [](CTimeLine& t) { t.AddMoment(-5, 0); }, {-5, 0, 10, 20}},
      {"add at an existing step", [](CTimeLine& t) { t.AddMoment(10, 0); }, {0, 10, 20}},
      {"delete", [](CTimeLine& t) { t.DeleteMoment(10); }, {0, 20}},
      {"delete between steps", [](CTimeLine& t) { t.DeleteMoment(5); }, {0, 10, 20}},
      {"delete past the last", [](CTimeLine& t) { t.DeleteMoment(25); }, {0, 10, 20}},
      {"delete the last", [](CTimeLine& t) { t.DeleteMoment(20); }, {0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load({Moments({0, 10, 20})});
    CTimeLine& t = *TimeLine_Data(0);
    c.edit(t);
    EXPECT_EQ(Steps(t), c.steps);
    TimeLine_FreeAll();
    Script_DeleteTable();
  }
  // An added moment is a script reference; an existing one is left alone.
  Load({Moments({0, 10, 20})});
  CTimeLine& t = *TimeLine_Data(0);
  t.AddMoment(15, 4);
  EXPECT_EQ(t.GetEvent(2), CTimeLine::ScriptEntry(4));
  EXPECT_FALSE(CTimeLine::IsScriptEntry(t.GetEvent(1)));
  t.SetMomentScript(10, 3);
  EXPECT_EQ(t.GetEvent(1), CTimeLine::ScriptEntry(3));
  t.SetMomentScript(11, 3);  // no such moment
  EXPECT_EQ(t.GetCount(), 4);
  CTimeLine empty;
  empty.DeleteMoment(0);
  EXPECT_EQ(empty.GetCount(), 0);
}

TEST_F(TimelineMomentTest, TimelineBuiltins) {
  Load({Moments({0, 10, 20})});
  // moment_add_script at a new step adds, at an existing step replaces the moment's action.
  Call(F_TimelineMomentAddScript, {0, 15, 0});
  Call(F_TimelineMomentAddScript, {0, 10, 0});
  const CTimeLine& t = *TimeLine_Data(0);
  EXPECT_EQ(Steps(t), (std::vector<int32_t>{0, 10, 15, 20}));
  EXPECT_EQ(t.GetEvent(1), CTimeLine::ScriptEntry(0));
  EXPECT_EQ(Call(F_TimelineSize, {0}), 4);
  EXPECT_EQ(Call(F_TimelineMaxMoment, {0}), 20);
  Call(F_TimelineMomentClear, {0, 20});
  EXPECT_EQ(Call(F_TimelineMaxMoment, {0}), 15);
  Call(F_TimelineClear, {0});
  EXPECT_EQ(Call(F_TimelineSize, {0}), 0);
  // A new timeline answers 0 and 0; one that does not exist -1 and -1 and takes no moments.
  const int32_t added = TimeLine_Add();
  EXPECT_EQ(Call(F_TimelineSize, {static_cast<double>(added)}), 0);
  EXPECT_EQ(Call(F_TimelineMaxMoment, {static_cast<double>(added)}), 0);
  EXPECT_EQ(Call(F_TimelineSize, {9}), -1);
  EXPECT_EQ(Call(F_TimelineMaxMoment, {-1}), -1);
  Call(F_TimelineMomentAddScript, {9, 1, 0});
  Call(F_TimelineMomentClear, {9, 1});
  Call(F_TimelineClear, {9});
  RunnerLogCapture log;
  Call(F_TimelineMomentAdd, {0, 1, 2});
  EXPECT_EQ(log.Text(), "timeline_moment_add :: deprecated function\n");
}

TEST_F(TimelineMomentTest, AMomentRunsWithTheTimelineAsTheCurrentEvent) {
  Load({Moments({}), Moments({3, 7})});
  TimeLine_Data(1)->AddMoment(9, 0);
  g_CurrentEvent.objectIndex = 42;
  g_CurrentEvent.type = 3;
  g_CurrentEvent.number = 1;
  TimeLine_PerformMoment(&m_self, &m_self, 1, 1);
  TimeLine_PerformMoment(&m_self, &m_self, 1, 2);
  // Nothing for a moment or timeline that does not exist.
  TimeLine_PerformMoment(&m_self, &m_self, 1, 3);
  TimeLine_PerformMoment(&m_self, &m_self, 1, -1);
  TimeLine_PerformMoment(&m_self, &m_self, 5, 0);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"event 1/100000/7 self 100007", "script 1/100000/9 self 100007 args 0"}));
  EXPECT_EQ(Current("after"), "after 42/3/1");
  // Nothing while a room change is pending.
  g_ran.clear();
  NewRoom = 0;
  TimeLine_PerformMoment(&m_self, &m_self, 1, 0);
  EXPECT_TRUE(g_ran.empty());
}

// A moment's code may clear, edit or delete the very timeline it belongs to: its event lives until
// the moment has returned (the address sanitizer watches).
TEST_F(TimelineMomentTest, AMomentMayClearOrDeleteItsOwnTimeline) {
  void (*const edits[])() = {
      [] { TimeLine_Data(0)->Clear(); },
      [] { TimeLine_Data(0)->DeleteMoment(5); },
      [] { TimeLine_Data(0)->SetMomentScript(5, 0); },
      [] { TimeLine_Delete(0); },
  };
  for (void (*const edit)() : edits) {
    Load({Moments({5})});
    g_extra = edit;
    TimeLine_PerformMoment(&m_self, &m_self, 0, 0);
    EXPECT_EQ(g_ran.size(), 1u);
    g_ran.clear();
    g_extra = nullptr;
    TimeLine_FreeAll();
    Script_DeleteTable();
  }
}

}  // namespace
