// The options chunk in both forms, its constants, and the "options.ini" settings.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "Files/Options/GameOptions.h"
#include "Files/Options/OptionsIni.h"
#include "Files/Runner/LoadGame.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/DataWriter.h"

namespace {

// These tests build an OPTN chunk with the data writer, load it with Option_Load, and read the
// outcome through the Option_ getters and the last load error. Options returns the whole finished
// image, and ChunkOf then picks the chunk out of it. The option state is global, so the fixture
// resets it around each test. The OptionsIniTest cases need no fixture: they feed a map-backed
// look-up to ReadOptionsIni and check the settings struct it fills.
std::vector<uint8_t> Options(const DataWriter::GameOptions& o) {
  DataWriter::CDataWriter w;
  w.Chunk("OPTN", [&](DataWriter::CDataWriter& c) { DataWriter::WriteOPTN(c, o); });
  return w.Finish();
}

class GameOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Option_Init keeps some flags as they are, so they are zeroed first; otherwise a flag set by
    // one test would survive into the next.
    Option_SetFlags(0);
    Option_Init();
  }
  void TearDown() override {
    // Left on, this would keep full screen off for later tests that load the flag and expect to
    // see it.
    Option_SetInAWindow(false);
    Option_Free();
    Option_SetFlags(0);
    LoadGame_ClearError();
  }
  // As a member it is constructed before SetUp and destroyed after TearDown, so it covers both.
  RunnerLogCapture m_log;
};

TEST_F(GameOptionsTest, NewFormRoundTrip) {
  DataWriter::GameOptions o;
  // The upper 32 bits are set on purpose: they must not disturb the load, and Option_Flags must
  // return just the three named flags.
  o.flags = OPTION_FULLSCREEN | OPTION_PAUSE_WHEN_INACTIVE | OPTION_ABORT_ON_ALL_ERRORS | 0xFFFFFFFF00000000ull;
  o.values[1] = 0x123456;  // +20 window colour
  o.values[2] = 32;        // +24 colour depth
  o.values[3] = 5;         // +28 resolution
  o.values[4] = 60;        // +32 frequency
  // The version numbers come from the constants of those names, and "14rc" reads as 14 because the
  // number ends at the first letter. Three constants give the valid indices 0 to 2, so asking for
  // the name at 3 answers null.
  o.constants = {{"VersionMajor", "3"}, {"VersionMinor", "14rc"}, {"SPEED", "2.5"}};
  std::vector<uint8_t> bytes = Options(o);
  ASSERT_TRUE(Option_Load(ChunkOf(bytes, "OPTN")));
  EXPECT_EQ(Option_Flags(), OPTION_FULLSCREEN | OPTION_PAUSE_WHEN_INACTIVE | OPTION_ABORT_ON_ALL_ERRORS);
  EXPECT_EQ(Option_WindowColour(), 0x123456u);
  EXPECT_EQ(Option_ColourDepth(), 32);
  EXPECT_EQ(Option_Resolution(), 5);
  EXPECT_EQ(Option_Frequency(), 60);
  ASSERT_EQ(Option_ConstantCount(), 3);
  EXPECT_STREQ(Option_ConstantName(2), "SPEED");
  EXPECT_STREQ(Option_ConstantValue(2), "2.5");
  EXPECT_EQ(Option_ConstantName(3), nullptr);
  EXPECT_EQ(Option_VersionMajor(), 3);
  EXPECT_EQ(Option_VersionMinor(), 14);
}

TEST_F(GameOptionsTest, NewFormOfAnotherVersionChangesNothing) {
  DataWriter::GameOptions o;
  o.version = 1;
  o.flags = OPTION_FULLSCREEN;
  o.constants = {{"A", "1"}};
  std::vector<uint8_t> bytes = Options(o);
  // Taken after SetUp has run Option_Init, so comparing with it after the load shows whether a
  // refused chunk left any of its flags behind.
  const uint32_t defaults = Option_Flags();
  // Starts as true so that the check below proves Option_Load writes false here. A chunk of
  // another version is refused without being called malformed, which is a different outcome from
  // damaged data.
  bool malformed = true;
  EXPECT_FALSE(Option_Load(ChunkOf(bytes, "OPTN"), &malformed));
  EXPECT_FALSE(malformed);
  EXPECT_EQ(Option_Flags(), defaults);
  EXPECT_TRUE(Option_IsSet(OPTION_SHOW_CURSOR));
  EXPECT_EQ(Option_WindowColour(), 0xFFFFFFu);
  EXPECT_EQ(Option_ConstantCount(), 0);
}

