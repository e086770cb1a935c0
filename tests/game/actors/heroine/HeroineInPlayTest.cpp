// The heroine in play on a board, frame by frame, with the actor base moving her and carrying
// her load: her walks and turns from held directions, and a cat lifted, carried and set down.
// The suites do the controller's part of a step: before each frame they clear her keyPressed
// and set ControlCode.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "HeroineStageFixture.h"

using namespace stage;

namespace {

struct InPlay {
  Board& board;
  CInstance* heroine;
  CInstance* cat;
};

// Frames with the heroine on (2, 2) facing 3 and a cat on (4, 4): control gives each frame's
// ControlCode (frame 1 first), report is read after each frame until it ends the run.
std::string PlayFrames(const std::function<void(const InPlay&)>& stage, const std::function<double(int frame)>& control,
                       const std::function<bool(int frame, const InPlay&, std::string& out)>& report) {
  std::unique_ptr<Board> board;
  CInstance* heroine = nullptr;
  CInstance* cat = nullptr;
  return stage::Play(kBoardRoom, [&](int frame, std::string& out) {
    if (frame == 1) {
      board = std::make_unique<Board>();
      heroine = MakeActor(res::obj_mapPlayer, board->At(2, 2));
      StandHeroine(heroine, board->At(2, 2), 3);
      SetSlot(heroine, kSlot_MoveSteps, 17);
      SetSlot(heroine, kSlot_PickupRate, 0.2);
      cat = MakeActor(res::obj_mapCat, board->At(4, 4));
      stage(InPlay{*board, heroine, cat});
    } else if (!report(frame - 1, InPlay{*board, heroine, cat}, out)) {
      return false;
    }
    for (int d = 0; d < 4; ++d) SetCell(heroine, kSlot_keyPressed, d, 0);
    gm::Put(gm::Global(kGlobal_ControlCode), control(frame));
    return true;
  });
}

// Per frame: her facing, and "w" once she walks.
bool Steps(int frame, const InPlay& p, std::string& out, int frames) {
  out += Num(Slot(p.heroine, kSlot_Facing)) + (Slot(p.heroine, kSlot_MoveCount) > 0 ? "w " : " ");
  return frame < frames;
}

// A cat riding in her hands.
void Carrying(const InPlay& p) {
  SetSlot(p.board.At(4, 4), kSlot_OwnedBy, kNoone);
  SetSlot(p.cat, kSlot_CarriedBy, Id(p.heroine));
  SetSlot(p.cat, kSlot_PickupDirection, 0);
  SetSlot(p.cat, kSlot_currentState, 8);
  SetSlot(p.heroine, kSlot_ObjectCarried, Id(p.cat));
}

}  // namespace

TEST(HeroineInPlayTest, HeldKeysTurnHerAndWalkHerByTheHoldTimes) {
  const auto steps = [](int frames) {
    return [=](int frame, const InPlay& p, std::string& out) { return Steps(frame, p, out, frames); };
  };
  // Her facing: she walks on the second step.
  EXPECT_EQ(PlayFrames([](const InPlay&) {}, [](int) { return 8; }, steps(3)), "3 3w 3w ");
  // A new direction: she turns on the first step and walks on the third.
  EXPECT_EQ(PlayFrames([](const InPlay&) {}, [](int) { return 4; }, steps(4)), "2 2 2w 2w ");
  // A one-step tap only turns her.
  EXPECT_EQ(PlayFrames([](const InPlay&) {}, [](int frame) { return frame == 1 ? 4 : 0; }, steps(4)), "2 2 2 2 ");
  // Carrying, after steps without a direction: she walks on the eleventh.
  EXPECT_EQ(PlayFrames(
                Carrying, [](int) { return 4; }, steps(12)),
            "2 2 2 2 2 2 2 2 2 2 2w 2w ");
}

