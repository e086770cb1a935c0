// Script vertex buffers and shader switches on OpenGL (SDL's offscreen driver, Mesa's llvmpipe,
// 800x450), each against plain GL calls doing the same work in the same context, one engine
// frame, side by side in every iteration (the floor saves and puts back the bindings the
// device's state shadow believes in, so neither side sees the other's state):
// - BM_FrozenVertexBuffers: 200 frozen buffers of 3,000 list vertices (1,000 small triangles,
//   24-byte vertices: position, colour, texture coordinate) through vertex_submit, against one
//   static buffer each with its own vertex array, drawn with glDrawArrays by a program that
//   does the device's position arithmetic and passes the colour on. LOVE 11.4 (`love` on the
//   path) drawing the same as 200 static meshes is a second peer, as a child process: its
//   frame time with the meshes less its frame time without them.
// - BM_StreamedVertexBuffers: the same 200 buffers unfrozen, copied into the vertex batch,
//   against the same vertices streamed through one buffer (each buffer's vertices mapped into a
//   range of their own without waiting, then drawn with glDrawArrays).
// - BM_ShaderSwitches: 1,000 shader_set switches between two shaders that read every engine
//   uniform (matrices, lights, ambient colour, lighting switch), each followed by a one-quad
//   vertex_submit, then shader_reset; against glUseProgram with the same uniform uploads and one
//   six-vertex glDrawArrays each (the quads uploaded once a frame). Nanoseconds per switch.
// Both sides end with glFinish; the figure is the engine's time over the floor's. A GL error on
// either side fails the benchmark: a side that draws nothing would be fast for nothing.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Graphics_API/VertexBufferContents.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Shader/Shader.h"
#include "Files/Shader/ShaderPlatform.h"
#include "Win32/Window.h"
#include "bench/BenchSupport.h"
#include "host/gpu/Device.h"

namespace {

constexpr int kWidth = 800, kHeight = 450;
constexpr int kBuffers = 200, kVerticesPerBuffer = 3000;
constexpr int kStride = 24;
constexpr int kSwitches = 1000;

// ---- The engine through its built-ins ---------------------------------------------------------

// A built-in resolved once by name and called as compiled code calls it, with real arguments.
class CBuiltin {
 public:
  // A name the table lacks is a broken set-up: it says so and ends the program.
  explicit CBuiltin(const char* name) {
    if (Code_Function_Find(name, &m_id)) return;
    std::fprintf(stderr, "%s is not a built-in\n", name);
    std::abort();
  }
  double operator()(std::initializer_list<double> reals) const {
    ScriptValue values[8];
    ScriptValue* pointers[8];
    int count = 0;
    for (const double real : reals) {
      // Field by field: assignment would free what the slot held before.
      values[count].real = real;
      values[count].flags = 0;
      values[count].kind = VALUE_REAL;
      pointers[count] = &values[count];
      ++count;
    }
    ScriptValue result = bench::Real(0);
    VM_CallBuiltin(nullptr, nullptr, &result, count, m_id, pointers);
    return result.kind == VALUE_REAL ? result.real : 0.0;
  }

 private:
  int m_id = -1;
};

// The engine's OpenGL device and the built-in table, for one benchmark.
class CEngineGL {
 public:
  bool Start() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    GR_D3D_UseSystem(GPU_CreateSystemNamed("gl"));
    GR_D3D_SetVSync(false);
    g_ClientSize = WindowExtent{kWidth, kHeight};
    if (!GR_D3D_Init(nullptr, kWidth, kHeight, 0) || !GR_D3D_Device()) return false;
    int id = -1;
    if (!Code_Function_Find("vertex_begin", &id)) InitVertexFunctions();
    if (!Code_Function_Find("vertex_format_begin", &id)) InitVertexFormatFunctions();
    if (!Code_Function_Find("shader_set", &id)) Shader_RegisterFunctions();
    m_started = true;
    return true;
  }
  ~CEngineGL() {
    if (!m_started) return;
    Shader_FreeAll();
    VertexBuffer_FreeAll();
    VertexFormat_Shutdown();
    GR_D3D_Shutdown();
    GR_3D_Reset();
    Code_Function_Finish();
  }

 private:
  bool m_started = false;
};

// Position (3 floats), colour, texture coordinate: 24 bytes.
double MakeFormat() {
  CBuiltin("vertex_format_begin")({});
  CBuiltin("vertex_format_add_position_3d")({});
  CBuiltin("vertex_format_add_colour")({});
  CBuiltin("vertex_format_add_texcoord")({});
  return CBuiltin("vertex_format_end")({});
}

