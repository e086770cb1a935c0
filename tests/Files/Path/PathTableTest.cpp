// Paths: "PATH" records through the writer and the reader and one record written out by hand, the
// curve recomputed from the points (straight and smooth, length and time), and the path table's
// slots, adds, deletes, duplicates and assignments.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Files/Path/Path.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/LoadGame.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

using DataWriter::CDataWriter;
using DataWriter::PathRecord;

class PathTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Path_FreeAll();
    LoadGame_ClearError();
  }
  void TearDown() override { Path_FreeAll(); }
  bool Load(const std::function<void(CDataWriter&)>& body) {
    CDataWriter w;
    w.Chunk("PATH", body);
    m_data = w.Finish();
    return Path_Load(ChunkOf(m_data, "PATH"));
  }
  bool Load(const std::vector<PathRecord>& paths) {
    return Load([&](CDataWriter& w) { DataWriter::WritePATH(w, paths); });
  }
  std::vector<uint8_t> m_data;
};

PathRecord Path(const char* name, int kind, bool closed, int precision,
                std::vector<DataWriter::PathPointRecord> points) {
  PathRecord p;
  p.name = name;
  p.kind = kind;
  p.closed = closed;
  p.precision = precision;
  p.points = std::move(points);
  return p;
}

TEST_F(PathTableTest, RoundTripAndCurves) {
  PathRecord missing;
  missing.present = false;
  ASSERT_TRUE(Load({
      Path("straight", 0, false, 4, {{0, 0, 100}, {30, 40, 100}}),
      Path("closed", 0, true, 4, {{0, 0, 100}, {30, 40, 100}}),
      missing,
      Path("smooth2", 1, false, 4, {{0, 0, 100}, {10, 0, 50}}),
      Path("smooth3", 1, false, 0, {{0, 0, 100}, {50, 50, 100}, {100, 0, 100}}),
      Path("timed", 0, false, 4, {{0, 0, 100}, {30, 0, 50}}),
  }));
  ASSERT_EQ(Path_Count(), 6);

  const CPath* straight = Path_Data(0);
  ASSERT_NE(straight, nullptr);
  EXPECT_EQ(straight->GetKind(), PATH_STRAIGHT);
  EXPECT_FALSE(straight->GetClosed());
  EXPECT_EQ(straight->GetPrecision(), 4);
  ASSERT_EQ(straight->GetCount(), 2);
  EXPECT_EQ(straight->GetPoint(1).x, 30.0f);
  EXPECT_EQ(straight->GetPoint(1).y, 40.0f);
  EXPECT_EQ(straight->GetPoint(2).x, 0.0f);  // outside: zeros
  EXPECT_EQ(straight->GetInternalCount(), 2);
  EXPECT_FLOAT_EQ(straight->GetLength(), 50.0f);

  const CPath* closed = Path_Data(1);
  EXPECT_EQ(closed->GetInternalCount(), 3);
  EXPECT_FLOAT_EQ(closed->GetLength(), 100.0f);
  EXPECT_FLOAT_EQ(closed->GetInternalPoint(1).length, 50.0f);

  EXPECT_FALSE(Path_Exists(2));
  EXPECT_STREQ(Path_Name(2), "<undefined>");
  EXPECT_EQ(Path_Data(2), nullptr);

  // A smooth open path of two points is the straight segment between them.
  const CPath* smooth2 = Path_Data(3);
  ASSERT_EQ(smooth2->GetInternalCount(), 2);
  EXPECT_FLOAT_EQ(smooth2->GetLength(), 10.0f);

  // Precision 0 on three points: point 0, then point 2.
  const CPath* smooth3 = Path_Data(4);
  ASSERT_EQ(smooth3->GetInternalCount(), 2);
  EXPECT_EQ(smooth3->GetInternalPoint(1).x, 100.0f);

  // Speeds 100 and 50 over 30 pixels: 30 / 0.75.
  EXPECT_FLOAT_EQ(Path_Data(5)->GetTime(), 40.0f);
}

// A smooth closed path is subdivided at every corner and ends where it began.
TEST_F(PathTableTest, SmoothClosedPath) {
  ASSERT_TRUE(Load({Path("square", 1, true, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}})}));
  const CPath* p = Path_Data(0);
  ASSERT_GT(p->GetInternalCount(), 8);
  const PathInternalPoint first = p->GetInternalPoint(0);
  const PathInternalPoint last = p->GetInternalPoint(p->GetInternalCount() - 1);
  EXPECT_EQ(first.x, last.x);
  EXPECT_EQ(first.y, last.y);
  // Corner 1 (100, 0): the curve from (50, 0) to (100, 50) passes through its middle point.
  bool found = false;
  for (int i = 0; i < p->GetInternalCount(); ++i) {
    const PathInternalPoint q = p->GetInternalPoint(i);
    found |= q.x == 87.5f && q.y == 12.5f;
  }
  EXPECT_TRUE(found);
  EXPECT_GT(p->GetLength(), 300.0f);
  EXPECT_LT(p->GetLength(), 400.0f);
}

