// The game save: the stream of a small world byte for byte against the layouts written out by
// hand; a round trip that brings back positions, alarms, tiles with their ids and both id
// counters; the load queue's warnings; the draw-event switch kept by a saved file; and damaged
// streams, which are refused before anything of the running world changes.
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Variable.h"
#include "Files/Function/Function_Graphics_Window.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/RunWorldFixture.h"
#include "Files/Runner/Runner.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Support/InstanceRecordBytes.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/SaveAreaFixture.h"

namespace {

using namespace run_world;

// The stream's values, little-endian, as the layouts give them.
class SaveBytes {
 public:
  SaveBytes& S32(int32_t v) { return Put(v); }
  SaveBytes& U32(uint32_t v) { return Put(v); }
  SaveBytes& F32(float v) { return Put(v); }
  SaveBytes& F64(double v) { return Put(v); }
  SaveBytes& Bool(bool v) { return S32(v ? 1 : 0); }
  SaveBytes& Text(const char* text) {
    m_bytes.insert(m_bytes.end(), text, text + std::strlen(text) + 1);
    return *this;
  }
  SaveBytes& Append(const std::vector<uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  const std::vector<uint8_t>& Get() const { return m_bytes; }

 private:
  template <typename T>
  SaveBytes& Put(T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    m_bytes.insert(m_bytes.end(), raw, raw + sizeof(T));
    return *this;
  }
  std::vector<uint8_t> m_bytes;
};

class GameSaveTest : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    m_global = std::make_unique<CInstance>(0, 0, 1);
    Variable_SetGlobalObject(m_global.get(), 1);
    SetReal(m_global->GetSlot(0), 5.0);
    Instance_SetVariableSlotCount(1);
    m_sprite = AddBoxSprite();
    Buffer_DeleteAll();
  }
  void TearDown() override {
    Game_ClearPendingLoad();
    Buffer_DeleteAll();
    RunWorld::TearDown();
    Variable_SetGlobalObject(nullptr, 0);
    m_global.reset();
    Instance_SetVariableSlotCount(0);
    g_RunGlobals = RunGlobals();
  }
  static void SetReal(ScriptValue* v, double real) {
    v->kind = VALUE_REAL;
    v->flags = 0;
    v->real = real;
  }

  // One room holding one instance of o_box at (12, 34) and one tile; room 1 is empty.
  void SmallWorld(bool secondRoomPersistent = false) {
    DataWriter::ObjectRecord box = Obj("o_box");
    box.sprite = m_sprite;
    box.events[kAlarm] = {Logs(3, "alarm 3")};
    DataWriter::RoomRecord room = Room("rm_small", {Placed(0, 100001, 12, 34)});
    room.tiles = {{1, 2, 0, 3, 4, 16, 16, 1000000, 10000001, 1.0f, 1.0f, 0xFFFFFFFF}};
    DataWriter::RoomRecord other = Room("rm_other", {Placed(0, 100002, 50, 60)}, secondRoomPersistent);
    Load({box}, {room, other});
    Run_GameStart();
    m_box = Instance_FindById(100001);
    ASSERT_NE(m_box, nullptr);
    SetReal(m_box->GetSlot(0), 5.5);
    m_box->WriteAlarm(3, 7);
    g_RunGlobals.gameId = 77;
    g_RunGlobals.score = 1234;
    g_RunGlobals.showScore = true;
    g_RunGlobals.captionScore = "Score: ";
    g_RunGlobals.lives = 3;
    g_RunGlobals.showLives = false;
    g_RunGlobals.captionLives = "";
    g_RunGlobals.health = 87.25;
    g_RunGlobals.showHealth = true;
    g_RunGlobals.captionHealth = "HP";
    g_StepCounter = 5;
  }

  // The whole stream, saved into a new grow buffer; its index.
  int32_t SaveToBuffer() {
    const int32_t index = Buffer_Create(64, 1, 1);
    EXPECT_TRUE(Game_SaveBuffer(index));
    return index;
  }
  static std::vector<uint8_t> Written(int32_t index) {
    IBuffer* const b = Buffer_Get(index);
    return std::vector<uint8_t>(b->GetData(), b->GetData() + b->GetUsedSize());
  }
  // A fixed buffer holding the bytes, queued for the next step's restore; the restore's result.
  static bool Restore(const std::vector<uint8_t>& bytes) {
    auto* const buffer = new Buffer_Standard(static_cast<int>(bytes.size()), BUFFER_FIXED, 1);
    if (!bytes.empty())
      buffer->CopyIn(bytes.data(), static_cast<int>(bytes.size()), 0, static_cast<int>(bytes.size()), 0);
    const int32_t index = Buffer_Adopt(buffer);
    EXPECT_TRUE(Game_LoadBuffer(index));
    const bool restored = Game_ProcessPendingLoad();
    Buffer_Delete(index);
    return restored;
  }

