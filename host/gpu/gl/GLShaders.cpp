/*
 * Assembles, builds and feeds the fixed-function shader programs. Two GLSL templates are turned
 * into variants by replacing the SHADE marker and inserting defines, then Build compiles and links
 * a pair and looks up its uniform locations. After that the setters go through Same, which holds
 * the last value of each uniform and drops repeats, while the light uniforms are sent on every
 * call. Since uniform writes reach the program in use, it must be bound before any setter is
 * called; Build does this itself only for its own first write.
 */
#include "host/gpu/gl/GLShaders.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The order must follow GLUniform, because Build uses one index for both the name and the
// location. The assertion below checks only the count, so two swapped names would compile and send
// values to the wrong uniforms.
const char* const kUniformNames[] = {
    "u_worldViewProjection", "u_worldView",  "u_pixelShift", "u_fogSource", "u_texture0", "u_hasTexture",
    "u_colourStage",         "u_alphaStage", "u_alphaFunc",  "u_alphaRef",  "u_fogMode",  "u_fogRange",
    "u_fogColour",
};
static_assert(sizeof(kUniformNames) / sizeof(kUniformNames[0]) == static_cast<size_t>(GLUniform::Count));

// Matrices arrive as Direct3D's row-major rows; read by GLSL as columns, M * v is then the
// row vector times the matrix. The output position turns Direct3D clip space into OpenGL's:
// y is mirrored so that row 0 of every target is the top row, x and y move by half a pixel
// (Direct3D's pixel centres lie on whole coordinates, OpenGL's halfway), depth 0..1 becomes
// -1..1.
const char* const kVertexSource = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec2 a_texcoord;
uniform mat4 u_worldViewProjection;
uniform mat4 u_worldView;
uniform vec2 u_pixelShift;
uniform int u_fogSource;
SHADE out vec4 v_colour;
out vec2 v_texcoord;
out float v_fogCoord;
#if defined(LIT)
// Per-vertex lighting in view space: diffuse from the vertex colour, the ambient term given
// whole, no specular. Kinds: 0 off, 1 point (vector: position and range), 3 directional
// (vector: towards the light).
layout(location = 1) in vec3 a_normal;
uniform vec4 u_lightAmbient;
uniform int u_lightKind[8];
uniform vec4 u_lightColour[8];
uniform vec4 u_lightVector[8];
uniform vec4 u_lightAttenuation[8];
vec4 Lit(vec4 colour) {
  vec3 eye = (u_worldView * vec4(a_position, 1.0)).xyz;
  vec3 n = mat3(u_worldView) * a_normal;
  vec3 sum = u_lightAmbient.rgb;
  for (int i = 0; i < 8; ++i) {
    if (u_lightKind[i] == 0) continue;
    vec3 toLight = u_lightVector[i].xyz;
    float attenuation = 1.0;
    if (u_lightKind[i] == 1) {
      vec3 d = u_lightVector[i].xyz - eye;
      float dist = length(d);
      if (dist > u_lightVector[i].w) continue;
      toLight = dist > 0.0 ? d / dist : vec3(0.0);
      vec3 a = u_lightAttenuation[i].xyz;
      attenuation = 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-6);
    }
    sum += colour.rgb * u_lightColour[i].rgb * max(dot(n, toLight), 0.0) * attenuation;
  }
  return vec4(clamp(sum, 0.0, 1.0), colour.a);
}
#endif
void main() {
  vec4 clip = u_worldViewProjection * vec4(a_position, 1.0);
#if defined(LIT)
  v_colour = Lit(a_colour);
#else
  v_colour = a_colour;
#endif
  v_texcoord = a_texcoord;
  if (u_fogSource == 1) {
    v_fogCoord = clip.z / clip.w;
  } else if (u_fogSource == 2) {
    v_fogCoord = clip.w;
  } else if (u_fogSource >= 3) {
    vec4 eye = u_worldView * vec4(a_position, 1.0);
    v_fogCoord = u_fogSource == 3 ? length(eye.xyz) : eye.z;
  } else {
    v_fogCoord = 0.0;
  }
  gl_Position = vec4(clip.x + u_pixelShift.x * clip.w, -clip.y + u_pixelShift.y * clip.w, 2.0 * clip.z - clip.w, clip.w);
}
)";

