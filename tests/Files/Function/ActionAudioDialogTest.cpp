// The actions that play sounds, drive the CD and ask the player: the sound actions on each audio
// path (the audio system's voices and the legacy table, on OpenAL Soft's silent device and on its
// null driver), their reports of missing legacy sounds, the CD actions on a recording MCI layer
// with a disc and on the real layer without a drive, and the question dialog's answers.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Files/Debug/InputQuery.h"
#include "Files/Function/ActionWorldFixture.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Support/AudioTestSupport.h"
#include "host/audio/Mci.h"
#include "host/audio/recording/RecordingMci.h"
#include "host/dialog/Dialog.h"

namespace {

using action_world::CallAs;

// Calls the action with no self instance and gives its result as a real. Callers use the result of
// the action_if_, present and playing questions and ignore it for the others.
double CallDialog(const char* name, std::initializer_list<builtin_test::Arg> args) {
  return CallAs(nullptr, name, args).Real();
}

// Errors are kept (Error_LastText) rather than shown.
class ActionAudioDialogTest : public ::testing::Test {
 protected:
  // noErrors is a global shared by the tests of this process, which is why TearDown puts it back.
  // The reset clears a text left by an earlier test, which would otherwise pass for an error of
  // this one.
  void SetUp() override {
    action_world::RegisterOnce();
    g_RunOptions.noErrors = true;
    Error_Reset();
  }
  void TearDown() override {
    Error_Reset();
    g_RunOptions.noErrors = false;
  }
  static std::string LastError() { return Error_LastText(); }
};

// The game has a single sound at index 0, so any other index is a missing sound. It lasts 44100 /
// 44100 = 1 second, long enough to be still playing after one game step.
AudioGameData OneWave(bool newAudio) {
  DataWriter::SoundRecord beep;
  beep.name = "snd_beep";
  beep.kind = newAudio ? 101 : 0;
  beep.extension = ".wav";
  beep.fileName = "beep.wav";
  beep.audioGroup = newAudio ? 0 : 1;  // the legacy path reads it as the preload flag
  beep.audioDataIndex = 0;
  AudioGameData data;
  data.newAudio = newAudio;
  data.sounds = {beep};
  data.audioData = {Audio_WaveImage(1, 44100, 44100)};
  return data;
}

TEST_F(ActionAudioDialogTest, ASoundPlaysUntilItIsEndedOnEitherPathAndDevice) {
  for (const char* device : {"silent", "openal"}) {
    for (const bool newAudio : {true, false}) {
      SCOPED_TRACE(std::string(device) + (newAudio ? ", audio system" : ", legacy"));
      // The game is made anew inside both loops, so no voice or device carries over from one
      // combination to the next.
      AudioGame game(OneWave(newAudio), device);
      EXPECT_EQ(CallDialog("action_if_sound", {0}), 0.0);
      CallDialog("action_sound", {0, 0});
      EXPECT_EQ(CallDialog("action_if_sound", {0}), 1.0);
      game.Tick();
      EXPECT_EQ(CallDialog("action_if_sound", {0}), 1.0) << "a second of sound still plays a step later";
      CallDialog("action_end_sound", {0});
      // Ending is followed by a step before the question is asked, so the test does not demand
      // that the sound falls silent within the call itself.
      game.Tick();
      EXPECT_EQ(CallDialog("action_if_sound", {0}), 0.0);
      EXPECT_EQ(LastError(), "");
    }
  }
}

TEST_F(ActionAudioDialogTest, TheLegacyPathReportsMissingSoundsAndTheAudioSystemDoesNot) {
  {
    // The surrounding braces end this legacy game before the second one is made below, so the two
    // do not exist at once.
    AudioGame game(OneWave(false));
    struct Case {
      const char* action;
      const char* message;
    } const cases[] = {
        {"action_sound", "Trying to play non-existing sound."},
        {"action_end_sound", "Trying to stop non-existing sound."},
    };
    for (const Case& c : cases) {
      // 1 is the first index past the only sound, -1 lies below the table and 1000000 far beyond
      // it.
      for (const int sound : {1, -1, 1000000}) {
        SCOPED_TRACE(std::string(c.action) + " " + std::to_string(sound));
        // Without the reset, the message of the previous index would satisfy the search even if
        // this call reported nothing.
        Error_Reset();
        CallDialog(c.action, {sound, 0});
        EXPECT_NE(LastError().find(c.message), std::string::npos) << LastError();
      }
    }
    Error_Reset();
    EXPECT_EQ(CallDialog("action_if_sound", {1}), 0.0);
    EXPECT_EQ(LastError(), "") << "asking is not an error";
  }
  AudioGame game(OneWave(true));
  CallDialog("action_sound", {7, 0});
  CallDialog("action_end_sound", {7});
  EXPECT_EQ(CallDialog("action_if_sound", {7}), 0.0);
  EXPECT_EQ(LastError(), "");
}

// A replacement needs a legacy sound and an existing file; a missing one changes nothing.
TEST_F(ActionAudioDialogTest, ReplacingASoundNeedsTheSoundAndTheFile) {
  // The two refusals come from different checks: index 3 has no sound, so its file does not
  // matter, while index 0 passes that check and fails on the path.
  AudioGame game(OneWave(false));
  CallDialog("action_replace_sound", {3, "beep.wav"});
  EXPECT_NE(LastError().find("Trying to replace non-existing resource."), std::string::npos) << LastError();
  Error_Reset();
  CallDialog("action_replace_sound", {0, "/nowhere/beep.wav"});
  EXPECT_NE(LastError().find("File does not exist."), std::string::npos) << LastError();
  CallDialog("action_sound", {0, 0});
  EXPECT_EQ(CallDialog("action_if_sound", {0}), 1.0) << "the old sound is still there";
}

class ActionCdTest : public ActionAudioDialogTest {
 protected:
  // Installing null brings back the real layer and ends the recording one, so references from
  // Recording() must not be used after this.
  void TearDown() override {
    Mci_Install(nullptr);
    ActionAudioDialogTest::TearDown();
  }
  // The last command sent, "" when none was.
  static std::string LastCommand(const CRecordingMci& mci) {
    return mci.commands.empty() ? std::string() : mci.commands.back();
  }
  // The reference is taken before the move, since owned is null afterwards. It stays good as long
  // as this layer is the installed one.
  CRecordingMci& Recording() {
    auto owned = std::make_unique<CRecordingMci>();
    CRecordingMci& mci = *owned;
    Mci_Install(std::move(owned));
    return mci;
  }
};

TEST_F(ActionCdTest, OnATenTrackDiscEachActionSendsItsCommand) {
  CRecordingMci& mci = Recording();
  mci.tracks = 10;
  EXPECT_EQ(CallDialog("action_cd_present", {}), 1.0);
  CallDialog("action_cd_play", {0, 2});
  // The arguments 0 and 2 go out as 1 and 3, so the numbers in the command are not the ones passed
  // in.
  EXPECT_EQ(LastCommand(mci), "play cdaudio from 1 to 3");
  struct Case {
    const char* action;
    const char* sent;
  } const cases[] = {
      {"action_cd_pause", "pause cdaudio"}, {"action_cd_resume", "play cdaudio"}, {"action_cd_stop", "stop cdaudio"}};
  // Resume sends a bare play without tracks, so comparing the whole command also tells it apart
  // from the play above.
  for (const Case& c : cases) {
    CallDialog(c.action, {});
    EXPECT_EQ(LastCommand(mci), c.sent) << c.action;
  }
  mci.cdMode = "playing";
  EXPECT_EQ(CallDialog("action_cd_playing", {}), 1.0);
  mci.cdMode = "stopped";
  EXPECT_EQ(CallDialog("action_cd_playing", {}), 0.0);
}

TEST_F(ActionCdTest, WithoutADriveNothingIsPresentAndNothingPlays) {
  // The real layer: there is no CD drive on this platform.
  Mci_Install(nullptr);
  EXPECT_EQ(CallDialog("action_cd_present", {}), 0.0);
  EXPECT_EQ(CallDialog("action_cd_playing", {}), 0.0);

  CRecordingMci& mci = Recording();
  mci.drive = false;
  for (const char* action : {"action_cd_play", "action_cd_resume", "action_cd_stop", "action_cd_pause"}) {
    CallDialog(action, {1, 5});
  }
  // Other commands, such as a question about the drive, may still be sent; what must not appear is
  // a command that plays or stops.
  for (const std::string& command : mci.commands) {
    EXPECT_EQ(command.find("play"), std::string::npos) << command;
    EXPECT_EQ(command.find("stop"), std::string::npos) << command;
  }
  EXPECT_EQ(CallDialog("action_cd_present", {}), 0.0);
}

// Answers modal questions from a list and keeps what it was asked.
class CAnsweringDialog final : public IDialogBackend {
 public:
  explicit CAnsweringDialog(std::deque<bool> answers) : m_answers(std::move(answers)) {}
  const char* Name() const override { return "answering"; }
  bool Start() override { return true; }
  void Stop() override {}
  // Takes the answers from the front, one per question. When the list has run out the answer is
  // "not ok", so an extra question does not fail here but shows in the size of asked.
  DialogAnswer RunModal(const DialogRequest& request) override {
    asked.push_back(request);
    DialogAnswer answer;
    answer.ok = !m_answers.empty() && m_answers.front();
    if (!m_answers.empty()) m_answers.pop_front();
    return answer;
  }
  void Open(const DialogRequest&) override {}
  bool Poll(DialogAnswer&) override { return false; }
  bool ChooseFile(const FileDialogRequest&, std::string*) override { return false; }

  std::vector<DialogRequest> asked;

 private:
  std::deque<bool> m_answers;
};

TEST_F(ActionAudioDialogTest, TheQuestionGivesTheAnswerWithAnEmptyCaption) {
  auto owned = std::make_unique<CAnsweringDialog>(std::deque<bool>{true, false});
  CAnsweringDialog& dialog = *owned;
  HostDialog_UseBackend(std::move(owned));
  // The # in the text reaches the dialog as a line break. The number in the next call reaches it
  // as the text "42", and its 0 is the second answer in the list.
  EXPECT_EQ(CallDialog("action_if_question", {"Quit?#Really"}), 1.0);
  EXPECT_EQ(CallDialog("action_if_question", {42}), 0.0);
  ASSERT_EQ(dialog.asked.size(), 2u);
  EXPECT_EQ(dialog.asked[0].kind, DialogKind::Question);
  EXPECT_EQ(dialog.asked[0].caption, "");
  EXPECT_EQ(dialog.asked[0].prompt, "Quit?\nReally");
  EXPECT_EQ(dialog.asked[1].prompt, "42");
  HostDialog_Stop();  // the answering dialog goes with it
}

}  // namespace
