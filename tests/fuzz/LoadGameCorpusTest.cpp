// Replays the fuzzer's saved inputs through the loader: each must load or fail cleanly.
#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
