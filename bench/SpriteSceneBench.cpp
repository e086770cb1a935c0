// The 20,000-sprite scene on OpenGL (SDL's offscreen driver, Mesa's llvmpipe, swap interval 0,
// 800x450): 32x32 sprites of one page, each moved every frame by its own seeded velocity and
// drawn with alpha blending. Three sides run in turn in one process, round after round, so that
// the machine's load falls on each alike:
// - the engine: Start_Frame, Draw_Sprite for every sprite, End_Frame with present;
// - the floor: plain SDL2 + GL 3.3 streaming the same 24-byte vertices into one buffer and
//   drawing them with one call;
// - LOVE 11.4 (`love` on the path), love.graphics.draw per sprite, as a child process.
// The same scene as a room (BM_TwentyThousandInstanceRoom): 20,000 instances of one object whose
// compiled Step event moves them as above, no Draw event, views off, the application surface on;
// the engine's whole frame is Start_Frame, the game step (DoAStep: the passes, DrawRoom drawing
// the room into the application surface and copying it to the back buffer) and End_Frame with
// present, against the same floor and LOVE in the same run.
// Each side draws 30 frames of warm-up and then 300 measured frames, ending with glFinish; the
// figure is milliseconds per frame. The same LP_NUM_THREADS and cores serve all three (set them
// around the whole program). A side that cannot start is reported as an error.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Function/Function_Graphics_Draw.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Platform/Bitmap32.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Win32/Window.h"
#include "bench/BenchWorld.h"
#include "host/gpu/Device.h"

namespace {

constexpr int kSprites = 20000;
constexpr int kWidth = 800, kHeight = 450, kSide = 32;
constexpr int kWarmFrames = 30, kMeasuredFrames = 300;
constexpr int kRounds = 3;
constexpr uint32_t kSeed = 20000;

// ---- The scene, the same for every side ------------------------------------------------------

struct Mover {
  float x, y, dx, dy;
};

std::vector<Mover> SeededMovers() {
  std::mt19937 random(kSeed);
  std::uniform_real_distribution<float> px(0, kWidth - kSide), py(0, kHeight - kSide), v(-2.0f, 2.0f);
  std::vector<Mover> movers(kSprites);
  for (Mover& m : movers) m = Mover{px(random), py(random), v(random), v(random)};
  return movers;
}

void Step(std::vector<Mover>& movers) {
  for (Mover& m : movers) {
    m.x += m.dx;
    m.y += m.dy;
    if (m.x < 0 || m.x > kWidth - kSide) m.dx = -m.dx;
    if (m.y < 0 || m.y > kHeight - kSide) m.dy = -m.dy;
  }
}

// A soft disc: opaque in the middle, fading to transparent at the edge, so blending matters.
std::vector<uint32_t> DiscPixels() {
  std::vector<uint32_t> pixels(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float dx = x + 0.5f - kSide / 2.0f, dy = y + 0.5f - kSide / 2.0f;
      const float edge = std::clamp(1.0f - (dx * dx + dy * dy) / (kSide * kSide / 4.0f), 0.0f, 1.0f);
      pixels[y * kSide + x] = static_cast<uint32_t>(edge * 255) << 24 | 0x40A0FFu;
    }
  }
  return pixels;
}

using FinishFn = void(APIENTRY*)();

// Milliseconds per frame of `frames` calls of frame(), finished on the GPU.
template <typename Frame>
double MsPerFrame(int frames, Frame&& frame, FinishFn finish) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  finish();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

// ---- The engine -------------------------------------------------------------------------------

struct EngineSide {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  int32_t sprite = -1;
  std::vector<Mover> movers = SeededMovers();

  bool Start() {
    GR_D3D_UseSystem(GPU_CreateSystemNamed("gl"));
    GR_D3D_SetVSync(false);
    g_ClientSize = WindowExtent{kWidth, kHeight};
    if (!GR_D3D_Init(nullptr, kWidth, kHeight, 0)) return false;
    window = SDL_GL_GetCurrentWindow();
    context = SDL_GL_GetCurrentContext();
    sprite = Sprite_AddEmpty();
    const std::vector<uint32_t> pixels = DiscPixels();
    std::vector<std::unique_ptr<CBitmap32>> frames;
    frames.push_back(std::make_unique<CBitmap32>(CBitmap32::FromPixels(pixels.data(), kSide, kSide)));
    return Sprite_Data(sprite)->SetFrameBitmaps(std::move(frames));
  }
  void Frame() {
    Step(movers);
    Start_Frame();
    GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0);
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
    for (const Mover& m : movers) Draw_Sprite(nullptr, sprite, 0, m.x, m.y);
    End_Frame(true);
  }
  void Stop() {
    Sprite_FreeAll();
    GR_D3D_Shutdown();
    GR_3D_Reset();
  }
};

