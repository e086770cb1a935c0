// Timelines: "TMLN" records through the writer and the reader and one record written out by hand,
// names kept in the game data, stable slots when a timeline is deleted, and the start-up check.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Files/Code/Code.h"
#include "Files/Object/Object.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Timeline/Timeline.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

using DataWriter::CDataWriter;
using DataWriter::TimelineRecord;

class TimelineTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TimeLine_Init();
    LoadGame_ClearError();
  }
  void TearDown() override { TimeLine_FreeAll(); }
  bool Load(const std::function<void(CDataWriter&)>& body) {
    CDataWriter w;
    w.Chunk("TMLN", body);
    m_data = w.Finish();
    return TimeLine_Load(ChunkOf(m_data, "TMLN"));
  }
  bool Load(const std::vector<TimelineRecord>& timelines) {
    return Load([&](CDataWriter& w) { DataWriter::WriteTMLN(w, timelines); });
  }
  std::vector<uint8_t> m_data;
};

int32_t CodeIndexOf(const CTimeLine* t, int moment) {
  const uintptr_t entry = t->GetEvent(moment);
  if (entry == 0 || CTimeLine::IsScriptEntry(entry)) return -2;
  const CEvent* const event = reinterpret_cast<const CEvent*>(entry);
  return event->m_code ? event->m_code->m_codeIndex : -3;
}

TimelineRecord Timeline(const char* name, std::vector<DataWriter::TimelineMomentRecord> moments) {
  TimelineRecord t;
  t.name = name;
  t.moments = std::move(moments);
  return t;
}

TEST_F(TimelineTableTest, RoundTripAndNamesInTheData) {
  TimelineRecord missing;
  missing.present = false;
  ASSERT_TRUE(Load({Timeline("tl_a", {{0, {5}}, {10, {6, 7}}, {20, {8}}}), missing, Timeline("tl_empty", {})}));
  ASSERT_EQ(TimeLine_Count(), 3);
  const CTimeLine* t = TimeLine_Data(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->m_self, t);
  ASSERT_EQ(t->GetCount(), 3);
  EXPECT_EQ(t->GetTime(1), 10);
  EXPECT_EQ(t->GetTime(3), 0);
  EXPECT_EQ(CodeIndexOf(t, 0), 5);
  EXPECT_EQ(CodeIndexOf(t, 1), 6);
  EXPECT_EQ(CodeIndexOf(t, 2), 8);
  EXPECT_EQ(t->GetEvent(-1), 0u);
  EXPECT_EQ(TimeLine_Data(2)->GetCount(), 0);
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_STREQ(TimeLine_Name(1), "<undefined>");
  EXPECT_EQ(TimeLine_Find("tl_empty"), 2);

  // Loaded names are the data's own text, not copies.
  const char* const name = TimeLine_Name(0);
  EXPECT_TRUE(name >= reinterpret_cast<const char*>(m_data.data()) &&
              name < reinterpret_cast<const char*>(m_data.data() + m_data.size()));
}

// One record written out word by word from the layout: two moments, the second without actions.
TEST_F(TimelineTableTest, GoldenRecord) {
  ASSERT_TRUE(Load([](CDataWriter& w) {
    const uint32_t base = w.Position();
    w.U32(1);
    w.U32(base + 8);
    const DataWriter::Slot name = w.Reserve();  // record at +8: name
    w.U32(2);                                   // +12: 2 moments
    w.U32(3);                                   // +16: step 3, its action list at +32
    w.U32(base + 32);
    w.U32(9);  // +24: step 9, its action list at +76
    w.U32(base + 76);
    w.U32(1);  // +32: one action, at +40
    w.U32(base + 40);
    for (int i = 0; i < 8; ++i) w.U32(0);  // +40: the action's words 0 to 7 (not read)
    w.U32(77);                             // +72: word 8, the code index
    w.U32(0);                              // +76: no actions
    w.U32(4);
    w.PatchHere(name);
    w.Bytes("tl_g", 5);
  }));
  const CTimeLine* t = TimeLine_Data(0);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(TimeLine_Name(0), "tl_g");
  ASSERT_EQ(t->GetCount(), 2);
  EXPECT_EQ(t->GetTime(0), 3);
  EXPECT_EQ(t->GetTime(1), 9);
  EXPECT_EQ(CodeIndexOf(t, 0), 77);
  EXPECT_EQ(CodeIndexOf(t, 1), -3);  // an event without code

  // The writer puts the same words at the same places (its actions are longer, so the second
  // moment's list lies further on).
  std::vector<uint8_t> hand = m_data;
  ASSERT_TRUE(Load({Timeline("tl_g", {{3, {77}}, {9, {}}})}));
  const CGameChunk a = ChunkOf(hand, "TMLN");
  const CGameChunk b = ChunkOf(m_data, "TMLN");
  for (uint32_t at : {0u, 4u, 12u, 16u, 20u, 24u, 32u, 36u, 72u}) {
    uint32_t x = 0, y = 0;
    std::memcpy(&x, a.Payload() + at, 4);
    std::memcpy(&y, b.Payload() + at, 4);
    EXPECT_EQ(x, y) << "payload word at +" << at;
  }
}

