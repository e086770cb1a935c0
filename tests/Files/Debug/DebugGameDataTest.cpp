// The remote debugger's game-structure message (command 2) of a game read from a container of
// the data writer: objects with events, rooms with creation codes and instances named by the
// debug side file, timelines and scripts, and units with bytecode of the assembler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Debug/Debugger.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Script/Script.h"
#include "Files/Timeline/Timeline.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Platform/MemoryManager.h"
#include "Support/DebuggerClient.h"
#include "Support/GameDataTestSupport.h"
#include "Support/LogCapture.h"
#include "tools/DataWriter/CodeChunks.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

using debugger_client::Client;
using debugger_client::Packet;
using debugger_client::Reader;

// The body is empty because only its address matters: it gives the table entries a function
// pointer that is not null.
void Nothing(CInstance*, CInstance*) {}
// Code indices 0-15 are units, so that the data's code indices make code units.
const std::vector<CompiledFunctionEntry> kCompiled(16,
                                                   CompiledFunctionEntry{"unit", reinterpret_cast<void*>(&Nothing)});

// Builds the container in memory. The code indices 1 to 12 are each used once across events,
// rooms, timelines and the script, so an index read back from the message belongs to one record.
// Index 15 stays free for the unit a test adds itself.
std::vector<uint8_t> Game() {
  using namespace DataWriter;
  CDataWriter w;
  GameHeader header;
  header.bytecodeVersion = 15;
  w.Chunk("GEN8", [&](CDataWriter& c) { WriteGEN8(c, header); });
  ObjectRecord player;
  player.name = "obj_player";
  player.solid = true;
  player.sprite = 3;
  player.depth = -5;
  player.mask = 2;
  // The parent is the second record, obj_plain, so the reference points forward in the list.
  player.parent = 1;
  player.events[0] = {ObjectEventRecord{0, {1}}};
  // The subtypes stand in descending order here, 2 before 0. The message is expected to carry them
  // as 0 then 2, with the codes following as 3 then 2.
  player.events[3] = {ObjectEventRecord{2, {2}}, ObjectEventRecord{0, {3}}};
  player.events[11] = {ObjectEventRecord{0, {4}}};  // the twelfth type is not sent
  // Apart from the name this record keeps its defaults, which the message shows as parent -100 and
  // no events.
  ObjectRecord plain;
  plain.name = "obj_plain";
  w.Chunk("OBJT", [&](CDataWriter& c) { WriteOBJT(c, {player, plain}, 15); });
  RoomRecord first;
  first.name = "rm_first";
  first.creationCode = 5;
  // The last number of a record is its creation code. With -1 in the middle one, the third
  // instance becomes the second entry of the message and takes the second name of the side file.
  first.instances = {RoomInstanceRecord{0, 0, 0, 100001, 6}, RoomInstanceRecord{0, 0, 1, 100002, -1},
                     RoomInstanceRecord{0, 0, 1, 100003, 7}};
  RoomRecord gone;
  // The absent room keeps its place in the list, so rm_second has index 2 and the message counts
  // three rooms.
  gone.present = false;
  RoomRecord second;
  second.name = "rm_second";
  second.instances = {RoomInstanceRecord{0, 0, 0, 100004, 8}, RoomInstanceRecord{0, 0, 0, 100005, 9}};
  w.Chunk("ROOM", [&](CDataWriter& c) { WriteROOM(c, {first, gone, second}, 15); });
  TimelineRecord waves;
  waves.name = "tl_waves";
  waves.moments = {TimelineMomentRecord{10, {10}}, TimelineMomentRecord{30, {11}}};
  TimelineRecord none;
  // An absent timeline is counted too, but its slot is named differently from an empty room slot:
  // "<undefined>" and not "<null>".
  none.present = false;
  w.Chunk("TMLN", [&](CDataWriter& c) { WriteTMLN(c, {waves, none}); });
  w.Chunk("SCPT", [&](CDataWriter& c) { WriteSCPT(c, {{"scr_move", 12}}); });
  return w.Finish();
}

