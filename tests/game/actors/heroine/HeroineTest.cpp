// The heroine's actor: her values over the actor base, her camera and view, the globals that
// name her, her Destroy and the shadow kept behind her figure.
#include <gtest/gtest.h>

#include "HeroineStageFixture.h"

using namespace stage;

namespace {

// Her Room Start on the board, with the camera targets made before it; a report of the target
// view 0 follows and of the view.
std::string CameraReport(std::vector<std::pair<double, double>> cameras) {
  return Play(kBoardRoom, [&](int, std::string& out) {
    Board board;
    for (const auto& [x, y] : cameras) Create(board.At(0, 0), x, y, res::obj_cameraTarget);
    CInstance* const heroine = MakeActor(res::obj_mapPlayer, board.At(2, 2));
    SetSlot(heroine, kSlot_isoX, 300);
    SetSlot(heroine, kSlot_isoY, 400);
    Perform(heroine, kEventOther, kRoomStart);
    CInstance* const camera = GameRun_Find(static_cast<int>(Slot(heroine, kSlot_cameraTarget)));
    if (!camera) {
      out = "no camera target";
      return false;
    }
    out = "camera at " + Num(X(camera)) + "," + Num(Y(camera)) + " from her " +
          Num(X(camera) - Slot(heroine, kSlot_isoX)) + "," + Num(Y(camera) - Slot(heroine, kSlot_isoY));
    out += " follows " + Num(GameRun_BuiltinReal(heroine, "view_object", 0) - Id(camera));
    out += " view " + Num(GameRun_BuiltinReal(heroine, "view_xview", 0) - (X(camera) - 400)) + "," +
           Num(GameRun_BuiltinReal(heroine, "view_yview", 0) - (Y(camera) - 225));
    out += " borders " + Num(GameRun_BuiltinReal(heroine, "view_hborder", 0)) + "," +
           Num(GameRun_BuiltinReal(heroine, "view_vborder", 0));
    out += " speed " + Num(GameRun_BuiltinReal(heroine, "view_hspeed", 0)) + "," +
           Num(GameRun_BuiltinReal(heroine, "view_vspeed", 0));
    return false;
  });
}

}  // namespace

TEST(HeroineTest, CreateAndRoomStartSetHerValuesOverTheActorBase) {
  const std::string report = Play(kBoardRoom, [](int, std::string& out) {
    Board board;
    CInstance* const heroine = Create(board.At(0, 0), 128, 128, res::obj_mapPlayer);
    Perform(heroine, kEventOther, kRoomStart);
    for (int slot : {kSlot_isoObjectType, kSlot_KillsPlayer, kSlot_shadowScale, kSlot_jumpUpSound, kSlot_jumpDownSound,
                     kSlot_landingSound, kSlot_volume, kSlot_depthOffset, kSlot_maxStepHeight, kSlot_maxJumpHeight,
                     kSlot_tileCheckOffset, kSlot_CenterInputLimit, kSlot_JumpInputLimit, kSlot_MoveSteps,
                     kSlot_PickupRate, kSlot_CanCarryObjects, kSlot_Facing}) {
      out += Num(Slot(heroine, slot)) + " ";
    }
    out += "player " + Num(gm::GlobalReal(kGlobal_PlayerID) - Id(heroine));
    return false;
  });
  EXPECT_EQ(report, "31 0 0.75 35 34 36 0.9 -3 4 8 17 5 -2 17 0.2 1 3 player 0");
}

// The start marker's camera, placed away from her, leads: the target followed is the furthest.
TEST(HeroineTest, ViewZeroFollowsTheFurthestCameraTargetOrOneMadeBelowHer) {
  const std::string two = CameraReport({{700, 700}, {1900, 1900}});
  EXPECT_EQ(two.substr(0, 25), "camera at 1900,1900 from ") << two;
  EXPECT_NE(two.find(" follows 0 view 0,0 borders 367,206 speed 5,5"), std::string::npos) << two;
  const std::string none = CameraReport({});
  EXPECT_NE(none.find(" from her 0,300 follows 0 view 0,0 borders 367,206 speed 5,5"), std::string::npos) << none;
}

// Her Destroy replaces the base one: PlayerID is cleared and her figure and shadow stay.
TEST(HeroineTest, HerDestroyClearsPlayerIdAndLeavesFigureAndShadow) {
  const std::string report = Play(kBoardRoom, [](int, std::string& out) {
    Board board;
    CInstance* const heroine = MakeActor(res::obj_mapPlayer, board.At(2, 2));
    const double figure = Slot(heroine, kSlot_isoObject), shadow = Slot(heroine, kSlot_isoShadow);
    gm::Code(kEntry_ozl_Object_obj_mapPlayer_Destroy_0, heroine, heroine);
    out = "player " + Num(gm::GlobalReal(kGlobal_PlayerID)) + " figure " +
          Num(GameRun_Find(static_cast<int>(figure)) != nullptr) + " shadow " +
          Num(GameRun_Find(static_cast<int>(shadow)) != nullptr);
    return false;
  });
  EXPECT_EQ(report, "player -4 figure 1 shadow 1");
}

// Before the Draw events her shadow is put just behind her figure, whatever depth it had.
TEST(HeroineTest, HerShadowIsDrawnJustBehindHerFigure) {
  const std::string report = Play(kBoardRoom, [](int, std::string& out) {
    Board board;
    CInstance* const heroine = MakeActor(res::obj_mapPlayer, board.At(2, 2));
    gm::Set(Figure(heroine), g_variable_depth, 1234);
    gm::Set(Shadow(heroine), g_variable_depth, -50);
    gm::Code(kEntry_ozl_Object_obj_mapPlayer_Draw_72, heroine, heroine);
    out = Num(gm::GetReal(Shadow(heroine), g_variable_depth));
    SetSlot(heroine, kSlot_isoObject, kNoone);  // no figure: nothing changes
    gm::Set(Shadow(heroine), g_variable_depth, 7);
    gm::Code(kEntry_ozl_Object_obj_mapPlayer_Draw_72, heroine, heroine);
    out += " " + Num(gm::GetReal(Shadow(heroine), g_variable_depth));
    return false;
  });
  EXPECT_EQ(report, "1235 7");
}
