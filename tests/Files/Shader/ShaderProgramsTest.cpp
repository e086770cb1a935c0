// Shaders on the recording device: the compile log and uniform table it answers, the uniform
// look-up, the 16-byte register blocks the setters build, and a shader that did not compile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Runner/Error.h"
#include "Files/Shader/Shader.h"
#include "Files/Shader/ShaderPlatform.h"
#include "Support/LogCapture.h"
#include "Support/RecordingGraphics.h"

namespace shader_programs_test {

// The product of rows and elements is the number of 16-byte registers the uniform spans: a 4 by 4
// matrix array of 5 gives 20, a single vec4 gives 1.
DeviceUniform Uniform(const char* name, uint32_t rows, uint32_t columns, uint32_t elements = 1,
                      DeviceUniformType type = DeviceUniformType::Float, int32_t stage = -1) {
  return DeviceUniform{name, type, rows, columns, elements, rows * elements, stage};
}

// A fatal report while alive: its text and the shader context it was made in.
class ShaderReports final : public IErrorReporter {
 public:
  // Takes the place of the current reporter and keeps the old one for the destructor, so two of
  // these may only nest, the last made going first.
  ShaderReports() : m_previous(Error_SetReporter(this)) {}
  ~ShaderReports() override { Error_SetReporter(m_previous); }
  // The text is passed on bare, so a test can compare the whole message; a null text becomes an
  // empty one.
  std::string ComposeReport(const char* text, bool) override { return text ? text : ""; }
  void Show(const char* report, bool fatal) override {
    texts.emplace_back(report);
    this->fatal = fatal;
    // The context is global and may change after the report, so the name is copied into a string
    // now, and only if the event is a shader's.
    shaderName =
        g_CurrentEvent.type == kEventContextShader && g_CurrentEvent.shaderName ? g_CurrentEvent.shaderName : "";
    fragment = g_CurrentEvent.fragmentShader;
  }
  bool EndGameInsteadOfProcess() override { return false; }
  std::vector<std::string> texts;
  bool fatal = false;
  bool fragment = false;
  std::string shaderName;

 private:
  IErrorReporter* m_previous;
};

class ShaderProgramsTest : public ::testing::Test {
 protected:
  // Runs before m_graphics is destroyed, so the shaders are freed while their device is still
  // there.
  void TearDown() override { Shader_FreeAll(); }

  // Fills the six text slots with distinct pairs; slots 2 and 3 hold the GLSL pair, the one a test
  // can recognise in the program the device received.
  CShader* Add(const char* name, int32_t type) {
    const char* texts[kShaderTextCount] = {"es v", "es f", "void main() {}", "void main() {}", "hlsl v", "hlsl f"};
    const ShaderDataBlock blocks[kShaderDataBlocks];
    const uint8_t* further[kShaderFurtherBlocks] = {};
    return Shader_Add(name, type, texts, blocks, further, {});
  }
  // The device must have been given its answer with AnswerPrograms first, since the compile takes
  // the uniform table from it. Setting the shader pending is not enough for the setters, which
  // work on the current one; Shader_Apply makes the change.
  CShader* Current(const char* name, int32_t type) {
    CShader* shader = Add(name, type);
    EXPECT_TRUE(Shader_Compile(shader));
    Shader_SetPending(shader);
    Shader_Apply();
    return shader;
  }
  // Gives the latest register write as floats, four to a register, or nothing if no write was
  // recorded.
  std::vector<float> LastFloats() const {
    const auto& writes = m_graphics.Device()->RegisterWrites();
    if (writes.empty()) return {};
    std::vector<float> out(writes.back().words.size());
    // The recorded words are the raw bits of the floats, so they are copied over and not
    // converted.
    std::memcpy(out.data(), writes.back().words.data(), out.size() * 4);
    return out;
  }

