#pragma once
// One restore of untrusted bytes as a saved game stream, shared by the fuzz target and the replay
// of its kept inputs: a small world (objects, a persistent room, views, tiles, a path) written by
// the data writer and read by the engine's chunk readers once per process; then, per input, the
// game starts, the bytes are queued with Game_LoadBuffer, three frames run (the first restores),
// and the game ends, so that whatever the restore left behind is stepped, drawn for the mouse and
// freed.
#include <cstddef>
#include <cstdint>
#include <vector>

// Returns true when the bytes were queued (whether the step restored or refused them, nothing may
// crash).
bool SaveStreamRun_Once(const uint8_t* bytes, size_t size);
// Streams the world saves as it stands after the start, and after a visit to its persistent room:
// the fuzzer's first inputs.
std::vector<std::vector<uint8_t>> SaveStreamRun_Seeds();
