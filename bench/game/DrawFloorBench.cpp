// A level's drawing against its floor, frame by frame, on a level played from its committed
// record: the engine's draw of each frame (the Draw events, the depth-ordered walk, sprites and
// text into the vertex batch, the application surface's copy, the GUI layer; not the rest of the
// step) against the plainest way to hand the device the same frame: that frame's vertices, as the
// batch handed them to the device, fed straight into the batch again (GR_AllocVerts, a copy, and
// a flush for each captured draw call, so the same primitive kinds, textures, vertex counts and
// draw calls go through the batch's own allocation and flush path to the same device). A second
// floor, the built one, builds the frame's quads again instead of copying them: each quad of a
// triangle list (six vertices over four corners, its page coordinates an upright rectangle, as
// sprites, tiles, glyphs and backgrounds are drawn) is kept as its position (the top-left corner
// and the two edges from it), its depth, its corners' colours and its page coordinates in texels,
// and a plain loop writes its six vertices into the batch from them, the texels scaled by the
// page's inverse size; every other captured vertex (lines, fans, strips, untextured fills) is
// copied as in the first floor. It runs on whichever device the program draws on: the recording
// device, paused (the memory device's costs), or OpenGL with --gl.
//
// The level is the record named by --level-record=NAME (game/replays/NAME.rec.gz, NAME a room, or
// ROOM.drawsN for a record made in a whole-game run's random state: N numbers drawn before the
// room, as the run's menus draw them), else panicRoom's record when there is one, else the level
// record whose room places the most instances. It is played three times from its start: once to
// leave behind what the level leaves (its best score, which the level-end page reads), so that the
// next two plays are the same; once capturing each frame's draw calls (untimed) into a temporary
// file; once timed, each frame's drawing and then, in the same frame, its floor from that frame's
// capture, read back into one reused buffer after the drawing's time is taken (the level's whole
// capture is gigabytes: held in memory it would be read cold and swell the process). Times are
// main-thread CPU time.
//
// --level-frames=FROM:COUNT compares only that stretch of the record's frames (FROM counted from
// the room's start): only they are captured and timed, and each of the three plays stops after
// the stretch's last frame, so each play starts from what the one before left. On OpenGL only the
// timed play's stretch is filled by the rasteriser; every other frame still goes through the
// device and OpenGL whole but is discarded before any pixel is written (a software rasteriser
// filling every frame of three plays of a long level takes hours). The whole record is the default.
//
// Counters: "ratio" (mean, _min, _med, _max) the drawing over its copying floor per frame, and
// "built_ratio" over its built floor, over the frames
// that drew and issued as many draw calls as were captured, give or take the one a wrap of the
// batch's ring adds ("frames_compared" of "frames", the frames timed, from "first_frame"; a frame
// that drew otherwise would mean the plays differ, and a run that compares none fails);
// "ratio_of_medians" and "ratio_p10" (the fastest tenth of each, which a busy machine disturbs
// least), and "built_ratio_of_medians" and "built_ratio_p10" for the built floor; "draw_us",
// "floor_us" and "built_floor_us" per frame; "calls_per_frame", "vertices_per_frame" and
// "built_vertex_share" (the share of the vertices the built floor builds from quads) (medians); "unmatched_textures"
// captured draws whose texture no longer exists (the floor draws them untextured); "peak_rss_mib" the process's peak
// resident memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <algorithm>

#include <cstdio>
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
#include "host/gpu/Device.h"
#include "host/gpu/gl/GLDevice.h"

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
  uint64_t offset;  // of its vertex bytes in the frame's
  uint64_t size;
  // The built floor: the draw's quads, [firstQuad, firstQuad + quads) of the frame's, when every
  // six of its vertices are one (else quads is 0 and the draw is copied), and the page's inverse
  // size that turns their texels into texture coordinates.
  uint64_t firstQuad = 0;
  uint64_t quads = 0;
  float inverseWidth = 1, inverseHeight = 1;
};

// One quad as the built floor builds it: its top-left corner, the edges to its top-right and
// bottom-left corners, its depth, its corners' colours (top-left, top-right, bottom-right,
// bottom-left) and its rectangle on the page in texels.
struct FloorQuad {
  float x, y;
  float acrossX, acrossY, downX, downY;
  float z;
  uint32_t colours[4];
  float left, top, right, bottom;
};

