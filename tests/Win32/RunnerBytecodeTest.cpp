// The plain runner on games that ship bytecode: a room's creation code that calls a script,
// joins strings, counts a with-block over the room's instances and writes an INI through the
// built-ins, then ends the game; the same on the script object model (an object with a script
// getter, a caught TypeError, unary plus of a hexadecimal text), and calling methods of its
// standard objects; an interpreter error that ends the run with status 255 and names its source
// line from the debug side file beside the game; a called name the game cannot resolve, which
// ends the load with status 1; every error of a headless run on standard error; and a stop signal
// that ends a creation code looping without end.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <string>
#include <vector>

#include "Support/RunnerProcess.h"
#include "tools/DataWriter/CodeChunks.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/WorldChunks.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

using DataWriter::CDataWriter;

const std::vector<std::string> kStrings = {"ab", "cd",     "t.ini",   "s",    "sum", "join",  "count",
                                           "g",  "getter", "message", "0x10", "hex", "isType"};

// What a game may set beyond the usual: the header's info flags, the string table and the
// number of instance variable slots.
struct GameExtras {
  uint32_t infoFlags = DataWriter::GameHeader{}.infoFlags;
  std::vector<std::string> strings = kStrings;
  uint32_t instanceVariables = 0;
  std::array<std::vector<DataWriter::ObjectEventRecord>, 12> objectEvents;  // the object's events by type
  bool strayChunk = false;                                                  // a chunk of a tag no reader knows
};

// A game of one room with two instances of one object; the room's creation code is unit 0.
std::vector<uint8_t> BytecodeGame(const std::vector<DataWriter::CodeUnit>& units,
                                  const std::vector<DataWriter::VariableRecord>& variables,
                                  const std::vector<std::string>& functions,
                                  const std::vector<DataWriter::ScriptRecord>& scripts, const GameExtras& extras = {}) {
  auto layout = std::make_shared<DataWriter::CodeLayout>();
  DataWriter::CContainer c;
  c.Set("GEN8", [extras](CDataWriter& w) {
    DataWriter::GameHeader h;
    h.roomOrder = {0};
    h.infoFlags = extras.infoFlags;
    DataWriter::WriteGEN8(w, h);
  });
  c.Set("OPTN", [](CDataWriter& w) { DataWriter::WriteOPTN(w, DataWriter::GameOptions{}); });
  c.Set("SCPT", [scripts](CDataWriter& w) { DataWriter::WriteSCPT(w, scripts); });
  c.Set("OBJT", [extras](CDataWriter& w) {
    DataWriter::ObjectRecord object;
    object.name = "obj";
    object.events = extras.objectEvents;
    DataWriter::WriteOBJT(w, {object}, 9);
  });
  c.Set("ROOM", [](CDataWriter& w) {
    DataWriter::RoomRecord room;
    room.name = "room0";
    room.creationCode = 0;
    room.instances = {{10, 10, 0, 100001, -1}, {20, 20, 0, 100002, -1}};
    DataWriter::WriteROOM(w, {room}, 9);
  });
  std::vector<std::string> names = functions;
  for (const auto& variable : variables) names.push_back(variable.name);
  c.Set("CODE", [units, layout, names](CDataWriter& w) { DataWriter::WriteCODE(w, units, true, layout.get(), names); });
  c.Set("VARI", [variables, layout, extras](CDataWriter& w) {
    DataWriter::WriteVARI(w, *layout, variables, DataWriter::VariableCounts{0, extras.instanceVariables, 4});
  });
  c.Set("FUNC", [functions, layout](CDataWriter& w) { DataWriter::WriteFUNC(w, *layout, functions); });
  c.Set("STRG", [extras](CDataWriter& w) { DataWriter::WriteSTRG(w, extras.strings); });
  if (extras.strayChunk) c.Set("ZZZZ", [](CDataWriter& w) { w.U32(7); });
  return c.Build();
}

const char* const kCreation =
    "push.i 0\npop.v.i local.total\npush.i 1\npop.v.i local.i\n"
    "top: pushloc.v local.i\npush.i 100\nset.i.v le\nbf summed\n"
    "pushloc.v local.i\npushloc.v local.total\ncall.i add2 2\npop.v.v local.total\n"
    "pushloc.v local.i\npush.i 1\nadd.i.v\npop.v.v local.i\nb top\n"
    "summed: push.s 0\npush.s 1\nadd.s.s\npop.v.s local.joined\n"
    "push.i 0\npop.v.i local.n\n"
    "push.i 0\npushenv over\n"
    "body: pushloc.v local.n\npush.i 1\nadd.i.v\npop.v.v local.n\n"
    "over: popenv body\n"
    "push.s 2\nconv.s.v\ncall.i ini_open 1\npopz.v\n"
    "pushloc.v local.total\npush.s 4\nconv.s.v\npush.s 3\nconv.s.v\ncall.i ini_write_real 3\npopz.v\n"
    "pushloc.v local.joined\npush.s 5\nconv.s.v\npush.s 3\nconv.s.v\ncall.i ini_write_string 3\npopz.v\n"
    "pushloc.v local.n\npush.s 6\nconv.s.v\npush.s 3\nconv.s.v\ncall.i ini_write_real 3\npopz.v\n"
    "call.i ini_close 0\npopz.v\ncall.i game_end 0\npopz.v\n";

