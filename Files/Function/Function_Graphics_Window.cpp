/*
 * Connects the display, window and drawing-switch built-ins to the platform layer: most bodies
 * convert their arguments, make one call and store the answer as a real. Three kinds do more. Mode
 * setters rebuild the device at once, display_reset and the alternate-sync switch only set a
 * shared countdown so that the reset comes later, and the visible-rectangle query builds a script
 * array from a buffer it must free. Some bodies have no platform call behind them and answer a
 * constant or do nothing. Arguments are read without a count check, so the caller must supply
 * them.
 */
#include "Files/Function/Function_Graphics_Window.h"

#include "Files/Code/Array.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Display.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Run/Run.h"
#include "Files/Sprite/SpriteVector.h"
#include "Platform/MemoryManager.h"
#include "Win32/Window.h"

namespace {

// display_reset and the alternate-sync switch act at the start of the next frame.
constexpr int32_t kResetAtNextFrame = 1;
// Each adapter's visible rectangle and work area: eight reals.
constexpr int32_t kRectRealsPerAdapter = 8;

void Real(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }
int32_t Int(const ScriptValue* args, int i) { return Arg_GetInt32(args, i); }

// The display-mode setters: the desktop mode is the user's here, so they answer 0; the device is
// still rebuilt as after a mode change.
void ModeChanged(ScriptValue& result, bool changed) {
  Real(result, changed ? 1.0 : 0.0);
  // Runs whatever the answer was. The mode call is evaluated as this function's argument, so the
  // attempt is over by the time the device is rebuilt.
  GR_D3D_ResetLost();
}

}  // namespace

void F_DisplayGetWidth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Display_GetWidth());
}
void F_DisplayGetHeight(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Display_GetHeight());
}
void F_DisplayGetColourDepth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Display_GetColourDepth());
}
void F_DisplayGetFrequency(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Display_GetFrequency());
}
// A fixed answer; the display is not asked.
void F_DisplayGetOrientation(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { Real(result, 0.0); }

// Unlike F_DisplayReset, which waits for the next frame, the mode setters rebuild the device
// before they return.
void F_DisplaySetSize(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ModeChanged(result, Display_SetSize(Int(args, 0), Int(args, 1)));
}
void F_DisplaySetColourDepth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ModeChanged(result, Display_SetColourDepth(Int(args, 0)));
}
void F_DisplaySetFrequency(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ModeChanged(result, Display_SetFrequency(Int(args, 0)));
}
void F_DisplaySetAll(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ModeChanged(result, Display_SetAll(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3)));
}
// Only tests the mode, so it writes its answer directly and does not go through ModeChanged; the
// device is left alone.
void F_DisplayTestAll(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  Real(result, Display_TestAll(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3)) ? 1.0 : 0.0);
}

void F_DisplayReset(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Only the low byte is kept: 4 stays 4, 256 becomes 0 and -1 becomes 255.
  Display_SetMultisample(Int(args, 0) & 0xFF);
  Display_SetVSync(Arg_GetBool(args, 1));
  // Set after both settings are stored, so the later reset finds the new multisample and sync
  // values together.
  g_DisplayResetCountdown = kResetAtNextFrame;
}

void F_DisplayMouseGetX(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Display_MouseGetX());
}
void F_DisplayMouseGetY(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Display_MouseGetY());
}
void F_DisplayMouseSet(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Display_MouseSet(Int(args, 0), Int(args, 1));
}

// The batch's storage methods are numbered as the built-ins number them.
void F_DisplayGetVertexBufferMethod(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, GR_Batch_GetMethod());
}
void F_DisplaySetVertexBufferMethod(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  // Drawing gathered so far is flushed while the old storage method still applies; switching first
  // would leave it pending under a method it was not gathered for.
  GraphicsFlush();
  GR_Batch_SetMethod(Int(args, 0));
  // The answer is 0 whichever method was asked for.
  Real(result, 0.0);
}

void F_DisplayGetAlternateSync(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, AlternateSyncMethod ? 1.0 : 0.0);
}
void F_DisplaySetAlternateSync(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  AlternateSyncMethod = Arg_GetBool(args, 0);
  // The countdown is assigned, not added to, so this and display_reset called in the same frame
  // still leave it at 1 and ask for a single reset.
  g_DisplayResetCountdown = kResetAtNextFrame;
  Real(result, 0.0);
}
// The argument is not read and nothing changes; scripts just get 0.
void F_DisplaySetUiVisibility(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { Real(result, 0.0); }

// Off, a step runs no Pre-Draw, Draw or Draw GUI event and the frame is not presented.
void F_DrawEnableDrawEvent(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  g_DrawingEnabled = Arg_GetBool(args, 0);
}

void F_DrawEnableSwfAa(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Vector_SetAntiAlias(Arg_GetBool(args, 0));
}
// The level is separate from the on/off switch in F_DrawEnableSwfAa: this body passes on a level
// and does not touch the switch.
void F_DrawSetSwfAaLevel(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Vector_SetAntiAliasLevel(Arg_GetFloat(args, 0));
}
void F_DrawGetSwfAaLevel(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Vector_GetAntiAliasLevel());
}