TEST_F(GameOptionsTest, OldFormMapsItsWordsAndLeavesTheSpatialIndexFlag) {
  // The old form rebuilds the flags from its words but carries the spatial index flag over. The
  // bit 0x1000000 is not among the expected flags, so it must be gone after the load.
  Option_SetFlags(OPTION_SPATIAL_INDEX_COLLISIONS | 0x1000000);
  DataWriter::GameOptions o;
  o.newForm = false;
  // The index is a byte offset divided by the 4 bytes of a word: 88 / 4 is word 22, and 132 / 4 is
  // word 33.
  o.oldValues[88 / 4] = 1;   // pause when inactive
  o.oldValues[128 / 4] = 1;  // abort on all errors
  o.oldValues[132 / 4] = 7;  // uninitialised variables are errors (any non-zero)
  o.oldValues[32 / 4] = 0xABCDEF;
  o.constants = {{"K", "v"}};
  std::vector<uint8_t> bytes = Options(o);
  ASSERT_TRUE(Option_Load(ChunkOf(bytes, "OPTN")));
  EXPECT_EQ(Option_Flags(), OPTION_SPATIAL_INDEX_COLLISIONS | OPTION_PAUSE_WHEN_INACTIVE | OPTION_ABORT_ON_ALL_ERRORS |
                                OPTION_UNINITIALISED_VARIABLES_ARE_ERRORS);
  EXPECT_EQ(Option_WindowColour(), 0xABCDEFu);
  EXPECT_STREQ(Option_ConstantValue(0), "v");
}

TEST_F(GameOptionsTest, InitKeepsTheFlagsItDoesNotReset) {
  Option_SetFlags(OPTION_NEW_AUDIO | OPTION_SPATIAL_INDEX_COLLISIONS | OPTION_FULLSCREEN);
  // SetUp has already run Init once; this second run starts from known flags. The first two must
  // survive, full screen must be cleared, and the cursor and Alt+Enter flags, absent from the call
  // above, must be on afterwards.
  Option_Init();
  EXPECT_TRUE(Option_IsSet(OPTION_NEW_AUDIO));
  EXPECT_TRUE(Option_IsSet(OPTION_SPATIAL_INDEX_COLLISIONS));
  EXPECT_FALSE(Option_IsSet(OPTION_FULLSCREEN));
  EXPECT_TRUE(Option_IsSet(OPTION_SHOW_CURSOR));
  EXPECT_TRUE(Option_IsSet(OPTION_ALT_ENTER_FULLSCREEN));
  EXPECT_TRUE(Option_ErrorsShown());
}

TEST_F(GameOptionsTest, InAWindowForcesFullScreenOff) {
  // With this on, a chunk that asks for full screen still loads successfully; only that one flag
  // is missing from the result.
  Option_SetInAWindow(true);
  DataWriter::GameOptions o;
  o.flags = OPTION_FULLSCREEN | OPTION_SHOW_CURSOR;
  std::vector<uint8_t> bytes = Options(o);
  ASSERT_TRUE(Option_Load(ChunkOf(bytes, "OPTN")));
  EXPECT_EQ(Option_Flags(), uint32_t{OPTION_SHOW_CURSOR});
}

TEST_F(GameOptionsTest, MalformedChunksNameTheChunk) {
  DataWriter::GameOptions o;
  o.constants = {{"A", "1"}};
  std::vector<uint8_t> bytes = Options(o);
  // 0x20000000 is the 536870912 of the message. At 8 bytes per constant, a name and a value
  // offset, that makes 2^32 bytes, which wraps to 0 in 32 bits, so a size check that multiplied in
  // 32 bits would accept it.
  const uint32_t huge = 0x20000000;
  // The 16 skips the headers in front of the chunk's data; the count then lies 60 bytes into that
  // data, with the first constant right after it at 64.
  std::memcpy(bytes.data() + 16 + 60, &huge, 4);  // the constant count
  bool malformed = false;
  EXPECT_FALSE(Option_Load(ChunkOf(bytes, "OPTN"), &malformed));
  EXPECT_TRUE(malformed);
  EXPECT_STREQ(LoadGame_LastError(), "LOADGAME: [OPTN] 536870912 constants do not fit in a chunk of 92 bytes");

  LoadGame_ClearError();
  // The image is built afresh because the huge count written above would otherwise be refused
  // before any constant's text was looked at.
  bytes = Options(o);
  // Only 16 below 2^32, so adding even a small length to it in 32 bits would wrap round to a low
  // offset that looks valid.
  const uint32_t outside = 0xFFFFFFF0;
  std::memcpy(bytes.data() + 16 + 64, &outside, 4);  // the first constant's name
  EXPECT_FALSE(Option_Load(ChunkOf(bytes, "OPTN"), &malformed));
  EXPECT_STREQ(LoadGame_LastError(), "LOADGAME: [OPTN] constant 0 has a text outside the game data");
}

