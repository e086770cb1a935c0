// The root of the board's tiles: a square's place, neighbours, screen position, depth and tint,
// its ground and decorations at room start, blooming and unblooming as the heroine and the slugs
// touch it, the counting of bloomed squares, and the grass, flowers and shrub it draws.
#include <cmath>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/map/MapSupport.h"

namespace {

constexpr int kDirections = 4;
// Decoration rates are written for 60 steps a second.
constexpr double kRatesWrittenFor = 60.0;
constexpr double kFlowerAndShrubRate = 0.15;
// The bloom's step sound is played a little under the effect volume.
constexpr double kBloomGainFactor = 0.9;
constexpr double kBloomPriority = 10.0;
// The elevation tint goes white, lavender, white again every 10 units.
constexpr double kTintPeriod = 10.0;
constexpr double kTintHalf = 5.0;

void SetVar(CInstance* self, int slot, const gm::Value& value) { gm::Put(gm::Self(self, slot), value); }
bool Is(CInstance* self, int slot) { return gm::Value(gm::Self(self, slot)).True(); }
double Random(CInstance* self, CInstance* other, double n) { return gm::CallReal(g_builtin_random, self, other, {n}); }
double RateScale(CInstance* self) { return kRatesWrittenFor / gm::GetReal(self, g_variable_room_speed); }

// One decoration layer (grass, flowers or shrub): its sprite, frame and rate slots.
struct Layer {
  int sprite, frame, rate;
};
constexpr Layer kGrass{kSlot_grassSprite, kSlot_grassFrame, kSlot_grassFrameRate};
constexpr Layer kFlower{kSlot_flowerSprite, kSlot_flowerFrame, kSlot_flowerFrameRate};
constexpr Layer kShrub{kSlot_shrubSprite, kSlot_shrubFrame, kSlot_shrubFrameRate};

// Moves a layer's frame by its rate: growing stops at the last frame; withering stops at frame 0,
// where grass and flowers are gone and a shrub rests.
void Animate(CInstance* self, CInstance* other, const Layer& layer, bool goneWhenWithered) {
  const double sprite = gm::SelfReal(self, layer.sprite);
  const double rate = gm::SelfReal(self, layer.rate);
  if (gm::Eq(sprite, gm::kNoone) || gm::Eq(rate, 0)) return;
  const double frame = gm::SelfReal(self, layer.frame) + rate;
  SetVar(self, layer.frame, frame);
  if (gm::Gt(rate, 0)) {
    const double last = gm::CallReal(g_builtin_sprite_get_number, self, other, {sprite}) - 1;
    if (gm::Ge(frame, last)) {
      SetVar(self, layer.frame, last);
      SetVar(self, layer.rate, 0);
    }
  } else if (gm::Le(frame, 0)) {
    SetVar(self, layer.frame, 0);
    SetVar(self, layer.rate, 0);
    if (goneWhenWithered) SetVar(self, layer.sprite, gm::kNoone);
  }
}

void Sprout(CInstance* self, CInstance* other) {
  const double scale = RateScale(self);
  if (gm::Eq(gm::SelfReal(self, kSlot_SproutValue), 1)) {
    const int r = static_cast<int>(std::floor(Random(self, other, 4)));
    const double rate = Random(self, other, 2) * 0.1 + 0.15;
    gm::Set(self, g_variable_visible, true);
    SetVar(self, kSlot_grassSprite, gm::At(gm::Self(self, kSlot_randTileSet), r));
    SetVar(self, kSlot_grassFrameRate, rate * scale);
    if (Is(self, kSlot_hasFlower)) {
      SetVar(self, kSlot_flowerFrame, 0);
      SetVar(self, kSlot_flowerFrameRate, kFlowerAndShrubRate * scale);
      const double f = Random(self, other, 4);
      double sprite = res::spr_isoFlowers4;
      if (gm::Le(f, 1)) {
        sprite = res::spr_isoFlowers1;
      } else if (gm::Le(f, 2)) {
        sprite = res::spr_isoFlowers2;
      } else if (gm::Le(f, 3)) {
        sprite = res::spr_isoFlowers3;
      }
      SetVar(self, kSlot_flowerSprite, sprite);
    }
    if (Is(self, kSlot_hasShrub)) {
      SetVar(self, kSlot_shrubFrame, 0);
      SetVar(self, kSlot_shrubFrameRate, kFlowerAndShrubRate * scale);
    }
    return;
  }
  const double rate = Random(self, other, 2) * 0.1 + 0.05;
  SetVar(self, kSlot_grassFrameRate, -rate * scale);
  if (Is(self, kSlot_hasFlower)) SetVar(self, kSlot_flowerFrameRate, -kFlowerAndShrubRate * scale);
  if (Is(self, kSlot_hasShrub)) SetVar(self, kSlot_shrubFrameRate, -kFlowerAndShrubRate * scale);
}

void PlayBloomSound(CInstance* self, CInstance* other) {
  const gm::Value room = gm::Get(self, g_variable_room);
  if (gm::Script(kEntry_ozl_Script_IsSpecialRoom, self, other, {room}).True()) return;
  const gm::Value voice =
      gm::Script(kEntry_ozl_Script_PlaySFXAudio, self, other, {res::snd_StepBloom, kBloomPriority, 0});
  // With audio off nothing plays and the result names no voice: there is no gain to set.
  if (!map::Names(voice)) return;
  gm::Call(g_builtin_audio_sound_gain, self, other, {voice, kBloomGainFactor * gm::GlobalReal(kGlobal_sfxVolume), 0});
}

void DrawLayer(CInstance* self, CInstance* other, const Layer& layer, double scale) {
  gm::Call(g_builtin_draw_sprite_ext, self, other,
           {gm::Self(self, layer.sprite), gm::Self(self, layer.frame), gm::Self(self, kSlot_isoX),
            gm::Self(self, kSlot_isoY), scale, scale, 0, gm::Self(self, kSlot_ElevationTint), 1});
}

}  // namespace

