// Shaders: "SHDR" records through the writer and the reader (plain and extended forms, empty
// slots), a compile without a device leaving "Invalid shader", the pending and current
// shader, and the shader built-ins' argument checks.
#include "Files/Shader/Shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/LoadGame.h"
#include "Support/GameDataTestSupport.h"
#include "Support/RecordingGraphics.h"
#include "Support/ValueBuilders.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace {

using DataWriter::CDataWriter;
using DataWriter::ShaderRecord;

using value_test::Real;

// Apart from the test that makes its own recording graphics, these tests run without a device, so
// loading gives shaders that did not compile. The shader table, the last error and the run options
// are global, and are reset around each test.
class ShaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Shader_FreeAll();
    LoadGame_ClearError();
    Error_Reset();
    g_RunOptions.headless = true;  // reports go to the last error, no dialog
    // The function table outlasts a test, so the built-ins are registered once per process. The
    // static m_first remembers the id of shader_set, from which the order of the others is
    // checked.
    if (m_first < 0) {
      Shader_RegisterFunctions();
      Code_Function_Find("shader_set", &m_first);
    }
  }
  void TearDown() override {
    Shader_FreeAll();
    g_RunOptions.headless = false;
    Error_Reset();
  }

  // Writes the records into a complete data file and reads the chunk back. The bytes stay in
  // m_data, so a test can damage them and load them again.
  bool Load(const std::vector<ShaderRecord>& shaders) {
    CDataWriter w;
    w.Chunk("SHDR", [&](CDataWriter& c) { DataWriter::WriteSHDR(c, shaders); });
    m_data = w.Finish();
    return Shader_Load(ChunkOf(m_data, "SHDR"));
  }

  // Calls a shader built-in with the given arguments; returns its real result (NaN for none).
  double Call(const char* name, std::vector<ScriptValue> args) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    BuiltinFunctionBody body = nullptr;
    // The body is fetched and called directly, so a complaint about the number or type of
    // arguments is the built-in's own.
    Code_Function_GetInfo(id, nullptr, &body, nullptr);
    ScriptValue result = value_test::Undefined();
    body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result.Kind() == VALUE_REAL ? result.real : std::nan("");
  }
  std::string LastError() { return Error_LastText(); }

  std::vector<uint8_t> m_data;
  static inline int m_first = -1;
};

// Slots 0 and 1 are left unset, which the reader must give back as null; 2 and 3 are the GLSL
// pair, 4 and 5 the HLSL pair.
ShaderRecord Shader(const char* name) {
  ShaderRecord s;
  s.name = name;
  s.texts[2] = "vertex glsl";
  s.texts[3] = "fragment glsl";
  s.texts[4] = "vertex hlsl";
  s.texts[5] = "fragment hlsl";
  return s;
}

TEST_F(ShaderTest, RecordsRoundTrip) {
  ShaderRecord plain = Shader("sh_plain");
  plain.type = 3;
  plain.texts[0] = "glsl es vertex";
  plain.attributes = {"in_Position", "in_Colour"};
  ShaderRecord missing;
  missing.present = false;
  ShaderRecord extended = Shader("sh_extended");
  extended.extended = true;
  extended.version = 2;
  // Empty blocks lie between filled ones, to show that they come back as null without shifting
  // those after them: block 1 is null and block 2 still starts with 4.
  extended.blocks = {std::vector<uint8_t>{1, 2, 3}, {}, std::vector<uint8_t>{4}, {}};
  extended.furtherBlocks = {std::vector<uint8_t>{9, 9}, {}};
  // Must be in place before Load, because loading also compiles the shaders and the complaints are
  // written then.
  RunnerLogCapture log;
  ASSERT_TRUE(Load({plain, missing, extended})) << LoadGame_LastError();

  ASSERT_EQ(Shader_Count(), 2) << "an offset of 0 adds no shader";
  const CShader* const p = Shader_Data(0);
  EXPECT_STREQ(p->name, "sh_plain");
  EXPECT_EQ(p->index, 0);
  EXPECT_EQ(p->type, 3);
  EXPECT_STREQ(p->texts[0], "glsl es vertex");
  EXPECT_EQ(p->texts[1], nullptr);
  EXPECT_STREQ(p->VertexText(), "vertex glsl") << "the device compiles the GLSL pair";
  EXPECT_STREQ(p->FragmentText(), "fragment glsl");
  ASSERT_EQ(p->attributes.size(), 2u);
  EXPECT_STREQ(p->attributes[1], "in_Colour");
  // The missing record takes no index, so the third record is shader 1.
  const CShader* const e = Shader_Data(1);
  EXPECT_EQ(e->index, 1);
  // The test gives this record no type of its own; 1 is what remains once the mark is taken off
  // the stored word.
  EXPECT_EQ(e->type, 1) << "bit 31 marks the extended form";
  ASSERT_NE(e->blocks[0].data, nullptr);
  EXPECT_EQ(e->blocks[0].size, 3);
  EXPECT_EQ(e->blocks[0].data[2], 3);
  EXPECT_EQ(e->blocks[1].data, nullptr);
  EXPECT_EQ(e->blocks[2].data[0], 4);
  ASSERT_NE(e->furtherBlocks[0], nullptr);
  EXPECT_EQ(e->furtherBlocks[0][0], 9);
  EXPECT_EQ(e->furtherBlocks[1], nullptr);
  // Without a device no shader compiles: each says so and is not compiled.
  EXPECT_FALSE(p->Compiled());
  EXPECT_STREQ(p->errorText.Get(), "Invalid shader");
  EXPECT_TRUE(log.Contains("Invalid shader (is it marked as incompatible type for this target?) \"sh_extended\":\n"));
  EXPECT_EQ(Shader_Find("sh_extended"), 1);
  // Names are compared with regard to case.
  EXPECT_EQ(Shader_Find("SH_EXTENDED"), -1);
  EXPECT_EQ(Shader_Data(2), nullptr);
  EXPECT_FALSE(Shader_Exists(-1));
}

