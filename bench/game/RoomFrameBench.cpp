// A frame of the level `grid` (room 33, 372 instances, 352 board tiles) while a stand-in heroine
// blooms a square every 10 steps: the game's step (every tile's End Step, the fillers' votes, the
// controller) and its draw (background tiles sorted and drawn among the instances) on the null
// device, as CPU time against the 16.67 ms frame. The room is entered as a room change does, its
// start wait is run out untimed, then every frame is one iteration; every tenth, one more
// bloomable square is marked as touched by the heroine (it blooms in that step). With argument 1
// the monsters stand still (deactivated), so only the board, the heroine standing on her start
// square, cats, fruit and writers run; with 0 everything runs. "frame_wall_ms" is the frame's
// elapsed time (with --gl, llvmpipe draws on threads of its own, which the CPU time leaves out).
#include <benchmark/benchmark.h>

#include <vector>

#include "Files/Run/MainLoop.h"
#include "Files/Run/Run.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "bench/BenchSupport.h"
#include "bench/game/GameBench.h"
#include "tools/RunSupport/GameRun.h"

namespace {

using namespace gamebench;

constexpr int kSettleFrames = 150;  // the level's start wait (the opening jingle) and more
constexpr int kFramesPerBloom = 10;

void BM_GridFrame(benchmark::State& state) {
  const bool monstersStill = state.range(0) != 0;
  state.SetLabel(monstersStill ? "monsters still" : "everything running");
  LeaveRoom();
  EnterRoomNs(res::grid);
  if (monstersStill) {
    for (const int monster :
         {res::obj_mapAlien, res::obj_mapBat, res::obj_mapMarcher, res::obj_mapMuncher, res::obj_mapBlockHead}) {
      GameRun_CallReal("instance_deactivate_object", {static_cast<double>(monster)});
    }
  }
  MainLoop_SetWaitingEnabled(false);
  for (int i = 0; i < kSettleFrames; ++i) MainLoop_Frame();
  std::vector<CInstance*> squares;
  for (CInstance* square : GameRun_Instances(res::obj_mapSquare)) {
    if (GameRun_SlotReal(square, kSlot_CanBloom) > 0.5 && GameRun_SlotReal(square, kSlot_TouchedByPlayer) < 0.5) {
      squares.push_back(square);
    }
  }
  const double touchedBefore = GameRun_GlobalReal(kGlobal_mapSquaresTouched);
  std::vector<double> frames, walls;
  size_t next = 0;
  bool left = false;
  for (auto _ : state) {
    if (frames.size() % kFramesPerBloom == 0 && next < squares.size() && GameRun_Room() == res::grid) {
      GameRun_SetSlot(squares[next++], kSlot_TouchedByPlayer, 1.0);
    }
    double ns = 0;
    walls.push_back(bench::TimeNs([&ns] { ns = CpuNs([] { MainLoop_Frame(); }); }));
    frames.push_back(ns);
    left = left || GameRun_Room() != res::grid;
    state.SetIterationTime(ns * 1e-9);
  }
  MainLoop_SetWaitingEnabled(true);
  state.counters["bloomed"] = GameRun_GlobalReal(kGlobal_mapSquaresTouched) - touchedBefore;
  state.counters["left_room"] = left ? 1 : 0;
  ReportSpread(state, "frame_ms", frames, 1e-6);
  ReportSpread(state, "budget_share", frames, 1.0 / kFrameBudgetNs);
  ReportSpread(state, "frame_wall_ms", walls, 1e-6);
}
BENCHMARK(BM_GridFrame)->Arg(1)->Arg(0)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
