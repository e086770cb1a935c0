// The figures: the heroine's head that turns with a delay, her arm, the walking bob and what her
// Draw draws; the other figures' own small behaviours; and the score pop-up that adds its points
// and shows them. Draw calls are recorded by standing in for the drawing built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "HeroineStageFixture.h"

using namespace stage;

namespace {

std::vector<std::string> g_draws;

// Joins the arguments with commas and no spaces, so 7, 1, 200 and 275 become 7,1,200,275. The
// expected texts depend on that exact form, and each argument is read as a real.
std::string Arguments(int argc, ScriptValue* args) {
  std::string out;
  for (int i = 0; i < argc; ++i) out += (i ? "," : "") + Num(ScriptValue_GetReal(&args[i]));
  return out;
}
void RecordSelf(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { g_draws.push_back("self"); }
void RecordSprite(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_draws.push_back("sprite(" + Arguments(argc, args) + ")");
}
// draw_sprite_ext takes sprite, frame, x, y, x scale, y scale, angle, colour and alpha, so the
// nine numbers in an expected "ext" text read in that order.
void RecordSpriteExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  g_draws.push_back("ext(" + Arguments(argc, args) + ")");
}

// Runs an instance's Draw with the drawing built-ins recorded; the calls, one a line.
std::string DrawOf(CInstance* instance, int entry) {
  Code_Function_Replace("draw_self", RecordSelf);
  Code_Function_Replace("draw_sprite", RecordSprite);
  Code_Function_Replace("draw_sprite_ext", RecordSpriteExt);
  // Emptied just before the event runs, so only the calls of this one Draw come back. Their order
  // matters: a later line is drawn over an earlier one.
  g_draws.clear();
  gm::Code(entry, instance, instance);
  std::string out;
  for (const std::string& call : g_draws) out += call + "\n";
  return out;
}

// A heroine's figure on its own, with the heroine it follows.
struct Body {
  CInstance* heroine;
  CInstance* figure;
  // The sign of xscale is the mirroring. The End Step works from these values, so a pose has to be
  // set before EndStep is called.
  void Show(int sprite, double xscale, double index, double speed) const {
    gm::Set(figure, g_variable_sprite_index, sprite);
    gm::Set(figure, g_variable_image_xscale, xscale);
    gm::Set(figure, g_variable_image_index, index);
    gm::Set(figure, g_variable_image_speed, speed);
  }
  // Calls the event directly instead of letting a frame pass, so a test can count End Steps
  // exactly.
  void EndStep() const { gm::Code(kEntry_ozl_Object_obj_isoPlayer_Step_2, figure, figure); }
  // Gives the head as sprite name, frame and mirroring. A sprite other than the two named ones
  // comes out as its number, so a figure without a head reads -4.
  std::string Head() const {
    const double head = Slot(figure, kSlot_headSprite);
    const std::string name = head == res::spr_isoPlayer_UL_heads   ? "UL"
                             : head == res::spr_isoPlayer_DL_heads ? "DL"
                                                                   : Num(head);
    return name + " " + Num(Slot(figure, kSlot_headFrame)) + (Slot(figure, kSlot_headFlipped) > 0.5 ? " flipped" : "");
  }
};

// Everything happens inside the first frame, and returning false ends the play there, so body has
// to run the events it needs itself. The figure stands at (200, 300); the drawing positions
// expected further down follow from that.
std::string WithBody(const std::function<std::string(const Body&)>& body) {
  return Play(kBoardRoom, [&](int, std::string& out) {
    Board board;
    CInstance* const heroine = MakeActor(res::obj_mapPlayer, board.At(2, 2));
    StandHeroine(heroine, board.At(2, 2), 3);
    CInstance* const figure = Create(heroine, 200, 300, res::obj_isoPlayer);
    out = body(Body{heroine, figure});
    return false;
  });
}

}  // namespace