  // What the world looks like, for comparisons before and after a refused restore.
  std::string World() const {
    std::string text = "room " + std::to_string(g_RunRoomIndex) + " ids " + std::to_string(Room_LastInstanceID()) +
                       "/" + std::to_string(Room_LastTileID()) + " score " + std::to_string(g_RunGlobals.score) + ":";
    if (g_RunRoom == nullptr) return text + " no room";
    for (const CInstance* i = g_RunRoom->m_active.first; i != nullptr; i = i->m_roomNext) {
      text += " " + Name(i) + "@" + std::to_string(i->m_x) + "," + std::to_string(i->m_y) +
              " a3=" + std::to_string(i->ReadAlarm(3));
    }
    for (int32_t t = 0; t < g_RunRoom->TileCount(); ++t) {
      text += " tile" + std::to_string(g_RunRoom->Tile(t)->id) + "@" + std::to_string(g_RunRoom->Tile(t)->x);
    }
    return text + " global " + std::to_string(m_global->GetSlot(0)->real);
  }

  std::unique_ptr<CInstance> m_global;
  int32_t m_sprite = -1;
  CInstance* m_box = nullptr;
};

void DefaultRoomState(SaveBytes& b) {
  for (int i = 0; i < 8; ++i) {
    b.Bool(false).Bool(false).S32(-1).F32(0).F32(0).Bool(true).Bool(true).F32(0).F32(0).F32(1).F32(1);
    b.S32(0xFFFFFF).F32(1);
  }
  b.Bool(false);  // views enabled
  for (int i = 0; i < 8; ++i) {
    b.Bool(false).S32(0).S32(0).S32(640).S32(480).S32(0).S32(0).S32(640).S32(480).F32(0);
    b.S32(32).S32(32).S32(-1).S32(-1).S32(-1).S32(-1);
  }
}

TEST_F(GameSaveTest, TheStreamOfASmallWorldIsTheLayoutsBytes) {
  SmallWorld();
  // Only the current room is kept: room 1 was never entered.
  SaveBytes b;
  // The run globals.
  b.S32(851).S32(77).S32(0).S32(-1).S32(0).S32(1234).Bool(true).Bool(false).Text("Score: ");
  b.S32(3).Bool(false).Text("").F64(87.25).Bool(true).Text("HP").S32(-1).S32(5).Bool(true);
  // The global variables: one slot holding 5, no globalvar marks.
  b.S32(1).S32(0).F64(5.0).S32(0);
  // The rooms: two slots, the counters, slot 0 present.
  b.S32(2).S32(100100).S32(10000100).Bool(true);
  b.Text("").S32(640).S32(480).S32(30).Bool(false).U32(0xC0C0C0).Bool(true).Text("");
  DefaultRoomState(b);
  // One tile.
  b.S32(1).F32(1).F32(2).S32(0).S32(3).S32(4).S32(16).S32(16).F32(1000000).S32(10000001).F32(1).F32(1);
  b.S32(0xFFFFFF).F32(1).Bool(true);
  // One active instance, no deactivated ones.
  InstanceRecordFields box;
  box.id = 100001;
  box.objectIndex = 0;
  box.spriteIndex = m_sprite;
  box.x = box.xstart = box.xprevious = 12;
  box.y = box.ystart = box.yprevious = 34;
  box.bboxLeft = 12;
  box.bboxRight = 27;
  box.bboxTop = 34;
  box.bboxBottom = 49;
  box.alarm[3] = 7;
  box.slots = {5.5};
  b.S32(1).Append(InstanceRecordBytes(box)).S32(0);
  // Slot 1 (room 1) was never entered.
  b.Bool(false);
  // The virtual buttons: none.
  b.S32(851).S32(0);

  const std::vector<uint8_t> written = Written(SaveToBuffer());
  ASSERT_EQ(written.size(), b.Get().size());
  for (size_t i = 0; i < written.size(); ++i) {
    ASSERT_EQ(written[i], b.Get()[i]) << "first difference at byte " << i;
  }
}

