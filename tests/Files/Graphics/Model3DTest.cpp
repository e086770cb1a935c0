// 3D models on the recording device: commands replayed once per texture argument into plain
// lists, drawn from static buffers, recoloured only where they took the draw colour.
#include "Files/Graphics/Model3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Primitive3D.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Support/RecordingGraphics.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/SaveAreaFixture.h"

namespace model3d_test {

// Copies the vertices recorded for one node of a model, so a test can keep them while the model is
// drawn again. A count of 0 or less gives an empty list, and the pointer is then never read.
std::vector<VertexNormalColourUV> Triangles(int32_t model, int32_t node) {
  const int32_t count = Model3D_NodeTriangles(model, node);
  const auto* first = static_cast<const VertexNormalColourUV*>(Model3D_NodeTriangleVertices(model, node));
  return count > 0 ? std::vector<VertexNormalColourUV>(first, first + count) : std::vector<VertexNormalColourUV>{};
}

// Gives a test an empty model and a device that records its draws. Models live in global slots, so
// TearDown destroys them, which happens while m_graphics still exists.
class Model3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_graphics.Device(), nullptr);
    // Vertices without a colour of their own take the draw colour and alpha, which are global, so
    // each test starts from opaque white.
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1);
    m_model = Model3D_Create();
  }
  void TearDown() override { Model3D_DestroyAll(); }
  void Add(int32_t kind, std::vector<float> values) {
    // The first value of a command is its kind. In these tests 0 begins a primitive and 1 ends it,
    // 2 is a plain vertex, 3 a vertex with colour and alpha, 10 a block and 11 a cylinder.
    Model3D_AddCommand(m_model, kind, values.data(), static_cast<int32_t>(values.size()));
  }
  CRecordingDevice& Device() { return *m_graphics.Device(); }
  CRecordingGraphics m_graphics;
  int32_t m_model = -1;
};

TEST_F(Model3DTest, AStripIsRecordedAsATriangleListAndDrawnFromOneBuffer) {
  Add(0, {5});
  // Four strip vertices make two triangles, so the list holds six vertices where the strip had
  // four.
  for (int i = 0; i < 4; ++i) Add(2, {float(i), 0, 0});
  Add(1, {});
  Model3D_Draw(m_model, 10, 0, 0, -1);
  const auto t = Triangles(m_model, 0);
  ASSERT_EQ(t.size(), 6u);
  // The second triangle is 3, 2, 1 and not 1, 2, 3: every other triangle of a strip is reversed,
  // and the order is changed so both face the same way. The x values are also free of the 10 the
  // model was drawn at, so one list serves any position.
  const float xs[6] = {0, 1, 2, 3, 2, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t[size_t(i)].x, xs[i]) << i;
  ASSERT_EQ(Device().Draws().size(), 1u);
  EXPECT_FALSE(Device().Draws()[0].userPointer) << "drawn from the model's static buffer";
  EXPECT_EQ(Device().Draws()[0].kind, PrimitiveKind::TriangleList);
  EXPECT_EQ(Device().Draws()[0].vertexCount, 6u);
}

TEST_F(Model3DTest, ACylinderCommandRecordsItsCapsAndSide) {
  Add(11, {0, 0, 0, 1, 1, 1, 1, 1, 1, 8});
  Model3D_Draw(m_model, 0, 0, 0, -1);
  // With 8 steps around, a cap is 8 triangles or 24 vertices, and the side is 8 quads of 6
  // vertices, which makes 48.
  EXPECT_EQ(Model3D_NodeTriangles(m_model, 0), 24 + 48 + 24);
}

TEST_F(Model3DTest, NodesAreKeptPerTextureAndRecolouredOnlyWhereTheyTookTheDrawColour) {
  // One triangle whose first and third vertices take the draw colour, while the second brings its
  // own opaque green.
  Add(0, {4});
  Add(2, {0, 0, 0});
  Add(3, {1, 0, 0, 0x00FF00, 1});
  Add(2, {2, 0, 0});
  Add(1, {});
  Model3D_Draw(m_model, 0, 0, 0, -1);
  // Drawn at another place, the model still finds its node, because the position is not part of
  // what a node is kept by.
  Model3D_Draw(m_model, 5, 0, 0, -1);
  EXPECT_EQ(Model3D_NodeCount(m_model), 1) << "same texture, same colour: the node is reused";
  // Filling a vertex buffer takes a lock, so an unchanged number of locks shows that the next draw
  // wrote no vertices.
  const size_t locks = Device().Locks().size();
  Model3D_Draw(m_model, 5, 0, 0, -1);
  EXPECT_EQ(Device().Locks().size(), locks) << "its static buffer is reused";

  GR_Draw_SetColour(0x0000FF);
  Model3D_Draw(m_model, 0, 0, 0, -1);
  const auto t = Triangles(m_model, 0);
  ASSERT_EQ(t.size(), 3u);
  // 0x0000FF is red, as red sits in the lowest byte of a draw colour, and the vertex stores it as
  // 0xFFFF0000. The mask clears the lowest bit, which is already 0 here.
  EXPECT_EQ(t[0].colour, 0xFFFF0000u & 0xFFFFFFFEu);
  // The recorded green has a 1 in its red byte, so it is 0xFF01FF00 and not the plain 0xFF00FF00.
  EXPECT_EQ(t[1].colour, 0xFF01FF00u) << "an explicit colour stays";
  EXPECT_EQ(t[2].colour, t[0].colour);

  // The capture must exist before the call that raises the error.
  const RuntimeErrorCapture errors;
  Model3D_Draw(m_model, 0, 0, 0, 12345678);  // no texture by that number: refused, never followed
  EXPECT_EQ(errors.Last(), "Illegal texture supplied.");
  // The node is made for the texture argument even though drawing with that texture is refused.
  EXPECT_EQ(Model3D_NodeCount(m_model), 2) << "another texture argument: a node of its own";
}

