/*
 * Checks the world transform and its stack, the switch between 2D and 3D mode, the projection
 * set-ups and the separate script matrix stack. The tests call the functions and read the outcome
 * back from the matrix slots, the render states, the cull rectangle and the recorded draws. Mode,
 * matrices and stacks are shared state outside the fixture, so a test that turns 3D mode on turns
 * it off again, and the script stack is cleared at both ends of its test. Points are row vectors:
 * the matrix applied first stands on the left.
 */
#include "Files/Graphics_API/Mode3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Files/Code/Array.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Runner/Error.h"
#include "Support/RecordingGraphics.h"
#include "Support/ValueBuilders.h"

namespace {

// Returns a copy, so a matrix taken earlier can be compared with the slot after later changes. A
// failed read marks the test as failed but does not stop it.
Matrix44 Slot(int32_t slot) {
  Matrix44 m;
  EXPECT_TRUE(GR_D3D_GetMatrix(slot, m));
  return m;
}

void ExpectNear(const Matrix44& actual, const Matrix44& expected, const std::string& what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5) << what << " element " << i;
}

Matrix44 Translation(float x, float y, float z) {
  Matrix44 m;
  Matrix_Translation(m, x, y, z);
  return m;
}

// A script matrix value (an array of 16 reals) that frees itself.
struct ScriptMatrix {
  // The value is made a valid undefined one before Matrix_ToScriptValue writes to it; otherwise
  // the kind and pointer would be stack garbage.
  explicit ScriptMatrix(const Matrix44& m) {
    std::memset(static_cast<void*>(&value), 0, sizeof value);
    value.kind = VALUE_UNDEFINED;
    Matrix_ToScriptValue(m, value);
  }
  ~ScriptMatrix() { ScriptValue_FreeToUndefined(&value); }
  ScriptValue value;
};

class Mode3DTest : public ::testing::Test {
 protected:
  // Tests search the last error text, so it is emptied first to keep an earlier test's message
  // from matching.
  void SetUp() override {
    ASSERT_NE(m_graphics.Device(), nullptr);
    Error_Reset();
  }
  void TearDown() override { Error_Reset(); }
  CRecordingGraphics m_graphics;
};

// Pushes translations 0 to 50, each x naming its push, so that a restored matrix tells which entry
// it came from.
TEST_F(Mode3DTest, TransformStackHolds51AndPopsInReverse) {
  for (int i = 0; i < 51; ++i) {
    GR_3D_Transform_SetTranslation(float(i), 0, 0);
    EXPECT_TRUE(GR_3D_TransformStack_Push()) << "push " << i + 1;
  }
  // 99 is in the world slot when the push is refused. The pop must then give 50, which shows that
  // the refused matrix did not replace the top entry.
  GR_3D_Transform_SetTranslation(99, 0, 0);
  EXPECT_FALSE(GR_3D_TransformStack_Push()) << "the 52nd push";
  EXPECT_EQ(GR_3D_TransformStack_Size(), 51);
  ASSERT_TRUE(GR_3D_TransformStack_Pop());
  ExpectNear(Slot(MatrixSlot_World), Translation(50, 0, 0), "first pop gives the 51st");

  // Top restores without dropping; the pop after it restores the same one again.
  GR_3D_Transform_SetIdentity();
  ASSERT_TRUE(GR_3D_TransformStack_Top());
  ExpectNear(Slot(MatrixSlot_World), Translation(49, 0, 0), "top");
  // The world is set to the identity again so that the pop has something to restore; without it
  // the matrix left by the top call would pass the check.
  GR_3D_Transform_SetIdentity();
  ASSERT_TRUE(GR_3D_TransformStack_Pop());
  ExpectNear(Slot(MatrixSlot_World), Translation(49, 0, 0), "pop after top");
  EXPECT_EQ(GR_3D_TransformStack_Size(), 49);
  // Discard drops the entry for 48 without loading it, so the world keeps 49.
  ASSERT_TRUE(GR_3D_TransformStack_Discard());
  ExpectNear(Slot(MatrixSlot_World), Translation(49, 0, 0), "discard leaves the world");

  GR_3D_TransformStack_Clear();
  EXPECT_TRUE(GR_3D_TransformStack_Empty());
  EXPECT_FALSE(GR_3D_TransformStack_Pop());
  EXPECT_FALSE(GR_3D_TransformStack_Top());
  EXPECT_FALSE(GR_3D_TransformStack_Discard());
}

