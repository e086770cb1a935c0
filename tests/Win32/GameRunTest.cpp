// A whole game run through the program's entry on the null window and device: a container from
// the data writer and compiled events that call the world's built-ins by name, through the ids
// the loader binds from the game's built-in references. The game goes through two rooms, makes,
// kills and moves instances on a path, saves itself and loads the save back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Runner.h"
#include "Support/GameDataTestSupport.h"
#include "Win32/WinMain.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/GraphicsChunks.h"
#include "tools/DataWriter/WorldChunks.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

enum Objects { kBase, kPlayer, kWall, kWalker };

// The built-ins the game's code calls, bound by name when the game loads.
CompiledGameReference g_roomGoto = {"room_goto", -1};
CompiledGameReference g_instanceCreate = {"instance_create", -1};
CompiledGameReference g_eventInherited = {"event_inherited", -1};
CompiledGameReference g_placeFree = {"place_free", -1};
CompiledGameReference g_pathStart = {"path_start", -1};
CompiledGameReference g_actionKillObject = {"action_kill_object", -1};
CompiledGameReference g_gameSave = {"game_save", -1};
CompiledGameReference g_gameLoad = {"game_load", -1};
CompiledGameReference g_gameEnd = {"game_end", -1};
CompiledGameReference* g_builtinRefs[] = {
    &g_roomGoto,         &g_instanceCreate, &g_eventInherited, &g_placeFree, &g_pathStart,
    &g_actionKillObject, &g_gameSave,       &g_gameLoad,       &g_gameEnd,   nullptr};
CompiledGameReference* g_variableRefs[] = {nullptr};

// One instance as the world holds it.
using Placed = std::tuple<int32_t, int32_t, float, float>;  // id, object, x, y

// What the game's code saw, described once the run has ended.
struct RunNotes {
  std::vector<int32_t> baseCreates;  // ids whose inherited Create ran
  std::vector<int32_t> roomsStepped;
  int32_t placeFreeOnWall = -1;
  int32_t placeFreeInOpen = -1;
  int32_t killedId = -1;
  bool killedGone = false;
  int stepsInSecondRoom = 0;
  std::vector<Placed> saved;
  std::vector<Placed> loaded;
};
RunNotes g_notes;

// Compiled code's call of a bound built-in; the result as a real (strings give 0).
double Call(const CompiledGameReference& ref, CInstance* self, std::initializer_list<double> reals,
            const char* text = nullptr) {
  std::vector<ScriptValue> values;
  for (const double real : reals) {
    ScriptValue v{};
    v.kind = VALUE_REAL;
    v.real = real;
    values.push_back(v);
  }
  if (text != nullptr) {
    ScriptValue v{};
    v.kind = VALUE_UNDEFINED;
    ScriptValue_SetString(&v, text);
    values.push_back(v);
  }
  std::vector<ScriptValue*> pointers;
  for (ScriptValue& v : values) pointers.push_back(&v);
  ScriptValue result{};
  result.kind = VALUE_UNDEFINED;
  VM_CallBuiltin(self, self, &result, static_cast<int>(pointers.size()), ref.id, pointers.data());
  const double real = result.Kind() == VALUE_REAL ? result.real : 0.0;
  ScriptValue_FreeToUndefined(&result);
  for (ScriptValue& v : values) ScriptValue_FreeToUndefined(&v);
  return real;
}

std::vector<Placed> World() {
  std::vector<Placed> placed;
  for (const CInstance* i = g_RunRoom->m_active.first; i != nullptr; i = i->m_roomNext) {
    if (!i->m_markedForDestruction) placed.emplace_back(i->m_id, i->m_objectIndex, i->m_x, i->m_y);
  }
  std::sort(placed.begin(), placed.end());
  return placed;
}

bool Present(int32_t id) {
  const std::vector<Placed> world = World();
  return std::any_of(world.begin(), world.end(), [id](const Placed& p) { return std::get<0>(p) == id; });
}

void BaseCreate(CInstance* self, CInstance*) { g_notes.baseCreates.push_back(self->m_id); }

void PlayerCreate(CInstance* self, CInstance*) { Call(g_eventInherited, self, {}); }

void WalkerCreate(CInstance* self, CInstance*) { Call(g_pathStart, self, {0, 4, 0, 0}); }

