#pragma once
// One pass of the sound decoders over untrusted bytes, shared by the fuzz target and the replay of
// its kept inputs, each through the engine's own path on the silent device: as a WAV image (an
// in-memory sound's buffer, through freealut), as an Ogg Vorbis image (decoded whole into a
// buffer, its length read, and streamed block by block with seeks) and as an MP3 file (decoded as
// an MCI alias plays it).
#include <cstddef>
#include <cstdint>

void SoundDecodeRun_Once(const uint8_t* bytes, size_t size);
