// The title room's logo: it drops in, starts the cat's purr, waits for the saved progress with
// a pulsing loading text, then opens the main menu and shows a greeting or a tip under it.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/menus/MenuSupport.h"

using namespace menus;

namespace {

// At 8 pixels a step and 60 steps a second the drop takes 80 steps.
constexpr double kDropHeight = 640;
constexpr double kFirstVoice = 400000;  // sound handles from here up are playing voices
constexpr double kPi = 3.14159265358979;

// Appends at the index held in the count slot. Setting that slot to 0 therefore restarts a list:
// old texts are overwritten from the front, and those beyond the new count are ignored because
// readers go by the count.
void AddTo(CInstance* self, int list, int count, const char* text) {
  const int n = Real_TruncateToInt32(gm::SlotOrZero(self, count));
  gm::SetSlotAt(self, list, n, text);
  gm::SetSlot(self, count, n + 1);
}

// An entry of a list of n, each index with nearly equal chance.
gm::Value Pick(CInstance* self, CInstance* other, int list, double n, double* index = nullptr) {
  // With n = 4 the draw lies between 0 and 3.9, so indexes 0 to 2 have about 25.6% each and 3
  // about 23%. n must be at least 1, or the bounds of the clamp below would be reversed.
  const double r = std::floor(gm::CallReal(g_builtin_random, self, other, {n - 0.1}));
  const double i = std::clamp(r, 0.0, n - 1);
  if (index) *index = i;
  return gm::At(gm::Self(self, list), Real_TruncateToInt32(i));
}

bool Ready(CInstance* self, CInstance* other, int entry) { return gm::Script(entry, self, other).Real() > 0.5; }

// Run on each step the title has to wait. With MenuDisplayed at 0, Draw_64 can show the loading
// text and Settled can build the menu later; with the alpha held down, the first message fades in
// from nearly nothing.
void HoldMenuBack(CInstance* self, CInstance* other) {
  gm::Script(kEntry_ozl_Script_KillAllMenus, self, other);
  gm::SetSlot(self, kSlot_MenuDisplayed, 0);
  gm::SetSlot(self, kSlot_MessageAlpha, 0);
}

void SetPurrGain(CInstance* self, CInstance* other) {
  gm::Call(g_builtin_audio_sound_gain, self, other,
           {gm::SlotOrZero(self, kSlot_purrSound), gm::SlotOrZero(self, kSlot_purrVolume) * G(kGlobal_sfxVolume), 10});
}

// The purr is (re)started while none was tried since the room started, or while the voice the
// last start gave has stopped. A start that gave no voice (audio off, no voice free) counts as
// done: waiting for it to play would hold the menu back for ever.
bool PurrWanted(CInstance* self, CInstance* other) {
  if (gm::CallReal(g_builtin_audio_is_playing, self, other, {res::snd_catPurr}) > 0.5) return false;
  return !(gm::SlotOrZero(self, kSlot_purrTried) > 0.5) || gm::Ge(gm::SlotOrZero(self, kSlot_purrSound), kFirstVoice);
}

// The logo is in place: the first case that applies.
void Settled(CInstance* self, CInstance* other) {
  // One case is handled per step, so the step that starts the purr does nothing about loading. On
  // the next step PurrWanted is false if the voice plays or if none was given, and the chain moves
  // on.
  if (PurrWanted(self, other)) {
    gm::SetSlot(self, kSlot_purrTried, 1);
    gm::SetSlot(self, kSlot_purrSound, PlayMenuSound(self, other, res::snd_catPurr, 1));
    if (!IsNoone(gm::SlotOrZero(self, kSlot_purrSound))) SetPurrGain(self, other);
  } else if (!Ready(self, other, kEntry_ozl_Script_XboxStateIsReady)) {
    HoldMenuBack(self, other);
    // The timer is set anew on each step the console is not ready, so its three seconds start to
    // run out when sign-in is done. Off the console XboxStateIsReady returns 1 and this case is
    // skipped.
    gm::SetSlot(self, kSlot_LoadingMinTimer, 3 * RoomSpeed(self));
  } else if (!Ready(self, other, kEntry_ozl_Script_UserData_IsReady)) {
    // Called once a step until the user data reports ready, so the load is driven from here.
    gm::Script(kEntry_ozl_Script_UserData_ProcessLoad, self, other);
    HoldMenuBack(self, other);
  } else if (gm::Gt(gm::SlotOrZero(self, kSlot_LoadingMinTimer), 0)) {
    // The data is there, but the loading text keeps its minimum time so that it doesn't just flash
    // by.
    HoldMenuBack(self, other);
  } else if (gm::Eq(gm::SlotOrZero(self, kSlot_MenuDisplayed), 0) && !InstanceExists(self, other, res::obj_mainMenu)) {
    // event_user 0 runs Other_10. The lists are built again here because the number of completed
    // levels, which decides the tips, may have changed with the load since the room started.
    gm::Call(g_builtin_event_user, self, other, {0});
    AddDebugMessage(self, other, "creating Main Menu");
    Create(self, other, gm::GetReal(self, g_variable_view_xview, 0), gm::GetReal(self, g_variable_view_yview, 0),
           res::obj_mainMenu);
    // Marks the menu as shown, which keeps this case from running again and turns on Messages and
    // the message in Draw_64.
    gm::SetSlot(self, kSlot_MenuDisplayed, 1);
    const gm::Value clouds = gm::Get(self, g_variable_background_index, 1);
    if (gm::CallReal(g_builtin_background_exists, self, other, {clouds}) > 0.5) {
      // Background 1 becomes visible at alpha 0; Step_0 waits for the visible flag and then fades
      // it up.
      gm::Set(self, g_variable_background_alpha, 0.0, 1);
      gm::Set(self, g_variable_background_visible, 1.0, 1);
    }
  }
}

// The greeting once per load of the saved data, then a tip that changes every ten seconds.
void Messages(CInstance* self, CInstance* other) {
  const double speed = RoomSpeed(self);
  if (gm::Eq(G(kGlobal_FirstTimeMainMenu), 1)) {
    // The flag is cleared at once, so the greeting is chosen a single time until something sets
    // the flag again.
    SetG(kGlobal_FirstTimeMainMenu, 0);
    const double newUsers = gm::SlotOrZero(self, kSlot_NewUserGreetingCount);
    const double returning = gm::SlotOrZero(self, kSlot_ReturningUserGreetingCount);
    // A first play gets a greeting for new users; otherwise one for returning users. The tests for
    // at least one entry keep Pick from being called on an empty list.
    if (Real_TruncateToInt32(G(kGlobal_FirstPlay)) > 0 && gm::Ge(newUsers, 1)) {
      gm::SetSlot(self, kSlot_MessageOfTheDay, Pick(self, other, kSlot_NewUserGreeting, newUsers));
    } else if (gm::Ge(returning, 1)) {
      gm::SetSlot(self, kSlot_MessageOfTheDay, Pick(self, other, kSlot_ReturningUserGreeting, returning));
    }
    // Countdowns are kept in steps: 15 seconds at 60 steps a second is 900. This replaces the
    // tip's countdown, so the greeting gets its full time.
    gm::SetSlot(self, kSlot_MessageCountdown, gm::SlotOrZero(self, kSlot_StartingMessageDuration) * speed);
  }
  gm::SetSlot(self, kSlot_MessageCountdown, gm::SlotOrZero(self, kSlot_MessageCountdown) - 1);
  if (gm::Lt(gm::SlotOrZero(self, kSlot_MessageCountdown), 0)) {
    // The floor gives 0 or 1, so the index moves on by 1 or 2 and the order of tips varies. Going
    // past the end returns to the first tip: with 5 tips, index 3 plus 2 is 5, which becomes 0.
    const double advance = std::floor(gm::CallReal(g_builtin_random, self, other, {1.99})) + 1;
    const double count = gm::SlotOrZero(self, kSlot_MessageCount);
    double i = gm::SlotOrZero(self, kSlot_MessageIndex) + advance;
    if (gm::Ge(i, count)) i = 0;
    i = std::clamp(i, 0.0, count - 1);
    gm::SetSlot(self, kSlot_MessageIndex, i);
    gm::SetSlot(self, kSlot_MessageOfTheDay, gm::At(gm::Self(self, kSlot_Messages), Real_TruncateToInt32(i)));
    gm::SetSlot(self, kSlot_MessageCountdown, gm::SlotOrZero(self, kSlot_MessageCycleTime) * speed);
  }
  // In the last half second the alpha is capped by the seconds left. At 60 steps a second a
  // countdown of 29 allows 0.48 and 0 allows nothing, so the text is gone when the next tip
  // replaces it.
  if (gm::Lt(gm::SlotOrZero(self, kSlot_MessageCountdown), speed * 0.5)) {
    gm::SetSlot(
        self, kSlot_MessageAlpha,
        std::min(gm::SlotOrZero(self, kSlot_MessageAlpha), gm::SlotOrZero(self, kSlot_MessageCountdown) / speed));
  }
}

}  // namespace

