// The exit square, which opens when the whole garden has bloomed and ends the level under the
// heroine's feet.
#include <cmath>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/map/BoardSupport.h"

// Opens and closes the exit, pulses its colour and handles the heroine's arrival. The step event
// works in a fixed order: it opens the exit once the touched squares reach the total, then
// advances the hint timer and the pulse and looks for the heroine, and last rechecks an exit that
// has just opened. Energized tells these stages whether the exit is open, and the global
// ExitTriggered marks the level as won, which stops the recheck and hides the banner. The draw
// event reads both, with the hint timer the step has counted.
class CInstance;

namespace {

// Colours are held as blue, green, red from the highest byte down, so 255 is full red and 65535 is
// red plus green.
constexpr double kWhite = 16777215;
constexpr double kRed = 255;
constexpr double kDarkGreen = 32768;
constexpr double kYellow = 65535;
// Steps of 1/60 s between pulse phases: the pulse repeats about every 63 steps.
constexpr double kPulseStep = 0.1;
// How long the exit stays open unvisited before the banner asks for it, in seconds.
constexpr double kBannerSeconds = 30;
// The texts the hint writers take when the exit opens; writers get them in turn.
constexpr const char* kClosingMessages[] = {"Done!",      "You did it!", "Time to go!",
                                            "Moving on!", "All done!",   "Exit time!"};
constexpr int kClosingMessageCount = static_cast<int>(sizeof kClosingMessages / sizeof kClosingMessages[0]);

using gm::RoomSpeed;

// An amount of 0 gives the first colour and 1 the second, with a blend of the two in between.
double Merge(CInstance* self, CInstance* other, double from, double to, double amount) {
  return gm::CallReal(g_builtin_merge_color, self, other, {from, to, amount});
}

void GiveColour(CInstance* self, CInstance* other, double colour) {
  board::SpreadTint(self, other, gm::IdOf(self), colour);
}

// Every writer takes the next closing message from a random start; the last writer found says
// "Done!" unless an earlier one already did.
void HandOutClosingMessages(CInstance* self, CInstance* other) {
  const int writers = gm::Call(g_builtin_instance_number, self, other, {res::obj_textWriter}).Int();
  bool doneGiven = false;
  // The start is one of the first four messages, 0 to 3, while the turn runs through all six and
  // wraps round.
  int message = static_cast<int>(std::floor(gm::CallReal(g_builtin_random, self, other, {4})));
  for (int i = 0; i < writers; ++i) {
    const double writer = gm::CallReal(g_builtin_instance_find, self, other, {res::obj_textWriter, i});
    // Starting at 2 with three writers, they get "Time to go!", "Moving on!" and, forced here,
    // "Done!". With five writers the turn itself reaches 0 at the last one.
    if (i == writers - 1 && !doneGiven) message = 0;
    gm::SetSlotOf(writer, kSlot_text, kClosingMessages[message]);
    if (message == 0) doneGiven = true;
    if (++message >= kClosingMessageCount) message = 0;
  }
}

void ReleaseBalloon(CInstance* self, CInstance* other, double player) {
  const double roomSpeed = RoomSpeed(self);
  // Speeds are in pixels a step, so they are scaled to look the same at any room speed: at 60
  // steps a second the factor is 0.5, and the rise of 2 to 4 becomes 1 to 2.
  const double scale = 30.0 / roomSpeed;
  // The wait for the next balloon is drawn before this one is created, up to 0.3 seconds or 18
  // steps at 60 a second, so it applies even if no balloon comes back.
  gm::SetSlot(self, kSlot_particleTimer, gm::CallReal(g_builtin_random, self, other, {roomSpeed * 0.3}));
  const double balloon = gm::CallReal(g_builtin_instance_create, self, other,
                                      {gm::Of(player, kSlot_isoX), gm::Of(player, kSlot_isoY), res::obj_isoBalloon});
  if (board::IsNoone(balloon)) return;
  const double playerDepth = gm::GetOn(gm::SlotOf(player, kSlot_isoObject), g_variable_depth).Real();
  // One more than the heroine's depth draws the balloon behind her.
  gm::SetOn(balloon, g_variable_depth, playerDepth + 1);
  gm::SetOn(balloon, g_variable_hspeed, (gm::CallReal(g_builtin_random, self, other, {2}) - 1) * scale);
  // Negative vertical speed is upwards. The sideways speed above lies between -1 and 1 before
  // scaling, so balloons drift either way.
  gm::SetOn(balloon, g_variable_vspeed, (-2 - gm::CallReal(g_builtin_random, self, other, {2})) * scale);
  gm::SetOn(balloon, g_variable_visible, 1);
}

// The heroine on the open exit: the level is won, she stops on the square and balloons rise.
// An empty square has OwnedBy noone, which equals PlayerID while there is no heroine; only an
// existing heroine counts as standing on it.
void WelcomeHeroine(CInstance* self, CInstance* other) {
  const double player = gm::GlobalReal(kGlobal_PlayerID);
  if (!gm::Eq(gm::Slot(self, kSlot_OwnedBy), player) || !board::InstanceExists(self, other, player)) return;
  // This must be tested before the flag is set below. Only the arrival clears the timer, which
  // then falls to -1 and releases the first balloon at once; clearing it in later steps would
  // release one per step.
  if (!gm::Truth(gm::GlobalReal(kGlobal_ExitTriggered))) {
    gm::SetSlot(self, kSlot_particleTimer, 0.0);
  }
  const double exit = gm::IdOf(self);
  gm::Put(gm::Global(kGlobal_ExitTriggered), 1.0);
  // These are written again in each step she stands here, so a direction asked for since the last
  // step is dropped as well.
  gm::SetSlotOf(player, kSlot_MoveCount, 0.0);
  gm::SetSlotOf(player, kSlot_MoveDirection, gm::kNoone);
  gm::SetSlotOf(player, kSlot_DesiredMoveDirection, gm::kNoone);
  gm::SetSlotOf(player, kSlot_destinationTile, exit);
  gm::SetSlotOf(player, kSlot_currentTile, exit);
  ScriptValue& timer = gm::Self(self, kSlot_particleTimer);
  gm::Put(timer, gm::Real(timer) - 1);
  if (gm::Lt(gm::Real(timer), 0)) ReleaseBalloon(self, other, player);
}

}  // namespace

