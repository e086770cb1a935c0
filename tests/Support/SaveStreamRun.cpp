/*
 * Runs short games in one small world that is built on first use and kept for the process. Both
 * entry points pass a body to InStartedWorld, which starts the game, runs the body and clears the
 * game's state again, so that one input does not leak into the next. A stream goes in through a
 * buffer that Game_LoadBuffer queues and the first Frame consumes; the seeds come out through a
 * buffer that Game_SaveBuffer fills. Everything works on the engine's global state, so runs must
 * follow one another and not overlap or nest.
 */
#include "Support/SaveStreamRun.h"

#include <cstring>
#include <memory>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Code.h"
#include "Files/Code/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Variable.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_State.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Options/GameOptions.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameSave.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Run_Command.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Timeline/Timeline.h"
#include "Support/BoxSprite.h"
#include "Support/RoomRequest.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

// Swallows the log: a refused stream may complain, and a replay of many inputs would drown in it.
struct SilentSaveStreamConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// A fatal run-time error (a stream of another game) ends the game's run, not the process: the
// restore that raised it goes on to refuse the stream.
void IgnoreRuntimeError(const char*) {}

// Walks the container from offset 8, past its own header: each chunk is a 4-byte tag, a 4-byte
// length and the payload. A chunk at 8 with length 20 has its payload at 16, and the next chunk
// starts at 36. Lengths are used as they stand, because the callers pass only what the data writer
// has just finished.
CGameChunk Find(std::vector<uint8_t>& c, const char* tag) {
  size_t at = 8;
  while (at + 8 <= c.size()) {
    uint32_t length;
    std::memcpy(&length, c.data() + at + 4, 4);
    if (std::memcmp(c.data() + at, tag, 4) == 0) {
      return CGameChunk(tag, c.data(), static_cast<uint32_t>(c.size()), static_cast<uint32_t>(at + 8), length);
    }
    at += 8 + length;
  }
  // A tag that is not there gives an empty chunk at the end of the data, not an error.
  return CGameChunk(tag, c.data(), static_cast<uint32_t>(c.size()), static_cast<uint32_t>(c.size()), 0);
}

DataWriter::RoomInstanceRecord Placed(int32_t object, int32_t id, int32_t x, int32_t y) {
  DataWriter::RoomInstanceRecord d;
  d.objectIndex = object;
  d.id = id;
  d.x = x;
  d.y = y;
  return d;
}

// The world's data and the global object, made once and kept for the process.
struct World {
  std::vector<uint8_t> data;
  std::unique_ptr<CInstance> global;
};

// The static's initializer runs once, on the first call, and the object is never deleted. The
// engine tables are reset before anything is loaded, so whatever an earlier test in the process
// left there does not mix with this world.
World& TheWorld() {
  static World* const world = [] {
    auto* w = new World;
    g_RunOptions.headless = false;  // a headless run ends after a room's creation code
    g_RunOptions.noErrors = true;
    Error_Reset();
    GameHeader_Reset();
    Option_SetFlags(0);
    Object_Init();
    Room_ResetTables();
    TimeLine_Init();
    Code_ClearTable();
    LoadGame_ClearError();
    w->global = std::make_unique<CInstance>(0, 0, 1);
    Variable_SetGlobalObject(w->global.get(), 1);
    Instance_SetVariableSlotCount(2);
    const int32_t sprite = AddBoxSprite();

    // An object's index is its place in the WriteOBJT list below: o_box 0, o_keeper 1, o_child 2.
    // The parent, the followed object and the first argument of Placed all use these numbers, so a
    // reordering has to change them too.
    DataWriter::ObjectRecord box;
    box.name = "o_box";
    box.sprite = sprite;
    DataWriter::ObjectRecord keeper;
    keeper.name = "o_keeper";
    keeper.persistent = true;
    DataWriter::ObjectRecord child;
    child.name = "o_child";
    child.sprite = sprite;
    child.parent = 0;
    child.solid = true;
    DataWriter::RoomRecord first;
    first.name = "rm_first";
    first.flags = 1;  // views
    first.views[0].visible = true;
    first.views[0].wview = 320;
    first.views[0].hview = 240;
    first.views[0].objectFollowed = 0;
    first.views[1].visible = true;
    first.views[1].xport = 320;
    first.views[1].wport = 320;
    first.instances = {Placed(0, 100001, 12, 34), Placed(1, 100002, 0, 0), Placed(2, 100003, 40, 40)};
    first.tiles = {{1, 2, 0, 3, 4, 16, 16, 1000000, 10000001, 1.0f, 1.0f, 0xFFFFFFFF}};
    DataWriter::RoomRecord kept;
    kept.name = "rm_kept";
    kept.persistent = true;
    kept.instances = {Placed(0, 100004, 50, 60), Placed(2, 100005, 70, 80)};
    DataWriter::PathRecord path;
    path.name = "pth_square";
    path.points = {{0, 0, 100}, {64, 0, 100}, {64, 64, 50}, {0, 64, 100}};

    DataWriter::CDataWriter writer;
    DataWriter::GameHeader header;
    header.bytecodeVersion = 15;
    // Both marks lie above the ids placed in the rooms (instances up to 100005, the tile
    // 10000001), so ids counted on from here meet none of them.
    header.lastInstanceId = 100100;
    header.lastTileId = 10000100;
    header.roomOrder = {0, 1};
    writer.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
    writer.Chunk("OBJT", [&](DataWriter::CDataWriter& c) { DataWriter::WriteOBJT(c, {box, keeper, child}, 15); });
    writer.Chunk("ROOM", [&](DataWriter::CDataWriter& c) { DataWriter::WriteROOM(c, {first, kept}, 15); });
    writer.Chunk("PATH", [&](DataWriter::CDataWriter& c) { DataWriter::WritePATH(c, {path}); });
    writer.Chunk("TMLN", [&](DataWriter::CDataWriter& c) { DataWriter::WriteTMLN(c, {}); });
    w->data = writer.Finish();
    GEN8_Load(Find(w->data, "GEN8"));
    Object_Load(Find(w->data, "OBJT"));
    Room_Load(Find(w->data, "ROOM"));
    Path_Load(Find(w->data, "PATH"));
    TimeLine_Load(Find(w->data, "TMLN"));
    // Parents are linked only once the whole object table is read, as o_child names its parent by
    // index.
    Object_LinkParents();
    return w;
  }();
  return *world;
}

