// One table of the geometry the renderer computes: matrix builders, the 2D view's visible
// rectangle, the vertex spans of rectangles, circle precision and vertex counts, and colour
// mixing and hue. Drawing rows run on the recording device and read back the vertices the draw
// call received.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Support/RecordingGraphics.h"

namespace {

using Numbers = std::vector<double>;

// One row of the table. Whatever is tested is flattened to a list of numbers, so matrices,
// rectangles, vertices and colours share one comparison. The function is stored here and called in
// the loop at the end of the test, while the expected numbers are ready as soon as the table is
// built.
struct Case {
  const char* name;
  std::function<Numbers()> actual;
  Numbers expected;
  // Rows that turn by 90 degrees need a small tolerance, since the sine and cosine of a float
  // angle miss 0 and 1 by a tiny amount. Whole numbers and vertex counts are compared exactly.
  double tolerance;  // 0: exact
};

std::string Show(const Numbers& numbers) {
  std::ostringstream out;
  out << "{";
  for (size_t i = 0; i < numbers.size(); ++i) out << (i ? ", " : "") << numbers[i];
  out << "}";
  return out.str();
}

// The sixteen elements come out row by row, so a translation stands at indices 12 to 14. Widening
// float to double loses nothing, which keeps exact comparison possible.
Numbers Elements(const Matrix44& m) { return Numbers(m.m, m.m + 16); }

Numbers Transform(const Matrix44& m, Float3 p) {
  const Float3 q = Matrix_TransformPoint(m, p);
  return {q.x, q.y, q.z};
}

Matrix44 Product(const Matrix44& a, const Matrix44& b) {
  Matrix44 out;
  // With row vectors the left factor acts first: Product(a, b) applies a and then b.
  Matrix_Multiply(out, a, b);
  return out;
}

Matrix44 RotationZ(float degrees) {
  Matrix44 m;
  Matrix_RotationZ(m, degrees);
  return m;
}
Matrix44 Translation(float x, float y, float z) {
  Matrix44 m;
  Matrix_Translation(m, x, y, z);
  return m;
}

const Numbers kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Kind, then x and y of every vertex, for each draw call of whatever `draw` emits.
Numbers Emitted(CRecordingDevice& device, const std::function<void()>& draw) {
  // Flushing before the record is cleared keeps vertices left waiting by an earlier row out of
  // this one. The second flush sends what draw() batched; without it the record would lack those
  // vertices.
  GraphicsFlush();
  device.ClearRecord();
  draw();
  GraphicsFlush();
  Numbers out;
  for (const RecordedDraw& d : device.Draws()) {
    // The kind goes in front of its vertices, so a row also notices when the shape is split into a
    // different number of draw calls.
    out.push_back(static_cast<double>(d.kind));
    // The step is the stride of the draw, as vertex formats differ in size. The 8 bytes are the
    // two floats x and y at the start of a vertex, and the test keeps the copy from running past
    // the end.
    for (size_t at = 0; at + 8 <= d.vertexBytes.size(); at += d.stride) {
      float xy[2];
      std::memcpy(xy, d.vertexBytes.data() + at, sizeof xy);
      out.push_back(xy[0]);
      out.push_back(xy[1]);
    }
  }
  return out;
}

// Vertices each draw call read.
Numbers VertexCounts(CRecordingDevice& device, const std::function<void()>& draw) {
  // The same flush, clear, draw, flush order as in Emitted, for the same reason.
  GraphicsFlush();
  device.ClearRecord();
  draw();
  GraphicsFlush();
  Numbers out;
  for (const RecordedDraw& d : device.Draws()) out.push_back(d.vertexCount);
  return out;
}

Numbers Visible(float x, float y, float w, float h, float angle) {
  // The call leaves its result in the global VisibleRect, which is read back before another row
  // can change it. An unturned 100 x 50 view at (10, 20) gives 9, 19, 110, 70: left and top lie
  // one unit outside the view, right and bottom on its edge.
  GR_D3D_SetVisibleRect(x, y, w, h, angle);
  return {double(VisibleRect.left), double(VisibleRect.top), double(VisibleRect.right), double(VisibleRect.bottom)};
}

TEST(DrawingTable, GeometryAndColour) {
  CRecordingGraphics graphics;
  // The device is dereferenced on the next line, so a failed start has to end the test here.
  ASSERT_NE(graphics.Device(), nullptr);
  CRecordingDevice& device = *graphics.Device();
  GR_Draw_Init();

  // The rows run in order and share the drawing state. A row that changes the circle precision
  // therefore leaves it at 24, and a row that depends on it sets it first.
  const Case cases[] = {
      // Matrix builders (row vectors: a point times the matrix).
      {"RotationZ(90) takes (1,0,0) to (0,-1,0)",
       [] {
         // The point (1, 0, 0) picks out the first row of the matrix, which is (0, -1, 0): a
         // positive angle takes x towards negative y.
         return Transform(RotationZ(90), {1, 0, 0});
       },
       {0, -1, 0},
       1e-6},
      {"RotationX(90) takes (0,1,0) to (0,0,-1)",
       [] {
         Matrix44 m;
         Matrix_RotationX(m, 90);
         return Transform(m, {0, 1, 0});
       },
       {0, 0, -1},
       1e-6},
      {"RotationY(90) takes (0,0,1) to (-1,0,0)",
       [] {
         Matrix44 m;
         Matrix_RotationY(m, 90);
         return Transform(m, {0, 0, 1});
       },
       {-1, 0, 0},
       1e-6},
      {"RotationZ(90) elements",
       [] { return Elements(RotationZ(90)); },
       {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       1e-6},
      {"RotationAxis((0,0,2), -90) equals RotationZ(90)",
       [] {
         Matrix44 m;
         // The axis has length 2, so it must be brought to unit length or the elements would come
         // out too large. The sign is reversed against RotationZ: -90 about z here equals +90
         // there.
         Float3 axis{0, 0, 2};
         Matrix_RotationAxis(m, axis, -90);
         return Elements(m);
       },
       {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       1e-6},
      {"LookAt (0,0,-1) to (0,0,0) up y is the translation (0,0,1)",
       [] {
         Matrix44 m;
         // The eye stands one unit behind the origin and looks along z, so the axes keep their
         // directions and the origin ends up at depth 1.
         Matrix_LookAt(m, {0, 0, -1}, {0, 0, 0}, {0, 1, 0});
         return Elements(m);
       },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1},
       0},
      {"translate (10,0,0) then turn z 90: (1,0,0) moves then turns",
       [] {
         // The point goes to (11, 0, 0) first and is then turned to (0, -11, 0). The next row
         // swaps the factors and ends at (10, -1, 0), which pins down the order of multiplication.
         return Transform(Product(Translation(10, 0, 0), RotationZ(90)), {1, 0, 0});
       },
       {0, -11, 0},
       1e-5},
      {"turn z 90 then translate (10,0,0): turns in place then moves",
       [] {
         return Transform(Product(RotationZ(90), Translation(10, 0, 0)), {1, 0, 0});
       },
       {10, -1, 0},
       1e-5},
      {"inverse of translation (3,-4,5)",
       [] {
         Matrix44 m = Translation(3, -4, 5);
         // The matrix is inverted in place, and the return value says whether that worked. The
         // check sits inside the row because the table compares numbers alone.
         EXPECT_TRUE(Matrix_Inverse(m));
         return Elements(m);
       },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, 4, -5, 1},
       0},
      {"Build with zero angles and unit scales is the translation",
       [] {
         Matrix44 m;
         // Angles of 0 have an exact sine and cosine, so this row needs no tolerance. The position
         // lands in the last row of the matrix.
         Matrix_Build(m, 7, 8, 9, 0, 0, 0, 1, 1, 1);
         return Elements(m);
       },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1},
       0},
      {"Ortho(0, h), Perspective(w, h, 5, 5), PerspectiveFov(0, ..) give the identity",
       [] {
         Matrix44 a, b, c;
         // A width of 0, equal near and far planes and a field of view of 0 would each lead to a
         // division by zero. The builders answer with the identity instead.
         Matrix_Ortho(a, 0, 10, 1, 2);
         Matrix_Perspective(b, 10, 10, 5, 5);
         Matrix_PerspectiveFov(c, 0, 1, 1, 2);
         Numbers out = Elements(a);
         for (double v : Elements(b)) out.push_back(v);
         for (double v : Elements(c)) out.push_back(v);
         return out;
       },
       [] {
         Numbers three;
         // This lambda is called on the spot, so the row expects 48 numbers: three identities, one
         // for each builder.
         for (int i = 0; i < 3; ++i) three.insert(three.end(), kIdentity.begin(), kIdentity.end());
         return three;
       }(),
       0},

      // The 2D view's visible rectangle (left, top, right, bottom).
      {"VisibleRect of a 100x50 view at (10,20)", [] { return Visible(10, 20, 100, 50, 0); }, {9, 19, 110, 70}, 0},
      {"VisibleRect of the same view turned 90 degrees: 50 wide, 100 tall about (60,45)",
       [] { return Visible(10, 20, 100, 50, 90); },
       {34, -5, 85, 95},
       0},
      {"VisibleRect below the turn threshold counts as unturned",
       [] { return Visible(10, 20, 100, 50, 0.0009f); },
       {9, 19, 110, 70},
       0},
      {"VisibleRect edges beyond the int32 range saturate and NaN edges give 0",
       [] { return Visible(-3e9f, std::nanf(""), 6e9f, 10, 0); },
       {double(INT32_MIN), 0, double(INT32_MAX), 0},
       0},

      // Rectangles: kind, then the vertices of each draw call.
      {"filled rectangle (0,0)-(9,9) spans (0,0) to (10,10)",
       [&] { return Emitted(device, [] { GR_Draw_Rectangle(0, 0, 9, 9, false); }); },
       {4, 0, 0, 10, 0, 10, 10, 10, 10, 0, 10, 0, 0},
       0},
      {"filled rectangle with its corners given the other way round",
       [&] { return Emitted(device, [] { GR_Draw_Rectangle(9, 9, 0, 0, false); }); },
       {4, 0, 0, 10, 0, 10, 10, 10, 10, 0, 10, 0, 0},
       0},
      {"rectangle outline (0,0)-(9,9): a strip through (1,1)..(10,10) and its four corners as points",
       [&] { return Emitted(device, [] { GR_Draw_Rectangle(0, 9, 9, 0, true); }); },
       {3, 1, 1, 10, 1, 10, 10, 1, 10, 1, 1, 1, 1, 1, 10, 1, 10, 10, 1, 10},
       0},

      // Circle precision and the vertices of round shapes.
      {"circle precision 3, 100, 30, 24 become 4, 64, 28, 24",
       [] {
         Numbers out;
         for (int n : {3, 100, 30, 24}) {
           // 3 is raised to the lower bound 4, 100 is cut to the upper bound 64, and 30 goes down
           // to 28, a multiple of 4. The loop ends on 24, which leaves the precision where other
           // rows want it.
           GR_Draw_SetCirclePrecision(n);
           out.push_back(GR_Draw_GetCirclePrecision());
         }
         return out;
       },
       {4, 64, 28, 24},
       0},
      {"circle at precision 24: 72 vertices filled, 25 as an outline",
       [&] {
         // Filled, the circle is 24 triangles of three vertices, 72 in all. The outline is a strip
         // of 24 points plus the first one again to close it, hence 25.
         GR_Draw_SetCirclePrecision(24);
         return VertexCounts(device, [] {
           GR_Draw_Circle(50, 50, 10, false);
           GR_Draw_Circle(50, 50, 10, true);
         });
       },
       {72, 25},
       0},
      {"circle outline at precision 4: the ring through the four extremes, closed",
       [&] {
         GR_Draw_SetCirclePrecision(4);
         // The extremes lie 10 away from (20, 30), one unit beyond the given centre (19, 29) on
         // both axes. The strip runs (30, 30), (20, 40), (10, 30), (20, 20) and back to the start.
         Numbers out = Emitted(device, [] { GR_Draw_Circle(19, 29, 10, true); });
         // Puts the precision back for the rows that follow.
         GR_Draw_SetCirclePrecision(24);
         return out;
       },
       {3, 30, 30, 20, 40, 10, 30, 20, 20, 30, 30},
       1e-5},
      {"rounded rectangle at precision 24: 30 vertices",
       [&] {
         GR_Draw_SetCirclePrecision(24);
         // The radii of 500 are far larger than the 40 x 30 rectangle, and the shape still comes
         // out as one draw call of 30 vertices.
         return VertexCounts(device, [] { GR_Draw_RoundRect(0, 0, 40, 30, 500, 500, false); });
       },
       {30},
       0},

      // Colours.
      {"merge_colour black and white at 0.5; red and green at 0.5",
       [] {
         // Halfway between 0 and 255 is 127.5, which becomes 128. Black and white give 0x808080,
         // and red with green gives 0x008080, since red sits in the lowest byte of a colour.
         return Numbers{double(Colour_Merge(0, 16777215, 0.5f)), double(Colour_Merge(255, 65280, 0.5f))};
       },
       {8421504, 32896},
       0},
      {"colour_get_hue of red, green, blue",
       [] {
         // Hue runs on a scale of 255 and not of 360, so green at a third of the circle is 85 and
         // blue at two thirds is 170.
         return Numbers{double(Colour_ToHSV(255).hue), double(Colour_ToHSV(65280).hue),
                        double(Colour_ToHSV(16711680).hue)};
       },
       {0, 85, 170},
       0},
  };

  for (const Case& c : cases) {
    const Numbers actual = c.actual();
    // The sizes are compared first, so the loop cannot index past the end of the expected numbers.
    // It stops at the first difference, and a NaN fails the row because no comparison with it
    // holds.
    bool same = actual.size() == c.expected.size();
    for (size_t i = 0; same && i < actual.size(); ++i)
      same = c.tolerance == 0 ? actual[i] == c.expected[i] : std::abs(actual[i] - c.expected[i]) <= c.tolerance;
    // A failed row is reported and the loop goes on, so one run shows each row that is wrong. The
    // two lists are turned into text just for a failure.
    EXPECT_TRUE(same) << c.name << "\n  expected " << Show(c.expected) << "\n  actual   " << Show(actual);
  }
}

}  // namespace
