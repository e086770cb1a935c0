// Squares in play: blooming and unblooming as the heroine and the slugs touch them, the count of
// bloomed squares, the bloom's sound, menus freezing the board, decorations growing and
// withering, the order of a square's random draws at room start, and power groups' colours.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "BoardFixture.h"
#include "GameRooms.h"

namespace {

using board::Num;

constexpr double kVoice = 400123;  // what the recording audio_play_sound gives when it gives a voice

// Records the sound built-ins the bloom reaches; audio_play_sound gives kVoice, or nothing.
void RecordSounds(bool givesVoice) {
  board::Record("audio_play_sound", givesVoice, kVoice);
  board::Record("audio_sound_gain");
  board::Record("audio_pause_sound");
  board::Record("audio_resume_sound");
}

// Whether the effect script plays through audio_play_sound in this build (it belongs to the
// sound effects, which may still stand in as not built); the records are cleared after.
bool EffectsPlay() {
  gm::Script(kEntry_ozl_Script_PlaySFXAudio, nullptr, nullptr, {res::snd_StepBloom, 10, 0});
  const bool plays = !board::CallsOf("audio_play_sound").empty();
  board::RecordedCalls().clear();
  return plays;
}

// Bloom plays and the bloom's own gain calls (0.9 x the effect volume 0.5) since the last look.
std::string Sounds() {
  int plays = 0, gains = 0;
  for (const auto& args : board::CallsOf("audio_play_sound")) {
    if (args == std::vector<double>{res::snd_StepBloom, 10, 0}) ++plays;
  }
  for (const auto& args : board::CallsOf("audio_sound_gain")) {
    if (args.size() == 3 && std::fabs(args[1] - 0.45) < 1e-9 && args[2] == 0) ++gains;
    if (args.size() == 3 && std::fabs(args[1] - 0.45) < 1e-9 && args[0] != kVoice) return "gain on a non-voice";
  }
  board::RecordedCalls().clear();
  return std::to_string(plays) + " plays, " + std::to_string(gains) + " gains";
}

std::string State(CInstance* square) {
  const double grass = board::Slot(square, kSlot_grassSprite);
  const bool grassIsSet = grass == res::spr_isoSquare1 || grass == res::spr_isoSquare2 || grass == res::spr_isoSquare3;
  return "bloomed " + Num(board::Slot(square, kSlot_Bloomed)) + " sprite " +
         Num(GameRun_BuiltinReal(square, "sprite_index")) + " sprout " + Num(board::Slot(square, kSlot_SproutValue)) +
         " grass " +
         (grass == board::kNoone ? "none"
          : grassIsSet           ? "set"
                                 : Num(grass)) +
         " touched " + Num(board::Slot(square, kSlot_TouchedByPlayer)) + " count " +
         Num(GameRun_GlobalReal(kGlobal_mapSquaresTouched));
}

struct Report {
  bool effectsPlay;  // the effect script plays in this build
  std::string text;
};

// Plays room `room` of the fixture; script(step, report) runs after each frame in it from the
// first step on (step 0 has run the room's first End Step), and returns false to end.
Report InRoom(int room, bool givesVoice, const std::function<bool(int, std::string&)>& script) {
  const std::string text = GameRun_InChild([&] {
    std::string out;
    bool effectsPlay = false, entered = false;
    int step = 0;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) {
        board::SetUpGlobals();
        RecordSounds(givesVoice);
        effectsPlay = EffectsPlay();
        board::EnterRoom(room);
        return true;
      }
      if (GameRun_Room() != room) return true;
      // The frame that enters the room has run its Room Start events, not yet a step.
      if (!entered) {
        entered = true;
        return true;
      }
      return script(step++, out);
    });
    return std::string(effectsPlay ? "+" : "-") + out;
  });
  return {text.substr(0, 1) == "+", text.substr(1)};
}

