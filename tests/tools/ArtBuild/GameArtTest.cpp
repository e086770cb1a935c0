// The game's art as the build made it: the manifest against the sizes, origins and frame counts
// the game's code relies on, every frame drawn (and the map-grid markers left transparent), the
// tiling pictures without a seam, the top faces inside their diamonds, and the committed
// contact sheet still the one the sources make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ArtFiles.h"

namespace {

// Two sources feed the checks: ManifestByName gives the listed numbers of each picture by name,
// and FramePath with ArtFiles_ReadPng gives the built pixels. Some tests compare the listed
// numbers with tables written here, others compare the pixels with those numbers or with fixed
// geometry. Each test reads its files afresh and writes nothing, so the tests can run alone or in
// any order. An unreadable picture comes back with width 0 and no pixels, and Rgba::At does not
// check its arguments, which is why a size is asserted before pixels are addressed by position.
const std::string kManifest = ART_MANIFEST;
const std::string kBuilt = ART_BUILT;

// It lies far below the real numbers in the table, where -2 is a genuine x origin, so a small
// negative value such as -1 would be a poor marker.
constexpr int kAny = -1000;  // a field the game's code does not fix

// The rows below fill these fields by position and five of them are plain ints, so a swapped pair
// still compiles. The order also differs from ArtLine, which has the frame count before the
// origins; here it comes last.
struct Expected {
  const char* name;
  int width;
  int height;
  int xOrigin;
  int yOrigin;
  int frames;
};

// What the game's code draws with: sizes, origins and frame counts it depends on.
const Expected kExpected[] = {
    {"spr_isoPlayer_UL_walk", 36, 30, 17, 27, 4},
    {"spr_isoPlayer_DL_walk", 36, 31, 16, 27, 4},
    {"spr_isoPlayer_UL_carry_walk", 36, 53, 16, 49, 4},
    {"spr_isoPlayer_DL_carry_walk", 36, 53, 16, 50, 4},
    {"spr_isoPlayer_UL_heads", 36, 26, 18, 24, 3},
    {"spr_isoPlayer_DL_heads", 36, 25, 18, 24, 3},
    {"spr_isoPlayer_UL_carry_arm", 14, 21, 14, 17, 1},
    {"spr_isoPlayer_DL_carry_arm", 14, 21, -2, 18, 1},
    {"spr_isoPlayer_Victory", 40, 53, 16, 50, 6},
    {"spr_playerDeath", 36, 53, 16, 54, 5},
    {"spr_spore_walk_ul", 59, 72, kAny, kAny, 4},
    {"spr_spore_walk_dl", 59, 72, kAny, kAny, 4},
    {"spr_spore_swim_ul", 40, 23, kAny, kAny, 4},
    {"spr_spore_swim_dl", 45, 31, kAny, kAny, 4},
    {"spr_sporeDeath", 59, 72, 0, 0, 4},
    {"spr_alienWalkUL", 42, 53, kAny, kAny, 4},
    {"spr_alienWalkDL", 45, 56, kAny, kAny, 4},
    {"spr_alienIdleUL", 36, 53, kAny, kAny, 1},
    {"spr_alienIdleDL", 46, 60, kAny, kAny, 1},
    {"spr_alienDeath", 45, 56, kAny, kAny, 4},
    {"spr_muncher_walk_ul", 66, 80, kAny, kAny, 8},
    {"spr_muncher_walk_dl", 66, 80, kAny, kAny, 8},
    {"spr_muncher_idle_ul", 66, 80, kAny, kAny, 8},
    {"spr_muncher_idle_dl", 66, 80, kAny, kAny, 8},
    {"spr_muncher_sliding", 36, 36, kAny, kAny, 4},
    {"spr_muncher_carried", 34, 36, kAny, kAny, 1},
    {"spr_muncher_pickup", 66, 80, kAny, kAny, 6},
    {"spr_muncher_death_ul", 66, 80, kAny, kAny, 4},
    {"spr_rockTrollIdle", 66, 80, kAny, kAny, 1},
    {"spr_rockTrollOpening", kAny, kAny, kAny, kAny, 12},
    {"spr_rockTrollClosing", kAny, kAny, kAny, kAny, 11},
    {"spr_rockTrollMove_x", kAny, kAny, kAny, kAny, 1},
    {"spr_rockTrollMove_dr", kAny, kAny, kAny, kAny, 1},
    {"spr_rockTrollMove_dl", kAny, kAny, kAny, kAny, 1},
    {"spr_flappyBat_ul", 72, 72, 35, 79, 4},
    {"spr_flappyBat_dl", 72, 72, 35, 79, 4},
    {"spr_speedBerry", 30, 30, 14, 30, 1},
    {"spr_speedBerryWarning", 30, 30, kAny, kAny, 4},
    {"spr_yuckPuddle", 68, 36, 34, 19, 6},
    {"spr_waterPuddle", 68, 36, 34, 19, 6},
    {"spr_dropShadow", 35, 18, 17, 11, 1},
    {"spr_isoPlayerShadow", 50, 32, 25, 16, 8},
    {"spr_rockTrollShadow", 66, 80, 32, 61, 1},
    {"spr_tinyRedBalloon", 32, 32, 16, 31, 2},
    {"spr_tinyGreenBalloon", 32, 32, 16, 31, 2},
    {"spr_tinyBlueBalloon", 32, 32, 16, 31, 2},
    {"spr_isoExplosionUL", 132, 72, 66, 36, 8},
    {"spr_isoExplosionDL", 132, 72, 66, 36, 8},
    {"spr_smallDigits", 18, 18, 9, 9, 10},
    {"spr_pointer", 128, 143, kAny, kAny, 1},
    {"spr_Logo", 640, 246, 319, 164, 1},
    {"spr_catLogo", 70, 57, 35, 28, 3},
    {"spr_BrevikLogoSmall", 128, 100, 64, 50, 1},
    {"spr_BrevikText", 444, 65, 222, 32, 1},
    {"spr_mapItem", 71, 114, 36, 52, 5},
    {"spr_star", 112, 112, 56, 56, kAny},
    {"spr_isoBollardRise", kAny, kAny, kAny, kAny, 10},
    {"spr_isoBollardFall", kAny, kAny, kAny, kAny, 10},
    {"bkg_crackedEarth", 132, 72, 0, 0, 1},
    {"bkg_trackTile", 132, 72, 0, 0, 1},
    {"bkg_stoneTiles", 132, 72, 0, 0, 1},
    {"bkg_exitTiles", 132, 72, 0, 0, 1},
    {"bkg_bollardTile", 132, 72, 0, 0, 1},
    {"bkg_elevatorTiles", 132, 72, 0, 0, 1},
    {"bkg_elevatorTilesOff", 132, 72, 0, 0, 1},
    {"bkg_dirtColumnStrata", 64, 104, 0, 0, 1},
    {"bkg_dirtColumBottoms", 68, 148, 0, 0, 1},
    {"bkg_fenceDR", 29, 27, 0, 0, 1},
    {"bkg_fenceDL", 29, 27, 0, 0, 1},
};

// The markers of the 16-pixel map grid: invisible actors and squares, which must never show.
const std::set<std::string> kMapGrid = {
    "spr_defaultSprite", "spr_mapSquare",     "spr_mapSquareBloomed", "spr_mapElevator",    "spr_triggerSquare",
    "spr_mapBollard",    "spr_mapFillerBase", "spr_mapFillerBloomed", "spr_mapBonusFiller", "spr_angryStump",
    "spr_mapRegen",      "spr_mapAlien",      "spr_mapBat",           "spr_mapMarcher",     "spr_mapJumper",
    "spr_mapSlug",       "spr_mapPlayer",     "spr_mapCat",           "spr_speedBerryIcon", "spr_mapBlockHead"};

// A name listed twice keeps its last line, since the assignment replaces the earlier one. A
// manifest that cannot be opened gives an empty map, which the tests that look up fixed names
// report as a missing entry.
std::map<std::string, ArtLine> ManifestByName() {
  std::map<std::string, ArtLine> byName;
  for (const ArtLine& line : ArtFiles_Manifest(kManifest)) byName[line.name] = line;
  return byName;
}

// Frames count from 0, so a picture with 4 frames has the files 0.png to 3.png in a folder of its
// own name.
std::string FramePath(const std::string& name, int frame) {
  return kBuilt + "/" + name + "/" + std::to_string(frame) + ".png";
}

// Any alpha above 0 counts, so a single faint pixel is enough. An image without pixels gives
// false, the same answer as a fully transparent one, so the caller has to rule out a failed read
// first.
bool AnyOpaque(const Rgba& image) {
  // Pixels are four bytes each with alpha last, so alpha sits at 3, 7, 11 and so on.
  for (size_t i = 3; i < image.pixels.size(); i += 4) {
    if (image.pixels[i] != 0) return true;
  }
  return false;
}

// Sum of channel differences between two pixels, alpha-weighted colour and alpha.
int PixelStep(const uint8_t* a, const uint8_t* b) {
  int step = 0;
  // All four channels count alike, so the sum runs from 0 to 1020. For example (10, 20, 30, 255)
  // against (12, 20, 27, 255) gives 2 + 0 + 3 + 0 = 5.
  for (int c = 0; c < 4; ++c) step += std::abs(a[c] - b[c]);
  return step;
}

// The largest step between neighbouring columns inside the picture, and the step across the
// wrap from the last column to the first (the same for rows when byRows).
void WrapSteps(const Rgba& image, bool byRows, int& inside, int& seam) {
  // A line is a column, or a row when byRows; along is the number of pixels in one line.
  const int lines = byRows ? image.height : image.width;
  const int along = byRows ? image.width : image.height;
  // Adds up the pixel steps over the full length of two lines, so a difference along the whole
  // edge weighs more than one stray pixel.
  auto lineStep = [&](int a, int b) {
    int total = 0;
    for (int i = 0; i < along; ++i) {
      total += byRows ? PixelStep(image.At(i, a), image.At(i, b)) : PixelStep(image.At(a, i), image.At(b, i));
    }
    return total;
  };
  // Both results are set afresh here, so a caller can pass the same two variables for columns and
  // then for rows.
  inside = 0;
  // Stopping at k + 1 keeps the pair inside the picture: 4 lines give the pairs 0-1, 1-2 and 2-3,
  // and the wrap 3-0 is left for seam.
  for (int k = 0; k + 1 < lines; ++k) inside = std::max(inside, lineStep(k, k + 1));
  seam = lineStep(lines - 1, 0);
}

TEST(GameArtTest, ManifestGivesWhatTheGameDrawsWith) {
  const auto byName = ManifestByName();
  for (const Expected& expected : kExpected) {
    SCOPED_TRACE(expected.name);
    const auto found = byName.find(expected.name);
    // A missing name ends the test here, because found is dereferenced next. Wrong numbers are
    // only noted by check, so one run can show several of them.
    ASSERT_NE(found, byName.end());
    const ArtLine& line = found->second;
    const auto check = [](const char* field, int actual, int wanted) {
      if (wanted != kAny) {
        EXPECT_EQ(actual, wanted) << field;
      }
    };
    check("width", line.width, expected.width);
    check("height", line.height, expected.height);
    check("x origin", line.xOrigin, expected.xOrigin);
    check("y origin", line.yOrigin, expected.yOrigin);
    check("frames", line.frames, expected.frames);
  }
  const auto clouds = byName.find("bkg_cloudLayer");
  ASSERT_NE(clouds, byName.end());
  // The cloud layer has only a least size, which the table of exact values cannot express, so it
  // is checked apart from it.
  EXPECT_GE(clouds->second.width, 960);
  EXPECT_GE(clouds->second.height, 240);
}

// The menus' rows as the pages lay them out on the 800-pixel view (x is the button's place,
// where its origin goes): neighbours must not overlap at the scales the pages give.
TEST(GameArtTest, MenuRowsDoNotOverlap) {
  struct Button {
    const char* sprite;
    double x;
    double scale;
  };
  struct Row {
    const char* page;
    std::vector<Button> buttons;  // left to right
  };
  constexpr double w = 800;
  // Only distances within a row matter, so the yes-or-no rows can give their places as offsets
  // around 0 while the others use the view's width. The buttons must stand from left to right, as
  // each is compared only with the one before it.
  const Row rows[] = {
      {"main menu, bottom row",
       {{"spr_storyButton", 0.1 * w, 1},
        {"spr_previousButton", 0.22 * w, 1},
        {"spr_mapItem", 0.3 * w, 1},
        {"spr_mapItem", 0.4 * w, 1},
        {"spr_mapItem", 0.5 * w, 1},
        {"spr_mapItem", 0.6 * w, 1},
        {"spr_mapItem", 0.7 * w, 1},
        {"spr_nextButtonTiny", 0.78 * w, 1},
        {"spr_helpOptionsTiny", 0.9 * w, 1}}},
      {"pause",
       {{"spr_repeatButton", 0.2 * w, 1},
        {"spr_menuButton", 0.4 * w, 1},
        {"spr_helpOptionsButton", 0.6 * w, 1},
        {"spr_playButton", 0.8 * w, 1}}},
      {"level end",
       {{"spr_repeatButton", 0.25 * w, 1}, {"spr_menuButton", 0.5 * w, 1}, {"spr_nextButton", 0.75 * w, 1}}},
      {"yes or no", {{"spr_noButton", -50, 1}, {"spr_yesButton", 50, 1}}},
      {"yes or no, small", {{"spr_noButtonTiny", -40, 1}, {"spr_yesButtonTiny", 40, 1}}},
      {"volumes", {{"spr_minus", 0.25 * w - 50, 0.5}, {"spr_plus", 0.25 * w + 50, 0.5}}},
      {"touch layouts",
       {{"spr_touchLeft", 0.2 * w, 0.9}, {"spr_touchSplit", 0.5 * w, 0.9}, {"spr_touchNone", 0.8 * w, 0.9}}},
  };
  const auto byName = ManifestByName();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    // Far left of any button, so the first one in a row passes without a neighbour.
    double previousRight = -1e9;
    for (const Button& button : row.buttons) {
      const auto found = byName.find(button.sprite);
      ASSERT_NE(found, byName.end()) << button.sprite;
      // The origin lands on x, so the picture reaches xOrigin to the left of it and the rest of
      // its width to the right, both scaled. With width 71 and origin 36, spr_mapItem at 0.3 * 800
      // = 240 covers 204 to 275, and the next one at 320 starts at 284, leaving 9 pixels.
      const double left = button.x - found->second.xOrigin * button.scale;
      // The comparison is strict, so edges that merely touch fail too.
      EXPECT_LT(previousRight, left) << button.sprite << " overlaps its left neighbour";
      previousRight = button.x + (found->second.width - found->second.xOrigin) * button.scale;
    }
  }
}