// ---- The engine running the scene as a room ---------------------------------------------------

// The movers of the room's instances, by instance id from the first.
std::vector<Mover> g_roomMovers;
constexpr int32_t kFirstMoverId = 100001;

// obj_sprite's Step: the instance moves as its mover does.
void MoverStep(CInstance* self, CInstance*) {
  Mover& m = g_roomMovers[static_cast<size_t>(self->m_id - kFirstMoverId)];
  m.x += m.dx;
  m.y += m.dy;
  if (m.x < 0 || m.x > kWidth - kSide) m.dx = -m.dx;
  if (m.y < 0 || m.y > kHeight - kSide) m.dy = -m.dy;
  self->MoveTo(m.x, m.y);
}

const CompiledFunctionEntry kRoomFunctions[] = {
    {"ozl_Object_obj_sprite_Step_0", reinterpret_cast<void*>(&MoverStep)},
};

std::vector<DataWriter::ObjectRecord> RoomObjects() {
  DataWriter::ObjectRecord mover;
  mover.name = "obj_sprite";
  mover.events[EVENT_STEP] = {{0, {0}}};
  return {mover};
}

class CSceneRoom : public bench::CObjectWorld {
 public:
  explicit CSceneRoom(int32_t sprite) : CObjectWorld(RoomObjects(), kRoomFunctions, 1) {
    m_room.m_width = kWidth;
    m_room.m_height = kHeight;
    m_room.m_colour = 0;
    m_room.m_clearDisplayBuffer = false;
    g_roomMovers = SeededMovers();
    for (const Mover& m : g_roomMovers) {
      CInstance* const instance = m_room.CreateInstance(m.x, m.y, 0);
      instance->m_spriteIndex = sprite;
    }
  }
};

struct RoomSide {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::unique_ptr<CSceneRoom> world;

  bool Start() {
    GR_D3D_UseSystem(GPU_CreateSystemNamed("gl"));
    GR_D3D_SetVSync(false);
    g_ClientSize = WindowExtent{kWidth, kHeight};
    if (!GR_D3D_Init(nullptr, kWidth, kHeight, 0)) return false;
    window = SDL_GL_GetCurrentWindow();
    context = SDL_GL_GetCurrentContext();
    const int32_t sprite = Sprite_AddEmpty();
    const std::vector<uint32_t> pixels = DiscPixels();
    std::vector<std::unique_ptr<CBitmap32>> frames;
    frames.push_back(std::make_unique<CBitmap32>(CBitmap32::FromPixels(pixels.data(), kSide, kSide)));
    if (!Sprite_Data(sprite)->SetFrameBitmaps(std::move(frames))) return false;
    world = std::make_unique<CSceneRoom>(sprite);
    RoomDraw_Reset();
    return true;
  }
  void Frame() {
    Start_Frame();
    DoAStep();
    End_Frame(true);
  }
  void Stop() {
    world.reset();
    GR_Surface_FreeAll();
    RoomDraw_Reset();
    GR_D3D_Shutdown();
    GR_3D_Reset();
  }
};

// ---- The floor: plain SDL2 + GL 3.3 ------------------------------------------------------------

struct Vertex {
  float x, y, z;
  uint32_t colour;  // bytes R, G, B, A
  float u, v;
};

constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
out vec4 v_colour;
out vec2 v_uv;
void main() {
  gl_Position = vec4(position.x / 400.0 - 1.0, 1.0 - position.y / 225.0, 0.0, 1.0);
  v_colour = colour;
  v_uv = uv;
})";
constexpr const char* kFragmentShader = R"(#version 330 core
in vec4 v_colour;
in vec2 v_uv;
uniform sampler2D tex;
out vec4 fragColour;
void main() { fragColour = texture(tex, v_uv) * v_colour; })";

