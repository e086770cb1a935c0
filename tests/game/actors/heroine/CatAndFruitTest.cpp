// Cats and fruit on a board: what they set over the actor base, the cat's sleepy spell after a
// set-down, and the fruit's life: coming out, hopping off its filler, being collected, warning,
// shrinking and going.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "HeroineStageFixture.h"

using namespace stage;

namespace {

struct Items {
  Board& board;
  CInstance* heroine;
  CInstance* item;
};

// Plays frames on the board with the heroine on (0, 0) and an item of the object on (0, 4):
// stage runs once, report after each frame until it says the run is done.
std::string Frames(int object, const std::function<void(const Items&)>& stage,
                   const std::function<bool(int frame, const Items&, std::string& out)>& report) {
  std::unique_ptr<Board> board;
  CInstance* heroine = nullptr;
  CInstance* item = nullptr;
  return Play(kBoardRoom, [&](int frame, std::string& out) {
    if (frame == 1) {
      board = std::make_unique<Board>();
      heroine = MakeActor(res::obj_mapPlayer, board->At(0, 0));
      StandHeroine(heroine, board->At(0, 0), 3);
      item = MakeActor(object, board->At(0, 4));
      stage(Items{*board, heroine, item});
      return true;
    }
    return report(frame - 1, Items{*board, heroine, item}, out);
  });
}

}  // namespace

TEST(CatAndFruitTest, TheirCreateSetsTheirValuesOverTheActorBase) {
  const std::string report = Play(kBoardRoom, [](int, std::string& out) {
    Board board;
    CInstance* const cat = Create(board.At(0, 0), 96, 96, res::obj_mapCat);
    CInstance* const fruit = Create(board.At(0, 0), 96, 96, res::obj_mapBerry);
    out = "cat";
    for (int slot :
         {kSlot_isoObjectType, kSlot_MoveSteps, kSlot_CanBeCarried, kSlot_CanDie, kSlot_KillsPlayer, kSlot_idleSound,
          kSlot_pickupSound, kSlot_dropSound, kSlot_deathSound, kSlot_TriggerSwitch, kSlot_bonusValue}) {
      out += " " + Num(Slot(cat, slot));
    }
    out += " | fruit";
    for (int slot :
         {kSlot_isoObjectType, kSlot_CanBeCarried, kSlot_CanDie, kSlot_BlockOwner, kSlot_shadowScale,
          kSlot_SlideToDeath, kSlot_LockedInPlace, kSlot_Launched, kSlot_FirstMove, kSlot_Facing, kSlot_Launch}) {
      out += " " + Num(Slot(fruit, slot));
    }
    Perform(fruit, kEventOther, kRoomStart);
    const double countdown = Slot(fruit, kSlot_Countdown), lifetime = Slot(fruit, kSlot_Lifetime);
    out += " | countdown in range " + Num(countdown >= 0 && countdown < 90) + " lifetime in range " +
           Num(lifetime >= 600 && lifetime < 720) + " warning " + Num(Slot(fruit, kSlot_WarningTime)) + " fade " +
           Num(Slot(fruit, kSlot_FadeTime));
    return false;
  });
  EXPECT_EQ(
      report,
      "cat 35 0 1 0 0 18 30 29 -4 1 150 | fruit 36 0 0 0 0.75 0 1 0 1 1 1 | countdown in range 1 lifetime in range 1 "
      "warning 300 fade 30");
}

// A set-down cat lands stunned; its sleepy animation (at 0.05 frames a step) plays through once,
// up to a tenth of a frame before its end, then it sleeps again: with three frames after about
// 58 steps (the end, 2.9 / 0.05, lies a rounding error off a whole step, so the wake may come on
// either neighbouring step).
TEST(CatAndFruitTest, AStunnedCatSleepsAgainWhenItsSleepyAnimationHasPlayedThrough) {
  double frames = 0, lastIndex = 0;
  const std::string report = Frames(
      res::obj_mapCat,
      [&](const Items& s) {
        SetSlot(s.item, kSlot_currentState, 4);
        SetSlot(s.item, kSlot_UpdateAnimation, 0);
        gm::Set(Figure(s.item), g_variable_sprite_index, res::spr_catSleepy);
        gm::Set(Figure(s.item), g_variable_image_index, 0);
        gm::Set(Figure(s.item), g_variable_image_speed, 0.05);
        frames = gm::GetReal(Figure(s.item), g_variable_image_number);
      },
      [&](int frame, const Items& s, std::string& out) {
        if (Slot(s.item, kSlot_currentState) == 4 && frame < 200) {
          lastIndex = gm::GetReal(Figure(s.item), g_variable_image_index);
          return true;
        }
        const double end = frames - 0.1;
        out = "state " + Num(Slot(s.item, kSlot_currentState)) + " still stunned before the end " +
              Num(lastIndex < end) + " steps as expected " + Num(std::abs(frame - end / 0.05) < 1.5);
        return false;
      });
  EXPECT_EQ(report, "state 0 still stunned before the end 1 steps as expected 1");
}

