// The heroine's Step over frames on a board: input bits into hold timers and a latched action,
// turning back in mid-walk, the holds of an attack and of the exit, the square she touches, her
// standing pose, the jump delay and the shadow's turn. The suites do the controller's part of a
// step: before each frame they clear her keyPressed and set ControlCode.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "HeroineStageFixture.h"

using namespace stage;

namespace {

struct Walk {
  Board& board;
  CInstance* heroine;
};

// Plays frames with the heroine standing on (2, 2) facing 3: stage runs once, control gives the
// ControlCode of each frame (1 for the first), and report is read after the last.
std::string WalkFrames(int frames, const std::function<void(const Walk&)>& stage,
                       const std::function<double(int frame, const Walk&)>& control,
                       const std::function<std::string(int frame, const Walk&)>& report) {
  std::unique_ptr<Board> board;
  CInstance* heroine = nullptr;
  return Play(kBoardRoom, [&](int frame, std::string& out) {
    if (frame == 1) {
      board = std::make_unique<Board>();
      heroine = MakeActor(res::obj_mapPlayer, board->At(2, 2));
      StandHeroine(heroine, board->At(2, 2), 3);
      stage(Walk{*board, heroine});
    } else {
      out += report(frame - 1, Walk{*board, heroine});
      if (frame - 1 == frames) return false;
    }
    for (int d = 0; d < 4; ++d) SetCell(heroine, kSlot_keyPressed, d, 0);
    gm::Put(gm::Global(kGlobal_ControlCode), control(frame, Walk{*board, heroine}));
    return true;
  });
}

std::string Holds(int, const Walk& w) {
  return "[" + Num(Cell(w.heroine, kSlot_KeyTimer, 2)) + " " + Num(Cell(w.heroine, kSlot_KeyTimeRequired, 2)) + " " +
         Num(Slot(w.heroine, kSlot_keyCooldown)) + "]";
}

// She keeps facing 3 whatever the frames did, so each request is judged against that facing.
void KeepFacing(const Walk& w) {
  SetSlot(w.heroine, kSlot_Facing, 3);
  SetSlot(w.heroine, kSlot_DesiredFacing, 3);
}

std::string SquareName(const Walk& w, double id) {
  for (int c = 0; c < 5; ++c) {
    for (int r = 0; r < 5; ++r) {
      if (Id(w.board.At(c, r)) == id) return Num(c) + "," + Num(r);
    }
  }
  return Num(id);
}

// Walking from (2, 2) toward (2, 3), 7 units on and beyond the reach of a new decision.
void MidWalk(const Walk& w) {
  SetSlot(w.heroine, kSlot_MoveCount, 10);
  SetSlot(w.heroine, kSlot_MoveDirection, 3);
  SetSlot(w.heroine, kSlot_currentState, 1);
  SetSlot(w.heroine, kSlot_destinationTile, Id(w.board.At(2, 3)));
  gm::Set(w.heroine, g_variable_y, Y(w.board.At(2, 2)) + 7);
}

std::string WalkReport(int, const Walk& w) {
  return "facing " + Num(Slot(w.heroine, kSlot_Facing)) + " dest " +
         SquareName(w, Slot(w.heroine, kSlot_destinationTile)) + " prev " +
         SquareName(w, Slot(w.heroine, kSlot_previousTile)) + " required " +
         Num(Cell(w.heroine, kSlot_KeyTimeRequired, 3)) + "," + Num(Cell(w.heroine, kSlot_KeyTimeRequired, 1));
}

}  // namespace

TEST(HeroineStepTest, HoldTimersCountHeldDirectionsAndTheGraceRunsDownAfterTheLast) {
  // A one-step tap of direction 2, then nothing: the timer resets and the grace counts 3, 2, 1, 0.
  EXPECT_EQ(WalkFrames(
                5, [](const Walk&) {},
                [](int f, const Walk& w) {
                  KeepFacing(w);
                  return f == 1 ? 4 : 0;
                },
                Holds),
            "[1 2 3][0 1 2][0 1 1][0 1 0][0 1 0]");
  // Her facing needs one step of hold.
  EXPECT_EQ(WalkFrames(
                2, [](const Walk&) {},
                [](int, const Walk& w) {
                  KeepFacing(w);
                  return 8;
                },
                [](int, const Walk& w) { return Num(Cell(w.heroine, kSlot_KeyTimeRequired, 3)) + " "; }),
            "1 1 ");
}

