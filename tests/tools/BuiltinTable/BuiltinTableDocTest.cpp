// docs/builtins.md against the engine's registration table: builtintable writes it again and the
// text must be the committed one; and every built-in that docs/making-a-game.md calls
// ("call.i NAME COUNT") is in it with that count and its arguments in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "Support/ProgramRun.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

struct DocRow {
  std::string count, order;
};

// The table's rows by name: "| `name` | count | in order |".
std::map<std::string, DocRow> DocRows(const std::string& text) {
  std::map<std::string, DocRow> rows;
  const std::regex row(R"(\| `([^`]+)` \| (\S+) \| (.*) \|)");
  for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it) {
    rows[(*it)[1]] = {(*it)[2], (*it)[3]};
  }
  return rows;
}

TEST(BuiltinTableDocTest, TheTableIsTheEnginesOwnAndHoldsWhatTheDocumentCalls) {
  ASSERT_TRUE(std::filesystem::exists(BUILTINTABLE_PROGRAM)) << "no builtintable at " << BUILTINTABLE_PROGRAM;
  TempFolder folder;
  ProgramRunSetup setup;
  setup.arguments = {folder.At("builtins.md")};
  const ProgramRunResult run = RunProgram(BUILTINTABLE_PROGRAM, setup);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "") << "the table alone goes into its file";
  const std::string committed = TempFolder::Read(std::string(DOCS_DIR) + "/builtins.md");
  EXPECT_TRUE(TempFolder::Read(folder.At("builtins.md")) == committed)
      << "docs/builtins.md is not the engine's table: remake it with build/optimised/builtintable docs/builtins.md";

  const std::map<std::string, DocRow> rows = DocRows(committed);
  EXPECT_EQ(rows.at("draw_text").count, "3");
  EXPECT_EQ(rows.at("@@NewObject@@").count, "any");
  const std::string document = TempFolder::Read(std::string(DOCS_DIR) + "/making-a-game.md");
  const std::regex call(R"(call\.i ([a-z_@][A-Za-z0-9_@]*) (\d+))");
  int calls = 0;
  for (std::sregex_iterator it(document.begin(), document.end(), call), end; it != end; ++it, ++calls) {
    const std::string name = (*it)[1];
    SCOPED_TRACE(name);
    const auto found = rows.find(name);
    ASSERT_NE(found, rows.end()) << "making-a-game.md calls a built-in the engine lacks";
    if (found->second.count != "any") EXPECT_EQ(found->second.count, (*it)[2].str());
    if (name.rfind("@@", 0) != 0) EXPECT_NE(found->second.order, "") << "its arguments in order";
  }
  EXPECT_GT(calls, 10);
}

}  // namespace