void ozl_Object_obj_DeruzUdev_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_DeruzUdev_Create_0].name);
  gm::SetSlot(self, kSlot_MenuDisplayed, 0);
  gm::SetSlot(self, kSlot_MessageOfTheDay, "");
  gm::SetSlot(self, kSlot_MessageAlpha, 0);
  gm::SetSlot(self, kSlot_MessageIndex, 0);
  for (const auto& [list, count] : {std::pair{kSlot_Messages, kSlot_MessageCount},
                                    std::pair{kSlot_ReturningUserGreeting, kSlot_ReturningUserGreetingCount},
                                    std::pair{kSlot_NewUserGreeting, kSlot_NewUserGreetingCount}}) {
    // Each list starts with one entry, so an index of 0 can be read before Other_10 has filled the
    // lists.
    gm::SetSlotAt(self, list, 0, "Welcome!");
    gm::SetSlot(self, count, 1);
  }
  gm::SetSlot(self, kSlot_catLogo, kNoone);
  gm::SetSlot(self, kSlot_MessageCycleTime, 10);
  gm::SetSlot(self, kSlot_StartingMessageDuration, 15);
  gm::SetSlot(self, kSlot_MessageCountdown, gm::SlotOrZero(self, kSlot_MessageCycleTime) * RoomSpeed(self));
  const bool waiting = !Ready(self, other, kEntry_ozl_Script_XboxStateIsReady) ||
                       !Ready(self, other, kEntry_ozl_Script_UserData_IsReady);
  // The minimum loading time applies only if there is something to wait for. When both are ready
  // already, the timer starts at 0 and the menu isn't delayed by it.
  gm::SetSlot(self, kSlot_LoadingMinTimer, waiting ? 3 * RoomSpeed(self) : 0);
  gm::SetSlot(self, kSlot_tickCounter, 0);
  gm::SetSlot(self, kSlot_purrSound, kNoone);
  gm::SetSlot(self, kSlot_purrTried, 0);
  gm::SetSlot(self, kSlot_purrVolume, 0.75);
  gm::SetSlot(self, kSlot_purrCounter, RoomSpeed(self));
}

