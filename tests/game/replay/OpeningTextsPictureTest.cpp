// The first level's start on a real X window (an Xvfb server of the test's own, GL on llvmpipe),
// saved by the game's screen_save on the step its first four hint texts have fully faded in,
// matches the committed golden picture: the texts tilted into the garden, black, in the
// handwriting font.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ReplayFixture.h"
#include "Support/GoldenImage.h"
#include "Support/XvfbServer.h"
#include "tools/RunSupport/ScopedEnv.h"

using namespace replay;

namespace {

constexpr int kFirstGroupTexts = 4;

// The texts of group 0 at full alpha, or -1 while another group's text shows at all.
int FirstGroupShown() {
  int shown = 0;
  for (CInstance* writer : GameRun_Instances(res::obj_textWriter)) {
    const double alpha = GameRun_SlotReal(writer, kSlot_alpha);
    if (GameRun_SlotReal(writer, kSlot_TextGroup) != 0) {
      if (alpha > 0) return -1;
    } else if (std::fabs(alpha - 1) < 1e-9) {
      ++shown;
    }
  }
  return shown;
}

}  // namespace

TEST(OpeningTextsPictureTest, TheLevelsStartWithItsFirstFourTextsOnScreenMatchesTheGoldenPicture) {
  CXvfbServer server;
  ASSERT_TRUE(server.Start(1280, 1024)) << server.Error();
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  const std::string png =
      PlayRecordOnDisplay(RecordPath("opening_level"), server.Display(), kOpeningLevel,
                          "no frame with the first four texts shown alone", [](int, std::string& picture) {
                            if (GameRun_Room() != kOpeningLevel) return true;
                            // The moment comes while the first group fades in: those frames are drawn.
                            const int shown = FirstGroupShown();
                            if (shown >= 0) GameRun_DrawNextFrame();
                            if (shown != kFirstGroupTexts) return true;
                            picture = WrittenByBuiltin("screen_save", "opening-texts.png");
                            return false;
                          });
  ExpectPngMatchesGolden(png, std::string(GOLDEN_DIR) + "/opening-texts.png", "opening-texts");
}