constexpr int32_t kTriangleList = 4;

// One frame's draw calls and their vertices: the frame being captured, or the frame read back
// for its floor. One of each is reused for every frame, so the floor reads vertices that were
// just written into memory it used the frame before, as the engine's batch does.
struct FrameDraws {
  std::vector<FloorDraw> draws;
  std::vector<uint8_t> bytes;
  std::vector<FloorQuad> quads;
  void Clear() {
    draws.clear();
    bytes.clear();
    quads.clear();
  }
};

// Appends a triangle list's quads to the frame and marks the draw built, when every six of its
// vertices are the quad the engine writes (top-left, top-right, bottom-right twice, bottom-left,
// top-left) with upright page coordinates; else leaves the draw to be copied.
void KeepQuads(FloorDraw& draw, const Texture* texture, const void* bytes, FrameDraws& frame) {
  if (draw.kind != kTriangleList || draw.layout != kLayoutColourUV || draw.count <= 0 || draw.count % 6 != 0) return;
  const float width = texture ? static_cast<float>(texture->Width()) : 1.0f;
  const float height = texture ? static_cast<float>(texture->Height()) : 1.0f;
  const auto* const v = static_cast<const VertexColourUV*>(bytes);
  const size_t first = frame.quads.size();
  for (int32_t i = 0; i < draw.count; i += 6) {
    const VertexColourUV &tl = v[i], &tr = v[i + 1], &br = v[i + 2], &bl = v[i + 4];
    const bool quad = std::memcmp(&v[i + 3], &br, sizeof br) == 0 && std::memcmp(&v[i + 5], &tl, sizeof tl) == 0 &&
                      tl.v == tr.v && bl.v == br.v && tl.u == bl.u && tr.u == br.u && tl.z == tr.z && tl.z == br.z &&
                      tl.z == bl.z;
    if (!quad) {
      frame.quads.resize(first);
      return;
    }
    frame.quads.push_back(FloorQuad{tl.x,
                                    tl.y,
                                    tr.x - tl.x,
                                    tr.y - tl.y,
                                    bl.x - tl.x,
                                    bl.y - tl.y,
                                    tl.z,
                                    {tl.colour, tr.colour, br.colour, bl.colour},
                                    tl.u * width,
                                    tl.v * height,
                                    br.u * width,
                                    br.v * height});
  }
  draw.firstQuad = first;
  draw.quads = frame.quads.size() - first;
  draw.inverseWidth = 1.0f / width;
  draw.inverseHeight = 1.0f / height;
}

// Every frame's capture, kept on disk (a long level's vertices are gigabytes): each frame
// written at its capture, read back into the one reused frame after its timed drawing.
class CFrameSpill {
 public:
  CFrameSpill() : m_file(std::tmpfile()) {}
  ~CFrameSpill() {
    if (m_file) std::fclose(m_file);
  }
  CFrameSpill(const CFrameSpill&) = delete;
  CFrameSpill& operator=(const CFrameSpill&) = delete;
  bool Ok() const { return m_file != nullptr && !m_failed; }
  // Appends a frame; its place, or -1 when it could not be written.
  int64_t Write(const FrameDraws& frame) {
    if (!Ok() || std::fseek(m_file, 0, SEEK_END) != 0) return Fail();
    const int64_t at = std::ftell(m_file);
    const uint64_t header[3] = {frame.draws.size(), frame.bytes.size(), frame.quads.size()};
    if (std::fwrite(header, sizeof header, 1, m_file) != 1) return Fail();
    if (!frame.draws.empty() &&
        std::fwrite(frame.draws.data(), sizeof(FloorDraw), frame.draws.size(), m_file) != frame.draws.size())
      return Fail();
    if (!frame.bytes.empty() && std::fwrite(frame.bytes.data(), 1, frame.bytes.size(), m_file) != frame.bytes.size())
      return Fail();
    if (!frame.quads.empty() &&
        std::fwrite(frame.quads.data(), sizeof(FloorQuad), frame.quads.size(), m_file) != frame.quads.size())
      return Fail();
    return at;
  }
  bool Read(int64_t at, FrameDraws& frame) {
    uint64_t header[3] = {};
    if (!Ok() || at < 0 || std::fseek(m_file, at, SEEK_SET) != 0 || std::fread(header, sizeof header, 1, m_file) != 1)
      return Fail() >= 0;
    frame.draws.resize(header[0]);
    frame.bytes.resize(header[1]);
    frame.quads.resize(header[2]);
    if (!frame.draws.empty() &&
        std::fread(frame.draws.data(), sizeof(FloorDraw), frame.draws.size(), m_file) != frame.draws.size())
      return Fail() >= 0;
    if (!frame.bytes.empty() && std::fread(frame.bytes.data(), 1, frame.bytes.size(), m_file) != frame.bytes.size())
      return Fail() >= 0;
    if (!frame.quads.empty() &&
        std::fread(frame.quads.data(), sizeof(FloorQuad), frame.quads.size(), m_file) != frame.quads.size())
      return Fail() >= 0;
    return true;
  }

