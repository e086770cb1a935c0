// Motion and motion planning as scripts call them: snapping, bouncing, straight and
// potential-field steps and paths, the potential settings, the angle difference for any angle,
// and the motion grids (their checked sizes, the breadth-first route, its corners and clean-up).
#include <cmath>
#include <limits>

#include "Files/Function/GameCallFixture.h"
#include "Files/Motion/Motion.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Object/EventWorldFixture.h"
#include "Files/Path/Path.h"
#include "Files/Runner/Error.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

using namespace event_world;
using game_call::CallOn;
using game_call::RealOn;

class MotionTest : public EventWorld {
 protected:
  void SetUp() override {
    EventWorld::SetUp();
    m_sprite = AddBoxSprite();
    Motion_ResetPotentialSettings();
  }
  void TearDown() override {
    MotionGrid_FreeAll();
    Motion_ResetPotentialSettings();
    EventWorld::TearDown();
    Sprite_FreeAll();
  }
  // obj 0: the mover; obj 1: a solid wall; obj 2: a non-solid decoration.
  void LoadMoverAndWall() {
    auto mover = Obj("obj_mover");
    mover.sprite = m_sprite;
    auto wall = Obj("obj_wall");
    wall.sprite = m_sprite;
    wall.solid = true;
    auto decor = Obj("obj_decor");
    decor.sprite = m_sprite;
    Load({mover, wall, decor});
  }
  int32_t m_sprite = -1;
};

TEST_F(MotionTest, SnapRoundsHalvesToTheEvenMultiple) {
  LoadMoverAndWall();
  struct Case {
    float from;
    float to;
  };
  for (const Case c : {Case{24, 32}, Case{8, 0}, Case{25, 32}, Case{40, 32}, Case{-8, 0}}) {
    CInstance* const i = Make(0, c.from, c.from);
    CallOn(i, i, "move_snap", {16, 16});
    EXPECT_EQ(i->m_x, c.to) << c.from;
    EXPECT_EQ(i->m_y, c.to) << c.from;
  }
  // A snap of 0 keeps the coordinate.
  CInstance* const kept = Make(0, 5, 7);
  CallOn(kept, kept, "move_snap", {0, 16});
  EXPECT_EQ(kept->m_x, 5.0f);
  EXPECT_EQ(kept->m_y, 0.0f);
}

TEST_F(MotionTest, BounceAtAVerticalWallNegatesOnlyHspeed) {
  LoadMoverAndWall();
  Make(1, 20, -100);  // a tall wall: one box at x 20..35
  Make(1, 20, -84);
  Make(1, 20, -68);
  CInstance* const mover = Make(0, 0, -84);
  mover->ChangeHSpeed(8);
  mover->ChangeVSpeed(3);
  CallOn(mover, mover, "move_bounce_solid", {0});
  EXPECT_EQ(mover->m_hspeed, -8.0f);
  EXPECT_EQ(mover->m_vspeed, 3.0f);
}

TEST_F(MotionTest, LinearStepReachesAGoalWithinOneStepAndStaysWhenItIsBlocked) {
  LoadMoverAndWall();
  CInstance* const mover = Make(0, 0, 0);
  EXPECT_EQ(RealOn(mover, "mp_linear_step", {5, 0, 10, 0}), 1.0);
  EXPECT_EQ(mover->m_x, 5.0f);
  EXPECT_EQ(mover->m_y, 0.0f);
  // Far goal: one step along the line, turned towards it.
  EXPECT_EQ(RealOn(mover, "mp_linear_step", {5, 100, 10, 0}), 0.0);
  EXPECT_EQ(mover->m_y, 10.0f);
  EXPECT_EQ(mover->m_direction, 270.0f);
  // A solid on the goal: reached, but no move.
  Make(1, 100, 10);
  EXPECT_EQ(RealOn(mover, "mp_linear_step", {100, 10, 200, 0}), 1.0);
  EXPECT_EQ(mover->m_x, 5.0f);
  // The object form treats any instance of the object as an obstacle.
  Make(2, 50, 10);
  EXPECT_EQ(RealOn(mover, "mp_linear_step_object", {50, 10, 100, 2}), 1.0);
  EXPECT_EQ(mover->m_x, 5.0f);
  EXPECT_EQ(RealOn(mover, "mp_linear_step", {50, 10, 100, 0}), 1.0);
  EXPECT_EQ(mover->m_x, 50.0f);
}