// The action lifts the cat ahead onto her; a second one, once it rides, sets it down ahead,
// where it lands stunned, owning its square, and in time sleeps again.
TEST(HeroineInPlayTest, SheLiftsTheCatAheadCarriesItAndSetsItDownStunned) {
  int lifted = 0, riding = 0, setDown = 0, landed = 0, asleep = 0;
  const std::string report = PlayFrames(
      [](const InPlay& p) {
        SetSlot(p.board.At(4, 4), kSlot_OwnedBy, kNoone);
        Stand(p.cat, p.board.At(2, 3));
      },
      [&](int frame) { return frame == 1 || (riding && !setDown && frame > riding + 6) ? 16 : 0; },
      [&](int frame, const InPlay& p, std::string& out) {
        const double pickup = Slot(p.cat, kSlot_PickupDirection);
        const bool carried = Slot(p.cat, kSlot_CarriedBy) == Id(p.heroine);
        if (!lifted && carried && pickup == 1) {
          lifted = frame;
          out += "lifted in step " + Num(frame) + " |";
        }
        if (lifted && !riding && carried && pickup == 0) riding = frame;
        // The step after the lift ends it rides: at her map position, casting no shadow, drawn just
        // in front of her.
        if (riding && frame == riding + 1) {
          out += " rides at her " + Num(X(p.cat) == X(p.heroine) && Y(p.cat) == Y(p.heroine)) + " shadow " +
                 Num(gm::GetReal(Shadow(p.cat), g_variable_visible)) + " in front " +
                 Num(gm::GetReal(Figure(p.cat), g_variable_depth) ==
                     gm::GetReal(Figure(p.heroine), g_variable_depth) - 1) +
                 " |";
        }
        if (riding && !setDown && pickup == -1) setDown = frame;
        if (setDown && !landed && !carried) {
          landed = frame;
          out += " lands state " + Num(Slot(p.cat, kSlot_currentState)) + " owns ahead " +
                 Num(Slot(p.board.At(2, 3), kSlot_OwnedBy) == Id(p.cat)) + " she holds " +
                 Num(Slot(p.heroine, kSlot_ObjectCarried)) + " |";
        }
        if (landed && !asleep && Slot(p.cat, kSlot_currentState) == 0) {
          asleep = frame;
          out += " sleeps again";
        }
        return frame < 400 && !asleep;
      });
  EXPECT_EQ(
      report,
      "lifted in step 1 | rides at her 1 shadow 0 in front 1 | lands state 4 owns ahead 1 she holds -4 | sleeps again");
}

namespace {

std::string SquareOf(const InPlay& p, double id) {
  for (int c = 0; c < 5; ++c) {
    for (int r = 0; r < 5; ++r) {
      if (Id(p.board.At(c, r)) == id) return Num(c) + "," + Num(r);
    }
  }
  return Num(id);
}

}  // namespace

// Past the reach of a new decision, the opposite key alone sends her straight back; she ends on
// her square. (Let go near the centre she left, she would only stop there.)
TEST(HeroineInPlayTest, TheOppositeKeyMidWalkSendsHerBack) {
  const std::string report =
      PlayFrames([](const InPlay&) {}, [](int frame) { return frame <= 8    ? 8
                                                              : frame <= 10 ? 2
                                                                            : 0; },
                 [](int frame, const InPlay& p, std::string& out) {
                   if (frame == 8 || frame == 9) out += "facing " + Num(Slot(p.heroine, kSlot_Facing)) + " | ";
                   if (frame < 60) return true;
                   out += "on " + SquareOf(p, Slot(p.heroine, kSlot_currentTile)) + " at centre " +
                          Num(std::abs(X(p.heroine) - X(p.board.At(2, 2))) < 0.5 &&
                              std::abs(Y(p.heroine) - Y(p.board.At(2, 2))) < 0.5);
                   return false;
                 });
  EXPECT_EQ(report, "facing 3 | facing 1 | on 2,2 at centre 1");
}

// A cat on the square ahead blocks her: holding toward it she never leaves her square.
TEST(HeroineInPlayTest, SheNeverEntersAnOwnedSquare) {
  const std::string report = PlayFrames(
      [](const InPlay& p) {
        SetSlot(p.board.At(4, 4), kSlot_OwnedBy, kNoone);
        Stand(p.cat, p.board.At(2, 3));
      },
      [](int) { return 8; },
      [](int frame, const InPlay& p, std::string& out) {
        if (frame < 40) return true;
        out = "on " + SquareOf(p, Slot(p.heroine, kSlot_currentTile)) + " ahead owned by cat " +
              Num(Slot(p.board.At(2, 3), kSlot_OwnedBy) == Id(p.cat)) + " within her square " +
              Num(std::abs(Y(p.heroine) - Y(p.board.At(2, 2))) < 8);
        return false;
      });
  EXPECT_EQ(report, "on 2,2 ahead owned by cat 1 within her square 1");
}

namespace {

std::vector<double> g_soundsPlayed;
void RecordPlay(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc > 0) g_soundsPlayed.push_back(ScriptValue_GetReal(&args[0]));
  ScriptValue_SetReal(&result, -1);  // no voice
}

}  // namespace

// A fruit that comes out of its filler pops; one on open ground comes out silently.
TEST(HeroineInPlayTest, OnlyAFruitComingOutOfItsFillerPops) {
  for (const double walkable : {0.0, 1.0}) {
    const std::string report = PlayFrames(
        [&](const InPlay& p) {
          Code_Function_Replace("audio_play_sound", RecordPlay);
          g_soundsPlayed.clear();
          CInstance* const fruit = MakeActor(res::obj_mapBerry, p.board.At(0, 4));
          SetSlot(p.board.At(0, 4), kSlot_Walkable, walkable);
          SetSlot(fruit, kSlot_Countdown, 2);
          SetSlot(fruit, kSlot_Lifetime, 500);
        },
        [](int) { return 0; },
        [](int frame, const InPlay&, std::string& out) {
          if (frame < 5) return true;
          int pops = 0;
          for (const double sound : g_soundsPlayed) pops += sound == res::snd_fruitPop;
          out = "pops " + Num(pops);
          return false;
        });
    EXPECT_EQ(report, walkable > 0.5 ? "pops 0" : "pops 1") << walkable;
  }
}
