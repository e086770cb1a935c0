// The platform built-ins over the engine's services: digests and base64 of strings, the pause of
// the step after a deactivation, the virtual keys' handles, and URLs handed to the opener as one
// argument that no shell reads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Files/Code/Constant.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Pellux_Functions.h"
#include "Files/Function/Pellux_Platform.h"
#include "Files/Graphics/DisplayGUI.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"
#include "Files/IO/PlatformConstants.h"
#include "Files/IO/PlatformServices.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Support/LogCapture.h"
#include "Support/SaveAreaFixture.h"
#include "Win32/Window.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

using PlatformBody = void (*)(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*);

// The body's result as text: "real N", the string itself, or "undefined".
std::string CallPlatform(PlatformBody body, const char* text = nullptr, std::initializer_list<double> reals = {}) {
  // The text, when there is one, is the first argument and the reals follow it. A null text passes
  // no string at all, while "" passes an empty one, which the clipboard test relies on.
  std::vector<ScriptValue> args;
  if (text) {
    ScriptValue value{};
    ScriptValue_InitString(&value, text);
    args.push_back(value);
  }
  for (const double real : reals) {
    ScriptValue value{};
    value.kind = VALUE_REAL;
    value.real = real;
    args.push_back(value);
  }
  ScriptValue result{};
  // A body that sets nothing is then reported as "undefined" and not as a number.
  result.kind = VALUE_UNDEFINED;
  body(result, nullptr, nullptr, int(args.size()), args.data());
  std::string out = "undefined";
  if (result.Kind() == VALUE_REAL) out = "real " + std::to_string(int64_t(result.real));
  // Copied out before the value is freed below.
  if (result.Kind() == VALUE_STRING) out = ScriptValue_GetStringText(&result);
  ScriptValue_FreeToUndefined(&result);
  for (ScriptValue& a : args) ScriptValue_FreeToUndefined(&a);
  return out;
}

class PlatformFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_RunOptions.noErrors = true;
    Error_Reset();
    IO_AllocVirtualButtonTable();
    // With every button cleared, the first key a test adds takes slot 0.
    IO_ClearVirtualButtons();
  }
  void TearDown() override { IO_FreeVirtualButtonTable(); }
};

TEST_F(PlatformFunctionsTest, DigestsAndBase64OfStrings) {
  // The two MD5 forms differ in the bytes they digest. The Unicode form takes two bytes for each
  // character here, six for "abc", and the UTF-8 form takes the three bytes as they are, so the
  // digests are not the same.
  EXPECT_EQ("ce1473cf80c6b3fda8e3dfc006adc315", CallPlatform(F_Md5StringUnicode, "abc"));
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", CallPlatform(F_Sha1StringUtf8, "abc"));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", CallPlatform(F_Md5StringUtf8, "abc"));
  // One two-byte character digests exactly two bytes: the unit 0x00E9, little-endian.
  EXPECT_EQ("ed71e8ffd3d8c47c1a2e22c53cd384aa", CallPlatform(F_Md5StringUnicode, "\xC3\xA9"));
  // Five bytes make one full group of three and a rest of two, which gives eight characters with a
  // single "=" at the end.
  EXPECT_EQ("aGVsbG8=", CallPlatform(F_Base64Encode, "hello"));
  EXPECT_EQ("hello", CallPlatform(F_Base64Decode, "aGVsbG8="));
}

TEST_F(PlatformFunctionsTest, OsIsPausedForExactlyTheStepAfterADeactivation) {
  RunnerLogCapture log;
  // Registered before the first tick, as the tick is what turns the event into the paused state.
  IO_RegisterPauseEvent();
  std::string seen;
  for (int step = 0; step < 3; ++step) {
    // The tick comes before the question in each step. The first takes up the event and answers 1,
    // the second clears it, and the third shows that it does not come back.
    Pellux_Tick();
    seen += CallPlatform(F_OsIsPaused) + ",";
  }
  EXPECT_EQ("real 1,real 0,real 0,", seen);
  EXPECT_TRUE(log.Contains("Pause event has been registered for this frame\n"));
  EXPECT_TRUE(log.Contains("Pause event has been unregistered\n"));
}