TEST(HeroineStepTest, CarryingANewDirectionAfterTheGraceNeedsASixthOfASecond) {
  const auto carrying = [](const Walk& w) {
    CInstance* const cat = MakeActor(res::obj_mapCat, w.board.At(4, 4));
    SetSlot(w.board.At(4, 4), kSlot_OwnedBy, kNoone);
    SetSlot(cat, kSlot_CarriedBy, Id(w.heroine));
    SetSlot(cat, kSlot_currentState, 8);
    SetSlot(w.heroine, kSlot_ObjectCarried, Id(cat));
  };
  // Tap, two steps off, tap again within the grace, then four off and a tap after it.
  const std::vector<double> codes = {4, 0, 0, 4, 0, 0, 0, 0, 4};
  EXPECT_EQ(WalkFrames(
                static_cast<int>(codes.size()), carrying,
                [&](int f, const Walk& w) {
                  KeepFacing(w);
                  return f <= static_cast<int>(codes.size()) ? codes[f - 1] : 0.0;
                },
                Holds),
            "[1 10 3][0 1 2][0 1 1][1 2 3][0 1 2][0 1 1][0 1 0][0 1 0][1 10 3]");
}

// Between square centres she takes no decision, so the request waits for the next one.
TEST(HeroineStepTest, TheActionBitIsLatchedUntilHerDecisionUsesIt) {
  EXPECT_EQ(WalkFrames(
                2, MidWalk, [](int f, const Walk&) { return f == 1 ? 16 : 0; },
                [](int, const Walk& w) { return Num(Slot(w.heroine, kSlot_ActionInputLatched)) + " "; }),
            "1 1 ");
}

TEST(HeroineStepTest, TheOppositeKeyTurnsHerBackInMidWalkButNotWithForwardHeld) {
  EXPECT_EQ(WalkFrames(
                1, MidWalk, [](int, const Walk&) { return 2; }, WalkReport),
            "facing 1 dest 2,2 prev 2,3 required 2,1");
  EXPECT_EQ(WalkFrames(
                1, MidWalk, [](int, const Walk&) { return 2 | 8; }, WalkReport),
            "facing 3 dest 2,3 prev 2,2 required 1,2");
}

TEST(HeroineStepTest, TheExitAndAnAttackHoldHerOnHerSquare) {
  const auto report = [](int, const Walk& w) {
    return "moves " + Num(Slot(w.heroine, kSlot_MoveCount)) + " dest " +
           SquareName(w, Slot(w.heroine, kSlot_destinationTile)) + " state " +
           Num(Slot(w.heroine, kSlot_currentState)) + " facing " + Num(Slot(w.heroine, kSlot_Facing));
  };
  EXPECT_EQ(WalkFrames(
                1,
                [](const Walk& w) {
                  MidWalk(w);
                  gm::Put(gm::Global(kGlobal_ExitTriggered), 1.0);
                },
                [](int, const Walk&) { return 2; }, report),
            "moves 0 dest 2,2 state 0 facing 3");
  EXPECT_EQ(WalkFrames(
                1,
                [](const Walk& w) {
                  MidWalk(w);
                  SetSlot(w.heroine, kSlot_currentState, 6);
                },
                [](int, const Walk&) { return 0; },
                [](int, const Walk& w) {
                  return "moves " + Num(Slot(w.heroine, kSlot_MoveCount)) + " state " +
                         Num(Slot(w.heroine, kSlot_currentState));
                }),
            "moves 0 state 6");
}

