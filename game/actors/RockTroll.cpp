// The rock troll: a stone block with a face that cannot be defeated, lifted or turned aside. It
// sits closed, and when the heroine shares its row or column it opens, faces her and slides at
// her until something blocks the way, the line ends, or a crossing comes while she is no longer
// ahead; then it closes and waits two seconds before it looks again.
#include <cmath>

#include "game/actors/MonsterSupport.h"

using namespace monsters;

namespace {

// Step tests the stages in this order, so a change to a higher stage is acted on in the same Step,
// while a return to kClosing waits for the next one.
enum Stage { kClosing = 0, kWatching = 1, kOpening = 2, kSliding = 3 };

// With 10 frames an animation counts as finished from image_index 8.9. The margin is larger than
// one frame, so an index rising by at most one a step cannot pass the end and wrap round
// unnoticed.
constexpr double kLastFrameMargin = 1.1;
constexpr double kCentredReach = 3.0;

int Stage(CInstance* self) { return gm::Value(gm::Self(self, kSlot_localState)).Int(); }
void SetStage(CInstance* self, int stage) { gm::SetSlot(self, kSlot_localState, stage); }

// The column and row of a square, as the troll compares them.
double Column(double square) { return std::floor(gm::GetOn(square, g_variable_x).Real() / 8.0); }
// Rounding down lets positions inside the same eight units match: y 16 and y 23 both give row 2, y
// 24 gives row 3.
double Row(double square) { return std::floor(gm::GetOn(square, g_variable_y).Real() / 8.0); }

// A square the troll may slide onto: walkable, still, owned by nobody or the heroine, and within
// a step's height of its own.
bool FreeSquare(CInstance* self, double square) {
  // This test comes first because the slot reads below need a live square; a missing neighbour at
  // the end of a line is refused here.
  if (!IsLiveId(self, square)) return false;
  if (!gm::Truth(gm::SlotOf(square, kSlot_Walkable)) || gm::Truth(gm::SlotOf(square, kSlot_InMotion))) return false;
  // An owner that has gone reads as noone, so its square counts as free. The heroine's own square
  // is let through so that the troll can slide onto her.
  const double owner = LiveIdOrNoone(self, gm::SlotOf(square, kSlot_OwnedBy));
  if (gm::Ne(owner, gm::kNoone) && gm::Ne(owner, gm::GlobalReal(kGlobal_PlayerID))) return false;
  // The troll must have a current square when this is called. The rise is compared without its
  // sign, so a deep drop blocks the slide just as a high step does.
  const double rise =
      gm::SlotOf(square, kSlot_elevation) - gm::SlotOf(gm::Slot(self, kSlot_currentTile), kSlot_elevation);
  return gm::Le(std::fabs(rise), gm::Slot(self, kSlot_maxStepHeight));
}

// True once the figure shows its last frame; it then stays there.
bool FigureAtLastFrame(double figure) {
  if (gm::Lt(gm::GetOn(figure, g_variable_image_index).Real(),
             gm::GetOn(figure, g_variable_image_number).Real() - kLastFrameMargin))
    return false;
  // Stopping the figure here holds the frame; the next Play gives it a speed again.
  gm::SetOn(figure, g_variable_image_speed, 0.0);
  return true;
}

// Play is called on each step without waiting for UpdateAnimation. That does not restart the
// animation, because play_animation keeps the frame of a figure already showing the sprite.
void Closing(CInstance* self, CInstance* other, double figure) {
  gm::SetSlot(self, kSlot_currentState, gm::GlobalReal(kGlobal_stateIdle));
  Play(self, other, res::spr_rockTrollClosing, 1.0, 0.25);
  if (!FigureAtLastFrame(figure)) return;
  SetStage(self, kWatching);
  // Two seconds, 120 steps at a room speed of 60. Watching follows in the same Step and takes off
  // the first one.
  gm::SetSlot(self, kSlot_localTimer, RoomSpeed(self) * 2.0);
  gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
}

void Watching(CInstance* self, CInstance* other) {
  gm::SetSlot(self, kSlot_currentState, gm::GlobalReal(kGlobal_stateIdle));
  if (gm::Truth(gm::Slot(self, kSlot_UpdateAnimation))) Play(self, other, res::spr_rockTrollIdle, 1.0, 1.0);
  ScriptValue& timer = gm::Self(self, kSlot_localTimer);
  gm::Put(timer, gm::Real(timer) - 1.0);
  // The timer rests at zero once it has run out, so from then on the troll looks for the heroine
  // on each step until it opens.
  if (gm::Le(gm::Real(timer), 0.0)) gm::Put(timer, 0.0);
  const double heroineTile = LiveIdOrNoone(self, gm::GlobalReal(kGlobal_PlayerTile));
  const double tile = gm::Slot(self, kSlot_currentTile);
  if (!gm::Eq(gm::Real(timer), 0.0) || gm::Eq(heroineTile, gm::kNoone) || gm::Eq(tile, gm::kNoone)) return;
  const double c = Column(tile), r = Row(tile), p = Column(heroineTile), q = Row(heroineTile);
  // The two tests are not exclusive. When both share one square, this one sets facing 1 and the
  // row test below then replaces it with 0; either way the troll opens.
  if (gm::Eq(p, c)) {
    // Rows grow downwards: with the heroine in row 2 and the troll in row 5 the facing is 1, and
    // the other way round it is 3.
    gm::SetSlot(self, kSlot_Facing, gm::Le(q, r) ? 1.0 : 3.0);
    SetStage(self, kOpening);
    gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
  }
  if (gm::Eq(q, r)) {
    gm::SetSlot(self, kSlot_Facing, gm::Le(p, c) ? 0.0 : 2.0);
    SetStage(self, kOpening);
    gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
  }
  // This runs after each look, whether or not she was in line: no move is left pending, and the
  // desired and forced directions agree with the facing.
  const gm::Value facing(gm::Self(self, kSlot_Facing));
  gm::SetSlot(self, kSlot_DesiredMoveDirection, gm::kNoone);
  gm::SetSlot(self, kSlot_MoveDirection, gm::kNoone);
  gm::SetSlot(self, kSlot_DesiredFacing, facing);
  gm::SetSlot(self, kSlot_forcedDirection, facing);
}

void Opening(CInstance* self, CInstance* other, double figure) {
  // Remembering the starting square keeps Sliding from treating it as a crossing and stopping
  // before the troll has left it.
  gm::SetSlot(self, kSlot_ignoreTile, gm::Value(gm::Self(self, kSlot_currentTile)));
  gm::SetSlot(self, kSlot_currentState, gm::GlobalReal(kGlobal_stateIdle));
  if (gm::Truth(gm::Slot(self, kSlot_UpdateAnimation))) Play(self, other, res::spr_rockTrollOpening, 1.0, 0.25);
  ScriptValue& facing = gm::Self(self, kSlot_Facing);
  // The facing is held within 0 to 3 before it is copied, because it serves as the index into the
  // four neighbours.
  if (gm::Real(facing) < 0.0) gm::Put(facing, 0.0);
  if (gm::Real(facing) > 3.0) gm::Put(facing, 3.0);
  if (!FigureAtLastFrame(figure)) return;
  const gm::Value way(facing);
  const double ahead = gm::SlotOf(gm::Slot(self, kSlot_currentTile), kSlot_Neighbor, way.Int());
  // The way is checked only now, on the last frame, so a square that became blocked during the
  // opening is noticed.
  if (FreeSquare(self, ahead)) {
    SetStage(self, kSliding);
    gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
    // Sliding runs later in this same Step and ends the slide if LockedInPlace is above zero or
    // the state is not sliding, so both must be set here.
    gm::SetSlot(self, kSlot_LockedInPlace, 0.0);
    gm::SetSlot(self, kSlot_DesiredMoveDirection, way);
    gm::SetSlot(self, kSlot_DesiredFacing, way);
    gm::SetSlot(self, kSlot_MoveDirection, way);
    gm::SetSlot(self, kSlot_forcedDirection, way);
    gm::SetSlot(self, kSlot_currentState, gm::GlobalReal(kGlobal_stateSliding));
    gm::SetSlot(self, kSlot_AutoMove, 1.0);
  } else {
    // With the way blocked the troll goes through the whole closing and the two-second wait before
    // it looks again.
    gm::SetSlot(self, kSlot_AutoMove, 0.0);
    SetStage(self, kClosing);
    gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
  }
}

// At a crossing the slide goes on only while the heroine is still in line ahead (or on its square).
bool HeroineAhead(int facing, double c, double r, double p, double q) {
  // Facings 0 and 2 run along a row, 1 and 3 along a column. For facing 2 with the troll at column
  // 4, row 3, a heroine at column 7, row 3 is ahead, but at column 7, row 4 she is not.
  switch (facing) {
    case 0:
      return gm::Eq(q, r) && gm::Le(p, c);
    case 1:
      return gm::Eq(p, c) && gm::Le(q, r);
    case 2:
      return gm::Eq(q, r) && gm::Ge(p, c);
    default:
      return gm::Eq(p, c) && gm::Ge(q, r);
  }
}

// Tells whether the line has an opening to one side. Height is measured from the given square and
// may differ by twice a step, and neither owner nor motion matters, so this is looser than
// FreeSquare.
bool SideOpen(CInstance* self, double tile, int side) {
  const double square = gm::SlotOf(tile, kSlot_Neighbor, side);
  if (!IsLiveId(self, square) || !gm::Truth(gm::SlotOf(square, kSlot_Walkable))) return false;
  const double rise = std::fabs(gm::SlotOf(square, kSlot_elevation) - gm::SlotOf(tile, kSlot_elevation));
  return gm::Le(rise, gm::Slot(self, kSlot_maxStepHeight) * 2.0);
}

// Decides on each step whether the slide goes on; it does not change the position itself. A
// blocked square ahead, the end of the line and a crossing are checked in turn, and all endings
// share the block at the bottom.
void Sliding(CInstance* self, CInstance* other) {
  const int facing = gm::Value(gm::Self(self, kSlot_Facing)).Int();
  if (gm::Truth(gm::Slot(self, kSlot_UpdateAnimation))) {
    const int sprite = facing <= 1   ? res::spr_rockTrollMove_x
                       : facing == 2 ? res::spr_rockTrollMove_dr
                                     : res::spr_rockTrollMove_dl;
    Play(self, other, sprite, 1.0, 1.0);
  }
  const double tile = gm::Slot(self, kSlot_currentTile);
  const double x = gm::GetReal(self, g_variable_x), y = gm::GetReal(self, g_variable_y);
  bool stop = false;
  // Within three units of the square's middle on both axes. The end of a line and a crossing take
  // effect only here, so the troll does not stop at the edge of a square.
  const bool centred = std::fabs(x - gm::GetOn(tile, g_variable_x).Real()) <= kCentredReach &&
                       std::fabs(y - gm::GetOn(tile, g_variable_y).Real()) <= kCentredReach;
  const double ahead = gm::SlotOf(tile, kSlot_Neighbor, facing);
  if (IsLiveId(self, ahead)) {
    const bool near =
        std::fabs(x - gm::GetOn(ahead, g_variable_x).Real()) <=
            gm::GetOn(ahead, g_variable_sprite_width).Real() + 1.0 &&
        std::fabs(y - gm::GetOn(ahead, g_variable_y).Real()) <= gm::GetOn(ahead, g_variable_sprite_height).Real() + 1.0;
    // The square ahead is tested once the troll is close to it, or when no move is under way. With
    // a sprite width of 16, close means within 17 units on x. Further off, a blocked square does
    // not yet end the slide.
    if (near || gm::Eq(gm::Slot(self, kSlot_MoveCount), 0.0)) stop = !FreeSquare(self, ahead);
  } else {
    stop = centred;
  }
  const double heroineTile = LiveIdOrNoone(self, gm::GlobalReal(kGlobal_PlayerTile));
  if (!stop && gm::Ne(gm::Slot(self, kSlot_ignoreTile), tile) && centred) {
    // For facing 0 the sides are 1 and 3. Adding 3 instead of subtracting 1 keeps the index from
    // going negative.
    const bool sideOpen = SideOpen(self, tile, (facing + 1) % 4) || SideOpen(self, tile, (facing + 3) % 4);
    // If the heroine has no live square, the troll slides on through the crossing.
    if (sideOpen && gm::Ne(heroineTile, gm::kNoone))
      stop = !HeroineAhead(facing, Column(tile), Row(tile), Column(heroineTile), Row(heroineTile));
  }
  // A lock or a change of state, such as a stun, ends the slide as well, even when the way is
  // free.
  if (stop || gm::Gt(gm::Slot(self, kSlot_LockedInPlace), 0.0) || !InState(self, kGlobal_stateSliding)) {
    gm::SetSlot(self, kSlot_MoveCount, 0.0);
    gm::SetSlot(self, kSlot_currentState, gm::GlobalReal(kGlobal_stateIdle));
    SetStage(self, kClosing);
    gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
    gm::SetSlot(self, kSlot_AutoMove, 0.0);
    gm::SetSlot(self, kSlot_DesiredMoveDirection, gm::kNoone);
    gm::SetSlot(self, kSlot_MoveDirection, gm::kNoone);
    // The destination returns to the current square to match the cleared MoveCount. Step then
    // recenters the troll at once, since the stage is no longer kSliding.
    gm::SetSlot(self, kSlot_destinationTile, tile);
  }
}

// The handle in activeSound is passed back to PlaySound on each sliding step and replaced by its
// result. On leaving the slide the sound is stopped and the handle set to noone, so it is stopped
// just once.
void Sound(CInstance* self, CInstance* other) {
  const double walking = gm::Slot(self, kSlot_walkingSound);
  if (gm::Eq(walking, gm::kNoone)) return;
  ScriptValue& active = gm::Self(self, kSlot_activeSound);
  if (Stage(self) == kSliding) {
    gm::Put(active, gm::Script(kEntry_ozl_Script_PlaySound, self, other,
                               {gm::Value(active), walking, 10.0, 1.0, gm::Value(gm::Self(self, kSlot_volume))}));
  } else if (gm::Ne(gm::Real(active), gm::kNoone)) {
    gm::Call(g_builtin_audio_stop_sound, self, other, {gm::Value(active)});
    gm::Put(active, gm::kNoone);
  }
}

}  // namespace

