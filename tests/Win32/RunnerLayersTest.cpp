// The plain runner on a version-2 game: the layer world's container (rooms of layers, an
// instance layer, a tilemap, the spatial collision option) loads, its first room starts and its
// instance is created, and a stop signal ends the run through its shutdown, with no notice of a
// layer or collision part that is not built.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "Support/LayerWorldGame.h"
#include "Support/RunnerProcess.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

TEST(RunnerLayersTest, AVersion2GameStartsItsFirstRoomAndStopsCleanly) {
  TempFolder folder;
  const std::string game = RunnerProcess_WriteGame(folder, LayerWorldGame());
  const std::string log = folder.At("runner.log");
  const std::string output = folder.At("out.txt");
  CRunnerProcess runner(folder);
  ASSERT_TRUE(runner.Start(
      {"-debugoutput", log, "-output", output, "-game", game, "-headless"},
      {{"XDG_DATA_HOME", folder.At("data").c_str()}, {"SDL_VIDEODRIVER", "offscreen"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}}))
      << "no runner program at " << CRunnerProcess::Program();
  ASSERT_TRUE(runner.WaitForText(log, "Entering main loop.\n")) << TempFolder::Read(log) << runner.StandardError();
  // o_mover's create, in the first room, shows its message on the output.
  ASSERT_TRUE(runner.WaitForText(output, kLayerWorldCreateText)) << TempFolder::Read(output) << runner.StandardError();
  runner.Signal(SIGTERM);
  EXPECT_EQ(runner.Wait(), 0) << runner.StandardError();
  const std::string errors = runner.StandardError();
  EXPECT_EQ(errors.find("LAYERS"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("COLLISION"), std::string::npos) << errors;
}

}  // namespace