TEST_F(Mode3DTest, WorldTransformsComposeInOrder) {
  GR_3D_Transform_SetRotationAxis(1, 0, 0, 30);
  const Matrix44 axis = Slot(MatrixSlot_World);
  GR_3D_Transform_SetRotationX(30);
  ExpectNear(axis, Slot(MatrixSlot_World), "axis (1, 0, 0) turns as rotation x");

  // An added transform applies after the present one: the origin moves to (10, 0, 0) and then
  // turns by 90 degrees to (0, -10, 0). In the reverse order it would end at (10, 0, 0).
  GR_3D_Transform_SetTranslation(10, 0, 0);
  GR_3D_Transform_AddRotationZ(90);
  const Float3 origin = GR_3D_TransformVertex(0, 0, 0);
  EXPECT_NEAR(origin.x, 0, 1e-5);
  EXPECT_NEAR(origin.y, -10, 1e-5);
  EXPECT_NEAR(origin.z, 0, 1e-5);

  // Every world change marks the cull rectangle; with the identity it equals the visible one.
  UpdateCullRect();
  GR_3D_Transform_SetIdentity();
  EXPECT_TRUE(CullRect.dirty);
  UpdateCullRect();
  EXPECT_EQ(CullRect.left, VisibleRect.left);
  EXPECT_EQ(CullRect.top, VisibleRect.top);
  EXPECT_EQ(CullRect.right, VisibleRect.right);
  EXPECT_EQ(CullRect.bottom, VisibleRect.bottom);
  // A world translation by (5, 7) moves the cull rectangle back by it.
  GR_3D_Transform_SetTranslation(5, 7, 0);
  UpdateCullRect();
  EXPECT_EQ(CullRect.left, VisibleRect.left - 5);
  EXPECT_EQ(CullRect.top, VisibleRect.top - 7);
  GR_3D_Transform_SetIdentity();
}

TEST_F(Mode3DTest, ModeSwitchFlushesOnceAndSetsTheDepthTest) {
  // Three vertices are left waiting in the batch, so a flush shows up as a recorded draw.
  GR_AllocVerts(4, nullptr, kLayoutColour, 3);
  GR_3D_SetMode(true);
  EXPECT_EQ(m_graphics.Device()->Draws().size(), 1u) << "entering 3D mode flushes";
  GR_AllocVerts(4, nullptr, kLayoutColour, 3);
  GR_3D_SetMode(true);
  EXPECT_EQ(m_graphics.Device()->Draws().size(), 1u) << "the same mode again changes nothing";
  EXPECT_TRUE(GR_GetPerspective());
  EXPECT_EQ(GPUState::GetRenderState(GPURS_ZEnable), 1);
  // With hidden on, the 0 expected for the depth test can only come from leaving 3D mode, not from
  // the hidden setting.
  GR_SetHidden(true);
  GR_3D_SetMode(false);
  EXPECT_EQ(GPUState::GetRenderState(GPURS_ZEnable), 0) << "leaving 3D mode turns the depth test off";
  EXPECT_FALSE(GR_GetPerspective());
  GraphicsFlush();
}