struct Corner {
  float x, y;
};

// A buffer of the corners' vertices written through the vertex built-ins; its index.
double MakeBuffer(double format, const std::vector<Corner>& corners, uint32_t colour) {
  const CBuiltin begin("vertex_begin"), position("vertex_position_3d"), colourOf("vertex_colour"),
      texcoord("vertex_texcoord"), end("vertex_end");
  const double buffer = CBuiltin("vertex_create_buffer")({});
  begin({buffer, format});
  for (const Corner& c : corners) {
    position({buffer, c.x, c.y, 0});
    colourOf({buffer, double(colour), 1});
    texcoord({buffer, 0, 0});
  }
  end({buffer});
  return buffer;
}

// kBuffers lists of kVerticesPerBuffer corners: triangles of three pixels a side spread over
// the window.
std::vector<std::vector<Corner>> SmallTriangles() {
  std::mt19937 random(200);
  std::uniform_real_distribution<float> px(0, kWidth - 4), py(0, kHeight - 4);
  std::vector<std::vector<Corner>> lists(kBuffers);
  for (std::vector<Corner>& list : lists) {
    for (int t = 0; t < kVerticesPerBuffer / 3; ++t) {
      const float x = px(random), y = py(random);
      list.insert(list.end(), {{x, y}, {x + 3, y}, {x, y + 3}});
    }
  }
  return lists;
}

// The vertex bytes of a buffer not yet frozen.
std::vector<uint8_t> BytesOf(double buffer) {
  VertexBufferContents contents;
  if (!VertexBuffer_GetContents(static_cast<int32_t>(buffer), &contents) || !contents.data) return {};
  return std::vector<uint8_t>(contents.data, contents.data + size_t(contents.vertexCount) * kStride);
}

// ---- The floor: plain GL in the same context ---------------------------------------------------

// The bindings the device's shadow holds, put back after the floor's calls.
class CSavedBindings {
 public:
  CSavedBindings() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &m_program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &m_buffer);
  }
  ~CSavedBindings() {
    glUseProgram(GLuint(m_program));
    glBindVertexArray(GLuint(m_vao));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_buffer));
  }
  CSavedBindings(const CSavedBindings&) = delete;
  CSavedBindings& operator=(const CSavedBindings&) = delete;

 private:
  GLint m_program = 0, m_vao = 0, m_buffer = 0;
};

GLuint CompileProgram(const std::string& vertex, const std::string& fragment) {
  const auto stage = [](GLenum kind, const std::string& text) {
    const GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
  };
  const GLuint program = glCreateProgram();
  const GLuint v = stage(GL_VERTEX_SHADER, vertex), f = stage(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(program, v);
  glAttachShader(program, f);
  glBindAttribLocation(program, 0, "oz_Position");
  glBindAttribLocation(program, 2, "oz_Colour");
  glBindAttribLocation(program, 3, "oz_TexCoord");
  glLinkProgram(program);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  return linked ? program : 0;
}

// A vertex array reading 24-byte vertices of `buffer` from `offset` as the device reads them.
GLuint VertexArrayFor(GLuint buffer) {
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, kStride, reinterpret_cast<void*>(12));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<void*>(16));
  return vao;
}

// The window's pixels to clip space, column by column (GLSL's M * v).
constexpr float kPixelsToClip[16] = {2.0f / kWidth, 0, 0, 0, 0, 2.0f / kHeight, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};

// The floor's program for the buffers: the device's arithmetic (a matrix, y mirrored, depth to
// -1..1), the colour passed on.
constexpr const char* kFloorVertex = R"(#version 330 core
in vec3 oz_Position;
in vec4 oz_Colour;
in vec2 oz_TexCoord;
uniform mat4 u_matrix;
out vec4 v_colour;
void main() {
  vec4 clip = u_matrix * vec4(oz_Position, 1.0);
  v_colour = oz_Colour;
  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
})";
constexpr const char* kFloorFragment = R"(#version 330 core
in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = v_colour; })";

struct BufferFloor {
  GLuint program = 0;
  std::vector<GLuint> buffers, arrays;  // static: one each
  GLuint stream = 0, streamArray = 0;
  std::vector<std::vector<uint8_t>> bytes;

