// The example game (examples/tour/) played by the plain runner from committed input records, one
// a room, off-screen on llvmpipe with the silent audio device. Each record goes to its room (F1,
// F2, F3), plays it, saves the screen at named moments and ends the game with Escape; the saved
// screens match the golden pictures within the golden tolerance and the game's printed lines
// match the committed text. `tools/make-example-replay ROOM` remakes a room's record and files.
// Beside them, a record made here visits the script room three times and finds that each visit's
// server and sockets went with the room.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Record.h"
#include "Files/IO/IO_State.h"
#include "Support/GoldenImage.h"
#include "Support/RunnerProcess.h"
#include "host/input/Input.h"
#include "host/input/null/NullInput.h"
#include "tools/RunSupport/ReplayRecord.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// The printed lines from the game's first on: the runner's own lines before them are not the game's.
std::string GameLines(const std::string& output) {
  const size_t first = output.find("example: ");
  return first == std::string::npos ? std::string() : output.substr(first);
}

// One room's playback: its folder below tests/Win32/example/, the screens it saves, how many
// rows of each (from the top, in fifths) are compared, and the code units that must have run,
// by their names in the profiler's dump (none: the run is not profiled).
struct RoomCase {
  const char* folder;
  std::vector<const char*> pictures;
  int stillFifths;
  std::vector<const char*> profiledUnits = {};
};

// A failing room is named by its folder.
void PrintTo(const RoomCase& room, std::ostream* out) { *out << room.folder; }

// The dump's rows of calls start with the name, padded with blanks to the next column; the
// times after it change with every run and are not read.
bool DumpHasRow(const std::string& dump, const std::string& name) {
  return dump.find("\n" + name + " ") != std::string::npos;
}