TEST_F(GameSaveTest, ARoundTripBringsBackTheWorldAndBothCounters) {
  SmallWorld();
  const std::string saved = World();
  const int32_t buffer = SaveToBuffer();

  // Change everything the stream holds.
  m_box->MoveTo(300, 400);
  m_box->WriteAlarm(3, 1);
  Instance_Create(0, 0, 0);
  RoomTile tile;
  g_RunRoom->AddRuntimeTile(tile);
  g_RunRoom->DeleteRuntimeTile(0);
  g_RunGlobals.score = 9;
  SetReal(m_global->GetSlot(0), -1.0);
  ASSERT_NE(World(), saved);

  Buffer_Get(buffer)->Seek(0, 0);
  ASSERT_TRUE(Game_LoadBuffer(buffer));
  m_log.clear();
  DoAStep();  // the restore runs first; the step then goes on with the restored world
  CInstance* const box = Instance_FindById(100001);
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(box->m_x, 12.0f);
  EXPECT_FLOAT_EQ(box->m_y, 34.0f);
  // Alarm 3 was 7 when saved: the step counted it down once and it did not fire.
  EXPECT_EQ(box->ReadAlarm(3), 6);
  EXPECT_TRUE(m_log.empty());
  EXPECT_EQ(box->GetSlot(0)->real, 5.5);
  ASSERT_EQ(g_RunRoom->TileCount(), 1);
  EXPECT_EQ(g_RunRoom->Tile(0)->id, 10000001);
  EXPECT_EQ(Room_LastInstanceID(), 100100);
  EXPECT_EQ(Room_LastTileID(), 10000100);
  EXPECT_EQ(g_RunGlobals.score, 1234);
  EXPECT_EQ(g_RunGlobals.captionHealth, "HP");
  EXPECT_EQ(m_global->GetSlot(0)->real, 5.0);
  EXPECT_EQ(Instances(), (std::vector<std::string>{"o_box#100001"}));
  // The restored instance is on its object's list and the next ids continue from the counters.
  EXPECT_EQ(Object_Data(0)->m_instances.Count(), 1);
  EXPECT_EQ(Instance_Create(0, 0, 0), 100101);
  RoomTile another;
  EXPECT_EQ(g_RunRoom->Tile(g_RunRoom->AddRuntimeTile(another))->id, 10000101);
}

TEST_F(GameSaveTest, AKeptRoomThatIsNotCurrentComesBackOutsideTheIdTable) {
  SmallWorld(true);
  SwitchRoom(1);
  Instance_FindById(100002)->MoveTo(70, 80);
  SwitchRoom(0);
  const int32_t buffer = SaveToBuffer();
  Buffer_Get(buffer)->Seek(0, 0);
  ASSERT_TRUE(Game_LoadBuffer(buffer));
  ASSERT_TRUE(Game_ProcessPendingLoad());
  EXPECT_EQ(Instance_FindById(100002), nullptr);
  ASSERT_NE(Run_RoomSlot(1), nullptr);
  EXPECT_FLOAT_EQ(Run_RoomSlot(1)->m_active.first->m_x, 70.0f);
  // Visiting it again brings its instance back.
  SwitchRoom(1);
  ASSERT_NE(Instance_FindById(100002), nullptr);
  EXPECT_FLOAT_EQ(Instance_FindById(100002)->m_x, 70.0f);
}

TEST_F(GameSaveTest, EveryCutOfTheStreamLeavesTheWorldAsItWas) {
  SmallWorld();
  const std::vector<uint8_t> stream = Written(SaveToBuffer());
  m_box->MoveTo(99, 98);
  const std::string before = World();
  for (size_t length = 0; length < stream.size(); ++length) {
    const std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
    ASSERT_FALSE(Restore(cut)) << "cut at " << length;
    ASSERT_EQ(World(), before) << "cut at " << length;
  }
  EXPECT_TRUE(Restore(stream));
  EXPECT_NE(World(), before);
}