// User event 0, run by Other_4 and again by Settled. Each count goes back to 0 before its list is
// filled, so repeated runs replace the entries instead of adding duplicates, and the first run
// overwrites the placeholder from Create.
void ozl_Object_obj_DeruzUdev_Other_10(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_DeruzUdev_Other_10].name);
  gm::SetSlot(self, kSlot_MessageCount, 0);
  AddTo(self, kSlot_Messages, kSlot_MessageCount, "Follow the Nimbrel project#for news from the garden!");
  AddTo(self, kSlot_Messages, kSlot_MessageCount, "Support indie games!#Every tweet, post and store review helps!");
  AddTo(self, kSlot_Messages, kSlot_MessageCount, "Can you earn three stars in all levels?");
  AddTo(self, kSlot_Messages, kSlot_MessageCount, "Speed counts! Clear levels faster for bonus points");
  // Progress decides the length of the list: 5 tips below three completed levels, 11 from there
  // on, and one more with a touchscreen.
  if (gm::Lt(G(kGlobal_roomsCompleted), 3)) {
    AddTo(self, kSlot_Messages, kSlot_MessageCount, "Complete the first three levels#to unlock the rest");
  } else {
    for (const char* tip : {"All levels are now unlocked,#but we recommend playing them in order :)",
                            "Retry completed levels to improve your score",
                            "Gather fruit and kill enemies for more points", "Having fun? Remember to post a review!",
                            "Thank you for supporting indie games!", "Use cats to block enemies and escape",
                            "The latest news of the game is in#the Nimbrel project's own pages"}) {
      AddTo(self, kSlot_Messages, kSlot_MessageCount, tip);
    }
  }
  if (G(kGlobal_Touchscreen) > 0.5) {
    AddTo(self, kSlot_Messages, kSlot_MessageCount, "Try alternate controls in the options menu");
  }
  gm::SetSlot(self, kSlot_ReturningUserGreetingCount, 0);
  for (const char* greeting :
       {"Welcome Back! We hope you are enjoying the game.#Have you told a friend about Nimbrel today? :)",
        "You're back! We missed you. Let's save some gardens!#And after that, maybe tell a friend how awesome this "
        "game is? :)",
        "Thank goodness it's you! We're saved!#Get back in there and beat up some monsters!",
        "Hello again! Back to battle some more monsters?#Great! Let's get in there and kick some butt!"}) {
    AddTo(self, kSlot_ReturningUserGreeting, kSlot_ReturningUserGreetingCount, greeting);
  }
  gm::SetSlot(self, kSlot_NewUserGreetingCount, 0);
  for (const char* greeting :
       {"Welcome to Nimbrel! Click the story button,#or jump right into the first level. Good luck!",
        "Cool! A new player! Click the story button,#or jump right into the first level. Good luck!"}) {
    AddTo(self, kSlot_NewUserGreeting, kSlot_NewUserGreetingCount, greeting);
  }
}

