// Paths at run time: point edits and their index limits, kind and precision limits, the transforms
// about the centre, positions along the curve, drawing as a line strip, and a record's precision
// limited like a script's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Graphics/Primitives.h"
#include "Files/Path/Path.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/LoadGame.h"
#include "Support/GameDataTestSupport.h"
#include "Support/RecordingGraphics.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

// The points as "x,y,speed" texts, so a failure shows the whole path.
std::vector<std::string> Points(const CPath& path) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < path.GetCount(); ++i) {
    const PathPoint p = path.GetPoint(i);
    char text[64];
    std::snprintf(text, sizeof text, "%g,%g,%g", p.x, p.y, p.speed);
    out.emplace_back(text);
  }
  return out;
}

void Build(CPath& path, std::initializer_list<PathPoint> points, bool closed = false) {
  path.Clear();
  path.SetClosed(closed);
  for (const PathPoint& p : points) path.AddPoint(p.x, p.y, p.speed);
}

TEST(PathEditTest, InsertChangeAndDeleteKeepToTheirIndexRanges) {
  CPath path;
  EXPECT_EQ(path.AddPoint(0, 0, 100), 0);
  EXPECT_EQ(path.AddPoint(10, 0, 100), 1);
  path.InsertPoint(2, 20, 0, 50);   // at the count: appends
  path.InsertPoint(4, 99, 99, 99);  // past it: nothing
  path.InsertPoint(-1, 99, 99, 99);
  path.InsertPoint(0, -10, 0, 100);
  EXPECT_EQ(Points(path), (std::vector<std::string>{"-10,0,100", "0,0,100", "10,0,100", "20,0,50"}));
  path.ChangePoint(1, 0, 5, 100);
  path.ChangePoint(4, 1, 1, 1);
  path.DeletePoint(2);
  path.DeletePoint(3);
  path.DeletePoint(-1);
  EXPECT_EQ(Points(path), (std::vector<std::string>{"-10,0,100", "0,5,100", "20,0,50"}));
  // Many inserts grow the array; the curve follows every edit (closed by default).
  for (int i = 0; i < 40; ++i) path.AddPoint(20, static_cast<float>(i + 1), 100);
  EXPECT_EQ(path.GetCount(), 43);
  EXPECT_EQ(path.GetInternalCount(), 44);
  path.SetClosed(false);
  EXPECT_EQ(path.GetInternalCount(), 43);
  EXPECT_EQ(path.GetPoint(43).speed, 0.0f);  // outside: zeros
}

TEST(PathEditTest, KindAndPrecisionAreLimited) {
  CPath path;
  Build(path, {{0, 0, 100}, {50, 50, 100}, {100, 0, 100}});
  struct Case {
    int32_t kind;
    int32_t expected;
  } const kinds[] = {{1, PATH_SMOOTH}, {2, PATH_STRAIGHT}, {-1, PATH_STRAIGHT}, {0, PATH_STRAIGHT}};
  for (const Case& c : kinds) {
    path.SetKind(c.kind);
    EXPECT_EQ(path.GetKind(), c.expected) << c.kind;
  }
  struct Precision {
    int32_t set;
    int32_t expected;
  } const precisions[] = {{12, 8}, {-3, 0}, {5, 5}};
  for (const Precision& c : precisions) {
    path.SetPrecision(c.set);
    EXPECT_EQ(path.GetPrecision(), c.expected) << c.set;
  }
  // Straight: the three points; smooth at precision 0: the ends only.
  EXPECT_EQ(path.GetInternalCount(), 3);
  path.SetKind(PATH_SMOOTH);
  path.SetPrecision(0);
  EXPECT_EQ(path.GetInternalCount(), 2);
}