TEST_F(PlatformFunctionsTest, VirtualKeyHandlesAreChecked) {
  // The arguments are left, top, width, height and key, so the bottom edge is 20 + 40 = 60.
  // Handles count from 1, so handle 1 is the button in slot 0.
  const std::string handle = CallPlatform(F_VirtualKeyAdd, nullptr, {10, 20, 30, 40, 65});
  ASSERT_EQ("real 1", handle);
  EXPECT_EQ(60, IO_VirtualButtonAt(0)->bottom);
  CallPlatform(F_VirtualKeyShow, nullptr, {1});
  EXPECT_EQ(VIRTUAL_BUTTON_IN_USE | VIRTUAL_BUTTON_VISIBLE, IO_VirtualButtonAt(0)->flags);
  // 0 and -1 lie below the first handle and 129 above the last. The error is reset for each, so
  // every value has to raise its own.
  for (const double bad : {0.0, -1.0, 129.0}) {
    Error_Reset();
    CallPlatform(F_VirtualKeyHide, nullptr, {bad});
    EXPECT_NE(std::string::npos, std::string(Error_LastText()).find("Illegal virtual key handle")) << bad;
  }
  EXPECT_EQ(VIRTUAL_BUTTON_IN_USE | VIRTUAL_BUTTON_VISIBLE, IO_VirtualButtonAt(0)->flags) << "nothing changed";
  // Deleting clears the in-use flag together with the visible one, which leaves the slot free.
  CallPlatform(F_VirtualKeyDelete, nullptr, {1});
  EXPECT_EQ(0, IO_VirtualButtonAt(0)->flags);
}

TEST_F(PlatformFunctionsTest, UrlsFollowTheSlashRules) {
  // Backslashes become slashes and a doubled slash in the path becomes one, while the two after
  // the scheme stay. The characters of the query pass through unchanged.
  EXPECT_EQ("http://a.b/c/d?q=;$(touch x)", Platform_NormaliseURL("http://a.b//c\\d?q=;$(touch x)"));
  EXPECT_EQ("mailto:x@y", Platform_NormaliseURL("mailto:x@y"));
  // Three slashes after the scheme are cut to two, and the run of three in the path to one.
  EXPECT_EQ("http://a/b", Platform_NormaliseURL("http:///a///b"));
  // The scheme is written in capitals to show that case does not get a file URL past the refusal.
  CallPlatform(F_UrlOpen, "FILE:///etc/passwd");
  EXPECT_NE(std::string::npos, std::string(Error_LastText()).find("file URI protocol not support."))
      << Error_LastText();
  Error_Reset();
  // The text has no scheme and names no existing file, so it is refused with an error and the
  // answer is still 0.
  EXPECT_EQ("real 0", CallPlatform(F_UrlOpen, "no-such-file.html"));
  EXPECT_NE(std::string::npos, std::string(Error_LastText()).find("Protocol missing from URL.")) << Error_LastText();
}

TEST_F(PlatformFunctionsTest, UrlOpenGivesTheOpenerOneArgumentThatNoShellReads) {
  TempFolder folder;
  const std::string fake = folder.At("bin/xdg-open");
  const std::string out = folder.At("arguments");
  // The fake opener writes how many arguments it got and then the first one. It writes to a
  // temporary name and renames it, so the loop below, which waits for the final name, never reads
  // a half-written file.
  folder.Write("bin/xdg-open",
               "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
  ASSERT_EQ(0, chmod(fake.c_str(), 0755));
  // The fake comes first in the search path and so is found before an installed opener. The old
  // path is kept behind it because the script needs mv.
  ScopedEnv path("PATH", (folder.At("bin") + ":" + getenv("PATH")).c_str());
  const std::string cwd = std::filesystem::current_path();
  // If x were there already, its presence at the end would say nothing. A shell that read the URL
  // would run touch and create it.
  ASSERT_FALSE(std::filesystem::exists("x"));

  EXPECT_EQ("real 0", CallPlatform(F_UrlOpen, "http://a.b//c\\d?q=;$(touch x)"));
  // The opener is never waited for: wait here until it has written what it was given (a minute
  // only keeps an opener that never runs from hanging the suite).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The 1 is the argument count: the URL arrived whole, with its semicolon, its space and the
  // $(...) still plain text.
  EXPECT_EQ("1\nhttp://a.b/c/d?q=;$(touch x)\n", TempFolder::Read(out));
  EXPECT_FALSE(std::filesystem::exists("x")) << cwd;
}

}  // namespace