TEST(RunnerBytecodeTest, ARoomsCreationCodeRunsAsBytecode) {
  TempFolder folder;
  const std::vector<uint8_t> game = BytecodeGame(
      {{"ozl_Room_room0_Create", DataWriter::Assemble(kCreation), 4, 0},
       {"ozl_Script_add2", DataWriter::Assemble("push.v builtin.argument0\npush.v builtin.argument1\nadd.v.v\nret.v")}},
      {{"total", -7, 0}, {"i", -7, 1}, {"joined", -7, 2}, {"n", -7, 3}, {"argument0", -6, -6}, {"argument1", -6, -6}},
      {"add2", "ini_open", "ini_write_real", "ini_write_string", "ini_close", "game_end"}, {{"add2", 1}});
  const std::string path = RunnerProcess_WriteGame(folder, game);
  CRunnerProcess runner(folder);
  ASSERT_TRUE(runner.Start(
      {"-game", path, "-headless"},
      {{"XDG_DATA_HOME", folder.At("data").c_str()}, {"SDL_VIDEODRIVER", "offscreen"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}))
      << "no runner program at " << CRunnerProcess::Program();
  EXPECT_EQ(runner.Wait(), 0) << runner.StandardError();
  const std::string ini = TempFolder::Read(folder.At("data/Game/t.ini"));
  EXPECT_NE(ini.find("sum=\"5050"), std::string::npos) << ini << runner.StandardError();
  EXPECT_NE(ini.find("join=\"abcd\""), std::string::npos) << ini;
  EXPECT_NE(ini.find("count=\"2"), std::string::npos) << ini;
}

// The creation code on the object model: an object made by "@@NewObject@@" whose "g" is an
// accessor with the script getter (script 0: 42); new of a number throws a TypeError, which the
// try hook catches with the error on the stack (the catch block unhooks first, as compiled code
// does); its "message" is written and instanceof checks it against the global TypeError, which
// the start-up set on the loader's global object; unary plus of "0x10" gives 16.
std::string ObjectModelCreation(int catchAt) {
  const std::string write = "push.s 3\nconv.s.v\ncall.i ini_write_real 3\npopz.v\n";
  return "push.s 2\nconv.s.v\ncall.i ini_open 1\npopz.v\n"
         "push.i 100000\nconv.i.v\ncall.i @@script_ref@@ 1\n"
         "push.i 0\nconv.i.v\ncall.i @@NewProperty@@ 2\n"
         "push.s 7\nconv.s.v\ncall.i @@NewObject@@ 2\n"
         "push.v -9.g\npush.s 8\nconv.s.v\n" +
         write + "push.s 10\nconv.s.v\nneg.v imm=0x200\npush.s 11\nconv.s.v\n" + write +
         "push.i -1\nconv.i.v\npush.i " + std::to_string(catchAt) +
         "\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n"
         "push.i 1\nconv.i.v\ncall.i @@new@@ 1\npopz.v\n"
         "call.i @@try_unhook@@ 0\npopz.v\nb done\n";
}

const char* const kObjectModelCatch =
    "call.i @@try_unhook@@ 0\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n"
    "dup.v 0\npush.v -9.message\npush.s 9\nconv.s.v\npush.s 3\nconv.s.v\ncall.i ini_write_string 3\npopz.v\n"
    "push.v -11.TypeError\ncall.i @@instanceof@@ 2\npush.s 12\nconv.s.v\npush.s 3\nconv.s.v\n"
    "call.i ini_write_real 3\npopz.v\n"
    "done: call.i ini_close 0\npopz.v\ncall.i game_end 0\npopz.v\n";

TEST(RunnerBytecodeTest, AGameOnTheObjectModelRunsItsCreationCode) {
  const int catchAt = static_cast<int>(DataWriter::Assemble(ObjectModelCreation(0) + "done:\n").bytes.size());
  const std::vector<std::string> functions = {"ini_open",      "ini_write_real", "ini_write_string", "ini_close",
                                              "game_end",      "@@script_ref@@", "@@NewProperty@@",  "@@NewObject@@",
                                              "@@try_hook@@",  "@@try_unhook@@", "@@finish_catch@@", "@@new@@",
                                              "@@instanceof@@"};
  GameExtras extras;
  extras.infoFlags |= 0x8000;  // the object model on
  extras.instanceVariables = 3;
  TempFolder folder;
  const std::vector<uint8_t> game =
      BytecodeGame({{"ozl_Room_room0_Create", DataWriter::Assemble(ObjectModelCreation(catchAt) + kObjectModelCatch)},
                    {"ozl_Script_get", DataWriter::Assemble("push.i 42\nconv.i.v\nret.v\n")}},
                   {{"g", -1, 0}, {"message", -1, 1}, {"TypeError", -1, 2}}, functions, {{"get", 1}}, extras);
  const std::string path = RunnerProcess_WriteGame(folder, game);
  CRunnerProcess runner(folder);
  ASSERT_TRUE(runner.Start(
      {"-game", path, "-headless"},
      {{"XDG_DATA_HOME", folder.At("data").c_str()}, {"SDL_VIDEODRIVER", "offscreen"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}))
      << "no runner program at " << CRunnerProcess::Program();
  EXPECT_EQ(runner.Wait(), 0) << runner.StandardError();
  const std::string ini = TempFolder::Read(folder.At("data/Game/t.ini"));
  EXPECT_NE(ini.find("getter=\"42"), std::string::npos) << ini << runner.StandardError();
  EXPECT_NE(ini.find("message=\"Trying to construct something which isn't an object\""), std::string::npos) << ini;
  EXPECT_NE(ini.find("isType=\"1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("hex=\"16"), std::string::npos) << ini;
}

// receiver.name(args) in object-model bytecode: the arguments (argument 0 pushed last), the
// receiver and a copy of it, the method read off the copy, then callv.
std::string Method(const std::string& receiver, const std::string& name, const std::vector<std::string>& args) {
  std::string code;
  for (auto arg = args.rbegin(); arg != args.rend(); ++arg) code += *arg;
  const uint32_t callv = 0x99050000u | static_cast<uint32_t>(args.size());
  return code + receiver + "dup.v 0\npush.v -9." + name + "\n.word " + std::to_string(callv) + "\n";
}

// Writes the value on the stack under a key of section "s" (string 0).
std::string Write(const char* builtin, int key) {
  return "push.s " + std::to_string(key) + "\nconv.s.v\npush.s 0\nconv.s.v\ncall.i " + builtin + " 3\npopz.v\n";
}

TEST(RunnerBytecodeTest, TheObjectModelsStandardObjectsRunFromBytecode) {
  const std::vector<std::string> strings = {"s",     "t.ini", "a,b,,c", ",",         R"({"k":"v"})", "sort",
                                            "split", "json",  "round",  "precision", "random"};
  const std::string number = "conv.i.v\n";
  const std::string array =
      "push.i 1\n" + number + "push.i 9\n" + number + "push.i 10\n" + number + "call.i @@NewArray@@ 3\n";
  const std::string sorted = Method(Method(array, "sort", {}), "join", {});
  const std::string parts = Method("push.s 2\nconv.s.v\n", "split", {"push.s 3\nconv.s.v\n"}) + "push.v -9.length\n";
  const std::string json =
      Method("push.v -11.JSON\n", "stringify", {Method("push.v -11.JSON\n", "parse", {"push.s 4\nconv.s.v\n"})});
  const std::string rounded = Method("push.v -11.Math\n", "round", {"push.d 2.5\nconv.d.v\n"});
  const std::string precision = Method("push.i 5\n" + number, "toPrecision", {"push.i 3\n" + number});
  // The first value of the runtime library's generator after the start-up seed: 15734 / 32767.
  const std::string random = Method("push.v -11.Math\n", "random", {});
  const std::string creation = "push.s 1\nconv.s.v\ncall.i ini_open 1\npopz.v\n" + sorted +
                               Write("ini_write_string", 5) + parts + Write("ini_write_real", 6) + json +
                               Write("ini_write_string", 7) + rounded + Write("ini_write_real", 8) + precision +
                               Write("ini_write_string", 9) + random + Write("ini_write_real", 10) +
                               "call.i ini_close 0\npopz.v\ncall.i game_end 0\npopz.v\n";
  std::vector<DataWriter::VariableRecord> variables;
  int slot = 0;
  for (const char* name :
       {"JSON", "Math", "sort", "join", "split", "length", "parse", "stringify", "round", "toPrecision", "random"}) {
    variables.push_back({name, -1, slot++});
  }
  GameExtras extras;
  extras.infoFlags |= 0x8000;  // the object model on
  extras.strings = strings;
  extras.instanceVariables = static_cast<uint32_t>(slot);
  TempFolder folder;
  const std::vector<uint8_t> game = BytecodeGame(
      {{"ozl_Room_room0_Create", DataWriter::Assemble(creation), 4, 0}}, variables,
      {"@@NewArray@@", "ini_open", "ini_write_real", "ini_write_string", "ini_close", "game_end"}, {}, extras);
  const std::string path = RunnerProcess_WriteGame(folder, game);
  CRunnerProcess runner(folder);
  ASSERT_TRUE(runner.Start(
      {"-game", path, "-headless", "-output", folder.At("out.txt")},
      {{"XDG_DATA_HOME", folder.At("data").c_str()}, {"SDL_VIDEODRIVER", "offscreen"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}))
      << "no runner program at " << CRunnerProcess::Program();
  EXPECT_EQ(runner.Wait(), 0) << runner.StandardError() << TempFolder::Read(folder.At("out.txt"));
  const std::string ini = TempFolder::Read(folder.At("data/Game/t.ini"));
  EXPECT_NE(ini.find("sort=\"1,10,9\""), std::string::npos) << ini << runner.StandardError();
  EXPECT_NE(ini.find("split=\"4"), std::string::npos) << ini;
  EXPECT_NE(ini.find(R"(json="{ "k": "v" }")"), std::string::npos) << ini;
  EXPECT_NE(ini.find("round=\"2"), std::string::npos) << ini;
  EXPECT_NE(ini.find("precision=\"5.00\""), std::string::npos) << ini;
  EXPECT_NE(ini.find("random=\"0.480178"), std::string::npos) << ini;
}

TEST(RunnerBytecodeTest, AnInterpreterErrorEndsTheRunWithStatus255AndNamesItsSourceLine) {
  // The division is the third line's: the side file beside the game maps its offset there.
  TempFolder folder;
  const std::vector<uint8_t> game = BytecodeGame(
      {{"ozl_Room_room0_Create", DataWriter::Assemble("push.i 1\npush.i 0\ndiv.i.i\npopz.i")}}, {}, {}, {});
  const std::string source = "a = 1;\nb = 0;\nc = a div b;\n";
  const std::vector<uint8_t> side = DataWriter::WriteDebugFile({{{{0, 0}, {8, 7}, {16, 14}}, source}});
  folder.Write("t.win", std::string(game.begin(), game.end()));
  folder.Write("t.qxdebug", std::string(side.begin(), side.end()));
  const std::string output = folder.At("out.txt");
  CRunnerProcess runner(folder);
  ASSERT_TRUE(runner.Start(
      {"-game", folder.At("t.win"), "-headless", "-output", output},
      {{"XDG_DATA_HOME", folder.At("data").c_str()}, {"SDL_VIDEODRIVER", "offscreen"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}))
      << "no runner program at " << CRunnerProcess::Program();
  EXPECT_EQ(runner.Wait(), 255) << runner.StandardError();
  const std::string out = TempFolder::Read(output);
  EXPECT_NE(out.find("DoDiv :: Divide by zero"), std::string::npos) << out << runner.StandardError();
  EXPECT_NE(out.find(" at ozl_Room_room0_Create (line 3) - c = a div b;"), std::string::npos) << out;
}

TEST(RunnerBytecodeTest, AFunctionTheGameCannotFindEndsTheLoadWithStatus1) {
  TempFolder folder;
  const std::vector<uint8_t> game =
      BytecodeGame({{"ozl_Room_room0_Create", DataWriter::Assemble("call.i nowhere 0\npopz.v")}}, {}, {"nowhere"}, {});
  const std::string path = RunnerProcess_WriteGame(folder, game);
  const std::string output = folder.At("out.txt");
  CRunnerProcess runner(folder);
  ASSERT_TRUE(runner.Start(
      {"-game", path, "-headless", "-output", output},
      {{"XDG_DATA_HOME", folder.At("data").c_str()}, {"SDL_VIDEODRIVER", "offscreen"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}))
      << "no runner program at " << CRunnerProcess::Program();
  EXPECT_EQ(runner.Wait(), 1) << runner.StandardError();
  EXPECT_NE(TempFolder::Read(output).find("Error on load\nUnable to find function nowhere\n"), std::string::npos)
      << TempFolder::Read(output) << runner.StandardError();
}

// A headless run shows no dialog and prints no log: every error it meets, at load or while it
// runs, reaches standard error, and its status says how it ended.
TEST(RunnerBytecodeTest, EveryErrorOfAHeadlessRunReachesStandardError) {
  const struct {
    const char* name;
    const char* code;
    std::vector<std::string> functions;
    bool strayChunk;
    int status;
    const char* said;
  } cases[] = {
      {"a unit the code check refuses", "popz.v", {}, false, 1, "code unit ozl_Room_room0_Create: stack underflow"},
      {"a function the game cannot find",
       "call.i nowhere 0\npopz.v",
       {"nowhere"},
       false,
       1,
       "Unable to find function nowhere\n"},
      {"a chunk no reader knows",
       "call.i game_end 0\npopz.v",
       {"game_end"},
       true,
       1,
       "Failed to load the game: LOADGAME: unknown chunk ZZZZ\n"},
      {"an interpreter error", "push.i 1\npush.i 0\ndiv.i.i\npopz.i", {}, false, 255, "DoDiv :: Divide by zero"},
      {"an error the run goes on after",
       "push.i 99\nconv.i.v\npush.i 0\nconv.i.v\npush.i 0\nconv.i.v\ncall.i instance_create 3\npopz.v\n"
       "call.i game_end 0\npopz.v",
       {"instance_create", "game_end"},
       false,
       0,
       "Creating instance for non-existing object: 99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameExtras extras;
    extras.strayChunk = c.strayChunk;
    TempFolder folder;
    const std::string path = RunnerProcess_WriteGame(
        folder, BytecodeGame({{"ozl_Room_room0_Create", DataWriter::Assemble(c.code)}}, {}, c.functions, {}, extras));
    CRunnerProcess runner(folder);
    ASSERT_TRUE(runner.Start({"-game", path, "-headless"}, {{"XDG_DATA_HOME", folder.At("data").c_str()},
                                                            {"QUORVEL_WINDOW", "null"},
                                                            {"QUORVEL_GPU", "null"},
                                                            {"SDL_VIDEODRIVER", "offscreen"}}))
        << "no runner program at " << CRunnerProcess::Program();
    EXPECT_EQ(runner.Wait(), c.status) << runner.StandardError();
    EXPECT_NE(runner.StandardError().find(c.said), std::string::npos) << runner.StandardError();
  }
}

// A stop signal while the first room's creation code loops without end: the loop's own message
// pump takes it, the interpreter ends the code a second later and says so, and the run ends
// through its game end, whose events run whole (here one writes an INI) before the shutdown.
TEST(RunnerBytecodeTest, AStopSignalEndsACreationCodeThatLoopsAndTheGameEndStillRuns) {
  GameExtras extras;
  extras.objectEvents[7] = {DataWriter::ObjectEventRecord{3, {1}}};  // other: game end
  const char* const gameEnd =
      "push.s 2\nconv.s.v\ncall.i ini_open 1\npopz.v\n"
      "push.i 1\nconv.i.v\npush.s 4\nconv.s.v\npush.s 3\nconv.s.v\ncall.i ini_write_real 3\npopz.v\n"
      "call.i ini_close 0\npopz.v\n";
  TempFolder folder;
  const std::string path =
      RunnerProcess_WriteGame(folder, BytecodeGame({{"ozl_Room_room0_Create", DataWriter::Assemble("top: b top")},
                                                    {"ozl_Object_obj_Other_3", DataWriter::Assemble(gameEnd)}},
                                                   {}, {"ini_open", "ini_write_real", "ini_close"}, {}, extras));
  const std::string log = folder.At("runner.log");
  CRunnerProcess runner(folder);
  ASSERT_TRUE(runner.Start({"-game", path, "-debugoutput", log}, {{"XDG_DATA_HOME", folder.At("data").c_str()},
                                                                  {"QUORVEL_WINDOW", "null"},
                                                                  {"QUORVEL_GPU", "null"},
                                                                  {"SDL_VIDEODRIVER", "offscreen"}}))
      << "no runner program at " << CRunnerProcess::Program();
  ASSERT_TRUE(runner.WaitForText(log, "Run_Start\n")) << TempFolder::Read(log) << runner.StandardError();
  runner.Signal(SIGTERM);
  EXPECT_EQ(runner.Wait(), 0) << runner.StandardError();
  EXPECT_NE(runner.StandardError().find("VM: [ozl_Room_room0_Create] ended at offset 0: the run was told to end"),
            std::string::npos)
      << runner.StandardError();
  EXPECT_NE(TempFolder::Read(folder.At("data/Game/t.ini")).find("sum=\"1"), std::string::npos)
      << runner.StandardError();
}

}  // namespace
