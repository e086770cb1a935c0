#pragma once
// The real MCI layer: MP3 files behind "mpegvideo" aliases, decoded by libmpg123 on a thread per
// alias into an OpenAL streaming source of the current context; "cdaudio" has no drive.
#include <memory>

#include "host/audio/Mci.h"

std::unique_ptr<IMciLayer> Mpg123Mci_Make();
