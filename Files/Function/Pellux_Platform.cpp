/*
 * Answers script calls about links, the mouse, the window, the clipboard, digests and the GUI size
 * by reading the arguments, asking an engine or host service, and writing the outcome into
 * `result`. Shared helpers carry the argument checks, hashing, file lookup and URL handling. The
 * one piece of state kept here is the pause flag, which Pellux_PauseTick writes and F_OsIsPaused
 * reads, so the tick has to run every step for that answer to stay current. Some bodies leave
 * `result` as the caller set it.
 */
#include "Files/Function/Pellux_Platform.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/DisplayGUI.h"
#include "Files/Graphics/GUILayer.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/PlatformServices.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Digest.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"
#include "Win32/Window.h"
#include "host/window/Window.h"

namespace {

struct PlatformBodiesState {
  bool pausedThisStep = false;
};
PlatformBodiesState g_platform;

void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }

// The record a script handle (index + 1) names; null, with the error reported, otherwise.
VirtualButton* ButtonOfHandle(int argc, ScriptValue* args) {
  // Handles start at 1 and records at 0: handle 3 asks for record 2, and handle 0 asks for -1. A
  // missing argument takes the same error path.
  VirtualButton* const button = argc > 0 ? IO_VirtualButtonAt(Arg_GetInt32(args, 0) - 1) : nullptr;
  if (!button) Error_Report("Illegal virtual key handle", false);
  return button;
}

// The text argument, or null (with "Illegal argument type" reported) when it is no string.
const char* TextArgument(int argc, ScriptValue* args) {
  if (argc < 1 || args[0].Kind() != VALUE_STRING) {
    Error_Report("Illegal argument type", false);
    return nullptr;
  }
  // Null from here always means that the error was already reported, so OpenURL can return without
  // a second one.
  const char* const text = ScriptValue_GetStringText(&args[0]);
  return text ? text : "";
}

// A text as one 16-bit little-endian unit per character, no terminator.
std::vector<uint8_t> Utf16Bytes(const char* text) {
  std::vector<uint8_t> bytes;
  // UTF8_NextChar moves `text` past the character it reads, which is what ends the loop. The euro
  // sign, U+20AC, is stored as AC 20.
  while (*text) {
    const uint16_t unit = UTF8_NextChar(&text);
    bytes.push_back(uint8_t(unit & 0xFF));
    bytes.push_back(uint8_t(unit >> 8));
  }
  return bytes;
}

// Init, update and final must run in this order on one context before the text is taken. The
// 16-byte digest is 32 hexadecimal digits, so 33 chars hold it with its terminator; Sha1 needs 41
// for its 20 bytes.
void Md5(ScriptValue& result, const uint8_t* bytes, size_t length) {
  MD5Context context;
  MD5_Init(&context);
  MD5_Update(&context, bytes, int64_t(length));
  MD5_Final(&context);
  char text[33];
  MD5_DigestText(context, text);
  ScriptValue_SetString(&result, text);
}

void Sha1(ScriptValue& result, const uint8_t* bytes, size_t length) {
  SHA1Context context;
  SHA1_Reset(&context);
  SHA1_Input(&context, bytes, int64_t(length));
  SHA1_Result(&context);
  char text[41];
  SHA1_DigestText(context, text);
  ScriptValue_SetString(&result, text);
}

// Unlike TextArgument, reports nothing itself when the argument is missing; callers must be ready
// for null.
const char* StringOrNull(int argc, ScriptValue* args) {
  if (argc < 1) return nullptr;
  return Arg_GetString(args, 0);
}

