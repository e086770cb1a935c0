#pragma once
// One extraction of untrusted bytes as a zip archive, shared by the fuzz target and the replay of
// its kept inputs: the bytes become an archive in a save area of its own, Command_Unzip extracts it
// into a folder there, and every file the extraction made must lie inside that folder. A file
// anywhere else aborts the process (the fuzzer's finding), naming it.
#include <cstddef>
#include <cstdint>

// Returns the entry count Command_Unzip gave.
int UnzipRun_Once(const uint8_t* bytes, size_t size);