// Steering a quarter turn to one side of her facing turns the head that way at once; the next
// change waits eight End Steps.
TEST(FiguresTest, TheHeadFollowsTheSteeringAndThenHoldsForAnEighthOfASecond) {
  const std::string report = WithBody([](const Body& b) {
    b.Show(res::spr_isoPlayer_DL_walk, 1, 0, 0);
    std::string out;
    gm::Put(gm::Global(kGlobal_InputDirection), 7.0);  // her facing 3 is 6
    b.EndStep();
    out += b.Head() + " |";
    // Now one step to the other side, 5 against her 6, which asks for frame 0. The last change
    // came in End Step 1, so steps 2 to 8 keep frame 2 and step 9, the eighth after it, turns the
    // head.
    gm::Put(gm::Global(kGlobal_InputDirection), 5.0);
    for (int i = 2; i <= 9; ++i) {
      b.EndStep();
      out += " " + Num(Slot(b.figure, kSlot_headFrame));
    }
    return out;
  });
  EXPECT_EQ(report, "DL 2 | 2 2 2 2 2 2 2 0");
}

// Steering counts in eighths of a turn and facing in quarters, so a facing is doubled for the
// comparison. Facing 3 is 6, and input 7 lies one step to one side: frame 2, or frame 0 and
// flipped when the body is mirrored. Facing 1 is 2, and input 0 lies two steps to the other side:
// frame 0. The victory sprite has no head, but its frame is still worked out.
TEST(FiguresTest, TheHeadLooksByTheSteeringRelativeToHerFacingAndHerMirroring) {
  struct Look {
    double facing, input, xscale;
    int sprite;
    const char* expected;
  };
  const Look cases[] = {
      {3, 6, 1, res::spr_isoPlayer_DL_walk, "DL 1"},
      {3, 7, 1, res::spr_isoPlayer_DL_walk, "DL 2"},
      {3, 7, -1, res::spr_isoPlayer_DL_walk, "DL 0 flipped"},
      {0, 4, 1, res::spr_isoPlayer_UL_carry_walk, "UL 2"},  // exactly opposite
      {0, 4, -1, res::spr_isoPlayer_UL_walk, "UL 0 flipped"},
      {1, 0, 1, res::spr_isoPlayer_UL_walk, "UL 0"},
      {3, -4, 1, res::spr_isoPlayer_DL_walk, "DL 1"},  // no steering
      {3, 7, 1, res::spr_isoPlayer_Victory, "-4 2"},
  };
  for (const Look& c : cases) {
    const std::string report = WithBody([&](const Body& b) {
      // Facing and wished facing are set alike, so she is not in the middle of a turn and the
      // expected look has only one facing to be measured from.
      SetSlot(b.heroine, kSlot_Facing, c.facing);
      SetSlot(b.heroine, kSlot_DesiredFacing, c.facing);
      b.Show(c.sprite, c.xscale, 0, 0);
      gm::Put(gm::Global(kGlobal_InputDirection), c.input);
      b.EndStep();
      return b.Head();
    });
    EXPECT_EQ(report, c.expected) << c.facing << " " << c.input << " " << c.xscale;
  }
}

TEST(FiguresTest, WalkingBobsHeadAndArmOnTheOddFrames) {
  const std::string report = WithBody([](const Body& b) {
    std::string out;
    // Each pose is an image index and a speed. The index counts by its whole part: 1.2 and 3.9 are
    // frames 1 and 3 and bob, 2.5 is frame 2 and does not. The last pose is on odd frame 1 but at
    // speed 0.5, which is not her walking pace here, so it gives 0.
    const double poses[][2] = {{0, 0}, {1.2, 0.15}, {2.5, 0.15}, {3.9, 0.15}, {1, 0.5}};
    for (const auto& pose : poses) {
      b.Show(res::spr_isoPlayer_DL_carry_walk, 1, pose[0], pose[1]);
      b.EndStep();
      out += Num(Slot(b.figure, kSlot_headBob));
    }
    return out;
  });
  EXPECT_EQ(report, "01010");
}