// Sorts the text into three cases: a file URI is refused, a text without a protocol is looked up
// as a game file, and the rest goes to the platform as a URL. The result is 0 from the start, so
// the error exits need not set it.
void OpenURL(ScriptValue& result, int argc, ScriptValue* args) {
  SetReal(result, 0);
  if (argc < 1) {
    Error_Report("Illegal argument count", false);
    return;
  }
  const char* const url = TextArgument(argc, args);
  if (!url) return;
  if (strncasecmp(url, "file:/", 6) == 0) {
    Error_Report("file URI protocol not support.", false);
    return;
  }
  const char* const colon = std::strchr(url, ':');
  // A colon at offset 1 is taken for a drive letter, so "C:\a.txt" counts as a file name, while
  // "mailto:x" has its colon at offset 6 and skips this block.
  if (!colon || colon == url + 1) {
    // A file name: the save area's copy first, else the program's.
    char path[kResolvedPathBytes] = {};
    if (LoadSave_SaveFileExists(url)) {
      LoadSave_ResolveSavePath(path, sizeof path, url);
    } else if (LoadSave_BundleFileExists(url)) {
      LoadSave_ResolveBundlePath(path, sizeof path, url);
    }
    // `path` starts zeroed and is written only after a successful lookup, so a file found in
    // neither place falls through to the error.
    if (path[0] != '\0') {
      SetReal(result, Platform_OpenFile(path));
      return;
    }
    Error_Report(
        "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
        "file.",
        false);
    return;
  }
  SetReal(result, Platform_OpenURL(url));
}

// Serves both axes, since one IO_GetDeviceMouse call delivers x and y together. Without an
// argument, device -1 is asked for.
void RawMouse(ScriptValue& result, int argc, ScriptValue* args, bool wantX) {
  int32_t x = 0, y = 0;
  IO_GetDeviceMouse(argc > 0 ? Arg_GetInt32(args, 0) : -1, &x, &y);
  SetReal(result, wantX ? x : y);
}

}  // namespace

void Pellux_PauseTick() {
  // With requests in ticks 5 and 6, the flag is true after both and false after tick 7. The
  // registered line is logged for each request, the unregistered line only at the change back.
  if (IO_TakePauseRequest()) {
    g_RunnerLog->Output("Pause event has been registered for this frame\n");
    g_platform.pausedThisStep = true;
  } else if (g_platform.pausedThisStep) {
    g_RunnerLog->Output("Pause event has been unregistered\n");
    g_platform.pausedThisStep = false;
  }
}

void F_VirtualKeyAdd(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The count is tested first, so that a short call does not take a record and leave it unfilled.
  // In both failing cases `result` stays untouched.
  VirtualButton* const button = argc >= 5 ? IO_AllocVirtualButton() : nullptr;
  if (!button) return;
  button->x = Arg_GetInt32(args, 0);
  button->y = Arg_GetInt32(args, 1);
  button->w = Arg_GetInt32(args, 2);
  button->h = Arg_GetInt32(args, 3);
  // Derived from position and size, so a change to either must update them too: x 10 and w 50 give
  // right 60.
  button->right = button->x + button->w;
  button->bottom = button->y + button->h;
  button->key = Arg_GetInt32(args, 4);
  button->u = button->v = button->button = 0;
  // Plain assignment drops any flags left in the record. The button is not visible until
  // F_VirtualKeyShow sets that bit.
  button->flags = VIRTUAL_BUTTON_IN_USE;
  SetReal(result, button->index + 1);
}

void F_VirtualKeyDelete(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (VirtualButton* const button = ButtonOfHandle(argc, args)) IO_FreeVirtualButton(button->index);
}

void F_VirtualKeyShow(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (VirtualButton* const button = ButtonOfHandle(argc, args)) button->flags |= VIRTUAL_BUTTON_VISIBLE;
}

void F_VirtualKeyHide(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Clears the visible bit alone; the record stays in use, so the same handle can be shown again.
  if (VirtualButton* const button = ButtonOfHandle(argc, args)) button->flags &= ~VIRTUAL_BUTTON_VISIBLE;
}

void F_UrlOpen(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc != 1) {
    SetReal(result, 0);
    Error_Report("Illegal argument count", false);
    return;
  }
  OpenURL(result, argc, args);
}

void F_UrlOpenExt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Cuts the count to one, so arguments after the URL are ignored, whereas F_UrlOpen refuses them.
  // With no argument, OpenURL reports the count.
  OpenURL(result, argc > 0 ? 1 : 0, args);
}

void F_UrlGetDomain(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetString(&result, "localhost");
}

void F_OsIsPaused(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, g_platform.pausedThisStep ? 1.0 : 0.0);
}

