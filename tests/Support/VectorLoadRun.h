#pragma once
// One load of untrusted bytes as vector sprite data (a ".qxs" file's contents), shared by the fuzz
// target and the replay of its kept inputs: the bytes are read into a sprite from an exact-size
// copy, and a sprite that loads has its bounds asked for and every frame drawn, with and without
// anti-aliasing, turned and scaled, into the vertex batch of the null device.
#include <cstddef>
#include <cstdint>

bool VectorLoadRun_Once(const uint8_t* bytes, size_t size);