// Starts the cycle closed, with no sound active and no square to ignore. The pace of 100 steps set
// here is replaced by 80 in Room Start.
void ozl_Object_obj_mapBlockHead_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapBlockHead_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  const double steps = StepsAtRoomSpeed(self, 100.0);
  gm::SetSlot(self, kSlot_isoObjectType, res::obj_isoAlien);
  gm::SetSlot(self, kSlot_PreferTrack, 0.0);
  gm::SetSlot(self, kSlot_walkingSound, res::snd_RockTroll);
  gm::SetSlot(self, kSlot_walkingLoops, 1.0);
  gm::SetSlot(self, kSlot_CanRegenerate, 0.0);
  gm::SetSlot(self, kSlot_MoveCount, 0.0);
  gm::SetSlot(self, kSlot_CanBeCarried, 0.0);
  gm::SetSlot(self, kSlot_CanDie, 0.0);
  gm::SetSlot(self, kSlot_TriggersElevator, 0.0);
  gm::SetSlot(self, kSlot_TriggerSwitch, 1.0);
  gm::SetSlot(self, kSlot_BlockOwner, 1.0);
  gm::SetSlot(self, kSlot_shadowScale, 2.0);
  gm::SetSlot(self, kSlot_SlideToDeath, 0.0);
  gm::SetSlot(self, kSlot_CanSlide, 1.0);
  gm::SetSlot(self, kSlot_AutoMove, 0.0);
  gm::SetSlot(self, kSlot_SlidingSteps, steps);
  gm::SetSlot(self, kSlot_MoveSteps, steps);
  gm::SetSlot(self, kSlot_localState, kClosing);
  gm::SetSlot(self, kSlot_localTimer, 0.0);
  gm::SetSlot(self, kSlot_ignoreTile, gm::kNoone);
  // UpdateIsoPosAndDepth uses this as its reach: a walkable neighbour within 15 units on both axes
  // can count as overlapped and raise the drawn height.
  gm::SetSlot(self, kSlot_tileCheckOffset, 15.0);
  gm::SetSlot(self, kSlot_activeSound, gm::kNoone);
}

