// Room transitions: the game start's order of Create events, creation codes, Game Start, the
// room's creation code and Room Start; persistent instances carried over without a Create event;
// persistent rooms kept for the next visit; the game restart; room ends with their events.
#include "Files/Run/RunWorldFixture.h"

namespace {

using namespace run_world;

// Subtypes of the kOther event, for use with Runs; the shared fixture names only those that the
// other suites raise.
constexpr int32_t kGameStart = 2, kGameEnd = 3, kRoomStart = 4, kRoomEnd = 5;

class RoomTransitionTest : public RunWorld {
 protected:
  // Two variable slots per instance, set before a test loads its game, let the tests mark an
  // instance and recognise its state after a transition. TearDown takes the count back to 0 only
  // after the base has ended the game.
  void SetUp() override {
    RunWorld::SetUp();
    Instance_SetVariableSlotCount(2);
  }
  void TearDown() override {
    RunWorld::TearDown();
    Instance_SetVariableSlotCount(0);
  }

  // An object whose Create, Game Start, Room Start, Room End and Game End log "<event> <tag>#id".
  DataWriter::ObjectRecord Logger(const char* name, bool persistent = false) {
    DataWriter::ObjectRecord o = Obj(name, persistent);
    // The behaviours run long after this call, so they hold their own copy of the name. They also
    // hold the fixture's address, which is sound because the base's TearDown empties the behaviour
    // table.
    const std::string tag = name;
    auto logs = [this, tag](const char* what) {
      return [this, tag, what](CInstance* self, CInstance*) {
        m_log.push_back(std::string(what) + " " + tag + "#" + std::to_string(self->m_id));
      };
    };
    // Each Logger uses five of the 96 code slots. A test that adds a kOther event must append to
    // the list, since assigning would drop the logging ones.
    o.events[kCreate] = {Runs(0, logs("create"))};
    o.events[kOther] = {Runs(kGameStart, logs("game start")), Runs(kGameEnd, logs("game end")),
                        Runs(kRoomStart, logs("room start")), Runs(kRoomEnd, logs("room end"))};
    return o;
  }
  // A creation code that logs the text with self's id.
  int32_t CreationCode(const std::string& text) {
    return Code([this, text](CInstance* self, CInstance*) {
      // A room's creation code runs with a self whose id is 0, and its entry therefore has no
      // "#id".
      m_log.push_back(text + (self->m_id != 0 ? "#" + std::to_string(self->m_id) : std::string()));
    });
  }