// The first room: collision queries, a new instance, then the next room.
void StepInFirstRoom(CInstance* self) {
  g_notes.placeFreeOnWall = static_cast<int32_t>(Call(g_placeFree, self, {64, 32}));
  g_notes.placeFreeInOpen = static_cast<int32_t>(Call(g_placeFree, self, {300, 300}));
  Call(g_instanceCreate, self, {300, 300, kWalker});
  Call(g_roomGoto, self, {1});
}

// The second room: an instance made and killed, the world saved, changed, loaded back, compared.
void StepInSecondRoom(CInstance* self) {
  switch (++g_notes.stepsInSecondRoom) {
    case 1: {
      g_notes.killedId = static_cast<int32_t>(Call(g_instanceCreate, self, {400, 400, kBase}));
      CInstance* const victim = Instance_FindById(g_notes.killedId);
      if (victim != nullptr) Call(g_actionKillObject, victim, {});
      break;
    }
    case 2:
      g_notes.killedGone = !Present(g_notes.killedId);
      break;
    case 4:
      Call(g_gameSave, self, {}, "run.sav");
      g_notes.saved = World();
      break;
    case 5:
      self->m_x += 50.0f;
      Call(g_gameLoad, self, {}, "run.sav");
      break;
    case 6:
      g_notes.loaded = World();
      Call(g_gameEnd, self, {});
      break;
    default:
      break;
  }
}

void PlayerStep(CInstance* self, CInstance*) {
  if (g_notes.roomsStepped.empty() || g_notes.roomsStepped.back() != g_RunRoomIndex)
    g_notes.roomsStepped.push_back(g_RunRoomIndex);
  if (g_RunRoomIndex == 0)
    StepInFirstRoom(self);
  else
    StepInSecondRoom(self);
}

const CompiledFunctionEntry kCode[] = {
    {"o_base_Create", reinterpret_cast<void*>(&BaseCreate)},
    {"o_player_Create", reinterpret_cast<void*>(&PlayerCreate)},
    {"o_player_Step", reinterpret_cast<void*>(&PlayerStep)},
    {"o_walker_Create", reinterpret_cast<void*>(&WalkerCreate)},
};

CompiledGameLink* FillLink(CompiledGameLink* link) {
  link->functions = kCode;
  link->functionCount = 4;
  link->builtinRefs = g_builtinRefs;
  link->variableRefs = g_variableRefs;
  return link;
}

DataWriter::ObjectRecord Object(const char* name, int32_t parent, bool solid) {
  DataWriter::ObjectRecord object;
  object.name = name;
  object.sprite = 0;
  object.visible = false;
  object.parent = parent;
  object.solid = solid;
  return object;
}

std::vector<DataWriter::ObjectRecord> Objects() {
  std::vector<DataWriter::ObjectRecord> objects = {Object("o_base", -100, false), Object("o_player", kBase, false),
                                                   Object("o_wall", -100, true), Object("o_walker", -100, false)};
  objects[kBase].events[0] = {DataWriter::ObjectEventRecord{0, {0}}};
  objects[kPlayer].events[0] = {DataWriter::ObjectEventRecord{0, {1}}};
  objects[kPlayer].events[3] = {DataWriter::ObjectEventRecord{0, {2}}};
  objects[kWalker].events[0] = {DataWriter::ObjectEventRecord{0, {3}}};
  return objects;
}

DataWriter::RoomRecord Room(const char* name, std::vector<DataWriter::RoomInstanceRecord> instances) {
  DataWriter::RoomRecord room;
  room.name = name;
  room.instances = std::move(instances);
  return room;
}