void ozl_Object_obj_mapBlockHead_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapBlockHead_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
  const double steps = StepsAtRoomSpeed(self, 80.0);
  gm::SetSlot(self, kSlot_SlidingSteps, steps);
  gm::SetSlot(self, kSlot_MoveSteps, steps);
  // The stun does not last: Closing sets the state to idle on the first Step that finds a live
  // figure.
  gm::SetSlot(self, kSlot_currentState, gm::GlobalReal(kGlobal_stateStunned));
  // Closing sets the timer afresh when it finishes, so the first wait also starts from there.
  gm::SetSlot(self, kSlot_localTimer, RoomSpeed(self) * 2.0);
  gm::SetSlot(self, kSlot_localState, kClosing);
  gm::SetSlot(self, kSlot_MoveCount, 0.0);
}

void ozl_Object_obj_mapBlockHead_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapBlockHead_Step_0].name);
  if (MenuOpen(self)) return;
  gm::Call(g_builtin_event_inherited, self, other);
  const double figure = gm::Slot(self, kSlot_isoObject);
  // The figure shows the cycle; without one the troll cannot see its frames and waits.
  if (!IsLiveId(self, figure)) return;
  // The stage is read again before each test, so one Step can pass from closing through watching
  // into opening.
  if (Stage(self) == kClosing) Closing(self, other, figure);
  if (Stage(self) == kWatching) Watching(self, other);
  if (Stage(self) == kOpening) Opening(self, other, figure);
  if (Stage(self) == kSliding) Sliding(self, other);
  if (Stage(self) != kSliding) gm::Script(kEntry_ozl_Script_RecenterWhenStopped, self, other);
  Sound(self, other);
  // The flag is lowered last, so that a stage raising it can have the next stage start its
  // animation in the same Step.
  gm::SetSlot(self, kSlot_UpdateAnimation, 0.0);
}