// Stage ops: 1 disable (diffuse), 2 select argument 1, 3 select argument 2, 4 modulate.
// Arguments: 2 texture, anything else the diffuse colour (stage 0's current colour).
// Alpha test compares the alpha as 0..255 with the reference; functions 1..8 as Direct3D.
const char* const kFragmentSource = R"(#version 330 core
SHADE in vec4 v_colour;
in vec2 v_texcoord;
in float v_fogCoord;
uniform sampler2D u_texture0;
uniform int u_hasTexture;
uniform ivec3 u_colourStage;
uniform ivec3 u_alphaStage;
uniform int u_alphaFunc;
uniform float u_alphaRef;
uniform int u_fogMode;
uniform vec2 u_fogRange;
uniform vec4 u_fogColour;
out vec4 o_colour;
vec4 Argument(int which, vec4 texel) { return which == 2 ? texel : v_colour; }
vec4 Combine(ivec3 stage, vec4 texel) {
  if (stage.x == 2) return Argument(stage.y, texel);
  if (stage.x == 3) return Argument(stage.z, texel);
  if (stage.x == 4) return Argument(stage.y, texel) * Argument(stage.z, texel);
  return v_colour;
}
bool Passes(int func, float a, float ref) {
  if (func == 1) return false;
  if (func == 2) return a < ref;
  if (func == 3) return a == ref;
  if (func == 4) return a <= ref;
  if (func == 5) return a > ref;
  if (func == 6) return a != ref;
  if (func == 7) return a >= ref;
  return true;
}
void main() {
#if defined(MODULATE_ONLY)
  o_colour = texture(u_texture0, v_texcoord) * v_colour;
#elif defined(DIFFUSE_ONLY)
  o_colour = v_colour;
#else
  vec4 texel = u_hasTexture != 0 ? texture(u_texture0, v_texcoord) : vec4(1.0);
  vec4 c = vec4(Combine(u_colourStage, texel).rgb, Combine(u_alphaStage, texel).a);
  if (u_alphaFunc != 8) {
    if (!Passes(u_alphaFunc, floor(c.a * 255.0 + 0.5), u_alphaRef)) discard;
  }
  if (u_fogMode != 0) {
    float f;
    if (u_fogMode == 3) {
      f = (u_fogRange.y - v_fogCoord) / (u_fogRange.y - u_fogRange.x);
    } else if (u_fogMode == 1) {
      f = exp(-v_fogCoord);
    } else {
      f = exp(-(v_fogCoord * v_fogCoord));
    }
    c.rgb = mix(u_fogColour.rgb, c.rgb, clamp(f, 0.0, 1.0));
  }
  o_colour = c;
#endif
}
)";

// Defines go in right after the first newline because #version has to stay the first line. SHADE
// becomes "flat" or nothing, and nothing means smooth interpolation. Both stages of a pair must
// get the same `flat`, as their declarations of v_colour have to agree. Vertex texts are asked for
// with Combined, which adds no fragment define.
std::string WithShade(const char* source, bool flat, GLFixedFragment fragment, bool lit = false) {
  std::string text = source;
  if (lit) text.insert(text.find('\n') + 1, "#define LIT\n");
  const size_t at = text.find("SHADE");
  text.replace(at, 5, flat ? "flat" : "");
  if (fragment == GLFixedFragment::TextureTimesDiffuse) text.insert(text.find('\n') + 1, "#define MODULATE_ONLY\n");
  if (fragment == GLFixedFragment::Diffuse) text.insert(text.find('\n') + 1, "#define DIFFUSE_ONLY\n");
  return text;
}

}  // namespace

// Gives eight pairs: two shade modes times three fragment kinds, then one lit pair for each shade
// mode. A variant that Build is newly asked for should be added here too, or the list no longer
// covers what is compiled.
std::vector<std::pair<std::string, std::string>> GLProgram_FixedTexts() {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const bool flat : {false, true}) {
    for (const GLFixedFragment fragment :
         {GLFixedFragment::Combined, GLFixedFragment::TextureTimesDiffuse, GLFixedFragment::Diffuse}) {
      texts.emplace_back(WithShade(kVertexSource, flat, GLFixedFragment::Combined),
                         WithShade(kFragmentSource, flat, fragment));
    }
  }
  for (const bool flat : {false, true}) {
    texts.emplace_back(WithShade(kVertexSource, flat, GLFixedFragment::Combined, true),
                       WithShade(kFragmentSource, flat, GLFixedFragment::Combined));
  }
  return texts;
}

// The fragment text does not depend on `lit`, since lighting ends up in v_colour before
// rasterisation. If either compile fails, m_program keeps its old value; a failed link leaves it
// 0. A program already held is not deleted here, so Release comes before a rebuild.
bool CGLProgram::Build(CGLState& gl, bool flat, GLFixedFragment fragments, char* log, int logSize, bool lit) {
  const std::string vertexText = WithShade(kVertexSource, flat, GLFixedFragment::Combined, lit);
  const std::string fragmentText = WithShade(kFragmentSource, flat, fragments);
  const GLuint vertex = gl.CompileShader(GL_VERTEX_SHADER, vertexText.c_str(), log, logSize);
  if (!vertex) return false;
  const GLuint fragment = gl.CompileShader(GL_FRAGMENT_SHADER, fragmentText.c_str(), log, logSize);
  if (!fragment) {
    gl.DeleteShader(vertex);
    return false;
  }
  m_program = gl.LinkProgram(vertex, fragment, log, logSize);
  // The shaders are dropped on success and failure alike, before the link result is tested, so
  // neither path leaks them.
  gl.DeleteShader(vertex);
  gl.DeleteShader(fragment);
  if (!m_program) return false;
  // GL reports -1 for a uniform the compiled variant does not use, such as the fog ones in the
  // diffuse-only text, and ignores writes to it. Callers can therefore make the same setter calls
  // for every variant.
  for (size_t i = 0; i < m_locations.size(); ++i) m_locations[i] = gl.UniformLocation(m_program, kUniformNames[i]);
  // A new program starts with GL's default uniform values. Without this reset, a value remembered
  // from an earlier build would count as already sent.
  m_known.fill(false);
  m_lit = lit;
  if (lit) {
    m_ambientLocation = gl.UniformLocation(m_program, "u_lightAmbient");
    // This order is the `array` number that SetLights passes to its lookup: 0 kind, 1 colour, 2
    // vector, 3 attenuation.
    static const char* const kArrays[4] = {"u_lightKind", "u_lightColour", "u_lightVector", "u_lightAttenuation"};
    char name[48];
    for (int array = 0; array < 4; ++array) {
      for (int light = 0; light < kGLLights; ++light) {
        std::snprintf(name, sizeof name, "%s[%d]", kArrays[array], light);
        // Locations lie array by array, eight lights each, so u_lightVector[5] is at 2 * 8 + 5 =
        // 21.
        m_lightLocations[static_cast<size_t>(array * kGLLights + light)] = gl.UniformLocation(m_program, name);
      }
    }
  }
  // Must precede SetInt, which writes to the program in use. The sampler stays on texture unit 0.
  gl.UseProgram(m_program);
  SetInt(gl, GLUniform::Texture0, 0);
  return true;
}