// Leaves the result as it found it, whereas F_WindowAnswerZero writes a real 0. Choose between
// them by whether the script expects an answer.
void F_WindowNoEffect(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {}
void F_WindowAnswerZero(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { Real(result, 0.0); }
// The window is always shown: window_set_visible changes nothing.
void F_WindowGetVisible(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { Real(result, 1.0); }

void F_WindowSetFullscreen(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Window_SetFullscreen(Arg_GetBool(args, 0));
}
void F_WindowGetFullscreen(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Window_GetFullscreen() ? 1.0 : 0.0);
}

void F_WindowSetCaption(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Window_SetCaption(Arg_GetString(args, 0), false);
}
void F_WindowGetCaption(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetString(&result, Window_GetCaption());
}

// The four size limits are passed on one at a time; setting one says nothing about the other
// three.
void F_WindowSetMinWidth(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Window_SetMinWidth(Int(args, 0));
}
void F_WindowSetMaxWidth(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Window_SetMaxWidth(Int(args, 0));
}
void F_WindowSetMinHeight(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Window_SetMinHeight(Int(args, 0));
}
void F_WindowSetMaxHeight(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Window_SetMaxHeight(Int(args, 0));
}

void F_WindowSetCursor(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) { Window_SetCursor(Int(args, 0)); }
void F_WindowGetCursor(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Window_GetCursor());
}

void F_WindowSetColour(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // Read as 64 bits and then cut to 32, so a colour with its top bit set survives: 0xFF000000 is
  // 4278190080, beyond the largest int32 of 2147483647.
  Window_SetColour(static_cast<uint32_t>(Arg_GetInt64(args, 0)));
}
void F_WindowGetColour(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Window_GetColour());
}

void F_WindowSetPosition(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Window_SetPosition(Int(args, 0), Int(args, 1));
}
void F_WindowSetSize(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Window_SetSize(Int(args, 0), Int(args, 1));
}
// Position and size travel in one call, where F_WindowSetPosition and F_WindowSetSize each pass
// only their half.
void F_WindowSetRectangle(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Window_SetRectangle(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3));
}
void F_WindowCenter(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { Window_Centre(); }

void F_WindowGetX(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { Real(result, Window_GetX()); }
void F_WindowGetY(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { Real(result, Window_GetY()); }
void F_WindowGetWidth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Window_GetWidth());
}
void F_WindowGetHeight(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Window_GetHeight());
}

// An array of eight reals per adapter (the query clipped to its work area, then the work area);
// empty without adapters.
void F_WindowGetVisibleRects(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  // Display_GetVisibleRects points this at a buffer that belongs to this function afterwards. It
  // starts as null so that the release at the end can tell whether there is one.
  double* rects = nullptr;
  const int32_t count = Display_GetVisibleRects(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), &rects);
  // Whatever the result held is released before its kind and array pointer are overwritten.
  ScriptValue_FreeToUndefined(&result);
  // The value is already marked as an array when Array_Create receives it.
  result.kind = VALUE_ARRAY;
  result.arr = Array_Create(&result);
  // Cells run on from adapter to adapter: two adapters give 16, with 0 to 7 for the first and 8 to
  // 15 for the second. A count of 0 skips the loop and leaves the new array empty.
  for (int32_t i = 0; i < count * kRectRealsPerAdapter; ++i) {
    // The cell is declared without an initialiser, so kind, flags and value must all be set before
    // it is stored.
    ScriptValue cell;
    cell.kind = VALUE_REAL;
    cell.flags = 0;
    cell.real = rects[i];
    Array_SetElement(&result, &cell, i);
  }
  // The reals have been written into the array by now, so the buffer can go.
  if (rects) MEM_FREE(rects);
}

void F_WindowMouseGetX(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Window_MouseGetX());
}
void F_WindowMouseGetY(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, Window_MouseGetY());
}
void F_WindowMouseSet(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  Window_MouseSet(Int(args, 0), Int(args, 1));
}
// The argument is the view number; it is passed on as given, and any range check is left to the
// window layer.
void F_WindowViewMouseGetX(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  Real(result, Window_ViewMouseGetX(Int(args, 0)));
}
void F_WindowViewMouseGetY(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  Real(result, Window_ViewMouseGetY(Int(args, 0)));
}

void F_WindowViewsMouseGetX(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // Window_ViewsMouse takes both coordinates by pointer, so y is needed here even though only x is
  // returned. Both start at 0, which is the answer if the call writes nothing.
  int32_t x = 0, y = 0;
  Window_ViewsMouse(0, &x, &y);
  Real(result, x);
}
// Makes the same query as F_WindowViewsMouseGetX and keeps the other half. A script that wants
// both coordinates therefore runs it twice.
void F_WindowViewsMouseGetY(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  int32_t x = 0, y = 0;
  Window_ViewsMouse(0, &x, &y);
  Real(result, y);
}
