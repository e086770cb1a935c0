// The root of the board's tiles: a square's place, neighbours, screen position, depth and tint,
// its ground and decorations at room start, blooming and unblooming as the heroine and the slugs
// touch it, the counting of bloomed squares, and the grass, flowers and shrub it draws.
#include <cmath>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/map/MapSupport.h"

namespace {

// Runs a board square from creation to drawing. Create fills in defaults, and room start then
// finds the four neighbours, works out screen position, depth and tint, creates the square's
// visual and rolls its decorations. The end step turns pending touch flags into the bloomed state
// and the global count, and records the wanted growth in SproutTarget. When that differs from
// SproutValue, Sprout sets sprites and signed frame rates, which Animate applies step by step
// until they reach zero. Draw reads the resulting slots and changes none of them.
constexpr int kDirections = 4;
// Decoration rates are written for 60 steps a second.
constexpr double kRatesWrittenFor = 60.0;
// Frames per step at 60 steps a second, so 9 frames a second; RateScale keeps that pace at other
// room speeds.
constexpr double kFlowerAndShrubRate = 0.15;
// The bloom's step sound is played a little under the effect volume.
constexpr double kBloomGainFactor = 0.9;
constexpr double kBloomPriority = 10.0;
// The elevation tint goes white, lavender, white again every 10 units.
constexpr double kTintPeriod = 10.0;
constexpr double kTintHalf = 5.0;

bool Is(CInstance* self, int slot) { return gm::Value(gm::Self(self, slot)).True(); }
// Gives a real number between 0 and n, not a whole one, so callers that need an index floor it.
double Random(CInstance* self, CInstance* other, double n) { return gm::CallReal(g_builtin_random, self, other, {n}); }
// At a room speed of 30 this gives 2: each step moves a frame twice as far, and growth takes the
// same time on the clock.
double RateScale(CInstance* self) { return kRatesWrittenFor / gm::RoomSpeed(self); }

// One decoration layer (grass, flowers or shrub): its sprite, frame and rate slots.
struct Layer {
  // Slot numbers, not values: the values live in each tile instance, so one constant Layer serves
  // every tile.
  int sprite, frame, rate;
};
constexpr Layer kGrass{kSlot_grassSprite, kSlot_grassFrame, kSlot_grassFrameRate};
constexpr Layer kFlower{kSlot_flowerSprite, kSlot_flowerFrame, kSlot_flowerFrameRate};
constexpr Layer kShrub{kSlot_shrubSprite, kSlot_shrubFrame, kSlot_shrubFrameRate};

// Moves a layer's frame by its rate: growing stops at the last frame; withering stops at frame 0,
// where grass and flowers are gone and a shrub rests.
void Animate(CInstance* self, CInstance* other, const Layer& layer, bool goneWhenWithered) {
  const double sprite = gm::Slot(self, layer.sprite);
  const double rate = gm::Slot(self, layer.rate);
  // A rate of 0 means the layer is at rest, which is how finished growth and finished withering
  // both end.
  if (gm::Eq(sprite, gm::kNoone) || gm::Eq(rate, 0)) return;
  const double frame = gm::Slot(self, layer.frame) + rate;
  gm::SetSlot(self, layer.frame, frame);
  if (gm::Gt(rate, 0)) {
    // Frames count from 0, so an 8-frame sprite ends at 7. A step from 6.9 at rate 0.15 gives
    // 7.05, which is pulled back to 7 before the rate is cleared.
    const double last = gm::CallReal(g_builtin_sprite_get_number, self, other, {sprite}) - 1;
    if (gm::Ge(frame, last)) {
      gm::SetSlot(self, layer.frame, last);
      gm::SetSlot(self, layer.rate, 0);
    }
  } else if (gm::Le(frame, 0)) {
    gm::SetSlot(self, layer.frame, 0);
    gm::SetSlot(self, layer.rate, 0);
    // Draw takes a missing sprite as nothing to draw. The shrub keeps its sprite because it is
    // chosen only once, at room start, while Sprout chooses grass and flowers anew at each bloom.
    if (goneWhenWithered) gm::SetSlot(self, layer.sprite, gm::kNoone);
  }
}

// Runs once per change of SproutValue and picks growing or withering from it. It only sets
// sprites, start frames and rates; the movement itself is left to Animate.
void Sprout(CInstance* self, CInstance* other) {
  const double scale = RateScale(self);
  if (gm::Eq(gm::Slot(self, kSlot_SproutValue), 1)) {
    // Yields an index 0 to 3 into randTileSet. With the defaults from Create, entries 0 and 1 hold
    // the same sprite, so that one comes up about half the time.
    const int r = static_cast<int>(std::floor(Random(self, other, 4)));
    // Between 0.15 and 0.35 frames a step before scaling, so neighbouring squares do not grow in
    // lockstep.
    const double rate = Random(self, other, 2) * 0.1 + 0.15;
    // GameMaker skips the Draw event of an invisible instance, so the tile must be visible for its
    // layers to show.
    gm::Set(self, g_variable_visible, true);
    // The grass frame is not reset here, unlike those of the flower and shrub: a square that
    // blooms again while withering grows on from the frame it had reached.
    gm::SetSlot(self, kSlot_grassSprite, gm::At(gm::Self(self, kSlot_randTileSet), r));
    gm::SetSlot(self, kSlot_grassFrameRate, rate * scale);
    if (Is(self, kSlot_hasFlower)) {
      gm::SetSlot(self, kSlot_flowerFrame, 0);
      gm::SetSlot(self, kSlot_flowerFrameRate, kFlowerAndShrubRate * scale);
      // Four equal ranges pick the flower; 2.4, for example, fails the first two tests and takes
      // spr_isoFlowers3.
      const double f = Random(self, other, 4);
      double sprite = res::spr_isoFlowers4;
      if (gm::Le(f, 1)) {
        sprite = res::spr_isoFlowers1;
      } else if (gm::Le(f, 2)) {
        sprite = res::spr_isoFlowers2;
      } else if (gm::Le(f, 3)) {
        sprite = res::spr_isoFlowers3;
      }
      gm::SetSlot(self, kSlot_flowerSprite, sprite);
    }
    if (Is(self, kSlot_hasShrub)) {
      gm::SetSlot(self, kSlot_shrubFrame, 0);
      gm::SetSlot(self, kSlot_shrubFrameRate, kFlowerAndShrubRate * scale);
    }
    return;
  }
  // Between 0.05 and 0.25, so grass withers more slowly on average than it grows. The minus sign
  // on the stored rate is what makes Animate run backwards.
  const double rate = Random(self, other, 2) * 0.1 + 0.05;
  gm::SetSlot(self, kSlot_grassFrameRate, -rate * scale);
  if (Is(self, kSlot_hasFlower)) gm::SetSlot(self, kSlot_flowerFrameRate, -kFlowerAndShrubRate * scale);
  if (Is(self, kSlot_hasShrub)) gm::SetSlot(self, kSlot_shrubFrameRate, -kFlowerAndShrubRate * scale);
}

// Plays the step sound for a fresh bloom, except in rooms the script calls special, and then
// lowers the gain of the voice it got back.
void PlayBloomSound(CInstance* self, CInstance* other) {
  const gm::Value room = gm::Get(self, g_variable_room);
  if (gm::Script(kEntry_ozl_Script_IsSpecialRoom, self, other, {room}).True()) return;
  const gm::Value voice =
      gm::Script(kEntry_ozl_Script_PlaySFXAudio, self, other, {res::snd_StepBloom, kBloomPriority, 0});
  // With audio off nothing plays and the result names no voice: there is no gain to set.
  if (!map::Names(voice)) return;
  // The last argument is a fade time of 0, so the gain applies at once. An effect volume of 0.5
  // gives 0.45.
  gm::Call(g_builtin_audio_sound_gain, self, other, {voice, kBloomGainFactor * gm::GlobalReal(kGlobal_sfxVolume), 0});
}

// Where a square's decorations stand and their tint: the same for every layer it draws.
struct LayerPlace {
  gm::Value x, y, tint;
};

// Draws a layer whose sprite slot has been read as sprite.
void DrawLayer(CInstance* self, CInstance* other, const Layer& layer, const gm::Value& sprite, const LayerPlace& place,
               double scale) {
  // Scale applies equally to both axes; rotation stays 0 and alpha 1.
  gm::Call(g_builtin_draw_sprite_ext, self, other,
           {sprite, gm::Self(self, layer.frame), place.x, place.y, scale, scale, 0, place.tint, 1});
}

}  // namespace

