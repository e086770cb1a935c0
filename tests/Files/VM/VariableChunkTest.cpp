// The variable chunk as the header pre-pass reads it: the header's bytecode version chooses its
// layout whether or not the game has code units, and the string table comes after it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Variable.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Script/Script.h"
#include "Files/VM/VM.h"
#include "Support/LogCapture.h"
#include "tools/DataWriter/CodeChunks.h"
#include "tools/DataWriter/DataWriter.h"

namespace {

using DataWriter::CDataWriter;

// Builds whole game images in memory with the DataWriter, runs them through GetHeaderInformation
// and, in the first test, LoadGameChunks, then checks the name tables or the operands patched into
// the bytes. A shared CodeLayout ties the chunk writers together: the CODE or DAFL writer records
// positions in it and the VARI writer takes it as input, so those chunks are set ahead of VARI.
// The loader keeps its results in global state, which TearDown empties.
class VariableChunkTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeGameData();
    Script_DeleteTable();
    LoadGame_ClearError();
    GameHeader_Reset();
    Code_Variable_Clear();
  }
  RunnerLogCapture m_log;
};

// A null name becomes an empty string, because constructing a std::string from a null pointer is
// undefined; unnamed slots therefore compare equal to "".
std::vector<std::string> NamesOf(const VariableNames& table) {
  std::vector<std::string> names;
  for (int i = 0; i < table.count; ++i) names.push_back(table.names[i] ? table.names[i] : "");
  return names;
}

TEST_F(VariableChunkTest, TheHeadersVersionChoosesTheLayoutWithOrWithoutCode) {
  enum class Code { Absent, Empty, OneUnit };
  const struct {
    const char* label;
    uint8_t version;
    Code code;
    DataWriter::VariableCounts counts;
    std::vector<std::string> globals, instances;  // the name tables after the load (newer layout)
  } cases[] = {
      {"newer, no code chunk", 15, Code::Absent, {2, 1, 0}, {"score", "lives"}, {"hp"}},
      {"newer, empty code chunk", 15, Code::Empty, {2, 1, 0}, {"score", "lives"}, {"hp"}},
      {"newer, no instance variables declared: two", 15, Code::Absent, {2, 0, 0}, {"score", "lives"}, {"", ""}},
      {"newer, with a unit", 15, Code::OneUnit, {2, 1, 0}, {"score", "lives"}, {"hp"}},
      {"older, no code chunk", 14, Code::Absent, {}, {}, {}},
  };
  // Each row is a full load of its own. The row that declares {2, 0, 0} still expects two instance
  // slots, both without a name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<DataWriter::VariableRecord> variables = {{"score", -5, 0}, {"lives", -5, 1}};
    // The record for hp is added only when the row declares an instance variable, so the records
    // agree with the counts written beside them.
    if (c.counts.instances > 0) variables.push_back({"hp", -1, 0});
    auto layout = std::make_shared<DataWriter::CodeLayout>();
    // Version 14 is the last older layout and 15 the first newer one; the same comparison below
    // decides whether the name tables are checked.
    layout->newer = c.version > 14;
    DataWriter::CContainer container;
    container.Set("GEN8", [&c](CDataWriter& w) {
      DataWriter::GameHeader header;
      header.bytecodeVersion = c.version;
      header.roomOrder = {0};
      DataWriter::WriteGEN8(w, header);
    });
    if (c.code == Code::OneUnit) {
      const std::vector<DataWriter::CodeUnit> units = {
          {"ozl_Script_a", DataWriter::Assemble("pushglb.v global.score\npopz.v\n"), 0, 0}};
      // units goes out of scope at the end of this branch, before Build is called, so the writer
      // holds its own copy. The row c outlives the iteration and can be captured by reference.
      container.Set("CODE", [units, layout, variables](CDataWriter& w) {
        std::vector<std::string> names;
        for (const auto& v : variables) names.push_back(v.name);
        DataWriter::WriteCODE(w, units, true, layout.get(), names);
      });
    } else {
      // The names live in a chunk the walks pass over, as a game whose strings come last has them.
      container.Set("DAFL", [layout, variables](CDataWriter& w) {
        for (const auto& v : variables) layout->names[v.name] = w.StringHere(v.name);
      });
      // Only Absent removes the chunk; the Empty rows keep the CODE chunk the container already
      // has.
      if (c.code == Code::Absent) container.Remove("CODE");
    }
    container.Set("VARI",
                  [layout, variables, &c](CDataWriter& w) { DataWriter::WriteVARI(w, *layout, variables, c.counts); });
    container.Set("STRG", [](CDataWriter& w) { DataWriter::WriteSTRG(w, {"a string after the variables"}); });
    std::vector<uint8_t> bytes = container.Build();
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    // EXPECT rather than ASSERT, so a failing row still reaches the TearDown below and the
    // remaining rows run.
    EXPECT_TRUE(GetHeaderInformation(bytes.data(), size)) << LoadGame_LastError();
    EXPECT_TRUE(LoadGameChunks(bytes.data(), size)) << LoadGame_LastError();
    if (c.version > 14) {
      EXPECT_EQ(NamesOf(Code_Variable_GlobalNames()), c.globals);
      EXPECT_EQ(NamesOf(Code_Variable_InstanceNames()), c.instances);
      EXPECT_TRUE(m_log.Contains("got 2 global variables\n")) << m_log.Text();
    }
    // Called by hand so that the next row starts without the tables and error of this one. The
    // fixture calls it again after the last row, so it has to tolerate running twice in a row.
    TearDown();
  }
}

