// The actor step: a kill played out to the score or to regeneration, timers while play waits,
// landing, the sound volume, an open menu freezing play, and the heroine's death.
#include <gtest/gtest.h>

#include "ActorWorldFixture.h"
#include "Files/Code/Function.h"

using namespace actor_world;

namespace {

// Asks the runtime by id, so it also works for instances that are already gone. The call is made
// on behalf of the first remaining actor, or of none when the room has no actors left.
bool Live(double id) {
  CInstance* const any = Actors().empty() ? nullptr : Actors().front();
  return gm::CallReal(g_builtin_instance_exists, any, any, {id}) > 0.5;
}

}  // namespace

// Frame 1 only marks the actor, frame 2 shows the death begun in state 10, and frame 3 shows the
// score in place of the actor. Negative velocity is upward, so -8 is the throw.
TEST(ActorStatesTest, AKillFreesTheSquareAtOnceThrowsTheActorUpAndEndsInAScore) {
  const std::string report = Play(res::Board, [](int frame, std::string& out) {
    // Ids are kept instead of pointers because the actor, figure and shadow no longer exist when
    // frame 3 asks about them.
    static double actor = 0, figure = 0, shadow = 0;
    if (frame == 1) {
      CInstance* const b = Actors()[1];
      actor = Id(b);
      figure = Slot(b, kSlot_isoObject);
      shadow = Slot(b, kSlot_isoShadow);
      Script(kEntry_ozl_Script_KillObject, b, {actor});
      out += "marked " + N(Slot(b, kSlot_DieOnNextUpdate)) + ";";
      return true;
    }
    if (frame == 2) {
      CInstance* const b = Find(actor);
      out += " state " + N(Slot(b, kSlot_currentState)) + " velocity " + N(Slot(b, kSlot_JumpVelocity)) +
             " square free " + N(Slot(Cell(2, 2), kSlot_OwnedBy) == kNoone) + " deaths " +
             N(Global(kGlobal_enemyRecentDeathCount)) + " timer " + N(Global(kGlobal_enemyRecentDeathTimer)) + ";";
      return true;
    }
    // Its figure has no frames to play: the score comes on the next step.
    const std::vector<CInstance*> bonuses = GameRun_Instances(res::obj_isoBonus);
    // With no bonus in the room a dash is reported, so a failure shows up in the comparison
    // instead of reading past an empty list.
    out += " bonuses " + std::to_string(bonuses.size()) + " worth " +
           (bonuses.empty() ? "-" : N(Slot(bonuses[0], kSlot_BonusValue))) + " actor " + N(Live(actor)) + " figure " +
           N(Live(figure)) + " shadow " + N(Live(shadow));
    return false;
  });
  EXPECT_EQ(
      report,
      "marked 1; state 10 velocity -8 square free 1 deaths 1 timer 30; bonuses 1 worth 100 actor 0 figure 0 shadow 0");
}

// Follows the killed actor through state 12 (returning), state 9 (regenerating) and state 0
// (idle), noting the frame on which each of the first two is first seen. The final position
// 256,160 is the regeneration square, and the bonus count of 0 shows that this kill is not scored.
TEST(ActorStatesTest, ARegeneratingActorGlidesBackShrunkAndGrowsForRegenTimeStepsBeforeItIsIdle) {
  const std::string report = Play(res::Board, [](int frame, std::string& out) {
    CInstance* const b = Actors()[1];
    CInstance* const figure = Find(Slot(b, kSlot_isoObject));
    static int returning = 0, regenerating = 0;
    if (frame == 1) {
      Set(b, kSlot_CanRegenerate, 1);
      Set(b, kSlot_RegenTime, 10);
      // A mirrored figure shows that the shrinking and growing keep the sign of the x scale: it is
      // drawn at -0.25 and ends at -1, while y goes from 0.25 to 1.
      gm::Set(figure, g_variable_image_xscale, gm::Value(-1.0));
      Script(kEntry_ozl_Script_KillObject, b, {Id(b)});
      return true;
    }
    const double state = Slot(b, kSlot_currentState);
    if (!returning && state == 12) {
      returning = frame;
      out += "returning: count " + N(Slot(b, kSlot_MoveCount)) + " offset " + N(Slot(b, kSlot_RegenOffset)) + ";";
    }
    if (returning && frame == returning + 1) out += " drawn " + N(Builtin(figure, "image_xscale")) + ";";
    if (!regenerating && state == 9) {
      regenerating = frame;
      out += " regenerating after " + std::to_string(frame - returning) + " steps: timer " +
             N(Slot(b, kSlot_stateTimer)) + " drawn " + N(Builtin(figure, "image_xscale")) + "/" +
             N(Builtin(figure, "image_yscale")) + ";";
    }
    // The timer is 10 on the first regenerating frame and 0 ten steps later, when the figure has
    // its full size. The state changes one step after that, hence idle in step 11.
    if (regenerating && state == 9 && Slot(b, kSlot_stateTimer) == 0) {
      out += " grown " + N(Builtin(figure, "image_xscale")) + "/" + N(Builtin(figure, "image_yscale")) + ";";
    }
    if (regenerating && state == 0) {
      out += " idle in step " + std::to_string(frame - regenerating) + " at " + N(X(b)) + "," + N(Y(b)) + " bonuses " +
             std::to_string(GameRun_Instances(res::obj_isoBonus).size());
      return false;
    }
    return frame < 400;
  });
  EXPECT_EQ(
      report,
      "returning: count 64 offset 4; drawn -0.25; regenerating after 58 steps: timer 10 drawn -0.25/0.25; grown -1/1; "
      "idle in step 11 at 256,160 bonuses 0");
}

