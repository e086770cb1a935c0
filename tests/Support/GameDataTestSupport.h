#pragma once
// Helpers for tests of the game data readers: find a chunk of a container built by the data
// writer, and capture the runner log's lines.
#include <string>
#include <vector>

#include "Files/Runner/GameChunk.h"
#include "Support/LogCapture.h"

// The chunk with this tag in a container (the first one); the test fails (and a chunk of length
// 0 at the end comes back) when there is none. The container must outlive the chunk.
CGameChunk ChunkOf(std::vector<uint8_t>& container, const char* tag);