TEST(GameArtTest, EverySourceIsListedAndEveryListedNameHasOne) {
  const auto byName = ManifestByName();
  // The sources are looked for in the manifest's own folder, without descending into subfolders.
  const std::filesystem::path folder = std::filesystem::path(kManifest).parent_path();
  for (const auto& [name, line] : byName) EXPECT_TRUE(std::filesystem::exists(folder / (name + ".svg"))) << name;
  // The other direction: a source that was added but not listed. Files with other extensions, such
  // as the manifest itself, are passed over.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".svg") {
      EXPECT_TRUE(byName.count(entry.path().stem().string())) << entry.path();
    }
  }
}

TEST(GameArtTest, EveryFrameIsDrawnButTheMapGridStaysTransparentAtFullSize) {
  for (const auto& [name, line] : ManifestByName()) {
    SCOPED_TRACE(name);
    const bool grid = kMapGrid.count(name) > 0;
    if (grid) {
      // A 16-pixel square with its origin at the centre; being transparent does not free a marker
      // from keeping its size.
      EXPECT_EQ(line.width, 16);
      EXPECT_EQ(line.height, 16);
      EXPECT_EQ(line.xOrigin, 8);
      EXPECT_EQ(line.yOrigin, 8);
    }
    for (int frame = 0; frame < line.frames; ++frame) {
      const Rgba image = ArtFiles_ReadPng(FramePath(name, frame));
      // This must come before the transparency check: an unreadable file has no pixels, so
      // AnyOpaque would give false and a missing grid marker would pass as a transparent one.
      ASSERT_EQ(image.width, line.width) << "frame " << frame;
      ASSERT_EQ(image.height, line.height) << "frame " << frame;
      EXPECT_EQ(AnyOpaque(image), !grid) << "frame " << frame;
    }
    // The frame after the last must not exist, so the folder holds no more than the manifest says.
    // With 4 frames listed, 4.png has to be absent.
    EXPECT_FALSE(std::filesystem::exists(FramePath(name, line.frames)));
  }
}

