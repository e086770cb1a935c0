#pragma once
// A small game for the step and room tests: objects, rooms, paths and timelines written by the
// data writer and read by the engine's chunk readers, whose events and creation codes run
// compiled test functions (code index n runs the behaviour the test set for n), and a frame
// loop's handling of the room-change request. The log records what ran.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Code.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Options/GameOptions.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Run/GameSave.h"
#include "Files/Run/Run.h"
#include "Files/Run/Run_Command.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Timeline/Timeline.h"
#include "Support/BoxSprite.h"
#include "Support/GameDataTestSupport.h"
#include "Support/RoomRequest.h"
#include "tools/DataWriter/WorldChunks.h"

namespace run_world {

using Behaviour = std::function<void(CInstance* self, CInstance* other)>;
constexpr int kCodeSlots = 96;
// Event types, and the subtypes of the step and other events the suites raise.
constexpr int32_t kCreate = 0, kDestroy = 1, kAlarm = 2, kStep = 3, kCollision = 4, kKeyboard = 5, kMouse = 6,
                  kOther = 7;
constexpr int32_t kStepNormal = 0, kStepBegin = 1, kStepEnd = 2;
constexpr int32_t kOutsideRoom = 0, kAnimationEnd = 7, kEndOfPath = 8;
inline std::array<Behaviour, kCodeSlots> g_behaviours;

template <int N>
void CompiledCode(CInstance* self, CInstance* other) {
  if (g_behaviours[N]) g_behaviours[N](self, other);
}
// The same behaviour where the engine calls the slot as a script: a function is called through
// its own type only.
template <int N>
ScriptValue* CompiledScript(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  if (g_behaviours[N]) g_behaviours[N](self, other);
  return result;
}

template <int... N>
std::array<CompiledFunctionEntry, sizeof...(N)> MakeTable(std::integer_sequence<int, N...>) {
  return {CompiledFunctionEntry{"run_world_code", reinterpret_cast<void*>(&CompiledCode<N>)}...};
}
template <int... N>
std::array<void*, sizeof...(N)> MakeScripts(std::integer_sequence<int, N...>) {
  return {reinterpret_cast<void*>(&CompiledScript<N>)...};
}
inline const std::array<CompiledFunctionEntry, kCodeSlots> kCodeFunctions =
    MakeTable(std::make_integer_sequence<int, kCodeSlots>());
inline const std::array<void*, kCodeSlots> kScriptFunctions =
    MakeScripts(std::make_integer_sequence<int, kCodeSlots>());
// The table the engine reads: every slot a unit's function, but those ScriptCode made scripts.
inline std::array<CompiledFunctionEntry, kCodeSlots> g_functions = kCodeFunctions;

inline DataWriter::ObjectRecord Obj(const char* name, bool persistent = false) {
  DataWriter::ObjectRecord o;
  o.name = name;
  o.persistent = persistent;
  return o;
}

inline DataWriter::RoomRecord Room(const char* name, std::vector<DataWriter::RoomInstanceRecord> instances = {},
                                   bool persistent = false) {
  DataWriter::RoomRecord r;
  r.name = name;
  r.persistent = persistent;
  r.instances = std::move(instances);
  return r;
}

inline DataWriter::RoomInstanceRecord Placed(int32_t object, int32_t id, int32_t x = 0, int32_t y = 0,
                                             int32_t creationCode = -1) {
  DataWriter::RoomInstanceRecord d;
  d.objectIndex = object;
  d.id = id;
  d.x = x;
  d.y = y;
  d.creationCode = creationCode;
  return d;
}

class RunWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    g_behaviours = {};
    // Not headless (a headless run ends after a room's creation code), so errors are kept away
    // from the dialog instead.
    g_RunOptions.headless = false;
    g_RunOptions.noErrors = true;
    Error_Reset();
    NewRoom = kNewRoomNone;
    g_CurrentEvent = CurrentEvent();
    GameHeader_Reset();
    Option_SetFlags(0);
    Object_Init();
    Room_ResetTables();
    TimeLine_Init();
    Code_ClearTable();
    LoadGame_ClearError();
    IO_ClearKeyAndMouseState();
    IO_Clear();
    // The mouse stays where the last suite left it across IO_Clear: every world starts it at
    // the origin.
    IO_SetPendingMousePosition(0, 0);
    Code_SetCompiledFunctions(g_functions.data(), kCodeSlots);
  }

  void TearDown() override {
    Run_GameEnd();
    Run_FreePersistentList();
    Game_ClearPendingLoad();
    Run_ClearPendingLists();
    PendingActivationTable.Clear();
    ObjectLists_Free();
    Object_FreeAll();
    Room_FreeAll();
    Path_FreeAll();
    TimeLine_FreeAll();
    Sprite_FreeAll();
    Background_FreeAll();
    Code_ClearTable();
    Code_SetCompiledFunctions(nullptr, 0);
    GameHeader_Reset();
    NewRoom = kNewRoomNone;
    Error_Reset();
    g_RunOptions.noErrors = false;
    g_behaviours = {};
    g_functions = kCodeFunctions;
  }

  // A new code index whose compiled function runs the behaviour.
  int32_t Code(Behaviour behaviour) {
    EXPECT_LT(m_nextCode, kCodeSlots);
    g_behaviours[m_nextCode] = std::move(behaviour);
    return m_nextCode++;
  }
  // A code index whose compiled function, a script's, runs the behaviour.
  int32_t ScriptCode(Behaviour behaviour) {
    const int32_t index = Code(std::move(behaviour));
    if (index < kCodeSlots) g_functions[index].function = kScriptFunctions[index];
    return index;
  }
  // A code index that logs the text.
  int32_t LogCode(const std::string& text) {
    return Code([this, text](CInstance*, CInstance*) { m_log.push_back(text); });
  }
  DataWriter::ObjectEventRecord Logs(int32_t subtype, const std::string& text) { return {subtype, {LogCode(text)}}; }
  DataWriter::ObjectEventRecord Runs(int32_t subtype, Behaviour behaviour) {
    return {subtype, {Code(std::move(behaviour))}};
  }

  // Writes and reads the game: objects, rooms (played in index order), paths and timelines.
  void Load(const std::vector<DataWriter::ObjectRecord>& objects, const std::vector<DataWriter::RoomRecord>& rooms,
            const std::vector<DataWriter::PathRecord>& paths = {},
            const std::vector<DataWriter::TimelineRecord>& timelines = {}) {
    DataWriter::CDataWriter w;
    DataWriter::GameHeader header;
    header.bytecodeVersion = 15;
    header.lastInstanceId = 100100;
    header.lastTileId = 10000100;
    for (size_t i = 0; i < rooms.size(); ++i) header.roomOrder.push_back(static_cast<uint32_t>(i));
    w.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
    w.Chunk("OBJT", [&](DataWriter::CDataWriter& c) { DataWriter::WriteOBJT(c, objects, 15); });
    w.Chunk("ROOM", [&](DataWriter::CDataWriter& c) { DataWriter::WriteROOM(c, rooms, 15); });
    w.Chunk("PATH", [&](DataWriter::CDataWriter& c) { DataWriter::WritePATH(c, paths); });
    w.Chunk("TMLN", [&](DataWriter::CDataWriter& c) { DataWriter::WriteTMLN(c, timelines); });
    m_data = w.Finish();
    ASSERT_TRUE(GEN8_Load(ChunkOf(m_data, "GEN8")));
    ASSERT_TRUE(Object_Load(ChunkOf(m_data, "OBJT")));
    ASSERT_TRUE(Room_Load(ChunkOf(m_data, "ROOM")));
    ASSERT_TRUE(Path_Load(ChunkOf(m_data, "PATH")));
    ASSERT_TRUE(TimeLine_Load(ChunkOf(m_data, "TMLN")));
    Object_LinkParents();
  }

  // Reads a whole container's header, options, objects and rooms; its code is left unread, so
  // the events run the compiled behaviours of their code indices.
  void LoadContainer(std::vector<uint8_t> container) {
    m_data = std::move(container);
    ASSERT_TRUE(GEN8_Load(ChunkOf(m_data, "GEN8")));
    ASSERT_TRUE(Option_Load(ChunkOf(m_data, "OPTN")));
    ASSERT_TRUE(Object_Load(ChunkOf(m_data, "OBJT")));
    ASSERT_TRUE(Room_Load(ChunkOf(m_data, "ROOM")));
    Object_LinkParents();
  }

  // What the frame loop does with a room-change request after a step.
  void ActOnRequest() { RoomRequest_Act(); }
  // One frame's step and its request.
  void Frame() {
    DoAStep();
    ActOnRequest();
  }

  // The instances of the running room, in list order, as "object#id".
  std::vector<std::string> Instances() const {
    std::vector<std::string> out;
    if (g_RunRoom == nullptr) return out;
    for (const CInstance* i = g_RunRoom->m_active.first; i != nullptr; i = i->m_roomNext) out.push_back(Name(i));
    return out;
  }
  static std::string Name(const CInstance* instance) {
    return instance ? std::string(Object_Name(instance->m_objectIndex)) + "#" + std::to_string(instance->m_id)
                    : std::string("null");
  }

  std::vector<std::string> m_log;

 private:
  std::vector<uint8_t> m_data;
  int32_t m_nextCode = 0;
};

}  // namespace run_world