// The message read back section by section.
class Structure {
 public:
  explicit Structure(const std::vector<uint8_t>& bytes) : r{bytes} {}
  // The test bodies read through this same reader, so Tag, Handle and the direct reads move one
  // shared position. Reads must follow the order of the message, and one field too many or too few
  // shifts all that come after it.
  Reader r;
  uint64_t Handle() { return r.U64(); }
  // Expects the tag, as the bytes arrive.
  void Tag(const char* wire) {
    // The position is kept before the read moves it on, because the comparison needs the four raw
    // bytes and not the number they form.
    const size_t at = r.at;
    r.U32();
    // The length is given explicitly, since the tag has no terminating zero in the message.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.bytes.data() + at), 4), wire);
  }
};

class DebugGameDataTest : public ::testing::Test {
 protected:
  // The tables are global to the process. Emptying them before each test is what lets the test
  // without a loaded game expect counts of zero.
  void SetUp() override {
    Code_SetCompiledFunctions(kCompiled.data(), static_cast<int>(kCompiled.size()));
    GameHeader_Reset();
    Code_ClearTable();
    Object_Init();
    Room_ResetTables();
    TimeLine_Init();
    Script_ResetTable();
    LoadGame_ClearError();
  }
  void TearDown() override {
    // The tables set by Load() point into m_debug, which is destroyed with the fixture, so the
    // pointers are withdrawn first.
    VM_SetDebugTables(nullptr, 0, VMDebugTable(), VMDebugTable());
    Script_DeleteTable();
    TimeLine_FreeAll();
    Room_FreeAll();
    Object_FreeAll();
    Code_ClearTable();
    Code_SetCompiledFunctions(nullptr, 0);
    GameHeader_Reset();
    Debug_Reset();
  }
  void Load() {
    // The bytes go into a member because the script reader is handed pointers into them, and they
    // have to outlast this method.
    m_data = Game();
    ASSERT_TRUE(GEN8_Load(ChunkOf(m_data, "GEN8")));
    ASSERT_TRUE(Object_Load(ChunkOf(m_data, "OBJT")));
    ASSERT_TRUE(Room_Load(ChunkOf(m_data, "ROOM")));
    ASSERT_TRUE(TimeLine_Load(ChunkOf(m_data, "TMLN")));
    const CGameChunk scripts = ChunkOf(m_data, "SCPT");
    // The reader gets both the chunk's payload and the whole data: the offsets of the script
    // records count from the start of the data, not of the chunk.
    ASSERT_TRUE(Script_ReadChunk(scripts.Payload(), scripts.Length(), m_data.data(), m_data.size()));
    // The side file names two instances: the third entry written is past its list.
    m_debug = DataWriter::WriteDebugFile({}, {"inst_a", "inst_b"});
    const CGameChunk names = ChunkOf(m_debug, "INST");
    VM_SetDebugTables(m_debug.data(), static_cast<uint32_t>(m_debug.size()), VMDebugTable(), VMDebugTable());
    VMDebugTable table;
    // The payload begins with a 32-bit count, so the list itself starts four bytes in.
    table.list = names.Payload() + 4;
    std::memcpy(&table.count, names.Payload(), 4);
    // The bounds are offsets within the side file, whereas the list above is a pointer.
    table.chunkAt = names.PayloadOffset();
    table.chunkEnd = names.PayloadOffset() + names.Length();
    VM_SetDebugInstanceNames(table);
  }
  // Runs one full exchange over a real connection and returns the reply's bytes. TickDebugger is
  // passed to both waiting calls so that the server is served while the client waits.
  std::vector<uint8_t> Ask() {
    EXPECT_EQ(Debug_CreateServer(0, 1), 0);
    Client client;
    // The port is asked of the server after its creation and is not assumed here.
    EXPECT_TRUE(client.Connect(Debug_ServerPort(), TickDebugger));
    client.Send(Packet(2));
    return client.ReadReply(TickDebugger);
  }
  std::vector<uint8_t> m_data, m_debug;
  ConsoleRecorder m_console;
};