// Both squares coded as touched bloom in the room's first End Step, each with its sound; the
// others wait for a touch.
TEST(BaseTileTest, TouchedSquaresBloomOnceAndCountEachWithItsSound) {
  const Report report = InRoom(res::bloom, true, [&](int step, std::string& out) {
    out += State(board::TileAt(0, 0)) + "; " + State(board::TileAt(4, 0)) + "; " + Sounds() + "\n";
    if (step == 0) board::SetSlot(board::TileAt(0, 0), kSlot_TouchedByPlayer, 1);  // again: nothing more
    return step < 1;
  });
  const std::string plays = report.effectsPlay ? "2 plays, 2 gains" : "0 plays, 0 gains";
  const std::string bloomed = "bloomed 1 sprite " + Num(res::spr_mapSquareBloomed) + " sprout 1 grass set touched 0";
  const std::string waiting = "bloomed 0 sprite " + Num(res::spr_mapSquare) + " sprout 0 grass none touched 0";
  EXPECT_EQ(report.text, bloomed + " count 2; " + waiting + " count 2; " + plays + "\n" + bloomed + " count 2; " +
                             waiting + " count 2; 0 plays, 0 gains\n");
}

// The heroine and a slug on an unbloomed square in one step: it blooms and unblooms again, one
// sound, no sprouting. A touched power square never blooms but activates its text group.
TEST(BaseTileTest, HeroineAndSlugInOneStepAndAPowerSquareTouched) {
  const Report report = InRoom(res::bloom, true, [&](int step, std::string& out) {
    CInstance* const plain = board::TileAt(4, 0);
    CInstance* const power = board::TileAt(10, 0);
    if (step == 0) {
      Sounds();
      board::SetSlot(plain, kSlot_TouchedByPlayer, 1);
      board::SetSlot(plain, kSlot_TouchedByMuncher, 1);
      board::SetSlot(power, kSlot_TouchedByPlayer, 1);
      return true;
    }
    out += State(plain) + " slug " + Num(board::Slot(plain, kSlot_TouchedByMuncher)) + "; " + Sounds() + "\n";
    out += "power " + State(power) + " text group " + Num(GameRun_GlobalReal(kGlobal_ActiveTextGroup)) + "\n";
    return false;
  });
  EXPECT_EQ(report.text,
            "bloomed 0 sprite " + Num(res::spr_mapSquare) + " sprout 0 grass none touched 0 count 2 slug 0; " +
                (report.effectsPlay ? "1 plays, 1 gains" : "0 plays, 0 gains") + "\n" + "power bloomed 0 sprite " +
                Num(res::spr_mapSquare) + " sprout 0 grass none touched 0 count 2 text group 7\n");
}

// With audio off nothing plays: the bloom sets no gain on what the effect gave back.
TEST(BaseTileTest, NoGainIsSetWhenTheEffectGivesNoVoice) {
  const Report report = InRoom(res::bloom, false, [&](int, std::string& out) {
    out = State(board::TileAt(0, 0)) + "; " + Sounds();
    return false;
  });
  EXPECT_EQ(report.text, "bloomed 1 sprite " + Num(res::spr_mapSquareBloomed) +
                             " sprout 1 grass set touched 0 count 2; " +
                             (report.effectsPlay ? "2 plays, 0 gains" : "0 plays, 0 gains"));
}

TEST(BaseTileTest, SpecialRoomsBloomSilently) {
  const Report report = InRoom(res::StoryRoom, true, [&](int, std::string& out) {
    out = State(board::TileAt(0, 0)) + "; " + Sounds();
    return false;
  });
  EXPECT_EQ(report.text, "bloomed 1 sprite " + Num(res::spr_mapSquareBloomed) +
                             " sprout 1 grass set touched 0 count 1; " + "0 plays, 0 gains");
}

