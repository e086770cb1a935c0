#pragma once
// The game save: the whole world (run globals, global variables, every kept room with its
// instances and tiles, and the virtual buttons) as one binary stream, written into a file of the
// save area or a script buffer. Loading only queues the stream; the restore runs first thing in
// the next step, when no pass is running. A saved game is untrusted input: the whole stream is
// read and checked before anything of the running world is replaced, so a damaged stream leaves
// the world as it was. Main thread only.
#include <cstdint>

class IBuffer;

// The first value of the stream (and of the virtual-button section).
constexpr int32_t kGameSaveMark = 851;
// The growing buffer game_save starts with.
constexpr int kGameSaveInitialBytes = 131072;
// Room slot counts above this are refused: no game has that many rooms.
constexpr int32_t kGameSaveMaxRoomSlots = 1 << 16;

// game_save: the stream written as the file name resolves to in the save area.
void Game_Save(const char* fileName);
// game_save_buffer: the stream written at the buffer's position; false when no buffer has that
// index.
bool Game_SaveBuffer(int32_t bufferIndex);
// Writes the four sections at the buffer's position.
void Game_WriteStream(IBuffer* buffer);
// game_load: reads the file into a new buffer and queues it (warnings on the main console for a
// null name or a missing file).
void Game_Load(const char* fileName);
// game_load_buffer: queues the buffer (read from its position at the restore); false (after a
// warning) when a file load is already queued or no buffer has that index.
bool Game_LoadBuffer(int32_t bufferIndex);
// The restore of a queued stream (first thing of every step); false when nothing was queued or
// the stream was refused.
bool Game_ProcessPendingLoad();
// The saved game that the request -300 loads (NewRoom): Game_Load of the queued name, which is
// then forgotten; nothing when no name is queued.
void Game_SetQueuedFileName(const char* fileName);
void Game_LoadQueuedFile();
// True while a stream is queued.
bool Game_LoadPending();
// Forgets a queued stream and deletes a file-load buffer (game end, tests).
void Game_ClearPendingLoad();