TEST_F(GameSaveTest, ImpossibleCountsAndMarksAreRefused) {
  IO_FreeVirtualButtonTable();  // the stream ends with an empty button section: {851, 0}
  SmallWorld();
  const std::vector<uint8_t> stream = Written(SaveToBuffer());
  const std::string before = World();
  // Offsets of the counts in this stream: after the run globals (76 bytes) and the global
  // variables (20), then the room header (16), the room's settings (6 values and 2 empty texts),
  // backgrounds, views enabled and views.
  constexpr size_t kRoomCount = 96;
  constexpr size_t kTileCount = kRoomCount + 16 + 6 * 4 + 2 + 8 * 13 * 4 + 4 + 8 * 16 * 4;
  constexpr size_t kInstanceCount = kTileCount + 4 + 14 * 4;
  const struct {
    size_t at;
    int32_t value;
  } patches[] = {{0, 850},               // not the format mark
                 {8, 2},                 // a current room the stream does not hold
                 {12, 1 << 30},          // a request for a room the game lacks
                 {kRoomCount, 1 << 30},  // room slots
                 {kRoomCount, -1},
                 {kTileCount, 1 << 30},  // tiles
                 {kTileCount, -5},
                 {kInstanceCount, 1 << 30},  // instances
                 {kInstanceCount, -1},
                 {stream.size() - 4, 3},   // virtual buttons it cannot take
                 {stream.size() - 8, 0}};  // their mark
  for (const auto& p : patches) {
    std::vector<uint8_t> damaged = stream;
    std::memcpy(&damaged[p.at], &p.value, 4);
    EXPECT_FALSE(Restore(damaged)) << "value " << p.value << " at " << p.at;
    EXPECT_EQ(World(), before) << "value " << p.value << " at " << p.at;
  }
  // The offsets are those of the counts: the stream itself restores.
  EXPECT_TRUE(Restore(stream));
}

TEST_F(GameSaveTest, InstanceIdsOutsideTheStreamsRangeOrRepeatedAreRefused) {
  IO_FreeVirtualButtonTable();
  SmallWorld();
  const int32_t second = Instance_Create(0, 0, 0);  // 100101, now the last id
  const std::vector<uint8_t> stream = Written(SaveToBuffer());
  const std::string before = World();
  // Where each instance's id sits: the box's record comes first in the active list.
  const auto idAt = [&stream](int32_t id) {
    for (size_t at = stream.size() - 8; at-- > 0;) {
      if (std::memcmp(&stream[at], &id, 4) == 0) return at;
    }
    return size_t{0};
  };
  const size_t boxAt = idAt(100001);
  const size_t secondAt = idAt(second);
  ASSERT_GT(boxAt, 96u);
  ASSERT_GT(secondAt, boxAt);
  const struct {
    size_t at;
    int32_t id;
  } patches[] = {{boxAt, -1},     {boxAt, INT32_MIN}, {boxAt, 0},        {boxAt, 99999},
                 {boxAt, 100102}, {boxAt, INT32_MAX}, {secondAt, 100001}};  // the box's id held twice
  for (const auto& p : patches) {
    std::vector<uint8_t> damaged = stream;
    std::memcpy(&damaged[p.at], &p.id, 4);
    EXPECT_FALSE(Restore(damaged)) << "id " << p.id << " at " << p.at;
    EXPECT_EQ(World(), before) << "id " << p.id << " at " << p.at;
    // A second restore and the game's end go through the id table: nothing in it may be dead.
    EXPECT_TRUE(Restore(stream)) << "id " << p.id;
  }
  // The edges of the range restore.
  for (const int32_t id : {100000, 100100}) {
    std::vector<uint8_t> edge = stream;
    std::memcpy(&edge[boxAt], &id, 4);
    EXPECT_TRUE(Restore(edge)) << "id " << id;
    EXPECT_NE(Instance_FindById(id), nullptr) << "id " << id;
  }
}

TEST_F(GameSaveTest, AnotherGameLeavesTheWorldWithItsFormatError) {
  SmallWorld();
  std::vector<uint8_t> stream = Written(SaveToBuffer());
  const std::string before = World();
  const int32_t otherCount = 2;
  std::memcpy(&stream[76], &otherCount, 4);
  RuntimeErrorCapture errors;
  EXPECT_FALSE(Restore(stream));
  EXPECT_EQ(errors.Last(), "Save game format has changed");
  EXPECT_EQ(World(), before);
}

