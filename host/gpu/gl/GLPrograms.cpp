// The GL device's script programs: GLSL 3.30 texts compiled and linked with the engine's
// attribute names bound to the layouts' locations, their active uniforms as the engine's
// uniform table, and uniform writes from 16-byte registers. The vertex text's own main runs
// inside the device's, which turns its Direct3D clip-space position into OpenGL's exactly as
// the fixed-function programs do.
#include <algorithm>
#include <cstring>
#include <regex>

#include "host/gpu/gl/GLDeviceInternal.h"

namespace {

// Each pair ties a vertex input name to its location before linking, which is what lets one vertex
// layout feed any script program. The plain and the numbered spelling of the first texture
// coordinate share location 3, and the last one lands on 3 + 7 = 10, just below the second colour
// at 11.
const std::vector<std::pair<const char*, GLuint>> kAttributeNames = {
    {"oz_Position", GLAttrib_Position},
    {"oz_Normal", GLAttrib_Normal},
    {"oz_Colour", GLAttrib_Colour0},
    {"oz_TexCoord", GLAttrib_TexCoord0},
    {"oz_TexCoord0", GLAttrib_TexCoord0},
    {"oz_TexCoord1", GLAttrib_TexCoord0 + 1},
    {"oz_TexCoord2", GLAttrib_TexCoord0 + 2},
    {"oz_TexCoord3", GLAttrib_TexCoord0 + 3},
    {"oz_TexCoord4", GLAttrib_TexCoord0 + 4},
    {"oz_TexCoord5", GLAttrib_TexCoord0 + 5},
    {"oz_TexCoord6", GLAttrib_TexCoord0 + 6},
    {"oz_TexCoord7", GLAttrib_TexCoord0 + 7},
    {"oz_Colour1", GLAttrib_Colour1},
    {"oz_BlendWeight", GLAttrib_BlendWeight},
    {"oz_BlendIndices", GLAttrib_BlendIndices},
    {"oz_Tangent", GLAttrib_Tangent},
    {"oz_Binormal", GLAttrib_Binormal},
};

// Uniforms of the device's own text, left out of the table.
constexpr const char* kDevicePrefix = "oz_Device";
// This name begins with kDevicePrefix on purpose: CreateProgram takes its location and then keeps
// it out of the script's table.
constexpr const char* kPixelShiftName = "oz_DevicePixelShift";

// "#version 330 core" before a text without a version line; #line keeps the text's own line
// numbers in the log.
std::string Versioned(const char* text) {
  // Only leading blanks are skipped in the search for a version line. An empty or blank text gives
  // npos and gets the default line as well.
  const std::string source = text;
  const size_t first = source.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && source.compare(first, 8, "#version") == 0) return source;
  return "#version 330 core\n#line 1\n" + source;
}

// The script's main becomes oz_ScriptMain, called from the device's main: y mirrored, the
// half-pixel shift, depth 0..1 to -1..1.
std::string WrappedVertex(const char* text) {
  // The word boundary leaves names such as "domain(" alone, and the captured group keeps any
  // blanks before the bracket, so "main (" becomes "oz_ScriptMain (". Static, so the pattern is
  // built once.
  static const std::regex kMain(R"(\bmain(\s*\())");
  std::string source = std::regex_replace(Versioned(text), kMain, "oz_ScriptMain$1");
  // The leading newline ends a last script line that has none, for instance a line comment that
  // would otherwise swallow the declaration. The shift is multiplied by p.w because the later
  // division by w takes it out again. Depth 0 gives -w and depth w gives +w, the two ends of
  // OpenGL's range.
  source +=
      "\nuniform vec2 oz_DevicePixelShift;\n"
      "void main() {\n"
      "  oz_ScriptMain();\n"
      "  vec4 p = gl_Position;\n"
      "  gl_Position = vec4(p.x + oz_DevicePixelShift.x * p.w, -p.y + oz_DevicePixelShift.y * p.w,\n"
      "                     2.0 * p.z - p.w, p.w);\n"
      "}\n";
  return source;
}