  CRecordingGraphics m_graphics;
};

TEST_F(ShaderProgramsTest, UniformsAreFoundUnderscoreFirstAndEngineOnesAtCompile) {
  CRecordingDevice* device = m_graphics.Device();
  ASSERT_NE(device, nullptr);
  // A uniform's index is its place in this list: "tint" 0, "_tint" 1, the matrices 2, the sampler
  // 3.
  device->AnswerPrograms({"",
                          0,
                          {Uniform("tint", 1, 4), Uniform("_tint", 1, 4), Uniform("oz_Matrices", 4, 4, 5),
                           Uniform("oz_BaseTexture", 1, 1, 1, DeviceUniformType::Sampler, 0)}});
  CShader* shader = Add("s", 0);
  ASSERT_TRUE(Shader_Compile(shader));
  EXPECT_EQ(device->Programs().back().vertexText, "void main() {}") << "the GLSL pair is compiled";
  // Both names exist, and the one with the underscore is tried first, so the answer is 1 and not
  // 0.
  EXPECT_EQ(Shader_GetUniform(shader, "tint"), 1);
  EXPECT_EQ(Shader_GetUniform(shader, std::string(2000, 'x').c_str()), -1);
  EXPECT_EQ(shader->uniforms[SHADER_UNIFORM_MATRICES], 2);
  // What is kept for the sampler is its stage, 0, not its index in the table, 3.
  EXPECT_EQ(shader->baseTextureSampler, 0);

  // Applying it uploads the five matrices as 20 registers in one write.
  device->ClearRecord();
  Shader_SetPending(shader);
  Shader_Apply();
  ASSERT_EQ(device->ProgramSets().size(), 1u);
  EXPECT_EQ(device->ProgramSets()[0].id, shader->program.id);
  ASSERT_EQ(device->RegisterWrites().size(), 1u);
  EXPECT_EQ(device->RegisterWrites()[0].uniform, 2u);
  // 5 matrices of 16 floats are 80 words, which is 20 registers of 4.
  EXPECT_EQ(device->RegisterWrites()[0].words.size(), 80u);
}

TEST_F(ShaderProgramsTest, SettersBuildRegistersAsTheUniformLaysThemOut) {
  CRecordingDevice* device = m_graphics.Device();
  device->AnswerPrograms({"", 0, {Uniform("v3", 1, 3), Uniform("m", 4, 4), Uniform("v4s", 1, 4, 3)}});
  Current("plain", 0);
  const float three[3] = {1, 2, 3};
  ASSERT_TRUE(Shader_SetUniformF(0, 3, three));
  // Three values do not fill a 16-byte register; the fourth float is sent as 0.
  EXPECT_EQ(LastFloats(), (std::vector<float>{1, 2, 3, 0}));

  float sixteen[16];
  for (int i = 0; i < 16; ++i) sixteen[i] = float(i);
  ASSERT_TRUE(Shader_SetUniformF(1, 16, sixteen));
  EXPECT_EQ(LastFloats(), std::vector<float>(sixteen, sixteen + 16)) << "as given for another type";

  const float four[4] = {5, 6, 7, 8};
  // Only the first two of the four values are to be used: 7 and 8 must not show up, and the rest
  // of the register is zero. The uniform spans three registers, yet one is written.
  ASSERT_TRUE(Shader_SetUniformFValues(2, 2, four));
  EXPECT_EQ(LastFloats(), (std::vector<float>{5, 6, 0, 0})) << "one register for the values held";
  // 20 floats would need five registers, but three elements of one row span three, so 12 floats go
  // out and the other 8 are dropped.
  float many[20] = {};
  ASSERT_TRUE(Shader_SetUniformF(2, 20, many));
  EXPECT_EQ(LastFloats().size(), 12u) << "never more registers than the uniform spans";

  // The shader has three uniforms, so 0 to 2 are the valid indexes. A refused call must also leave
  // the device untouched, hence the write count taken before it.
  const size_t writes = device->RegisterWrites().size();
  EXPECT_FALSE(Shader_SetUniformF(3, 3, three)) << "an index equal to the uniform count";
  EXPECT_FALSE(Shader_SetUniformF(-1, 3, three));
  EXPECT_EQ(device->RegisterWrites().size(), writes);

  // Same matrix, but in a shader of type 1, which receives it with rows and columns exchanged: the
  // float at row 0, column 1 is sixteen[4], not sixteen[1]. The new answer has to be in place
  // before the second shader compiles.
  device->AnswerPrograms({"", 0, {Uniform("m", 4, 4)}});
  Current("turned", 1);
  ASSERT_TRUE(Shader_SetUniformF(0, 16, sixteen));
  const std::vector<float> turned = LastFloats();
  ASSERT_EQ(turned.size(), 16u);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(turned[size_t(4 * r + c)], sixteen[4 * c + r]) << r << "," << c;
  }
}

