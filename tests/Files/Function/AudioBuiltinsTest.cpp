// The audio built-ins' bodies called as the dispatcher calls them: their table, the "-noaudio"
// rule, and the answers of a few that convert or default.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Audio.h"
#include "Files/Run/RunState.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Main.h"
#include "Support/AudioTestSupport.h"
#include "Support/ValueBuilders.h"

namespace {

using value_test::Real;
using value_test::Undefined;

// Linear search by exact name. An unknown name records a test failure and yields row 0, so the
// reference stays valid and the test runs on with the wrong body.
const AudioBuiltinRow& AudioRow(const char* name) {
  for (size_t i = 0; i < kAudioBuiltinCount; ++i) {
    if (std::strcmp(kAudioBuiltins[i].name, name) == 0) return kAudioBuiltins[i];
  }
  ADD_FAILURE() << name;
  return kAudioBuiltins[0];
}

// Fills missing arguments with real 0 up to the row's count and keeps any extra ones:
// audio_listener_position, count 3, called with none gets three zeros. The result starts
// undefined, so a body that writes nothing reads back as undefined.
ScriptValue CallAudio(const char* name, std::vector<ScriptValue> args = {}) {
  ScriptValue result = Undefined();
  const AudioBuiltinRow& row = AudioRow(name);
  args.resize(static_cast<size_t>(std::max<int>(row.argc, static_cast<int>(args.size()))), Real(0));
  row.body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

// A wrong kind only records a failure; the real field is returned all the same.
double RealOf(const ScriptValue& value) {
  EXPECT_EQ(value.Kind(), static_cast<uint32_t>(VALUE_REAL));
  return value.real;
}

TEST(AudioBuiltins, NinetyThreeRowsInTheirOrderWithTheirCounts) {
  // Asserted, not expected: the fixed indices below, up to 92, would read past a shorter table.
  ASSERT_EQ(kAudioBuiltinCount, 93u);
  EXPECT_STREQ(kAudioBuiltins[0].name, "audio_listener_position");
  EXPECT_EQ(kAudioBuiltins[0].argc, 3);
  EXPECT_STREQ(kAudioBuiltins[10].name, "audio_play_sound_at");
  EXPECT_EQ(kAudioBuiltins[10].argc, 9);
  EXPECT_STREQ(kAudioBuiltins[82].name, "audio_play_in_sync_group");
  EXPECT_EQ(kAudioBuiltins[82].argc, 4);
  EXPECT_STREQ(kAudioBuiltins[92].name, "audio_debug");
  for (size_t i = 0; i < kAudioBuiltinCount; ++i) {
    // Searching backwards from position 0 can match only at the start, so 0 means the name has the
    // prefix.
    EXPECT_EQ(std::string(kAudioBuiltins[i].name).rfind("audio_", 0), 0u) << i;
    EXPECT_NE(kAudioBuiltins[i].body, nullptr) << i;
  }
}

TEST(AudioBuiltins, WithNoAudioEveryResultIsUndefinedButStopRecording) {
  // Global state: the checks below don't return early, so the reset at the end is reached and
  // later tests see audio on.
  g_RunOptions.audioOff = true;
  RunnerLogCapture log;
  for (size_t i = 0; i < kAudioBuiltinCount; ++i) {
    const AudioBuiltinRow& row = kAudioBuiltins[i];
    // The one row that answers a real here; its -1 is checked after the loop.
    if (std::strcmp(row.name, "audio_stop_recording") == 0) continue;
    std::vector<ScriptValue> args(static_cast<size_t>(row.argc), Real(0));
    ScriptValue result = Undefined();
    row.body(result, nullptr, nullptr, row.argc, args.data());
    EXPECT_EQ(result.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED)) << row.name;
  }
  EXPECT_EQ(RealOf(CallAudio("audio_stop_recording", {Real(0)})), -1);
  g_RunOptions.audioOff = false;
}

TEST(AudioBuiltins, AnswersThatDefaultOrConvert) {
  AudioGameData data;
  DataWriter::SoundRecord wave;
  wave.name = "snd_a";
  data.sounds = {wave};
  data.audioData = {Audio_WaveImage(1, 22050, 2205)};
  AudioGame game(data);
  EXPECT_EQ(RealOf(CallAudio("audio_system")), 1);
  const double voice = RealOf(CallAudio("audio_play_sound", {Real(0), Real(1), Real(1)}));
  EXPECT_EQ(voice, 400001);
  // The voice handle and the sound index 0 are different arguments: only the index has a type,
  // while the name lookup below also accepts the handle.
  EXPECT_EQ(RealOf(CallAudio("audio_get_type", {Real(voice)})), -1);
  EXPECT_EQ(RealOf(CallAudio("audio_get_type", {Real(0)})), 0);
  const ScriptValue name = CallAudio("audio_get_name", {Real(voice)});
  EXPECT_STREQ(ScriptValue_GetStringText(&name), "snd_a");
  // 77 is neither the one sound's index nor the voice's handle, so these are the defaults: gain 0,
  // pitch 1.
  EXPECT_EQ(RealOf(CallAudio("audio_sound_get_gain", {Real(77)})), 0);
  EXPECT_EQ(RealOf(CallAudio("audio_sound_get_pitch", {Real(77)})), 1);
  CallAudio("audio_sound_set_listener_mask", {Real(voice), Real(-1)});
  // The mask reads back as unsigned 32 bits: -1 becomes 2^32 - 1.
  EXPECT_EQ(RealOf(CallAudio("audio_sound_get_listener_mask", {Real(voice)})), 4294967295.0);
  EXPECT_EQ(RealOf(CallAudio("audio_music_is_playing")), 0);
  EXPECT_TRUE(game.Log().Contains("audio_music_is_playing :: deprecated function\n"));
  CallAudio("audio_debug", {Real(1)});
  EXPECT_EQ(g_RunOptions.debugOverlayFlags, 0x10u);
  // Relies on the bit set just above: -1 has to clear it, leaving the flags at 0.
  CallAudio("audio_sync_group_debug", {Real(-1)});
  EXPECT_EQ(g_RunOptions.debugOverlayFlags, 0u);
  EXPECT_EQ(RealOf(CallAudio("audio_group_load", {Real(0)})), 0);
  const ScriptValue group = CallAudio("audio_group_name", {Real(3)});
  // An unknown group gives this literal text, not an undefined value.
  EXPECT_STREQ(ScriptValue_GetStringText(&group), "<undefined>");
  EXPECT_EQ(RealOf(CallAudio("audio_get_listener_count")), 1);
}

}  // namespace
