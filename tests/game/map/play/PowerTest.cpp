// Switches, elevators and bollards on a board with one group of two switches, a bollard and an
// elevator between squares at 5 and 15, a lone switch, and a raised bollard alone in its group.
// The tests play the heroine and a cat by writing the squares' occupants and the actors' places.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BoardPlayFixture.h"

using namespace board_play;

namespace {

CInstance* Cat() { return GameRun_First(res::obj_mapCat); }
CInstance* FirstSwitch() { return TileAt(0, 0); }
CInstance* Bollard() { return TileAt(2, 0); }
CInstance* SecondSwitch() { return TileAt(3, 0); }
CInstance* LoneSwitch() { return TileAt(5, 0); }
CInstance* Elevator() { return TileAt(1, 2); }
CInstance* RaisedBollard() { return TileAt(0, 4); }

void StandOn(CInstance* square, CInstance* actor) { SetSlot(square, kSlot_OwnedBy, actor ? IdOf(actor) : kNoone); }

// An actor as its own events would leave it: at rest at a map position.
void PlaceActor(CInstance* actor, double x, double y, CInstance* tile = nullptr) {
  SetBuiltin(actor, "x", x);
  SetBuiltin(actor, "y", y);
  SetSlot(actor, kSlot_MoveCount, 0.0);
  SetSlot(actor, kSlot_destinationTile, tile ? IdOf(tile) : kNoone);
  SetSlot(actor, kSlot_currentTile, tile ? IdOf(tile) : kNoone);
  SetSlot(actor, kSlot_isoObject, kNoone);
}

std::string Powered() {
  std::string out;
  for (CInstance* square : {FirstSwitch(), Bollard(), SecondSwitch(), Elevator(), LoneSwitch()}) {
    out += Num(Slot(square, kSlot_Energized));
  }
  return out;
}

double TopBackground(CInstance* square) { return CallReal("tile_get_background", {SlotAt(square, kSlot_Tiles, 0)}); }

CInstance* Visual(CInstance* square) { return GameRun_Find(static_cast<int>(Slot(square, kSlot_isoObject))); }

std::string Sprite(CInstance* square) {
  const double sprite = Builtin(Visual(square), "sprite_index");
  if (sprite == res::spr_isoBollardUp) return "up";
  if (sprite == res::spr_isoBollardDown) return "down";
  if (sprite == res::spr_isoBollardRise) return "rise";
  if (sprite == res::spr_isoBollardFall) return "fall";
  return Num(sprite);
}

std::string SoundsOf(int sound) {
  std::string steps;
  for (const Call& call : CallsOf("audio_play_sound")) {
    if (call.args[0] == sound) steps += " " + std::to_string(call.frame);
  }
  return steps.empty() ? " none" : steps;
}

}  // namespace

TEST(PowerTest, ASwitchHeldByTheHeroineOrACatPowersItsGroupUntilTheLastSwitchIsLeft) {
  const std::string report = PlayRoom(kPowerRoom, [](int step, std::string& out) {
    if (step == 0) {
      PlaceActor(Heroine(), 0, 0, FirstSwitch());
      PlaceActor(Cat(), 48, 0, SecondSwitch());
      out += "members " + Num(Slot(FirstSwitch(), kSlot_PowerGroupMembers)) + " lone " +
             Num(Slot(LoneSwitch(), kSlot_PowerGroupMembers)) + "\n";
    }
    if (step == 2) {
      StandOn(FirstSwitch(), Heroine());
      StandOn(LoneSwitch(), Heroine());
    }
    if (step == 3) {
      out += "pressed " + Powered() + " tint " + Num(Builtin(FirstSwitch(), "image_blend")) + " " +
             Num(Builtin(Bollard(), "image_blend")) + " top " +
             Num(TopBackground(FirstSwitch()) == res::bkg_elevatorTiles) + " lone triggered " +
             Num(Slot(LoneSwitch(), kSlot_Triggered)) + "\n";
      StandOn(SecondSwitch(), Cat());
    }
    if (step == 5) StandOn(FirstSwitch(), nullptr);
    if (step == 6) {
      out += "one left " + Powered() + "\n";
      StandOn(SecondSwitch(), nullptr);
    }
    if (step == 7) {
      out += "none left " + Powered() + " tint " + Num(Builtin(FirstSwitch(), "image_blend")) + " top " +
             Num(TopBackground(SecondSwitch()) == res::bkg_elevatorTilesOff) + "\n";
    }
    return step < 7;
  });
  EXPECT_EQ(report,
            "members 4 lone 1\n"
            "pressed 11110 tint 13421823 13421823 top 1 lone triggered 0\n"  // 0xCCCCFF
            "one left 11110\n"
            "none left 00000 tint 11711231 top 1\n");  // 0xB2B2FF
}

