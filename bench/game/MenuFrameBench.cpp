// The menus over the game: the freeze a pause page makes on the busiest level, and the frames of
// the main menu and of the pause page. The busiest level is the room with the most game assets
// (`obj_gameAsset` and its children: board tiles, actors, figures, writers) after its start, found
// by entering every room once.
//
// BM_PauseFreeze: the level runs its 150-step start wait, then each iteration makes a pause page
// (its Create runs, untimed) and times its first Begin Step (the freeze: audio paused, every game
// asset's image_speed kept and set to 0, the veil tile laid; then the page's four buttons built),
// against a plain loop over the same instances that keeps each one's image_speed in a vector and
// sets it to 0. The page is destroyed between iterations (its Destroy gives the speeds back).
// "freeze_ms" is the base page's Begin Step alone on a second new page (the view read and the
// freeze, no buttons). Counters: "ratio" and "freeze_ratio" the medians' quotients over the
// plain loop's, "assets" the instances frozen, "stopped_by_freeze" those at speed 0 after it.
//
// BM_MenuFrame: step plus draw CPU time per frame on the null device, no input: with argument 0
// the main menu (room `Main_Menu`, timed from the frame the title has made the menu), with 1 the
// pause page over the busiest level (paused by an Escape press after the start wait, timed from
// the frame the page exists).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/MainLoop.h"
#include "Files/Run/Run.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "bench/game/GameBench.h"
#include "tools/RunSupport/GameRun.h"

namespace {

using namespace gamebench;

constexpr int kSettleFrames = 150;
constexpr int kMenuWaitFrames = 900;
constexpr int kEscape = 27;

constexpr int kBeginStep = 1;

// The room with the most game assets after its start, and how many it has.
std::pair<int, size_t> BusiestLevel() {
  static std::pair<int, size_t> busiest{-1, 0};
  if (busiest.first >= 0) return busiest;
  for (int room = res::opening_level; Room_Exists(room); ++room) {
    LeaveRoom();
    EnterRoomNs(room);
    const size_t assets = GameRun_Instances(res::obj_gameAsset).size();
    if (assets > busiest.second) busiest = {room, assets};
  }
  return busiest;
}

size_t InstancesInRoom() {
  size_t n = 0;
  for (CInstance* i = g_RunRoom ? g_RunRoom->m_active.first : nullptr; i; i = i->m_roomNext) {
    n += i->m_markedForDestruction ? 0 : 1;
  }
  return n;
}

void EnterAndSettle(int room) {
  LeaveRoom();
  EnterRoomNs(room);
  MainLoop_SetWaitingEnabled(false);
  for (int i = 0; i < kSettleFrames; ++i) MainLoop_Frame();
}

void BM_PauseFreeze(benchmark::State& state) {
  const auto [room, assetCount] = BusiestLevel();
  state.SetLabel(Room_Name(room));
  EnterAndSettle(room);
  std::vector<double> game, freeze, plain;
  size_t frozen = 0, stopped = 0;
  const size_t before = InstancesInRoom();
  const auto makePage = [] {
    CInstance* const any = GameRun_First(res::obj_gameAsset);
    return GameRun_Find(GameRun_Create(res::obj_pauseMenu, GameRun_BuiltinReal(any, "view_xview", 0),
                                       GameRun_BuiltinReal(any, "view_yview", 0)));
  };
  for (auto _ : state) {
    CInstance* page = makePage();
    game.push_back(CpuNs([&] { Perform_Event(page, page, EVENT_STEP, kBeginStep); }));
    stopped = 0;
    for (CInstance* asset : GameRun_Instances(res::obj_gameAsset)) stopped += asset->m_imageSpeed == 0 ? 1 : 0;
    GameRun_CallReal("instance_destroy", {}, page);
    // The base page's Begin Step alone: the view read and the freeze, without the buttons.
    page = makePage();
    freeze.push_back(CpuNs([&] { Perform_Event_Object(page, page, res::obj_baseMenu, EVENT_STEP, kBeginStep); }));
    GameRun_CallReal("instance_destroy", {}, page);
    std::vector<CInstance*> assets = GameRun_Instances(res::obj_gameAsset);
    std::vector<float> kept(assets.size());
    frozen = assets.size();
    plain.push_back(CpuNs([&] {
      for (size_t i = 0; i < assets.size(); ++i) {
        kept[i] = assets[i]->m_imageSpeed;
        assets[i]->m_imageSpeed = 0;
      }
    }));
    for (size_t i = 0; i < assets.size(); ++i) assets[i]->m_imageSpeed = kept[i];
    state.SetIterationTime(game.back() * 1e-9);
  }
  MainLoop_SetWaitingEnabled(true);
  state.counters["assets"] = static_cast<double>(frozen);
  state.counters["stopped_by_freeze"] = static_cast<double>(stopped);
  state.counters["assets_at_start"] = static_cast<double>(assetCount);
  state.counters["instances_kept"] = InstancesInRoom() == before ? 1 : 0;
  ReportSpread(state, "first_begin_step_ms", game, 1e-6);
  ReportSpread(state, "freeze_ms", freeze, 1e-6);
  ReportSpread(state, "plain_loop_ms", plain, 1e-6);
  state.counters["ratio"] = Median(game) / Median(plain);
  state.counters["freeze_ratio"] = Median(freeze) / Median(plain);
  LeaveRoom();
}
BENCHMARK(BM_PauseFreeze)->Iterations(101)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MenuFrame(benchmark::State& state) {
  const bool pause = state.range(0) != 0;
  int room = res::Main_Menu;
  int page = res::obj_mainMenu;
  if (pause) {
    room = BusiestLevel().first;
    page = res::obj_pauseMenu;
    EnterAndSettle(room);
    IO_OnKeyDown(kEscape, 0, false);
    MainLoop_Frame();
    IO_OnKeyUp(kEscape, 0);
  } else {
    LeaveRoom();
    EnterRoomNs(room);
    MainLoop_SetWaitingEnabled(false);
  }
  state.SetLabel(pause ? std::string("pause page over ") + Room_Name(room) : "main menu");
  for (int i = 0; i < kMenuWaitFrames && !GameRun_First(page); ++i) MainLoop_Frame();
  if (!GameRun_First(page)) {
    MainLoop_SetWaitingEnabled(true);
    gamebench::Fail(state, "the page did not come");
    return;
  }
  std::vector<double> frames;
  bool left = false;
  for (auto _ : state) {
    const double ns = CpuNs([] { MainLoop_Frame(); });
    frames.push_back(ns);
    left = left || GameRun_Room() != room || !GameRun_First(page);
    state.SetIterationTime(ns * 1e-9);
  }
  MainLoop_SetWaitingEnabled(true);
  state.counters["left_page"] = left ? 1 : 0;
  ReportSpread(state, "frame_ms", frames, 1e-6);
  ReportSpread(state, "budget_share", frames, 1.0 / kFrameBudgetNs);
  std::sort(frames.begin(), frames.end());
  state.counters["frame_ms_p10"] = frames[frames.size() / 10] * 1e-6;  // the fastest tenth's edge
  LeaveRoom();
}
BENCHMARK(BM_MenuFrame)->Arg(0)->Arg(1)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
