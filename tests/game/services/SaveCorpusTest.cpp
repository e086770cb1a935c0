// Replays the save reader's fuzz inputs (tests/fuzz/save-corpus) through the game: each ends
// ready, with tables the menus can use, and without a crash.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/game/services/SaveReadRunFixture.h"

namespace {

using namespace save_test;

TEST(SaveCorpusTest, EveryKeptInputEndsReadyWithUsableTables) {
  ASSERT_TRUE(std::filesystem::is_directory(SAVE_CORPUS)) << SAVE_CORPUS;
  const std::string report = InGame([] {
    StartLikeTheController();
    std::string failures;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SAVE_CORPUS)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string broken = SaveReadRun_Once(bytes.data(), bytes.size());
      if (!broken.empty()) failures += entry.path().filename().string() + ": " + broken + "\n";
      ++replayed;
    }
    return replayed == 0 ? std::string("no inputs") : (failures.empty() ? "ok" : failures);
  });
  EXPECT_EQ(report, "ok");
}

}  // namespace