TEST(PowerTest, ARaisedBollardAloneInItsGroupIsPoweredForGoodAndLowersInItsFirstStep) {
  const std::string report = PlayRoom(kPowerRoom, [](int step, std::string& out) {
    CInstance* bollard = RaisedBollard();
    if (step == 0) {
      Record({"audio_play_sound"});
      out += "start " + Sprite(bollard) + " walkable " + Num(Slot(bollard, kSlot_Walkable)) + " always " +
             Num(Slot(bollard, kSlot_AlwaysEnergized)) + "\n";
    }
    if (step == 1 || step == 40) {
      out += std::to_string(step) + ": " + Sprite(bollard) + " setting " + Num(Slot(bollard, kSlot_currentSetting)) +
             " moving " + Num(Slot(bollard, kSlot_animating)) + " walkable " + Num(Slot(bollard, kSlot_Walkable)) +
             "\n";
    }
    if (step == 40) out += "drag sound at" + SoundsOf(res::snd_stoneDrag);
    return step < 40;
  });
  // No heroine: the bollard moves without a sound.
  EXPECT_EQ(report,
            "start up walkable 0 always 1\n"
            "1: fall setting 0 moving 1 walkable 0\n"
            "40: down setting 0 moving 0 walkable 1\n"
            "drag sound at none");
}

TEST(PowerTest, ABollardDoesNotRiseOntoItsOccupantNorTrapTheHeroineAndReversesFromTheMirroredFrame) {
  const std::string report = PlayRoom(kPowerRoom, [](int step, std::string& out) {
    CInstance* bollard = Bollard();
    CInstance* square = TileAt(1, 0);
    auto state = [&] {
      return Sprite(bollard) + " setting " + Num(Slot(bollard, kSlot_currentSetting)) + " walkable " +
             Num(Slot(bollard, kSlot_Walkable));
    };
    if (step == 0) {
      Record({"audio_play_sound"});
      PutGlobal(kGlobal_PlayerID, IdOf(Heroine()));
      PlaceActor(Heroine(), 16, 0, square);  // beside the bollard, the first switch her only other way
      PlaceActor(Cat(), 48, 0, SecondSwitch());
      StandOn(SecondSwitch(), Cat());  // powers the group in step 1: the bollard wants up
    }
    if (step == 3) {
      out += "heroine beside: " + state() + "\n";
      PlaceActor(Heroine(), 0, 0, FirstSwitch());
      StandOn(bollard, Cat());  // something else stands on it now
    }
    if (step == 5) {
      out += "occupied: " + state() + "\n";
      StandOn(bollard, nullptr);
    }
    if (step == 6) out += "free: " + state() + " drag sound at" + SoundsOf(res::snd_stoneDrag) + "\n";
    if (step == 8) {
      SetBuiltin(Visual(bollard), "image_speed", 0);  // held at frame 3 when the power goes
      SetBuiltin(Visual(bollard), "image_index", 3);
      SetSlot(bollard, kSlot_Energized, 0.0);  // the power goes in mid-rise
    }
    if (step == 9)
      out += "reversed: " + Sprite(bollard) + " frame " + Num(std::floor(Builtin(Visual(bollard), "image_index")));
    return step < 9;
  });
  EXPECT_EQ(report,
            "heroine beside: down setting 0 walkable 1\n"
            "occupied: down setting 0 walkable 0\n"
            // 1: the raised bollard lowering and group 3's bollard rising
            "free: rise setting 1 walkable 0 drag sound at 1 1 6\n"
            "reversed: fall frame 6");
}