// The saved screen's top stillFifths fifths.
void ExpectStillPartMatchesGolden(const std::string& png, const std::string& goldenPath, const std::string& name,
                                  int stillFifths) {
  PageImage image;
  std::string error;
  ASSERT_TRUE(
      PageImage_Decode(reinterpret_cast<const uint8_t*>(png.data()), static_cast<int64_t>(png.size()), &image, &error))
      << name << ": " << error;
  const int rows = image.height * stillFifths / 5;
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

class RunnerExampleTest : public testing::TestWithParam<RoomCase> {};

TEST_P(RunnerExampleTest, TheRoomPlaysBackToItsPicturesAndLines) {
  const RoomCase& room = GetParam();
  const std::string folderPath = std::string(EXAMPLE_DIR) + "/" + room.folder;
  const std::string game = std::filesystem::path(CRunnerProcess::Program()).parent_path() / "example.win";
  ASSERT_TRUE(std::filesystem::exists(game)) << "no example game at " << game << " (the example_game target)";
  TempFolder folder;
  std::string bytes, error;
  ASSERT_TRUE(ReplayRecord_ReadGz(folderPath + "/input.rec.gz", &bytes, &error)) << error;
  const std::string record = folder.At("input.rec");
  std::ofstream(record, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::string output = folder.At("out.txt"), dataHome = folder.At("data");

  std::vector<std::string> arguments = {"-game", game,      "-playback", record,         "-sleepmargin",
                                        "0",     "-output", output,      "-debugoutput", folder.At("runner.log")};
  const std::string profile = folder.At("profile.txt");
  if (!room.profiledUnits.empty()) arguments.insert(arguments.end(), {"-profiledump", profile, "0"});
  CRunnerProcess runner(folder);
  ASSERT_TRUE(runner.Start(arguments, {{"XDG_DATA_HOME", dataHome.c_str()},
                                       {"SDL_VIDEODRIVER", "offscreen"},
                                       {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                       {"QUORVEL_AUDIO", "silent"},
                                       {"QUORVEL_DIALOG", "null"},
                                       {"QUORVEL_NETWORK", "loopback"},
                                       {"ALSOFT_DRIVERS", "null"}}))
      << "no runner program at " << CRunnerProcess::Program();
  ASSERT_EQ(runner.Wait(), 0) << runner.StandardError();

  const std::string lines = GameLines(TempFolder::Read(output));
  const std::string expectedPath = folderPath + "/output.txt";
  if (const char* update = std::getenv("GOLDEN_UPDATE"); update && std::strcmp(update, "1") == 0) {
    std::ofstream(expectedPath, std::ios::binary) << lines;
  }
  EXPECT_EQ(lines, TempFolder::Read(expectedPath));
  for (const char* name : room.pictures) {
    const std::string saved = FindFile(dataHome, std::string(name) + ".png");
    ASSERT_FALSE(saved.empty()) << "the run saved no " << name << ".png below " << dataHome;
    ExpectStillPartMatchesGolden(TempFolder::Read(saved), folderPath + "/" + name + ".png", name, room.stillFifths);
  }
  if (room.profiledUnits.empty()) return;
  const std::string dump = TempFolder::Read(profile);
  ASSERT_FALSE(dump.empty()) << "no profile dump at " << profile;
  for (const char* unit : room.profiledUnits) EXPECT_TRUE(DumpHasRow(dump, unit)) << unit << " not in\n" << dump;
}

// A record of keys, each pressed for one step (0: none) and then followed by the given number of
// steps with nothing held: the input the runner's -playback reads.
std::string KeysRecord(const std::vector<std::pair<int, int>>& keysThenSteps) {
  HostInput_UseBackend(NullInput_MakeBackend());
  IO_Init();
  std::string record;
  const auto step = [&record] {
    IO_Update();
    uint8_t block[kInputStateBlockBytes];
    IO_WriteStateBlock(block);
    record.append(reinterpret_cast<const char*>(block), sizeof block);
  };
  for (const auto& [key, steps] : keysThenSteps) {
    if (key != 0) IO_OnKeyDown(key, 0, false);
    step();
    if (key != 0) IO_OnKeyUp(key, 0);
    for (int i = 0; i < steps; ++i) step();
  }
  IO_End();
  HostInput_Stop();
  return record;
}

// The script room leaves nothing open behind it: visited three times, its server and its sockets
// take the same slots each time (the slot of the client the server accepts is in the runner's
// "Client(N) Connected" line), so each visit's were destroyed when the room ended; the last visit
// still talks.
TEST(RunnerExampleRoomsTest, TheScriptRoomClosesItsServerAndSocketsWhenItEnds) {
  const std::string game = std::filesystem::path(CRunnerProcess::Program()).parent_path() / "example.win";
  ASSERT_TRUE(std::filesystem::exists(game)) << "no example game at " << game << " (the example_game target)";
  constexpr int kF1 = 112, kF3 = 114, kEscape = 27;
  // Escape, in the third visit, ends the game once that visit's exchange is done.
  const std::vector<std::pair<int, int>> keys = {{0, 5},    {kF3, 40}, {kF1, 10},   {kF3, 40},
                                                 {kF1, 10}, {kF3, 40}, {kEscape, 1}};
  TempFolder folder;
  const std::string record = folder.At("input.rec"), output = folder.At("out.txt"), log = folder.At("runner.log");
  std::ofstream(record, std::ios::binary) << KeysRecord(keys);
  CRunnerProcess runner(folder);
  ASSERT_TRUE(
      runner.Start({"-game", game, "-playback", record, "-sleepmargin", "0", "-output", output, "-debugoutput", log},
                   {{"XDG_DATA_HOME", folder.At("data").c_str()},
                    {"SDL_VIDEODRIVER", "offscreen"},
                    {"LIBGL_ALWAYS_SOFTWARE", "1"},
                    {"QUORVEL_AUDIO", "silent"},
                    {"QUORVEL_DIALOG", "null"},
                    {"QUORVEL_NETWORK", "loopback"},
                    {"ALSOFT_DRIVERS", "null"}}))
      << "no runner program at " << CRunnerProcess::Program();
  ASSERT_EQ(runner.Wait(), 0) << runner.StandardError();
  const std::string logged = TempFolder::Read(log);
  std::vector<std::string> connected;
  for (size_t at = logged.find("Client("); at != std::string::npos; at = logged.find("Client(", at + 1))
    connected.push_back(logged.substr(at, logged.find('\n', at) - at));
  EXPECT_EQ(connected, std::vector<std::string>(3, "Client(2) Connected: 127.0.0.1")) << logged;
  const std::string printed = TempFolder::Read(output);
  EXPECT_NE(printed.find("example: network: the server answered pong ping 42"), std::string::npos) << printed;
}

// The scrolling room leaves out its bottom fifth: the water's tiles there animate by the layer's
// clock, which follows the real time, so a playback shows them at whatever frame the time gives.
// The script room's network exchange ends when the kernel delivers it, so its events are checked
// by name in the profiler's dump: each ran, whatever its times. Its text and sprites are the same at
// every step: its screens are compared whole.
INSTANTIATE_TEST_SUITE_P(Rooms, RunnerExampleTest,
                         testing::Values(RoomCase{"scroll", {"example-1", "example-2", "example-3"}, 4},
                                         RoomCase{"physics", {"physics-1", "physics-2"}, 5},
                                         RoomCase{"script",
                                                  {"script-1", "script-2"},
                                                  5,
                                                  {"ozl_Object_o_server_Other_68", "ozl_Object_o_client_Step_0",
                                                   "ozl_Object_o_client_Other_68", "ozl_Object_o_screen_Draw_77"}}),
                         [](const testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.folder); });

}  // namespace
