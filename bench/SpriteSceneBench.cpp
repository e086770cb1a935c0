// The 20,000-sprite scene on OpenGL (SDL's offscreen driver, Mesa's llvmpipe, swap interval 0,
// 800x450): 32x32 sprites of one page, each moved every frame by its own seeded velocity and
// drawn with alpha blending. Three sides run in turn in one process, round after round, so that
// the machine's load falls on each alike:
// - the engine: Start_Frame, Draw_Sprite for every sprite, End_Frame with present;
// - the fair floor: plain SDL2 + GL 3.3 doing the engine's work the plainest way (below);
// - the 16-byte floor: the limit, 16-byte vertices and indexed quads in one draw a frame;
// - LOVE 11.4 (`love` on the path), love.graphics.draw per sprite, as a child process.
// The same scene as a room (BM_TwentyThousandInstanceRoom): 20,000 instances of one object whose
// compiled Step event moves them as above, no Draw event, views off, the application surface on;
// the engine's whole frame is Start_Frame, the game step (DoAStep: the passes, DrawRoom drawing
// the room into the application surface and copying it to the back buffer) and End_Frame with
// present, against the same floor and LOVE in the same run.
// Each side draws 30 frames of warm-up (5 in later rounds) and then 300 measured frames, ending
// with glFinish; the figure is milliseconds per frame. The same LP_NUM_THREADS and cores serve
// every side (set them around the whole program). A side that cannot start is reported as an
// error.
#include <SDL2/SDL.h>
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
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Platform/Bitmap32.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Win32/Window.h"
#include "bench/BenchWorld.h"
#include "host/gpu/Device.h"
#include "host/gpu/gl/GLShaders.h"

namespace {

constexpr int kSprites = 20000;
constexpr int kWidth = 800, kHeight = 450, kSide = 32;
constexpr int kWarmFrames = 30, kRewarmFrames = 5;
// 300 measured frames a side and round; SPRITE_SCENE_FRAMES sets fewer (or more) for a quick run
// on a slow machine.
int MeasuredFrames() {
  const char* frames = std::getenv("SPRITE_SCENE_FRAMES");
  const int n = frames ? std::atoi(frames) : 0;
  return n > 0 ? n : 300;
}
// Three rounds; SPRITE_SCENE_ROUNDS sets another number.
int Rounds() {
  const char* rounds = std::getenv("SPRITE_SCENE_ROUNDS");
  const int n = rounds ? std::atoi(rounds) : 0;
  return n > 0 ? n : 3;
}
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

// Milliseconds per frame of `frames` calls of frame(), finished on the GPU.
template <typename Frame>
double MsPerFrame(int frames, Frame&& frame) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  glFinish();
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

// ---- The floors: plain SDL2 + GL 3.3 -----------------------------------------------------------

// The fair floor does the engine's work the plainest way: the same 24-byte vertices (position,
// colour as bytes B, G, R, A, texture coordinates) in the form the GL device submits a batch of
// quads, four vertices and six 32-bit indices a quad, written through the same kind of stream
// ring, flushed as often as the engine's batch is (its ring holds a fixed number of sprites; a
// frame's last batch is drawn at the frame's end and the next frame fills the rest of the ring)
// and drawn by the engine's own program for texture times diffuse.
struct Vertex24 {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(Vertex24) == 24);

// The limit: 16-byte vertices (position, texture coordinates as 16-bit fractions, colour),
// indexed quads, the whole frame in one buffer write and one draw, a program with no matrix.
struct Vertex16 {
  float x, y;
  uint16_t u, v;
  uint32_t colour;
};
static_assert(sizeof(Vertex16) == 16);

constexpr const char* kVertexShader16 = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec2 a_texcoord;
out vec4 v_colour;
out vec2 v_texcoord;
void main() {
  gl_Position = vec4(a_position.x / 400.0 - 1.0, 1.0 - a_position.y / 225.0, 0.0, 1.0);
  v_colour = a_colour;
  v_texcoord = a_texcoord;
})";
constexpr const char* kFragmentShader16 = R"(#version 330 core
in vec4 v_colour;
in vec2 v_texcoord;
uniform sampler2D u_texture0;
out vec4 o_colour;
void main() { o_colour = texture(u_texture0, v_texcoord) * v_colour; })";

// Bytes of a floor's stream ring: the GL device's.
constexpr GLsizeiptr kStreamBytes = 4 * 1024 * 1024;

GLuint CompiledProgram(const char* vertexText, const char* fragmentText) {
  const GLuint program = glCreateProgram();
  for (const auto& [kind, text] :
       {std::pair{GL_VERTEX_SHADER, vertexText}, std::pair{GL_FRAGMENT_SHADER, fragmentText}}) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  return linked ? program : 0;
}