TEST(PowerTest, AnElevatorTravelsPausesWaitsForActorsAndFinishesATravelWithoutPower) {
  const std::string report = PlayRoom(kPowerRoom, [](int step, std::string& out) {
    static double lastTarget = 0;
    static bool travelling = false;
    CInstance* elevator = Elevator();
    const double x = Builtin(elevator, "x"), y = Builtin(elevator, "y");
    if (step == 0) {
      Record({"audio_play_sound"});
      PutGlobal(kGlobal_PlayerID, IdOf(Heroine()));
      PlaceActor(Heroine(), 0, 0, FirstSwitch());
      PlaceActor(Cat(), 200, 200);
      CallReal("instance_create", {300, 300, res::obj_mapBlockHead});
      out += "spans " + Num(Slot(elevator, kSlot_minElevation)) + "-" + Num(Slot(elevator, kSlot_maxElevation)) + "\n";
      lastTarget = Slot(elevator, kSlot_elevationTarget);
    }
    if (step == 2) StandOn(FirstSwitch(), Heroine());  // powers the group in step 3
    // The heroine walks onto the platform from the side during its pause: it waits for her.
    if (step == 60) {
      SetBuiltin(Heroine(), "x", x + 8);
      SetBuiltin(Heroine(), "y", y);
      SetSlot(Heroine(), kSlot_MoveCount, 3.0);
      SetSlot(Heroine(), kSlot_destinationTile, IdOf(elevator));
      StandOn(elevator, Heroine());
    }
    if (step == 80) SetBuiltin(Heroine(), "x", x + 3);
    if (step == 83) StandOn(FirstSwitch(), nullptr);  // the power goes during the travel down
    // A cat on a neighbouring square heading for the platform, far from it, and no heroine.
    if (step == 150) {
      StandOn(elevator, nullptr);
      PutGlobal(kGlobal_PlayerID, kNoone);
      PlaceActor(Cat(), x + 40, y, TileAt(2, 2));
      SetSlot(Cat(), kSlot_destinationTile, IdOf(elevator));
      StandOn(TileAt(2, 2), Cat());
      StandOn(FirstSwitch(), Heroine());
    }
    if (step == 170) SetSlot(Cat(), kSlot_destinationTile, IdOf(TileAt(2, 2)));
    // A rock troll about to leave the platform onto a square it can step to keeps it waiting.
    if (step == 180) {
      CInstance* troll = GameRun_First(res::obj_mapBlockHead);
      PlaceActor(troll, x, y, elevator);
      SetSlot(troll, kSlot_localState, 2.0);
      SetSlot(troll, kSlot_Facing, 2.0);
      SetSlot(troll, kSlot_isoElevation, 15.0);
      SetSlot(troll, kSlot_maxStepHeight, 4.0);
      StandOn(elevator, troll);
    }
    if (step == 260) SetSlot(GameRun_First(res::obj_mapBlockHead), kSlot_localState, 0.0);

    const double target = Slot(elevator, kSlot_elevationTarget);
    const double elevation = Slot(elevator, kSlot_elevation);
    if (target != lastTarget) {
      out += std::to_string(step) + ": off to " + Num(target) + "\n";
      travelling = true;
    }
    if (step > 0 && target == lastTarget && Slot(elevator, kSlot_InMotion) > 0.5 && !travelling) {
      out += std::to_string(step) + ": departs in place\n";
    }
    if (travelling && elevation == target) {
      out += std::to_string(step) + ": at " + Num(elevation) + "\n";
      travelling = false;
    }
    lastTarget = target;
    if (step == 300) {
      out += "up sounds at" + SoundsOf(res::snd_elevatorUp) + "; down sounds at" + SoundsOf(res::snd_elevatorDown);
    }
    return step < 300;
  });
  EXPECT_EQ(report,
            "spans 5-15\n"
            "4: off to 15\n"    // the first step it sees the power (switches step after elevators)
            "9: at 15\n"        // a unit a step
            "81: off to 5\n"    // a 60-step pause, then the heroine walking on until within 4 units
            "91: at 5\n"        // the power went at 84: the travel ends all the same, and it stays
            "171: off to 15\n"  // powered again at 151, held while the cat heads for it
            "181: at 15\n"
            "261: off to 5\n"  // held while the troll was about to step off onto the square at 15
            "271: at 5\n"
            // Without a heroine the platform leaves silently (61 and 122: group 3's flat elevator).
            "up sounds at 4; down sounds at 61 81 122");
}

// Group 3 has an elevator and a bollard and no switch: powered for good, also when the heroine
// leaves the elevator; the elevator, level with its only neighbour, departs in place after each
// pause.
TEST(PowerTest, AGroupWithoutASwitchStaysPoweredAndAFlatElevatorDepartsInPlace) {
  const std::string report = PlayRoom(kPowerRoom, [](int step, std::string& out) {
    static std::string departures;
    CInstance* elevator = TileAt(0, 6);
    CInstance* bollard = TileAt(1, 6);
    if (step == 0) {
      Record({"audio_play_sound"});
      PutGlobal(kGlobal_PlayerID, IdOf(Heroine()));
      PlaceActor(Heroine(), 0, 96);
      out += "always " + Num(Slot(elevator, kSlot_AlwaysEnergized)) + Num(Slot(bollard, kSlot_AlwaysEnergized)) + "\n";
    }
    if (step == 5) StandOn(elevator, Heroine());
    if (step == 10) StandOn(elevator, nullptr);
    if (step == 11) {
      out += "left: triggered " + Num(Slot(elevator, kSlot_Triggered)) + " powered " +
             Num(Slot(elevator, kSlot_Energized)) + Num(Slot(bollard, kSlot_Energized)) + "\n";
    }
    if (step > 0 && Slot(elevator, kSlot_InMotion) > 0.5) departures += " " + std::to_string(step);
    if (step == 130) {
      out += "in motion at" + departures + "; down sounds at" + SoundsOf(res::snd_elevatorDown) + "; elevation " +
             Num(Slot(elevator, kSlot_elevation));
    }
    return step < 130;
  });
  EXPECT_EQ(report,
            "always 11\n"
            "left: triggered 0 powered 11\n"
            "in motion at 61 122; down sounds at 61 122; elevation 0");
}
