// A level's frames from its start, driven by a scripted input: step plus draw CPU time per frame
// on the null device against the 16.67 ms frame, for `opening_level` (room 5) and `panicRoom`
// (room 34: 307 instances, 27 actors of every kind). The input is a fixed pattern of arrow keys
// handed to the engine's input as the window's key messages (the controller folds them into
// ControlCode): a square spiral of held arrows (see ArrowAt), with a tap of the action key every
// 120 frames to lift and set down what she can reach.
// Every frame from the room change on is one iteration (1,800: half a minute), the start wait
// included. With argument 1 the actors (every `obj_mapEnemy`, the heroine too) and their figures
// and shadows are deactivated after Room Start, so only the board, the controller and the drawing
// run; "ratio_to_still" on the full run is its median over that one's (run first, same room), and
// "ratio_to_still_alive" the same over the frames before the heroine was caught (after that the
// death page stops the actors); "ratio_to_still_p10" the same from each run's fastest tenth
// ("frame_ms_p10"), which a busy machine disturbs least.
// Counters: "bloomed" the squares she bloomed, "alive_frames" the frames she was alive (a
// monster may catch her: the death page then stands over the level), "left_room" whether the
// level was left.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/Run/MainLoop.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "bench/BenchSupport.h"
#include "bench/game/GameBench.h"
#include "tools/RunSupport/GameRun.h"

namespace {

using namespace gamebench;

constexpr int kFramesPerLegUnit = 30;
constexpr int kFramesPerAction = 120;
constexpr int kArrows[] = {37, 38, 39, 40};  // left, up, right, down
constexpr int kAction = 32;
constexpr double kStateDying = 10;

// The arrow held in a frame of the pattern: a square spiral outward, its legs 1, 1, 2, 2, 3, 3 ...
// units of 30 frames long, starting again from the shortest once a leg would pass 10 units.
int ArrowAt(int frame) {
  for (int leg = 0;; leg = leg + 1 > 19 ? 0 : leg + 1) {
    const int length = (1 + leg / 2) * kFramesPerLegUnit;
    if (frame < length) return kArrows[leg % 4];
    frame -= length;
  }
}

// A key going down or up as the window hands it over; the next frame's input step takes it.
void PressKey(int key, bool down) {
  if (down) {
    IO_OnKeyDown(key, 0, false);
  } else {
    IO_OnKeyUp(key, 0);
  }
}

// Deactivates every actor and the figure and shadow it placed.
void StillActors() {
  std::vector<double> ids;
  for (CInstance* actor : GameRun_Instances(res::obj_mapEnemy)) {
    ids.push_back(GameRun_BuiltinReal(actor, "id"));
    for (const int slot : {kSlot_isoObject, kSlot_isoShadow}) {
      const double part = GameRun_SlotReal(actor, slot);
      if (part >= 100000) ids.push_back(part);
    }
  }
  for (const double id : ids) GameRun_CallReal("instance_deactivate_object", {id});
}

// The value a tenth of the values lie below: a busy machine slows some frames of a run by a
// lot, and the fast tail shows the frame's own cost most steadily.
double FastTenth(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 10];
}

std::map<int, std::vector<double>>& StillFrames() {
  static std::map<int, std::vector<double>> frames;
  return frames;
}

void BM_LevelFrame(benchmark::State& state) {
  const int room = static_cast<int>(state.range(0));
  const bool still = state.range(1) != 0;
  state.SetLabel(std::string(room == res::panicRoom ? "panicRoom" : "opening_level") +
                 (still ? ", actors and figures deactivated" : ", everything running"));
  LeaveRoom();
  EnterRoomNs(room);
  if (still) StillActors();
  MainLoop_SetWaitingEnabled(false);
  const double touchedBefore = GameRun_GlobalReal(kGlobal_mapSquaresTouched);
  std::vector<double> frames;
  int alive = 0, held = 0;
  bool caught = false;
  bool left = false;
  for (auto _ : state) {
    const int frame = static_cast<int>(frames.size());
    if (ArrowAt(frame) != held) {
      if (held) PressKey(held, false);
      held = ArrowAt(frame);
      PressKey(held, true);
    }
    if (frame % kFramesPerAction == kFramesPerAction - 1) PressKey(kAction, true);
    if (frame % kFramesPerAction == 0 && frame > 0) PressKey(kAction, false);
    const double ns = CpuNs([] { MainLoop_Frame(); });
    frames.push_back(ns);
    left = left || GameRun_Room() != room;
    CInstance* const heroine = GameRun_Find(static_cast<int>(GameRun_GlobalReal(kGlobal_PlayerID)));
    caught = caught || !heroine || GameRun_SlotReal(heroine, kSlot_currentState) == kStateDying;
    alive += caught ? 0 : 1;
    state.SetIterationTime(ns * 1e-9);
  }
  if (held) PressKey(held, false);
  PressKey(kAction, false);
  MainLoop_SetWaitingEnabled(true);
  state.counters["bloomed"] = GameRun_GlobalReal(kGlobal_mapSquaresTouched) - touchedBefore;
  state.counters["alive_frames"] = alive;
  state.counters["left_room"] = left ? 1 : 0;
  ReportSpread(state, "frame_ms", frames, 1e-6);
  ReportSpread(state, "budget_share", frames, 1.0 / kFrameBudgetNs);
  state.counters["frame_ms_p10"] = FastTenth(frames) * 1e-6;
  if (still) {
    StillFrames()[room] = frames;
  } else if (StillFrames().count(room)) {
    const std::vector<double>& base = StillFrames()[room];
    state.counters["ratio_to_still"] = Median(frames) / Median(base);
    state.counters["ratio_to_still_p10"] = FastTenth(frames) / FastTenth(base);
    const size_t n = std::min<size_t>({static_cast<size_t>(alive), frames.size(), base.size()});
    if (n > 0) {
      state.counters["ratio_to_still_alive"] =
          Median({frames.begin(), frames.begin() + n}) / Median({base.begin(), base.begin() + n});
    }
  }
  LeaveRoom();
}
BENCHMARK(BM_LevelFrame)
    ->Args({res::opening_level, 0})
    ->Args({res::panicRoom, 1})
    ->Args({res::panicRoom, 0})
    ->Iterations(1800)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Plays the whole record in each iteration (one, for these benchmarks), timing every frame: the
