// The ground nobody walks on: filler tiles bloom by a vote over their neighbours with a countdown
// shared through the filler area, bonus fillers hold a fruit until their first bloom, stumps
// stand as fillers, and regeneration puddles bloom once the whole level has bloomed.
#include <algorithm>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/map/BoardSupport.h"

class CInstance;

namespace {

// Steps a filler waits after its last unbloomed neighbour has bloomed; one less a square further
// into the filler area.
constexpr double kBloomHold = 25;
// Steps between two area sounds of all fillers together.
constexpr double kAreaSoundGap = 15;
// Fillers stand this much higher than their creation code says, puddles this much lower.
constexpr double kFillerRise = 2;
constexpr double kPuddleDrop = 2;
// The distance mark of a tile that offers no way out of a filler area.
constexpr double kNoWayOut = 99;

bool IsFiller(CInstance* self, CInstance* other, double tile) {
  const double object = gm::GetOn(tile, g_variable_object_index).Real();
  return gm::Eq(object, res::obj_mapFiller) ||
         gm::Call(g_builtin_object_is_ancestor, self, other, {object, res::obj_mapFiller}).True();
}

// The countdown falls by one each step and never below 0.
void CountDown(CInstance* self) {
  ScriptValue& prevented = gm::Self(self, kSlot_BloomPrevented);
  gm::Put(prevented, gm::Real(prevented) - 1);
  if (gm::Lt(gm::Real(prevented), 0)) gm::Put(prevented, 0.0);
}

// A neighbour's raised countdown reaches this tile one step weaker.
void TakeCountdown(CInstance* self, double neighbour) {
  const double theirs = gm::SlotOf(neighbour, kSlot_BloomPrevented);
  if (gm::Gt(theirs, 0)) {
    gm::SetSlot(self, kSlot_BloomPrevented, std::max(gm::Slot(self, kSlot_BloomPrevented), theirs - 1));
  }
}

bool Vote(CInstance* self) {
  return gm::Value(gm::Self(self, kSlot_IVoteBloom)).Int() >= 1 && gm::Eq(gm::Slot(self, kSlot_BloomPrevented), 0);
}

void PlayAreaSound(CInstance* self, CInstance* other, int timerGlobal, double sound) {
  if (!gm::Eq(gm::GlobalReal(timerGlobal), 0)) return;
  gm::Script(kEntry_ozl_Script_PlaySFXAudio, self, other, {sound, 11, 0});
  gm::Put(gm::Global(timerGlobal), kAreaSoundGap);
}

// The stone ground of the squares that are not garden: its tiles, and no vote for the bloom.
void SetStoneGround(CInstance* self) {
  gm::SetSlot(self, kSlot_MapTileBloomed, res::spr_mapFillerBloomed);
  gm::SetSlot(self, kSlot_BackgroundTile, res::bkg_stoneTiles);
  gm::SetSlot(self, kSlot_SupportCollumn, res::bkg_dirtColumnStrata);
  gm::SetSlot(self, kSlot_SupportBottom, res::bkg_dirtColumBottoms);
  gm::SetSlot(self, kSlot_IVoteBloom, 0.0);
  gm::SetSlot(self, kSlot_BloomPrevented, 0.0);
}

void SetFillerLook(CInstance* self) {
  gm::SetSlot(self, kSlot_isoTileType, gm::kNoone);
  gm::SetSlot(self, kSlot_Walkable, 0.0);
  gm::SetSlot(self, kSlot_MapTileBase, res::spr_mapFillerBase);
  SetStoneGround(self);
  gm::SetSlot(self, kSlot_shrubAllowed, 1.0);
  gm::SetSlot(self, kSlot_OutDir, 0.0);
  gm::SetSlot(self, kSlot_OutDist, kNoWayOut);
  ScriptValue& grass = gm::Self(self, kSlot_randTileSet);
  gm::PutAt(grass, 3, res::spr_isoDarkGrass0);
  gm::PutAt(grass, 2, res::spr_isoDarkGrass1);
  gm::PutAt(grass, 1, res::spr_isoDarkGrass2);
  gm::PutAt(grass, 0, res::spr_isoDarkGrass3);
  gm::SetSlot(self, kSlot_depthBias, -2.0);
}

// The same shrub choice as a plain tile's, without its one-in-four draw.
void PlaceShrub(CInstance* self, CInstance* other) {
  double sprite = res::spr_isoShrub;
  const double s = gm::CallReal(g_builtin_random, self, other, {10});
  if (s < 3.3) {
    sprite = res::spr_isoShrub2;
  } else if (s < 6.6) {
    sprite = res::spr_isoShrub3;
  }
  gm::SetSlot(self, kSlot_shrubSprite, sprite);
  gm::SetSlot(self, kSlot_shrubScale, 1.0);
  if (gm::Script(kEntry_ozl_Script_scaleShrubOnOcclusion, self, other).True()) {
    gm::SetSlot(self, kSlot_shrubScale, gm::CallReal(g_builtin_random, self, other, {10}) * 0.01 + 0.65);
  }
  gm::SetSlot(self, kSlot_hasShrub, 1.0);
  gm::SetSlot(self, kSlot_shrubFrameRate, 0.0);
  gm::SetSlot(self, kSlot_shrubFrame, 0.0);
}

}  // namespace