// One record written out word by word from the layout.
TEST_F(PathTableTest, GoldenRecord) {
  const auto f = [](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
  };
  ASSERT_TRUE(Load([&](CDataWriter& w) {
    const uint32_t base = w.Position();
    w.U32(1);
    w.U32(base + 8);
    const DataWriter::Slot name = w.Reserve();     // +0 name
    for (uint32_t v : {1u, 0u, 3u, 2u}) w.U32(v);  // smooth, open, precision 3, 2 points
    for (uint32_t v : {f(1), f(2), f(100), f(4), f(6), f(25)}) w.U32(v);
    w.U32(6);
    w.PatchHere(name);
    w.Bytes("path_g", 7);
  }));
  const CPath* p = Path_Data(0);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(Path_Name(0), "path_g");
  EXPECT_EQ(p->GetKind(), PATH_SMOOTH);
  EXPECT_FALSE(p->GetClosed());
  EXPECT_EQ(p->GetPrecision(), 3);
  ASSERT_EQ(p->GetCount(), 2);
  EXPECT_EQ(p->GetPoint(1).x, 4.0f);
  EXPECT_EQ(p->GetPoint(1).y, 6.0f);
  EXPECT_EQ(p->GetPoint(1).speed, 25.0f);
  EXPECT_FLOAT_EQ(p->GetLength(), 5.0f);

  // The writer lays the same record out byte for byte (the name aside).
  std::vector<uint8_t> hand = m_data;
  ASSERT_TRUE(Load({Path("path_g", 1, false, 3, {{1, 2, 100}, {4, 6, 25}})}));
  const CGameChunk a = ChunkOf(hand, "PATH");
  const CGameChunk b = ChunkOf(m_data, "PATH");
  EXPECT_EQ(0, std::memcmp(a.Payload() + 12, b.Payload() + 12, 40));
}

TEST_F(PathTableTest, MalformedChunks) {
  PathRecord negative = Path("n", 0, false, 4, {});
  negative.pointCountOverride = 0x7FFFFFFF;
  const std::function<void(CDataWriter&)> cases[] = {
      [&](CDataWriter& w) { DataWriter::WritePATH(w, {negative}); },
      [](CDataWriter& w) {
        w.U32(2);
        w.U32(0);
      },
      [](CDataWriter& w) {
        w.U32(1);
        w.U32(0xFFFFFFF0u);
      },
  };
  for (const auto& body : cases) {
    LoadGame_ClearError();
    RunnerLogCapture log;
    EXPECT_FALSE(Load(body));
    EXPECT_NE(std::string(LoadGame_LastError()).find("[PATH]"), std::string::npos) << LoadGame_LastError();
    Path_FreeAll();
  }
}

TEST_F(PathTableTest, SlotsAddDeleteDuplicateAssign) {
  ASSERT_TRUE(
      Load({Path("a", 0, false, 4, {{0, 0, 100}, {3, 4, 100}}), Path("b", 0, true, 2, {}), Path("a", 0, true, 4, {})}));
  EXPECT_EQ(Path_Find("a"), 0);  // the lower index of two equal names
  EXPECT_EQ(Path_Find("A"), -1);
  EXPECT_EQ(Path_Add(), 3);
  EXPECT_STREQ(Path_Name(3), "__newpath3");
  const CPath* added = Path_Data(3);
  EXPECT_TRUE(added->GetClosed());
  EXPECT_EQ(added->GetPrecision(), 4);
  EXPECT_EQ(added->GetCount(), 0);
  EXPECT_TRUE(Path_Delete(3));
  EXPECT_FALSE(Path_Delete(3));
  EXPECT_EQ(Path_Count(), 4);
  EXPECT_EQ(Path_Add(), 4);

  EXPECT_EQ(Path_Duplicate(2 + 10), -1);
  const int32_t copy = Path_Duplicate(0);
  EXPECT_EQ(copy, 5);
  EXPECT_STREQ(Path_Name(5), "__newpath5");
  EXPECT_FLOAT_EQ(Path_Data(5)->GetLength(), 5.0f);

  // Assign keeps the destination's name; an empty destination gets a path.
  EXPECT_TRUE(Path_Assign(1, 0));
  EXPECT_STREQ(Path_Name(1), "b");
  EXPECT_EQ(Path_Data(1)->GetCount(), 2);
  EXPECT_TRUE(Path_Assign(3, 0));
  EXPECT_TRUE(Path_Exists(3));
  EXPECT_FALSE(Path_Assign(9, 0));
  EXPECT_FALSE(Path_Assign(1, 9));

  g_RunOptions.headless = true;  // no error dialog
  EXPECT_FALSE(Path_Assign(2, 2));
  g_RunOptions.headless = false;
  EXPECT_NE(std::string(Error_LastText()).find("ERROR: Can not assign a path to itself!"), std::string::npos);
  Error_Reset();
}

}  // namespace
