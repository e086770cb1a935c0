#pragma once
// Puts rendered samples into files: a 16-bit PCM WAV image, and Ogg Vorbis through the `oggenc`
// program with a serial number fixed by the sound's name, since oggenc picks a random one
// otherwise and two builds would differ. Failures throw OutputError with the reason.
#include <stdexcept>
#include <string>

#include "tools/AudioSynth/Render.h"

namespace AudioSynth {

struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bytes of a canonical 44-byte-header PCM WAV file of the samples.
std::string WavImage(const Samples& samples);
// Its 44-byte header, and the little-endian bytes of count samples from first.
std::string WavHeader(const Samples& samples);
std::string WavData(const Samples& samples, size_t first, size_t count);

// The Ogg stream serial number of a sound: the same name always gives the same number.
int OggSerial(const std::string& name);

// Encodes the samples with oggenc into the file at path. The file appears only when the encoder
// succeeded; a partial file is removed.
void WriteOgg(const Samples& samples, const std::string& name, const std::string& path);

// Writes bytes to path through a neighbouring file that is renamed into place.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace AudioSynth