void ozl_Object_obj_mapFiller_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapFiller_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  SetFillerLook(self);
}

// Fillers stand higher than their code says; the rise comes before the placement it changes.
void ozl_Object_obj_mapFiller_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapFiller_Other_4].name);
  ScriptValue& elevation = gm::Self(self, kSlot_elevation);
  gm::Put(elevation, gm::Real(elevation) + kFillerRise);
  gm::Call(g_builtin_event_inherited, self, other);
}

void ozl_Object_obj_mapFiller_Step_2(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapFiller_Step_2].name);
  if (board::MenuOpen(self)) return;
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_IVoteBloom, 1.0);
  CountDown(self);
  for (int i = 0; i < 4; ++i) {
    const double n = gm::SlotAt(self, kSlot_Neighbor, i);
    if (board::IsNoone(n)) continue;
    bool ok = true;
    if (IsFiller(self, other, n)) {
      TakeCountdown(self, n);
    } else if (gm::Of(n, kSlot_CanBloom).True() && !gm::Of(n, kSlot_Bloomed).True()) {
      gm::SetSlot(self, kSlot_IVoteBloom, 0.0);
      gm::SetSlot(self, kSlot_BloomPrevented, kBloomHold);
      gm::SetSlot(self, kSlot_OutDir, i);
      gm::SetSlot(self, kSlot_OutDist, 1.0);
      ok = false;
    }
    if (ok) {
      const double through = gm::SlotOf(n, kSlot_OutDist) + 1;
      if (gm::Lt(through, gm::Slot(self, kSlot_OutDist))) {
        gm::SetSlot(self, kSlot_OutDist, through);
        gm::SetSlot(self, kSlot_OutDir, i);
      }
    }
  }
  const bool vote = Vote(self);
  const bool bloomed = gm::Truth(gm::Slot(self, kSlot_Bloomed));
  if (bloomed && !vote) {
    gm::SetSlot(self, kSlot_Bloomed, 0.0);
    gm::Set(self, g_variable_sprite_index, gm::Self(self, kSlot_MapTileBase));
    gm::SetSlot(self, kSlot_SproutTarget, 0.0);
    PlayAreaSound(self, other, kGlobal_SoundTimerUnBloom, res::snd_areaUnbloom);
  } else if (!bloomed && vote) {
    gm::SetSlot(self, kSlot_Bloomed, 1.0);
    gm::Set(self, g_variable_sprite_index, gm::Self(self, kSlot_MapTileBloomed));
    gm::SetSlot(self, kSlot_SproutTarget, 1.0);
    PlayAreaSound(self, other, kGlobal_SoundTimerBloom, res::snd_areaBloom);
  }
}

void ozl_Object_obj_bonusFiller_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_bonusFiller_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_SpawnFruit, 1.0);
  const double fruit = gm::CallReal(g_builtin_instance_create, self, other,
                                    {gm::Get(self, g_variable_x), gm::Get(self, g_variable_y), res::obj_mapBerry});
  gm::SetSlot(self, kSlot_Fruit, fruit);
  gm::SetSlotOf(fruit, kSlot_Launch, 0.0);
  gm::SetSlotOf(fruit, kSlot_Hidden, 0.0);
  gm::SetSlotOf(fruit, kSlot_currentState, gm::Value(gm::Global(kGlobal_stateIdle)));
  gm::SetSlotOf(fruit, kSlot_StartTile, gm::IdOf(self));
  gm::SetSlot(self, kSlot_shrubAllowed, 1.0);
}

