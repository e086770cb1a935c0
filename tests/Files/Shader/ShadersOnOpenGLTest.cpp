// Script shaders on OpenGL (Mesa's software renderer behind SDL's offscreen driver): a tint
// uniform scales a vertex buffer's colours exactly, frozen or not; a shader sampling the base
// texture shows its texels at 1:1, and after the shader is reset the fixed pipeline draws the
// same pixels. No OpenGL context is a failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Files/Function/Function_Graphics_Surface.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Function/Function_Vertex.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/Shader/Shader.h"
#include "Files/Shader/ShaderPlatform.h"
#include "Platform/MemoryManager.h"
#include "Support/BuiltinCall.h"
#include "Support/OpenGLFixture.h"
#include "host/gpu/Device.h"
#include "host/gpu/gl/GLShaders.h"

namespace shaders_on_opengl_test {

using builtin_test::R;

// Runs a built-in that takes no arguments by its body, without looking it up by name.
double Call(BuiltinFunctionBody body) {
  ScriptValue result{};
  result.kind = VALUE_REAL;
  body(result, nullptr, nullptr, 0, nullptr);
  return result.real;
}

// The surface and the texture are both this wide and high, so a texel falls on exactly one pixel.
constexpr int32_t kSide = 8;

// The engine's attribute names and its five matrices; the fourth slot of the array is
// world x view x projection, used as GLSL writes it for row vectors (M * v).
const char* const kVertex = R"(in vec2 oz_Position;
in vec4 oz_Colour;
in vec2 oz_TexCoord;
uniform mat4 oz_Matrices[5];
out vec4 v_colour;
out vec2 v_uv;
void main() {
  gl_Position = oz_Matrices[4] * vec4(oz_Position, 0.0, 1.0);
  v_colour = oz_Colour;
  v_uv = oz_TexCoord;
}
)";
// The text has no #version line of its own; GLProgram_ScriptFragmentText prepares it before the
// reference compiler reads it.
const char* const kTintFragment = R"(in vec4 v_colour;
in vec2 v_uv;
uniform vec4 tint;
out vec4 o_colour;
void main() { o_colour = v_colour * tint; }
)";
// The texel is multiplied by the vertex colour, so it comes out unchanged only when drawn in
// opaque white, as the test does.
const char* const kTextureFragment = R"(in vec4 v_colour;
in vec2 v_uv;
uniform sampler2D oz_BaseTexture;
out vec4 o_colour;
void main() { o_colour = texture(oz_BaseTexture, v_uv) * v_colour; }
)";

class ShadersOnOpenGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_gl.Start(64, 48), nullptr);
    // The frame stays open for the whole test and is ended in TearDown.
    ASSERT_TRUE(Start_Frame());
    int id = -1;
    // The function table outlasts a test, so the vertex functions are registered only if an
    // earlier test has not done so.
    if (!Code_Function_Find("vertex_begin", &id)) InitVertexFunctions();
    m_surface = GR_Surface_Create(kSide, kSide, -1);
    ASSERT_GE(m_surface, 0);
  }
  // Shaders, buffers, surfaces and textures are freed while the OpenGL context still exists;
  // stopping the fixture has to come last. The surface stack is cleared before the surfaces it may
  // refer to.
  void TearDown() override {
    Shader_FreeAll();
    VertexBuffer_FreeAll();
    VertexFormat_Shutdown();
    GR_Surface_ClearStack();
    GR_Surface_FreeAll();
    GR_Texture_FreeAll();
    End_Frame(false);
    m_gl.Stop();
  }

  // A failed compile is reported with its error text but does not end the test, as this function
  // must return a shader; the callers assert Compiled() before drawing.
  CShader* Compiled(const char* name, const char* fragment) {
    const char* texts[kShaderTextCount] = {nullptr, nullptr, kVertex, fragment};
    const ShaderDataBlock blocks[kShaderDataBlocks];
    const uint8_t* further[kShaderFurtherBlocks] = {};
    CShader* shader = Shader_Add(name, 0, texts, blocks, further, {});
    EXPECT_TRUE(Shader_Compile(shader)) << (shader->errorText.Get() ? shader->errorText.Get() : "");
    return shader;
  }
  // Null takes the script shader off, and drawing goes back to the fixed pipeline.
  void Use(CShader* shader) {
    Shader_SetPending(shader);
    Shader_Apply();
  }
  // Clears the surface, draws, and reads it back as 0xAARRGGBB rows.
  template <typename Draw>
  std::vector<uint32_t> Picture(Draw draw) {
    EXPECT_TRUE(GR_Surface_SetTarget(0, m_surface));
    GR_D3D_Clear(0, 1.0f, 0, 1);
    draw();
    // Drawing may still be waiting in the batch, and it must go out while the surface is the
    // target; flushed after the reset it would land elsewhere and the picture would stay empty.
    GraphicsFlush();
    EXPECT_TRUE(GR_Surface_ResetTarget());
    uint32_t* read = GR_D3D_ReadTexturePixels(GR_Texture_Get(GR_Surface_GetTexture(m_surface)), 0, 0, kSide, kSide);
    EXPECT_NE(read, nullptr);
    if (!read) return {};
    // The pixels are copied because the read-back block belongs to the caller and is freed right
    // below.
    std::vector<uint32_t> pixels(read, read + kSide * kSide);
    MEM_FREE(read);
    return pixels;
  }

  int32_t m_surface = -1;
  OpenGLFixture m_gl;
};