// Records image_speed as it stands at creation; later writes to the live variable leave this copy
// alone.
void ozl_Object_obj_gameAsset_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameAsset_Create_0].name);
  gm::SetSlot(self, kSlot_backupSpeed, gm::Get(self, g_variable_image_speed));
}

// Room start reads many of these defaults, among them isoTileType, flowerAllowed, shrubAllowed and
// depthBias. An object that inherits this event must therefore change them after the inherited
// call, or its values are overwritten here.
void ozl_Object_obj_baseTile_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseTile_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  ScriptValue& neighbor = gm::Self(self, kSlot_Neighbor);
  // All four entries exist from here on, so a read before room start finds no neighbour rather
  // than a missing entry.
  for (int direction = kDirections - 1; direction >= 0; --direction) gm::PutAt(neighbor, direction, gm::kNoone);
  gm::SetSlot(self, kSlot_OwnedBy, gm::kNoone);
  gm::SetSlot(self, kSlot_needRail, 0);
  gm::SetSlot(self, kSlot_elevation, 0);
  gm::SetSlot(self, kSlot_TouchedByPlayer, 0);
  gm::SetSlot(self, kSlot_TouchedByMuncher, 0);
  gm::SetSlot(self, kSlot_CanBloom, 1);
  gm::SetSlot(self, kSlot_Bloomed, 0);
  gm::SetSlot(self, kSlot_InMotion, 0);
  gm::SetSlot(self, kSlot_Walkable, 1);
  gm::SetSlot(self, kSlot_RegenField, 0);
  gm::SetSlot(self, kSlot_TrackTile, 0);
  gm::SetSlot(self, kSlot_MapTileBase, res::spr_mapSquare);
  gm::SetSlot(self, kSlot_MapTileBloomed, res::spr_mapSquareBloomed);
  gm::SetSlot(self, kSlot_BackgroundTile, res::bkg_crackedEarth);
  gm::SetSlot(self, kSlot_SupportCollumn, res::bkg_dirtColumnStrata);
  gm::SetSlot(self, kSlot_SupportBottom, res::bkg_dirtColumBottoms);
  gm::SetSlotAt(self, kSlot_Tiles, 0, gm::kNoone);
  gm::SetSlot(self, kSlot_TileCount, 0);
  gm::SetSlot(self, kSlot_isoTileType, gm::kNoone);
  gm::SetSlot(self, kSlot_forcedTileIndex, gm::kNoone);
  gm::SetSlot(self, kSlot_OutDir, 0);
  gm::SetSlot(self, kSlot_OutDist, 0);
  gm::SetSlot(self, kSlot_isoX, 0);
  gm::SetSlot(self, kSlot_isoY, 0);
  gm::SetSlot(self, kSlot_isoDepth, 0);
  gm::SetSlot(self, kSlot_isoObject, gm::kNoone);
  // Target and value start equal, so the end step calls Sprout only once a bloom has moved the
  // target.
  gm::SetSlot(self, kSlot_SproutTarget, 0);
  gm::SetSlot(self, kSlot_SproutValue, 0);
  gm::SetSlot(self, kSlot_grassSprite, gm::kNoone);
  gm::SetSlot(self, kSlot_grassFrame, 0);
  gm::SetSlot(self, kSlot_grassFrameRate, 0);
  gm::SetSlot(self, kSlot_flowerAllowed, 1);
  gm::SetSlot(self, kSlot_hasFlower, 0);
  gm::SetSlot(self, kSlot_flowerSprite, gm::kNoone);
  gm::SetSlot(self, kSlot_flowerFrame, 0);
  gm::SetSlot(self, kSlot_flowerFrameRate, 0);
  // Flowers are allowed by default but shrubs are not; an object has to switch them on before room
  // start rolls for them.
  gm::SetSlot(self, kSlot_shrubAllowed, 0);
  gm::SetSlot(self, kSlot_hasShrub, 0);
  gm::SetSlot(self, kSlot_shrubSprite, gm::kNoone);
  gm::SetSlot(self, kSlot_shrubFrame, 0);
  gm::SetSlot(self, kSlot_shrubFrameRate, 0);
  gm::SetSlot(self, kSlot_shrubScale, 1);
  ScriptValue& grass = gm::Self(self, kSlot_randTileSet);
  gm::PutAt(grass, 3, res::spr_isoSquare3);
  gm::PutAt(grass, 2, res::spr_isoSquare2);
  gm::PutAt(grass, 1, res::spr_isoSquare1);
  gm::PutAt(grass, 0, res::spr_isoSquare1);
  gm::Set(self, g_variable_sprite_index, gm::kNoone);
  gm::Set(self, g_variable_image_speed, 0);
  gm::SetSlot(self, kSlot_TriggerTextGroup, gm::kNoone);
  gm::SetSlot(self, kSlot_ElevationTint, map::kWhite);
  gm::SetSlot(self, kSlot_depthBias, 8);
}