// Under a menu a touch stays pending and growing grass holds its frame; both go on once the menu
// is gone. Unblooming grass that is still growing withers from the frame it has reached.
TEST(BaseTileTest, MenusFreezeTheBoardAndUnbloomingReversesGrowingGrass) {
  const Report report = InRoom(res::bloom, true, [&](int step, std::string& out) {
    static double menu = 0, frameBefore = 0;
    CInstance* const grown = board::TileAt(0, 0);
    CInstance* const waiting = board::TileAt(6, 0);
    switch (step) {
      case 0:
        menu = GameRun_CallReal("instance_create", {0, 0, double(res::obj_baseMenu)});
        board::SetSlot(waiting, kSlot_TouchedByPlayer, 1);
        frameBefore = board::Slot(grown, kSlot_grassFrame);
        return true;
      case 1:
        out += "menu: " + State(waiting) + " grass frame held " +
               Num(board::Slot(grown, kSlot_grassFrame) == frameBefore) + "\n";
        GameRun_CallReal("instance_destroy", {}, GameRun_Find(static_cast<int>(menu)));
        return true;
      case 2:
        out += "after: " + State(waiting) + " grass frame moved " +
               Num(board::Slot(grown, kSlot_grassFrame) > frameBefore) + "\n";
        out += "growing " +
               Num(board::Slot(waiting, kSlot_grassFrame) > 0 && board::Slot(waiting, kSlot_grassFrameRate) > 0) + "\n";
        return true;
      case 3:
      case 4:
      case 5:
        return true;
      case 6:
        // Still growing, and far enough from frame 0 that one step of withering leaves it above.
        frameBefore = board::Slot(waiting, kSlot_grassFrame);
        board::SetSlot(waiting, kSlot_TouchedByMuncher, 1);
        return true;
      default: {
        const double rate = board::Slot(waiting, kSlot_grassFrameRate);
        const double frame = board::Slot(waiting, kSlot_grassFrame);
        out += "unbloomed: " + State(waiting) + " withering " + Num(rate < 0) + " from its frame " +
               Num(std::fabs(frame - (frameBefore + rate)) < 1e-9) + "\n";
        return false;
      }
    }
  });
  EXPECT_EQ(report.text, "menu: bloomed 0 sprite " + Num(res::spr_mapSquare) +
                             " sprout 0 grass none touched 1 count 2 grass frame held 1\n"
                             "after: bloomed 1 sprite " +
                             Num(res::spr_mapSquareBloomed) +
                             " sprout 1 grass set touched 0 count 3 grass frame moved 1\n"
                             "growing 1\n"
                             "unbloomed: bloomed 0 sprite " +
                             Num(res::spr_mapSquare) +
                             " sprout 0 grass set touched 0 count 2 withering 1 from its frame 1\n");
}

// A square draws its grass, then its flowers over the grass only, then its shrub at its scale, all
// at its screen position in its elevation tint.
TEST(BaseTileTest, DecorationsDrawGrassFlowersOverGrassAndTheShrubScaled) {
  const Report report = InRoom(res::bloom, true, [&](int step, std::string& out) {
    CInstance* const blooming = board::TileAt(4, 0);
    CInstance* const shrubOnly = board::TileAt(6, 0);
    if (step == 0) {
      board::Record("draw_sprite_ext");
      board::SetSlot(blooming, kSlot_hasFlower, 1);
      board::SetSlot(blooming, kSlot_TouchedByPlayer, 1);
      board::SetSlot(shrubOnly, kSlot_flowerSprite, res::spr_isoFlowers1);
      board::SetSlot(shrubOnly, kSlot_shrubSprite, res::spr_isoShrub2);
      board::SetSlot(shrubOnly, kSlot_shrubScale, 0.7);
      board::RecordedCalls().clear();
      return true;
    }
    for (CInstance* square : {blooming, shrubOnly}) {
      const double isoX = board::Slot(square, kSlot_isoX), isoY = board::Slot(square, kSlot_isoY);
      for (const auto& a : board::CallsOf("draw_sprite_ext")) {
        if (a.size() != 9 || a[2] != isoX || a[3] != isoY) continue;
        const bool grass = a[0] == res::spr_isoSquare1 || a[0] == res::spr_isoSquare2 || a[0] == res::spr_isoSquare3;
        const bool flower = a[0] >= res::spr_isoFlowers1 && a[0] <= res::spr_isoFlowers4;
        out += std::string(grass                        ? "grass"
                           : flower                     ? "flower"
                           : a[0] == res::spr_isoShrub2 ? "shrub"
                                                        : Num(a[0]).c_str()) +
               " " + Num(a[4]) + " " + Num(a[5]) + " " + Num(a[6]) + " " + Num(a[7]) + " " + Num(a[8]) + "; ";
      }
      out += "\n";
    }
    return false;
  });
  EXPECT_EQ(report.text, "grass 1 1 0 16777215 1; flower 1 1 0 16777215 1; \nshrub 0.7 0.7 0 16777215 1; \n");
}