void F_WindowHasFocus(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, g_HasFocus ? 1.0 : 0.0);
}

void F_DeviceMouseRawX(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  RawMouse(result, argc, args, true);
}

void F_DeviceMouseRawY(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  RawMouse(result, argc, args, false);
}

void F_Base64Encode(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = StringOrNull(argc, args);
  const size_t length = text ? std::strlen(text) : 0;
  // Null text counts as length 0. Taking the answer through c_str() ends it at the first NUL, so
  // spare zero bytes in the buffer do not show.
  std::string out(size_t(Base64_EncodedSize(int64_t(length))), '\0');
  Base64_Encode(reinterpret_cast<const uint8_t*>(text ? text : ""), int64_t(length), out.data());
  ScriptValue_SetString(&result, out.c_str());
}

void F_Base64Decode(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = StringOrNull(argc, args);
  const size_t length = text ? std::strlen(text) : 0;
  // Base64 packs at most three bytes into four characters, so this is always room enough, and the
  // zero fill leaves a terminator: "SGk=" gets 5 bytes for the 2 of "Hi". The answer is a C string
  // and ends at the first zero byte decoded.
  std::vector<uint8_t> out(length + 1);
  Base64_Decode(text ? text : "", int64_t(out.size()), out.data(), true);
  ScriptValue_SetString(&result, reinterpret_cast<const char*>(out.data()));
}

void F_Md5StringUtf8(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = StringOrNull(argc, args);
  Md5(result, reinterpret_cast<const uint8_t*>(text ? text : ""), text ? std::strlen(text) : 0);
}

void F_Md5StringUnicode(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = StringOrNull(argc, args);
  // Each character becomes two bytes, so "abc" is hashed as 6 bytes here but as 3 in
  // F_Md5StringUtf8, and the digests differ.
  const std::vector<uint8_t> bytes = Utf16Bytes(text ? text : "");
  Md5(result, bytes.data(), bytes.size());
}

void F_Sha1StringUtf8(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = StringOrNull(argc, args);
  Sha1(result, reinterpret_cast<const uint8_t*>(text ? text : ""), text ? std::strlen(text) : 0);
}

void F_Sha1StringUnicode(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = StringOrNull(argc, args);
  const std::vector<uint8_t> bytes = Utf16Bytes(text ? text : "");
  Sha1(result, bytes.data(), bytes.size());
}

void F_GetTimer(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, double(Timing_Time()));
}

void F_OsGetConfig(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  const char* const name = GameHeader_ConfigName();
  ScriptValue_SetString(&result, name ? name : "");
}

void F_OsGetLanguage(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetString(&result, Platform_GetLanguage().c_str());
}

void F_OsGetRegion(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetString(&result, Platform_GetRegion().c_str());
}

void F_OsIsNetworkConnected(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, Platform_IsNetworkConnected() ? 1.0 : 0.0);
}

void F_DisplayGetDpiX(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  float x = 0, y = 0;
  HostWindow_GetDpi(&x, &y);
  SetReal(result, x);
}

void F_DisplayGetDpiY(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  float x = 0, y = 0;
  HostWindow_GetDpi(&x, &y);
  SetReal(result, y);
}

void F_DisplaySetGuiSize(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const DisplayGUIState defaults;
  // A negative size means that the GUI follows the window, as F_DisplayGetGuiWidth and
  // F_DisplayGetGuiHeight show. A call with one argument fixes the width alone.
  g_DisplayGUI.width = argc > 0 ? Arg_GetInt32(args, 0) : -1;
  g_DisplayGUI.height = argc > 1 ? Arg_GetInt32(args, 1) : -1;
  g_DisplayGUI.scaleX = g_DisplayGUI.scaleY = 1.0f;
  g_DisplayGUI.offsetX = defaults.offsetX;
  g_DisplayGUI.offsetY = defaults.offsetY;
  // Fixed size and maximise replace each other: this clears the flag, and F_DisplaySetGuiMaximise
  // puts both sizes back to -1.
  g_DisplayGUI.maximise = false;
  // During GUI drawing the projection has to be set again at once, or the rest of that drawing
  // would keep the old size.
  if (RoomDraw_DrawingGUI()) SetGUIProjection();
  SetReal(result, 0);
}

