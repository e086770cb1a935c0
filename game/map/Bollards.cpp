// Bollards: posts that rise to block their square or fall to open it as their power group
// switches, never onto something standing on them and never trapping the heroine beside them.
#include <cmath>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/map/BoardSupport.h"

// Raises and lowers bollard squares by comparing a desired setting, worked out from Energized and
// DefaultUp, with the current one. Room start puts both settings and the visual in the default
// position. Each step first lets a finished movement come to rest, then works out the desired
// setting, starts or holds back a movement, and last decides whether a lowered square can be
// walked on. Animation state is read back from the visual in isoObject, so the visual has to exist
// before the step logic runs. The track bollard reuses all of this and changes only defaults.
class CInstance;

namespace {

// Animation speeds in frames per step at 60 steps a second.
constexpr double kMoveSpeed = 0.3;
// At rest a frame lasts about 100 steps at 60 steps a second, so the resting sprites all but stand
// still.
constexpr double kRestSpeed = 0.01;
// A neighbouring square the heroine can flee to lies within this many elevation units of hers.
constexpr double kFleeHeight = 8;

// Plays on the visual, not on the square, whose own sprite is the map one.
void Animate(CInstance* self, CInstance* other, double sprite, double speed) {
  gm::Script(kEntry_ozl_Script_play_animation, self, other, {gm::Self(self, kSlot_isoObject), sprite, 1, speed});
}

double VisualReal(CInstance* self, const CompiledGameReference& variable) {
  return gm::GetOn(gm::Slot(self, kSlot_isoObject), variable).Real();
}

// The image index grows in fractions and starts at 0, so a 10-frame sprite counts as finished from
// 9 upward, not only at exactly 9.
bool AtLastFrame(CInstance* self) {
  return gm::Ge(VisualReal(self, g_variable_image_index), VisualReal(self, g_variable_image_number) - 1);
}

// The heroine stands next to this bollard with at most one other way out: a rise would trap her.
bool WouldTrapHeroine(CInstance* self, CInstance* other) {
  const double player = gm::GlobalReal(kGlobal_PlayerID);
  // With no heroine, or one without a current square, nobody can be trapped and the rise may go
  // ahead.
  if (!board::InstanceExists(self, other, player)) return false;
  const double square = gm::SlotOf(player, kSlot_currentTile);
  if (!board::InstanceExists(self, other, square)) return false;
  const double id = gm::IdOf(self);
  const double height = gm::SlotOf(square, kSlot_elevation);
  int free = 0;
  bool adjacent = false;
  for (int k = 0; k < 4; ++k) {
    // Looks one square deep only: a way out counts if it is walkable, not owned by anything and
    // close enough in height to the square she stands on.
    const double q = gm::Of(square, kSlot_Neighbor, k).Real();
    if (board::IsNoone(q)) continue;
    if (gm::Eq(q, id)) {
      adjacent = true;
    } else if (gm::Of(q, kSlot_Walkable).True() && board::IsNoone(gm::SlotOf(q, kSlot_OwnedBy)) &&
               gm::Le(std::abs(gm::SlotOf(q, kSlot_elevation) - height), kFleeHeight)) {
      ++free;
    }
  }
  // In a corridor with this bollard on one side and one open square on the other, free is 1 and
  // the rise is refused; with two other exits it is allowed.
  return adjacent && free <= 1;
}

void SetBollardDefaults(CInstance* self) {
  gm::SetSlot(self, kSlot_Walkable, 1.0);
  gm::SetSlot(self, kSlot_TrackTile, 1.0);
  gm::SetSlot(self, kSlot_MapTileBase, res::spr_mapBollard);
  gm::SetSlot(self, kSlot_MapTileBloomed, res::spr_mapSquareBloomed);
  gm::SetSlot(self, kSlot_BackgroundTile, res::bkg_bollardTile);
  gm::SetSlot(self, kSlot_SupportCollumn, res::bkg_dirtColumnStrata);
  gm::SetSlot(self, kSlot_SupportBottom, res::bkg_dirtColumBottoms);
  // Touching a plain bollard never blooms it; the track bollard turns this back on.
  gm::SetSlot(self, kSlot_CanBloom, 0.0);
  gm::SetSlot(self, kSlot_isoTileType, res::obj_isoBollard);
  gm::SetSlot(self, kSlot_activeSound, gm::kNoone);
  gm::SetSlot(self, kSlot_currentSetting, 0.0);
  gm::SetSlot(self, kSlot_desiredSetting, 0.0);
  gm::SetSlot(self, kSlot_animating, 0.0);
  gm::SetSlot(self, kSlot_DefaultUp, 0.0);
  // SpreadTint therefore leaves the post's visual uncoloured when its group switches.
  gm::SetSlot(self, kSlot_TintIso, 0.0);
  gm::SetSlot(self, kSlot_OutDist, 99.0);
}

}  // namespace