TEST(GameArtTest, CloudsTileAndStrataWrapWithoutASeam) {
  struct Case {
    const char* name;
    bool byColumns;
    bool byRows;
  };
  // The strata are compared only from bottom to top; their left and right edges need not match.
  for (const Case& c : {Case{"bkg_cloudLayer", true, true}, Case{"bkg_menuClouds", true, true},
                        Case{"bkg_dirtColumnStrata", false, true}}) {
    SCOPED_TRACE(c.name);
    const Rgba image = ArtFiles_ReadPng(FramePath(c.name, 0));
    // Without pixels WrapSteps would still address the last and first lines, outside the empty
    // buffer.
    ASSERT_GT(image.width, 0);
    int inside = 0;
    int seam = 0;
    if (c.byColumns) {
      WrapSteps(image, false, inside, seam);
      // The picture's own detail sets the tolerance: the join may be as strong as the strongest
      // change between neighbouring lines, but no stronger.
      EXPECT_LE(seam, inside) << "across the left and right edges";
    }
    if (c.byRows) {
      WrapSteps(image, true, inside, seam);
      EXPECT_LE(seam, inside) << "across the top and bottom edges";
    }
  }
}

TEST(GameArtTest, TopFacesFillTheirDiamondsAndNothingOutside) {
  for (const char* name : {"bkg_crackedEarth", "bkg_trackTile", "bkg_stoneTiles", "bkg_exitTiles", "bkg_bollardTile",
                           "bkg_elevatorTiles", "bkg_elevatorTilesOff"}) {
    SCOPED_TRACE(name);
    const Rgba sheet = ArtFiles_ReadPng(FramePath(name, 0));
    // The sheet holds four variants of 66 by 36 pixels in two columns and two rows, which makes
    // 132 by 72.
    ASSERT_EQ(sheet.width, 132);
    for (int variant = 0; variant < 4; ++variant) {
      // Variants run left to right, then down. Variant 3 gives 3 % 2 * 66 = 66 and 3 / 2 * 36 =
      // 36, so its centre is read at (99, 54).
      const int left = variant % 2 * 66;
      const int top = variant / 2 * 36;
      EXPECT_EQ(sheet.At(left + 33, top + 18)[3], 255) << "centre of variant " << variant;
      // The four corner pixels of the cell lie outside the diamond, so colour there would show
      // over a neighbouring tile.
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{65, 0}, std::pair{0, 35}, std::pair{65, 35}}) {
        EXPECT_EQ(sheet.At(left + x, top + y)[3], 0) << "corner (" << x << ", " << y << ") of variant " << variant;
      }
    }
  }
}