// Room Start: puts the logo 640 pixels above its rest point and resets what has to begin again
// with each visit to the room.
void ozl_Object_obj_DeruzUdev_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_DeruzUdev_Other_4].name);
  const double xstart = gm::GetReal(self, g_variable_view_wview) * 0.5;
  const double ystart = gm::GetReal(self, g_variable_view_hview) * 0.4;
  gm::Set(self, g_variable_xstart, xstart);
  gm::Set(self, g_variable_ystart, ystart);
  gm::Set(self, g_variable_x, xstart);
  gm::Set(self, g_variable_y, ystart - kDropHeight);
  gm::Call(g_builtin_mouse_clear, self, other, {-1});
  // Clears every key code from 0 to 255 after the mouse, so a press made in the room before isn't
  // taken as input for the title.
  for (int key = 0; key <= 255; ++key) gm::Call(g_builtin_keyboard_clear, self, other, {key});
  gm::SetSlot(self, kSlot_MessageCountdown, gm::SlotOrZero(self, kSlot_MessageCycleTime) * RoomSpeed(self));
  // Must come before Pick, which needs the filled tip list and its count.
  gm::Call(g_builtin_event_user, self, other, {0});
  double index = 0;
  gm::SetSlot(self, kSlot_MessageOfTheDay,
              Pick(self, other, kSlot_Messages, gm::SlotOrZero(self, kSlot_MessageCount), &index));
  // Keeps the index of the random tip, so Messages moves on from the tip being shown.
  gm::SetSlot(self, kSlot_MessageIndex, index);
  gm::SetSlot(self, kSlot_catLogo, Create(self, other, xstart, ystart - kDropHeight, res::obj_catLogo));
  gm::SetSlot(self, kSlot_tickCounter, 0);
  // Lets Settled try the purr again in this room even if an earlier start gave no voice.
  gm::SetSlot(self, kSlot_purrTried, 0);
}

