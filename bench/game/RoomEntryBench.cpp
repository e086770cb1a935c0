// Entering each room of the game, from the room-change request to the end of its Room Start, on
// the null device: the instances made, their Create events and creation codes, the room's
// creation code and every Room Start (for a level: the board's survey, neighbours, strata,
// decorations and the controller's preparation). Side by side in every iteration, the same entry
// with no instance creation code (every code id -1), so the codes' share shows. Counters:
// "frame_share" the entry's CPU time over the 16.67 ms frame, "codes_share" the part of the entry
// the creation codes add and "ratio" the entry over the entry without codes, both from the
// medians; "codes_share_fastest" the same from the fastest entry of each kind, which a busy
// machine disturbs least. Without codes, what they set is missing too (a square left at height
// 0 lays fewer strata), so that share also counts the work the settings bring; "codes_own_share"
// is the codes' own run alone (every instance's code run once more after the entry).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Files/Room/Room.h"
#include "bench/game/GameBench.h"

namespace {

using namespace gamebench;

void BM_EnterRoom(benchmark::State& state) {
  const int room = static_cast<int>(state.range(0));
  if (!Room_Exists(room)) {
    gamebench::Fail(state, "no such room");
    return;
  }
  state.SetLabel(Room_Name(room));
  // The first entry of a room pays for what later entries find ready (sprite masks, pools).
  LeaveRoom();
  EnterRoomNs(room);
  std::vector<double> coded, uncoded, own;
  int codes = 0;
  for (auto _ : state) {
    LeaveRoom();
    const double withCodes = EnterRoomNs(room);
    own.push_back(RunCreationCodesNs());
    LeaveRoom();
    {
      const CCodesOff off(room);
      codes = off.Count();
      uncoded.push_back(EnterRoomNs(room));
    }
    coded.push_back(withCodes);
    state.SetIterationTime(withCodes * 1e-9);
  }
  // Medians: an entry now and then pays for a pool's growth or another process.
  const double codedMedian = Median(coded), uncodedMedian = Median(uncoded);
  state.counters["instances"] = Room_Data(room)->Definition() ? Room_Data(room)->Definition()->instances.size() : 0;
  state.counters["codes"] = codes;
  ReportSpread(state, "frame_share", coded, 1.0 / kFrameBudgetNs);
  ReportSpread(state, "enter_ms", coded, 1e-6);
  ReportSpread(state, "nocodes_ms", uncoded, 1e-6);
  state.counters["codes_share"] = (codedMedian - uncodedMedian) / codedMedian;
  state.counters["ratio"] = codedMedian / uncodedMedian;
  state.counters["codes_own_share"] = Median(own) / codedMedian;
  const double codedFastest = *std::min_element(coded.begin(), coded.end());
  const double uncodedFastest = *std::min_element(uncoded.begin(), uncoded.end());
  state.counters["codes_share_fastest"] = (codedFastest - uncodedFastest) / codedFastest;
}
BENCHMARK(BM_EnterRoom)->DenseRange(0, 34)->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