void ozl_Object_obj_baseTile_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseTile_Other_4].name);
  gm::Script(kEntry_ozl_Script_FindMapOrigin, self, other);

  // Read once, before the flower roll shifts the instance's y, so neighbour lookup and screen
  // position use the unshifted place.
  const double x = gm::GetReal(self, g_variable_x), y = gm::GetReal(self, g_variable_y);
  ScriptValue& xDir = gm::Global(kGlobal_xDir);
  ScriptValue& yDir = gm::Global(kGlobal_yDir);
  for (int direction = 0; direction < kDirections; ++direction) {
    gm::SetSlotAt(self, kSlot_Neighbor, direction, gm::kNoone);
    // The global xDir and yDir tables hold the map offset for each direction, and the lookup is by
    // coordinates. The index used here is the one other code passes to Neighbor.
    const gm::Value found = gm::Script(kEntry_ozl_Script_FindTileInTable, self, other,
                                       {x + gm::AtReal(xDir, direction), y + gm::AtReal(yDir, direction)});
    gm::SetSlotAt(self, kSlot_Neighbor, direction, found);
  }

  const gm::Value elevation = gm::Self(self, kSlot_elevation);
  gm::SetSlot(self, kSlot_isoX, gm::Script(kEntry_ozl_Script_map_to_iso_x, self, other, {x, y}));
  // Elevation enters the screen y but not the screen x: height only moves a square vertically on
  // screen.
  gm::SetSlot(self, kSlot_isoY, gm::Script(kEntry_ozl_Script_map_to_iso_y, self, other, {x, y, elevation}));
  gm::Set(
      self, g_variable_depth,
      gm::Script(kEntry_ozl_Script_map_to_iso_depth, self, other, {x, y, elevation, gm::Self(self, kSlot_depthBias)}));
  gm::SetSlot(self, kSlot_isoDepth, gm::Get(self, g_variable_depth));

  const double isoType = gm::Slot(self, kSlot_isoTileType);
  if (gm::Ne(isoType, gm::kNoone)) {
    const double iso = gm::CallReal(g_builtin_instance_create, self, other,
                                    {gm::Self(self, kSlot_isoX), gm::Self(self, kSlot_isoY), isoType});
    gm::SetSlot(self, kSlot_isoObject, iso);
    // GameMaker draws lower depths later, so one less puts the visual in front of its own square.
    gm::SetOn(iso, g_variable_depth, gm::Slot(self, kSlot_isoDepth) - 1);
    // Visuals start hidden; an object that wants its visual seen shows it after this event, as the
    // bollard does.
    gm::SetOn(iso, g_variable_visible, false);
  }

  gm::Set(self, g_variable_sprite_index, gm::Self(self, kSlot_MapTileBase));
  gm::Set(self, g_variable_image_speed, 0);

  // Elevation 3 gives t = 3, which is 0.6 of the way to lavender; elevation 7 gives 7, which is
  // 0.4 of the way back to white. Adding a full period first lets -3 land on 7 as well, and the
  // absolute value keeps t from going negative below -10.
  const double t = std::fmod(std::fabs(elevation.Real() + kTintPeriod), kTintPeriod);
  const gm::Value tint =
      gm::Lt(t, kTintHalf)
          ? gm::Call(g_builtin_merge_color, self, other, {map::kWhite, map::kElevationLavender, t / kTintHalf})
          : gm::Call(g_builtin_merge_color, self, other,
                     {map::kElevationLavender, map::kWhite, (t - kTintHalf) / kTintHalf});
  gm::SetSlot(self, kSlot_ElevationTint, tint);

  gm::Script(kEntry_ozl_Script_GenerateStrataTiles, self, other);

  // Decorations: the random draws come in this order, from the game's one generator.
  if (Is(self, kSlot_flowerAllowed)) {
    // Three of the four whole results give a flower.
    const double r = std::floor(Random(self, other, 4));
    const double j = Random(self, other, 2);
    // The shift of up to 2 units happens with or without a flower. It comes after isoX, isoY and
    // depth were worked out, so the drawn layers do not move with it.
    gm::Set(self, g_variable_y, gm::GetReal(self, g_variable_y) - j);
    if (gm::Lt(r, 3)) gm::SetSlot(self, kSlot_hasFlower, true);
  }
  if (Is(self, kSlot_shrubAllowed)) {
    const double r = std::floor(Random(self, other, 4));
    // One square in four gets a shrub where shrubs are allowed; the draw below then splits the
    // three sprites into near-equal thirds.
    if (gm::Lt(r, 1)) {
      double sprite = res::spr_isoShrub;
      const double s = Random(self, other, 10);
      if (gm::Lt(s, 3.3)) {
        sprite = res::spr_isoShrub2;
      } else if (gm::Lt(s, 6.6)) {
        sprite = res::spr_isoShrub3;
      }
      gm::SetSlot(self, kSlot_shrubSprite, sprite);
      gm::SetSlot(self, kSlot_shrubScale, 1);
      if (gm::Script(kEntry_ozl_Script_scaleShrubOnOcclusion, self, other).True()) {
        // Gives a scale between 0.65 and 0.75. This draw is made only when the script says so, so
        // the number of draws a tile takes varies.
        gm::SetSlot(self, kSlot_shrubScale, Random(self, other, 10) * 0.01 + 0.65);
      }
      // The sprite is already set, so the shrub is drawn at frame 0 from room start, before any
      // bloom; blooming only animates it.
      gm::SetSlot(self, kSlot_hasShrub, true);
      gm::SetSlot(self, kSlot_shrubFrame, 0);
      gm::SetSlot(self, kSlot_shrubFrameRate, 0);
    }
  }
}

