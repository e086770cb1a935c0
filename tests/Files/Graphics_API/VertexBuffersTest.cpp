// Script vertex formats and vertex buffers on the recording device: element layout and the
// device declaration, ids and their reuse, the builder's checks and messages; buffers written
// element by element and from binary buffers, submitted through the batch in chunks, frozen
// into their own device buffer, and the unchecked bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Function/Function_Vertex.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Graphics_API/VertexBufferContents.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/Runner/Error.h"
#include "Support/BuiltinCall.h"
#include "Support/RecordingGraphics.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/ValueBuilders.h"

namespace vertex_buffers_test {

using value_test::Real;

// Runs a built-in's body directly, without looking it up by name. The result starts as real 0, so
// a body that writes no result reads as 0. The arguments are taken by value, which gives the body
// writable storage that lives until it returns.
double Call(BuiltinFunctionBody body, std::vector<ScriptValue> args = {}) {
  ScriptValue result = Real(0);
  body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result.real;
}

// The texts of reports while it lives, each as given.
class ReportCapture final : public IErrorReporter {
 public:
  // Installing returns the reporter that was active, and the destructor puts that one back, so
  // captures must end in the reverse order of their creation.
  ReportCapture() : m_previous(Error_SetReporter(this)) {}
  ~ReportCapture() override { Error_SetReporter(m_previous); }
  // The text is passed through unchanged so tests can compare whole messages. A null text becomes
  // an empty string, because a std::string can't be built from null.
  std::string ComposeReport(const char* text, bool) override { return text ? text : ""; }
  void Show(const char* report, bool) override { m_texts.emplace_back(report); }
  bool EndGameInsteadOfProcess() override { return false; }
  // With nothing reported this gives an empty string, so a missing report shows up as a failed
  // comparison and back() is not called on an empty vector.
  std::string Last() const { return m_texts.empty() ? std::string() : m_texts.back(); }
  size_t Count() const { return m_texts.size(); }

 private:
  IErrorReporter* m_previous;
  std::vector<std::string> m_texts;
};

// Vertex formats, vertex buffers and the checked switch are global, so the fixture puts them back
// after each test. Tests that expect the first format id to be 16777216 depend on that.
class VertexBuffersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int id = -1;
    // vertex_begin stands for both registrars: when it is already known, neither runs again. A new
    // registrar added here needs the same guard.
    if (!Code_Function_Find("vertex_begin", &id)) {
      InitVertexFunctions();
      InitVertexFormatFunctions();
    }
  }
  void TearDown() override {
    // The switch is put back here as well as in the tests, since a failed ASSERT leaves a test
    // body before its own reset.
    VertexBuffer_SetChecked(true);
    VertexBuffer_FreeAll();
    Buffer_DeleteAll();
    // Drops a format that was begun but not ended. Otherwise the next test's begin would be
    // refused as still creating another one.
    VertexFormat_AbandonConstruction();
    VertexFormat_Shutdown();
  }
  // A format of the given add built-ins.
  uint32_t Format(std::initializer_list<BuiltinFunctionBody> adds) {
    // Begin, adds and end share one global construction, so calls to this helper can't be nested.
    // The adds get no arguments, which rules out the custom element here. The id comes back
    // through a double, which holds 16777216 (2 to the 24th) exactly.
    Call(F_VertexFormatBegin);
    for (BuiltinFunctionBody add : adds) Call(add);
    return static_cast<uint32_t>(Call(F_VertexFormatEnd));
  }
  CRecordingGraphics m_graphics;
};

