#pragma once
// The check of a sound file image before freealut reads it (WAV, or Sun AU): freealut allocates
// whatever a chunk or a header says it holds before it reads it, so an image of a few hundred
// bytes could ask for gigabytes. Such an image is refused before freealut sees it.
#include <cstddef>
#include <cstdint>

// False when freealut would read past the image's end: a RIFF image whose chunks up to and
// including the "data" chunk do not all lie inside it (or that has no data chunk, or a format
// chunk shorter than the format), an AU image whose header, data offset or data size does not.
// Other images pass (freealut refuses what it does not know).
bool WaveImage_SizesFit(const uint8_t* bytes, size_t size);