void ozl_Object_obj_gameAsset_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameAsset_Create_0].name);
  SetVar(self, kSlot_backupSpeed, gm::Get(self, g_variable_image_speed));
}

void ozl_Object_obj_baseTile_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseTile_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  ScriptValue& neighbor = gm::Self(self, kSlot_Neighbor);
  for (int direction = kDirections - 1; direction >= 0; --direction) gm::PutAt(neighbor, direction, gm::kNoone);
  SetVar(self, kSlot_OwnedBy, gm::kNoone);
  SetVar(self, kSlot_needRail, 0);
  SetVar(self, kSlot_elevation, 0);
  SetVar(self, kSlot_TouchedByPlayer, 0);
  SetVar(self, kSlot_TouchedByMuncher, 0);
  SetVar(self, kSlot_CanBloom, 1);
  SetVar(self, kSlot_Bloomed, 0);
  SetVar(self, kSlot_InMotion, 0);
  SetVar(self, kSlot_Walkable, 1);
  SetVar(self, kSlot_RegenField, 0);
  SetVar(self, kSlot_TrackTile, 0);
  SetVar(self, kSlot_MapTileBase, res::spr_mapSquare);
  SetVar(self, kSlot_MapTileBloomed, res::spr_mapSquareBloomed);
  SetVar(self, kSlot_BackgroundTile, res::bkg_crackedEarth);
  SetVar(self, kSlot_SupportCollumn, res::bkg_dirtColumnStrata);
  SetVar(self, kSlot_SupportBottom, res::bkg_dirtColumBottoms);
  gm::PutAt(gm::Self(self, kSlot_Tiles), 0, gm::kNoone);
  SetVar(self, kSlot_TileCount, 0);
  SetVar(self, kSlot_isoTileType, gm::kNoone);
  SetVar(self, kSlot_forcedTileIndex, gm::kNoone);
  SetVar(self, kSlot_OutDir, 0);
  SetVar(self, kSlot_OutDist, 0);
  SetVar(self, kSlot_isoX, 0);
  SetVar(self, kSlot_isoY, 0);
  SetVar(self, kSlot_isoDepth, 0);
  SetVar(self, kSlot_isoObject, gm::kNoone);
  SetVar(self, kSlot_SproutTarget, 0);
  SetVar(self, kSlot_SproutValue, 0);
  SetVar(self, kSlot_grassSprite, gm::kNoone);
  SetVar(self, kSlot_grassFrame, 0);
  SetVar(self, kSlot_grassFrameRate, 0);
  SetVar(self, kSlot_flowerAllowed, 1);
  SetVar(self, kSlot_hasFlower, 0);
  SetVar(self, kSlot_flowerSprite, gm::kNoone);
  SetVar(self, kSlot_flowerFrame, 0);
  SetVar(self, kSlot_flowerFrameRate, 0);
  SetVar(self, kSlot_shrubAllowed, 0);
  SetVar(self, kSlot_hasShrub, 0);
  SetVar(self, kSlot_shrubSprite, gm::kNoone);
  SetVar(self, kSlot_shrubFrame, 0);
  SetVar(self, kSlot_shrubFrameRate, 0);
  SetVar(self, kSlot_shrubScale, 1);
  ScriptValue& grass = gm::Self(self, kSlot_randTileSet);
  gm::PutAt(grass, 3, res::spr_isoSquare3);
  gm::PutAt(grass, 2, res::spr_isoSquare2);
  gm::PutAt(grass, 1, res::spr_isoSquare1);
  gm::PutAt(grass, 0, res::spr_isoSquare1);
  gm::Set(self, g_variable_sprite_index, gm::kNoone);
  gm::Set(self, g_variable_image_speed, 0);
  SetVar(self, kSlot_TriggerTextGroup, gm::kNoone);
  SetVar(self, kSlot_ElevationTint, map::kWhite);
  SetVar(self, kSlot_depthBias, 8);
}