TEST_F(ShaderProgramsTest, AWarningFailsTheCompileAndSettingTheShaderReportsIt) {
  CRecordingDevice* device = m_graphics.Device();
  // The non-zero number beside the log is what fails the program, here at the fragment stage; the
  // log itself holds no more than a warning.
  device->AnswerPrograms({"0:3(7): warning: unused variable", 1, {}});
  CShader* bad = Add("bad", 0);
  {
    RunnerLogCapture log;
    EXPECT_FALSE(Shader_Compile(bad));
    EXPECT_EQ(log.Text(), "Error in fragment shader \"bad\"\n\n 0:3(7): warning: unused variable\n");
  }
  EXPECT_FALSE(bad->Compiled());
  EXPECT_EQ(bad->failedStage, SHADER_STAGE_FRAGMENT);

  device->ClearRecord();
  // Installed after the compile, so the single report expected below can only come from setting
  // and applying the shader.
  ShaderReports reports;
  Shader_SetPending(bad);
  Shader_Apply();
  ASSERT_EQ(reports.texts.size(), 1u);
  EXPECT_TRUE(reports.fatal);
  EXPECT_TRUE(reports.fragment);
  EXPECT_EQ(reports.shaderName, "bad");
  // The report carries the device's log alone, without the "Error in fragment shader" heading the
  // compile wrote to the runner's log.
  EXPECT_EQ(reports.texts[0], "0:3(7): warning: unused variable");
  EXPECT_TRUE(device->ProgramSets().empty()) << "the device keeps what it had";
}

TEST_F(ShaderProgramsTest, MatricesReachTheCurrentShaderAndTheManualClearDrawsWithout) {
  CRecordingDevice* device = m_graphics.Device();
  device->AnswerPrograms({"", 0, {Uniform("oz_Matrices", 4, 4, 5)}});
  const CShader* shader = Current("s", 0);
  // Applying the shader has already uploaded the matrices once; clearing the record leaves the
  // write caused by GR_D3D_SetMatrix as the only one.
  device->ClearRecord();
  Matrix44 world;
  Matrix_Identity(world);
  world.At(3, 0) = 7;
  GR_D3D_SetMatrix(MatrixSlot_World, world);
  ASSERT_EQ(device->RegisterWrites().size(), 1u);
  const std::vector<float> slots = LastFloats();
  ASSERT_EQ(slots.size(), 80u);
  // Changing one matrix sends the whole array again, so each slot, 16 floats further on than the
  // last, is compared bit for bit with what the engine now holds, the world matrix and the others
  // alike.
  for (int slot = 0; slot < MatrixSlot_Count; ++slot) {
    Matrix44 m;
    GR_D3D_GetMatrix(slot, m);
    EXPECT_EQ(std::memcmp(slots.data() + 16 * slot, m.m, 64), 0) << g_MatrixSlotNames[slot];
  }

  const bool manual = ManualClears;
  ManualClears = true;
  device->ClearRecord();
  GR_D3D_Clear(0xFF00FF, 1.0f, 0, 1);
  // Put back before the first assertion, since a failing ASSERT returns at once and would leave
  // the global changed for later tests.
  ManualClears = manual;
  ASSERT_EQ(device->Draws().size(), 1u) << device->Describe();
  // Two program changes are expected around the one draw: the shader is taken off, then set again.
  ASSERT_EQ(device->ProgramSets().size(), 2u);
  EXPECT_FALSE(device->ProgramSets()[0]) << "the clear draws with no shader";
  // Sequence numbers order draws and writes against each other. The last register write follows
  // the draw, so the shader gets its matrices again once it is back.
  EXPECT_LT(device->Draws()[0].sequence, device->RegisterWrites().back().sequence);
  EXPECT_EQ(device->ProgramSets()[1].id, shader->program.id);
  EXPECT_EQ(device->CurrentProgram().id, shader->program.id);
  EXPECT_EQ(Shader_Current(), shader);
}

}  // namespace shader_programs_test