// "options.ini" as key look-ups.
struct Ini {
  std::map<std::string, std::string> keys;  // "Section/Key" -> value
  // The returned function holds a pointer to this Ini, and the text it answers belongs to the map,
  // so the Ini must outlive both and its keys must not change meanwhile. A missing key answers
  // null, which keeps it distinct from a key present with "0".
  IniLookup Lookup() const {
    return [this](const char* section, const char* key) -> const char* {
      const auto it = keys.find(std::string(section) + "/" + key);
      return it == keys.end() ? nullptr : it->second.c_str();
    };
  }
};

TEST(OptionsIniTest, KeysAndTheCommandLinesPrecedence) {
  // Each case starts from a margin of 10 and the default method, so an expected 10 means the key
  // was not applied. A negative margin is raised to 0 and a text without digits also gives 0,
  // whereas a method outside the accepted values is ignored instead of being adjusted.
  const struct {
    const char* name;
    std::map<std::string, std::string> keys;
    bool marginFromCommandLine, methodFromCommandLine;
    int margin, method;
  } cases[] = {
      {"negative margin gives 0", {{"Windows/SleepMargin", "-5"}}, false, false, 0, 0},
      {"margin read", {{"Windows/SleepMargin", "4ms"}}, false, false, 4, 0},
      {"command line margin stays", {{"Windows/SleepMargin", "-5"}}, true, false, 10, 0},
      {"method 7 changes nothing", {{"Windows/VertexBufferMethod", "7"}}, false, false, 10, 0},
      {"method 2 read", {{"Windows/VertexBufferMethod", "2"}}, false, false, 10, 2},
      {"command line method stays", {{"Windows/VertexBufferMethod", "2"}}, false, true, 10, 0},
      {"no digits read as 0", {{"Windows/SleepMargin", "x"}}, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsIniSettings s;
    // Neither 0 nor 4, so an untouched margin cannot be mistaken for one that was read or raised
    // to 0.
    s.sleepMarginMs = 10;
    s.sleepMarginFromCommandLine = c.marginFromCommandLine;
    s.vertexBufferMethodFromCommandLine = c.methodFromCommandLine;
    const Ini ini{c.keys};
    ReadOptionsIni(ini.Lookup(), &s);
    EXPECT_EQ(s.sleepMarginMs, c.margin);
    EXPECT_EQ(s.vertexBufferMethod, c.method);
  }
}

TEST(OptionsIniTest, DefaultSectionSwitches) {
  OptionsIniSettings s;
  const Ini ini{{{"DEFAULT/Debug", "1"},
                 {"DEFAULT/Trace", "1"},
                 {"DEFAULT/OrientPortrait", "0"},
                 {"Windows/AlternateSyncMethod", "1"},
                 {"Windows/CreateTexturesOnDemand", "1"}}};
  ReadOptionsIni(ini.Lookup(), &s);
  EXPECT_TRUE(s.debugMode);
  EXPECT_EQ(s.debugOverlayFlags, 2);
  EXPECT_TRUE(s.trace);
  EXPECT_FALSE(s.orientPortrait);
  EXPECT_TRUE(s.orientLandscape) << "allowed unless present with 0";
  EXPECT_TRUE(s.manualVsync);
  EXPECT_TRUE(s.createTexturesOnDemand);
  // The same settings are read into again while debug mode is on, so the key has to be able to
  // turn the switch off as well as on.
  const Ini off{{{"DEFAULT/Debug", "0"}}};
  ReadOptionsIni(off.Lookup(), &s);
  EXPECT_FALSE(s.debugMode);
}

}  // namespace