// Each element starts where the previous one ends: a position takes 8 bytes, a colour 4 and a
// texture coordinate 8, giving offsets 0, 8 and 12 and a stride of 20. The mask has one low bit
// per element, so three elements give 7.
TEST_F(VertexBuffersTest, ElementsPackInOrderAndDeclareTheirUsages) {
  const uint32_t id = Format({F_VertexFormatAddPosition, F_VertexFormatAddColour, F_VertexFormatAddTexCoord});
  EXPECT_EQ(id, 16777216u);
  const VertexFormat* format = VertexFormat_Get(id);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->stride, 20u);
  EXPECT_EQ(format->mask, 7u);
  ASSERT_EQ(format->elements.size(), 3u);
  EXPECT_EQ(format->elements[1].offset, 8u);
  EXPECT_EQ(format->elements[2].offset, 12u);
  // Looks the declaration up on the device, so this checks what was really handed over and not
  // just the format's own element list.
  const auto* declaration = m_graphics.Device()->Declaration(format->declaration);
  ASSERT_NE(declaration, nullptr);
  const std::vector<std::string> expected = {"POSITION0 FLOAT2 @0", "COLOR0 COLOR @8", "TEXCOORD0 FLOAT2 @12"};
  std::vector<std::string> actual;
  // Each element becomes one line of text, usage with its index, type, then offset, so a mismatch
  // prints in readable form.
  for (const DeviceVertexElement& e : *declaration)
    actual.push_back(std::string(g_DeclUsageNames[size_t(e.usage)]) + std::to_string(e.usageIndex) + " " +
                     g_DeclTypeNames[size_t(e.type)] + " @" + std::to_string(e.offset));
  EXPECT_EQ(actual, expected);

  // Repeated usages are numbered from 0, so the second texture coordinate gets index 1. The offset
  // check shows that the two still occupy separate bytes.
  const uint32_t two = Format({F_VertexFormatAddPosition3D, F_VertexFormatAddTexCoord, F_VertexFormatAddTexCoord});
  const auto elements = VertexFormat_DeclarationElements(*VertexFormat_Get(two));
  EXPECT_EQ(elements[1].usage, DeclUsage::TexCoord);
  EXPECT_EQ(elements[2].usageIndex, 1);
  EXPECT_EQ(elements[2].offset, elements[1].offset + 8);
}

// Ids are a base of 16777216 plus a slot number. Deleting the first format frees slot 0, and the
// next format gets that same id, so an id kept past its deletion can come to name a different
// format.
TEST_F(VertexBuffersTest, IdsAreReusedAndDeletedOnesNameNothing) {
  const uint32_t first = Format({F_VertexFormatAddPosition});
  const uint32_t second = Format({F_VertexFormatAddPosition});
  EXPECT_EQ(second, first + 1);
  Call(F_VertexFormatDelete, {Real(first)});
  EXPECT_EQ(VertexFormat_Get(first), nullptr);
  Call(F_VertexFormatDelete, {Real(first)});  // unknown: nothing
  EXPECT_EQ(Format({F_VertexFormatAddColour}), 16777216u);
  // 5 lies below the first id, and 16777218 lies one past the two slots handed out so far. Both
  // must give null.
  EXPECT_EQ(VertexFormat_Get(5), nullptr);
  EXPECT_EQ(VertexFormat_Get(16777216u + 2), nullptr);

  // A format without elements is still valid and has its own id. Its stride is 0, so code that
  // divides a byte count by the stride has to allow for that.
  const uint32_t empty = Format({});
  ASSERT_NE(VertexFormat_Get(empty), nullptr);
  EXPECT_EQ(VertexFormat_Get(empty)->stride, 0u);
}