// What a model draws survives the device: its static buffer outlives a reset, a device made
// anew gets a buffer of its own from the kept lists (never one of the old device's handles), and
// a surface the reset freed is refused rather than followed.
TEST_F(Model3DTest, AfterAResetOrOnANewDeviceTheModelDrawsTheSame) {
  Add(10, {0, 0, 0, 4, 4, 4, 1, 1});
  const auto bytesOfDraw = [this](int32_t texture) {
    // The device is looked up anew on each call, because this test later replaces it. A pointer
    // kept from the start would refer to the old one.
    auto* device = dynamic_cast<CRecordingDevice*>(GR_D3D_Device());
    const size_t before = device ? device->Draws().size() : 0;
    Model3D_Draw(m_model, 1, 2, 3, texture);
    // Bytes are returned when exactly one draw was added. No draw, or more than one, gives an
    // empty result that cannot equal the expected vertices.
    return device && device->Draws().size() == before + 1 ? device->Draws().back().vertexBytes : std::vector<uint8_t>{};
  };
  const std::vector<uint8_t> first = bytesOfDraw(-1);
  // A block has 6 faces of 2 triangles, which makes 36 vertices. This check also keeps the
  // comparisons below from matching two empty results.
  ASSERT_EQ(first.size(), 36u * sizeof(VertexNormalColourUV));
  const int32_t surface = GR_Surface_Create(8, 8, -1);
  const int32_t texture = GR_Surface_GetTexture(surface);
  ASSERT_EQ(bytesOfDraw(texture), first);

  ASSERT_TRUE(End_Frame(false));
  // The lost device is simulated between frames, since Start_Frame is where the reset takes place.
  // The count below proves that it ran once.
  Device().SimulateCooperativeLevel(DeviceResult::DeviceNotReset);
  ASSERT_TRUE(Start_Frame());
  ASSERT_EQ(Device().CallCount(DeviceCall::Reset), 1u);
  EXPECT_EQ(bytesOfDraw(-1), first) << "the buffer outlived the reset";
  {
    // The texture number was good before the reset, so the refusal must come from a check at draw
    // time and not from one made when the node was recorded.
    const RuntimeErrorCapture errors;
    EXPECT_TRUE(bytesOfDraw(texture).empty()) << "the surface went with the reset";
    EXPECT_EQ(errors.Last(), "Illegal texture supplied.");
  }

  ASSERT_TRUE(End_Frame(false));
  GR_D3D_Shutdown();
  // Brings up a second device while the fixture's own graphics object still exists. From here on
  // the device is reached through GR_D3D_Device and not through Device().
  const CRecordingGraphics again;
  GR_Draw_SetColour(0xFFFFFF);  // the start-up put the draw colour back to black
  EXPECT_EQ(bytesOfDraw(-1), first) << "a new device: a new buffer made from the kept list";
}

TEST_F(Model3DTest, IdsAreCheckedAndSlotsReused) {
  Model3D_Destroy(m_model);
  // A negative number, the slot just emptied and a number beyond the slots in use must be handled
  // alike.
  for (const int32_t id : {-1, m_model, 99}) {
    // Add works on m_model, which is destroyed by now, so the command has no model to go to and
    // must be dropped.
    Add(2, {1, 2, 3});
    Model3D_Draw(id, 0, 0, 0, -1);
    EXPECT_EQ(Model3D_CommandCount(id), 0) << id;
  }
  EXPECT_EQ(Model3D_Create(), m_model) << "the lowest empty slot";
}

class ModelFileTest : public SaveAreaTest {
 protected:
  void TearDown() override {
    // Models are global, so they are destroyed before the base class clears up the save area.
    Model3D_DestroyAll();
    SaveAreaTest::TearDown();
  }
};

