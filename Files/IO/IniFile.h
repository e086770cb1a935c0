#pragma once
// The options file's reader lives with the engine's one INI reader; this name stays for the
// loader, which includes it.
#include "Files/Base/IniFile.h"
