/*
 * Answers script calls for services that this platform lacks: the bodies check what they need of
 * their arguments, log or report a wrong call, and mostly return a fixed value. The work that
 * remains real is turning a device's mouse position into GUI pixels, which ToGui does from the
 * window size, the application surface's place and the GUI size. Nothing is stored here between
 * calls; the globals are only read. Several refused calls leave `result` as the caller set it.
 */
#include "Files/Function/Pellux_Services.h"

#include <cmath>

#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/DisplayGUI.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Win32/Window.h"

namespace {

// Valid slots run from 0 to 4.
constexpr int kAdSlots = 5;
constexpr int kCycleImagesMax = 9;
constexpr const char* kWinphoneUnsupported = "Windows Phone functionality not supported on this platform\n";

void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }
// The count is tested before the array is read, so a missing argument simply counts as the wrong
// type. IsReal follows the same rule.
bool IsString(int argc, ScriptValue* args, int position) {
  return argc > position && args[position].Kind() == VALUE_STRING;
}
bool IsReal(int argc, ScriptValue* args, int position) {
  return argc > position && args[position].Kind() == VALUE_REAL;
}

// A phone-tile call taking one text: its own line when the argument is wrong.
void WinphoneText(int argc, ScriptValue* args, const char* wrong) {
  // Logs one line in either case and raises no script error. The texts go through "%s", so a
  // percent sign in them would not be read as a format.
  if (argc != 1 || !IsString(argc, args, 0)) {
    g_RunnerLog->Output("%s", wrong);
    return;
  }
  g_RunnerLog->Output("%s", kWinphoneUnsupported);
}

// A device's window position in GUI pixels along one axis; false for an unknown device.
bool ToGui(int argc, ScriptValue* args, bool horizontal, float* out) {
  // A missing argument becomes -1 and fails the range test below, like an unknown device.
  const int32_t device = argc > 0 ? Arg_GetInt32(args, 0) : -1;
  if (device < 0 || device >= kMouseDevices) return false;
  int32_t x = 0, y = 0;
  IO_GetDeviceMouse(device, &x, &y);
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  // The surface is taken to be centred, with the same margin on both sides, so its drawn length is
  // the window less two margins. With a window 1280 wide, left 160 and GUI width 480, a mouse x of
  // 640 gives (640 - 160) * 480 / 960 = 240. With a negative GUI size only the margin is taken
  // off, giving 480. Nothing is clamped: x 100 gives -30, and floor rounds such values away from
  // zero.
  const float position = float(horizontal ? x : y);
  const float margin = float(horizontal ? left : top);
  const float window = float(horizontal ? g_ClientSize.width : g_ClientSize.height);
  const int32_t gui = horizontal ? g_DisplayGUI.width : g_DisplayGUI.height;
  *out = gui >= 0 ? std::floor((position - margin) * float(gui) / (window - 2.0f * margin))
                  : std::floor(position - margin);
  return true;
}

}  // namespace

// The result is 0 before the checks, so a refused call returns 0 as well. A wrong count ends the
// call early and keeps the type test from adding a second error.
void F_AchievementPost(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (argc != 2) {
    Error_Report("Illegal argument count", false);
    return;
  }
  if (!IsString(argc, args, 0) || !IsReal(argc, args, 1)) Error_Report("Illegal argument type", false);
  // With no achievement service on this platform nothing is handed on.
}

void F_AchievementEvent(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  g_MessageConsole->Output("Calling F_Pellux_AchievementEvent\n");
  SetReal(result, 0);
}