void ozl_Object_obj_exitSquare_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_exitSquare_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_Walkable, 1.0);
  gm::SetSlot(self, kSlot_TrackTile, 1.0);
  gm::SetSlot(self, kSlot_MapTileBase, res::spr_mapSquare);
  gm::SetSlot(self, kSlot_MapTileBloomed, res::spr_mapSquareBloomed);
  gm::SetSlot(self, kSlot_BackgroundTile, res::bkg_exitTiles);
  gm::SetSlot(self, kSlot_SupportCollumn, res::bkg_dirtColumnStrata);
  gm::SetSlot(self, kSlot_SupportBottom, res::bkg_dirtColumBottoms);
  gm::SetSlot(self, kSlot_CanBloom, 0.0);
  gm::SetSlot(self, kSlot_Energized, 0.0);
  // White leaves a picture untinted. It stands in the three tints until Other_4 mixes the real
  // ones.
  gm::SetSlot(self, kSlot_TintOff, kWhite);
  gm::SetSlot(self, kSlot_TintOnLow, kWhite);
  gm::SetSlot(self, kSlot_TintOnHi, kWhite);
  gm::SetSlot(self, kSlot_TintTile, 1.0);
  gm::SetSlot(self, kSlot_TintIso, 1.0);
  gm::SetSlot(self, kSlot_TintBlend, 0.0);
  gm::SetSlot(self, kSlot_HintTimer, 0.0);
  gm::SetSlot(self, kSlot_particleTimer, 0.0);
  gm::SetSlot(self, kSlot_EnergizeCheckTimer, 0.0);
}

void ozl_Object_obj_exitSquare_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_exitSquare_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
  // A third of the way from dark green to yellow gives a yellowish green, about 84 red and 170
  // green. The high tint is a pale yellow and the closed one a light red.
  gm::SetSlot(self, kSlot_TintOnLow, Merge(self, other, kDarkGreen, kYellow, 0.33));
  gm::SetSlot(self, kSlot_TintOnHi, Merge(self, other, kYellow, kWhite, 0.75));
  gm::SetSlot(self, kSlot_TintOff, Merge(self, other, kRed, kWhite, 0.5));
  gm::SetSlot(self, kSlot_HintTimer, 0.0);
  // The closed colour has to be mixed before it is handed out here.
  GiveColour(self, other, gm::Slot(self, kSlot_TintOff));
}