TEST_F(ShaderTest, MalformedRecordsAreRefusedNamingTheChunk) {
  ShaderRecord s = Shader("bad");
  s.extended = true;
  s.version = 1;
  s.blocks[0] = {1, 2, 3, 4};
  // The undamaged file has to load first, so that the refusal below can only be due to the byte
  // changed.
  ASSERT_TRUE(Load({s}));
  // The first block's size now runs past the data.
  const uint32_t record = static_cast<uint32_t>(m_data[20] | m_data[21] << 8 | m_data[22] << 16 | m_data[23] << 24);
  // The block's size is the word 13 places into the record. Setting its top byte turns a size of 4
  // into 0x7F000004, far past the end of the data.
  const uint32_t sizeAt = record + 4 * 13;
  m_data[sizeAt + 3] = 0x7F;
  Shader_FreeAll();
  EXPECT_FALSE(Shader_Load(ChunkOf(m_data, "SHDR")));
  // Searching backwards from position 0 can only match at the very start, so this is a test of the
  // prefix; the offset that follows is left open.
  EXPECT_EQ(std::string(LoadGame_LastError()).rfind("LOADGAME: [SHDR] a shader data block at offset", 0), 0u)
      << LoadGame_LastError();
}

TEST_F(ShaderTest, PendingAndCurrent) {
  ASSERT_TRUE(Load({Shader("a"), Shader("b")}));
  CShader* const a = Shader_Data(0);
  Shader_SetPending(a);
  EXPECT_TRUE(Shader_Changed());
  // Nothing has been applied yet, so the current shader is still null. A change is a difference
  // between pending and current, and setting null again takes it away without an apply.
  Shader_SetPending(nullptr);
  EXPECT_FALSE(Shader_Changed()) << "back to the current one";
  Shader_SetPending(a);
  Shader_Apply();
  EXPECT_EQ(Shader_Current(), a);
  EXPECT_FALSE(Shader_Changed());
  EXPECT_EQ(Shader_CurrentSampler(), -1) << "no sampler found by a compile that did not run";
  Shader_FreeAll();
  // Both pointers must go with the table, or they would still point at freed shaders.
  EXPECT_EQ(Shader_Current(), nullptr);
  EXPECT_EQ(Shader_Pending(), nullptr);
}