// Her step marks the square under her for the board to bloom, and publishes it.
TEST(HeroineStepTest, SheTouchesHerSquareAndPublishesIt) {
  const std::string report = Play(kBoardRoom, [](int, std::string& out) {
    Board board;
    CInstance* const heroine = MakeActor(res::obj_mapPlayer, board.At(2, 2));
    StandHeroine(heroine, board.At(2, 2), 3);
    gm::Put(gm::Global(kGlobal_PlayerTile), kNoone);
    Perform(heroine, kEventStep, 0);
    out = "tile " + Num(gm::GlobalReal(kGlobal_PlayerTile) == Id(board.At(2, 2))) + " touched " +
          Num(Slot(board.At(2, 2), kSlot_TouchedByPlayer)) + " others " +
          Num(Slot(board.At(2, 3), kSlot_TouchedByPlayer));
    return false;
  });
  EXPECT_EQ(report, "tile 1 touched 1 others 0");
}

TEST(HeroineStepTest, AStunnedHeroineIsIdleAgainInTheFirstFrameOfHerStandingPose) {
  EXPECT_EQ(WalkFrames(
                1,
                [](const Walk& w) {
                  SetSlot(w.heroine, kSlot_currentState, 4);
                  SetSlot(w.heroine, kSlot_UpdateAnimation, 1);
                  gm::Set(Figure(w.heroine), g_variable_image_index, 2);
                  gm::Set(Figure(w.heroine), g_variable_image_speed, 0.15);
                },
                [](int, const Walk&) { return 0; },
                [](int, const Walk& w) {
                  return "state " + Num(Slot(w.heroine, kSlot_currentState)) + " frame " +
                         Num(gm::GetReal(Figure(w.heroine), g_variable_image_index)) + " speed " +
                         Num(gm::GetReal(Figure(w.heroine), g_variable_image_speed)) + " update " +
                         Num(Slot(w.heroine, kSlot_UpdateAnimation));
                }),
            "state 0 frame 0 speed 0 update 0");
}

// The jump delay holds at 14 in the air and at least 12 off the centre; centred it runs down.
TEST(HeroineStepTest, TheJumpDelayRunsDownOnlyOnceSheIsCentred) {
  struct Delay {
    double jumpOffset, offCentre, delay;
    const char* expected;
  };
  const Delay cases[] = {{-3, 0, 0, "14"}, {0, 6, 3, "12"}, {0, 6, 13, "13"}, {0, 0, 3, "2"}, {0, 0, 0, "0"}};
  for (const Delay& c : cases) {
    EXPECT_EQ(WalkFrames(
                  1,
                  [&](const Walk& w) {
                    SetSlot(w.heroine, kSlot_JumpOffset, c.jumpOffset);
                    SetSlot(w.heroine, kSlot_JumpDelayTimer, c.delay);
                    gm::Set(w.heroine, g_variable_x, X(w.board.At(2, 2)) + c.offCentre);
                  },
                  [](int, const Walk&) { return 0; },
                  [](int, const Walk& w) { return Num(Slot(w.heroine, kSlot_JumpDelayTimer)); }),
              c.expected)
        << c.jumpOffset << " " << c.offCentre << " " << c.delay;
  }
}

TEST(HeroineStepTest, HerShadowShowsTheSteeringAngle) {
  EXPECT_EQ(
      WalkFrames(
          1, [](const Walk&) { gm::Put(gm::Global(kGlobal_OutputAngle), 5.0); }, [](int, const Walk&) { return 0; },
          [](int, const Walk& w) {
            return Num(gm::GetReal(Shadow(w.heroine), g_variable_sprite_index) == res::spr_isoPlayerShadow) + " " +
                   Num(gm::GetReal(Shadow(w.heroine), g_variable_image_index));
          }),
      "1 5");
}

TEST(HeroineStepTest, AnOpenMenuFreezesHerStep) {
  EXPECT_EQ(
      WalkFrames(
          2, [](const Walk& w) { Create(w.heroine, 0, 0, res::obj_baseMenu); }, [](int, const Walk&) { return 4 | 16; },
          [](int, const Walk& w) {
            return "[" + Num(Cell(w.heroine, kSlot_KeyTimer, 2)) + " " +
                   Num(Slot(w.heroine, kSlot_ActionInputLatched)) + " " +
                   Num(Slot(w.board.At(2, 2), kSlot_TouchedByPlayer)) + "]";
          }),
      "[0 0 0][0 0 0]");
}