void ozl_Object_obj_exitSquare_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_exitSquare_Step_0].name);
  if (board::MenuOpen(self)) return;
  const double roomSpeed = RoomSpeed(self);
  // The counts are read afresh at each call, since the recheck at the end of the step needs their
  // current values.
  const auto complete = [] {
    return gm::Ge(gm::GlobalReal(kGlobal_mapSquaresTouched), gm::GlobalReal(kGlobal_mapSquaresTotal));
  };
  const auto notWaiting = [] { return gm::Eq(gm::GlobalReal(kGlobal_WaitingTimer), 0); };

  // Testing Energized makes the sound and the messages happen once per opening, not in each step
  // the count is complete.
  if (complete() && notWaiting() && !gm::Truth(gm::Slot(self, kSlot_Energized))) {
    gm::SetSlot(self, kSlot_Energized, 1.0);
    gm::SetSlot(self, kSlot_EnergizeCheckTimer, roomSpeed);
    gm::Script(kEntry_ozl_Script_PlaySFXAudio, self, other, {res::snd_lastTile, 10, 0});
    GiveColour(self, other, gm::Slot(self, kSlot_TintOnLow));
    // The closing messages are left out while any muncher exists.
    if (gm::Call(g_builtin_instance_number, self, other, {res::obj_mapMuncher}).Int() == 0) {
      HandOutClosingMessages(self, other);
    }
  }

  if (gm::Truth(gm::Slot(self, kSlot_Energized))) {
    ScriptValue& hintTimer = gm::Self(self, kSlot_HintTimer);
    // The timer stops at the very value the banner waits for, 1800 steps at 60 a second.
    if (gm::Lt(gm::Real(hintTimer), roomSpeed * kBannerSeconds)) gm::Put(hintTimer, gm::Real(hintTimer) + 1);
    ScriptValue& phase = gm::Self(self, kSlot_TintBlend);
    gm::Put(phase, gm::Real(phase) + kPulseStep);
    // The sine runs from -1 to 1 and is moved to 0 to 1 for the blend: a phase of 0.1 gives about
    // 0.55, and the low and high tints are reached at 0 and 1.
    const double t = std::sin(gm::Real(phase)) * 0.5 + 0.5;
    GiveColour(self, other, Merge(self, other, gm::Slot(self, kSlot_TintOnLow), gm::Slot(self, kSlot_TintOnHi), t));
    WelcomeHeroine(self, other);
  }

  // For a second after opening the exit is on trial. At 60 steps a second the timer reaches 0 in
  // the 60th step, counting the opening one, and if squares have been lost by then the exit closes
  // and may open again later. If the count still holds, the trial is over and the exit stays open.
  // The heroine's arrival is handled earlier in the step, so reaching the exit in that last step
  // still wins.
  ScriptValue& checkTimer = gm::Self(self, kSlot_EnergizeCheckTimer);
  if (gm::Truth(gm::Slot(self, kSlot_Energized)) && !gm::Truth(gm::GlobalReal(kGlobal_ExitTriggered)) &&
      gm::Gt(gm::Real(checkTimer), 0)) {
    gm::Put(checkTimer, gm::Real(checkTimer) - 1);
    if (gm::Le(gm::Real(checkTimer), 0) && !complete() && notWaiting()) {
      gm::SetSlot(self, kSlot_Energized, 0.0);
      gm::SetSlot(self, kSlot_HintTimer, 0.0);
      gm::Put(checkTimer, 0.0);
      // Coming after the pulse, this is the last colour given in the step, so the closed tint is
      // what remains.
      GiveColour(self, other, gm::Slot(self, kSlot_TintOff));
    }
  }
}

void ozl_Object_obj_exitSquare_Draw_64(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_exitSquare_Draw_64].name);
  if (!gm::Truth(gm::Slot(self, kSlot_Energized)) || gm::Truth(gm::GlobalReal(kGlobal_ExitTriggered)) ||
      !gm::Ge(gm::Slot(self, kSlot_HintTimer), gm::RoomSpeed(self) * kBannerSeconds)) {
    return;
  }
  // The banner is centred 32 pixels above the lower edge, at 640, 688 on a 1280 by 720 display.
  // The background goes first and untinted; the text lies over it in the square's own blend
  // colour.
  const double w = gm::CallReal(g_builtin_display_get_gui_width, self, other);
  const double h = gm::CallReal(g_builtin_display_get_gui_height, self, other);
  gm::Call(g_builtin_draw_sprite_ext, self, other, {res::spr_getToTheExitBknd, 0, w / 2, h - 32, 1, 1, 0, kWhite, 1});
  gm::Call(g_builtin_draw_sprite_ext, self, other,
           {res::spr_getToTheExit, 0, w / 2, h - 32, 1, 1, 0, gm::Get(self, g_variable_image_blend), 1});
}