// Room start draws, from the game's one generator: face column and row, foot, flower, the shift
// of y, shrub, shrub kind and shrub scale (the square right behind is walkable, so the shrub is
// scaled). Replaying the generator from the same seed predicts each.
TEST(BaseTileTest, RoomStartDrawsItsRandomsInOrder) {
  const Report report = InRoom(res::bloom, true, [&](int, std::string& out) {
    CInstance* const square = board::TileAt(3, 3);
    auto draws = [](double seed) {
      GameRun_CallReal("random_set_seed", {seed});
      std::vector<double> d;
      for (const double n : {2, 2, 4, 4, 2, 4, 10, 10}) d.push_back(GameRun_CallReal("random", {n}));
      return d;
    };
    // A seed whose shrub draw gives a shrub (one in four).
    double seed = 1;
    while (std::floor(draws(seed)[5]) >= 1) ++seed;
    const std::vector<double> d = draws(seed);
    board::SetSlot(square, kSlot_shrubAllowed, 1);
    board::SetSlot(square, kSlot_hasFlower, 0);
    const double y = GameRun_BuiltinReal(square, "y");
    GameRun_CallReal("random_set_seed", {seed});
    gm::Code(kEntry_ozl_Object_obj_baseTile_Other_4, square, square);

    const board::RoomTile face = board::ReadTile(board::SlotAt(square, kSlot_Tiles, 0));
    const board::RoomTile foot = board::ReadTile(board::SlotAt(square, kSlot_Tiles, 1));
    const double shrub = d[6] < 3.3 ? res::spr_isoShrub2 : d[6] < 6.6 ? res::spr_isoShrub3 : res::spr_isoShrub;
    out += "face " + Num(face.left == std::floor(d[0]) * 66) + Num(face.top == std::floor(d[1]) * 36);
    out += " foot " + Num(foot.top == 1 + 35 * std::floor(d[2]));
    out += " flower " + Num(board::Slot(square, kSlot_hasFlower) == (std::floor(d[3]) < 3 ? 1 : 0));
    // Positions are kept in single precision.
    out += " y " + Num(std::fabs(GameRun_BuiltinReal(square, "y") - (y - d[4])) < 1e-4);
    out += " shrub " + Num(board::Slot(square, kSlot_hasShrub)) + Num(board::Slot(square, kSlot_shrubSprite) == shrub);
    out += " scale " + Num(board::Slot(square, kSlot_shrubScale) == d[7] * 0.01 + 0.65);
    return false;
  });
  EXPECT_EQ(report.text, "face 11 foot 1 flower 1 y 1 shrub 11 scale 1");
}

// A group without a plain switch starts powered for good, in its colour 80 % of the way to white
// (70 % while unpowered); its top tiles take the same tint and its ground the group's variant.
TEST(BaseTileTest, PowerGroupsWithoutASwitchStartPowered) {
  const Report report = InRoom(res::bloom, true, [&](int, std::string& out) {
    for (const int c : {10, 12, 14}) {
      CInstance* const square = board::TileAt(c, 0);
      const board::RoomTile face = board::ReadTile(board::SlotAt(square, kSlot_Tiles, 0));
      // Groups 0 to 3 force their variant; any other keeps the random one.
      const bool variant = (face.left == 0 || face.left == 66) && (face.top == 0 || face.top == 36);
      const std::string where = board::Slot(square, kSlot_PowerGroup) <= 3 ? Num(face.left) + "," + Num(face.top)
                                : variant                                  ? "any"
                                                                           : "none";
      char text[160];
      std::snprintf(text, sizeof text,
                    "group %g members %g powered %g always %g on 0x%06X off 0x%06X blend 0x%06X face 0x%06X %s\n",
                    board::Slot(square, kSlot_PowerGroup), board::Slot(square, kSlot_PowerGroupMembers),
                    board::Slot(square, kSlot_Energized), board::Slot(square, kSlot_AlwaysEnergized),
                    static_cast<unsigned>(board::Slot(square, kSlot_TintOn)),
                    static_cast<unsigned>(board::Slot(square, kSlot_TintOff)),
                    static_cast<unsigned>(GameRun_BuiltinReal(square, "image_blend")),
                    static_cast<unsigned>(face.blend), where.c_str());
      out += text;
    }
    return false;
  });
  EXPECT_EQ(report.text,
            "group 0 members 1 powered 1 always 1 on 0xCCCCFF off 0xB2B2FF blend 0xCCCCFF face 0xCCCCFF 0,0\n"
            "group 5 members 2 powered 1 always 1 on 0xE6E6E6 off 0xD9D9D9 blend 0xE6E6E6 face 0xE6E6E6 any\n"
            "group 5 members 2 powered 1 always 1 on 0xE6E6E6 off 0xD9D9D9 blend 0xE6E6E6 face 0xE6E6E6 any\n");
}

}  // namespace
