// Every committed record plays to its last step (under the sanitizers, the opening level whole
// and the others their first steps); and the harness refuses the two runs that would not replay
// what was recorded: a record that ends with a key held, and a playback file that cannot be read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ReplayFixture.h"

using namespace replay;

namespace {

struct Listed {
  std::string level;
  int room;
};

// The records game/replays/replays.txt lists, with the room each plays (its "room N" note).
std::vector<Listed> ListedRecords() {
  std::vector<Listed> out;
  std::ifstream list(std::string(REPLAY_DIR) + "/replays.txt");
  for (std::string line; std::getline(list, line);) {
    const size_t name = line.find(".rec.gz room ");
    if (line.empty() || line[0] == '#' || name == std::string::npos) continue;
    out.push_back({line.substr(0, name), std::stoi(line.substr(name + 13))});
  }
  return out;
}

}  // namespace

TEST(ReplayHarnessTest, EveryListedRecordPlaysToItsLastStep) {
  const std::vector<Listed> records = ListedRecords();
  ASSERT_FALSE(records.empty());
  for (const Listed& record : records) {
    const int limit = kSanitized && record.level != "opening_level" ? kSanitizedSteps : 0;
    int last = 0;
    const std::string report = PlayLevel(record.level, record.room, limit, false, [&last](int frame, std::string& out) {
      last = frame;
      out = "played to step " + std::to_string(last) + " in room " + std::to_string(GameRun_Room()) + "\n";
    });
    std::string bytes, error;
    ASSERT_TRUE(ReplayRecord_ReadGz(RecordPath(record.level), &bytes, &error)) << error;
    const int steps = limit > 0 ? std::min(limit, ReplayRecord_Steps(bytes)) : ReplayRecord_Steps(bytes);
    EXPECT_EQ(report, "played to step " + std::to_string(steps) + " in room " + std::to_string(record.room) + "\n")
        << record.level;
  }
}

TEST(ReplayHarnessTest, ARecordEndingWithAKeyHeldIsRefusedByName) {
  std::string bytes, error;
  ASSERT_TRUE(ReplayRecord_ReadGz(RecordPath("opening_level"), &bytes, &error)) << error;
  TempFolder folder;
  const std::string path = folder.At("held.rec.gz");
  std::string cut = bytes.substr(0, 10 * 3034);
  for (size_t key = 0; key < 256; ++key) cut[9 * 3034 + 2060 + key] = 0;
  cut[9 * 3034 + 2060 + 37] = 1;  // the left arrow alone held in the last step
  ASSERT_TRUE(ReplayRecord_WriteGz(path, cut, &error)) << error;
  const std::string report = PlayRecord(path, 5, 0, false, [](int, std::string& out) { out = "played\n"; });
  EXPECT_EQ(report, "refused: " + path + ": it ends with held: key 37\n");
}

TEST(ReplayHarnessTest, APlaybackFileThatCannotBeOpenedFailsTheRunAndIsSaidOnce) {
  TempFolder folder;
  const std::string missing = folder.At("missing.rec");
  const std::string report = GameRun_InChild([&] {
    testing::internal::CaptureStderr();
    std::string out = RunPlay(Play{missing, 5, 30, false}, [](int, std::string& seen) { seen += "played\n"; });
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "INPUT: [" + missing + "] cannot be opened for playback";
    const size_t first = said.find(line);
    out += first == std::string::npos                                  ? "not said\n"
           : said.find(line, first + line.size()) != std::string::npos ? "said twice\n"
                                                                       : "said once\n";
    return out;
  });
  EXPECT_EQ(report, "playback of " + missing + " did not start\nsaid once\n");
}
