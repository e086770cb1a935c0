#pragma once
// The runtime library's own generator, kept apart from the engine's random functions: a 15-bit
// linear congruential sequence, state = state x 214013 + 2531011 (mod 2^32) and each value bits
// 16..30 of the new state, so 0..32767. Only the script object model draws from it (Math
// "random"); the runner seeds it with kRuntimeSeed before the game data is read and at every
// restart. Main thread only.
#include <cstdint>

constexpr uint32_t kRuntimeSeed = 2101988;
constexpr int kRuntimeRandomMax = 32767;

void RuntimeRandom_Seed(uint32_t seed);
// The next value, 0..kRuntimeRandomMax.
int RuntimeRandom_Next();
