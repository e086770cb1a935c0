// A level's drawing against its floor, frame by frame, on a level played from its committed
// record: the engine's draw of each frame (the Draw events, the depth-ordered walk, sprites and
// text into the vertex batch, the application surface's copy, the GUI layer; not the rest of the
// step) against the plainest way to hand the device the same frame: that frame's vertices, as the
// recording device captured them, fed straight into the batch (GR_AllocVerts, a copy, and a flush
// for each captured draw call, so the same primitive kinds, textures, vertex counts and draw calls
// go through the batch's own allocation and flush path to the same device).
//
// The level is the record named by --level-record=NAME (game/replays/NAME.rec.gz, NAME a room, or
// ROOM.drawsN for a record made in a whole-game run's random state: N numbers drawn before the
// room, as the run's menus draw them), else panicRoom's record when there is one, else the level
// record whose room places the most instances. It is played three times from its start: once to
// leave behind what the level leaves (its best score, which the level-end page reads), so that the
// next two plays are the same; once with the recording device capturing each frame's draw calls
// (untimed); once timed, each frame's drawing and then, in the same frame, its floor. Times are
// main-thread CPU time.
//
// Counters: "ratio" (mean, _min, _med, _max) the drawing over its floor per frame, over the frames
// that drew and issued as many draw calls as were captured, give or take the one a wrap of the
// batch's ring adds ("frames_compared" of "frames"; a frame that drew otherwise would mean the
// plays differ); "ratio_of_medians" and "ratio_p10" (the
// fastest tenth of each, which a busy machine disturbs least); "draw_us" and "floor_us" per
// frame; "calls_per_frame" and "vertices_per_frame" (medians); "unmatched_textures" captured draws
// whose texture no longer exists (the floor draws them untextured).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "bench/game/GameBench.h"
#include "host/gpu/recording/RecordingDevice.h"

namespace {

using namespace gamebench;

struct LevelChoice {
  std::string name;  // the record's name: its room's, or ROOM.drawsN
  int room = -1;
  size_t instances = 0;  // the room's placed instances
  int draws = 0;         // random numbers drawn before the room (a whole-game run's state)
};

size_t PlacedInstances(int room) {
  const CRoom* const data = Room_Data(room);
  const RoomDefinition* const definition = data ? data->Definition() : nullptr;
  return definition ? definition->instances.size() : 0;
}

// The level records of the replay folder: the files named after a room, or ROOM.drawsN for a
// record made in the random state of a whole-game run, N numbers drawn before the room.
std::vector<LevelChoice> LevelRecords() {
  constexpr char kSuffix[] = ".rec.gz";
  std::vector<LevelChoice> levels;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(REPLAY_DIR, error)) {
    std::string name = entry.path().filename().string();
    if (name.size() <= sizeof kSuffix - 1 || !name.ends_with(kSuffix)) continue;
    name.resize(name.size() - (sizeof kSuffix - 1));
    const size_t dot = name.find(".draws");
    const int draws = dot == std::string::npos ? 0 : std::atoi(name.c_str() + dot + 6);
    const int room = Room_Find(name.substr(0, dot).c_str());
    if (room >= 0) levels.push_back({name, room, PlacedInstances(room), draws});
  }
  std::sort(levels.begin(), levels.end(), [](const LevelChoice& a, const LevelChoice& b) { return a.name < b.name; });
  return levels;
}

// The record named on the command line; else panicRoom's; else the busiest room's. Room -1: none.
LevelChoice ChooseLevel() {
  const std::vector<LevelChoice> levels = LevelRecords();
  const std::string& asked = LevelRecordChoice();
  const std::string wanted = asked.empty() ? "panicRoom" : asked;
  for (const LevelChoice& level : levels) {
    if (level.name == wanted) return level;
  }
  if (!asked.empty() || levels.empty()) return LevelChoice{asked};
  return *std::max_element(levels.begin(), levels.end(),
                           [](const LevelChoice& a, const LevelChoice& b) { return a.instances < b.instances; });
}

// One captured draw call, as the batch is handed it again.
struct FloorDraw {
  int32_t kind;
  uint32_t texture;  // the device texture's handle (0: none)
  uint32_t layout;
  int32_t count;
  size_t offset;  // of its vertex bytes in the frame's
  size_t size;
};