void ozl_Object_obj_bollardTile_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_bollardTile_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  SetBollardDefaults(self);
}

void ozl_Object_obj_bollardTile_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_bollardTile_Other_4].name);
  // Comes first because the visual animated below is created during the inherited room start.
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_animating, 0.0);
  const bool up = gm::Truth(gm::Slot(self, kSlot_DefaultUp));
  // Both settings start equal, so no movement begins until the group's power asks for the other
  // position.
  gm::SetSlot(self, kSlot_currentSetting, up ? 1.0 : 0.0);
  gm::SetSlot(self, kSlot_desiredSetting, up ? 1.0 : 0.0);
  Animate(self, other, up ? res::spr_isoBollardUp : res::spr_isoBollardDown, kRestSpeed);
  gm::SetSlot(self, kSlot_Walkable, up ? 0.0 : 1.0);
  const double visual = gm::Slot(self, kSlot_isoObject);
  // The base tile's room start creates visuals hidden, so the post has to be shown here.
  if (!board::IsNoone(visual)) gm::SetOn(visual, g_variable_visible, 1);
}

void ozl_Object_obj_bollardTile_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_bollardTile_Step_0].name);
  if (board::MenuOpen(self)) return;
  gm::Call(g_builtin_event_inherited, self, other);

  // A movement that reached its last frame comes to rest.
  if (gm::Truth(gm::Slot(self, kSlot_animating))) {
    const double sprite = VisualReal(self, g_variable_sprite_index);
    if (gm::Eq(sprite, res::spr_isoBollardFall) && AtLastFrame(self)) {
      gm::SetSlot(self, kSlot_animating, 0.0);
      Animate(self, other, res::spr_isoBollardDown, kRestSpeed);
      gm::SetSlot(self, kSlot_Walkable, 1.0);
    } else if (gm::Eq(sprite, res::spr_isoBollardRise) && AtLastFrame(self)) {
      gm::SetSlot(self, kSlot_animating, 0.0);
      Animate(self, other, res::spr_isoBollardUp, kRestSpeed);
      gm::SetSlot(self, kSlot_Walkable, 0.0);
    }
    const double sound = gm::Slot(self, kSlot_activeSound);
    if (!gm::Truth(gm::Slot(self, kSlot_animating)) && !board::IsNoone(sound)) {
      // Fades the dragging sound out over 10 milliseconds. The voice stays in activeSound, and
      // PlayNearHeroine stops it before the next sound.
      gm::Call(g_builtin_audio_sound_gain, self, other, {sound, 0, 10});
    }
  }

  const bool energized = gm::Truth(gm::Slot(self, kSlot_Energized));
  const bool defaultUp = gm::Truth(gm::Slot(self, kSlot_DefaultUp));
  // Power reverses the default: an energized bollard that is down by default wants to be up, and
  // one that is up by default wants to be down.
  gm::SetSlot(self, kSlot_desiredSetting, energized != defaultUp ? 1.0 : 0.0);
  const double desired = gm::Slot(self, kSlot_desiredSetting);

  bool blockedByPlayer = false;
  if (!gm::Eq(desired, gm::Slot(self, kSlot_currentSetting))) {
    // Closed as soon as the settings differ, even if the movement has to wait, so nothing steps on
    // in the meantime. The end of this event may open it again.
    gm::SetSlot(self, kSlot_Walkable, 0.0);
    bool allow = true;
    // Only a rise is tested, since a fall opens the square.
    if (gm::Eq(desired, 1) && WouldTrapHeroine(self, other)) {
      allow = false;
      blockedByPlayer = true;
    }
    // Anything standing on the square holds back movement both ways; the comparison is made again
    // next step, so the movement starts once the square is free.
    if (!board::IsNoone(gm::Slot(self, kSlot_OwnedBy))) allow = false;
    if (allow) {
      // Changes when the movement starts, not when it ends; animating tells whether the post is
      // still under way.
      gm::SetSlot(self, kSlot_currentSetting, desired);
      double start = 0;
      // A movement reversed halfway goes back from the mirrored frame.
      if (gm::Truth(gm::Slot(self, kSlot_animating))) {
        // With 10 frames and the rise at frame 3, the fall starts at 9 - 3 = 6. It must be read
        // before Animate switches the sprite.
        start = VisualReal(self, g_variable_image_number) - 1 - VisualReal(self, g_variable_image_index);
      }
      board::PlayNearHeroine(self, other, res::snd_stoneDrag);
      gm::SetSlot(self, kSlot_animating, 1.0);
      // The direction follows from the sprite now showing: a post that is up or rising falls, and
      // one that is down or falling rises.
      const double sprite = VisualReal(self, g_variable_sprite_index);
      if (gm::Eq(sprite, res::spr_isoBollardRise) || gm::Eq(sprite, res::spr_isoBollardUp)) {
        Animate(self, other, res::spr_isoBollardFall, kMoveSpeed);
      } else if (gm::Eq(sprite, res::spr_isoBollardFall) || gm::Eq(sprite, res::spr_isoBollardDown)) {
        Animate(self, other, res::spr_isoBollardRise, kMoveSpeed);
      }
      const double visual = gm::Slot(self, kSlot_isoObject);
      // Set after Animate, so the start frame applies to the new sprite.
      if (board::InstanceExists(self, other, visual)) gm::SetOn(visual, g_variable_image_index, start);
    }
  }

  // A lowered bollard at rest is walkable, also while a rise waits for the heroine to move.
  if (gm::Eq(gm::Slot(self, kSlot_currentSetting), 0) && !gm::Truth(gm::Slot(self, kSlot_animating)) &&
      (gm::Eq(desired, 0) || blockedByPlayer)) {
    // When a rise waits only because something owns the square, neither condition holds and the
    // square stays closed.
    gm::SetSlot(self, kSlot_Walkable, 1.0);
  }
}

void ozl_Object_obj_trackBollard_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_trackBollard_Create_0].name);
  // Must come first, or the bollard defaults would overwrite the values set below.
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_MapTileBase, res::spr_mapSquare);
  gm::SetSlot(self, kSlot_BackgroundTile, res::bkg_trackTile);
  // All four choices are the same sprite, so whichever index Sprout draws, the track grass grows.
  for (int i = 3; i >= 0; --i) gm::SetSlotAt(self, kSlot_randTileSet, i, res::spr_isoTrackgrass);
  gm::SetSlot(self, kSlot_CanBloom, 1.0);
  // Keeps SpreadTint from colouring the top tile.
  gm::SetSlot(self, kSlot_TintTile, 0.0);
}

// Adds nothing of its own; the inherited room start does all the work.
void ozl_Object_obj_trackBollard_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_trackBollard_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
}

// Movement and blocking come entirely from the inherited step.
void ozl_Object_obj_trackBollard_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_trackBollard_Step_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
}