TEST(CatAndFruitTest, AFruitOnOpenGroundComesOutAtOnce) {
  const std::string report = Frames(
      res::obj_mapBerry,
      [](const Items& s) {
        SetSlot(s.item, kSlot_Countdown, 50);
        SetSlot(s.item, kSlot_Lifetime, 500);
      },
      [](int, const Items& s, std::string& out) {
        out = "launched " + Num(Slot(s.item, kSlot_Launched)) + " launch " + Num(Slot(s.item, kSlot_Launch)) +
              " locked " + Num(Slot(s.item, kSlot_LockedInPlace)) + " visible " +
              Num(gm::GetReal(Figure(s.item), g_variable_visible)) +
              Num(gm::GetReal(Shadow(s.item), g_variable_visible));
        return false;
      });
  EXPECT_EQ(report, "launched 1 launch 0 locked 0 visible 11");
}

// Inside an unbloomed filler a fruit is hidden and faces the filler's way out; once the filler
// lets it go it comes out after its countdown.
TEST(CatAndFruitTest, AFruitInAFillerWaitsHiddenThenComesOutAfterItsCountdown) {
  const std::string report = Frames(
      res::obj_mapBerry,
      [](const Items& s) {
        SetSlot(s.board.At(0, 4), kSlot_Walkable, 0);
        SetSlot(s.board.At(0, 4), kSlot_OutDir, 2);
        SetSlot(s.item, kSlot_Launch, 0);
        SetSlot(s.item, kSlot_Countdown, 3);
        SetSlot(s.item, kSlot_Lifetime, 500);
      },
      [](int frame, const Items& s, std::string& out) {
        if (frame == 1) {
          out = "hidden " + Num(gm::GetReal(Figure(s.item), g_variable_visible)) +
                Num(gm::GetReal(Shadow(s.item), g_variable_visible)) + " facing " + Num(Slot(s.item, kSlot_Facing)) +
                " |";
          SetSlot(s.item, kSlot_Launch, 1);
          return true;
        }
        out += " " + Num(Slot(s.item, kSlot_Launched));
        return frame < 5;
      });
  EXPECT_EQ(report, "hidden 00 facing 2 | 0 0 0 1");
}

// Off its filler the fruit hops once toward the filler's side; on open ground it never moves.
TEST(CatAndFruitTest, TheFruitsDecisionHopsOffItsFillerOnce) {
  const std::string report = Play(kBoardRoom, [](int, std::string& out) {
    Board board;
    CInstance* const fruit = MakeActor(res::obj_mapBerry, board.At(0, 2));
    const auto decide = [&] {
      SetSlot(fruit, kSlot_DesiredMoveDirection, kNoone);
      SetSlot(fruit, kSlot_JumpVelocity, 0);
      gm::Code(kEntry_ozl_Object_obj_mapBerry_Other_10, fruit, fruit);
      out += "[" + Num(Slot(fruit, kSlot_DesiredMoveDirection)) + " " + Num(Slot(fruit, kSlot_JumpVelocity)) + "]";
    };
    decide();  // open ground
    SetSlot(board.At(0, 2), kSlot_Walkable, 0);
    SetSlot(fruit, kSlot_Facing, 2);
    decide();  // the filler: a hop
    decide();  // again: a plain move
    SetSlot(fruit, kSlot_Facing, 0);
    decide();  // nothing that way
    return false;
  });
  EXPECT_EQ(report, "[-4 0][2 -4][2 0][-4 0]");
}