void F_AdsSlotCall(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Three or more arguments put the slot third, fewer put it first, and none means slot 0: (10,
  // 20, 3) and (3) both pick slot 3. A slot out of range reports the error and leaves `result`
  // unset.
  const int32_t slot = argc >= 3 ? Arg_GetInt32(args, 2) : argc > 0 ? Arg_GetInt32(args, 0) : 0;
  if (slot < 0 || slot >= kAdSlots) {
    Error_Report("Illegal advertising slot number", false);
    return;
  }
  SetReal(result, 0);
}

void F_FacebookStatus(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetString(&result, "IDLE");
}

// Expands to a whole function, so its uses take no semicolon. The result is 0 whether or not
// WinphoneText accepted the argument.
#define WINPHONE_TEXT_BODY(name, wrong)                                                 \
  void name(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) { \
    WinphoneText(argc, args, wrong);                                                    \
    SetReal(result, 0);                                                                 \
  }
WINPHONE_TEXT_BODY(F_WinphoneTileTitle, "incorrect arguments to winphone_tile_title( title )\n")
WINPHONE_TEXT_BODY(F_WinphoneTileBackTitle, "incorrect arguments to winphone_tile_back_title( title )\n")
WINPHONE_TEXT_BODY(F_WinphoneTileBackContent, "incorrect arguments to winphone_tile_back_content( content )\n")
WINPHONE_TEXT_BODY(F_WinphoneTileBackContentWide, "incorrect arguments to winphone_tile_back_content_wide( content )\n")
WINPHONE_TEXT_BODY(F_WinphoneTileFrontImage, "incorrect arguments to winphone_tile_front_image( filename )\n")
WINPHONE_TEXT_BODY(F_WinphoneTileFrontImageSmall,
                   "incorrect arguments to winphone_tile_front_image_small( filename )\n")
WINPHONE_TEXT_BODY(F_WinphoneTileFrontImageWide, "incorrect arguments to winphone_tile_front_image_wide( filename )\n")
WINPHONE_TEXT_BODY(F_WinphoneTileBackImage, "incorrect arguments to winphone_tile_back_image( filename )\n")
WINPHONE_TEXT_BODY(F_WinphoneTileBackImageWide, "incorrect arguments to winphone_tile_back_image_wide( filename )\n")
WINPHONE_TEXT_BODY(F_WinphoneTileIconImage, "incorrect arguments to winphone_tile_icon_image( filename )\n")
WINPHONE_TEXT_BODY(F_WinphoneTileSmallIconImage, "incorrect arguments to winphone_tile_small_icon_image( filename )\n")
WINPHONE_TEXT_BODY(F_WinphoneTileSmallBackgroundImage,
                   "incorrect arguments to winphone_tile_small_background_image( filename )\n")
#undef WINPHONE_TEXT_BODY

void F_WinphoneUnsupported(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  g_RunnerLog->Output("%s", kWinphoneUnsupported);
}

void F_WinphoneTileCycleImages(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Only the first argument's type is checked; a tenth argument is refused by the count. Unlike
  // the one-text tile calls, a refusal here also raises a script error and leaves `result` unset.
  if (argc < 1 || argc > kCycleImagesMax || !IsString(argc, args, 0)) {
    g_RunnerLog->Output(
        "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to "
        "filename9 )\n");
    Error_Report("Illegal argument count", false);
    return;
  }
  g_RunnerLog->Output("%s", kWinphoneUnsupported);
  SetReal(result, 0);
}

void F_AnalyticsEventExt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The first argument is not checked, and a call too short for one pair ends silently.
  if (argc < 3) return;
  // Pairs start at argument 1: five arguments check (1, 2) and (3, 4). With four, argument 3 has
  // no partner and is not looked at. The first bad pair stops the loop, so at most one error is
  // raised.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!IsString(argc, args, i) || !IsReal(argc, args, i + 1)) {
      Error_Report("malformed analytics parameter must be string, number pair", false);
      return;
    }
  }
  // The pairs go to the platform's analytics hook, which has nothing to do here.
}

void F_DeviceMouseXToGui(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  float value = 0;
  // For an unknown device `result` is left untouched, so no made-up position is returned.
  if (ToGui(argc, args, true, &value)) SetReal(result, value);
}

void F_DeviceMouseYToGui(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  float value = 0;
  if (ToGui(argc, args, false, &value)) SetReal(result, value);
}

void F_QxgPlayerRestarted(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, g_FirstRun ? 0.0 : 1.0);
}