void ozl_Object_obj_baseTile_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseTile_Other_4].name);
  gm::Script(kEntry_ozl_Script_FindMapOrigin, self, other);

  const double x = gm::GetReal(self, g_variable_x), y = gm::GetReal(self, g_variable_y);
  ScriptValue& xDir = gm::Global(kGlobal_xDir);
  ScriptValue& yDir = gm::Global(kGlobal_yDir);
  for (int direction = 0; direction < kDirections; ++direction) {
    gm::PutAt(gm::Self(self, kSlot_Neighbor), direction, gm::kNoone);
    const gm::Value found = gm::Script(kEntry_ozl_Script_FindTileInTable, self, other,
                                       {x + gm::AtReal(xDir, direction), y + gm::AtReal(yDir, direction)});
    gm::PutAt(gm::Self(self, kSlot_Neighbor), direction, found);
  }

  const gm::Value elevation = gm::Self(self, kSlot_elevation);
  SetVar(self, kSlot_isoX, gm::Script(kEntry_ozl_Script_map_to_iso_x, self, other, {x, y}));
  SetVar(self, kSlot_isoY, gm::Script(kEntry_ozl_Script_map_to_iso_y, self, other, {x, y, elevation}));
  gm::Set(
      self, g_variable_depth,
      gm::Script(kEntry_ozl_Script_map_to_iso_depth, self, other, {x, y, elevation, gm::Self(self, kSlot_depthBias)}));
  SetVar(self, kSlot_isoDepth, gm::Get(self, g_variable_depth));

  const double isoType = gm::SelfReal(self, kSlot_isoTileType);
  if (gm::Ne(isoType, gm::kNoone)) {
    const double iso = gm::CallReal(g_builtin_instance_create, self, other,
                                    {gm::Self(self, kSlot_isoX), gm::Self(self, kSlot_isoY), isoType});
    SetVar(self, kSlot_isoObject, iso);
    gm::SetOn(iso, g_variable_depth, gm::SelfReal(self, kSlot_isoDepth) - 1);
    gm::SetOn(iso, g_variable_visible, false);
  }

  gm::Set(self, g_variable_sprite_index, gm::Self(self, kSlot_MapTileBase));
  gm::Set(self, g_variable_image_speed, 0);

  const double t = std::fmod(std::fabs(elevation.Real() + kTintPeriod), kTintPeriod);
  const gm::Value tint =
      gm::Lt(t, kTintHalf)
          ? gm::Call(g_builtin_merge_color, self, other, {map::kWhite, map::kElevationLavender, t / kTintHalf})
          : gm::Call(g_builtin_merge_color, self, other,
                     {map::kElevationLavender, map::kWhite, (t - kTintHalf) / kTintHalf});
  SetVar(self, kSlot_ElevationTint, tint);

  gm::Script(kEntry_ozl_Script_GenerateStrataTiles, self, other);

  // Decorations: the random draws come in this order, from the game's one generator.
  if (Is(self, kSlot_flowerAllowed)) {
    const double r = std::floor(Random(self, other, 4));
    const double j = Random(self, other, 2);
    gm::Set(self, g_variable_y, gm::GetReal(self, g_variable_y) - j);
    if (gm::Lt(r, 3)) SetVar(self, kSlot_hasFlower, true);
  }
  if (Is(self, kSlot_shrubAllowed)) {
    const double r = std::floor(Random(self, other, 4));
    if (gm::Lt(r, 1)) {
      double sprite = res::spr_isoShrub;
      const double s = Random(self, other, 10);
      if (gm::Lt(s, 3.3)) {
        sprite = res::spr_isoShrub2;
      } else if (gm::Lt(s, 6.6)) {
        sprite = res::spr_isoShrub3;
      }
      SetVar(self, kSlot_shrubSprite, sprite);
      SetVar(self, kSlot_shrubScale, 1);
      if (gm::Script(kEntry_ozl_Script_scaleShrubOnOcclusion, self, other).True()) {
        SetVar(self, kSlot_shrubScale, Random(self, other, 10) * 0.01 + 0.65);
      }
      SetVar(self, kSlot_hasShrub, true);
      SetVar(self, kSlot_shrubFrame, 0);
      SetVar(self, kSlot_shrubFrameRate, 0);
    }
  }
}

