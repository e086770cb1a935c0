// Recording and playback of the input: one 3034-byte block per step, a recording replayed in a
// fresh start gives the same live state in every step, both options play back and record nothing,
// a failed write stops the recording, and playback ends before a block cut short.
#include "Files/IO/IO_Record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"
#include "Files/IO/IO_Variables.h"
#include "Files/Run/RunState.h"
#include "Support/LogCapture.h"
#include "host/input/Input.h"
#include "host/input/null/NullInput.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

using Block = std::vector<uint8_t>;

// Takes the whole live state as bytes, so a single comparison covers keys, text, mouse and wheel
// together.
Block LiveBlock() {
  uint8_t block[kInputStateBlockBytes];
  IO_WriteStateBlock(block);
  return Block(block, block + sizeof block);
}

// Steers ten steps: keys, typing, clicks, the wheel and the mouse; what step s does.
void Script(int s) {
  // Steps 0, 3, 6 and 9 press A, D, G and J, and the step after each releases the same key: step 4
  // releases 'A' + 3, which is D. J is never released, since there is no step 10.
  if (s % 3 == 0) IO_OnKeyDown('A' + s, 0, false);
  if (s % 3 == 1) IO_OnKeyUp('A' + s - 1, 0);
  if (s % 2 == 0) IO_OnChar('a' + s);
  // Step 4 has just typed 'e', so this takes it away again within the same step.
  if (s == 4) IO_OnChar(8);
  if (s == 5) IO_OnMouseDown(1, 10 * s, 3);
  if (s == 6) IO_OnMouseUp(1, 10 * s, 3);
  if (s == 7) IO_OnMouseDown(2, 1, 1);
  bool handled = false;
  if (s == 8) IO_OnWheelDown(0, 0, 0, &handled);
  // A new position each step, such as (21, -3) in step 3, keeps any two of the ten blocks from
  // being equal, so a replay that is one step off shows.
  IO_SetPendingMousePosition(s * 7, -s);
}

class IORecordTest : public ::testing::Test {
 protected:
  // IO_Init is left to Start, because the recording options have to be set before it runs.
  void SetUp() override { HostInput_UseBackend(NullInput_MakeBackend()); }
  void TearDown() override {
    // Some tests have already called IO_End themselves, so it has to bear a second call.
    IO_End();
    g_RunOptions.recording = g_RunOptions.playback = false;
    g_RunOptions.recordFile.clear();
    HostInput_Stop();
  }
  void Start(bool record, bool playback, const std::string& file) {
    g_RunOptions.recording = record;
    g_RunOptions.playback = playback;
    g_RunOptions.recordFile = file;
    IO_Init();
  }
  std::vector<Block> RecordTen(const std::string& file) {
    Start(true, false, file);
    std::vector<Block> blocks;
    for (int s = 0; s < 10; ++s) {
      Script(s);
      IO_Update();
      // Taken after the update, so it holds the state that the step itself saw.
      blocks.push_back(LiveBlock());
    }
    // Ends the recording, so the file is complete before a test measures, cuts or replays it.
    IO_End();
    return blocks;
  }
  TempFolder m_folder;
};

TEST_F(IORecordTest, TenRecordedStepsReplayExactlyInAFreshStart) {
  const std::string file = m_folder.At("input.rec");
  const std::vector<Block> recorded = RecordTen(file);
  // Ten blocks of 3034 bytes, with nothing before or between them.
  EXPECT_EQ(30340u, std::filesystem::file_size(file));

  IO_Clear();  // a fresh start: nothing of the recorded run is left
  Start(false, true, file);
  for (int s = 0; s < 10; ++s) {
    IO_OnKeyDown('Z', 0, false);  // live input is not applied while playing back
    IO_Update();
    EXPECT_EQ(recorded[size_t(s)], LiveBlock()) << "step " << s;
  }
  EXPECT_FALSE(IO_KeyDown('Z'));
}

TEST_F(IORecordTest, BothOptionsPlayBackAndRecordNothing) {
  const std::string file = m_folder.At("input.rec");
  const std::vector<Block> recorded = RecordTen(file);
  // With both options on, playback wins, and the existing file must not be emptied when it is
  // opened.
  Start(true, true, file);
  for (int s = 0; s < 10; ++s) IO_Update();
  EXPECT_EQ(recorded.back(), LiveBlock());
  // Two steps past the last block. If anything were being recorded, the file would grow beyond its
  // 30340 bytes.
  IO_Update();
  IO_Update();
  IO_End();
  EXPECT_EQ(30340u, std::filesystem::file_size(file));
}

TEST_F(IORecordTest, PlaybackEndsBeforeABlockCutShort) {
  const std::string file = m_folder.At("input.rec");
  const std::vector<Block> recorded = RecordTen(file);
  // Leaves 4 * 3034 + 100 = 12236 bytes: four whole blocks and 100 bytes of the fifth.
  std::filesystem::resize_file(file, 4 * kInputStateBlockBytes + 100);
  Start(false, true, file);
  for (int s = 0; s < 4; ++s) IO_Update();
  EXPECT_EQ(recorded[3], LiveBlock());
  // Step 3 pressed 'A' + 3, which is D. Its release was in step 4, whose block is the one cut
  // short, so D stays held from here on.
  EXPECT_TRUE(IO_KeyPressed('D'));
  IO_OnKeyDown('Q', 0, false);
  IO_Update();
  EXPECT_FALSE(IO_KeyDown('Q')) << "the pending input does not take over after the end";
  EXPECT_FALSE(IO_KeyPressed('D')) << "the step's flags are cleared as in every step";
  EXPECT_TRUE(IO_KeyDown('D')) << "held keys stay as the last whole block left them";
}

TEST_F(IORecordTest, AFailedWriteSaysSoOnceAndStopsRecording) {
  RunnerLogCapture log;
  // On Linux this device can be opened, but every write to it fails as if the disk were full.
  Start(true, false, "/dev/full");
  IO_Update();
  // A second step after the failure: if recording went on, its write would fail too and the line
  // would appear twice.
  IO_Update();
  const std::string text = log.Text();
  const std::string line = "INPUT: [/dev/full] the input recording cannot be written";
  const size_t first = text.find(line);
  ASSERT_NE(std::string::npos, first) << text;
  EXPECT_EQ(std::string::npos, text.find(line, first + line.size())) << text;
}

TEST_F(IORecordTest, AFileThatCannotBeOpenedLeavesBothOff) {
  RunnerLogCapture log;
  // The message is expected in the log and on standard error, so both are captured before Start,
  // which is where opening fails.
  testing::internal::CaptureStderr();
  Start(false, true, m_folder.At("missing.rec"));
  IO_OnKeyDown('A', 0, false);
  IO_Update();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(IO_KeyPressed('A')) << "the live input goes on";
  EXPECT_TRUE(log.Contains("cannot be opened for playback")) << log.Text();
  const std::string line = "INPUT: [" + m_folder.At("missing.rec") + "] cannot be opened for playback";
  EXPECT_EQ(0u, said.find(line)) << "said on standard error: " << said;
  // The search starts behind the first line, which was found at position 0, so only a repeat could
  // match.
  EXPECT_EQ(std::string::npos, said.find(line, line.size())) << "said once: " << said;
}

}  // namespace
