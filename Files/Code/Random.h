#pragma once
// The engine's one random number generator: a WELL512a generator whose 16-word state is
// filled from a 32-bit seed through a linear congruential spread. A given seed replays the
// same sequence, so seeding, state update and tempering mask are fixed. Main thread only.
// Also the narrowing text conversion that the file layer uses.
#include <cstdint>

// The tempering mask of the published generator, and the one of the older sequence.
constexpr uint32_t kRandomMask = 0xDA442D24u;
constexpr uint32_t kRandomOldMask = 0xDA442D20u;
constexpr int kRandomStateWords = 16;

// Stores the seed and refills the state from it: x = ((x * 214013 + 2531011) >> 16) & 0x7FFFFFFF
// per word, in wrapping signed 32-bit arithmetic with a sign-propagating shift. Returns the seed.
int32_t Random_SetSeed(int32_t seed);
// The seed last given (random_get_seed).
int32_t Random_GetSeed();
// Selects the older sequence's tempering mask (true) or the published one (false), from the
// next output on; the state is kept.
void Random_UseOldVersion(bool old);
// The next 32-bit output.
uint32_t Random_Next();
// x * (next / 2^32): in [0, x) for x > 0, in (x, 0] for x < 0.
double Random_Real(double x);
// next modulo |n| (unsigned arithmetic), so below |n|. Random_Int(0) gives 0 and still draws
// an output, so the sequence advances as for any other range.
uint32_t Random_Int(int32_t n);

// State word i (0..15) and the current index, for save states and checks.
uint32_t Random_GetStateWord(int index);
int Random_GetIndex();
// The start-up step: seeds the generator with 0.
void Random_Init();

// A new text of the low byte of each 16-bit unit, up to the terminating 0 unit; from the
// memory manager, released by the caller. Units above 255 are not preserved. Null for null.
char* Common_WideToNarrow(const uint16_t* text);