 private:
  int64_t Fail() {
    m_failed = true;
    return -1;
  }
  std::FILE* m_file;
  bool m_failed = false;
};

// What the draw observers work on (they are plain functions). Its frames are the compared stretch's.
struct Session {
  CFrameSpill spill;
  std::vector<int64_t> frameAt;  // each frame's place in the spill; -1: not drawn
  std::vector<double> frameCalls, frameVertices, frameBuiltVertices;
  FrameDraws frame;  // the one reused frame
  bool capturing = false;
  int index = -1;  // the frame being played, counted from the stretch's first; outside it: not observed
  bool timing = false;
  // The timed play.
  int64_t drawStart = 0;
  int32_t callsAtStart = 0;
  std::vector<double> drawNs, floorNs, builtNs;
  std::vector<bool> compared;
  std::unordered_map<uint32_t, Texture*> textures;  // device handle to the engine's texture
  std::vector<Texture*> resolved;
  int unmatchedTextures = 0;
};
Session* g_session = nullptr;

// Takes each batch as the batch is about to draw it.
void CaptureBatch(int32_t kind, const Texture* texture, uint32_t layout, int32_t count, const void* vertices,
                  size_t bytes) {
  Session& session = *g_session;
  if (!session.capturing) return;
  FrameDraws& frame = session.frame;
  frame.draws.push_back(
      FloorDraw{kind, texture ? texture->deviceTexture.id : 0u, layout, count, frame.bytes.size(), bytes});
  KeepQuads(frame.draws.back(), texture, vertices, frame);
  const auto* const from = static_cast<const uint8_t*>(vertices);
  frame.bytes.insert(frame.bytes.end(), from, from + bytes);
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

// The built floor: each captured draw call handed to the batch and flushed, its quads built by a
// plain loop from their positions, colours and page coordinates, anything else copied.
void FeedBuiltFloor(const FrameDraws& frame, const std::vector<Texture*>& textures) {
  for (size_t i = 0; i < frame.draws.size(); ++i) {
    const FloorDraw& draw = frame.draws[i];
    void* const vertices = GR_AllocVerts(draw.kind, textures[i], draw.layout, draw.count);
    if (vertices && draw.quads == 0) {
      std::memcpy(vertices, frame.bytes.data() + draw.offset, draw.size);
    } else if (vertices) {
      auto* v = static_cast<VertexColourUV*>(vertices);
      const float iw = draw.inverseWidth, ih = draw.inverseHeight;
      const FloorQuad* const end = frame.quads.data() + draw.firstQuad + draw.quads;
      for (const FloorQuad* q = frame.quads.data() + draw.firstQuad; q != end; ++q, v += 6) {
        const float l = q->left * iw, t = q->top * ih, r = q->right * iw, b = q->bottom * ih;
        const float rx = q->x + q->acrossX, ry = q->y + q->acrossY;
        const float bx = q->x + q->downX, by = q->y + q->downY;
        v[0] = {q->x, q->y, q->z, q->colours[0], l, t};
        v[1] = {rx, ry, q->z, q->colours[1], r, t};
        v[2] = {rx + q->downX, ry + q->downY, q->z, q->colours[2], r, b};
        v[3] = v[2];
        v[4] = {bx, by, q->z, q->colours[3], l, b};
        v[5] = v[0];
      }
    }
    GraphicsFlush();
  }
}

// Brackets each frame's drawing. Whatever the step left in the batch goes first, and the drawing
// ends with its last vertices drawn, so each frame's window holds its own draw calls only.
void ObserveDraw(bool starting) {
  Session& session = *g_session;
  if (session.index < 0 || session.index >= static_cast<int>(session.frameAt.size())) return;
  const size_t index = static_cast<size_t>(session.index);
  if (!session.timing) {
    GraphicsFlush();
    if (starting) {
      session.frame.Clear();
      session.capturing = true;
    } else {
      session.capturing = false;
      session.frameAt[index] = session.spill.Write(session.frame);
      double count = 0, built = 0;
      for (const FloorDraw& draw : session.frame.draws) {
        count += draw.count;
        built += static_cast<double>(draw.quads * 6);
      }
      session.frameVertices[index] = count;
      session.frameBuiltVertices[index] = count > 0 ? built / count : 0;
      session.frameCalls[index] = static_cast<double>(session.frame.draws.size());
    }
    return;
  }
  if (starting) {
    GraphicsFlush();
    session.callsAtStart = GR_Batch_DrawCalls();
    session.drawStart = ThreadCpuNs();
    return;
  }
  GraphicsFlush();
  const int64_t drawEnd = ThreadCpuNs();
  const int64_t calls = GR_Batch_DrawCalls() - session.callsAtStart;
  session.drawNs[index] = static_cast<double>(drawEnd - session.drawStart);
  // The frame's capture comes back into the reused frame only now, out of the draw's time.
  if (session.frameAt[index] < 0 || !session.spill.Read(session.frameAt[index], session.frame)) return;
  const FrameDraws& frame = session.frame;
  session.resolved.clear();
  for (const FloorDraw& draw : frame.draws) session.resolved.push_back(TextureOf(session, draw.texture));
  const double floor = CpuNs([&] { FeedFloor(frame, session.resolved); });
  session.floorNs[index] = floor;
  session.builtNs[index] = CpuNs([&] { FeedBuiltFloor(frame, session.resolved); });
  // The batch's ring wraps at other places in each play (the floor writes into it too), and a
  // wrap splits the batch it falls in: one call more or fewer is the same frame.
  const int64_t captured = static_cast<int64_t>(frame.draws.size());
  session.compared[index] = calls + 1 >= captured && calls <= captured + 1 && floor > 0 && session.builtNs[index] > 0;
}

// Plays the level once from its start to the end of the stretch [from, from + count), with the
// session's frame following the play. The rasteriser fills the stretch's frames of the timed play
// only. False (with the level's Error) when the record cannot be played or the game stopped.
bool Play(CRecordedLevel& level, const FrameWindow& stretch, Session* session) {
  if (!level.Start()) return false;
  g_session = session;
  Run_SetDrawObserver(session ? &ObserveDraw : nullptr);
  GR_Batch_SetDrawObserver(session && !session->timing ? &CaptureBatch : nullptr);
  const bool filling = session && session->timing;
  for (int frame = 0; frame < stretch.from + stretch.count; ++frame) {
    const bool inStretch = frame >= stretch.from;
    if (session) session->index = inStretch ? frame - stretch.from : -1;
    GL_SetRasterDiscard(!(filling && inStretch));
    if (!level.Frame()) break;
  }
  GL_SetRasterDiscard(false);
  GR_Batch_SetDrawObserver(nullptr);
  Run_SetDrawObserver(nullptr);
  g_session = nullptr;
  level.Stop();
  return level.Error().empty();
}

// The process's peak resident memory so far, in MiB.
double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double FastTenth(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 10];
}

