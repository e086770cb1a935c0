// Replays the fuzzer's saved inputs through the loader: each must load or fail cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Runner/Runner.h"
#include "Support/CorpusReplay.h"
#include "Support/LoadGameRun.h"
#include "tools/DataWriter/CodeChunks.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

// The build names the folder: __FILE__ may be relative to wherever the compiler ran.
TEST(LoadGameCorpusTest, EverySavedInputLoadsOrFailsCleanly) { ReplayCorpus(LOAD_GAME_CORPUS, LoadGameRun_Once); }

// Data that calls a function the engine does not have ends a real run at its load; under the
// fuzzer the load goes on, as a launched game's does, and so does the process.
TEST(LoadGameCorpusTest, AFunctionTheEngineLacksEndsNoProcessUnderTheFuzzer) {
  using DataWriter::CDataWriter;
  auto layout = std::make_shared<DataWriter::CodeLayout>();
  const std::vector<DataWriter::CodeUnit> units = {
      {"ozl_Room_room0_Create", DataWriter::Assemble("call.i nowhere 0\npopz.v")}};
  DataWriter::CContainer c;
  c.Set("GEN8", [](CDataWriter& w) { DataWriter::WriteGEN8(w, DataWriter::GameHeader{}); });
  c.Set("CODE", [&](CDataWriter& w) { DataWriter::WriteCODE(w, units, true, layout.get(), {"nowhere"}); });
  c.Set("FUNC", [&](CDataWriter& w) { DataWriter::WriteFUNC(w, *layout, {"nowhere"}); });
  c.Set("STRG", [](CDataWriter& w) { DataWriter::WriteSTRG(w, {}); });
  const std::vector<uint8_t> game = c.Build();
  EXPECT_TRUE(LoadGameRun_Once(game.data(), game.size())) << "the other entries load and the walk goes on";
}

// A reference chain writes its operands into code the load may have checked already: each unit
// whose words a chain wrote is checked again as it will run. The kept file's chain turns a
// pop.v.v's operand into one that also takes an index and a selector off the stack; the others
// write a script's id over a pop's operand and over a string push's index.
TEST(LoadGameCorpusTest, AUnitThatAChainWritesIntoIsCheckedAgain) {
  using DataWriter::CDataWriter;
  std::ifstream in(std::string(LOAD_GAME_CORPUS) + "/func-patch-after-check.win", std::ios::binary);
  const std::vector<uint8_t> kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(kept.empty());
  // The kept file's chains name built-ins, whose ids are what turn the pop's operand.
  int id = -1;
  if (!Code_Function_Find("is_real", &id)) InitOZLFunctions();
  // A game whose unit 0 holds `source`, with a reference to script "s" (unit 1) at `at`.
  const auto game = [](const std::string& source, uint32_t at) {
    auto layout = std::make_shared<DataWriter::CodeLayout>();
    DataWriter::AssembledCode patched = DataWriter::Assemble(source);
    patched.functions.push_back({"s", at});
    const std::vector<DataWriter::CodeUnit> units = {{"ozl_Script_patched", patched},
                                                     {"ozl_Script_s", DataWriter::Assemble("exit.i")}};
    DataWriter::CContainer c;
    c.Set("GEN8", [](CDataWriter& w) { DataWriter::WriteGEN8(w, DataWriter::GameHeader{}); });
    c.Set("SCPT", [](CDataWriter& w) { DataWriter::WriteSCPT(w, {{"s", 1}}); });
    c.Set("CODE", [&](CDataWriter& w) { DataWriter::WriteCODE(w, units, true, layout.get(), {"s"}); });
    c.Set("FUNC", [&](CDataWriter& w) { DataWriter::WriteFUNC(w, *layout, {"s"}); });
    c.Set("STRG", [](CDataWriter& w) { DataWriter::WriteSTRG(w, {"ab"}); });
    return c.Build();
  };
  const struct {
    std::vector<uint8_t> data;
    const char* refusal;
  } cases[] = {
      {kept, "code unit ozl_Object_o_main_Create_0: stack underflow at offset"},
      {game("push.i 1\nconv.i.v\npop.v.v local.#100000\nexit.i", 12),
       "code unit ozl_Script_patched: stack underflow at offset 12"},
      {game("push.s 0\npopz.s\nexit.i", 0),
       "code unit ozl_Script_patched: string index past the string table at offset 0"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(LoadGameRun_Once(c.data.data(), c.data.size())) << c.refusal;
    EXPECT_NE(LoadGameRun_LastError().find(c.refusal), std::string::npos) << LoadGameRun_LastError();
  }
}

}  // namespace
