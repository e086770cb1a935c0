// play_animation on a figure: a new sprite starts at its first frame, or its last when played
// backwards; the same sprite keeps its frame; the speed is scaled to the room's and held to -1..1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BoardPlayFixture.h"

using namespace board_play;

namespace {

std::string Figure(CInstance* figure) {
  return Num(Builtin(figure, "sprite_index")) + " frame " + Num(Builtin(figure, "image_index")) + " scale " +
         Num(Builtin(figure, "image_xscale")) + "," + Num(Builtin(figure, "image_yscale")) + " speed " +
         Num(std::round(Builtin(figure, "image_speed") * 1000) / 1000) +  // the engine keeps it as a float
         " kept " + Num(Slot(figure, kSlot_backupSpeed));
}

void Play(double target, double sprite, double xscale, double speed) {
  gm::Script(kEntry_ozl_Script_play_animation, GameRun_First(res::obj_gameGlobals), nullptr,
             {target, sprite, xscale, speed});
}

}  // namespace

TEST(PlayAnimationTest, SwitchesSpriteFrameMirroringAndSpeed) {
  const std::string report = PlayRoom(kEmptyRoom, [](int, std::string& out) {
    const double id = CallReal("instance_create", {0, 0, res::obj_isoBollard});
    CInstance* figure = GameRun_Find(static_cast<int>(id));
    Play(id, res::spr_isoBollardRise, -1, -0.3);
    out += "backwards: " + Figure(figure) + "\n";
    SetBuiltin(figure, "image_index", 4);
    SetBuiltin(figure, "image_yscale", 2);
    Play(id, res::spr_isoBollardRise, 1, 2);
    out += "same sprite: " + Figure(figure) + "\n";
    Play(id, res::spr_isoBollardFall, 1, 0.3);
    out += "forwards: " + Figure(figure) + "\n";
    Play(kNoone, res::spr_isoBollardUp, 1, 0.3);
    out += "noone: " + Figure(figure);
    return false;
  });
  const std::string rise = Num(res::spr_isoBollardRise), fall = Num(res::spr_isoBollardFall);
  EXPECT_EQ(report, "backwards: " + rise + " frame 9 scale -1,1 speed -0.3 kept -0.3\n" + "same sprite: " + rise +
                        " frame 4 scale 1,1 speed 1 kept 1\n" + "forwards: " + fall +
                        " frame 0 scale 1,1 speed 0.3 kept 0.3\n" + "noone: " + fall +
                        " frame 0 scale 1,1 speed 0.3 kept 0.3");
}
