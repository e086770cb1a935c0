// The controller's own share of a frame in the level `grid` (room 33, 372 instances) on the null
// device: its Begin Step (every key, pointer device, pad slot and joystick polled and folded into
// the control bits), its Pre-Draw (the window fitting check and the interpolation choice), its
// Draw GUI (the on-screen display) and the music player's Step, each timed where the game's
// event pass calls it, through their table entries. The room is entered as a room change does,
// with the monsters deactivated so that the heroine lives through the run, and the start wait is
// run out untimed; then every frame is one iteration. A script of key presses, held arrows and
// mouse presses feeds the null window's message queue, so the heroine walks and the input paths
// that follow a press run too.
//
// In the same Draw GUI pass the display's texts and stars are drawn a second time by direct C++
// calls of the engine's text and sprite functions (the same font, alignment, texts, colours,
// positions, scales and alpha), the plain alternative the display's compiled code is measured
// against. The room's bests are set, so both best lines and their stars are drawn as well.
//
// Timing each event costs a pair of clock reads; their own cost, measured in the run, is taken
// off every timed event ("clock_pair_ns" reports it).
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/CompiledGameLink.h"
#include "Files/Graphics/Text.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Run/MainLoop.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "bench/game/GameBench.h"
#include "host/window/Window.h"
#include "host/window/null/NullWindow.h"
#include "tools/RunSupport/GameRun.h"