// Handles the heroine's touch before the slug's, and compares the sprout target only after both.
// If both touch a bare square in one step, it blooms and unblooms, the target is back at 0 and
// Sprout is not called.
void ozl_Object_obj_baseTile_Step_2(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseTile_Step_2].name);
  // Under a menu touches stay pending and decorations hold their frames.
  if (gm::MenuOpen(self)) return;

  if (gm::Eq(gm::Slot(self, kSlot_TouchedByPlayer), 1)) {
    // Clearing the flag first makes each touch count once.
    gm::SetSlot(self, kSlot_TouchedByPlayer, 0);
    const gm::Value group = gm::Self(self, kSlot_TriggerTextGroup);
    // Text is triggered by the touch itself, even on a square that is already bloomed or cannot
    // bloom.
    if (gm::Ne(group.Real(), gm::kNoone)) gm::Put(gm::Global(kGlobal_ActiveTextGroup), group);
    if (!Is(self, kSlot_Bloomed) && gm::Value(gm::Self(self, kSlot_CanBloom)).Int() > 0) {
      gm::SetSlot(self, kSlot_Bloomed, true);
      // Only a square that is walkable at this moment enters the count of bloomed squares.
      if (Is(self, kSlot_Walkable)) {
        gm::Put(gm::Global(kGlobal_mapSquaresTouched), gm::GlobalReal(kGlobal_mapSquaresTouched) + 1);
      }
      gm::Set(self, g_variable_sprite_index, gm::Self(self, kSlot_MapTileBloomed));
      gm::SetSlot(self, kSlot_SproutTarget, 1);
      PlayBloomSound(self, other);
    }
  }

  if (gm::Eq(gm::Slot(self, kSlot_TouchedByMuncher), 1)) {
    gm::SetSlot(self, kSlot_TouchedByMuncher, 0);
    // On a bare square the slug's touch is used up without effect, so the count drops only for a
    // square that had bloomed.
    if (Is(self, kSlot_Bloomed)) {
      gm::SetSlot(self, kSlot_Bloomed, false);
      if (Is(self, kSlot_Walkable)) {
        gm::Put(gm::Global(kGlobal_mapSquaresTouched), gm::GlobalReal(kGlobal_mapSquaresTouched) - 1);
      }
      gm::Set(self, g_variable_sprite_index, gm::Self(self, kSlot_MapTileBase));
      gm::SetSlot(self, kSlot_SproutTarget, 0);
    }
  }

  if (gm::Ne(gm::Slot(self, kSlot_SproutTarget), gm::Slot(self, kSlot_SproutValue))) {
    // Must precede Sprout, which reads SproutValue to choose between growing and withering; it
    // also stops the call repeating next step.
    gm::SetSlot(self, kSlot_SproutValue, gm::Self(self, kSlot_SproutTarget));
    Sprout(self, other);
  }

  Animate(self, other, kGrass, true);
  Animate(self, other, kFlower, true);
  Animate(self, other, kShrub, false);
}