TEST_F(MotionTest, DistancesAreBetweenBoxes) {
  LoadMoverAndWall();
  CInstance* const mover = Make(0, 0, 0);   // box 0..15
  CInstance* const wall = Make(1, 19, 20);  // box 19..34 x 20..35: gaps 4 and 5
  EXPECT_EQ(RealOn(mover, "distance_to_point", {8, 8}), 0.0);
  EXPECT_EQ(RealOn(mover, "distance_to_point", {18, 19}), 5.0);
  EXPECT_FLOAT_EQ(RealOn(mover, "distance_to_object", {1}), std::sqrt(41.0f));
  EXPECT_FLOAT_EQ(RealOn(mover, "distance_to_object", {double(wall->m_id)}), std::sqrt(41.0f));
  EXPECT_EQ(RealOn(mover, "distance_to_object", {-1}), 1000000.0);
  EXPECT_EQ(RealOn(mover, "distance_to_object", {-4}), 1000000.0);
  EXPECT_EQ(RealOn(mover, "distance_to_object", {2}), 1000000.0);  // no instance
}

TEST_F(MotionTest, RandomPlacementKeepsTheBoxInTheRoom) {
  LoadMoverAndWall();
  m_room->m_width = 16;  // exactly the box's width
  m_room->m_height = 480;
  CInstance* const mover = Make(0, 5, 5);
  for (int i = 0; i < 20; ++i) {
    CallOn(mover, mover, "move_random", {0, 8});
    EXPECT_EQ(mover->m_x, 0.0f);
    EXPECT_EQ(std::fmod(mover->m_y, 8.0f), 0.0f);
    EXPECT_LE(mover->m_y, 480.0f - 16.0f + 1.0f);
  }
}

TEST_F(MotionTest, PotentialSettingsRaiseNumbersBelowOne) {
  CallOn(nullptr, nullptr, "mp_potential_settings", {0, 0, 0, 0});
  const PotentialSettings& s = Motion_PotentialSettings();
  EXPECT_EQ(s.maxRotation, 1.0f);
  EXPECT_EQ(s.rotationStep, 1.0f);
  EXPECT_EQ(s.aheadFactor, 1.0f);
  EXPECT_FALSE(s.turnOnSpot);
  CallOn(nullptr, nullptr, "mp_potential_settings", {45, 5, 2, 1});
  EXPECT_EQ(s.maxRotation, 45.0f);
  EXPECT_EQ(s.rotationStep, 5.0f);
  EXPECT_EQ(s.aheadFactor, 2.0f);
  EXPECT_TRUE(s.turnOnSpot);
}

TEST_F(MotionTest, PotentialStepTurnsOnTheSpotWhenEveryDirectionIsBlocked) {
  LoadMoverAndWall();
  CInstance* const mover = Make(0, 0, 0);
  mover->ChangeDirection(0);
  // Solids all around the look-ahead distance.
  for (int dx = -32; dx <= 32; dx += 16) {
    for (int dy = -32; dy <= 32; dy += 16) {
      if (std::abs(dx) == 32 || std::abs(dy) == 32) Make(1, float(dx), float(dy));
    }
  }
  EXPECT_EQ(RealOn(mover, "mp_potential_step", {300, 0, 8, 0}), 0.0);
  EXPECT_EQ(mover->m_x, 0.0f);
  EXPECT_EQ(mover->m_direction, 30.0f);
}