void F_DisplaySetGuiMaximise(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const DisplayGUIState defaults;
  g_DisplayGUI.maximise = true;
  g_DisplayGUI.width = g_DisplayGUI.height = -1;
  g_DisplayGUI.scaleX = g_DisplayGUI.scaleY = 1.0f;
  g_DisplayGUI.offsetX = defaults.offsetX;
  g_DisplayGUI.offsetY = defaults.offsetY;
  // These overrides must follow the resets above. With the single argument 2, scaleX is 2, scaleY
  // stays 1 and both offsets keep their defaults.
  if (argc > 0) g_DisplayGUI.scaleX = Arg_GetFloat(args, 0);
  if (argc > 1) g_DisplayGUI.scaleY = Arg_GetFloat(args, 1);
  if (argc > 2) g_DisplayGUI.offsetX = Arg_GetFloat(args, 2);
  if (argc > 3) g_DisplayGUI.offsetY = Arg_GetFloat(args, 3);
  if (RoomDraw_DrawingGUI()) SetGUIProjection();
}

void F_DisplayGetGuiWidth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // Zero counts as a set size. With width -1 and a client area 1280 wide, the answer is 1280.
  SetReal(result, g_DisplayGUI.width >= 0 ? g_DisplayGUI.width : g_ClientSize.width);
}

void F_DisplayGetGuiHeight(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, g_DisplayGUI.height >= 0 ? g_DisplayGUI.height : g_ClientSize.height);
}

void F_SetProgramPriority(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Platform_SetPriority(argc > 0 ? Arg_GetInt32(args, 0) : 0);
}

void F_SetApplicationTitle(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const title = StringOrNull(argc, args);
  IWindowBackend* const window = HostWindow_Backend();
  if (title && window) window->SetCaption(title);
}

void F_ClipboardHasText(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  std::string text;
  // The text is fetched only to learn whether the read succeeds, then dropped.
  SetReal(result, HostWindow_GetClipboardText(&text) ? 1.0 : 0.0);
}

void F_ClipboardGetText(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  std::string text;
  HostWindow_GetClipboardText(&text);
  ScriptValue_SetString(&result, text.c_str());
}

void F_ClipboardSetText(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = StringOrNull(argc, args);
  // Only the refused call sets a result; after the hand-over `result` stays as the caller left it.
  if (!text) {
    SetReal(result, 0);
    return;
  }
  HostWindow_SetClipboardText(text);
}

namespace {

// The file's bytes, the save area's copy first, else the program's; false when in neither.
bool ReadGameFile(const char* name, std::vector<uint8_t>* bytes) {
  if (!name || !*name) return false;
  int64_t size = 0;
  void* data = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : nullptr;
  // Also reached when the save copy exists but its read returns null, so the program's copy then
  // takes its place.
  if (!data && LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, &size);
  if (!data) return false;
  const auto* const begin = static_cast<const uint8_t*>(data);
  // The loader's buffer is this function's to free, and only after the copy; callers hold just the
  // vector.
  bytes->assign(begin, begin + size);
  MEM_FREE(data);
  return true;
}

}  // namespace

void F_Md5File(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  std::vector<uint8_t> bytes;
  // Must return before the hash: `bytes` is still empty here, and hashing it would give a missing
  // file the digest of zero bytes.
  if (!ReadGameFile(StringOrNull(argc, args), &bytes)) {
    ScriptValue_SetString(&result, "");
    return;
  }
  Md5(result, bytes.data(), bytes.size());
}

void F_Sha1File(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  std::vector<uint8_t> bytes;
  if (!ReadGameFile(StringOrNull(argc, args), &bytes)) {
    ScriptValue_SetString(&result, "");
    return;
  }
  Sha1(result, bytes.data(), bytes.size());
}

void F_CodeIsCompiled(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(result, 1); }
void F_ReturnZero(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(result, 0); }
void F_ReturnMinusOne(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { SetReal(result, -1); }
void F_ReturnEmptyText(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetString(&result, "");
}
// Leaves `result` as the caller set it, unlike the fixed answers above.
void F_ReturnNothing(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {}