TEST(ActorStatesTest, TimersStandWhilePlayWaitsButTheCooldownCounts) {
  const std::string report = Play(res::Board, [](int frame, std::string& out) {
    CInstance* const b = Actors()[1];
    if (frame == 1) {
      Set(b, kSlot_stateTimer, 5);
      Set(b, kSlot_PickupCooldown, 3);
      // Far longer than the test runs, so play is still waiting at the check. Two steps pass
      // between frame 1 and frame 3: the cooldown goes from 3 to 1 and the state timer stays at 5.
      SetGlobal(kGlobal_WaitingTimer, 100);
      return true;
    }
    if (frame < 3) return true;
    out = "timer " + N(Slot(b, kSlot_stateTimer)) + " cooldown " + N(Slot(b, kSlot_PickupCooldown));
    return false;
  });
  EXPECT_EQ(report, "timer 5 cooldown 1");
}

TEST(ActorStatesTest, ALandingPutsTheActorOnTheGroundAndOnlyAHardOneIsHeard) {
  // Needs the controller's PlaySFXAudio: the landing sound is played through it.
  for (const double velocity : {2.0, 2.25}) {
    const std::string report = Play(res::Board, [&](int frame, std::string& out) {
      CInstance* const b = Actors()[1];
      if (frame == 1) {
        // One step of gravity (0.25) brings the velocity to the given one and the figure below ground.
        Set(b, kSlot_JumpVelocity, velocity - 0.25);
        // Positive offsets lie below the ground. For 2.25 the actor starts at velocity 2 and
        // offset -1.75, so a single step at either speed takes it past 0 and forces the landing
        // within this step.
        Set(b, kSlot_JumpOffset, -velocity + 0.5);
        Set(b, kSlot_landingSound, res::snd_playerLand);
        return true;
      }
      int isPlaying = -1;
      Code_Function_Find("audio_is_playing", &isPlaying);
      gm::Value playing;
      // A copy is needed because the temporary value ends with this statement, while args points
      // at it until the call is made.
      ScriptValue sound = *gm::Value(res::snd_playerLand).Raw();
      ScriptValue* args[] = {&sound};
      VM_CallBuiltin(b, b, playing.Raw(), 1, isPlaying, args);
      out = "offset " + N(Slot(b, kSlot_JumpOffset)) + " velocity " + N(Slot(b, kSlot_JumpVelocity)) + " heard " +
            N(playing.Real());
      return false;
    });
    EXPECT_EQ(report, std::string("offset 0 velocity 0 heard ") + (velocity > 2 ? "1" : "0")) << velocity;
  }
}

TEST(ActorStatesTest, TheVolumeFallsWithTheSquaredDistanceToTheHeroine) {
  // The heroine stands nowhere on the board (no square), so only her position counts.
  struct Case {
    double dx, dy;
    const char* expected;
  };
  // 0.9424 equals 1 - 48 * 48 / 40000. The same sum would give 0.7616 for (80, 56), so the 0.1 of
  // the two farther positions does not follow that curve.
  const Case cases[] = {{0, 0, "1"}, {48, 0, "0.9424"}, {80, 56, "0.1"}, {96, 48, "0.1"}};
  std::string expected;
  for (const Case& c : cases) expected += std::string(c.expected) + " ";
  expected += "waiting 0.09";
  const std::string report = Play(res::Board, [&](int frame, std::string& out) {
    CInstance* const heroine = Actors()[0];
    CInstance* const b = Actors()[1];
    // Case i is set up on frame i + 1 and its volume read on frame i + 2, before the next position
    // is set. With four cases, frame 5 reads the last one and starts the waiting, and frame 6
    // reads the volume under it.
    const int index = frame - 1;
    if (frame == 1) {
      MakeHeroine(heroine);
      for (const int slot : {kSlot_currentTile, kSlot_destinationTile, kSlot_previousTile}) Set(heroine, slot, kNoone);
    } else if (index <= static_cast<int>(std::size(cases))) {
      out += N(Slot(b, kSlot_volume)) + " ";
    }
    if (index < static_cast<int>(std::size(cases))) {
      // Offsets are taken from 192,192, where the listening actor stands.
      SetXY(heroine, 192 + cases[index].dx, 192 + cases[index].dy);
      return true;
    }
    if (index == static_cast<int>(std::size(cases))) {
      // The heroine stays at the last position, so the change from 0.1 to 0.09 comes from the
      // waiting alone.
      SetGlobal(kGlobal_WaitingTimer, 10);
      return true;
    }
    out += "waiting " + N(Slot(b, kSlot_volume));
    return false;
  });
  EXPECT_EQ(report, expected);
}

