// A slug's blast in the third level's record on a real X window (an Xvfb server of the test's own,
// GL on llvmpipe), saved by the game's screen_save when the second slug's blast shows its first
// harmful image, matches the committed golden picture. The first slug slides down to a low square
// and bursts out of sight behind the raised squares in front of it; the second bursts in the open
// at the front of the board.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ReplayFixture.h"
#include "Support/GoldenImage.h"
#include "Support/XvfbServer.h"
#include "tools/RunSupport/ScopedEnv.h"

using namespace replay;

namespace {

constexpr int kSlugsAndApples = 7;
constexpr size_t kBlast = 2;  // the record's blasts counted from 1
// The first image whose share of the animation (3 of 8) makes the blast kill: the fire ring is wide
// and still mostly opaque.
constexpr double kBlastImage = 3;

// Whether the kBlast-th blast shows image kBlastImage inside view 0; blasts lists the ids seen.
bool BlastOnScreen(std::vector<double>& blasts) {
  const double left = GameRun_BuiltinReal(nullptr, "view_xview", 0);
  const double top = GameRun_BuiltinReal(nullptr, "view_yview", 0);
  const double right = left + GameRun_BuiltinReal(nullptr, "view_wview", 0);
  const double bottom = top + GameRun_BuiltinReal(nullptr, "view_hview", 0);
  for (CInstance* blast : GameRun_Instances(res::obj_isoExplosion)) {
    const double id = GameRun_BuiltinReal(blast, "id");
    if (std::find(blasts.begin(), blasts.end(), id) == blasts.end()) blasts.push_back(id);
    if (blasts.size() < kBlast || blasts[kBlast - 1] != id) continue;
    const double x = GameRun_BuiltinReal(blast, "x"), y = GameRun_BuiltinReal(blast, "y");
    if (GameRun_BuiltinReal(blast, "image_index") == kBlastImage && x > left && x < right && y > top && y < bottom)
      return true;
  }
  return false;
}

}  // namespace

TEST(SlugBlastPictureTest, ASlugsBlastOnScreenMatchesTheGoldenPicture) {
  CXvfbServer server;
  ASSERT_TRUE(server.Start(1280, 1024)) << server.Error();
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  std::vector<double> blasts;
  const std::string png =
      PlayRecordOnDisplay(RecordPath("slugs_and_apples"), server.Display(), kSlugsAndApples,
                          "no frame with the second slug's blast on the screen", [&blasts](int, std::string& picture) {
                            if (GameRun_Room() != kSlugsAndApples) return true;
                            const bool now = BlastOnScreen(blasts);
                            // From the blast's first frame on, every frame is drawn: the moment is
                            // one of its later images.
                            if (blasts.size() >= kBlast) GameRun_DrawNextFrame();
                            if (!now) return true;
                            picture = WrittenByBuiltin("screen_save", "slug-blast.png");
                            return false;
                          });
  ExpectPngMatchesGolden(png, std::string(GOLDEN_DIR) + "/slug-blast.png", "slug-blast");
}