// Two rooms: the player beside a wall, then the player and a walker; a 16 x 16 box sprite
// without image, and a straight path 200 px to the right.
void WriteGame(const std::string& path) {
  DataWriter::GameHeader header;
  header.roomOrder = {0, 1};
  header.lastInstanceId = 100004;
  DataWriter::SpriteRecord box;
  box.name = "s_box";
  box.width = box.height = 16;
  box.bboxRight = box.bboxBottom = 15;
  box.precise = false;
  box.frames = {-1};
  box.masks = {};
  const std::vector<DataWriter::RoomRecord> rooms = {
      Room("rm_first", {{32, 32, kPlayer, 100001}, {64, 32, kWall, 100002}}),
      Room("rm_second", {{16, 16, kPlayer, 100003}, {100, 100, kWalker, 100004}})};
  DataWriter::PathRecord line;
  line.name = "p_line";
  line.closed = false;
  line.points = {{0, 0, 100}, {200, 0, 100}};
  DataWriter::CPageEntryLinks links;
  DataWriter::CContainer container;
  container.Set("GEN8", [&](DataWriter::CDataWriter& w) { WriteGEN8(w, header); });
  container.Set("OPTN", [](DataWriter::CDataWriter& w) { WriteOPTN(w, DataWriter::GameOptions{}); });
  container.Set("SPRT", [&](DataWriter::CDataWriter& w) { DataWriter::WriteSPRT(w, {box}, links, false); });
  container.Set("PATH", [&](DataWriter::CDataWriter& w) { DataWriter::WritePATH(w, {line}); });
  container.Set("OBJT",
                [&](DataWriter::CDataWriter& w) { DataWriter::WriteOBJT(w, Objects(), header.bytecodeVersion); });
  container.Set("ROOM", [&](DataWriter::CDataWriter& w) { DataWriter::WriteROOM(w, rooms, header.bytecodeVersion); });
  const std::vector<uint8_t> bytes = container.Build();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Ends a run that never reaches its game_end, so that the fault shows in the description rather
// than as a hang.
class CFrameLimit final : public CFrameObserver {
 public:
  CFrameLimit() { m_previous = WinMain_SetFrameObserver(this); }
  ~CFrameLimit() override { WinMain_SetFrameObserver(m_previous); }
  void AfterFrame() override {
    if (++m_frames == 600) PostQuit();
  }

 private:
  int m_frames = 0;
  CFrameObserver* m_previous;
};

// Runs the game through the program's entry and tells, one line each, what its code saw.
std::string RunAndDescribe() {
  const ScopedEnv window("QUORVEL_WINDOW", "null");
  const ScopedEnv gpu("QUORVEL_GPU", "null");
  TempFolder folder;
  const ScopedEnv dataHome("XDG_DATA_HOME", folder.At("data").c_str());
  const std::string game = folder.At("game.win");
  WriteGame(game);
  g_notes = RunNotes();
  Runner_SetCompiledGame(FillLink);
  const CFrameLimit limit;
  RunnerLogCapture log;
  const char* const argv[] = {"runner", "-game", game.c_str()};
  std::string text = "status " + std::to_string(WinMain(3, argv)) + "\nunresolved:";
  for (const CompiledGameReference* const* ref = g_builtinRefs; *ref != nullptr; ++ref)
    if ((*ref)->id < 0) text += std::string(" ") + (*ref)->name;
  text += "\nrooms:";
  for (const int32_t room : g_notes.roomsStepped) text += " " + std::to_string(room);
  text += "\ninherited creates:";
  for (const int32_t id : g_notes.baseCreates) text += id == g_notes.killedId ? " killed" : " " + std::to_string(id);
  text += "\nplace_free on the wall " + std::to_string(g_notes.placeFreeOnWall) + ", in the open " +
          std::to_string(g_notes.placeFreeInOpen) + "\nkilled gone " + std::to_string(g_notes.killedGone) +
          "\nsteps in the second room " + std::to_string(g_notes.stepsInSecondRoom) + "\nsaved:";
  for (const auto& [id, object, x, y] : g_notes.saved)
    text += " " + std::to_string(id) + " object " + std::to_string(object) + (x > 100.0f ? " moved on" : "");
  text += "\nloaded equal " + std::to_string(g_notes.loaded == g_notes.saved) + "\n";
  return text;
}

// The process's first run belongs to the other tests of the program, so the game runs in a child
// process, which reports what its code saw on its last lines.
TEST(GameRunTest, CompiledEventsCallTheWorldsBuiltinsByNameThroughTwoRoomsAndASaveLoadedBack) {
  const auto runAndReport = [] {
    const std::string text = RunAndDescribe();
    std::fprintf(stderr, "\n%s", text.c_str());
    std::fflush(stderr);
    std::_Exit(0);
  };
  // Every name resolves; the player's Create inherits the base's (the killed instance is a base
  // too); the wall is solid; the killed instance is gone the next step; the second room's own two
  // instances are saved, the walker having moved along its path, and the load brings back the
  // same ids at the same places.
  EXPECT_EXIT(runAndReport(), testing::ExitedWithCode(0),
              "\nstatus 0\nunresolved:\nrooms: 0 1\ninherited creates: 100001 100003 killed\n"
              "place_free on the wall 0, in the open 1\nkilled gone 1\nsteps in the second room 6\n"
              "saved: 100003 object 1 100004 object 3 moved on\nloaded equal 1\n$");
}

}  // namespace