TEST_F(ModelFileTest, SavedModelsLoadBackWithTheirWholeNumbers) {
  const int32_t model = Model3D_Create();
  // 0xFF00FF is 16711935, below 2 to the power of 24, so a float holds it exactly. The fractions
  // fit in four decimals, so nothing is lost on the way through the text.
  const float vertex[5] = {1.5f, -2.25f, 3, 0xFF00FF, 0.5f};
  const float cylinder[10] = {0, 0, 0, 10, 10, 10, 1, 2, 1, 24};
  Model3D_AddCommand(model, 3, vertex, 5);
  Model3D_AddCommand(model, 11, cylinder, 10);
  ASSERT_TRUE(Model3D_Save(model, "m.txt"));
  const std::string text = Read(Save("m.txt"));
  // The file starts with the version 100 and the number of commands. Values are padded to ten
  // characters after a space, and the colour is longer than that, so it widens its column instead
  // of being cut.
  EXPECT_EQ(text.substr(0, 54), "100\n2\n3     1.5000    -2.2500     3.0000 16711935.0000");

  // Loading into a second model leaves the first as it was, to compare against.
  const int32_t other = Model3D_Create();
  ASSERT_EQ(Model3D_Load(other, "m.txt"), ModelLoad::Loaded);
  ASSERT_EQ(Model3D_CommandCount(other), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Model3D_Command(other, i)->kind, Model3D_Command(model, i)->kind);
    // The vertex was added with five values, so this also covers the five that were never given.
    for (int v = 0; v < kModelCommandValues; ++v) {
      EXPECT_EQ(Model3D_Command(other, i)->values[v], Model3D_Command(model, i)->values[v]) << i << " " << v;
    }
  }
}

TEST_F(ModelFileTest, UntrustedFilesLoadOnlyWhatTheyHold) {
  const int32_t model = Model3D_Create();
  const float vertex[3] = {1, 2, 3};
  // The model gets a command beforehand, so that an empty model after the failed load shows it was
  // cleared.
  Model3D_AddCommand(model, 2, vertex, 3);
  // The line itself is well formed; the version 101 alone makes the file unloadable.
  Saved("v101.txt", "101\n1\n2 1 2 3 0 0 0 0 0 0 0\n");
  EXPECT_EQ(Model3D_Load(model, "v101.txt"), ModelLoad::NotLoadable);
  EXPECT_EQ(Model3D_CommandCount(model), 0) << "cleared, nothing loaded";
  EXPECT_EQ(Model3D_Load(model, "none.txt"), ModelLoad::NotFound);

  // A count far above the lines there are, a short line and a last line without its end.
  Ship("short.txt", "100\r\n999999999\r\n\r\n2 4 5\n1 0 0 0 0 0 0 0 0 0 0");
  ASSERT_EQ(Model3D_Load(model, "short.txt"), ModelLoad::Loaded);
  // The blank line is skipped, and reading ends with the data and not at the stated 999999999. The
  // last line counts although no line break follows it.
  ASSERT_EQ(Model3D_CommandCount(model), 2);
  EXPECT_EQ(Model3D_Command(model, 0)->values[0], 4.0f);
  EXPECT_EQ(Model3D_Command(model, 0)->values[2], 0.0f) << "a missing value is 0";
  EXPECT_EQ(Model3D_Command(model, 1)->kind, 1);
}

// A line of a kind that draws nothing stays a command, so saving writes back every line; numbers
// with a leading '+' read as the C library reads them.
TEST_F(ModelFileTest, UnknownKindsAreKeptAndSignedNumbersRead) {
  const int32_t model = Model3D_Create();
  Saved("kinds.txt", "100\n3\n+2 +1.5 -2 +3\n99 1 2 3 4 5 6 7 8 9 10\n-4 +0.25\n");
  // The three lines hold three, ten and one value. The unfilled places must read as 0, which the
  // saved text below shows.
  ASSERT_EQ(Model3D_Load(model, "kinds.txt"), ModelLoad::Loaded);
  ASSERT_EQ(Model3D_CommandCount(model), 3);
  EXPECT_EQ(Model3D_Command(model, 0)->kind, 2);
  EXPECT_EQ(Model3D_Command(model, 0)->values[0], 1.5f);
  EXPECT_EQ(Model3D_Command(model, 0)->values[1], -2.0f);
  EXPECT_EQ(Model3D_Command(model, 0)->values[2], 3.0f);
  EXPECT_EQ(Model3D_Command(model, 1)->kind, 99);
  EXPECT_EQ(Model3D_Command(model, 1)->values[9], 10.0f);
  EXPECT_EQ(Model3D_Command(model, 2)->kind, -4);
  EXPECT_EQ(Model3D_Command(model, 2)->values[0], 0.25f);

  ASSERT_TRUE(Model3D_Save(model, "again.txt"));
  // Saving normalises the layout and not the content: "-4 +0.25" comes back with its kind, 0.2500
  // without the plus sign, and nine zeros to make up ten values.
  EXPECT_EQ(Read(Save("again.txt")),
            "100\n3\n"
            "2     1.5000    -2.0000     3.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000"
            "     0.0000\n"
            "99     1.0000     2.0000     3.0000     4.0000     5.0000     6.0000     7.0000     8.0000     9.0000"
            "    10.0000\n"
            "-4     0.2500     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000"
            "     0.0000\n");
}

}  // namespace model3d_test