TEST(PathEditTest, TransformsWorkAboutTheCentreOfThePoints) {
  CPath path;
  struct Case {
    const char* name;
    void (*apply)(CPath&);
    std::vector<std::string> expected;
  } const cases[] = {
      {"rotate 90", [](CPath& p) { p.Rotate(90); }, {"5,5,100", "5,-5,50"}},
      {"rotate 90 back and forth",
       [](CPath& p) {
         p.Rotate(90);
         p.Rotate(-90);
       },
       {"0,0,100", "10,0,50"}},
      {"mirror", [](CPath& p) { p.Mirror(); }, {"10,0,100", "0,0,50"}},
      {"flip",
       [](CPath& p) {
         p.AddPoint(10, 20, 100);
         p.Flip();
       },
       {"0,20,100", "10,20,50", "10,0,100"}},
      {"rescale", [](CPath& p) { p.Rescale(2, 3); }, {"-5,0,100", "15,0,50"}},
      {"shift", [](CPath& p) { p.Shift(1, -2); }, {"1,-2,100", "11,-2,50"}},
      {"reverse", [](CPath& p) { p.Reverse(); }, {"10,0,50", "0,0,100"}},
      {"reverse three",
       [](CPath& p) {
         p.AddPoint(20, 0, 7);
         p.Reverse();
       },
       {"20,0,7", "10,0,50", "0,0,100"}},
      {"append itself", [](CPath& p) { p.Append(&p); }, {"0,0,100", "10,0,50", "0,0,100", "10,0,50"}},
      {"append nothing",
       [](CPath& p) {
         p.Append(nullptr);
         CPath empty;
         p.Append(&empty);
       },
       {"0,0,100", "10,0,50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(path, {{0, 0, 100}, {10, 0, 50}});
    c.apply(path);
    std::vector<std::string> rounded;
    for (int32_t i = 0; i < path.GetCount(); ++i) {
      const PathPoint p = path.GetPoint(i);
      char text[64];
      // Rotations leave tiny remainders; whole numbers are what matters.
      std::snprintf(text, sizeof text, "%g,%g,%g", std::nearbyint(p.x * 1000) / 1000 + 0.0,
                    std::nearbyint(p.y * 1000) / 1000 + 0.0, p.speed);
      rounded.emplace_back(text);
    }
    EXPECT_EQ(rounded, c.expected);
  }
  // The appended path's curve is recomputed.
  Build(path, {{0, 0, 100}, {10, 0, 100}});
  path.Append(&path);
  EXPECT_FLOAT_EQ(path.GetLength(), 30.0f);
}

TEST(PathEditTest, PositionsAlongTheCurve) {
  CPath path;
  EXPECT_EQ(path.GetPosition(0.5f).speed, 100.0f);  // no points: (0, 0, 100)
  EXPECT_EQ(path.GetPosition(0.5f).x, 0.0f);
  Build(path, {{0, 0, 100}, {30, 40, 50}});
  struct Case {
    float t;
    float x, y, speed;
  } const cases[] = {
      {0.5f, 15, 20, 75}, {0.0f, 0, 0, 100},  {-2.0f, 0, 0, 100},
      {1.0f, 30, 40, 50}, {7.0f, 30, 40, 50}, {0.2f, 6, 8, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    const PathPoint p = path.GetPosition(c.t);
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.y, c.y);
    EXPECT_FLOAT_EQ(p.speed, c.speed);
    EXPECT_FLOAT_EQ(path.XPosition(c.t), c.x);
    EXPECT_FLOAT_EQ(path.YPosition(c.t), c.y);
    EXPECT_FLOAT_EQ(path.SpeedPosition(c.t), c.speed);
  }
  // Closed: the second half runs back to the start.
  path.SetClosed(true);
  EXPECT_FLOAT_EQ(path.XPosition(0.75f), 15.0f);
  // A repeated point makes a segment of length 0; positions pass over it.
  Build(path, {{0, 0, 100}, {10, 0, 100}, {10, 0, 100}, {20, 0, 100}});
  EXPECT_FLOAT_EQ(path.XPosition(0.5f), 10.0f);
  EXPECT_FLOAT_EQ(path.XPosition(0.75f), 15.0f);
  // One point: that point everywhere.
  Build(path, {{7, 8, 30}});
  EXPECT_FLOAT_EQ(path.XPosition(0.5f), 7.0f);
  EXPECT_FLOAT_EQ(path.SpeedPosition(1.0f), 30.0f);
}

TEST(PathEditTest, DrawingIsOneVertexPerFourPixelsAndNothingBelowTwo) {
  CRecordingGraphics graphics;
  ASSERT_NE(graphics.Device(), nullptr);
  CPath path;
  struct Case {
    float length;
    int32_t vertices;  // -1: nothing drawn
  } const cases[] = {{40, 11}, {1.9f, -1}, {2, 2}, {10, 4}, {100000, kPrimitiveQueueVertices}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Build(path, {{0, 0, 100}, {c.length, 0, 100}});
    GR_Draw_PrimitiveBegin(3, -1);
    GR_Draw_Vertex(0, 0);  // a marker: still alone when nothing was drawn
    path.Draw(100, 100, false);
    EXPECT_EQ(GR_Draw_PrimitiveCount(), c.vertices < 0 ? 1 : c.vertices);
  }
}

TEST(PathEditTest, DrawingANonExistingPathReports) {
  g_RunOptions.headless = true;
  Error_Reset();
  Path_FreeAll();
  Path_Draw(3, 0, 0, true);
  EXPECT_NE(std::string(Error_LastText()).find("Trying to drawn non-existing path."), std::string::npos);
  Error_Reset();
}

TEST(PathEditTest, ARecordsPrecisionIsLimitedLikeAScripts) {
  DataWriter::PathRecord record;
  record.name = "deep";
  record.kind = 1;
  record.closed = false;
  record.precision = 1000;
  record.points = {{0, 0, 100}, {1e30f, 0, 100}, {0, 1e30f, 100}};
  DataWriter::CDataWriter w;
  w.Chunk("PATH", [&](DataWriter::CDataWriter& c) { DataWriter::WritePATH(c, {record}); });
  std::vector<uint8_t> data = w.Finish();
  LoadGame_ClearError();
  ASSERT_TRUE(Path_Load(ChunkOf(data, "PATH")));
  const CPath* const path = Path_Data(0);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->GetPrecision(), kPathMaxPrecision);
  // The ends and at most 2^8 - 1 points for the one control point.
  EXPECT_LE(path->GetInternalCount(), 2 + (1 << kPathMaxPrecision) - 1);
  Path_FreeAll();
}

}  // namespace
