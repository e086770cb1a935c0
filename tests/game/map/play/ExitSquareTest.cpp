// The exit square on a row of three squares with three hint writers: it opens in the step after
// the last bloom once play no longer waits, plays its sound and pulses; it hands the writers
// consecutive closing messages; the one re-check a second later closes it when a square is
// missing then; the banner shows after thirty seconds open; the heroine on it ends the level,
// and an open exit with no heroine leaves everything as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "BoardPlayFixture.h"

using namespace board_play;

namespace {

CInstance* Exit() { return GameRun_First(res::obj_exitSquare); }
double Open() { return Slot(Exit(), kSlot_Energized); }

// The whole garden bloomed, as the squares' End Steps would count it, and no wait.
void Complete() {
  PutGlobal(kGlobal_mapSquaresTouched, Global(kGlobal_mapSquaresTotal));
  PutGlobal(kGlobal_WaitingTimer, 0.0);
}

std::vector<int> StepsPlaying(int sound) {
  std::vector<int> steps;
  for (const Call& call : CallsOf("audio_play_sound")) {
    if (!call.args.empty() && call.args[0] == sound) steps.push_back(call.frame);
  }
  return steps;
}

std::string Steps(const std::vector<int>& steps) {
  std::string text;
  for (const int step : steps) text += std::to_string(step) + " ";
  return text;
}

}  // namespace

TEST(ExitSquareTest, OpensInTheStepAfterTheLastBloomWithItsSoundAndPulse) {
  const std::string report = PlayRoom(kExitRoom, [](int step, std::string& out) {
    if (step == 0) {
      Record({"audio_play_sound"});
      PutGlobal(kGlobal_WaitingTimer, 0.0);
      PutGlobal(kGlobal_mapSquaresTouched, Global(kGlobal_mapSquaresTotal) - 1);
      out += "closed " + Num(Builtin(Exit(), "image_blend")) + "\n";
    }
    if (step == 2) PutGlobal(kGlobal_mapSquaresTouched, Global(kGlobal_mapSquaresTotal));
    if (step == 2 || step == 3)
      out += std::to_string(step) + ": open " + Num(Open()) + " blend " + Num(Builtin(Exit(), "image_blend")) + "\n";
    if (step == 4) out += "lastTile at " + Steps(StepsPlaying(res::snd_lastTile)) + "\n";
    return step < 4;
  });
  EXPECT_EQ(report,
            "closed 8421631\n"
            "2: open 0 blend 8421631\n"
            "3: open 1 blend 6937010\n"  // 0x69D9B2: the pulse's first phase
            "lastTile at 3 \n");
}

TEST(ExitSquareTest, StaysClosedWhilePlayWaits) {
  const std::string report = PlayRoom(kExitRoom, [](int step, std::string& out) {
    if (step == 0) {
      Complete();
      PutGlobal(kGlobal_WaitingTimer, 5.0);
    }
    if (step > 0 && Open() > 0.5) {
      out += "open at step " + std::to_string(step) + " with wait " + Num(Global(kGlobal_WaitingTimer));
      return false;
    }
    return step < 20;
  });
  // The controller's step counts the wait down before the exit's step looks at it.
  EXPECT_EQ(report, "open at step 5 with wait 0");
}

TEST(ExitSquareTest, WritersGetConsecutiveClosingMessagesUnlessASlugLives) {
  static const std::vector<std::string> kMessages = {"Done!",      "You did it!", "Time to go!",
                                                     "Moving on!", "All done!",   "Exit time!"};
  for (int run = 0; run < 6; ++run) {
    const std::string report = PlayRoom(kExitRoom, [](int step, std::string& out) {
      if (step == 0) {
        CallReal("random_set_seed", {static_cast<double>(GameRun_FramesDone() * 7919)});
        Complete();
      }
      if (step == 1) {
        for (CInstance* writer : GameRun_Instances(res::obj_textWriter))
          out += GameRun_SlotText(writer, kSlot_text) + "|";
      }
      return step < 1;
    });
    std::vector<int> numbers;
    size_t start = 0;
    for (size_t bar; (bar = report.find('|', start)) != std::string::npos; start = bar + 1) {
      const auto it = std::find(kMessages.begin(), kMessages.end(), report.substr(start, bar - start));
      ASSERT_NE(it, kMessages.end()) << report;
      numbers.push_back(static_cast<int>(it - kMessages.begin()));
    }
    ASSERT_EQ(numbers.size(), 3u) << report;
    EXPECT_EQ(numbers[1], (numbers[0] + 1) % 6) << report;
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 0), numbers.end()) << report;
    if (numbers[0] != 0 && numbers[1] != 0) {
      EXPECT_EQ(numbers[2], 0) << report;
    }
  }

  const std::string withSlug = PlayRoom(kExitRoom, [](int step, std::string& out) {
    if (step == 0) {
      CallReal("instance_create", {200, 200, res::obj_mapMuncher});
      for (CInstance* writer : GameRun_Instances(res::obj_textWriter)) SetSlot(writer, kSlot_text, "kept");
      Complete();
    }
    if (step == 2) {
      out += "open " + Num(Open()) + ":";
      for (CInstance* writer : GameRun_Instances(res::obj_textWriter))
        out += " " + GameRun_SlotText(writer, kSlot_text);
    }
    return step < 2;
  });
  EXPECT_EQ(withSlug, "open 1: kept kept kept");
}