// Having a Draw event replaces GameMaker's default drawing, so the map sprite held in sprite_index
// is not drawn here.
void ozl_Object_obj_baseTile_Draw_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseTile_Draw_0].name);
  // Each slot is read once a frame: drawing changes none of them.
  const gm::Value grass = gm::Self(self, kSlot_grassSprite);
  const gm::Value shrub = gm::Self(self, kSlot_shrubSprite);
  const bool drawsGrass = gm::Ne(grass.Real(), gm::kNoone);
  const bool drawsShrub = gm::Ne(shrub.Real(), gm::kNoone);
  // A bare square leaves before its position and tint are read.
  if (!drawsGrass && !drawsShrub) return;
  const LayerPlace place{gm::Self(self, kSlot_isoX), gm::Self(self, kSlot_isoY), gm::Self(self, kSlot_ElevationTint)};
  if (drawsGrass) {
    DrawLayer(self, other, kGrass, grass, place, 1);
    // Flowers only ever show over grass.
    const gm::Value flower = gm::Self(self, kSlot_flowerSprite);
    if (gm::Ne(flower.Real(), gm::kNoone)) DrawLayer(self, other, kFlower, flower, place, 1);
  }
  // The shrub comes last, over grass and flowers, and is the one layer with a scale of its own.
  if (drawsShrub) DrawLayer(self, other, kShrub, shrub, place, gm::Slot(self, kSlot_shrubScale));
}
