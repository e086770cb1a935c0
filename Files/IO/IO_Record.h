#pragma once
// Input recording and playback ("-record FILE", "-playback FILE"): every step's live input state
// is written to, or read from, a file of 3034-byte blocks, one per step from the first, so that
// a run can be reproduced step by step. Pads are not part of a block. Main thread only.
#include <cstdint>

// The size of one step's block.
constexpr int kInputStateBlockBytes = 3034;

// Opens the file the run options name (closing one already open): playback when asked for, which
// turns recording off, else recording (created or truncated). A file that cannot be opened leaves
// both off and says so once on the runner log.
void IO_OpenRecordFile();
void IO_CloseRecordFile();
// Writes the live state as one block. A write that fails says so once and stops recording.
void IO_RecordStep();
// Reads the next block into the live state; nothing once the file has ended, also before a block
// cut short, which is not applied.
void IO_PlaybackStep();
// The live state as one block, and a block read back into it (for tests and the speed bench).
void IO_WriteStateBlock(uint8_t (&block)[kInputStateBlockBytes]);
void IO_ReadStateBlock(const uint8_t (&block)[kInputStateBlockBytes]);