namespace {

TEST(PlatformConstantsTest, TheConstantsJoinTheTable) {
  Pellux_RegisterConstants();
  // Only the first pair spells out its type; the list takes its element type from that one, and
  // the other braces follow it.
  for (const auto& [name, value] : {std::pair<const char*, double>{"ds_type_grid", 5},
                                    {"os_llvm_winphone", 65543},
                                    {"browser_not_a_browser", -1},
                                    {"fb_login_forcing_safari", 5}}) {
    const ScriptValue* const found = Constant_Find(name);
    // Stops before the next line would read through a null pointer.
    ASSERT_NE(nullptr, found) << name;
    EXPECT_EQ(value, found->real) << name;
  }
}

}  // namespace

namespace {

TEST(PlatformQueriesTest, LanguageAndRegionComeFromTheLocale) {
  // Both of these outrank LANG, so they are unset to let the rows below decide.
  ScopedEnv all("LC_ALL", nullptr);
  ScopedEnv messages("LC_MESSAGES", nullptr);
  // The language is the part before the underscore and the region the part after it, up to a "."
  // or "@". An unknown language becomes "--" but its region is still given, and "C" has no region
  // at all.
  const struct {
    const char* lang;
    const char* language;
    const char* region;
  } rows[] = {{"da_DK.UTF-8", "da", "DK"},
              {"en_GB", "en", "GB"},
              {"xx_YY.UTF-8", "--", "YY"},
              {"C", "--", ""},
              {"haw_US@x", "haw", "US"}};
  for (const auto& row : rows) {
    ScopedEnv lang("LANG", row.lang);
    EXPECT_EQ(row.language, Platform_GetLanguage()) << row.lang;
    EXPECT_EQ(row.region, Platform_GetRegion()) << row.lang;
  }
  // Declared after the object that unset LC_ALL, so it is undone first and the variable ends with
  // the value it had before the test.
  ScopedEnv first("LC_ALL", "fr_FR");
  EXPECT_EQ("fr", Platform_GetLanguage()) << "LC_ALL before LANG";
}

TEST(PlatformQueriesTest, VersionPriorityClipboardAndGuiSize) {
  EXPECT_GT(Platform_GetOSVersion(), 65536.0);
  EXPECT_TRUE(Platform_SetPriority(7)) << "an unknown value acts as normal";
  CallPlatform(F_ClipboardSetText, "copied");
  EXPECT_EQ("real 1", CallPlatform(F_ClipboardHasText));
  EXPECT_EQ("copied", CallPlatform(F_ClipboardGetText));
  // Setting an empty text counts as having no text, so this also empties the clipboard after the
  // test.
  CallPlatform(F_ClipboardSetText, "");
  EXPECT_EQ("real 0", CallPlatform(F_ClipboardHasText));
  CallPlatform(F_DisplaySetGuiSize, nullptr, {640, 360});
  EXPECT_EQ("real 640", CallPlatform(F_DisplayGetGuiWidth));
  // This drops the fixed 640 by 360, and the width follows the client area again.
  CallPlatform(F_DisplaySetGuiMaximise);
  EXPECT_EQ("real " + std::to_string(g_ClientSize.width), CallPlatform(F_DisplayGetGuiWidth));
  // The GUI size is global and these tests have no fixture to restore it.
  Display_ResetGUIState();
}

}  // namespace

namespace {

// Adds nothing to the save area fixture; it only gives these tests a name of their own.
class FileDigestTest : public SaveAreaTest {};

TEST_F(FileDigestTest, DigestsOfSavedAndIncludedFiles) {
  // One file goes through the save writer, with its length of 3, and the other straight into the
  // program's folder, so both places a file can be read from are covered. Their content is the
  // "abc" of the string test, so the same digests are expected.
  ASSERT_TRUE(LoadSave_WriteSaveFile("saved.txt", "abc", 3));
  m_root.Write("app/included.txt", "abc");
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", CallPlatform(F_Md5File, "saved.txt"));
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", CallPlatform(F_Sha1File, "included.txt"));
  // A file that cannot be found gives an empty string, not undefined.
  EXPECT_EQ("", CallPlatform(F_Md5File, "missing.txt"));
}

}  // namespace
