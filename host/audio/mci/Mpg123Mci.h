#pragma once
// The real MCI layer: MP3 files behind "mpegvideo" aliases, decoded by libmpg123 on a thread per
// alias into an OpenAL streaming source of the current context; "cdaudio" has no drive.
#include <cstdint>
#include <memory>

#include "host/audio/Mci.h"

std::unique_ptr<IMciLayer> Mpg123Mci_Make();

// Decodes an MP3 file as an alias plays it (the same formats, block by block), without a device,
// until its end or maxBytes of PCM; the bytes decoded, or -1 when it does not open as MP3. The
// decoder's tests and its fuzz target use it.
int64_t Mpg123Mci_DecodeFile(const char* path, int64_t maxBytes);