  static double Slot(CInstance* instance, int slot) { return instance->GetSlot(slot)->real; }
  // Sets the kind and flags along with the number, so whatever the slot held before cannot affect
  // how the value is read.
  static void SetSlot(CInstance* instance, int slot, double value) {
    ScriptValue* const v = instance->GetSlot(slot);
    v->kind = VALUE_REAL;
    v->flags = 0;
    v->real = value;
  }
};

TEST_F(RoomTransitionTest, GameStartRunsCreatesThenGameStartThenRoomCodeThenRoomStart) {
  DataWriter::RoomRecord room = Room("rm_first", {Placed(0, 100001, 0, 0, CreationCode("instance code")),
                                                  Placed(0, 100002, 0, 0, CreationCode("instance code"))});
  room.creationCode = CreationCode("room code");
  Load({Logger("a")}, {room});
  Run_GameStart();
  // Each instance gets its creation code directly after its own Create event, before the next
  // instance is created. Game Start and Room Start instead go round all instances.
  EXPECT_EQ(m_log, (std::vector<std::string>{"create a#100001", "instance code#100001", "create a#100002",
                                             "instance code#100002", "game start a#100001", "game start a#100002",
                                             "room code", "room start a#100001", "room start a#100002"}));
}

TEST_F(RoomTransitionTest, DefinitionsWithoutObjectMakeNoInstanceAndIdsAreKept) {
  Load({Logger("a")}, {Room("rm", {Placed(0, 100007), Placed(-1, 100008), Placed(0, 100003)})});
  Run_GameStart();
  // The list follows the order of the room's definitions, not the order of the ids.
  EXPECT_EQ(Instances(), (std::vector<std::string>{"a#100007", "a#100003"}));
  EXPECT_EQ(Instance_FindById(100008), nullptr);
  // Ids of the definitions do not move the counter; a new instance takes the header's next id.
  EXPECT_EQ(Instance_Create(0, 0, 0), 100101);
}

TEST_F(RoomTransitionTest, PersistentInstanceIsCarriedWithoutCreate) {
  DataWriter::ObjectRecord keeper = Logger("keeper", true);
  keeper.events[kStep] = {Runs(0, [](CInstance* self, CInstance*) {
    // The keeper lives on in room 1, so without the check of the room index it would ask for the
    // change at each later step too.
    if (g_RunRoomIndex == 0) Command_RoomGoto(1);
  })};
  Load({keeper, Logger("plain")}, {Room("rm_a", {Placed(0, 100001, 40, 50), Placed(1, 100002)}), Room("rm_b")});
  Run_GameStart();
  CInstance* const before = Instance_FindById(100001);
  ASSERT_NE(before, nullptr);
  // A value no event sets: finding 42 again after the change shows that the instance's variables
  // came along with it.
  SetSlot(before, 1, 42.0);
  m_log.clear();

  Frame();
  EXPECT_EQ(g_RunRoomIndex, 1);
  // Both instances get Room End, but only the persistent one reaches the new room, and there it
  // gets Room Start without a Create.
  EXPECT_EQ(m_log,
            (std::vector<std::string>{"room end keeper#100001", "room end plain#100002", "room start keeper#100001"}));
  EXPECT_EQ(Instances(), (std::vector<std::string>{"keeper#100001"}));
  CInstance* const after = Instance_FindById(100001);
  ASSERT_NE(after, nullptr);
  EXPECT_FLOAT_EQ(after->m_x, 40.0f);
  EXPECT_FLOAT_EQ(after->m_y, 50.0f);
  EXPECT_EQ(Slot(after, 1), 42.0);
  EXPECT_EQ(Instance_FindById(100002), nullptr);
  // The list of carried instances is emptied once the new room has taken them in.
  EXPECT_EQ(Run_CarriedCount(), 0);
}

TEST_F(RoomTransitionTest, CarriedInstanceReplacesTheRoomsInstanceOfTheSameId) {
  DataWriter::ObjectRecord keeper = Logger("keeper", true);
  keeper.events[kStep] = {Runs(0, [](CInstance* self, CInstance*) {
    if (g_RunRoomIndex == 0) Command_RoomGoto(1);
  })};
  // Room b places the same instance: it takes the carried state and gets no Create.
  Load({keeper}, {Room("rm_a", {Placed(0, 100001, 5, 5)}), Room("rm_b", {Placed(0, 100001, 99, 99)})});
  Run_GameStart();
  // x 7 differs from both placements, 5 and 99, so the last check tells the carried state from a
  // rebuilt one.
  Instance_FindById(100001)->MoveTo(7, 8);
  m_log.clear();
  Frame();
  EXPECT_EQ(m_log, (std::vector<std::string>{"room end keeper#100001", "room start keeper#100001"}));
  EXPECT_EQ(Instances(), (std::vector<std::string>{"keeper#100001"}));
  EXPECT_FLOAT_EQ(Instance_FindById(100001)->m_x, 7.0f);
}

TEST_F(RoomTransitionTest, PersistentRoomIsKeptAndRevisitedWithoutCreateOrCreationCode) {
  DataWriter::RoomRecord a = Room("rm_kept", {Placed(0, 100001, 10, 10, CreationCode("instance code"))}, true);
  a.creationCode = CreationCode("room code");
  Load({Logger("a")}, {a, Room("rm_other")});
  Run_GameStart();
  CInstance* const original = Instance_FindById(100001);
  original->MoveTo(33, 44);
  SetSlot(original, 0, 7.0);

  SwitchRoom(1);
  // While the room is away its instance is neither found by id nor on its object's list.
  EXPECT_EQ(Instance_FindById(100001), nullptr);
  EXPECT_EQ(Object_Data(0)->m_instances.Count(), 0);
  m_log.clear();

  SwitchRoom(0);
  // Room Start is the whole log: neither the Create event nor either creation code runs on a
  // return visit.
  EXPECT_EQ(m_log, (std::vector<std::string>{"room start a#100001"}));
  CInstance* const back = Instance_FindById(100001);
  // The same pointer shows that the room kept the instance itself and did not build a new one with
  // equal values.
  EXPECT_EQ(back, original);
  EXPECT_FLOAT_EQ(back->m_x, 33.0f);
  EXPECT_EQ(Slot(back, 0), 7.0);
  EXPECT_EQ(Object_Data(0)->m_instances.Count(), 1);
}

TEST_F(RoomTransitionTest, RestartEndsAndStartsTheGameAgain) {
  DataWriter::ObjectRecord restarter = Logger("r");
  // This value takes the place of a room index in the request. The step only records it; Frame
  // acts on it once the step is over.
  restarter.events[kStep] = {Runs(0, [](CInstance*, CInstance*) { NewRoom = kNewRoomRestartGame; })};
  Load({restarter}, {Room("rm_one", {Placed(0, 100001)}), Room("rm_two")});
  Run_GameStart();
  Instance_FindById(100001)->MoveTo(50, 50);
  m_log.clear();

  Frame();
  // The old game ends completely, Room End before Game End, before the new one creates anything.
  // The id is the same again because it comes from the room's definition.
  EXPECT_EQ(m_log, (std::vector<std::string>{"room end r#100001", "game end r#100001", "create r#100001",
                                             "game start r#100001", "room start r#100001"}));
  EXPECT_EQ(g_RunRoomIndex, 0);
  EXPECT_EQ(g_StepCounter, 0);
  // The new game's instance starts where the room places it.
  EXPECT_FLOAT_EQ(Instance_FindById(100001)->m_x, 0.0f);
}

TEST_F(RoomTransitionTest, FirstRoomAskingForAnotherDuringItsStartIsLeftOnce) {
  DataWriter::ObjectRecord o = Logger("a");
  o.events[kOther].push_back(Runs(kGameStart, [](CInstance*, CInstance*) { Command_RoomGoto(1); }));
  Load({o}, {Room("rm_one", {Placed(0, 100001)}), Room("rm_two", {Placed(0, 100002)})});
  Run_GameStart();
  EXPECT_EQ(g_RunRoomIndex, 1);
  // No frame has run, so an empty request shows that Run_GameStart itself carried out the change.
  EXPECT_EQ(NewRoom, kNewRoomNone);
  EXPECT_EQ(Instances(), (std::vector<std::string>{"a#100002"}));
}

TEST_F(RoomTransitionTest, InstanceCreatedDuringARoomChangeGetsCreateOnlyWhenPersistent) {
  DataWriter::ObjectRecord maker = Obj("maker");
  maker.events[kStep] = {Runs(0, [](CInstance*, CInstance*) {
    // The request must come first: it makes the two creations below happen while a room change is
    // pending.
    Command_RoomGoto(1);
    Instance_Create(0, 0, 1);
    Instance_Create(0, 0, 2);
  })};
  Load({maker, Logger("plain"), Logger("kept", true)}, {Room("rm", {Placed(0, 100001)}), Room("rm_b")});
  Run_GameStart();
  m_log.clear();
  DoAStep();
  // Ids go on from 100100, so the plain instance takes 100101 without an entry and the persistent
  // one is 100102. DoAStep leaves the request alone, which keeps the transition's events out of
  // the log.
  EXPECT_EQ(m_log, (std::vector<std::string>{"create kept#100102"}));
}

TEST_F(RoomTransitionTest, RoomCommandsReportMissingRooms) {
  Load({Obj("o")}, {Room("rm_one"), Room("rm_two")});
  Run_GameStart();
  Command_RoomNext();
  EXPECT_EQ(NewRoom, 1);
  Command_RoomRestart();
  // The commands only store a request. The running room is still 0 after the call for the next
  // room, so a restart asks for 0.
  EXPECT_EQ(NewRoom, 0);
  Command_RoomGoto(7);
  EXPECT_EQ(NewRoom, kNewRoomStopRun);
  EXPECT_NE(std::string(Error_LastText()).find("Unexisting room number: 7"), std::string::npos);
  // Clears the first error, so the text found below can only come from the second command.
  Error_Reset();
  NewRoom = kNewRoomNone;
  Command_RoomPrevious();
  EXPECT_EQ(NewRoom, kNewRoomStopRun);
  EXPECT_NE(std::string(Error_LastText()).find("Moving to previous room before the first room."), std::string::npos);
  Error_Reset();
  NewRoom = kNewRoomNone;
}

TEST_F(RoomTransitionTest, InstanceCommands) {
  Load({Logger("a"), Obj("b")}, {Room("rm")});
  Run_GameStart();
  // Command_Create takes the object first and then the position, whereas Instance_Create takes the
  // object last.
  CInstance* const i = Command_Create(0, 24, 8);
  ASSERT_NE(i, nullptr);

  // move_snap rounds halves to even; a snap of 0 keeps the coordinate.
  Command_MoveSnap(i, 16, 0);
  // 24 / 16 = 1.5 rounds to 2, giving 32. Below, 8 / 16 = 0.5 rounds to 0; rounding halves up
  // would give 16.
  EXPECT_FLOAT_EQ(i->m_x, 32.0f);
  EXPECT_FLOAT_EQ(i->m_y, 8.0f);
  i->MoveTo(8, 8);
  Command_MoveSnap(i, 16, 16);
  EXPECT_FLOAT_EQ(i->m_x, 0.0f);
  EXPECT_FLOAT_EQ(i->m_y, 0.0f);

  // instance_destroy twice: one Destroy event, one count.
  g_InstancesDestroyed = 0;
  m_log.clear();
  // Destroying only marks the instance, so i can still be read afterwards, and the second call
  // finds the mark and counts nothing.
  Command_Destroy(i);
  Command_Destroy(i);
  EXPECT_EQ(g_InstancesDestroyed, 1);
  EXPECT_TRUE(i->m_markedForDestruction);

  // Changing into its own object does nothing, not even the events.
  CInstance* const j = Command_Create(0, 0, 0);
  m_log.clear();
  Command_ChangeObject(j, 0, true);
  EXPECT_TRUE(m_log.empty());
  EXPECT_TRUE(PendingChangeTable.Count() == 0);
  Command_ChangeObject(j, 1, true);
  // The object index changes at once, without waiting for a step.
  EXPECT_EQ(j->m_objectIndex, 1);

  // A missing object creates nothing.
  EXPECT_EQ(Command_Create(55, 0, 0), nullptr);
  EXPECT_NE(std::string(Error_LastText()).find("Creating instance for non-existing object: 55"), std::string::npos);
}

}  // namespace