TEST(GameArtTest, FeetSitInTheirFourPlaces) {
  const Rgba feet = ArtFiles_ReadPng(FramePath("bkg_dirtColumBottoms", 0));
  ASSERT_EQ(feet.height, 148);
  for (int y = 0; y < feet.height; ++y) {
    // Feet start every 35 rows from row 1 and are 33 rows high: rows 1-33, 36-68, 71-103 and
    // 106-138. Row 0 also divides to foot 0, as integer division rounds -1 / 35 to 0, hence the
    // separate test for y >= 1. From row 141 on foot is 4, which the limit excludes.
    const int foot = (y - 1) / 35;
    const bool inFoot = y >= 1 && foot < 4 && y < 1 + 35 * foot + 33;
    bool rowDrawn = false;
    for (int x = 0; x < feet.width; ++x) {
      if (feet.At(x, y)[3] == 0) continue;
      rowDrawn = true;
      // Columns 2 to 65 are allowed, 64 in all, the width of bkg_dirtColumnStrata.
      EXPECT_TRUE(inFoot && x >= 2 && x < 66) << "drawn outside the feet at (" << x << ", " << y << ")";
    }
    // Only the top row of each foot must have something drawn; the rows below may be empty.
    if (inFoot && y == 1 + 35 * foot) {
      EXPECT_TRUE(rowDrawn) << "foot " << foot << " starts empty";
    }
  }
}

