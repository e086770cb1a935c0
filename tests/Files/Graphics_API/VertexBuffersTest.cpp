// Script vertex formats and vertex buffers on the recording device: element layout and the
// device declaration, ids and their reuse, the builder's checks and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Function/Function_Vertex.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/Runner/Error.h"
#include "Support/RecordingGraphics.h"
#include "Support/ValueBuilders.h"

namespace vertex_buffers_test {

using value_test::Real;

double Call(BuiltinFunctionBody body, std::vector<ScriptValue> args = {}) {
  ScriptValue result = Real(0);
  body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result.real;
}

// The texts of reports while it lives, each as given.
class ReportCapture final : public IErrorReporter {
 public:
  ReportCapture() : m_previous(Error_SetReporter(this)) {}
  ~ReportCapture() override { Error_SetReporter(m_previous); }
  std::string ComposeReport(const char* text, bool) override { return text ? text : ""; }
  void Show(const char* report, bool) override { m_texts.emplace_back(report); }
  bool EndGameInsteadOfProcess() override { return false; }
  std::string Last() const { return m_texts.empty() ? std::string() : m_texts.back(); }
  size_t Count() const { return m_texts.size(); }

 private:
  IErrorReporter* m_previous;
  std::vector<std::string> m_texts;
};

class VertexBuffersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    VertexFormat_AbandonConstruction();
    VertexFormat_Shutdown();
  }
  // A format of the given add built-ins.
  uint32_t Format(std::initializer_list<BuiltinFunctionBody> adds) {
    Call(F_VertexFormatBegin);
    for (BuiltinFunctionBody add : adds) Call(add);
    return static_cast<uint32_t>(Call(F_VertexFormatEnd));
  }
  CRecordingGraphics m_graphics;
};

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
  const auto* declaration = m_graphics.Device()->Declaration(format->declaration);
  ASSERT_NE(declaration, nullptr);
  const std::vector<std::string> expected = {"POSITION0 FLOAT2 @0", "COLOR0 COLOR @8", "TEXCOORD0 FLOAT2 @12"};
  std::vector<std::string> actual;
  for (const DeviceVertexElement& e : *declaration)
    actual.push_back(std::string(g_DeclUsageNames[size_t(e.usage)]) + std::to_string(e.usageIndex) + " " +
                     g_DeclTypeNames[size_t(e.type)] + " @" + std::to_string(e.offset));
  EXPECT_EQ(actual, expected);

  const uint32_t two = Format({F_VertexFormatAddPosition3D, F_VertexFormatAddTexCoord, F_VertexFormatAddTexCoord});
  const auto elements = VertexFormat_DeclarationElements(*VertexFormat_Get(two));
  EXPECT_EQ(elements[1].usage, DeclUsage::TexCoord);
  EXPECT_EQ(elements[2].usageIndex, 1);
  EXPECT_EQ(elements[2].offset, elements[1].offset + 8);
}

TEST_F(VertexBuffersTest, IdsAreReusedAndDeletedOnesNameNothing) {
  const uint32_t first = Format({F_VertexFormatAddPosition});
  const uint32_t second = Format({F_VertexFormatAddPosition});
  EXPECT_EQ(second, first + 1);
  Call(F_VertexFormatDelete, {Real(first)});
  EXPECT_EQ(VertexFormat_Get(first), nullptr);
  Call(F_VertexFormatDelete, {Real(first)});  // unknown: nothing
  EXPECT_EQ(Format({F_VertexFormatAddColour}), 16777216u);
  EXPECT_EQ(VertexFormat_Get(5), nullptr);
  EXPECT_EQ(VertexFormat_Get(16777216u + 2), nullptr);

  const uint32_t empty = Format({});
  ASSERT_NE(VertexFormat_Get(empty), nullptr);
  EXPECT_EQ(VertexFormat_Get(empty)->stride, 0u);
}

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
  Call(F_VertexFormatAddCustom, {Real(7), Real(1)});
  EXPECT_EQ(errors.Last(), "vertex_format_add_custom(): illegal types");
  Call(F_VertexFormatAddCustom, {Real(1), Real(15)});
  EXPECT_EQ(errors.Last(), "vertex_format_add_custom(): illegal usage");
  const size_t refusals = errors.Count();
  Call(F_VertexFormatAddCustom, {Real(6), Real(6)});  // blend indices
  Call(F_VertexFormatAddCustom, {Real(1), Real(7)});  // point size
  for (int i = 2; i < 32; ++i) Call(F_VertexFormatAddPosition);
  EXPECT_EQ(errors.Count(), refusals);
  Call(F_VertexFormatAddPosition);
  EXPECT_EQ(errors.Last(), "vertex_format_add_position(): Too many elements");
  const uint32_t id = static_cast<uint32_t>(Call(F_VertexFormatEnd));
  const VertexFormat* format = VertexFormat_Get(id);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->elementCount, 32);
  EXPECT_EQ(format->mask, 0xFFFFFFFFu);
  const auto elements = VertexFormat_DeclarationElements(*format);
  EXPECT_EQ(elements[0].usage, DeclUsage::BlendIndices);
  EXPECT_EQ(elements[1].usage, DeclUsage::PSize);
}

}  // namespace vertex_buffers_test
