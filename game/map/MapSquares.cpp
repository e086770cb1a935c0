// The squares between the base tile and the special squares: the ordinary square that blooms and
// counts, the track square, and the power square that belongs to one of four power groups, takes
// its group's colours and starts powered when its group has no switch.
#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/map/MapSupport.h"

namespace {

constexpr double kRed = 255.0;
constexpr double kBlue = 16711680.0;
constexpr double kGreen = 32768.0;
constexpr double kPurple = 8388736.0;
constexpr double kGray = 8421504.0;
// A powered square is the paler of its two tints.
constexpr double kTintOnToWhite = 0.8;
constexpr double kTintOffToWhite = 0.7;

double GroupColour(double group) {
  constexpr double kGroupColours[] = {kRed, kBlue, kGreen, kPurple};
  for (int g = 0; g < 4; ++g) {
    if (gm::Eq(group, g)) return kGroupColours[g];
  }
  return kGray;
}

}  // namespace

void ozl_Object_obj_mapSquare_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapSquare_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_Walkable, true);
  gm::SetSlot(self, kSlot_MapTileBase, res::spr_mapSquare);
  gm::SetSlot(self, kSlot_MapTileBloomed, res::spr_mapSquareBloomed);
  gm::SetSlot(self, kSlot_BackgroundTile, res::bkg_crackedEarth);
  gm::SetSlot(self, kSlot_SupportCollumn, res::bkg_dirtColumnStrata);
  gm::SetSlot(self, kSlot_SupportBottom, res::bkg_dirtColumBottoms);
}

// Squares draw nothing on the GUI layer; the exit square has a banner of its own.
void ozl_Object_obj_mapSquare_Draw_64(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapSquare_Draw_64].name);
}

void ozl_Object_obj_trackSquare_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_trackSquare_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_Walkable, 1);
  gm::SetSlot(self, kSlot_TrackTile, 1);
  gm::SetSlot(self, kSlot_MapTileBase, res::spr_mapSquare);
  gm::SetSlot(self, kSlot_MapTileBloomed, res::spr_mapSquareBloomed);
  gm::SetSlot(self, kSlot_BackgroundTile, res::bkg_trackTile);
  gm::SetSlot(self, kSlot_SupportCollumn, res::bkg_dirtColumnStrata);
  gm::SetSlot(self, kSlot_SupportBottom, res::bkg_dirtColumBottoms);
  ScriptValue& grass = gm::Self(self, kSlot_randTileSet);
  for (int i = 3; i >= 0; --i) gm::PutAt(grass, i, res::spr_isoTrackgrass);
}

void ozl_Object_obj_powerSquare_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_powerSquare_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_Walkable, true);
  gm::SetSlot(self, kSlot_TrackTile, 1);
  gm::SetSlot(self, kSlot_MapTileBase, res::spr_mapSquare);
  gm::SetSlot(self, kSlot_MapTileBloomed, res::spr_mapSquareBloomed);
  gm::SetSlot(self, kSlot_BackgroundTile, res::bkg_elevatorTiles);
  gm::SetSlot(self, kSlot_SupportCollumn, res::bkg_dirtColumnStrata);
  gm::SetSlot(self, kSlot_SupportBottom, res::bkg_dirtColumBottoms);
  gm::SetSlot(self, kSlot_CanBloom, false);
  gm::SetSlot(self, kSlot_Energized, false);
  gm::SetSlot(self, kSlot_AlwaysEnergized, false);
  gm::SetSlot(self, kSlot_PowerGroup, 0);
  gm::SetSlot(self, kSlot_PowerGroupMembers, 1);
  gm::SetSlot(self, kSlot_TintOff, map::kWhite);
  gm::SetSlot(self, kSlot_TintOn, map::kWhite);
  gm::SetSlot(self, kSlot_TintTile, 1);
  gm::SetSlot(self, kSlot_TintIso, 1);
}

// Also the Room Start of the switch, elevator and bollard squares, through their inherited call.
void ozl_Object_obj_powerSquare_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_powerSquare_Other_4].name);
  // The ground takes its group's variant, so the strata must know it before they are built.
  gm::SetSlot(self, kSlot_forcedTileIndex, gm::Self(self, kSlot_PowerGroup));
  gm::Call(g_builtin_event_inherited, self, other);

  const double group = gm::Slot(self, kSlot_PowerGroup);
  const double colour = GroupColour(group);
  gm::SetSlot(self, kSlot_TintOn, gm::Call(g_builtin_merge_color, self, other, {colour, map::kWhite, kTintOnToWhite}));
  gm::SetSlot(self, kSlot_TintOff,
              gm::Call(g_builtin_merge_color, self, other, {colour, map::kWhite, kTintOffToWhite}));

  double members = 0, switches = 0;
  const int count = gm::Call(g_builtin_instance_number, self, other, {res::obj_powerSquare}).Int();
  for (int k = 0; k < count; ++k) {
    const double square = gm::Call(g_builtin_instance_find, self, other, {res::obj_powerSquare, k}).Real();
    if (gm::Ne(gm::SlotOf(square, kSlot_PowerGroup), group)) continue;
    members += 1;
    // Only plain switches count: an elevator is a switch's child but does not make one.
    if (gm::Eq(gm::GetOn(square, g_variable_object_index).Real(), res::obj_triggerSquare)) switches += 1;
  }
  gm::SetSlot(self, kSlot_PowerGroupMembers, members);
  if (gm::Eq(switches, 0)) {
    gm::SetSlot(self, kSlot_Energized, true);
    gm::SetSlot(self, kSlot_AlwaysEnergized, true);
  }

  const gm::Value tint =
      gm::Value(gm::Self(self, kSlot_Energized)).True() ? gm::Self(self, kSlot_TintOn) : gm::Self(self, kSlot_TintOff);
  gm::Script(kEntry_ozl_Script_SetImageBlend, self, other, {gm::IdOf(self), tint});
  const double top = gm::SlotAt(self, kSlot_Tiles, 0);
  if (gm::Value(gm::Self(self, kSlot_TintTile)).Int() > 0 && gm::Ne(top, gm::kNoone)) {
    gm::Script(kEntry_ozl_Script_SetTileBlend, self, other, {top, tint});
  }
  const double iso = gm::Slot(self, kSlot_isoObject);
  if (gm::Value(gm::Self(self, kSlot_TintIso)).Int() >= 1 && gm::Ne(iso, gm::kNoone)) {
    gm::Script(kEntry_ozl_Script_SetImageBlend, self, other, {iso, tint});
  }
}
