#pragma once
// INI files of the platform services: opens a file of [sections] and key=value lines and answers
// key look-ups. The INI reader is not built yet: until it is, opening says so once on stderr
// and reports that the file could not be read.
#include "Files/Options/OptionsIni.h"

// Reads the file at path (a full path); false when it cannot be read. On success *lookup answers
// the file's keys for as long as the lookup lives.
bool IniFile_Open(const char* path, IniLookup* lookup);