// What both floors share: the window and context, the sprite's texture, blending, the quad
// indices and the stream ring.
struct FloorBase {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::vector<Mover> movers = SeededMovers();
  GLuint stream = 0;
  GLintptr streamAt = 0;
  int draws = 0;  // draw calls made, for the draws a frame

  bool StartContext(const char* name) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window = SDL_CreateWindow(name, 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    context = SDL_GL_CreateContext(window);
    if (!context) return false;
    SDL_GL_SetSwapInterval(0);
    GLuint vao = 0, indices = 0, texture = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    std::vector<uint32_t> quadIndices(static_cast<size_t>(kSprites) * 6);
    for (uint32_t q = 0; q < static_cast<uint32_t>(kSprites); ++q) {
      const uint32_t first = q * 4;
      const uint32_t six[6] = {first, first + 1, first + 2, first + 2, first + 3, first};
      std::copy(six, six + 6, &quadIndices[q * 6]);
    }
    glGenBuffers(1, &indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadIndices.size() * 4), quadIndices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &stream);
    glBindBuffer(GL_ARRAY_BUFFER, stream);
    glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
    const std::vector<uint32_t> pixels = DiscPixels();
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    return true;
  }
  // Room for `bytes` in the ring, mapped as the device maps its own: ahead of the draws in
  // flight without waiting, fresh storage on a wrap.
  void* MapStream(GLsizeiptr bytes, GLintptr& at) {
    GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    if (streamAt + bytes > kStreamBytes) {
      streamAt = 0;
      access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    }
    at = streamAt;
    streamAt += bytes;
    return glMapBufferRange(GL_ARRAY_BUFFER, at, bytes, access);
  }
  void Stop() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
  }
};

struct FairFloorSide : FloorBase {
  GLuint program = 0;
  int batchSprites = 2048;  // the engine's batch, set from its ring once it has run
  int ringLeft = 0;         // sprites the current ring pass has room for

  bool Start() {
    if (!StartContext("fair floor")) return false;
    // The engine's texture-times-diffuse program, smooth-shaded: its second fixed pair.
    const std::vector<std::pair<std::string, std::string>> texts = GLProgram_FixedTexts();
    if (texts.size() < 2) return false;
    program = CompiledProgram(texts[1].first.c_str(), texts[1].second.c_str());
    if (!program) return false;
    glUseProgram(program);
    // Direct3D's row vectors times an orthographic 800 x 450 view: x / 400 - 1, 1 - y / 225.
    const float projection[16] = {2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 0, 0, -1, 1, 0.5f, 1};
    glUniformMatrix4fv(glGetUniformLocation(program, "u_worldViewProjection"), 1, GL_FALSE, projection);
    glUniform2f(glGetUniformLocation(program, "u_pixelShift"), -1.0f / kWidth, 1.0f / kHeight);
    glUniform1i(glGetUniformLocation(program, "u_fogSource"), 0);
    glUniform1i(glGetUniformLocation(program, "u_texture0"), 0);
    return true;
  }
  void Batch(const Mover* first, int count) {
    GLintptr at = 0;
    auto* v = static_cast<Vertex24*>(MapStream(static_cast<GLsizeiptr>(count) * 4 * sizeof(Vertex24), at));
    for (const Mover* m = first; m != first + count; ++m) {
      const float l = m->x, t = m->y, r = m->x + kSide, b = m->y + kSide;
      *v++ = {l, t, 0, 0xFFFFFFFFu, 0, 0};
      *v++ = {r, t, 0, 0xFFFFFFFFu, 1, 0};
      *v++ = {r, b, 0, 0xFFFFFFFFu, 1, 1};
      *v++ = {l, b, 0, 0xFFFFFFFFu, 0, 1};
    }
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex24), reinterpret_cast<void*>(at));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex24), reinterpret_cast<void*>(at + 12));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex24), reinterpret_cast<void*>(at + 16));
    glDrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_INT, nullptr);
    ++draws;
  }
  void Frame() {
    Step(movers);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int at = 0; at < kSprites;) {
      if (ringLeft == 0) ringLeft = batchSprites;
      const int count = std::min(ringLeft, kSprites - at);
      Batch(movers.data() + at, count);
      ringLeft -= count;
      at += count;
    }
    SDL_GL_SwapWindow(window);
  }
};

