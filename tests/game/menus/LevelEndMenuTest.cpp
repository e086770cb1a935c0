// The level-end page: the stars counted one a second, the tally's timed stages and texts, the
// comparison with the previous best, the buttons by the room order, and leaving for the next
// room with the freeze undone.
#include <gtest/gtest.h>

#include "MenuFixture.h"

using namespace menutest;

namespace {

// Checks the timing and wording of the level-end page in steps counted from the frame that opened
// it. Tally writes the results into the globals before it makes the page, then follows two
// instances side by side: the star display, which finishes before the page leaves stage 0, and the
// page, whose stages, sounds, lines and colours go into the report. The later tests use callbacks
// of their own, one to leave for the next room and one to run a star display without the page.
struct Result {
  int room;
  double points, bonus, best;
};

// Opens the page over the room with the results set as the controller sets them; step 1 is the
// page's first Begin Step. Reports the steps of the sounds and of the stage changes.
std::string Tally(const Result& r, int lastStep) {
  int made = 0;
  // Starts at the page's own first value, so the first change noted is the one to stage 1, at step
  // 211, right after the star display finishes at 210.
  double stage = 0;
  return Play([&](int frame) {
    if (frame == 1) GameRun_GoToRoom(r.room);
    if (frame == 3) {
      SetGlobal(kGlobal_roomStarCount, 3);
      SetGlobal(kGlobal_roomGamePoints, r.points);
      SetGlobal(kGlobal_roomTimeBonus, r.bonus);
      SetGlobal(kGlobal_roomTotalScore, r.points + r.bonus);
      SetGlobal(kGlobal_roomPreviousBest, r.best);
      OpenPage(res::obj_LevelEndMenu);
      made = frame;
      // Drops whatever was requested up to and including the page's creation, so the list begins
      // with step 1.
      Seen().sounds.clear();
    }
    if (!made) return true;
    const int step = frame - made;
    CInstance* const page = GameRun_First(res::obj_LevelEndMenu);
    CInstance* const stars = GameRun_First(res::obj_starCount);
    // Two neighbouring steps pin the change down exactly: still noone (-4) at 150, the comment's
    // sprite at 151.
    if (step == 150 || step == 151) Note("comment " + std::to_string(step), Slot(stars, kSlot_CommentSprite));
    if (step == 209 || step == 210) Note("finished " + std::to_string(step), Slot(stars, kSlot_Finished));
    if (Slot(page, kSlot_scoreDisplay) != stage) {
      stage = Slot(page, kSlot_scoreDisplay);
      Note("stage " + std::to_string(static_cast<int>(stage)), step);
    }
    if (step < lastStep) return true;
    // The list holds absolute frames; with the page opened in frame 3, a sound in frame 153 is
    // reported as step 150.
    for (const auto& [at, sound] : Seen().sounds) {
      if (sound != res::snd_fruitPop) Note("sound " + std::to_string(sound), at - made);  // buttons popping in
    }
    for (const int slot : {kSlot_scoreString, kSlot_bonusString, kSlot_comboString, kSlot_previousBestString}) {
      Note("line", Text(page, slot));
    }
    // A looping request is in both lists, so snd_playerLand shows up as a sound at 451 and again
    // here.
    for (const int sound : Seen().loops) Note("looped", sound);
    Note("title", Text(page, kSlot_displayTitle));
    Note("best colour", Slot(page, kSlot_previousBestStringColor));
    Note("final colour", Slot(page, kSlot_comboStringColor));
    return false;
  });
}

// Has to give the very text Note writes for a sound in Tally, since the reports are compared
// character by character.
std::string Sound(int sound, int step) { return "sound " + std::to_string(sound) + " " + std::to_string(step) + "\n"; }

}  // namespace

TEST(LevelEndMenuTest, AThreeStarTieCountsItsStarsAndStagesOnTimeAndTurnsThePreviousBestSilver) {
  const std::string stages = "comment 150 -4\ncomment 151 " + std::to_string(res::spr_excellent) +
                             "\nfinished 209 0\nfinished 210 1\nstage 1 211\nstage 2 331\nstage 3 451\nstage 4 571\n"
                             "stage 5 715\nstage 6 835\n";
  // 1200 + 340 = 1540 equals the previous best, hence a tie. The stars sound 60 steps apart;
  // stages 2, 3, 4 and 6 each come 120 steps after the one before, stage 5 after 144. The run ends
  // at 840, just past the last change at 835. 12632256 is 0xC0C0C0, silver, and 16777215 is white.
  EXPECT_EQ(Tally({res::slugs_and_apples, 1200, 340, 1540}, 840),
            stages + Sound(res::snd_firstStar, 30) + Sound(res::snd_secondStar, 90) + Sound(res::snd_thirdStar, 150) +
                Sound(res::snd_fruitPickup, 331) + Sound(res::snd_fruitPickup, 451) + Sound(res::snd_playerLand, 451) +
                Sound(res::snd_fruitPickup, 571) + Sound(res::snd_lastTile, 715) + Sound(res::snd_allStars, 835) +
                "line Points Earned: 1200\nline Time Bonus: 340\nline Final Score: 1540\nline Previous Best: 1540\n" +
                "looped " + std::to_string(res::snd_playerLand) +
                "\ntitle Level Complete!\nbest colour 12632256\nfinal colour 16777215\n");
}

