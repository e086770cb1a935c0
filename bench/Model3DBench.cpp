// 3D models and shapes, each against the plain work it stands for:
// - BM_ModelDraws: 1,000 d3d_model_draw calls a frame (through the built-in table) of one closed
//   24-step cylinder model, each at its own position, on OpenGL (SDL's offscreen driver, Mesa's
//   llvmpipe, 800x450), untextured and unlit; against plain GL in the same context drawing one
//   static buffer of the model's own triangles 1,000 times, each after a world-matrix upload, with
//   a program that does the device's position arithmetic and passes the colour on. Both sides
//   end with glFinish; depth testing is off, so both draw every pixel.
// - BM_CylindersIntoTheBatch: 1,000 closed 24-step cylinders a frame drawn with
//   GR_3D_DrawCylinder into the vertex batch on the null device, against a plain loop making the
//   same sine and cosine table for each and writing the same 102 vertices (a fan of 26, a strip
//   of 50, a fan of 26) into one buffer.
// The figure is the engine's time over the floor's. A GL error on either side fails the benchmark.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Primitive3D.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Win32/Window.h"
#include "bench/BenchSupport.h"
#include "host/gpu/Device.h"
#include "host/gpu/null/NullDevice.h"

namespace model_bench {

constexpr int kWidth = 800, kHeight = 450;
constexpr int kDraws = 1000;
constexpr int kSteps = 24;
constexpr int kCylinderVertices = (kSteps + 2) + 2 * (kSteps + 1) + (kSteps + 2);  // 102
constexpr float kRadius = 10, kHeightZ = 20;

// Each draw's place, inside the view.
std::vector<std::pair<float, float>> Places() {
  std::mt19937 random(1000);
  std::uniform_real_distribution<float> px(kRadius, kWidth - kRadius), py(kRadius, kHeight - kRadius);
  std::vector<std::pair<float, float>> places(kDraws);
  for (auto& place : places) place = {px(random), py(random)};
  return places;
}

// ---- BM_ModelDraws -------------------------------------------------------------------------------

// The bindings the device's shadow holds, put back after the floor's calls.
class SavedBindings {
 public:
  SavedBindings() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &m_program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &m_buffer);
  }
  ~SavedBindings() {
    glUseProgram(GLuint(m_program));
    glBindVertexArray(GLuint(m_vao));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_buffer));
  }
  SavedBindings(const SavedBindings&) = delete;
  SavedBindings& operator=(const SavedBindings&) = delete;

 private:
  GLint m_program = 0, m_vao = 0, m_buffer = 0;
};

// The view's pixels to clip space with depth kept small, column by column (GLSL's M * v).
constexpr float kPixelsToClip[16] = {2.0f / kWidth, 0, 0, 0, 0, 2.0f / kHeight, 0, 0, 0, 0, 1.0f / 64, 0, -1, -1, 0, 1};

constexpr const char* kFloorVertex = R"(#version 330 core
in vec3 oz_Position;
in vec4 oz_Colour;
uniform mat4 u_view;
uniform mat4 u_world;
out vec4 v_colour;
void main() {
  vec4 clip = u_view * (u_world * vec4(oz_Position, 1.0));
  v_colour = oz_Colour;
  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);
})";
constexpr const char* kFloorFragment = R"(#version 330 core
in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = v_colour; })";

GLuint Stage(GLenum kind, const char* text) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

struct ModelFloor {
  GLuint program = 0, buffer = 0, vao = 0;
  GLint world = -1;
  GLsizei count = 0;

  bool Start(const VertexNormalColourUV* vertices, int32_t n) {
    const SavedBindings saved;
    program = glCreateProgram();
    const GLuint v = Stage(GL_VERTEX_SHADER, kFloorVertex), f = Stage(GL_FRAGMENT_SHADER, kFloorFragment);
    glAttachShader(program, v);
    glAttachShader(program, f);
    glBindAttribLocation(program, 0, "oz_Position");
    glBindAttribLocation(program, 2, "oz_Colour");
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked || !vertices || n <= 0) return false;
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_view"), 1, GL_FALSE, kPixelsToClip);
    world = glGetUniformLocation(program, "u_world");
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * GLsizeiptr(sizeof(VertexNormalColourUV)), vertices, GL_STATIC_DRAW);
    constexpr GLsizei stride = sizeof(VertexNormalColourUV);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(24));
    count = n;
    return true;
  }
  void Frame(const std::vector<std::pair<float, float>>& places) const {
    const SavedBindings saved;
    glUseProgram(program);
    glBindVertexArray(vao);
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const auto& [x, y] : places) {
      matrix[12] = x;
      matrix[13] = y;
      glUniformMatrix4fv(world, 1, GL_FALSE, matrix);
      glDrawArrays(GL_TRIANGLES, 0, count);
    }
    glFinish();
  }
  ~ModelFloor() {
    if (buffer) glDeleteBuffers(1, &buffer);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (program) glDeleteProgram(program);
  }
};

// A built-in called as compiled code calls it, with real arguments.
void CallBuiltin(int id, std::initializer_list<double> reals) {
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
  VM_CallBuiltin(nullptr, nullptr, &result, count, id, pointers);
}