TEST_F(Mode3DTest, DepthIsLimitedIn3DModeAndZeroIn2D) {
  GR_3D_SetDepth(20000);
  EXPECT_EQ(GR_3D_GetDepth(), 0.0f) << "2D mode outside version-2 games";
  GR_3D_SetMode(true);
  // The same 20000 that gave 0 in 2D mode is now cut to 16000. The limit holds on both sides, and
  // 12.5 passes unchanged.
  GR_3D_SetDepth(20000);
  EXPECT_EQ(GR_3D_GetDepth(), 16000.0f);
  GR_3D_SetDepth(-20000);
  EXPECT_EQ(GR_3D_GetDepth(), -16000.0f);
  GR_3D_SetDepth(12.5f);
  EXPECT_EQ(GR_3D_GetDepth(), 12.5f);
  GR_3D_SetMode(false);
}

// The orthographic set-up puts (x, y) at the top-left corner of the view and (x + w, y + h) at
// the bottom-right (clip space: x -1 .. 1 left to right, y 1 .. -1 top to bottom).
TEST_F(Mode3DTest, OrthographicSetUpMapsTheRectangleToTheView) {
  GR_3D_SetProjectionOrtho(100, 50, 320, 240, 0);
  EXPECT_TRUE(GR_3D_CullingSuspended());
  EXPECT_TRUE(GR_3D_ProjectionIsOrthographic());
  Matrix44 viewProjection;
  Matrix_Multiply(viewProjection, Slot(MatrixSlot_View), Slot(MatrixSlot_Projection));
  struct Corner {
    float x, y, clipX, clipY;
  };
  // The rectangle runs from (100, 50) to (100 + 320, 50 + 240) = (420, 290), and its middle (260,
  // 170) lands at the clip origin.
  const Corner corners[] = {{100, 50, -1, 1}, {420, 290, 1, -1}, {260, 170, 0, 0}};
  for (const Corner& c : corners) {
    const Float3 clip = Matrix_TransformPoint(viewProjection, Float3{c.x, c.y, 0});
    // The projection carries the half-texel shift of one pixel of the 640 x 480 viewport.
    EXPECT_NEAR(clip.x, c.clipX - 1.0f / 640, 1e-4) << c.x;
    // Clip space is 2 wide over 640 pixels, so 1 / 640 is half a pixel, and likewise 1 / 480 in
    // height. Both exceed the tolerance of 1e-4, so a lost shift fails.
    EXPECT_NEAR(clip.y, c.clipY + 1.0f / 480, 1e-4) << c.y;
  }
  GR_3D_SetProjectionPerspective(100, 50, 320, 240, 0);
  EXPECT_FALSE(GR_3D_CullingSuspended());
  EXPECT_FALSE(GR_3D_ProjectionIsOrthographic());
}

// In 3D mode with perspective views on, the 2D view looks at the rectangle from its width away
// through a view 1 wide and height / width high at distance 1: the rectangle fills the view.
TEST_F(Mode3DTest, View2DIn3DModeIsAPerspectiveFromTheViewWidth) {
  GR_3D_SetMode(true);
  GR_D3D_SetView2D(0, 0, 200, 100, 0);
  EXPECT_FALSE(GR_3D_ProjectionIsOrthographic());
  const Float3 centre = Matrix_TransformPoint(Slot(MatrixSlot_View), Float3{100, 50, 0});
  EXPECT_NEAR(centre.x, 0, 1e-4);
  EXPECT_NEAR(centre.y, 0, 1e-4);
  EXPECT_NEAR(centre.z, 200, 1e-4);
  const Matrix44 projection = Slot(MatrixSlot_Projection);
  // With width 1 at distance 1 the x scale is 2 / 1; with height 100 / 200 the y scale is 2 / 0.5
  // = 4. At the right edge, 100 from the centre and 200 away, x gives 100 * 2 / 200 = 1, the edge
  // of the view.
  EXPECT_FLOAT_EQ(projection.At(0, 0), 2.0f);
  EXPECT_FLOAT_EQ(projection.At(1, 1), 4.0f);
  // This element copies the view depth into w, which is what makes the division shrink distant
  // points.
  EXPECT_FLOAT_EQ(projection.At(2, 3), 1.0f);
  GR_3D_SetMode(false);
  GR_D3D_SetView2D(0, 0, 640, 480, 0);
  EXPECT_TRUE(GR_3D_ProjectionIsOrthographic());
  EXPECT_FLOAT_EQ(Slot(MatrixSlot_Projection).At(1, 1), -2.0f / 480) << "2D: room y grows downwards";
}

