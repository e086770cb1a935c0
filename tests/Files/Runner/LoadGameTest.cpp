// The chunk walk: the order and log of a whole container, zero-length and unknown chunks, the
// refused container, the readers of the walk's own chunks, and the binding of the compiled
// game's names.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Files/Code/Code.h"
#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Function.h"
#include "Files/Code/Variable.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Script/Script.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/WorldChunks.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

using DataWriter::CContainer;
using DataWriter::CDataWriter;

// The smallest game these tests build on: a header with one room in its order. Chunks a test does
// not set are still in the container, AUDO for one with length 0, so the walk meets the whole list
// of tags.
CContainer GameWithHeader() {
  CContainer c;
  c.Set("GEN8", [](CDataWriter& w) {
    DataWriter::GameHeader h;
    h.roomOrder = {0};
    DataWriter::WriteGEN8(w, h);
  });
  return c;
}

class LoadGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadGame_ClearError();
    GameHeader_Reset();
  }
  // The script table is deleted by a call of its own, beside FreeGameData. Run options, the last
  // error and the header values are shared by the whole process, so they go back to their defaults
  // for the next test.
  void TearDown() override {
    FreeGameData();
    Script_DeleteTable();
    LoadGame_SetRunOptions(LoadGameRunOptions());
    LoadGame_ClearError();
    GameHeader_Reset();
  }
  // Runs the walk straight on bytes in memory, without the file and link steps of RunnerLoadGame.
  bool Load(std::vector<uint8_t>& bytes) { return LoadGameChunks(bytes.data(), static_cast<uint32_t>(bytes.size())); }
  RunnerLogCapture m_log;
};

TEST_F(LoadGameTest, WholeContainerWalksEveryChunkInOrder) {
  std::vector<uint8_t> bytes = GameWithHeader().Build();
  ASSERT_TRUE(Load(bytes)) << LoadGame_LastError();
  std::string expected = "initialise everything!\n";
  for (const char* tag : DataWriter::kChunkOrder) {
    // The lengths come from the container itself, so the expected log follows whatever the writer
    // produced. The comparison below is exact: a skipped chunk, an extra line or another order
    // fails, and empty chunks must have their line too.
    const uint32_t length = ChunkOf(bytes, tag).Length();
    expected += "Process Chunk: " + std::string(tag) + "   " + std::to_string(length) + "\n";
  }
  EXPECT_EQ(m_log.Text(), expected);
  EXPECT_EQ(GameHeader_RoomCount(), 1);
  EXPECT_STREQ(LoadGame_LastError(), "");
}

TEST_F(LoadGameTest, UnknownChunkIsLoggedTheRestIsReadAndTheLoadFails) {
  CContainer c = GameWithHeader();
  // The unknown chunk goes in front of SCPT, so the script found afterwards shows that the walk
  // stepped over it by its length. Its payload is one word, hence the 4 in the log line.
  c.InsertBefore("SCPT", "ZZZZ", [](CDataWriter& w) { w.U32(7); });
  c.Set("SCPT", [](CDataWriter& w) { DataWriter::WriteSCPT(w, {{"after", 0}}); });
  std::vector<uint8_t> bytes = c.Build();
  EXPECT_FALSE(Load(bytes));
  // The log also prints the tag as a signed number. Four equal letters give the same value in
  // either byte order: 0x5A5A5A5A, or 1515870810.
  int32_t number;
  std::memcpy(&number, "ZZZZ", 4);
  EXPECT_TRUE(m_log.Contains("Process Chunk: ZZZZ   4\nunknown Chunk ZZZZ:" + std::to_string(number) + "\n"))
      << m_log.Text();
  EXPECT_EQ(Script_Count(), 1) << "chunks after the unknown one are still read";
  EXPECT_STREQ(Script_NameOf(0), "after");
}