TEST_F(DebugGameDataTest, TheMessageDescribesTheLoadedGame) {
  Load();
  // A unit of 5 bytes of bytecode: the blob pads it to 8.
  CCode blob(15, 0);
  // The unit takes index 15 and joins the code list on construction, which is how the message
  // finds it although no chunk mentions it.
  blob.m_name = "ozl_Script_blob";
  blob.m_bytecode = new VMBuffer(nullptr, 8, 0, 0, 0);
  blob.m_bytecode->size = 5;  // units are whole words; the blob's padding is still the writer's
  // Eight bytes are allocated for a size of 5, because (5 + 3) & ~3 = 8 is the length the unit
  // takes up in the message.
  blob.m_bytecode->words = static_cast<uint32_t*>(MemoryManager::Allocate(8, __FILE__, __LINE__, true));
  std::memcpy(blob.m_bytecode->words, "\x01\x02\x03\x04\x05", 5);

  // Lines logged while loading are dropped, so the search at the end sees those of the request.
  m_console.Clear();
  const std::vector<uint8_t> reply = Ask();
  // 24 bytes are three header words and the first section's tag, length and one value, six words
  // of four bytes.
  ASSERT_GE(reply.size(), 24u);
  Structure s(reply);
  Reader& r = s.r;
  EXPECT_EQ(r.U32(), 0xBE11C0DEu);
  EXPECT_EQ(r.U32(), reply.size()) << "the total equals the bytes sent";
  EXPECT_EQ(r.U32(), 2u);
  s.Tag("_REV");
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.U32(), 0u) << "the operating system";

  s.Tag("EDOC");
  const uint32_t units = r.U32();
  EXPECT_EQ(units, static_cast<uint32_t>(Code_ListCount()));
  bool sawBlob = false;
  for (uint32_t i = 0; i < units; ++i) {
    const uint32_t index = r.U32();
    r.Text();
    const uint32_t size = r.U32();
    if (index == 15) {
      sawBlob = true;
      ASSERT_EQ(size, 5u);
      // The bytes are looked at in the reply itself, so the reader stays at the start of the
      // bytecode and the skip below holds for both branches.
      EXPECT_EQ(std::vector<uint8_t>(reply.begin() + r.at, reply.begin() + r.at + 8),
                (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    } else {
      EXPECT_EQ(size, 0u) << "a unit without bytecode";
    }
    // Steps over the bytecode with its padding: a size of 5 moves on by 8, a size of 0 by nothing.
    r.at += (size + 3) & ~3u;
  }
  EXPECT_TRUE(sawBlob);

  s.Tag("_JBO");
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), kObjectCollisionsEnabled | kObjectVisible | kObjectSolid) << "as the record has them";
  // Sprite, mask and depth follow one another as 3, 2 and -5; the differing values would show a
  // swapped pair.
  EXPECT_EQ(r.S32(), 3);
  EXPECT_EQ(r.S32(), 2);
  EXPECT_EQ(r.S32(), -5);
  EXPECT_EQ(r.S32(), 1) << "the parent";
  EXPECT_EQ(r.Text(), "obj_player");
  const std::vector<std::vector<uint32_t>> events = {{0}, {}, {}, {0, 2}, {}, {}, {}, {}, {}, {}, {}};
  // Four rows are enough, as a row is read only for a type that has events, and type 3 is the last
  // of those.
  const std::vector<std::vector<int32_t>> codes = {{1}, {}, {}, {3, 2}};
  for (size_t type = 0; type < events.size(); ++type) {
    ASSERT_EQ(r.U32(), events[type].size()) << "type " << type;
    for (size_t e = 0; e < events[type].size(); ++e) {
      EXPECT_EQ(r.U32(), events[type][e]) << "subtypes ascending";
      EXPECT_EQ(r.S32(), codes[type][e]);
      EXPECT_EQ(s.Handle(), 0u);
      // The text is read just to move past it.
      r.Text();
    }
  }
  EXPECT_EQ(r.U32(), 1u);
  r.at += 16;  // flags, sprite, mask, depth
  EXPECT_EQ(r.S32(), -100) << "no parent";
  EXPECT_EQ(r.Text(), "obj_plain");
  for (int type = 0; type < 11; ++type) EXPECT_EQ(r.U32(), 0u) << "no events";

  s.Tag("TRCS");
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.S32(), 12);
  EXPECT_EQ(s.Handle(), 0u);
  EXPECT_EQ(r.Text(), "scr_move");

  s.Tag("CNUF");
  // The name tables: the built-ins' names (texts of every length from one character up) as the
  // tables hold them; the others walked, not restated.
  const uint32_t functions = r.U32();
  // A wrong count ends the test here, since the loop below would otherwise ask the function table
  // for entries by a number it does not have.
  ASSERT_EQ(functions, static_cast<uint32_t>(Code_Function_Count()));
  for (uint32_t i = 0; i < functions; ++i) {
    const char* name = nullptr;
    Code_Function_GetInfo(static_cast<int>(i), &name, nullptr, nullptr);
    // The first mismatch stops the test, because the reads after it would no longer line up with
    // the texts.
    ASSERT_EQ(r.Text(), name) << "function " << i;
  }
  const uint32_t variables = r.U32();
  for (uint32_t i = 0; i < variables; ++i) {
    ASSERT_EQ(r.Text(), Variable_BuiltIn_At(static_cast<int>(i))->name) << "variable " << i;
  }
  for (int list = 0; list < 2; ++list) {
    // Both lists have the same form: a count, then pairs of a number and a text.
    const uint32_t n = r.U32();
    for (uint32_t i = 0; i < n; ++i) {
      r.U32();
      r.Text();
    }
  }
  // A group is a name followed by a counted list of such pairs.
  const uint32_t groups = r.U32();
  for (uint32_t g = 0; g < groups; ++g) {
    r.Text();
    const uint32_t n = r.U32();
    for (uint32_t i = 0; i < n; ++i) {
      r.U32();
      r.Text();
    }
  }
  s.Handle();
  const uint32_t strings = r.U32();
  for (uint32_t i = 0; i < strings; ++i) r.Text();

  s.Tag("DOCC");
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.Text(), "rm_first");
  const CCode* const roomCode = Room_Data(0)->m_creationCode;
  ASSERT_NE(roomCode, nullptr);
  EXPECT_EQ(r.S32(), 5);
  EXPECT_EQ(s.Handle(), 0u);
  EXPECT_EQ(r.U32(), 2u) << "an instance without creation code is left out";
  // An instance entry is its code index, the handle, the name and the object index, here 6, 0,
  // inst_a and 0.
  EXPECT_EQ(r.S32(), 6);
  EXPECT_EQ(s.Handle(), 0u);
  EXPECT_EQ(r.Text(), "inst_a");
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.S32(), 7);
  EXPECT_EQ(s.Handle(), 0u);
  EXPECT_EQ(r.Text(), "inst_b");
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.Text(), "<null>") << "an empty room slot";
  // An empty slot has no handle either: the -1 is followed directly by the instance count.
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.Text(), "rm_second");
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << "no creation code, and no handle";
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.S32(), 8);
  EXPECT_EQ(s.Handle(), 0u);
  EXPECT_EQ(r.Text(), "<null>") << "past the side file's list";
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.S32(), 9);
  EXPECT_EQ(s.Handle(), 0u);
  EXPECT_EQ(r.Text(), "<null>");
  EXPECT_EQ(r.U32(), 0u);

  s.Tag("NLMT");
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.Text(), "tl_waves");
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 10u);
  EXPECT_EQ(r.S32(), 10);
  EXPECT_EQ(s.Handle(), 0u);
  // The first moment has 10 both as its step and as its code; this one, with 30 and 11, tells the
  // two fields apart.
  EXPECT_EQ(r.U32(), 30u);
  EXPECT_EQ(r.S32(), 11);
  EXPECT_EQ(s.Handle(), 0u);
  EXPECT_EQ(r.Text(), "<undefined>");
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.Left(), 0u) << "the timelines end the message";

  const std::string said = "Debug_SendGameStructure: packet size " + std::to_string(reply.size()) + "\n";
  EXPECT_NE(std::find(m_console.RunnerLines().begin(), m_console.RunnerLines().end(), said),
            m_console.RunnerLines().end());
}