void ozl_Object_obj_baseTile_Step_2(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseTile_Step_2].name);
  // Under a menu touches stay pending and decorations hold their frames.
  if (map::MenuOpen(self, other)) return;

  if (gm::Eq(gm::SelfReal(self, kSlot_TouchedByPlayer), 1)) {
    SetVar(self, kSlot_TouchedByPlayer, 0);
    const gm::Value group = gm::Self(self, kSlot_TriggerTextGroup);
    if (gm::Ne(group.Real(), gm::kNoone)) gm::Put(gm::Global(kGlobal_ActiveTextGroup), group);
    if (!Is(self, kSlot_Bloomed) && gm::Value(gm::Self(self, kSlot_CanBloom)).Int() > 0) {
      SetVar(self, kSlot_Bloomed, true);
      if (Is(self, kSlot_Walkable)) {
        gm::Put(gm::Global(kGlobal_mapSquaresTouched), gm::GlobalReal(kGlobal_mapSquaresTouched) + 1);
      }
      gm::Set(self, g_variable_sprite_index, gm::Self(self, kSlot_MapTileBloomed));
      SetVar(self, kSlot_SproutTarget, 1);
      PlayBloomSound(self, other);
    }
  }

  if (gm::Eq(gm::SelfReal(self, kSlot_TouchedByMuncher), 1)) {
    SetVar(self, kSlot_TouchedByMuncher, 0);
    if (Is(self, kSlot_Bloomed)) {
      SetVar(self, kSlot_Bloomed, false);
      if (Is(self, kSlot_Walkable)) {
        gm::Put(gm::Global(kGlobal_mapSquaresTouched), gm::GlobalReal(kGlobal_mapSquaresTouched) - 1);
      }
      gm::Set(self, g_variable_sprite_index, gm::Self(self, kSlot_MapTileBase));
      SetVar(self, kSlot_SproutTarget, 0);
    }
  }

  if (gm::Ne(gm::SelfReal(self, kSlot_SproutTarget), gm::SelfReal(self, kSlot_SproutValue))) {
    SetVar(self, kSlot_SproutValue, gm::Self(self, kSlot_SproutTarget));
    Sprout(self, other);
  }

  Animate(self, other, kGrass, true);
  Animate(self, other, kFlower, true);
  Animate(self, other, kShrub, false);
}

void ozl_Object_obj_baseTile_Draw_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseTile_Draw_0].name);
  if (gm::Ne(gm::SelfReal(self, kSlot_grassSprite), gm::kNoone)) {
    DrawLayer(self, other, kGrass, 1);
    // Flowers only ever show over grass.
    if (gm::Ne(gm::SelfReal(self, kSlot_flowerSprite), gm::kNoone)) DrawLayer(self, other, kFlower, 1);
  }
  if (gm::Ne(gm::SelfReal(self, kSlot_shrubSprite), gm::kNoone)) {
    DrawLayer(self, other, kShrub, gm::SelfReal(self, kSlot_shrubScale));
  }
}