TEST(ExitSquareTest, TheOneRecheckASecondAfterOpeningClosesItWhenASquareIsMissing) {
  const std::string report = PlayRoom(kExitRoom, [](int step, std::string& out) {
    const double total = Global(kGlobal_mapSquaresTotal);
    if (step == 0) {
      Record({"audio_play_sound"});
      Complete();
    }
    if (step == 5) PutGlobal(kGlobal_mapSquaresTouched, total - 1);  // a slug eats a square
    if (step == 59) out += "59: open " + Num(Open()) + " hint " + Num(Slot(Exit(), kSlot_HintTimer)) + "\n";
    if (step == 60) {
      out += "60: open " + Num(Open()) + " blend " + Num(Builtin(Exit(), "image_blend")) + " hint " +
             Num(Slot(Exit(), kSlot_HintTimer)) + "\n";
    }
    if (step == 61) PutGlobal(kGlobal_mapSquaresTouched, total);       // bloomed back: it opens again
    if (step == 125) PutGlobal(kGlobal_mapSquaresTouched, total - 1);  // after the re-check: it stays open
    if (step == 200)
      out += "200: open " + Num(Open()) + "; lastTile at " + Steps(StepsPlaying(res::snd_lastTile)) + "\n";
    return step < 200;
  });
  EXPECT_EQ(report,
            "59: open 1 hint 59\n"
            "60: open 0 blend 8421631 hint 0\n"
            "200: open 1; lastTile at 1 62 \n");
}

TEST(ExitSquareTest, TheBannerShowsAfterThirtySecondsOpen) {
  const std::string report = PlayRoom(kExitRoom, [](int step, std::string& out) {
    if (step == 0) {
      Record({"draw_sprite_ext"});
      Complete();
    }
    if (step == 1801) {
      int first = -1, count = 0;
      for (const Call& call : CallsOf("draw_sprite_ext")) {
        if (call.args[0] != res::spr_getToTheExit) continue;
        if (first < 0) first = call.frame;
        ++count;
      }
      out += "banner from step " + std::to_string(first) + ", " + std::to_string(count) + " times";
    }
    return step < 1801;
  });
  // Open from step 1: HintTimer reaches 1800 in step 1800; the GUI pass of that step draws it.
  EXPECT_EQ(report, "banner from step 1800, 2 times");
}

TEST(ExitSquareTest, TheHeroineOnTheOpenExitEndsTheLevelAndStops) {
  const std::string report = PlayRoom(kExitRoom, [](int step, std::string& out) {
    const double heroine = IdOf(Heroine());
    if (step == 0) {
      PutGlobal(kGlobal_PlayerID, heroine);
      Complete();
    }
    if (step == 3) {
      SetSlot(Heroine(), kSlot_isoX, 400.0);
      SetSlot(Heroine(), kSlot_isoY, 300.0);
      SetSlot(Heroine(), kSlot_isoObject, kNoone);
      SetSlot(Heroine(), kSlot_MoveCount, 5.0);
      SetSlot(Heroine(), kSlot_MoveDirection, 2.0);
      SetSlot(Heroine(), kSlot_DesiredMoveDirection, 2.0);
      SetSlot(Exit(), kSlot_OwnedBy, heroine);
      out += "before: triggered " + Num(Global(kGlobal_ExitTriggered)) + "\n";
    }
    if (step == 4) {
      const double exit = IdOf(Exit());
      out += "triggered " + Num(Global(kGlobal_ExitTriggered)) + " move " + Num(Slot(Heroine(), kSlot_MoveCount)) +
             " " + Num(Slot(Heroine(), kSlot_MoveDirection)) + " " + Num(Slot(Heroine(), kSlot_DesiredMoveDirection)) +
             " on exit " + Num(Slot(Heroine(), kSlot_currentTile) == exit) +
             Num(Slot(Heroine(), kSlot_destinationTile) == exit) + " balloons " +
             std::to_string(GameRun_Instances(res::obj_isoBalloon).size()) + "\n";
      CInstance* balloon = GameRun_First(res::obj_isoBalloon);
      if (balloon)
        out += "rising " + Num(Builtin(balloon, "vspeed") < 0) + " visible " + Num(Builtin(balloon, "visible"));
    }
    return step < 4;
  });
  EXPECT_EQ(report,
            "before: triggered 0\n"
            "triggered 1 move 0 -4 -4 on exit 11 balloons 1\n"
            "rising 1 visible 1");
}

// An empty square's OwnedBy and a missing heroine's PlayerID are both noone: that is nobody on
// the exit, and no balloon rises from nowhere.
TEST(ExitSquareTest, AnOpenExitWithoutAHeroineWaits) {
  const std::string report = PlayRoom(kExitRoom, [](int step, std::string& out) {
    if (step == 0) Complete();
    if (step == 60) {
      out += "open " + Num(Open()) + " owner " + Num(Slot(Exit(), kSlot_OwnedBy)) + " triggered " +
             Num(Global(kGlobal_ExitTriggered)) + " balloons " +
             std::to_string(GameRun_Instances(res::obj_isoBalloon).size());
    }
    return step < 60;
  });
  EXPECT_EQ(report, "open 1 owner -4 triggered 0 balloons 0");
}