// A message longer than the reply buffer arrives whole (the buffer grows under it), and a reply
// buffer that cannot grow but has room gets the same bytes.
TEST_F(DebugGameDataTest, AMessageLongerThanTheReplyBufferArrivesWhole) {
  Load();
  constexpr uint32_t kBytes = 300001;  // past the reply buffer's 128 KB, and not whole words
  CCode big(15, 0);
  big.m_name = "ozl_Script_big";
  big.m_bytecode = new VMBuffer(nullptr, 8, 0, 0, 0);
  big.m_bytecode->size = kBytes;
  // Rounded up to whole words, 300001 becomes 300004, which leaves three bytes of padding behind
  // the code.
  big.m_bytecode->words = static_cast<uint32_t*>(MemoryManager::Allocate((kBytes + 3) & ~3u, __FILE__, __LINE__, true));
  auto* const bytes = reinterpret_cast<uint8_t*>(big.m_bytecode->words);
  // The pattern starts 1, 8, 15 and runs through all 256 byte values before it repeats, so a piece
  // lost or moved by a few bytes would show.
  for (uint32_t i = 0; i < kBytes; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);

  const std::vector<uint8_t> reply = Ask();
  ASSERT_GT(reply.size(), size_t{kBytes});
  Structure s(reply);
  Reader& r = s.r;
  r.U32();
  EXPECT_EQ(r.U32(), reply.size()) << "the total equals the bytes sent";
  // Skips the header and the first section, 24 bytes together.
  r.at = 24;
  s.Tag("EDOC");
  const uint32_t units = r.U32();
  bool sawBig = false;
  for (uint32_t i = 0; i < units; ++i) {
    const uint32_t index = r.U32();
    r.Text();
    const uint32_t size = r.U32();
    if (index == 15) {
      sawBig = true;
      ASSERT_EQ(size, kBytes);
      // Makes sure the code and its padding lie within the reply before iterators are formed over
      // them.
      ASSERT_LE(r.at + size + 3, reply.size());
      EXPECT_TRUE(std::equal(bytes, bytes + kBytes, reply.begin() + r.at));
      EXPECT_EQ(std::vector<uint8_t>(reply.begin() + r.at + size, reply.begin() + r.at + size + 3),
                (std::vector<uint8_t>{0, 0, 0}));
    }
    r.at += (size + 3) & ~3u;
  }
  EXPECT_TRUE(sawBig);
  // Finding the next tag here shows that the sizes and the padding add up.
  s.Tag("_JBO");

  // The buffer is exactly as long as the message, so it has no byte to spare. With a null first
  // argument the message is read from the buffer afterwards and compared with what came over the
  // connection.
  IBuffer fixed(static_cast<int>(reply.size()), BUFFER_FIXED, 1);
  Debug_SendGameStructure(nullptr, &fixed);
  EXPECT_EQ(std::vector<uint8_t>(fixed.GetData(), fixed.GetData() + fixed.GetPosition()), reply);
}

// Load() is not called, so the message is made from the tables as SetUp() left them. The sections
// still appear, each with a count of zero.
TEST_F(DebugGameDataTest, AGameWithNothingLoadedSendsEmptySections) {
  const std::vector<uint8_t> reply = Ask();
  Structure s(reply);
  Reader& r = s.r;
  r.at = 24;
  s.Tag("EDOC");
  EXPECT_EQ(r.U32(), 0u);
  s.Tag("_JBO");
  EXPECT_EQ(r.U32(), 0u);
  s.Tag("TRCS");
  EXPECT_EQ(r.U32(), 0u) << "no scripts";
}

}  // namespace