// The GL 3.3 entry points the floor uses, looked up through SDL.
struct FloorGL {
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLGENVERTEXARRAYSPROC GenVertexArrays;
  PFNGLBINDVERTEXARRAYPROC BindVertexArray;
  PFNGLGENBUFFERSPROC GenBuffers;
  PFNGLBINDBUFFERPROC BindBuffer;
  PFNGLBUFFERDATAPROC BufferData;
  PFNGLBUFFERSUBDATAPROC BufferSubData;
  PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray;
  PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer;
  void(APIENTRY* GenTextures)(GLsizei, GLuint*);
  void(APIENTRY* BindTexture)(GLenum, GLuint);
  void(APIENTRY* TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
  void(APIENTRY* TexParameteri)(GLenum, GLenum, GLint);
  void(APIENTRY* Enable)(GLenum);
  void(APIENTRY* BlendFunc)(GLenum, GLenum);
  void(APIENTRY* Viewport)(GLint, GLint, GLsizei, GLsizei);
  void(APIENTRY* ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
  void(APIENTRY* Clear)(GLbitfield);
  void(APIENTRY* DrawArrays)(GLenum, GLint, GLsizei);
  FinishFn Finish;

  template <typename T>
  static bool Get(T& to, const char* name) {
    to = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return to != nullptr;
  }
  bool Load() {
    return Get(CreateShader, "glCreateShader") && Get(ShaderSource, "glShaderSource") &&
           Get(CompileShader, "glCompileShader") && Get(CreateProgram, "glCreateProgram") &&
           Get(AttachShader, "glAttachShader") && Get(LinkProgram, "glLinkProgram") &&
           Get(UseProgram, "glUseProgram") && Get(GenVertexArrays, "glGenVertexArrays") &&
           Get(BindVertexArray, "glBindVertexArray") && Get(GenBuffers, "glGenBuffers") &&
           Get(BindBuffer, "glBindBuffer") && Get(BufferData, "glBufferData") &&
           Get(BufferSubData, "glBufferSubData") && Get(EnableVertexAttribArray, "glEnableVertexAttribArray") &&
           Get(VertexAttribPointer, "glVertexAttribPointer") && Get(GenTextures, "glGenTextures") &&
           Get(BindTexture, "glBindTexture") && Get(TexImage2D, "glTexImage2D") &&
           Get(TexParameteri, "glTexParameteri") && Get(Enable, "glEnable") && Get(BlendFunc, "glBlendFunc") &&
           Get(Viewport, "glViewport") && Get(ClearColor, "glClearColor") && Get(Clear, "glClear") &&
           Get(DrawArrays, "glDrawArrays") && Get(Finish, "glFinish");
  }
};

struct FloorSide {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  FloorGL gl{};
  std::vector<Mover> movers = SeededMovers();
  std::vector<Vertex> vertices = std::vector<Vertex>(kSprites * 6);

  GLuint Shader(GLenum kind, const char* source) {
    const GLuint shader = gl.CreateShader(kind);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    return shader;
  }
  bool Start() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window = SDL_CreateWindow("floor", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    context = SDL_GL_CreateContext(window);
    if (!context || !gl.Load()) return false;
    SDL_GL_SetSwapInterval(0);
    const GLuint program = gl.CreateProgram();
    gl.AttachShader(program, Shader(GL_VERTEX_SHADER, kVertexShader));
    gl.AttachShader(program, Shader(GL_FRAGMENT_SHADER, kFragmentShader));
    gl.LinkProgram(program);
    gl.UseProgram(program);
    GLuint vao = 0, buffer = 0, texture = 0;
    gl.GenVertexArrays(1, &vao);
    gl.BindVertexArray(vao);
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    gl.EnableVertexAttribArray(1);
    gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    gl.EnableVertexAttribArray(2);
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    const std::vector<uint32_t> pixels = DiscPixels();
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Viewport(0, 0, kWidth, kHeight);
    gl.ClearColor(0, 0, 0, 1);
    return true;
  }
  void Frame() {
    Step(movers);
    Vertex* v = vertices.data();
    for (const Mover& m : movers) {
      const float l = m.x, t = m.y, r = m.x + kSide, b = m.y + kSide;
      const Vertex tl{l, t, 0, 0xFFFFFFFFu, 0, 0}, tr{r, t, 0, 0xFFFFFFFFu, 1, 0}, br{r, b, 0, 0xFFFFFFFFu, 1, 1},
          bl{l, b, 0, 0xFFFFFFFFu, 0, 1};
      *v++ = tl, *v++ = tr, *v++ = br, *v++ = br, *v++ = bl, *v++ = tl;
    }
    const auto bytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex));
    gl.BufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);  // orphan the last frame's
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices.data());
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    SDL_GL_SwapWindow(window);
  }
  void Stop() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
  }
};

// ---- LOVE --------------------------------------------------------------------------------------

constexpr const char* kLoveConf = R"(function love.conf(t)
  t.modules.audio = false
  t.modules.sound = false
  t.window.width = 800
  t.window.height = 450
  t.window.vsync = 0
end
)";

