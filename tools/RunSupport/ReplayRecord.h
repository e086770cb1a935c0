#pragma once
// Input records of the game's replays: the engine's "-record" file (one block of the live input
// state per step), kept gzip-compressed in game/replays/. A level's record starts in the step the
// game starts; the room is asked for after the first frame (ReplayRecord_kRoomFrame), which is
// how both the route-finder that makes the records and the harness that plays them enter it.
#include <cstddef>
#include <functional>
#include <string>

constexpr int ReplayRecord_kRoomFrame = 1;

// Reads a gzip file a piece at a time, handing each piece to take; false with a reason in error
// when the file cannot be read, or at once (error left as it is) when take answers false.
bool ReplayRecord_ReadGzPieces(const std::string& path, const std::function<bool(const char*, size_t)>& take,
                               std::string* error);
// Reads a gzip file whole into bytes; false with a reason in error.
bool ReplayRecord_ReadGz(const std::string& path, std::string* bytes, std::string* error);
// Writes bytes gzip-compressed; false with a reason in error.
bool ReplayRecord_WriteGz(const std::string& path, const std::string& bytes, std::string* error);
// Why a record cannot be played as a whole run: "" when it can, else the reason (not whole
// blocks, no block, or keys or mouse buttons still held in its last block, which playback would
// keep held for the rest of the run).
std::string ReplayRecord_Fault(const std::string& bytes);
// The number of steps (blocks) in a record.
int ReplayRecord_Steps(const std::string& bytes);