void BM_ModelDraws(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  GR_D3D_UseSystem(GPU_CreateSystemNamed("gl"));
  GR_D3D_SetVSync(false);
  g_ClientSize = WindowExtent{kWidth, kHeight};
  if (!GR_D3D_Init(nullptr, kWidth, kHeight, 0) || !GR_D3D_Device()) {
    state.SkipWithError("the engine's OpenGL device did not start");
    return;
  }
  int draw = -1;
  if (!Code_Function_Find("d3d_model_draw", &draw)) Init3DFunctions();
  if (!Code_Function_Find("d3d_model_draw", &draw)) {
    state.SkipWithError("d3d_model_draw is not a built-in");
    return;
  }
  GR_Draw_SetColour(0xFFFFFF);
  GR_Draw_SetAlpha(1);
  const int32_t model = Model3D_Create();
  const float cylinder[10] = {-kRadius, -kRadius, 0, kRadius, kRadius, kHeightZ, 1, 1, 1, kSteps};
  Model3D_AddCommand(model, 11, cylinder, 10);
  const std::vector<std::pair<float, float>> places = Places();

  Start_Frame();
  GR_3D_SetMode(true);
  GR_SetHidden(false);
  GR_3D_SetProjectionOrtho(0, 0, kWidth, kHeight, 0);
  const auto engine = [&] {
    for (const auto& [x, y] : places) CallBuiltin(draw, {double(model), x, y, 0, -1});
    GraphicsFlush();
    GR_BatchEndFrame();
    glFinish();
  };
  engine();  // records the model's node, whose triangles the floor draws
  ModelFloor floor;
  if (!floor.Start(static_cast<const VertexNormalColourUV*>(Model3D_NodeTriangleVertices(model, 0)),
                   Model3D_NodeTriangles(model, 0))) {
    state.SkipWithError("the floor's program or buffer could not be made");
  } else {
    bench::Compare(state, {"model", "static_floor", "frame"}, 1, engine, [&] { floor.Frame(places); });
    state.counters["model_ms"] = state.counters["model_ns_per_frame"] / 1e6;
    state.counters["static_floor_ms"] = state.counters["static_floor_ns_per_frame"] / 1e6;
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("a GL call failed");
  }
  GR_3D_SetMode(false);
  End_Frame(false);
  Model3D_DestroyAll();
  GR_D3D_Shutdown();
  GR_3D_Reset();
  Code_Function_Finish();
}
BENCHMARK(BM_ModelDraws)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- BM_CylindersIntoTheBatch ---------------------------------------------------------------------

// The cylinder's vertices as GR_3D_DrawCylinder makes them: the top fan, the side strip, the
// bottom fan, each vertex with its normal, the draw colour and its texture coordinate.
VertexNormalColourUV* WriteCylinder(VertexNormalColourUV* out, float x1, float y1, float z1, float x2, float y2,
                                    float z2, uint32_t colour) {
  float c[kSteps + 1], s[kSteps + 1];
  for (int i = 0; i <= kSteps; ++i) {
    const float angle = float(i) * 2.0f * 3.14159265358979f / float(kSteps);
    c[i] = std::cos(angle);
    s[i] = std::sin(angle);
  }
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  *out++ = {cx, cy, z2, 0, 0, 1, colour, 0, 1};
  for (int i = 0; i <= kSteps; ++i) *out++ = {c[i] * rx + cx, s[i] * ry + cy, z2, 0, 0, 1, colour, 0, 1};
  for (int i = 0; i <= kSteps; ++i) {
    const float u = float(i) / float(kSteps), x = c[i] * rx + cx, y = s[i] * ry + cy;
    *out++ = {x, y, z2, c[i], s[i], 0, colour, u, 1};
    *out++ = {x, y, z1, c[i], s[i], 0, colour, u, 0};
  }
  *out++ = {cx, cy, z1, 0, 0, -1, colour, 0, 0};
  for (int i = kSteps; i >= 0; --i) *out++ = {c[i] * rx + cx, s[i] * ry + cy, z1, 0, 0, -1, colour, 0, 0};
  return out;
}

void BM_CylindersIntoTheBatch(benchmark::State& state) {
  GR_D3D_UseSystem(Null_CreateGraphicsSystem());
  if (!GR_D3D_Init(nullptr, kWidth, kHeight, 0)) {
    state.SkipWithError("no null device");
    return;
  }
  GR_Draw_SetColour(0xFFFFFF);
  GR_Draw_SetAlpha(1);
  const std::vector<std::pair<float, float>> places = Places();
  std::vector<VertexNormalColourUV> plain(size_t(kDraws) * kCylinderVertices);
  Start_Frame();
  GR_3D_SetMode(true);
  const uint32_t colour = GR_Draw_DeviceColour() & 0xFFFFFFFEu;
  bench::Compare(
      state, {"cylinders", "plain_loop", "cylinder"}, kDraws,
      [&] {
        for (const auto& [x, y] : places) {
          GR_3D_DrawCylinder(x - kRadius, y - kRadius, 0, x + kRadius, y + kRadius, kHeightZ, -1, 1, 1, true, kSteps);
        }
        GraphicsFlush();
        GR_BatchEndFrame();
      },
      [&] {
        VertexNormalColourUV* at = plain.data();
        for (const auto& [x, y] : places) {
          at = WriteCylinder(at, x - kRadius, y - kRadius, 0, x + kRadius, y + kRadius, kHeightZ, colour);
        }
        benchmark::DoNotOptimize(plain.data());
      });
  GR_3D_SetMode(false);
  End_Frame(false);
  GR_D3D_Shutdown();
  GR_3D_Reset();
}
BENCHMARK(BM_CylindersIntoTheBatch)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace model_bench
