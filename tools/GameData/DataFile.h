#pragma once
// The game's data file as the generator writes it: every chunk of the container from the
// resource descriptions, the laid-out code table and the ordered rooms, with stand-in art and
// tones. The same inputs give the same bytes.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/GameData/CodeTable.h"
#include "tools/GameData/GameDescription.h"

namespace GameData {

// The audio groups of the game, group 0 first.
inline constexpr const char* kAudioGroups[] = {"audiogroup_default", "MenuSounds"};
// The tones' sample rate; mono, 16-bit.
constexpr int32_t kToneSampleRate = 22050;

// Resolves names to indices and writes the container. Throws DescriptionError for a room that
// names a resource the descriptions do not have.
std::vector<uint8_t> BuildDataFile(const GameDescription& game, const CodeTable& table,
                                   const std::vector<RoomDescription>& rooms);

// A mono 16-bit WAV file holding a tone of the given length.
std::vector<uint8_t> ToneWav(int32_t milliseconds, int32_t pitchHz);

// Encodes each streamed sound as "<name>.ogg" in folder with oggenc (a fixed stream serial, so
// that the files are the same every run); a file that already holds the same length is kept.
// Throws DescriptionError when oggenc fails.
void WriteMusicFiles(const GameDescription& game, const std::filesystem::path& folder);

}  // namespace GameData