// iteration's time is the sum of its frames'.
std::vector<double> TimeRecordedFrames(benchmark::State& state, CRecordedLevel& level) {
  std::vector<double> frames;
  for (auto _ : state) {
    double total = 0;
    for (int frame = 0; frame < level.Frames(); ++frame) {
      frames.push_back(CpuNs([&level] { level.Frame(); }));
      total += frames.back();
    }
    state.SetIterationTime(total * 1e-9);
  }
  return frames;
}

// `panicRoom` played by its committed 1,800-step record (game/replays/panicRoom_1800.rec.gz: she
// moves both cats and bursts both slugs, and is alive at its end), every frame from the room's
// start timed: with argument 1 the actors and their figures and shadows deactivated after Room
// Start (the board, the controller and the drawing alone: the record's keys then move nobody),
// with 0 everything running; the second reports "ratio_to_still" (medians) and
// "ratio_to_still_p10" (fastest tenths) over the first, run before it in the same program run.
void BM_RecordedPanicRoomFrame(benchmark::State& state) {
  const bool still = state.range(0) != 0;
  static std::vector<double> stillFrames;
  CRecordedLevel level("panicRoom_1800", res::panicRoom);
  state.SetLabel(std::string("panicRoom, its 1,800-step record, ") +
                 (still ? "actors and figures deactivated" : "everything running"));
  if (!level.Start()) {
    gamebench::Fail(state, level.Error());
    return;
  }
  if (still) StillActors();
  const std::vector<double> frames = TimeRecordedFrames(state, level);
  CInstance* const heroine = GameRun_Find(static_cast<int>(GameRun_GlobalReal(kGlobal_PlayerID)));
  state.counters["alive_at_end"] = heroine && GameRun_SlotReal(heroine, kSlot_currentState) != kStateDying ? 1 : 0;
  state.counters["frames"] = static_cast<double>(frames.size());
  level.Stop();
  ReportSpread(state, "frame_ms", frames, 1e-6);
  ReportSpread(state, "budget_share", frames, 1.0 / kFrameBudgetNs);
  state.counters["frame_ms_p10"] = FastTenth(frames) * 1e-6;
  if (still) {
    stillFrames = frames;
  } else if (!stillFrames.empty()) {
    state.counters["ratio_to_still"] = Median(frames) / Median(stillFrames);
    state.counters["ratio_to_still_p10"] = FastTenth(frames) / FastTenth(stillFrames);
  }
}
BENCHMARK(BM_RecordedPanicRoomFrame)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// `opening_level` played by its committed input record (game/replays/), one block of input a
// frame as "-playback" reads them. The record's run started the game and asked for the level
// after its first frame; here the level is entered the same way (the random generator seeded 0
// first, as at the game's start) and the record is played from its second block, every frame
// timed; the one iteration is the whole record. Counters: "squares_touched" and
// "squares_total" at the end, "exit_triggered", "level_end_menu" (the record ends on it).
void BM_RecordedLevelFrame(benchmark::State& state) {
  CRecordedLevel level("opening_level", res::opening_level);
  state.SetLabel("opening_level, its committed record");
  if (!level.Start()) {
    gamebench::Fail(state, "no playable record: " + level.Error());
    return;
  }
  const std::vector<double> frames = TimeRecordedFrames(state, level);
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["squares_touched"] = GameRun_GlobalReal(kGlobal_mapSquaresTouched);
  state.counters["squares_total"] = GameRun_GlobalReal(kGlobal_mapSquaresTotal);
  state.counters["exit_triggered"] = GameRun_GlobalReal(kGlobal_ExitTriggered);
  state.counters["level_end_menu"] = GameRun_First(res::obj_LevelEndMenu) ? 1 : 0;
  ReportSpread(state, "frame_ms", frames, 1e-6);
  ReportSpread(state, "budget_share", frames, 1.0 / kFrameBudgetNs);
  state.counters["frame_ms_p10"] = FastTenth(frames) * 1e-6;
  level.Stop();
}
BENCHMARK(BM_RecordedLevelFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