// A refused call reports and leaves the construction as it was. The second begin does not discard
// the first, and the rejected adds store nothing, which the final count of exactly 32 elements
// confirms.
TEST_F(VertexBuffersTest, TheBuilderRefusesWithTheBuiltinsName) {
  ReportCapture errors;
  Call(F_VertexFormatAddColour);
  EXPECT_EQ(errors.Last(), "vertex_format_add_colour(): haven't started a new format.");
  Call(F_VertexFormatEnd);
  EXPECT_EQ(errors.Last(), "vertex_format_end(): Can't end format, you haven't started one yet.");
  Call(F_VertexFormatBegin);
  Call(F_VertexFormatBegin);
  EXPECT_EQ(errors.Last(), "vertex_format_begin(): Can't start a new format, still creating another one.");
  Call(F_VertexFormatAddNormal, {Real(1)});
  EXPECT_EQ(errors.Last(), "vertex_format_add_normal(): Illegal argument count");
  // The first argument is the type and the second the usage: 7 is rejected as a type here, and 15
  // as a usage in the next call.
  Call(F_VertexFormatAddCustom, {Real(7), Real(1)});
  EXPECT_EQ(errors.Last(), "vertex_format_add_custom(): illegal types");
  Call(F_VertexFormatAddCustom, {Real(1), Real(15)});
  EXPECT_EQ(errors.Last(), "vertex_format_add_custom(): illegal usage");
  // Remembers the number of reports so far, so the accepted adds that follow can be shown to
  // report nothing.
  const size_t refusals = errors.Count();
  Call(F_VertexFormatAddCustom, {Real(6), Real(6)});  // blend indices
  Call(F_VertexFormatAddCustom, {Real(1), Real(7)});  // point size
  // Starts at 2 because the two custom elements are already stored: 2 + 30 fills the format to its
  // limit of 32.
  for (int i = 2; i < 32; ++i) Call(F_VertexFormatAddPosition);
  EXPECT_EQ(errors.Count(), refusals);
  Call(F_VertexFormatAddPosition);
  EXPECT_EQ(errors.Last(), "vertex_format_add_position(): Too many elements");
  // The refused 33rd element does not spoil the construction, and ending it still gives a usable
  // format.
  const uint32_t id = static_cast<uint32_t>(Call(F_VertexFormatEnd));
  const VertexFormat* format = VertexFormat_Get(id);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->elementCount, 32);
  // 32 elements use every bit of the mask. This is the edge case for any change that computes it
  // with a shift, since shifting a 32-bit value by 32 is undefined.
  EXPECT_EQ(format->mask, 0xFFFFFFFFu);
  const auto elements = VertexFormat_DeclarationElements(*format);
  EXPECT_EQ(elements[0].usage, DeclUsage::BlendIndices);
  EXPECT_EQ(elements[1].usage, DeclUsage::PSize);
}

using builtin_test::R;

// A binary buffer of `count` vertices of (x, y, colour, u, v): stride 20.
int32_t BinaryVertices(int32_t count) {
  // Every byte has the same value, so a draw can be compared with a plain run of 0x40 of the
  // expected length. That checks how much was drawn, not which vertices.
  std::vector<uint8_t> bytes(size_t(count) * 20, 0x40);
  // Created with a size of one byte, so the copy below has to grow it to count * 20 bytes.
  const int32_t index = Buffer_Create(1, 1, 1);
  Buffer_CopyFromMemory(Buffer_Get(index), bytes.data(), int(bytes.size()), 0, int(bytes.size()), 0, true, false,
                        false);
  return index;
}

