// The real MCI layer refuses everything but the MP3 and CD texts it knows: a CD drive that is
// not there, a file that does not open, and any other command, each with an empty answer.
#include "host/audio/Mci.h"

#include <gtest/gtest.h>

#include "host/audio/MciCommand.h"
#include "host/audio/mci/Mpg123Mci.h"

namespace {

TEST(Mci, CommandWordsKeepQuotedPathsWhole) {
  const std::vector<std::string> expected = {"open", "/a b/x.mp3", "type", "mpegvideo", "alias", "MediaFile1"};
  EXPECT_EQ(MciCommand_Words("open \"/a b/x.mp3\" type  mpegvideo alias MediaFile1"), expected);
}

TEST(Mci, EverythingButTheKnownTextsFailsWithAnEmptyAnswer) {
  const std::unique_ptr<IMciLayer> layer = Mpg123Mci_Make();
  for (const char* command : {"status cdaudio media present", "open cdaudio", "play cdaudio from 1 to 3",
                              "format c:", "open \"x\" type waveaudio alias a", "status MediaFile1 mode",
                              "open \"/nowhere/x.mp3\" type mpegvideo alias MediaFile1", "", "; rm -rf /"}) {
    char answer[64] = "untouched";
    EXPECT_NE(layer->Send(command, answer, sizeof answer), 0) << command;
    EXPECT_STREQ(answer, "") << command;
  }
}

}  // namespace