struct FrameDraws {
  bool drawn = false;
  std::vector<FloorDraw> draws;
  std::vector<uint8_t> bytes;
};

// The batch's layout for a captured vertex format: the built-in vertex sizes by their FVF codes,
// anything else as the code itself (the batch takes an FVF code and sizes it).
uint32_t LayoutOf(uint32_t fvf) {
  for (const uint32_t layout : {kLayoutColour, kLayoutColourUV, kLayoutNormalColourUV}) {
    if (GR_LayoutOfVertexSize(layout) == fvf) return layout;
  }
  return fvf;
}

uint64_t DeviceDrawCalls(const CMemoryDevice& device) {
  return device.CallCount(DeviceCall::DrawPrimitive) + device.CallCount(DeviceCall::DrawPrimitiveUP);
}

// What the draw observer works on (it is a plain function).
struct Session {
  CRecordingDevice* device = nullptr;
  std::vector<FrameDraws> frames;
  int frame = 0;
  bool timing = false;
  // The timed play.
  int64_t drawStart = 0;
  uint64_t callsAtStart = 0;
  std::vector<double> drawNs, floorNs;
  std::vector<bool> compared;
  std::unordered_map<uint32_t, Texture*> textures;  // device handle to the engine's texture
  std::vector<Texture*> resolved;
  int unmatchedTextures = 0;
};
Session* g_session = nullptr;

void CaptureFrame(FrameDraws& frame, const std::vector<RecordedDraw>& draws) {
  frame.drawn = true;
  for (const RecordedDraw& draw : draws) {
    frame.draws.push_back(FloorDraw{static_cast<int32_t>(draw.kind), draw.textures[0].id, LayoutOf(draw.fvf),
                                    static_cast<int32_t>(draw.vertexCount), frame.bytes.size(),
                                    draw.vertexBytes.size()});
    frame.bytes.insert(frame.bytes.end(), draw.vertexBytes.begin(), draw.vertexBytes.end());
  }
}

// The engine's texture of a device handle; the textures are listed again when one is not known.
Texture* TextureOf(Session& session, uint32_t handle) {
  if (handle == 0) return nullptr;
  auto found = session.textures.find(handle);
  if (found == session.textures.end()) {
    session.textures.clear();
    for (Texture* texture = GR_D3D_TextureList(); texture; texture = texture->next) {
      session.textures[texture->deviceTexture.id] = texture;
    }
    found = session.textures.find(handle);
    if (found == session.textures.end()) {
      ++session.unmatchedTextures;
      return nullptr;
    }
  }
  return found->second;
}

// The floor: each captured draw call handed to the batch and flushed.
void FeedFloor(const FrameDraws& frame, const std::vector<Texture*>& textures) {
  for (size_t i = 0; i < frame.draws.size(); ++i) {
    const FloorDraw& draw = frame.draws[i];
    void* const vertices = GR_AllocVerts(draw.kind, textures[i], draw.layout, draw.count);
    if (vertices) std::memcpy(vertices, frame.bytes.data() + draw.offset, draw.size);
    GraphicsFlush();
  }
}

// Brackets each frame's drawing. Whatever the step left in the batch goes first, and the drawing
// ends with its last vertices drawn, so each frame's window holds its own draw calls only.
void ObserveDraw(bool starting) {
  Session& session = *g_session;
  if (session.frame < 0 || session.frame >= static_cast<int>(session.frames.size())) return;
  FrameDraws& frame = session.frames[static_cast<size_t>(session.frame)];
  if (!session.timing) {
    GraphicsFlush();
    if (starting) {
      session.device->ClearRecord();
      session.device->SetPaused(false);
    } else {
      session.device->SetPaused(true);
      CaptureFrame(frame, session.device->Draws());
      session.device->ClearRecord();
    }
    return;
  }
  if (starting) {
    GraphicsFlush();
    session.callsAtStart = DeviceDrawCalls(*session.device);
    session.drawStart = ThreadCpuNs();
    return;
  }
  GraphicsFlush();
  const int64_t drawEnd = ThreadCpuNs();
  const uint64_t calls = DeviceDrawCalls(*session.device) - session.callsAtStart;
  session.resolved.clear();
  for (const FloorDraw& draw : frame.draws) session.resolved.push_back(TextureOf(session, draw.texture));
  const double floor = CpuNs([&] { FeedFloor(frame, session.resolved); });
  const size_t index = static_cast<size_t>(session.frame);
  session.drawNs[index] = static_cast<double>(drawEnd - session.drawStart);
  session.floorNs[index] = floor;
  // The batch's ring wraps at other places in each play (the floor writes into it too), and a
  // wrap splits the batch it falls in: one call more or fewer is the same frame.
  const uint64_t captured = frame.draws.size();
  session.compared[index] = frame.drawn && calls + 1 >= captured && calls <= captured + 1 && floor > 0;
}