TEST(LevelEndMenuTest, ANewBestRenamesTheTitleAndNoBonusCountsUpSilently) {
  // 1540 beats 1000, so step 715 brings snd_fruitPickup, where a tie or a lower score brings
  // snd_lastTile. Stopping at 716 is enough to catch it.
  const std::string best = Tally({res::slugs_and_apples, 1200, 340, 1000}, 716);
  EXPECT_NE(best.find(Sound(res::snd_fruitPickup, 715)), std::string::npos) << best;
  EXPECT_NE(best.find("title Best Score Increased For Level 3!\n"), std::string::npos) << best;
  EXPECT_NE(best.find("final colour 16777215\n"), std::string::npos) << best;

  // 1200 without a bonus stays under 1500. The bonus line changes its wording, and the looping
  // snd_playerLand must not be requested at all.
  const std::string noBonus = Tally({res::slugs_and_apples, 1200, 0, 1500}, 716);
  EXPECT_NE(noBonus.find("line (No Time Bonus)\nline Final Score: 1200\n"), std::string::npos) << noBonus;
  EXPECT_EQ(noBonus.find("sound " + std::to_string(res::snd_playerLand)), std::string::npos) << noBonus;
  EXPECT_NE(noBonus.find(Sound(res::snd_lastTile, 715)), std::string::npos) << noBonus;
}

TEST(LevelEndMenuTest, TheLastRoomOffersNoNextAndNextLeavesAfterASecondWithTheFreezeUndone) {
  for (const int room : {res::panicRoom, res::slugs_and_apples}) {
    int made = 0, pressed = 0;
    const std::string report = Play([&](int frame) {
      if (frame == 1) GameRun_GoToRoom(room);
      if (frame == 3) {
        // Installed before the page is made, so that a resume at any later step is counted;
        // exactly one is expected.
        Record<kAudioResumeAll>();
        SetGlobal(kGlobal_roomStarCount, 1);
        OpenPage(res::obj_LevelEndMenu);
        made = frame;
      }
      if (!made) return true;
      if (frame == made + 1) {
        Note("buttons", Global(kGlobal_totalMenuButtons));
        Note("highlighted", Text(Button(static_cast<int>(Global(kGlobal_ActiveButton))), kSlot_ButtonName));
        // In panicRoom there is no such button, so the run ends with only the two lines above in
        // its report.
        if (SlotOf(res::spr_nextButton) < 0) return false;
        SetGlobal(kGlobal_PressedButton, SlotOf(res::spr_nextButton));
        pressed = frame + 1;  // the step that takes the press
      }
      if (pressed && GameRun_Room() != room) {
        Note("steps", frame - pressed);
        Note("room", GameRun_Room());
        Note("model open", Global(kGlobal_MenuActive));
        Note("resumed", static_cast<double>(CallsStartingWith("audio_resume_all").size()));
        return false;
      }
      // An upper bound: if the room does not change, the run still ends and the missing lines fail
      // the comparison.
      return frame < made + 200;
    });
    EXPECT_EQ(report, room == res::panicRoom
                          ? "buttons 2\nhighlighted Menu\n"
                          : "buttons 3\nhighlighted Next\nsteps 60\nroom 8\nmodel open 0\nresumed 1\n");
  }
}

TEST(LevelEndMenuTest, TheStarDisplayLightsOneSoundPerStarItsCommentByTheCountOrAllAtOnceUnanimated) {
  struct Case {
    double stars, animated;
    const char* expected;
  };
  const std::string sounds[] = {std::to_string(res::snd_firstStar), std::to_string(res::snd_secondStar)};
  // Animated, the display finishes 60 steps after its last star sounds: 30 + 60 = 90 for one star,
  // 90 + 60 = 150 for two. Unanimated, it is done in its first step, with no sound and no comment.
  const Case cases[] = {
      {1, 1, "finished in 90\nstars 1\ncomment spr_niceJob\n"},
      {2, 1, "finished in 150\nstars 2\ncomment spr_great\n"},
      {3, 0, "finished in 1\nstars 3\ncomment none\n"},
  };
  for (const Case& c : cases) {
    int made = 0;
    const std::string report = Play([&](int frame) {
      if (frame == 1) GameRun_GoToRoom(res::slugs_and_apples);
      if (frame == 3) {
        SetGlobal(kGlobal_roomStarCount, c.stars);
        CInstance* const display = Make(100, 100, res::obj_starCount);
        // Written after creation but before the display's first step, so that step already runs
        // with the case's value.
        gm::Put(gm::Self(display, kSlot_Animated), c.animated);
        made = frame;
        Seen().sounds.clear();
      }
      CInstance* const display = GameRun_First(res::obj_starCount);
      // made is tested first because until then there is no display to read.
      if (!made || Slot(display, kSlot_Finished) < 0.5) return frame < 400;
      Note("finished in", frame - made);
      Note("stars", Slot(display, kSlot_StarCount));
      const double comment = Slot(display, kSlot_CommentSprite);
      Note("comment", comment == res::spr_niceJob ? "spr_niceJob"
                      : comment == res::spr_great ? "spr_great"
                      : comment == gm::kNoone     ? "none"
                                                  : "other");
      for (const int sound : SoundsIn(made, frame)) Note("sound", sound);
      return false;
    });
    std::string expected = c.expected;
    // sounds has two entries, which is enough as the three-star case is unanimated; an animated
    // one would need a third.
    for (int i = 0; i < (c.animated > 0.5 ? static_cast<int>(c.stars) : 0); ++i)
      expected += "sound " + sounds[i] + "\n";
    EXPECT_EQ(report, expected) << c.stars;
  }
}