struct LimitFloorSide : FloorBase {
  bool Start() {
    if (!StartContext("16-byte floor")) return false;
    const GLuint program = CompiledProgram(kVertexShader16, kFragmentShader16);
    if (!program) return false;
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_texture0"), 0);
    return true;
  }
  void Frame() {
    Step(movers);
    GLintptr at = 0;
    auto* v = static_cast<Vertex16*>(MapStream(static_cast<GLsizeiptr>(kSprites) * 4 * sizeof(Vertex16), at));
    for (const Mover& m : movers) {
      const float l = m.x, t = m.y, r = m.x + kSide, b = m.y + kSide;
      *v++ = {l, t, 0, 0, 0xFFFFFFFFu};
      *v++ = {r, t, 0xFFFF, 0, 0xFFFFFFFFu};
      *v++ = {r, b, 0xFFFF, 0xFFFF, 0xFFFFFFFFu};
      *v++ = {l, b, 0, 0xFFFF, 0xFFFFFFFFu};
    }
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex16), reinterpret_cast<void*>(at));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_UNSIGNED_SHORT, GL_TRUE, sizeof(Vertex16), reinterpret_cast<void*>(at + 8));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex16), reinterpret_cast<void*>(at + 12));
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, kSprites * 6, GL_UNSIGNED_INT, nullptr);
    ++draws;
    SDL_GL_SwapWindow(window);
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
constexpr const char* kLoveMain = R"(local MEASURED = tonumber(os.getenv("SPRITE_SCENE_FRAMES") or "") or 300
if MEASURED <= 0 then MEASURED = 300 end
local sprites, image, frame, started = {}, nil, 0, 0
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
  if frame == 30 + MEASURED then
    love.graphics.flushBatch()
    io.write(string.format("ms_per_frame %.4f\n", (love.timer.getTime() - started) * 1000 / MEASURED))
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

// Times the side against the two floors and LOVE in one run, each round warming then measuring
// each in turn, and reports the medians: "<name>_ms", "floor_ms" (the fair floor), "floor16_ms"
// (the 16-byte indexed floor), "love_ms", the ratios, and the draw calls a frame of the engine
// and of the fair floor.
template <class Side>
void RunAgainstTheFloor(benchmark::State& state, Side& side, const std::string& name) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  FairFloorSide floor;
  LimitFloorSide floor16;
  if (!side.Start()) {
    state.SkipWithError("the engine's OpenGL device did not start");
    return;
  }
  if (!floor.Start() || !floor16.Start()) {
    state.SkipWithError("an SDL2 + GL 3.3 floor did not start");
    return;
  }
  const std::string loveGame = WriteLoveGame();
  std::vector<double> sideMs, floorMs, floor16Ms, loveMs;
  // The first round warms each side up (first uses, buffers growing); later rounds only bring
  // its context back into the caches.
  int warmFrames = kWarmFrames;
  auto measure = [&](auto& which, std::vector<double>& into) {
    SDL_GL_MakeCurrent(which.window, which.context);
    MsPerFrame(warmFrames, [&] { which.Frame(); });
    into.push_back(MsPerFrame(MeasuredFrames(), [&] { which.Frame(); }));
  };
  // The engine's batch draws, counted as they reach the device.
  static int64_t batchDraws;
  GR_Batch_SetDrawObserver([](int32_t, const Texture*, uint32_t, int32_t, const void*, size_t) { ++batchDraws; });
  double sideDraws = 0, floorDraws = 0;
  for (auto _ : state) {
    for (int round = 0; round < Rounds(); ++round, warmFrames = kRewarmFrames) {
      const double frames = warmFrames + MeasuredFrames();
      batchDraws = 0;
      measure(side, sideMs);
      sideDraws = static_cast<double>(batchDraws) / frames;
      floor.batchSprites = std::max(1, GR_Batch_SingleSize() / (6 * static_cast<int>(sizeof(Vertex24))));
      floor.draws = 0;
      measure(floor, floorMs);
      floorDraws = floor.draws / frames;
      measure(floor16, floor16Ms);
      if (!loveGame.empty()) {
        const double ms = LoveMsPerFrame(loveGame);
        if (ms > 0) loveMs.push_back(ms);
      }
    }
  }
  SDL_GL_MakeCurrent(side.window, side.context);
  side.Stop();
  floor.Stop();
  floor16.Stop();
  const double e = Median(sideMs), f = Median(floorMs), f16 = Median(floor16Ms);
  state.counters[name + "_ms"] = e;
  state.counters["floor_ms"] = f;
  state.counters["floor16_ms"] = f16;
  state.counters[name + "_over_floor"] = f > 0 ? e / f : 0;
  state.counters[name + "_over_floor16"] = f16 > 0 ? e / f16 : 0;
  state.counters[name + "_draws"] = sideDraws;
  state.counters["floor_draws"] = floorDraws;
  GR_Batch_SetDrawObserver(nullptr);
  if (!loveMs.empty()) {
    const double l = Median(loveMs);
    state.counters["love_ms"] = l;
    state.counters[name + "_over_love"] = e / l;
    state.counters["floor16_over_love"] = f16 / l;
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
