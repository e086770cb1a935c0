// The actor's Room Start: the square it starts on, its claim, and its figure and shadow.
#include <gtest/gtest.h>

#include "ActorWorldFixture.h"

using namespace actor_world;

TEST(ActorBaseTest, AnActorFarFromTheRegularSquaresStartsOnTheNearestSquareOfAnyKindItMayStartOn) {
  const std::string report = Play(res::Board, [](int, std::string& out) {
    // More than 8 units from every regular square; the regeneration square is the nearest.
    const double id = gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {262, 166, res::obj_mapEnemy});
    CInstance* const actor = Find(id);
    // A figure made before Room Start is kept; the actor claims nothing without BlockOwner.
    const double figure = gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {0, 0, res::obj_defaultObject});
    Set(actor, kSlot_isoObject, figure);
    Set(actor, kSlot_BlockOwner, 0);
    Event(kEntry_ozl_Object_obj_mapEnemy_Other_4, actor);
    CInstance* const regen = TileAt(256, 160);
    CInstance* const shadow = Find(Slot(actor, kSlot_isoShadow));
    out = "on regeneration square " + N(Slot(actor, kSlot_StartTile) == Id(regen)) + " at " + N(X(actor)) + "," +
          N(Y(actor)) + " owner " + N(Slot(regen, kSlot_OwnedBy)) + " figure kept " +
          N(Slot(actor, kSlot_isoObject) == figure) + " shadow " + N(Builtin(shadow, "image_alpha")) + " behind by " +
          N(Builtin(shadow, "depth") - Builtin(Find(figure), "depth")) + " state " +
          N(Slot(actor, kSlot_currentState)) + " facing " + N(Slot(actor, kSlot_Facing)) + " slide " +
          N(Slot(actor, kSlot_SlidingSteps));
    // The room's actors started on their squares, owning them.
    for (CInstance* placed : {Actors()[0], Actors()[1]}) {
      CInstance* const tile = Find(Slot(placed, kSlot_currentTile));
      out += "; " + N(X(placed) - X(tile)) + "," + N(Y(placed) - Y(tile)) + " owns " +
             N(Slot(tile, kSlot_OwnedBy) == Id(placed));
    }
    return false;
  });
  EXPECT_EQ(
      report,
      "on regeneration square 1 at 256,160 owner -4 figure kept 1 shadow 0.5 behind by 1 state 0 facing 2 slide 8; "
      "0,0 owns 1; 0,0 owns 1");
}