TEST(GameArtTest, CommittedContactSheetIsTheOneTheSourcesMake) {
  const Rgba committed = ArtFiles_ReadPng(ART_SHEET_COMMITTED);
  const Rgba built = ArtFiles_ReadPng(ART_SHEET_BUILT);
  ASSERT_GT(built.width, 0);
  // Equal sizes are needed before the loop below, which uses one index for both pixel buffers.
  ASSERT_EQ(committed.width, built.width) << "remake it: see game/art/README.md";
  ASSERT_EQ(committed.height, built.height) << "remake it: see game/art/README.md";
  size_t beyond = 0;
  for (size_t i = 0; i < built.pixels.size(); i += 4) {
    for (int c = 0; c < 4; ++c) {
      // Differences of up to 2 per channel are accepted. The break counts a pixel once, however
      // many of its channels differ.
      if (std::abs(built.pixels[i + c] - committed.pixels[i + c]) > 2) {
        ++beyond;
        break;
      }
    }
  }
  // At most one pixel in a thousand may differ. Multiplying instead of dividing keeps this exact
  // in integers: a sheet of 307200 pixels allows 307, since 308 * 1000 is already more.
  EXPECT_LE(beyond * 1000, built.pixels.size() / 4) << beyond << " pixels differ: remake it, see game/art/README.md";
}

}  // namespace