// Head and arm are drawn untinted and unscaled over the body, mirrored only with it; victory
// and death draw the body alone.
TEST(FiguresTest, HerDrawPutsHeadAndArmOverTheBody) {
  const std::string carrying = WithBody([](const Body& b) {
    // Scale, tint and opacity are all set off their defaults to show that head and arm take over
    // only the mirroring: -0.5 becomes -1, the colour stays white (16777215) and the alpha 1.
    b.Show(res::spr_isoPlayer_DL_carry_walk, -0.5, 1, 0.15);
    SetBuiltin(b.figure, "image_blend", 255);
    gm::Set(b.figure, g_variable_image_alpha, 0.5);
    b.EndStep();
    return DrawOf(b.figure, kEntry_ozl_Object_obj_isoPlayer_Draw_0);
  });
  EXPECT_EQ(carrying, "self\next(" + Num(res::spr_isoPlayer_DL_heads) + ",1,200,276,-1,1,0,16777215,1)\next(" +
                          Num(res::spr_isoPlayer_DL_carry_arm) + ",0,200,283,-1,1,0,16777215,1)\n");
  // Unmirrored and with empty hands, the head goes through the plain draw_sprite with its four
  // arguments, and no arm follows.
  const std::string walking = WithBody([](const Body& b) {
    b.Show(res::spr_isoPlayer_UL_walk, 1, 0, 0);
    b.EndStep();
    return DrawOf(b.figure, kEntry_ozl_Object_obj_isoPlayer_Draw_0);
  });
  EXPECT_EQ(walking, "self\nsprite(" + Num(res::spr_isoPlayer_UL_heads) + ",1,200,275)\n");
  for (const int sprite : {res::spr_isoPlayer_Victory, res::spr_playerDeath}) {
    const std::string alone = WithBody([&](const Body& b) {
      b.Show(sprite, 1, 0, 0.5);
      b.EndStep();
      return DrawOf(b.figure, kEntry_ozl_Object_obj_isoPlayer_Draw_0);
    });
    EXPECT_EQ(alone, "self\n") << sprite;
  }
}

TEST(FiguresTest, TheItemFiguresStartStillAndThePuddleCleansOnlyAfterTheClosingWait) {
  const std::string report = Play(kBoardRoom, [](int, std::string& out) {
    Board board;
    CInstance* const berry = Create(board.At(0, 0), 0, 0, res::obj_isoBerry);
    CInstance* const alien = Create(board.At(0, 0), 0, 0, res::obj_isoAlien);
    CInstance* const puddle = Create(board.At(0, 0), 0, 0, res::obj_yuckPuddle);
    out = "berry " + Num(gm::GetReal(berry, g_variable_sprite_index) == res::spr_speedBerry) + " " +
          Num(gm::GetReal(berry, g_variable_image_speed)) + " | alien parent " + Num(Slot(alien, kSlot_Parent)) +
          " | puddle " + Num(gm::GetReal(puddle, g_variable_image_speed));
    // The puddle turns to water only when the exit has been triggered and the waiting timer is at
    // 0. With the exit triggered and 30 still to wait it stays as it is.
    const auto step = [&](double exit, double waiting) {
      gm::Put(gm::Global(kGlobal_ExitTriggered), exit);
      gm::Put(gm::Global(kGlobal_WaitingTimer), waiting);
      gm::Code(kEntry_ozl_Object_obj_yuckPuddle_Step_0, puddle, puddle);
      out += " " + std::string(gm::GetReal(puddle, g_variable_sprite_index) == res::spr_waterPuddle ? "water" : "yuck");
    };
    step(0, 0);
    step(1, 30);
    step(1, 0);
    // With the exit flag taken back the puddle stays water: the change is not undone.
    step(0, 0);
    return false;
  });
  EXPECT_EQ(report, "berry 1 0 | alien parent -4 | puddle 0.12 yuck yuck water water");
}

// ---- The score pop-up ---------------------------------------------------------------------------

namespace {

// A pop-up made as its creators make it: then its value set.
CInstance* PopUp(CInstance* by, double value) {
  // The value can be set after creation because the points are added in the first step, not on
  // creation; it has to be there before that step runs.
  CInstance* const popup = Create(by, 300, 200, res::obj_isoBonus);
  SetSlot(popup, kSlot_BonusValue, value);
  return popup;
}

double Score(CInstance* any) { return GameRun_BuiltinReal(any, "score"); }

}  // namespace