  bool Start(std::vector<std::vector<uint8_t>> vertexBytes) {
    const CSavedBindings saved;
    bytes = std::move(vertexBytes);
    program = CompileProgram(kFloorVertex, kFloorFragment);
    if (!program) return false;
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_matrix"), 1, GL_FALSE, kPixelsToClip);
    for (const std::vector<uint8_t>& b : bytes) {
      if (b.size() != size_t(kVerticesPerBuffer) * kStride) return false;
      GLuint buffer = 0;
      glGenBuffers(1, &buffer);
      glBindBuffer(GL_ARRAY_BUFFER, buffer);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.size()), b.data(), GL_STATIC_DRAW);
      buffers.push_back(buffer);
      arrays.push_back(VertexArrayFor(buffer));
    }
    glGenBuffers(1, &stream);
    streamArray = VertexArrayFor(stream);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kVerticesPerBuffer) * kStride * kBuffers, nullptr, GL_STREAM_DRAW);
    return true;
  }
  void DrawStatic() {
    const CSavedBindings saved;
    glUseProgram(program);
    for (const GLuint vao : arrays) {
      glBindVertexArray(vao);
      glDrawArrays(GL_TRIANGLES, 0, kVerticesPerBuffer);
    }
    glFinish();
  }
  void DrawStreamed() {
    const CSavedBindings saved;
    glUseProgram(program);
    glBindVertexArray(streamArray);
    glBindBuffer(GL_ARRAY_BUFFER, stream);
    const GLsizeiptr each = GLsizeiptr(kVerticesPerBuffer) * kStride;
    // Each buffer's vertices written into its own range, which no pending draw reads (the last
    // frame's ended with glFinish), and drawn.
    for (size_t i = 0; i < bytes.size(); ++i) {
      void* to = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(i) * each, each,
                                  GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
      if (!to) break;
      std::memcpy(to, bytes[i].data(), size_t(each));
      glUnmapBuffer(GL_ARRAY_BUFFER);
      glDrawArrays(GL_TRIANGLES, GLint(i) * kVerticesPerBuffer, kVerticesPerBuffer);
    }
    glFinish();
  }
  ~BufferFloor() {
    if (!buffers.empty()) glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
    if (!arrays.empty()) glDeleteVertexArrays(GLsizei(arrays.size()), arrays.data());
    if (stream) glDeleteBuffers(1, &stream);
    if (streamArray) glDeleteVertexArrays(1, &streamArray);
    if (program) glDeleteProgram(program);
  }
};

// ---- LOVE: 200 static meshes --------------------------------------------------------------------

constexpr const char* kLoveConf = R"(function love.conf(t)
  t.modules.audio = false
  t.modules.sound = false
  t.window.width = 800
  t.window.height = 450
  t.window.vsync = 0
end
)";