// Stepping on the fruit collects it for its full worth, warning or not; while play waits it is
// neither collected nor aged.
TEST(CatAndFruitTest, TheHeroineCollectsTheFruitForAPopUpUnlessPlayWaits) {
  struct Collect {
    const char* name;
    double lifetime, waiting;
    const char* expected;
  };
  const Collect cases[] = {
      {"fresh", 500, 0, "fruit 0 figure 0 pop-up 100 at figure 1"},
      {"warning", 0, 0, "fruit 0 figure 0 pop-up 100 at figure 1"},
      {"play waits", 500, 5, "fruit 1 figure 1 lifetime 499"},
  };
  for (const Collect& c : cases) {
    double figureX = 0, figureY = 0, figure = 0, fruitId = 0;
    const std::string report = Frames(
        res::obj_mapBerry,
        [&](const Items& s) {
          SetSlot(s.item, kSlot_Lifetime, c.lifetime);
          SetSlot(s.item, kSlot_WarningTime, 100);
          SetSlot(s.item, kSlot_FadeTime, 30);
          SetSlot(s.item, kSlot_Launch, 0);
          SetSlot(s.item, kSlot_Launched, 1);
          figure = Slot(s.item, kSlot_isoObject);
          fruitId = Id(s.item);
        },
        [&](int frame, const Items& s, std::string& out) {
          if (frame == 1) {
            // Where the figure stands; then she steps onto the fruit's square.
            figureX = X(Figure(s.item)), figureY = Y(Figure(s.item));
            Stand(s.heroine, s.board.At(0, 4));
            gm::Put(gm::Global(kGlobal_WaitingTimer), c.waiting);
            return true;
          }
          const bool fruit = GameRun_Find(static_cast<int>(fruitId)) != nullptr;
          const bool figureLeft = GameRun_Find(static_cast<int>(figure)) != nullptr;
          out = "fruit " + Num(fruit) + " figure " + Num(figureLeft);
          CInstance* const popup = GameRun_First(res::obj_isoBonus);
          if (popup) {
            out += " pop-up " + Num(Slot(popup, kSlot_BonusValue)) + " at figure " +
                   Num(std::abs(X(popup) - figureX) < 1e-3 && Y(popup) <= figureY + 1e-3);
          } else if (fruit) {
            out += " lifetime " + Num(Slot(s.item, kSlot_Lifetime));
          }
          return false;
        });
    EXPECT_EQ(report, c.expected) << c.name;
  }
}

// Past its lifetime the fruit warns; over the last half second it shrinks from under 1 to 0.5
// and it goes the step after, without points.
TEST(CatAndFruitTest, AnUncollectedFruitShrinksAndGoesWithoutPoints) {
  const std::string report = Frames(
      res::obj_mapBerry,
      [](const Items& s) {
        SetSlot(s.item, kSlot_Lifetime, 0);
        SetSlot(s.item, kSlot_WarningTime, 30);
        SetSlot(s.item, kSlot_FadeTime, 30);
      },
      [](int frame, const Items& s, std::string& out) {
        static double fruitId = 0;
        if (frame == 1) fruitId = Id(s.item);
        if (frame == 31) {
          out += " gone " + Num(GameRun_Find(static_cast<int>(fruitId)) == nullptr) + " pop-ups " +
                 Num(GameRun_Instances(res::obj_isoBonus).size());
          return false;
        }
        CInstance* const figure = Figure(s.item);
        if (frame == 1 || frame == 30) {
          out += "[" + Num(Slot(s.item, kSlot_WarningTime)) + " " + Num(gm::GetReal(figure, g_variable_image_xscale)) +
                 " " + Num(gm::GetReal(figure, g_variable_image_yscale)) + "]";
        }
        return true;
      });
  EXPECT_EQ(report, "[29 0.9833 0.9833][0 0.5 0.5] gone 1 pop-ups 0");
}

// While a menu is open neither runs any of its own logic.
TEST(CatAndFruitTest, CatsAndFruitFreezeWhileAMenuIsOpen) {
  const auto frozen = [](int object, const std::function<void(const Items&)>& stage, int slot) {
    return Frames(
        object,
        [&](const Items& s) {
          stage(s);
          Create(s.heroine, 0, 0, res::obj_baseMenu);
        },
        [=](int frame, const Items& s, std::string& out) {
          out += " " + Num(Slot(s.item, slot));
          return frame < 3;
        });
  };
  EXPECT_EQ(frozen(
                res::obj_mapBerry, [](const Items& s) { SetSlot(s.item, kSlot_Lifetime, 500); }, kSlot_Lifetime),
            " 500 500 500");
  EXPECT_EQ(frozen(
                res::obj_mapCat,
                [](const Items& s) {
                  SetSlot(s.item, kSlot_currentState, 4);
                  gm::Set(Figure(s.item), g_variable_image_index, 3.95);
                },
                kSlot_currentState),
            " 4 4 4");
}