// File saves and loads through the save area.
class GameSaveFileTest : public GameSaveTest {
 protected:
  void SetUp() override {
    GameSaveTest::SetUp();
    for (const char* folder : {"app", "data"}) mkdir(m_root.At(folder).c_str(), 0777);
    LoadSave_ResetForTest();
    File_OverrideExecutablePathForTest(m_root.At("app/runner").c_str());
    File_SetGameFilePath(m_root.At("app/game.win").c_str());
    File_SetGameName("MyGame");
    m_previousLog = g_RunnerLog;
    g_RunnerLog = &m_saveLog;
  }
  void TearDown() override {
    g_RunnerLog = m_previousLog;
    LoadSave_ResetForTest();
    File_OverrideExecutablePathForTest(nullptr);
    GameSaveTest::TearDown();
  }
  TempFolder m_root;
  ScopedEnv m_dataHome{"XDG_DATA_HOME", m_root.At("data").c_str()};
  SaveAreaLog m_saveLog;
  tagIConsole* m_previousLog = nullptr;
};

TEST_F(GameSaveFileTest, ASecondLoadInOneStepOnlyWarns) {
  SmallWorld();
  Game_Save("slot1.sav");
  ASSERT_NE(TempFolder::Read(m_root.At("data/MyGame/slot1.sav")), "<missing>");
  m_box->MoveTo(5, 6);
  Game_Save("slot2.sav");
  m_box->MoveTo(7, 8);

  Game_Load("slot1.sav");
  EXPECT_TRUE(Game_LoadPending());
  m_saveLog.Take();
  Game_Load("slot2.sav");
  EXPECT_EQ(m_saveLog.Take(), "WARNING: Load game being ignored due to load game already queued\n");
  EXPECT_EQ(Buffer_Get(1), nullptr);  // the refused load's buffer is not kept

  ASSERT_TRUE(Game_ProcessPendingLoad());
  EXPECT_FLOAT_EQ(Instance_FindById(100001)->m_x, 12.0f);
  // The file's buffer is gone with the restore; nothing is queued any more.
  EXPECT_EQ(Buffer_Get(0), nullptr);
  EXPECT_FALSE(Game_ProcessPendingLoad());
}

// The draw-event switch is part of the saved game: turned off, saved, turned on, loaded: off.
TEST_F(GameSaveFileTest, TheDrawEventSwitchComesBackWithALoad) {
  SmallWorld();
  ScriptValue off{};
  off.kind = VALUE_REAL;
  off.real = 0;
  ScriptValue result{};
  F_DrawEnableDrawEvent(result, nullptr, nullptr, 1, &off);
  ASSERT_FALSE(g_DrawingEnabled);
  Game_Save("switch.sav");
  g_DrawingEnabled = true;
  Game_Load("switch.sav");
  ASSERT_TRUE(Game_ProcessPendingLoad());
  EXPECT_FALSE(g_DrawingEnabled);
  g_DrawingEnabled = true;
}

// A saved game cut short is refused whole and said so, as a missing one is, on standard error as
// well as on the runner log: otherwise the player's game is gone without a word where no log is
// read.
TEST_F(GameSaveFileTest, ACutOrMissingSavedGameIsSaidOnStandardErrorToo) {
  SmallWorld();
  Game_Save("slot.sav");
  // The file holds the stream and the rest of the save's buffer: the cut goes into the stream.
  const size_t streamBytes = Written(SaveToBuffer()).size();
  const std::string whole = TempFolder::Read(m_root.At("data/MyGame/slot.sav"));
  ASSERT_GE(whole.size(), streamBytes);
  m_root.Write("data/MyGame/slot.sav", whole.substr(0, streamBytes / 2));
  m_box->MoveTo(99, 98);
  const std::string before = World();
  m_saveLog.Take();
  testing::internal::CaptureStderr();
  Game_Load("slot.sav");
  EXPECT_FALSE(Game_ProcessPendingLoad());
  Game_Load("nowhere.sav");
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string expected =
      "WARNING: Game load failed, the saved game is damaged; the game goes on as it was\n"
      "WARNING: Game load failed,  not found\n";
  EXPECT_EQ(m_saveLog.Take(), expected);
  EXPECT_EQ(said, expected);
  EXPECT_EQ(World(), before);
}

TEST_F(GameSaveFileTest, MissingFilesAndBuffersWarn) {
  SmallWorld();
  GetSavePrePend();
  m_saveLog.Take();
  Game_Load(nullptr);
  EXPECT_EQ(m_saveLog.Take(), "WARNING: Game load failed, null filename passed\n");
  Game_Load("nowhere.sav");
  EXPECT_EQ(m_saveLog.Take(), "WARNING: Game load failed,  not found\n");
  EXPECT_FALSE(Game_LoadBuffer(42));
  EXPECT_EQ(m_saveLog.Take(), "WARNING: No buffer available for 42\n");
  EXPECT_FALSE(Game_LoadPending());
}

}  // namespace