// One name as a global and as an instance's variable: each entry threads and patches only its
// own references (global.NAME and pushglb for the global's entry).
TEST_F(VariableChunkTest, AGlobalAndAnInstanceVariableOfOneNameEachPatchTheirOwnReferences) {
  const std::vector<DataWriter::CodeUnit> units = {
      {"ozl_Script_a",
       DataWriter::Assemble("pushglb.v global.score\npopz.v\npush.v self.score\npopz.v\npush.v global.score\n"
                            "popz.v\npush.i 1\npop.v.i self.score\n"),
       0, 0}};
  // Both records carry the same name and differ in their second field, -5 for the global and -1
  // for the instance's variable, so a match by name alone would mix up their references.
  const std::vector<DataWriter::VariableRecord> variables = {{"score", -5, 0}, {"score", -1, 1}};
  auto layout = std::make_shared<DataWriter::CodeLayout>();
  DataWriter::CContainer container;
  container.Set("GEN8", [](CDataWriter& w) {
    DataWriter::GameHeader header;
    header.roomOrder = {0};
    DataWriter::WriteGEN8(w, header);
  });
  container.Set("CODE", [&units, layout](CDataWriter& w) { DataWriter::WriteCODE(w, units, true, layout.get()); });
  container.Set("VARI", [&variables, layout](CDataWriter& w) {
    DataWriter::WriteVARI(w, *layout, variables, DataWriter::VariableCounts{1, 2, 0});
  });
  std::vector<uint8_t> bytes = container.Build();
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  // The references are patched inside this buffer, so the operands are read from bytes after the
  // call; ASSERT stops the test when there is nothing valid to read.
  ASSERT_TRUE(GetHeaderInformation(bytes.data(), size)) << LoadGame_LastError();
  std::vector<uint32_t> ids;
  for (const DataWriter::CodeReference& reference : units[0].code.variables) {
    uint32_t operand;
    // The operand's position is the unit's start, plus the instruction's offset in the unit, plus
    // 4 to step over the instruction word. memcpy reads it without needing alignment.
    std::memcpy(&operand, bytes.data() + layout->codeAt[0] + reference.at + 4, 4);
    // The mask keeps the low 28 bits, so the top four bits take no part in the comparison.
    ids.push_back(operand & 0x0FFFFFFF);
  }
  // The references come in code order: pushglb, self, global, self. The global's entry yields
  // 100000 and the instance's 100001, hence the alternation.
  EXPECT_EQ(ids, (std::vector<uint32_t>{100000, 100001, 100000, 100001}));
}

}  // namespace