// No heroine is set up here, so the volume does not depend on a distance to her. The expected text
// also requires exactly two actors in the room.
TEST(ActorStatesTest, ActorsInTheStoryRoomSoundAtHalfVolume) {
  const std::string report = Play(res::Story, [](int frame, std::string& out) {
    if (frame < 3) return true;
    for (CInstance* actor : Actors()) out += N(Slot(actor, kSlot_volume)) + " ";
    return false;
  });
  EXPECT_EQ(report, "0.5 0.5 ");
}

// Frame 1 gives the actor something of each kind to do: a move east, an upward velocity, a
// cooldown and a raised square. Three steps later the first three are untouched. Even the cooldown
// stands, which does count down while play merely waits.
TEST(ActorStatesTest, WhileAMenuIsOpenNothingMovesFallsOrCountsButFiguresArePlaced) {
  const std::string report = Play(res::Board, [](int frame, std::string& out) {
    CInstance* const b = Actors()[1];
    if (frame == 1) {
      gm::Call(g_builtin_instance_create, b, b, {0, 0, res::obj_baseMenu});
      StartMove(b, 2);
      Set(b, kSlot_JumpVelocity, -1);
      Set(b, kSlot_PickupCooldown, 4);
      // The drawn height closes half the gap in each step: 2, 3, then 3.5 after three steps. It
      // shows that figures are still being placed under the menu.
      Set(Cell(2, 2), kSlot_elevation, 4);
      return true;
    }
    if (frame < 4) return true;
    out = "at " + N(X(b)) + " count " + N(Slot(b, kSlot_MoveCount)) + " velocity " + N(Slot(b, kSlot_JumpVelocity)) +
          " cooldown " + N(Slot(b, kSlot_PickupCooldown)) + " drawn height " + N(Slot(b, kSlot_isoElevation));
    return false;
  });
  EXPECT_EQ(report, "at 192 count 64 velocity -1 cooldown 4 drawn height 3.5");
}

TEST(ActorStatesTest, TheHeroinesDeathFallsBelowTheBoardForTwoSecondsThenOpensTheDeathMenu) {
  GameRunOptions options;
  options.arguments = {"-noaudio"};
  const std::string report = Play(
      res::Board,
      [](int frame, std::string& out) {
        CInstance* const heroine = Actors()[0];
        static int dying = 0;
        if (frame == 1) {
          MakeHeroine(heroine);
          // Her dying look writes to her shadow; without one it is skipped.
          CInstance* const shadow = Find(Slot(heroine, kSlot_isoShadow));
          gm::Call(g_builtin_instance_destroy, shadow, shadow);
          Script(kEntry_ozl_Script_KillObject, heroine, {Id(heroine)});
          return true;
        }
        // Latches the first frame of the death; the later checks count from it.
        if (!dying && Slot(heroine, kSlot_currentState) == 10) {
          dying = frame;
          out += "timer " + N(Slot(heroine, kSlot_stateTimer)) + " waiting " + N(Global(kGlobal_WaitingTimer)) + ";";
        }
        // Positive offsets point down, so more than 100 means she is well below the board. This
        // looks 20 steps before the menu is due, while her figure still exists.
        if (frame == dying + 100) {
          CInstance* const figure = Find(Slot(heroine, kSlot_isoObject));
          out += " falling " + N(Slot(heroine, kSlot_JumpOffset) > 100) + " figure depth " +
                 N(Builtin(figure, "depth")) + ";";
        }
        CInstance* const menu = GameRun_First(res::obj_deathMenu);
        if (menu) {
          out += " menu after " + std::to_string(frame - dying) + " steps at " + N(X(menu)) + "," + N(Y(menu));
          return false;
        }
        // Gives up if the menu never opens; the report then lacks its last part and the comparison
        // fails.
        return frame < 400;
      },
      options);
  EXPECT_EQ(report, "timer 120 waiting 120; falling 1 figure depth 0; menu after 120 steps at 40,30");
}

// Only the square ahead is taken. A walking actor facing east on (2, 2) could still turn north, as
// the decision table shows, but the slider does not. The kill only marks it in this step, so it
// can still be read on frame 2, and the count of 0 shows that no move was begun.
TEST(ActorStatesTest, ASlideThatCannotGoOnEndsInAKill) {
  const std::string report = Play(res::Board, [](int frame, std::string& out) {
    CInstance* const b = Actors()[1];
    if (frame == 1) {
      // Sliding east from (2, 2) into the square C holds: the decision finds no way on.
      Place(Actors()[2], Cell(3, 2));
      Set(b, kSlot_AutoMove, 1);
      Set(b, kSlot_currentState, 7);
      Set(b, kSlot_Facing, 2);
      return true;
    }
    out = "marked " + N(Slot(b, kSlot_DieOnNextUpdate)) + " count " + N(Slot(b, kSlot_MoveCount));
    return false;
  });
  EXPECT_EQ(report, "marked 1 count 0");
}