// A bonus filler always shows a shrub, where its fruit hides.
void ozl_Object_obj_bonusFiller_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_bonusFiller_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
  if (gm::Eq(gm::Slot(self, kSlot_hasShrub), 0)) PlaceShrub(self, other);
}

// The fruit leaves at the filler's first bloom only.
void ozl_Object_obj_bonusFiller_Step_2(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_bonusFiller_Step_2].name);
  if (board::MenuOpen(self)) return;
  gm::Call(g_builtin_event_inherited, self, other);
  if (gm::Truth(gm::Slot(self, kSlot_Bloomed)) && gm::Truth(gm::Slot(self, kSlot_SpawnFruit))) {
    gm::SetSlot(self, kSlot_SpawnFruit, 0.0);
    gm::SetSlotOf(gm::Slot(self, kSlot_Fruit), kSlot_Launch, 1.0);
  }
}

void ozl_Object_obj_angryStump_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_angryStump_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_SpawnFruit, 0.0);
}

void ozl_Object_obj_angryStump_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_angryStump_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_hasShrub, 1.0);
  gm::SetSlot(self, kSlot_shrubSprite, res::spr_stumpIdle);
}

void ozl_Object_obj_regenTile_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_regenTile_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_Walkable, 0.0);
  gm::SetSlot(self, kSlot_RegenField, 1.0);
  gm::SetSlot(self, kSlot_MapTileBase, res::spr_yuckPuddle);
  SetStoneGround(self);
  gm::SetSlot(self, kSlot_isoTileType, res::obj_yuckPuddle);
}

// Puddles sink below their code's height, before the placement it changes; the puddle visual
// the base tile made is shown.
void ozl_Object_obj_regenTile_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_regenTile_Other_4].name);
  ScriptValue& elevation = gm::Self(self, kSlot_elevation);
  gm::Put(elevation, gm::Real(elevation) - kPuddleDrop);
  gm::Call(g_builtin_event_inherited, self, other);
  const double visual = gm::Slot(self, kSlot_isoObject);
  if (!board::IsNoone(visual)) gm::SetOn(visual, g_variable_visible, 1);
}

// A puddle blooms only when the whole level has, and no unbloomed square or held filler is next
// to it. It grows no decorations.
void ozl_Object_obj_regenTile_Step_2(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_regenTile_Step_2].name);
  if (board::MenuOpen(self)) return;
  gm::Call(g_builtin_event_inherited, self, other);
  const bool complete = gm::Eq(gm::GlobalReal(kGlobal_mapSquaresTouched), gm::GlobalReal(kGlobal_mapSquaresTotal));
  gm::SetSlot(self, kSlot_IVoteBloom, complete ? 1.0 : 0.0);
  if (gm::Truth(gm::Slot(self, kSlot_IVoteBloom))) {
    CountDown(self);
    for (int i = 0; i < 4; ++i) {
      const double n = gm::SlotAt(self, kSlot_Neighbor, i);
      if (board::IsNoone(n)) continue;
      if (gm::Of(n, kSlot_Walkable).True()) {
        if (gm::Of(n, kSlot_CanBloom).True() && !gm::Of(n, kSlot_Bloomed).True()) {
          gm::SetSlot(self, kSlot_IVoteBloom, 0.0);
          gm::SetSlot(self, kSlot_BloomPrevented, kBloomHold);
        }
      } else {
        TakeCountdown(self, n);
      }
    }
  }
  const bool vote = Vote(self);
  if (!gm::Truth(gm::Slot(self, kSlot_Bloomed)) && vote) {
    gm::SetSlot(self, kSlot_Bloomed, 1.0);
    gm::Set(self, g_variable_sprite_index, gm::Self(self, kSlot_MapTileBloomed));
  }
  if (gm::Value(gm::Self(self, kSlot_Bloomed)).Int() > 0 && !vote) {
    gm::SetSlot(self, kSlot_Bloomed, 0.0);
    gm::Set(self, g_variable_sprite_index, gm::Self(self, kSlot_MapTileBase));
  }
}
