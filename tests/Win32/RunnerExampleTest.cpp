// The example game (examples/first-room/) played by the plain runner from its committed input
// record, off-screen on llvmpipe with the silent audio device: the arrow keys move the player
// over the scrolling sky, the keys 1 and 2 save the screen, Escape prints where the player ended
// and ends the game. The saved screens (but for the animated water, whose frame follows the real
// clock) match the golden pictures within the golden tolerance and the game's printed lines match
// the committed text. tools/make-example-replay remakes all three.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Support/GoldenImage.h"
#include "Support/RunnerProcess.h"
#include "tools/RunSupport/ReplayRecord.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// The printed lines from the game's first on: the runner's own lines before them are not the game's.
std::string GameLines(const std::string& output) {
  const size_t first = output.find("example: ");
  return first == std::string::npos ? std::string() : output.substr(first);
}

// The saved screen without the room's bottom fifth: the water's tiles there animate by the layer's
// clock, which follows the real time, so a playback shows them at whatever frame the time gives.
void ExpectStillPartMatchesGolden(const std::string& png, const std::string& goldenPath, const std::string& name) {
  PageImage image;
  std::string error;
  ASSERT_TRUE(
      PageImage_Decode(reinterpret_cast<const uint8_t*>(png.data()), static_cast<int64_t>(png.size()), &image, &error))
      << name << ": " << error;
  const int rows = image.height * 4 / 5;
  const std::vector<uint32_t> still(image.pixels.get(), image.pixels.get() + image.width * rows);
  ExpectMatchesGolden(still, image.width, rows, goldenPath, name);
}

std::string FindFile(const std::string& folder, const std::string& name) {
  if (!std::filesystem::exists(folder)) return {};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename() == name) return entry.path().string();
  }
  return {};
}

TEST(RunnerExampleTest, TheFirstRoomPlaysBackToItsPicturesAndLines) {
  const std::string game = std::filesystem::path(CRunnerProcess::Program()).parent_path() / "example.win";
  ASSERT_TRUE(std::filesystem::exists(game)) << "no example game at " << game << " (the example_game target)";
  TempFolder folder;
  std::string bytes, error;
  ASSERT_TRUE(ReplayRecord_ReadGz(std::string(EXAMPLE_DIR) + "/input.rec.gz", &bytes, &error)) << error;
  const std::string record = folder.At("input.rec");
  std::ofstream(record, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::string output = folder.At("out.txt"), dataHome = folder.At("data");

  CRunnerProcess runner(folder);
  ASSERT_TRUE(runner.Start({"-game", game, "-playback", record, "-sleepmargin", "0", "-output", output, "-debugoutput",
                            folder.At("runner.log")},
                           {{"XDG_DATA_HOME", dataHome.c_str()},
                            {"SDL_VIDEODRIVER", "offscreen"},
                            {"LIBGL_ALWAYS_SOFTWARE", "1"},
                            {"QUORVEL_AUDIO", "silent"},
                            {"QUORVEL_DIALOG", "null"},
                            {"ALSOFT_DRIVERS", "null"}}))
      << "no runner program at " << CRunnerProcess::Program();
  ASSERT_EQ(runner.Wait(), 0) << runner.StandardError();

  const std::string lines = GameLines(TempFolder::Read(output));
  const std::string expectedPath = std::string(EXAMPLE_DIR) + "/output.txt";
  if (const char* update = std::getenv("GOLDEN_UPDATE"); update && std::strcmp(update, "1") == 0) {
    std::ofstream(expectedPath, std::ios::binary) << lines;
  }
  EXPECT_EQ(lines, TempFolder::Read(expectedPath));
  for (const char* name : {"example-1", "example-2"}) {
    const std::string saved = FindFile(dataHome, std::string(name) + ".png");
    ASSERT_FALSE(saved.empty()) << "the run saved no " << name << ".png below " << dataHome;
    ExpectStillPartMatchesGolden(TempFolder::Read(saved), std::string(EXAMPLE_DIR) + "/" + name + ".png", name);
  }
}

}  // namespace
