// artbuild run as the build runs it: the game's art comes out the same byte for byte, and a
// source at the wrong size, a failing, missing or silent renderer or a bad manifest line fails
// the run, naming the file, with the previous output left in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "ArtFiles.h"
#include "Support/ProgramRun.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = ARTBUILD_PROGRAM;

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Svg(int width, int height) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\"><rect x=\"1\" y=\"1\" width=\"4\" height=\"4\" fill=\"#ff0000\"/></svg>\n";
}

// Every file under folder, by its path relative to it, with its bytes.
std::vector<std::pair<std::string, std::string>> Contents(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files.emplace_back(fs::relative(entry.path(), folder).string(), ArtFiles_Bytes(entry.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

class ArtBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kProgram)) GTEST_FAIL() << "no artbuild program at " << kProgram;
    manifest = folder.Path() + "/manifest.txt";
    out = folder.Path() + "/out";
    WriteText(manifest, "# fixture\nspr_a sprite 8 6 2 4 3\nbkg_b background 10 4 1 0 0\n");
    WriteText(folder.Path() + "/spr_a.svg", Svg(16, 6));
    WriteText(folder.Path() + "/bkg_b.svg", Svg(10, 4));
  }
  ProgramRunResult Run(const char* renderer = RSVG_CONVERT) {
    ProgramRunSetup setup;
    setup.arguments = {manifest, out, "-renderer", renderer};
    return RunProgram(kProgram, setup);
  }
  TempFolder folder;
  std::string manifest;
  std::string out;
};

TEST_F(ArtBuildTest, CutsStripsIntoFramesOfTheManifestSize) {
  const ProgramRunResult run = Run();
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  for (const auto& [path, width, height] :
       {std::tuple{"/spr_a/0.png", 8, 6}, std::tuple{"/spr_a/1.png", 8, 6}, std::tuple{"/bkg_b/0.png", 10, 4}}) {
    const Rgba frame = ArtFiles_ReadPng(out + path);
    EXPECT_EQ(frame.width, width) << path;
    EXPECT_EQ(frame.height, height) << path;
  }
  // The red square lies in the strip's first frame only.
  EXPECT_EQ(ArtFiles_ReadPng(out + "/spr_a/0.png").At(2, 2)[0], 255);
  EXPECT_EQ(ArtFiles_ReadPng(out + "/spr_a/1.png").At(2, 2)[3], 0);
  EXPECT_FALSE(fs::exists(out + "/spr_a/2.png"));
}

TEST_F(ArtBuildTest, FaultsFailNamingTheFileAndKeepThePreviousOutput) {
  ASSERT_EQ(Run().exitStatus, 0);
  const auto before = Contents(out);
  struct Case {
    const char* what;
    std::string file;
    std::string text;
    const char* renderer;
    std::string named;
  };
  const std::string svg = folder.Path() + "/spr_a.svg";
  const Case cases[] = {
      {"a source drawn at another size", svg, Svg(16, 7), RSVG_CONVERT, svg + ": draws 16 x 7 pixels"},
      {"a source without a pixel size", svg, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", RSVG_CONVERT, svg + ": "},
      {"a source the renderer refuses", svg, "<svg width=\"16\" height=\"6\"><unclosed", RSVG_CONVERT, svg + ": "},
      {"a renderer that fails", svg, Svg(16, 6), "false", svg + ": false failed with status 1"},
      {"a renderer that is missing", svg, Svg(16, 6), "no-such-renderer", svg + ": cannot start"},
      {"a renderer that writes nothing", svg, Svg(16, 6), "true", svg + ": the renderer left no readable picture"},
      {"a bad manifest line", manifest, "spr_a sprite 8 six 2 4 3\n", RSVG_CONVERT, manifest + ":1: "},
      {"a name listed twice", manifest, "spr_a sprite 8 6 2 4 3\nspr_a sprite 8 6 2 4 3\n", RSVG_CONVERT,
       manifest + ":2: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string kept = ArtFiles_Bytes(c.file);
    WriteText(c.file, c.text);
    const ProgramRunResult run = Run(c.renderer);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_EQ(Contents(out), before);
    EXPECT_FALSE(fs::exists(out + ".partial"));
    WriteText(c.file, kept);
  }
}

TEST_F(ArtBuildTest, RefusesToReplaceAFolderItDidNotWrite) {
  fs::create_directories(out);
  WriteText(out + "/notes.txt", "mine");
  const ProgramRunResult run = Run();
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("not an art build folder"), std::string::npos) << run.err;
  EXPECT_EQ(ArtFiles_Bytes(out + "/notes.txt"), "mine");
}

// The build tree's art, made by the build with two renderers at once, against a fresh run with
// three: frames, contact sheet and its list of places must be the same bytes.
TEST(GameArtBuildTest, RebuildIsByteIdentical) {
  TempFolder folder;
  ProgramRunSetup setup;
  const std::string sheet = folder.Path() + "/sheet.png";
  setup.arguments = {
      ART_MANIFEST, folder.Path() + "/art", "-sheet", sheet, "-font", ART_LABEL_FONT, "-jobs", "3", "-renderer",
      RSVG_CONVERT};
  const ProgramRunResult run = RunProgram(kProgram, setup);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(Contents(folder.Path() + "/art") == Contents(ART_BUILT));
  EXPECT_TRUE(ArtFiles_Bytes(sheet) == ArtFiles_Bytes(ART_SHEET_BUILT));
  EXPECT_TRUE(ArtFiles_Bytes(sheet + ".txt") == ArtFiles_Bytes(std::string(ART_SHEET_BUILT) + ".txt"));
}

}  // namespace