// The same kind of scene (its own generator: the places differ, the work does not): 100 frames
// without the meshes, then 100 with them, after warm-up frames; prints both frame times.
constexpr const char* kLoveMain = R"(local meshes, frame, started, empty = {}, 0, 0, 0
function love.load()
  local format = {{"VertexPosition", "float", 3}, {"VertexColor", "byte", 4}, {"VertexTexCoord", "float", 2}}
  local random = love.math.newRandomGenerator(200)
  for m = 1, 200 do
    local v = {}
    for t = 1, 1000 do
      local x, y = random:random() * 796, random:random() * 446
      v[#v + 1] = {x, y, 0, 1, 1, 1, 1, 0, 0}
      v[#v + 1] = {x + 3, y, 0, 1, 1, 1, 1, 0, 0}
      v[#v + 1] = {x, y + 3, 0, 1, 1, 1, 1, 0, 0}
    end
    meshes[m] = love.graphics.newMesh(format, v, "triangles", "static")
  end
end
function love.draw()
  frame = frame + 1
  local now = love.timer.getTime()
  if frame == 11 then started = now end
  if frame == 111 then empty = (now - started) * 10 end
  if frame == 131 then started = now end
  if frame == 231 then
    io.write(string.format("empty_ms %.4f\nmeshes_ms %.4f\n", empty, (now - started) * 10))
    io.flush()
    love.event.quit()
  end
  if frame > 110 then
    for m = 1, 200 do love.graphics.draw(meshes[m]) end
  end
end
)";

// LOVE's milliseconds per frame for the meshes alone (with less without); negative when it
// would not start or report.
double LoveMeshesMs() {
  char folder[] = "/tmp/vertex-buffer-love-XXXXXX";
  if (!mkdtemp(folder)) return -1;
  std::ofstream(std::string(folder) + "/conf.lua") << kLoveConf;
  std::ofstream(std::string(folder) + "/main.lua") << kLoveMain;
  const std::string command = std::string("SDL_AUDIODRIVER=dummy love ") + folder + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double empty = -1, meshes = -1;
  char line[256];
  while (fgets(line, sizeof line, pipe)) {
    std::sscanf(line, "empty_ms %lf", &empty);
    std::sscanf(line, "meshes_ms %lf", &meshes);
  }
  pclose(pipe);
  return empty >= 0 && meshes >= 0 ? meshes - empty : -1;
}

// ---- The benchmarks ------------------------------------------------------------------------------

// The 200 buffers built through the built-ins, frozen or not, with their bytes for the floor.
struct Scene {
  std::vector<double> buffers;
  BufferFloor floor;

  bool Build(bool freeze) {
    const double format = MakeFormat();
    std::vector<std::vector<uint8_t>> bytes;
    for (const std::vector<Corner>& list : SmallTriangles()) {
      buffers.push_back(MakeBuffer(format, list, 0x4080C0));
      bytes.push_back(BytesOf(buffers.back()));
      if (freeze) CBuiltin("vertex_freeze")({buffers.back()});
    }
    return floor.Start(std::move(bytes));
  }
};

void EngineFrame(const std::vector<double>& buffers) {
  const CBuiltin submit("vertex_submit");
  for (const double buffer : buffers) submit({buffer, 4, -1});
  GraphicsFlush();
  GR_BatchEndFrame();
  glFinish();
}

void RunBuffers(benchmark::State& state, bool frozen) {
  CEngineGL engine;
  if (!engine.Start()) {
    state.SkipWithError("the engine's OpenGL device did not start");
    return;
  }
  Scene scene;
  if (!scene.Build(frozen)) {
    state.SkipWithError("the buffers or the floor's program could not be made");
    return;
  }
  Start_Frame();
  GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0);
  bench::Compare(
      state, {frozen ? "frozen" : "unfrozen", frozen ? "static_floor" : "stream_floor", "frame"}, 1,
      [&] { EngineFrame(scene.buffers); },
      [&] {
        if (frozen)
          scene.floor.DrawStatic();
        else
          scene.floor.DrawStreamed();
      });
  End_Frame(false);
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("a GL call failed");
  for (const char* name :
       {"frozen_ns_per_frame", "static_floor_ns_per_frame", "unfrozen_ns_per_frame", "stream_floor_ns_per_frame"}) {
    if (state.counters.count(name))
      state.counters[std::string(name).substr(0, std::string(name).find("_ns")) + "_ms"] = state.counters[name] / 1e6;
  }
  if (frozen) {
    const double love = LoveMeshesMs();
    state.counters["love_ms"] = love;
    state.counters["love_over_floor"] = love > 0 ? love / state.counters["static_floor_ms"] : -1;
  }
}

void BM_FrozenVertexBuffers(benchmark::State& state) { RunBuffers(state, true); }
BENCHMARK(BM_FrozenVertexBuffers)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StreamedVertexBuffers(benchmark::State& state) { RunBuffers(state, false); }
BENCHMARK(BM_StreamedVertexBuffers)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Two shaders reading every engine uniform; the second differs in its fragment text only.
constexpr const char* kSwitchVertex = R"(in vec3 oz_Position;
in vec4 oz_Colour;
in vec2 oz_TexCoord;
uniform mat4 oz_Matrices[5];
uniform vec4 oz_Lights_Direction[8];
uniform vec4 oz_Lights_PosRange[8];
uniform vec4 oz_Lights_Colour[8];
uniform vec4 oz_AmbientColour;
uniform int oz_LightingEnabled;
out vec4 v_colour;
void main() {
  gl_Position = oz_Matrices[4] * vec4(oz_Position, 1.0);
  vec4 light = vec4(1.0);
  if (oz_LightingEnabled != 0) {
    light = oz_AmbientColour;
    for (int i = 0; i < 8; ++i) {
      float near = clamp(1.0 - length(oz_Lights_PosRange[i].xyz - oz_Position) / max(oz_Lights_PosRange[i].w, 1.0), 0.0, 1.0);
      light += oz_Lights_Colour[i] * (max(0.0, -oz_Lights_Direction[i].z) + near);
    }
  }
  v_colour = oz_Colour * light;
}
)";
constexpr const char* kSwitchFragments[2] = {R"(in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = v_colour; }
)",
                                             R"(in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = v_colour.bgra; }
)"};