TEST_F(LoadGameTest, ContainerWhoseSizeFieldDoesNotMatchIsRefused) {
  std::vector<uint8_t> bytes = GameWithHeader().Build();
  bytes.push_back(0);  // one byte more than the size field says
  EXPECT_FALSE(Load(bytes));
  // Both figures in the message are whole sizes, with the 8 bytes of container header counted in,
  // although the field itself leaves them out.
  EXPECT_STREQ(LoadGame_LastError(), ("LOADGAME: the game data's size field says " + std::to_string(bytes.size() - 1) +
                                      " bytes, but the data has " + std::to_string(bytes.size()) + " bytes")
                                         .c_str());
  EXPECT_FALSE(m_log.Contains("Process Chunk")) << "no chunk is read";
  // The pre-pass reads nothing either.
  m_log.Clear();
  // The pre-pass returns true even for a container it does not read, so its result does not tell a
  // caller that the header was taken. The empty log does.
  EXPECT_TRUE(GetHeaderInformation(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(m_log.Text(), "");
}

TEST_F(LoadGameTest, ChunkRunningPastTheEndIsRefusedByName) {
  std::vector<uint8_t> bytes = GameWithHeader().Build();
  // The last chunk (AUDO, empty) claims 16 bytes it does not have.
  const uint32_t length = 16;
  // An empty last chunk ends with its length field, so these are the final four bytes. The
  // container's total size still matches, which leaves the chunk's own bounds as the reason for
  // the refusal.
  std::memcpy(bytes.data() + bytes.size() - 4, &length, 4);
  char error[256];
  EXPECT_FALSE(LoadGame_CheckContainer(bytes.data(), bytes.size(), error, sizeof error));
  EXPECT_STREQ(error, "LOADGAME: [AUDO] the chunk's length 16 runs past the end of the game data");
  EXPECT_FALSE(Load(bytes));
}

TEST_F(LoadGameTest, ZeroLengthTrailingChunkIsLoggedButNotRead) {
  CContainer c = GameWithHeader();
  c.Set("GLOB", [](CDataWriter& w) { DataWriter::WriteGLOB(w, {4, 5}); });
  std::vector<uint8_t> bytes = c.Build();
  ASSERT_TRUE(Load(bytes));
  EXPECT_TRUE(m_log.Contains("Process Chunk: AUDO   0\n"));
  const KeptTable glob = LoadGame_GlobalInitialisers();
  ASSERT_EQ(glob.count, 2u);
  EXPECT_EQ(glob.Word(0), 4u);
  EXPECT_EQ(glob.Word(1), 5u);
}

TEST_F(LoadGameTest, ScriptTableRoundTripWithAnEmptySlot) {
  CContainer c = GameWithHeader();
  c.Set("SCPT", [](CDataWriter& w) { DataWriter::WriteSCPT(w, {{"scr_a", 0}, {"", 0}, {"scr_b", 2}}); });
  std::vector<uint8_t> bytes = c.Build();
  ASSERT_TRUE(Load(bytes)) << LoadGame_LastError();
  ASSERT_EQ(Script_Count(), 3);
  EXPECT_STREQ(Script_NameOf(0), "scr_a");
  // The nameless slot counts towards the three and keeps its index, so scr_b stays at 2. Closing
  // the gap would shift the script indices after it.
  EXPECT_FALSE(Script_IsValid(1));
  EXPECT_STREQ(Script_NameOf(1), "<undefined>");
  EXPECT_EQ(Script_At(2)->m_codeIndex, 2);
}

TEST_F(LoadGameTest, MalformedScriptChunkNamesTheChunk) {
  CContainer c = GameWithHeader();
  c.Set("SCPT", [](CDataWriter& w) {
    w.U32(1);
    w.U32(0x7FFFFFF0);  // a record far outside the data
  });
  std::vector<uint8_t> bytes = c.Build();
  EXPECT_FALSE(Load(bytes));
  EXPECT_STREQ(LoadGame_LastError(), "LOADGAME: [SCPT] a script record or its name lies outside the game data");
}

TEST_F(LoadGameTest, CountLargerThanTheChunkNamesTheChunk) {
  CContainer c = GameWithHeader();
  // At 4 bytes an offset, this count needs 2^32 bytes, which is 0 when cut to 32 bits. The check
  // has to hold without that wrap, and the message gives the count in decimal.
  c.Set("GLOB", [](CDataWriter& w) { w.U32(0x40000000); });
  std::vector<uint8_t> bytes = c.Build();
  EXPECT_FALSE(Load(bytes));
  EXPECT_STREQ(LoadGame_LastError(), "LOADGAME: [GLOB] 1073741824 record offsets do not fit in a chunk of 4 bytes");
}

TEST_F(LoadGameTest, OlderHeaderTagsSetGeneration700AndThePrePass800) {
  std::vector<uint8_t> bytes = GameWithHeader().Build();
  // Static, so that the callback below can count without capturing anything.
  static int s_builtinsRegistered = 0;
  LoadGameRunOptions options;
  options.initBuiltins = [] { ++s_builtinsRegistered; };
  LoadGame_SetRunOptions(options);
  ASSERT_TRUE(GetHeaderInformation(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(m_log.Text(), "Get Header Information\nInitOZLFunctions\n");
  EXPECT_EQ(s_builtinsRegistered, 1);
  EXPECT_EQ(LoadGame_HeaderGeneration(), 800);
  // Offset 8 is the tag of the first chunk, just after the container header. The payload stays as
  // it was, so the tag alone moves the generation from 800 to 700.
  std::memcpy(bytes.data() + 8, "GEN7", 4);
  ASSERT_TRUE(Load(bytes));
  EXPECT_EQ(LoadGame_HeaderGeneration(), 700);
}

TEST_F(LoadGameTest, GameFileIsReadAndABrokenOneRefused) {
  TempFolder folder;
  const std::vector<uint8_t> bytes = GameWithHeader().Build();
  std::string text(bytes.begin(), bytes.end());
  folder.Write("game.win", text);
  const std::string path = folder.At("game.win");
  File_SetGameFilePath(path.c_str());
  LoadGameRunOptions options;
  options.headless = true;
  LoadGame_SetRunOptions(options);
  ASSERT_TRUE(RunnerLoadGame()) << LoadGame_LastError();
  const std::string dir = folder.Path();
  const std::string rule = std::string(73, '#') + "\n";
  // The whole log is compared, so the order of steps is fixed too: working folder, then the look
  // for options.ini, which this folder does not have, then the file, and last the container check.
  EXPECT_EQ(m_log.Text(), "RunnerLoadGame: " + path + "\n" + rule + "####!!!!$$$$$$ pwd - " + dir + "/\n" + rule +
                              "RunnerLoadGame() - " + path + "\nChecking if INIFile " + dir +
                              "/options.ini Exists\n!!!!No INI File " + dir + "/options.ini\nReading File " + path +
                              "\nLoaded File " + path + "(" + std::to_string(bytes.size()) + ")\nIFF wad found\n");
  EXPECT_STREQ(LoadGame_GameFilePath(), path.c_str());
  // Loading takes two steps: RunnerLoadGame reads and checks the file, then LoadGameData walks the
  // chunks it holds.
  EXPECT_TRUE(LoadGameData());

  // One byte more than the size field says: refused before any chunk is read.
  folder.Write("game.win", text + "x");
  EXPECT_FALSE(RunnerLoadGame());
  EXPECT_STREQ(LoadGame_LastError(), ("LOADGAME: the game data's size field says " + std::to_string(bytes.size()) +
                                      " bytes, but the data has " + std::to_string(bytes.size() + 1) + " bytes")
                                         .c_str());
  // The fixture does not clear the game file path or the load and save state, so a test that sets
  // a path puts both back itself.
  File_SetGameFilePath(nullptr);
  LoadSave_ResetForTest();
}

// RunnerLoadGame finds the side file by the game's own name with another extension and reads it in
// the same call, so LoadGameData is not needed here. Unlike in the game's own walk, a tag it does
// not know is logged without failing the load.
TEST_F(LoadGameTest, DebugSideFileBesideTheGameIsKept) {
  TempFolder folder;
  const std::vector<uint8_t> game = GameWithHeader().Build();
  folder.Write("game.win", std::string(game.begin(), game.end()));
  DataWriter::CDataWriter w;
  w.Chunk("DBGI", [](CDataWriter& c) { c.OffsetList(3); });
  w.Chunk("XXXX", [](CDataWriter& c) { c.U32(1); });  // other tags are ignored
  w.Chunk("INST", [](CDataWriter& c) {
    c.U32(2);
    c.String("inst_a");
    c.String("inst_b");
  });
  const std::vector<uint8_t> debug = w.Finish();
  folder.Write("game.qxdebug", std::string(debug.begin(), debug.end()));
  const std::string path = folder.At("game.win");
  File_SetGameFilePath(path.c_str());
  LoadGameRunOptions options;
  options.headless = true;
  LoadGame_SetRunOptions(options);
  ASSERT_TRUE(RunnerLoadGame()) << LoadGame_LastError();
  EXPECT_EQ(LoadGame_DebugInfo().count, 3u);
  // A table the side file does not hold reads as empty, not as an error.
  EXPECT_EQ(LoadGame_DebugSource().count, 0u);
  ASSERT_EQ(LoadGame_DebugInstanceNames().count, 2u);
  EXPECT_TRUE(m_log.Contains("Process Chunk: XXXX   4\n"));
  FreeGameData();
  EXPECT_EQ(LoadGame_DebugInstanceNames().count, 0u);
  File_SetGameFilePath(nullptr);
  LoadSave_ResetForTest();
}

TEST_F(LoadGameTest, ReversedTagIsAContainerToo) {
  std::vector<uint8_t> bytes = GameWithHeader().Build();
  std::memcpy(bytes.data(), "MROF", 4);
  EXPECT_TRUE(Load(bytes)) << "only the length is checked, not the tag";
}

// A compiled game whose built-in reference names no function.
CompiledGameReference g_knownCall = {"test_known_builtin", -1};
CompiledGameReference g_unknownCall = {"no_such_function", -1};
// The null entry ends the list: FillTestLink passes no count with it.
CompiledGameReference* g_builtinRefs[] = {&g_knownCall, &g_unknownCall, nullptr};
// FillTestLink has no parameter for the data, so it takes the bytes from here. They must be filled
// before RunnerLoadGame and left alone while the game is loaded, since the link holds a bare
// pointer into them.
std::vector<uint8_t> g_linkedData;

void NoOpBuiltin(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {}

CompiledGameLink* FillTestLink(CompiledGameLink* link) {
  link->gameData = g_linkedData.data();
  link->gameDataSize = static_cast<int32_t>(g_linkedData.size());
  link->builtinRefs = g_builtinRefs;
  return link;
}

TEST_F(LoadGameTest, UnresolvedBuiltinNameFailsTheLoadWithItsName) {
  // The name must be registered before LoadGameData binds the references. RunnerLoadGame succeeds
  // with both ids still at -1. Binding then gives the known call an id of 0 or more, and the
  // unknown one fails the load.
  Code_Function_Add("test_known_builtin", NoOpBuiltin, 0);
  g_linkedData = GameWithHeader().Build();
  LoadGameRunOptions options;
  options.fillLink = FillTestLink;
  options.headless = true;
  LoadGame_SetRunOptions(options);
  ASSERT_TRUE(RunnerLoadGame()) << LoadGame_LastError();
  EXPECT_TRUE(m_log.Contains("IFF wad found\n"));
  EXPECT_FALSE(LoadGameData());
  EXPECT_GE(g_knownCall.id, 0);
  EXPECT_STREQ(LoadGame_LastError(), "LOADGAME: the compiled game calls \"no_such_function\", which is not a function");
  Code_Function_Finish();
}

// Code ids in the data are untrusted: with a compiled table linked, an id outside it or naming
// an entry of the other signature (a script's body as an event or creation code, or the reverse)
// is refused at load, naming the record, rather than called through the wrong signature.
TEST_F(LoadGameTest, CodeIdsOutsideTheCompiledTableOrOfTheWrongKindAreRefusedNamingTheRecord) {
  // The position in this table is the code id: 0 is a script, 1 an object event, 2 a room's
  // creation code. The kind is read from the name, and the functions can stay null because loading
  // does not call them.
  const CompiledFunctionEntry table[] = {
      {"ozl_Script_First", nullptr}, {"ozl_Object_o_thing_Create_0", nullptr}, {"ozl_Room_rm_only_Create", nullptr}};
  struct Case {
    const char* what;
    std::function<void(CContainer&)> edit;
    const char* expected;  // "" for a load that succeeds
  };
  // Returns an edit that gives the container one object and one room with the two code ids. The
  // inner functions capture by value because they run after this call has returned. An id of -1
  // means no code.
  const auto room = [](int32_t roomCode, int32_t instanceCode) {
    return [=](CContainer& c) {
      c.Set("OBJT", [](CDataWriter& w) {
        DataWriter::ObjectRecord object;
        object.name = "o_thing";
        DataWriter::WriteOBJT(w, {object}, 15);
      });
      c.Set("ROOM", [=](CDataWriter& w) {
        DataWriter::RoomRecord record;
        record.name = "rm_only";
        record.creationCode = roomCode;
        record.instances = {{0, 0, 0, 100001, instanceCode}};
        DataWriter::WriteROOM(w, {record}, 15);
      });
    };
  };
  const auto object = [](int32_t code) {
    return [=](CContainer& c) {
      c.Set("OBJT", [=](CDataWriter& w) {
        DataWriter::ObjectRecord record;
        record.name = "o_thing";
        // One event of type 0 and subtype 0, which the messages write as 0:0. Code 1 belongs here,
        // while code 0 is the script.
        record.events[0] = {DataWriter::ObjectEventRecord{0, {code}}};
        DataWriter::WriteOBJT(w, {record}, 15);
      });
    };
  };
  // Each refused case has one wrong id and leaves the others valid, so the message must name that
  // record. The text may be part of the full message, as in the room case, since it is searched
  // for and not compared whole.
  const Case cases[] = {
      {"every id where it belongs", room(2, -1), ""},
      {"an event's code", object(1), ""},
      {"a script naming an event",
       [](CContainer& c) { c.Set("SCPT", [](CDataWriter& w) {
                             DataWriter::WriteSCPT(w, {{"First", 1}});
                           }); },
       "script First: code id 1 names ozl_Object_o_thing_Create_0, which is not a script"},
      {"an event naming a script", object(0),
       "object 0 (o_thing), event 0:0: code id 0 names ozl_Script_First, a script, where an event or creation code "
       "belongs"},
      {"a room code naming a script", room(0, -1), "room rm_only: code id 0 names ozl_Script_First"},
      {"an instance code outside the table", room(2, 3),
       "room rm_only, instance 100001: code id 3 lies outside the compiled table (0 to 2)"},
      {"a timeline moment naming a script",
       [](CContainer& c) {
         c.Set("TMLN", [](CDataWriter& w) { DataWriter::WriteTMLN(w, {{true, "tl_one", {{0, {0}}}}}); });
       },
       "timeline tl_one, moment 0: code id 0 names ozl_Script_First"},
  };
  for (const Case& c : cases) {
    // Set before the load, because the ids are checked against this table while the chunks are
    // read.
    Code_SetCompiledFunctions(table, 3);
    CContainer container = GameWithHeader();
    c.edit(container);
    std::vector<uint8_t> bytes = container.Build();
    const bool loaded = Load(bytes);
    EXPECT_EQ(loaded, *c.expected == '\0') << c.what << ": " << LoadGame_LastError();
    EXPECT_NE(std::string(LoadGame_LastError()).find(c.expected), std::string::npos)
        << c.what << ": " << LoadGame_LastError();
    // TearDown runs once for the whole test, so each case clears up after itself. Otherwise a
    // script or an error from one case would still be there in the next.
    FreeGameData();
    Script_DeleteTable();
    LoadGame_ClearError();
    Code_SetCompiledFunctions(nullptr, 0);
  }
}

}  // namespace