// Deleting a timeline empties its slot: the others keep their numbers, so an instance that holds
// a timeline's number never runs another timeline.
TEST_F(TimelineTableTest, DeleteLeavesTheSlotEmpty) {
  ASSERT_TRUE(Load({Timeline("t0", {}), Timeline("t1", {{1, {1}}}), Timeline("t2", {}), Timeline("t3", {})}));
  const char* const dataName = TimeLine_Name(1);
  EXPECT_TRUE(TimeLine_Delete(1));
  EXPECT_FALSE(TimeLine_Delete(1));
  EXPECT_FALSE(TimeLine_Delete(4));
  EXPECT_EQ(TimeLine_Count(), 4);
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_STREQ(TimeLine_Name(2), "t2");
  EXPECT_STREQ(TimeLine_Name(3), "t3");
  EXPECT_EQ(TimeLine_Find("t1"), -1);
  EXPECT_STREQ(dataName, "t1");  // the data's text is never released

  EXPECT_EQ(TimeLine_Add(), 4);
  EXPECT_STREQ(TimeLine_Name(4), "__newtimeline4");
  EXPECT_EQ(TimeLine_Data(4)->GetCount(), 0);
  EXPECT_EQ(TimeLine_Data(4)->GetTime(TimeLine_Data(4)->GetCount() - 1), 0);
  EXPECT_TRUE(TimeLine_Delete(4));
  EXPECT_EQ(TimeLine_Add(), 5);
}

TEST_F(TimelineTableTest, PrepareNamesEachTimelineAndMoment) {
  ASSERT_TRUE(Load({Timeline("t0", {{4, {1}}}), Timeline("t1", {{2, {1}}, {7, {2}}})}));
  EXPECT_TRUE(TimeLine_Prepare());
  EXPECT_EQ(g_CurrentEvent.objectIndex, 1);
  EXPECT_EQ(g_CurrentEvent.type, kEventTypeTimeline);
  EXPECT_EQ(g_CurrentEvent.number, 7);
  g_CurrentEvent = CurrentEvent{};
}

TEST_F(TimelineTableTest, MalformedChunks) {
  const std::function<void(CDataWriter&)> cases[] = {
      [](CDataWriter& w) {
        const uint32_t base = w.Position();
        w.U32(1), w.U32(base + 8), w.U32(0), w.U32(0x10000000u);  // too many moments
      },
      [](CDataWriter& w) {
        const uint32_t base = w.Position();
        w.U32(1), w.U32(base + 8), w.U32(0), w.U32(1), w.U32(0), w.U32(0xFFFFFFF0u);  // event outside
      },
      [](CDataWriter& w) {
        const uint32_t base = w.Position();
        w.U32(1), w.U32(base + 8), w.U32(0), w.U32(0xFFFFFFFFu);  // -1 moments
      },
  };
  for (const auto& body : cases) {
    LoadGame_ClearError();
    RunnerLogCapture log;
    EXPECT_FALSE(Load(body));
    EXPECT_NE(std::string(LoadGame_LastError()).find("[TMLN]"), std::string::npos) << LoadGame_LastError();
    TimeLine_Init();
  }
}

}  // namespace