// Plays the whole level once, with the session's frame following the play.
bool Play(CRecordedLevel& level, Session* session) {
  if (!level.Start()) return false;
  g_session = session;
  Run_SetDrawObserver(session ? &ObserveDraw : nullptr);
  for (int frame = 0; frame < level.Frames(); ++frame) {
    if (session) session->frame = frame;
    level.Frame();
  }
  Run_SetDrawObserver(nullptr);
  g_session = nullptr;
  level.Stop();
  return true;
}

double FastTenth(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 10];
}

void BM_DrawAgainstFloor(benchmark::State& state) {
  auto* const device = dynamic_cast<CRecordingDevice*>(GR_D3D_Device());
  if (!device) {
    state.SkipWithError("the game does not draw on the recording device (it does without --gl)");
    return;
  }
  const LevelChoice choice = ChooseLevel();
  if (choice.room < 0) {
    state.SkipWithError(("no level record " + (choice.name.empty() ? "in " REPLAY_DIR : choice.name)).c_str());
    return;
  }
  state.SetLabel(choice.name + ", " + std::to_string(choice.instances) + " instances placed");
  CRecordedLevel level(choice.name, choice.room, choice.draws);
  Session session;
  session.device = device;
  session.frames.resize(static_cast<size_t>(std::max(level.Frames(), 0)));
  session.drawNs.assign(session.frames.size(), 0);
  session.floorNs.assign(session.frames.size(), 0);
  session.compared.assign(session.frames.size(), false);
  double drawTotal = 0;
  for (auto _ : state) {
    if (!Play(level, nullptr) || !Play(level, &session)) break;
    session.timing = true;
    if (!Play(level, &session)) break;
    for (const double ns : session.drawNs) drawTotal += ns;
    state.SetIterationTime(drawTotal * 1e-9);
  }
  if (!level.Error().empty()) {
    state.SkipWithError(("no playable record: " + level.Error()).c_str());
    return;
  }
  std::vector<double> ratios, draws, floors, calls, vertices;
  for (size_t i = 0; i < session.frames.size(); ++i) {
    if (!session.compared[i]) continue;
    ratios.push_back(session.drawNs[i] / session.floorNs[i]);
    draws.push_back(session.drawNs[i]);
    floors.push_back(session.floorNs[i]);
    const FrameDraws& frame = session.frames[i];
    calls.push_back(static_cast<double>(frame.draws.size()));
    double count = 0;
    for (const FloorDraw& draw : frame.draws) count += draw.count;
    vertices.push_back(count);
  }
  state.counters["frames"] = static_cast<double>(session.frames.size());
  state.counters["frames_compared"] = static_cast<double>(ratios.size());
  ReportSpread(state, "ratio", ratios, 1.0);
  ReportSpread(state, "draw_us", draws, 1e-3);
  ReportSpread(state, "floor_us", floors, 1e-3);
  if (!floors.empty()) {
    state.counters["ratio_of_medians"] = Median(draws) / Median(floors);
    state.counters["ratio_p10"] = FastTenth(draws) / FastTenth(floors);
  }
  state.counters["calls_per_frame"] = Median(calls);
  state.counters["vertices_per_frame"] = Median(vertices);
  state.counters["unmatched_textures"] = session.unmatchedTextures;
}
BENCHMARK(BM_DrawAgainstFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