// The remembered values stay behind, but they do no harm because the next Build clears m_known.
void CGLProgram::Release(CGLState& gl) {
  gl.DeleteProgram(m_program);
  m_program = 0;
}

// Tests and records in one step: on false the new value is already stored, so the caller must send
// it or the cache and GL disagree. The comparison is by bytes, so 0.0 and -0.0 count as different
// and cause one extra write. `count` may be at most 16, the room each uniform has, and should be
// the same on every call for a given uniform.
bool CGLProgram::Same(GLUniform which, const float* values, int count) {
  const size_t i = static_cast<size_t>(which);
  if (m_known[i] && memcmp(m_values[i].data(), values, sizeof(float) * count) == 0) return true;
  memcpy(m_values[i].data(), values, sizeof(float) * count);
  m_known[i] = true;
  return false;
}

void CGLProgram::SetInt(CGLState& gl, GLUniform which, int32_t value) {
  // Integers share the float cache, which is exact up to 16777216 in magnitude. The value sent to
  // GL is the integer itself.
  const float v[1] = {static_cast<float>(value)};
  if (Same(which, v, 1)) return;
  gl.Uniform1i(m_locations[static_cast<size_t>(which)], value);
}

void CGLProgram::SetFloat(CGLState& gl, GLUniform which, float value) {
  if (Same(which, &value, 1)) return;
  gl.Uniform1f(m_locations[static_cast<size_t>(which)], value);
}

void CGLProgram::SetVec2(CGLState& gl, GLUniform which, float x, float y) {
  const float v[2] = {x, y};
  if (Same(which, v, 2)) return;
  gl.Uniform2f(m_locations[static_cast<size_t>(which)], x, y);
}

void CGLProgram::SetIVec3(CGLState& gl, GLUniform which, int32_t x, int32_t y, int32_t z) {
  // The three parts are compared together, so changing one operation or argument of a stage
  // resends the whole vector.
  const float v[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  if (Same(which, v, 3)) return;
  gl.Uniform3i(m_locations[static_cast<size_t>(which)], x, y, z);
}

void CGLProgram::SetVec4(CGLState& gl, GLUniform which, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  if (Same(which, v, 4)) return;
  gl.Uniform4f(m_locations[static_cast<size_t>(which)], x, y, z, w);
}

// All 16 values form the key, so one changed element resends the matrix. They are passed on in the
// order given, with no transposing here.
void CGLProgram::SetMatrix(CGLState& gl, GLUniform which, const float* matrix) {
  if (Same(which, matrix, 16)) return;
  gl.UniformMatrix4(m_locations[static_cast<size_t>(which)], matrix);
}

// Nothing is cached: each call writes the ambient term and eight kinds, plus three vectors for
// each light that is on. The program must already be in use.
void CGLProgram::SetLights(CGLState& gl, const GLLights& lights) {
  if (!m_lit) return;
  gl.Uniform4f(m_ambientLocation, lights.ambient[0], lights.ambient[1], lights.ambient[2], lights.ambient[3]);
  for (int light = 0; light < kGLLights; ++light) {
    const auto at = [&](int array) { return m_lightLocations[static_cast<size_t>(array * kGLLights + light)]; };
    // The kind is sent even for a light that is off, as otherwise a light from an earlier call
    // would stay lit. Its other values can be skipped because the shader passes over kind 0 before
    // reading them.
    gl.Uniform1i(at(0), lights.kind[light]);
    if (lights.kind[light] == 0) continue;
    const float* c = lights.colour[light];
    const float* v = lights.vector[light];
    const float* a = lights.attenuation[light];
    gl.Uniform4f(at(1), c[0], c[1], c[2], c[3]);
    gl.Uniform4f(at(2), v[0], v[1], v[2], v[3]);
    gl.Uniform4f(at(3), a[0], a[1], a[2], a[3]);
  }
}