TEST_F(ShadersOnOpenGL, ATintUniformScalesColoursExactlyFrozenOrNot) {
  // Position is added before colour, and the vertices further down are written in that same order.
  Call(F_VertexFormatBegin);
  Call(F_VertexFormatAddPosition);
  Call(F_VertexFormatAddColour);
  const double format = Call(F_VertexFormatEnd);
  const double buffer = R("vertex_create_buffer", {});
  R("vertex_begin", {buffer, format});
  // Two triangles share the diagonal from (8, 0) to (0, 8) and together cover the whole surface,
  // so no cleared pixel is left in the picture.
  const float corners[6][2] = {{0, 0}, {kSide, 0}, {0, kSide}, {kSide, 0}, {kSide, kSide}, {0, kSide}};
  for (const auto& corner : corners) {
    R("vertex_position", {buffer, corner[0], corner[1]});
    R("vertex_colour", {buffer, double(50 << 16 | 100 << 8 | 200), 1.0});  // red 200, green 100, blue 50
  }
  R("vertex_end", {buffer});
  CShader* tint = Compiled("tint", kTintFragment);
  ASSERT_TRUE(tint->Compiled());
  const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  // The unfrozen pass has to be the first, as the same buffer is frozen for the second.
  for (const bool frozen : {false, true}) {
    if (frozen) R("vertex_freeze", {buffer});
    const std::vector<uint32_t> pixels = Picture([&] {
      // The shader must be current before its uniform is set, since the setter writes to the
      // current shader.
      Use(tint);
      ASSERT_TRUE(Shader_SetUniformFValues(Shader_GetUniform(tint, "tint"), 4, half));
      R("vertex_submit", {buffer, 4, -1});
      Use(nullptr);
    });
    // Halving 200, 100 and 50 gives 100, 50 and 25, which are 0x64, 0x32 and 0x19. The inputs are
    // even, so no rounding blurs the comparison, and alpha is multiplied by 1.
    EXPECT_EQ(pixels, std::vector<uint32_t>(kSide * kSide, 0xFF643219u)) << (frozen ? "frozen" : "not frozen");
  }
}

TEST_F(ShadersOnOpenGL, TheBaseTextureShowsAtOneToOneAndTheFixedPipelineMatchesAfterAReset) {
  std::vector<uint32_t> texels(kSide * kSide);
  // The low part, i * 11, differs for each texel, so a shifted or flipped picture cannot match. It
  // reaches 693 at most, which spills into green but not into red: texel 63 is 0xFF1B02B5.
  for (int i = 0; i < kSide * kSide; ++i)
    texels[size_t(i)] = 0xFF000000u | uint32_t(i * 37 % 256) << 16 | uint32_t(i * 11);
  const int32_t id = GR_Texture_CreateFromPixels(kSide, kSide, texels.data(), int32_t(texels.size() * 4));
  ASSERT_GE(id, 0);
  CShader* textured = Compiled("textured", kTextureFragment);
  ASSERT_TRUE(textured->Compiled());
  EXPECT_EQ(textured->baseTextureSampler, 0);
  const auto drawTexture = [&] {
    EXPECT_TRUE(GR_Texture_DrawPart(id, 0, 0, kSide, kSide, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  };
  const std::vector<uint32_t> shaded = Picture([&] {
    Use(textured);
    drawTexture();
    // The batched quad has to be drawn before the shader is taken off, or it could go through the
    // fixed pipeline.
    GraphicsFlush();
    Use(nullptr);
  });
  EXPECT_EQ(shaded, texels);
  // The same draw without a shader: equal pixels show that the reset left nothing of the shader
  // behind.
  const std::vector<uint32_t> fixed = Picture(drawTexture);
  EXPECT_EQ(fixed, shaded);
}

TEST_F(ShadersOnOpenGL, AFaultyTextFailsItsStageWithTheTextsOwnLineNumbers) {
  const char* texts[kShaderTextCount] = {nullptr, nullptr, kVertex,
                                         "out vec4 o_colour;\nvoid main() { o_colour = nope; }\n"};
  const ShaderDataBlock blocks[kShaderDataBlocks];
  const uint8_t* further[kShaderFurtherBlocks] = {};
  CShader* bad = Shader_Add("bad", 0, texts, blocks, further, {});
  EXPECT_FALSE(Shader_Compile(bad));
  EXPECT_EQ(bad->failedStage, SHADER_STAGE_FRAGMENT);
  ASSERT_NE(bad->errorText.Get(), nullptr);
  EXPECT_NE(std::string(bad->errorText.Get()).find("0:2("), std::string::npos) << bad->errorText.Get();
}

// The reference compiler accepts every text the device compiles: its own and the tests'.
TEST(GLProgramTexts, TheReferenceCompilerAcceptsEveryText) {
  // The engine's own programs come first, then the two test fragments, each paired with the test's
  // vertex text.
  std::vector<std::pair<std::string, std::string>> programs = GLProgram_FixedTexts();
  for (const char* fragment : {kTintFragment, kTextureFragment})
    programs.emplace_back(GLProgram_ScriptVertexText(kVertex), GLProgram_ScriptFragmentText(fragment));
  const std::string directory = ::testing::TempDir();
  int checked = 0;
  for (const auto& [vertex, fragment] : programs) {
    for (const auto& [text, extension] : {std::pair{vertex, ".vert"}, std::pair{fragment, ".frag"}}) {
      // The extension tells glslangValidator which stage it is reading, and the counter keeps the
      // files apart: program0.vert, program1.frag and so on.
      const std::string path = directory + "/program" + std::to_string(checked++) + extension;
      std::ofstream(path) << text;
      const std::string command = "glslangValidator " + path + " > " + path + ".log 2>&1";
      // An exit status other than 0 fails the check, also when the validator cannot be run at all;
      // the message then shows the text and the log written beside it.
      EXPECT_EQ(std::system(command.c_str()), 0) << text << "\n" << std::ifstream(path + ".log").rdbuf();
    }
  }
}

}  // namespace shaders_on_opengl_test