// One frame's step and its room-change request.
void Frame() {
  DoAStep();
  RoomRequest_Act();
}

// Brings the global state back to where the next start expects it, while the world's own objects,
// rooms and path stay loaded. The game ends first, then the persistent instances, pending loads
// and lists go, and Buffer_DeleteAll clears the buffers a run made.
void EndGame() {
  Run_GameEnd();
  Run_FreePersistentList();
  Game_ClearPendingLoad();
  Run_ClearPendingLists();
  PendingActivationTable.Clear();
  Buffer_DeleteAll();
  NewRoom = kNewRoomNone;
  Error_Reset();
  g_RunGlobals = RunGlobals();
}

// Runs body with the runner log silenced and the world started; ends the game after.
template <typename Body>
void InStartedWorld(Body body) {
  static SilentSaveStreamConsole s_silent;
  TheWorld();
  tagIConsole* const previous = g_RunnerLog;
  g_RunnerLog = &s_silent;
  // The handler and the log go back only after EndGame, so errors and output from ending the game
  // are swallowed as well.
  void (*const previousHandler)(const char*) = VM_SetRuntimeErrorHandler(&IgnoreRuntimeError);
  IO_ClearKeyAndMouseState();
  IO_Clear();
  NewRoom = kNewRoomNone;
  Run_GameStart();
  body();
  EndGame();
  VM_SetRuntimeErrorHandler(previousHandler);
  g_RunnerLog = previous;
}

// Saves the running game and returns a copy of the bytes, taken before the buffer is deleted. Only
// the used size is copied, not the whole allocation. A failed save gives an empty vector.
std::vector<uint8_t> Saved() {
  const int32_t index = Buffer_Create(64, 1, 1);
  std::vector<uint8_t> bytes;
  if (Game_SaveBuffer(index)) {
    IBuffer* const b = Buffer_Get(index);
    bytes.assign(b->GetData(), b->GetData() + b->GetUsedSize());
  }
  Buffer_Delete(index);
  return bytes;
}

}  // namespace

bool SaveStreamRun_Once(const uint8_t* bytes, size_t size) {
  bool queued = false;
  InStartedWorld([&] {
    // A fixed buffer of the bytes (an empty one still has a byte: a size of 0 is not a buffer).
    auto* const buffer = new Buffer_Standard(size > 0 ? static_cast<int>(size) : 1, BUFFER_FIXED, 1);
    if (size > 0) buffer->CopyIn(bytes, static_cast<int>(size), 0, static_cast<int>(size), 0);
    // From here the buffer is known by its index, and nothing in this function deletes it; EndGame
    // clears the buffer table after the frames have run.
    const int32_t index = Buffer_Adopt(buffer);
    queued = Game_LoadBuffer(index);
    // The first step restores (or refuses) the stream before anything else it does.
    for (int frame = 0; frame < 3; ++frame) Frame();
  });
  return queued;
}

std::vector<std::vector<uint8_t>> SaveStreamRun_Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  InStartedWorld([&] { seeds.push_back(Saved()); });
  // A fresh game, not a continuation of the first. It adds an o_box to rm_kept (room 1), goes back
  // to rm_first and adds an o_child there, so the stream has to carry a changed persistent room
  // besides the current one.
  InStartedWorld([&] {
    SwitchRoom(1);
    Instance_Create(5, 5, 0);
    SwitchRoom(0);
    Instance_Create(90, 90, 2);
    seeds.push_back(Saved());
  });
  return seeds;
}