// The same scene (its own seeded generator: the positions differ, the work does not); prints the
// measured milliseconds per frame and quits.
constexpr const char* kLoveMain = R"(local sprites, image, frame, started = {}, nil, 0, 0
function love.load()
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function(x, y)
    local dx, dy = x + 0.5 - 16, y + 0.5 - 16
    local edge = math.max(0, math.min(1, 1 - (dx * dx + dy * dy) / 256))
    return 0x40 / 255, 0xA0 / 255, 1, edge
  end)
  image = love.graphics.newImage(data)
  image:setFilter("nearest", "nearest")
  local random = love.math.newRandomGenerator(20000)
  for i = 1, 20000 do
    sprites[i] = {random:random() * 768, random:random() * 418, random:random() * 4 - 2, random:random() * 4 - 2}
  end
end
function love.update()
  for i = 1, #sprites do
    local s = sprites[i]
    s[1], s[2] = s[1] + s[3], s[2] + s[4]
    if s[1] < 0 or s[1] > 768 then s[3] = -s[3] end
    if s[2] < 0 or s[2] > 418 then s[4] = -s[4] end
  end
end
function love.draw()
  love.graphics.setBlendMode("alpha")
  for i = 1, #sprites do love.graphics.draw(image, sprites[i][1], sprites[i][2]) end
  frame = frame + 1
  if frame == 30 then started = love.timer.getTime() end
  if frame == 330 then
    love.graphics.flushBatch()
    io.write(string.format("ms_per_frame %.4f\n", (love.timer.getTime() - started) * 1000 / 300))
    io.flush()
    love.event.quit()
  end
end
)";

// Writes the LOVE game into a folder of its own; its path, or "" when it cannot be written.
std::string WriteLoveGame() {
  char folder[] = "/tmp/sprite-scene-love-XXXXXX";
  if (!mkdtemp(folder)) return "";
  std::ofstream(std::string(folder) + "/conf.lua") << kLoveConf;
  std::ofstream(std::string(folder) + "/main.lua") << kLoveMain;
  return folder;
}

// One LOVE run's milliseconds per frame; a negative value when it would not start or report.
double LoveMsPerFrame(const std::string& game) {
  const std::string command = "SDL_AUDIODRIVER=dummy love " + game + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double ms = -1;
  char line[256];
  while (fgets(line, sizeof line, pipe)) std::sscanf(line, "ms_per_frame %lf", &ms);
  pclose(pipe);
  return ms;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Times the side against the SDL2 + GL 3.3 floor and LOVE in one run, each round warming then
// measuring, and reports the medians as "<name>_ms", "floor_ms" and their ratios.
template <class Side>
void RunAgainstTheFloor(benchmark::State& state, Side& side, const std::string& name) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  FloorSide floor;
  if (!side.Start()) {
    state.SkipWithError("the engine's OpenGL device did not start");
    return;
  }
  if (!floor.Start()) {
    state.SkipWithError("the SDL2 + GL 3.3 floor did not start");
    return;
  }
  const std::string loveGame = WriteLoveGame();
  std::vector<double> sideMs, floorMs, loveMs;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      SDL_GL_MakeCurrent(side.window, side.context);
      MsPerFrame(
          kWarmFrames, [&] { side.Frame(); }, floor.gl.Finish);
      sideMs.push_back(MsPerFrame(
          kMeasuredFrames, [&] { side.Frame(); }, floor.gl.Finish));
      SDL_GL_MakeCurrent(floor.window, floor.context);
      MsPerFrame(
          kWarmFrames, [&] { floor.Frame(); }, floor.gl.Finish);
      floorMs.push_back(MsPerFrame(
          kMeasuredFrames, [&] { floor.Frame(); }, floor.gl.Finish));
      if (!loveGame.empty()) {
        const double ms = LoveMsPerFrame(loveGame);
        if (ms > 0) loveMs.push_back(ms);
      }
    }
  }
  SDL_GL_MakeCurrent(side.window, side.context);
  side.Stop();
  floor.Stop();
  const double e = Median(sideMs), f = Median(floorMs);
  state.counters[name + "_ms"] = e;
  state.counters["floor_ms"] = f;
  state.counters[name + "_over_floor"] = f > 0 ? e / f : 0;
  if (!loveMs.empty()) {
    const double l = Median(loveMs);
    state.counters["love_ms"] = l;
    state.counters["love_over_floor"] = f > 0 ? l / f : 0;
  } else {
    state.counters["love_ms"] = -1;  // LOVE would not start or report
  }
}

void BM_TwentyThousandSprites(benchmark::State& state) {
  EngineSide engine;
  RunAgainstTheFloor(state, engine, "engine");
}
BENCHMARK(BM_TwentyThousandSprites)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TwentyThousandInstanceRoom(benchmark::State& state) {
  RoomSide room;
  RunAgainstTheFloor(state, room, "room");
}
BENCHMARK(BM_TwentyThousandInstanceRoom)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