TEST_F(MotionTest, PathsRestoreTheInstanceAndRefuseBadArguments) {
  LoadMoverAndWall();
  const int32_t path = Path_Add();
  CInstance* const mover = Make(0, 0, 0);
  mover->ChangeDirection(45);
  EXPECT_EQ(RealOn(mover, "mp_linear_path", {path, 30, 0, 10, 0}), 1.0);
  EXPECT_EQ(mover->m_x, 0.0f);
  EXPECT_EQ(mover->m_direction, 45.0f);
  const CPath* const data = Path_Data(path);
  ASSERT_EQ(data->GetCount(), 4);  // 0, 10, 20 and the goal
  EXPECT_EQ(data->GetPoint(3).x, 30.0f);
  EXPECT_FALSE(data->GetClosed());
  EXPECT_EQ(RealOn(mover, "mp_potential_path", {path, 30, 0, 10, 0.5, 0}), 0.0);
  EXPECT_EQ(RealOn(mover, "mp_potential_path", {path, 30, 0, 10, 1.5, 0}), 1.0);
  EXPECT_EQ(mover->m_x, 0.0f);
  EXPECT_EQ(mover->m_direction, 45.0f);
  // A goal that can never be reached ends the planning.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  CPath* const writable = Path_Data(path);
  EXPECT_FALSE(Motion_LinearPath(mover, writable, inf, 0, 10, -3, false));
  EXPECT_FALSE(Motion_PotentialPath(mover, writable, nan, 0, 10, 2, -3, false));
  EXPECT_EQ(mover->m_x, 0.0f);
  // A missing path reports and gives nothing.
  Error_Reset();
  EXPECT_EQ(CallOn(mover, mover, "mp_linear_path", {99, 30, 0, 10, 0}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_NE(std::string(Error_LastText()).find("Trying to assign to a non-existing path."), std::string::npos);
  Error_Reset();
}

TEST_F(MotionTest, AngleDifferenceFoldsAnyAngle) {
  struct Case {
    float a;
    float b;
    float expected;
  };
  const Case cases[] = {
      {10, 350, 20}, {0, 180, 180}, {-90, 90, 180}, {720, 30, 30}, {-710, 0, 10}, {370, -370, 20},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(Motion_AngleDifference(c.a, c.b), c.expected) << c.a << " " << c.b;
  // Huge and non-finite angles end (a loop of 360s would not) with an answer in range.
  for (const float huge :
       {3.0e38f, -3.0e38f, 1.0e20f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    const float d = Motion_AngleDifference(huge, 10.0f);
    EXPECT_TRUE(d >= 0.0f && d <= 180.0f) << huge;
  }
  EXPECT_EQ(Motion_PointDirection(0, 0, 10, 10), 315.0f);
  EXPECT_EQ(Motion_PointDirection(0, 0, 0, -5), 90.0f);
}

// ---- Grids -----------------------------------------------------------------------------------

TEST_F(MotionTest, GridCreationRefusesBadSizesAndMinusOneIsABadIndex) {
  struct Case {
    double hcells, vcells, cellWidth, cellHeight;
  };
  const Case bad[] = {{4, 4, 0, 16},        {4, 4, 16, -1},       {-1, 4, 16, 16},
                      {65536, 65536, 1, 1}, {10000, 10000, 1, 1}, {2, 2, 2147483647, 1}};
  for (const Case& c : bad) {
    Error_Reset();
    EXPECT_EQ(RealOn(nullptr, "mp_grid_create", {0, 0, c.hcells, c.vcells, c.cellWidth, c.cellHeight}), -1.0);
    EXPECT_STRNE(Error_LastText(), "");
  }
  Error_Reset();
  EXPECT_EQ(RealOn(nullptr, "mp_grid_get_cell", {-1, 0, 0}), -1.0);
  CallOn(nullptr, nullptr, "mp_grid_add_cell", {-1, 0, 0});
  CallOn(nullptr, nullptr, "mp_grid_destroy", {-1});
  EXPECT_EQ(MPGrid_Count(), 0);
  // Slots are reused lowest first.
  EXPECT_EQ(RealOn(nullptr, "mp_grid_create", {0, 0, 2, 2, 16, 16}), 0.0);
  EXPECT_EQ(RealOn(nullptr, "mp_grid_create", {0, 0, 2, 2, 16, 16}), 1.0);
  CallOn(nullptr, nullptr, "mp_grid_destroy", {0});
  EXPECT_EQ(RealOn(nullptr, "mp_grid_create", {0, 0, 2, 2, 16, 16}), 0.0);
}

TEST_F(MotionTest, GridCellsAndRectangles) {
  const double g = RealOn(nullptr, "mp_grid_create", {0, 0, 4, 3, 16, 16});
  CallOn(nullptr, nullptr, "mp_grid_add_cell", {g, 1, 2});
  EXPECT_EQ(RealOn(nullptr, "mp_grid_get_cell", {g, 1, 2}), -1.0);
  EXPECT_EQ(RealOn(nullptr, "mp_grid_get_cell", {g, 4, 0}), -1.0);  // outside
  CallOn(nullptr, nullptr, "mp_grid_clear_cell", {g, 4, 0});        // outside: nothing
  CallOn(nullptr, nullptr, "mp_grid_clear_cell", {g, 1, 2});
  EXPECT_EQ(RealOn(nullptr, "mp_grid_get_cell", {g, 1, 2}), 0.0);
  // A right edge less than a cell left of the grid still reaches column 0 (toward zero).
  CallOn(nullptr, nullptr, "mp_grid_add_rectangle", {g, -40, 0, -5, 0});
  EXPECT_EQ(RealOn(nullptr, "mp_grid_get_cell", {g, 0, 0}), -1.0);
  EXPECT_EQ(RealOn(nullptr, "mp_grid_get_cell", {g, 1, 0}), 0.0);
  CallOn(nullptr, nullptr, "mp_grid_add_rectangle", {g, 40, 40, 17, 17});
  for (int h = 1; h <= 2; ++h) {
    for (int v = 1; v <= 2; ++v) EXPECT_EQ(RealOn(nullptr, "mp_grid_get_cell", {g, h, v}), -1.0) << h << v;
  }
  CallOn(nullptr, nullptr, "mp_grid_clear_all", {g});
  EXPECT_EQ(RealOn(nullptr, "mp_grid_get_cell", {g, 2, 2}), 0.0);
}

TEST_F(MotionTest, GridInstancesBlockTheCellsOfTheirBoxes) {
  LoadMoverAndWall();
  const double g = RealOn(nullptr, "mp_grid_create", {0, 0, 4, 4, 16, 16});
  Make(1, 16, 16);  // box 16..31: cell (1, 1)
  CInstance* const gone = Make(1, 48, 48);
  CallOn(gone, gone, "instance_destroy", {});
  CallOn(nullptr, nullptr, "mp_grid_add_instances", {g, 1, 0});
  EXPECT_EQ(RealOn(nullptr, "mp_grid_get_cell", {g, 1, 1}), -1.0);
  EXPECT_EQ(RealOn(nullptr, "mp_grid_get_cell", {g, 2, 2}), 0.0);
  EXPECT_EQ(RealOn(nullptr, "mp_grid_get_cell", {g, 3, 3}), 0.0);
}

TEST_F(MotionTest, GridPathGoesThroughFreeCellsWithoutCuttingCorners) {
  const int32_t path = Path_Add();
  const double g = RealOn(nullptr, "mp_grid_create", {0, 0, 3, 3, 10, 10});
  // Start and goal in one cell: the two points only.
  EXPECT_EQ(RealOn(nullptr, "mp_grid_path", {g, path, 1, 1, 8, 8, 1}), 1.0);
  const CPath* const data = Path_Data(path);
  ASSERT_EQ(data->GetCount(), 2);
  EXPECT_EQ(data->GetPoint(0).x, 1.0f);
  EXPECT_EQ(data->GetPoint(1).x, 8.0f);
  // The centre blocked: the route from the top-left to the bottom-right goes along two sides.
  CallOn(nullptr, nullptr, "mp_grid_add_cell", {g, 1, 1});
  EXPECT_EQ(RealOn(nullptr, "mp_grid_path", {g, path, 5, 5, 25, 25, 1}), 1.0);
  ASSERT_EQ(data->GetCount(), 5);
  for (int i = 1; i < data->GetCount(); ++i) {
    const PathPoint a = data->GetPoint(i - 1);
    const PathPoint b = data->GetPoint(i);
    EXPECT_FALSE(a.x != b.x && a.y != b.y) << "diagonal step at point " << i;
  }
  // Two cells touching only at a corner between blocked cells are not connected.
  CallOn(nullptr, nullptr, "mp_grid_clear_all", {g});
  CallOn(nullptr, nullptr, "mp_grid_add_cell", {g, 1, 0});
  CallOn(nullptr, nullptr, "mp_grid_add_cell", {g, 0, 1});
  CallOn(nullptr, nullptr, "mp_grid_add_cell", {g, 1, 2});
  CallOn(nullptr, nullptr, "mp_grid_add_cell", {g, 2, 1});
  EXPECT_EQ(RealOn(nullptr, "mp_grid_path", {g, path, 5, 5, 15, 15, 1}), 0.0);
  EXPECT_EQ(data->GetCount(), 5);  // left as it was
  // A start outside the grid or on a blocked cell fails; every free cell reads 0 afterwards.
  EXPECT_EQ(RealOn(nullptr, "mp_grid_path", {g, path, -1, 5, 5, 5, 1}), 0.0);
  EXPECT_EQ(RealOn(nullptr, "mp_grid_path", {g, path, 15, 5, 5, 5, 1}), 0.0);
  for (int h = 0; h < 3; ++h) {
    for (int v = 0; v < 3; ++v) {
      const double cell = RealOn(nullptr, "mp_grid_get_cell", {g, h, v});
      EXPECT_TRUE(cell == 0.0 || cell == -1.0) << h << v;
    }
  }
  // A bad grid gives 0.
  EXPECT_EQ(RealOn(nullptr, "mp_grid_path", {-1, path, 1, 1, 8, 8, 1}), 0.0);
}

// The way back from the goal takes a diagonal only where both cells beside it are free, as the
// flood does: with the cell between start and goal blocked, a way back that took any diagonal
// holding one less would step from (1,3) to (2,2) across the blocked cell's corner.
TEST_F(MotionTest, GridPathTraceBackNeverCutsABlockedCorner) {
  const int32_t path = Path_Add();
  const double g = RealOn(nullptr, "mp_grid_create", {0, 0, 4, 4, 10, 10});
  CallOn(nullptr, nullptr, "mp_grid_add_cell", {g, 1, 2});
  ASSERT_EQ(RealOn(nullptr, "mp_grid_path", {g, path, 35, 25, 5, 25, 1}), 1.0);
  const CPath* const data = Path_Data(path);
  // Start, the centres of (2,1) (1,1) (0,1), the goal.
  const float expected[][2] = {{35, 25}, {25, 15}, {15, 15}, {5, 15}, {5, 25}};
  ASSERT_EQ(data->GetCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(data->GetPoint(i).x, expected[i][0]) << i;
    EXPECT_EQ(data->GetPoint(i).y, expected[i][1]) << i;
  }
  for (int i = 1; i < data->GetCount(); ++i) {
    const PathPoint a = data->GetPoint(i - 1);
    const PathPoint b = data->GetPoint(i);
    const double cornerA = RealOn(nullptr, "mp_grid_get_cell", {g, double(int(a.x) / 10), double(int(b.y) / 10)});
    const double cornerB = RealOn(nullptr, "mp_grid_get_cell", {g, double(int(b.x) / 10), double(int(a.y) / 10)});
    EXPECT_TRUE(cornerA == 0.0 && cornerB == 0.0) << "step " << i << " passes a blocked cell";
  }
}

TEST_F(MotionTest, GridPathRoutesAroundAWallInSteps) {
  const int32_t path = Path_Add();
  const double g = RealOn(nullptr, "mp_grid_create", {0, 0, 3, 3, 10, 10});
  CallOn(nullptr, nullptr, "mp_grid_add_rectangle", {g, 10, 0, 10, 19});  // column 1, rows 0-1
  EXPECT_EQ(RealOn(nullptr, "mp_grid_path", {g, path, 5, 5, 25, 5, 0}), 1.0);
  const CPath* const data = Path_Data(path);
  // Start, the centres of (0,1) (0,2) (1,2) (2,2) (2,1), the goal.
  const float expected[][2] = {{5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}, {25, 15}, {25, 5}};
  ASSERT_EQ(data->GetCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(data->GetPoint(i).x, expected[i][0]) << i;
    EXPECT_EQ(data->GetPoint(i).y, expected[i][1]) << i;
  }
}

}  // namespace
