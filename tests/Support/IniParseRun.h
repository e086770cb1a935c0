#pragma once
// One parse of untrusted bytes as INI text by the engine's reader, shared by the fuzz target and
// the replay of its kept inputs: every section and key is read back by name (as an integer too),
// one value is rewritten, a key and a section are deleted, and the serialised text is parsed
// again.
#include <cstddef>
#include <cstdint>

void IniParseRun_Once(const uint8_t* bytes, size_t size);