// A GL uniform type as the engine's table row: base type, registers per element (GLSL
// matrix columns, which hold the rows of the row-vector convention) and values per register.
bool Describe(GLenum type, DeviceUniform& u) {
  // GLSL names matrices columns first, so a mat2x3 is two columns of three values: rows 2, columns
  // 3 here.
  struct Shape {
    GLenum gl;
    DeviceUniformType base;
    uint32_t rows, columns;
  };
  static constexpr Shape kShapes[] = {
      {GL_FLOAT, DeviceUniformType::Float, 1, 1},
      {GL_FLOAT_VEC2, DeviceUniformType::Float, 1, 2},
      {GL_FLOAT_VEC3, DeviceUniformType::Float, 1, 3},
      {GL_FLOAT_VEC4, DeviceUniformType::Float, 1, 4},
      {GL_INT, DeviceUniformType::Int, 1, 1},
      {GL_INT_VEC2, DeviceUniformType::Int, 1, 2},
      {GL_INT_VEC3, DeviceUniformType::Int, 1, 3},
      {GL_INT_VEC4, DeviceUniformType::Int, 1, 4},
      {GL_BOOL, DeviceUniformType::Bool, 1, 1},
      {GL_BOOL_VEC2, DeviceUniformType::Bool, 1, 2},
      {GL_BOOL_VEC3, DeviceUniformType::Bool, 1, 3},
      {GL_BOOL_VEC4, DeviceUniformType::Bool, 1, 4},
      {GL_FLOAT_MAT2, DeviceUniformType::Float, 2, 2},
      {GL_FLOAT_MAT3, DeviceUniformType::Float, 3, 3},
      {GL_FLOAT_MAT4, DeviceUniformType::Float, 4, 4},
      {GL_FLOAT_MAT2x3, DeviceUniformType::Float, 2, 3},
      {GL_FLOAT_MAT2x4, DeviceUniformType::Float, 2, 4},
      {GL_FLOAT_MAT3x2, DeviceUniformType::Float, 3, 2},
      {GL_FLOAT_MAT3x4, DeviceUniformType::Float, 3, 4},
      {GL_FLOAT_MAT4x2, DeviceUniformType::Float, 4, 2},
      {GL_FLOAT_MAT4x3, DeviceUniformType::Float, 4, 3},
  };
  for (const Shape& shape : kShapes) {
    if (shape.gl != type) continue;
    u.type = shape.base;
    u.rows = shape.rows;
    u.columns = shape.columns;
    return true;
  }
  // Samplers carry no register data and count as one row of one value. Types in neither list
  // return false, and CreateProgram then leaves the uniform out of the table.
  switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_RECT:
      u.type = DeviceUniformType::Sampler;
      u.rows = u.columns = 1;
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string GLProgram_ScriptVertexText(const char* text) { return WrappedVertex(text); }
std::string GLProgram_ScriptFragmentText(const char* text) { return Versioned(text); }

// result.program is set only at the very end, so on every early return the caller has just the log
// and the failed stage: 1 for the fragment text, 2 for linking. Shader objects made before a
// failure are deleted on the way out.
DeviceProgramResult CGLDevice::CreateProgram(const char* vertexText, const char* fragmentText) {
  DeviceProgramResult result;
  if (!vertexText || !fragmentText) {
    result.log = "a program needs both texts";
    return result;
  }
  const std::string vertexSource = GLProgram_ScriptVertexText(vertexText);
  const std::string fragmentSource = GLProgram_ScriptFragmentText(fragmentText);
  const GLuint vertex = m_gl.CompileShaderStrict(GL_VERTEX_SHADER, vertexSource.c_str(), result.log);
  if (!vertex) return result;
  const GLuint fragment = m_gl.CompileShaderStrict(GL_FRAGMENT_SHADER, fragmentSource.c_str(), result.log);
  if (!fragment) {
    m_gl.DeleteShader(vertex);
    result.failedStage = 1;
    return result;
  }
  ScriptProgram program;
  program.id = m_gl.LinkProgramBound(vertex, fragment, kAttributeNames, result.log);
  // Deleted whether or not the link worked, since a linked program no longer needs its shader
  // objects.
  m_gl.DeleteShader(vertex);
  m_gl.DeleteShader(fragment);
  if (!program.id) {
    result.failedStage = 2;
    return result;
  }
  int32_t stage = 0;
  // Uniform writes go to the program in use, so it must be bound before the loop gives the
  // samplers their units.
  m_gl.UseProgram(program.id);
  for (CGLState::ActiveUniform& active : m_gl.ActiveUniforms(program.id)) {
    // Has to come before the prefix test below, which skips this uniform.
    if (active.name == kPixelShiftName) program.pixelShift = active.location;
    DeviceUniform u;
    if (active.name.rfind(kDevicePrefix, 0) == 0 || !Describe(active.type, u)) continue;
    u.name = active.name;
    // An array of three mat4 has 4 rows and 3 elements, hence 12 registers.
    u.elements = static_cast<uint32_t>(std::max(active.size, 1));
    u.registers = u.rows * u.elements;
    if (u.type == DeviceUniformType::Sampler) {
      // Samplers take texture units 0, 1, 2 in the order GL lists them. The unit is fixed here,
      // because SetProgramRegisters refuses samplers.
      u.stage = stage++;
      m_gl.Uniform1i(active.location, u.stage);
    }
    // The two vectors grow together, so one index finds both the engine's row and GL's location
    // and type. Pushing to one alone would send later values to the wrong uniform.
    program.table.push_back(std::move(u));
    program.active.push_back(std::move(active));
  }
  // Ids count upwards and are not reused on release, so an old handle does not pick up the next
  // program created.
  const uint32_t id = m_nextScriptProgram++;
  m_scriptPrograms.emplace(id, std::move(program));
  result.program = ProgramHandle{id};
  return result;
}

void CGLDevice::ReleaseProgram(ProgramHandle program) {
  const auto found = m_scriptPrograms.find(program.id);
  if (found == m_scriptPrograms.end()) return;
  m_gl.DeleteProgram(found->second.id);
  m_scriptPrograms.erase(found);
  // Id 0 stands for no script program. Clearing it here keeps the current id from naming a program
  // that is gone.
  if (m_scriptProgram == program.id) m_scriptProgram = 0;
}

// Only records the choice, with an unknown handle selecting none. The GL binding happens in
// UseScriptProgram or when registers are written.
void CGLDevice::SetProgram(ProgramHandle program) {
  m_scriptProgram = m_scriptPrograms.count(program.id) ? program.id : 0;
}

// Returns a copy whose order matters: a row's position is the index SetProgramRegisters expects.
std::vector<DeviceUniform> CGLDevice::ProgramUniforms(ProgramHandle program) const {
  const auto found = m_scriptPrograms.find(program.id);
  return found == m_scriptPrograms.end() ? std::vector<DeviceUniform>{} : found->second.table;
}

// The pointer leads into m_scriptPrograms and must not be kept past the program's release.
const CGLDevice::ScriptProgram* CGLDevice::CurrentScriptProgram() const {
  const auto found = m_scriptPrograms.find(m_scriptProgram);
  return found == m_scriptPrograms.end() ? nullptr : &found->second;
}

// Clip space spans 2 across the viewport, so 1 / width is half a pixel: 1/800 for a width of 800.
// An empty viewport counts as one pixel, which avoids dividing by zero.
void CGLDevice::UseScriptProgram(const ScriptProgram& program) {
  m_gl.UseProgram(program.id);
  const DeviceViewport& viewport = m_resources.Viewport();
  m_gl.Uniform2f(program.pixelShift, 1.0f / static_cast<float>(std::max(1, viewport.width)),
                 1.0f / static_cast<float>(std::max(1, viewport.height)));
}

void CGLDevice::SetProgramRegisters(uint32_t uniform, const void* registers, uint32_t count, bool integers) {
  const ScriptProgram* program = CurrentScriptProgram();
  if (!program || !registers || uniform >= program->table.size()) return;
  const DeviceUniform& u = program->table[uniform];
  if (u.type == DeviceUniformType::Sampler) return;
  // Only whole elements are written, and no more than the uniform has. Six registers for a mat4
  // array give 6 / 4 = 1 matrix, and the last two are ignored.
  const uint32_t elements = std::min(u.elements, count / u.rows);
  if (elements == 0) return;
  const bool wantsFloats = u.type == DeviceUniformType::Float;
  const auto* words = static_cast<const uint32_t*>(registers);
  // Registers are four words wide, but GL wants the values without gaps. For a vec3 array, element
  // 1 is read from words 4 to 6 and lands in packed[3] to packed[5].
  std::vector<uint32_t> packed(size_t(elements) * u.rows * u.columns);
  size_t at = 0;
  for (uint32_t r = 0; r < elements * u.rows; ++r) {
    for (uint32_t k = 0; k < u.columns; ++k) {
      const uint32_t word = words[size_t(r) * 4 + k];
      float f = 0;
      int32_t i = 0;
      // The same 32 bits are viewed both ways, and `integers` tells which view the caller meant. A
      // conversion happens only where that differs from the uniform's type: integer 3 becomes 3.0,
      // and float 2.7 becomes 2. Otherwise the bits pass through unchanged.
      std::memcpy(&f, &word, 4);
      std::memcpy(&i, &word, 4);
      if (wantsFloats && integers) {
        f = static_cast<float>(i);
        std::memcpy(&packed[at], &f, 4);
      } else if (!wantsFloats && !integers) {
        i = static_cast<int32_t>(f);
        std::memcpy(&packed[at], &i, 4);
      } else {
        packed[at] = word;
      }
      ++at;
    }
  }
  // The program is bound here since registers may be set before any draw has put it in use.
  m_gl.UseProgram(program->id);
  m_gl.UniformValues(program->active[uniform].location, program->active[uniform].type, static_cast<GLsizei>(elements),
                     packed.data());
}