TEST_F(Mode3DTest, ScriptMatrixStack) {
  MatrixStack_Clear();
  MatrixStack_Pop();
  EXPECT_TRUE(MatrixStack_IsEmpty()) << "a pop of the empty stack leaves the identity at depth 0";
  Matrix44 identity;
  Matrix_Identity(identity);
  ExpectNear(MatrixStack_TopMatrix(), identity, "bottom");

  // Each push with an argument multiplies it with the current top, so two moves by (1, 2, 3) add
  // up to (2, 4, 6).
  const ScriptMatrix move(Translation(1, 2, 3));
  MatrixStack_Push(1, &move.value);
  MatrixStack_Push(1, &move.value);
  EXPECT_EQ(MatrixStack_Depth(), 2);
  ExpectNear(MatrixStack_TopMatrix(), Translation(2, 4, 6), "top x argument");
  ScriptValue top;
  std::memset(static_cast<void*>(&top), 0, sizeof top);
  top.kind = VALUE_UNDEFINED;
  MatrixStack_Top(top);
  Matrix44 read;
  ASSERT_TRUE(Matrix_FromScriptValue(top, read));
  ExpectNear(read, Translation(2, 4, 6), "top as a script array");
  ScriptValue_FreeToUndefined(&top);

  ScriptValue number = value_test::Real(5);
  MatrixStack_Push(1, &number);
  EXPECT_NE(std::string(Error_LastText()).find("matrix_stack_push() - argument must be matrix"), std::string::npos);
  // A wrong argument is an ordinary error; only the overflow at the end is expected to be fatal.
  // Error_Reset between the cases keeps one message from satisfying the next search.
  EXPECT_EQ(std::string(Error_LastText()).find("FATAL"), std::string::npos);
  EXPECT_EQ(MatrixStack_Depth(), 2) << "a refused push leaves the depth";
  Error_Reset();
  MatrixStack_Set(0, nullptr);
  EXPECT_NE(std::string(Error_LastText()).find("matrix_stack_set() - expects matrix"), std::string::npos);
  Error_Reset();
  ScriptValue shortArray;
  std::memset(static_cast<void*>(&shortArray), 0, sizeof shortArray);
  shortArray.kind = VALUE_ARRAY;
  shortArray.arr = Array_Create(&shortArray);
  // Setting index 2 on the new array makes it three long. It passes the check for an array and
  // fails the one for a matrix, so another message is expected than for the number.
  Array_SetElement(&shortArray, &number, 2);  // three cells: not a matrix
  MatrixStack_Push(1, &shortArray);
  EXPECT_NE(std::string(Error_LastText()).find("matrix_stack_multiply() - matrix not valid"), std::string::npos);
  EXPECT_EQ(MatrixStack_Depth(), 2);
  Error_Reset();
  MatrixStack_Set(1, &shortArray);
  EXPECT_NE(std::string(Error_LastText()).find("matrix_stack_set() - Illegal matrix"), std::string::npos);
  Error_Reset();
  ScriptValue_FreeToUndefined(&shortArray);

  while (MatrixStack_Depth() < 50) MatrixStack_Push(0, nullptr);
  // The depth is 50 here, the most this stack holds, one fewer than the transform stack. The
  // filling loop ends only if every push below 50 raises the depth.
  MatrixStack_Push(0, nullptr);
  EXPECT_NE(std::string(Error_LastText()).find("matrix_stack_push() - stack is full"), std::string::npos);
  EXPECT_NE(std::string(Error_LastText()).find("FATAL"), std::string::npos) << Error_LastText();
  EXPECT_EQ(MatrixStack_Depth(), 50);
  MatrixStack_Clear();
}

}  // namespace