TEST_F(ShaderTest, BuiltinsCheckTheirArguments) {
  // Registered in their fixed order.
  const char* const order[kShaderBuiltinCount] = {"shader_set",
                                                  "shader_reset",
                                                  "shader_get_uniform",
                                                  "shader_get_sampler_index",
                                                  "shader_set_uniform_i",
                                                  "shader_set_uniform_i_array",
                                                  "shader_set_uniform_f",
                                                  "shader_set_uniform_f_array",
                                                  "shader_set_uniform_matrix",
                                                  "shader_set_uniform_matrix_array",
                                                  "shader_is_compiled",
                                                  "shaders_are_supported",
                                                  "texture_set_stage",
                                                  "texture_get_texel_width",
                                                  "texture_get_texel_height"};
  // The ids must follow one another without a gap: entry 3, for instance, has the id of shader_set
  // plus 3.
  for (int i = 0; i < kShaderBuiltinCount; ++i) {
    int id = -1;
    ASSERT_TRUE(Code_Function_Find(order[i], &id));
    EXPECT_EQ(id, m_first + i) << order[i];
  }

  // No shaders: 0 is illegal, -1 is accepted and changes nothing.
  Call("shader_set", {Real(0)});
  EXPECT_NE(LastError().find("Illegal shader handle"), std::string::npos) << LastError();
  // The last error stays until it is reset; without this the next check would see the old text.
  Error_Reset();
  Call("shader_set", {Real(-1)});
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(Shader_Current(), nullptr);
  // shader_reset takes no arguments, so a single one is already too many.
  Call("shader_reset", {Real(1)});
  EXPECT_NE(LastError().find("shader_set: Illegal argument count"), std::string::npos);
  Error_Reset();
  // An unknown handle gives a result of 0 as well as the error.
  EXPECT_EQ(Call("shader_is_compiled", {Real(3)}), 0);
  EXPECT_NE(LastError().find("Illegal shader handle"), std::string::npos);
  Error_Reset();

  // Matrix arrays: 20 values make one matrix; 15 are too few.
  ScriptValue array = value_test::Undefined();
  // Only whole matrices of 16 values count: 20 / 16 makes one, with 4 values left over, while 15 /
  // 16 makes none and is an error.
  for (int i = 0; i < 20; ++i) {
    const ScriptValue cell = Real(i);
    Variable_WriteIndexed(&array, &cell, i);
  }
  Call("shader_set_uniform_matrix_array", {Real(0), array});
  EXPECT_EQ(LastError(), "");
  ScriptValue_Free(&array);
  // The value must be undefined again before it is refilled, so that the second array starts empty
  // and holds just 15 values.
  array.kind = VALUE_UNDEFINED;
  for (int i = 0; i < 15; ++i) {
    const ScriptValue cell = Real(i);
    Variable_WriteIndexed(&array, &cell, i);
  }
  Call("shader_set_uniform_matrix_array", {Real(0), array});
  EXPECT_NE(LastError().find("Illegal array count"), std::string::npos) << LastError();
  ScriptValue_Free(&array);
  Error_Reset();
  // A plain number stands where the array belongs, which is refused by type before any count
  // matters.
  Call("shader_set_uniform_f_array", {Real(0), Real(3)});
  EXPECT_NE(LastError().find("Illegal argument type"), std::string::npos) << LastError();
}

TEST_F(ShaderTest, TexelSizesOfTexturesAndPageHandles) {
  // Gives this test a device, without which no texture could be created; it is a local, so the
  // other tests stay without one.
  CRecordingGraphics graphics;
  const int32_t id = GR_Texture_Create(256, 64, false, false, 0);
  ASSERT_TRUE(GR_Texture_Exists(id));
  // 1 / 256 is exact in binary, as is 1 / 64, so the results can be compared for equality.
  EXPECT_EQ(Call("texture_get_texel_width", {Real(id)}), 0.00390625);
  EXPECT_EQ(Call("texture_get_texel_height", {Real(id)}), 1.0 / 64);
  // The last field ties the entry to the texture; the entry itself covers only 16 by 16 of its
  // texels.
  CTexturePage entry = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(id)};
  const int64_t handle = TexturePage_Handle(&entry);
  // The texel size is that of the whole texture, 1 / 256, and not 1 / 16 as the entry's own width
  // would give.
  EXPECT_EQ(Call("texture_get_texel_width", {Real(static_cast<double>(handle))}), 0.00390625);
  // Neither a texture nor a handle: the answer falls back to 1.
  EXPECT_EQ(Call("texture_get_texel_width", {Real(-1)}), 1.0);
  EXPECT_EQ(Call("texture_get_texel_width", {Real(static_cast<double>(handle + 7))}), 1.0) << "not a live handle";
  Call("texture_set_stage", {Real(0), Real(static_cast<double>(handle))});
  EXPECT_EQ(graphics.Device()->TextureBinds().back().texture, GR_Texture_Get(id)->deviceTexture);
  // The entry lives on the stack, so its handle has to be forgotten before the test returns;
  // otherwise it would lead to a dead object.
  TexturePage_ForgetHandle(&entry);
  GR_Texture_Free(id);
}

}  // namespace