namespace {

using namespace gamebench;

constexpr int kSettleFrames = 150;  // the level's start wait and more
constexpr int kInputPeriod = 60;    // frames of the input script, repeated

enum Event { kBeginStep, kPreDraw, kDrawGui, kMusicStep, kEventCount };
constexpr int kEntries[kEventCount] = {
    kEntry_ozl_Object_obj_gameGlobals_Step_1, kEntry_ozl_Object_obj_gameGlobals_Draw_76,
    kEntry_ozl_Object_obj_gameGlobals_Draw_64, kEntry_ozl_Object_obj_gameMusic_Step_0};
constexpr const char* kEventNames[kEventCount] = {"begin_step", "pre_draw", "draw_gui", "music_step"};

using EventFunction = void (*)(CInstance*, CInstance*);
EventFunction g_original[kEventCount] = {};
double g_eventNs[kEventCount] = {};
double g_directNs = 0;
double g_clockPairNs = 0;
bool g_timing = false;
int g_frame = 0;

// ---- The display drawn by direct C++ calls ----

// What the display shows in a frame, read from the game before the drawing is timed.
struct HudState {
  double score = 0, ticks = 0, bestPoints = 0, bestTime = 0, speed = 60, three = 0, two = 0;
};
HudState g_hud;
// The layout a plain display would keep: the GUI layer's height and width, the star and its step.
double g_guiWidth = 0, g_guiHeight = 0, g_starStep = 0;
const CSprite* g_star = nullptr;

constexpr uint32_t kBlack = 0x000000, kSilver = 0xC0C0C0, kDarkGrey = 0x404040, kWhite = 0xFFFFFF, kGrey = 0x808080;

void Shadowed(float x, float y, char* text, uint32_t colour) {
  GR_Text_DrawColour(x + 1, y + 1, text, -1, -1, kBlack, kBlack, kBlack, kBlack, 1.0f);
  GR_Text_DrawColour(x, y, text, -1, -1, colour, colour, colour, colour, 1.0f);
}

void Stars(float x, float y, double value) {
  const int count = value >= g_hud.three ? 3 : value >= g_hud.two ? 2 : 1;
  for (int i = 0; i < 3; ++i) {
    g_star->Draw(0, x + static_cast<float>(i * g_starStep), y, 0.18f, 0.18f, 0, i < count ? kWhite : kGrey, 0.5f);
  }
}

void DrawHudDirect() {
  char text[64];
  GR_Text_SetFont(res::smallText);
  GR_Text_SetHAlign(0);
  float line = static_cast<float>(g_guiHeight - 30);
  if (g_hud.bestPoints > 0) {
    std::snprintf(text, sizeof text, "best: %.0f", g_hud.bestPoints);
    Shadowed(9, line, text, kDarkGrey);
    Stars(22 + static_cast<float>(GR_Text_Width(text, -1)), line + 12, g_hud.bestPoints);
    line -= 20;
  }
  std::snprintf(text, sizeof text, "points: %.0f", g_hud.score);
  Shadowed(9, line, text, kSilver);
  Stars(22 + static_cast<float>(GR_Text_Width(text, -1)), line + 12, g_hud.score);
  GR_Text_SetHAlign(2);
  const float right = static_cast<float>(g_guiWidth - 10);
  line = static_cast<float>(g_guiHeight - 30);
  if (g_hud.bestTime > 0) {
    std::snprintf(text, sizeof text, "best: %.2f", g_hud.bestTime / g_hud.speed);
    Shadowed(right, line, text, kDarkGrey);
    line -= 20;
  }
  std::snprintf(text, sizeof text, "time: %.2f", g_hud.ticks / g_hud.speed);
  Shadowed(right, line, text, kSilver);
  GR_Text_SetHAlign(0);
}

// ---- The timed events ----

template <int E>
void Timed(CInstance* self, CInstance* other) {
  if (!g_timing) {
    g_original[E](self, other);
    return;
  }
  if (E != kDrawGui) {
    g_eventNs[E] += CpuNs([&] { g_original[E](self, other); }) - g_clockPairNs;
    return;
  }
  // Each drawing starts with the batch of what was drawn before it sent (untimed) and ends with
  // its own sent (timed): the batch breaks where the texture changes, so whichever went first
  // would otherwise pay for the room's last batch. The two take turns at going first, so neither
  // always finds the caches warmed.
  const auto sent = [](auto&& draw) {
    GraphicsFlush();
    return CpuNs([&] {
             draw();
             GraphicsFlush();
           }) -
           g_clockPairNs;
  };
  const auto hud = [&] { g_eventNs[E] += sent([&] { g_original[E](self, other); }); };
  const auto direct = [&] { g_directNs += sent(DrawHudDirect); };
  if (g_frame % 2 == 0) {
    hud();
    direct();
  } else {
    direct();
    hud();
  }
}
constexpr EventFunction kTimed[kEventCount] = {Timed<kBeginStep>, Timed<kPreDraw>, Timed<kDrawGui>, Timed<kMusicStep>};

// Puts a function in the attached function table (read-only data of the program).
void SetEntry(int entry, void* function) {
  auto* const at = const_cast<CompiledFunctionEntry*>(&CompiledGameLink_Functions()[entry]);
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
  mprotect(reinterpret_cast<void*>(first), reinterpret_cast<uintptr_t>(at + 1) - first, PROT_READ | PROT_WRITE);
  at->function = function;
}

// ---- The input script ----

void Message(WindowMessageKind kind, int code, int x = 0, int y = 0) {
  auto* const window = dynamic_cast<CNullWindow*>(HostWindow_Backend());
  if (!window) return;
  WindowMessage message;
  message.kind = kind;
  message.code = code;
  message.x = x;
  message.y = y;
  window->Inject(message);
}

void FeedInput(int frame) {
  constexpr int kLeft = 37, kUp = 38, kRight = 39, kSpace = 32;
  switch (frame % kInputPeriod) {
    case 0:
      Message(WindowMessageKind::KeyDown, kRight);
      break;
    case 12:
      Message(WindowMessageKind::KeyUp, kRight);
      break;
    case 16:
      Message(WindowMessageKind::KeyDown, kUp);
      break;
    case 18:
      Message(WindowMessageKind::KeyDown, kLeft);
      break;  // two arrows: along a screen axis
    case 30:
      Message(WindowMessageKind::KeyUp, kUp);
      Message(WindowMessageKind::KeyUp, kLeft);
      break;
    case 34:
      Message(WindowMessageKind::KeyDown, kSpace);
      break;
    case 35:
      Message(WindowMessageKind::KeyUp, kSpace);
      break;
    case 40:
      Message(WindowMessageKind::ButtonDown, 1, 560, 300);
      break;  // held: she walks toward it
    case 52:
      Message(WindowMessageKind::ButtonUp, 1, 560, 300);
      break;
    case 54:
      Message(WindowMessageKind::ButtonDown, 2, 200, 120);
      break;  // the right button acts
    case 55:
      Message(WindowMessageKind::ButtonUp, 2, 200, 120);
      break;
    default:
      break;
  }
}

void BM_ControllerFrame(benchmark::State& state) {
  LeaveRoom();
  EnterRoomNs(res::grid);
  for (const int monster :
       {res::obj_mapAlien, res::obj_mapBat, res::obj_mapMarcher, res::obj_mapMuncher, res::obj_mapBlockHead}) {
    GameRun_CallReal("instance_deactivate_object", {static_cast<double>(monster)});
  }
  // The music player is persistent and made by the title room, which the benchmarks skip.
  const bool madeMusic = GameRun_First(res::obj_gameMusic) == nullptr;
  const int music = madeMusic ? GameRun_Create(res::obj_gameMusic, 40, 16) : -1;
  MainLoop_SetWaitingEnabled(false);
  for (int i = 0; i < kSettleFrames; ++i) MainLoop_Frame();
  GameRun_SetGlobal(kGlobal_roomPrevBestPoints, 250);
  GameRun_SetGlobal(kGlobal_roomPrevBestTime, 1234);

  g_guiWidth = GameRun_CallReal("display_get_gui_width", {});
  g_guiHeight = GameRun_CallReal("display_get_gui_height", {});
  g_star = Sprite_Data(res::spr_star);
  g_starStep = GameRun_CallReal("sprite_get_width", {static_cast<double>(res::spr_star)}) * 1.2 * 0.18 * 0.75;
  std::vector<double> pairs;
  for (int i = 0; i < 1001; ++i) pairs.push_back(CpuNs([] {}));
  g_clockPairNs = Median(pairs);

  for (int e = 0; e < kEventCount; ++e) {
    g_original[e] = reinterpret_cast<EventFunction>(CompiledGameLink_Functions()[kEntries[e]].function);
    SetEntry(kEntries[e], reinterpret_cast<void*>(kTimed[e]));
  }
  std::vector<double> totals, events[kEventCount], huds, directs, hudFirst, hudSecond, directFirst, directSecond;
  CInstance* const controller = GameRun_First(res::obj_gameGlobals);
  bool left = false;
  for (auto _ : state) {
    FeedInput(g_frame);
    g_hud.score = GameRun_BuiltinReal(controller, "score");
    g_hud.ticks = GameRun_GlobalReal(kGlobal_ticksInRoom);
    g_hud.bestPoints = GameRun_GlobalReal(kGlobal_roomPrevBestPoints);
    g_hud.bestTime = GameRun_GlobalReal(kGlobal_roomPrevBestTime);
    g_hud.speed = GameRun_BuiltinReal(controller, "room_speed");
    g_hud.three = GameRun_GlobalReal(kGlobal_threeStarScore);
    g_hud.two = GameRun_GlobalReal(kGlobal_twoStarScore);
    for (double& ns : g_eventNs) ns = 0;
    g_directNs = 0;
    g_timing = true;
    MainLoop_Frame();
    g_timing = false;
    ++g_frame;
    double total = 0;
    for (int e = 0; e < kEventCount; ++e) {
      events[e].push_back(g_eventNs[e]);
      total += g_eventNs[e];
    }
    totals.push_back(total);
    huds.push_back(g_eventNs[kDrawGui]);
    directs.push_back(g_directNs);
    // The frame just drawn (g_frame before the count went up) was even when the display went first.
    (g_frame % 2 == 1 ? hudFirst : hudSecond).push_back(g_eventNs[kDrawGui]);
    (g_frame % 2 == 1 ? directSecond : directFirst).push_back(g_directNs);
    left = left || GameRun_Room() != res::grid;
    state.SetIterationTime(total * 1e-9);
  }
  for (int e = 0; e < kEventCount; ++e) SetEntry(kEntries[e], reinterpret_cast<void*>(g_original[e]));
  MainLoop_SetWaitingEnabled(true);
  if (music >= 0) GameRun_CallReal("instance_destroy", {static_cast<double>(music)});

  state.counters["left_room"] = left ? 1 : 0;
  state.counters["clock_pair_ns"] = g_clockPairNs;
  ReportSpread(state, "controller_ms", totals, 1e-6);
  ReportSpread(state, "budget_share", totals, 1.0 / kFrameBudgetNs);
  for (int e = 0; e < kEventCount; ++e) {
    state.counters[std::string(kEventNames[e]) + "_us_med"] = Median(events[e]) * 1e-3;
  }
  ReportSpread(state, "hud_us", huds, 1e-3);
  ReportSpread(state, "direct_us", directs, 1e-3);
  // The drawing that goes second is the slower by a few microseconds, whichever it is: the
  // figure is the ratio of the medians over all frames, half of them in either order.
  state.counters["hud_over_direct"] = Median(huds) / Median(directs);
  state.counters["hud_over_direct_when_first"] = Median(hudFirst) / Median(directFirst);
  state.counters["hud_over_direct_when_second"] = Median(hudSecond) / Median(directSecond);
}
BENCHMARK(BM_ControllerFrame)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