struct SwitchFloor {
  struct Program {
    GLuint id = 0;
    GLint matrices = -1, direction = -1, posRange = -1, colour = -1, ambient = -1, enabled = -1;
  };
  Program programs[2];
  GLuint buffer = 0, vao = 0;
  std::vector<uint8_t> quads;  // kSwitches quads of six vertices
  float matrices[5][16] = {};
  float lights[8][4] = {};
  float ambient[4] = {};

  bool Start(const std::vector<uint8_t>& quad) {
    const CSavedBindings saved;
    for (int i = 0; i < 2; ++i) {
      Program& p = programs[i];
      p.id = CompileProgram(std::string("#version 330 core\n") + kSwitchVertex,
                            std::string("#version 330 core\n") + kSwitchFragments[i]);
      if (!p.id) return false;
      p.matrices = glGetUniformLocation(p.id, "oz_Matrices");
      p.direction = glGetUniformLocation(p.id, "oz_Lights_Direction");
      p.posRange = glGetUniformLocation(p.id, "oz_Lights_PosRange");
      p.colour = glGetUniformLocation(p.id, "oz_Lights_Colour");
      p.ambient = glGetUniformLocation(p.id, "oz_AmbientColour");
      p.enabled = glGetUniformLocation(p.id, "oz_LightingEnabled");
    }
    for (int m = 0; m < 5; ++m) std::copy(kPixelsToClip, kPixelsToClip + 16, matrices[m]);
    for (int q = 0; q < kSwitches; ++q) quads.insert(quads.end(), quad.begin(), quad.end());
    glGenBuffers(1, &buffer);
    vao = VertexArrayFor(buffer);
    return quad.size() == 6 * kStride;
  }
  void Frame() {
    const CSavedBindings saved;
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size()), quads.data(), GL_STREAM_DRAW);
    for (int i = 0; i < kSwitches; ++i) {
      const Program& p = programs[i & 1];
      glUseProgram(p.id);
      glUniformMatrix4fv(p.matrices, 5, GL_FALSE, &matrices[0][0]);
      glUniform4fv(p.ambient, 1, ambient);
      glUniform4fv(p.direction, 8, &lights[0][0]);
      glUniform4fv(p.colour, 8, &lights[0][0]);
      glUniform4fv(p.posRange, 8, &lights[0][0]);
      glUniform1i(p.enabled, 0);
      glDrawArrays(GL_TRIANGLES, i * 6, 6);
    }
    glFinish();
  }
  ~SwitchFloor() {
    for (const Program& p : programs) {
      if (p.id) glDeleteProgram(p.id);
    }
    if (buffer) glDeleteBuffers(1, &buffer);
    if (vao) glDeleteVertexArrays(1, &vao);
  }
};

void BM_ShaderSwitches(benchmark::State& state) {
  CEngineGL engine;
  if (!engine.Start()) {
    state.SkipWithError("the engine's OpenGL device did not start");
    return;
  }
  double shaders[2];
  for (int i = 0; i < 2; ++i) {
    const char* texts[kShaderTextCount] = {nullptr, nullptr, kSwitchVertex, kSwitchFragments[i]};
    const ShaderDataBlock blocks[kShaderDataBlocks];
    const uint8_t* further[kShaderFurtherBlocks] = {};
    CShader* shader = Shader_Add(i ? "switch_b" : "switch_a", 0, texts, blocks, further, {});
    if (!Shader_Compile(shader)) {
      state.SkipWithError(shader->errorText.Get() ? shader->errorText.Get() : "a shader did not compile");
      return;
    }
    shaders[i] = shader->index;
  }
  const double quad = MakeBuffer(MakeFormat(), {{10, 10}, {42, 10}, {10, 42}, {42, 10}, {42, 42}, {10, 42}}, 0xFFFFFF);
  SwitchFloor floor;
  if (!floor.Start(BytesOf(quad))) {
    state.SkipWithError("the floor's programs could not be made");
    return;
  }
  const CBuiltin set("shader_set"), reset("shader_reset"), submit("vertex_submit");
  Start_Frame();
  GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0);
  bench::Compare(
      state, {"shader_set", "use_program", "switch"}, kSwitches,
      [&] {
        for (int i = 0; i < kSwitches; ++i) {
          set({shaders[i & 1]});
          submit({quad, 4, -1});
        }
        reset({});
        GR_BatchEndFrame();
        glFinish();
      },
      [&] { floor.Frame(); });
  End_Frame(false);
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("a GL call failed");
}
BENCHMARK(BM_ShaderSwitches)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
