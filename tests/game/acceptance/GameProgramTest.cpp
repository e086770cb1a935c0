// The game program as a player starts it, a process of its own: `game -playback` of run 1 on a
// fresh save area, paced by the real clock, on the null window and device and the silent audio
// device. The game ends by itself with status 0 and leaves the save the in-process run leaves
// (the next run's start save). In the sanitizer tree the end of the run is where LeakSanitizer
// looks: every buffer, table and record the run made is freed by then, or the status is not 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AcceptanceRunFixture.h"
#include "Support/ProgramRun.h"
#include "tools/RunSupport/ReplayRecord.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// The game's save file wherever the save area put it below the per-user folder; "" when none.
std::string FindSave(const std::string& dataHome) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataHome)) {
    if (entry.is_regular_file() && entry.path().filename() == "game_save.sav") return entry.path().string();
  }
  return {};
}

// The last lines of a text, for a failure's message.
std::string Tail(const std::string& text, size_t bytes = 4000) {
  return text.size() <= bytes ? text : "..." + text.substr(text.size() - bytes);
}

TEST(GameProgramTest, RunOnePlaysToItsEndWithStatusZeroAndNoSanitizerReport) {
  TempFolder folder;
  std::string bytes, error;
  ASSERT_TRUE(ReplayRecord_ReadGz(acceptance::RecordOf(1), &bytes, &error)) << error;
  const std::string record = folder.At("run01.rec");
  std::ofstream(record, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::string dataHome = folder.At("data");
  std::filesystem::create_directories(dataHome);

  ProgramRunSetup setup;
  // No spinning on the clock between frames: the run is paced all the same, on less processor.
  setup.arguments = {"-playback", record, "-sleepmargin", "0"};
  setup.environment = {{"XDG_DATA_HOME", dataHome.c_str()}, {"QUORVEL_WINDOW", "null"}, {"QUORVEL_GPU", "null"},
                       {"QUORVEL_AUDIO", "silent"},         {"QUORVEL_DIALOG", "null"}, {"ALSOFT_DRIVERS", "null"},
                       {"ASAN_OPTIONS", "detect_leaks=1"}};
  // The record's steps at 60 a second take minutes; only a hung game gets near half an hour.
  setup.watchdogSeconds = 1800;
  const ProgramRunResult run = RunProgram(GAME_PROGRAM, setup);

  EXPECT_EQ(run.exitStatus, 0) << Tail(run.err);
  for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
    EXPECT_EQ(run.err.find(report), std::string::npos) << report << "\n" << Tail(run.err);
  }
  const std::string save = FindSave(dataHome);
  ASSERT_FALSE(save.empty()) << "no game_save.sav below " << dataHome;
  EXPECT_TRUE(TempFolder::Read(save) == acceptance::ReadAll(acceptance::SaveOf(2)))
      << save << " differs from " << acceptance::SaveOf(2);
}

}  // namespace