void ozl_Object_obj_DeruzUdev_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_DeruzUdev_Step_0].name);
  const double speed = RoomSpeed(self);
  const double xstart = gm::GetReal(self, g_variable_view_wview) * 0.5;
  const double ystart = gm::GetReal(self, g_variable_view_hview) * 0.4;
  // The rest point follows the view's size on each step, so the logo stays centred if the view
  // changes.
  gm::Set(self, g_variable_xstart, xstart);
  gm::Set(self, g_variable_ystart, ystart);
  gm::Set(self, g_variable_x, xstart);
  const double y = gm::GetReal(self, g_variable_y);
  if (gm::Lt(y, ystart)) {
    // The speed is 480 pixels a second at any room speed, and the min stops the logo exactly at
    // rest. Settled first runs on the step after the landing.
    gm::Set(self, g_variable_y, std::min(y + 8 * 60 / speed, ystart));
  } else {
    Settled(self, other);
  }
  // Comes after the logo has moved, so the cat keeps its offset of -40 and 30 without lagging a
  // step behind.
  const double cat = gm::SlotOrZero(self, kSlot_catLogo);
  if (!IsNoone(cat)) {
    gm::SetOn(cat, g_variable_x, gm::GetReal(self, g_variable_x) - 40);
    gm::SetOn(cat, g_variable_y, gm::GetReal(self, g_variable_y) + 30);
  }
  // Half an alpha unit per second, so a message takes two seconds to appear in full. This runs
  // before Messages, whose fade-out cap therefore has the last word on the step.
  if (gm::Lt(gm::SlotOrZero(self, kSlot_MessageAlpha), 1)) {
    gm::SetSlot(self, kSlot_MessageAlpha, std::min(gm::SlotOrZero(self, kSlot_MessageAlpha) + 1 / (2 * speed), 1.0));
  }
  if (gm::SlotOrZero(self, kSlot_MenuDisplayed) > 0.5) Messages(self, other);
  gm::SetSlot(self, kSlot_MessageAlpha, std::max(gm::SlotOrZero(self, kSlot_MessageAlpha), 0.0));
  // Counted down after Settled, which may just have set it again; at 60 steps a second it then
  // goes from 180 to 179 and doesn't run out while the console isn't ready.
  if (gm::Gt(gm::SlotOrZero(self, kSlot_LoadingMinTimer), 0)) {
    gm::SetSlot(self, kSlot_LoadingMinTimer, std::max(gm::SlotOrZero(self, kSlot_LoadingMinTimer) - 1, 0.0));
  }
  gm::SetSlot(self, kSlot_tickCounter, gm::SlotOrZero(self, kSlot_tickCounter) + 1);
  if (!IsNoone(gm::SlotOrZero(self, kSlot_purrSound))) {
    // The gain is applied again once a second, so a change of the effects volume reaches the purr
    // while it plays.
    gm::SetSlot(self, kSlot_purrCounter, std::max(0.0, gm::SlotOrZero(self, kSlot_purrCounter) - 1));
    if (gm::Lt(gm::SlotOrZero(self, kSlot_purrCounter), 1)) {
      SetPurrGain(self, other);
      gm::SetSlot(self, kSlot_purrCounter, speed);
    }
  }
  const gm::Value clouds = gm::Get(self, g_variable_background_index, 1);
  if (gm::CallReal(g_builtin_background_exists, self, other, {clouds}) > 0.5 &&
      gm::GetReal(self, g_variable_background_visible, 1) > 0.5) {
    // Rises by 0.01 a step from the 0 set in Settled, reaching the limit of 0.2 after about 20
    // steps.
    gm::Set(self, g_variable_background_alpha, std::min(gm::GetReal(self, g_variable_background_alpha, 1) + 0.01, 0.2),
            1);
  }
}

// The Draw GUI event, whose positions are in the GUI's size and don't move with the view. It shows
// the message once the menu is up, and the loading text before that.
void ozl_Object_obj_DeruzUdev_Draw_64(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_DeruzUdev_Draw_64].name);
  const double w = gm::CallReal(g_builtin_display_get_gui_width, self, other);
  const double h = gm::CallReal(g_builtin_display_get_gui_height, self, other);
  if (gm::SlotOrZero(self, kSlot_MenuDisplayed) > 0.5) {
    Font(self, other, res::font1);
    Align(self, other, 1, 1);
    Text(self, other, 0.5 * w, 0.875 * h, gm::Value(gm::Self(self, kSlot_MessageOfTheDay)), kBlack,
         gm::SlotOrZero(self, kSlot_MessageAlpha));
    // Alignment is shared by all drawing, so it is put back for whatever draws next.
    Align(self, other, 0, 0);
    return;
  }
  // Until the console is ready the screen is left to the prompt of XboxDrawGUI.
  if (!Ready(self, other, kEntry_ozl_Script_XboxStateIsReady)) return;
  if (Ready(self, other, kEntry_ozl_Script_UserData_IsReady) && !gm::Gt(gm::SlotOrZero(self, kSlot_LoadingMinTimer), 0))
    return;
  // One and a half turns a second: at 60 steps a second the cycle takes 40 steps, in which the
  // brackets go from two to three, back to two and down to one.
  const double s = std::sin(gm::SlotOrZero(self, kSlot_tickCounter) / RoomSpeed(self) * kPi * 3);
  const char* open = s < -0.33 ? "(" : s > 0.33 ? "(((" : "((";
  const char* close = s < -0.33 ? ")" : s > 0.33 ? ")))" : "))";
  const std::string text = std::string(open) + " Loading. Please Wait " + close;
  Font(self, other, res::font1);
  Align(self, other, 1, 0);
  // The black copy lies one pixel right and down and is drawn first, so it forms a shadow under
  // the white text.
  Text(self, other, w / 2 + 1, h - 150 + 1, text.c_str(), kBlack, 1);
  Text(self, other, w / 2, h - 150, text.c_str(), kWhite, 1);
  gm::Call(g_builtin_draw_set_halign, self, other, {0});
}