TEST(FiguresTest, APopUpKeepsTheDigitsOfItsValueWithoutLeadingZeros) {
  const std::string report = Play(kBoardRoom, [](int, std::string& out) {
    Board board;
    for (const double value : {150.0, 100.0, 0.0, 7.0, 1005.0, 999999.0}) {
      CInstance* const popup = PopUp(board.At(0, 0), value);
      // The score adds up over the loop, so each pop-up is measured against the score just before
      // its own first step.
      const double before = Score(popup);
      gm::Code(kEntry_ozl_Object_obj_isoBonus_Step_0, popup, popup);
      // The second step shows that the points are added once: 150 raises the score by 150, not by
      // 300. A value of 0 adds nothing and has no digits at all, while zeros inside or at the end
      // of a number, as in 1005 and 100, are kept.
      gm::Code(kEntry_ozl_Object_obj_isoBonus_Step_0, popup, popup);
      out += "[+" + Num(Score(popup) - before) + ":";
      for (int i = 0; i < Slot(popup, kSlot_TotalDigits); ++i) out += " " + Num(Cell(popup, kSlot_Digits, i));
      out += "]";
    }
    return false;
  });
  EXPECT_EQ(report, "[+150: 1 5 0][+100: 1 0 0][+0:][+7: 7][+1005: 1 0 0 5][+999999: 9 9 9 9 9 9]");
}

// It rises at full opacity for a second, then fades by 2.5 % a step and goes in its 242nd step.
TEST(FiguresTest, APopUpAddsItsPointsOnItsFirstStepThenRisesFadesAndGoes) {
  double id = 0, rise = 0;
  const std::string report = Play(kBoardRoom, [&](int frame, std::string& out) {
    if (frame == 1) {
      Board board;
      CInstance* const popup = PopUp(board.At(0, 0), 150);
      id = Id(popup);
      rise = Slot(popup, kSlot_RiseStep);
      return true;
    }
    const int step = frame - 1;
    // Looked up by id in each frame, because the pop-up destroys itself and a pointer kept from
    // the first frame would then be stale.
    CInstance* const popup = GameRun_Find(static_cast<int>(id));
    if (!popup) {
      out += " gone in step " + Num(step);
      return false;
    }
    const double alpha = gm::GetReal(popup, g_variable_image_alpha);
    if (step == 1) {
      // One step has passed since it was made at y 200, so it should stand one rise step higher; y
      // shrinks upward. The small tolerance allows for rounding.
      out += "score " + Num(Score(popup)) + " risen " + Num(std::abs(200 - Y(popup) - rise) < 1e-4) + " |";
      out += " " + DrawOf(popup, kEntry_ozl_Object_obj_isoBonus_Draw_0);
    }
    if (step == 60 || step == 61) out += " alpha " + Num(alpha);
    // An upper bound, so a pop-up that never goes ends the play without the "gone" text and fails
    // the test instead of running on.
    return step < 300;
  });
  // The text stops after x, since y moves with the rise and is left out of the match.
  const auto digit = [](int frame, int x) {
    return "ext(" + Num(res::spr_smallDigits) + "," + Num(frame) + "," + Num(x) + ",";
  };
  EXPECT_EQ(report.substr(0, report.find(" | ")), "score 150 risen 1");
  // The digits of 150 are frames 1, 5 and 0 of the digit sprite, set 18 apart from the pop-up's
  // own x of 300.
  for (const auto& [frame, x] : {std::pair{1, 300}, {5, 318}, {0, 336}}) {
    const size_t at = report.find(digit(frame, x));
    EXPECT_NE(at, std::string::npos) << report;
    EXPECT_NE(report.find(",1,1,0,65535,1)", at), std::string::npos) << report;
  }
  // The numbers fit an alpha multiplied by 0.975 in each step from the 61st: after 182 such steps
  // it is about 0.00997, the first value under 0.01, and 60 + 182 = 242.
  EXPECT_NE(report.find(" alpha 1 alpha 0.975 gone in step 242"), std::string::npos) << report;
}

TEST(FiguresTest, APopUpMadeWhileAMenuIsOpenAddsItsPointsAfterTheMenuCloses) {
  double popupId = 0, menuId = 0;
  const std::string report = Play(kBoardRoom, [&](int frame, std::string& out) {
    if (frame == 1) {
      Board board;
      menuId = Id(Create(board.At(0, 0), 0, 0, res::obj_baseMenu));
      popupId = Id(PopUp(board.At(0, 0), 150));
      return true;
    }
    CInstance* const popup = GameRun_Find(static_cast<int>(popupId));
    out += " " + Num(Score(popup));
    // The score of frame 3 is already in the report when the menu goes, so it still reads 0. The
    // pop-up's first working step falls in frame 4, and frame 5 shows that the points came only
    // once.
    if (frame == 3) CallBuiltin("instance_destroy", GameRun_Find(static_cast<int>(menuId)), {});
    return frame < 5;
  });
  EXPECT_EQ(report, " 0 0 150 150");
}