void BM_DrawAgainstFloor(benchmark::State& state) {
  const LevelChoice choice = ChooseLevel();
  if (choice.room < 0) {
    Fail(state, "no level record " + (choice.name.empty() ? "in " REPLAY_DIR : choice.name));
    return;
  }
  CRecordedLevel level(choice.name, choice.room, choice.draws);
  if (!level.Error().empty()) {
    Fail(state, "no playable record: " + level.Error());
    return;
  }
  FrameWindow stretch = LevelFramesChoice();
  if (stretch.count == 0) stretch = FrameWindow{0, level.Frames()};
  if (stretch.count < 1 || stretch.from > level.Frames() - stretch.count) {
    Fail(state, "frames " + std::to_string(stretch.from) + " to " + std::to_string(stretch.from + stretch.count - 1) +
                    " are not all in " + choice.name + "'s " + std::to_string(level.Frames()) + " frames");
    return;
  }
  state.SetLabel(choice.name + ", " + std::to_string(choice.instances) + " instances placed, frames " +
                 std::to_string(stretch.from) + "-" + std::to_string(stretch.from + stretch.count - 1) + " of " +
                 std::to_string(level.Frames()) + ", " + GR_D3D_Device()->BackendName());
  Session session;
  if (!session.spill.Ok()) {
    Fail(state, "no temporary file for the captured frames");
    return;
  }
  const size_t frames = static_cast<size_t>(stretch.count);
  session.frameAt.assign(frames, -1);
  session.frameCalls.assign(frames, 0);
  session.frameVertices.assign(frames, 0);
  session.frameBuiltVertices.assign(frames, 0);
  session.drawNs.assign(frames, 0);
  session.floorNs.assign(frames, 0);
  session.builtNs.assign(frames, 0);
  session.compared.assign(frames, false);
  double drawTotal = 0;
  for (auto _ : state) {
    if (!Play(level, stretch, nullptr) || !Play(level, stretch, &session)) break;
    session.timing = true;
    if (!Play(level, stretch, &session)) break;
    for (const double ns : session.drawNs) drawTotal += ns;
    state.SetIterationTime(drawTotal * 1e-9);
  }
  if (!level.Error().empty()) {
    Fail(state, "no playable record: " + level.Error());
    return;
  }
  if (!session.spill.Ok()) {
    Fail(state, "the captured frames could not be kept in the temporary file");
    return;
  }
  std::vector<double> ratios, builtRatios, draws, floors, builtFloors, calls, vertices, builtShares;
  for (size_t i = 0; i < frames; ++i) {
    if (!session.compared[i]) continue;
    ratios.push_back(session.drawNs[i] / session.floorNs[i]);
    builtRatios.push_back(session.drawNs[i] / session.builtNs[i]);
    builtFloors.push_back(session.builtNs[i]);
    builtShares.push_back(session.frameBuiltVertices[i]);
    draws.push_back(session.drawNs[i]);
    floors.push_back(session.floorNs[i]);
    calls.push_back(session.frameCalls[i]);
    vertices.push_back(session.frameVertices[i]);
  }
  if (ratios.empty()) {
    Fail(state, "no frame of " + std::to_string(frames) + " drew as it was captured: the plays differ");
    return;
  }
  state.counters["first_frame"] = stretch.from;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["frames_compared"] = static_cast<double>(ratios.size());
  ReportSpread(state, "ratio", ratios, 1.0);
  ReportSpread(state, "draw_us", draws, 1e-3);
  ReportSpread(state, "floor_us", floors, 1e-3);
  ReportSpread(state, "built_ratio", builtRatios, 1.0);
  ReportSpread(state, "built_floor_us", builtFloors, 1e-3);
  state.counters["ratio_of_medians"] = Median(draws) / Median(floors);
  state.counters["ratio_p10"] = FastTenth(draws) / FastTenth(floors);
  state.counters["built_ratio_of_medians"] = Median(draws) / Median(builtFloors);
  state.counters["built_ratio_p10"] = FastTenth(draws) / FastTenth(builtFloors);
  state.counters["built_vertex_share"] = Median(builtShares);
  state.counters["calls_per_frame"] = Median(calls);
  state.counters["vertices_per_frame"] = Median(vertices);
  state.counters["unmatched_textures"] = session.unmatchedTextures;
  state.counters["peak_rss_mib"] = PeakResidentMiB();
}
BENCHMARK(BM_DrawAgainstFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