// In checked mode an element goes to the offset its format gives it, whatever the call order.
// Colour is written first here but ends up at byte 8, after the position.
TEST_F(VertexBuffersTest, TheBuilderLaysEachVertexOutAsTheFormatSays) {
  const uint32_t format = Format({F_VertexFormatAddPosition, F_VertexFormatAddColour});
  const double b = R("vertex_create_buffer", {});
  R("vertex_begin", {b, double(format)});
  ReportCapture errors;
  R("vertex_colour", {b, 0x0000FF, 1.0});
  // The vertex still lacks its position, so a second colour is refused and the first one stays in
  // place.
  R("vertex_colour", {b, 0x00FF00, 1.0});
  EXPECT_EQ(errors.Last(), "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
  R("vertex_ubyte4", {b, 1, 2, 3, 4});
  EXPECT_EQ(errors.Last(), "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  R("vertex_position", {b, 1.5, -2.0});
  R("vertex_end", {b});
  // Only the two refused writes reported, so the position completed the vertex and vertex_end
  // accepted it.
  EXPECT_EQ(errors.Count(), 2u);
  EXPECT_EQ(R("vertex_get_number", {b}), 1);
  const VertexBuffer* buffer = VertexBuffer_Get(int32_t(b));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->length, 12u);
  float xy[2];
  uint32_t colour = 0;
  // Copied out with memcpy because the storage is plain bytes, which should not be read through a
  // float pointer.
  std::memcpy(xy, buffer->data.data(), 8);
  std::memcpy(&colour, buffer->data.data() + 8, 4);
  EXPECT_EQ(xy[0], 1.5f);
  EXPECT_EQ(xy[1], -2.0f);
  // The script colour 0x0000FF has red in its low byte, while the stored form has alpha on top and
  // red below it, so full alpha gives 0xFFFF0000.
  EXPECT_EQ(colour, 0xFFFF0000u);

  R("vertex_end", {999});
  EXPECT_EQ(errors.Last(), "vertex_end: Illegal vertex buffer specified.");
  R("vertex_position", {b, 0, 0});
  EXPECT_EQ(errors.Last(), "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
}

// A small request is raised to 256 bytes. When built from a binary buffer, only whole vertices
// count: 30 bytes at stride 12 make 2, and the last 6 bytes are left over.
TEST_F(VertexBuffersTest, SizesOfNewBuffersAndOfBuffersFromBinaryOnes) {
  EXPECT_EQ(R("vertex_get_buffer_size", {R("vertex_create_buffer_ext", {10})}), 256);
  const uint32_t stride12 = Format({F_VertexFormatAddPosition3D});
  const int32_t binary = Buffer_Create(1, 1, 1);
  const uint8_t bytes[30] = {};
  Buffer_CopyFromMemory(Buffer_Get(binary), bytes, 30, 0, 30, 0, true, false, false);
  ASSERT_EQ(Buffer_Get(binary)->GetUsedSize(), 30);
  const double from = R("vertex_create_buffer_from_buffer", {binary, double(stride12)});
  EXPECT_EQ(R("vertex_get_number", {from}), 2);
  EXPECT_EQ(R("vertex_get_buffer_size", {from}), 256);
  VertexBufferContents contents;
  ASSERT_TRUE(VertexBuffer_GetContents(int32_t(from), &contents));
  EXPECT_EQ(contents.vertexCount, 2);
  EXPECT_EQ(contents.vertexSize, 12);
  EXPECT_FALSE(VertexBuffer_GetContents(int32_t(from) + 1, &contents));

  ReportCapture errors;
  // A negative count and one whose size is too large are both refused: 400,000,000 * 12 is
  // 4,800,000,000 bytes, more than 32 bits can hold.
  for (const double count : {-1.0, 400000000.0})
    EXPECT_EQ(R("vertex_create_buffer_from_buffer_ext", {binary, double(stride12), 0, count}), -1);
  EXPECT_EQ(errors.Last(), "vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
  EXPECT_EQ(errors.Count(), 2u);
  // The count and size follow the request, with no 256-byte minimum: 3 vertices of 12 bytes give
  // 36, although the source has only 18 bytes left from byte 12.
  const double ext = R("vertex_create_buffer_from_buffer_ext", {binary, double(stride12), 12, 3});
  EXPECT_EQ(R("vertex_get_number", {ext}), 3);
  EXPECT_EQ(R("vertex_get_buffer_size", {ext}), 36);
}

// 65,535 is a multiple of 3, so no triangle is split between two allocations. Changing the chunk
// size has to keep that.
TEST_F(VertexBuffersTest, LargeListsGoOutInChunksOfWholeTriangles) {
  CRecordingDevice* device = m_graphics.Device();
  ASSERT_NE(device, nullptr);
  const uint32_t format = Format({F_VertexFormatAddPosition, F_VertexFormatAddColour, F_VertexFormatAddTexCoord});
  const double b = R("vertex_create_buffer_from_buffer", {BinaryVertices(70000), double(format)});
  ASSERT_EQ(R("vertex_get_number", {b}), 70000);
  device->ClearRecord();
  R("vertex_submit", {b, 4, -1});
  GraphicsFlush();
  // Allocations of 65,535 and 4,465 vertices: the batch joins them, and the one vertex past
  // the last whole triangle is not drawn.
  ASSERT_EQ(device->Draws().size(), 1u) << device->Describe();
  EXPECT_EQ(device->Draws()[0].primitiveCount, 23333u);
  EXPECT_EQ(device->Draws()[0].vertexBytes, std::vector<uint8_t>(69999 * 20, 0x40));

  device->ClearRecord();
  R("vertex_submit", {b, 5, -1});  // a strip cannot be cut
  GraphicsFlush();
  // Strip triangles reuse vertices of their neighbours, so an oversized strip draws nothing at all
  // rather than a part of itself.
  EXPECT_TRUE(device->Draws().empty());
}

// The unchecked writers count a vertex per call of each element, whatever the bytes written: a
// buffer of short vertices holds fewer whole ones than it counts, and only those are drawn, never
// stale batch space past them.
TEST_F(VertexBuffersTest, ABufferHoldingFewerVerticesThanItCountsDrawsOnlyThoseItHolds) {
  CRecordingDevice* device = m_graphics.Device();
  const uint32_t stride16 = Format({F_VertexFormatAddPosition3D, F_VertexFormatAddColour});
  const double b = R("vertex_create_buffer_ext", {0});
  VertexBuffer_SetChecked(false);
  R("vertex_begin", {b, double(stride16)});
  // Each call writes a different value, so stale or misplaced bytes would show in the comparison.
  // With two elements per vertex, 80 calls count as 40 vertices, but the 320 bytes written fill
  // only 20 of stride 16.
  for (uint32_t i = 1; i <= 80; ++i) R("vertex_argb", {b, double(0x01010101u * i)});  // 4 bytes each
  R("vertex_end", {b});
  const VertexBuffer* buffer = VertexBuffer_Get(int32_t(b));
  ASSERT_EQ(buffer->vertexCount, 40);
  // Measured from the storage itself, the limit on what may be read. The assertion below makes
  // sure it falls short of the counted 40, without which the test would prove nothing.
  const size_t held = buffer->data.size() / 16;
  ASSERT_LT(held, 40u);
  device->ClearRecord();
  // Kind 1 draws points, so the primitive count equals the vertex count with no rounding to hide a
  // difference.
  R("vertex_submit", {b, 1, -1});
  GraphicsFlush();
  ASSERT_EQ(device->Draws().size(), 1u) << device->Describe();
  EXPECT_EQ(device->Draws()[0].primitiveCount, held);
  EXPECT_EQ(device->Draws()[0].vertexBytes,
            std::vector<uint8_t>(buffer->data.begin(), buffer->data.begin() + held * 16));
}

// Freezing moves the vertices into a device buffer that is not dynamic and empties the copy in
// memory. Submitting then draws at once, so no GraphicsFlush is needed before the draw is checked.
TEST_F(VertexBuffersTest, AFrozenBufferDrawsFromItsOwnDeviceBuffer) {
  CRecordingDevice* device = m_graphics.Device();
  const uint32_t format = Format({F_VertexFormatAddPosition, F_VertexFormatAddColour, F_VertexFormatAddTexCoord});
  const double b = R("vertex_create_buffer_from_buffer", {BinaryVertices(6), double(format)});
  R("vertex_freeze", {b});
  const VertexBuffer* buffer = VertexBuffer_Get(int32_t(b));
  ASSERT_TRUE(buffer->frozen);
  ASSERT_NE(buffer->device, nullptr);
  EXPECT_FALSE(buffer->device->flags & kVBDynamic);
  EXPECT_TRUE(buffer->data.empty());

  ReportCapture errors;
  device->ClearRecord();
  // The refused kind adds no draw, so the single draw recorded below belongs to the triangle list.
  R("vertex_submit", {b, 6, -1});
  EXPECT_EQ(errors.Last(), "vertex_submit: Primitive type error.");
  R("vertex_submit", {b, 4, -1});
  EXPECT_EQ(errors.Count(), 1u);
  ASSERT_EQ(device->Draws().size(), 1u) << device->Describe();
  EXPECT_EQ(device->Draws()[0].buffer, buffer->device->buffer);
  EXPECT_EQ(device->Draws()[0].primitiveCount, 2u);
  EXPECT_EQ(device->Draws()[0].vertexBytes, std::vector<uint8_t>(120, 0x40));
  EXPECT_TRUE(device->Locks().empty()) << "the batch's buffers are not touched";

  // Device shutdown lets the device buffers go and keeps the records.
  const int32_t live = device->LiveVertexBufferCount();
  // The pointer is cleared along with the device buffer, so whoever uses the record afterwards
  // must expect a null device.
  VertexBuffer_ReleaseDeviceBuffers();
  EXPECT_EQ(device->LiveVertexBufferCount(), live - 1);
  ASSERT_NE(VertexBuffer_Get(int32_t(b)), nullptr);
  EXPECT_EQ(VertexBuffer_Get(int32_t(b))->device, nullptr);
}

// The buffer is halfway through its construction when its format goes. It must not take on the new
// format, even though that one has the same id.
TEST_F(VertexBuffersTest, ADeletedFormatLeavesItsBuffersWithoutOne) {
  const uint32_t format = Format({F_VertexFormatAddPosition});
  const double b = R("vertex_create_buffer", {});
  R("vertex_begin", {b, double(format)});
  R("vertex_position", {b, 1, 2});
  Call(F_VertexFormatDelete, {Real(format)});
  // Two colours take 8 bytes, the same as the deleted position, so comparing strides would not
  // reveal the swap.
  Format({F_VertexFormatAddColour, F_VertexFormatAddColour});  // takes the freed slot
  ReportCapture errors;
  R("vertex_position", {b, 3, 4});
  EXPECT_EQ(errors.Last(), "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
  R("vertex_end", {b});
  // vertex_end could not finish a buffer that has lost its format, so submitting is still refused.
  R("vertex_submit", {b, 4, -1});
  EXPECT_EQ(errors.Last(), "vertex_submit: Must finish with vertex_end() before submitting.");
}

TEST_F(VertexBuffersTest, TexturesThatAreNeitherIdsNorPageHandlesAreRefused) {
  CRecordingDevice* device = m_graphics.Device();
  const uint32_t format = Format({F_VertexFormatAddPosition, F_VertexFormatAddColour, F_VertexFormatAddTexCoord});
  const double b = R("vertex_create_buffer_from_buffer", {BinaryVertices(3), double(format)});
  device->ClearRecord();
  RuntimeErrorCapture errors;
  // The other tests pass -1 to submit without a texture. -2 shows that other negative values don't
  // get the same treatment.
  for (const double texture : {123456.0, 0x100000 + 77.0, -2.0}) R("vertex_submit", {b, 4, texture});
  EXPECT_EQ(errors.Texts(), std::vector<std::string>(3, "Illegal texture supplied."));
  // Flushed before checking, since vertices wrongly left in the batch would not yet appear as
  // draws.
  GraphicsFlush();
  EXPECT_TRUE(device->Draws().empty());
}

// Without checks the bytes land in call order: the colour goes to byte 0 although the format puts
// the position first. The two writes still count as one vertex.
TEST_F(VertexBuffersTest, UncheckedWritersAppendInCallOrderUntilChecksComeBack) {
  const uint32_t format = Format({F_VertexFormatAddPosition, F_VertexFormatAddColour});
  const double b = R("vertex_create_buffer", {});
  VertexBuffer_SetChecked(false);
  R("vertex_begin", {b, double(format)});
  R("vertex_argb", {b, double(0x11223344u)});
  R("vertex_position", {b, 1, 2});
  R("vertex_position", {999, 1, 2});  // no buffer: nothing
  R("vertex_end", {b});
  const VertexBuffer* buffer = VertexBuffer_Get(int32_t(b));
  EXPECT_EQ(buffer->vertexCount, 1);
  uint32_t first = 0;
  std::memcpy(&first, buffer->data.data(), 4);
  EXPECT_EQ(first, 0x11223344u);
  ReportCapture errors;
  R("vertex_submit", {b, 9, -1});  // no kind check
  EXPECT_EQ(errors.Count(), 0u);

  VertexBuffer_SetChecked(true);
  // The same call that passed a moment ago is now refused, so the switch is consulted at the time
  // of the call and is not stored with the buffer.
  R("vertex_submit", {b, 9, -1});
  EXPECT_EQ(errors.Last(), "vertex_submit: Primitive type error.");
}

}  // namespace vertex_buffers_test
